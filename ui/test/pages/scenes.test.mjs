// The scenes page in headless Chromium under the production policy, with a mock shell: the list
// (search, filter, sort, rows as text), the new-scene dialog with a personal game made on the way,
// reordering and its commit, the row actions, the page's argument and the page outside the app.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withHarness, menuChoose, pageShown, textIs, until, toastSeen, answeredAll } from './kit-page.mjs';
import { pressSpot as spot } from './press-spot.mjs';

let h;
withHarness((started) => (h = started));

const XSS = '<img src=x onerror="window.__xss=1">';
const WEBP = 'data:image/webp;base64,UklGRhoAAABXRUJQVlA4TA0AAAAvAAAAEAcQERGIiP4HAA==';
// 10 Jan 2026 and 2 Mar 2025, noon in Paris.
const JAN = Date.UTC(2026, 0, 10, 11);
const MAR = Date.UTC(2025, 2, 2, 11);

const CATALOGUE = [
  { game: 'course', label: 'Course', transport: 'rcon', steam_app_id: 11, art: WEBP, actions: [] },
  { game: 'arene', label: XSS, transport: 'webhook', art: 'x', actions: [] },
  { game: 'overlay', label: 'Overlay', transport: 'none', actions: [] },
  { game: 'minecraft', label: 'Minecraft', transport: 'none', actions: [] },
  { game: 'custom-1', label: 'Perso', transport: 'custom', actions: [] },
];
const A = {
  id: 'a',
  name: 'Scène 10',
  game: 'course',
  rules: [{ id: 'r1' }, { id: 'r2' }],
  overlay: null,
  created_at_ms: JAN,
};
const B = { id: 'b', name: XSS, game: 'arene', rules: [], overlay: null, created_at_ms: MAR };
const C = { id: 'c', name: 'scène 9 Été', game: 'disparu', rules: [{ id: 'r3' }], overlay: null };
const FILE = { version: 1, active: 'a', presets: [A, B, C] };

// Opens the window on the scenes page; `requests` collects every address the page asks for.
async function openPage(answers = {}) {
  const o = await h.open('/index.html', { answers: { get_catalogs: CATALOGUE, get_presets: FILE, ...answers } });
  o.requests = [];
  o.page.on('request', (r) => o.requests.push(r.url()));
  await o.page.click('.nav-item[data-page="presets"]');
  await o.page.waitForSelector('.scenes-view');
  // (Pressed at their places: once the page is shown, and takes presses.)
  await pageShown(o.page);
  return o;
}

async function noProblems(o) {
  assert.deepEqual(await o.check(), []);
  assert.equal(await o.page.evaluate(() => window.__xss), undefined);
  assert.deepEqual(
    o.requests.filter((u) => /\/x$/.test(u)),
    [],
  );
}

const calls = (page, name) =>
  page.evaluate((name) => window.__mock.calls.filter((c) => c.name === name).map((c) => c.args), name);
const names = (page) => page.evaluate(() => window.__mock.names());
const rowIds = (page) => page.$$eval('.scene-row', (n) => n.map((r) => r.dataset.id));
const row = (id) => `.scene-row[data-id="${id}"]`;

async function rowsAre(page, ids) {
  await until(
    page,
    (want) => JSON.stringify([...document.querySelectorAll('.scene-row')].map((r) => r.dataset.id)) === want,
    JSON.stringify(ids),
  );
}

test('the list: rows as text, thumbnails only inline WebP, badges, dates, sharing by code offered', async () => {
  const o = await openPage({
    list_mods: [
      { id: 'course', label: 'Course', installed: true, runs_as: 'server', game_running: false, can_launch: true },
    ],
  });
  const { page } = o;
  await rowsAre(page, ['a', 'b', 'c']);
  assert.equal(await page.textContent('.scenes-header h1'), 'Scènes');
  assert.equal(await page.getAttribute('.scenes-search', 'placeholder'), 'Rechercher une scène…');
  assert.deepEqual(
    await page.$$eval('.scenes-head [role="columnheader"]', (n) =>
      n.map((c) => [c.textContent.trim(), c.getAttribute('aria-label')]),
    ),
    [
      ['', 'Ordre'],
      ['', 'Vignette'],
      ['Nom', null],
      ['Créée le', null],
      ['Actions', null],
    ],
  );
  // Names and labels are text; the active scene is marked; a game the catalogues lack is missing.
  assert.equal(await page.textContent(`${row('b')} .scenes-name-text`), XSS);
  assert.equal(await page.textContent(`${row('b')} .scenes-game`), XSS);
  assert.equal(await page.getAttribute(`${row('b')} .scenes-handle`, 'aria-label'), `Déplacer ${XSS}`);
  assert.equal(await page.getAttribute(`${row('b')} .scenes-more`, 'aria-label'), `Plus d'actions : ${XSS}`);
  assert.deepEqual(await page.$$eval('.scene-row.active', (n) => n.map((r) => r.dataset.id)), ['a']);
  assert.equal(await page.textContent(`${row('a')} .badge-gold`), ' Active');
  assert.equal(await page.textContent(`${row('c')} .scenes-game`), 'disparuJeu introuvable');
  assert.equal(
    await page.getAttribute(`${row('c')} .badge-warning`, 'title'),
    'Ce jeu a été supprimé : la scène ne fait plus rien pendant le live.',
  );
  assert.deepEqual(await page.$$eval('.scenes-col-date[role="cell"]', (n) => n.map((c) => c.textContent)), [
    '10 janv. 2026',
    '02 mars 2025',
    '—',
  ]);
  // Only the inline WebP picture is shown; the others get the picture icon.
  assert.deepEqual(await page.$$eval('.scenes-thumb img', (n) => n.map((i) => i.getAttribute('src'))), [WEBP]);
  assert.equal(await page.$$eval('.scenes-thumb .fa-image', (n) => n.length), 2);
  // Handles work in the streamer's order; the filter bar is empty and hidden.
  assert.deepEqual(
    await page.$$eval('.scenes-handle', (n) => n.map((b) => [b.disabled, b.title])),
    Array(3).fill([false, 'Glisser pour réordonner (ou Alt + ↑ / ↓)']),
  );
  assert.equal(await page.isHidden('.scenes-filter'), true);
  // A launchable game has the launch control, drawn from its mod record.
  await until(
    page,
    () =>
      document.querySelector('.launch-btn') &&
      !document.querySelector('.launch-btn').matches(':disabled, [aria-disabled="true"]'),
  );
  assert.deepEqual(
    await page.$$eval('.launch-btn', (n) =>
      n.map((b) => [b.closest('.scene-row').dataset.id, b.matches(':disabled, [aria-disabled="true"]'), b.title]),
    ),
    [['a', false, 'Lancer le serveur : Course']],
  );
  assert.equal(await page.$$eval('.scene-row .mod-install', (n) => n.length), 0);
  // Scenes travel by share code: "Importer" and "Exporter" are there, available.
  assert.equal(await page.isDisabled('.scenes-import'), false);
  assert.equal(await page.getAttribute('.scenes-import', 'title'), null);
  await page.click(`${row('a')} .scenes-col-name`, { button: 'right' });
  await page.waitForSelector('.ctx-menu');
  assert.deepEqual(
    await page.$$eval('.ctx-menu .ctx-item', (n) =>
      n.map((b) => [b.querySelector('.ctx-label').textContent, b.getAttribute('aria-disabled') === 'true']),
    ),
    [
      ['Ouvrir', false],
      ['Lancer le serveur', false],
      ['Arrêter le serveur', true],
      ['Renommer', false],
      ['Dupliquer', false],
      ['Désactiver', false],
      ['Exporter', false],
      ['Supprimer', false],
    ],
  );
  await page.keyboard.press('Escape');
  // A pushed file the same as the one shown draws nothing; a changed one is drawn, the focused row
  // the same element showing it.
  await page.evaluate(() => {
    window.kept = document.querySelector('.scene-row[data-id="b"]');
    window.kept.focus();
  });
  await page.evaluate((f) => window.__mock.emitByTheStreamer('presets_changed', f), FILE);
  await page.waitForTimeout(100);
  assert.equal(await page.evaluate(() => window.kept.isConnected && document.activeElement === window.kept), true);
  await page.evaluate((f) => window.__mock.emitByTheStreamer('presets_changed', { ...f, active: 'b' }), FILE);
  await until(page, () => document.querySelector('.scene-row.active').dataset.id === 'b');
  assert.equal(await page.evaluate(() => window.kept.isConnected && document.activeElement === window.kept), true);
  assert.equal(await page.evaluate(() => window.kept.classList.contains('active')), true);
  const sent = await names(page);
  for (const n of ['scene_share_code', 'scene_import_code', 'creations_list']) assert.equal(sent.includes(n), false, n);
  await noProblems(o);
  await o.close();
});

test('search, game filter and sorting: what passes, in which order, and the empty states', async () => {
  const o = await openPage();
  const { page } = o;
  await rowsAre(page, ['a', 'b', 'c']);
  // Accents and case are folded; the game's label counts too.
  await page.fill('.scenes-search', 'ete');
  await rowsAre(page, ['c']);
  await page.fill('.scenes-search', 'COURSE');
  await rowsAre(page, ['a']);
  assert.equal(
    await page.textContent('.scenes-filter'),
    ' Le glisser-déposer est désactivé pendant un tri, une recherche ou un filtre.',
  );
  assert.deepEqual(await page.$$eval('.scenes-handle', (n) => n.map((b) => [b.disabled, b.title])), [
    [true, 'Réordonnancement indisponible pendant un tri, une recherche ou un filtre'],
  ]);
  await page.fill('.scenes-search', '  zzz ');
  await page.waitForSelector('.scenes-status');
  assert.equal(await page.textContent('.scenes-status'), 'Aucune scène ne correspond à « zzz ».');
  await page.fill('.scenes-search', '');
  await rowsAre(page, ['a', 'b', 'c']);
  // Names: digit runs compare as numbers and case is ignored ("scène 9" before "Scène 10"; the
  // markup's "<" before letters); a missing date counts as 0; the cycle ends in the own order.
  const sortCases = [
    ['name', ['b', 'c', 'a'], 'ascending', 'Tri croissant (cliquer : décroissant)', 'fa-arrow-up-short-wide'],
    [
      'name',
      ['a', 'c', 'b'],
      'descending',
      'Tri décroissant (cliquer : ordre personnalisé)',
      'fa-arrow-down-wide-short',
    ],
    ['name', ['a', 'b', 'c'], 'none', 'Trier', 'fa-sort'],
    ['date', ['c', 'b', 'a'], 'ascending', 'Tri croissant (cliquer : décroissant)', 'fa-arrow-up-short-wide'],
    ['name', ['b', 'c', 'a'], 'ascending', 'Tri croissant (cliquer : décroissant)', 'fa-arrow-up-short-wide'],
  ];
  for (const [key, ids, aria, title, ico] of sortCases) {
    await page.$eval(`.scenes-sort[data-sort="${key}"]`, (b) => (b.__tagged = true));
    await page.click(`.scenes-sort[data-sort="${key}"]`);
    await rowsAre(page, ids);
    // The button clicked is the one that stays, with the focus.
    assert.equal(
      await page.$eval(`.scenes-sort[data-sort="${key}"]`, (b) => b.__tagged === true && document.activeElement === b),
      true,
    );
    const head = await page.$eval(`.scenes-sort[data-sort="${key}"]`, (b) => [
      b.parentElement.getAttribute('aria-sort'),
      b.title,
      b.querySelector('i').className,
    ]);
    assert.deepEqual(head, [aria, title, `fa-solid ${ico}`], `${key} ${ids}`);
  }
  await page.click('.scenes-sort[data-sort="name"]');
  await page.click('.scenes-sort[data-sort="name"]');
  await rowsAre(page, ['a', 'b', 'c']);
  await noProblems(o);
  await o.close();
});

test('« Nouvelle scène »: prefilled, first game, created and opened in the editor', async () => {
  const made = { id: 'n', name: 'Scène 4', game: 'course', rules: [], created_at_ms: JAN };
  const o = await openPage({ create_preset: made });
  const { page } = o;
  await rowsAre(page, ['a', 'b', 'c']);
  await page.click('.scenes-new');
  await page.waitForSelector('#scene-new-name');
  assert.equal(await page.inputValue('#scene-new-name'), 'Scène 4');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'scene-new-name');
  assert.equal(await page.getAttribute('#scene-new-name', 'maxlength'), null);
  // Groups in order, the overlay left out, "+ Autre jeu…" last; the first game chosen.
  assert.deepEqual(
    await page.$$eval('#scene-new-game optgroup', (n) =>
      n.map((g) => [g.label, [...g.children].map((o) => [o.value, o.textContent])]),
    ),
    [
      [
        'Jeux moddés',
        [
          ['course', 'Course'],
          ['arene', XSS],
        ],
      ],
      ['Minecraft', [['minecraft', 'Minecraft']]],
      ['Jeux personnalisés', [['custom-1', 'Perso']]],
    ],
  );
  assert.equal(
    await page.$eval('#scene-new-game > option:last-child', (n) => [n.value, n.textContent].join('|')),
    '__other_game__|+ Autre jeu…',
  );
  assert.equal(await page.inputValue('#scene-new-game'), 'course');
  assert.equal(await page.isHidden('.scene-new-other'), true);
  await page.press('#scene-new-name', 'Enter');
  await page.waitForSelector('.scene-editor');
  assert.deepEqual(await calls(page, 'create_preset'), [{ game: 'course', name: 'Scène 4' }]);
  assert.equal(await page.inputValue('.scene-editor .scene-name-input'), 'Scène 4');
  assert.equal(await page.$$eval('.modal', (n) => n.length), 0);
  // Back to the list: the page state and the new scene are kept until the next read.
  await page.click('.scene-editor .scene-back');
  await page.waitForSelector('.scenes-table');
  await noProblems(o);
  await o.close();
});

test('« + Autre jeu… »: the personal game is made once, then the scene; the catalogues are read again', async () => {
  const game = { id: 'custom-9', name: 'Mon jeu', exe: null, actions: [], rcon: null };
  const o = await openPage({
    custom_game_create: game,
    create_preset: { error: "Impossible d'enregistrer les scènes : disque plein" },
  });
  const { page } = o;
  await rowsAre(page, ['a', 'b', 'c']);
  await page.click('.scenes-new');
  await page.selectOption('#scene-new-game', '__other_game__');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'scene-new-other-name');
  // The game's name is checked before anything is sent.
  await page.press('#scene-new-other-name', 'Enter');
  assert.equal(await page.textContent('.modal .problem'), 'Indiquez le nom du jeu.');
  await page.fill('#scene-new-other-name', 'é'.repeat(61));
  await page.press('#scene-new-other-exe', 'Enter');
  assert.equal(await page.textContent('.modal .problem'), 'Nom du jeu trop long (60 caractères max).');
  assert.deepEqual(await calls(page, 'custom_game_create'), []);
  // The scene fails: the text stays in the dialog. A second try makes no second game.
  await page.fill('#scene-new-other-name', ' Mon jeu ');
  await page.fill('#scene-new-other-exe', '  ');
  await page.click('.modal-footer .btn-primary');
  await until(page, () => !document.querySelector('.modal .problem').hidden);
  assert.equal(await page.textContent('.modal .problem'), "Impossible d'enregistrer les scènes : disque plein");
  await page.click('.modal-footer .btn-primary');
  await until(page, () => window.__mock.names().filter((n) => n === 'create_preset').length === 2);
  assert.deepEqual(await calls(page, 'custom_game_create'), [{ name: 'Mon jeu', exe: null }]);
  assert.deepEqual(await calls(page, 'create_preset'), [
    { game: 'custom-9', name: 'Scène 4' },
    { game: 'custom-9', name: 'Scène 4' },
  ]);
  // Cancelled: the game stays, and the streamer is told so; the catalogues are read again.
  const catalogsBefore = (await calls(page, 'get_catalogs')).length;
  await page.click('.modal-footer .btn-ghost');
  await toastSeen(page, 'info', 'Jeu « Mon jeu » ajouté à vos jeux personnalisés.');
  await until(page, (n) => window.__mock.names().filter((x) => x === 'get_catalogs').length === n + 1, catalogsBefore);
  assert.equal(await page.$$eval('.scene-editor', (n) => n.length), 0);

  // This time the scene is made: no toast, the editor opens, after the game and the scene.
  await page.evaluate(
    (ms) =>
      window.__mock.answer('create_preset', {
        id: 'n',
        name: 'Ma scène',
        game: 'custom-9',
        rules: [],
        created_at_ms: ms,
      }),
    JAN,
  );
  await page.evaluate(() => (window.__mock.calls.length = 0));
  // Every toast shown from now on (the one above goes away by itself after a while).
  await page.evaluate(() => {
    window.__toasts = [];
    new MutationObserver((changes) =>
      changes.forEach((c) =>
        c.addedNodes.forEach(
          (n) => n.classList && n.classList.contains('toast') && window.__toasts.push(n.textContent),
        ),
      ),
    ).observe(document.body, { subtree: true, childList: true });
  });
  await page.click('.scenes-new');
  await page.fill('#scene-new-name', 'Ma scène');
  await page.selectOption('#scene-new-game', '__other_game__');
  await page.fill('#scene-new-other-name', 'Mon jeu');
  await page.press('#scene-new-other-name', 'Enter');
  await page.waitForSelector('.scene-editor');
  await until(page, () => window.__mock.names().includes('get_catalogs'));
  const order = (await names(page)).filter((n) => ['custom_game_create', 'create_preset', 'get_catalogs'].includes(n));
  assert.deepEqual(order, ['custom_game_create', 'create_preset', 'get_catalogs']);
  assert.deepEqual((await calls(page, 'create_preset'))[0], { game: 'custom-9', name: 'Ma scène' });
  assert.deepEqual(await page.evaluate(() => window.__toasts), []);
  await noProblems(o);
  await o.close();
});

test('scene names: 60 emoji are accepted, 61 characters and blanks are refused before anything is sent', async () => {
  const o = await openPage({ create_preset: { id: 'n', name: 'x', game: 'course', rules: [] } });
  const { page } = o;
  await rowsAre(page, ['a', 'b', 'c']);
  await page.click('.scenes-new');
  for (const bad of ['a'.repeat(61), '  \u0085 ', '😀'.repeat(61)]) {
    await page.fill('#scene-new-name', bad);
    await page.click('.modal-footer .btn-primary');
    assert.equal(await page.textContent('.modal .problem'), 'Le nom de la scène doit contenir de 1 à 60 caractères.');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'scene-new-name');
  }
  assert.deepEqual(await calls(page, 'create_preset'), []);
  await page.fill('#scene-new-name', ` ${'😀'.repeat(60)} `);
  await page.click('.modal-footer .btn-primary');
  await page.waitForSelector('.scene-editor');
  assert.deepEqual(await calls(page, 'create_preset'), [{ game: 'course', name: '😀'.repeat(60) }]);
  await noProblems(o);
  await o.close();
});

test('Alt+↓ on the first of three commits the new order; nothing while searching or at the end', async () => {
  const o = await openPage({ reorder_presets: null });
  const { page } = o;
  await rowsAre(page, ['a', 'b', 'c']);
  await page.focus(`${row('a')} .scenes-handle`);
  await page.keyboard.press('Alt+ArrowDown');
  await rowsAre(page, ['b', 'a', 'c']);
  assert.deepEqual(await calls(page, 'reorder_presets'), [{ ids: ['b', 'a', 'c'] }]);
  // (The handles are off while the order is sent: the focus comes back to the moved one after.)
  await until(
    page,
    () => document.activeElement && document.activeElement.matches('.scene-row[data-id="a"] .scenes-handle'),
  );
  // (A read the reorder deferred is made after it: the list is judged once it is answered.)
  await answeredAll(page);
  // At the end nothing moves.
  await page.focus(`${row('c')} .scenes-handle`);
  await page.keyboard.press('Alt+ArrowDown');
  // While searching the handles are off, and a key that reaches one does nothing.
  await page.fill('.scenes-search', 'scene');
  await rowsAre(page, ['a', 'c']);
  assert.equal(await page.$$eval('.scenes-handle', (n) => n.every((b) => b.disabled)), true);
  await page.$eval(`${row('a')} .scenes-handle`, (n) =>
    n.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', altKey: true, bubbles: true })),
  );
  await page.waitForTimeout(100);
  assert.equal((await calls(page, 'reorder_presets')).length, 1);
  await noProblems(o);
  await o.close();
});

test('a presets_changed during a reorder is not drawn; the scenes are read once after', async () => {
  const o = await openPage({ reorder_presets: { hold: true } });
  const { page } = o;
  await rowsAre(page, ['a', 'b', 'c']);
  const reads = (await calls(page, 'get_presets')).length;
  await page.focus(`${row('a')} .scenes-handle`);
  await page.keyboard.press('Alt+ArrowDown');
  await until(page, () => window.__mock.pending.has('reorder_presets'));
  await rowsAre(page, ['b', 'a', 'c']);
  assert.equal(
    await page.$$eval('.scenes-handle', (n) => n.every((b) => b.matches(':disabled, [aria-disabled="true"]'))),
    true,
  );
  // The stale file of an event on the way does not undo the order on screen.
  await page.evaluate((f) => window.__mock.emitByTheStreamer('presets_changed', f), FILE);
  await page.waitForTimeout(150);
  assert.deepEqual(await rowIds(page), ['b', 'a', 'c']);
  assert.equal((await calls(page, 'get_presets')).length, reads);
  await page.evaluate((f) => window.__mock.answer('get_presets', f), { version: 1, active: 'a', presets: [B, A, C] });
  await page.evaluate(() => window.__mock.pending.get('reorder_presets')(null));
  await until(page, (n) => window.__mock.names().filter((x) => x === 'get_presets').length === n + 1, reads);
  await page.waitForTimeout(150);
  assert.equal((await calls(page, 'get_presets')).length, reads + 1);
  assert.deepEqual(await rowIds(page), ['b', 'a', 'c']);
  assert.equal(
    await page.evaluate(() => document.activeElement.matches('.scene-row[data-id="a"] .scenes-handle')),
    true,
  );
  await noProblems(o);
  await o.close();
});

test('a read under way when a reorder starts is dropped and made again after it', async () => {
  const o = await openPage({ reorder_presets: null, set_active_preset: null });
  const { page } = o;
  await rowsAre(page, ['a', 'b', 'c']);
  await page.evaluate(() => window.__mock.answer('get_presets', { hold: true }));
  await menuChoose(page, `${row('c')} .scenes-col-date`, 'Activer pour le live');
  await until(page, () => window.__mock.pending.has('get_presets'));
  await page.evaluate(() => {
    window.firstRead = window.__mock.pending.get('get_presets');
    window.__mock.pending.delete('get_presets');
  });
  await page.focus(`${row('a')} .scenes-handle`);
  await page.keyboard.press('Alt+ArrowDown');
  await until(page, () => window.__mock.pending.has('get_presets'));
  // The first read answers the old order late: it is not drawn; the read made after is.
  await page.evaluate((f) => window.firstRead(f), FILE);
  await page.waitForTimeout(150);
  assert.deepEqual(await rowIds(page), ['b', 'a', 'c']);
  await page.evaluate((f) => window.__mock.pending.get('get_presets')(f), {
    version: 1,
    active: 'c',
    presets: [B, A, C],
  });
  await until(page, () => document.querySelector('.scene-row.active').dataset.id === 'c');
  assert.deepEqual(await rowIds(page), ['b', 'a', 'c']);
  await noProblems(o);
  await o.close();
});

test('a failed reorder shows the previous order again and reads the scenes', async () => {
  const o = await openPage({ reorder_presets: { error: "Impossible d'enregistrer les scènes : disque plein" } });
  const { page } = o;
  await rowsAre(page, ['a', 'b', 'c']);
  const reads = (await calls(page, 'get_presets')).length;
  await page.focus(`${row('b')} .scenes-handle`);
  await page.keyboard.press('Alt+ArrowUp');
  await toastSeen(page, 'error', "Impossible d'enregistrer les scènes : disque plein");
  assert.deepEqual(await calls(page, 'reorder_presets'), [{ ids: ['b', 'a', 'c'] }]);
  await rowsAre(page, ['a', 'b', 'c']);
  await until(page, (n) => window.__mock.names().filter((x) => x === 'get_presets').length === n + 1, reads);
  await noProblems(o);
  await o.close();
});

test('dragging a handle moves the row and commits on release; Escape cancels', async () => {
  const o = await openPage({ reorder_presets: null });
  const { page } = o;
  await rowsAre(page, ['a', 'b', 'c']);
  const box = async (sel) =>
    page.$eval(sel, (n) => {
      const r = n.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2, h: r.height };
    });
  // Escape during a drag: nothing sent, the order drawn again.
  let from = await box(`${row('a')} .scenes-handle`);
  let to = await box(row('c'));
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(from.x, to.y + to.h, { steps: 4 });
  assert.equal(await page.$eval(row('a'), (n) => n.classList.contains('dragging')), true);
  assert.equal(await page.$eval('.scenes-body', (n) => n.classList.contains('sorting')), true);
  assert.deepEqual(await rowIds(page), ['b', 'c', 'a']);
  await page.keyboard.press('Escape');
  await page.mouse.up();
  await rowsAre(page, ['a', 'b', 'c']);
  assert.deepEqual(await calls(page, 'reorder_presets'), []);
  // A release below the last row commits.
  from = await box(`${row('a')} .scenes-handle`);
  to = await box(row('c'));
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(from.x, to.y + to.h, { steps: 4 });
  await page.mouse.up();
  await rowsAre(page, ['b', 'c', 'a']);
  assert.deepEqual(await calls(page, 'reorder_presets'), [{ ids: ['b', 'c', 'a'] }]);
  await noProblems(o);
  await o.close();
});

test('row actions: activate, deactivate, rename, duplicate, delete, each followed by a read', async () => {
  const o = await openPage({
    set_active_preset: null,
    rename_preset: null,
    duplicate_preset: { id: 'd', name: XSS },
    delete_preset: null,
  });
  const { page } = o;
  await rowsAre(page, ['a', 'b', 'c']);
  const reads = (await calls(page, 'get_presets')).length;
  await menuChoose(page, `${row('b')} .scenes-col-date`, 'Activer pour le live');
  await toastSeen(page, 'success', 'Scène activée.');
  await until(page, (n) => window.__mock.names().filter((x) => x === 'get_presets').length === n + 1, reads);
  await menuChoose(page, `${row('a')} .scenes-col-date`, 'Désactiver');
  await until(page, () => window.__mock.calls.filter((c) => c.name === 'set_active_preset').length === 2);
  assert.deepEqual(await calls(page, 'set_active_preset'), [{ id: 'b' }, { id: null }]);
  await toastSeen(page, 'success', 'Plus aucune scène active.');

  // Rename: the name is checked in script; an unchanged name sends nothing.
  await menuChoose(page, `${row('a')} .scenes-col-date`, 'Renommer');
  await page.waitForSelector('.modal input');
  assert.equal(await page.inputValue('.modal input'), 'Scène 10');
  await page.fill('.modal input', 'x'.repeat(61));
  await page.click('.modal-footer .btn-primary');
  await toastSeen(page, 'error', 'Le nom de la scène doit contenir de 1 à 60 caractères.');
  await menuChoose(page, `${row('a')} .scenes-col-date`, 'Renommer');
  await page.fill('.modal input', ' Scène 10 ');
  await page.click('.modal-footer .btn-primary');
  await menuChoose(page, `${row('a')} .scenes-col-date`, 'Renommer');
  await page.fill('.modal input', ' Bêta ');
  await page.press('.modal input', 'Enter');
  await until(page, () => window.__mock.names().includes('rename_preset'));
  assert.deepEqual(await calls(page, 'rename_preset'), [{ id: 'a', name: 'Bêta' }]);

  // Duplicate: the copy's name is text.
  await page.click(`${row('a')} .scenes-more`);
  await page.waitForSelector('.ctx-menu');
  await page.click('.ctx-menu .ctx-item:has-text("Dupliquer")');
  await until(
    page,
    (x) =>
      [...document.querySelectorAll('.toast.success .toast-message')].some(
        (n) => n.textContent === `Copie créée : ${x}`,
      ),
    XSS,
  );
  assert.deepEqual(await calls(page, 'duplicate_preset'), [{ id: 'a' }]);

  // Delete: the question counts the rules and warns about the active scene.
  await menuChoose(page, `${row('a')} .scenes-col-date`, 'Supprimer');
  await page.waitForSelector('.modal .btn-danger');
  assert.deepEqual(await page.$$eval('.modal-body p', (n) => n.map((p) => p.textContent)), [
    'Supprimer « Scène 10 » et ses 2 déclencheurs ?',
    "C'est la scène active : plus aucune scène ne sera active.",
  ]);
  await page.click('.modal .btn-ghost');
  await menuChoose(page, `${row('b')} .scenes-col-date`, 'Supprimer');
  await page.waitForSelector('.modal .btn-danger');
  assert.deepEqual(await page.$$eval('.modal-body p', (n) => n.map((p) => p.textContent)), [
    `Supprimer « ${XSS} » et son contenu ?`,
  ]);
  await page.click('.modal .btn-danger');
  await until(page, () => window.__mock.names().includes('delete_preset'));
  assert.deepEqual(await calls(page, 'delete_preset'), [{ id: 'b' }]);
  await until(
    page,
    (x) =>
      [...document.querySelectorAll('.toast.success .toast-message')].some(
        (n) => n.textContent === `Scène supprimée : ${x}`,
      ),
    XSS,
  );
  await noProblems(o);
  await o.close();
});

test('a row’s « Plus d’actions » pressed on its icon or its padding opens one menu, of the row as the latest push has it', async () => {
  const o = await openPage();
  const { page } = o;
  await rowsAre(page, ['a', 'b', 'c']);
  // The push renames the row's scene and makes it the active one (the rows stay where they are, the
  // pressed button under the pointer).
  const pushed = { version: 1, active: 'b', presets: [A, { ...B, name: 'Bêta' }, C] };
  for (const where of ['icon', 'padding']) {
    for (const push of [false, true]) {
      const what = `pressed on its ${where}, ${push ? 'a push' : 'no push'} before the release`;
      const at = await spot(page, `${row('b')} .scenes-more`, where);
      await page.mouse.move(at.x, at.y);
      await page.mouse.down();
      if (push) {
        await page.evaluate((file) => window.__mock.emitByTheStreamer('presets_changed', file), pushed);
        await textIs(page, `${row('b')} .scenes-name-text`, 'Bêta');
      }
      await page.mouse.up();
      await page.waitForSelector('.ctx-menu');
      const labels = await page.$$eval('.ctx-menu .ctx-label', (n) => n.map((x) => x.textContent));
      assert.equal(await page.$$eval('.ctx-menu', (n) => n.length), 1, what);
      assert.ok(labels.includes(push ? 'Désactiver' : 'Activer pour le live'), `${what}: ${labels}`);
      await page.keyboard.press('Escape');
      await until(page, () => !document.querySelector('.ctx-menu'));
      await page.mouse.move(0, 0);
      if (push) {
        await page.evaluate((file) => window.__mock.emitByTheStreamer('presets_changed', file), FILE);
        await rowsAre(page, ['a', 'b', 'c']);
        await textIs(page, `${row('b')} .scenes-name-text`, XSS);
      }
    }
  }
  await noProblems(o);
  await o.close();
});

test('a row opens its scene on a click, Enter or Space, after a fresh read', async () => {
  const o = await openPage();
  const { page } = o;
  await rowsAre(page, ['a', 'b', 'c']);
  const reads = (await calls(page, 'get_presets')).length;
  await page.click(`${row('b')} .scenes-col-date`);
  await page.waitForSelector('.scene-editor');
  assert.equal(await page.inputValue('.scene-editor .scene-name-input'), XSS);
  assert.equal((await calls(page, 'get_presets')).length, reads + 1);
  // Back: the search typed before is still there.
  await page.click('.scene-editor .scene-back');
  await page.fill('.scenes-search', '10');
  await rowsAre(page, ['a']);
  await page.focus(row('a'));
  await page.keyboard.press('Enter');
  await page.waitForSelector('.scene-editor[data-id="a"]');
  await page.click('.scene-editor .scene-back');
  await rowsAre(page, ['a']);
  assert.equal(await page.inputValue('.scenes-search'), '10');
  await page.focus(row('a'));
  await page.keyboard.press('Space');
  await page.waitForSelector('.scene-editor[data-id="a"]');
  await noProblems(o);
  await o.close();
});

// The page alone on the components' test page, opened with `arg`.
async function openKitPage(answers, arg) {
  const o = await h.open('/kit/kit.html', { answers: { get_presets: FILE, ...answers } });
  const { page } = o;
  await until(page, () => window.kitReady === true);
  await page.evaluate(
    ({ catalogue, arg }) => {
      window.kit.installContextMenus();
      window.kit.catalogues.set(catalogue);
      window.unmount = window.kit.mountScenes(document.getElementById('main'), { go: () => {}, arg });
    },
    { catalogue: CATALOGUE, arg },
  );
  return o;
}

test('the argument: a scene id opens its editor, a game id or a gone scene filters the list', async () => {
  const o = await openKitPage({}, 'b');
  await o.page.waitForSelector('.scene-editor[data-id="b"]');
  await o.close();

  const p = await openKitPage({}, 'course');
  const { page } = p;
  await rowsAre(page, ['a']);
  assert.equal(await page.textContent('.scenes-chip'), ' Jeu : Course');
  // The new-scene dialog starts on the filtered game.
  await page.click('.scenes-new');
  assert.equal(await page.inputValue('#scene-new-game'), 'course');
  await page.click('.modal .btn-ghost');
  await page.click('.scenes-chip-clear');
  await rowsAre(page, ['a', 'b', 'c']);
  assert.equal(await page.isHidden('.scenes-filter'), true);
  await p.close();

  const q = await openKitPage({}, 'partie');
  await q.page.waitForSelector('.scenes-empty');
  assert.equal(await q.page.textContent('.scenes-empty h4'), 'Aucune scène pour partie');
  assert.equal(await q.page.$eval('.scenes-empty > i', (i) => i.className), 'fa-solid fa-gamepad');
  await q.close();

  // A failed read: an error toast, then the list filtered on the argument, which says why it is empty.
  const r = await openKitPage({ get_presets: { error: 'lecture impossible' } }, 'b');
  await r.page.waitForSelector('.toast.error');
  await textIs(r.page, '.scenes-status', 'Scènes indisponibles : lecture impossible');
  await r.close();
});

test('outside the application the page draws the empty list and sends nothing', async () => {
  const o = await h.open('/index.html', { inApp: false });
  const { page } = o;
  o.requests = [];
  page.on('request', (r) => o.requests.push(r.url()));
  await page.click('.nav-item[data-page="presets"]');
  await page.waitForSelector('.scenes-empty');
  assert.equal(await page.textContent('.scenes-empty h4'), 'Aucune scène');
  assert.equal(
    await page.textContent('.scenes-empty p'),
    "Une scène associe les cadeaux, likes, follows… de votre live aux actions d'un jeu.",
  );
  // The dialog opens; making a personal game says why it cannot.
  await page.click('.scenes-empty .btn');
  assert.equal(await page.inputValue('#scene-new-name'), 'Scène 1');
  assert.equal(await page.inputValue('#scene-new-game'), '__other_game__');
  await page.fill('#scene-new-other-name', 'Mon jeu');
  await page.click('.modal-footer .btn-primary');
  assert.equal(await page.textContent('.modal .problem'), "Disponible uniquement dans l'application Trovalen ZEZA.");
  await page.click('.modal .btn-ghost');
  assert.equal(await page.evaluate(() => typeof window.__mock), 'undefined');
  assert.equal(await page.$$eval('.toast', (n) => n.length), 0);
  // Importing by code says why it cannot, with no dialog.
  await page.click('.scenes-import');
  await until(page, () =>
    [...document.querySelectorAll('.toast')].some((t) =>
      t.textContent.includes("Disponible uniquement dans l'application Trovalen ZEZA."),
    ),
  );
  assert.equal(await page.$$eval('.modal', (n) => n.length), 0);
  await noProblems(o);
  await o.close();
});

test('a scene imported by code confirms its web hooks, naming a host of this PC as such', async () => {
  const o = await openPage({
    scene_import_code: { error: 'CONFIRMER_WEBHOOKS:["hook.example","127.0.0.1:8080"]' },
  });
  const { page } = o;
  await page.click('.scenes-import');
  await page.waitForSelector('.scenes-code-field');
  assert.equal(await page.getAttribute('.scenes-code-field', 'placeholder'), 'Colle le code (ex. 7K4M-Q2XA)');
  // A blank field asks for the code without a call.
  await page.click('.modal-footer .btn-primary');
  await until(page, () => document.querySelector('.scenes-code-error').textContent === 'Colle le code de la scène.');
  assert.deepEqual(await calls(page, 'scene_import_code'), []);
  await page.fill('.scenes-code-field', '7k4m-q2xa');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.modal:has-text("Importer la scène")');
  const lines = await page.$$eval('.modal:has-text("Importer la scène") .modal-body p', (n) =>
    n.map((p) => p.textContent),
  );
  assert.deepEqual(lines.slice(0, 3), [
    'Cette scène ajoute un jeu personnalisé dont les actions envoient des requêtes à des serveurs hors de ce PC et des programmes de ce PC :',
    '• hook.example',
    '• 127.0.0.1:8080 (sur ce PC)',
  ]);
  await page.evaluate(() =>
    window.__mock.answer('scene_import_code', { id: 'n', name: 'Reçue', game: 'g', rules: [], notes: ['Note'] }),
  );
  await page.click('.modal:has-text("Importer la scène") .btn-danger');
  await until(page, () => !document.querySelector('.modal'));
  assert.deepEqual(await calls(page, 'scene_import_code'), [
    { code: '7k4m-q2xa', acceptedHosts: [], acceptedActions: [] },
    { code: '7k4m-q2xa', acceptedHosts: ['hook.example', '127.0.0.1:8080'], acceptedActions: [] },
  ]);
  await until(page, () =>
    [...document.querySelectorAll('.toast')].some((t) => t.textContent.includes('Scène « Reçue » ajoutée.')),
  );
  await noProblems(o);
});

test('a scene exported by code attaches a chosen creation and shows the code with its hyphen', async () => {
  const o = await openPage({
    creations_list: [
      { key: 'k1', name: 'Ma page', win_of: '', tile_of: '' },
      { key: 'k2', name: 'Ma page', win_of: '', tile_of: 'k1' },
      { key: 'w1', name: 'WIN', win_of: 'k1', tile_of: '' },
    ],
    scene_share_code: { code: '7K4MQ2XA' },
  });
  const { page } = o;
  await rowsAre(page, ['a', 'b', 'c']);
  await menuChoose(page, `${row('a')} .scenes-col-name`, 'Exporter');
  await page.waitForSelector('.scenes-export-creation');
  assert.deepEqual(await page.$$eval('.scenes-export-creation option', (n) => n.map((x) => x.textContent)), [
    'Aucune (la scène et son overlay de scène seulement)',
    'Ma page — page 1',
    'Ma page — page 2',
  ]);
  await page.selectOption('.scenes-export-creation', 'k2');
  await page.click('.modal-footer .btn-primary');
  await page.waitForSelector('.scenes-code');
  assert.equal(await page.textContent('.scenes-code'), '7K4M-Q2XA');
  assert.deepEqual(await calls(page, 'scene_share_code'), [{ id: 'a', creation: 'k2' }]);
  assert.equal(await page.evaluate(() => localStorage.getItem('trovalen.sceneExport.creation.a')), 'k2');
  await page.click('.modal-footer .btn-primary');
  await noProblems(o);
});
