// The games page in headless Chromium under the production policy, with a mock shell: the list,
// the seen games, a catalogue game's sheet while the mods are not in this version, the personal
// games and the way out to the Minecraft and scenes pages.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  withHarness,
  menuChoose,
  until,
  toastSeen,
  answeredAll,
  tasksRun,
  drawingsDone,
  layoutPlaces,
} from './kit-page.mjs';
import { SPOTS, clicks, countClicks, pressAcross, spotOf, focusKept } from './games-spots.mjs';

let h;
withHarness((started) => (h = started));

const XSS = '<img src=x onerror="window.__xss=1">';
const NOT_BUILT = 'Fonction pas encore disponible dans cette version.';
const WEBP = 'data:image/webp;base64,UklGRhoAAABXRUJQVlA4TA0AAAAvAAAAEAcQERGIiP4HAA==';

const CATALOGUE = [
  {
    game: 'arene',
    label: XSS,
    description: XSS,
    author: XSS,
    transport: 'webhook',
    steam_app_id: 10,
    art: 'x',
    actions: [],
  },
  {
    game: 'course',
    label: 'Course',
    transport: 'rcon',
    endpoint: { port: 27015 },
    steam_app_id: 11,
    art: WEBP,
    tag: 'Unity · webhook local',
    mod_version: '1.2.0',
    actions: [],
    settings: {
      read_path: '/etat',
      items: [{ key: 'vitesse', label: 'Vitesse', kind: 'float', min: 0, max: 10, read: true }],
    },
  },
  {
    game: 'ferme',
    label: 'Ferme',
    transport: 'webhook',
    own_game: true,
    art: 'data:image/svg+xml;base64,PHN2Zz4=',
    actions: [],
  },
  { game: 'overlay', label: 'Overlay', transport: 'none', actions: [] },
  { game: 'minecraft', label: 'Minecraft', transport: 'none', actions: [{ id: 'a' }, { id: 'b' }] },
];
// The mods' records of the list (the back end's list_mods): installation is not in this version.
const MODS = [
  {
    id: 'arene',
    label: XSS,
    installed: false,
    can_install: true,
    runs_as: 'game',
    game_running: false,
    can_launch: true,
  },
  {
    id: 'course',
    label: 'Course',
    installed: true,
    runs_as: 'server',
    game_running: false,
    server_started_here: false,
    can_launch: true,
    can_install: true,
    installed_version: '1.2.0',
    latest_version: '1.3.0',
    update_available: true,
    force_send: true,
    build_check: 'unknown',
  },
  {
    id: 'ferme',
    label: 'Ferme',
    own_game: true,
    installed: false,
    runs_as: 'app',
    game_running: false,
    can_launch: false,
    can_install: false,
    chosen_dir: null,
  },
];
const PERSONAL = [
  {
    id: 'custom-1',
    name: XSS,
    exe: null,
    actions: [{ id: 'k', name: 'Saut', kind: { type: 'key', binding: 'Space', hold_ms: 0 } }],
    rcon: null,
  },
];

// The hue the cards use: the id's hash (5381, times 33 plus each unit, 32 bits) modulo 360.
function hue(id) {
  let hash = 5381;
  for (const c of id) hash = (hash * 33 + c.charCodeAt(0)) >>> 0;
  return hash % 360;
}

// Opens the window on the games page; `requests` collects every address the page asks for.
async function openPage(answers = {}, { seen } = {}) {
  const o = await h.open('/index.html', {
    answers: { get_catalogs: CATALOGUE, custom_games_list: PERSONAL, ...answers },
  });
  o.requests = [];
  o.page.on('request', (r) => o.requests.push(r.url()));
  if (seen !== undefined) await o.page.evaluate((v) => localStorage.setItem('trovalen.jeux.seen', v), seen);
  await o.page.click('.nav-item[data-page="jeux"]');
  await o.page.waitForSelector('.games .games-modded');
  await o.page.waitForSelector('.game-tile[data-game="custom-1"]');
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

const names = (page) => page.evaluate(() => window.__mock.names());
const tiles = (page, where) => page.$$eval(`${where} .game-tile`, (n) => n.map((t) => t.dataset.game || '+'));

test('the list shows every game as text, pictures only as inline WebP, colours as computed numbers', async () => {
  const o = await openPage({ list_mods: MODS });
  const { page } = o;
  assert.equal(await page.textContent('.games .page-header h1'), 'Jeux');
  assert.deepEqual(await tiles(page, '.games-modded'), ['arene', 'course', 'ferme']);
  assert.deepEqual(await tiles(page, '.games-personal'), ['minecraft', 'custom-1', '+']);
  // Catalogue texts and a personal game's name are text.
  assert.equal(await page.textContent('.game-tile[data-game="arene"] .game-tile-name'), `${XSS}par ${XSS}`);
  assert.equal(await page.getAttribute('.game-tile[data-game="arene"] .game-tile-button', 'title'), XSS);
  assert.equal(await page.textContent('.game-tile[data-game="custom-1"] .game-tile-name'), XSS);
  assert.deepEqual(
    await page.$$eval('.game-tile[data-game="custom-1"] .badge', (n) => n.map((b) => b.textContent.trim())),
    ['Personnalisé', '1 action'],
  );
  assert.deepEqual(
    await page.$$eval('.game-tile[data-game="minecraft"] .badge', (n) => n.map((b) => b.textContent.trim())),
    ['Serveur RCON / ServerTap', '2 actions'],
  );
  // Only the inline WebP picture is shown; a path and an SVG get the coloured block.
  assert.deepEqual(await page.$$eval('.games-modded img', (n) => n.map((i) => i.getAttribute('src'))), [WEBP]);
  const hues = await page.$$eval('.games-modded .game-tile-block', (n) =>
    n.map((b) => [b.closest('.game-tile').dataset.game, b.style.getPropertyValue('--game-hue')]),
  );
  assert.deepEqual(hues, [
    ['arene', String(hue('arene'))],
    ['ferme', String(hue('ferme'))],
  ]);
  assert.equal(
    await page.$eval('.game-tile[data-game="arene"] .game-tile-block i', (i) => i.className),
    'fa-solid fa-gamepad',
  );
  // The mods' records are read; a mod not installed offers its install, one out of date its update.
  await until(page, () => window.__mock.names().includes('list_mods'));
  await until(page, () => document.querySelectorAll('.games .mod-install, .games .mod-update').length === 2);
  assert.deepEqual(
    await page.$$eval('.games .mod-install, .games .mod-update', (n) =>
      n.map((b) => [
        b.closest('.game-tile').dataset.game,
        b.className,
        b.textContent.trim(),
        b.matches(':disabled, [aria-disabled="true"]'),
      ]),
    ),
    [
      ['arene', 'btn btn-secondary btn-sm mod-install', 'Installer le mod', false],
      ['course', 'btn btn-secondary btn-sm mod-update', 'Mettre à jour', false],
    ],
  );
  // A first run: every listed game is seen, none is new.
  assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('trovalen.jeux.seen'))), [
    'arene',
    'course',
    'ferme',
  ]);
  assert.equal(await page.$$eval('.game-tile.new, .games-banner', (n) => n.length), 0);
  await noProblems(o);
  await o.close();
});

test('a seen list that is not a list of texts counts as absent; unseen games come first with the banner', async () => {
  for (const bad of ['{"arene":1}', '[1,2]', 'pas du JSON', '"arene"']) {
    const o = await openPage({}, { seen: bad });
    assert.equal(await o.page.$$eval('.game-tile.new', (n) => n.length), 0, bad);
    assert.deepEqual(
      JSON.parse(await o.page.evaluate(() => localStorage.getItem('trovalen.jeux.seen'))),
      ['arene', 'course', 'ferme'],
      bad,
    );
    await o.close();
  }
  const o = await openPage({}, { seen: '["arene"]' });
  const { page } = o;
  assert.deepEqual(await tiles(page, '.games-modded'), ['course', 'ferme', 'arene']);
  assert.equal(await page.textContent('.games-banner .home-kicker'), '2 nouveaux jeux !');
  assert.equal(await page.textContent('.games-banner strong'), 'Course + 1 autre');
  assert.equal(await page.textContent('.game-tile[data-game="course"] .badge-gold'), ' Nouveau');
  // Opening a sheet makes its game seen for good.
  await page.click('.game-tile[data-game="course"] .game-tile-button');
  await page.waitForSelector('.game-sheet');
  await page.click('.gs-back');
  await page.waitForSelector('.games-banner');
  assert.equal(await page.textContent('.games-banner .home-kicker'), 'Nouveau jeu !');
  assert.equal(await page.textContent('.games-banner strong'), 'Ferme');
  // Closing the banner marks the others seen.
  await page.click('.games-banner-close');
  assert.equal(await page.$$eval('.game-tile.new, .games-banner', (n) => n.length), 0);
  assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('trovalen.jeux.seen'))).sort(), [
    'arene',
    'course',
    'ferme',
  ]);
  await noProblems(o);
  await o.close();
});

test('a game sheet with the mods: launch from the record, its state, its update control', async () => {
  const o = await openPage({
    list_mods: MODS,
    mod_settings_get: { values: { vitesse: 4 }, remembered: [] },
    mod_settings_set: XSS,
    stop_mod_server: XSS,
    install_mod: XSS,
  });
  const { page } = o;
  await page.click('.game-tile[data-game="course"] .game-tile-button');
  await page.waitForSelector('.game-sheet');
  await until(
    page,
    () =>
      !document.querySelector('.gs-launch-btn') ||
      (document.querySelector('.gs-chip') && !/Vérification/.test(document.querySelector('.gs-chips').textContent)),
  );
  assert.equal(await page.textContent('.game-sheet h1'), 'Course');
  assert.equal(await page.textContent('.gs-line'), 'Unity · webhook local · v1.2.0 · RCON · port 27015');
  assert.equal(await page.getAttribute('.gs-banner', 'src'), WEBP);
  assert.deepEqual(
    await page.$$eval('.gs-launch-btn', (n) =>
      n.map((b) => [b.textContent.trim(), b.matches(':disabled, [aria-disabled="true"]'), b.title]),
    ),
    [
      ['Lancer le serveur', false, ''],
      ['Arrêter le serveur', true, 'Aucun serveur lancé par Trovalen ZEZA'],
    ],
  );
  // An update is published: its control is offered.
  assert.deepEqual(
    await page.$$eval('.game-sheet .mod-install, .game-sheet .mod-update', (n) =>
      n.map((b) => [b.className, b.textContent.trim(), b.matches(':disabled, [aria-disabled="true"]'), b.title]),
    ),
    [
      [
        'btn btn-secondary mod-update',
        'Mettre à jour (version 1.3.0)',
        false,
        "Télécharge la version 1.3.0 du mod Course et l'installe à la place de la 1.2.0",
      ],
    ],
  );
  assert.deepEqual(await page.$$eval('.gs-chip', (n) => n.map((c) => c.textContent)), ['Installé', 'Serveur arrêté']);
  assert.equal(await page.isDisabled('.gs-force input'), false);
  assert.equal(await page.isChecked('.gs-force input'), true);
  assert.equal(await page.getAttribute('.gs-force', 'title'), null);
  // The settings file's refusal comes as its cause alone: the switch says what was not saved, and
  // shows again what the mods list reads.
  await page.evaluate(() => window.__mock.answer('set_mod_force_send', { error: 'accès refusé' }));
  await page.click('.gs-force .toggle');
  await toastSeen(page, 'error', "Réglage « Forcer l'envoi » non enregistré : accès refusé");
  await until(
    page,
    () =>
      document.querySelector('.gs-force input').checked &&
      !document.querySelector('.gs-force input').matches(':disabled, [aria-disabled="true"]'),
  );
  // A refused launch shows the back end's reason as text.
  await page.evaluate((xss) => window.__mock.answer('launch_mod_game', { message: xss, refused: true }), XSS);
  await page.click('.gs-launch-btn[data-kind="mod"]');
  await toastSeen(page, 'error', `Lancement refusé : ${XSS}`);
  assert.deepEqual(
    await page.evaluate(() => window.__mock.calls.filter((c) => c.name === 'launch_mod_game').map((c) => c.args)),
    [{ game: 'course' }],
  );
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  // The settings tab reads the mod's settings and sends a change; the mod's answer is text.
  await page.click('.gs-tab[data-tab="settings"]');
  await until(
    page,
    () =>
      !document.querySelector('.ms-item[data-key="vitesse"] .ms-number').matches(':disabled, [aria-disabled="true"]'),
  );
  assert.deepEqual(
    await page.evaluate(() => window.__mock.calls.filter((c) => c.name === 'mod_settings_get').map((c) => c.args)),
    [{ game: 'course' }],
  );
  await page.fill('.ms-item[data-key="vitesse"] .ms-number', '2,5');
  await page.press('.ms-item[data-key="vitesse"] .ms-number', 'Tab');
  await toastSeen(page, 'success', `Vitesse : ${XSS}`);
  assert.deepEqual(
    await page.evaluate(() => window.__mock.calls.filter((c) => c.name === 'mod_settings_set').map((c) => c.args)),
    [{ game: 'course', key: 'vitesse', value: 2.5 }],
  );

  // A card's "Réglages" opens the sheet on that tab; a mod without settings has its own card,
  // whose buttons lead to the force-send switch and to an own game's folder card.
  await page.click('.gs-back');
  await page.click('.game-tile[data-game="ferme"] .game-tile-settings');
  await page.waitForSelector('.gs-tab.active[data-tab="settings"]');
  assert.equal(
    await page.textContent('.gs-settings-tab .mod-settings-notice'),
    "Ce mod n'a pas de réglage modifiable depuis Trovalen.",
  );
  assert.equal(await page.isDisabled('.gs-settings-tab [data-choice="force_send"]'), false);
  assert.equal(await page.isDisabled('.gs-settings-tab [data-choice="folder"]'), false);
  await page.click('.gs-tab[data-tab="launch"]');
  assert.equal(await page.textContent('.gs-chosen'), 'Aucun dossier choisi');
  // With no folder chosen there is nothing to forget.
  assert.deepEqual(
    await page.$$eval('.gs-folder button', (n) =>
      n.map((b) => [b.matches(':disabled, [aria-disabled="true"]'), b.title]),
    ),
    [
      [false, ''],
      [true, ''],
    ],
  );
  // An own game launches once its folder is chosen.
  assert.deepEqual(
    await page.$$eval('.gs-launch-btn', (n) =>
      n.map((b) => [b.textContent.trim(), b.matches(':disabled, [aria-disabled="true"]'), b.title]),
    ),
    [['Lancer le jeu', true, "Choisissez d'abord le dossier du jeu"]],
  );
  // The catalogue's markup stays text on the sheet.
  await page.click('.gs-back');
  await page.click('.game-tile[data-game="arene"] .game-tile-button');
  await page.waitForSelector('.gs-description');
  assert.equal(await page.textContent('.game-sheet h1'), XSS);
  assert.equal(await page.textContent('.gs-description'), XSS);
  assert.equal(await page.textContent('.gs-line'), `par ${XSS} · Webhook local`);
  // A mod not installed offers its install; the back end's answer is text.
  await page.click('.game-sheet .mod-install');
  await until(
    page,
    (xss) => [...document.querySelectorAll('.toast.success .toast-message')].some((m) => m.textContent === xss),
    XSS,
  );
  assert.deepEqual(
    await page.evaluate(() => window.__mock.calls.filter((c) => c.name === 'install_mod').map((c) => c.args)),
    [{ game: 'arene' }],
  );
  await noProblems(o);
  await o.close();
});

// The own game's folder card: the shell's folder dialog picks the folder, which is sent as the
// dialog returned it; the mods are read again and the choice can be forgotten. A refusal and a
// cancelled dialog change nothing on the card.
test("an own game's folder is chosen in the shell's folder dialog, sent, shown and forgotten", async () => {
  const FOLDER = '/home/léa/Jeux/Ferme "édition"';
  const o = await openPage({ list_mods: MODS, 'dialog:open': null });
  const { page } = o;
  const sent = () =>
    page.evaluate(() => window.__mock.calls.filter((c) => c.name === 'set_game_folder').map((c) => c.args));
  const lists = () => page.evaluate(() => window.__mock.names().filter((n) => n === 'list_mods').length);
  await page.click('.game-tile[data-game="ferme"] .game-tile-button');
  await page.waitForSelector('.gs-folder .gs-choose');

  // A cancelled dialog sends nothing.
  await page.click('.gs-folder .gs-choose');
  await until(page, () => window.__mock.dialogs.length === 1);
  assert.deepEqual(await page.evaluate(() => window.__mock.dialogs[0]), {
    multiple: false,
    directory: true,
    title: 'Dossier de Ferme (celui qui contient main.js)',
  });
  assert.deepEqual(await sent(), []);

  // A folder picked in the dialog is sent as it came; the list read again shows it.
  const before = await lists();
  await page.evaluate(
    ({ folder, mods }) => {
      window.__mock.answer('dialog:open', folder);
      window.__mock.answer(
        'list_mods',
        mods.map((m) => (m.id === 'ferme' ? { ...m, chosen_dir: folder } : m)),
      );
    },
    { folder: FOLDER, mods: MODS },
  );
  await page.click('.gs-folder .gs-choose');
  await toastSeen(page, 'success', `Dossier du jeu : ${FOLDER}`);
  assert.deepEqual(await sent(), [{ game: 'ferme', folder: FOLDER }]);
  await until(page, (n) => window.__mock.names().filter((c) => c === 'list_mods').length > n, before);
  await until(page, (folder) => document.querySelector('.gs-chosen')?.textContent === folder, FOLDER);
  // The next dialog starts in the chosen folder.
  await page.evaluate(() => window.__mock.answer('dialog:open', null));
  await page.click('.gs-folder .gs-choose');
  await until(page, () => window.__mock.dialogs.length === 3);
  assert.equal(await page.evaluate(() => window.__mock.dialogs[2].defaultPath), FOLDER);
  assert.equal(
    await page.textContent('.gs-folder-status'),
    'Ce dossier ne contient pas main.js : choisis le dossier de Ferme qui le contient.',
  );

  // The back end's refusal is shown as text and the card keeps what it showed.
  await page.evaluate(
    ({ folder, xss }) => {
      window.__mock.answer('dialog:open', folder + '2');
      window.__mock.answer('set_game_folder', { error: xss });
    },
    { folder: FOLDER, xss: XSS },
  );
  await page.click('.gs-folder .gs-choose');
  await until(
    page,
    (xss) => [...document.querySelectorAll('.toast.error .toast-message')].some((m) => m.textContent === xss),
    XSS,
  );
  assert.equal(await page.textContent('.gs-chosen'), FOLDER);
  // The settings file's refusal comes as its cause alone: the card says what was not saved.
  await page.evaluate((folder) => {
    window.__mock.answer('dialog:open', folder + '3');
    window.__mock.answer('set_game_folder', { error: 'accès refusé' });
  }, FOLDER);
  await page.click('.gs-folder .gs-choose');
  await toastSeen(page, 'error', 'Dossier du jeu non enregistré : accès refusé');
  assert.equal(await page.textContent('.gs-chosen'), FOLDER);

  // "Oublier" sends no folder; the list read again has none.
  await page.evaluate((mods) => {
    window.__mock.answer('set_game_folder', null);
    window.__mock.answer('list_mods', mods);
  }, MODS);
  await until(
    page,
    () => !document.querySelector('.gs-folder .gs-forget').matches(':disabled, [aria-disabled="true"]'),
  );
  await page.click('.gs-folder .gs-forget');
  await toastSeen(page, 'success', 'Dossier du jeu oublié.');
  await until(page, () => document.querySelector('.gs-chosen')?.textContent === 'Aucun dossier choisi');
  assert.deepEqual(await sent(), [
    { game: 'ferme', folder: FOLDER },
    { game: 'ferme', folder: FOLDER + '2' },
    { game: 'ferme', folder: FOLDER + '3' },
    { game: 'ferme', folder: null },
  ]);
  assert.equal(await page.isDisabled('.gs-folder .gs-forget'), true);
  await noProblems(o);
  await o.close();
});

// A sheet opened before the first read of the mods' records has answered: what the record brings
// (the install row's buttons, the details, what it says of an own game's folder) comes in the
// rooms kept for it, and nothing the streamer may aim at moves.
test("a sheet opened before the mods' records are read moves nothing when they come", async () => {
  const FOLDER = '/home/léa/Jeux/Ferme';
  const last = { status: 'applied', at: 1767225600, message: 'ok' };
  const records = MODS.map((m) => ({
    ...m,
    install_dir: m.id === 'ferme' ? FOLDER : '/jeux/course',
    last_dispatch: last,
  }));
  const ferme = records.find((m) => m.id === 'ferme');
  ferme.chosen_dir = FOLDER;
  const CONTROLS = '.gs-tab, .gs-launch-btn, .gs-open-settings, .gs-force input, .gs-folder button, .gs-scenes';
  for (const [game, shown] of [
    ['course', '.gs-install .mod-update'],
    ['ferme', '.gs-folder-status'],
  ]) {
    const o = await openPage({ list_mods: { hold: true } });
    const { page } = o;
    await until(page, () => window.__mock.pending.has('list_mods'));
    await page.click(`.game-tile[data-game="${game}"] .game-tile-button`);
    await page.waitForSelector(`.game-sheet[data-game="${game}"]`);
    // (Its fonts in: one that comes moves the texts it lays out again, as the check allows.)
    await page.evaluate(() => document.fonts.ready.then(() => null));
    await drawingsDone(page);
    assert.deepEqual(await page.$$eval('.gs-chip', (n) => n.map((c) => c.textContent)), ['Vérification…'], game);
    const before = await layoutPlaces(page, CONTROLS);
    await page.evaluate((list) => window.__mock.pending.get('list_mods')(list), records);
    await until(page, (s) => !!document.querySelector(s)?.textContent.trim(), shown);
    await drawingsDone(page);
    assert.equal(await page.textContent('.gs-details dd'), game === 'ferme' ? FOLDER : '/jeux/course', game);
    assert.deepEqual(await layoutPlaces(page, CONTROLS), before, game);
    await noProblems(o);
    await o.close();
  }
});

test('the list is written in place: a focused tile stays through pushes, changed or not, and a new game adds its own', async () => {
  const o = await openPage();
  const { page } = o;
  await page.evaluate(() => {
    window.kept = document.querySelector('.game-tile[data-game="custom-1"] .game-tile-button');
    window.kept.focus();
    window.course = document.querySelector('.game-tile[data-game="course"] .game-tile-button');
  });
  const stillThere = () =>
    page.evaluate(() => [
      window.kept.isConnected && document.activeElement === window.kept,
      window.course === document.querySelector('.game-tile[data-game="course"] .game-tile-button'),
    ]);
  // The same list pushed again.
  assert.equal(
    await page.evaluate((list) => window.__mock.emitByTheStreamer('custom_games_changed', list), PERSONAL),
    true,
  );
  assert.deepEqual(await stillThere(), [true, true]);
  // Its own game renamed with one action more, and another game added.
  await page.evaluate(
    (list) =>
      window.__mock.emitByTheStreamer('custom_games_changed', [
        { ...list[0], name: 'Renommé', actions: [...list[0].actions, { ...list[0].actions[0], id: 'k2' }] },
        { id: 'custom-2', name: 'Deux', exe: null, actions: [], rcon: null },
      ]),
    PERSONAL,
  );
  await page.waitForSelector('.game-tile[data-game="custom-2"]');
  assert.deepEqual(await stillThere(), [true, true]);
  assert.equal(await page.evaluate(() => window.kept.textContent), 'Renommé Personnalisé 2 actions');
  assert.deepEqual(await tiles(page, '.games-personal'), ['minecraft', 'custom-1', 'custom-2', '+']);
  assert.deepEqual(
    await page.$$eval('.game-tile[data-game="custom-2"] .badge', (n) => n.map((b) => b.textContent.trim())),
    ['Personnalisé', '0 action'],
  );
  await noProblems(o);
  await o.close();
});

test('the Minecraft card opens the Minecraft page', async () => {
  const o = await openPage({
    minecraft_get_config: {
      method: 'rcon',
      host: '',
      port: null,
      player: '',
      secret_set: false,
      configured: false,
      problem: null,
      warning: null,
    },
    minecraft_list_actions: [],
  });
  const { page } = o;
  await page.click('.game-tile[data-game="minecraft"] .game-tile-button');
  await page.waitForSelector('.page.minecraft');
  assert.equal(await page.getAttribute('.nav-item[data-page="minecraft"]', 'aria-current'), 'page');
  await noProblems(o);
  await o.close();
});

// The page alone on the components' test page, its page switch recorded in `window.went`.
async function openKitPage(answers, arg) {
  const o = await h.open('/kit/kit.html', { answers: { custom_games_list: PERSONAL, ...answers } });
  const { page } = o;
  await until(page, () => window.kitReady === true);
  await page.evaluate(
    ({ catalogue, arg }) => {
      window.kit.installContextMenus();
      window.kit.catalogues.set(catalogue);
      window.went = [];
      window.unmount = window.kit.mountGames(document.getElementById('main'), {
        go: (...a) => window.went.push(a),
        arg,
      });
    },
    { catalogue: CATALOGUE, arg },
  );
  return o;
}

test('Minecraft and « Voir ses scènes » go to their pages with the game', async () => {
  const o = await openKitPage({});
  const { page } = o;
  await page.waitForSelector('.game-tile[data-game="custom-1"]');
  await page.click('.game-tile[data-game="minecraft"] .game-tile-button');
  await menuChoose(page, '.game-tile[data-game="course"] .game-tile-button', 'Voir ses scènes');
  await menuChoose(page, '.game-tile[data-game="custom-1"] .game-tile-button', 'Voir ses scènes');
  await menuChoose(page, '.game-tile[data-game="minecraft"] .game-tile-button', 'Voir ses scènes');
  // The sheets' scenes buttons lead to the same page.
  await page.click('.game-tile[data-game="course"] .game-tile-button');
  await page.click('.gs-scenes');
  await page.click('.gs-back');
  await page.click('.game-tile[data-game="custom-1"] .game-tile-button');
  await page.waitForSelector('.cg-head h1');
  await page.click('.cg-scenes');
  assert.deepEqual(await page.evaluate(() => window.went), [
    ['minecraft', undefined],
    ['presets', 'course'],
    ['presets', 'custom-1'],
    ['presets', 'minecraft'],
    ['presets', 'course'],
    ['presets', 'custom-1'],
  ]);
  // The launch entries of a game's menu are there, unavailable.
  await page.click('.cg-back');
  await page.click('.game-tile[data-game="course"] .game-tile-button', { button: 'right' });
  assert.deepEqual(
    await page.$$eval('.ctx-menu .ctx-item', (n) =>
      n.map((b) => [b.querySelector('.ctx-label').textContent, b.getAttribute('aria-disabled') === 'true']),
    ),
    [
      ['Ouvrir la fiche', false],
      ['Réglages', false],
      ['Lancer le serveur', true],
      ['Arrêter le serveur', true],
      ['Voir ses scènes', false],
    ],
  );
  await noProblems({ ...o, requests: [] });
  await o.close();
});

test('personal games: created from the list and deleted from the menu; the argument opens a sheet', async () => {
  const made = { id: 'custom-9', name: 'Mon jeu', exe: null, actions: [], rcon: null };
  const o = await openKitPage({
    custom_game_create: made,
    get_presets: { version: 1, active: null, presets: [] },
    custom_game_delete: null,
  });
  const { page } = o;
  await page.waitForSelector('.game-tile[data-game="custom-1"]');
  await page.evaluate((m) => window.__mock.answer('custom_games_list', [m]), made);
  await page.click('.game-tile-add');
  await page.fill('#cg-name', ' Mon jeu ');
  await page.click('.modal-footer .btn-primary');
  await page.waitForSelector('.cg-sheet .cg-head h1');
  assert.equal(await page.textContent('.cg-head h1'), 'Mon jeu');
  assert.deepEqual(
    await page.evaluate(() => window.__mock.calls.filter((c) => c.name === 'custom_game_create').map((c) => c.args)),
    [{ name: 'Mon jeu', exe: null }],
  );
  assert.equal(
    await page.textContent('.toast.success .toast-message'),
    'Jeu « Mon jeu » créé. Ajoutez-lui des actions.',
  );
  await page.click('.cg-back');
  await page.waitForSelector('.game-tile[data-game="custom-9"]');
  await menuChoose(page, '.game-tile[data-game="custom-9"] .game-tile-button', 'Supprimer le jeu');
  await page.waitForSelector('.modal .btn-danger');
  await page.click('.modal .btn-danger');
  await until(page, () => !document.querySelector('.game-tile[data-game="custom-9"]'));
  assert.deepEqual(
    await page.evaluate(() => window.__mock.calls.filter((c) => c.name === 'custom_game_delete').map((c) => c.args)),
    [{ id: 'custom-9' }],
  );
  await page.evaluate(() => window.unmount());
  await o.close();

  // The page opened with a personal game's id shows its sheet at once.
  const p = await openKitPage({}, 'custom-1');
  await p.page.waitForSelector('.cg-head h1');
  assert.equal(await p.page.textContent('.cg-head h1'), XSS);
  assert.equal(await p.page.$$eval('.games-grid', (n) => n.length), 0);
  await noProblems({ ...p, requests: [] });
  await p.close();

  // A catalogue game's id opens its sheet; an unknown id, the list.
  for (const [arg, shows] of [
    ['course', '.game-sheet[data-game="course"]'],
    ['inconnu', '.games-modded'],
    ['minecraft', '.games-modded'],
  ]) {
    const q = await openKitPage({}, arg);
    await q.page.waitForSelector(shows);
    await q.close();
  }
});

// The tiles' buttons pressed on their icon, their text or their padding, with a change of their
// game pushed between the press and the release or none (then pushed before the press): the engine
// sends one click to the same button, which opens the game as the latest push has it.
const TILES = [
  {
    tile: 'custom-1',
    button: '.game-tile-button',
    push: async (page, n) => {
      const list = [{ ...PERSONAL[0], name: `Jeu ${n}` }];
      await page.evaluate((l) => window.__mock.answer('custom_games_list', l), list);
      await page.evaluate((l) => window.__mock.emitByTheStreamer('custom_games_changed', l), list);
      return `Jeu ${n}`;
    },
    opened: async (page, name) => {
      await until(page, (t) => document.querySelector('.cg-head h1')?.textContent === t, name);
      await page.click('.cg-back');
    },
  },
  {
    tile: 'arene',
    button: '.game-tile-button',
    push: async (page, n) => {
      await page.evaluate((c) => window.kit.catalogues.set(c), renamed('arene', `Arène ${n}`));
      return `Arène ${n}`;
    },
    opened: async (page, name) => {
      await until(page, (t) => document.querySelector('.game-sheet h1')?.textContent === t, name);
      assert.equal(await page.getAttribute('.gs-tab.active', 'data-tab'), 'launch');
      await page.click('.gs-back');
    },
  },
  {
    tile: 'course',
    button: '.game-tile-settings',
    push: async (page, n) => {
      await page.evaluate((c) => window.kit.catalogues.set(c), renamed('course', `Course ${n}`));
      return `Course ${n}`;
    },
    opened: async (page, name) => {
      await until(page, (t) => document.querySelector('.game-sheet h1')?.textContent === t, name);
      assert.equal(await page.getAttribute('.gs-tab.active', 'data-tab'), 'settings');
      await page.click('.gs-back');
    },
  },
  {
    tile: 'minecraft',
    button: '.game-tile-button',
    push: async (page, n) => {
      const actions = Array.from({ length: n }, (_, i) => ({ id: `a${i}` }));
      await page.evaluate(
        (c) => window.kit.catalogues.set(c),
        CATALOGUE.map((e) => (e.game === 'minecraft' ? { ...e, actions } : e)),
      );
      return `${n} action${n > 1 ? 's' : ''}`;
    },
    opened: async (page) => {
      await until(page, () => window.went.length > 0);
      assert.deepEqual(await page.evaluate(() => window.went.splice(0)), [['minecraft', undefined]]);
    },
  },
];

// The catalogue with the label of `game` changed.
const renamed = (game, label) => CATALOGUE.map((e) => (e.game === game ? { ...e, label } : e));

test('a tile pressed on its icon, its text or its padding opens its game once, as the latest push has it, across a push or none', async () => {
  const o = await openKitPage({});
  const { page } = o;
  await page.waitForSelector('.game-tile[data-game="custom-1"]');
  let n = 0;
  for (const { tile, button, push, opened } of TILES) {
    for (const where of SPOTS) {
      for (const pushed of [false, true]) {
        n += 1;
        const what = `${tile} ${button} pressed on its ${where}, ${pushed ? 'a push before its release' : 'nothing pushed'}`;
        const selector = `.game-tile[data-game="${tile}"] ${button}`;
        await page.waitForSelector(selector);
        const pushNow = async () => {
          const text = await push(page, n);
          await until(
            page,
            ([t, g]) => document.querySelector(`.game-tile[data-game="${g}"]`)?.textContent.includes(t),
            [text, tile],
          );
          return text;
        };
        let name = pushed ? null : await pushNow();
        const at = await spotOf(page, selector, where);
        await page.evaluate((s) => (document.querySelector(s).__kept = true), selector);
        await countClicks(page, '.game-tile button');
        await pressAcross(page, at, pushed ? async () => (name = await pushNow()) : null);
        assert.deepEqual(await clicks(page), [tile === 'custom-1' ? 'jeu:custom-1' : tile], what);
        await opened(page, name);
      }
    }
  }
  await noProblems({ ...o, requests: [] });
  await o.close();
});

// A game sheet's controls focused as the mod records are read again with a change: each stays the
// element with the focus, and Enter on the update button sends the update the latest record offers.
test('a game sheet’s buttons keep the focus through a changed mods read, and act on the latest record', async () => {
  const o = await openPage({ list_mods: MODS, install_mod: 'ok' });
  const { page } = o;
  await page.click('.game-tile[data-game="course"] .game-tile-button');
  await page.waitForSelector('.game-sheet .mod-update');
  let version = 3;
  for (const selector of [
    '.gs-launch-btn[data-kind="mod"]',
    '.gs-open-settings',
    '.gs-tab[data-tab="launch"]',
    '.gs-force input',
    '.game-sheet .mod-update',
  ]) {
    version += 1;
    const mods = MODS.map((m) => (m.id === 'course' ? { ...m, latest_version: `1.${version}.0` } : m));
    await page.evaluate((list) => window.__mock.answer('list_mods', list), mods);
    await page.focus(selector);
    await page.evaluate((s) => (document.querySelector(s).__kept = true), selector);
    // A progress pushed for the game makes the page read the records again.
    await page.evaluate(() => window.__mock.emit('mod_install_progress', { game: 'course', phase: 'done' }));
    await until(
      page,
      (t) => document.querySelector('.game-sheet .mod-update')?.textContent.trim() === t,
      `Mettre à jour (version 1.${version}.0)`,
    );
    assert.equal(await focusKept(page, selector), true, selector);
  }
  await page.keyboard.press('Enter');
  await until(page, () => window.__mock.names().includes('install_mod'));
  assert.deepEqual(
    await page.evaluate(() => window.__mock.calls.filter((c) => c.name === 'install_mod').map((c) => c.args)),
    [{ game: 'course' }],
  );
  await toastSeen(page, 'info', 'Mise à jour du mod Course : téléchargement en cours…');
  await noProblems(o);
  await o.close();
});

// « Mettre à jour » pressed with the keyboard goes while its update runs: the keyboard goes to the
// sheet's install part, which shows the progress. Once installed, the records are read again; a
// progress pushed before their answer keeps the part as it is (no record read yet is no record
// gone), so that the keyboard stays there, never on the page's body, until the answer draws
// « Désinstaller le mod » beside it and Tab goes on from there.
test('the game sheet’s update pressed with Enter: the keyboard stays in its install part while the records are read again', async () => {
  // Its mod uninstallable: the part also holds « Désinstaller le mod ».
  const course = (changes) => MODS.map((m) => (m.id === 'course' ? { ...m, can_uninstall: true, ...changes } : m));
  const o = await openPage({ list_mods: course(), install_mod: { hold: true } });
  const { page } = o;
  await page.click('.game-tile[data-game="course"] .game-tile-button');
  await page.waitForSelector('.game-sheet .mod-update');
  await answeredAll(page);
  await page.focus('.game-sheet .mod-update');
  await page.keyboard.press('Enter');
  await until(page, () => window.__mock.names().includes('install_mod'));
  const onInstallPart = () => page.evaluate(() => document.activeElement.classList.contains('gs-install'));
  await until(page, () => !document.querySelector('.game-sheet .mod-update'));
  assert.equal(await onInstallPart(), true, 'the update running');
  const reads = (await names(page)).filter((n) => n === 'list_mods').length;
  await page.evaluate(() => window.__mock.answer('list_mods', { hold: true }));
  await page.evaluate(() => window.__mock.pending.get('install_mod')('Jeu moddé : mod installé (version 1.3.0).'));
  await until(page, (n) => window.__mock.names().filter((m) => m === 'list_mods').length > n, reads);
  await page.evaluate(() => window.__mock.emit('mod_install_progress', { game: 'course', phase: 'done' }));
  await tasksRun(page);
  assert.deepEqual(
    await page.evaluate(() => [
      document.activeElement.classList.contains('gs-install'),
      document.querySelector('.gs-install .mod-install')?.textContent.trim(),
    ]),
    [true, 'Désinstaller le mod'],
    'the records read again',
  );
  const installed = course({ installed_version: '1.3.0', update_available: false });
  await page.evaluate((list) => window.__mock.pending.get('list_mods')(list), installed);
  await until(page, () => document.querySelector('.gs-details')?.textContent.includes('1.3.0 (à jour)'));
  assert.equal(await onInstallPart(), true, 'the records answered');
  // (The update stood after « Désinstaller le mod »: Shift+Tab goes back to it from its place.)
  await page.keyboard.press('Shift+Tab');
  assert.equal(
    await page.evaluate(() => document.activeElement.textContent.trim()),
    'Désinstaller le mod',
    'Shift+Tab from there',
  );
  await noProblems(o);
  await o.close();
});

// A personal game deleted elsewhere while its connection's address is typed in: the page goes back
// to the list, and whatever ends the typing (Enter, Tab, leaving the field, a click) sends nothing.
test('a personal game deleted elsewhere while its connection is typed in: back to the list, nothing sent', async () => {
  const o = await openKitPage({});
  const { page } = o;
  // (The lists pushed are the streamer's own changes made elsewhere, another window.)
  for (const commit of ['Enter', 'Tab', 'blur', 'click']) {
    await page.evaluate((list) => {
      window.__mock.answer('custom_games_list', list);
      return window.__mock.emitByTheStreamer('custom_games_changed', list);
    }, PERSONAL);
    await page.click('.game-tile[data-game="custom-1"] .game-tile-button');
    await page.waitForSelector('#conn-host');
    await page.click('#conn-host');
    await page.keyboard.type('10.0.0.9');
    await page.evaluate(() => {
      window.__mock.answer('custom_games_list', []);
      return window.__mock.emitByTheStreamer('custom_games_changed', []);
    });
    await page.waitForSelector('.games-personal');
    await answeredAll(page);
    assert.deepEqual(await tiles(page, '.games-personal'), ['minecraft', '+'], commit);
    assert.equal(await page.evaluate(() => document.activeElement !== document.body), true, commit);
    if (commit === 'blur') await page.evaluate(() => document.activeElement.blur());
    else if (commit === 'click') await page.click('.games .page-header h1');
    else await page.keyboard.press(commit);
    await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual(
      await page.evaluate(() => window.__mock.names().filter((n) => n.startsWith('custom_game_set'))),
      [],
      commit,
    );
  }
  await toastSeen(page, 'warning', "Ce jeu personnalisé n'existe plus.");
  await noProblems({ ...o, requests: [] });
  await o.close();
});

test('outside the application the page draws, sends nothing and says why', async () => {
  const o = await h.open('/index.html', { inApp: false });
  const { page } = o;
  o.requests = [];
  page.on('request', (r) => o.requests.push(r.url()));
  await page.click('.nav-item[data-page="jeux"]');
  await page.waitForSelector('.games .games-empty');
  assert.equal(await page.textContent('.games-empty p'), "Disponible uniquement dans l'application Trovalen ZEZA.");
  assert.deepEqual(await tiles(page, '.games-personal'), ['minecraft', '+']);
  assert.equal(await page.isDisabled('.game-tile-add'), true);
  // Without the banner, nothing stands in its place (a left-out part once showed as "null").
  assert.doesNotMatch(await page.textContent('.page.games'), /null/);
  assert.equal(await page.evaluate(() => typeof window.__mock), 'undefined');
  assert.equal(await page.$$eval('.toast.error', (n) => n.length), 0);
  await noProblems(o);
  await o.close();
});
