// The speech page's rules without the page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  additionRefusal,
  downloadText,
  engineName,
  nameBlocks,
  parseBannedWords,
  pitchText,
  queueText,
  readNumber,
  unavailableWords,
  voiceDetails,
  voiceLanguages,
  voiceMatches,
} from '../pages/tts/tts-rules.js';

test('the queue, the pitch and the download read as the page writes them', () => {
  assert.equal(queueText({ pending: 0, speaking: false }), 'Aucun message en attente');
  assert.equal(queueText({ pending: 1, speaking: false }), '1 message en attente');
  assert.equal(queueText({ pending: 0, speaking: true }), 'Lecture en cours · aucun message en attente');
  assert.equal(pitchText(5), '+5 %');
  assert.equal(pitchText(-5), '\u22125 %');
  assert.equal(pitchText(0), '0 %');
  assert.equal(
    downloadText({ state: 'downloading', done_bytes: 12_345_678, total_bytes: 530_000_000, during_zeza: true }),
    'Téléchargement des voix : 12,3 Mo / 530,0 Mo (2 %) · ralenti pendant le live',
  );
  assert.equal(
    downloadText({ state: 'error', error: null }),
    "Téléchargement impossible pour l'instant : pas de connexion ?. Nouvel essai automatique dans quelques minutes.",
  );
  assert.equal(downloadText(null), 'Vérification des voix…');
  assert.equal(engineName('azure'), 'Azure');
  assert.equal(engineName('neuf'), 'Neuf');
  assert.equal(engineName(''), '?');
});

test('numbers, banned words and list additions', () => {
  assert.equal(readNumber('600', 150, 20, 500), 500);
  assert.equal(readNumber('abc', 150, 20, 500), 150);
  assert.equal(readNumber('', 150, 20, 500), 150);
  assert.equal(readNumber('35,5', 150, 20, 500), 36);
  assert.deepEqual(parseBannedWords('Gros, GROS;élan\nelan\n' + 'x'.repeat(70)), ['Gros', 'élan', 'x'.repeat(60)]);
  const config = { allow: [{ user: 'Léa', voice: null }], block: ['Max'] };
  assert.equal(additionRefusal(config, 'block', '@lea'), "« lea » est dans « Toujours lus » : retirez-le d'abord.");
  assert.equal(additionRefusal(config, 'block', 'max'), '« max » est déjà dans « Jamais lus ».');
  assert.equal(additionRefusal(config, 'allow', 'x'.repeat(90)), null);
  const full = { allow: Array.from({ length: 500 }, (_, i) => ({ user: `u${i}`, voice: null })), block: [] };
  assert.equal(additionRefusal(full, 'allow', 'nouveau'), '« Toujours lus » est plein (500 pseudos au plus).');
});

test('languages come French first and the search folds accents', () => {
  const voices = [
    { id: 'a', engine: 'google', name: 'Google Espagnol', lang: 'es', gender: 'female' },
    { id: 'b', engine: 'windows', name: 'Voix', lang: 'fr-CA', gender: 'male' },
    { id: 'c', engine: 'google', name: 'Google Allemand', lang: 'de', gender: 'female' },
  ];
  assert.deepEqual(
    voiceLanguages(voices).map((l) => l.code),
    ['fr', 'de', 'es'],
  );
  assert.ok(voiceMatches(voices[1], { search: 'francais windows' }));
  assert.ok(!voiceMatches(voices[1], { gender: 'female' }));
});

// The local voices were called "Windows" on Linux: they go by the name of the system that gives
// them, in the engine's name, its search and the words of a voice that cannot speak.
test('the local voices go by the name of the system the program runs on', () => {
  const local = { id: 'windows:fr', engine: 'windows', name: 'French (France)', lang: 'fr-FR', gender: 'male' };
  for (const [system, name, voice] of [
    ['windows', 'Windows', 'une voix Windows'],
    ['linux', 'Linux', 'une voix Linux'],
    [undefined, 'Windows', 'une voix Windows'],
  ]) {
    assert.equal(engineName('windows', system), name);
    assert.equal(voiceDetails(local, system), `${name} · Homme · fr-FR`);
    assert.ok(voiceMatches(local, { search: name.toLowerCase() }, system), system);
    for (const engine of ['google', 'piper'])
      assert.match(unavailableWords(engine, system).reason, new RegExp(`${voice} lit à`));
  }
  assert.doesNotMatch(
    JSON.stringify([
      engineName('windows', 'linux'),
      unavailableWords('piper', 'linux'),
      unavailableWords('google', 'linux'),
    ]),
    /Windows/,
  );
  assert.equal(engineName('google', 'linux'), 'Google');
});

// A long list's blocks as a drawing after another makes them: each case starts from the blocks of
// `before` (made from nothing) and gives the blocks of `after`, by the names each block holds.
test('names stay in their block from one drawing to the next; new ones fill the block they join, small ones merge', () => {
  const names = (from, to, p = 'n') => Array.from({ length: to - from }, (_, i) => `${p}${from + i}`);
  const draw = (list, home, next) => nameBlocks(list, home, 4, next);
  const cases = [
    { name: 'from nothing', before: [], after: names(0, 10), blocks: [names(0, 4), names(4, 8), names(8, 10)] },
    {
      name: 'a name removed: its block only',
      before: names(0, 10),
      after: names(0, 10).filter((n) => n !== 'n1'),
      blocks: [['n0', 'n2', 'n3'], names(4, 8), names(8, 10)],
    },
    {
      name: 'names added at the end fill the last block, then a new one',
      before: names(0, 10),
      after: names(0, 13),
      blocks: [names(0, 4), names(4, 8), names(8, 12), ['n12']],
    },
    {
      name: 'a name added inside a full block stays in it',
      before: names(0, 8),
      after: ['n0', 'n1', 'x', 'n2', 'n3', ...names(4, 8)],
      blocks: [['n0', 'n1', 'x', 'n2', 'n3'], names(4, 8)],
    },
    {
      name: 'a block left small joins the one before it, when both hold half a block at most',
      before: names(0, 12),
      after: ['n0', 'n7', 'n8', 'n9', 'n10', 'n11'],
      blocks: [['n0', 'n7'], names(8, 12)],
    },
    {
      name: 'a name moved ahead opens its block there, and the names after it join that block',
      before: names(0, 8),
      after: ['n0', 'n1', 'n5', 'n2', 'n3', 'n4', 'n6', 'n7'],
      blocks: [
        ['n0', 'n1'],
        ['n5', 'n2', 'n3', 'n4', 'n6', 'n7'],
      ],
    },
  ];
  for (const c of cases) {
    let made = 0;
    const next = () => `b${++made}`;
    const home = new Map();
    for (const b of draw(c.before, new Map(), next)) for (const n of b.names) home.set(n, b.id);
    const blocks = draw(c.after, home, next);
    assert.deepEqual(
      blocks.map((b) => b.names),
      c.blocks,
      c.name,
    );
    assert.equal(new Set(blocks.map((b) => b.id)).size, blocks.length, `${c.name}: every block its own id`);
    // A block that held names before keeps its id: its names are not made again elsewhere.
    for (const b of blocks) {
      const kept = b.names.filter((n) => home.has(n));
      if (kept.length && kept.every((n) => home.get(n) === home.get(kept[0])) && home.get(kept[0]) !== b.id)
        assert.fail(`${c.name}: the names of ${home.get(kept[0])} moved to ${b.id}`);
    }
  }
});
