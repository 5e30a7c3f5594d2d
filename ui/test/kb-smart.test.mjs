// The keyboard overlay's behaviours around its view: what the smart mode does with a key used
// outside it, the combination of keys held together and the keys next to a pressed one; and a
// profile's file, exported and imported by the settings page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { shownKeys } from '../../overlay-pages/kb/kb-board.js';
import {
  cleanProfile,
  defaultDocument,
  exportProfile,
  importProfile,
  profileFileName,
  proposedProfiles,
} from '../../overlay-pages/kb/kb-doc.js';
import { comboKeys, createSmart, nearKeys, smartStep } from '../../overlay-pages/kb/kb-smart.js';

test('the smart view is the share of the board nearest the anchor among the keys the capture reads', () => {
  // The proposed profiles show every key of the board their game uses.
  for (const p of proposedProfiles().filter((p) => p.mode === 'smart')) {
    const board = p.allowed.filter((k) => !k.startsWith('Mouse') && !k.startsWith('Wheel'));
    assert.deepEqual(shownKeys(p).keys.sort(), [...board].sort(), p.id);
  }
  // Every key let through: the share nearest the anchor; a few allowed keys: only those near it.
  const all = shownKeys(cleanProfile({ mode: 'smart', percent: 10 })).keys;
  assert.equal(all.length, 11);
  assert.ok(all.includes('KeyW') && all.includes('KeyA') && !all.includes('KeyP'));
  const few = shownKeys(
    cleanProfile({
      mode: 'smart',
      percent: 10,
      allowed: [
        'KeyW',
        'KeyP',
        'KeyL',
        'Digit9',
        'KeyM',
        'KeyK',
        'KeyO',
        'KeyI',
        'KeyJ',
        'KeyU',
        'KeyH',
        'KeyN',
        'KeyB',
        'KeyY',
      ],
    }),
  ).keys;
  assert.equal(few.length, 11);
  assert.ok(few.includes('KeyW') && !few.includes('KeyP'), 'the farthest allowed keys are left out');
});

test('a key used outside the view stays while held and for its return time, as its behaviour says', () => {
  const base = new Set(['KeyW', 'KeyA', 'KeyS', 'KeyD']);
  const run = (behavior, steps) => {
    const state = createSmart();
    return steps.map(([now, held, used = []]) => {
      const out = smartStep(state, { base, held: new Set(held), used, behavior, returnMs: 500, now });
      return [out.keys.join(' '), out.next];
    });
  };
  const heldThenLeft = [
    [0, ['KeyP', 'KeyW'], ['KeyP', 'KeyW']], // KeyW is in the view: not taken
    [100, []],
    [599, []],
    [600, []],
  ];
  for (const behavior of ['temp', 'secondary', 'notify']) {
    assert.deepEqual(
      run(behavior, heldThenLeft),
      [
        ['KeyP', null],
        ['KeyP', 600],
        ['KeyP', 600],
        ['', null],
      ],
      behavior,
    );
  }
  assert.deepEqual(run('none', heldThenLeft), [
    ['', null],
    ['', null],
    ['', null],
    ['', null],
  ]);
  // A tap (pressed and let go between two frames) counts from the frame; mouse keys never leave
  // their own place.
  assert.deepEqual(
    run('temp', [
      [0, [], ['KeyO', 'MouseLeft']],
      [300, [], ['KeyP']],
      [500, []],
      [800, []],
    ]),
    [
      ['KeyO', 500],
      ['KeyO KeyP', 500],
      ['KeyP', 800],
      ['', null],
    ],
  );
  // Progressive: the keys taken stay together until the return time passed after the last use.
  assert.deepEqual(
    run('progressive', [
      [0, [], ['KeyO']],
      [300, ['KeyP'], ['KeyP']],
      [900, []],
      [1399, []],
      [1400, []],
    ]),
    [
      ['KeyO', 500],
      ['KeyO KeyP', null],
      ['KeyO KeyP', 1400],
      ['KeyO KeyP', 1400],
      ['', null],
    ],
  );
});

test('keys held together read in the order they went down; the keys next to a held one glow', () => {
  const shown = new Set(['KeyQ', 'KeyW', 'KeyE', 'KeyA', 'KeyS', 'KeyD', 'ShiftLeft', 'Space']);
  const order = new Map([
    ['ShiftLeft', 5],
    ['KeyW', 9],
    ['KeyD', 12],
  ]);
  assert.deepEqual(comboKeys(new Set(['KeyW', 'ShiftLeft', 'KeyD']), shown, order), ['ShiftLeft', 'KeyW', 'KeyD']);
  assert.deepEqual(comboKeys(new Set(['KeyW']), shown, order), []);
  assert.deepEqual(comboKeys(new Set(['KeyW', 'KeyP']), shown, order), [], 'a key out of the view is no part of it');
  assert.deepEqual([...nearKeys(new Set(['KeyS']), shown)].sort(), ['KeyA', 'KeyD', 'KeyE', 'KeyW']);
  assert.deepEqual([...nearKeys(new Set(['KeyS', 'KeyA']), shown)].sort(), ['KeyD', 'KeyE', 'KeyQ', 'KeyW']);
});

test('a profile goes out as a file and comes back in under a new id, as the active profile', () => {
  const doc = defaultDocument();
  const valorant = doc.profiles.find((p) => p.id === 'valorant');
  const text = exportProfile(valorant);
  assert.equal(profileFileName(valorant), 'keyboard-live-valorant.json');
  assert.ok(
    text.startsWith('{\n  "format": "trovalen-keyboard-live",\n  "version": 1,\n  "profile": {\n    "id": "valorant",'),
  );
  const back = importProfile(doc, text);
  assert.equal(back.id, 'valorant-2');
  assert.equal(back.doc.active, 'valorant-2');
  assert.equal(back.doc.profiles.length, 7);
  assert.deepEqual({ ...back.doc.profiles[6], id: 'valorant' }, valorant);
  assert.equal(doc.profiles.length, 6, 'the document given is left as it was');

  // A hostile name is cleaned and names the new id.
  const hostile = JSON.stringify({
    format: 'trovalen-keyboard-live',
    version: 1,
    profile: { id: 'X!', name: '<b>Mon Jeu</b>\u0007', design: 'nope' },
  });
  const cleaned = importProfile(doc, hostile);
  assert.deepEqual(
    [cleaned.id, cleaned.doc.profiles[6].name, cleaned.doc.profiles[6].design],
    ['bmon-jeu-b', 'bMon Jeu/b', 'royal'],
  );

  const full = { ...doc, profiles: Array.from({ length: 40 }, (_, i) => cleanProfile({ id: `p${i}` })) };
  const refused = [
    ['x'.repeat(200001), 'Fichier trop gros pour un profil.'],
    ['{"format":', "Ce fichier n'est pas un profil TROVALEN KEYBOARD ZEZA (JSON illisible)."],
    [
      JSON.stringify({ format: 'trovalen-overlay', version: 1, profile: {} }),
      "Ce fichier n'est pas un profil TROVALEN KEYBOARD ZEZA.",
    ],
    [
      JSON.stringify({ format: 'trovalen-keyboard-live', version: 1 }),
      "Ce fichier n'est pas un profil TROVALEN KEYBOARD ZEZA.",
    ],
    [JSON.stringify([1]), "Ce fichier n'est pas un profil TROVALEN KEYBOARD ZEZA."],
  ];
  for (const [input, error] of refused) assert.deepEqual(importProfile(doc, input), { error }, input.slice(0, 30));
  assert.deepEqual(importProfile(full, text), { error: "40 profils au plus : supprime-en un d'abord." });
});
