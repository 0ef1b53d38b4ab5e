// The launch path: no pipe at first, then the desktop application placed next
// to the server (a stand-in behind a fake Quorvane.exe) is started once and the
// call goes through after retries; with no application, the Parts' answer.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { McpError } from '@modelcontextprotocol/sdk/types.js';
import { Machine, serverPath } from './harness.mjs';

const authenticateRequest =
  '{"type":"authenticate","requested_scopes":["environments:list","environments:create"]}';

// A copy of the server in a folder of its own, optionally with an application beside it.
function install(machine, app) {
  const bin = path.join(machine.dir, 'bin');
  mkdirSync(bin);
  const server = path.join(bin, 'quorvane-mcp');
  copyFileSync(serverPath, server);
  chmodSync(server, 0o755);
  if (app) {
    const exe = path.join(bin, 'Quorvane.exe');
    writeFileSync(exe, app);
    chmodSync(exe, 0o755);
  }
  return server;
}

test('the application is started once and the call succeeds after retries', async () => {
  const machine = new Machine();
  const script = machine.script({
    [authenticateRequest]: { type: 'authenticated', account_uuid: 'acc-9', approved_scopes: [] },
  });
  const pidFile = path.join(machine.dir, 'app.pid');
  // The stand-in keeps its input open through `sleep` and starts listening late,
  // so that the server has to retry.
  const server = install(machine, `#!/bin/sh
echo $$ > '${pidFile}'
sleep 600 | '${machine.standInPath}' --script '${script}' --record '${machine.recordPath}' --delay-ms 1200 >/dev/null
`);
  const session = await machine.connect(server);
  try {
    const first = await session.client.callTool({ name: 'authenticate' });
    assert.deepEqual(first.content, [{ type: 'text', text: '{"account_id":"acc-9"}' }]);
    const second = await session.client.callTool({ name: 'authenticate' });
    assert.equal(second.content[0].text, '{"account_id":"acc-9"}');
    assert.deepEqual(machine.requests(), [authenticateRequest, authenticateRequest]);
    assert.deepEqual(machine.logMessages(), [
      'INFO quorvane-mcp started',
      'ERROR Installer=Unknown (UnknownInstallerType)',
      'INFO MCP -- authenticating session with scopes',
      'INFO MCP -- IPC unavailable, attempting to launch Quorvane',
      'INFO qv-qvh-launcher -- launching Quorvane desktop app',
      'INFO qv-qvh-launcher -- spawning Quorvane from path lookup',
      'INFO qv-qvh-launcher -- Quorvane spawned successfully',
      'INFO MCP -- IPC connected after launching Quorvane',
      'INFO MCP -- authentication approved via tool',
      'INFO MCP -- authenticating session with scopes',
      'INFO MCP -- authentication approved via tool',
    ]);
  } finally {
    await session.client.close();
    if (existsSync(pidFile)) {
      const pid = Number(readFileSync(pidFile, 'utf8'));
      try { process.kill(-pid, 'SIGTERM'); } catch { /* already gone */ }
    }
    await machine.close();
  }
});

test('with no application installed the call ends as not running, later ones at once', async () => {
  const machine = new Machine();
  const session = await machine.connect(install(machine, null));
  try {
    await assert.rejects(session.client.callTool({ name: 'authenticate' }), (e) => {
      assert.ok(e instanceof McpError);
      assert.equal(e.code, -32603);
      assert.equal(e.message,
        'MCP error -32603: Quorvane desktop app is not running. Please open Quorvane and try again.');
      return true;
    });
    await assert.rejects(session.client.callTool({ name: 'authenticate' }),
      { code: -32603, message: 'MCP error -32603: IPC request failed' });
    await assert.rejects(session.client.callTool({ name: 'list_environments', arguments: { accountId: 'a' } }),
      { code: -32603, message: 'MCP error -32603: An unexpected error occurred' });
    assert.deepEqual(machine.logMessages(), [
      'INFO quorvane-mcp started',
      'ERROR Installer=Unknown (UnknownInstallerType)',
      'INFO MCP -- authenticating session with scopes',
      'INFO MCP -- IPC unavailable, attempting to launch Quorvane',
      'INFO qv-qvh-launcher -- launching Quorvane desktop app',
      'ERROR qv-qvh-launcher -- could not find Quorvane to launch',
      'ERROR MCP -- could not launch Quorvane',
      'ERROR MCP -- IPC still unavailable after launching Quorvane',
      'ERROR MCP -- authentication request failed',
      'INFO MCP -- authenticating session with scopes',
      'ERROR MCP -- IPC request failed',
      'ERROR MCP -- authentication request failed',
      'ERROR MCP -- IPC request failed',
    ]);
  } finally {
    await session.client.close();
    await machine.close();
  }
});
