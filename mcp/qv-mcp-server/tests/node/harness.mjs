// Starting quorvane-mcp and the stand-in desktop application for the tests.
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import { chmodSync, copyFileSync, mkdtempSync, readFileSync, existsSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const here = path.dirname(fileURLToPath(import.meta.url));
export const buildDir = process.env.QV_BUILD_DIR ?? path.join(here, '..', '..', '..', '..', 'build');
export const serverPath = path.join(buildDir, 'mcp', 'qv-mcp-server', 'quorvane-mcp');
const installPath = path.join(buildDir, 'testing', 'stand-in-desktop', 'stand-in-desktop-install');

// One test's machine: its own state and pipe directories, data folders and
// stand-in. The stand-in is installed and signed where the desktop
// application belongs, so the server's check of the pipe server passes.
export class Machine {
  constructor() {
    this.dir = mkdtempSync(path.join(tmpdir(), 'qv-mcp-node-'));
    this.env = {
      ...process.env,
      QV_PLATFORM_STATE_DIR: path.join(this.dir, 'machine'),
      QV_PLATFORM_PIPE_DIR: path.join(this.dir, 'pipes'),
      XDG_DATA_HOME: path.join(this.dir, 'data'),
      XDG_STATE_HOME: path.join(this.dir, 'state'),
      // The server ends without tearing down handlers still waiting.
      ASAN_OPTIONS: 'detect_leaks=0',
    };
    this.recordPath = path.join(this.dir, 'requests.log');
    this.children = [];
    this.standInPath = execFileSync(installPath, [this.dir], { env: this.env }).toString().trim();
  }

  // The server installed as the desktop application ships it, beside the
  // stand-in's Quorvane.exe: its path.
  installServer() {
    const installed = path.join(path.dirname(this.standInPath), 'quorvane-mcp');
    copyFileSync(serverPath, installed);
    chmodSync(installed, 0o755);
    return installed;
  }

  // Writes the stand-in's script: `answers` maps a whole request text to its
  // answer; `fallback` answers every other request, or is a whole rule of the
  // stand-in's script (`{ rule: {...} }`).
  script(answers, fallback) {
    const rules = Object.entries(answers).map(([request, answer]) => ({
      match: { text: request },
      answer: { text: typeof answer === 'string' ? answer : JSON.stringify(answer) },
    }));
    if (fallback?.rule !== undefined) rules.push(fallback.rule);
    else if (fallback !== undefined) rules.push({ answer: { text: JSON.stringify(fallback) } });
    const file = path.join(this.dir, 'script.json');
    writeFileSync(file, JSON.stringify({ mcp: { rules } }));
    return file;
  }

  async startDesktop(answers, fallback) {
    const script = this.script(answers, fallback);
    const child = spawn(this.standInPath, ['--script', script, '--record', this.recordPath], {
      stdio: ['pipe', 'pipe', 'inherit'],
      env: this.env,
    });
    this.children.push(child);
    const [line] = await once(child.stdout, 'data');
    if (line.toString() !== 'ready\n') throw new Error(`stand-in said ${line}`);
    return child;
  }

  // The requests the desktop application received, in order.
  requests() {
    if (!existsSync(this.recordPath)) return [];
    return readFileSync(this.recordPath, 'utf8').split('\n').filter((l) => l.length > 0);
  }

  // A connected SDK client; `raw` collects every message the server sent, as
  // parsed from its line (key order kept).
  async connect(command = serverPath) {
    const transport = new StdioClientTransport({ command, args: [], env: this.env, stderr: 'pipe' });
    const client = new Client({ name: 'qv-node-tests', version: '1.0.0' });
    const raw = [];
    const pending = new Map();
    await client.connect(transport);
    const deliver = transport.onmessage;
    transport.onmessage = (message, extra) => {
      raw.push(message);
      const waiter = pending.get(message.id);
      if (waiter) {
        pending.delete(message.id);
        waiter(message);
        return;
      }
      deliver?.(message, extra);
    };
    let next = 0;
    // Sends one request past the SDK's own checks; resolves with the whole answer.
    const request = (method, params, id = `raw-${next++}`) =>
      new Promise((resolve) => {
        pending.set(id, resolve);
        const message = { jsonrpc: '2.0', id, method };
        if (params !== undefined) message.params = params;
        transport.send(message);
      });
    return { client, transport, raw, request };
  }

  // The server's log: LocalAppData is where the stand-in's installation placed it.
  logText() {
    const file = path.join(this.dir, 'local-app-data', 'Quorvane', 'logs', 'MCP', 'Quorvane_rCURRENT.log');
    return existsSync(file) ? readFileSync(file, 'utf8') : '';
  }

  // The log's lines as level and message, each line checked whole: the
  // level, the time, the thread and the source target around the message.
  logMessages() {
    const shape = /^(TRACE|DEBUG|INFO |WARN |ERROR) \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}\+00:00 (?:\S+\()?ThreadId\(\d+\)\)? \[QV:[^\]]+:\d+\] (.*)$/;
    return this.logText().split('\n').filter((line) => line !== '').map((line) => {
      const m = shape.exec(line);
      if (!m) throw new Error(`log line out of shape: ${line}`);
      return `${m[1].trim()} ${m[2]}`;
    });
  }

  async close() {
    for (const child of this.children) {
      if (child.exitCode === null && child.signalCode === null) {
        child.stdin?.end();
        await once(child, 'exit');
      }
    }
    rmSync(this.dir, { recursive: true, force: true });
  }
}

// A server started by hand, for the handshake rules the SDK client never breaks.
export function spawnServer(env, command = serverPath) {
  const child = spawn(command, [], { stdio: ['pipe', 'pipe', 'pipe'], env });
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (d) => (stdout += d));
  child.stderr.on('data', (d) => (stderr += d));
  const exited = once(child, 'exit').then(([code]) => ({ code, stdout, stderr }));
  return { child, exited, send: (m) => child.stdin.write(JSON.stringify(m) + '\n') };
}

export const initializeRequest = {
  jsonrpc: '2.0',
  id: 0,
  method: 'initialize',
  params: { protocolVersion: '2025-06-18', capabilities: {}, clientInfo: { name: 'raw', version: '1' } },
};
