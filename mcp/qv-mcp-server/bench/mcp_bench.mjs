// Benchmark of quorvane-mcp beside a minimal server written with the official
// TypeScript SDK (baseline_server.mjs) that offers the same tools and forwards
// the same request: process start to the `initialize` answer, a `tools/call`
// round trip through the stand-in desktop application (answers of 2 and of
// 1,000 Environments), and peak RSS. The two servers alternate, one session
// each per round (the order swapped every round), medians over the rounds.
// The stand-in's own share of a round trip is timed by a plain C client in
// a process of its own (pipe_client.c), alternated with them too. Every
// answer is checked: it must hold every Environment the stand-in listed.
// The tools/call rows are speeds (calls per second), so that the ratio is how
// many times faster ours is. Then quorvane-mcp's peak RSS (the whole process)
// while it serves one 64 MiB tools/call line of list_environments whose
// arguments carry a million small records beside the account, against the
// line's size; its answer must list the stand-in's Environments.
// Run by scripts/bench; rows go to $QV_BENCH_ROWS (see scripts/bench).
//
//   node mcp/qv-mcp-server/bench/mcp_bench.mjs BUILD_DIR [rounds]
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import { appendFileSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.join(here, '..', '..', '..');
const buildDir = path.resolve(root, process.argv[2] ?? 'build-release');
const rounds = Math.max(5, Number(process.argv[3] ?? 7));
const calls = 200;

const dir = mkdtempSync(path.join(tmpdir(), 'qv-mcp-bench-'));
const env = {
  ...process.env,
  QV_PLATFORM_STATE_DIR: path.join(dir, 'machine'),
  QV_PLATFORM_PIPE_DIR: path.join(dir, 'pipes'),
  QV_BENCH_TOOLS: path.join(dir, 'tools.json'),
};
const socketPath = path.join(env.QV_PLATFORM_PIPE_DIR, 'quorvane-mcp');
// The stand-in installed and signed where the desktop application belongs,
// so that quorvane-mcp's check of the pipe server passes.
const standInExe = execFileSync(path.join(buildDir, 'testing', 'stand-in-desktop', 'stand-in-desktop-install'), [dir],
  { env }).toString().trim();

let failed = false;
function fail(why) {
  console.error(`bench check failed: ${why}`);
  failed = true;
}

const environments = (n) => Array.from({ length: n }, (_, i) => ({ environmentId: `env-${i}`, name: `Environment ${i}` }));
// The stand-in answering listEnvironments with `n` Environments.
async function standIn(n) {
  const script = path.join(dir, `script-${n}.json`);
  writeFileSync(script, JSON.stringify({
    mcp: { rules: [{ answer: { text: JSON.stringify({ type: 'listEnvironments', environments: environments(n) }) } }] },
  }));
  const child = spawn(standInExe, ['--script', script], { stdio: ['pipe', 'pipe', 'inherit'], env });
  await once(child.stdout, 'data');
  return { end: async () => { child.stdin.end(); await once(child, 'exit'); } };
}
// Whether `text` holds every one of the `n` Environments.
function holdsAll(text, n) {
  for (let i = 0; i < n; i++) if (!text.includes(`"env-${i}"`) || !text.includes(`Environment ${i}"`)) return false;
  return true;
}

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
  // A request line written as it is given, answered under `id`.
  const raw = (id, line) => new Promise((resolve) => {
    waiting.set(id, resolve);
    child.stdin.write(line + '\n');
  });
  const peakRssKiB = () => Number(/VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${child.pid}/status`, 'utf8'))[1]);
  const end = async () => { child.stdin.end(); await once(child, 'exit'); };
  return { started, child, request, notify, raw, peakRssKiB, end };
}

const initParams = { protocolVersion: '2025-06-18', capabilities: {}, clientInfo: { name: 'bench', version: '1' } };
const ms = (ns) => Number(ns) / 1e6;
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); const m = s.length >> 1; return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; };

const servers = {
  ours: [path.join(buildDir, 'mcp', 'qv-mcp-server', 'quorvane-mcp'), []],
  baseline: [process.execPath, [path.join(here, 'baseline_server.mjs')]],
};

// One session: start-up, `calls` tools/call round trips (median), peak RSS.
async function oneSession(name, n) {
  const s = session(...servers[name]);
  await s.request('initialize', initParams);
  const startup = ms(process.hrtime.bigint() - s.started);
  s.notify('notifications/initialized');
  const times = [];
  for (let i = 0; i < calls; i++) {
    const t = process.hrtime.bigint();
    const answer = await s.request('tools/call', { name: 'list_environments', arguments: { accountId: 'acc' } });
    times.push(ms(process.hrtime.bigint() - t));
    const text = answer.result?.content?.map((c) => c.text).join('') ?? '';
    if (answer.result?.isError || !holdsAll(text, n)) {
      fail(`${name}: the answer does not hold the ${n} Environments: ${JSON.stringify(answer).slice(0, 300)}`);
      break;
    }
  }
  const rss = s.peakRssKiB();
  await s.end();
  return { startup, roundTrip: median(times), rssKiB: rss };
}

// The stand-in's share: the same exchange from the plain C client.
function pipeShare(n) {
  const out = execFileSync(path.join(buildDir, 'mcp', 'qv-mcp-server', 'qv-mcp-pipe-client'),
    [socketPath, String(calls), '{"type":"listEnvironments","request":{"accountId":"acc"}}'], { env }).toString();
  const nl = out.indexOf('\n');
  if (!holdsAll(out.slice(nl + 1), n)) fail('the stand-in did not list its Environments');
  return Number(out.slice(0, nl)) / 1000;
}

const rows = [];
function row(measure, ours, anchor, unit, goal) {
  const figure = (v) => (v >= 100 ? v.toFixed(0) : v >= 10 ? v.toFixed(1) : v.toFixed(2)) + ' ' + unit;
  rows.push([measure, figure(ours), figure(anchor), `${(ours / anchor).toFixed(2)}x`, goal].join('\t'));
}

// The tools quorvane-mcp offers, for the baseline to offer the same.
{
  const app = await standIn(2);
  const s = session(...servers.ours);
  await s.request('initialize', initParams);
  s.notify('notifications/initialized');
  const listed = await s.request('tools/list', {});
  await s.end();
  await app.end();
  writeFileSync(env.QV_BENCH_TOOLS, JSON.stringify(listed.result.tools));
  console.log(`tools offered by both: ${listed.result.tools.length}`);
}

for (const n of [2, 1000]) {
  const app = await standIn(n);
  const got = { ours: [], baseline: [], pipe: [] };
  for (let r = 0; r < rounds && !failed; r++) {
    const order = r % 2 ? ['baseline', 'ours'] : ['ours', 'baseline'];
    for (const name of order) got[name].push(await oneSession(name, n));
    got.pipe.push(pipeShare(n));
  }
  await app.end();
  if (failed) break;
  const m = (name, key) => median(got[name].map((x) => x[key]));
  const pipe = median(got.pipe);
  console.log(`${n} Environments: ours tools/call ${m('ours', 'roundTrip').toFixed(3)} ms, baseline ` +
    `${m('baseline', 'roundTrip').toFixed(3)} ms, stand-in share (C client) ${pipe.toFixed(3)} ms`);
  const label = n === 2 ? '2 Environments' : '1,000 Environments';
  const faster = n === 2 ? 2 : 2.5;
  row(`MCP tools/call, ${label}, speed (vs TS SDK server)`, 1000 / m('ours', 'roundTrip'),
    1000 / m('baseline', 'roundTrip'), 'calls/s', `>= ${faster}x`);
  row(`MCP tools/call above the stand-in's share, ${label}, speed (vs TS SDK server)`,
    1000 / (m('ours', 'roundTrip') - pipe), 1000 / (m('baseline', 'roundTrip') - pipe), 'calls/s', `>= ${faster}x`);
  if (n === 2) {
    row('MCP start-up to the initialize answer (vs TS SDK server)', m('ours', 'startup'), m('baseline', 'startup'), 'ms', '<= 0.25x');
    row('MCP peak RSS, 200 calls (vs TS SDK server)', m('ours', 'rssKiB') / 1024, m('baseline', 'rssKiB') / 1024, 'MiB', '<= 0.25x');
  }
}

// One tools/call line of list_environments, 64 MiB with its newline (the
// longest line taken), whose arguments carry small records after the account.
function longCallLine(id) {
  const head = `{"jsonrpc":"2.0","id":${id},"method":"tools/call","params":{"name":"list_environments",` +
    '"arguments":{"accountId":"acc","records":[';
  const tail = ']}}}';
  const limit = 64 * 1024 * 1024 - 1;
  const records = [];
  for (let size = head.length + tail.length, n = 0; ; n++) {
    const r = `{"a":${n % 10}}`;
    const grown = size + r.length + (n > 0 ? 1 : 0);
    if (grown > limit) break;
    records.push(r);
    size = grown;
  }
  return head + records.join(',') + tail;
}

if (!failed) {
  const app = await standIn(2);
  const id = 1000000;
  const line = longCallLine(id);
  const peaks = [];
  for (let r = 0; r < 3 && !failed; r++) {
    const s = session(...servers.ours);
    await s.request('initialize', initParams);
    s.notify('notifications/initialized');
    const answer = await s.raw(id, line);
    const text = answer.result?.content?.map((c) => c.text).join('') ?? '';
    if (answer.result?.isError || !holdsAll(text, 2))
      fail(`the 64 MiB line was answered ${JSON.stringify(answer).slice(0, 300)}`);
    peaks.push(s.peakRssKiB() / 1024);
    await s.end();
  }
  await app.end();
  const mib = line.length / (1 << 20);
  console.log(`64 MiB tools/call line: peak RSS ${peaks.map((p) => p.toFixed(1)).join(', ')} MiB`);
  if (!failed) row('MCP one 64 MiB tools/call line of small records, peak RSS (vs the line)', median(peaks), mib, 'MiB', '<= 3x');
}

for (const r of rows) console.log(`row: ${r.replaceAll('\t', ' | ')}`);
if (process.env.QV_BENCH_ROWS && rows.length) appendFileSync(process.env.QV_BENCH_ROWS, rows.join('\n') + '\n');
rmSync(dir, { recursive: true, force: true });
if (failed) process.exit(1);
