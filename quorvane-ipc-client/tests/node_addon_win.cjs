// The add-on as a Windows Node.js loads it (under wine, through
// run_node_win.sh): it registers, builds its error texts with the host's
// Node-API, and a call with no desktop application listening rejects with
// the client's code. Usage: node node_addon_win.cjs <qv_sdk_ipc_client.node>
'use strict';
const assert = require('node:assert/strict');

const addon = require(process.argv[2]);

async function main() {
  assert.deepEqual(Object.keys(addon), ['sendMessage']);
  assert.throws(
    () => addon.sendMessage('text'),
    (e) => e instanceof TypeError && e.message === 'expected Uint8Array');
  await assert.rejects(addon.sendMessage(Buffer.from('x')), (e) => {
    assert.ok(e instanceof Error);
    assert.equal(e.message, 'IPC operation failed: -2');
    return true;
  });
}

main().then(
  () => console.log('all checks passed'),
  (e) => {
    console.error(e);
    process.exitCode = 1;
  });
