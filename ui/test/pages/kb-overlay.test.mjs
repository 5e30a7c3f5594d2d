// The keyboard overlay page in headless Chromium, served by the real overlay server (the page
// server of tests/fakes, built by the ci preset) whose keyboard capture reads a scripted sink.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { until } from './kit-page.mjs';
import { usePageServer } from './page-server.mjs';
import { pauseClockSoon, fastForward } from './page-clock.mjs';

const repoDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const SERVER =
  process.env.TROVALEN_KB_PAGE_SERVER || join(repoDir, 'build', 'ci', 'tests', 'fakes', 'trovalen_kb_page_server');
const HEARTBEAT_MS = 400;
const KEY_W = 0x11; // set-1 scan codes
const KEY_A = 0x1e;

const server = usePageServer(SERVER, ['--heartbeat-ms', String(HEARTBEAT_MS)]);
const send = server.send;
const openPage = server.open;

const pressed = (code) => `.key[data-code="${code}"].pressed`;

test('the overlay draws its first snapshot, then the keys pressed, and its stream beats', async () => {
  const o = await openPage('/o/kb');
  const { page } = o;
  // The profile of the first snapshot: its keys, labelled for an AZERTY board, as text. The page
  // may draw its default board before the stream's first item arrives (a slow machine): wait for
  // the profile's.
  const wanted = ['KeyA', 'KeyD', 'KeyS', 'KeyW', 'ShiftLeft', 'Space'];
  await until(
    page,
    (want) =>
      [...document.querySelectorAll('.board .key')]
        .map((k) => k.dataset.code)
        .sort()
        .join(' ') === want,
    wanted.join(' '),
  );
  assert.deepEqual(await page.$$eval('.board .key', (keys) => keys.map((k) => k.dataset.code).sort()), wanted);
  assert.equal(await page.textContent('.key[data-code="KeyW"] .label'), 'Z');
  assert.equal(await page.textContent('.key[data-code="KeyA"] .label'), 'Q');
  assert.ok(await page.$eval('#kb', (kb) => kb.classList.contains('design-neon')));
  await until(page, () => document.body.dataset.profile === 'jeu' && document.body.dataset.q !== undefined);
  assert.equal(await page.$$eval('.key.pressed', (keys) => keys.length), 0);

  await send(`down ${KEY_W}`);
  await page.waitForSelector(pressed('KeyW'));
  await send(`down ${KEY_A}`);
  await page.waitForSelector(pressed('KeyA'));
  await send(`up ${KEY_W}`);
  await page.waitForSelector(pressed('KeyW'), { state: 'detached' });
  assert.ok(await page.$(pressed('KeyA')), 'the key still held stays lit');
  await send(`up ${KEY_A}`);
  await page.waitForSelector('.key.pressed', { state: 'detached' });
  const delays = await page.evaluate(() => window.__kbLatency);
  assert.ok(Number.isFinite(delays.item) && delays.item >= 0, JSON.stringify(delays));

  // The page's address carries the link code: its stream is the WebSocket twin, which beats.
  const deadline = Date.now() + HEARTBEAT_MS * 10;
  while (!o.frames.some((f) => f === '{"data":"1","event":"hb"}') && Date.now() < deadline)
    await page.waitForTimeout(50);
  assert.ok(
    o.frames.some((f) => f === '{"data":"1","event":"hb"}'),
    'a heartbeat arrives',
  );
  assert.ok(
    o.frames.some((f) => JSON.parse(f).event === 'keys' && JSON.parse(JSON.parse(f).data).r === 1),
    'the first keys item is whole',
  );
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('a page that comes late is given the keys held now', async () => {
  await send(`down ${KEY_A}`);
  const o = await openPage('/o/kb?profil=jeu');
  await o.page.waitForSelector(pressed('KeyA'));
  await send(`up ${KEY_A}`);
  await o.page.waitForSelector('.key.pressed', { state: 'detached' });
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('the preview plays its demonstration without a stream', async () => {
  const o = await openPage('/o/kb?apercu=1');
  await o.page.waitForSelector('.key.simulated');
  assert.ok(await o.page.$eval('#kb', (kb) => kb.classList.contains('testing')));
  assert.equal(o.frames.length, 0);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('the keys items become presses, releases and taps as the page reads them', async () => {
  const { applyKeys, createKeyState } = await import('../../../overlay-pages/kb/kb-state.js');
  const state = createKeyState();
  const long = 'K'.repeat(33);
  const steps = [
    // [item, effects]
    [{ d: ['KeyW'], p: { KeyW: 4, KeyA: 2 }, q: 10, r: 1, t: 1 }, ['press KeyW']],
    [{ d: ['KeyW'], p: {}, q: 9, t: 1 }, []], // older than what was seen
    [{ d: ['KeyW', 'KeyS'], p: { KeyS: 1, KeyA: 4 }, q: 12, t: 2 }, ['press KeyS', 'tap KeyA', 'tap KeyA']],
    [{ d: ['KeyW', 'KeyS'], p: { KeyW: 5 }, q: 13, t: 3 }, ['release KeyW', 'press KeyW']], // pressed again between items
    [{ d: [long], p: { [long]: 1, KeyD: -1, KeyE: 'x' }, q: 14, t: 4 }, ['release KeyW', 'release KeyS']],
    [{ d: ['KeyA'], p: { KeyA: 1 }, q: 3, r: 1, t: 5 }, ['press KeyA']], // a new stream starts over
    [{ d: [], p: { KeyA: 2 }, q: 4, t: 6 }, ['release KeyA']],
  ];
  for (const [item, expected] of steps) {
    const effects = applyKeys(state, item).map((e) => `${e.type} ${e.key}`);
    assert.deepEqual(effects, expected, JSON.stringify(item));
  }
});

test('in the smart mode a key used outside the view shows as the behaviour says; keys held together read as one', async () => {
  const KEY_P = 0x19;
  const KEY_S = 0x1f;
  // The overlay's clock is the test's: a key's moment after its release lasts until the test moves
  // the clock on.
  const overlay = await openPage('/o/kb', { prepare: (page) => page.clock.install() });
  const kb = overlay.page;
  await kb.waitForSelector('.key[data-code="KeyW"]');
  await pauseClockSoon(kb);
  const dock = await openPage('/o/kb/dock');
  await until(dock.page, () => document.querySelector('[data-field="name"]').value !== '');
  // A smart view of the eleven keys nearest to W (the profile lets every key through).
  await dock.page.selectOption('[data-field="mode"]', 'smart');
  await dock.page.fill('[data-field="percent"]', '10');
  await dock.page.fill('[data-field="smart.returnMs"]', '500');
  // The dock sends its edits at most every 60 ms and each profile the overlay gets starts the smart
  // view afresh: the last edit is one whose arrival shows, so no late profile clears a held key.
  await dock.page.selectOption('[data-field="smart.behavior"]', 'notify');
  await until(
    kb,
    () =>
      document.querySelectorAll('.board .key').length === 11 &&
      document.getElementById('kb').dataset.smart === 'notify',
  );

  const cases = [
    // behaviour, where the key shows while held and a moment after
    ['temp', '.board .key.taken[data-code="KeyP"]'],
    ['progressive', '.board .key.taken[data-code="KeyP"]'],
    ['secondary', '.side .key.taken[data-code="KeyP"]'],
    ['notify', '.notes .note[data-code="KeyP"]'],
  ];
  for (const [behavior, where] of cases) {
    await dock.page.selectOption('[data-field="smart.behavior"]', behavior);
    await until(kb, (b) => document.getElementById('kb').dataset.smart === b, behavior);
    await send(`down ${KEY_P}`);
    await kb.waitForSelector(where);
    const q = Number(await kb.evaluate(() => document.body.dataset.q));
    await send(`up ${KEY_P}`);
    await until(kb, (before) => Number(document.body.dataset.q) > before, q);
    assert.ok(await kb.$(where), `${behavior}: the key stays a moment after it is let go`);
    await fastForward(kb, 499);
    assert.ok(await kb.$(where), `${behavior}: the key stays its return time`);
    await fastForward(kb, 2);
    await kb.waitForSelector('[data-code="KeyP"]', { state: 'detached' });
  }
  assert.equal(await kb.$eval('.notes', (n) => n.textContent).catch(() => ''), '', 'the notice went with the key');
  await dock.page.selectOption('[data-field="smart.behavior"]', 'none');
  await until(kb, () => document.getElementById('kb').dataset.smart === 'none');
  const q = Number(await kb.evaluate(() => document.body.dataset.q));
  await send(`down ${KEY_P}`);
  await send(`up ${KEY_P}`);
  await until(kb, (before) => Number(document.body.dataset.q) >= before + 2, q);
  assert.equal(await kb.$('[data-code="KeyP"]'), null, 'none: nothing shows');

  // W then A held together: both linked, named in the order they went down (an AZERTY board);
  // the keys next to S glow while it is held.
  await send(`down ${KEY_W}`);
  await kb.waitForSelector(pressed('KeyW'));
  await send(`down ${KEY_A}`);
  await kb.waitForSelector('.key.combo[data-code="KeyA"]');
  assert.deepEqual(await kb.$$eval('.key.combo', (keys) => keys.map((k) => k.dataset.code).sort()), ['KeyA', 'KeyW']);
  assert.equal(await kb.$eval('.combo-label.on', (l) => l.textContent), 'Z + Q');
  await send(`up ${KEY_W}`);
  await send(`up ${KEY_A}`);
  await kb.waitForSelector('.combo-label.on', { state: 'detached' });
  await send(`down ${KEY_S}`);
  await kb.waitForSelector(pressed('KeyS'));
  assert.deepEqual(await kb.$$eval('.key.near', (keys) => keys.map((k) => k.dataset.code).sort()), [
    'KeyA',
    'KeyD',
    'KeyE',
    'KeyW',
  ]);
  await send(`up ${KEY_S}`);
  await kb.waitForSelector('.key.near', { state: 'detached' });

  // Without the combinations and the effects around a press: neither shows.
  await dock.page.uncheck('[data-field="anim.combo"]');
  await dock.page.uncheck('[data-field="anim.secondary"]');
  await until(kb, () => !/fx-(combo|near)/.test(document.getElementById('kb').className));
  await send(`down ${KEY_W}`);
  await send(`down ${KEY_S}`);
  await kb.waitForSelector(pressed('KeyS'));
  assert.equal(await kb.$$eval('.key.combo, .key.near, .combo-label.on', (n) => n.length), 0);
  await send(`up ${KEY_W}`);
  await send(`up ${KEY_S}`);
  await kb.waitForSelector('.key.pressed', { state: 'detached' });
  assert.deepEqual(await overlay.check(), []);
  assert.deepEqual(await dock.check(), []);
  await dock.close();
  await overlay.close();
});

// A key held while the settings page sends another look: the overlay writes its keys in place, so
// that the key lit is the same element, still lit (its press's animation goes on), and so are the
// others.
test('a key held stays the same element, lit, through a new profile', async () => {
  const overlay = await openPage('/o/kb');
  const kb = overlay.page;
  await kb.waitForSelector('.key[data-code="KeyW"]');
  const dock = await openPage('/o/kb/dock');
  await until(dock.page, () => document.querySelector('[data-field="name"]').value !== '');
  await send(`down ${KEY_W}`);
  await kb.waitForSelector(pressed('KeyW'));
  await kb.$$eval('.board .key', (keys) => keys.forEach((k) => (k.__kept = true)));
  const design = (await dock.page.$eval('[data-field="design"]', (n) => n.value)) === 'ice' ? 'comic' : 'ice';
  await dock.page.selectOption('[data-field="design"]', design);
  await until(kb, (d) => document.getElementById('kb').classList.contains(`design-${d}`), design);
  assert.deepEqual(
    await kb.$eval(pressed('KeyW'), (k) => [
      k.__kept,
      [...document.querySelectorAll('.board .key')].every((x) => x.__kept),
    ]),
    [true, true],
  );
  await send(`up ${KEY_W}`);
  await kb.waitForSelector('.key.pressed', { state: 'detached' });
  assert.deepEqual(await overlay.check(), []);
  assert.deepEqual(await dock.check(), []);
  await dock.close();
  await overlay.close();
});
