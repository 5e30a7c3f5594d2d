// The rules of the ZEZA Fest page: the countdown to the end of the leagues, the values a settings
// field sends (numbers within their bounds, the prizes), the links of an overlay and the Fest gifts.
import { test } from 'node:test';
import assert from 'node:assert/strict';

globalThis.window ??= globalThis;
const r = await import('../pages/livefest/fest-rules.js');

test('the countdown counts days, then the clock, then says "Terminé" from the end on', () => {
  for (const [at, text] of [
    [Date.UTC(2026, 11, 14, 22, 59, 58), '1 j 00:00:02'],
    [Date.UTC(2026, 11, 14, 23, 0, 1), '23:59:59'],
    [Date.UTC(2026, 11, 15, 22, 59, 59, 500), '00:00:00'],
    [Date.UTC(2026, 11, 15, 23, 0, 0), 'Terminé'],
    [Date.UTC(2027, 0, 1), 'Terminé'],
    [Date.UTC(2026, 10, 1), '44 j 23:00:00'],
  ]) {
    assert.equal(r.countdownText(at), text, new Date(at).toISOString());
  }
});

// Once over, the header read "Ligues — fin dans Terminé".
test('the header says "Ligues terminées" alone once the leagues are over', () => {
  for (const [at, label, end] of [
    [Date.UTC(2026, 11, 14, 22, 59, 58), 'Ligues', 'fin dans '],
    [Date.UTC(2026, 11, 15, 22, 59, 59, 500), 'Ligues', 'fin dans '],
    [Date.UTC(2026, 11, 15, 23, 0, 0), 'Ligues terminées', null],
    [Date.UTC(2027, 0, 1), 'Ligues terminées', null],
  ]) {
    assert.deepEqual(r.leaguesLabel(at), { label, end }, new Date(at).toISOString());
  }
});

test('a number is sent only finite and within its bounds, rounded', () => {
  for (const [text, min, max, sent] of [
    ['5', 10, 10000000, null],
    ['12.6', 40, 160, null],
    ['120.4', 40, 160, 120],
    ['160', 40, 160, 160],
    ['160.2', 40, 160, null],
    ['', 1, 10, null],
    ['abc', 1, 10, null],
    ['Infinity', 1, 10, null],
    ['1e3', 10, 10000000, 1000],
  ]) {
    assert.equal(r.boundedNumber(text, min, max), sent, `${text} in ${min}..${max}`);
  }
});

test('the prizes are the first twelve non-empty lines, trimmed and cut to 60 characters', () => {
  const lines = Array.from({ length: 15 }, (_, i) => (i === 2 ? '   ' : `  Lot ${i}  `));
  assert.deepEqual(
    r.prizeLines(lines.join('\n')),
    [0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12].map((i) => `Lot ${i}`),
  );
  assert.deepEqual(r.prizeLines(`${'é'.repeat(70)}\r\nChoisir la musique`), ['é'.repeat(60), 'Choisir la musique']);
  assert.deepEqual(r.prizeLines(''), []);
});

test('an overlay has its link and preview only from a status without error', () => {
  const key = 'abcdef12';
  assert.deepEqual(
    r.festLinks({ base_url: 'http://127.0.0.1:9000/k/x/', link_base_url: 'http://zeza.local:9000/k/x' }, key),
    {
      link: 'http://zeza.local:9000/k/x/o/w/livefest-abcdef12',
      preview: 'http://127.0.0.1:9000/k/x/o/w/livefest-abcdef12?apercu=1',
    },
  );
  assert.equal(
    r.festLinks({ base_url: 'http://127.0.0.1:9000', link_base_url: '' }, key).link,
    'http://127.0.0.1:9000/o/w/livefest-abcdef12',
  );
  for (const status of [null, { base_url: 'http://127.0.0.1:9000', error: 'arrêté' }, { base_url: '' }]) {
    assert.deepEqual(r.festLinks(status, key), { link: '', preview: '' });
  }
});

test('the Fest gifts of the list by price, then name, and the labels of the kinds', () => {
  const list = [
    { id: 8503, name: 'Faucon', diamonds: 10999 },
    { id: 5655, name: 'Rose', diamonds: 1 },
    { id: 1444188, name: 'Danseur FEST', diamonds: 1599 },
    { id: 1444186, name: 'Musicien FEST', diamonds: 1599 },
    { id: 1444192, name: 'ZEZA FEST 26', diamonds: 1 },
  ];
  assert.deepEqual(
    r.festGifts(list).map((g) => g.id),
    [1444192, 1444188, 1444186, 8503],
  );
  assert.deepEqual(r.festGifts(null), []);
  assert.equal(r.kindLabel('pop'), 'POP FEST');
  assert.equal(r.kindLabel('autre'), 'Overlay du Fest');
  assert.equal(r.points(48200.4), '48\u202f200');
  assert.equal(r.previewScale(320, 400), 0.5);
  assert.equal(r.previewScale(0, 400), 0.4);
});
