// An application that never answers: its calls wait, and later calls still
// reach a working application that takes over the pipe.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { unlinkSync } from 'node:fs';
import path from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { Machine } from './harness.mjs';

const listRequest = JSON.stringify({ type: 'listEnvironments', request: { accountId: 'a' } });

test('hung exchanges do not keep later calls from a working application', { timeout: 120_000 }, async () => {
  const machine = new Machine();
  await machine.startDesktop({}, { rule: { hang: true } });
  const session = await machine.connect();
  try {
    // More hung calls than the blocking pool has threads.
    const kHung = 80;
    const hung = [];
    for (let i = 0; i < kHung; i++) {
      hung.push(session.client
        .callTool({ name: 'list_environments', arguments: { accountId: 'a' } }, undefined, { timeout: 600_000 })
        .catch(() => {}));
    }
    // Every one of them reaches the hung application.
    while (machine.requests().length < kHung) await delay(20);

    // A working application takes the pipe name over; the hung one keeps its connections.
    unlinkSync(path.join(machine.env.QV_PLATFORM_PIPE_DIR, 'quorvane-mcp'));
    await machine.startDesktop({
      [listRequest]: { type: 'listEnvironments', environments: [{ environmentId: 'env-1', name: 'Prod' }] },
    });
    const r = await session.client.callTool({ name: 'list_environments', arguments: { accountId: 'a' } });
    assert.deepEqual(r.content, [{
      type: 'text',
      text: '{\n  "environments": [\n    {\n      "environmentId": "env-1",\n      "name": "Prod"\n    }\n  ]\n}',
    }]);
  } finally {
    await session.client.close();
    await machine.close();
  }
});
