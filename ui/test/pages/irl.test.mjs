// The IRL display page and the IRL catalogue dialog in headless Chromium under the production
// policy, with a mock shell: the status, monitors and duplicate warning, the IRL screen's media
// with names as text and their sliders and sticker count sent whole, one status action at a
// time, the test warning while off, failures as toasts, and the catalogue (from this page and
// from the Screens page's media card) with its previews kept within 16 MiB.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withHarness, until, answeredAll } from './kit-page.mjs';
import { pressAcross, pressSpot } from './press-spot.mjs';

let h;
withHarness((started) => (h = started));

const XSS = '<img src=x onerror="window.__xss=1">';
// A one-pixel WebP.
const WEBP = 'data:image/webp;base64,UklGRiQAAABXRUJQVlA4IBgAAAAwAQCdASoBAAEAAwA0JaQAA3AA/vuUAAA=';
const display = (extra = {}) => ({ place: 'hasard', x: 50, y: 50, size: 40, duration_s: 0, volume: 70, ...extra });
const item = (id, kind, extra = {}) => ({
  id,
  name: `Média ${id}`,
  kind,
  enabled: true,
  trigger: { kind: 'cadeaux', gift_ids: [5655] },
  display: display(),
  ...extra,
});
const IRL = {
  id: '000000aa',
  name: 'Affichage IRL',
  irl: true,
  simultaneous: true,
  gap_ms: 0,
  items: [
    item('11111111', 'video', { name: XSS }),
    item('22222222', 'sticker', { display: display({ duration_s: 0, copies: 3 }) }),
    item('33333333', 'sticker', { display: display({ duration_s: 200 }), enabled: false }),
    item('44444444', 'audio'),
    item('55555555', 'image'),
  ],
};
const OTHER = { id: '0000000b', name: 'Jeu', simultaneous: false, gap_ms: 0, items: [] };
const STATUS = { on: false, open: false, monitor: 1, screen_id: IRL.id, screen_pages: 1 };
const MONITORS = [
  { index: 0, name: 'HDMI-1', width: 1920, height: 1080, x: 0, y: 0, primary: true },
  { index: 1, name: XSS, width: 2560, height: 1440, x: 1920, y: 0, primary: false },
];
const CATALOG = {
  categories: [
    { id: 'projectiles', name: XSS },
    { id: 'vide', name: 'Vide' },
  ],
  items: [
    { id: 'tomate', name: XSS, category: 'projectiles', duration_s: 3, preview: WEBP },
    { id: 'oeuf', name: 'Œuf', category: 'projectiles', duration_s: 0, preview: 'data:text/html;base64,PHNjcmlwdD4=' },
  ],
};

const calls = (page, name) =>
  page.evaluate((n) => window.__mock.calls.filter((c) => c.name === n).map((c) => c.args), name);
const toastTexts = (page) =>
  page.evaluate(() => Array.from(document.querySelectorAll('.toast .toast-message')).map((n) => n.textContent));
const release = (page, name, value) => page.evaluate(([n, v]) => window.__mock.pending.get(n)(v), [name, value]);

async function openIrl(answers = {}, rows = 5) {
  const o = await h.open('/index.html', {
    answers: {
      irl_status: STATUS,
      irl_monitors: MONITORS,
      screens_list: [OTHER, IRL],
      irl_catalog: CATALOG,
      ...answers,
    },
  });
  await o.page.click('.nav-item[data-page="irl"]');
  await until(
    o.page,
    (n) => document.querySelectorAll('.irl-row').length === n && document.querySelector('option'),
    rows,
  );
  return o;
}

test('status, monitors, duplicate warning and the IRL screen media, with names as text', async () => {
  const o = await openIrl();
  const { page } = o;
  try {
    assert.equal(await page.evaluate(() => window.__xss), undefined);
    assert.equal(await page.textContent('.irl-state'), 'Éteint');
    assert.equal(await page.isChecked('input[aria-label="Afficher par-dessus le jeu"]'), false);
    const options = await page.$$eval('select[aria-label="Écran de ton PC"] option', (n) =>
      n.map((x) => x.textContent),
    );
    assert.deepEqual(options, ['Écran 1 (principal) — 1920 × 1080', 'Écran 2 — 2560 × 1440']);
    assert.equal(await page.inputValue('select[aria-label="Écran de ton PC"]'), '1');
    // Closed window, one page shows the IRL screen: the broadcasting software has its link.
    assert.equal(await page.isVisible('.irl-duplicate'), true);

    const rows = await page.$$eval('.irl-row', (n) =>
      n.map((r) => ({
        name: r.querySelector('.irl-name').textContent,
        trigger: r.querySelector('.irl-trigger').textContent,
        controls: Array.from(r.querySelectorAll('input')).map((i) => i.getAttribute('aria-label')),
        values: Array.from(r.querySelectorAll('.irl-value')).map((v) => v.textContent),
        off: r.classList.contains('off'),
      })),
    );
    assert.equal(rows[0].name, XSS);
    assert.equal(rows[0].trigger, '#5655');
    assert.deepEqual(
      rows.map((r) => [r.controls, r.values, r.off]),
      [
        [['Taille', 'Son'], ['40 %', '70 %'], false],
        [['Taille', 'Son', 'Durée collée', 'Stickers par cadeau'], ['40 %', '70 %', '4 s'], false],
        [['Taille', 'Son', 'Durée collée', 'Stickers par cadeau'], ['40 %', '70 %', '120 s'], true],
        [['Son'], ['70 %'], false],
        [['Taille'], ['40 %'], false],
      ],
    );

    // Open, and no other page: no warning. Open with a second page: the warning again.
    await page.evaluate((s) => window.__mock.emit('irl_display_state', s), { ...STATUS, on: true, open: true });
    await until(page, () => document.querySelector('.irl-state').textContent === 'Affiché sur ton écran');
    assert.equal(await page.isVisible('.irl-duplicate'), false);
    assert.equal(await page.isChecked('input[aria-label="Afficher par-dessus le jeu"]'), true);
    await page.evaluate((s) => window.__mock.emit('irl_display_state', s), { ...STATUS, open: true, screen_pages: 2 });
    await until(page, () => !document.querySelector('.irl-duplicate').hidden);
    assert.equal(await page.isVisible('.irl-stopped'), false);

    // The window's page gave up: the window is closed and the page says how to bring it back; the
    // next switch on makes a new one.
    await page.evaluate((s) => window.__mock.emit('irl_display_state', s), { ...STATUS, on: true, page_stopped: true });
    await until(page, () => !document.querySelector('.irl-stopped').hidden);
    assert.equal(
      (await page.textContent('.irl-stopped')).trim(),
      "L'affichage IRL s'est arrêté : sa page a cessé de fonctionner plusieurs fois de suite. Rallume « Afficher par-dessus le jeu » pour en ouvrir un nouveau.",
    );
    assert.equal(await page.textContent('.irl-state'), 'Éteint');
    await page.evaluate((s) => window.__mock.emit('irl_display_state', s), { ...STATUS, on: true, open: true });
    await until(page, () => document.querySelector('.irl-stopped').hidden);
    assert.equal(await page.textContent('.irl-state'), 'Affiché sur ton écran');

    // A new list from the screens event replaces the IRL screen.
    await page.evaluate((l) => window.__mock.emitByTheStreamer('screens_changed', l), [{ ...IRL, items: [] }]);
    await until(page, () => document.querySelectorAll('.irl-row').length === 0);
    assert.equal(await page.isVisible('.irl-empty'), true);
    assert.equal(
      await page.textContent('.irl-empty'),
      "Rien pour l'instant : ajoute une animation IRL ou tes propres images, vidéos et sons.",
    );
    assert.deepEqual(await page.evaluate(() => window.__violations), []);
  } finally {
    await o.close();
  }
});

// The switch and the badge say what the display does, whatever the streamer last asked, and the
// warning lines why it does not: each state follows an open display, so that what the test waits
// for is what that state changed.
const RESTORE = "L'affichage IRL ne s'est pas rallumé au lancement de l'app : 20 écrans au maximum.";
const NO_SERVER = "L'affichage IRL ne s'est pas rallumé au lancement de l'app : Le serveur d'overlays ne répond pas.";
const TRY_AGAIN = 'Rallume « Afficher par-dessus le jeu » pour réessayer.';
const SHOWN = [
  // [state, switch on, badge, stopped line shown, restore line (null: hidden), no-server line shown]
  [{ on: false, open: false }, false, 'Éteint', false, null, false],
  [{ on: true, open: false, page_stopped: true }, false, 'Éteint', true, null, false],
  // Wanted but not opened: the restore at the start failed, and says why.
  [{ on: true, open: false }, false, 'Éteint', false, null, false],
  [{ on: true, open: false, restore_error: RESTORE }, false, 'Éteint', false, `${RESTORE} ${TRY_AGAIN}`, false],
  [{ on: false, open: true }, true, 'Affiché sur ton écran', false, null, false],
  // Open over an overlay server that does not serve (its port held by another program): nothing
  // shows on the streamer's screen, and the page does not say it does.
  [{ on: true, open: true, overlay_stopped: true }, true, "Serveur d'overlays arrêté", false, null, true],
  // The restore failed on a server stopped for good: switching again changes nothing, and the
  // reason says what does (it once added « Rallume … pour réessayer »).
  [{ on: true, open: false, overlay_stopped: true, restore_error: NO_SERVER }, false, 'Éteint', false, NO_SERVER, true],
];
const SWITCH = 'input[aria-label="Afficher par-dessus le jeu"]';
// What the status card shows, as the table above lists it.
const statusShows = (page) =>
  page.evaluate((s) => {
    const line = (c) => document.querySelector(c);
    return JSON.stringify([
      document.querySelector(s).checked,
      line('.irl-state').textContent,
      !line('.irl-stopped').hidden,
      line('.irl-restore').hidden ? null : line('.irl-restore').textContent.trim(),
      !line('.irl-no-server').hidden,
    ]);
  }, SWITCH);
// The places on the page (as laid out, scrolling aside) of the status card's controls, of the
// badge's start and of every control below the card, and the card's height: what a state the back
// end pushes must leave where it is.
const placesAround = (page) =>
  page.evaluate(() => {
    const at = (n) => {
      let x = 0;
      let y = 0;
      for (let p = n; p; p = p.offsetParent) {
        x += p.offsetLeft;
        y += p.offsetTop;
      }
      return `${x},${y}`;
    };
    const card = document.querySelector('.irl-state').closest('.card');
    const below = [...document.querySelectorAll('.irl-page button, .irl-page input, .irl-page select')];
    return JSON.stringify({
      badge: at(document.querySelector('.irl-state')),
      card: card.offsetHeight,
      controls: below.map((n) => `${n.getAttribute('aria-label') || n.textContent.trim()} ${at(n)}`),
    });
  });
test('the switch shows what the display does, and switching it on after a stop asks for a new window', async () => {
  const o = await openIrl({ irl_set_on: { hold: true } });
  const { page } = o;
  const emit = (state) => page.evaluate((s) => window.__mock.emit('irl_display_state', s), { ...STATUS, ...state });
  const shows = async () => JSON.parse(await statusShows(page));
  try {
    const first = await placesAround(page);
    for (const [state, ...want] of SHOWN) {
      await emit({ on: true, open: true });
      await until(page, () => document.querySelector('.irl-state').textContent === 'Affiché sur ton écran');
      await emit(state);
      const wanted = JSON.stringify(want);
      for (let end = Date.now() + 10000; (await statusShows(page)) !== wanted && Date.now() < end; ) {
        await new Promise((r) => setTimeout(r, 25));
      }
      assert.deepEqual(await shows(), want, JSON.stringify(state));
      // Nothing of the page moved: the lines come and go in their box, the badge keeps its room.
      assert.equal(await placesAround(page), first, JSON.stringify(state));
    }
    assert.equal(
      await page.textContent('.irl-no-server'),
      " Le serveur d'overlays ne tourne pas : l'affichage IRL n'a rien à montrer sur ton écran.",
    );

    // The overlay server stops or comes back: the page reads the status again.
    await emit({ on: true, open: true });
    await until(page, () => document.querySelector('.irl-state').textContent === 'Affiché sur ton écran');
    const reads = (await calls(page, 'irl_status')).length;
    await page.evaluate((s) => window.__mock.answer('irl_status', s), {
      ...STATUS,
      on: true,
      open: true,
      overlay_stopped: true,
    });
    await page.evaluate(() => window.__mock.emit('overlay_status', { error: 'Port occupé' }));
    await until(page, (n) => (window.__mock.answered.irl_status || 0) > n, reads);
    assert.deepEqual(await shows(), [true, "Serveur d'overlays arrêté", false, null, true]);

    // Stopped while on: the switch shows it off, and switching it on asks for a new window; until
    // the answer it still shows what the display does.
    await emit({ on: true, open: false, page_stopped: true });
    await until(page, () => !document.querySelector('.irl-stopped').hidden);
    // (The box itself is hidden under its toggle's drawing.)
    await page.$eval(SWITCH, (n) => window.__layoutShifts.act(() => n.click()));
    await until(page, () => window.__mock.pending.has('irl_set_on'));
    assert.deepEqual(await calls(page, 'irl_set_on'), [{ on: true }]);
    assert.equal(await page.isChecked(SWITCH), false);
    const before = (await calls(page, 'irl_status')).length;
    await page.evaluate((s) => window.__mock.answer('irl_status', s), { ...STATUS, on: true, open: true });
    await release(page, 'irl_set_on', { ...STATUS, on: true, open: true });
    // Everything is read again after the answer: what those reads drew is what is checked.
    await until(page, (n) => window.__mock.calls.filter((c) => c.name === 'irl_status').length > n, before);
    await answeredAll(page);
    assert.deepEqual(await shows(), [true, 'Affiché sur ton écran', false, null, false]);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// The display's window on a link code no longer in force (a renewal it has not followed yet, or
// could not): the server refuses its page and its feed, so the page never says it shows; once
// the window is on the new code it does again. A server that does not serve says that instead.
const CODE_REFUSED =
  "Le serveur d'overlays refuse l'affichage IRL : sa fenêtre est encore sur l'ancien code des liens, et rien de nouveau ne s'affiche sur ton écran. Éteins puis rallume « Afficher par-dessus le jeu » pour la rouvrir avec le nouveau code.";
test('a display whose feed is refused for its link code says so, and shows again once it follows', async () => {
  const o = await openIrl();
  const { page } = o;
  const emit = (state) => page.evaluate((s) => window.__mock.emit('irl_display_state', s), { ...STATUS, ...state });
  const refusedLine = () =>
    page.evaluate(() => {
      const line = document.querySelector('.irl-code-refused');
      return line.hidden ? null : line.textContent.trim();
    });
  try {
    await answeredAll(page);
    for (const [state, badge, line, noServer] of [
      [{ on: true, open: true, code_refused: true }, "Refusé par le serveur d'overlays", CODE_REFUSED, false],
      [{ on: true, open: true, code_refused: false }, 'Affiché sur ton écran', null, false],
      [{ on: true, open: true, code_refused: true, overlay_stopped: true }, "Serveur d'overlays arrêté", null, true],
      [{ on: true, open: false, code_refused: true }, 'Éteint', null, false],
    ]) {
      // From a state whose badge differs, so that the badge awaited is this state's drawing.
      const [before, beforeBadge] =
        badge === 'Éteint'
          ? [{ on: true, open: true }, 'Affiché sur ton écran']
          : [{ on: false, open: false }, 'Éteint'];
      await emit(before);
      await until(page, (t) => document.querySelector('.irl-state').textContent === t, beforeBadge);
      await emit(state);
      await until(page, (t) => document.querySelector('.irl-state').textContent === t, badge);
      assert.equal(await refusedLine(), line, JSON.stringify(state));
      const on = await page.evaluate(() => document.querySelector('.irl-state').classList.contains('on'));
      assert.equal(on, badge === 'Affiché sur ton écran');
      assert.equal(await page.isVisible('.irl-no-server'), noServer);
      assert.equal(await page.isChecked(SWITCH), state.open);
    }
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// Switched on while another program holds the overlay server's port: the back end keeps it on
// and opens no window until the server serves. The page shows it on, waiting, with the server's
// reason; switched off from there, it asks off; once the window opens, it shows it shown.
const HELD =
  "Serveur d'overlays 127.0.0.1:17910 en attente : un autre programme occupe ce port. Ferme-le, ou lance Trovalen ZEZA avec un autre port (variable d'environnement TROVALEN_OVERLAY_PORT, par exemple 17911), puis recopie tes liens d'overlay.";
const WAITING = {
  ...STATUS,
  on: true,
  open: false,
  waiting_overlay: true,
  overlay_stopped: true,
  overlay_error: HELD,
};
test('switched on while the overlay server does not serve, the display waits and says why, then shows', async () => {
  const o = await openIrl({ irl_set_on: { hold: true } });
  const { page } = o;
  try {
    await answeredAll(page);
    await page.$eval(SWITCH, (n) => window.__layoutShifts.act(() => n.click()));
    await until(page, () => window.__mock.pending.has('irl_set_on'));
    assert.deepEqual(await calls(page, 'irl_set_on'), [{ on: true }]);
    const before = (await calls(page, 'irl_status')).length;
    await page.evaluate((s) => window.__mock.answer('irl_status', s), WAITING);
    await release(page, 'irl_set_on', WAITING);
    // Everything is read again after the answer: what those reads drew is what is checked.
    await until(page, (n) => window.__mock.calls.filter((c) => c.name === 'irl_status').length > n, before);
    await answeredAll(page);
    assert.deepEqual(await JSON.parse(await statusShows(page)), [
      true,
      "En attente du serveur d'overlays",
      false,
      null,
      true,
    ]);
    assert.equal(
      (await page.textContent('.irl-no-server')).trim(),
      `Le serveur d'overlays ne tourne pas encore : l'affichage IRL s'ouvrira sur ton écran dès qu'il tournera. ${HELD}`,
    );
    assert.equal(await page.evaluate(() => document.querySelector('.irl-state').classList.contains('on')), false);

    // The server serves: the back end opened the window, and says so.
    await page.evaluate((s) => window.__mock.emit('irl_display_state', s), { ...STATUS, on: true, open: true });
    await until(page, () => document.querySelector('.irl-state').textContent === 'Affiché sur ton écran');
    assert.deepEqual(await JSON.parse(await statusShows(page)), [true, 'Affiché sur ton écran', false, null, false]);

    // Waiting again, then switched off from there: the switch asks off.
    await page.evaluate((s) => window.__mock.emit('irl_display_state', s), WAITING);
    await until(page, () => document.querySelector('.irl-state').textContent === "En attente du serveur d'overlays");
    await page.$eval(SWITCH, (n) => window.__layoutShifts.act(() => n.click()));
    await until(page, () => window.__mock.calls.filter((c) => c.name === 'irl_set_on').length === 2);
    assert.deepEqual(await calls(page, 'irl_set_on'), [{ on: true }, { on: false }]);
    await release(page, 'irl_set_on', { ...STATUS, on: false, open: false });
    await answeredAll(page);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// The ▶ of a media row pressed on its icon or on its padding, with the row renamed (its item pushed
// again) between the press and the release or not: one click, which tests that row's item.
const PLAY = (id) => `.irl-row[data-item="${id}"] button[title="Tester"]`;
const renamed = (id, name) => [OTHER, { ...IRL, items: IRL.items.map((i) => (i.id === id ? { ...i, name } : i)) }];
test('the ▶ of a row pressed on its icon or its padding across a rename of its row tests that row once', async () => {
  const o = await openIrl();
  const { page } = o;
  try {
    let n = 0;
    for (const where of ['icon', 'padding']) {
      for (const push of [false, true]) {
        const what = `pressed on the ${where}${push ? ', its row renamed before the release' : ''}`;
        const before = (await calls(page, 'screens_test')).length;
        const at = await pressSpot(page, PLAY('44444444'), where);
        const name = `Son ${(n += 1)}`;
        await pressAcross(
          page,
          at,
          push &&
            (async () => {
              await page.evaluate(
                (l) => window.__mock.emitByTheStreamer('screens_changed', l),
                renamed('44444444', name),
              );
              await until(
                page,
                (t) => document.querySelector('.irl-row[data-item="44444444"] .irl-name').textContent === t,
                name,
              );
            }),
        );
        await until(page, (k) => window.__mock.calls.filter((c) => c.name === 'screens_test').length > k, before);
        await answeredAll(page);
        assert.deepEqual(
          (await calls(page, 'screens_test')).slice(before),
          [{ screen: IRL.id, item: '44444444' }],
          what,
        );
      }
    }
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// The keyboard on a row's ▶ while that row is renamed and the rows put in another order, and on
// the monitors' list while the monitor is changed elsewhere: each keeps the focus and works on.
test('a focused ▶ keeps the focus across a rename of its row, and the monitors’ list across a pushed state', async () => {
  const o = await openIrl();
  const { page } = o;
  try {
    await page.focus(PLAY('44444444'));
    await page.evaluate(() => (document.activeElement.__tagged = true));
    const [, screen] = renamed('44444444', 'Klaxon');
    // (Renamed and put in another order by the streamer elsewhere, the Screens page: their doing.)
    await page.evaluate(
      (l) => window.__mock.emitByTheStreamer('screens_changed', l),
      [OTHER, { ...screen, items: [...screen.items].reverse() }],
    );
    await until(page, () => document.querySelector('.irl-rows').firstElementChild.dataset.item === '55555555');
    await until(
      page,
      () => document.querySelector('.irl-row[data-item="44444444"] .irl-name').textContent === 'Klaxon',
    );
    assert.deepEqual(
      await page.evaluate(() => [document.activeElement.__tagged, document.activeElement.getAttribute('aria-label')]),
      [true, 'Tester Klaxon'],
    );
    await page.keyboard.press('Enter');
    await until(page, () => window.__mock.calls.some((c) => c.name === 'screens_test'));
    assert.deepEqual(await calls(page, 'screens_test'), [{ screen: IRL.id, item: '44444444' }]);

    const SELECT = 'select[aria-label="Écran de ton PC"]';
    await page.focus(SELECT);
    await page.$$eval(`${SELECT} option`, (n) => n.forEach((x) => (x.__tagged = true)));
    await page.evaluate((s) => window.__mock.emit('irl_display_state', s), { ...STATUS, monitor: 0 });
    await until(page, (s) => document.querySelector(s).value === '0', SELECT);
    assert.deepEqual(
      await page.$eval(SELECT, (n) => [document.activeElement === n, [...n.options].map((x) => x.__tagged === true)]),
      [true, [true, true]],
    );
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('sliders and the sticker count send the whole item, clamped', async () => {
  const o = await openIrl({ screens_update_item: { hold: true } });
  const { page } = o;
  // Waits for the next update, checks what it carries, and answers with the list that holds it.
  const nextUpdate = async (before) => {
    await until(page, (n) => window.__mock.calls.filter((c) => c.name === 'screens_update_item').length > n, before);
    const sent = await calls(page, 'screens_update_item');
    assert.equal(sent.length, before + 1);
    const last = sent[sent.length - 1];
    assert.equal(last.screen, IRL.id);
    assert.equal(last.item.trigger.kind, 'cadeaux', 'the item travels whole');
    return last.item;
  };
  const answerWith = async (changed) => {
    const list = [OTHER, { ...IRL, items: IRL.items.map((i) => (i.id === changed.id ? changed : i)) }];
    await until(page, () => window.__mock.pending.has('screens_update_item'));
    const answered = await page.evaluate(() => window.__mock.answered.screens_update_item || 0);
    await release(page, 'screens_update_item', list);
    await page.evaluate(() => window.__mock.pending.delete('screens_update_item'));
    // Taken by the page: the field already showed the value sent, so only the count tells.
    await until(page, (n) => (window.__mock.answered.screens_update_item || 0) > n, answered);
  };
  try {
    const cases = [
      // [value typed, stored, field shows]
      ['0', 1, '1'],
      ['500', 200, '200'],
      ['7.9', 7, '7'],
    ];
    const selector = '.irl-row[data-item="22222222"] input[aria-label="Stickers par cadeau"]';
    for (const [typed, stored, shows] of cases) {
      const before = (await calls(page, 'screens_update_item')).length;
      // Typed, then left: the field's change.
      await page.fill(selector, typed);
      await page.$eval(selector, (n) => n.blur());
      const sent = await nextUpdate(before);
      assert.equal(sent.id, '22222222');
      assert.equal(sent.display.copies, stored, typed);
      assert.equal(await page.inputValue(selector), shows, typed);
      await answerWith(sent);
      await until(page, ([s, v]) => document.querySelector(s).value === v, [selector, shows]);
    }
    // A slider: its value shows while dragged, and is stored on release.
    const size = '.irl-row[data-item="11111111"] input[aria-label="Taille"]';
    await page.evaluate((s) => {
      window.__layoutShifts?.acting?.();
      const n = document.querySelector(s);
      n.value = '85';
      n.dispatchEvent(new Event('input'));
    }, size);
    assert.equal(await page.textContent('.irl-row[data-item="11111111"] .irl-value'), '85 %');
    const before = (await calls(page, 'screens_update_item')).length;
    await page.evaluate((s) => {
      window.__layoutShifts?.acting?.();
      document.querySelector(s).dispatchEvent(new Event('change'));
    }, size);
    const sent = await nextUpdate(before);
    assert.equal(sent.display.size, 85);
    assert.equal(sent.name, XSS);
    await answerWith(sent);
  } finally {
    await o.close();
  }
});

// The sticker count typed into while the rows are drawn again: by the answer of the same sticker's
// « Durée collée » slider, by a pushed change of its size from elsewhere, and by a pushed list that
// puts its row elsewhere; typed with the caret inside, with the count selected, or reached by Tab
// (which selects it). The field stays the same element with its focus, text, caret and selection,
// nothing half-typed is sent, and Enter stores the whole count with what the redraw brought (not
// the item as it was before it).
const COUNT = '.irl-row[data-item="22222222"] input[aria-label="Stickers par cadeau"]';
const DURATION = '.irl-row[data-item="22222222"] input[aria-label="Durée collée"]';
const sticker = (display) => ({ ...IRL.items[1], display: { ...IRL.items[1].display, ...display } });
const REDRAWS = [
  {
    by: "the answer of the same sticker's slider",
    start: async (page) => {
      await page.$eval(DURATION, (n) => {
        n.value = '10';
        n.dispatchEvent(new Event('change'));
      });
      await until(page, () => window.__mock.pending.has('screens_update_item'));
    },
    redraw: async (page) => {
      const list = [OTHER, { ...IRL, items: IRL.items.map((i, k) => (k === 1 ? sticker({ duration_s: 10 }) : i)) }];
      await release(page, 'screens_update_item', list);
      await page.evaluate(() => window.__mock.pending.delete('screens_update_item'));
      await until(page, () => window.__mock.answered.screens_update_item === 1);
    },
    saves: 1,
    kept: { duration_s: 10 },
  },
  {
    by: 'a pushed change of its size',
    start: async () => {},
    redraw: async (page) => {
      await page.evaluate(
        (list) => window.__mock.emitByTheStreamer('screens_changed', list),
        [OTHER, { ...IRL, items: IRL.items.map((i, k) => (k === 1 ? sticker({ size: 60 }) : i)) }],
      );
      await until(
        page,
        () => document.querySelector('.irl-row[data-item="22222222"] .irl-value').textContent === '60 %',
      );
    },
    saves: 0,
    kept: { size: 60 },
  },
  {
    by: 'a pushed list that puts its row last',
    start: async () => {},
    redraw: async (page) => {
      await page.evaluate(
        (list) => window.__mock.emitByTheStreamer('screens_changed', list),
        [OTHER, { ...IRL, items: [...IRL.items.filter((_, k) => k !== 1), sticker({ volume: 20 })] }],
      );
      await until(page, () => document.querySelector('.irl-rows').lastElementChild.dataset.item === '22222222');
    },
    saves: 0,
    kept: { volume: 20 },
  },
];
const WAYS = [
  // The count's caret cannot be read: what the next keys make of it shows where it stands.
  { how: 'the caret inside', keys: ['Control+A', '2', 'Home'], more: '1', typed: '2' },
  { how: 'the count selected', keys: ['Control+A', '9', 'Control+A'], more: '12', typed: '9' },
  { how: 'the count reached by Tab', tab: true, keys: [], more: '12', typed: null },
];
for (const { by, start, redraw, saves, kept } of REDRAWS) {
  for (const { how, keys, more, typed, tab } of WAYS) {
    test(`the sticker count, ${how}, survives ${by}`, async () => {
      const o = await openIrl({ screens_update_item: { hold: true } });
      const { page } = o;
      await start(page);
      if (tab) {
        await page.focus(DURATION);
        await page.keyboard.press('Tab');
      } else await page.click(COUNT);
      for (const k of keys) await page.keyboard.press(k);
      await page.$eval(COUNT, (n) => (n.__tagged = true));
      await redraw(page);
      const seen = await page.evaluate((s) => {
        const n = document.querySelector(s);
        return {
          same: document.activeElement === n && n.__tagged === true,
          value: n.value,
          saves: window.__mock.calls.filter((c) => c.name === 'screens_update_item').length,
        };
      }, COUNT);
      assert.deepEqual(seen, { same: true, value: typed ?? '3', saves });
      await page.evaluate(() => (window.__mock.answers.screens_update_item = null));
      await page.keyboard.type(more);
      await page.keyboard.press('Enter');
      await until(page, (n) => window.__mock.calls.filter((c) => c.name === 'screens_update_item').length > n, saves);
      const sent = (await calls(page, 'screens_update_item')).pop().item;
      assert.deepEqual(sent.display, { ...IRL.items[1].display, ...kept, copies: 12 });
      assert.deepEqual(await o.check(), []);
      await o.close();
    });
  }
}

// The count stored by Enter, its own save answering with the item as the back end keeps it (another
// size meanwhile): the field is the same element, shows the stored count, and the next count
// stored sends the item as that answer left it.
test("the sticker count's own save answering keeps the field and the next save starts from the answer", async () => {
  const o = await openIrl({ screens_update_item: { hold: true } });
  const { page } = o;
  await page.click(COUNT);
  await page.keyboard.press('Control+A');
  await page.keyboard.type('7');
  await page.$eval(COUNT, (n) => (n.__tagged = true));
  await page.keyboard.press('Enter');
  await until(page, () => window.__mock.pending.has('screens_update_item'));
  // The save leaves the keyboard in the field.
  assert.equal(await page.evaluate((s) => document.activeElement === document.querySelector(s), COUNT), true);
  const list = [OTHER, { ...IRL, items: IRL.items.map((i, k) => (k === 1 ? sticker({ copies: 7, size: 60 }) : i)) }];
  await release(page, 'screens_update_item', list);
  await page.evaluate(() => window.__mock.pending.delete('screens_update_item'));
  await until(page, () => document.querySelector('.irl-row[data-item="22222222"] .irl-value').textContent === '60 %');
  assert.deepEqual(await page.$eval(COUNT, (n) => [n.__tagged === true, document.activeElement === n, n.value]), [
    true,
    true,
    '7',
  ]);
  await page.evaluate(() => (window.__mock.answers.screens_update_item = null));
  await page.keyboard.press('Control+A');
  await page.keyboard.type('12');
  await page.keyboard.press('Enter');
  await until(page, () => window.__mock.calls.filter((c) => c.name === 'screens_update_item').length === 2);
  const sent = (await calls(page, 'screens_update_item')).pop().item;
  assert.deepEqual(sent.display, { ...IRL.items[1].display, size: 60, copies: 12 });
  assert.deepEqual(await o.check(), []);
  await o.close();
});

// A slider moved with the arrow keys, each move stored: it keeps the keyboard through its save and
// the answer (held, or answered at once), so that each arrow moves it on from the stored value and
// each save carries the item as the last answer has it.
test('a slider moved by its arrow keys keeps the keyboard, and each arrow stores the next step', async () => {
  const o = await openIrl({ screens_update_item: { hold: true } });
  const { page } = o;
  const SIZE = '.irl-row[data-item="11111111"] input[aria-label="Taille"]';
  try {
    await page.focus(SIZE);
    const start = Number(await page.inputValue(SIZE));
    let item = IRL.items[0];
    for (const [n, key, answered] of [
      [1, 'ArrowRight', true],
      [2, 'ArrowRight', true],
      [3, 'ArrowLeft', false],
    ]) {
      const want = start + (n === 3 ? 1 : n);
      await page.keyboard.press(key);
      await until(page, (k) => window.__mock.calls.filter((c) => c.name === 'screens_update_item').length === k, n);
      const sent = (await calls(page, 'screens_update_item')).at(-1).item;
      assert.equal(sent.display.size, want, `${key} ${n}: the step stored`);
      assert.deepEqual(sent.display, { ...item.display, size: want }, `${key} ${n}: from the last answer`);
      assert.equal(
        await page.evaluate((s) => document.activeElement === document.querySelector(s), SIZE),
        true,
        `${key} ${n}: the keyboard kept while the save runs`,
      );
      if (!answered) continue;
      item = { ...sent, display: { ...sent.display, volume: 40 + n } };
      const answers = await page.evaluate(() => window.__mock.answered.screens_update_item || 0);
      await release(page, 'screens_update_item', [OTHER, { ...IRL, items: [item, ...IRL.items.slice(1)] }]);
      await page.evaluate(() => window.__mock.pending.delete('screens_update_item'));
      await until(page, (k) => (window.__mock.answered.screens_update_item || 0) > k, answers);
      assert.equal(await page.textContent('.irl-row[data-item="11111111"] .irl-value'), `${want} %`);
      assert.equal(
        await page.evaluate((s) => document.activeElement === document.querySelector(s), SIZE),
        true,
        `${key} ${n}: the keyboard kept once answered`,
      );
    }
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// A sticker's row that leaves while its count (typed in) or its « Taille » slider has the keyboard:
// deleted elsewhere, moved to another screen elsewhere, or with the whole list replaced. Nothing is
// sent for it, the keyboard is on the list of the IRL screen's media, the next keys change no row,
// and Tab goes on at the row after it (the new list's first).
const IRL_HELD = [
  { what: 'its count typed in', control: COUNT, typed: '9', keys: ['5', 'ArrowUp', 'Enter'] },
  {
    what: 'its « Taille » slider',
    control: '.irl-row[data-item="22222222"] input[aria-label="Taille"]',
    keys: ['ArrowRight', 'End', 'Enter'],
  },
];
// (Each list is the streamer's own change made elsewhere, the Screens page or another window: what
// it moves is their doing.)
const IRL_LEAVES = [
  {
    what: 'deleted elsewhere',
    list: () => [OTHER, { ...IRL, items: IRL.items.filter((_, k) => k !== 1) }],
    tab: '33333333',
  },
  {
    what: 'moved to another screen elsewhere',
    list: () => [
      { ...OTHER, items: [IRL.items[1]] },
      { ...IRL, items: IRL.items.filter((_, k) => k !== 1) },
    ],
    tab: '33333333',
  },
  {
    what: 'the whole list replaced',
    list: () => [OTHER, { ...IRL, items: [item('66666666', 'sticker'), item('77777777', 'video')] }],
    tab: '66666666',
  },
];
const rowsShown = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll('.irl-row')].map((r) => [
      r.dataset.item,
      ...[...r.querySelectorAll('input')].map((f) => f.value),
    ]),
  );
test('a row that leaves while its count or a slider has the keyboard: nothing sent, the keyboard on the list, the next keys change no row', async () => {
  const o = await openIrl();
  const { page } = o;
  try {
    for (const held of IRL_HELD) {
      for (const leave of IRL_LEAVES) {
        const what = `${held.what}, ${leave.what}`;
        await page.evaluate((list) => window.__mock.emitByTheStreamer('screens_changed', list), [OTHER, IRL]);
        await until(page, () => document.querySelectorAll('.irl-row').length === 5);
        await answeredAll(page);
        const before = (await calls(page, 'screens_update_item')).length;
        await page.focus(held.control);
        if (held.typed) {
          await page.keyboard.press('Control+A');
          await page.keyboard.type(held.typed);
        }
        await page.evaluate((list) => window.__mock.emitByTheStreamer('screens_changed', list), leave.list());
        await until(page, () => !document.querySelector('.irl-row[data-item="22222222"]'));
        assert.equal(
          await page.evaluate(() => document.activeElement.getAttribute('aria-label')),
          "Médias de l'écran IRL",
          `${what}: the keyboard on the list`,
        );
        const shown = await rowsShown(page);
        for (const key of held.keys) await page.keyboard.press(key);
        assert.deepEqual(await rowsShown(page), shown, `${what}: no row changed by the next keys`);
        await page.keyboard.press('Tab');
        assert.equal(
          await page.evaluate(() => document.activeElement.closest('.irl-row')?.dataset.item),
          leave.tab,
          `${what}: Tab goes on at the row after it`,
        );
        await answeredAll(page);
        assert.deepEqual((await calls(page, 'screens_update_item')).slice(before), [], `${what}: nothing sent`);
      }
    }
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('one status action at a time; failures are toasts and everything is read again', async () => {
  const o = await openIrl({
    irl_set_on: { hold: true },
    irl_wipe: { error: "L'écran « Affichage IRL » n'existe pas encore." },
  });
  const { page } = o;
  try {
    await page.evaluate(() => {
      window.__layoutShifts.acting();
      const s = document.querySelector('input[aria-label="Afficher par-dessus le jeu"]');
      s.click();
      s.click();
    });
    await until(page, () => window.__mock.pending.has('irl_set_on'));
    const reads = (await calls(page, 'irl_status')).length;
    await release(page, 'irl_set_on', { ...STATUS, on: true, open: true, screen_pages: 1 });
    await until(page, (n) => window.__mock.calls.filter((c) => c.name === 'irl_status').length > n, reads);
    assert.deepEqual(await calls(page, 'irl_set_on'), [{ on: true }], 'the second click was ignored');

    await page.click('button:has-text("Tout effacer")');
    await until(page, () => document.querySelector('.toast.error'));
    assert.ok((await toastTexts(page)).includes("L'écran « Affichage IRL » n'existe pas encore."));
    await until(page, (n) => window.__mock.calls.filter((c) => c.name === 'irl_monitors').length >= n, 3);

    await page.selectOption('select[aria-label="Écran de ton PC"]', '0');
    await until(page, () => window.__mock.calls.some((c) => c.name === 'irl_set_monitor'));
    assert.deepEqual(await calls(page, 'irl_set_monitor'), [{ monitor: 0 }]);
  } finally {
    await o.close();
  }
});

test('Tester while the display is off warns and still sends the test', async () => {
  const o = await openIrl();
  const { page } = o;
  try {
    await page.click('.irl-body button:has-text("Tester")');
    await until(page, () => document.querySelector('.toast.warning'));
    assert.ok((await toastTexts(page)).includes("L'affichage est éteint : allume-le pour voir le test sur ton écran."));
    await page.click('.irl-row[data-item="44444444"] button[title="Tester"]');
    await until(page, () => window.__mock.calls.filter((c) => c.name === 'screens_test').length === 2);
    assert.deepEqual(await calls(page, 'screens_test'), [
      { screen: IRL.id, item: null },
      { screen: IRL.id, item: '44444444' },
    ]);
  } finally {
    await o.close();
  }
});

// While the display waited for the server (another program on its port), « Tester » answered
// that the display was off although it was on, then the back end's « Aucune page n'affiche cet
// écran : … ajoute son lien dans TikTok ZEZA Studio / OBS », a link the same page says not to add.
// Without the server the test and each row's ▶ say why and send nothing.
const NO_SERVER_TESTS = [
  // [what, the state, the toast]
  [
    'waiting for the server',
    WAITING,
    "L'affichage IRL attend le serveur d'overlays : il s'ouvrira sur ton écran dès qu'il tournera, teste-le à ce moment-là.",
  ],
  [
    'open, the server stopped',
    { ...STATUS, on: true, open: true, overlay_stopped: true },
    "Le serveur d'overlays ne tourne pas : l'affichage IRL n'a rien à montrer sur ton écran.",
  ],
];
test('Tester without the overlay server says why and sends nothing', async () => {
  for (const [what, state, said] of NO_SERVER_TESTS) {
    const o = await openIrl({ irl_status: state });
    const { page } = o;
    try {
      await answeredAll(page);
      for (const button of ['.irl-body button:has-text("Tester")', PLAY('44444444')]) {
        const shown = (await page.evaluate(() => window.__toastsSeen.length)) + 1;
        await page.click(button);
        await until(page, (n) => window.__toastsSeen.length >= n, shown);
        assert.deepEqual(
          await page.evaluate(() => window.__toastsSeen.slice(-1)),
          [{ kind: 'warning', text: said }],
          `${what}: ${button}`,
        );
      }
      assert.deepEqual(await calls(page, 'screens_test'), [], what);
      assert.deepEqual(await o.check(), []);
    } finally {
      await o.close();
    }
  }
});

test('without an IRL screen, adding switches the display on, then the catalogue adds to it', async () => {
  const added = [OTHER, { ...IRL, items: [item('99999999', 'video', { name: 'Tomate' })] }];
  const o = await openIrl(
    {
      irl_status: { ...STATUS, screen_id: '' },
      irl_set_on: { ...STATUS, on: true, open: true },
      screens_add_irl: added,
    },
    0,
  );
  const { page } = o;
  try {
    await page.evaluate((s) => window.__mock.answer('irl_status', s), { ...STATUS, on: true, open: true });
    await page.click('button:has-text("Ajouter une animation IRL")');
    await page.waitForSelector('.modal .sc-irl-tile');
    assert.deepEqual(await calls(page, 'irl_set_on'), [{ on: true }]);
    const tabs = await page.$$eval('.modal [role="tab"]', (n) =>
      n.map((t) => [t.textContent, t.getAttribute('aria-selected')]),
    );
    assert.deepEqual(tabs, [
      [`${XSS} 2`, 'true'],
      ['Vide 0', 'false'],
    ]);
    assert.equal(await page.evaluate(() => window.__xss), undefined);
    const tiles = await page.$$eval('.modal .sc-irl-tile', (n) =>
      n.map((t) => [
        t.querySelector('.sc-irl-name').textContent,
        t.querySelector('img') ? t.querySelector('img').getAttribute('src').slice(0, 23) : 'film',
        t.querySelector('.hint') ? t.querySelector('.hint').textContent : '',
      ]),
    );
    // The preview that is not an inline WebP picture is not shown.
    assert.deepEqual(tiles, [
      [XSS, 'data:image/webp;base64,', '3 s'],
      ['Œuf', 'film', ''],
    ]);
    await page.click('.modal [data-anim="oeuf"] button');
    await until(page, () => document.querySelector('.toast.success'));
    assert.deepEqual(await calls(page, 'screens_add_irl'), [{ screen: IRL.id, anim: 'oeuf' }]);
    assert.ok(
      (await toastTexts(page)).includes(
        '« Œuf » ajoutée : règle son déclencheur (cadeau, follow…) dans la liste des médias.',
      ),
    );
    await page.click('.modal [role="tab"]:has-text("Vide")');
    assert.equal(
      await page.textContent('.modal .sc-irl-empty'),
      ' Bientôt de nouvelles animations dans cette catégorie.',
    );
    const lists = (await calls(page, 'screens_list')).length;
    await page.evaluate((l) => window.__mock.answer('screens_list', l), added);
    await page.click('.modal-footer button:has-text("Fermer")');
    await until(page, (n) => window.__mock.calls.filter((c) => c.name === 'screens_list').length > n, lists);
    await until(page, () => document.querySelectorAll('.irl-row').length === 1);
  } finally {
    await o.close();
  }
});

test('the catalogue keeps at most 16 MiB of previews from one answer', async () => {
  const o = await openIrl();
  const { page } = o;
  try {
    // Two previews of 9 MiB each: the first is shown, the second entry comes without one; a small
    // one after the budget ran out has none either.
    await page.evaluate((small) => {
      const big = `data:image/webp;base64,${'A'.repeat(9 * 1024 * 1024)}`;
      window.__mock.answer('irl_catalog', {
        categories: [{ id: 'gros', name: 'Gros' }],
        items: [
          { id: 'a', name: 'A', category: 'gros', preview: big },
          { id: 'b', name: 'B', category: 'gros', preview: big },
          { id: 'c', name: 'C', category: 'gros', preview: small },
        ],
      });
    }, WEBP);
    await page.click('button:has-text("Ajouter une animation IRL")');
    await page.waitForSelector('.modal .sc-irl-tile');
    const shown = await page.$$eval('.modal .sc-irl-tile', (n) => n.map((t) => !!t.querySelector('img')));
    assert.deepEqual(shown, [true, false, false]);
  } finally {
    await o.close();
  }
});

test('a catalogue that cannot be read is an error toast and opens nothing', async () => {
  const o = await openIrl({
    irl_catalog: { error: 'Animations IRL introuvables : dossier des ressources introuvable' },
  });
  const { page } = o;
  try {
    await page.click('button:has-text("Ajouter une animation IRL")');
    await until(page, () => document.querySelector('.toast.error'));
    assert.ok((await toastTexts(page)).includes('Animations IRL introuvables : dossier des ressources introuvable'));
    assert.equal(await page.$('.modal'), null);
  } finally {
    await o.close();
  }
});

test('the own-files button opens the Screens page on the IRL screen', async () => {
  const o = await openIrl({ screens_queue_view: null, overlay_check_links: null });
  const { page } = o;
  try {
    await page.click('button:has-text("Ajouter mes fichiers")');
    await until(page, () => document.querySelector('.sc-tab.active'));
    assert.equal(await page.textContent('.sc-tab.active .sc-tab-name'), 'Affichage IRL');
  } finally {
    await o.close();
  }
});

test("the Screens page's media card adds IRL animations and applies the last list", async () => {
  const added = [{ ...OTHER, items: [item('77777777', 'video', { name: 'Tomate' })] }, IRL];
  const o = await h.open('/index.html', {
    answers: { screens_list: [OTHER, IRL], irl_catalog: CATALOG, screens_add_irl: added, screens_queue_view: null },
  });
  const { page } = o;
  try {
    await page.click('.nav-item[data-page="ecrans"]');
    await until(page, () => document.querySelectorAll('.sc-tab').length === 2);
    const buttons = await page.$$eval('.sc-card .card-header .form-row button', (n) =>
      n.map((b) => [b.textContent.trim(), b.getAttribute('title')]),
    );
    assert.deepEqual(buttons[0], [
      'Ajouter une animation IRL',
      "Des animations prêtes, livrées avec l'app (projectiles…)",
    ]);
    assert.equal(buttons[1][0], 'Ajouter une animation TikTok');
    await page.click('.sc-card button:has-text("Ajouter une animation IRL")');
    await page.waitForSelector('.modal .sc-irl-tile');
    await page.click('.modal [data-anim="tomate"] button');
    await until(page, () => window.__mock.calls.some((c) => c.name === 'screens_add_irl'));
    assert.deepEqual(await calls(page, 'screens_add_irl'), [{ screen: OTHER.id, anim: 'tomate' }]);
    await until(page, () =>
      document.querySelector('.modal [data-anim="tomate"] button:not([disabled]):not([aria-disabled="true"])'),
    );
    await page.click('.modal-footer button:has-text("Fermer")');
    await until(page, () => document.querySelector('.sc-card h3').textContent === 'Médias (1)');
  } finally {
    await o.close();
  }
});
