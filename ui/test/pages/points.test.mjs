// The viewer ranking page and its gift boards tab in headless Chromium under the production
// policy, with a mock shell.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  withHarness,
  until,
  menuChoose,
  ringShown,
  toastSeen,
  answeredAll,
  pageShown,
  layoutPlaces,
  KEYS_AFTER_DELETION,
} from './kit-page.mjs';
import { HELD_WORDS, serverStates } from './server-states.mjs';
import { pressSpot as spotOf } from './press-spot.mjs';

// (The gift boards pushed here are the streamer's own changes made elsewhere, another window:
// what they move is their doing, pushed as such.)
let h;
withHarness((started) => (h = started));

const XSS = '<img src=x onerror="window.__xss=1">';
const row = (rank, extra = {}) => ({
  rank,
  value: 1000 - rank,
  viewer: { id: String(rank), nick: rank === 1 ? XSS : `viewer${rank}`, avatar: null },
  lives: null,
  first_seen_ms: null,
  last_seen_ms: null,
  ...extra,
});
const rows = (n) => Array.from({ length: n }, (_, i) => row(i + 1));
const SETTINGS = {
  top: 3,
  sort: 'combo',
  periode: 'toujours',
  from: '',
  to: '',
  look: 'or',
  accent: '#f5c542',
  title: true,
  duration_s: 12,
  viewer_cooldown_s: 30,
};
const BOARD = { key: 'abcdef12', gift_id: 5655, gift_name: XSS, command: '!rose', always: false };
const STATUS = {
  addr: '127.0.0.1:21201',
  port: 21201,
  base_url: 'http://127.0.0.1:21201',
  link_base_url: '',
  link_blocked: false,
  link_repair: false,
  error: null,
};

const calls = (page, name) =>
  page.evaluate((n) => window.__mock.calls.filter((c) => c.name === n).map((c) => c.args), name);

async function openPage(answers, options = {}) {
  const o = await h.open('/index.html', { answers: { classement_board: rows(100), ...answers }, ...options });
  await o.page.click('.nav-item[data-page="points"]');
  await o.page.waitForSelector('.points-page');
  return o;
}

async function noProblems(o) {
  assert.deepEqual(await o.check(), []);
  assert.equal(await o.page.evaluate(() => window.__xss), undefined);
}

test('a board pages, sorts, searches and shows hostile nicks as text', async () => {
  const o = await openPage({});
  const { page } = o;
  await until(page, () => document.querySelectorAll('.pt-row').length === 100);
  assert.equal(await page.textContent('.pt-summary'), '100+ viewers · Toujours');
  assert.equal(await page.isVisible('.pt-more'), true);
  assert.equal(await page.textContent('.pt-row[data-id="1"] .pt-nick'), XSS);
  assert.equal(await page.$$eval('.pt-table img', (n) => n.length), 0);
  assert.deepEqual((await calls(page, 'classement_board'))[0], {
    board: 'points',
    periode: 'toujours',
    query: '',
    sort: 'rang',
    desc: false,
    n: 100,
  });

  await page.click('.pt-more');
  await until(page, (n) => window.__mock.calls.filter((c) => c.name === 'classement_board').length === n, 2);
  assert.equal((await calls(page, 'classement_board'))[1].n, 200);

  await page.evaluate(() => window.__mock.answer('classement_board', []));
  await page.click('th[data-sort="lives"] .pt-sort');
  await until(page, () => document.querySelector('.pt-message').textContent.includes('Personne'));
  assert.deepEqual((await calls(page, 'classement_board')).at(-1), {
    board: 'points',
    periode: 'toujours',
    query: '',
    sort: 'lives',
    desc: true,
    n: 100,
  });
  assert.equal(await page.evaluate(() => localStorage.getItem('trovalen.points.tri')), '{"sort":"lives","desc":true}');

  await page.fill('.pt-search', `  ${'é'.repeat(80)}  `);
  await until(page, () => document.querySelector('.pt-message').textContent.startsWith('Aucun pseudo'));
  assert.equal((await calls(page, 'classement_board')).at(-1).query, 'é'.repeat(60));

  await page.click('.pt-chip[data-periode="semaine"]');
  await until(
    page,
    () => window.__mock.calls.filter((c) => c.name === 'classement_board').at(-1).args.periode === 'semaine',
  );
  await page.click('.pt-tab[data-tab="taps"]');
  await until(
    page,
    () => window.__mock.calls.filter((c) => c.name === 'classement_board').at(-1).args.board === 'taps',
  );
  assert.equal(await page.textContent('.pt-reset'), ' Remettre les tapotages à zéro');
  await noProblems(o);
  await o.close();
});

// The subtitle and the empty board said "1 pièce = 1 point" whatever the back end's scale.
test('the points tab words the scale in use, and every tab says simulations do not count', async () => {
  const cases = [
    [null, "1 pièce = 1 point — gardés d'un live à l'autre", '1 pièce = 1 point : chaque diamant offert compte.'],
    [
      { diamond: 3, like: 1, follow: 0, share: 0, subscribe: 0, chat: 0 },
      "1 pièce = 3 points · 1 like = 1 point — gardés d'un live à l'autre",
      'Barème : 1 pièce = 3 points · 1 like = 1 point.',
    ],
    [
      { diamond: 0, like: 0, follow: 5, share: 2, subscribe: 10, chat: 1 },
      "un follow = 5 points (une fois par viewer) · un partage = 2 points · un abonnement = 10 points · un message = 1 point (au plus un toutes les 10 s) — gardés d'un live à l'autre",
      null,
    ],
    [
      { diamond: 0, like: 0, follow: 0, share: 0, subscribe: 0, chat: 0 },
      'Aucun événement ne rapporte de points (barème de points.json)',
      'Aucun événement ne rapporte de points (barème de points.json).',
    ],
  ];
  for (const [scale, subtitle, empty] of cases) {
    const o = await openPage({ classement_board: [], ...(scale ? { points_scale: scale } : {}) });
    const { page } = o;
    await until(page, (text) => document.querySelector('.points-page .subtitle').textContent === text, subtitle);
    if (empty) await until(page, (text) => document.querySelector('.pt-message').textContent.endsWith(text), empty);
    assert.equal(
      await page.textContent('.pt-simulations'),
      ' Les simulations ne comptent pas : seuls les vrais lives donnent des points.',
    );
    if (!scale) {
      await page.click('.pt-tab[data-tab="taps"]');
      assert.equal(
        await page.textContent('.points-page .subtitle'),
        "Les tapotages (likes) de chaque viewer — gardés d'un live à l'autre",
      );
      assert.equal(
        await page.textContent('.pt-simulations'),
        ' Les simulations ne comptent pas : seuls les likes des vrais lives sont comptés.',
      );
      await page.click('.pt-tab[data-tab="gifts"]');
      assert.equal(
        await page.textContent('.pt-simulations'),
        ' Les simulations ne comptent pas : seuls les cadeaux des vrais lives entrent dans ces classements.',
      );
      assert.equal(await page.isVisible('.pt-simulations'), true);
    }
    await noProblems(o);
    await o.close();
  }
});

// The scale read after the page is drawn (a slow back end): its subtitle says no scale before it,
// and words longer than its room keep the room's lines, cut, so that the tabs and the board stay
// where they are drawn; a tab chosen gives them their room.
test('the scale read late moves nothing: its words keep the subtitle’s lines until a tab is chosen', async () => {
  const o = await openPage({ classement_board: [], points_scale: { hold: true } });
  const { page } = o;
  const LONG = { diamond: 3, like: 2, follow: 5, share: 2, subscribe: 10, chat: 1 };
  const words =
    "1 pièce = 3 points · 1 like = 2 points · un follow = 5 points (une fois par viewer) · un partage = 2 points · un abonnement = 10 points · un message = 1 point (au plus un toutes les 10 s) — gardés d'un live à l'autre";
  const controls = '.points-page button, .points-page input';
  const cut = () =>
    page.$eval('.points-page .subtitle', (n) => [
      n.title,
      n.scrollHeight > n.clientHeight,
      getComputedStyle(n).visibility,
    ]);
  try {
    await until(page, () => window.__mock.pending.has('points_scale'));
    await pageShown(page);
    await until(page, () => document.querySelector('.pt-message').textContent.startsWith('Personne'));
    // (Its fonts in: one that comes moves the texts it lays out again, as the check allows.)
    await page.evaluate(() => document.fonts.ready.then(() => null));
    assert.equal(await page.$eval('.points-page .subtitle', (n) => getComputedStyle(n).visibility), 'hidden');
    const before = await layoutPlaces(page, controls);
    await page.evaluate((s) => window.__mock.pending.get('points_scale')(s), LONG);
    await until(page, (w) => document.querySelector('.points-page .subtitle').textContent === w, words);
    // (As the check of the page moving by itself counts: a control 3 px away or more moved.)
    const after = await layoutPlaces(page, controls);
    const moved = after.filter(([, left, top], i) => Math.hypot(left - before[i][1], top - before[i][2]) >= 3);
    assert.deepEqual(moved, [], JSON.stringify({ before, after }));
    assert.deepEqual(await cut(), [words, true, 'visible']);

    await page.click('.pt-tab[data-tab="points"]');
    assert.deepEqual(await cut(), ['', false, 'visible']);
    await until(page, () =>
      document.querySelector('.pt-message').textContent.endsWith('(au plus un toutes les 10 s).'),
    );
    await noProblems(o);
  } finally {
    await o.close();
  }
});

test('a removal is undone from its toast and a value is corrected by hand', async () => {
  const o = await openPage({
    classement_board: rows(3),
    viewer_remove: { token: 7, points: true, taps: false },
    viewer_restore: true,
    viewer_set_value: null,
  });
  const { page } = o;
  await until(page, () => document.querySelectorAll('.pt-row').length === 3);
  // The question opens on « Annuler », not on its choices: Enter answers it and removes nothing.
  await menuChoose(page, '.pt-row[data-id="2"]', 'Supprimer ce viewer');
  await page.waitForSelector('.modal');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Annuler');
  await page.keyboard.press('Enter');
  await until(page, () => !document.querySelector('.modal'));
  await answeredAll(page);
  assert.deepEqual(await calls(page, 'viewer_remove'), []);
  await menuChoose(page, '.pt-row[data-id="2"]', 'Supprimer ce viewer');
  await page.waitForSelector('.modal');
  assert.equal(await page.textContent('.modal-header h3'), 'Supprimer @viewer2 du classement ?');
  await page.check('input[name="pt-scope"][value="all"]');
  await page.check('input[name="pt-what"][value="both"]');
  assert.match(
    await page.textContent('.pt-sentence'),
    /^@viewer2 perd ses points et ses tapotages de toutes les périodes/,
  );
  await page.click('.modal .btn-danger');
  await page.waitForSelector('.toast.success .toast-action');
  assert.deepEqual(await calls(page, 'viewer_remove'), [{ id: '2', periode: 'toujours', all: true, what: 'both' }]);
  await page.click('.toast.success .toast-action');
  await until(page, () =>
    [...document.querySelectorAll('.toast-message')].some(
      (n) => n.textContent === '@viewer2 remis dans le classement.',
    ),
  );
  assert.deepEqual(await calls(page, 'viewer_restore'), [{ token: 7 }]);

  await menuChoose(page, '.pt-row[data-id="3"]', 'Modifier les points');
  await page.fill('#pt-value', '12.7');
  await page.click('.modal .btn-primary');
  await until(page, () => window.__mock.calls.some((c) => c.name === 'viewer_set_value'));
  assert.deepEqual(await calls(page, 'viewer_set_value'), [
    { id: '3', nick: 'viewer3', board: 'points', periode: 'toujours', value: 12 },
  ]);
  await menuChoose(page, '.pt-row[data-id="3"]', 'Modifier les points');
  await page.fill('#pt-value', '-1');
  await page.click('.modal .btn-primary');
  await toastSeen(page, 'error', 'Entre un nombre positif.');
  assert.equal((await calls(page, 'viewer_set_value')).length, 1);
  await noProblems(o);
  await o.close();
});

test('the export names the file and reports the count', async () => {
  const o = await openPage({ 'dialog:save': '/tmp/spectateurs.csv', export_viewers_csv: 2 });
  const { page } = o;
  await page.click('.pt-export');
  await until(page, () =>
    [...document.querySelectorAll('.toast-message')].some((n) => n.textContent === '2 spectateurs exportés en CSV.'),
  );
  assert.deepEqual(await calls(page, 'export_viewers_csv'), [{ path: '/tmp/spectateurs.csv', periode: 'toujours' }]);
  assert.equal((await calls(page, 'dialog:save'))[0].defaultPath, 'spectateurs-toujours.csv');
  await o.close();
});

// The boards' previews took the server's state only from the links check (seconds offline) and
// said « Aperçu indisponible » until it answered, and the same while another program held the
// port. The state comes at once; nothing is said before it; the port held is named with its
// coming back.
const BOARD_STATES = serverStates((base) => ({ ...STATUS, base_url: base }), {
  held: `Aperçu indisponible : ${HELD_WORDS}`,
  stopped: 'Aperçu indisponible',
});
test('a gift board’s preview says the server’s state at once, the links check answering late', async () => {
  for (const [what, answer, framed, words] of BOARD_STATES) {
    // The previews come from the harness's stand-in overlay server. The window reads the status
    // at its start too: not known yet, that read waits as well.
    const origin = h.base;
    const o = await openPage({
      gift_boards_get: { settings: SETTINGS, boards: [BOARD] },
      get_gifts: [],
      overlay_check_links: { hold: 'every' },
      get_overlay_status: answer ? answer(origin) : { hold: 'every' },
    });
    const { page } = o;
    const shows = () =>
      page.evaluate(() => ({
        frame: !!document.querySelector('.gb-preview .gb-frame'),
        words: document.querySelector('.gb-preview').textContent,
      }));
    try {
      await page.click('.pt-tab[data-tab="gifts"]');
      await page.waitForSelector('.gb-card[data-key="abcdef12"]');
      if (answer) await until(page, () => window.__mock.answered.get_overlay_status >= 1);
      await until(page, () => window.__mock.pending.has('overlay_check_links'));
      // A card's frame is made once the card comes near the view.
      if (framed) await page.waitForSelector('.gb-preview .gb-frame');
      assert.deepEqual(await shows(), { frame: framed, words }, what);
      await page.evaluate((s) => window.__mock.pending.get('overlay_check_links')(s), { ...STATUS, base_url: origin });
      await until(page, () => window.__mock.answered.overlay_check_links >= 1);
      await page.waitForSelector('.gb-preview .gb-frame');
      assert.deepEqual(await shows(), { frame: true, words: '' }, `${what}, then checked`);
      await noProblems(o);
    } finally {
      await o.close();
    }
  }
});

test('the gift boards tab saves settings, commands and shows a board', async () => {
  const file = { settings: SETTINGS, boards: [BOARD] };
  const o = await openPage({
    gift_boards_get: file,
    overlay_check_links: STATUS,
    get_gifts: [],
    gift_boards_set_settings: { settings: { ...SETTINGS, top: 5 }, boards: [BOARD] },
    gift_boards_update: { settings: SETTINGS, boards: [{ ...BOARD, command: '!fleur' }] },
    gift_boards_show: null,
  });
  const { page } = o;
  // The previews come from the harness's stand-in overlay server.
  const origin = new URL(page.url()).origin;
  await page.evaluate((status) => window.__mock.answer('overlay_check_links', status), { ...STATUS, base_url: origin });
  await page.click('.pt-tab[data-tab="gifts"]');
  await page.waitForSelector('.gb-card[data-key="abcdef12"]');
  assert.equal(await page.textContent('.gb-gift-name'), XSS);
  await page.waitForSelector('.gb-frame');
  assert.equal(await page.getAttribute('.gb-frame', 'src'), `${origin}/o/w/classement-cadeau-abcdef12?apercu=1`);
  await page.click('.gb-toggle:text("Top 5")');
  await until(page, () => window.__mock.calls.some((c) => c.name === 'gift_boards_set_settings'));
  assert.deepEqual(await calls(page, 'gift_boards_set_settings'), [{ settings: { ...SETTINGS, top: 5 } }]);

  await page.fill('.gb-command', 'deux mots');
  await page.press('.gb-command', 'Enter');
  await page.waitForSelector('.toast.warning');
  assert.equal(await page.inputValue('.gb-command'), '!rose');
  // A change of the boards drawn while the streamer types (pushed, or a save's answer) leaves the
  // field focused with what it holds: its blur would save a half-typed command.
  await until(page, () => window.__mock.answered.gift_boards_set_settings === 1);
  await page.fill('.gb-command', '!fle');
  await page.evaluate((f) => window.__mock.emitByTheStreamer('gift_boards_changed', f), {
    settings: { ...SETTINGS, top: 10 },
    boards: [BOARD],
  });
  // The emit resolves once the page took the change, which it draws at once.
  assert.deepEqual(
    await page.evaluate(() => [
      document.querySelector('.gb-card .gb-chip').textContent,
      document.activeElement.classList.contains('gb-command'),
      document.activeElement.value,
    ]),
    ['Top 10', true, '!fle'],
  );
  assert.deepEqual(await calls(page, 'gift_boards_update'), []);
  await page.fill('.gb-command', '!fleur');
  await page.press('.gb-command', 'Enter');
  await until(page, () => window.__mock.calls.some((c) => c.name === 'gift_boards_update'));
  assert.deepEqual(await calls(page, 'gift_boards_update'), [{ board: { ...BOARD, command: '!fleur' } }]);

  await page.click('.gb-show');
  await until(
    page,
    (text) => [...document.querySelectorAll('.toast-message')].some((n) => n.textContent === text),
    `« ${XSS} » affiché 12 s`,
  );
  assert.deepEqual(await calls(page, 'gift_boards_show'), [{ key: 'abcdef12' }]);
  assert.equal(await page.evaluate(() => localStorage.getItem('trovalen.classement.cadeaux')), '1');
  await noProblems(o);
  await o.close();
});

test('the gift boards tab imports the TIK360 history, shows its progress and its check', async () => {
  const o = await openPage({
    gift_boards_get: { settings: SETTINGS, boards: [BOARD] },
    overlay_check_links: STATUS,
    get_gifts: [],
    gift_boards_tik360_history: { hold: true },
  });
  const { page } = o;
  await page.click('.pt-tab[data-tab="gifts"]');
  await page.waitForSelector('.gb-history');
  assert.equal(
    await page.getAttribute('.gb-history', 'title'),
    'Récupère tous les cadeaux comptés par TIK360, jour par jour (TIK360 doit être ouvert sur ce PC)',
  );
  // Cancelling the prompt asks nothing.
  await page.click('.gb-history');
  await page.waitForSelector('.modal');
  assert.equal(await page.textContent('.modal-header h3'), 'Importer mon historique TIK360');
  await page.click('.modal .btn-ghost');
  await page.waitForSelector('.modal', { state: 'detached' });
  assert.deepEqual(await calls(page, 'gift_boards_tik360_history'), []);

  await page.click('.gb-history');
  await page.click('.modal .btn-primary:text("Importer")');
  await until(page, () => window.__mock.pending.has('gift_boards_tik360_history'));
  assert.equal(await page.textContent('.gb-history-text'), 'Connexion à TIK360…');
  assert.equal(await page.isDisabled('.gb-history'), true);
  // The first report once the page listens (its subscription is made as the import starts), then
  // a burst, as the discovery sends them; a settings change redraws the card meanwhile.
  await until(page, () => {
    window.__mock.emit('gift_boards_history_progress', {
      step: 'Recherche de tes cadeaux dans TIK360…',
      done: 0,
      total: 3_000_000,
    });
    return document.querySelector('.gb-history-text')?.textContent === 'Recherche de tes cadeaux dans TIK360… 0 %';
  });
  await page.evaluate(() => {
    for (let done = 0; done <= 1_500_000; done += 30_000)
      window.__mock.emit('gift_boards_history_progress', {
        step: 'Recherche de tes cadeaux dans TIK360…',
        done,
        total: 3_000_000,
      });
  });
  await until(
    page,
    () => document.querySelector('.gb-history-text')?.textContent === 'Recherche de tes cadeaux dans TIK360… 50 %',
  );
  await page.evaluate((file) => window.__mock.emitByTheStreamer('gift_boards_changed', file), {
    settings: { ...SETTINGS, top: 10 },
    boards: [BOARD],
  });
  await page.evaluate(() =>
    window.__mock.emit('gift_boards_history_progress', {
      step: 'Lecture de tes 3 cadeaux, jour par jour…',
      done: 1,
      total: 3,
    }),
  );
  await until(
    page,
    () => document.querySelector('.gb-history-text')?.textContent === 'Lecture de tes 3 cadeaux, jour par jour… 33 %',
  );
  // Clicking again while it runs starts nothing.
  await page.click('.gb-history', { force: true });
  assert.equal(await page.$$eval('.modal', (n) => n.length), 0);

  await page.evaluate(() =>
    window.__mock.pending.get('gift_boards_tik360_history')({
      days: 412,
      first_day: '2023-01-05',
      last_day: '2024-06-01',
      gifts: 3,
      viewers: 1530,
      sent: 25000,
      coins: 1234567,
      own_days: 2,
      checked: 1200,
      mismatches: 3,
    }),
  );
  await page.waitForSelector('.gb-history-report');
  assert.equal(await page.textContent('.modal-header h3'), 'Historique TIK360 importé');
  const fr = (n) => new Intl.NumberFormat('fr-FR').format(n);
  const lines = await page.$$eval('.gb-history-report p', (n) => n.map((p) => p.textContent));
  assert.deepEqual(lines, [
    '412 jours (du 05/01/2023 au 01/06/2024)',
    `${fr(25000)} cadeaux envoyés par ${fr(1530)} viewers`,
    `${fr(1234567)} pièces`,
    '2 jour(s) déjà comptés par Trovalen ZEZA, gardés tels quels',
    `Contrôle : 3 écart(s) sur ${fr(1200)} lignes (un cadeau reçu pendant l'import ?) : tu peux importer à nouveau.`,
  ]);
  await page.click('.modal .btn-primary');
  await until(page, () => document.querySelector('.gb-history')?.textContent === ' Importer mon historique TIK360');
  assert.equal(await page.isDisabled('.gb-history'), false);
  // Later reports no longer reach the button.
  await page.evaluate(() =>
    window.__mock.emit('gift_boards_history_progress', {
      step: 'Recherche de tes cadeaux dans TIK360…',
      done: 1,
      total: 2,
    }),
  );
  assert.equal(await page.textContent('.gb-history'), ' Importer mon historique TIK360');

  // A refusal shows its text and gives the button back.
  await page.evaluate(() =>
    window.__mock.answer('gift_boards_tik360_history', {
      error: '<img src=x onerror="window.__xss=1"> Un import TIK360 est déjà en cours.',
    }),
  );
  await page.click('.gb-history');
  await page.click('.modal .btn-primary:text("Importer")');
  await until(
    page,
    (text) => [...document.querySelectorAll('.toast-message')].some((n) => n.textContent === text),
    '<img src=x onerror="window.__xss=1"> Un import TIK360 est déjà en cours.',
  );
  await until(
    page,
    () => document.querySelector('.gb-history')?.matches(':disabled, [aria-disabled="true"]') === false,
  );
  await noProblems(o);
  await o.close();
});

test('outside the application the history import is disabled', async () => {
  const o = await openPage({}, { inApp: false });
  const { page } = o;
  await page.click('.pt-tab[data-tab="gifts"]');
  await page.waitForSelector('.gb-history');
  assert.equal(await page.isDisabled('.gb-history'), true);
  await o.close();
});

// Typing that no redraw loses on the gift boards tab: each field of the settings card and of a
// board's card is typed in while another setting's save answers (held until the field is half
// typed) and while a change of the boards is pushed: the field stays focused with what it holds
// and nothing half-typed is saved (a date is saved once left or on Enter, although Chromium
// changes it at each digit); then Enter, or leaving the field, saves what it holds.
test('the gift boards’ fields keep what is typed while an answer or a push draws the tab again', async () => {
  const SHOWN = { ...SETTINGS, periode: 'perso', from: '2026-12-01', to: '2026-12-10' };
  const FILE = { settings: SHOWN, boards: [BOARD] };
  const PUSHED = {
    settings: { ...SHOWN, top: 20, from: '2025-06-15', to: '2025-06-20' },
    boards: [{ ...BOARD, command: '!autre' }],
  };
  const FIELDS = [
    {
      field: 'input[aria-label="Nombre de lignes"]',
      first: async (page) => {
        await page.keyboard.press('Control+A');
        await page.keyboard.type('1');
      },
      then: '5',
      commit: 'Enter',
      command: 'gift_boards_set_settings',
      sent: (a) => a.settings.top,
      whole: () => 15,
      pushed: '20',
    },
    {
      field: 'input[aria-label="Premier jour"]',
      first: (page) => page.keyboard.type('1'),
      then: '1',
      commit: 'Enter',
      command: 'gift_boards_set_settings',
      sent: (a) => a.settings.from,
      whole: (value) => value,
      pushed: '2025-06-15',
    },
    {
      field: 'input[aria-label="Dernier jour"]',
      first: (page) => page.keyboard.type('0'),
      then: '9',
      commit: 'leave',
      command: 'gift_boards_set_settings',
      sent: (a) => a.settings.to,
      whole: (value) => value,
      pushed: '2025-06-20',
    },
    {
      field: '.gb-command',
      first: async (page) => {
        await page.keyboard.press('End');
        await page.keyboard.type('s');
      },
      then: 'e',
      commit: 'Enter',
      command: 'gift_boards_update',
      sent: (a) => a.board.command,
      whole: () => '!rosese',
      pushed: '!autre',
    },
  ];
  const o = await openPage({
    gift_boards_get: FILE,
    overlay_check_links: STATUS,
    get_gifts: [],
    gift_boards_set_settings: { hold: true },
    gift_boards_update: { hold: true },
  });
  const { page } = o;
  const count = async (name) => (await calls(page, name)).length;
  const state = (selector) =>
    page.evaluate((s) => {
      const f = document.activeElement;
      return { same: f === document.querySelector(s) && f.dataset.mark === '1', value: f.value };
    }, selector);
  try {
    await page.click('.pt-tab[data-tab="gifts"]');
    await page.waitForSelector('.gb-card[data-key="abcdef12"]');
    for (const f of FIELDS) {
      await page.evaluate((file) => window.__mock.emitByTheStreamer('gift_boards_changed', file), FILE);
      await until(page, () => document.querySelector('.gb-top').value === '3');
      const sets = await count('gift_boards_set_settings');
      const before = await count(f.command);
      // Another setting is chosen; its save answers once this field is half typed.
      await page.click('.gb-toggle:text("Pièces")');
      await until(
        page,
        (n) => window.__mock.calls.filter((c) => c.name === 'gift_boards_set_settings').length > n,
        sets,
      );
      await page.focus(f.field);
      await page.evaluate((s) => (document.querySelector(s).dataset.mark = '1'), f.field);
      await f.first(page);
      const half = await page.inputValue(f.field);
      await page.evaluate((file) => window.__mock.pending.get('gift_boards_set_settings')(file), {
        ...FILE,
        settings: { ...SHOWN, sort: 'pieces' },
      });
      await until(
        page,
        () => document.querySelector('[aria-label="Classer par"] [aria-pressed="true"]').textContent === ' Pièces',
      );
      assert.deepEqual(await state(f.field), { same: true, value: half }, `${f.field} after the answer`);
      const own = f.command === 'gift_boards_set_settings' ? 1 : 0;
      assert.equal(await count(f.command), before + own, `${f.field}: nothing half-typed saved`);

      // Everything changes elsewhere: the other fields show it, this one keeps what it holds.
      await page.evaluate((file) => window.__mock.emitByTheStreamer('gift_boards_changed', file), PUSHED);
      assert.deepEqual(await state(f.field), { same: true, value: half }, `${f.field} after the push`);
      for (const g of FIELDS)
        if (g !== f) assert.equal(await page.inputValue(g.field), g.pushed, `${g.field} shows the push`);
      assert.equal(await count(f.command), before + own, `${f.field}: nothing half-typed saved`);

      await page.keyboard.type(f.then);
      const value = await page.inputValue(f.field);
      if (f.commit === 'leave') await page.click('.gb-list-head h2');
      else await page.keyboard.press(f.commit);
      await until(page, ([c, n]) => window.__mock.calls.filter((x) => x.name === c).length > n, [
        f.command,
        before + own,
      ]);
      const all = await calls(page, f.command);
      assert.equal(f.sent(all[before + own]), f.whole(value), `${f.field}: what it holds is saved`);
      assert.notEqual(f.sent(all[before + own]), f.sent(f.command === 'gift_boards_update' ? { board: BOARD } : FILE));
      await page.evaluate((c) => window.__mock.pending.get(c)(null), f.command);
    }
    await noProblems(o);
  } finally {
    await o.close();
  }
});

// A ranking row reached with the keyboard while points come in: the board drawn again keeps that
// row the same element with the focus, shows the new figures, and its menu acts on them.
test('a ranking row the keyboard is on stays the same element through a points change, its menu on the new value', async () => {
  const o = await openPage({ classement_board: rows(4), viewer_set_value: null });
  const { page } = o;
  try {
    await until(page, () => document.querySelectorAll('.pt-row').length === 4);
    await page.focus('.pt-row[data-id="3"]');
    await page.evaluate(() => (document.activeElement.__used = true));
    const changed = rows(4).map((r) =>
      r.rank === 3 ? { ...r, value: 1500 } : r.rank === 1 ? { ...r, value: 2000 } : r,
    );
    // The first viewer passes the others: the rows change places around the focused one.
    const [first, ...rest] = changed;
    const next = [...rest.slice(0, 2), first, rest[2]];
    // (Changed by the streamer elsewhere, in another window: the rows changing places are their
    // doing.)
    await page.evaluate((list) => window.__mock.answer('classement_board', list), next);
    await page.evaluate(() => window.__mock.emitByTheStreamer('points_changed', {}));
    await until(
      page,
      () => document.querySelector('.pt-row[data-id="3"] .pt-value').textContent.replace(/\D/g, '') === '1500',
    );
    const seen = await page.evaluate(() => ({
      same: document.activeElement.__used === true && document.activeElement.dataset.id === '3',
      order: [...document.querySelectorAll('.pt-row')].map((r) => r.dataset.id),
    }));
    assert.deepEqual(seen, { same: true, order: ['2', '3', '1', '4'] });
    await menuChoose(page, '.pt-row[data-id="3"]', 'Modifier les points');
    assert.equal(await page.inputValue('#pt-value'), '1500');
    await page.click('.modal .btn-ghost, .modal-footer button:first-child');
    await noProblems(o);
  } finally {
    await o.close();
  }
});

// A board's command typed in, the caret inside, while the tab is drawn again: by another setting's
// answer, a push renaming another board's command, its own board changed elsewhere, the boards put
// in another order, its board deleted elsewhere. The field stays the same element with its caret,
// nothing is saved half typed, and Enter saves the whole command with the board as last read; a
// field whose board went saves nothing.
test('a board’s command keeps its element and caret through answers, pushes, a new order, and saves nothing once deleted', async () => {
  const board = (key, name, command) => ({ key, gift_id: 5655, gift_name: name, command, always: false });
  const FILE = {
    settings: SETTINGS,
    boards: [
      board('aaaa0001', 'Rose', '!rose'),
      board('aaaa0002', 'Lion', '!lion'),
      board('aaaa0003', 'Galaxie', '!gal'),
    ],
  };
  const o = await openPage({
    gift_boards_get: FILE,
    overlay_check_links: STATUS,
    get_gifts: [],
    gift_boards_set_settings: { hold: true },
    gift_boards_update: { hold: true },
  });
  const { page } = o;
  const count = async (name) => (await calls(page, name)).length;
  const command = '.gb-card[data-key="aaaa0001"] .gb-command';
  const SITUATIONS = [
    {
      what: "another setting's answer",
      before: async () => {
        const n = await count('gift_boards_set_settings');
        await page.click('.gb-toggle:text("Pièces")');
        await until(
          page,
          (k) => window.__mock.calls.filter((c) => c.name === 'gift_boards_set_settings').length > k,
          n,
        );
      },
      happen: async () => {
        const answered = await page.evaluate(() => window.__mock.answered.gift_boards_set_settings || 0);
        await page.evaluate((file) => window.__mock.pending.get('gift_boards_set_settings')(file), {
          ...FILE,
          settings: { ...SETTINGS, sort: 'pieces' },
        });
        await until(page, (k) => window.__mock.answered.gift_boards_set_settings === k + 1, answered);
      },
    },
    {
      what: "a push renaming another board's command",
      happen: async () => {
        const file = structuredClone(FILE);
        file.boards[1].command = '!lionne';
        await page.evaluate((f) => window.__mock.emitByTheStreamer('gift_boards_changed', f), file);
        await until(
          page,
          () => document.querySelector('.gb-card[data-key="aaaa0002"] .gb-command').value === '!lionne',
        );
      },
    },
    {
      what: 'its own board changed elsewhere',
      latest: { ...FILE.boards[0], gift_name: 'Rose rouge', always: true },
      happen: async () => {
        const file = structuredClone(FILE);
        file.boards[0] = { ...file.boards[0], gift_name: 'Rose rouge', always: true };
        await page.evaluate((f) => window.__mock.emitByTheStreamer('gift_boards_changed', f), file);
        await until(page, () => document.querySelector('.gb-card .gb-gift-name').textContent === 'Rose rouge');
      },
    },
    {
      what: 'the boards put in another order',
      happen: async () => {
        const file = structuredClone(FILE);
        file.boards.reverse();
        await page.evaluate((f) => window.__mock.emitByTheStreamer('gift_boards_changed', f), file);
        await until(page, () => document.querySelector('.gb-card').dataset.key === 'aaaa0003');
      },
    },
    {
      what: 'its board deleted elsewhere',
      gone: true,
      happen: async () => {
        const file = structuredClone(FILE);
        file.boards.shift();
        await page.evaluate((f) => window.__mock.emitByTheStreamer('gift_boards_changed', f), file);
        await until(page, (s) => !document.querySelector(s), command);
      },
    },
  ];
  try {
    await page.click('.pt-tab[data-tab="gifts"]');
    for (const s of SITUATIONS) {
      await page.evaluate((file) => window.__mock.emitByTheStreamer('gift_boards_changed', file), FILE);
      await until(
        page,
        (c) =>
          document.querySelector(c)?.value === '!rose' && document.querySelector('.gb-card').dataset.key === 'aaaa0001',
        command,
      );
      await page.click('.gb-list-head h2');
      if (s.before) await s.before();
      const updates = await count('gift_boards_update');
      await page.click(command);
      await page.keyboard.press('End');
      await page.keyboard.press('ArrowLeft');
      await page.keyboard.press('ArrowLeft');
      await page.keyboard.type('X');
      await page.evaluate(() => (document.activeElement.__used = true));
      await s.happen();
      const seen = await page.evaluate(() => {
        const n = document.activeElement;
        return { same: n.__used === true, value: n.value, caret: [n.selectionStart, n.selectionEnd] };
      });
      assert.equal(await count('gift_boards_update'), updates, `${s.what}: nothing saved yet`);
      if (s.gone) {
        // The field went with its card, saving nothing; the keyboard is on the list of boards,
        // where what is typed next reaches no board's command.
        assert.equal(seen.same, false, `${s.what}: the field went with its card`);
        assert.equal(
          await page.evaluate(() => document.activeElement.getAttribute('aria-label')),
          'Classements cadeau',
          `${s.what}: the keyboard on the list`,
        );
        await page.keyboard.type('XY');
        await page.keyboard.press('Enter');
        await page.keyboard.press('Tab');
        assert.equal(await count('gift_boards_update'), updates, `${s.what}: nothing saved`);
        assert.equal(await page.inputValue('.gb-card[data-key="aaaa0002"] .gb-command'), '!lion');
        continue;
      }
      assert.deepEqual(seen, { same: true, value: '!roXse', caret: [4, 4] }, s.what);
      await page.keyboard.type('Y');
      await page.keyboard.press('Enter');
      await until(
        page,
        (n) => window.__mock.calls.filter((c) => c.name === 'gift_boards_update').length === n + 1,
        updates,
      );
      // The board saved is the one last read, with the command typed.
      assert.deepEqual(
        (await calls(page, 'gift_boards_update'))[updates].board,
        { ...(s.latest || FILE.boards[0]), command: '!roXYse' },
        s.what,
      );
      const answered = await page.evaluate(() => window.__mock.answered.gift_boards_update || 0);
      await page.evaluate((f) => window.__mock.pending.get('gift_boards_update')(f), FILE);
      await until(page, (k) => window.__mock.answered.gift_boards_update === k + 1, answered);
    }
    assert.deepEqual(await page.evaluate(() => window.__toastsSeen), []);
    await noProblems(o);
  } finally {
    await o.close();
  }
});

// A board that leaves while its command (typed in) or its « Toujours affiché » box has the
// keyboard, deleted elsewhere or with the whole list replaced: nothing is saved, the keyboard is on
// the list of boards, the next keys change no board, and Tab goes on at the board after it.
const GB_BOARD = (key, name, command, always = false) => ({ key, gift_id: 5655, gift_name: name, command, always });
const GB_FILE = {
  settings: SETTINGS,
  boards: [
    GB_BOARD('aaaa0001', 'Rose', '!rose'),
    GB_BOARD('aaaa0002', 'Lion', '!lion', true),
    GB_BOARD('aaaa0003', 'Galaxie', '!gal'),
  ],
};
const cardsShown = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll('.gb-card')].map((c) => [
      c.dataset.key,
      c.querySelector('.gb-command').value,
      c.querySelector('.gb-always').checked,
    ]),
  );
test('a board that leaves while its command or its box has the keyboard: nothing saved, the keyboard on the list, the next keys change no board', async () => {
  const o = await openPage({ gift_boards_get: GB_FILE, overlay_check_links: STATUS, get_gifts: [] });
  const { page } = o;
  const CONTROLS = [
    { what: 'its command typed in', control: '.gb-command', typed: '!garde', keys: ['X', 'Y', 'Enter'] },
    { what: 'its box', control: '.gb-always', keys: [' ', 'Enter'] },
  ];
  const LEAVES = [
    { what: 'deleted elsewhere', boards: (b) => b.filter((x) => x.key !== 'aaaa0002'), tab: 'aaaa0003' },
    {
      what: 'the whole list replaced',
      boards: () => [GB_BOARD('bbbb0001', 'Fleur', '!fleur'), GB_BOARD('bbbb0002', 'Coeur', '!coeur')],
      tab: 'bbbb0001',
    },
  ];
  try {
    await page.click('.pt-tab[data-tab="gifts"]');
    for (const c of CONTROLS) {
      for (const leave of LEAVES) {
        const what = `${c.what}, ${leave.what}`;
        await page.evaluate((file) => window.__mock.emitByTheStreamer('gift_boards_changed', file), GB_FILE);
        await until(page, () => document.querySelectorAll('.gb-card').length === 3);
        await answeredAll(page);
        const updates = (await calls(page, 'gift_boards_update')).length;
        const control = `.gb-card[data-key="aaaa0002"] ${c.control}`;
        await page.focus(control);
        if (c.typed) {
          await page.keyboard.press('Control+A');
          await page.keyboard.type(c.typed);
        }
        await page.evaluate((file) => window.__mock.emitByTheStreamer('gift_boards_changed', file), {
          ...GB_FILE,
          boards: leave.boards(GB_FILE.boards),
        });
        await until(page, () => !document.querySelector('.gb-card[data-key="aaaa0002"]'));
        assert.equal(
          await page.evaluate(() => document.activeElement.getAttribute('aria-label')),
          'Classements cadeau',
          `${what}: the keyboard on the list`,
        );
        const shown = await cardsShown(page);
        for (const key of c.keys) await page.keyboard.press(key);
        assert.deepEqual(await cardsShown(page), shown, `${what}: no board changed by the next keys`);
        await page.keyboard.press('Tab');
        assert.equal(
          await page.evaluate(() => document.activeElement.closest('.gb-card')?.dataset.key),
          leave.tab,
          `${what}: Tab goes on at the board after it`,
        );
        await answeredAll(page);
        assert.equal((await calls(page, 'gift_boards_update')).length, updates, `${what}: nothing saved`);
      }
    }
    await noProblems(o);
  } finally {
    await o.close();
  }
});

// A board's « Supprimer » asks first, the keyboard on « Annuler »: pressed with the keyboard, the
// key pressed again or held (its repeats answer « Annuler » and ask again) deletes nothing;
// confirmed with a click, the keys that follow (Enter, Space, Enter held) delete no other board.
test('a board’s « Supprimer » asks with the keyboard on « Annuler », and the keys after a deletion delete no other board', async () => {
  const after = { ...GB_FILE, boards: GB_FILE.boards.filter((b) => b.key !== 'aaaa0001') };
  const o = await openPage({
    gift_boards_get: GB_FILE,
    overlay_check_links: STATUS,
    get_gifts: [],
    gift_boards_delete: after,
  });
  const { page } = o;
  const remove = '.gb-card[data-key="aaaa0001"] .gb-delete';
  try {
    await page.click('.pt-tab[data-tab="gifts"]');
    for (const [keys, press] of Object.entries(KEYS_AFTER_DELETION)) {
      await page.evaluate((file) => window.__mock.emitByTheStreamer('gift_boards_changed', file), GB_FILE);
      await until(page, () => document.querySelectorAll('.gb-card').length === 3);
      await answeredAll(page);
      const before = (await calls(page, 'gift_boards_delete')).length;
      // By the keyboard: the question opens on « Annuler », and the key again answers it.
      await page.focus(remove);
      await page.keyboard.press('Enter');
      await page.waitForSelector('.modal');
      assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Annuler', keys);
      await press(page);
      if (await page.evaluate(() => !!document.querySelector('.modal'))) await page.keyboard.press('Escape');
      await until(page, () => !document.querySelector('.modal'));
      await answeredAll(page);
      assert.equal((await calls(page, 'gift_boards_delete')).length, before, `${keys}: nothing deleted by the keys`);
      // By a click on « Supprimer », then the keys.
      await page.click(remove);
      await page.click('.modal-footer .btn-danger');
      await until(page, () => document.querySelectorAll('.gb-card').length === 2);
      await press(page);
      await press(page);
      await answeredAll(page);
      assert.deepEqual(
        (await calls(page, 'gift_boards_delete')).slice(before),
        [{ key: 'aaaa0001' }],
        `${keys}: one board deleted`,
      );
      assert.equal(await page.evaluate(() => document.querySelectorAll('.modal').length), 0, `${keys}: no question`);
    }
    await noProblems(o);
  } finally {
    await o.close();
  }
});

// A card's buttons pressed, and while pressed its board renamed elsewhere (or the overlay server's
// link changed, for the link) or nothing: released, each clicks once, with the board as last read.
test('a card’s buttons pressed on their icon, text or padding click once on release, a push between or none, with the latest board', async () => {
  const board = (name) => ({ key: 'aaaa0001', gift_id: 5655, gift_name: name, command: '!rose', always: false });
  const other = { key: 'aaaa0002', gift_id: 5827, gift_name: 'Lion', command: '!lion', always: false };
  const file = (name) => ({ settings: SETTINGS, boards: [board(name), other] });
  const status = (n) => ({ ...STATUS, link_base_url: `http://lien${n}.localtest.me` });
  const o = await openPage({
    gift_boards_get: file('Rose'),
    overlay_check_links: status(0),
    get_gifts: [],
    gift_boards_show: null,
  });
  const { page } = o;
  const card = '.gb-card[data-key="aaaa0001"]';
  const link = (n) => `http://lien${n}.localtest.me/o/w/classement-cadeau-aaaa0001`;
  const BUTTONS = [
    {
      what: '« Afficher »',
      button: `${card} .gb-show`,
      spots: ['icon', 'text', 'padding'],
      check: async (name) => {
        await toastSeen(page, 'success', `« ${name} » affiché 12 s`);
        return (await calls(page, 'gift_boards_show')).length;
      },
    },
    {
      what: '« Supprimer »',
      button: `${card} .gb-delete`,
      spots: ['icon', 'text', 'padding'],
      check: async (name) => {
        await until(page, () => document.querySelector('.modal'));
        const seen = await page.$$eval('.modal .modal-body', (n) => n.map((b) => b.textContent));
        await page.click('.modal .btn-ghost');
        await until(page, () => !document.querySelector('.modal'));
        assert.match(seen[0], new RegExp(`« ${name} »`));
        return seen.length;
      },
    },
    {
      what: '« Copier le lien »',
      button: `${card} .gb-copy`,
      spots: ['icon', 'padding'],
      linked: true,
      check: async (_, n) => {
        await until(page, () => window.copied.length > 0);
        await toastSeen(page, 'success', 'Lien copié');
        const copied = await page.evaluate(() => window.copied);
        assert.deepEqual(copied, [link(n)]);
        return copied.length;
      },
    },
  ];
  try {
    await page.click('.pt-tab[data-tab="gifts"]');
    await until(page, (c) => document.querySelector(`${c} .gb-copy:not([disabled])`), card);
    let n = 0;
    for (const b of BUTTONS) {
      for (const where of b.spots) {
        for (const pushed of [false, true]) {
          n += 1;
          const what = `${b.what} pressed on its ${where}, ${pushed ? 'a push' : 'nothing'} before the release`;
          await page.evaluate((f) => window.__mock.emitByTheStreamer('gift_boards_changed', f), file(`Rose ${n}`));
          await page.evaluate((s) => window.__mock.emit('overlay_status', s), status(n));
          await until(page, ([c, t]) => document.querySelector(`${c} .gb-gift-name`).textContent === t, [
            card,
            `Rose ${n}`,
          ]);
          await page.evaluate(() => {
            window.copied = [];
            Object.defineProperty(navigator.clipboard, 'writeText', {
              configurable: true,
              value: async (text) => window.copied.push(text),
            });
          });
          const shows = (await calls(page, 'gift_boards_show')).length;
          const at = await spotOf(page, b.button, where);
          await page.mouse.move(at.x, at.y);
          await page.mouse.down();
          if (pushed && b.linked) await page.evaluate((s) => window.__mock.emit('overlay_status', s), status(`${n}b`));
          else if (pushed)
            await page.evaluate((f) => window.__mock.emitByTheStreamer('gift_boards_changed', f), file(`Rose ${n}b`));
          await page.mouse.up();
          const got = await b.check(pushed ? `Rose ${n}b` : `Rose ${n}`, pushed ? `${n}b` : n);
          assert.equal(b.button.endsWith('.gb-show') ? got - shows : got, 1, `${what}: one click`);
        }
      }
    }
    assert.deepEqual(await calls(page, 'gift_boards_delete'), []);
    await noProblems(o);
  } finally {
    await o.close();
  }
});

// Many boards: the cards in view show their preview, a card far below gets its frame once it is
// scrolled to, with the overlay server's address as last pushed.
test('a card’s preview frame is made as the card comes into view, with the latest address', async () => {
  const boards = Array.from({ length: 40 }, (_, i) => ({
    key: `bbbb${String(i).padStart(4, '0')}`,
    gift_id: 6000 + i,
    gift_name: `Cadeau ${i + 1}`,
    command: `!c${i + 1}`,
    always: false,
  }));
  const o = await openPage({
    gift_boards_get: { settings: SETTINGS, boards },
    overlay_check_links: STATUS,
    get_gifts: [],
  });
  const { page } = o;
  const frameOf = (key) =>
    page.evaluate(
      (k) => document.querySelector(`.gb-card[data-key="${k}"] .gb-frame`)?.getAttribute('src') ?? null,
      key,
    );
  try {
    await page.click('.pt-tab[data-tab="gifts"]');
    await until(page, () => document.querySelector('.gb-card[data-key="bbbb0000"] .gb-frame'));
    assert.equal(await frameOf('bbbb0000'), `${STATUS.base_url}/o/w/classement-cadeau-bbbb0000?apercu=1`);
    assert.equal(await frameOf('bbbb0039'), null, 'a card far below has no frame yet');
    const moved = { ...STATUS, base_url: 'http://127.0.0.1:21202' };
    await page.evaluate((s) => window.__mock.emit('overlay_status', s), moved);
    await until(
      page,
      (b) => document.querySelector('.gb-card[data-key="bbbb0000"] .gb-frame').src.startsWith(b),
      moved.base_url,
    );
    await page.$eval('.gb-card[data-key="bbbb0039"]', (n) => n.scrollIntoView());
    await until(page, () => document.querySelector('.gb-card[data-key="bbbb0039"] .gb-frame'));
    assert.equal(await frameOf('bbbb0039'), `${moved.base_url}/o/w/classement-cadeau-bbbb0039?apercu=1`);
    await noProblems(o);
  } finally {
    await o.close();
  }
});

// The last board deleted by clicks: the empty list (no height, nothing in it) gives the keyboard to
// the card that says it is empty, shown there, from which Tab reaches its « Ajouter un cadeau ».
test('the last gift board deleted by clicks leaves the keyboard shown on the empty list’s card', async () => {
  const o = await openPage({
    gift_boards_get: { settings: SETTINGS, boards: [BOARD] },
    gift_boards_delete: { settings: SETTINGS, boards: [] },
    overlay_check_links: STATUS,
    get_gifts: [],
  });
  const { page } = o;
  try {
    await page.click('.pt-tab[data-tab="gifts"]');
    await page.click('.gb-card[data-key="abcdef12"] .gb-delete');
    await page.click('.modal .btn-danger');
    await until(page, () => !document.querySelector('.gb-card') && !document.querySelector('.modal'));
    await page.mouse.move(1, 1);
    assert.equal((await ringShown(page))[1], true, 'the keyboard shown');
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('gb-empty')), true);
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.textContent.trim()), 'Ajouter un cadeau');
    assert.equal(await page.evaluate(() => !!document.activeElement.closest('.gb-empty')), true);
    await noProblems(o);
  } finally {
    await o.close();
  }
});
