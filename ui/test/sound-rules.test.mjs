// The sound components' pure rules, under node.
import { test } from 'node:test';
import assert from 'node:assert/strict';

globalThis.window ??= globalThis;
const {
  clipBounds,
  previewLimit,
  durationText,
  cleanQuery,
  queryAccepted,
  soundCountText,
  mergeResults,
  moreOffered,
  useLineText,
  createRecentCache,
} = await import('../components/library/sound-rules.js');
const { fold } = await import('../runtime/fold.js');

test('search folding drops accents, writes the ligatures out and lower-cases', () => {
  assert.equal(fold('Cœur ÉTÉ Æther'), 'coeur ete aether');
  assert.ok(fold('Sirène de pompier').includes(fold('sirene')));
  assert.equal(fold(null), '');
});

test('clip bounds hold the start and end within the usable length and the shortest clip', () => {
  const cases = [
    // [sound, duration, expected {start, end, usable, shortest}]
    [{ start_ms: 0, end_ms: null }, 2500.4, { start: 0, end: 2500, usable: 2500, shortest: 100 }],
    [{}, null, { start: 0, end: 600000, usable: 600000, shortest: 100 }],
    [{ start_ms: 0 }, 9e9, { start: 0, end: 600000, usable: 600000, shortest: 100 }],
    [{ start_ms: 5000, end_ms: 9000 }, 3000, { start: 2900, end: 3000, usable: 3000, shortest: 100 }],
    [{ start_ms: 1000, end_ms: 1020 }, 3000, { start: 1000, end: 1100, usable: 3000, shortest: 100 }],
    [{ start_ms: -5, end_ms: 20 }, 50, { start: 0, end: 50, usable: 50, shortest: 50 }],
  ];
  for (const [sound, duration, expected] of cases)
    assert.deepEqual(clipBounds(sound, duration), expected, JSON.stringify([sound, duration]));
  // The end being edited: the start gives way.
  assert.deepEqual(clipBounds({ start_ms: 1000, end_ms: 1020 }, 3000, 'start'), {
    start: 920,
    end: 1020,
    usable: 3000,
    shortest: 100,
  });
  assert.equal(previewLimit({ start_ms: 0, end_ms: null }, null), 30000);
  assert.equal(previewLimit({ start_ms: 500, end_ms: null }, 2000), 1500);
  assert.equal(previewLimit({ start_ms: 500, end_ms: 1500 }, null), 1000);
});

test('durations, search texts, counts and users read as the picker shows them', () => {
  assert.equal(durationText(65300), '1:05.3');
  assert.equal(durationText(1549), '0:01.5');
  assert.equal(durationText(599960), '10:00.0');
  assert.equal(durationText(null), 'durée inconnue');
  assert.equal(cleanQuery('  ding \t  dong  '), 'ding dong');
  assert.equal(queryAccepted(''), false);
  assert.equal(queryAccepted('é'.repeat(100)), true);
  assert.equal(queryAccepted('a'.repeat(101)), false);
  assert.deepEqual([0, 1, 2, 1234].map(soundCountText), ['', '1 son', '2 sons', '1\u202f234 sons']);
  assert.equal(
    useLineText({ kind: 'overlay', overlay: 'Alertes', alert: 'Follow' }),
    'Overlay « Alertes » · alerte « Follow »',
  );
  assert.equal(useLineText({ kind: 'trigger', scene: '', rule: 'Rose' }), 'Scène « sans nom » · déclencheur « Rose »');
});

test('MyInstants pages add only new sounds, and more pages are offered while one adds some', () => {
  const first = mergeResults(
    [],
    [{ title: 'A', mp3_url_path: '/a.mp3' }, { title: 'B', mp3_url_path: '/b.mp3' }, null],
  );
  assert.equal(first.added, 2);
  const second = mergeResults(first.list, [
    { title: 'A bis', mp3_url_path: '/a.mp3' },
    { title: 'C', mp3_url_path: '/c.mp3' },
  ]);
  assert.deepEqual(
    second.list.map((r) => r.title),
    ['A', 'B', 'C'],
  );
  assert.equal(second.added, 1);
  assert.equal(moreOffered(1, 2), true);
  assert.equal(moreOffered(2, 0), false);
  assert.equal(moreOffered(50, 3), false);
});

test('the address cache keeps the four most recently used files', () => {
  const cache = createRecentCache(4);
  for (const f of ['a', 'b', 'c', 'd']) cache.set(f, f.toUpperCase());
  assert.equal(cache.get('a'), 'A');
  cache.set('e', 'E');
  assert.deepEqual(cache.keys(), ['c', 'd', 'a', 'e']);
  cache.delete('d');
  assert.equal(cache.get('d'), undefined);
});
