// The creations page's rules: projects and tiles from the store's list (orphan WIN pages, nested
// or WIN `tile_of`), the cards' texts, links from the server status, the blur warning of a view
// report, the game filter and the delete-tile text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  NO_GAME,
  ageText,
  blurWarning,
  buildTiles,
  contentText,
  creationLinks,
  effectiveFilter,
  filterOptions,
  gameList,
  indexAfterDelete,
  projectWarning,
  shownIndex,
  subtitle,
  tileDeleteText,
  tilePasses,
} from '../pages/creations/creations-rules.js';

const c = (key, extra = {}) => ({
  key,
  name: `N${key}`,
  format: 'paysage',
  elements: [],
  updated_ms: 0,
  win_of: '',
  tile_of: '',
  game: '',
  ...extra,
});
const shape = (tiles) =>
  tiles.map((t) => t.pages.map((p) => (p.win ? `${p.main.key}+${p.win.key}` : p.main.key)).join(' '));

test('projects and tiles: WIN pages, tile members in list order, invalid tile_of stands alone', () => {
  const cases = [
    {
      name: 'a main with its first WIN page',
      list: [c('a'), c('w', { win_of: 'a' }), c('v', { win_of: 'a' })],
      want: ['a+w'],
    },
    { name: 'a WIN page whose main is gone', list: [c('w', { win_of: 'zz' })], want: ['w'] },
    {
      name: 'pages join their head, head first',
      list: [c('p2', { tile_of: 'h' }), c('h'), c('p3', { tile_of: 'h' }), c('w', { win_of: 'p2' })],
      want: ['h p2+w p3'],
    },
    {
      name: 'a tile_of naming a member, or a WIN page with tile_of, starts its own tile',
      list: [c('h'), c('m', { tile_of: 'h' }), c('n', { tile_of: 'm' }), c('w', { win_of: 'zz', tile_of: 'h' })],
      want: ['h m', 'n', 'w'],
    },
    { name: 'a tile_of naming nothing', list: [c('x', { tile_of: 'gone' })], want: ['x'] },
  ];
  for (const k of cases) assert.deepEqual(shape(buildTiles(k.list)), k.want, k.name);
  const [tile] = buildTiles([c('h', { game: 'minecraft' }), c('p', { tile_of: 'h' }), c('w', { win_of: 'p' })]);
  assert.equal(tile.game, 'minecraft');
  assert.equal(shownIndex(tile, 'w'), 1, 'a WIN key shows its page');
  assert.equal(shownIndex(tile, 'nothing'), 0);
  assert.equal(indexAfterDelete(0), 0);
  assert.equal(indexAfterDelete(2), 1);
});

test('card texts: subtitle, age, delete texts', () => {
  const lone = { main: c('a'), win: null };
  assert.equal(subtitle(lone), 'Aucun élément · Paysage 1920×1080');
  assert.equal(
    subtitle({ main: c('a', { elements: [{}], format: 'portrait' }), win: null }),
    '1 élément · Portrait 1080×1920',
  );
  assert.match(subtitle({ main: c('a'), win: c('w') }), /^2 pages · aucun élément sur Principal/);
  assert.match(subtitle({ main: c('a', { elements: [{}, {}] }), win: c('w') }), /^2 pages · 2 éléments sur Principal/);
  const now = 1_000_000_000;
  const ages = [
    [0, 0, 'Jamais modifiée'],
    [now - 59_999, 0, "Modifiée à l'instant"],
    [now - 60_000, 0, 'Modifiée il y a 1 min'],
    [now - 3_599_999, 0, 'Modifiée il y a 59 min'],
    [now - 3_600_000, 0, 'Modifiée il y a 1 h'],
    [now - 86_400_000 * 3 - 5, 0, 'Modifiée il y a 3 j'],
    [now - 86_400_000, now - 1000, "Modifiée à l'instant"],
  ];
  for (const [main, win, want] of ages)
    assert.equal(
      ageText({ main: c('a', { updated_ms: main }), win: win ? c('w', { updated_ms: win }) : null }, now),
      want,
    );
  assert.equal(contentText(c('a')), 'son contenu');
  assert.equal(contentText(c('a', { elements: [{}] })), 'ses 1 élément');
  assert.equal(contentText(c('a', { elements: [{}, {}, {}] })), 'ses 3 éléments');
  const [tile] = buildTiles([c('h'), c('w', { win_of: 'h' }), c('p', { tile_of: 'h' })]);
  assert.equal(
    tileDeleteText(tile),
    'La tuile « Nh » et ses 2 pages (avec sa page WIN) seront supprimées de ce PC. Ses 3 liens ne montreront plus rien.',
  );
  const [two] = buildTiles([c('h'), c('w', { win_of: 'h' }), c('p', { tile_of: 'h' }), c('v', { win_of: 'p' })]);
  assert.match(tileDeleteText(two), /ses 2 pages \(avec leurs 2 pages WIN\).*Ses 4 liens/);
  const [bare] = buildTiles([c('h'), c('p', { tile_of: 'h' })]);
  assert.match(tileDeleteText(bare), /ses 2 pages seront supprimées.*Ses 2 liens/);
});

test('links: link base without trailing slash, previews on the base address, none without a status', () => {
  const s = { base_url: 'http://127.0.0.1:7000/', link_base_url: 'http://localtest.me:7000/k/abc/', error: null };
  assert.deepEqual(creationLinks(s, '0a0b0c0d'), {
    link: 'http://localtest.me:7000/k/abc/o/w/creation-0a0b0c0d',
    live: 'http://127.0.0.1:7000/o/w/creation-0a0b0c0d?apercu=1',
    still: 'http://127.0.0.1:7000/o/w/creation-0a0b0c0d?apercu=1&fige=1',
  });
  assert.equal(creationLinks({ ...s, link_base_url: '' }, 'k').link, 'http://127.0.0.1:7000/o/w/creation-k');
  for (const bad of [null, { ...s, error: 'hors ligne' }, { base_url: '' }])
    assert.deepEqual(creationLinks(bad, 'k'), { link: '', live: '', still: '' });
});

test('blur warning: scale, age and host decide the text', () => {
  const now = 10_000;
  const r = (extra) => ({
    page: 'creation-a',
    host: 'obs',
    scale: 0.5,
    at: now - 10,
    dw: 1920,
    dh: 1080,
    vw: 960,
    vh: 540,
    dpr: 1,
    ...extra,
  });
  const cases = [
    [r({ scale: 0.95 }), null],
    [r({ at: now - 601 }), null],
    [
      r({ at: now - 600 }),
      "Source 960 × 540 dans OBS : l'overlay est réduit à 50 % et devient flou une fois agrandi. Règle la source sur 1920 × 1080.",
    ],
    [
      r({ host: 'studio', dw: 1080, dh: 1920, vw: 1080, vh: 1000, scale: 0.52 }),
      "ZEZA Studio a réduit la source à la hauteur de ton écran (1080 × 1000) : l'overlay est réduit à 52 %. Colle plutôt ses deux liens « haut » et « bas » (bouton « Copier le lien »), ils tiennent dans l'écran et restent nets.",
    ],
    [
      r({ host: 'studio', dw: 1080, dh: 1920, vw: 540, vh: 960, scale: 0.5 }),
      "Source 540 × 960 dans ZEZA Studio : l'overlay est réduit à 50 % et devient flou une fois agrandi. Colle plutôt ses deux liens « haut » et « bas » (bouton « Copier le lien »), ils tiennent dans l'écran et restent nets.",
    ],
    [
      r({ host: 'autre', dw: 1080, dh: 1920, vw: 540, vh: 960, scale: 0.001 }),
      "Source 540 × 960 dans la source navigateur : l'overlay est réduit à 1 % et devient flou une fois agrandi. Dans OBS, règle la source sur 1080 × 1920 ; dans ZEZA Studio, colle plutôt ses deux liens « haut » et « bas » (bouton « Copier le lien »).",
    ],
    [
      r({ host: 'studio', dh: 900, dw: 1600, vw: 800, vh: 450 }),
      "Source 800 × 450 dans ZEZA Studio : l'overlay est réduit à 50 % et devient flou une fois agrandi. Règle la source sur 1600 × 900.",
    ],
  ];
  for (const [report, want] of cases) assert.equal(blurWarning(report, now), want, JSON.stringify(report));
  // The main page's report first, then the WIN page's.
  const reports = new Map([
    ['creation-w', r({ vw: 100 })],
    ['creation-a', r({ scale: 1 })],
  ]);
  assert.match(projectWarning({ main: c('a'), win: c('w') }, reports, now), /^Source 100 × 540/);
});

test('game filter: options by label, stale stored value counts as all, passing tiles', () => {
  const games = gameList([
    { game: 'minecraft', label: 'Minecraft' },
    { game: 'ets', label: 'Euro Truck' },
    { game: 'minecraft', label: 'Double' },
    { label: 'sans id' },
  ]);
  assert.deepEqual(
    games.map((g) => g.game),
    ['ets', 'minecraft', 'timer'],
  );
  assert.deepEqual(
    gameList([{ game: 'timer', label: 'Chrono' }]).map((g) => g.label),
    ['Chrono'],
  );
  // A card picture only as an inline WebP picture.
  const webp = 'data:image/webp;base64,UklGRhoAAABXRUJQVlA4TA0AAAAvAAAAEAcQERGIiP4HAA==';
  assert.deepEqual(
    gameList(
      [
        { game: 'a', label: 'A', art: webp },
        { game: 'b', label: 'B', art: 'data:image/png;base64,AAAA' },
        { game: 'c', label: 'C', art: 'https://example.com/x.webp' },
        { game: 'd', label: 'D', art: 'data:image/webp;base64,AA"><img' },
      ],
      false,
    ),
    [
      { game: 'a', label: 'A', art: webp },
      { game: 'b', label: 'B' },
      { game: 'c', label: 'C' },
      { game: 'd', label: 'D' },
    ],
  );
  const tiles = buildTiles([c('a', { game: 'minecraft' }), c('b', { game: 'inconnu' }), c('d')]);
  const options = filterOptions(tiles, games);
  assert.deepEqual(options, [
    ['', 'Tous les jeux'],
    ['inconnu', 'inconnu'],
    ['minecraft', 'Minecraft'],
    [NO_GAME, 'Sans jeu'],
  ]);
  assert.equal(effectiveFilter('ets', options), '', 'a game no tile has counts as all');
  assert.equal(effectiveFilter('minecraft', options), 'minecraft');
  const keys = (f) => tiles.filter((t) => tilePasses(t, f)).map((t) => t.key);
  assert.deepEqual(keys(''), ['a', 'b', 'd']);
  assert.deepEqual(keys(NO_GAME), ['d']);
  assert.deepEqual(keys('minecraft'), ['a']);
});

test('sharing a creation: games, title and count, the labels of the game cards, the author', async () => {
  const {
    normaliseGames,
    shareCheck,
    gamesCountText,
    shortGameLabel,
    authorSent,
    shareCodeShown,
    shareGamesText,
    smallerSide,
  } = await import('../pages/creations/gallery-rules.js');
  assert.deepEqual(normaliseGames(['a', 'b', 'a', 'tous', 'c']), ['tous']);
  assert.deepEqual(normaliseGames(['a', 'b', 'a', '', null]), ['a', 'b']);
  const checks = [
    ['ab', ['a'], "Donne un titre à l'overlay (3 à 60 caractères)."],
    ['  abc  ', ['a'], ''],
    ['x'.repeat(61), ['a'], "Donne un titre à l'overlay (3 à 60 caractères)."],
    ['Titre', [], 'Choisis pour quels jeux il a été fait (ou « Tous les jeux »).'],
    ['Titre', Array.from({ length: 11 }, (_, i) => `g${i}`), '10 jeux au plus (ou « Tous les jeux »).'],
    ['Titre', ['tous'], ''],
  ];
  for (const [title, games, want] of checks) assert.equal(shareCheck(title, games), want, title);
  assert.deepEqual(
    [gamesCountText([]), gamesCountText(['a']), gamesCountText(['a', 'b']), gamesCountText(['a', 'tous', 'b'])],
    ['Aucun jeu choisi', '1 jeu choisi', '2 jeux choisis', 'Tous les jeux'],
  );
  assert.deepEqual(['PEMBLOR  Course Zeza', 'pemblor Zeza', 'Minecraft', 'Zeza'].map(shortGameLabel), [
    'Course',
    'pemblor Zeza',
    'Minecraft',
    'Zeza',
  ]);
  assert.deepEqual(['  @lea  ', 'lea', '@@x'].map(authorSent), ['lea', 'lea', '@x']);
  assert.deepEqual(['abcd-efgh', ' 2345 6789 ', 'ABCDEFG', 'ABCDEFGI', 'abcd-efgh-j'].map(shareCodeShown), [
    'ABCD-EFGH',
    '2345-6789',
    '',
    '',
    '',
  ]);
  const known = [{ game: 'minecraft', label: 'Minecraft' }];
  assert.deepEqual(
    [
      shareGamesText([], known),
      shareGamesText(['tous', 'minecraft'], known),
      shareGamesText(['minecraft', 'evenements-tiktok', 'x'], known),
    ],
    ['Tous les jeux', 'Tous les jeux', 'Minecraft, Événements TikTok, x'],
  );
  assert.deepEqual([4096, 3277, 2622].map(smallerSide), [3277, 2622, 2098]);
});

test('a project: the main creation and its WIN page from either key; an orphan WIN page stands alone', async () => {
  const { projectOf } = await import('../pages/creations/creations-rules.js');
  const list = [
    { key: 'a', win_of: '' },
    { key: 'w', win_of: 'a' },
    { key: 'b', win_of: '' },
    { key: 'o', win_of: 'gone' },
  ];
  const keys = (p) => p && [p.main.key, p.win && p.win.key, p.start];
  const cases = [
    ['a', ['a', 'w', 'principal']],
    ['w', ['a', 'w', 'win']],
    ['b', ['b', null, 'principal']],
    ['o', ['o', null, 'principal']],
    ['x', null],
  ];
  for (const [key, want] of cases) assert.deepEqual(keys(projectOf(list, key)), want, key);
});

test('adding library images: default names, sizes, the sides tried, URL-safe Base64, the start game and the texts', async () => {
  const {
    addedToast,
    batchReadyText,
    batchSentTexts,
    deleteSelectionTexts,
    deletedToast,
    libraryDefaultName,
    librarySides,
    sizeText,
    startGame,
    urlSafeBase64,
  } = await import('../pages/creations/gallery-rules.js');
  const names = [
    ['/home/lea/Images/mon_super__logo.PNG', 'mon super logo'],
    ['C:\\Users\\lea\\cœur rouge.jpeg', 'cœur rouge'],
    ['/tmp/anim.gif', 'anim'],
    ['/tmp/photo.tiff', 'photo.tiff'],
    ['/tmp/a.png.png', 'a.png'],
    [`/tmp/${'x'.repeat(80)}.webp`, 'x'.repeat(60)],
    ['/tmp/  espacé   _ .jpg', 'espacé'],
  ];
  for (const [path, want] of names) assert.equal(libraryDefaultName(path), want, path);
  const sizes = [
    [0, '1 Ko'],
    [400, '1 Ko'],
    [1499, '1 Ko'],
    [1500, '2 Ko'],
    [999499, '999 Ko'],
    [999999, '1000 Ko'],
    [1000000, '1,0 Mo'],
    [1400000, '1,4 Mo'],
  ];
  for (const [bytes, want] of sizes) assert.equal(sizeText(bytes), want, String(bytes));
  assert.deepEqual(librarySides(5000, 3000), [2048, 1792, 1536]);
  assert.deepEqual(librarySides(300, 800), [800, 700, 600]);
  assert.equal(urlSafeBase64('data:image/webp;base64,ab+c/d=='), 'ab-c_d');
  const games = [
    { game: 'ets', label: 'Euro Truck' },
    { game: 'minecraft', label: 'Minecraft' },
  ];
  assert.deepEqual(
    [startGame(games, 'ets'), startGame(games, ''), startGame(games, 'inconnu'), startGame(games.slice(0, 1), '')],
    ['ets', 'minecraft', 'minecraft', 'ets'],
  );
  assert.equal(startGame([], ''), '');
  const ready = [
    [[3, 0, 3], '3 images prêtes à ajouter.'],
    [[1, 1, 2], "1 image prête à ajouter. 1 image n'a pas pu être préparée."],
    [
      [48, 2, 60],
      "48 images prêtes à ajouter. 2 images n'ont pas pu être préparées. Seules les 50 premières images choisies sont prises.",
    ],
  ];
  for (const [args, want] of ready) assert.equal(batchReadyText(...args), want);
  assert.deepEqual(batchSentTexts(2, 1), {
    progress: '2 images ajoutées.',
    error: "1 image n'a pas pu être ajoutée : corrige son nom et clique à nouveau sur « Tout ajouter ».",
  });
  assert.equal(batchSentTexts(1, 3).error.startsWith("3 images n'ont pas pu être ajoutées :"), true);
  assert.deepEqual(
    [addedToast(1), addedToast(4)],
    ['1 image ajoutée à la bibliothèque', '4 images ajoutées à la bibliothèque'],
  );
  assert.deepEqual(deleteSelectionTexts(1), [
    'Supprimer 1 image',
    'Cette image sera retirée de la bibliothèque ; les overlays qui les utilisent ne les afficheront plus.',
  ]);
  assert.equal(deleteSelectionTexts(3)[1].startsWith('Ces 3 images seront retirées de la bibliothèque'), true);
  assert.deepEqual([deletedToast(1), deletedToast(2)], ['1 image supprimée', '2 images supprimées']);
});
