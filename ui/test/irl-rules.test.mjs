// The IRL display page's rules: monitor labels, the duplicate warning, the sticker's stay and
// count as the page shows and stores them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { monitorLabel, showsTwice, stickerCount, stickerSeconds } from '../pages/irl/irl-rules.js';

test('monitor labels name the primary one', () => {
  assert.equal(
    monitorLabel({ index: 0, width: 1920, height: 1080, primary: true }),
    'Écran 1 (principal) — 1920 × 1080',
  );
  assert.equal(monitorLabel({ index: 2, width: 1280, height: 720, primary: false }), 'Écran 3 — 1280 × 720');
});

test('the duplicate warning: another page than the window shows the IRL screen', () => {
  const cases = [
    [{ open: false, screen_pages: 0 }, false],
    [{ open: false, screen_pages: 1 }, true],
    [{ open: true, screen_pages: 1 }, false],
    [{ open: true, screen_pages: 2 }, true],
    [null, false],
  ];
  for (const [status, shown] of cases) assert.equal(!!showsTwice(status), shown, JSON.stringify(status));
});

test("a sticker's stay and count, clamped", () => {
  const seconds = [
    [undefined, 4],
    [0, 4],
    [2, 3],
    [30, 30],
    [200, 120],
    ['x', 4],
  ];
  for (const [value, shown] of seconds) assert.equal(stickerSeconds(value), shown, String(value));
  const counts = [
    ['0', 1],
    ['500', 200],
    ['7.9', 7],
    ['abc', 1],
    ['', 1],
    ['-3', 1],
    [3, 3],
  ];
  for (const [text, stored] of counts) assert.equal(stickerCount(text), stored, String(text));
});
