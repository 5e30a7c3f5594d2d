// The speech page's rules without the page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  additionRefusal,
  downloadText,
  engineName,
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
