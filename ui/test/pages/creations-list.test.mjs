// The creations page in headless Chromium under the production policy, with a mock shell: tiles
// and their page order, names as text, links and miniatures (only once visible), deleting the
// first page of three, the back end's refusals, the game filter kept across visits, the blur
// warning, a creation from a page model, the WIN page dialog, the list replaced by the
// `creations_changed` event, and the page outside the application.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withHarness, until, menuChoose, answeredAll, pageShown, toastsSeen } from './kit-page.mjs';
import { HELD_WORDS, REFUSED_WORDS, serverStates } from './server-states.mjs';
import { pressSpot as spotOf } from './press-spot.mjs';

let h;
withHarness((started) => (h = started));

const XSS = '<img src=x onerror="window.__xss=1">';
const cr = (key, extra = {}) => ({
  key,
  name: `Création ${key}`,
  format: 'paysage',
  elements: [],
  updated_ms: 0,
  win_of: '',
  tile_of: '',
  game: '',
  ...extra,
});
const status = () => ({
  addr: '127.0.0.1',
  port: 0,
  base_url: `${h.base}/`,
  link_base_url: 'http://localtest.me:9/k/abc',
  link_blocked: false,
  error: null,
});
// A tile of three pages (the second with a WIN page), a lone creation named with markup, and a
// WIN page whose main creation is gone.
const LIST = [
  cr('0000000a', { name: 'Tuile', game: 'minecraft', elements: [{}, {}] }),
  cr('0000000b', { tile_of: '0000000a', name: 'Deuxième' }),
  cr('0000000c', { tile_of: '0000000a', name: 'Troisième' }),
  cr('0000000d', { win_of: '0000000b', name: 'WIN de b' }),
  cr('0000000e', { name: XSS, format: 'portrait' }),
  cr('0000000f', { win_of: 'deadbeef', name: 'Orpheline' }),
];

const calls = (page, name) =>
  page.evaluate((n) => window.__mock.calls.filter((c) => c.name === n).map((c) => c.args), name);
const cardNames = (page) => page.$$eval('.crt-card .crt-name', (n) => n.map((e) => e.textContent));
const noProblems = async (o) => assert.deepEqual(await o.check(), []);

async function openPage(answers = {}, options = {}) {
  const o = await h.open('/index.html', {
    answers: {
      creations_list: LIST,
      overlay_check_links: status(),
      get_catalogs: [{ game: 'minecraft', label: 'Minecraft' }],
      overlay_view_reports: [],
      ...answers,
    },
    ...options,
  });
  await o.page.click('.nav-item[data-page="creations"]');
  return o;
}
const waitCards = (page, n) => until(page, (k) => document.querySelectorAll('.crt-card').length === k, n);

// The page and its editor took the server's state only from the links check, which chooses the
// links' host and takes seconds offline: until it answered the editor's preview said « arrêté »,
// also while another program held the port. The state comes from get_overlay_status at once;
// before it nothing is said of the server; the port held is named with its coming back; the
// check, answered late, only changes the links' host.
// (The editor's preview words; before the state is known it waits, as while the creation is read.)
const SERVER_STATES = serverStates(() => ({ ...status(), link_base_url: '' }), {
  held: ` Aperçu indisponible : ${HELD_WORDS}`,
  stopped:
    " Aperçu indisponible : le serveur d'overlays de l'application est arrêté. Relance Trovalen ZEZA pour le retrouver.",
  refused: ` Aperçu indisponible : ${REFUSED_WORDS}`,
  unknown: ' Chargement…',
});
test('the list and the editor say the server’s state at once, the links check answering late', async () => {
  const KEY = '0000000e';
  for (const [what, answer, framed, words] of SERVER_STATES) {
    const o = await openPage({
      get_overlay_status: answer ? answer() : { hold: true },
      overlay_check_links: { hold: 'every' },
    });
    const { page } = o;
    const card = `.crt-card[data-key="${KEY}"]`;
    const miniature = () => page.$$eval(`${card} .crt-frame`, (n) => n.length === 1);
    const editor = () =>
      page.evaluate(() => ({
        frame: document.querySelector('.crt-surface .crt-preview')?.getAttribute('src') ?? null,
        words: document.querySelector('.crt-surface').textContent,
      }));
    try {
      await waitCards(page, 3);
      // The page takes an answer in the turn it comes: once counted, what it drew is there.
      if (answer) await until(page, () => window.__mock.answered.get_overlay_status >= 1);
      await until(page, () => window.__mock.pending.has('overlay_check_links'));
      assert.equal(await miniature(), framed, `${what}: the miniature`);
      await page.click(`${card} .crt-open`);
      await page.waitForSelector('.crt-editor .crt-surface');
      // The editor's own reads: the creation, and the server's state again.
      await until(page, () => window.__mock.answered.creations_list >= 2);
      if (answer) await until(page, () => window.__mock.answered.get_overlay_status >= 2);
      const live = `${h.base}/o/w/creation-${KEY}?apercu=1`;
      assert.deepEqual(await editor(), { frame: framed ? live : null, words }, `${what}: the editor`);
      // The check answers late (for the page and the editor): both show the server's pages.
      await page.evaluate((s) => window.__mock.pending.get('overlay_check_links')(s), status());
      await until(page, () => window.__mock.answered.overlay_check_links >= 2);
      assert.deepEqual(await editor(), { frame: live, words: '' }, `${what}, then checked: the editor`);
      await page.click('.crt-editor button[aria-label="Fermer l\'éditeur"]');
      await waitCards(page, 3);
      await until(page, (c) => !!document.querySelector(`${c} .crt-frame`), card);
      await noProblems(o);
    } finally {
      await o.close();
    }
  }
});

// The list read after the page is drawn (a slow back end): the header keeps the room of
// « Nouvelle création » beside the heading, so that the tabs and what follows them stay where they
// are drawn when the creations come, and when none come.
test('the list answered late moves nothing: the header keeps the room of « Nouvelle création »', async () => {
  for (const list of [LIST, []]) {
    const o = await openPage({ creations_list: { hold: true } });
    const { page } = o;
    const where = () =>
      page.$$eval('.crt-header, .crt-tab', (n) =>
        JSON.stringify(n.map((e) => [Math.round(e.getBoundingClientRect().top), e.offsetHeight])),
      );
    try {
      await until(page, () => window.__mock.pending.has('creations_list'));
      await pageShown(page);
      const before = await where();
      assert.equal(await page.isVisible('.crt-header .crt-new'), false, 'no list yet: no button');
      await page.evaluate((l) => window.__mock.pending.get('creations_list')(l), list);
      // (« Nouvelle création » comes in as a button does, by a transition of its looks that draws
      // it hidden until its first frame: with creations, it is waited for as shown.)
      if (list.length) {
        await waitCards(page, 3);
        await page.waitForSelector('.crt-header .crt-new', { state: 'visible' });
      } else {
        await page.waitForSelector('.crt-empty');
        assert.equal(await page.isVisible('.crt-header .crt-new'), false, 'no creations: no button');
      }
      assert.equal(await where(), before, `${list.length} creations: the header and the tabs where they were`);
      await noProblems(o);
    } finally {
      await o.close();
    }
  }
});

test('tiles in page order, names as text, links, and miniatures framed only once visible', async () => {
  // Enough cards below for the last ones to be out of view.
  const more = Array.from({ length: 12 }, (_, i) => cr((0x30000000 + i).toString(16), { name: `Plus ${i}` }));
  const o = await openPage({ creations_list: [...LIST, ...more] }, { width: 760, height: 640 });
  const { page } = o;
  try {
    await waitCards(page, 15);
    assert.deepEqual((await cardNames(page)).slice(0, 4), ['Tuile', XSS, 'Orpheline', 'Plus 0']);
    assert.equal(await page.evaluate(() => window.__xss), undefined);
    const first = '.crt-card[data-key="0000000a"]';
    assert.equal(await page.textContent(`${first} .crt-count`), 'page 1/3');
    assert.equal(await page.textContent(`${first} .crt-sub`), '2 éléments · Paysage 1920×1080');
    assert.equal(await page.getAttribute(`${first} .crt-game`, 'title'), 'Jeu : Minecraft');
    // The arrows wrap around; the second page shows its WIN page inset.
    await page.click(`${first} .crt-prev`);
    await until(
      page,
      () => document.querySelector('.crt-card[data-key="0000000a"] .crt-count').textContent === 'page 3/3',
    );
    await page.click(`${first} .crt-dot:nth-child(2)`);
    await until(page, () => !!document.querySelector('.crt-card[data-key="0000000a"] .crt-win-inset'));
    assert.match(await page.textContent(`${first} .crt-sub`), /^2 pages · aucun élément sur Principal/);
    assert.equal(await page.textContent(`${first} .crt-name`), 'Deuxième');
    assert.equal(await page.getAttribute(`${first} .crt-dot:nth-child(2)`, 'title'), 'Page 2 (avec sa page WIN)');
    // The WIN link opens the links dialog with the page's own link and halves.
    await page.click(`${first} button[title="Copier le lien de la page WIN"]`);
    await page.waitForSelector('.links-dialog');
    assert.equal(await page.textContent('.modal-header h3'), 'Liens de « Deuxième — page WIN »');
    assert.equal(
      await page.inputValue('input[aria-label="Page entière"]'),
      'http://localtest.me:9/k/abc/o/w/creation-0000000d',
    );
    assert.equal(
      await page.inputValue('input[aria-label="Moitié du bas"]'),
      'http://localtest.me:9/k/abc/o/w/creation-0000000d?moitie=bas',
    );
    await page.click('.modal-footer .btn-primary');

    // The shown miniatures are framed at their still address; the bottom ones once scrolled to.
    const src = (key) =>
      page.evaluate((k) => {
        const card = [...document.querySelectorAll('.crt-card')].find((c) =>
          c.querySelector('.crt-frame')?.title.includes(k),
        );
        return card ? card.querySelector('.crt-frame').getAttribute('src') : 'none';
      }, key);
    await until(page, () => !!document.querySelector('.crt-card .crt-frame[src]'));
    assert.equal(await src('Deuxième'), `${h.base}/o/w/creation-0000000b?apercu=1&fige=1`);
    assert.equal(await src('Plus 11'), null, 'a miniature out of view has no address yet');
    await page.evaluate(() =>
      window.__layoutShifts.act(() => document.querySelector('.crt-card:last-child').scrollIntoView()),
    );
    await until(page, () => !!document.querySelector('.crt-card:last-child .crt-frame[src]'));
    await noProblems(o);
  } finally {
    await o.close();
  }
});

test('deleting the first page of three leaves two pages showing the former second', async () => {
  const o = await openPage();
  const { page } = o;
  try {
    await waitCards(page, 3);
    const after = LIST.filter((c) => c.key !== '0000000a').map((c) =>
      c.tile_of === '0000000a' ? { ...c, tile_of: c.key === '0000000b' ? '' : '0000000b' } : c,
    );
    await page.evaluate((list) => window.__mock.answer('creations_delete', list), after);
    await page.click('.crt-card[data-key="0000000a"] .crt-delete');
    await page.waitForSelector('.modal');
    assert.equal(await page.textContent('.modal-header h3'), 'Supprimer la page 1');
    assert.equal(
      await page.textContent('.modal-body p'),
      'La page 1 de « Tuile » sera supprimée de ce PC. Son lien ne montrera plus rien. Les autres pages de la tuile et leurs liens ne changent pas.',
    );
    // The question opens on « Annuler »; confirmed, the keys that follow delete nothing more.
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Annuler');
    await page.click('.modal-footer .btn-danger');
    await until(page, () => !!document.querySelector('.crt-card[data-key="0000000b"]'));
    for (const key of ['Enter', 'Enter']) await page.keyboard.press(key);
    await answeredAll(page);
    assert.equal(await page.evaluate(() => document.querySelectorAll('.modal').length), 0, 'no other question');
    assert.deepEqual(await calls(page, 'creations_delete'), [{ key: '0000000a' }]);
    const card = '.crt-card[data-key="0000000b"]';
    assert.equal(await page.textContent(`${card} .crt-count`), 'page 1/2');
    assert.equal(await page.textContent(`${card} .crt-name`), 'Deuxième');

    // The context menu deletes the whole tile with its counted confirmation.
    await page.evaluate((list) => window.__mock.answer('creations_delete_tile', list.slice(3)), after);
    await menuChoose(page, `${card} .crt-body`, 'Supprimer la tuile (toutes les pages)');
    await page.waitForSelector('.modal');
    assert.equal(
      await page.textContent('.modal-body p'),
      'La tuile « Deuxième » et ses 2 pages (avec sa page WIN) seront supprimées de ce PC. Ses 3 liens ne montreront plus rien.',
    );
    await page.click('.modal-footer .btn-danger');
    await waitCards(page, 2);
    assert.deepEqual((await calls(page, 'creations_delete_tile'))[0], { key: '0000000b' });
    await noProblems(o);
  } finally {
    await o.close();
  }
});

test("the back end's refusals show as toasts and leave the list; a full tile cannot grow", async () => {
  const twenty = [
    cr('10000000'),
    ...Array.from({ length: 19 }, (_, i) => cr((0x20000001 + i).toString(16), { tile_of: '10000000' })),
  ];
  const o = await openPage({
    creations_list: [...twenty, cr('0000000e')],
    creations_rename: { error: 'Ce nom est trop long (40 caractères au maximum).' },
    creations_add_page: { error: '20 pages au maximum dans une tuile.' },
  });
  const { page } = o;
  try {
    await waitCards(page, 2);
    const full = '.crt-card[data-key="10000000"] .crt-add-page';
    assert.equal(await page.isDisabled(full), true);
    assert.equal(await page.getAttribute(full, 'title'), '20 pages au maximum dans une tuile');
    assert.equal(await page.textContent('.crt-card[data-key="10000000"] .crt-count'), 'page 1/20');

    await page.click('.crt-card[data-key="0000000e"] .crt-add-page');
    await toastsSeen(page, 'error', 1);
    await page.click('.crt-card[data-key="0000000e"] button[title="Renommer"]');
    await page.fill('.modal input', 'Un autre nom');
    await page.press('.modal input', 'Enter');
    const texts = await toastsSeen(page, 'error', 2);
    assert.deepEqual(texts, [
      '20 pages au maximum dans une tuile.',
      'Ce nom est trop long (40 caractères au maximum).',
    ]);
    assert.deepEqual((await calls(page, 'creations_rename'))[0], { key: '0000000e', name: 'Un autre nom' });
    await waitCards(page, 2);
    assert.equal(await page.$('.crt-card[data-key="0000000e"] .crt-count'), null);
  } finally {
    await o.close();
  }
});

test('the game filter is kept across visits; a stored game no tile has shows all', async () => {
  const o = await openPage();
  const { page } = o;
  try {
    await waitCards(page, 3);
    const options = await page.$$eval('.crt-filter option', (n) => n.map((e) => [e.value, e.textContent]));
    assert.deepEqual(options, [
      ['', 'Tous les jeux'],
      ['minecraft', 'Minecraft'],
      ['__sans__', 'Sans jeu'],
    ]);
    await page.selectOption('.crt-filter', 'minecraft');
    await waitCards(page, 1);
    await page.click('.nav-item[data-page="accueil"]');
    await page.click('.nav-item[data-page="creations"]');
    await waitCards(page, 1);
    assert.equal(await page.inputValue('.crt-filter'), 'minecraft');
    assert.equal(await page.evaluate(() => localStorage.getItem('trovalen.creations.gameFilter')), 'minecraft');
    // The only game leaves: the stored filter no longer applies.
    await page.evaluate((list) => window.__mock.emitByTheStreamer('creations_changed', list), LIST.slice(4));
    await waitCards(page, 2);
    assert.equal(await page.inputValue('.crt-filter'), '');
    await page.selectOption('.crt-filter', '__sans__');
    await waitCards(page, 2);
    await page.evaluate(
      (list) => window.__mock.emitByTheStreamer('creations_changed', list),
      [{ ...LIST[4], game: 'minecraft' }],
    );
    await page.waitForSelector('.crt-filter-empty');
    assert.equal(await page.textContent('.crt-filter-empty'), 'Toutes tes créations sont rangées dans un jeu.');
    assert.equal(await page.inputValue('.crt-filter'), '__sans__');
    await noProblems(o);
  } finally {
    await o.close();
  }
});

test('a blur warning from a recent shrunk view report, none from an old one', async () => {
  const now = Math.floor(Date.now() / 1000);
  const report = (page, extra) => ({
    page,
    host: 'studio',
    scale: 0.52,
    at: now,
    dw: 1080,
    dh: 1920,
    vw: 1080,
    vh: 1000,
    dpr: 1,
    ...extra,
  });
  const o = await openPage({
    overlay_view_reports: [report('creation-0000000e'), report('creation-0000000f', { at: now - 601 })],
  });
  const { page } = o;
  try {
    await waitCards(page, 3);
    await until(page, () => !!document.querySelector('.crt-card[data-key="0000000e"] .crt-warn'));
    assert.match(
      await page.textContent('.crt-card[data-key="0000000e"] .crt-warn'),
      /ZEZA Studio a réduit la source à la hauteur de ton écran \(1080 × 1000\) : l'overlay est réduit à 52 %/,
    );
    assert.equal(await page.$('.crt-card[data-key="0000000f"] .crt-warn'), null);
    // A live report of the other page brings its warning.
    await page.evaluate(
      (r) => window.__mock.emit('overlay_view', r),
      report('creation-0000000f', { host: 'obs', vw: 540, vh: 960, dh: 1920, scale: 0.5 }),
    );
    await until(page, () => !!document.querySelector('.crt-card[data-key="0000000f"] .crt-warn'));
    assert.equal(
      await page.textContent('.crt-card[data-key="0000000f"] .crt-warn'),
      " Source 540 × 960 dans OBS : l'overlay est réduit à 50 % et devient flou une fois agrandi. Règle la source sur 1080 × 1920.",
    );
    await noProblems(o);
  } finally {
    await o.close();
  }
});

test('a new creation from a page model with a game, and a themed WIN page', async () => {
  const made = cr('0000aaaa', { name: 'Mon live' });
  const o = await openPage({
    creations_list: [],
    creations_create: made,
    creations_set_game: [{ ...made, game: 'minecraft' }],
    get_presets: {
      version: 1,
      active: 'sc1',
      presets: [
        { id: 'sc0', name: 'Scène 0', game: 'minecraft' },
        { id: 'sc1', name: 'Scène 1', game: 'minecraft' },
      ],
    },
    creations_save: { ...made, game: 'minecraft', elements: [{}, {}] },
    creations_add_win: cr('0000bbbb', { win_of: '0000aaaa', name: 'WIN' }),
    get_gifts: [],
  });
  const { page } = o;
  try {
    await page.waitForSelector('.crt-empty');
    await page.click('.crt-empty .crt-new');
    await page.waitForSelector('.crt-new-dialog');
    await page.fill('.crt-new-dialog input[type="text"]', '  Mon live  ');
    await page.selectOption('.crt-new-dialog select', 'minecraft');
    await page.click('.crt-start[data-start="modele"]');
    // The models are sketched from their elements, texts sized to the sketch's width.
    assert.equal(await page.$$eval('.crt-model[data-model="grille"] .crt-sk-cell', (n) => n.length), 12);
    assert.equal(await page.textContent('.crt-model[data-model="bandeau"] .crt-sk-text'), 'MON ZEZA');
    await until(
      page,
      () => parseFloat(document.querySelector('.crt-model[data-model="bandeau"] .crt-sk-text').style.fontSize) > 0,
    );
    assert.match(
      await page.$eval('.crt-model[data-model="bandeau"] .crt-sk-text', (n) => n.style.fontFamily),
      /^"Cinzel Decorative", Inter, sans-serif$/,
    );
    await page.click('.crt-model[data-model="grille"]');
    await page.click('.modal-footer .btn-primary');
    await waitCards(page, 1);
    assert.deepEqual((await calls(page, 'creations_create'))[0], { name: 'Mon live', format: 'paysage' });
    assert.deepEqual((await calls(page, 'creations_set_game'))[0], { key: '0000aaaa', game: 'minecraft' });
    const saved = (await calls(page, 'creations_save'))[0].creation;
    assert.equal(saved.key, '0000aaaa');
    assert.equal(saved.game, 'minecraft');
    assert.deepEqual(
      saved.elements.map((e) => e.kind.type),
      ['text', 'grid'],
    );
    assert.equal(saved.elements[1].kind.scene, 'sc1');

    await page.click('.crt-card button[title^="Créer la page WIN"]');
    await page.waitForSelector('.crt-win-dialog');
    await page.click('.crt-win-choice[data-choice="modele"]');
    await page.waitForSelector('.crt-model[data-model="neon"] .crt-sk');
    assert.equal(await page.$$eval('.crt-model[data-model="neon"] .crt-sk', (n) => n.length), 18);
    await page.click('.crt-model[data-model="neon"]');
    await until(page, () => !!document.querySelector('.crt-win-inset'));
    const win = (await calls(page, 'creations_add_win'))[0];
    assert.equal(win.key, '0000aaaa');
    assert.equal(win.elements.length, 18);
    await until(page, () =>
      [...document.querySelectorAll('.toast .toast-message')].some(
        (n) => n.textContent === 'Page WIN ajoutée : elle a son propre lien OBS',
      ),
    );
    await noProblems(o);
  } finally {
    await o.close();
  }
});

test('outside the application the page draws its empty state, disabled, and sends nothing', async () => {
  const o = await h.open('/index.html', { inApp: false });
  const { page } = o;
  try {
    await page.click('.nav-item[data-page="creations"]');
    await page.waitForSelector('.crt-empty');
    assert.equal(await page.isDisabled('.crt-empty .crt-new'), true);
    assert.equal(await page.evaluate(() => typeof window.__mock), 'undefined');
    assert.equal(await page.$$eval('.toast.error', (n) => n.length), 0);
    await noProblems(o);
  } finally {
    await o.close();
  }
});

test('the tabs: the shared overlays gallery, the image library, the list again', async () => {
  const o = await openPage({ shares_list: { items: [], more: false }, library_list: { items: [], games: [] } });
  const { page } = o;
  try {
    await waitCards(page, 3);
    const cases = [
      ['partages', "Les overlays que d'autres streamers partagent", 'gallery'],
      ['bibliotheque', "Les images de l'équipe Trovalen ZEZA", 'library'],
      ['mes', 'Compose un overlay libre', 'cards'],
    ];
    for (const [tab, subtitle, shows] of cases) {
      await page.click(`.crt-tab[data-tab="${tab}"]`);
      await until(page, (t) => document.querySelector('.crt-tab.on').dataset.tab === t, tab);
      assert.match(await page.textContent('.crt-header .subtitle'), new RegExp(`^${subtitle}`));
      if (shows === 'cards') await waitCards(page, 3);
      else if (shows === 'gallery') await page.waitForSelector('.shr-gallery .shr-empty');
      else await page.waitForSelector('.lib .lib-empty');
      assert.equal(!!(await page.$('.crt-header .crt-new')), shows === 'cards');
    }
    await noProblems(o);
  } finally {
    await o.close();
  }
});

test('duplicate, choose the game, add a page and delete a WIN page from the card and its menu', async () => {
  const o = await openPage({
    creations_duplicate: null,
    creations_set_game: LIST.map((c) => (c.key === '0000000a' ? { ...c, game: '' } : c)),
    creations_add_page: cr('00000010', { tile_of: '0000000a', name: 'Quatrième' }),
    creations_delete: LIST.filter((c) => c.key !== '0000000d'),
  });
  const { page } = o;
  try {
    await waitCards(page, 3);
    const card = '.crt-card[data-key="0000000a"]';
    await page.click(`${card} .crt-dot:nth-child(2)`);
    await page.click(`${card} button[title="Dupliquer cette page (dans une nouvelle tuile)"]`);
    await until(page, () =>
      [...document.querySelectorAll('.toast .toast-message')].some(
        (n) => n.textContent === 'Création dupliquée avec sa page WIN (deux nouveaux liens)',
      ),
    );
    assert.deepEqual((await calls(page, 'creations_duplicate'))[0], { key: '0000000b' });
    assert.equal((await calls(page, 'creations_list')).length, 2);

    await menuChoose(page, `${card} .crt-body`, 'Choisir le jeu…');
    await page.waitForSelector('.modal select');
    assert.equal(await page.textContent('.modal label'), 'Jeu de « Tuile »');
    assert.equal(await page.inputValue('.modal select'), 'minecraft');
    await page.selectOption('.modal select', '');
    await page.click('.modal-footer .btn-primary');
    await until(page, () => !document.querySelector('.crt-card[data-key="0000000a"] .crt-game'));
    assert.deepEqual((await calls(page, 'creations_set_game'))[0], { key: '0000000a', game: '' });

    await page.click(`${card} .crt-add-page`);
    await until(
      page,
      () => document.querySelector('.crt-card[data-key="0000000a"] .crt-count').textContent === 'page 4/4',
    );
    assert.deepEqual((await calls(page, 'creations_add_page'))[0], { key: '0000000a' });
    assert.ok(
      (await page.$$eval('.toast .toast-message', (n) => n.map((e) => e.textContent))).includes(
        'Page 4 ajoutée : elle a son propre lien OBS',
      ),
    );

    await page.click(`${card} .crt-dot:nth-child(2)`);
    await menuChoose(page, `${card} .crt-body`, 'Supprimer la page WIN');
    await page.waitForSelector('.modal');
    assert.equal(
      await page.textContent('.modal-body p'),
      'La page WIN de « Deuxième » et son lien seront supprimés. La page principale et son lien ne changent pas.',
    );
    await page.click('.modal-footer .btn-danger');
    await until(page, () => !document.querySelector('.crt-win-inset'));
    assert.deepEqual((await calls(page, 'creations_delete'))[0], { key: '0000000d' });
    await noProblems(o);
  } finally {
    await o.close();
  }
});

test('a card’s buttons pressed on their icon, text or padding click once across pushed changes, on the card as the latest list has it', async () => {
  // What each button opens, read from the card as it is when it is clicked: the renamed page.
  const BUTTONS = [
    { button: '.crt-open', spots: ['icon', 'text', 'padding'], opens: '.crt-editor-holder' },
    { button: '.crt-act[aria-label="Renommer"]', spots: ['icon', 'padding'], opens: '.modal input' },
  ];
  for (const b of BUTTONS) {
    for (const where of b.spots) {
      for (const pushes of [0, 2]) {
        const what = `${b.button} pressed on its ${where}, ${pushes} push(es) before the release`;
        const o = await openPage({ share_moderating: {} });
        const { page } = o;
        try {
          await waitCards(page, 3);
          const card = '.crt-card[data-key="0000000e"]';
          const at = await spotOf(page, `${card} ${b.button}`, where);
          await page.mouse.move(at.x, at.y);
          await page.mouse.down();
          for (let i = 0; i < pushes; i++) {
            // A view report of the page, and the list pushed with the page renamed.
            await page.evaluate((n) => window.__mock.emit('overlay_view', { page: '0000000e', at: n, width: 1920 }), i);
            await page.evaluate(
              ([list, n]) =>
                window.__mock.emit(
                  'creations_changed',
                  list.map((c) => (c.key === '0000000e' ? { ...c, name: `Renommée ${n}` } : c)),
                ),
              [LIST, i],
            );
          }
          if (pushes)
            await until(
              page,
              (n) => document.querySelector('.crt-card[data-key="0000000e"] .crt-name').textContent === `Renommée ${n}`,
              pushes - 1,
            );
          await page.mouse.up();
          await until(page, (s) => !!document.querySelector(s), b.opens);
          if (b.button === '.crt-act[aria-label="Renommer"]') {
            assert.equal(
              await page.inputValue('.modal input'),
              pushes ? `Renommée ${pushes - 1}` : XSS,
              `${what}: the latest name`,
            );
          }
        } finally {
          await o.close();
        }
      }
    }
  }
});
