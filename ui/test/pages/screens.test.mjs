// The Screens page in headless Chromium under the production policy, with a mock shell: the list
// and the selected screen, names as text, the link and the preview, the queue with its clear and
// remove buttons, media brought in from the multi-file dialog, item edits sent whole, and the
// list replaced by each answer and by the `screens_changed` event.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withHarness, until, menuChoose, answeredAll, ringShown, KEYS_AFTER_DELETION } from './kit-page.mjs';
import { HELD_WORDS, serverStates } from './server-states.mjs';
import { pressSpot as spotOf } from './press-spot.mjs';

let h;
withHarness((started) => (h = started));

const XSS = '<img src=x onerror="window.__xss=1">';
// A one-pixel PNG.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);
const display = {
  place: 'centre',
  x: 50,
  y: 50,
  size: 50,
  duration_s: 0,
  volume: 80,
  effect: 'fondu',
  repeat: false,
  repeat_max: 3,
};
const item = (id, kind, extra = {}) => ({
  id,
  name: `Média ${id}`,
  file: 'f-0123456789abcdef.png',
  kind,
  bytes: 2500000,
  duration_ms: 4200,
  enabled: true,
  trigger: { kind: 'manuel' },
  display: { ...display },
  ...extra,
});
const SCREENS = [
  { id: '0000000a', name: XSS, simultaneous: false, gap_ms: 300, items: [item('11111111', 'video')] },
  { id: '0000000b', name: 'Jeu', simultaneous: true, gap_ms: 1200, items: [] },
];
// The preview frames the harness's own origin, as the overlay server's address.
const status = () => ({
  addr: '127.0.0.1',
  port: 0,
  base_url: h.base,
  link_base_url: 'http://localtest.me:9/k/abc',
  link_blocked: false,
  error: null,
});
const entry = (id, name) => ({
  id,
  kind: 'image',
  name,
  trigger: { kind: 'likes', every: 10 },
  user: 'Lea',
  count: 3,
  part: 2,
});
const QUEUE = {
  screen: '0000000a',
  current: entry(0, 'Qui joue'),
  pending: [entry(7, 'Suivant')],
  total: 150,
  dropped: 2,
  pages: 0,
};

const calls = (page, name) =>
  page.evaluate((n) => window.__mock.calls.filter((c) => c.name === n).map((c) => c.args), name);
const toastTexts = (page) =>
  page.evaluate(() => Array.from(document.querySelectorAll('.toast .toast-message')).map((n) => n.textContent));

async function openPage(answers = {}, tabs = 2) {
  const o = await h.open('/index.html', {
    answers: {
      screens_list: SCREENS,
      get_overlay_status: status(),
      overlay_check_links: status(),
      screens_queue_view: QUEUE,
      get_gifts: [{ id: 5655, name: 'Rose' }],
      ...answers,
    },
  });
  await o.page.click('.nav-item[data-page="ecrans"]');
  await until(o.page, (n) => document.querySelectorAll('.sc-tab').length === n, tabs);
  inSightFirst(o.page);
  return o;
}

// The streamer brings a control into sight (the wheel) before using it. The browser library's own
// scroll to it, on a click or a focus, is no input, and the media cards it brings near are laid out
// at their own sizes a drawing later, moving the cards below them by a few pixels: on this page,
// each control a test acts on is first brought into sight as the streamer's scroll.
function inSightFirst(page) {
  const scroll = (n) => {
    if (n.getClientRects().length) window.__layoutShifts.act(() => n.scrollIntoViewIfNeeded(true));
  };
  for (const name of ['click', 'dblclick', 'focus', 'check', 'uncheck', 'hover', 'fill', 'press', 'type']) {
    const own = page[name].bind(page);
    page[name] = async (selector, ...rest) => {
      await page.locator(selector).first().evaluate(scroll);
      return own(selector, ...rest);
    };
  }
}

test('the screens, their link, preview and queue, with names as text', async () => {
  const o = await openPage();
  const { page } = o;
  try {
    const tabs = await page.$$eval('.sc-tab', (n) =>
      n.map((t) => [t.querySelector('.sc-tab-name').textContent, t.classList.contains('active')]),
    );
    assert.deepEqual(tabs, [
      [XSS, true],
      ['Jeu', false],
    ]);
    assert.equal(await page.evaluate(() => window.__xss), undefined);
    assert.equal(await page.inputValue('input[aria-label="Nom de l\'écran"]'), XSS);
    assert.equal(
      await page.inputValue('input[aria-label="Lien pour TikTok ZEZA Studio / OBS"]'),
      'http://localtest.me:9/k/abc/o/w/ecran-0000000a',
    );
    assert.equal(await page.getAttribute('.sc-frame', 'src'), `${h.base}/o/w/ecran-0000000a?apercu=1`);
    assert.equal(await page.textContent('.sc-item .hint'), '2,5 Mo · 4,2 s');

    await until(page, () => document.querySelectorAll('.sc-entry').length === 2);
    assert.equal(
      await page.textContent('.sc-queue-text'),
      "File d'attente : 150 en attente · 2 ignoré(s) (file pleine, 500 max) — l'écran n'est ouvert nulle part : la file reprendra quand sa source sera affichée.",
    );
    const entries = await page.$$eval('.sc-queue-list li', (n) => n.map((e) => e.textContent.trim()));
    assert.deepEqual(entries, [
      'En coursQui joue Tous les 10 likes Lea ×3 (2/3)',
      'Suivant Tous les 10 likes Lea ×3 (2/3)',
      '… et 149 autre(s)',
    ]);
    await page.click('button[aria-label="Retirer Suivant de la file"]');
    await until(page, () => window.__mock.calls.some((c) => c.name === 'screens_remove_queued'));
    assert.deepEqual((await calls(page, 'screens_remove_queued'))[0], { id: '0000000a', entry: 7 });
    await page.evaluate(() => window.__mock.answer('screens_clear_queue', 150));
    await page.click('text=Vider la file');
    await until(page, () =>
      Array.from(document.querySelectorAll('.toast .toast-message')).some(
        (n) => n.textContent === '150 retiré(s) de la file',
      ),
    );

    // The simultaneous screen has no queue and its pause is off.
    await page.click('.sc-tab[data-screen="0000000b"]');
    await until(page, () => document.querySelector('.sc-tab.active')?.dataset.screen === '0000000b');
    assert.equal(
      await page.textContent('.sc-queue-text'),
      "Médias simultanés : pas de file d'attente, tout s'affiche aussitôt.",
    );
    assert.equal(await page.isDisabled('input[aria-label="Pause entre deux médias (s)"]'), true);
    assert.equal(await page.inputValue('input[aria-label="Pause entre deux médias (s)"]'), '1.2');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// The page took the server's state only from the links check, which chooses the links' host and
// takes seconds offline (the host's name is looked up): until it answered the preview said
// « arrêté » while the server served. The state comes from get_overlay_status at once; before any
// status the page says nothing of the server; while another program holds its port it says so and
// that the preview comes back by itself. The check, answered late, only changes the links' host.
const SERVER_STATES = serverStates(() => ({ ...status(), link_base_url: '' }), {
  held: `Aperçu indisponible : ${HELD_WORDS}`,
  stopped: "Aperçu indisponible (serveur d'overlays arrêté).",
});
test('the preview says the server’s state at once, the links check answering late only choosing the host', async () => {
  for (const [what, answer, framed, words] of SERVER_STATES) {
    const o = await openPage({
      get_overlay_status: answer ? answer() : { hold: true },
      overlay_check_links: { hold: 'every' },
    });
    const { page } = o;
    const shows = () =>
      page.evaluate(() => ({
        frame: !!document.querySelector('.sc-preview .sc-frame'),
        words: document.querySelector('.sc-preview').textContent,
        link: document.querySelector('input[aria-label="Lien pour TikTok ZEZA Studio / OBS"]').value,
      }));
    try {
      // The page takes an answer in the turn it comes: once counted, what it drew is there.
      if (answer) await until(page, () => window.__mock.answered.get_overlay_status >= 1);
      await until(page, () => window.__mock.pending.has('overlay_check_links'));
      const link = framed ? `${h.base}/o/w/ecran-0000000a` : '';
      assert.deepEqual(await shows(), { frame: framed, words, link }, what);
      // The check answers late: the links take the chosen host, the server serving.
      await page.evaluate((s) => window.__mock.pending.get('overlay_check_links')(s), status());
      await until(page, () => window.__mock.answered.overlay_check_links >= 1);
      assert.deepEqual(
        await shows(),
        { frame: true, words: '', link: 'http://localtest.me:9/k/abc/o/w/ecran-0000000a' },
        `${what}, then checked`,
      );
      assert.deepEqual(await o.check(), []);
    } finally {
      await o.close();
    }
  }
});

test('media come from the multi-file dialog, refusals are told, and edits are sent whole', async () => {
  const added = [{ ...SCREENS[0], items: [...SCREENS[0].items, item('22222222', 'image')] }, SCREENS[1]];
  const o = await openPage({
    'dialog:open': ['/home/lea/a.png', '/home/lea/notes.txt'],
    screens_add_files: {
      screens: added,
      refused: ['notes.txt : format non pris en charge (PNG, JPG, WebP, GIF, MP4, WebM, MP3, WAV ou OGG)'],
    },
    screens_update_item: added,
  });
  const { page } = o;
  try {
    await page.click('text=Ajouter des médias…');
    await until(page, () => document.querySelectorAll('.sc-item').length === 2);
    assert.deepEqual(await calls(page, 'screens_add_files'), [
      { id: '0000000a', paths: ['/home/lea/a.png', '/home/lea/notes.txt'] },
    ]);
    await until(page, () =>
      Array.from(document.querySelectorAll('.toast .toast-message')).some((n) =>
        n.textContent.startsWith('Refusé : notes.txt'),
      ),
    );

    await page.selectOption('.sc-item[data-item="11111111"] select[aria-label="Déclencheur"]', 'likes');
    await page.fill('.sc-item[data-item="11111111"] input[aria-label="Volume"]', '250');
    await page.press('.sc-item[data-item="11111111"] input[aria-label="Volume"]', 'Tab');
    await until(page, () => window.__mock.calls.filter((c) => c.name === 'screens_update_item').length === 2);
    const [trigger, volume] = await calls(page, 'screens_update_item');
    assert.deepEqual(trigger.item.trigger, { kind: 'likes', every: 100 });
    assert.equal(trigger.screen, '0000000a');
    assert.equal(volume.item.display.volume, 100, 'the field keeps its range');
    assert.equal(volume.item.file, 'f-0123456789abcdef.png', 'the whole item goes');

    await page.click('.sc-item[data-item="22222222"] button[aria-label="Supprimer ce média"]');
    await until(page, () => window.__mock.calls.some((c) => c.name === 'screens_delete_item'));
    assert.deepEqual((await calls(page, 'screens_delete_item'))[0], { screen: '0000000a', item: '22222222' });
    // The deletion's answer comes before the event it causes, as from the back end.
    await until(page, () => window.__mock.answered.screens_delete_item === 1);

    // The event replaces the list (the deletion's own event: the streamer's doing).
    await page.evaluate(
      (list) => window.__mock.emitByTheStreamer('screens_changed', list),
      [{ ...SCREENS[1], name: 'Seul' }],
    );
    await until(page, () => document.querySelectorAll('.sc-tab').length === 1);
    assert.equal(await page.textContent('.sc-tab.active .sc-tab-name'), 'Seul');
    assert.equal(await page.isDisabled('button[title="Il faut garder au moins un écran"]'), true);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('a new screen is selected, and the menu renames through a prompt', async () => {
  const created = [...SCREENS, { id: '0000000c', name: 'Écran 3', simultaneous: false, gap_ms: 300, items: [] }];
  const o = await openPage({ screens_create: created, screens_rename: created });
  const { page } = o;
  try {
    await page.click('text=Nouvel écran');
    await until(page, () => document.querySelector('.sc-tab.active')?.dataset.screen === '0000000c');
    assert.deepEqual(await calls(page, 'screens_create'), [{ name: '' }]);
    await menuChoose(page, '.sc-tab[data-screen="0000000b"]', 'Renommer');
    await page.waitForSelector('.modal input');
    await page.fill('.modal input', '  Nouveau nom  ');
    await page.click('.modal button:has-text("Renommer")');
    await until(page, () => window.__mock.calls.some((c) => c.name === 'screens_rename'));
    assert.deepEqual((await calls(page, 'screens_rename'))[0], { id: '0000000b', name: 'Nouveau nom' });
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('the media menu renames, switches off and deletes; an arrival suggests donors by their nick', async () => {
  const DONORS = [
    { nick: 'Éloïse', avatar: 'https://p16-sign.tiktokcdn.com/a.webp', rank: 1 },
    { nick: XSS, avatar: 'https://evil.example.com/a.webp', rank: 2 },
    { nick: 'Elodie', avatar: null, rank: 3 },
    { nick: 'Bob', avatar: null, rank: 4 },
  ];
  const arrival = item('33333333', 'image', { trigger: { kind: 'arrivee' } });
  const list = [{ ...SCREENS[0], items: [SCREENS[0].items[0], arrival] }, SCREENS[1]];
  const o = await openPage({
    screens_list: list,
    screens_update_item: list,
    screens_delete_item: list,
    get_top_donors: DONORS,
  });
  const { page } = o;
  // The platform's picture host answered here.
  await page.route('https://p16-sign.tiktokcdn.com/**', (route) =>
    route.fulfill({ status: 200, contentType: 'image/png', body: PNG }),
  );
  const head = '.sc-item[data-item="11111111"] .sc-item-name b';
  // The card's menu opened where the card is, without scrolling to it (a scroll closes an open
  // menu, and the browser tells it a frame later), and the entry chosen.
  const menu = async (label) => {
    await page.evaluate((s) => {
      const r = document.querySelector(s).getBoundingClientRect();
      const at = { bubbles: true, cancelable: true, button: 2, clientX: r.left + 4, clientY: r.top + 4 };
      window.__layoutShifts?.acting?.();
      document.querySelector(s).dispatchEvent(new MouseEvent('contextmenu', at));
    }, head);
    await page.waitForSelector('.ctx-menu');
    const chosen = await page.evaluate((l) => {
      window.__layoutShifts.acting();
      const entry = [...document.querySelectorAll('.ctx-menu .ctx-item')].find(
        (n) => n.querySelector('.ctx-label').textContent === l,
      );
      if (entry) entry.click();
      return !!entry;
    }, label);
    assert.ok(chosen, `the menu has ${label}`);
  };
  try {
    await until(page, () => document.querySelectorAll('.sc-item').length === 2);
    await menu('Renommer');
    await page.waitForSelector('.modal input');
    assert.equal(await page.inputValue('.modal input'), 'Média 11111111');
    await page.fill('.modal input', '  Entrée  ');
    await page.click('.modal button:has-text("Renommer")');
    // The answer's list is taken before the next menu, which starts from it.
    await until(page, () => window.__mock.answered.screens_update_item === 1);
    await menu('Désactiver');
    await until(page, () => window.__mock.answered.screens_update_item === 2);
    const [renamed, off] = await calls(page, 'screens_update_item');
    assert.equal(renamed.item.name, 'Entrée');
    assert.equal(renamed.item.file, 'f-0123456789abcdef.png', 'the whole item goes');
    assert.equal(off.item.enabled, false);
    assert.equal(off.item.name, 'Média 11111111', 'each edit starts from the item as listed');
    await menu('Supprimer');
    await until(page, () => window.__mock.calls.some((c) => c.name === 'screens_delete_item'));
    assert.deepEqual((await calls(page, 'screens_delete_item'))[0], { screen: '0000000a', item: '11111111' });

    const pseudo = '.sc-item[data-item="33333333"] input[aria-label="Pseudo"]';
    await page.click(pseudo);
    await until(page, () => document.querySelectorAll('.sc-viewers li').length === 4);
    assert.deepEqual(await calls(page, 'get_top_donors'), [{ period: { kind: 'tout' }, n: 500 }]);
    await page.type(pseudo, '@ELO');
    await until(page, () => document.querySelectorAll('.sc-viewers li').length === 2);
    const shown = await page.$$eval('.sc-viewers li', (n) =>
      n.map((li) => [li.querySelector('.sc-viewer-nick').textContent, !!li.querySelector('img')]),
    );
    assert.deepEqual(shown, [
      ['Éloïse', true],
      ['Elodie', false],
    ]);
    await page.press(pseudo, 'ArrowDown');
    await page.press(pseudo, 'ArrowDown');
    // A push draws the media again (renamed elsewhere): the field stays the same element with
    // its text, the suggestions stay open, the same one marked.
    await page.evaluate(() => (document.activeElement.__typedIn = true));
    const pushed = [{ ...list[0], items: [list[0].items[0], { ...arrival, name: 'Arrivée renommée' }] }, list[1]];
    await page.evaluate((l) => window.__mock.emitByTheStreamer('screens_changed', l), pushed);
    await until(
      page,
      () => document.querySelector('.sc-item[data-item="33333333"] .sc-item-name b').textContent === 'Arrivée renommée',
    );
    assert.deepEqual(
      await page.evaluate((s) => [document.activeElement.__typedIn, document.querySelector(s).value], pseudo),
      [true, '@ELO'],
    );
    assert.deepEqual(await page.$$eval('.sc-viewers li', (n) => n.map((li) => li.getAttribute('aria-selected'))), [
      'false',
      'true',
    ]);
    await page.press(pseudo, 'Enter');
    await until(page, () => window.__mock.calls.filter((c) => c.name === 'screens_update_item').length === 3);
    assert.deepEqual((await calls(page, 'screens_update_item'))[2].item.trigger, { kind: 'arrivee', pseudo: 'Elodie' });

    // A nick given as markup stays text, and an avatar off the platform's hosts is not loaded.
    await page.click(pseudo);
    await page.fill(pseudo, 'onerror');
    await until(page, () => document.querySelectorAll('.sc-viewers li').length === 1);
    assert.equal(await page.textContent('.sc-viewers li .sc-viewer-nick'), XSS);
    assert.equal(await page.$$eval('.sc-viewers li img', (n) => n.length), 0);
    await page.press(pseudo, 'Escape');
    assert.equal(await page.isHidden('.sc-viewers'), true);
    assert.equal(await page.evaluate(() => window.__xss), undefined);
    assert.equal((await calls(page, 'get_top_donors')).length, 1, 'the donors are loaded once');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('the TikTok animation picker searches, previews only its own address and adds the chosen gift', async () => {
  const FX = {
    settings: { enabled: true, screen: null },
    gifts: [
      { id: 5655, name: 'Rose', diamonds: 1, image: null, effect_id: 9, enabled: true },
      { id: 7934, name: XSS, diamonds: 29999, image: null, effect_id: 12, enabled: true },
    ],
    message: null,
  };
  const o = await openPage({ gift_fx_list: { ...FX, gifts: [], message: 'Connecte-toi à ton live.' } });
  const { page } = o;
  const open = () => page.click('button:has-text("Ajouter une animation TikTok")');
  try {
    // With no animation known, the list's own message is told and nothing opens.
    await open();
    await until(page, () =>
      [...document.querySelectorAll('.toast .toast-message')].some((n) => n.textContent === 'Connecte-toi à ton live.'),
    );
    assert.equal(await page.$('.modal'), null);

    // A fresh list (the page's kept one had no gift): the picker opens with the search focused.
    await page.evaluate((fx) => window.__mock.answer('gift_fx_list', fx), FX);
    await page.evaluate(() => window.__mock.calls.splice(0));
    await o.page.click('.nav-item[data-page="ecrans"]');
    await until(page, () => window.__mock.calls.some((c) => c.name === 'gift_fx_list'));
    await until(page, () => document.querySelectorAll('.sc-tab').length === 2);
    await open();
    await page.waitForSelector('.modal .sc-fx-tile');
    assert.equal(await page.evaluate(() => document.activeElement.placeholder), 'Rechercher une animation…');
    const tiles = () => page.$$eval('.sc-fx-tile', (n) => n.map((t) => t.querySelector('.sc-fx-name').textContent));
    assert.deepEqual(await tiles(), ['Rose', XSS]);
    assert.equal(await page.evaluate(() => window.__xss), undefined, 'a gift name is text');
    assert.equal(await page.textContent('.sc-fx-tile .hint'), '1\u00a0pièce');
    await page.fill('.modal input[type="search"]', '7934');
    await until(page, () => document.querySelectorAll('.sc-fx-tile').length === 1);

    // A preview address that is not the animation page's shows nothing; the page's own is framed.
    await page.fill('.modal input[type="search"]', 'rose');
    await until(page, () => document.querySelectorAll('.sc-fx-tile').length === 1);
    await page.evaluate(() => window.__mock.answer('gift_fx_preview', { path: '//evil.example/o/fx?apercu=1' }));
    await page.click('.sc-fx-tile button[title="Voir l\'animation (sans son)"]');
    await until(page, () => window.__mock.calls.some((c) => c.name === 'gift_fx_preview'));
    await until(
      page,
      () => !document.querySelector('.sc-fx-tile button[disabled], .sc-fx-tile button[aria-disabled="true"]'),
    );
    assert.equal(await page.$('.sc-fx-frame'), null);
    assert.equal(await page.textContent('.sc-fx-preview'), '▶ pour voir une animation ici (sans son).');
    await page.evaluate(() => window.__mock.answer('gift_fx_preview', { path: '/o/fx?apercu=1&effet=9' }));
    await page.click('.sc-fx-tile button[title="Voir l\'animation (sans son)"]');
    await page.waitForSelector('.sc-fx-frame');
    assert.equal(await page.getAttribute('.sc-fx-frame', 'src'), `${h.base}/o/fx?apercu=1&effet=9`);
    assert.deepEqual((await calls(page, 'gift_fx_preview'))[0], { effectId: 9 });

    await page.evaluate((list) => window.__mock.answer('screens_add_effect', list), SCREENS);
    await page.click('.sc-fx-tile button:has-text("Choisir")');
    await until(page, () => window.__mock.calls.some((c) => c.name === 'screens_add_effect'));
    assert.deepEqual((await calls(page, 'screens_add_effect'))[0], { screen: '0000000a', effectId: 9, giftId: 5655 });
    await until(page, () =>
      [...document.querySelectorAll('.toast .toast-message')].some(
        (n) => n.textContent === 'Animation « Rose » ajoutée : elle se joue quand Rose est envoyé.',
      ),
    );
    assert.equal(await page.$('.modal'), null);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('choosing a trigger’s gift threw the page to its top and showed the gift twice: the place is kept, the gift shown once', async () => {
  // Enough media for the page to scroll; the last one is triggered by chosen gifts.
  const items = Array.from({ length: 8 }, (_, i) => item(`3333333${i}`, 'image'));
  items[7].trigger = { kind: 'cadeaux', gift_ids: [] };
  const before = [{ ...SCREENS[0], items }, SCREENS[1]];
  const chosen = structuredClone(before);
  chosen[0].items[7].trigger.gift_ids = [5655];
  const o = await openPage({ screens_list: before, screens_update_item: chosen });
  const { page } = o;
  const last = '.sc-item[data-item="33333337"]';
  try {
    await page.waitForSelector(`${last} .sc-chips`);
    assert.equal(await page.textContent(`${last} .sc-trigger > p.hint`), 'Aucun cadeau choisi');
    // (The streamer's scroll, given by script: the check of the page moving by itself is told so.)
    await page.$eval(last, (n) => window.__layoutShifts.act(() => n.scrollIntoView({ block: 'end' })));
    const top = await page.$eval('.main-content', (n) => n.scrollTop);
    assert.ok(top > 300, `the page scrolled (${top} px)`);
    const seenAt = () => page.$eval(last, (n) => Math.round(n.getBoundingClientRect().top));
    const at = await seenAt();
    await page.click(`${last} button:has-text("Choisir un cadeau")`);
    await page.waitForSelector('.modal .gift-tile');
    await page.click('.modal .gift-tile');
    await until(page, () => document.querySelector('.sc-item[data-item="33333337"] .sc-chip') !== null);
    assert.deepEqual((await calls(page, 'screens_update_item')).at(-1).item.trigger, {
      kind: 'cadeaux',
      gift_ids: [5655],
    });
    // The item stays where the reader was: still in sight at its place, the page not thrown back up
    // (before the fix it went from 2130 to 1364 px). The cards out of sight are laid out only once
    // shown, so the page's scroll offset follows their real heights as the browser keeps the content
    // in sight; and a preview above that finishes loading may move it by its own height: the item's
    // place on the screen is what is kept, not to the pixel (its own trigger grows by a line of
    // chips, and the focus given back to its button as the dialog closes may bring it into view).
    const now = await seenAt();
    assert.ok(Math.abs(now - at) <= 200, `seen at ${at} px from the top, now at ${now} px`);
    const inSight = await page.$eval(last, (n) => {
      const box = n.getBoundingClientRect();
      const view = document.querySelector('.main-content').getBoundingClientRect();
      return box.bottom > view.top && box.top < view.bottom;
    });
    assert.ok(inSight, 'the item is still in sight');
    const shown = await page.$eval(last, (n) => [
      [...n.querySelectorAll('.sc-chip')].map((c) => c.textContent),
      [...n.querySelectorAll('.sc-trigger > p.hint')].map((c) => c.textContent),
    ]);
    assert.deepEqual(shown, [['Rose'], []], 'the chip alone names the gift');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// Typing that no drawing loses. One screen with a media per trigger kind; each field of the head
// and of the media is typed in while another field's save answers (held until the field is half
// typed) and while the list is pushed, each drawing the page again. The field is the same element,
// with its text and caret, nothing half-typed was sent, and Enter or Tab sends it whole.
const TYPING = {
  id: '0000000t',
  name: 'Écran',
  simultaneous: false,
  gap_ms: 300,
  items: [
    item('c1', 'video', { trigger: { kind: 'commande', word: 'danse' } }),
    item('c2', 'video', { trigger: { kind: 'commande', word: 'saute' }, display: { ...display, size: 5 } }),
    item('p1', 'image', {
      trigger: { kind: 'cadeau_min', coins: 5 },
      display: { ...display, place: 'libre', x: 2, duration_s: 2 },
    }),
    item('l1', 'audio', { trigger: { kind: 'likes', every: 10 }, display: { ...display, volume: 8 } }),
    item('a1', 'image', { trigger: { kind: 'arrivee', pseudo: 'Lea' } }),
    item('s1', 'sticker', { display: { ...display, copies: 1 } }),
  ],
};
const TYPING_LIST = [TYPING, SCREENS[1]];
const withItem = (id, change) => [
  { ...TYPING, items: TYPING.items.map((i) => (i.id === id ? change(structuredClone(i)) : i)) },
  SCREENS[1],
];
const media = (id, label) => `.sc-item[data-key="${id}"] input[aria-label="${label}"]`;
// Each field: its selector, its first value, what is typed at its end before the answer, before
// the push and after, the key that ends the typing, the command that saves it and what it sends.
const FIELDS = [
  {
    field: 'input[aria-label="Nom de l\'écran"]',
    shown: 'Écran',
    typed: [' du', ' soir', ' 2'],
    commit: 'Enter',
    command: 'screens_rename',
    sent: (a) => a.name,
    whole: 'Écran du soir 2',
  },
  {
    field: 'input[aria-label="Pause entre deux médias (s)"]',
    shown: '0.3',
    typed: ['5', '', ''],
    commit: 'Tab',
    command: 'screens_set_gap',
    sent: (a) => a.gapMs,
    whole: 350,
  },
  {
    field: media('c2', 'Commande'),
    shown: '!saute',
    typed: ['r', 'i', 'e'],
    commit: 'Enter',
    command: 'screens_update_item',
    sent: (a) => a.item.trigger.word,
    whole: '!sauterie',
  },
  {
    field: media('p1', 'Pièces'),
    shown: '5',
    typed: ['0', '0', ''],
    commit: 'Tab',
    command: 'screens_update_item',
    sent: (a) => a.item.trigger.coins,
    whole: 500,
  },
  {
    field: media('l1', 'Likes'),
    shown: '10',
    typed: ['0', '', '0'],
    commit: 'Enter',
    command: 'screens_update_item',
    sent: (a) => a.item.trigger.every,
    whole: 1000,
  },
  {
    field: media('a1', 'Pseudo'),
    shown: 'Lea',
    typed: ['n', 'dr', 'e'],
    commit: 'Tab',
    command: 'screens_update_item',
    sent: (a) => a.item.trigger.pseudo,
    whole: 'Leandre',
  },
  {
    field: media('c2', 'Taille %'),
    shown: '5',
    typed: ['0', '', ''],
    commit: 'Enter',
    command: 'screens_update_item',
    sent: (a) => a.item.display.size,
    whole: 50,
  },
  {
    field: media('p1', 'Durée (s)'),
    shown: '2',
    typed: ['5', '', ''],
    commit: 'Tab',
    command: 'screens_update_item',
    sent: (a) => a.item.display.duration_s,
    whole: 25,
  },
  {
    field: media('p1', 'X %'),
    shown: '2',
    typed: ['', '5', ''],
    commit: 'Enter',
    command: 'screens_update_item',
    sent: (a) => a.item.display.x,
    whole: 25,
  },
  {
    field: media('l1', 'Volume'),
    shown: '8',
    typed: ['5', '', ''],
    commit: 'Tab',
    command: 'screens_update_item',
    sent: (a) => a.item.display.volume,
    whole: 85,
  },
  {
    field: media('s1', 'Quantité'),
    shown: '1',
    typed: ['2', '', ''],
    commit: 'Enter',
    command: 'screens_update_item',
    sent: (a) => a.item.display.copies,
    whole: 12,
  },
];

test('a field typed in while a save answers or the list is pushed keeps its focus, text and caret, and is sent whole', async () => {
  const held = { hold: true };
  const o = await openPage({
    screens_list: TYPING_LIST,
    screens_update_item: held,
    screens_rename: held,
    screens_set_gap: held,
    get_top_donors: [],
  });
  const { page } = o;
  // The focused field: the same element as when the typing began, its text and caret.
  const focused = () =>
    page.evaluate(() => {
      const f = document.activeElement;
      return { same: f.__typedIn === true, value: f.value, caret: f.type === 'number' ? null : f.selectionStart };
    });
  const sent = async (command) => (await calls(page, command)).length;
  const nameOf = (id) => page.evaluate((i) => document.querySelector(`.sc-item[data-key="${i}"] b`).textContent, id);
  try {
    await until(page, () => document.querySelectorAll('.sc-item').length === 6);
    let round = 0;
    for (const f of FIELDS) {
      round += 1;
      // The screen as listed, pushed again.
      await page.evaluate((l) => window.__mock.emitByTheStreamer('screens_changed', l), TYPING_LIST);
      await until(page, () => document.querySelector('.sc-item[data-key="s1"] b').textContent === 'Média s1');
      assert.equal(await page.inputValue(f.field), f.shown, f.field);
      const before = await sent(f.command);
      const other = f.field === media('c1', 'Commande') ? media('c2', 'Commande') : media('c1', 'Commande');
      const updates = await sent('screens_update_item');
      const answered = await page.evaluate(() => window.__mock.answered.screens_update_item || 0);

      // Another media's command is changed, then this field is clicked and typed in: the change's
      // answer comes meanwhile.
      await page.click(other);
      await page.press(other, 'End');
      await page.keyboard.type('x');
      await page.click(f.field);
      await page.press(f.field, 'End');
      await until(
        page,
        (n) => window.__mock.calls.filter((c) => c.name === 'screens_update_item').length === n + 1,
        updates,
      );
      let text = f.shown + f.typed[0];
      await page.keyboard.type(f.typed[0]);
      await page.evaluate(() => (document.activeElement.__typedIn = true));
      await page.evaluate(
        (l) => window.__mock.pending.get('screens_update_item')(l),
        withItem('c1', (i) => ({ ...i, trigger: { kind: 'commande', word: 'dansex' } })),
      );
      await until(page, (n) => window.__mock.answered.screens_update_item === n + 1, answered);
      const typedText = (t) => ({ same: true, value: t, caret: f.shown.match(/^\d/) ? null : t.length });
      assert.deepEqual(await focused(), typedText(text), `${f.field} after the answer`);
      assert.equal(await sent(f.command), before + (f.command === 'screens_update_item' ? 1 : 0), f.field);

      // The list is pushed (another media renamed elsewhere).
      text += f.typed[1];
      await page.keyboard.type(f.typed[1]);
      await page.evaluate(
        (l) => window.__mock.emitByTheStreamer('screens_changed', l),
        withItem('s1', (i) => ({ ...i, name: `Renommé ailleurs ${round}` })),
      );
      await until(
        page,
        (r) => document.querySelector('.sc-item[data-key="s1"] b').textContent.endsWith(` ${r}`),
        round,
      );
      assert.equal(await nameOf('s1'), `Renommé ailleurs ${round}`);
      assert.deepEqual(await focused(), typedText(text), `${f.field} after the push`);
      assert.equal(await sent(f.command), before + (f.command === 'screens_update_item' ? 1 : 0), f.field);

      text += f.typed[2];
      await page.keyboard.type(f.typed[2]);
      await page.keyboard.press(f.commit);
      const n = before + (f.command === 'screens_update_item' ? 2 : 1);
      await until(page, ([c, k]) => window.__mock.calls.filter((x) => x.name === c).length === k, [f.command, n]);
      const last = (await calls(page, f.command))[n - 1];
      assert.equal(f.sent(last), f.whole, `${f.field}: ${f.commit} sends the whole value`);
      const landed = await page.evaluate((c) => window.__mock.answered[c] || 0, f.command);
      await page.evaluate((c) => window.__mock.pending.get(c)(null), f.command);
      await until(page, ([c, k]) => window.__mock.answered[c] === k, [f.command, landed + 1]);
      assert.equal(await sent(f.command), n, `${f.field}: sent once`);
    }
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// Each kind of field of the page × what draws it again while it is used: its own save answering,
// another field's save answering, a change pushed, its media moved in the list, its media (or
// screen) deleted elsewhere. The field stays the same element with its caret or selection, so that
// what is typed next lands where the streamer put it; nothing half-typed is sent, Enter or Tab
// sends the whole value, and a field whose media went saves nothing: the keyboard goes to the same
// control of the media now in its place (`next`: that media and field), else to the list.
const TABLE = {
  id: '0000000f',
  name: 'Table',
  simultaneous: false,
  gap_ms: 300,
  items: [
    item('k1', 'video', { trigger: { kind: 'commande', word: 'danse' } }),
    item('k2', 'image', {
      trigger: { kind: 'cadeau_min', coins: 5 },
      display: { ...display, place: 'libre', x: 2, y: 50, size: 5 },
    }),
    item('k3', 'audio', { trigger: { kind: 'likes', every: 10 } }),
    item('k4', 'video'),
  ],
};
const tableList = (change = (s) => s) => [change(structuredClone(TABLE)), SCREENS[1]];
const withTableItem = (id, change) =>
  tableList((s) => ({ ...s, items: s.items.map((i) => (i.id === id ? change(i) : i)) }));
const NAME = 'input[aria-label="Nom de l\'écran"]';
const tableMedia = (id, label) => `.sc-item[data-key="${id}"] [aria-label="${label}"]`;
// The streamer brings a control into sight (the wheel) before using it: the browser library's own
// scroll to it, on a click or a focus, is no input, and the media cards it brings near are laid out
// at their own sizes a drawing later, moving the cards below them by a few pixels. So the scroll is
// given as the streamer's (see harness.mjs).
const reach = (page, selector) => page.locator(selector).scrollIntoViewIfNeeded();
const replaceWith = async (page, selector, text, key) => {
  await reach(page, selector);
  await page.click(selector);
  await page.keyboard.press('Control+A');
  await page.keyboard.type(text);
  await page.keyboard.press(key);
};
const TABLE_FIELDS = [
  {
    kind: 'text, the caret inside',
    field: tableMedia('k1', 'Commande'),
    item: 'k1',
    command: 'screens_update_item',
    first: (page) => replaceWith(page, tableMedia('k1', 'Commande'), '!sauter', 'Enter'),
    stored: withTableItem('k1', (i) => ({ ...i, trigger: { kind: 'commande', word: 'sauter' } })),
    setup: async (page) => {
      await page.keyboard.press('End');
      await page.keyboard.press('ArrowLeft');
      await page.keyboard.press('ArrowLeft');
      await page.keyboard.type('X');
    },
    held: { value: '!sautXer', selection: [6, 6] },
    next: 'sc-items',
    then: 'Y',
    commit: 'Enter',
    sent: (a) => a.item.trigger.word,
    whole: '!sautXYer',
  },
  {
    kind: 'text, all selected by Ctrl+A',
    field: NAME,
    command: 'screens_rename',
    first: (page) => replaceWith(page, NAME, 'Table du soir', 'Enter'),
    stored: tableList((s) => ({ ...s, name: 'Table du soir' })),
    setup: (page) => page.keyboard.press('Control+A'),
    held: { value: 'Table du soir', selection: [0, 13] },
    // Its screen gone: the keyboard on the list of screens.
    next: 'sc-tabs',
    then: 'Scène',
    commit: 'Tab',
    sent: (a) => a.name,
    whole: 'Scène',
  },
  {
    kind: 'number, the caret after its first digit',
    field: tableMedia('k2', 'Pièces'),
    item: 'k2',
    command: 'screens_update_item',
    first: (page) => replaceWith(page, tableMedia('k2', 'Pièces'), '100', 'Enter'),
    stored: withTableItem('k2', (i) => ({ ...i, trigger: { kind: 'cadeau_min', coins: 100 } })),
    setup: async (page) => {
      await page.keyboard.press('End');
      await page.keyboard.press('ArrowLeft');
      await page.keyboard.press('ArrowLeft');
    },
    held: { value: '100', selection: null },
    next: 'sc-items',
    then: '5',
    commit: 'Tab',
    sent: (a) => a.item.trigger.coins,
    whole: 1500,
  },
  {
    kind: 'number, all selected by Ctrl+A',
    field: tableMedia('k3', 'Likes'),
    item: 'k3',
    command: 'screens_update_item',
    first: (page) => replaceWith(page, tableMedia('k3', 'Likes'), '7', 'Enter'),
    stored: withTableItem('k3', (i) => ({ ...i, trigger: { kind: 'likes', every: 7 } })),
    setup: (page) => page.keyboard.press('Control+A'),
    held: { value: '7', selection: null },
    next: 'sc-items',
    then: '123',
    commit: 'Enter',
    sent: (a) => a.item.trigger.every,
    whole: 123,
  },
  {
    kind: 'number, selected by a double-click',
    field: tableMedia('k2', 'Taille %'),
    item: 'k2',
    command: 'screens_update_item',
    first: (page) => replaceWith(page, tableMedia('k2', 'Taille %'), '50', 'Enter'),
    stored: withTableItem('k2', (i) => ({ ...i, display: { ...i.display, size: 50 } })),
    // On the digits (past them, a double-click selects nothing).
    setup: async (page) => {
      await reach(page, tableMedia('k2', 'Taille %'));
      await page.dblclick(tableMedia('k2', 'Taille %'), { position: { x: 8, y: 8 } });
    },
    held: { value: '50', selection: null },
    next: 'sc-items',
    then: '70',
    commit: 'Enter',
    sent: (a) => a.item.display.size,
    whole: 70,
  },
  {
    kind: 'number, entered by Tab from the one before',
    field: tableMedia('k2', 'Y %'),
    item: 'k2',
    command: 'screens_update_item',
    first: (page) => replaceWith(page, tableMedia('k2', 'X %'), '31', 'Tab'),
    stored: withTableItem('k2', (i) => ({ ...i, display: { ...i.display, x: 31 } })),
    setup: async () => {},
    held: { value: '50', selection: null },
    next: 'sc-items',
    then: '54',
    commit: 'Enter',
    sent: (a) => [a.item.display.x, a.item.display.y],
    whole: [31, 54],
  },
  {
    kind: 'a list',
    field: tableMedia('k1', 'Effet'),
    item: 'k1',
    command: 'screens_update_item',
    first: async (page) => {
      await reach(page, tableMedia('k1', 'Effet'));
      await page.focus(tableMedia('k1', 'Effet'));
      await page.selectOption(tableMedia('k1', 'Effet'), 'pop');
    },
    stored: withTableItem('k1', (i) => ({ ...i, display: { ...i.display, effect: 'pop' } })),
    setup: async () => {},
    held: { value: 'pop', selection: null },
    next: 'sc-items',
    then: '',
    commit: 'ArrowDown',
    sent: (a) => a.item.display.effect,
    whole: 'glissement',
  },
];
const SITUATIONS = [
  'its own save answering',
  "another field's save answering",
  'a change pushed',
  'its media moved',
  'its media deleted elsewhere',
];

test('each kind of field keeps its element, caret and selection through every drawing, and is stored whole', async () => {
  const held = { hold: true };
  const o = await openPage({
    screens_list: tableList(),
    screens_update_item: held,
    screens_rename: held,
    get_top_donors: [],
  });
  const { page } = o;
  const count = async (command) => (await calls(page, command)).length;
  const answered = (command) => page.evaluate((c) => window.__mock.answered[c] || 0, command);
  // Answers the held `command` with `list`, and waits until the page has that answer.
  const release = async (command, list) => {
    const before = await answered(command);
    await page.evaluate(([c, l]) => window.__mock.pending.get(c)(l), [command, list]);
    await until(page, ([c, n]) => window.__mock.answered[c] === n, [command, before + 1]);
  };
  const sentOnce = async (command, n, what) => {
    await until(page, ([c, k]) => window.__mock.calls.filter((x) => x.name === c).length === k, [command, n]).catch(
      (e) => assert.fail(`${what}: ${command} not sent (${e.message})`),
    );
    return (await calls(page, command))[n - 1];
  };
  const nameOf = (id) => `.sc-item[data-key="${id}"] .sc-item-name b`;
  // The focused control: a media's field by its media and label, else the part holding the focus.
  const keyboardAt = () =>
    page.evaluate(() => {
      const n = document.activeElement;
      const card = n.closest('.sc-item');
      return card ? `${card.dataset.key} ${n.getAttribute('aria-label')}` : n.className;
    });
  try {
    for (const f of TABLE_FIELDS) {
      for (const situation of SITUATIONS) {
        const what = `${f.kind}, ${situation}`;
        // The screen as listed, chosen in the tabs. (Each list pushed is the streamer's own change made
        // elsewhere, another window: what it moves is their doing.)
        await page.evaluate((l) => window.__mock.emitByTheStreamer('screens_changed', l), tableList());
        await reach(page, '.sc-tab[data-screen="0000000f"]');
        await page.click('.sc-tab[data-screen="0000000f"]');
        await until(
          page,
          ([n, s]) =>
            document.querySelector(n)?.textContent === 'Média k4' &&
            document.querySelector(s).value === 'Table' &&
            document.querySelectorAll('.sc-item')[0].dataset.key === 'k1',
          [nameOf('k4'), NAME],
        );
        const base = await count(f.command);
        const other = f.field === NAME ? tableMedia('k1', 'Commande') : NAME;
        const otherCommand = f.field === NAME ? 'screens_update_item' : 'screens_rename';
        const otherBase = await count(otherCommand);
        if (situation === "another field's save answering") {
          await reach(page, other);
          await page.click(other);
          await page.press(other, 'End');
          await page.keyboard.type('x');
        }
        await f.first(page);
        await sentOnce(f.command, base + 1, what);
        if (situation !== 'its own save answering') await release(f.command, f.stored);
        await f.setup(page);
        await page.evaluate(() => (document.activeElement.__used = true));

        let gone = null;
        if (situation === 'its own save answering') await release(f.command, f.stored);
        else if (situation === "another field's save answering") {
          await sentOnce(otherCommand, otherBase + 1, what);
          const answer = structuredClone(f.stored);
          if (f.field === NAME) answer[0].items[0].trigger.word = 'dansex';
          else answer[0].name = 'Tablex';
          await release(otherCommand, answer);
        } else if (situation === 'a change pushed') {
          const list = structuredClone(f.stored);
          list[0].items[3].name = 'Renommé ailleurs';
          await page.evaluate((l) => window.__mock.emitByTheStreamer('screens_changed', l), list);
          await until(page, (n) => document.querySelector(n).textContent === 'Renommé ailleurs', nameOf('k4'));
        } else if (situation === 'its media moved') {
          const list = structuredClone(f.stored);
          list[0].items.reverse();
          await page.evaluate((l) => window.__mock.emitByTheStreamer('screens_changed', l), list);
          await until(page, () => document.querySelectorAll('.sc-item')[0].dataset.key === 'k4');
        } else {
          const list = structuredClone(f.stored);
          if (f.item) list[0].items = list[0].items.filter((i) => i.id !== f.item);
          else list.shift();
          await page.evaluate((l) => window.__mock.emitByTheStreamer('screens_changed', l), list);
          gone = f.item ? `.sc-item[data-key="${f.item}"]` : '.sc-tab[data-screen="0000000f"]';
          await until(page, (g) => !document.querySelector(g), gone);
        }

        const seen = await page.evaluate((sel) => {
          const n = document.activeElement;
          return {
            same: n.__used === true,
            value: n.value,
            selection: sel ? [n.selectionStart, n.selectionEnd] : null,
          };
        }, !!f.held.selection);
        if (gone) {
          assert.equal(seen.same, false, `${what}: the field went with its media`);
          assert.equal(await keyboardAt(), f.next, `${what}: where the keyboard went`);
          await page.keyboard.press(f.commit);
          assert.equal(await count(f.command), base + 1, `${what}: nothing saved`);
          continue;
        }
        assert.deepEqual(seen, { same: true, ...f.held }, what);
        assert.equal(await count(f.command), base + 1, `${what}: nothing half-typed sent`);
        if (f.then) await page.keyboard.type(f.then);
        await page.keyboard.press(f.commit);
        const last = await sentOnce(f.command, base + 2, what);
        assert.deepEqual(f.sent(last), f.whole, `${what}: the whole value sent`);
        await release(f.command, null);
      }
    }
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// A number typed over its bound is stored at the bound: the answer's media looks as before, and the
// field, the same element, shows what is stored.
test('a number typed over its bound shows the stored bound once its save answers', async () => {
  const list = withTableItem('k2', (i) => ({ ...i, display: { ...i.display, x: 100 } }));
  const o = await openPage({ screens_list: list, screens_update_item: list });
  const { page } = o;
  try {
    const x = tableMedia('k2', 'X %');
    await page.click('.sc-tab[data-screen="0000000f"]');
    await until(page, (s) => document.querySelector(s)?.value === '100', x);
    await page.click(x);
    await page.evaluate(() => (document.activeElement.__used = true));
    await page.keyboard.press('Control+A');
    await page.keyboard.type('150');
    await page.keyboard.press('Enter');
    await until(page, () => window.__mock.answered.screens_update_item === 1);
    assert.equal((await calls(page, 'screens_update_item'))[0].item.display.x, 100);
    assert.deepEqual(
      await page.evaluate((s) => [document.activeElement.__used === true, document.querySelector(s).value], x),
      [true, '100'],
    );
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// The buttons of the page's parts that its answers and pushes draw: a media card's own, the
// tabs, the head's, the media card's head and the queue's entries. Each is pressed on its icon's
// centre, its text or its padding (or focused from the keyboard), and released (Enter pressed)
// after none, one or three changes of its row (the
// list pushed: its media, its screen and the other screen renamed, its media's volume changed,
// media added; the queue polled with its entry renamed): it clicks once, and acts on its row as
// the latest answer has it.
const pressedList = (n) => [
  {
    ...SCREENS[0],
    name: n ? `Écran ${n}` : SCREENS[0].name,
    items: [
      item('11111111', 'video', {
        name: n ? `Média renommé ${n}` : 'Média 11111111',
        display: { ...display, volume: 80 - n },
      }),
      item('22222222', 'image'),
      ...Array.from({ length: n }, (_, i) => item(`3333333${i}`, 'image')),
    ],
  },
  { ...SCREENS[1], name: n ? `Jeu ${n}` : 'Jeu' },
];
const pressedQueue = (n) => ({
  ...QUEUE,
  pending: [entry(7, n ? `Suivant ${n}` : 'Suivant')],
  total: 150 + n,
});
const M1 = '.sc-item[data-key="11111111"]';
const PRESSED = [
  {
    button: 'Déplacer',
    selector: `${M1} button[aria-label="Déplacer"]`,
    spots: ['icon', 'padding'],
    // The dialog names the media as last listed.
    acted: async (page, n) => {
      await page.waitForSelector('.modal');
      const title = await page.evaluate(() => [
        document.querySelectorAll('.modal').length,
        document.querySelector('.modal h3').textContent,
      ]);
      await page.click('.modal-footer button:has-text("Annuler")');
      await until(page, () => !document.querySelector('.modal'));
      return title;
    },
    want: (n) => [1, `Déplacer « ${n ? `Média renommé ${n}` : 'Média 11111111'} » vers…`],
  },
  {
    button: 'Tester (média)',
    selector: `${M1} button[title="Montrer ce média sur l'écran (aperçu compris)"]`,
    spots: ['icon', 'text', 'padding'],
    command: 'screens_test',
    want: () => [{ screen: '0000000a', item: '11111111' }],
  },
  {
    button: 'Supprimer ce média',
    selector: `${M1} button[aria-label="Supprimer ce média"]`,
    spots: ['icon', 'padding'],
    command: 'screens_delete_item',
    want: () => [{ screen: '0000000a', item: '11111111' }],
  },
  {
    button: 'onglet',
    selector: '.sc-tab[data-screen="0000000b"]',
    spots: ['icon', 'text', 'padding'],
    acted: async (page) => {
      await until(page, () => document.querySelector('.sc-tab.active')?.dataset.screen === '0000000b');
      return page.inputValue('input[aria-label="Nom de l\'écran"]');
    },
    want: (n) => (n ? `Jeu ${n}` : 'Jeu'),
  },
  {
    button: 'Tester (écran)',
    selector: '.sc-head > .form-row > button:nth-of-type(2)',
    spots: ['icon', 'text', 'padding'],
    command: 'screens_test',
    want: () => [{ screen: '0000000a', item: null }],
  },
  {
    button: 'Ajouter des médias…',
    selector: '.sc-media-card .card-header .btn-primary',
    spots: ['icon', 'text', 'padding'],
    acted: async (page) => {
      await until(page, () => window.__mock.dialogs.length > 0);
      return page.evaluate(() => window.__mock.dialogs.length);
    },
    want: () => 1,
  },
  {
    button: 'Retirer de la file',
    selector: '.sc-queue-list li:nth-child(2) button',
    spots: ['icon', 'padding'],
    queue: true,
    command: 'screens_remove_queued',
    want: () => [{ id: '0000000a', entry: 7 }],
  },
];

test('a button pressed on its icon, its text or its padding clicks once across pushes of its row, acting on the latest row', async () => {
  const o = await openPage({
    screens_list: pressedList(0),
    screens_test: null,
    screens_delete_item: null,
    screens_remove_queued: null,
    'dialog:open': [],
  });
  const { page } = o;
  const emit = (list) => page.evaluate((l) => window.__mock.emitByTheStreamer('screens_changed', l), list);
  const callsOf = async (command) => (command ? await calls(page, command) : []);
  try {
    await until(page, () => document.querySelectorAll('.sc-entry').length === 2);
    // The clicks that reach the button being pressed, whatever it holds.
    await page.evaluate(() =>
      document.addEventListener(
        'click',
        (e) => e.target instanceof Element && e.target.closest(window.__pressed) && (window.__clicks += 1),
        true,
      ),
    );
    for (const b of PRESSED) {
      // Last, the button focused from the keyboard across the pushes, then Enter.
      for (const where of [...b.spots, 'keyboard']) {
        for (const pushes of [0, 1, 3]) {
          const how = where === 'keyboard' ? 'focused, Enter pressed' : `pressed on its ${where}, released`;
          const what = `${b.button}, ${how} after ${pushes} push(es)`;
          // The page as first listed, the first screen chosen, its queue shown.
          await page.evaluate((q) => window.__mock.answer('screens_queue_view', q), pressedQueue(0));
          await emit(pressedList(0));
          if (!(await page.evaluate(() => document.querySelector('.sc-tab.active')?.dataset.screen === '0000000a')))
            await page.click('.sc-tab[data-screen="0000000a"]');
          await until(
            page,
            () =>
              document.querySelector('.sc-tab.active')?.dataset.screen === '0000000a' &&
              document.querySelectorAll('.sc-item').length === 2 &&
              document.querySelector('.sc-queue-list li:nth-child(2) b')?.textContent === 'Suivant',
          );
          // What the case before sent has answered (a queued entry's button is off until then).
          await answeredAll(page);
          await page.evaluate(() => window.__mock.dialogs.splice(0));
          const before = (await callsOf(b.command)).length;
          await page.$eval(b.selector, (n) => n.scrollIntoView({ block: 'center' }));
          await page.evaluate((sel) => {
            window.__clicks = 0;
            window.__pressed = sel;
          }, b.selector);
          if (where === 'keyboard') {
            await page.focus(b.selector);
            await page.evaluate(() => (document.activeElement.__kept = true));
          } else {
            const at = await spotOf(page, b.selector, where);
            assert.ok(at.hit, `${what}: the spot is on the button`);
            await page.mouse.move(at.x, at.y);
            await page.mouse.down();
          }
          for (let n = 1; n <= pushes; n++) {
            if (b.queue) {
              await page.evaluate((q) => window.__mock.answer('screens_queue_view', q), pressedQueue(n));
              await until(
                page,
                (t) => document.querySelector('.sc-queue-list li:nth-child(2) b').textContent === t,
                `Suivant ${n}`,
              );
            } else {
              await emit(pressedList(n));
              await until(
                page,
                (t) => document.querySelector('.sc-item[data-key="11111111"] b').textContent === t,
                `Média renommé ${n}`,
              );
            }
          }
          if (where === 'keyboard') {
            assert.equal(await page.evaluate(() => document.activeElement.__kept), true, `${what}: the focus kept`);
            await page.keyboard.press('Enter');
          } else await page.mouse.up();
          // The release's click has reached the page once the release (or the key) is done.
          assert.equal(await page.evaluate(() => window.__clicks), 1, `${what}: one click`);
          if (b.command) {
            await until(page, ([c, k]) => window.__mock.calls.filter((x) => x.name === c).length > k, [
              b.command,
              before,
            ]);
            assert.deepEqual((await callsOf(b.command)).slice(before), b.want(pushes), what);
          } else {
            assert.deepEqual(await b.acted(page, pushes), b.want(pushes), what);
          }
        }
      }
    }
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// The way a streamer meets a press straddling an answer: a size typed, then « Déplacer » clicked
// at once. The press takes the focus from the size, whose save answers before the release.
test('a size typed then « Déplacer » clicked at once: the size is stored and the dialog opens for the media as answered', async () => {
  const o = await openPage({ screens_list: pressedList(0), screens_update_item: { hold: true } });
  const { page } = o;
  try {
    const size = `${M1} input[aria-label="Taille %"]`;
    const moveButton = `${M1} button[aria-label="Déplacer"]`;
    await until(page, (s) => document.querySelector(s)?.value === '50', size);
    await page.click(size);
    await page.keyboard.press('Control+A');
    await page.keyboard.type('60');
    const at = await spotOf(page, moveButton, 'icon');
    assert.ok(at.hit, 'the spot is on the button');
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    await until(page, () => window.__mock.calls.some((c) => c.name === 'screens_update_item'));
    const [sent] = await calls(page, 'screens_update_item');
    assert.equal(sent.item.display.size, 60);
    const stored = structuredClone(pressedList(0));
    stored[0].items[0] = { ...sent.item, name: 'Média rangé' };
    await page.evaluate((l) => window.__mock.pending.get('screens_update_item')(l), stored);
    await until(page, () => window.__mock.answered.screens_update_item === 1);
    await until(page, (s) => document.querySelector(s).textContent === 'Média rangé', `${M1} b`);
    await page.mouse.up();
    await page.waitForSelector('.modal');
    assert.equal(await page.textContent('.modal h3'), 'Déplacer « Média rangé » vers…');
    assert.equal(await page.inputValue(size), '60');
    await page.click('.modal-footer button:has-text("Jeu")');
    await until(page, () => window.__mock.calls.some((c) => c.name === 'screens_move_item'));
    assert.deepEqual(await calls(page, 'screens_move_item'), [
      { screen: '0000000a', item: '11111111', to: '0000000b' },
    ]);
    assert.equal((await calls(page, 'screens_update_item')).length, 1, 'the size is sent once');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// A media that leaves the screen while one of its controls has the keyboard: a command typed in, a
// number of coins typed in, the trigger's list or the « Activé » box. It leaves by a push of the
// list without it, by a move to another screen made elsewhere, or with the whole list replaced.
// Nothing is sent for it, the keyboard is on the screen's list of media, the next keys change no
// media, and Tab goes on at the media after it (the new list's first).
const LEAVING = [
  { field: 'c1', label: 'Commande', tag: 'input', typed: 'ur', keys: ['x', 'y', 'Enter'] },
  { field: 'p1', label: 'Pièces', tag: 'input', typed: '0', keys: ['5', 'ArrowUp', 'Enter'] },
  { field: 'c1', label: 'Déclencheur', tag: 'select', keys: ['ArrowDown', 'End'] },
  { field: 'c1', label: 'Activé', tag: 'input', keys: [' ', 'Enter'] },
];
const withoutItem = (id) => [{ ...TYPING, items: TYPING.items.filter((i) => i.id !== id) }, SCREENS[1]];
// (Each list is the streamer's own change made elsewhere, another window: what it moves is their
// doing.)
const LEAVES = [
  { how: 'deleted elsewhere', list: withoutItem, next: { c1: 'c2', p1: 'l1' } },
  {
    how: 'moved to another screen elsewhere',
    list: (id) => [withoutItem(id)[0], { ...SCREENS[1], items: TYPING.items.filter((i) => i.id === id) }],
    next: { c1: 'c2', p1: 'l1' },
  },
  {
    how: 'the whole list replaced',
    list: () => [{ ...TYPING, items: ['n1', 'n2'].map((id) => item(id, 'image')) }, SCREENS[1]],
    next: { c1: 'n1', p1: 'n1' },
  },
];
// What every media's card shows, by media.
const cardsShown = (page) =>
  page.evaluate(() =>
    Object.fromEntries(
      [...document.querySelectorAll('.sc-item')].map((card) => [
        card.dataset.key,
        [...card.querySelectorAll('input, select')].map((f) => (f.type === 'checkbox' ? f.checked : f.value)),
      ]),
    ),
  );
test('a media that leaves the screen while one of its controls has the keyboard: nothing sent, the keyboard on the list, the next keys change nothing, Tab goes on', async () => {
  const o = await openPage({ screens_list: TYPING_LIST, screens_update_item: TYPING_LIST });
  const { page } = o;
  try {
    for (const f of LEAVING) {
      for (const leave of LEAVES) {
        const what = `${f.label} of ${f.field}, ${leave.how}`;
        await page.evaluate((l) => window.__mock.emitByTheStreamer('screens_changed', l), TYPING_LIST);
        await until(page, () => document.querySelectorAll('.sc-item').length === 6);
        await answeredAll(page);
        const field = `.sc-item[data-key="${f.field}"] ${f.tag}[aria-label="${f.label}"]`;
        const before = (await calls(page, 'screens_update_item')).length;
        await page.focus(field);
        if (f.typed) {
          await page.press(field, 'End');
          await page.keyboard.type(f.typed);
        }
        await page.evaluate((l) => window.__mock.emitByTheStreamer('screens_changed', l), leave.list(f.field));
        await until(page, (k) => !document.querySelector(`.sc-item[data-key="${k}"]`), f.field);
        assert.equal(
          await page.evaluate(() => document.activeElement.getAttribute('aria-label')),
          "Médias de l'écran",
          `${what}: the keyboard on the list`,
        );
        const shown = await cardsShown(page);
        for (const key of f.keys) await page.keyboard.press(key);
        assert.deepEqual(await cardsShown(page), shown, `${what}: no media changed by the next keys`);
        await page.keyboard.press('Tab');
        assert.equal(
          await page.evaluate(() => document.activeElement.closest('.sc-item')?.dataset.key),
          leave.next[f.field],
          `${what}: Tab goes on at the media after it`,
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

// « Supprimer ce média » clicked once, then Enter, Space or Enter held (the key's repeats) before
// and after its answer: one media is deleted, no more (the keyboard is on the list once it goes).
test('« Supprimer ce média » clicked, then Enter, Space or Enter held: one media deleted, no more', async () => {
  const three = [{ ...TYPING, items: TYPING.items.slice(0, 3) }, SCREENS[1]];
  const o = await openPage({
    screens_list: three,
    screens_delete_item: [{ ...TYPING, items: TYPING.items.slice(1, 3) }, SCREENS[1]],
  });
  const { page } = o;
  try {
    for (const [keys, press] of Object.entries(KEYS_AFTER_DELETION)) {
      await page.evaluate((l) => window.__mock.emitByTheStreamer('screens_changed', l), three);
      await until(page, () => document.querySelectorAll('.sc-item').length === 3);
      await answeredAll(page);
      const before = (await calls(page, 'screens_delete_item')).length;
      await page.click('.sc-item[data-key="c1"] button[aria-label="Supprimer ce média"]');
      await press(page);
      await until(page, () => !document.querySelector('.sc-item[data-key="c1"]'));
      await press(page);
      await answeredAll(page);
      assert.deepEqual(
        (await calls(page, 'screens_delete_item')).slice(before),
        [{ screen: '0000000t', item: 'c1' }],
        `${keys}: one deletion`,
      );
      assert.equal(
        await page.evaluate(() => document.activeElement.getAttribute('aria-label')),
        "Médias de l'écran",
        keys,
      );
    }
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// What the page and the frame read of themselves while a test types, whatever the keys: the
// queue's poll, and the frame's blocked-links check 4 s after the start (on a busy machine a case
// reaches that moment).
const BACKGROUND_READS = new Set(['screens_queue_view', 'overlay_check_links']);

// The screen being edited that goes while the keyboard is in its parts (its name typed in, a
// media's field, its « Supprimer »), deleted elsewhere or by the streamer's own « Supprimer »: the
// keyboard goes to the list of screens, shown there, not to a part of the screen shown in its place
// (whose media may be none), the next keys send nothing, and Tab goes on at the first screen's tab.
test('the screen being edited that goes with the keyboard in its parts gives it to the list of screens', async () => {
  const EMPTY = { ...SCREENS[1], id: '0000000e', name: 'Vide', items: [] };
  const three = [TYPING, EMPTY, SCREENS[1]];
  const left = [EMPTY, SCREENS[1]];
  const o = await openPage({ screens_list: three, screens_delete: left, screens_update_item: three }, 3);
  const { page } = o;
  const head = (s) => `.sc-head-card ${s}`;
  const cases = [
    { how: 'elsewhere', at: head('input[aria-label="Nom de l\'écran"]'), typed: ' bis', keys: ['x', 'Enter'] },
    { how: 'elsewhere', at: media('c2', 'Commande'), typed: 'x', keys: ['y', 'Enter'] },
    { how: 'elsewhere', at: head('.btn-danger'), keys: ['Enter', ' '] },
    { how: 'here', at: head('.btn-danger'), keys: ['Enter', ' '] },
  ];
  try {
    // (The lists pushed are the streamer's own changes made elsewhere, another window.)
    for (const c of cases) {
      const what = `${c.at} ${c.how}`;
      await page.evaluate((l) => window.__mock.emitByTheStreamer('screens_changed', l), three);
      await until(page, () => document.querySelectorAll('.sc-tab').length === 3);
      await page.click('.sc-tab[data-screen="0000000t"]');
      await until(page, () => document.querySelectorAll('.sc-item').length === 6);
      await answeredAll(page);
      if (c.how === 'here') {
        await page.click(c.at);
        await page.click('.modal-footer .btn-danger');
      } else {
        await page.focus(c.at);
        if (c.typed) {
          await page.press(c.at, 'End');
          await page.keyboard.type(c.typed);
        }
        await page.evaluate((l) => window.__mock.emitByTheStreamer('screens_changed', l), left);
      }
      await until(page, () => document.querySelectorAll('.sc-tab').length === 2);
      await answeredAll(page);
      assert.equal(
        await page.evaluate(() => document.activeElement.getAttribute('aria-label')),
        'Écrans',
        `${what}: the keyboard on the list of screens`,
      );
      // Shown there, after the clicks of a deletion here too.
      assert.deepEqual(await ringShown(page), ['Écrans', true], `${what}: the keyboard shown`);
      const asked = await page.evaluate(() => window.__mock.calls.length);
      for (const key of c.keys) await page.keyboard.press(key);
      await answeredAll(page);
      assert.deepEqual(
        (await page.evaluate(() => window.__mock.calls.map((x) => x.name)))
          .slice(asked)
          .filter((n) => !BACKGROUND_READS.has(n)),
        [],
        `${what}: nothing sent by the next keys`,
      );
      assert.equal(await page.evaluate(() => document.querySelectorAll('.modal').length), 0, `${what}: no question`);
      await page.keyboard.press('Tab');
      assert.equal(
        await page.evaluate(() => document.activeElement.dataset.screen),
        '0000000e',
        `${what}: Tab goes on at the first screen`,
      );
    }
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// An entry is one row whatever its state: the remove button that has the keyboard stays with its
// entry when the line moves on, and a key meant for it never reaches another entry.
test('a queued entry that starts, or moves up, while its remove button has the keyboard keeps it: Enter never removes another', async () => {
  const line = (running, waiting) => ({
    screen: '0000000a',
    current: entry(...running),
    pending: waiting.map((e) => entry(...e)),
    total: waiting.length,
    dropped: 0,
    pages: 1,
  });
  const [A, B, C] = [
    [1, 'Premier'],
    [2, 'Deuxième'],
    [3, 'Troisième'],
  ];
  const CASES = [
    // The focused entry starts: its button goes, the keyboard stays on its row; Enter removes
    // nothing, and Tab goes on to the next entry's button.
    { focused: B, removed: [], then: 'Retirer Troisième de la file' },
    // The entry ahead starts: the focused button moves up with its entry and removes it.
    { focused: C, removed: [3], then: null },
  ];
  const o = await openPage({ screens_remove_queued: null });
  const { page } = o;
  const running = () => document.querySelector('.sc-entry.running b')?.textContent;
  try {
    for (const c of CASES) {
      await page.evaluate((q) => window.__mock.answer('screens_queue_view', q), line(A, [B, C]));
      await until(page, () => document.querySelector('.sc-entry.running b')?.textContent === 'Premier');
      await until(page, () => document.querySelectorAll('.sc-entry').length === 3);
      await page.focus(`button[aria-label="Retirer ${c.focused[1]} de la file"]`);
      await page.evaluate(() => (window.__focusedEntry = document.activeElement.closest('li')));
      await page.evaluate((q) => window.__mock.answer('screens_queue_view', q), line(B, [C]));
      await until(page, (name) => document.querySelector('.sc-entry.running b')?.textContent === name, 'Deuxième');
      const kept = await page.evaluate(() => [
        document.activeElement.closest('li') === window.__focusedEntry,
        document.activeElement.closest('li')?.querySelector('b').textContent,
      ]);
      assert.deepEqual(kept, [true, c.focused[1]], `${c.focused[1]}: the keyboard stays on its entry`);
      const before = (await calls(page, 'screens_remove_queued')).length;
      await page.keyboard.press('Enter');
      await answeredAll(page);
      const sent = (await calls(page, 'screens_remove_queued')).slice(before);
      assert.deepEqual(
        sent.map((a) => a.entry),
        c.removed,
        `${c.focused[1]}: Enter removes its own entry or nothing`,
      );
      if (c.then) {
        await page.keyboard.press('Tab');
        assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), c.then);
      }
    }
    assert.equal(await page.evaluate(running), 'Deuxième');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// A queue belongs to the screen it was read for: another screen chosen from a menu never shows it
// (its entries' buttons would remove that screen's entries), not even once a read of the other
// screen answers with it.
test('a screen chosen from the menu never shows the queue of the screen before it', async () => {
  const third = { id: '0000000c', name: 'Troisième', simultaneous: false, gap_ms: 300, items: [] };
  const o = await openPage({ screens_list: [...SCREENS, third] }, 3);
  const { page } = o;
  try {
    await until(page, () => document.querySelectorAll('.sc-entry').length === 2);
    await menuChoose(page, '.sc-tab[data-screen="0000000c"]', 'Modifier');
    await until(page, () => document.querySelector('input[aria-label="Nom de l\'écran"]')?.value === 'Troisième');
    // A read of the chosen screen has answered (with the other screen's queue).
    await until(page, () =>
      window.__mock.calls.some((c) => c.name === 'screens_queue_view' && c.args.id === '0000000c'),
    );
    await answeredAll(page);
    assert.deepEqual(
      await page.evaluate(() => [
        document.querySelectorAll('.sc-entry').length,
        document.querySelector('.sc-queue-text').textContent,
      ]),
      [0, "File d'attente : 0 en attente"],
    );
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});
