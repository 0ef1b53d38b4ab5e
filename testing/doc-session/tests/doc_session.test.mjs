// docs/testing.md as a user follows it: its session runs from an empty
// folder, under a TMPDIR that is long and holds "..", and every block prints
// what the document shows. The runner itself is checked on small documents.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { runSession, sessionBlocks } from '../doc_session.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const doc = path.join(here, '..', '..', '..', 'docs', 'testing.md');

test('the blocks of a document, and the lines shown after them', () => {
  const cases = [
    ['```sh\necho a\n```\n\n```text\na\n```\n', [{ code: 'echo a', shown: ['a'], line: 1 }]],
    // Prose between: the text block shows nothing of the sh block.
    ['```sh\necho a\n```\nsays:\n```text\na\n```\n', [{ code: 'echo a', shown: null, line: 1 }]],
    ['```json\n{}\n```\n```text\nx\n```\n```sh\ntrue\n```\n', [{ code: 'true', shown: null, line: 7 }]],
    ['```bash\nnot run\n```\n', []],
  ];
  for (const [markdown, blocks] of cases) assert.deepEqual(sessionBlocks(markdown), blocks, markdown);
});

test('a session that does not print what is shown, or fails, is reported', async () => {
  const dir = mkdtempSync(path.join(tmpdir(), 'qv-doc-session-'));
  try {
    mkdirSync(path.join(dir, 'docs'));
    const file = path.join(dir, 'docs', 'x.md');
    const cases = [
      ['```sh\necho one; echo two\n```\n```text\none\nt...o\n```\n', 0, []],
      ['```sh\necho one\n```\n```text\ntwo\n```\n', 0,
       [`the block at line 1 of ${file} did not print:\n  two`]],
      ['```sh\necho one\n```\n```text\none\none\n```\n', 0,
       [`the block at line 1 of ${file} did not print:\n  one`]],
      ['```sh\ntrue\n```\n\n```sh\nfalse\necho never\n```\n```sh\necho after\n```\n', 1,
       [`the block at line 5 of ${file} failed (exit status 1)`]],
    ];
    for (const [markdown, status, problems] of cases) {
      writeFileSync(file, markdown);
      const result = await runSession(file, { echo: false });
      assert.equal(result.status, status, markdown);
      assert.deepEqual(result.problems, problems, markdown);
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('docs/testing.md runs as written from an empty folder', { timeout: 600000 }, async () => {
  const base = mkdtempSync(path.join(tmpdir(), 'qv-doc-session-'));
  try {
    // A TMPDIR of about 150 bytes through "..": every socket path passes
    // what a socket address holds.
    const long = path.join(base, 'a'.repeat(40), '..', 'b'.repeat(Math.max(10, 150 - base.length - 45)));
    mkdirSync(long, { recursive: true });
    const env = { ...process.env, TMPDIR: long };
    delete env.QV_PLATFORM_STATE_DIR;
    delete env.QV_PLATFORM_PIPE_DIR;
    const { problems } = await runSession(doc, { echo: false, env });
    assert.deepEqual(problems, []);
  } finally {
    rmSync(base, { recursive: true, force: true });
  }
});
