// The Gift animations page's rules: the settings fields' clamping, the cache sizes and texts, the
// queue line, the download progress, the rendering report's line, the gift filter, the page's
// link and which gift list updates reload it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  ageText,
  cacheText,
  clearCacheQuestion,
  clearedText,
  fieldValue,
  hostOf,
  pageLink,
  previewBase,
  progressView,
  queueView,
  reloadsList,
  renderView,
  shownGifts,
  sizeText,
  SLOW_HINT,
} from '../pages/animations/animations-rules.js';

test('number fields are truncated and clamped, a non-number gives the default shown', () => {
  const cases = [
    ['queue_limit', '0', 1],
    ['queue_limit', '600', 500],
    ['queue_limit', '', 50],
    ['queue_limit', 'abc', 50],
    ['queue_limit', '12.9', 12],
    ['volume', '-5', 0],
    ['volume', '101', 100],
    ['volume', 'x', 80],
    ['silent_volume', null, 80],
    ['min_coins', '-1', 0],
    ['min_coins', '2000000', 1000000],
    ['min_coins', 'deux', 0],
    ['min_coins', '99.99', 99],
  ];
  for (const [field, typed, stored] of cases) assert.equal(fieldValue(field, typed), stored, `${field} ${typed}`);
});

test('cache sizes: one decimal below 10 MiB, none from there', () => {
  const cases = [
    [12582912, '12 Mo'],
    [5242880, '5 Mo'],
    [1572864, '1,5 Mo'],
    [10485760, '10 Mo'],
    [10485759, '10 Mo'],
    [0, '0 Mo'],
    [1048576 * 1234.4, '1\u00a0234 Mo'],
  ];
  for (const [bytes, text] of cases) assert.equal(sizeText(bytes), text, String(bytes));
});

test('cache line, clearing question and toast', () => {
  assert.equal(cacheText({ count: 0, bytes: 0 }), "Aucune animation sur ton PC pour l'instant");
  assert.equal(cacheText({ count: 1, bytes: 1572864 }), '1 animation sur ton PC (1,5 Mo)');
  assert.equal(cacheText({ count: 3, bytes: 12582912 }), '3 animations sur ton PC (12 Mo)');
  assert.equal(
    clearCacheQuestion({ count: 2, bytes: 5242880 }, false),
    "Supprimer 2 animations (5 Mo) de ton PC ? Chacune se téléchargera à nouveau la première fois qu'elle servira.",
  );
  assert.equal(
    clearCacheQuestion(null, true),
    'Supprimer les animations de ton PC ? Elles se téléchargeront à nouveau en arrière-plan.',
  );
  assert.equal(clearedText({ count: 1, bytes: 1572864 }), '1 animation supprimée (1,5 Mo libérés).');
  assert.equal(clearedText({ count: 4, bytes: 12582912 }), '4 animations supprimées (12 Mo libérés).');
});

test('queue line: pending, then the dropped ones when the queue was full', () => {
  assert.deepEqual(queueView({ pending: 0, dropped: 0 }), {
    text: "File d'attente : 0 en attente",
    busy: false,
    pending: 0,
  });
  assert.deepEqual(queueView({ pending: 3, dropped: 2 }), {
    text: "File d'attente : 3 en attente · 2 ignorée(s) (file pleine)",
    busy: true,
    pending: 3,
  });
  assert.equal(queueView(null).text, "File d'attente : 0 en attente");
});

test('download progress: searching, ready, under way with failures', () => {
  assert.deepEqual(progressView({ total: 0, running: false }), { text: '', percent: 0, complete: false, failure: '' });
  assert.equal(progressView({ total: 0, running: true }).text, 'Recherche des animations TikTok…');
  assert.deepEqual(progressView({ total: 5, done: 7, failed: 2 }), {
    text: 'Toutes les animations sont prêtes (5) ✓',
    percent: 100,
    complete: true,
    failure: '',
  });
  const under = progressView({
    total: 3,
    done: 2,
    failed: 1,
    done_bytes: 1499999,
    total_bytes: 1234567890,
    estimated: true,
  });
  assert.equal(under.text, 'Téléchargement des animations : 2 / 3 (1 / ≈\u00a01\u00a0235 Mo)');
  assert.equal(under.percent, 66);
  assert.equal(under.failure, "1 animation n'a pas pu être téléchargée.");
  const many = progressView({ total: 10, done: -4, failed: 3.7, done_bytes: 0, total_bytes: 2500000 });
  assert.equal(many.text, 'Téléchargement des animations : 0 / 10 (0 / 3 Mo)');
  assert.equal(many.failure, "3 animations n'ont pas pu être téléchargées.");
});

test('rendering line: host, renderer, rate, lost frames, age, and when it is slow', () => {
  const now = 10 * 3600000;
  const report = (fields) => ({ renderer: 'webgl', at_ms: now, ua: 'Mozilla OBS/30', fps: 60, dropped: 0, ...fields });
  assert.deepEqual(renderView(report({}), now), {
    text: "Dernier rendu dans OBS : WebGL (carte graphique) · 60 i/s (à l'instant)",
    slow: false,
  });
  const software = renderView(report({ renderer: 'webgl-sw', ua: 'TikTok LIVE', at_ms: now - 5 * 60000 }), now);
  assert.ok(software.slow, 'a software renderer at 60 frames per second is still slow');
  assert.equal(
    software.text,
    `Dernier rendu dans TikTok ZEZA Studio : WebGL sans carte graphique (lent) · 60 i/s (il y a 5 min) ${SLOW_HINT}`,
  );
  assert.ok(!renderView(report({ fps: 20 }), now).slow, '20 frames per second is not below 20');
  assert.ok(renderView(report({ fps: 19.6 }), now).slow, '19.6 frames per second is below 20');
  const slowRate = renderView(report({ fps: 12.4, dropped: 4, at_ms: now - 150 * 60000, ua: 'x' }), now);
  assert.equal(
    slowRate.text,
    `Dernier rendu dans la source : WebGL (carte graphique) · 12 i/s · 4 image(s) perdue(s) (il y a 3 h) ${SLOW_HINT}`,
  );
  assert.ok(slowRate.slow);
  assert.equal(
    renderView(report({ renderer: '2d' }), now).text.startsWith('Dernier rendu dans OBS : Canvas 2D (lent)'),
    true,
  );
  for (const bad of [null, {}, report({ renderer: 'webgpu' }), report({ renderer: 'toString' })])
    assert.equal(renderView(bad, now), null, JSON.stringify(bad));
});

test('hosts and ages', () => {
  const hosts = [
    ['Mozilla/5.0 TikTok_Live_Studio/1.2', 'TikTok ZEZA Studio'],
    ['Zeza Studio 3', 'TikTok ZEZA Studio'],
    ['ZEZASTUDIO', 'TikTok ZEZA Studio'],
    ['zeza  studio', 'la source'],
    ['Mozilla/5.0 (X11) obs-browser', 'OBS'],
    ['Chrome/120', 'la source'],
    [undefined, 'la source'],
  ];
  for (const [ua, host] of hosts) assert.equal(hostOf(ua), host, String(ua));
  const ages = [
    [0, "à l'instant"],
    [29999, "à l'instant"],
    [30000, 'il y a 1 min'],
    [59 * 60000, 'il y a 59 min'],
    [59.6 * 60000, 'il y a 1 h'],
    [90 * 60000, 'il y a 2 h'],
  ];
  for (const [ago, text] of ages) assert.equal(ageText(1000000000 - ago, 1000000000), text, String(ago));
});

test('gift filter: enabled only, and the folded search over name and id', () => {
  const gifts = [
    { id: 5655, name: 'Rose', enabled: true },
    { id: 6064, name: 'Cœur Été', enabled: false },
    { id: 7934, name: 'Lion', enabled: true },
  ];
  const ids = (list) => list.map((g) => g.id);
  assert.deepEqual(ids(shownGifts(gifts, '', 'tous')), [5655, 6064, 7934]);
  assert.deepEqual(ids(shownGifts(gifts, '', 'actives')), [5655, 7934]);
  assert.deepEqual(ids(shownGifts(gifts, '  COEUR ete ', 'tous')), [6064]);
  assert.deepEqual(ids(shownGifts(gifts, '79', 'tous')), [7934]);
  assert.deepEqual(ids(shownGifts(gifts, 'coeur', 'actives')), []);
});

test("the page's link and preview base, and the list updates that reload it", () => {
  const status = { base_url: 'http://127.0.0.1:1/k/abc/', link_base_url: 'http://localtest.me:1/k/abc//' };
  assert.equal(pageLink(status), 'http://localtest.me:1/k/abc/o/w/animations-cadeaux');
  assert.equal(pageLink({ base_url: 'http://127.0.0.1:1/k/abc' }), 'http://127.0.0.1:1/k/abc/o/w/animations-cadeaux');
  assert.equal(pageLink({ ...status, error: 'Serveur arrêté' }), '');
  assert.equal(pageLink(null), '');
  assert.equal(previewBase(status), 'http://127.0.0.1:1/k/abc');
  const updates = [
    [{ partial: false, reason: 'refresh' }, true],
    [{ partial: true, reason: 'refresh' }, false],
    [{ partial: false, reason: 'live' }, false],
    [null, false],
  ];
  for (const [event, reloads] of updates) assert.equal(reloadsList(event), reloads, JSON.stringify(event));
});
