// The Node.js add-on against the stand-in desktop application.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFile } from 'node:child_process';
import { createRequire } from 'node:module';
import { mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { once } from 'node:events';
import { promisify } from 'node:util';

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = process.env.QV_BUILD_DIR ?? path.join(here, '..', '..', 'build');
const addonPath = path.join(buildDir, 'quorvane-ipc-client', 'qv_sdk_ipc_client.node');
const cHostPath = path.join(buildDir, 'quorvane-ipc-client', 'qv-sdk-ipc-c-host');
const standInPath = path.join(buildDir, 'testing', 'stand-in-desktop', 'stand-in-desktop');
const installPath = path.join(buildDir, 'testing', 'stand-in-desktop', 'stand-in-desktop-install');

const require = createRequire(import.meta.url);
const addon = require(addonPath);

const workDir = mkdtempSync(path.join(tmpdir(), 'qv-ipc-node-'));
// The add-on finds the pipes, and the machine state that vouches for the
// stand-in, where the stand-in's installation put them.
process.env.QV_PLATFORM_STATE_DIR = path.join(workDir, 'machine');
process.env.QV_PLATFORM_PIPE_DIR = path.join(workDir, 'pipes');

const rules = [
  { match: { text: 'split 2-2-1' }, answer: { text: 'abcde' }, payload_sizes: [2, 2] },
  { match: { text: 'hang up' }, answer: { text: 'abc' }, payload_sizes: [1], close_after_frames: 1 },
  { match: { text: 'empty frame' }, frames_hex: ['00000000'] },
  { match: { text: 'oversize frame' }, frames_hex: ['01001000'] },
  { match: { text: 'empty answer' }, answer: { text: '' } },
  { match: { text: 'hang' }, hang: true },
  { answer: { echo: true } },
];

async function startStandIn(program, env) {
  const script = path.join(workDir, 'script.json');
  writeFileSync(script, JSON.stringify({ sdk: { rules } }));
  const child = spawn(program, ['--script', script], { stdio: ['pipe', 'pipe', 'inherit'], env });
  const [line] = await once(child.stdout, 'data');
  assert.equal(line.toString(), 'ready\n');
  return child;
}

async function stop(child) {
  child.stdin.end();
  await once(child, 'exit');
}

let standIn;
before(async () => {
  const { stdout } = await promisify(execFile)(installPath, [workDir]);
  standIn = await startStandIn(stdout.trim(), process.env);
});

after(async () => {
  await stop(standIn);
  rmSync(workDir, { recursive: true, force: true });
});

function pattern(n) {
  const out = Buffer.alloc(n);
  for (let i = 0; i < n; i++) out[i] = (i * 131 + Math.floor(i / 499999)) & 0xff;
  return out;
}

test('exports exactly sendMessage', () => {
  assert.deepEqual(Object.keys(addon), ['sendMessage']);
  assert.equal(addon.sendMessage.name, 'sendMessage');
});

// The package as it is installed: `cmake --install` puts it whole into
// qv-sdk-ipc-client/ of the install folder; `npm install` of that folder,
// offline, into a project of its own makes require('qv-sdk-ipc-client')
// work there, and its declarations name exactly what the add-on exports.
test('the installed package installs with npm and is required by its name', async () => {
  // cmake and npm are not built with the sanitizers the add-on may need.
  // npm stays offline: no look for a newer npm either.
  const { LD_PRELOAD, ...rest } = process.env;
  const plain = { ...rest, npm_config_update_notifier: 'false' };
  const run = (program, args, options = {}) =>
    promisify(execFile)(program, args, { env: plain, ...options });
  const prefix = path.join(workDir, 'install');
  await run('cmake', ['--install', buildDir, '--prefix', prefix]);
  const packageDir = path.join(prefix, 'qv-sdk-ipc-client');
  assert.deepEqual(readdirSync(packageDir).sort(),
                   ['index.d.ts', 'index.js', 'package.json', 'qv_sdk_ipc_client.node']);

  const project = path.join(workDir, 'project');
  mkdirSync(project);
  writeFileSync(path.join(project, 'package.json'),
                JSON.stringify({ name: 'tries-the-client', version: '1.0.0', private: true }));
  await run('npm', ['install', '--offline', '--no-audit', '--no-fund',
                    '--cache', path.join(workDir, 'npm-cache'), packageDir], { cwd: project });
  const { stdout } = await run(process.execPath, ['-e', `
    const { sendMessage } = require('qv-sdk-ipc-client');
    sendMessage(Buffer.from('hello')).then((answer) => console.log(Buffer.from(answer).toString()));
  `], { cwd: project, env: process.env });
  assert.equal(stdout, 'hello\n');

  const installed = createRequire(path.join(project, 'index.js'))('qv-sdk-ipc-client');
  const manifest = JSON.parse(await readFile(path.join(packageDir, 'package.json'), 'utf8'));
  assert.equal(manifest.name, 'qv-sdk-ipc-client');
  assert.equal(manifest.devDependencies, undefined);
  const declarations = await readFile(path.join(packageDir, manifest.types), 'utf8');
  const declared = [...declarations.matchAll(/^export function (\w+)\(/gm)].map((m) => m[1]);
  assert.deepEqual(declared, Object.keys(installed));
});

test('messages round-trip byte for byte', async () => {
  for (const size of [0, 1, 499999, 500000, 999998, 3000000]) {
    const message = pattern(size);
    const answer = await addon.sendMessage(message);
    assert.ok(answer instanceof Uint8Array, `size ${size}`);
    assert.equal(answer.byteOffset, 0);
    assert.equal(answer.buffer.byteLength, size);
    assert.ok(Buffer.from(answer).equals(message), `size ${size}`);
  }
});

test('takes Buffer, Uint8ClampedArray and views, sending only the viewed bytes', async () => {
  const whole = new Uint8Array([9, 9, 1, 2, 3, 9]);
  const cases = [
    [Buffer.from('buffer'), Buffer.from('buffer')],
    [new Uint8ClampedArray([0, 255, 7]), Buffer.from([0, 255, 7])],
    [whole.subarray(2, 5), Buffer.from([1, 2, 3])],
    [new Uint8Array(whole.buffer, 1, 2), Buffer.from([9, 1])],
    [new Uint8Array(0), Buffer.alloc(0)],
  ];
  for (const [message, expected] of cases) {
    assert.deepEqual(Buffer.from(await addon.sendMessage(message)), expected);
  }
  // Arguments after the first are ignored.
  assert.deepEqual(Buffer.from(await addon.sendMessage(Buffer.from('one'), 'two', 3)), Buffer.from('one'));
});

test('the request is copied when the call is made', async () => {
  const message = Buffer.from('before');
  const pending = addon.sendMessage(message);
  message.write('after!');
  assert.equal(Buffer.from(await pending).toString(), 'before');
});

test('answers framed 2-2-1 are joined; an empty answer is an empty Uint8Array', async () => {
  assert.equal(Buffer.from(await addon.sendMessage(Buffer.from('split 2-2-1'))).toString(), 'abcde');
  const empty = await addon.sendMessage(Buffer.from('empty answer'));
  assert.ok(empty instanceof Uint8Array);
  assert.equal(empty.length, 0);
});

test('a wrong argument throws at once', () => {
  const wrong = [[], ['text'], [new ArrayBuffer(4)], [new DataView(new ArrayBuffer(4))],
    [new Int8Array(4)], [new Uint16Array(4)], [[1, 2]], [null]];
  for (const args of wrong) {
    assert.throws(() => addon.sendMessage(...args),
      (e) => e instanceof TypeError && e.message === 'expected Uint8Array', `arguments ${String(args)}`);
  }
});

test('a failed exchange rejects with the code', async () => {
  const cases = [['hang up', -5], ['empty frame', -7], ['oversize frame', -7]];
  for (const [request, code] of cases) {
    await assert.rejects(addon.sendMessage(Buffer.from(request)), (e) => {
      assert.equal(Object.getPrototypeOf(e), Error.prototype);
      assert.equal(e.message, `IPC operation failed: ${code}`);
      assert.ok(!('code' in e));
      return true;
    });
  }
});

test('no application listening rejects with -2', async () => {
  const saved = process.env.QV_PLATFORM_PIPE_DIR;
  process.env.QV_PLATFORM_PIPE_DIR = path.join(workDir, 'nobody-here');
  try {
    await assert.rejects(addon.sendMessage(Buffer.from('x')), { message: 'IPC operation failed: -2' });
  } finally {
    process.env.QV_PLATFORM_PIPE_DIR = saved;
  }
});

test('an unsigned server outside the install folder is refused with -2', async () => {
  const pipes = path.join(workDir, 'unsigned-pipes');
  const unsigned = await startStandIn(standInPath, { ...process.env, QV_PLATFORM_PIPE_DIR: pipes });
  const saved = process.env.QV_PLATFORM_PIPE_DIR;
  process.env.QV_PLATFORM_PIPE_DIR = pipes;
  try {
    await assert.rejects(addon.sendMessage(Buffer.from('secret')), { message: 'IPC operation failed: -2' });
  } finally {
    process.env.QV_PLATFORM_PIPE_DIR = saved;
    await stop(unsigned);
  }
});

test('four concurrent calls all resolve with their own answers', async () => {
  const messages = [0, 1, 2, 3].map((i) => pattern(700000 + i));
  const answers = await Promise.all(messages.map((m) => addon.sendMessage(m)));
  answers.forEach((a, i) => assert.ok(Buffer.from(a).equals(messages[i]), `call ${i}`));
});

test('a plain C host loads the same library and exchanges a message', async () => {
  const { stdout } = await promisify(execFile)(cHostPath, [addonPath, 'from C']);
  assert.equal(stdout, 'C sent (6 bytes): from C\nC answered (6 bytes): from C\n');
});

test('hung exchanges leave Node\'s own thread pool free', { timeout: 20_000 }, async () => {
  // More than libuv's four pool threads; they end when the stand-in does.
  for (let i = 0; i < 6; i++) addon.sendMessage(Buffer.from('hang')).catch(() => {});
  const text = await readFile(fileURLToPath(import.meta.url), 'utf8');
  assert.ok(text.includes('hung exchanges'));
  // And an exchange that works still goes through.
  assert.equal(Buffer.from(await addon.sendMessage(Buffer.from('after'))).toString(), 'after');
});

test('process.exit() does not wait for a hung exchange', { timeout: 20_000 }, async () => {
  const script = `
    const addon = require(${JSON.stringify(addonPath)});
    addon.sendMessage(Buffer.from('hang')).catch(() => {});
    setTimeout(() => process.exit(7), 300);
  `;
  const child = spawn(process.execPath, ['-e', script], { stdio: 'inherit', env: process.env });
  const [code] = await once(child, 'exit');
  assert.equal(code, 7);
});
