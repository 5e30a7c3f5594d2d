// The main window beside a game for hours: once a state is shown nothing in it moves, so that the
// engine draws nothing more. The status dot pulsed without end (its `pulse` and the connected
// `ring` repeated forever), which under software drawing cost several processor cores while the
// program waited to connect. Pinned in headless Chromium with the mock shell: the dot moves once
// at each new state and is still after that, and no page of the window keeps an endless animation.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { answeredAll, withHarness, until } from './kit-page.mjs';

let h;
withHarness((started) => (h = started));

// What moves in the document: every animation with its element, whether it is still running,
// and when it ends (in ms, or 'endless').
function motion() {
  return document.getAnimations().map((a) => {
    const target = a.effect && a.effect.target;
    const where = target
      ? `${target.tagName.toLowerCase()}.${[...target.classList].join('.')}${a.effect.pseudoElement || ''}`
      : '?';
    const end = a.effect ? a.effect.getComputedTiming().endTime : 0;
    return {
      name: a.animationName || a.transitionProperty || a.id || 'animation',
      where,
      running: a.playState === 'running',
      end: end === Infinity ? 'endless' : end,
    };
  });
}

const endless = (moves) => moves.filter((m) => m.end === 'endless').map((m) => `${m.name} on ${m.where}`);

// Waits until nothing runs in the document any more (a finished animation without fill leaves it).
async function still(page, what) {
  try {
    await until(page, () => document.getAnimations().every((a) => a.playState !== 'running'), undefined, 30000);
  } catch (e) {
    throw new Error(`${what}: still moving: ${JSON.stringify(await page.evaluate(motion))}`);
  }
}

const dotMoves = (page, selector) =>
  page.evaluate((s) => document.querySelector(s).getAnimations({ subtree: true }).length, selector);

test('the status dot pulsed without end: in every connection state it moves once, then the window is still', async () => {
  const o = await h.open('/index.html', { width: 1920, height: 1080 });
  const { page } = o;
  await page.waitForSelector('.home-live-status .dot', { state: 'attached' });
  const user = 'lina';
  // Each record, the pill's look it gives, and whether its dot moves at the change. The attempts
  // to connect are one state for the dot: it moves when they begin, not at each failure and new
  // attempt (each move has a window without a GPU composed again some 24 times, about two
  // processor-seconds at every attempt of an offline program).
  const cases = [
    [{ state: 'connecting', username: user, attempt: 1 }, 'connecting', true],
    [
      { state: 'reconnecting', username: user, retry_in_ms: 1000, connected_before: false, failure: 'offline' },
      'reconnecting',
      false,
    ],
    [{ state: 'connecting', username: user, attempt: 2 }, 'connecting', false],
    [{ state: 'waiting', username: user, retry_in_ms: 10000, ended: false }, 'waiting', true],
    [{ state: 'connected', username: user, room_id: '7' }, 'connected', true],
    [
      { state: 'reconnecting', username: user, retry_in_ms: 1000, connected_before: true, error: null },
      'reconnecting',
      true,
    ],
    [{ state: 'waiting', username: user, retry_in_ms: 10000, ended: true }, 'waiting', true],
    [{ state: 'idle', simulating: true }, 'idle simulating', true],
    [{ state: 'idle' }, 'idle', false],
  ];
  for (const [status, look, moves] of cases) {
    await page.evaluate((s) => window.__mock.emit('zeza_status', s), status);
    await until(
      page,
      (l) =>
        document.querySelector('.topbar .status-pill').className === `status-pill ${l}` &&
        document.querySelector('.home-live-status').className === `home-live-status status-pill ${l}`,
      look,
    );
    const what = `${look} (${JSON.stringify(status)})`;
    assert.deepEqual(endless(await page.evaluate(motion)), [], what);
    // The change itself is seen: both pills' fresh dots move (or stay still in idle).
    for (const pill of ['.topbar .status-pill', '.home-live-status'])
      assert.equal((await dotMoves(page, `${pill} .dot`)) > 0, moves, `${what}: ${pill}`);
    await still(page, what);
  }
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('a new record of the state shown leaves the still dot still, and the window with it', async () => {
  const o = await h.open('/index.html');
  const { page } = o;
  await page.waitForSelector('.home-live-status .dot', { state: 'attached' });
  const emit = (status) => page.evaluate((s) => window.__mock.emit('zeza_status', s), status);
  // A first record, then the same state again with what proves it was drawn.
  const cases = [
    [
      { state: 'connecting', username: 'lina', attempt: 1 },
      {
        state: 'connecting',
        username: 'lina',
        attempt: 2,
        last_failure: { state: 'reconnecting', failure: 'offline', connected_before: false },
      },
      () => document.querySelector('.topbar-note-text').textContent.endsWith('Nouvel essai en cours…'),
    ],
    [
      { state: 'waiting', username: 'lina', retry_in_ms: 10000, ended: false },
      { state: 'waiting', username: 'mona', retry_in_ms: 10000, ended: false },
      () => document.querySelector('.home-live-status').textContent.endsWith('@mona'),
    ],
  ];
  for (const [first, again, drawn] of cases) {
    await emit(first);
    await until(page, (s) => document.querySelector('.topbar .status-pill').classList.contains(s), first.state);
    await still(page, first.state);
    await page.evaluate(() => {
      for (const dot of document.querySelectorAll('.status-pill .dot')) dot.dataset.seen = '1';
    });
    await emit(again);
    await until(page, drawn);
    const seen = await page.evaluate(() =>
      [...document.querySelectorAll('.status-pill .dot')].map((d) => ({
        kept: d.dataset.seen === '1',
        moving: d.getAnimations({ subtree: true }).length,
      })),
    );
    assert.deepEqual(seen, [
      { kept: true, moving: 0 },
      { kept: true, moving: 0 },
    ]);
    await emit({ state: 'idle' });
    await until(page, () => document.querySelector('.topbar .status-pill').className === 'status-pill idle');
  }
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('every page of the main window, the dock page and the floating dock are still once drawn, while the live is connecting', async () => {
  const o = await h.open('/index.html', { width: 1920, height: 1080 });
  const { page } = o;
  await page.waitForSelector('#sidebar .nav-item');
  await page.evaluate(() => window.__mock.emit('zeza_status', { state: 'connecting', username: 'lina', attempt: 1 }));
  await until(page, () => document.querySelector('.topbar .status-pill').classList.contains('connecting'));
  const pages = await page.$$eval('#sidebar .nav-item', (items) => items.map((n) => n.dataset.page));
  assert.ok(pages.includes('dock'), pages.join(', '));
  for (const id of pages) {
    await page.click(`.nav-item[data-page="${id}"]`);
    await until(
      page,
      (p) =>
        document.querySelector('.nav-item.active')?.dataset.page === p &&
        !!document.querySelector('#main .page-root > *'),
      id,
    );
    // Drawn once its reads are answered: a page that waits for them shows its loading state.
    await answeredAll(page);
    assert.deepEqual(endless(await page.evaluate(motion)), [], id);
    await still(page, id);
    assert.deepEqual(endless(await page.evaluate(motion)), [], id);
  }
  assert.deepEqual(await o.check(), []);
  await o.close();

  const f = await h.open('/float.html', { width: 420, height: 640 });
  await f.page.waitForSelector('body');
  await f.page.waitForLoadState('load');
  assert.deepEqual(endless(await f.page.evaluate(motion)), [], 'float');
  await still(f.page, 'float');
  await f.close();
});
