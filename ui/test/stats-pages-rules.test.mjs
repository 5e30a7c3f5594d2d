// The rules of the statistics and tool pages: the periods kept, the texts, the scene order, the
// minute series and the rise of viewers a boost makes.
import { test } from 'node:test';
import assert from 'node:assert/strict';

process.env.TZ = 'Europe/Paris';
globalThis.window ??= globalThis;
const m = await import('../pages/stats/stats-model.js');
const o = await import('../pages/outil/outil-model.js');

test('a stored period is used only when it is one the back end takes', () => {
  assert.deepEqual(m.storedPeriod('{"kind":"7j"}'), { kind: '7j' });
  assert.deepEqual(m.storedPeriod('{"kind":"perso","du":"2026-11-01","au":"2026-11-10"}'), {
    kind: 'perso',
    du: '2026-11-01',
    au: '2026-11-10',
  });
  for (const bad of [
    '{"kind":"perso","du":"2026-11-10","au":"2026-11-01"}',
    '{"kind":"perso","du":"2026-02-30","au":"2026-03-01"}',
    '{"kind":"semaine"}',
    'nope',
    null,
  ]) {
    assert.deepEqual(m.storedPeriod(bad), { kind: '30j' }, String(bad));
  }
  assert.equal(m.storedTab('lives'), 'lives');
  assert.equal(m.storedTab('autre'), 'overview');
  assert.equal(m.customError('2026-11-01', ''), 'Choisissez deux dates.');
  assert.equal(m.customError('2026-11-10', '2026-11-01'), 'La date de début doit précéder la date de fin.');
  assert.equal(m.customError('2026-11-01', '2026-11-01'), null);
  assert.deepEqual(m.customDates({ kind: '7j' }, new Date(2026, 10, 30)), { du: '2026-11-01', au: '2026-11-30' });
});

test('range, audience and import texts', () => {
  assert.equal(m.rangeText({ kind: '7j' }, ['2026-11-03', '2026-11-03'], 1), 'Le 03/11/2026');
  assert.equal(m.rangeText({ kind: '7j' }, ['2026-11-01', '2026-11-07'], 2), 'Du 01/11/2026 au 07/11/2026');
  assert.equal(m.rangeText({ kind: 'dernier_zeza' }, ['2026-11-01', '2026-11-01'], 0), '');
  assert.deepEqual(
    m.audienceTiles({ views: null, seen_viewers: 3, avg_viewers: 2, impressions: 10, conversion: null }),
    ['seen', 'avg_viewers', 'impressions'],
  );
  assert.equal(
    m.audienceNote({
      lives: 3,
      views: 40,
      views_lives: 1,
      avg_viewers: 5,
      avg_viewers_lives: 3,
      impressions: 900,
      impressions_lives: 2,
    }),
    "Sur 3 lives : vues sur 1 zeza (les plus anciens n'ont pas ces chiffres). Impressions importées pour 2 lives · moyenne 450 par live.",
  );
  assert.ok(m.audienceNote({ lives: 1 }).startsWith('Vues TikTok et spectateurs moyens : enregistrés'));
  assert.equal(
    m.backstageSummary({ matched: 2, unmatched: 1, conflicts: 2 }),
    '2 lives associés · 1 ligne sans live · 2 valeurs différentes déjà saisies',
  );
  assert.equal(
    m.conflictQuestion(1),
    '1 live a déjà des impressions ou des vues Backstage différentes. Les remplacer par celles du fichier ?',
  );
  assert.equal(m.importedText({ lives: 0, kept: 0 }), 'Aucune valeur nouvelle : vos lives étaient déjà à jour.');
  assert.equal(
    m.importedText({ lives: 2, impressions: 2, views: 1, kept: 1 }),
    'Importé : impressions de 2 lives, vues Backstage de 1 zeza. 1 zeza garde les valeurs déjà saisies.',
  );
  assert.equal(
    m.importedText({ lives: 0, kept: 3 }),
    'Rien de nouveau importé. 3 lives gardent les valeurs déjà saisies.',
  );
  assert.deepEqual([1, 2, 3, 4, 12].map(m.rankClass), ['r1', 'r2', 'r3', 'r4', 'r4']);
  assert.equal(m.columnTitle(['Date', ' '], 1), 'Colonne 2');
});

test('scenes sort by any column, a missing value first when ascending, names in French order', () => {
  const rows = [
    { scene_name: 'b', diamonds_h: 2 },
    { scene_name: 'A', diamonds_h: null },
    { scene_name: 'a', diamonds_h: 5 },
    { scene_name: 'Élan', diamonds_h: 2 },
  ];
  assert.deepEqual(
    m.sortScenes(rows, 'diamonds_h', 'desc').map((r) => r.scene_name),
    ['a', 'b', 'Élan', 'A'],
  );
  assert.deepEqual(
    m.sortScenes(rows, 'diamonds_h', 'asc').map((r) => r.scene_name),
    ['A', 'b', 'Élan', 'a'],
  );
  assert.deepEqual(
    m.sortScenes(rows, 'scene_name', 'asc').map((r) => r.scene_name),
    ['A', 'a', 'b', 'Élan'],
  );
  assert.deepEqual(
    m.sortScenes([{ scene_name: 'Scène 10' }, { scene_name: 'Scène 9' }], 'scene_name', 'asc').map((r) => r.scene_name),
    ['Scène 9', 'Scène 10'],
  );
});

const T0 = new Date(2026, 10, 3, 20, 0).getTime();
const minute = (i, viewers, extra = {}) => ({
  at_ms: T0 + i * 60000,
  viewers,
  diamonds: 0,
  gifts: 0,
  likes: 0,
  follows: 0,
  shares: 0,
  comments: 0,
  joins: 0,
  ...extra,
});

test('the minute series fills the holes and carries the viewer count forward', () => {
  const series = o.minuteSeries([minute(4, null, { likes: 2 }), minute(0, 12, { diamonds: 5 })]);
  assert.equal(series.length, 5);
  assert.deepEqual(
    series.map((s) => s.viewers),
    [12, 12, 12, 12, 12],
  );
  assert.deepEqual(
    series.map((s) => s.likes),
    [0, 0, 0, 0, 2],
  );
  assert.equal(o.minuteSeries([]).length, 0);
  const summary = o.windowSummary(series, T0, T0 + 3 * 60000);
  assert.deepEqual([summary.minutes, summary.avgViewers, summary.peakViewers, summary.diamonds], [3, 12, 12, 5]);
  assert.equal(o.windowSummary(series, T0 - 60000, T0), null);
});

test('a rise of viewers is found at its start and the boost time is placed on the live', () => {
  const rise = o.minuteSeries([20, 21, 19, 20, 45, 50].map((v, i) => minute(i, v)));
  assert.equal(o.detectRise(rise), T0 + 4 * 60000);
  assert.equal(
    o.detectRise(o.minuteSeries([20, 21, 19, 20, 29].map((v, i) => minute(i, v)))),
    null,
    '29 is below 1.5 times 20',
  );
  const walked = o.minuteSeries([20, 20, 20, 20, 25, 60].map((v, i) => minute(i, v)));
  assert.equal(
    o.detectRise(walked),
    T0 + 4 * 60000,
    'back while the minute before was already above 1.2 times the base',
  );

  assert.deepEqual(o.parseBoostTime(' 8:05 '), { hours: 8, minutes: 5 });
  for (const bad of ['24:00', '20h30', '20:5', '']) assert.equal(o.parseBoostTime(bad), null, bad);
  const start = new Date(2026, 10, 3, 23, 10).getTime();
  assert.equal(
    o.boostInstant(start, { hours: 0, minutes: 20 }),
    new Date(2026, 10, 4, 0, 20).getTime(),
    'past midnight: the next day',
  );
  assert.equal(o.boostInstant(start, { hours: 22, minutes: 0 }), new Date(2026, 10, 3, 22, 0).getTime());
  const windows = o.boostWindows(rise, T0 + 2 * 60000 + 40000);
  assert.equal(windows.start, T0 + 2 * 60000, '20:02:40 starts the window at 20:02');
  assert.equal(o.change(15, 10), 50);
  assert.equal(o.change(3, 0), null, 'no division by zero');
  assert.equal(o.retention({ after: { avgViewers: 30 }, during: { peakViewers: 60 } }), 50);
});
