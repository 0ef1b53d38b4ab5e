// The add-on as a Windows Node.js loads it (under wine, run by
// node_addon_win_test.cc): it registers and builds its error texts with the
// host's Node-API. Usage: node node_addon_win.cjs <qv_sdk_ipc_client.node> MODE
// with MODE "refused" (no desktop application listens: a call rejects with
// the client's code) or "echo" (the application echoes every message).
'use strict';
const assert = require('node:assert/strict');

const [addonPath, mode] = process.argv.slice(2);
const addon = require(addonPath);

// Distinct bytes at every position, across the 500,000-byte frames too.
function pattern(n) {
  const out = Buffer.alloc(n);
  for (let i = 0; i < n; ++i) out[i] = (i * 131 + Math.floor(i / 499999)) & 0xff;
  return out;
}

async function refused() {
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

async function echo() {
  for (const size of [0, 1, 500000, 3000000]) {
    const message = pattern(size);
    const answer = await addon.sendMessage(message);
    assert.ok(answer instanceof Uint8Array, `size ${size}`);
    assert.ok(Buffer.from(answer).equals(message), `size ${size}: ${answer.length} bytes back`);
  }
  // Calls at once each get their own answer.
  const sizes = [600000, 600001, 600002, 600003];
  const answers = await Promise.all(sizes.map((n) => addon.sendMessage(pattern(n))));
  answers.forEach((a, i) => assert.ok(Buffer.from(a).equals(pattern(sizes[i])), `call ${i}`));
  // Only the viewed bytes travel.
  const whole = pattern(64);
  const answer = await addon.sendMessage(new Uint8Array(whole.buffer, whole.byteOffset + 3, 7));
  assert.ok(Buffer.from(answer).equals(whole.subarray(3, 10)));
}

const checks = { refused, echo }[mode];
if (!checks) throw new Error(`unknown mode ${mode}`);
checks().then(
  () => console.log('all checks passed'),
  (e) => {
    console.error(e);
    process.exitCode = 1;
  });
