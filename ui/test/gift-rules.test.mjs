// The gift lists' rules and the overlay address helpers under node.
import { test } from 'node:test';
import assert from 'node:assert/strict';

globalThis.window ??= globalThis;
const r = await import('../components/gift-rules.js');
const { linkBase, dockAddress } = await import('../frame/link-repair.js');
const { frInt } = await import('../runtime/dom.js');

const PNG = 'data:image/png;base64,iVBORw0KGgo=';

test('search folding: accents, ligatures and case; a search finds names and ids', () => {
  assert.equal(r.fold('Cœur ÉTÉ Ægir'), 'coeur ete aegir');
  const gifts = [
    { id: 5655, name: 'Rose' },
    { id: 7, name: 'Cœur éternel' },
    { id: 8, name: '' },
  ];
  assert.deepEqual(
    r.searchGifts(gifts, '  coeur ETERNEL ').map((g) => g.id),
    [7],
  );
  assert.deepEqual(
    r.searchGifts(gifts, '5655').map((g) => g.id),
    [5655],
  );
  assert.deepEqual(
    r.searchGifts(gifts, '').map((g) => g.id),
    [5655, 7, 8],
  );
  assert.deepEqual(
    r.searchGifts(gifts, '#').map((g) => g.id),
    [],
  );
});

test('the list keeps one gift per price and name, the best of them, in price, name and id order', () => {
  const gifts = [
    { id: 3, name: ' rose ', diamonds: 1, source: 'fallback' },
    { id: 9, name: 'Rose', diamonds: 1, source: 'zeza' },
    { id: 4, name: 'Galaxie', diamonds: 1000, source: 'cache' },
    { id: 2, name: 'galaxie', diamonds: 1000, source: 'cache', image: PNG },
    { id: 20, name: 'Cadeau 10', diamonds: 5, source: 'zeza' },
    { id: 21, name: 'Cadeau 9', diamonds: 5, source: 'zeza' },
    { id: 22, name: 'Écharpe', diamonds: 5, source: 'zeza' },
    { id: 30, name: '', diamonds: 5, source: 'zeza' },
    { id: 31, name: '  ', diamonds: 5, source: 'zeza' },
    { id: 40, name: 'Gratuit', diamonds: 0, source: 'zeza' },
    { id: 41, name: 'Gratuit', diamonds: 0, source: 'zeza' },
    { id: 50, name: 'Inconnu', diamonds: 7, source: 'ailleurs' },
    { id: 51, name: 'inconnu', diamonds: 7, source: 'fallback' },
    null,
    { name: 'sans id' },
  ];
  assert.deepEqual(
    r.orderGifts(gifts).map((g) => g.id),
    [40, 41, 9, 30, 31, 21, 20, 22, 50, 2],
  );
  // The selected gift wins its group.
  assert.deepEqual(
    r
      .orderGifts(gifts, 3)
      .map((g) => g.id)
      .slice(2, 3),
    [3],
  );
  // Twice the same id: one tile, the better copy.
  assert.deepEqual(
    r
      .orderGifts([
        { id: 1, name: 'A', diamonds: 1, source: 'fallback' },
        { id: 1, name: 'A', diamonds: 1, source: 'zeza' },
      ])
      .map((g) => g.source),
    ['zeza'],
  );
  assert.deepEqual(r.orderGifts('pas une liste'), []);
});

test('price ranges, status line and tile titles', () => {
  const keys = r.PRICE_RANGES.map((x) => x.key);
  const table = [
    [1, ['', '1']],
    [2, ['', '2-99']],
    [99, ['', '2-99']],
    [100, ['', '100-999']],
    [1000, ['', '1000+']],
    [0, ['']],
  ];
  for (const [price, expected] of table)
    assert.deepEqual(
      keys.filter((k) => r.inPriceRange(price, k)),
      expected,
      String(price),
    );
  const zeza = [
    { id: 1, source: 'zeza' },
    { id: 2, source: 'fallback' },
  ];
  const fallback = [{ id: 1, source: 'fallback' }];
  assert.equal(r.giftStatusText(2, zeza, frInt), '2 cadeaux');
  assert.equal(r.giftStatusText(1, fallback, frInt), '1 cadeau · catalogue intégré : ID et valeurs approximatifs');
  assert.equal(
    r.giftStatusText(
      1,
      Array.from({ length: 1500 }, (_, i) => ({ id: i })),
      frInt,
    ),
    '1 / 1\u202f500 cadeaux',
  );
  assert.equal(r.giftStatusText(0, [], frInt), '');
  assert.equal(
    r.giftTitle({ id: 5655, name: 'Rose', diamonds: 1, source: 'fallback' }, null, frInt),
    'Rose · 1 diamant · ID 5655 · approximatif (catalogue intégré)',
  );
  assert.equal(
    r.giftTitle({ id: 8, name: '', diamonds: 1000 }, 'Scène « Boss »', frInt),
    '#8 · 1\u202f000 diamants · ID 8 · déjà utilisé (Scène « Boss »)',
  );
});

test('the gaming campaign: its window, its countdown and its gifts', () => {
  const start = Date.UTC(2026, 10, 23, 23, 0);
  const end = Date.UTC(2026, 10, 30, 23, 0);
  assert.deepEqual([start - 1, start, end - 1, end].map(r.campaignOpen), [false, true, true, false]);
  assert.equal(r.campaignCountdown(end), 'Terminé');
  assert.equal(r.campaignCountdown(end - 86400000), 'Dernier jour');
  assert.equal(r.campaignCountdown(end - 86400001), '2 j');
  const matches = [
    [{ id: 6064, name: 'autre', diamonds: 3 }, 'GG'],
    [{ id: 1, name: 'gg', diamonds: 1 }, 'GG'],
    [{ id: 2, name: 'MANETTE', diamonds: 10 }, 'Manette'],
    [{ id: 3, name: 'Manette', diamonds: 11 }, null],
    [{ id: 4, name: 'Maitre du zeza', diamonds: 199 }, 'Maître du ZEZA'],
    [{ id: 5, name: 'Équipement de pro', diamonds: 1400 }, 'Équipement de'],
    [{ id: 6, name: 'Mon équipement de', diamonds: 1400 }, null],
    [{ id: 7, name: 'Pistolet a eau', diamonds: 5000 }, 'Pistolet à eau'],
    [{ id: 11091, name: '', diamonds: 0 }, 'Console de jeu'],
  ];
  for (const [gift, name] of matches) assert.equal(r.campaignEntry(gift)?.name ?? null, name, JSON.stringify(gift));
});

test('overlay link bases and the dock page address', () => {
  const code = 'a'.repeat(40);
  assert.equal(linkBase(null), '');
  assert.equal(linkBase({ error: 'x', link_base_url: 'http://a' }), '');
  assert.equal(linkBase({ link_base_url: '', base_url: 'http://b' }), 'http://b');
  assert.equal(linkBase({ link_base_url: 'http://c', base_url: 'http://b' }), 'http://c');
  const table = [
    [`http://127.0.0.1:17910/k/${code}//`, false, `http://127.0.0.1:17910/k/${code}/o/dock`],
    [`http://localhost:1/k/${code}`, true, `http://localhost:1/k/${code}/o/dock?apercu=1`],
    [`http://localtest.me:17910/k/${code}`, false, ''],
    [`http://127.0.0.1:123456/k/${code}`, false, ''],
    [`http://127.0.0.1:17910/k/${'A'.repeat(40)}`, false, ''],
    [`http://127.0.0.1:17910/k/${code}/x`, false, ''],
    [`https://127.0.0.1:17910/k/${code}`, false, ''],
    [null, false, ''],
  ];
  for (const [base, preview, expected] of table) assert.equal(dockAddress(base, preview), expected, String(base));
});
