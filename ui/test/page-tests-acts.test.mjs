// The page tests' scripted inputs: a click or an event given by a script inside the page
// (`el.click()`, `el.dispatchEvent(…)` in an evaluation: a field changed, a key, a drop) is no
// input the page-moves check hears, so what it moves, and what the saves it sends bring, would be
// told as the page moving by itself. Every such input in a page test stands for the streamer and
// says so to the check (`__layoutShifts.act` or `acting`; `?.` in a page opened in a browser of
// its own, which has no check) in the same evaluation.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const DIR = new URL('./pages/', import.meta.url).pathname;

// The text of the call whose opening parenthesis is at `open`, strings and comments skipped.
function callAt(text, open) {
  let depth = 0;
  for (let i = open; i < text.length; i++) {
    const c = text[i];
    if (c === '"' || c === "'" || c === '`') {
      for (i++; i < text.length && text[i] !== c; i++) if (text[i] === '\\') i++;
    } else if (c === '/' && text[i + 1] === '/') {
      while (i < text.length && text[i] !== '\n') i++;
    } else if (c === '(') depth++;
    else if (c === ')' && --depth === 0) return text.slice(open, i + 1);
  }
  return text.slice(open);
}

test('every click or event a page test gives by script in the page is declared as the streamer’s act', () => {
  const found = [];
  for (const name of readdirSync(DIR).filter((n) => n.endsWith('.test.mjs'))) {
    const text = readFileSync(join(DIR, name), 'utf8');
    for (const m of text.matchAll(/\b(?:evaluate|\$eval|\$\$eval)\(/g)) {
      const call = callAt(text, m.index + m[0].length - 1);
      if (/\.click\(\)|\.dispatchEvent\(/.test(call) && !/__layoutShifts\??\.act(?:ing)?\b/.test(call)) {
        found.push(`${name}:${text.slice(0, m.index).split('\n').length}`);
      }
    }
  }
  assert.deepEqual(found, []);
});

// The lists the streamer keeps (their screens, creations, scenes, overlays, games, sounds…) change
// only by what they do, here or in another window: a page test pushes such a change as theirs
// (`emitByTheStreamer`), never as the back end's own push, whose moves are the page's. (The check's
// own cases push both ways on purpose.)
test('every change of a list of the streamer’s that a page test pushes is pushed as theirs', () => {
  const found = [];
  for (const name of readdirSync(DIR).filter((n) => n.endsWith('.test.mjs') && n !== 'page-moves.test.mjs')) {
    const lines = readFileSync(join(DIR, name), 'utf8').split('\n');
    lines.forEach((line, i) => {
      if (/__mock\.emit\(\s*'[a-z_]+_changed'/.test(line)) found.push(`${name}:${i + 1}`);
    });
  }
  assert.deepEqual(found, []);
});
