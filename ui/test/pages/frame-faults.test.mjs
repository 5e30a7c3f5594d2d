// The faults a streamer met in the main window's frame, home and settings pages, each pinned in
// headless Chromium with the mock shell: the live's failure shown in French, notices that stacked,
// the repair promised where it cannot be done, the live activity lost on a page change, the
// keyboard leaving dialogs, the layout at small sizes, the update check of a build without key,
// dates, the handle field and the ZEZA Fest dates.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { answeredAll, listening, pageShown, ringShown, withHarness, until } from './kit-page.mjs';
import { pressSpot as spotIn } from './press-spot.mjs';
import { holdKey, pressKey } from './held-keys.mjs';
import { fastForward } from './page-clock.mjs';

let h;
withHarness((started) => (h = started));

const NEXT_TRY = /Nouvel essai à \d\d:\d\d:\d\d\.$/;

async function texts(page) {
  return page.evaluate(() => ({
    pill: document.querySelector('.topbar .status-text').textContent,
    note: document.querySelector('.topbar-note').hidden ? null : document.querySelector('.topbar-note').textContent,
    home: document.querySelector('.home-live-note').hidden
      ? null
      : document.querySelector('.home-live-note').textContent,
    // Where the page begins: the note has its line kept above the page, which never moves for it.
    pageTop: document.getElementById('main').getBoundingClientRect().top,
  }));
}

test('connecting without internet shows the failure in French with the next try, and "Reconnexion" only after a live', async () => {
  const o = await h.open('/index.html');
  const { page } = o;
  await page.waitForSelector('.home-live-note', { state: 'attached' });
  const pageTop = (await texts(page)).pageTop;
  const emit = (status) => page.evaluate((s) => window.__mock.emit('zeza_status', s), status);
  const failing = {
    state: 'reconnecting',
    username: 'lina',
    retry_in_ms: 4000,
    connected_before: false,
    failure: 'offline',
    error: 'connexion à TikTok impossible pour @lina : pas de réponse de TikTok',
  };
  await emit({ state: 'connecting', username: 'lina', attempt: 1 });
  await emit(failing);
  await until(page, () => !document.querySelector('.topbar-note').hidden);
  let seen = await texts(page);
  assert.equal(seen.pill, 'Connexion impossible');
  assert.match(seen.note, /^Pas de connexion à internet : TikTok est injoignable\. /);
  assert.match(seen.note, NEXT_TRY);
  assert.equal(seen.home, seen.note);
  assert.equal(seen.pageTop, pageTop);
  // The pill's tooltip carries the same French words, never the network layer's English.
  assert.equal(
    await page.getAttribute('.topbar .status-pill', 'title'),
    'Pas de connexion à internet : TikTok est injoignable.',
  );

  // The next attempt keeps saying why while it runs.
  await emit({ state: 'connecting', username: 'lina', attempt: 2 });
  await until(page, () => document.querySelector('.topbar .status-text').textContent === 'Connexion…');
  assert.equal(
    (await texts(page)).note,
    'Pas de connexion à internet : TikTok est injoignable. Nouvel essai en cours…',
  );
  // A failure the back end words itself is shown as its sentence.
  await emit({ ...failing, failure: null, error: 'compte TikTok @lina introuvable' });
  await until(page, () =>
    /^Compte TikTok @lina introuvable\./.test(document.querySelector('.topbar-note').textContent),
  );

  await emit({ state: 'connected', username: 'lina' });
  await until(page, () => document.querySelector('.topbar-note').hidden);
  seen = await texts(page);
  assert.deepEqual([seen.pill, seen.note, seen.home, seen.pageTop], ['En live', null, null, pageTop]);

  // Once a live was connected, a cut is a reconnection.
  await emit({
    state: 'reconnecting',
    username: 'lina',
    retry_in_ms: 1000,
    connected_before: true,
    failure: null,
    error: null,
  });
  await until(page, () => !document.querySelector('.topbar-note').hidden);
  seen = await texts(page);
  assert.equal(seen.pill, 'Reconnexion…');
  assert.match(seen.note, /^Le live a été coupé\. Nouvel essai à/);
  await emit({
    state: 'reconnecting',
    username: 'lina',
    retry_in_ms: 1000,
    connected_before: true,
    failure: 'timeout',
    error: 'x',
  });
  await until(page, () =>
    /^TikTok ne répond pas \(délai dépassé\)\./.test(document.querySelector('.topbar-note').textContent),
  );
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('the home page keeps the live activity across page changes', async () => {
  const o = await h.open('/index.html');
  const { page } = o;
  await page.waitForSelector('.home-activity', { state: 'attached' });
  await listening(page, 'zeza_event');
  const gift = (nick) => ({
    ts: 1,
    user: { id: '7', nick },
    kind: {
      type: 'gift',
      gift_id: 5655,
      gift_name: 'Rose',
      count: 1,
      diamonds: 1,
      streakable: false,
      streak_finished: true,
    },
  });
  await page.evaluate((e) => window.__mock.emit('zeza_event', e), gift('Lina'));
  await page.waitForSelector('.home-activity-item.kind-gift');
  await page.click('.nav-item[data-page="parametres"]');
  await page.waitForSelector('#updates-card');
  // What happens while the home page is closed is kept as well.
  await page.evaluate((e) => window.__mock.emit('zeza_event', e), gift('Zoé'));
  await page.evaluate(() => window.__mock.emit('zeza_warning', { message: '3 événements du live perdus' }));
  await page.click('.nav-item[data-page="accueil"]');
  await page.waitForSelector('.home-activity-item');
  assert.deepEqual(await page.$$eval('.home-activity-text', (n) => n.map((x) => x.textContent)), [
    '3 événements du live perdus',
    'Zoé a envoyé 1 × Rose (1 diamant)',
    'Lina a envoyé 1 × Rose (1 diamant)',
  ]);
  assert.equal(await page.isVisible('.home-activity-box > .hint'), false);
  assert.match(await page.textContent('.home-activity-time'), /^\d\d:\d\d:\d\d$/);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

// The home page the window opens on, at 1440 × 900 with a scene active: its box of the live's
// activity kept a fixed 240 px above the scene and the shortcuts, and « Ouvrir la scène » and the
// four tiles fell below the window's bottom. The lines of the live take the room their row gives
// them, beside the scene: everything is in view, and forty lines coming move nothing nor grow it.
test('Accueil at 1440 × 900 shows « Ouvrir la scène » and the shortcuts, and the live’s lines move nothing', async () => {
  const SCENES = {
    version: 1,
    active: 'a',
    presets: [{ id: 'a', name: 'Scène du soir', game: 'overlay', rules: [{ id: 'r1' }], overlay: null }],
  };
  const o = await h.open('/index.html', { width: 1440, height: 900, answers: { get_presets: SCENES } });
  const { page } = o;
  await until(page, () => !!document.querySelector('.home-scene .btn'));
  await answeredAll(page);
  await pageShown(page);
  const places = () =>
    page.evaluate(async () => {
      const entering = document
        .getElementById('main')
        .getAnimations({ subtree: true })
        .filter((a) => a.effect.getComputedTiming().iterations !== Infinity);
      await Promise.all(entering.map((a) => a.finished.catch(() => null)));
      const r = (n) => n.getBoundingClientRect();
      const box = document.querySelector('.home-activity-box');
      return {
        open: r([...document.querySelectorAll('.home-scene .btn')].find((b) => b.textContent === 'Ouvrir la scène'))
          .bottom,
        tiles: [...document.querySelectorAll('.home-tile')].map((t) => [r(t).top, r(t).bottom]),
        box: [r(box).top, r(box).height],
        bottom: document.getElementById('main').getBoundingClientRect().bottom,
      };
    });
  const before = await places();
  assert.ok(before.open <= before.bottom, `« Ouvrir la scène » ends at ${before.open}`);
  assert.equal(before.tiles.length, 4);
  for (const [, bottom] of before.tiles) assert.ok(bottom <= before.bottom, `a tile ends at ${bottom}`);
  assert.ok(before.box[1] >= 100, `the activity has ${before.box[1]} px`);
  await listening(page, 'zeza_event');
  for (let i = 0; i < 40; i++) {
    await page.evaluate(
      (n) =>
        window.__mock.emit('zeza_event', {
          ts: n,
          user: { id: String(n), nick: `Spectateur ${n}` },
          kind: { type: 'follow' },
        }),
      i,
    );
  }
  // (The window keeps the last 30.)
  await until(page, () => document.querySelector('.home-activity-text')?.textContent === 'Spectateur 39 te suit');
  assert.deepEqual(await places(), before);
  assert.ok(
    await page.evaluate(() => {
      const box = document.querySelector('.home-activity-box');
      return box.scrollHeight > box.clientHeight;
    }),
  );
  assert.deepEqual(await o.check(), []);
  await o.close();
});

// The notices the program raises by itself take a place of their own, in the band above the page,
// as a page is about to be drawn: the release notice above the window's first page, the blocked
// links' one as the streamer opens the Overlay page (it opened 4 s after start over whatever they
// were clicking, or typing in; later as a dialog over the page, whose veil took the next click).
// (At a port where nothing answers: the program's own port may be another program's overlay server on
// a machine running it, and the keyboard card's preview would load its refusals.)
const BLOCKED = {
  addr: '127.0.0.1:9',
  port: 9,
  base_url: 'http://127.0.0.1:9',
  link_base_url: 'http://127.0.0.1:9',
  link_blocked: true,
  link_repair: false,
  error: null,
};
const LINKS_NOTICE = "Liens d'overlay bloqués par ton réseau";
const RELEASE_NOTICE = "Overlays noirs ou sans images : c'est corrigé";
// The notices in the band, by their titles.
const bandNotices = (page) =>
  page.$$eval('.notice-stack .toast:not(.hiding) .band-notice-title', (n) => n.map((t) => t.textContent));
const noticeIs = (page, title) =>
  until(
    page,
    (t) =>
      [...document.querySelectorAll('.notice-stack .toast:not(.hiding) .band-notice-title')].some(
        (n) => n.textContent === t,
      ),
    title,
  );
const notice = (page, title) => page.locator('.notice-stack .toast:not(.hiding)', { hasText: title });
const noticeGone = (page, title) =>
  until(
    page,
    (t) => ![...document.querySelectorAll('.notice-stack .band-notice-title')].some((n) => n.textContent === t),
    title,
  );
// Opens the Overlay page from the sidebar, once the blocked-links check has answered.
async function visitOverlay(page) {
  await fastForward(page, 4000);
  await until(page, () => (window.__mock.answered.overlay_check_links || 0) > 0, undefined, 8000);
  await page.click('.nav-item[data-page="overlay"]');
  await until(page, () => !!document.querySelector('.ov-toolbar'));
}

test('the start’s notices wait in the band above the page, the repair is offered only where it can be done, and an unchanged warning is not repeated', async () => {
  const o = await h.open('/index.html', {
    releaseNotice: true,
    answers: { overlay_check_links: BLOCKED, overlay_older_install: true },
    clock: true,
  });
  const { page } = o;
  await noticeIs(page, RELEASE_NOTICE);
  assert.equal(await page.$$eval('.modal-overlay', (n) => n.length), 0, 'no dialog over the page');
  // The blocked-links check answers: its notice waits for the Overlay page.
  await fastForward(page, 4000);
  await until(page, () => (window.__mock.answered.overlay_check_links || 0) > 0);
  await new Promise((r) => setTimeout(r, 300));
  assert.deepEqual(await bandNotices(page), [RELEASE_NOTICE]);
  await notice(page, RELEASE_NOTICE).locator('.band-notice-buttons .btn-ghost').click();
  await noticeGone(page, RELEASE_NOTICE);
  assert.equal(
    await page.evaluate(() => localStorage.getItem('trovalen.releaseNotice')),
    'overlays-websocket-2026-11-11',
  );
  await page.click('.nav-item[data-page="overlay"]');
  await noticeIs(page, LINKS_NOTICE);
  assert.deepEqual(await bandNotices(page), [LINKS_NOTICE]);
  const body = await notice(page, LINKS_NOTICE).textContent();
  assert.doesNotMatch(body, /Windows/);
  assert.match(body, /La réparation automatique n'est pas disponible sur ce système/);
  assert.deepEqual(await notice(page, LINKS_NOTICE).locator('.band-notice-buttons button').allTextContents(), [
    "J'ai compris",
  ]);
  await notice(page, LINKS_NOTICE).locator('.band-notice-buttons button').click();
  await noticeGone(page, LINKS_NOTICE);

  // The same warning is not shown again at the next start...
  await page.reload();
  await visitOverlay(page);
  await new Promise((r) => setTimeout(r, 500));
  assert.deepEqual(await bandNotices(page), []);
  // ...until it changed: the links were fine in between, then blocked again where a repair exists.
  await page.reload();
  await page.evaluate((s) => window.__mock.answer('overlay_check_links', { ...s, link_blocked: false }), BLOCKED);
  await fastForward(page, 4000);
  await until(page, () => window.__mock.names().includes('overlay_check_links'), undefined, 8000);
  await page.reload();
  await page.evaluate((s) => window.__mock.answer('overlay_check_links', { ...s, link_repair: true }), BLOCKED);
  await visitOverlay(page);
  await noticeIs(page, LINKS_NOTICE);
  assert.match(await notice(page, LINKS_NOTICE).textContent(), /Windows va te demander d'autoriser/);
  assert.deepEqual(await notice(page, LINKS_NOTICE).locator('.band-notice-buttons button').allTextContents(), [
    'Plus tard',
    'Réparer automatiquement',
  ]);
  assert.deepEqual(await o.check(), []);
  await o.close();

  // The banner of the pages promises no repair either where there is none.
  const k = await h.open('/kit/kit.html');
  await until(k.page, () => window.kitReady === true);
  await k.page.evaluate((s) => {
    const banner = window.kit.linkRepairBanner();
    document.body.appendChild(banner.el);
    banner.update(s);
  }, BLOCKED);
  assert.equal(await k.page.isVisible('.link-fix'), true);
  assert.equal(await k.page.isVisible('.link-fix button'), false);
  assert.doesNotMatch(await k.page.textContent('.link-fix'), /Windows/);
  await k.close();
});

test('the notice of blocked links never comes over a field typed in: it waits for the Overlay page', async () => {
  const o = await h.open('/index.html', {
    answers: { overlay_check_links: BLOCKED, settings_get: { tiktok_username: 'lina' } },
    clock: true,
  });
  const { page } = o;
  await page.click('.nav-item[data-page="parametres"]');
  await until(page, () => !!document.querySelector('#set-user'));
  await page.click('#set-user');
  await page.keyboard.press('End');
  await page.keyboard.type('_a');
  // The blocked-links check comes 4 s after the start, while the streamer types.
  await fastForward(page, 4000);
  await until(page, () => (window.__mock.answered.overlay_check_links || 0) > 0);
  await page.keyboard.type('b');
  // Leaving the field brings nothing either: the notice waits for the page it speaks of.
  await page.keyboard.press('Escape');
  await page.evaluate(() => document.activeElement.blur());
  await new Promise((r) => setTimeout(r, 300));
  assert.deepEqual(await bandNotices(page), [], 'nothing came by itself');
  assert.ok((await page.inputValue('#set-user')).endsWith('_ab'), 'the keys stayed in the field');
  await page.click('.nav-item[data-page="overlay"]');
  await noticeIs(page, LINKS_NOTICE);
  await notice(page, LINKS_NOTICE).locator('.band-notice-buttons button').click();
  await noticeGone(page, LINKS_NOTICE);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

// A notice the program opens by itself while the streamer presses (a pointer down on a button)
// waits until that press's click has gone by, and while the streamer types in a field, until the
// keyboard has left the fields: it never takes a release or keys meant for the page.
test('a notice the program opens by itself waits for the press and the field the streamer is in', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  await until(page, () => window.kitReady === true);
  await page.evaluate(() => {
    window.clicks = 0;
    const b = window.kit.dom.el('button', { type: 'button', id: 'target', class: 'btn btn-secondary' }, 'Cible');
    b.addEventListener('click', () => (window.clicks += 1));
    const f = window.kit.dom.el('input', { type: 'text', id: 'field', 'aria-label': 'Champ' });
    document.body.append(b, f);
  });
  const box = await page.locator('#target').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.evaluate(() => {
    window.opened = window.kit.modal({
      title: 'Avis',
      body: 'a',
      unasked: true,
      buttons: [{ label: 'OK', value: 'ok' }],
    });
  });
  await new Promise((r) => setTimeout(r, 200));
  assert.equal(await page.$$eval('.modal-overlay', (n) => n.length), 0, 'not while pressing');
  await page.mouse.up();
  await until(page, () => !!document.querySelector('.modal-overlay'));
  assert.equal(await page.evaluate(() => window.clicks), 1, 'the press clicked what it was aimed at');
  await page.keyboard.press('Escape');
  await until(page, () => !document.querySelector('.modal-overlay'));

  // A press whose release the page is never told of (let go over another window the streamer went
  // to): the window losing the focus ends it, and the notice opens.
  await page.mouse.down();
  await page.evaluate(() => {
    window.kit.modal({ title: 'Avis', body: 'c', unasked: true, buttons: [{ label: 'OK', value: 'ok' }] });
  });
  await new Promise((r) => setTimeout(r, 200));
  assert.equal(await page.$$eval('.modal-overlay', (n) => n.length), 0, 'not while pressing');
  await page.evaluate(() => {
    window.__layoutShifts?.acting?.();
    window.dispatchEvent(new FocusEvent('blur'));
  });
  await until(page, () => !!document.querySelector('.modal-overlay'));
  // (The pointer away from where it pressed, as it went to that window, then let go.)
  await page.mouse.move(box.x + box.width / 2 + 200, box.y + box.height / 2 + 100);
  await page.mouse.up();
  await page.keyboard.press('Escape');
  await until(page, () => !document.querySelector('.modal-overlay'));

  await page.click('#field');
  await page.evaluate(() => {
    window.kit.modal({ title: 'Avis', body: 'b', unasked: true, buttons: [{ label: 'OK', value: 'ok' }] });
  });
  await page.keyboard.type('abc');
  assert.equal(await page.$$eval('.modal-overlay', (n) => n.length), 0, 'not while typing');
  assert.equal(await page.inputValue('#field'), 'abc');
  await page.evaluate(() => document.activeElement.blur());
  await until(page, () => !!document.querySelector('.modal-overlay'));
  await page.keyboard.press('Escape');
  assert.deepEqual(await o.check(), []);
  await o.close();
});

// A dialog's veil closes it at a press only once the dialog could be seen: a press begun before it
// was painted (on its way to the page as the dialog opened) leaves it open; and one the program
// opens by itself takes no press until then: what is under it has it. Read in the task that opens
// the dialog, before any frame is painted, then once one has been.
test('a dialog’s veil closes it only at a press begun once it was painted; one opened by itself lets an earlier press reach the page', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  await until(page, () => window.kitReady === true);
  await page.evaluate(() => {
    const b = window.kit.dom.el('button', { type: 'button', id: 'target', class: 'btn btn-secondary' }, 'Cible');
    b.style.cssText = 'position: fixed; left: 20px; bottom: 20px;';
    document.body.append(b);
  });
  const box = await page.locator('#target').boundingBox();
  const at = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  // (The one opened by itself first: after a press, it would wait for that press's click to go by.)
  for (const unasked of [true, false]) {
    const early = await page.evaluate(
      ([u, p]) => {
        window.kit.modal({ title: 'Avis', body: 'a', unasked: u, buttons: [{ label: 'OK', value: 'ok' }] });
        const veil = document.querySelector('.modal-overlay');
        window.__layoutShifts?.acting?.();
        veil.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, clientX: p.x, clientY: p.y }));
        return {
          open: veil.isConnected,
          under: document.elementFromPoint(p.x, p.y)?.id || document.elementFromPoint(p.x, p.y)?.className,
        };
      },
      [unasked, at],
    );
    assert.deepEqual(early, { open: true, under: unasked ? 'target' : 'modal-overlay' }, `unasked: ${unasked}`);
    await page.evaluate(
      () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r)))),
    );
    assert.equal(
      await page.evaluate((p) => document.elementFromPoint(p.x, p.y)?.className, at),
      'modal-overlay',
      `unasked: ${unasked}, once painted`,
    );
    await page.mouse.click(at.x, at.y);
    await until(page, () => !document.querySelector('.modal-overlay'));
  }
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('dialogs never stack but a step of the open one; Tab stays inside and the focus goes back after', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  await until(page, () => window.kitReady === true);
  await page.evaluate(() => {
    const b = document.createElement('button');
    b.id = 'opener';
    b.textContent = 'Ouvrir';
    document.body.appendChild(b);
  });
  await page.focus('#opener');
  await page.evaluate(() => {
    window.results = [];
    const ok = [
      { label: 'Annuler', value: 'no', class: 'btn-ghost' },
      { label: 'OK', value: 'ok', class: 'btn-primary' },
    ];
    window.kit.modal({ title: 'Premier', body: 'a', buttons: ok }).then((v) => window.results.push(['Premier', v]));
    window.kit.modal({ title: 'Second', body: 'b', buttons: ok }).then((v) => window.results.push(['Second', v]));
  });
  await page.waitForSelector('.modal-overlay');
  assert.deepEqual(await page.$$eval('.modal h3', (n) => n.map((x) => x.textContent)), ['Premier']);
  for (const key of ['Tab', 'Tab', 'Tab', 'Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab']) {
    await page.keyboard.press(key);
    assert.equal(await page.evaluate(() => !!document.activeElement.closest('.modal')), true, `after ${key}`);
  }
  // A prompt that the open dialog asks for itself comes above it.
  await page.evaluate(() => {
    window.kit.confirmPrompt('Sûr ?', 'c', 'Oui', false, { over: true }).then((v) => window.results.push(['Sûr ?', v]));
  });
  assert.deepEqual(await page.$$eval('.modal h3', (n) => n.map((x) => x.textContent)), ['Premier', 'Sûr ?']);
  await page.keyboard.press('Escape');
  await until(page, () => window.results.length === 1);
  assert.equal(await page.evaluate(() => !!document.activeElement.closest('.modal')), true, 'back in the first dialog');
  await page.keyboard.press('Escape');
  await until(page, () => (document.querySelector('.modal h3') || {}).textContent === 'Second');
  assert.equal(await page.$$eval('.modal-overlay', (n) => n.length), 1);
  await page.click('.modal-footer .btn-primary');
  await until(page, () => !document.querySelector('.modal-overlay'));
  assert.deepEqual(await page.evaluate(() => window.results), [
    ['Sûr ?', false],
    ['Premier', null],
    ['Second', 'ok'],
  ]);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'opener');
  assert.deepEqual(await o.check(), []);
  await o.close();
});

// A button « Ouvrir » on the components' page that asks `ask` (a question of the kit's dialogs)
// at each click, counting them, and keeps the answers.
async function mountAsker(ask) {
  // (Left first, in a task of its own: a focused button taken out of the page would be a focus
  // lost.)
  document.activeElement.blur();
  await new Promise((r) => setTimeout(r, 0));
  document.getElementById('opener')?.remove();
  window.asked = 0;
  window.answers = [];
  const b = window.kit.dom.el('button', { type: 'button', id: 'opener', class: 'btn btn-secondary' }, 'Ouvrir');
  b.addEventListener('click', () => {
    window.asked += 1;
    const k = window.kit;
    const q =
      ask === 'delete'
        ? k.confirmPrompt('Supprimer « Cadeau » ?', 'Définitif.', 'Supprimer', true)
        : ask === 'confirm'
          ? k.confirmPrompt('Continuer ?', 'b', 'Confirmer')
          : k.textPrompt('Renommer', 'Nom', 'Cadeau');
    q.then((v) => window.answers.push(v));
  });
  document.getElementById('main').append(b);
}
// How each footer button of the open dialog looks once its transitions are done: the default's
// gold, a filled background.
const footerLook = (page) =>
  page.evaluate(async () => {
    await Promise.all(document.getAnimations().map((a) => a.finished));
    return [...document.querySelectorAll('.modal-footer .btn')].map((b) => {
      const s = getComputedStyle(b);
      return [
        b.textContent,
        { gold: s.backgroundImage.includes('gradient'), filled: s.backgroundColor !== 'rgba(0, 0, 0, 0)' },
      ];
    });
  });
const GOLD = { gold: true, filled: false };
const PLAIN = { gold: false, filled: false };
const RED = { gold: false, filled: true };

test('a question opens on its default button, drawn as the default with the ring whatever came last; a danger button stays in outline until the keyboard is on it; the keyboard given back is shown', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    const WAYS = {
      click: () => page.click('#opener'),
      Enter: async () => {
        await page.focus('#opener');
        await page.keyboard.press('Enter');
      },
    };
    for (const [way, open] of Object.entries(WAYS)) {
      await page.evaluate(mountAsker, 'delete');
      await open();
      await page.waitForSelector('.modal-footer .btn-danger');
      // (The pointer away from the buttons: none is hovered.)
      await page.mouse.move(1, 1);
      assert.deepEqual(await ringShown(page), ['Annuler', true], `${way}: the keyboard on « Annuler », shown`);
      assert.deepEqual(
        await footerLook(page),
        [
          ['Annuler', GOLD],
          ['Supprimer', PLAIN],
        ],
        `${way}: « Annuler » looks like the default, « Supprimer » no longer does`,
      );
      await page.keyboard.press('Tab');
      assert.deepEqual(
        await footerLook(page),
        [
          ['Annuler', PLAIN],
          ['Supprimer', RED],
        ],
        `${way}: the keyboard on « Supprimer »: it is what Enter does`,
      );
      // Closed by clicks alone (the dialog's text, then « Annuler »), the last input a click.
      await page.click('.modal-body');
      await page.click('.modal-footer .btn-ghost');
      await until(page, () => window.answers.length === 1);
      assert.deepEqual(await ringShown(page), ['opener', true], `${way}: closed by a click, the keyboard shown back`);
    }
    // A question that does not delete opens on its confirming button, which keeps its own look.
    await page.evaluate(mountAsker, 'confirm');
    await page.click('#opener');
    await page.waitForSelector('.modal-footer .btn-primary');
    assert.deepEqual(await ringShown(page), ['Confirmer', true]);
    assert.deepEqual(await footerLook(page), [
      ['Annuler', PLAIN],
      ['Confirmer', { gold: true, filled: false }],
    ]);
    await page.keyboard.press('Enter');
    await until(page, () => window.answers.length === 1);
    assert.deepEqual(await page.evaluate(() => window.answers), [true]);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// Enter held down 1.5 s, as the system gives it, and a press of its own after it (see held-keys.mjs:
// before, a press seen 2 ms before its release counted as the streamer's own, and the question
// opened and closed again).
const holdEnter = (page) => holdKey(page, 'Enter');
const pressEnter = (page) => pressKey(page, 'Enter');

test('Enter held on the button that asks opens the question once, and held on « Annuler » closes it once: its repeats reach nothing until it is pressed anew', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    for (const ask of ['delete', 'confirm', 'rename']) {
      await page.evaluate(mountAsker, ask);
      await page.click('#opener');
      await page.waitForSelector('.modal-overlay');
      await page.keyboard.press('Escape');
      await until(page, () => !document.querySelector('.modal-overlay'));
      await holdEnter(page);
      const state = () =>
        page.evaluate(() => ({
          asked: window.asked,
          open: document.querySelectorAll('.modal-overlay').length,
          answers: window.answers,
          field: document.querySelector('.modal-body input')?.value ?? null,
        }));
      const field = ask === 'rename' ? 'Cadeau' : null;
      assert.deepEqual(
        await state(),
        { asked: 2, open: 1, answers: [ask === 'rename' ? null : false], field },
        `${ask}: opened once by the held key, nothing answered`,
      );
      await page.keyboard.press('Escape');
      await until(page, () => !document.querySelector('.modal-overlay'));
    }
    // Held on « Annuler », the question closes once; the repeats do not open it again from the
    // button given the keyboard back. A new press there opens it.
    await page.evaluate(mountAsker, 'delete');
    await page.focus('#opener');
    await pressEnter(page);
    await page.waitForSelector('.modal-footer .btn-danger');
    await holdEnter(page);
    assert.deepEqual(
      await page.evaluate(() => [window.asked, window.answers, !!document.querySelector('.modal-overlay')]),
      [1, [false], false],
    );
    assert.equal(await page.evaluate(() => document.activeElement.id), 'opener');
    await pressEnter(page);
    await page.waitForSelector('.modal-footer .btn-danger');
    assert.equal(await page.evaluate(() => window.asked), 2);
    await pressEnter(page);
    await until(page, () => window.answers.length === 2);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('the scene selector shows its focus and the updates card keeps it across redraws', async () => {
  const o = await h.open('/index.html');
  const { page } = o;
  // The select takes the focus once the scenes are answered (it is disabled before).
  await until(page, () => document.querySelector('.topbar-scene-select')?.disabled === false);
  // The select draws no outline of its own: its pill shows the focus.
  const idle = await page.$eval('.topbar-scene', (n) => getComputedStyle(n).boxShadow);
  await page.focus('.topbar-scene-select');
  assert.notEqual(await page.$eval('.topbar-scene', (n) => getComputedStyle(n).boxShadow), idle);

  await page.click('.nav-item[data-page="parametres"]');
  await page.waitForSelector('#updates-card .btn-secondary');
  await page.focus('#updates-card .btn-secondary');
  await page.keyboard.press('Enter');
  await until(page, () => !/jamais/.test(document.querySelector('#updates-card dl').textContent));
  await until(page, () => document.querySelector('#updates-card .btn-secondary').textContent === 'Vérifier maintenant');
  assert.equal(
    await page.evaluate(() => document.activeElement === document.querySelector('#updates-card .btn-secondary')),
    true,
  );
  await page.focus('#upd-auto');
  await page.keyboard.press('Space');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'upd-auto');
  assert.equal(await page.isChecked('#upd-auto'), false);
  assert.equal(await page.isDisabled('#upd-auto-install'), true);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

// The check button was disabled while a check ran: the browser took the keyboard's focus from it,
// so that after a slow answer (a loaded machine, a slow network) the focus was on the page's body.
test('regression: the updates check keeps the keyboard focus while the check runs', async () => {
  const o = await h.open('/index.html', { answers: { 'updater:check': { hold: true } } });
  const { page } = o;
  await page.click('.nav-item[data-page="parametres"]');
  await page.waitForSelector('#updates-card .btn-secondary');
  // The automatic check of the start (1.5 s in) answered first: on a loaded machine it could
  // otherwise start just after this test's own check ended.
  await until(page, () => window.__mock.pending.has('updater:check'));
  await page.evaluate(() => {
    const answer = window.__mock.pending.get('updater:check');
    window.__mock.pending.delete('updater:check');
    answer(null);
  });
  await until(
    page,
    () => document.querySelector('#updates-card .btn-secondary').getAttribute('aria-disabled') === null,
  );
  await page.focus('#updates-card .btn-secondary');
  await page.keyboard.press('Enter');
  await until(page, () => document.querySelector('#updates-card .btn-secondary').textContent === 'Vérification…');
  // A frame later, with the check still running.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const focused = () => document.activeElement === document.querySelector('#updates-card .btn-secondary');
  assert.equal(await page.evaluate(focused), true, 'while checking');
  assert.equal(await page.getAttribute('#updates-card .btn-secondary', 'aria-disabled'), 'true');
  await page.evaluate(() => window.__mock.pending.get('updater:check')(null));
  await until(page, () => document.querySelector('#updates-card .btn-secondary').textContent === 'Vérifier maintenant');
  assert.equal(await page.evaluate(focused), true, 'after the answer');
  assert.equal(await page.getAttribute('#updates-card .btn-secondary', 'aria-disabled'), null);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('at small sizes the scene name ends in an ellipsis, the Fest entry keeps its star and Paramètres stays in view', async () => {
  const presets = {
    version: 1,
    active: 'a',
    presets: [{ id: 'a', name: 'Ma scène Minecraft du samedi soir, très longue', game: 'minecraft', rules: [] }],
  };
  const wide = await h.open('/index.html', { width: 1264, height: 800, answers: { get_presets: presets } });
  await until(wide.page, () => document.querySelector('.topbar-scene-select').value === 'a');
  assert.equal(await wide.page.$eval('.topbar-scene-select', (n) => getComputedStyle(n).textOverflow), 'ellipsis');
  assert.equal(await wide.page.$eval('.topbar-scene-select', (n) => getComputedStyle(n).whiteSpace), 'nowrap');
  await wide.close();

  const narrow = await h.open('/index.html', { width: 1200, height: 680 });
  await narrow.page.waitForSelector('.nav-fest');
  const star = await narrow.page.$eval('.nav-fest-ic i', (n) => n.getBoundingClientRect().width);
  assert.ok(star > 0, 'the Fest entry shows its star');
  for (const width of [1200, 1400]) {
    await narrow.page.setViewportSize({ width, height: 680 });
    const bottom = await narrow.page.$eval(
      '.nav-item[data-page="parametres"]',
      (n) => n.getBoundingClientRect().bottom,
    );
    assert.ok(bottom <= 680, `Paramètres at ${bottom} px in a 680 px window ${width} px wide`);
  }
  await narrow.close();
});

test('the scene select cut to « Aucu… » while connecting: at 1264 × 680 it shows its whole name in every state', async () => {
  const o = await h.open('/index.html', { width: 1264, height: 680 });
  const { page } = o;
  await page.waitForSelector('.topbar-scene-select');
  await listening(page, 'zeza_status');
  const emit = (status) => page.evaluate((s) => window.__mock.emit('zeza_status', s), status);
  const states = [
    { state: 'idle' },
    { state: 'connecting', username: 'un_pseudo_assez_long', attempt: 1 },
    { state: 'connected', username: 'un_pseudo_assez_long', room_id: '7' },
    {
      state: 'reconnecting',
      username: 'un_pseudo_assez_long',
      retry_in_ms: 4000,
      connected_before: true,
      failure: 'offline',
    },
  ];
  for (const status of states) {
    await emit(status);
    await until(
      page,
      (state) => document.querySelector('.topbar .status-pill').classList.contains(state),
      status.state,
    );
    const seen = await page.evaluate(() => {
      const select = document.querySelector('.topbar-scene-select');
      const style = getComputedStyle(select);
      const context = document.createElement('canvas').getContext('2d');
      context.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
      const box = (s) => document.querySelector(s).getBoundingClientRect();
      return {
        text: select.options[select.selectedIndex].text,
        needed: Math.ceil(context.measureText(select.options[select.selectedIndex].text).width),
        room: select.clientWidth,
        connection: box('.topbar-connection').right,
        scene: [box('.topbar-scene').left, box('.topbar-scene').right],
        right: box('.topbar-right').left,
      };
    });
    assert.equal(seen.text, 'Aucune scène');
    assert.ok(seen.needed <= seen.room, `${status.state}: « ${seen.text} » needs ${seen.needed} px, has ${seen.room}`);
    assert.ok(
      seen.connection <= seen.scene[0] && seen.scene[1] <= seen.right,
      `${status.state}: ${JSON.stringify(seen)}`,
    );
  }
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('a build without an update key says it cannot update itself, and release notes are dated DD/MM/YYYY', async () => {
  const o = await h.open('/index.html', { answers: { 'updater:check': { unavailable: 'not_configured' } } });
  const { page } = o;
  await page.waitForSelector('.cl-date');
  assert.match(await page.textContent('.cl-date'), /^\s*\d\d\/\d\d\/\d{4}$/);
  await page.click('.nav-item[data-page="parametres"]');
  await until(page, () =>
    /Cette version ne peut pas se mettre à jour toute seule/.test(document.querySelector('#updates-card').textContent),
  );
  assert.doesNotMatch(await page.textContent('#updates-card'), /connexion/);
  await page.click('#updates-card .btn-secondary');
  await page.waitForSelector('.toast.info');
  assert.match(
    await page.textContent('.toast.info .toast-message'),
    /^Cette version ne peut pas se mettre à jour toute seule/,
  );
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test("the handle fields trim the handle and hold it to the platform's rule before anything is sent", async () => {
  const o = await h.open('/index.html', {
    answers: { connect_tiktok: 'lina.live', set_tiktok_username: { tiktok_username: 'lina_2' } },
  });
  const { page } = o;
  await page.waitForSelector('.topbar-username input');
  for (const bad of ['a', 'lina live', 'lina.', '@élodie', 'x'.repeat(25)]) {
    await page.evaluate(() => document.querySelectorAll('.toast').forEach((t) => t.remove()));
    await page.fill('.topbar-username input', bad);
    await page.click('.topbar-connect-btn');
    await page.waitForSelector('.toast.error');
    assert.match(
      await page.textContent('.toast.error .toast-message'),
      /n'est pas un @TikTok valable : un @TikTok compte 2 à 24 caractères/,
      bad,
    );
  }
  assert.equal(await page.evaluate(() => window.__mock.names().includes('connect_tiktok')), false);
  await page.fill('.topbar-username input', '  @lina.live ');
  await page.click('.topbar-connect-btn');
  await until(page, () => window.__mock.names().includes('connect_tiktok'));
  assert.deepEqual(await page.evaluate(() => window.__mock.calls.find((c) => c.name === 'connect_tiktok').args), {
    username: '@lina.live',
  });

  await page.click('.nav-item[data-page="parametres"]');
  await page.waitForSelector('#set-user');
  await page.evaluate(() => document.querySelectorAll('.toast').forEach((t) => t.remove()));
  await page.fill('#set-user', 'lina!');
  await page.press('#set-user', 'Enter');
  await page.waitForSelector('.toast.error');
  assert.equal(await page.evaluate(() => window.__mock.names().includes('set_tiktok_username')), false);
  await page.fill('#set-user', ' lina_2 ');
  await page.press('#set-user', 'Enter');
  await until(page, () => window.__mock.names().includes('set_tiktok_username'));
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('the sidebar and the home banner give the same ZEZA Fest dates', async () => {
  for (const [at, entry, kicker] of [
    ['2026-12-10T12:00:00Z', 'Ligues · fin dans 6 j', 'Fandom et Talent League en cours · 6 j restants'],
    ['2026-12-16T12:00:00Z', 'Finale mondiale dans 1 j', 'Finale mondiale dans 1 j'],
    ['2026-12-18T12:00:00Z', 'Finale mondiale en cours', 'Finale mondiale en cours · 4 j restants'],
    ['2026-12-22T12:00:00Z', 'Terminé', null],
  ]) {
    const o = await h.open('/index.html', { now: Date.parse(at) });
    await o.page.waitForSelector('.page h1');
    assert.equal(await o.page.textContent('.nav-fest small'), entry, at);
    assert.equal(
      await o.page.evaluate(() => (document.querySelector('.home-kicker') || {}).textContent || null),
      kicker,
      at,
    );
    await o.close();
  }
});

test('the top bar’s buttons click once when pressed on their icon, text or padding across a push that changes them', async () => {
  const cases = [
    // The connect button: a status pushed between press and release turns it into « Déconnecter ».
    {
      button: '.topbar-connect-btn',
      spots: ['icon', 'text', 'padding'],
      push: ['zeza_status', { state: 'connecting', username: 'lina' }],
      sent: 'disconnect_tiktok',
    },
    // The sound switch: the sounds muted elsewhere between press and release.
    { button: '.topbar-mute', spots: ['icon', 'padding'], push: ['sounds_muted', true], sent: 'sounds_set_muted' },
  ];
  for (const c of cases) {
    for (const where of c.spots) {
      for (const pushed of [false, true]) {
        const what = `${c.button} pressed on its ${where}, ${pushed ? 'a push' : 'no push'} before the release`;
        const o = await h.open('/index.html', {
          answers: { disconnect_tiktok: null, sounds_set_muted: { muted: false } },
        });
        const { page } = o;
        await until(page, () => window.__mock.answered.get_zeza_status > 0 && window.__mock.answered.get_settings > 0);
        const at = await spotIn(page, c.button, where);
        await page.mouse.move(at.x, at.y);
        await page.mouse.down();
        if (pushed) await page.evaluate(([e, p]) => window.__mock.emit(e, p), c.push);
        await page.mouse.up();
        if (c.sent === 'disconnect_tiktok' && !pushed) {
          // Idle, nothing typed: the click asks to connect with the stored handle.
          await until(page, () => window.__mock.names().includes('connect_tiktok'));
        } else {
          await until(page, (n) => window.__mock.names().includes(n), c.sent);
          assert.equal(
            await page.evaluate((n) => window.__mock.names().filter((x) => x === n).length, c.sent),
            1,
            what,
          );
        }
        await o.close();
      }
    }
  }
});

// Paramètres' buttons that start a work pressed with Enter: busy while it runs, each keeps the
// keyboard (a button turned off loses it to the page's body, and Tab starts again from the top),
// and a press meanwhile starts nothing more.
test('Paramètres’ « Enregistrer », « Actualiser la liste des sorties », « Tester » and « Diagnostic overlays » keep the keyboard while their work runs', async () => {
  const cases = [
    // [what, the button, the command it waits on, its answer]
    [
      'Enregistrer',
      '.card:has(#set-user) button:has-text("Enregistrer")',
      'set_tiktok_username',
      { tiktok_username: 'lina_live' },
    ],
    ['Actualiser la liste des sorties', '[aria-label="Actualiser la liste des sorties"]', 'sounds_output_devices', []],
    ['Tester', '[title="Joue un court bip sur cette sortie"]', 'sounds_output_test', null],
    ['Diagnostic overlays', 'button:has-text("Diagnostic overlays")', 'overlay_diag', null],
  ];
  const o = await h.open('/index.html');
  const { page } = o;
  try {
    await page.click('.nav-item[data-page="parametres"]');
    await page.waitForSelector('#set-user');
    await page.fill('#set-user', 'lina_live');
    for (const [what, selector, command, answer] of cases) {
      const button = await page.$(selector);
      await page.evaluate((n) => window.__mock.answer(n, { hold: true }), command);
      await button.focus();
      const sent = await page.evaluate((n) => window.__mock.calls.filter((c) => c.name === n).length, command);
      await page.keyboard.press('Enter');
      await until(page, (n) => window.__mock.pending.has(n), command);
      const state = () => button.evaluate((n) => [n === document.activeElement, n.getAttribute('aria-disabled')]);
      assert.deepEqual(await state(), [true, 'true'], `${what}: kept while busy`);
      await page.keyboard.press('Enter');
      assert.equal(
        await page.evaluate((n) => window.__mock.calls.filter((c) => c.name === n).length, command),
        sent + 1,
        `${what}: a press meanwhile starts nothing`,
      );
      await page.evaluate(
        ({ n, a }) => {
          window.__mock.answer(n, a);
          const release = window.__mock.pending.get(n);
          window.__mock.pending.delete(n);
          release(a);
        },
        { n: command, a: answer },
      );
      await until(page, () => !document.querySelector('[aria-disabled="true"]:focus'));
      assert.deepEqual(await state(), [true, null], `${what}: kept once done`);
    }
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});
