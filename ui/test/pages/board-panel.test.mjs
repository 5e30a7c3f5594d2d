// The board panel in headless Chromium with the mock shell: a scene's board (its link and preview
// from the board key, the style and text settings saved once after a burst of changes, a card's
// text kept to three lines and 80 characters, a card picture picked from the file dialog and
// removed), and a screen's legend opened from the screens page; names and card texts that are
// markup show as text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withHarness, until, answeredAll } from './kit-page.mjs';
import { HELD_WORDS, serverStates } from './server-states.mjs';
import { pressSpot as spotOf } from './press-spot.mjs';
import { reach } from './reach.mjs';

let h;
withHarness((started) => (h = started));

const XSS = '<img src=x onerror="window.__xss=1">';
const status = () => ({
  addr: '127.0.0.1',
  port: 0,
  base_url: h.base,
  link_base_url: 'http://localtest.me:9/k/abc',
  link_blocked: false,
  error: null,
});
const SETTINGS = {
  key: '0a1b2c3d',
  title: 'Les déclencheurs',
  show_title: true,
  layout: 'carre',
  format: 'paysage',
  style: 'cartes-arrondies',
  gift_size: 64,
  text_size: 22,
  background: true,
  items: { r1: { text: XSS, hidden: false } },
};
const row = (rule, extra = {}) => ({
  rule,
  icon: 'gift',
  image: null,
  name: `Règle ${rule}`,
  coins: 1,
  text: '',
  default_text: 'Soin',
  hidden: false,
  side: 'auto',
  ...extra,
});
const VIEW = {
  scene: 's1',
  name: 'Scène',
  settings: SETTINGS,
  items: [row('r1', { actions: [{ label: 'Spawn', qty: 3, family: 'gene' }] }), row('r2', { name: XSS })],
};

const calls = (page, name) =>
  page.evaluate((n) => window.__mock.calls.filter((c) => c.name === n).map((c) => c.args), name);

async function mountPanel(options, answers) {
  const o = await h.open('/kit/kit.html', { answers: { overlay_check_links: status(), ...answers } });
  await until(o.page, () => window.kitReady === true);
  await o.page.evaluate((opts) => {
    window.panelClosed = 0;
    const panel = window.kit.createBoardPanel({ ...opts, onClose: () => (window.panelClosed += 1) });
    window.panel = panel;
    document.getElementById('main').appendChild(panel.element);
  }, options);
  return o;
}

// The panel took the server's state only from the links check (seconds offline): until it
// answered, and while another program held the port, its preview said « arrêté ». The state comes
// at once; nothing is said before it; the port held is named, with its coming back.
const PANEL_STATES = serverStates(() => ({ ...status(), link_base_url: '' }), {
  held: `Aperçu indisponible : ${HELD_WORDS}`,
  stopped: "Aperçu indisponible (serveur d'overlays arrêté).",
});
test('the preview says the server’s state at once, the links check answering late', async () => {
  for (const [what, answer, framed, words] of PANEL_STATES) {
    const o = await mountPanel(
      { id: 's1' },
      {
        scene_board: VIEW,
        get_overlay_status: answer ? answer() : { hold: true },
        overlay_check_links: { hold: 'every' },
      },
    );
    const { page } = o;
    const shows = () =>
      page.evaluate(() => ({
        frame: !!document.querySelector('.bp-preview .bp-frame'),
        words: document.querySelector('.bp-preview').textContent,
      }));
    try {
      await until(page, () => document.querySelectorAll('.bp-row').length === 2);
      // The page takes an answer in the turn it comes: once counted, what it drew is there.
      if (answer) await until(page, () => window.__mock.answered.get_overlay_status >= 1);
      assert.deepEqual(await shows(), { frame: framed, words }, what);
      await page.evaluate((s) => window.__mock.pending.get('overlay_check_links')(s), status());
      await until(page, () => window.__mock.answered.overlay_check_links >= 1);
      assert.deepEqual(await shows(), { frame: true, words: '' }, `${what}, then checked`);
      assert.deepEqual(await o.check(), []);
    } finally {
      await o.close();
    }
  }
});

test('a scene board: link, preview, settings saved once, texts kept as text, a card picture', async () => {
  const o = await mountPanel(
    { id: 's1' },
    { scene_board: VIEW, scene_board_save: VIEW, scene_board_set_image: VIEW, scene_board_clear_image: VIEW },
  );
  const { page } = o;
  try {
    await until(page, () => document.querySelectorAll('.bp-row').length === 2);
    assert.equal(await page.textContent('.bp-head h3'), ' Overlay de la scène');
    assert.equal(
      await page.inputValue('input[aria-label="Lien pour TikTok ZEZA Studio / OBS"]'),
      'http://localtest.me:9/k/abc/o/w/scene-0a1b2c3d',
    );
    assert.equal(await page.getAttribute('.bp-frame', 'src'), `${h.base}/o/w/scene-0a1b2c3d?apercu=1&fit=1`);
    await page.click('.bp-size');
    await until(
      page,
      (base) => document.querySelector('.bp-frame').src === `${base}/o/w/scene-0a1b2c3d?apercu=1`,
      h.base,
    );

    // The style gallery frames the preview; a pick from that frame sets the style, any other is ignored.
    await page.click('.bp-gallery-open');
    await until(page, () => document.querySelector('.modal iframe.bp-gallery'));
    assert.equal(
      await page.getAttribute('.modal iframe.bp-gallery', 'src'),
      `${h.base}/o/w/scene-0a1b2c3d?apercu=1&galerie=1`,
    );
    await page.evaluate(() => window.postMessage({ type: 'sb-style', id: 'neon' }, '*'));
    const gallery = await reach(page, 'galerie=1');
    await gallery.evaluate(() => window.parent.postMessage({ type: 'sb-style', id: 'inconnu' }, '*'));
    await gallery.evaluate(() => window.parent.postMessage({ type: 'sb-style', id: 'ardoise' }, '*'));
    await until(page, () => document.querySelector('select[data-field="style"]').value === 'ardoise');
    await until(page, () => window.__mock.calls.some((c) => c.name === 'scene_board_save'));
    assert.deepEqual(
      (await calls(page, 'scene_board_save')).map((c) => c.settings.style),
      ['ardoise'],
    );
    await page.click('.modal-footer button');
    await until(page, () => !document.querySelector('.modal'));

    // Markup in names and texts stays text.
    assert.equal(await page.inputValue('.bp-row[data-rule="r1"] textarea'), XSS);
    assert.equal(await page.textContent('.bp-row[data-rule="r2"] .bp-row-name'), `${XSS} · 1 pièce`);
    assert.equal(await page.textContent('.bp-row[data-rule="r1"] .bp-chip'), 'Spawn ×3');
    assert.equal(await page.evaluate(() => window.__xss), undefined);

    // A burst of changes (within the pause) is saved once, with every change in it. (Made by script
    // as the streamer would make them: the check of the page moving by itself is told so.)
    await page.evaluate(() => {
      window.__layoutShifts.acting();
      const style = document.querySelector('select[data-field="style"]');
      style.value = 'neon';
      style.dispatchEvent(new Event('change'));
      document.querySelector('.bp-segments button[data-value="ligne"]').click();
      const text = document.querySelector('.bp-row[data-rule="r2"] textarea');
      text.value = 'un\ndeux\ntrois\nquatre';
      text.dispatchEvent(new Event('input'));
    });
    await until(page, () => window.__mock.calls.filter((c) => c.name === 'scene_board_save').length >= 2);
    const saves = (await calls(page, 'scene_board_save')).slice(1);
    assert.equal(saves.length, 1);
    assert.equal(saves[0].id, 's1');
    assert.equal(saves[0].settings.style, 'neon');
    assert.equal(saves[0].settings.layout, 'ligne');
    assert.equal(saves[0].settings.items.r2.text, 'un\ndeux\ntrois');
    assert.equal(await page.inputValue('.bp-row[data-rule="r2"] textarea'), 'un\ndeux\ntrois');

    // Portrait turns a line board into the two columns; the preview, at the same address, takes
    // the portrait shape without loading again.
    await page.evaluate(() => (document.querySelector('.bp-preview .bp-frame').__kept = true));
    await page.click('.bp-segments button[data-value="portrait"]');
    await until(page, () => window.__mock.calls.filter((c) => c.name === 'scene_board_save').length === 3);
    assert.equal((await calls(page, 'scene_board_save'))[2].settings.layout, 'colonnes');
    assert.deepEqual(await page.$eval('.bp-preview .bp-frame', (f) => [f.classList.contains('portrait'), f.__kept]), [
      true,
      true,
    ]);

    // A card picture from the file dialog (in the case editor), then removed.
    await page.evaluate(() => window.__mock.answer('dialog:open', '/home/lea/photo.png'));
    const withImage = {
      ...VIEW,
      items: [row('r1', { custom: '/o/scene-image/0a1b2c3d/f-0123456789abcdef.png' }), VIEW.items[1]],
    };
    await page.evaluate((v) => window.__mock.answer('scene_board_set_image', v), withImage);
    await page.click('.bp-row[data-rule="r1"] .bp-case-open');
    await until(page, () => document.querySelector('.modal .bp-case-side .bp-image'));
    await page.click('.modal .bp-case-side .bp-image');
    await until(page, () => document.querySelector('.modal .bp-case-side .bp-clear'));
    assert.deepEqual((await calls(page, 'scene_board_set_image'))[0], {
      id: 's1',
      rule: 'r1',
      path: '/home/lea/photo.png',
    });
    assert.equal(await page.textContent('.bp-row[data-rule="r1"] .bp-marker'), 'Image');
    await page.click('.modal .bp-case-side .bp-clear');
    await until(page, () => !document.querySelector('.modal .bp-case-side .bp-clear'));
    assert.deepEqual((await calls(page, 'scene_board_clear_image'))[0], { id: 's1', rule: 'r1' });
    // « Retirer » gone with the picture, the keyboard is on its tools, never on « Choisir », which
    // the next Enter would press.
    assert.equal(await page.evaluate(() => document.activeElement.className), 'bp-row-tools');
    const opened = await page.evaluate(() => window.__mock.dialogs.length);
    await page.keyboard.press('Enter');
    await answeredAll(page);
    assert.equal(await page.evaluate(() => window.__mock.dialogs.length), opened, 'no file dialog opened again');
    await page.click('.modal-footer button');
    await until(page, () => !document.querySelector('.modal'));

    // In the side columns: a row put on the right goes last there; moving up swaps it with its neighbour.
    const lastSave = async (count) => {
      await until(page, (n) => window.__mock.calls.filter((c) => c.name === 'scene_board_save').length >= n, count);
      const all = await calls(page, 'scene_board_save');
      return all[all.length - 1].settings.items;
    };
    const before = (await calls(page, 'scene_board_save')).length;
    await page.click('.bp-row[data-rule="r2"] button[data-side="droite"]');
    let items = await lastSave(before + 1);
    assert.deepEqual([items.r2.side, items.r2.pos], ['droite', 0]);
    await page.click('.bp-row[data-rule="r1"] button[data-side="droite"]');
    items = await lastSave(before + 2);
    assert.deepEqual([items.r1.side, items.r1.pos], ['droite', 1]);
    assert.equal(
      await page.getAttribute('.bp-row[data-rule="r1"] button[data-side="droite"]', 'class'),
      'btn btn-sm btn-primary',
    );
    await page.click('.bp-row[data-rule="r1"] .bp-up');
    items = await lastSave(before + 3);
    assert.deepEqual([items.r1.pos, items.r2.pos], [0, 1]);
    await page.click('.bp-row[data-rule="r1"] button[data-side=""]');
    items = await lastSave(before + 4);
    assert.deepEqual([items.r1.side, items.r1.pos], ['', 0]);

    await page.click('.bp-close');
    assert.equal(await page.evaluate(() => window.panelClosed), 1);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('the case editor: drags from its frame, sizes, text place, a second gift; a row inside names its case', async () => {
  const inside = {
    ...VIEW,
    items: [
      row('r1', { gift2: { name: 'Rose', image: null } }),
      row('r2', { name: XSS, inside: 'r1' }),
      row('r3', { name: 'Éteint', disabled: true }),
    ],
  };
  const o = await mountPanel(
    { id: 's1' },
    {
      scene_board: VIEW,
      scene_board_save: VIEW,
      get_gifts: [
        { id: 5655, name: 'Rose', diamonds: 1, source: 'zeza' },
        { id: 8503, name: XSS, diamonds: 10, source: 'zeza' },
      ],
    },
  );
  const { page } = o;
  const saves = () => calls(page, 'scene_board_save');
  // The card of r1 in the last save, once that save holds `field` at `value` (absent for undefined).
  const saved = async (field, value) => {
    await until(
      page,
      ([f, v, absent]) => {
        const all = window.__mock.calls.filter((c) => c.name === 'scene_board_save');
        if (!all.length) return false;
        const r1 = all[all.length - 1].args.settings.items.r1 || {};
        return absent ? r1[f] === undefined : r1[f] === v;
      },
      [field, value ?? null, value === undefined],
    );
    const all = await saves();
    return all[all.length - 1].settings.items.r1;
  };
  try {
    await until(page, () => document.querySelectorAll('.bp-row').length === 2);
    await page.click('.bp-row[data-rule="r1"] .bp-case-open');
    await until(page, () => document.querySelector('.modal iframe.bp-case-frame'));
    assert.equal(await page.textContent('.modal-header h3'), 'Personnaliser la case « Règle r1 »');
    assert.equal(
      await page.getAttribute('.modal iframe.bp-case-frame', 'src'),
      `${h.base}/o/w/scene-0a1b2c3d?apercu=1&fit=1&case=r1`,
    );
    // The default gift size follows the board: a 64 px gift on 22 px text in a tile.
    assert.equal(await page.inputValue('.bp-case-side input[data-card="gift_scale"]'), '45');
    assert.equal(await page.isDisabled('.bp-case-side .bp-reset-gift'), true);

    // Drags from the case's frame are stored rounded and clamped; other cases and other frames are ignored.
    const frame = await reach(page, 'case=r1');
    await page.evaluate(() => window.postMessage({ type: 'sb-place', rule: 'r1', which: 'gift2', x: 5, y: 5 }, '*'));
    // (The streamer's drags in the frame, by script: the check of the page moving by itself is told
    // so, as it is of the clicks and the paste below.)
    await frame.evaluate(() =>
      window.__layoutShifts.act(() => {
        window.parent.postMessage({ type: 'sb-place', rule: 'r2', which: 'gift2', x: 1, y: 1 }, '*');
        window.parent.postMessage({ type: 'sb-place', rule: 'r1', x: 20.6, y: 140 }, '*');
        window.parent.postMessage({ type: 'sb-place', rule: 'r1', which: 'text', x: 'x', y: 10 }, '*');
      }),
    );
    let r1 = await saved('text_y', 10);
    assert.deepEqual([r1.gift_x, r1.gift_y, r1.text_x, r1.text_y], [21, 100, 50, 10]);
    assert.equal(r1.gift2_x, undefined);
    assert.equal(await page.isDisabled('.bp-case-side .bp-reset-gift'), false);

    // A text place clears the dragged text position; the reset puts the gift back.
    await page.evaluate(() =>
      window.__layoutShifts.act(() => {
        document.querySelector('.bp-case-side button[data-place="dessous"]').click();
        document.querySelector('.bp-case-side .bp-reset-gift').click();
      }),
    );
    r1 = await saved('text_pos', 'dessous');
    assert.equal(r1.text_pos, 'dessous');
    for (const gone of ['text_x', 'text_y', 'gift_x', 'gift_y', 'gift_scale']) assert.equal(r1[gone], undefined, gone);

    // A pasted text keeps three lines and 80 characters.
    await page.evaluate(() =>
      window.__layoutShifts.act(() => {
        const text = document.querySelector('.bp-case-side textarea');
        text.value = 'a\nb\nc\nd\ne';
        text.dispatchEvent(new Event('input'));
      }),
    );
    assert.equal((await saved('text', 'a\nb\nc')).text, 'a\nb\nc');

    // The second gift: the scene's own rows that can go there first (the switched-off one is not
    // offered), then every known gift; names stay text.
    await page.click('.bp-case-side .bp-gift2-choose');
    await until(page, () => document.querySelectorAll('.modal .gift-tile').length === 2);
    assert.deepEqual(await page.$$eval('.modal-header h3', (hs) => hs.map((x) => x.textContent)), [
      'Personnaliser la case « Règle r1 »',
      '2ᵉ cadeau sur la même case',
    ]);
    assert.deepEqual(
      await page.$$eval('.modal .bp-gift2-tile', (tiles) => tiles.map((t) => [t.dataset.rule, t.textContent])),
      [['r2', XSS]],
    );
    await page.click('.modal .gift-tile[data-id="8503"]');
    r1 = await saved('gift2', 'gift:8503');
    assert.equal(await page.evaluate(() => window.__xss), undefined);
    // The host's choice from the back end's new view: the marker and the size of the second gift.
    await page.evaluate((v) => window.__mock.answer('scene_board_save', v), inside);
    await page.click('.bp-case-side .bp-gift2-choose');
    await until(page, () => document.querySelector('.modal .bp-gift2-tile[data-rule="r2"]'));
    await page.click('.modal .bp-gift2-tile[data-rule="r2"]');
    r1 = await saved('gift2', 'r2');
    await until(page, () => document.querySelector('.bp-case-side input[data-card="gift2_scale"]'));
    assert.equal(await page.textContent('.bp-case-side .bp-gift2-now'), ' Rose');
    await page.click('.modal-footer button');
    await until(page, () => !document.querySelector('.modal'));

    // The row shown inside r1 names that case; its own case cannot be edited; the host shows its second gift.
    await until(page, () => document.querySelector('.bp-row[data-rule="r2"] .bp-inside'));
    assert.equal(
      await page.textContent('.bp-row[data-rule="r2"] .bp-inside'),
      'Affiché dans la case « Règle r1 » (2ᵉ cadeau).',
    );
    assert.equal(await page.isDisabled('.bp-row[data-rule="r2"] .bp-case-open'), true);
    assert.equal(await page.textContent('.bp-row[data-rule="r1"] .bp-marker-gift2'), '+ Rose');

    // Removing the second gift clears its place and size.
    await page.click('.bp-row[data-rule="r1"] .bp-case-open');
    await until(page, () => document.querySelector('.modal .bp-gift2-clear'));
    await page.click('.modal .bp-gift2-clear');
    r1 = await saved('gift2', '');
    assert.equal(r1.gift2_scale, undefined);
    await page.click('.modal-footer button');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('the WIN block: added with the scene name, its link and preview, then deleted after a confirmation', async () => {
  const win = { id: 'w0000001', kind: 'win', name: 'WIN — Scène', settings: {} };
  const o = await mountPanel(
    { id: 's1' },
    {
      scene_board: VIEW,
      scene_board_save: VIEW,
      overlays_list: [{ id: 'w0000009', kind: 'timer', name: 'Minuteur' }],
      overlays_create: win,
      overlays_delete: null,
    },
  );
  const { page } = o;
  try {
    await until(page, () => document.querySelector('.bp-win-add:not([disabled]):not([aria-disabled="true"])'));
    await page.click('.bp-win-add');
    await until(page, () => document.querySelector('.bp-win-frame'));
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('bp-win-tune')), true);
    assert.deepEqual((await calls(page, 'overlays_create'))[0], { kind: 'win', name: 'WIN — Scène', metric: null });
    await until(page, () => window.__mock.calls.some((c) => c.name === 'scene_board_save'));
    assert.equal((await calls(page, 'scene_board_save'))[0].settings.win_id, 'w0000001');
    assert.equal(await page.textContent('.bp-win-name'), ' WIN — Scène');
    assert.equal(
      await page.inputValue('input[aria-label="Lien du WIN pour TikTok ZEZA Studio / OBS"]'),
      'http://localtest.me:9/k/abc/o/w/w0000001',
    );
    assert.equal(await page.getAttribute('.bp-win-frame', 'src'), `${h.base}/o/w/w0000001?apercu=1`);
    // A portrait board gives the WIN preview a portrait shape, without reloading it.
    await page.evaluate(() => (document.querySelector('.bp-win-frame').__kept = true));
    await page.click('.bp-segments button[data-value="portrait"]');
    await until(page, () => document.querySelector('.bp-win-frame').classList.contains('portrait'));
    assert.equal(await page.evaluate(() => document.querySelector('.bp-win-frame').__kept), true);

    await page.click('.bp-win-delete');
    await until(page, () => document.querySelector('.modal .btn-danger'));
    assert.equal(await page.textContent('.modal-header h3'), 'Supprimer l’overlay WIN');
    await page.click('.modal .btn-danger');
    await until(page, () => document.querySelector('.bp-win-add'));
    // The keyboard, on the button that went with the WIN, is on the WIN's part: Enter adds nothing,
    // Tab reaches the button that adds a WIN again.
    assert.equal(await page.evaluate(() => document.activeElement.className), 'bp-win');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('bp-win-add')), true);
    assert.equal((await calls(page, 'overlays_create')).length, 1, 'no other WIN made');
    assert.deepEqual((await calls(page, 'overlays_delete'))[0], { id: 'w0000001' });
    await until(page, () =>
      window.__mock.calls.some((c) => c.name === 'scene_board_save' && c.args.settings.win_id === ''),
    );
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('a board key that is not one gives neither link nor preview; a failed save keeps the settings', async () => {
  const bad = { ...VIEW, settings: { ...SETTINGS, key: '0A1B2C3D' } };
  const o = await mountPanel({ id: 's1' }, { scene_board: bad, get_overlay_status: status() });
  const { page } = o;
  try {
    await until(page, () => document.querySelectorAll('.bp-row').length === 2);
    await until(page, () => window.__mock.answered.overlay_check_links >= 1);
    assert.equal(await page.inputValue('input[aria-label="Lien pour TikTok ZEZA Studio / OBS"]'), '');
    assert.equal(await page.isDisabled('.bp-link button'), true);
    // No frame; the server serves, so the preview's place does not say it stopped.
    assert.equal(await page.$$eval('.bp-preview .bp-frame', (n) => n.length), 0);
    assert.equal(await page.textContent('.bp-preview'), '');
    await page.evaluate(() => window.__mock.answer('scene_board_save', { error: 'Scène introuvable' }));
    await page.check('input[data-field="show_name"]');
    await until(page, () =>
      Array.from(document.querySelectorAll('.toast .toast-message')).some((n) => n.textContent === 'Scène introuvable'),
    );
    assert.equal(await page.isChecked('input[data-field="show_name"]'), true);
  } finally {
    await o.close();
  }
});

// A screen's media, as the screens list gives it.
const MEDIA = {
  id: '11111111',
  name: 'Intro.mp4',
  file: 'f-0123456789abcdef.mp4',
  kind: 'video',
  bytes: 10,
  enabled: true,
  trigger: { kind: 'follow' },
  display: {
    place: 'centre',
    x: 50,
    y: 50,
    size: 50,
    duration_s: 0,
    volume: 80,
    effect: 'fondu',
    repeat: false,
    repeat_max: 3,
  },
};

test('a screen legend from the screens page: its link, its layouts and its rows', async () => {
  const item = MEDIA;
  const legend = {
    scene: '0000000a',
    name: 'Écran',
    settings: { ...SETTINGS, key: 'ffff0000', layout: 'ligne', scroll: true, items: {} },
    items: [row('11111111', { icon: 'follow', name: 'Follow', coins: null, default_text: 'Intro' })],
  };
  const o = await h.open('/index.html', {
    answers: {
      screens_list: [{ id: '0000000a', name: 'Écran', simultaneous: false, gap_ms: 300, items: [item] }],
      overlay_check_links: status(),
      screens_queue_view: { screen: '0000000a', current: null, pending: [], total: 0, dropped: 0, pages: 0 },
      get_gifts: [],
      screen_legend: legend,
      screen_legend_save: legend,
    },
  });
  const { page } = o;
  try {
    await page.click('.nav-item[data-page="ecrans"]');
    await page.waitForSelector('.sc-legend');
    await page.click('.sc-legend');
    await until(page, () => document.querySelectorAll('.board-panel .bp-row').length === 1);
    assert.equal(await page.textContent('.bp-head h3'), " Légende de l'écran");
    assert.equal(
      await page.inputValue('.board-panel input[aria-label="Lien pour TikTok ZEZA Studio / OBS"]'),
      'http://localtest.me:9/k/abc/o/w/legende-0000000a',
    );
    assert.equal(await page.textContent('.bp-row .bp-row-name'), 'Follow → Intro');
    assert.equal(await page.$('.bp-row .bp-image'), null, 'a legend has no card pictures');
    await page.click('.bp-segments button[data-value="rotate"]');
    await until(page, () => window.__mock.calls.some((c) => c.name === 'screen_legend_save'));
    const saved = (await calls(page, 'screen_legend_save'))[0];
    assert.equal(saved.id, '0000000a');
    assert.equal(saved.settings.rotate, true);
    assert.equal(saved.settings.scroll, false);
    // The button closes it again.
    await page.click('.sc-legend');
    await until(page, () => !document.querySelector('.board-panel'));
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// A screen legend's card text typed into while its rows are drawn again: by the answer of a layout's
// save, and by a pushed change of the screens (the media renamed elsewhere). The rows show the
// new name while the text keeps its focus, text and caret, and what is typed next is stored whole.
const SCREEN = { id: '0000000a', name: 'Écran', simultaneous: false, gap_ms: 300, items: [MEDIA] };
const legendView = (shown) => ({
  scene: '0000000a',
  name: 'Écran',
  settings: { ...SETTINGS, key: 'ffff0000', layout: 'ligne', scroll: true, items: {} },
  items: [row('11111111', { icon: 'follow', name: 'Follow', coins: null, default_text: shown })],
});
const CARD_TEXT = '.bp-row[data-rule="11111111"] textarea';
const savedText = (page) =>
  page.evaluate(() => {
    const saves = window.__mock.calls.filter((c) => c.name === 'screen_legend_save');
    const last = saves.length ? saves[saves.length - 1].args.settings.items : null;
    return last && last['11111111'] ? last['11111111'].text : null;
  });
const LEGEND_REDRAWS = [
  {
    by: "the answer of a layout's save",
    answers: { screen_legend_save: { hold: true } },
    start: async (page) => {
      await page.click('.bp-segments button[data-value="rotate"]');
      await until(page, () => window.__mock.pending.has('screen_legend_save'));
    },
    redraw: (page) =>
      page.evaluate((view) => {
        window.__mock.answer('screen_legend_save', view);
        window.__mock.pending.get('screen_legend_save')(view);
        window.__mock.pending.delete('screen_legend_save');
      }, legendView('Intro 2')),
  },
  {
    by: 'a pushed change of the screens',
    answers: {},
    start: async () => {},
    redraw: async (page) => {
      // The text typed so far is saved first: the panel reads itself again only with no change pending.
      await until(page, () => {
        const saves = window.__mock.calls.filter((c) => c.name === 'screen_legend_save');
        const last = saves.length ? saves[saves.length - 1].args.settings.items['11111111'] : null;
        return !!last && last.text === 'ab' && window.__mock.answered.screen_legend_save === saves.length;
      });
      await page.evaluate(
        ([view, screen]) => {
          window.__mock.answer('screen_legend', view);
          return window.__mock.emitByTheStreamer('screens_changed', [screen]);
        },
        [legendView('Intro 2'), { ...SCREEN, items: [{ ...MEDIA, name: 'Intro 2.mp4' }] }],
      );
    },
  },
];
for (const { by, answers, start, redraw } of LEGEND_REDRAWS) {
  test(`a legend's card text being typed survives ${by}, the rows drawn anew`, async () => {
    const o = await h.open('/index.html', {
      answers: {
        screens_list: [SCREEN],
        overlay_check_links: status(),
        screens_queue_view: { screen: '0000000a', current: null, pending: [], total: 0, dropped: 0, pages: 0 },
        get_gifts: [],
        screen_legend: legendView('Intro'),
        screen_legend_save: legendView('Intro'),
        ...answers,
      },
    });
    const { page } = o;
    try {
      await page.click('.nav-item[data-page="ecrans"]');
      await page.waitForSelector('.sc-legend');
      await page.click('.sc-legend');
      await until(page, () => document.querySelector('.bp-row .bp-row-name')?.textContent === 'Follow → Intro');
      await start(page);
      await page.click(CARD_TEXT);
      await page.keyboard.type('ab');
      await page.keyboard.press('ArrowLeft');
      await page.evaluate((s) => (document.querySelector(s).__typedIn = true), CARD_TEXT);
      await redraw(page);
      await until(page, () => document.querySelector('.bp-row .bp-row-name')?.textContent === 'Follow → Intro 2');
      const seen = await page.evaluate((s) => {
        const n = document.querySelector(s);
        return {
          focused: document.activeElement === n,
          same: n.__typedIn === true,
          value: n.value,
          caret: n.selectionStart,
        };
      }, CARD_TEXT);
      assert.deepEqual(seen, { focused: true, same: true, value: 'ab', caret: 1 });
      await page.keyboard.type('c');
      await page.keyboard.press('Tab');
      await until(page, () => {
        const saves = window.__mock.calls.filter((c) => c.name === 'screen_legend_save');
        return saves.length && saves[saves.length - 1].args.settings.items['11111111']?.text === 'acb';
      });
      assert.equal(await savedText(page), 'acb');
      assert.deepEqual(await o.check(), []);
    } finally {
      await o.close();
    }
  });
}

// A card text left with Tab for its row's button while its save answers with the rows renamed and
// reordered elsewhere: the button stays the same element with the focus, and the rows show the new
// names in the new order.
test("a scene board's card text left with Tab: its row's button keeps the focus through the save's answer, the rows renamed and reordered", async () => {
  const o = await mountPanel({ id: 's1' }, { scene_board: VIEW, scene_board_save: { hold: true } });
  const { page } = o;
  try {
    await page.waitForSelector('.bp-row[data-rule="r1"] textarea');
    await page.click('.bp-row[data-rule="r1"] textarea');
    await page.keyboard.press('End');
    await page.keyboard.type('!');
    await page.keyboard.press('Tab');
    await until(page, () => window.__mock.pending.has('scene_board_save'));
    await page.evaluate(() => (document.activeElement.__tabbedTo = true));
    const renamed = { ...VIEW, items: [row('r2', { name: 'Deux' }), row('r1', { name: 'Un renommé' })] };
    const sent = await page.evaluate((view) => {
      const last = window.__mock.calls.filter((c) => c.name === 'scene_board_save').pop().args;
      window.__mock.pending.get('scene_board_save')(view);
      return last.settings.items.r1.text;
    }, renamed);
    assert.equal(sent, `${XSS}!`);
    await until(page, () => window.__mock.answered.scene_board_save === 1);
    const seen = await page.evaluate(() => {
      const button = document.querySelector('.bp-row[data-rule="r1"] .bp-case-open');
      return {
        focused: document.activeElement === button,
        same: button.__tabbedTo === true,
        names: [...document.querySelectorAll('.bp-row-name')].map((n) => n.textContent),
      };
    });
    assert.deepEqual(seen, { focused: true, same: true, names: ['Deux · 1 pièce', 'Un renommé · 1 pièce'] });
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('steps 3 to 5 of a scene board: tiles, cards per row, edge and columns, the picture block, the font', async () => {
  const withImage = {
    ...VIEW,
    items: [row('r1', { custom: '/o/scene-image/0a1b2c3d/f-0123456789abcdef.png' }), VIEW.items[1]],
  };
  const o = await mountPanel({ id: 's1' }, { scene_board: VIEW, scene_board_save: VIEW });
  const { page } = o;
  const saves = () => calls(page, 'scene_board_save');
  // Sets a control as the user would and waits for a save after it that stores `want` in `name`
  // (a save of an earlier change may land in between). The change is the streamer's act, told to
  // the check of the page moving by itself: what its save's answer brings is theirs too.
  const change = async (selector, value, event, name, want) => {
    const before = (await saves()).length;
    await page.$eval(
      selector,
      (n, [v, e]) =>
        window.__layoutShifts.act(() => {
          n.value = v;
          n.dispatchEvent(new Event(e, { bubbles: true }));
        }),
      [value, event],
    );
    await until(
      page,
      ([n, field, expected]) =>
        window.__mock.calls
          .filter((c) => c.name === 'scene_board_save')
          .slice(n)
          .some((c) => c.args.settings[field] === expected),
      [before, name, want],
    );
  };
  const labels = () =>
    page.$$eval('.bp-form .bp-field > span:first-child', (n) =>
      n.map((s) => s.firstChild.textContent.trim()).filter(Boolean),
    );
  try {
    await until(page, () => document.querySelectorAll('.bp-row').length === 2);
    // Tiles: the slider shows the tile, twice the stored gift size, and stores half of it.
    assert.deepEqual(await page.$eval('input[data-field="gift_size"]', (n) => [n.min, n.max, n.value]), [
      '60',
      '600',
      '128',
    ]);
    assert.match(await page.textContent('.bp-form'), /Taille des tuiles 128 px/);
    await change('input[data-field="gift_size"]', '301', 'input', 'gift_size', 151);
    assert.equal(
      await page.textContent('.bp-layout-help'),
      "Une tuile carrée par déclencheur : le cadeau en grand, l'action dessous.",
    );
    assert.match(await page.textContent('.bp-text-help'), /^La tuile s'agrandit avec le texte/);
    assert.match(await page.textContent('.bp-format-help'), /^Pour un live classique : source en 1706 × 960/);
    assert.equal(await page.$('select[data-field="gift_pos"]'), null, 'no row has a picture of its own');

    // Cards per row: a number, rounded and kept in 1–12.
    assert.equal(await page.getAttribute('input[data-field="per_row"]', 'type'), 'number');
    for (const [typed, stored] of [
      ['20', 12],
      ['0', 1],
      ['3.6', 4],
    ])
      await change('input[data-field="per_row"]', typed, 'change', 'per_row', stored);
    assert.equal(await page.inputValue('input[data-field="per_row"]'), '4');

    // Each layout offers its own controls.
    for (const [layout, shown, hidden] of [
      [
        'ecran',
        ['Cartes par ligne', 'Marge au bord', 'Taille des cadeaux'],
        ['Largeur des colonnes (0 = automatique)'],
      ],
      [
        'colonnes',
        ['Marge au bord', 'Largeur des colonnes (0 = automatique)'],
        ['Cartes par ligne', 'Éléments par ligne'],
      ],
      ['ligne', ['Éléments par ligne'], ['Marge au bord', 'Largeur des colonnes (0 = automatique)']],
    ]) {
      await page.click(`.bp-segments button[data-value="${layout}"]`);
      const now = await labels();
      for (const label of shown) assert.ok(now.includes(label), `${layout}: ${label} in ${now}`);
      for (const label of hidden) assert.ok(!now.includes(label), `${layout}: no ${label}`);
    }
    await page.click('.bp-segments button[data-value="colonnes"]');
    assert.equal(await page.getAttribute('input[data-field="edge_px"]', 'value'), '24');
    for (const [width, stored] of [
      ['50', 120],
      ['0', 0],
      ['450', 450],
    ])
      await change('input[data-field="col_w"]', width, 'input', 'col_w', stored);

    // The font: the style's own first, then the catalogue by group, each option in its font.
    const fonts = await page.$eval('select[data-field="font"]', (s) => ({
      value: s.value,
      first: [s.options[0].value, s.options[0].textContent],
      groups: Array.from(s.querySelectorAll('optgroup'), (g) => g.label).length,
      drawn: Array.from(s.querySelectorAll('optgroup option')).every((o) => o.style.fontFamily !== ''),
    }));
    assert.deepEqual(fonts.first, ['style', 'Police du style']);
    assert.equal(fonts.value, 'style');
    assert.ok(fonts.groups > 1 && fonts.drawn, JSON.stringify(fonts));

    // A row with a picture of its own, brought back by the font's save once every save before it
    // is answered, brings the logo block above the text's fields in sight.
    await page.check('input[data-field="show_name"]');
    await until(page, () => {
      const saves = window.__mock.calls.filter((c) => c.name === 'scene_board_save');
      return (
        saves.some((c) => c.args.settings.show_name === true) &&
        window.__mock.answered.scene_board_save === saves.length
      );
    });
    await page.evaluate((v) => window.__mock.answer('scene_board_save', v), withImage);
    await change('select[data-field="font"]', 'lobster', 'change', 'font', 'lobster');
    await until(page, () => document.querySelector('select[data-field="gift_pos"]'));
    assert.equal(
      await page.textContent('.bp-logo-help'),
      'Avec une image personnalisée, le cadeau devient un petit logo :',
    );
    assert.equal(await page.inputValue('select[data-field="gift_pos"]'), 'bas-droite');
    assert.equal(await page.inputValue('select[data-field="image_fit"]'), 'cover');
    await change('select[data-field="gift_pos"]', 'centre', 'change', 'gift_pos', 'centre');
    await change('select[data-field="image_fit"]', 'contain', 'change', 'image_fit', 'contain');
    // Without background its opacity is dimmed, and the frame can be kept.
    assert.equal(await page.$eval('input[data-field="bg_opacity"]', (n) => n.closest('.bp-dim') !== null), false);
    await page.click('input[data-field="background"]');
    await until(page, () => document.querySelector('input[data-field="keep_frame"]'));
    assert.equal(await page.$eval('input[data-field="bg_opacity"]', (n) => n.closest('.bp-dim') !== null), true);
    await page.check('input[data-field="badge_bg"]');
    await until(page, () =>
      window.__mock.calls.some((c) => c.name === 'scene_board_save' && c.args.settings.badge_bg === true),
    );
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('a legend keeps to the side of the screen it is given unless it scrolls', async () => {
  const legend = { ...VIEW, settings: { ...SETTINGS, layout: 'ligne', scroll: false, align: 'left' } };
  const o = await mountPanel({ id: '0000000a', legend: true }, { screen_legend: legend, screen_legend_save: legend });
  const { page } = o;
  try {
    await until(page, () => document.querySelector('.bp-segments button[data-value="right"]'));
    assert.equal(
      await page.textContent('.bp-layout-help'),
      'Une ligne par déclencheur : la photo du cadeau à gauche, le nom du média à côté.',
    );
    await page.click('.bp-segments button[data-value="right"]');
    await until(page, () => window.__mock.calls.some((c) => c.name === 'screen_legend_save'));
    assert.equal((await calls(page, 'screen_legend_save'))[0].settings.align, 'right');
    await page.click('.bp-segments button[data-value="scroll"]');
    await until(page, () => document.querySelector('input[data-field="scroll_speed"]'));
    assert.equal(await page.$('.bp-segments button[data-value="right"]'), null);
    assert.equal(
      await page.textContent('.bp-layout-help'),
      'Une seule ligne qui défile en boucle : la photo du cadeau puis le nom du média.',
    );
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('"Régler le WIN…" opens the WIN in the overlay editor; a saved one replaces the shown one, a cancelled one not', async () => {
  const win = { id: 'w0000001', kind: 'win', name: 'WIN — Scène', settings: {} };
  const renamed = { ...win, name: 'WIN — Renommé' };
  const o = await mountPanel(
    { id: 's1' },
    {
      scene_board: { ...VIEW, settings: { ...SETTINGS, win_id: 'w0000001' } },
      scene_board_save: VIEW,
      overlays_list: [win],
      overlays_update: renamed,
    },
  );
  const { page } = o;
  try {
    await until(page, () => document.querySelector('.bp-win-tune'));
    assert.equal(await page.textContent('.bp-win-name'), ' WIN — Scène');
    await page.click('.bp-win-tune');
    await page.waitForSelector('.ove-editor');
    assert.equal(await page.textContent('.modal-header h3'), 'Réglages · WIN — Scène');
    await page.click('.modal-footer .btn-ghost');
    await until(page, () => !document.querySelector('.ove-editor'));
    assert.equal(await page.textContent('.bp-win-name'), ' WIN — Scène');
    assert.deepEqual(await calls(page, 'overlays_update'), []);

    await page.click('.bp-win-tune');
    await page.waitForSelector('.ove-editor');
    await page.click('.modal-footer .btn-primary');
    await until(page, () => !document.querySelector('.ove-editor'));
    assert.equal((await calls(page, 'overlays_update'))[0].instance.id, 'w0000001');
    await until(page, () => document.querySelector('.bp-win-name').textContent === ' WIN — Renommé');
    assert.equal(
      await page.inputValue('input[aria-label="Lien du WIN pour TikTok ZEZA Studio / OBS"]'),
      'http://localtest.me:9/k/abc/o/w/w0000001',
    );
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// The rows are drawn again after each save: a gift's picture the application has not cached was
// asked again at each drawing. It is asked once, and its row shows the gift's icon.
test('a gift picture that does not load is asked once however often the rows are drawn', async () => {
  const view = { ...VIEW, items: [row('r1', { image: '/o/gift/5655' }), VIEW.items[1]] };
  const o = await mountPanel({ id: 's1' }, { scene_board: view, scene_board_save: view });
  const { page } = o;
  // Counted by the page itself (its resource timings), in step with what it drew.
  const asked = () =>
    page.evaluate(
      () => performance.getEntriesByType('resource').filter((e) => new URL(e.name).pathname === '/o/gift/5655').length,
    );
  // Every picture of the rows has had its answer, and the rows are drawn from the last answer.
  const settled = (saves) =>
    until(
      page,
      (n) =>
        (window.__mock.answered.scene_board_save || 0) === n &&
        document.querySelector('.bp-row[data-rule="r1"]') !== null &&
        [...document.querySelectorAll('.bp-row img')].every((img) => img.complete),
      saves,
    );
  try {
    await settled(0);
    assert.equal(await asked(), 1);
    for (const [saves, style] of [
      [1, 'neon'],
      [2, 'ardoise'],
      [3, 'cartes-arrondies'],
    ]) {
      await page.selectOption('select[data-field="style"]', style);
      await settled(saves);
      assert.equal(await asked(), 1, `drawing ${saves + 1}`);
      assert.equal(await page.$('.bp-row[data-rule="r1"] img'), null, `drawing ${saves + 1}`);
    }
    // The row shows the gift's icon in place of the picture.
    assert.notEqual(await page.$('.bp-row[data-rule="r1"] .bp-row-icon'), null);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// A row's buttons pressed, and while pressed the panel read again with its rows renamed (as the
// scene editor has it read on a pushed change) or nothing: released, each clicks once, acting on
// the row as last read.
test("a row's buttons pressed on their icon, text or padding click once on release, the rows read again between or not", async () => {
  const columns = (r1, r2) => ({
    ...VIEW,
    settings: {
      ...SETTINGS,
      layout: 'colonnes',
      items: {
        r1: { text: '', hidden: false, side: 'gauche', pos: r1 },
        r2: { text: '', hidden: false, side: 'gauche', pos: r2 },
      },
    },
  });
  const named = (n) => ({ ...VIEW, items: [row('r1', { name: `Un ${n}` }), row('r2', { name: `Deux ${n}` })] });
  const o = await mountPanel({ id: 's1' }, { scene_board: columns(0, 1), scene_board_save: named(0) });
  const { page } = o;
  const saves = async () => (await calls(page, 'scene_board_save')).length;
  // Which rule is first in the left column (the up button of the other one swaps them).
  let order = ['r1', 'r2'];
  const BUTTONS = [
    {
      what: '« Personnaliser la case… »',
      button: () => '.bp-row[data-rule="r1"] .bp-case-open',
      spots: ['text', 'padding'],
      check: async (n) => {
        await until(page, () => document.querySelector('.modal .bp-case-side'));
        const titles = await page.$$eval('.modal-header h3', (hs) => hs.map((x) => x.textContent));
        await page.click('.modal-footer button');
        await until(page, () => !document.querySelector('.modal'));
        assert.deepEqual(titles, [`Personnaliser la case « Un ${n} »`]);
      },
    },
    {
      what: 'the up arrow',
      button: () => `.bp-row[data-rule="${order[1]}"] .bp-up`,
      spots: ['icon', 'padding'],
      check: async (_, before) => {
        await until(page, (k) => window.__mock.calls.filter((c) => c.name === 'scene_board_save').length > k, before);
        await until(page, (k) => window.__mock.answered.scene_board_save === k + 1, before);
        const all = await calls(page, 'scene_board_save');
        assert.equal(all.length, before + 1);
        const items = all[before].settings.items;
        assert.deepEqual([items[order[1]].pos, items[order[0]].pos], [0, 1]);
        order = [order[1], order[0]];
      },
    },
  ];
  try {
    await until(page, () => document.querySelectorAll('.bp-row .bp-up').length === 2);
    let n = 0;
    for (const b of BUTTONS) {
      for (const where of b.spots) {
        for (const pushed of [false, true]) {
          n += 1;
          const what = `${b.what} pressed on its ${where}, ${pushed ? 'the rows read again' : 'nothing'} before the release`;
          // The rows as the back end names them now (a save answers with them).
          await page.evaluate((v) => {
            window.__mock.answer('scene_board', v);
            window.panel.refresh();
          }, named(n));
          await until(
            page,
            (t) => document.querySelector('.bp-row[data-rule="r1"] .bp-row-name').textContent === t,
            `Un ${n} · 1 pièce`,
          );
          const before = await saves();
          const at = await spotOf(page, b.button(), where);
          await page.mouse.move(at.x, at.y);
          await page.mouse.down();
          if (pushed) {
            await page.evaluate(
              (v) => {
                window.__mock.answer('scene_board', v);
                window.panel.refresh();
              },
              named(`${n}b`),
            );
            await until(
              page,
              (t) => document.querySelector('.bp-row[data-rule="r1"] .bp-row-name').textContent === t,
              `Un ${n}b · 1 pièce`,
            );
          }
          await page.mouse.up();
          await b.check(pushed ? `${n}b` : n, before);
          assert.equal(await page.$$eval('.modal', (m) => m.length), 0, `${what}: one click`);
        }
      }
    }
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// Parts the panel draws again from an answer or a push, with a control of theirs in use: the form
// (a save's answer bringing the logo block), the case editor (a drag from its frame) and the WIN
// block (the overlay server's stop pushed, its preview gone). The control keeps the
// focus, or, pressed across the drawing, clicks once when released, acting on the case as it is.
test('a control of the form, the WIN block or the case editor in use through a drawing of its part keeps the focus and clicks once', async () => {
  const win = { id: 'w0000001', kind: 'win', name: 'WIN — Scène', settings: {} };
  const view = { ...VIEW, settings: { ...SETTINGS, win_id: 'w0000001' } };
  const withImage = {
    ...view,
    items: [row('r1', { custom: '/o/scene-image/0a1b2c3d/f-0123456789abcdef.png' }), VIEW.items[1]],
  };
  const o = await mountPanel({ id: 's1' }, { scene_board: view, scene_board_save: view, overlays_list: [win] });
  const { page } = o;
  const mark = (selector) => page.$eval(selector, (n) => (n.__used = true));
  const kept = (selector) =>
    page.evaluate((s) => {
      const n = document.querySelector(s);
      return [document.activeElement === n, n.__used === true];
    }, selector);
  const saves = () => calls(page, 'scene_board_save');
  try {
    await until(
      page,
      () => document.querySelector('.bp-win-tune') && document.querySelectorAll('.bp-row').length === 2,
    );

    // The form: a switch focused while a save's answer brings the logo block.
    const name = 'input[data-field="show_name"]';
    await page.evaluate((v) => window.__mock.answer('scene_board_save', v), withImage);
    await page.check(name);
    await mark(name);
    await until(page, () => document.querySelector('select[data-field="gift_pos"]'));
    assert.deepEqual(await kept(name), [true, true], 'the switch');

    // The case editor: its text's reset pressed while a drag of the gift comes from the frame.
    await page.click('.bp-row[data-rule="r1"] .bp-case-open');
    await until(page, () => document.querySelector('.modal iframe.bp-case-frame'));
    const frame = await reach(page, 'case=r1');
    await frame.evaluate(() =>
      window.parent.postMessage({ type: 'sb-place', rule: 'r1', which: 'text', x: 30, y: 40 }, '*'),
    );
    await until(page, () => !document.querySelector('.bp-case-side .bp-reset-text').matches('[aria-disabled="true"]'));
    const reset = '.bp-case-side .bp-reset-text';
    const at = await spotOf(page, reset, 'text');
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    await frame.evaluate(() => window.parent.postMessage({ type: 'sb-place', rule: 'r1', x: 70, y: 20 }, '*'));
    await until(page, () => !document.querySelector('.bp-case-side .bp-reset-gift').matches('[aria-disabled="true"]'));
    await page.mouse.up();
    await until(page, () => document.querySelector('.bp-case-side .bp-reset-text').matches('[aria-disabled="true"]'));
    await until(page, () => {
      const all = window.__mock.calls.filter((c) => c.name === 'scene_board_save');
      const r1 = all.length ? all[all.length - 1].args.settings.items.r1 : {};
      return r1.gift_x === 70 && r1.text_x === undefined;
    });
    const r1 = (await saves()).at(-1).settings.items.r1;
    assert.deepEqual([r1.gift_x, r1.gift_y, r1.text_x, r1.text_y], [70, 20, undefined, undefined]);
    await page.click('.modal-footer button');
    await until(page, () => !document.querySelector('.modal'));
    // The WIN block: its button focused while the overlay server stops (its preview gives way).
    const tune = '.bp-win-tune';
    await page.focus(tune);
    await mark(tune);
    await page.evaluate((s) => window.__mock.emit('overlay_status', s), { ...status(), error: 'arrêté' });
    await until(
      page,
      () => !document.querySelector('.bp-win-frame') && document.querySelector('.bp-win-preview .hint'),
    );
    assert.deepEqual(await kept(tune), [true, true], 'the WIN’s button');

    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});
