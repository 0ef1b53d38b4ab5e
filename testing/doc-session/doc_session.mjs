// Runs the shell session a document shows (test and demo tool): every `sh`
// block, in order, in one bash with `set -euo pipefail`, from the folder
// above the document's; a `text` block right after an `sh` block (nothing
// but blank lines between) shows lines that block prints, in order, each
// whole; "..." in a shown line stands for any text. What the session
// prints goes to standard output as it comes.
//
//   node testing/doc-session/doc_session.mjs docs/testing.md
//
// Exit status: 0 when every block ran and printed what is shown, 1 when
// not (what was missing goes to standard error), 2 on a wrong call.
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';

const kUsage = 'usage: node doc_session.mjs DOC\n' +
  'Runs the sh blocks of the Markdown file DOC in one shell and checks that\n' +
  'each prints the lines of the text block shown after it.\n';

// The document's blocks: [{ code, shown: [line...] | null, line }].
export function sessionBlocks(markdown) {
  const blocks = [];
  let open = null;
  let afterSh = false;  // an sh block ended and no prose came since
  markdown.split('\n').forEach((text, index) => {
    if (open) {
      if (!/^\s*```\s*$/.test(text)) {
        open.body.push(text);
        return;
      }
      if (open.kind === 'sh') blocks.push({ code: open.body.join('\n'), shown: null, line: open.line });
      else if (open.shows) blocks.at(-1).shown = open.body;
      afterSh = open.kind === 'sh';
      open = null;
      return;
    }
    const fence = /^\s*```(\S*)\s*$/.exec(text);
    if (fence) {
      open = { kind: fence[1], body: [], line: index + 1, shows: fence[1] === 'text' && afterSh };
    } else if (text.trim() !== '') {
      afterSh = false;
    }
  });
  return blocks;
}

function matches(shown, line) {
  if (!shown.includes('...')) return shown === line;
  const pattern = shown.split('...').map((p) => p.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).join('.*');
  return new RegExp(`^${pattern}$`).test(line);
}

// The shown lines missing from `printed`, in order.
function missing(shown, printed) {
  let at = 0;
  const out = [];
  for (const want of shown) {
    const found = printed.findIndex((line, i) => i >= at && matches(want, line));
    if (found < 0) out.push(want);
    else at = found + 1;
  }
  return out;
}

export async function runSession(docPath, { echo = true, env = process.env } = {}) {
  const blocks = sessionBlocks(readFileSync(docPath, 'utf8'));
  const marker = (i) => `@@doc-session block ${i}@@`;
  const script = ['set -euo pipefail'];
  blocks.forEach((b, i) => script.push(`printf '\\n%s\\n' '${marker(i)}'`, b.code));
  script.push(`printf '\\n%s\\n' '${marker(blocks.length)}'`);
  const child = spawn('bash', ['-c', script.join('\n')], {
    cwd: path.resolve(path.dirname(docPath), '..'),
    stdio: ['ignore', 'pipe', 'inherit'],
    env,
  });
  let printed = '';
  let pending = '';
  child.stdout.on('data', (d) => {
    printed += d;
    if (!echo) return;
    pending += d;
    const lines = pending.split('\n');
    pending = lines.pop();
    for (const l of lines) if (!l.startsWith('@@doc-session block ')) process.stdout.write(`${l}\n`);
  });
  const status = await new Promise((resolve) => child.on('close', (code) => resolve(code)));
  if (echo && pending !== '') process.stdout.write(pending);

  const problems = [];
  const parts = printed.split(/\n?@@doc-session block (\d+)@@\n/);
  // parts: [before, index, text, index, text, ...]
  const outputs = new Map();
  for (let i = 1; i + 1 < parts.length; i += 2) outputs.set(Number(parts[i]), parts[i + 1]);
  const reached = Math.max(-1, ...outputs.keys());
  if (status !== 0) {
    const b = blocks[reached];
    problems.push(`the block at line ${b ? b.line : '?'} of ${docPath} failed (exit status ${status})`);
  }
  blocks.forEach((b, i) => {
    if (b.shown === null || !outputs.has(i + 1)) return;
    const lost = missing(b.shown.filter((l) => l !== ''), outputs.get(i).split('\n'));
    if (lost.length > 0)
      problems.push(`the block at line ${b.line} of ${docPath} did not print:\n  ${lost.join('\n  ')}`);
  });
  return { status, problems, outputs: blocks.map((_, i) => outputs.get(i) ?? null) };
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const args = process.argv.slice(2);
  if (args.length === 1 && (args[0] === '--help' || args[0] === '-h')) {
    process.stdout.write(kUsage);
    process.exit(0);
  }
  if (args.length !== 1 || args[0].startsWith('-')) {
    process.stderr.write((args.length === 1 ? `doc_session: unknown option "${args[0]}"\n`
                                            : 'doc_session: one document is needed\n') + kUsage);
    process.exit(2);
  }
  const { problems } = await runSession(args[0]);
  for (const p of problems) process.stderr.write(`doc_session: ${p}\n`);
  process.exit(problems.length === 0 ? 0 : 1);
}
