// The Screens page's words and numbers: trigger labels, sizes, queue lines, links and fields.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fold } from '../runtime/fold.js';
import {
  coinsText,
  doubleAnimationText,
  entryCount,
  fieldNumber,
  gapMsOf,
  isFxPreviewPath,
  newTrigger,
  pickerGifts,
  queueText,
  screenLinks,
  sizeText,
  triggerLabel,
  viewerKey,
  viewerSuggestions,
} from '../components/screens/screens-rules.js';

test('trigger labels name gifts, counts and words', () => {
  const names = { 5655: 'Rose', 7934: 'Lion' };
  const giftName = (id) => names[id] || null;
  const cases = [
    [{ kind: 'cadeaux', gift_ids: [] }, 'Aucun cadeau choisi'],
    [{ kind: 'cadeaux', gift_ids: [5655, 9, 7934, 1, 2] }, 'Rose, #9, Lion +2'],
    [{ kind: 'cadeau_min', coins: 12000 }, 'Cadeau ≥ 12\u202f000 pièces'],
    [{ kind: 'likes', every: 100 }, 'Tous les 100 likes'],
    [{ kind: 'commande', word: '' }, 'Commande à écrire'],
    [{ kind: 'commande', word: 'danse' }, '!danse'],
    [{ kind: 'arrivee', pseudo: 'Bob' }, 'Bob a rejoint'],
    [{ kind: 'arrivee' }, 'A rejoint le live'],
    [{ kind: 'manuel' }, 'Seulement « Tester » / une scène'],
    [null, 'Seulement « Tester » / une scène'],
  ];
  for (const [trigger, label] of cases) assert.equal(triggerLabel(trigger, giftName), label, JSON.stringify(trigger));
  assert.deepEqual(newTrigger('likes'), { kind: 'likes', every: 100 });
  assert.deepEqual(newTrigger('autre'), { kind: 'manuel' });
});

test('sizes, queue lines, counts, links and fields', () => {
  assert.equal(sizeText(2500000, 4200), '2,5 Mo · 4,2 s');
  assert.equal(sizeText(400), '1 Ko');
  assert.equal(sizeText(999499), '999 Ko');
  assert.equal(queueText({ total: 0, dropped: 0, pages: 0 }, false), "File d'attente : 0 en attente");
  assert.equal(queueText(null, false), "File d'attente : 0 en attente");
  assert.match(queueText({ total: 3, dropped: 0, pages: 0 }, false), /ouvert nulle part/);
  assert.doesNotMatch(queueText({ total: 3, dropped: 0, pages: 1 }, false), /ouvert nulle part/);
  assert.equal(entryCount({ kind: 'cadeau', count: 4, part: 0 }), '×4');
  assert.equal(entryCount({ kind: 'image', count: 4, part: 2 }), '×4 (2/4)');
  assert.equal(entryCount({ kind: 'image', count: 1, part: 1 }), '');
  assert.deepEqual(screenLinks({ base_url: 'http://127.0.0.1:1/', link_base_url: '', error: null }, 'abc'), {
    link: 'http://127.0.0.1:1/o/w/ecran-abc',
    preview: 'http://127.0.0.1:1/o/w/ecran-abc?apercu=1',
  });
  assert.deepEqual(screenLinks({ base_url: 'http://x', error: 'Port occupé.' }, 'abc'), { link: null, preview: null });
  assert.equal(fieldNumber('250', 0, 100), 100);
  assert.equal(fieldNumber('abc', 5, 100), 5);
  assert.equal(fieldNumber('7.9', 0, 100), 7);
  assert.equal(gapMsOf('1.25'), 1250);
  assert.equal(gapMsOf('9'), 3000);
  assert.equal(gapMsOf('x'), 0);
});

test('viewer names are suggested from the donors by their nick, without case, accents or "@"', () => {
  assert.equal(viewerKey('  @@Éloïse '), 'eloise');
  const donors = ['Éloïse', 'LOUIS', 'élo_22', 'Bob', 'bobette', 'Zoé', 'Léo', 'Noé', 'Chloé', 'Théo', 'Inès'].map(
    (nick, i) => ({ nick, rank: i + 1 }),
  );
  const cases = [
    ['elo', ['Éloïse', 'élo_22']],
    [' @ÉLO', ['Éloïse', 'élo_22']],
    ['oe', ['Zoé', 'Noé', 'Chloé']],
    ['bob', ['Bob', 'bobette']],
    ['xyz', []],
  ];
  for (const [typed, nicks] of cases)
    assert.deepEqual(
      viewerSuggestions(donors, typed).map((d) => d.nick),
      nicks,
      typed,
    );
  assert.equal(viewerSuggestions(donors, '').length, 8, 'an empty text lists the first eight');
  assert.deepEqual(viewerSuggestions([null, { nick: 3 }, { nick: 'Ana' }], 'a'), [{ nick: 'Ana' }]);
});

test('the double-animation warning names the chosen gifts whose animation already plays on the screen', () => {
  const fx = {
    settings: { enabled: true, screen: '0000000a' },
    gifts: [
      { id: 5655, name: 'Rose', enabled: true },
      { id: 7934, name: 'Lion', enabled: true },
      { id: 1, name: 'Éteint', enabled: false },
    ],
  };
  const item = (gift_ids, extra = {}) => ({ enabled: true, trigger: { kind: 'cadeaux', gift_ids }, ...extra });
  const one =
    "Rose joue déjà son animation officielle sur cet écran (onglet « Animations cadeaux ») : les deux s'afficheront.";
  const cases = [
    [fx, '0000000a', item([5655]), one],
    [fx, '0000000a', item([5655, 1, 7934]), one.replace('Rose joue', 'Rose, Lion jouent')],
    [fx, '0000000a', item([1, 99]), null],
    [fx, '0000000b', item([5655]), null],
    [{ ...fx, settings: { enabled: false, screen: '0000000a' } }, '0000000a', item([5655]), null],
    [fx, '0000000a', item([5655], { enabled: false }), null],
    [fx, '0000000a', { enabled: true, trigger: { kind: 'likes', every: 5 } }, null],
    [null, '0000000a', item([5655]), null],
  ];
  for (const [list, screen, it, text] of cases) assert.equal(doubleAnimationText(list, screen, it), text);
});

test('the TikTok animation picker keeps 400 matching gifts in list order, prices its tiles and checks previews', () => {
  const gifts = [
    { id: 5655, name: 'Rose', diamonds: 1 },
    { id: 7934, name: 'Lion', diamonds: 29999 },
    { id: 6064, name: 'Cœur Été', diamonds: 0 },
    null,
    'texte',
  ];
  const names = (list) => list.map((g) => g.name);
  assert.deepEqual(names(pickerGifts(gifts, '', fold)), ['Rose', 'Lion', 'Cœur Été']);
  assert.deepEqual(names(pickerGifts(gifts, '  coeur ete ', fold)), ['Cœur Été'], 'folded, trimmed');
  assert.deepEqual(names(pickerGifts(gifts, '7934', fold)), ['Lion'], 'by id');
  assert.deepEqual(names(pickerGifts(gifts, 'ROSE 5655', fold)), ['Rose'], 'name, a space and the id');
  assert.deepEqual(pickerGifts(gifts, 'absent', fold), []);
  assert.deepEqual(pickerGifts(null, '', fold), []);
  const many = Array.from({ length: 450 }, (_, i) => ({ id: i, name: `Cadeau ${i}` }));
  const kept = pickerGifts(many, 'cadeau', fold);
  assert.equal(kept.length, 400);
  assert.equal(kept[399].id, 399);

  for (const [diamonds, text] of [
    [0, '0\u00a0pièce'],
    [1, '1\u00a0pièce'],
    [2, '2\u00a0pièces'],
    [29999, '29\u202f999\u00a0pièces'],
    ['x', '0\u00a0pièce'],
  ])
    assert.equal(coinsText(diamonds), text, String(diamonds));

  for (const [path, ok] of [
    ['/o/fx?apercu=1', true],
    ['/o/fx?apercu=1&effet=123', true],
    ['/o/fx?apercu=1&effet=' + '1'.repeat(20), true],
    ['/o/fx?apercu=1&effet=' + '1'.repeat(21), false],
    ['/o/fx?apercu=1&effet=', false],
    ['/o/fx?apercu=1&effet=12&x=1', false],
    ['//evil.example/o/fx?apercu=1', false],
    ['javascript:alert(1)', false],
    [null, false],
  ])
    assert.equal(isFxPreviewPath(path), ok, String(path));
});
