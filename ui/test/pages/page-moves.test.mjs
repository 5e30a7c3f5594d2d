// The page never moves by itself: the check every page test runs (layout-shifts.js: a shift of the
// page that no input caused, from the engine's record and the places of the page's controls, is an
// error of the page), tried on a small fixture; and the parts that came by themselves in the
// page's flow, each now in a place kept for it: the top bar's note of a failing connection (it
// pushed every page 34 px down and back up at each try), the top bar's own controls as the pill's
// words change, and the Overlay page's banner of blocked links, which came above its toolbar once
// a slow name server let the links' host be chosen (« Créer » and every card 76 px down).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { listening, pageShown, until, withHarness } from './kit-page.mjs';

let h;
withHarness((started) => (h = started));

// The places of the elements `selectors` name, as [left, top] each, once the entrances of the
// page's parts are over and a rendering has gone by.
const places = (page, selectors) =>
  page.evaluate(async (list) => {
    const entering = document.getAnimations().filter((a) => a.effect.getComputedTiming().iterations !== Infinity);
    await Promise.all(entering.map((a) => a.finished.catch(() => null)));
    return new Promise((resolve) =>
      requestAnimationFrame(() =>
        requestAnimationFrame(() =>
          resolve(
            list.map((s) => {
              const n = document.querySelector(s);
              const r = n ? n.getBoundingClientRect() : null;
              return r ? [s, Math.round(r.left), Math.round(r.top)] : [s, null];
            }),
          ),
        ),
      ),
    );
  }, selectors);

test('the check reports a move of the page no input caused, named by the control it moved, and none the streamer’s click caused', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  await until(page, () => window.kitReady === true);
  // A button under a block that grows by 40 px: by the page's own timer, then by the button's click.
  await page.evaluate(() => {
    const top = document.createElement('div');
    const aim = document.createElement('button');
    aim.id = 'aim';
    aim.type = 'button';
    aim.className = 'btn btn-secondary';
    aim.textContent = 'Viser';
    const grow = () => (top.style.height = `${top.offsetHeight + 40}px`);
    aim.addEventListener('click', grow);
    document.body.prepend(top, aim);
    window.growLater = () => setTimeout(grow, 0);
  });
  await until(page, () => window.__layoutShifts.drawn && document.querySelector('#aim').getClientRects().length > 0);
  // (Drawn once as it is, in its font: the move comes in a drawing after that. The drawings of the
  // second after a font came are not counted.)
  await until(page, () => document.fonts.status === 'loaded');
  await places(page, ['#aim']);
  await new Promise((r) => setTimeout(r, 1200));
  await page.evaluate(() => window.growLater());
  await until(page, () => window.__layoutShifts.lines.length > 0);
  const said = await page.evaluate(() => window.__layoutShifts.lines.join('\n'));
  assert.match(said, /the page moved by itself/);
  assert.match(said, /button#aim\.btn\.btn-secondary « Viser »/);
  assert.ok(
    (await o.check()).some((p) => p.startsWith('console: layout: the page moved by itself')),
    'an error of the page',
  );

  // The streamer's own click moves it: nothing more is said.
  await page.evaluate(() => (window.__layoutShifts.lines.length = 0));
  await page.click('#aim');
  await places(page, ['#aim']);
  await places(page, ['#aim']);
  assert.deepEqual(await page.evaluate(() => window.__layoutShifts.lines), []);
  await o.close();
});

test('the note of a failing connection and the pill’s words move nothing: the page, « Déconnecter » and the scene selector stay', async () => {
  const o = await h.open('/index.html');
  const { page } = o;
  await page.click('.nav-item[data-page="presets"]');
  await page.waitForSelector('.scenes-new');
  await pageShown(page);
  await listening(page, 'zeza_status');
  const where = ['.scenes-new', '.topbar-username input', '.topbar-connect-btn', '.topbar-scene-select', '#main'];
  const first = await places(page, where);
  const failure = { failure: 'offline', error: 'connexion à TikTok impossible pour @lina : pas de réponse de TikTok' };
  const tries = [
    { state: 'connecting', username: 'lina', attempt: 1 },
    { state: 'reconnecting', username: 'lina', retry_in_ms: 4000, connected_before: false, ...failure },
    { state: 'connecting', username: 'lina', attempt: 2, last_failure: { connected_before: false, ...failure } },
    { state: 'reconnecting', username: 'lina', retry_in_ms: 8000, connected_before: false, ...failure },
    { state: 'connected', username: 'lina' },
    { state: 'reconnecting', username: 'lina', retry_in_ms: 1000, connected_before: true, failure: null, error: null },
    { state: 'waiting', username: 'lina' },
    { state: 'idle', simulating: true },
    { state: 'idle' },
  ];
  let noted = 0;
  for (const status of tries) {
    await page.evaluate((s) => window.__mock.emit('zeza_status', s), status);
    await until(page, (s) => document.querySelector('.topbar .status-pill').classList.contains(s), status.state);
    if (await page.isVisible('.topbar-note')) noted += 1;
    assert.deepEqual(
      await places(page, where),
      first,
      JSON.stringify({ status, now: await places(page, where), first }),
    );
  }
  assert.equal(noted, 4, 'the note came and went');
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('the Overlay page keeps the place of the links’ banner while their host is chosen: « Créer » and the cards stay', async () => {
  const KEY = 'c'.repeat(40);
  const STATUS = {
    addr: '127.0.0.1',
    port: 9,
    base_url: `http://127.0.0.1:9/k/${KEY}`,
    link_base_url: `http://127.0.0.1:9/k/${KEY}`,
    link_blocked: false,
    link_repair: false,
    error: null,
  };
  const PENDING = { ...STATUS, link_base_url: '', link_pending: true };
  const BLOCKED = { ...STATUS, link_blocked: true };
  const chat = { id: 'o1', kind: 'chat', name: 'Chat', design: 1, style: {}, settings: {}, created_ms: 1 };
  const o = await h.open('/index.html', {
    answers: {
      overlays_list: [chat],
      get_overlay_status: PENDING,
      // The links' check held, as a name server that never answers holds it.
      overlay_check_links: { hold: 'every' },
    },
  });
  const { page } = o;
  await page.click('.nav-item[data-page="overlay"]');
  await page.waitForSelector('.ov-card[data-id="o1"]');
  await pageShown(page);
  await until(page, () => window.__mock.pending.has('overlay_check_links'));
  const where = ['.ov-toolbar .btn-primary', '.ov-search', '.ov-card[data-id="o1"] .ov-copy', '.ov-help summary'];
  const first = await places(page, where);
  assert.match(await page.textContent('.ov-page .link-fix-said'), /^Lien en préparation/);
  // Some seconds later the host is chosen: none qualified, the links stay in 127.0.0.1, blocked.
  await page.evaluate((s) => window.__mock.pending.get('overlay_check_links')(s), BLOCKED);
  await until(page, () => document.querySelector('.ov-page .link-fix-said').hidden);
  assert.match(await page.textContent('.ov-page .link-fix-text'), /^Le réseau de ce PC bloque les liens locaux/);
  assert.deepEqual(await places(page, where), first);
  // No notice opened by itself over the page: it waits for the streamer's next visit.
  assert.equal(await page.$$eval('.modal', (n) => n.length), 0);
  assert.deepEqual(await o.check(), []);
  await o.close();
});
