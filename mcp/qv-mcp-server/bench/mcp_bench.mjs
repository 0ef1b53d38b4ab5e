// Benchmark of quorvane-mcp beside a minimal server written with the official
// TypeScript SDK (baseline_server.mjs) that forwards the same request:
// process start to the `initialize` answer, a `tools/call` round trip through
// the stand-in desktop application, and peak RSS. Not run by CI.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_BENCHMARKS=OFF
//   cmake --build build-bench --target quorvane-mcp stand-in-desktop stand-in-desktop-install
//   node mcp/qv-mcp-server/bench/mcp_bench.mjs [build-bench] [runs]
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.join(here, '..', '..', '..');
const buildDir = path.resolve(root, process.argv[2] ?? 'build-bench');
const runs = Number(process.argv[3] ?? 20);
const calls = 200;

const dir = mkdtempSync(path.join(tmpdir(), 'qv-mcp-bench-'));
const env = {
  ...process.env,
  QV_PLATFORM_STATE_DIR: path.join(dir, 'machine'),
  QV_PLATFORM_PIPE_DIR: path.join(dir, 'pipes'),
};
// The stand-in installed and signed where the desktop application belongs,
// so that quorvane-mcp's check of the pipe server passes.
const standInExe = execFileSync(path.join(buildDir, 'testing', 'stand-in-desktop', 'stand-in-desktop-install'), [dir],
  { env }).toString().trim();
const script = path.join(dir, 'script.json');
writeFileSync(script, JSON.stringify({
  mcp: { rules: [{ answer: { text: JSON.stringify({ type: 'listEnvironments', environments: [{ environmentId: 'e1', name: 'Prod' }] }) } }] },
}));
const standIn = spawn(standInExe, ['--script', script],
  { stdio: ['pipe', 'pipe', 'inherit'], env });
await once(standIn.stdout, 'data');

// A line-oriented JSON-RPC client over the child's standard streams.
function session(command, args) {
  const started = process.hrtime.bigint();
  const child = spawn(command, args, { stdio: ['pipe', 'pipe', 'inherit'], env });
  const waiting = new Map();
  let buffered = '';
  child.stdout.on('data', (d) => {
    buffered += d;
    let nl;
    while ((nl = buffered.indexOf('\n')) >= 0) {
      const message = JSON.parse(buffered.slice(0, nl));
      buffered = buffered.slice(nl + 1);
      waiting.get(message.id)?.(message);
      waiting.delete(message.id);
    }
  });
  let next = 1;
  const request = (method, params) => new Promise((resolve) => {
    const id = next++;
    waiting.set(id, resolve);
    child.stdin.write(JSON.stringify({ jsonrpc: '2.0', id, method, params }) + '\n');
  });
  const notify = (method) => child.stdin.write(JSON.stringify({ jsonrpc: '2.0', method }) + '\n');
  const peakRssKiB = () => Number(/VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${child.pid}/status`, 'utf8'))[1]);
  const end = async () => { child.stdin.end(); await once(child, 'exit'); };
  return { started, child, request, notify, peakRssKiB, end };
}

const initParams = { protocolVersion: '2025-06-18', capabilities: {}, clientInfo: { name: 'bench', version: '1' } };
const ms = (ns) => Number(ns) / 1e6;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function measure(label, command, args) {
  const startup = [];
  const roundTrip = [];
  const rss = [];
  for (let r = 0; r < runs; r++) {
    const s = session(command, args);
    await s.request('initialize', initParams);
    startup.push(ms(process.hrtime.bigint() - s.started));
    s.notify('notifications/initialized');
    for (let i = 0; i < calls; i++) {
      const t = process.hrtime.bigint();
      const answer = await s.request('tools/call', { name: 'list_environments', arguments: { accountId: 'acc' } });
      if (!answer.result) throw new Error(`${label}: ${JSON.stringify(answer)}`);
      roundTrip.push(ms(process.hrtime.bigint() - t));
    }
    rss.push(s.peakRssKiB());
    await s.end();
  }
  const result = { startup: median(startup), roundTrip: median(roundTrip), rssKiB: median(rss) };
  console.log(`${label.padEnd(12)} start-up ${result.startup.toFixed(2)} ms, tools/call ${result.roundTrip.toFixed(3)} ms, peak RSS ${(result.rssKiB / 1024).toFixed(1)} MiB`);
  return result;
}

// The stand-in's own share of a round trip: one exchange straight from here.
async function floor() {
  const { exchange } = await import('./pipe_exchange.mjs');
  const times = [];
  for (let i = 0; i < calls; i++) {
    const t = process.hrtime.bigint();
    await exchange(path.join(env.QV_PLATFORM_PIPE_DIR, 'quorvane-mcp'), '{"type":"listEnvironments","request":{"accountId":"acc"}}');
    times.push(ms(process.hrtime.bigint() - t));
  }
  const m = median(times);
  console.log(`${'pipe only'.padEnd(12)} exchange ${m.toFixed(3)} ms (the stand-in's share of each round trip)`);
  return m;
}

const pipeOnly = await floor();
const ours = await measure('quorvane-mcp', path.join(buildDir, 'mcp', 'qv-mcp-server', 'quorvane-mcp'), []);
const base = await measure('TS SDK', process.execPath, [path.join(here, 'baseline_server.mjs')]);
console.log(`ratios (baseline / ours): start-up ${(base.startup / ours.startup).toFixed(1)}x, ` +
  `tools/call ${(base.roundTrip / ours.roundTrip).toFixed(1)}x ` +
  `(above the pipe exchange: ${((base.roundTrip - pipeOnly) / (ours.roundTrip - pipeOnly)).toFixed(1)}x), ` +
  `peak RSS ${(base.rssKiB / ours.rssKiB).toFixed(1)}x`);

standIn.stdin.end();
await once(standIn, 'exit');
rmSync(dir, { recursive: true, force: true });
