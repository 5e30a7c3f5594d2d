// The tool page in headless Chromium under the production policy, with a mock shell: what it
// reads again while a live goes on (a live that ends, or every 30 s while connected) is written in
// place, so that « Utiliser cette heure » pressed across a reload marks the boost once, and the
// list of lives keeps the keyboard.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withHarness, until, answeredAll } from './kit-page.mjs';
import { pressAcross, pressSpot } from './press-spot.mjs';

process.env.TZ = 'Europe/Paris';
let h;
withHarness((started) => (h = started));

const START = new Date(2026, 10, 3, 20, 0).getTime();
const live = (id, extra = {}) => ({
  id,
  started_ms: START,
  ended_ms: START + 7 * 60000,
  stream_ms: 7 * 60000,
  scenes: ['A'],
  diamonds: 120,
  likes: 40,
  follows: 2,
  peak_viewers: 50,
  ...extra,
});
// Viewers that rise at 20:04: the page offers that time.
const timeline = [20, 21, 19, 20, 45, 50, 48].map((v, i) => ({
  at_ms: START + i * 60000,
  viewers: v,
  diamonds: 0,
  gifts: 0,
  likes: 5,
  follows: 0,
  shares: 0,
  comments: 2,
  joins: 1,
}));
const LIVES = [live('1'), live('2', { started_ms: START - 86400000, diamonds: 7 })];
const detail = (l) => ({ summary: l, scenes: [], donors: [], timeline, boost_ms: null });

async function openTool() {
  const o = await h.open('/index.html', {
    answers: { list_lives: LIVES, get_zeza_detail: detail(LIVES[0]), set_zeza_boost: null },
  });
  await o.page.click('.nav-item[data-page="outil"]');
  await until(o.page, () => !document.querySelector('.outil-suggestion').hidden);
  return o;
}

// A live that ends: the page reads the lives and the chosen one again, and has drawn them.
async function reload(page, diamonds) {
  const answered = await page.evaluate(() => window.__mock.answered.get_zeza_detail || 0);
  await page.evaluate((d) => window.__mock.answer('get_zeza_detail', d), detail({ ...LIVES[0], diamonds }));
  await page.evaluate((d) => {
    const lives = window.__mock.answers.list_lives.map((l, i) => (i === 0 ? { ...l, diamonds: d } : l));
    window.__mock.answer('list_lives', lives);
  }, diamonds);
  await page.evaluate(() => window.__mock.emit('zeza_status', { state: 'connected' }));
  await page.evaluate(() => window.__mock.emit('zeza_status', { state: 'idle' }));
  await until(page, (n) => (window.__mock.answered.get_zeza_detail || 0) > n, answered);
  await until(
    page,
    (d) => document.querySelector('.outil-zeza option').textContent.endsWith(`· ${d} diamants`),
    diamonds,
  );
}

test('« Utiliser cette heure » pressed on its text or its padding across a reload marks the boost once', async () => {
  const o = await openTool();
  const { page } = o;
  try {
    let diamonds = 200;
    for (const where of ['text', 'padding']) {
      for (const reloaded of [false, true]) {
        const what = `pressed on its ${where}${reloaded ? ', the page read again before the release' : ''}`;
        const before = await page.evaluate(() => window.__mock.calls.filter((c) => c.name === 'set_zeza_boost').length);
        const at = await pressSpot(page, '.outil-use', where, null);
        await pressAcross(page, at, reloaded && (() => reload(page, (diamonds += 1))));
        await until(page, (n) => window.__mock.calls.filter((c) => c.name === 'set_zeza_boost').length > n, before);
        await answeredAll(page);
        const sent = await page.evaluate(() =>
          window.__mock.calls.filter((c) => c.name === 'set_zeza_boost').map((c) => c.args),
        );
        assert.deepEqual(sent.slice(before), [{ id: '1', atMs: START + 4 * 60000 }], what);
      }
    }
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('the list of lives keeps the keyboard and its options across a reload', async () => {
  const o = await openTool();
  const { page } = o;
  try {
    await page.focus('.outil-zeza');
    await page.$$eval('.outil-zeza option', (n) => n.forEach((x) => (x.__kept = true)));
    await reload(page, 300);
    assert.deepEqual(
      await page.$eval('.outil-zeza', (s) => [
        document.activeElement === s,
        s.value,
        [...s.options].map((x) => x.__kept === true),
      ]),
      [true, '1', [true, true]],
    );
    // Chosen from the keyboard, the other live is read.
    await page.keyboard.press('ArrowDown');
    await until(page, () => window.__mock.calls.some((c) => c.name === 'get_zeza_detail' && c.args.id === '2'));
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});
