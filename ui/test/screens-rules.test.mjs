// The Screens page's words and numbers: trigger labels, sizes, queue lines, links and fields.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  entryCount,
  fieldNumber,
  gapMsOf,
  newTrigger,
  queueText,
  screenLinks,
  sizeText,
  triggerLabel,
} from '../pages/ecrans/screens-rules.js';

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
