// The test tools as a user meets them: each answers --help with its usage
// on standard output, and refuses an option it does not know with what it
// was and the same usage on standard error (exit status 2), starting
// nothing. The stand-in desktop application says why it cannot read its
// script or use its pipe folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = process.env.QV_BUILD_DIR ?? path.join(here, '..', '..', 'build');
const built = (...parts) => path.join(buildDir, ...parts);

const tools = [
  ['stand-in-desktop', built('testing', 'stand-in-desktop', 'stand-in-desktop')],
  ['stand-in-desktop-install', built('testing', 'stand-in-desktop', 'stand-in-desktop-install')],
  ['stand-in-browser', built('testing', 'stand-in-browser', 'stand-in-browser')],
  ['stand-in-account-server', built('testing', 'stand-in-account-server', 'stand-in-account-server')],
  ['stand-in-sdk-host', built('testing', 'stand-in-sdk-host', 'stand-in-sdk-host')],
  ['stand-in-sdk-session', built('testing', 'stand-in-sdk-host', 'stand-in-sdk-session')],
  ['qv-test-sign', built('testing', 'qv-test-signing', 'qv-test-sign')],
  ['qv-standin-pipe-server', built('testing', 'qv-standin-pipe-server', 'qv-standin-pipe-server')],
  ['qv-install-probe', built('testing', 'qv-install-fixture', 'qv-install-probe')],
  ['qv-sdk-ipc-c-host', built('quorvane-ipc-client', 'qv-sdk-ipc-c-host')],
  // One fuzz target's replay; every one has the same main.
  ['qv-json-fuzzer-replay', built('foundation', 'qv-json', 'qv-json-fuzzer-replay')],
  ['doc_session', path.join(here, '..', 'doc-session', 'doc_session.mjs')],
];

function run(program, args, options = {}) {
  const [command, all] = program.endsWith('.mjs') ? [process.execPath, [program, ...args]]
                                                  : [program, args];
  const r = spawnSync(command, all, { encoding: 'utf8', timeout: 60000, ...options });
  return { status: r.status, out: r.stdout, err: r.stderr };
}

test('every tool answers --help and refuses an option it does not know', () => {
  for (const [name, program] of tools) {
    const help = run(program, ['--help']);
    assert.equal(help.status, 0, name);
    assert.equal(help.err, '', name);
    assert.ok(help.out.startsWith(`usage: ${name === 'doc_session' ? 'node doc_session.mjs' : name} `),
              `${name}: ${help.out}`);
    assert.deepEqual(run(program, ['-h']), help, name);

    const refused = run(program, ['--no-such-option']);
    assert.deepEqual(refused, {
      status: 2,
      out: '',
      err: `${name}: unknown option "--no-such-option"\n${help.out}`,
    }, name);
  }
});

test('the stand-in browser starts no host called --help', () => {
  const dir = mkdtempSync(path.join(tmpdir(), 'qv-tool-usage-'));
  try {
    const r = run(tools[2][1], ['--help'], { cwd: dir });
    assert.equal(r.status, 0);
    assert.ok(!r.err.includes('cannot start'), r.err);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('the stand-in desktop application says why it cannot read its script or use its pipes', () => {
  const dir = mkdtempSync(path.join(tmpdir(), 'qv-tool-usage-'));
  try {
    const program = tools[0][1];
    const missing = path.join(dir, 'missing.json');
    const folder = path.join(dir, 'a-folder');
    mkdirSync(folder);
    const incomplete = path.join(dir, 'incomplete.json');
    writeFileSync(incomplete, '{"sdk":{}}');
    const script = path.join(dir, 'script.json');
    writeFileSync(script, '{"sdk":{"rules":[{"answer":{"echo":true}}]}}');
    const pipes = path.join(dir, 'pipes');
    mkdirSync(pipes);
    chmodSync(pipes, 0o755);
    const env = { ...process.env, QV_PLATFORM_PIPE_DIR: pipes,
                  QV_PLATFORM_STATE_DIR: path.join(dir, 'machine') };
    const cases = [
      [['--script', missing], 2, `stand-in-desktop: cannot read ${missing}: No such file or directory\n`],
      [['--script', folder], 2, `stand-in-desktop: cannot read ${folder}: Is a directory\n`],
      [['--script', incomplete], 2,
       `stand-in-desktop: the script ${incomplete} is not valid: [json.exception.out_of_range.403] key 'rules' not found\n`],
      [['--script', script], 1,
       'stand-in-desktop: cannot listen on \\\\.\\pipe\\quorvane-sdk-integrations: ' +
       `pipe folder ${pipes} is open to other users (mode 0755): make it this user's only with chmod 700 ${pipes}\n`],
    ];
    for (const [args, status, err] of cases) {
      assert.deepEqual(run(program, args, { env, input: '' }), { status, out: '', err }, args[1]);
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
