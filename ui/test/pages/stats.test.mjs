// The statistics and tool pages in headless Chromium under the production policy, with a mock
// shell.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withHarness, until, toastSeen, layoutPlaces } from './kit-page.mjs';
import { fastForward } from './page-clock.mjs';

process.env.TZ = 'Europe/Paris';
let h;
withHarness((started) => (h = started));

const XSS = '<img src=x onerror="window.__xss=1">';
const DAY = 86400000;
const START = new Date(2026, 10, 3, 20, 0).getTime();
const live = (id, extra = {}) => ({
  id,
  started_ms: START,
  ended_ms: START + 3600000,
  stream_ms: 3600000,
  scenes: ['A'],
  diamonds: 120,
  likes: 40,
  follows: 2,
  peak_viewers: 30,
  views: null,
  avg_viewers: null,
  impressions: null,
  backstage_views: null,
  conversion: null,
  seen_viewers: null,
  ...extra,
});
const KPIS = {
  lives: 2,
  stream_ms: 5400000,
  diamonds: 1500,
  likes: 900,
  follows: 12,
  gifts: 40,
  avg_peak_viewers: 31,
  views: 400,
  avg_viewers: 22,
  impressions: 2000,
  impressions_lives: 1,
  conversion: 20,
  views_lives: 1,
  avg_viewers_lives: 2,
  seen_viewers: 300,
  seen_viewers_lives: 2,
};
const OVERVIEW = {
  range: ['2026-11-01', '2026-11-03'],
  kpis: KPIS,
  delta: {
    lives: 100,
    stream_ms: null,
    diamonds: -25,
    likes: 0,
    follows: null,
    gifts: null,
    avg_peak_viewers: null,
    views: null,
    avg_viewers: null,
    impressions: null,
    seen_viewers: null,
  },
  days: ['2026-11-01', '2026-11-02', '2026-11-03'].map((day, i) => ({
    day,
    diamonds: i * 500,
    likes: 300,
    follows: 4,
    peak_viewers: 30,
    views: 0,
    impressions: 0,
    seen_viewers: 0,
  })),
  scenes: [
    {
      scene_name: XSS,
      game: 'jeu-perso',
      diamonds_h: 50,
      likes_h: 10,
      follows_h: 1,
      avg_peak: 30,
      lives: 2,
      stream_ms: 3600000,
    },
    {
      scene_name: 'Bravo',
      game: null,
      diamonds_h: 900,
      likes_h: 2,
      follows_h: 0,
      avg_peak: 12,
      lives: 1,
      stream_ms: 1800000,
    },
  ],
};
const EMPTY = { ...OVERVIEW, kpis: { ...KPIS, lives: 0 }, scenes: [] };

const calls = (page, name) =>
  page.evaluate((n) => window.__mock.calls.filter((c) => c.name === n).map((c) => c.args), name);
const texts = (page, selector) => page.$$eval(selector, (n) => n.map((x) => x.textContent.trim()));

async function openStats(answers, options = {}) {
  const o = await h.open('/index.html', { answers: { get_stats_overview: OVERVIEW, ...answers }, ...options });
  await o.page.click('.nav-item[data-page="stats"]');
  await o.page.waitForSelector('.stats');
  return o;
}

// The range shown is told once the figures answer, late on a loaded machine: its line keeps its
// room meanwhile, and the period list and the tabs under it stay where they were drawn.
test('the range told late moves neither the period list nor the tabs', async () => {
  const o = await openStats({ get_stats_overview: { hold: true } });
  const { page } = o;
  const where = () => layoutPlaces(page, '.stats-period, .stats-tab');
  try {
    await until(page, () => window.__mock.pending.has('get_stats_overview'));
    const before = await where();
    await page.evaluate((v) => window.__mock.pending.get('get_stats_overview')(v), OVERVIEW);
    await until(page, () => document.querySelector('.stats-range').textContent !== '');
    assert.deepEqual(await where(), before);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('the overview draws the period tiles, audience, charts and the sortable scenes', async () => {
  const o = await openStats({}, {});
  const { page } = o;
  await until(page, () => !document.querySelector('.stats .stats-panel[data-panel="overview"]').hidden);
  assert.equal(await page.inputValue('.stats-period'), '30j');
  assert.deepEqual(await calls(page, 'get_stats_overview'), [{ period: { kind: '30j' } }]);
  assert.equal(await page.textContent('.stats-range'), 'Du 01/11/2026 au 03/11/2026');
  assert.equal(await page.textContent('[data-kpi="diamonds"] .kpi-value'), '1\u202f500');
  assert.equal(await page.textContent('[data-kpi="diamonds"] .kpi-change'), '-25%');
  assert.equal(await page.textContent('[data-kpi="lives"] .kpi-compare'), 'vs période précédente');
  assert.equal(await page.textContent('[data-kpi="stream_ms"] .kpi-value'), '1h 30m');
  assert.deepEqual(await page.$$eval('.stats-audience .kpi-card', (n) => n.map((x) => x.dataset.tile)), [
    'views',
    'avg_viewers',
    'impressions',
    'conversion',
  ]);
  assert.equal(await page.textContent('[data-tile="conversion"] .kpi-value'), '20\u202f%');
  assert.equal(await page.isVisible('.stats-audience-card .stats-import'), true, 'shown with impressions');
  assert.match(await page.textContent('.stats-audience-note'), /^Sur 2 lives : vues sur 1 zeza/);
  assert.deepEqual(await page.$$eval('.stats-chart', (n) => n.filter((x) => !x.hidden).map((x) => x.dataset.chart)), [
    'diamonds',
    'likes',
    'follows',
    'peak_viewers',
    'views',
    'impressions',
  ]);
  // Scenes: diamonds per hour first, descending; a click on the name sorts by name, ascending.
  assert.deepEqual(await texts(page, '.stats-panel[data-panel="overview"] .stats-scenes tbody tr td:first-child'), [
    'Bravo',
    `${XSS} · jeu-perso`,
  ]);
  await page.click('.stats-panel[data-panel="overview"] .stats-sort[data-key="scene_name"]');
  assert.deepEqual(await texts(page, '.stats-panel[data-panel="overview"] .stats-scenes tbody tr td:first-child'), [
    `${XSS} · jeu-perso`,
    'Bravo',
  ]);
  assert.equal(await page.getAttribute('.stats-panel[data-panel="overview"] th:first-child', 'aria-sort'), 'ascending');

  // A custom period: two dates in the wrong order are refused, the right order applied and kept.
  await page.selectOption('.stats-period', 'perso');
  await page.fill('.stats-custom input[aria-label="Du"]', '2026-11-10');
  await page.fill('.stats-custom input[aria-label="au"]', '2026-11-01');
  await until(
    page,
    () =>
      document.querySelector('.stats-custom-error').textContent === 'La date de début doit précéder la date de fin.',
  );
  assert.equal(await page.getAttribute('.stats-custom input[aria-label="Du"]', 'aria-invalid'), 'true');
  await page.fill('.stats-custom input[aria-label="Du"]', '2026-10-20');
  await until(page, () =>
    window.__mock.calls
      .filter((c) => c.name === 'get_stats_overview')
      .some((c) => c.args.period.kind === 'perso' && c.args.period.du === '2026-10-20'),
  );
  assert.equal(
    await page.evaluate(() => localStorage.getItem('trovalen.stats.period')),
    '{"kind":"perso","du":"2026-10-20","au":"2026-11-01"}',
  );
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('an empty period says whether any live was ever recorded, and a failure shows its text', async () => {
  const o = await openStats({ get_stats_overview: EMPTY, list_lives: [] });
  const { page } = o;
  await until(
    page,
    () => (document.querySelector('.stats-message h4') || {}).textContent === "Rien à afficher pour l'instant",
  );
  assert.deepEqual(await calls(page, 'list_lives'), [{ period: { kind: 'tout' } }]);
  await page.evaluate((l) => window.__mock.answer('list_lives', [l]), live('1'));
  await page.selectOption('.stats-period', '7j');
  await until(
    page,
    () => (document.querySelector('.stats-message h4') || {}).textContent === 'Aucun live sur cette période',
  );
  assert.equal(await page.textContent('.stats-range'), '');
  await page.selectOption('.stats-period', 'tout');
  await until(page, () => window.__mock.calls.filter((c) => c.name === 'get_stats_overview').length === 3);
  await until(
    page,
    () => (document.querySelector('.stats-message h4') || {}).textContent === "Rien à afficher pour l'instant",
  );
  assert.equal((await calls(page, 'list_lives')).length, 2, '"tout" itself answers: no list asked');
  await page.evaluate(() => window.__mock.answer('get_stats_overview', { error: 'disque indisponible' }));
  await page.selectOption('.stats-period', '3m');
  await until(
    page,
    () => (document.querySelector('.stats-message h4') || {}).textContent === 'Impossible de charger les stats',
  );
  assert.equal(await page.textContent('.stats-message .empty-state p'), 'disque indisponible');
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('lives, their detail while one runs, the donors and the import of an analytics export', async () => {
  const running = live('2', {
    started_ms: START + DAY,
    ended_ms: null,
    scenes: ['A', 'B', 'C', 'D'],
    views: 50,
    impressions: 900,
  });
  const detail = {
    summary: running,
    scenes: [
      { scene_name: 'A', game: null, diamonds_h: 1, likes_h: 1, follows_h: 0, avg_peak: 3, lives: 1, stream_ms: 60000 },
    ],
    donors: [1, 2, 3, 4, 12].map((rank) => ({
      rank,
      nick: rank === 1 ? XSS : `n${rank}`,
      avatar: 'javascript:alert(1)',
      diamonds: 100 - rank,
      gifts: 1,
    })),
    timeline: [],
    boost_ms: null,
  };
  const preview = {
    headers: ['Date', 'Heure', 'Impressions', ''],
    mapping: { date: 0, time: 1, impressions: 2, views: null, duration: null },
    missing: null,
    rows: [
      {
        line: 2,
        date: '2026-11-04',
        time: '20:05',
        impressions: 900,
        views: null,
        duration_ms: null,
        zeza_id: '2',
        zeza_started_ms: START + DAY,
        current_impressions: 800,
        current_backstage_views: null,
        conflict: true,
        problem: null,
      },
      {
        line: 3,
        date: null,
        time: null,
        impressions: null,
        views: null,
        duration_ms: null,
        zeza_id: null,
        zeza_started_ms: null,
        current_impressions: null,
        current_backstage_views: null,
        conflict: false,
        problem: 'Date illisible.',
      },
    ],
    matched: 1,
    conflicts: 1,
    unmatched: 1,
  };
  const o = await openStats(
    {
      list_lives: [running, live('1')],
      get_zeza_detail: detail,
      get_top_donors: detail.donors,
      'dialog:open': '/exports/lives.csv',
      backstage_preview: preview,
      backstage_apply: { lives: 1, impressions: 1, views: 0, kept: 0, unmatched: 1 },
    },
    { clock: true },
  );
  const { page } = o;
  await page.click('.stats-tab[data-tab="lives"]');
  await until(page, () => document.querySelectorAll('.stats-live').length === 2);
  assert.deepEqual(await texts(page, '.stats-live[data-id="2"] .scene-chip'), ['A', 'B', 'C', '+1']);
  assert.equal(await page.isVisible('.stats-live[data-id="2"] .badge-success'), true);
  assert.equal(await page.getAttribute('.stats-live[data-id="2"]', 'aria-selected'), 'true');
  await until(page, () => (document.querySelector('.stats-detail-title') || {}).textContent?.startsWith('Zeza du '));
  assert.match(await page.textContent('.stats-detail-when'), /→ en cours · 1h de stream$/);
  assert.equal(
    await page.textContent('.stats-detail .stats-donors tbody tr:first-child .stats-donor-nick'),
    XSS,
    'a nick shows as text',
  );
  assert.equal(
    await page.$$eval('.stats-detail img', (n) => n.length),
    0,
    'an avatar off the platform hosts is not shown',
  );
  assert.equal(await page.evaluate(() => localStorage.getItem('trovalen.stats.tab')), 'lives');

  // While connected, the running live's detail reloads every 30 seconds, the list unchanged.
  await page.evaluate(() => window.__mock.emit('zeza_status', { state: 'connected', username: 'alice' }));
  const before = (await calls(page, 'get_zeza_detail')).length;
  await fastForward(page, 30000);
  await until(page, (n) => window.__mock.calls.filter((c) => c.name === 'get_zeza_detail').length > n, before);
  // The running live's figures change: the list is drawn again, the row the keyboard is on stays
  // the same element with the focus.
  await page.focus('.stats-live[data-id="1"]');
  await page.evaluate(() => (document.activeElement.__used = true));
  await page.evaluate((l) => window.__mock.answer('list_lives', l), [{ ...running, diamonds: 4321 }, live('1')]);
  await fastForward(page, 30000);
  await until(page, () =>
    document.querySelector('.stats-live[data-id="2"] .stats-figure').textContent.replace(/\D/g, '').startsWith('4321'),
  );
  assert.deepEqual(
    await page.evaluate(() => [document.activeElement.__used === true, document.activeElement.dataset.id]),
    [true, '1'],
  );
  // The running live's detail read again with new figures: its scenes' sort button the keyboard is
  // on stays the same element with the focus, the scenes in its order.
  const sortButton = '.stats-detail .stats-sort[data-key="scene_name"]';
  await page.click(sortButton);
  await page.evaluate((s) => (document.querySelector(s).__used = true), sortButton);
  const moreScenes = [...detail.scenes, { ...detail.scenes[0], scene_name: 'Bis', diamonds_h: 9 }];
  await page.evaluate((d) => window.__mock.answer('get_zeza_detail', d), { ...detail, scenes: moreScenes });
  await fastForward(page, 30000);
  await until(page, () => document.querySelectorAll('.stats-detail .stats-scenes tbody tr').length === 2);
  assert.deepEqual(await texts(page, '.stats-detail .stats-scenes tbody tr td:first-child'), ['A', 'Bis']);
  assert.deepEqual(
    await page.evaluate(
      (s) => [document.activeElement === document.querySelector(s), document.activeElement.__used],
      sortButton,
    ),
    [true, true],
  );

  // Donors: rank badges.
  await page.click('.stats-tab[data-tab="donors"]');
  await until(page, () => document.querySelectorAll('.stats-panel[data-panel="donors"] .rank-badge').length === 5);
  assert.deepEqual(
    await page.$$eval('.stats-panel[data-panel="donors"] .rank-badge', (n) => n.map((x) => x.className.split(' ')[1])),
    ['r1', 'r2', 'r3', 'r4', 'r4'],
  );
  assert.deepEqual((await calls(page, 'get_top_donors')).at(-1), { period: { kind: '30j' }, n: 50 });

  // The import: its columns, its rows, the conflict asked about, then the values applied.
  await page.click('.stats-tab[data-tab="lives"]');
  await page.click('.stats-panel[data-panel="lives"] .stats-import');
  await page.waitForSelector('.modal .bs-table');
  assert.deepEqual(await calls(page, 'backstage_preview'), [{ path: '/exports/lives.csv', mapping: null }]);
  assert.equal(await page.inputValue('.bs-column select[data-field="impressions"]'), '2');
  assert.deepEqual(await texts(page, '.bs-column select[data-field="views"] option'), [
    '— aucune —',
    'Date',
    'Heure',
    'Impressions',
    'Colonne 4',
  ]);
  assert.equal(
    await page.textContent('.bs-summary'),
    '1 zeza associé · 1 ligne sans live · 1 valeur différente déjà saisie',
  );
  assert.equal(await page.getAttribute('.bs-table tbody tr:nth-child(2)', 'class'), 'bs-unmatched');
  assert.match(await page.textContent('.bs-conflict'), /^déjà : 800 imp\. · — vues$/);
  await page.click('.modal-footer .btn-primary');
  await page.waitForSelector('.modal h3 >> text=Valeurs déjà saisies');
  await page.click('.modal-footer >> text=Garder les miennes');
  await until(page, () => document.querySelector('.toast.success'));
  assert.equal(await page.textContent('.toast.success .toast-message'), 'Importé : impressions de 1 zeza.');
  assert.deepEqual(await calls(page, 'backstage_apply'), [
    { path: '/exports/lives.csv', mapping: preview.mapping, overwrite: false },
  ]);
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('the tool page draws a live minute by minute, finds the rise and marks the boost', async () => {
  const t0 = START;
  const viewers = [20, 21, 19, 20, 45, 50, 48];
  const timeline = viewers.map((v, i) => ({
    at_ms: t0 + i * 60000,
    viewers: v,
    diamonds: i === 5 ? 100 : 0,
    gifts: 0,
    likes: 5,
    follows: i > 4 ? 1 : 0,
    shares: 0,
    comments: 2,
    joins: 1,
  }));
  const one = live('1', { started_ms: t0, ended_ms: t0 + 7 * 60000 });
  const o = await h.open('/index.html', {
    answers: {
      list_lives: [one],
      get_zeza_detail: { summary: one, scenes: [], donors: [], timeline, boost_ms: null },
      set_zeza_boost: null,
    },
  });
  const { page } = o;
  await page.click('.nav-item[data-page="outil"]');
  await until(page, () => !!document.querySelector('.outil .outil-analysis'));
  assert.match(await page.textContent('.outil-suggestion'), /Montée de viewers détectée à 20:04\./);
  assert.equal(
    await page.textContent('.outil-note'),
    "Pas d'heure marquée : l'analyse utilise la montée détectée à 20:04.",
  );
  assert.equal(await page.textContent('[data-tile="avg"] .kpi-value'), '48', 'the minutes from 20:04 on: 45, 50, 48');
  assert.equal(await page.isHidden('.outil .btn-ghost'), true, '"Effacer" only with a marked boost');
  // Each chart draws once its box is measured (a resize observer, after the next layout).
  await until(page, () => document.querySelectorAll('.outil-chart svg').length === 4);

  await page.fill('.outil-time', '25:00');
  await page.click('.outil .btn-primary');
  await toastSeen(page, 'error', "Indique l'heure du boost, par exemple 20:30.");
  assert.deepEqual(await calls(page, 'set_zeza_boost'), []);
  await page.fill('.outil-time', '20:03');
  await page.press('.outil-time', 'Enter');
  await until(page, () => window.__mock.calls.some((c) => c.name === 'set_zeza_boost'));
  assert.deepEqual(await calls(page, 'set_zeza_boost'), [{ id: '1', atMs: t0 + 3 * 60000 }]);
  await until(page, () => document.querySelector('.toast.success'));
  assert.equal(await page.textContent('.toast.success .toast-message'), 'Boost marqué à 20:03.');
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('the tool page without lives, and a live without its curve', async () => {
  const o = await h.open('/index.html', { answers: { list_lives: [] } });
  const { page } = o;
  await page.click('.nav-item[data-page="outil"]');
  await until(
    page,
    () => (document.querySelector('.outil .empty-state h4') || {}).textContent === 'Pas encore de live enregistré',
  );
  await page.evaluate((l) => {
    window.__mock.answer('list_lives', [l]);
    window.__mock.answer('get_zeza_detail', { summary: l, scenes: [], donors: [], timeline: [], boost_ms: null });
  }, live('1'));
  await page.click('.nav-item[data-page="accueil"]');
  await page.click('.nav-item[data-page="outil"]');
  await until(
    page,
    () => (document.querySelector('.outil .empty-state h4') || {}).textContent === 'Pas de courbe pour ce live',
  );
  assert.deepEqual(await o.check(), []);
  await o.close();
});
