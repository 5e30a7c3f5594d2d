// A control that cannot act shows it and says why: the top bar's @ field while a live is followed
// or tried again; the page tests' own check over every control marked unusable (drawn off, and
// passed by Tab), shown to find the faults it is for and run over the 16 pages; Tab passing by the
// controls that cannot act at rest; and « Mettre à jour les cadeaux » usable again once its update
// has ended, whatever the order its answers come in.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { answeredAll, tasksRun, until, withHarness } from './kit-page.mjs';
import { designProfile } from '../../../overlay-pages/shared/dock-profile.js';
// What the top bar's @ field says while a live is followed, without and with the automatic connection.
const FIELD_LOCKED = 'Déconnecte-toi pour changer de @';
const FIELD_LOCKED_AUTO =
  'Déconnecte-toi pour changer de @ ici, ou change le @TikTok par défaut dans Paramètres : avec la connexion automatique, il est suivi aussitôt à la place de celui-ci.';

let h;
withHarness((started) => (h = started));

// What a marked control looks like: the opacity it is drawn at (its parts' own included), its
// pointer, its reason (title or the text it is described by), once its transitions are done.
const lookOf = (page, selector) =>
  page.evaluate(async (s) => {
    const n = document.querySelector(s);
    await Promise.all(document.getAnimations().map((a) => a.finished.catch(() => null)));
    let opacity = 1;
    for (let m = n; m; m = m.parentElement) opacity *= Number(getComputedStyle(m).opacity);
    const described = (n.getAttribute('aria-describedby') || '')
      .split(/\s+/)
      .filter(Boolean)
      .map((id) => document.getElementById(id)?.textContent || '')
      .join(' ');
    return {
      marked: n.getAttribute('aria-disabled') === 'true',
      off: opacity <= 0.6 || getComputedStyle(n).cursor === 'not-allowed',
      why: n.title || described,
      value: n.value,
    };
  }, selector);

const FIELD = '.topbar-username input';
const FOLLOWED = [
  ['connecting', { state: 'connecting', username: 'lina', attempt: 1 }],
  ['connected', { state: 'connected', username: 'lina' }],
  ['waiting for the live', { state: 'waiting', username: 'lina' }],
  [
    'tried again after « Connexion impossible »',
    { state: 'reconnecting', username: 'lina', failure: 'offline', connected_before: false },
  ],
  ['reconnecting', { state: 'reconnecting', username: 'lina', failure: 'timeout', connected_before: true }],
];

// A saved @ and no way to TikTok: the automatic connection fails and is tried again. A streamer
// who clicks the field to set a mistyped @ right sees that it takes no typing, and why, as it is:
// with the automatic connection on, the @TikTok par défaut of Paramètres is followed at once in its
// place; the field keeps showing the @ the program follows. Disconnected, it is typed in, and
// « Connecter » sends what was typed.
test('the @ field, while a live is followed or tried again, looks unusable and says why; typed in once disconnected', async () => {
  const o = await h.open('/index.html', {
    answers: {
      get_settings: { ...(await defaults()).get_settings, tiktok_username: 'lina' },
      get_zeza_status: FOLLOWED[3][1],
      connect_tiktok: 'lino',
    },
  });
  const { page } = o;
  try {
    await until(page, () => document.querySelector('.status-text').textContent === 'Connexion impossible');
    await answeredAll(page);
    // (A real click where the field is drawn: the browser library's own refuses a marked one.)
    const box = await page.locator(FIELD).boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await page.keyboard.type('xyz');
    await page.keyboard.press('Backspace');
    await tasksRun(page);
    const why = FIELD_LOCKED_AUTO;
    assert.deepEqual(await lookOf(page, FIELD), { marked: true, off: true, why, value: 'lina' });
    for (const [name, status] of FOLLOWED) {
      await page.evaluate((s) => window.__mock.emit('zeza_status', s), status);
      await answeredAll(page);
      assert.deepEqual(await lookOf(page, FIELD), { marked: true, off: true, why, value: 'lina' }, name);
    }

    await page.evaluate(() => window.__mock.emit('zeza_status', { state: 'idle' }));
    await until(page, (s) => document.querySelector(s).getAttribute('aria-disabled') === null, FIELD);
    assert.deepEqual(await lookOf(page, FIELD), { marked: false, off: false, why: '', value: 'lina' });
    await page.click(FIELD);
    await page.keyboard.press('End');
    await page.keyboard.press('Backspace');
    await page.keyboard.type('o');
    await page.click('.topbar-connect-btn');
    await until(page, () => window.__mock.names().includes('connect_tiktok'));
    assert.deepEqual(await page.evaluate(() => window.__mock.calls.find((c) => c.name === 'connect_tiktok').args), {
      username: 'lino',
    });
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// Without the automatic connection, a @ saved in Paramètres is only the default: the field says
// to disconnect, and says it again as the switch is turned on and off.
test('the @ field says how the @ followed changes, with the automatic connection on or off', async () => {
  const settings = (await defaults()).get_settings;
  const o = await h.open('/index.html', {
    answers: {
      get_settings: { ...settings, tiktok_username: 'lina', auto_connect: false },
      get_zeza_status: { state: 'connected', username: 'lina' },
      set_auto_connect: { ...settings, tiktok_username: 'lina', auto_connect: true },
    },
  });
  const { page } = o;
  try {
    await until(page, () => document.querySelector('.status-text').textContent === 'En live');
    await answeredAll(page);
    assert.equal((await lookOf(page, FIELD)).why, FIELD_LOCKED);
    await page.click('.nav-item[data-page="parametres"]');
    await until(page, () => !!document.querySelector('#set-auto-connect'));
    await answeredAll(page);
    await page.click('label[for="set-auto-connect"], #set-auto-connect + .toggle-slider');
    await until(page, () => window.__mock.names().includes('set_auto_connect'));
    await answeredAll(page);
    assert.equal((await lookOf(page, FIELD)).why, FIELD_LOCKED_AUTO);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// The fallback answers of every command, as the mock shell gives them.
async function defaults() {
  const { readFileSync } = await import('node:fs');
  return Object.fromEntries(
    JSON.parse(readFileSync(new URL('../../commands.json', import.meta.url), 'utf8'))
      .commands.filter((c) => 'fallback' in c)
      .map((c) => [c.name, c.fallback]),
  );
}

// The problems the page reported, once one has come and a little more time has passed for others.
async function reported(o, timeout = 10000) {
  const end = Date.now() + timeout;
  while (!(await o.check()).length && Date.now() < end) await new Promise((r) => setTimeout(r, 50));
  await new Promise((r) => setTimeout(r, 200));
  return o.check();
}

// The page tests' check finds the controls that cannot act by itself, both ways (marked unusable,
// turned off natively, itself or by a group around it): one that looks usable is reported, one
// drawn off (by its own look, a part around it, or once its transition is done) is not, and Tab
// stopping on a marked one that did not have the keyboard is reported.
test('the page tests report a control marked unusable that looks usable, and Tab stopping on one', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    await page.evaluate(() => {
      const { el } = window.kit.dom;
      const { markBusy } = window.kit.focus;
      const plain = el('button', { type: 'button', class: 'btn-link plain' }, 'Sans air');
      const styled = el('button', { type: 'button', class: 'btn btn-secondary' }, 'Bouton');
      const field = el('input', { type: 'text', class: 'form-control', 'aria-label': 'Champ' });
      const faded = el(
        'div',
        { style: 'opacity: .5' },
        el('button', { type: 'button', class: 'btn-link' }, 'Dans une part'),
      );
      const before = el('button', { type: 'button', class: 'btn btn-secondary', id: 'before' }, 'Avant');
      const byHand = el('button', { type: 'button', class: 'btn btn-secondary', id: 'by-hand' }, 'À la main');
      // Turned off natively: by itself, or by a group around it, drawn as when they can act (their
      // own pointer over the style sheets' not-allowed one); a styled one looks off.
      const usableLook = 'cursor: pointer';
      const off = el('button', { type: 'button', class: 'btn-link off', disabled: true, style: usableLook }, 'Éteint');
      const offStyled = el('button', { type: 'button', class: 'btn btn-secondary', disabled: true }, 'Éteint stylé');
      const group = el(
        'fieldset',
        { disabled: true },
        el('input', { type: 'range', 'aria-label': 'Curseur' }),
        el('button', { type: 'button', class: 'btn-link grouped', style: usableLook }, 'Dans un groupe'),
      );
      document
        .getElementById('main')
        .replaceChildren(plain, styled, field, faded, off, offStyled, group, before, byHand);
      for (const b of [styled, field, faded.firstChild]) markBusy(b, true);
      // Marked without markBusy, and left a Tab stop.
      byHand.setAttribute('aria-disabled', 'true');
      requestAnimationFrame(() => plain.setAttribute('aria-disabled', 'true'));
    });
    const problems = await reported(o);
    assert.equal(problems.length, 3, String(problems));
    assert.match(
      problems.find((p) => p.includes('Sans air')),
      /controls: <button\.btn-link\.plain> « Sans air » is marked unusable \(aria-disabled\) but looks usable \(drawn at an opacity of 1, pointer « \w+ »\)/,
    );
    assert.match(
      problems.find((p) => p.includes('« Éteint »')),
      /controls: <button\.btn-link\.off> « Éteint » is turned off \(disabled\) but looks usable/,
    );
    assert.match(
      problems.find((p) => p.includes('Dans un groupe')),
      /controls: <button\.btn-link\.grouped> « Dans un groupe » is turned off \(disabled\) but looks usable/,
    );
    await page.focus('#before');
    await page.keyboard.press('Tab');
    const more = await reported(o);
    assert.equal(more.length, 4, String(more));
    assert.match(more[3], /controls: Tab stopped on <button\.btn\.btn-secondary> « À la main », marked unusable/);
  } finally {
    await o.close();
  }
});

// With a live followed (the @ field marked) and every page at rest, each of the 16 pages drawn:
// every control marked unusable on it looks it (the check above, which fails the test).
test('on each of the 16 pages, every control marked unusable looks it', async () => {
  const o = await h.open('/index.html', {
    answers: { get_zeza_status: { state: 'connected', username: 'lina' } },
  });
  const { page } = o;
  try {
    await until(page, () => document.querySelector('.status-text').textContent === 'En live');
    const pages = await page.$$eval('#sidebar .nav-item[data-page]', (n) => n.map((x) => x.dataset.page));
    assert.equal(pages.length, 16);
    const marked = {};
    for (const id of pages) {
      await page.click(`.nav-item[data-page="${id}"]`);
      await until(page, (p) => document.querySelector('.nav-item.active')?.dataset.page === p, id);
      await answeredAll(page);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      marked[id] = await page.evaluate(
        () => [...document.querySelectorAll('[aria-disabled="true"]')].filter((n) => n.getClientRects().length).length,
      );
    }
    // The field is one of them on every page.
    assert.deepEqual(
      Object.entries(marked).filter(([, n]) => n < 1),
      [],
    );
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

const DOCK_PROFILE = designProfile('modern', { id: 'p-0000000a', name: 'Mon dock' });
const CREATION = {
  key: '0000c0de',
  name: 'Mon overlay',
  format: 'paysage',
  elements: [],
  updated_ms: 1,
  win_of: '',
  tile_of: '',
  game: '',
};
const SCREEN = { id: '0000000b', name: 'Jeu', simultaneous: false, gap_ms: 0, items: [] };
const goTo = async (page, id) => {
  await page.click(`.nav-item[data-page="${id}"]`);
  await until(page, (p) => document.querySelector('.nav-item.active')?.dataset.page === p, id);
  await answeredAll(page);
};
// The controls that cannot act at rest, each: the page reached (`open`), and the controls by their
// name (label, title or text).
const AT_REST = [
  {
    name: 'Animations with nothing cached and nothing queued',
    open: (page) => goTo(page, 'animations'),
    controls: ['Vider le cache des animations', 'Vider la file'],
  },
  {
    name: 'the Dock page with nothing changed',
    answers: { dock_profiles_get: { version: 1, rev: 1, obs: DOCK_PROFILE.id, float: null, profiles: [DOCK_PROFILE] } },
    open: async (page) => {
      await page.evaluate(() => localStorage.setItem('trovalen.dockPage.part', 'apparence'));
      await goTo(page, 'dock');
      await page.click('.dock-sections [data-section="apparence"]');
      await answeredAll(page);
    },
    controls: ['Enregistrer le profil', 'Appliquer'],
  },
  {
    name: 'the Creations editor at rest',
    answers: { creations_list: [CREATION] },
    open: async (page) => {
      await goTo(page, 'creations');
      await page.click('.crt-card .crt-open');
      await page.waitForSelector('.crt-editor');
      await answeredAll(page);
    },
    controls: ['Annuler (Ctrl+Z)', 'Rétablir (Ctrl+Y)', 'Enregistré'],
  },
  {
    name: 'Minecraft with no secret',
    answers: {
      minecraft_get_config: {
        method: 'rcon',
        host: '127.0.0.1',
        port: 25575,
        player: 'Steve',
        secret_set: false,
        configured: false,
        problem: null,
        warning: null,
      },
      minecraft_list_actions: [],
    },
    open: async (page) => {
      await goTo(page, 'minecraft');
      await page.waitForSelector('.minecraft .mc-pill');
    },
    controls: ['Effacer le secret enregistré'],
  },
  {
    name: 'a screen whose queue is empty',
    answers: {
      screens_list: [SCREEN],
      screens_queue_view: { screen: SCREEN.id, total: 0, current: null, pending: [] },
    },
    open: async (page) => {
      await goTo(page, 'ecrans');
      await until(page, () => !!document.querySelector('.sc-queue-text')?.textContent);
      await answeredAll(page);
    },
    controls: ['Oublier les médias en attente sur cet écran'],
  },
];

// Marks the control named `name` and the usable controls around it in the page's order (inside its
// dialog, if any): `data-at`, `data-before`, `data-after`. Says whether it found them, and whether
// the control is marked unusable.
const markAround = (page, name) =>
  page.evaluate((want) => {
    for (const n of document.querySelectorAll('[data-at], [data-before], [data-after]')) {
      n.removeAttribute('data-at');
      n.removeAttribute('data-before');
      n.removeAttribute('data-after');
    }
    const named = (n) =>
      [n.getAttribute('aria-label'), n.title, (n.textContent || '').trim()].some((t) => t && t.trim() === want);
    const all = [...document.querySelectorAll('a[href], button, input, select, textarea, summary, [tabindex]')].filter(
      (n) => n.getClientRects().length > 0 && !n.disabled && getComputedStyle(n).visibility !== 'hidden',
    );
    const control = all.find(named);
    if (!control) return { found: false };
    // The usable controls: not marked unusable, and not out of Tab's order by the page's own design
    // (a list's rows reached by the arrows, a part made focusable by script only).
    const usable = all.filter((n) => n.getAttribute('aria-disabled') !== 'true' && n.tabIndex >= 0);
    const at = all.indexOf(control);
    const before = usable.filter((n) => all.indexOf(n) < at).pop();
    const after = usable.find((n) => all.indexOf(n) > at);
    control.setAttribute('data-at', '');
    before?.setAttribute('data-before', '');
    after?.setAttribute('data-after', '');
    return { found: true, marked: control.getAttribute('aria-disabled') === 'true', around: !!before && !!after };
  }, name);
const isOn = (page, attr) => page.evaluate((a) => document.activeElement.hasAttribute(a), attr);

// As a native toolkit skips its disabled controls, Tab and Shift+Tab pass by a control that cannot
// act at rest, from the control before it to the one after it and back.
test('Tab passes by the controls that cannot act at rest, both ways', async () => {
  const wrong = [];
  for (const c of AT_REST) {
    const o = await h.open('/index.html', { answers: c.answers || {} });
    const { page } = o;
    try {
      await answeredAll(page);
      await c.open(page);
      for (const name of c.controls) {
        const found = await markAround(page, name);
        if (!found.found || !found.marked || !found.around) {
          wrong.push(`${c.name}: « ${name} »: ${JSON.stringify(found)}`);
          continue;
        }
        await page.focus('[data-before]');
        await page.keyboard.press('Tab');
        if (!(await isOn(page, 'data-after'))) wrong.push(`${c.name}: Tab from before « ${name} » did not pass it by`);
        await page.focus('[data-after]');
        await page.keyboard.press('Shift+Tab');
        if (!(await isOn(page, 'data-before')))
          wrong.push(`${c.name}: Shift+Tab from after « ${name} » did not pass it by`);
      }
      const problems = await o.check();
      if (problems.length) wrong.push(`${c.name}: ${problems.join(' ; ')}`);
    } finally {
      await o.close();
    }
  }
  assert.deepEqual(wrong, []);
});

// A control that can no longer act once pressed from the keyboard keeps it and Tab goes on from it;
// once left, it is passed by as the others, and it is a Tab stop again once it can act.
test('a control marked unusable while it has the keyboard keeps it, and is passed by once left', async () => {
  const o = await h.open('/index.html', {
    answers: { gift_fx_queue_status: { pending: 2, dropped: 0, pages: 1 }, gift_fx_clear_queue: 2 },
  });
  const { page } = o;
  try {
    await answeredAll(page);
    await goTo(page, 'animations');
    await until(page, () => document.querySelector('.fx-queue-text').textContent.includes('2'));
    assert.deepEqual(await markAround(page, 'Vider la file'), { found: true, marked: false, around: true });
    await page.evaluate(() => window.__mock.answer('gift_fx_queue_status', { pending: 0, dropped: 0, pages: 1 }));
    await page.focus('[data-at]');
    await page.keyboard.press('Enter');
    await until(page, () => document.querySelector('[data-at]').getAttribute('aria-disabled') === 'true');
    assert.equal(await isOn(page, 'data-at'), true, 'the keyboard stays on it');
    await page.keyboard.press('Tab');
    assert.equal(await isOn(page, 'data-after'), true, 'Tab goes on from it');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await isOn(page, 'data-before'), true, 'Shift+Tab passes it by once left');
    // Something queued again: it can act, and Tab stops on it.
    await page.evaluate(() => window.__mock.answer('gift_fx_queue_status', { pending: 1, dropped: 0, pages: 1 }));
    await until(
      page,
      () => document.querySelector('[data-at]').getAttribute('aria-disabled') === null,
      undefined,
      15000,
    );
    await page.keyboard.press('Tab');
    assert.equal(await isOn(page, 'data-at'), true, 'a Tab stop again');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

const UPDATING = 'Mise à jour des cadeaux en cours…';

// The start's own update of the gift list, which offline behind a name server that never answers
// takes some 10 s to give up: « Mettre à jour les cadeaux » is unusable meanwhile, and the card says
// why in the activity's line; then the line says how it ended, and the button can act again.
test('while the gift list updates, Paramètres says so where « Mettre à jour les cadeaux » is', async () => {
  const RUNNING = { count: 10, images_cached: 0, images_total: 10, updated_at_ms: null, updating: true };
  const o = await h.open('/index.html', { answers: { get_gifts_status: RUNNING } });
  const { page } = o;
  try {
    await answeredAll(page);
    await goTo(page, 'parametres');
    const said = () =>
      page.evaluate(() => {
        const b = [...document.querySelectorAll('#main button')].find(
          (n) => n.textContent.trim() === 'Mettre à jour les cadeaux',
        );
        return [document.querySelector('.gift-activity').textContent, b.title, b.getAttribute('aria-disabled')];
      });
    assert.deepEqual(await said(), [UPDATING, UPDATING, 'true']);
    await page.evaluate(() =>
      window.__mock.answer('get_gifts_status', {
        count: 10,
        images_cached: 0,
        images_total: 10,
        updated_at_ms: null,
        updating: false,
      }),
    );
    const message = 'Liste TikTok indisponible (pas de connexion à internet) : cadeaux en cache / intégrés conservés.';
    await page.evaluate(
      (m) => window.__mock.emit('gifts_updated', { reason: 'refresh', ok: false, partial: false, message: m }),
      message,
    );
    await answeredAll(page);
    assert.deepEqual(await said(), [message, '', null]);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// « Mettre à jour les cadeaux » pressed offline: the update starts, then fails at once. The failure's
// event and the answer of the status read the press asked for come in either order, the read
// answered before the failure (an update runs) coming last or first: once the update has ended, the
// button can act again, whatever the order.
test('« Mettre à jour les cadeaux » comes back once its update has ended, whatever the order of the answers', async () => {
  const RUNNING = { count: 10, images_cached: 0, images_total: 10, updated_at_ms: null, updating: true };
  const ENDED = { ...RUNNING, updating: false };
  const FAILED = {
    reason: 'refresh',
    partial: false,
    message: 'Mise à jour impossible : pas de connexion à internet.',
  };
  for (const order of ['the failure before the read’s answer', 'the read’s answer before the failure']) {
    const o = await h.open('/index.html', {
      answers: { refresh_gifts: { started: true }, get_gifts_status: ENDED },
    });
    const { page } = o;
    try {
      await answeredAll(page);
      await goTo(page, 'parametres');
      const button = await page.evaluate(() => {
        const b = [...document.querySelectorAll('#main button')].find(
          (n) => n.textContent.trim() === 'Mettre à jour les cadeaux',
        );
        b.setAttribute('data-update', '');
        return !!b;
      });
      assert.equal(button, true);
      await page.evaluate(() => window.__mock.answer('get_gifts_status', { hold: true }));
      await page.click('[data-update]');
      // The press's read, answered by the back end while the update ran.
      await until(page, () => window.__mock.pending.has('get_gifts_status'));
      const answerRead = () =>
        page.evaluate(
          (s) => {
            const release = window.__mock.pending.get('get_gifts_status');
            window.__mock.pending.delete('get_gifts_status');
            window.__mock.answer('get_gifts_status', s.ended);
            release(s.running);
          },
          { running: RUNNING, ended: ENDED },
        );
      if (order.startsWith('the failure')) {
        await page.evaluate((p) => window.__mock.emit('gifts_updated', p), FAILED);
        await tasksRun(page);
        await answerRead();
      } else {
        await answerRead();
        await until(page, () => document.querySelector('[data-update]').getAttribute('aria-disabled') === 'true');
        // While it runs, the card says so.
        assert.deepEqual(
          await page.evaluate(() => [
            document.querySelector('.gift-activity').textContent,
            document.querySelector('[data-update]').title,
          ]),
          [UPDATING, UPDATING],
          order,
        );
        await page.evaluate((p) => window.__mock.emit('gifts_updated', p), FAILED);
      }
      await answeredAll(page);
      assert.equal(
        await page.evaluate(() => document.querySelector('[data-update]').getAttribute('aria-disabled')),
        null,
        order,
      );
      assert.equal(await page.textContent('.gift-activity'), FAILED.message, order);
      assert.deepEqual(await o.check(), [], order);
    } finally {
      await o.close();
    }
  }
});

// A busy control whose state a read gives, read by a timer and again after its own press: the
// timer's read, asked before the press, is answered after the press's (the queue still full, then
// emptied). The control and its line follow the newest read: emptied, it stays unusable.
const LATE_READS = [
  {
    name: 'a screen’s « Vider la file »',
    answers: { screens_list: [SCREEN], screens_clear_queue: 2 },
    read: 'screens_queue_view',
    full: { screen: SCREEN.id, total: 2, dropped: 0, pages: 1, current: null, pending: [] },
    empty: { screen: SCREEN.id, total: 0, dropped: 0, pages: 1, current: null, pending: [] },
    open: (page) => goTo(page, 'ecrans'),
    control: 'Oublier les médias en attente sur cet écran',
    line: '.sc-queue-text',
    emptied: "File d'attente : 0 en attente",
  },
  {
    name: 'Animations’ « Vider la file »',
    answers: { gift_fx_clear_queue: 2 },
    read: 'gift_fx_queue_status',
    full: { pending: 2, dropped: 0, pages: 1 },
    empty: { pending: 0, dropped: 0, pages: 1 },
    open: (page) => goTo(page, 'animations'),
    control: 'Vider la file',
    line: '.fx-queue-text',
    emptied: "File d'attente : 0 en attente",
  },
];

test('a busy control follows the newest read, whatever the order of the answers', async () => {
  for (const c of LATE_READS) {
    const o = await h.open('/index.html', { answers: { ...c.answers, [c.read]: c.full } });
    const { page } = o;
    const answered = () => page.evaluate((n) => window.__mock.answered[n] || 0, c.read);
    try {
      await answeredAll(page);
      await c.open(page);
      await until(page, (line) => document.querySelector(line)?.textContent.includes(': 2 en attente'), c.line);
      assert.deepEqual(await markAround(page, c.control), { found: true, marked: false, around: true }, c.name);
      // The timer's read, held.
      await page.evaluate((n) => window.__mock.answer(n, { hold: true }), c.read);
      await until(page, (n) => window.__mock.pending.has(n), c.read);
      await page.evaluate((n) => {
        window.__timersRead = window.__mock.pending.get(n);
        window.__mock.pending.delete(n);
      }, c.read);
      // The press, and its own read answered: emptied.
      await page.click('[data-at]');
      await until(page, (n) => window.__mock.pending.has(n), c.read);
      const before = await answered();
      await page.evaluate(([n, v]) => window.__mock.pending.get(n)(v), [c.read, c.empty]);
      await until(page, () => document.querySelector('[data-at]').getAttribute('aria-disabled') === 'true');
      // Then the timer's, asked before the press.
      await page.evaluate((v) => window.__timersRead(v), c.full);
      await until(page, ([n, k]) => window.__mock.answered[n] >= k, [c.read, before + 2]);
      await tasksRun(page);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
      assert.deepEqual(
        await page.evaluate(
          (line) => [
            document.querySelector('[data-at]').getAttribute('aria-disabled'),
            document.querySelector(line).textContent,
          ],
          c.line,
        ),
        ['true', c.emptied],
        c.name,
      );
      assert.deepEqual(await o.check(), [], c.name);
    } finally {
      await o.close();
    }
  }
});

// A mod's settings card read while its game is stopped, and told that the game started before that
// read has answered: the card follows the game as it is, its fields usable, rather than the read
// asked before the start.
test('a mod’s settings told that the game started while a read runs can be set', async () => {
  const o = await h.open('/kit/kit.html', { answers: { mod_settings_get: { hold: true } } });
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    await page.evaluate(() => {
      const entry = {
        game: 'jeu-test',
        label: 'Jeu test',
        settings: { items: [{ key: 'vitesse', label: 'Vitesse', kind: 'float', min: 0, max: 10 }] },
      };
      window.card = window.kit.modSettings.modSettingsCard(entry);
      document.getElementById('main').replaceChildren(window.card.el);
      window.card.refresh(false);
    });
    await until(page, () => window.__mock.pending.has('mod_settings_get'));
    await page.evaluate(() => {
      window.card.refresh(true);
      const first = window.__mock.pending.get('mod_settings_get');
      window.__mock.pending.delete('mod_settings_get');
      window.__mock.answer('mod_settings_get', { values: { vitesse: 2 }, remembered: [] });
      first({ values: { vitesse: 1 }, remembered: [] });
    });
    await answeredAll(page);
    assert.deepEqual(
      await page.evaluate(() => [
        [...document.querySelectorAll('.mod-settings input[data-key="vitesse"]')].map((f) =>
          f.getAttribute('aria-disabled'),
        ),
        document.querySelector('.mod-settings').classList.contains('disabled'),
        document.querySelector('.mod-settings-notice').textContent,
      ]),
      [[null, null], false, ''],
    );
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});
