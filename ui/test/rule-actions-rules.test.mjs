// The pure rules of a rule's actions and sound, under node: ranges and their messages, chips and
// summaries, families and icons, timer seconds, trimmer times and bounds.
import { test } from 'node:test';
import assert from 'node:assert/strict';

globalThis.window ??= globalThis;
const r = await import('../components/rule-actions/rules.js');

// French formatting groups digits with a narrow no-break space.
const sp = (text) => text.replace(/\u202f/g, ' ');

test('range labels follow the declared bounds, with no limit from 2147483647 on', () => {
  const cases = [
    [{ min: 1, max: 2147483647 }, '≥ 1, sans limite'],
    [{ max: 3000000000 }, 'sans limite'],
    [{ min: 1, max: 10 }, '1 – 10'],
    [{ min: 0.5, max: 1234.5678 }, '0,5 – 1 234,568'],
    [{ min: -3 }, '≥ -3'],
    [{ max: 50 }, '≤ 50'],
    [{}, null],
    [{ min: null, max: 'x' }, null],
  ];
  for (const [def, expected] of cases)
    assert.equal(r.rangeLabel(def) && sp(r.rangeLabel(def)), expected, JSON.stringify(def));
});

test('a value outside the range gets its message; a value inside or without limit none', () => {
  const def = { min: 1, max: 100 };
  assert.equal(
    r.rangeMessage(def, 150),
    'La fiche du jeu annonce 100 au maximum : 150 est envoyé tel quel, mais le jeu peut le limiter.',
  );
  assert.equal(
    r.rangeMessage(def, 0.5),
    'La fiche du jeu annonce 1 au minimum : 0,5 est envoyé tel quel, mais le jeu peut le refuser.',
  );
  assert.equal(r.rangeMessage(def, 100), null);
  assert.equal(r.rangeMessage({ min: 1, max: 2147483647 }, 5e9), null);
  assert.equal(r.rangeMessage(def, undefined), null);
});

test('typed numbers: integers cut toward zero, blanks and non-numbers remove the parameter', () => {
  const int = { kind: 'int' };
  const cases = [
    [int, '12.9', 12],
    [int, '-3.7', -3],
    [int, '-0.2', 0],
    [{ kind: 'float' }, '2.25', 2.25],
    [int, '', undefined],
    [int, '  ', undefined],
    [int, 'abc', undefined],
    [int, 'Infinity', undefined],
  ];
  for (const [def, text, expected] of cases) assert.equal(r.typedNumber(def, text), expected, text);
  assert.deepEqual(
    r.defaultParams({ params: [{ name: 'n', default: 2 }, { name: 'x' }, { name: 's', default: null }] }),
    { n: 2, s: null },
  );
});

test('families come from the folded group, chips from the folded category', () => {
  assert.equal(r.familyOf(' Aider ').icon, 'fa-hand-holding-heart');
  assert.equal(r.familyOf('PAS AIDER').hint, 'Gêne le streamer');
  assert.equal(r.familyOf('Chaos').colour, '#e5484d');
  assert.equal(r.familyOf('Zeza').icon, 'fa-tower-broadcast');
  assert.equal(r.familyOf('Overlays').hint, 'Dans OBS, jamais dans le jeu');
  assert.deepEqual(r.familyOf('Divers'), { key: 'autre', colour: '#9aa3ad', icon: 'fa-bolt', hint: null });
  assert.deepEqual(
    ['Aider', ' pas aidér ', 'CHAOS', 'Bonus', undefined].map((c) => r.chipFamily(c)),
    ['fam-aide', 'fam-gene', 'fam-chaos', 'fam-autre', 'fam-autre'],
  );
  assert.equal(r.chipFamily('Aider', true), 'fam-overlay');
});

test('tile icons take the first match of the folded label, else the family icon', () => {
  const cases = [
    ['Remise à zéro', 'fa-rotate-left'],
    ["Vol d'argent", 'fa-hand-holding-dollar'],
    ['Vol d’argent', 'fa-hand-holding-dollar'],
    ['Pièce', 'fa-sack-dollar'],
    ['Gel du joueur', 'fa-lock'],
    ['Téléportation', 'fa-location-crosshairs'],
    ['Cœur bonus', 'fa-heart-pulse'],
    ['Vol plané', 'fa-person-falling'],
    ['Volcan', 'fa-bolt'],
    ['Cadeau surprise', 'fa-gift'],
    ['+ Nouvelle action…', 'fa-plus'],
    ["Lancer l'overlay…", 'fa-layer-group'],
  ];
  for (const [label, expected] of cases) assert.equal(r.tileIcon(label, 'Divers'), expected, label);
  assert.equal(r.tileIcon('Quelque chose', 'Chaos'), 'fa-bomb');
  assert.equal(r.tileIcon('Quelque chose', 'Autre'), 'fa-bolt');
});

test('tile descriptions drop the game part, trailing dots and a repeated label', () => {
  assert.equal(
    r.tileDescription("Donne de l'argent au joueur. Dans le jeu : +100 $", 'Argent'),
    "Donne de l'argent au joueur",
  );
  assert.equal(r.tileDescription('Argent : ajoute 100 $...', 'Argent'), 'Ajoute 100 $');
  assert.equal(r.tileDescription('Argent', 'Argent'), null);
  assert.equal(r.tileDescription('argent...', 'Argent'), null);
  assert.equal(r.tileDescription('Dans le jeu : rien', 'X'), null);
  assert.ok(r.tileMatches({ label: 'Prison', description: 'Enferme', group: 'Chaos' }, 'CHAOS'));
  assert.ok(r.tileMatches({ label: 'Éclair', group: '' }, 'eclair'));
  assert.ok(!r.tileMatches({ label: 'Prison', group: 'Aider' }, 'feu'));
});

test('choice search ignores case on value, label and group, and counts its results', () => {
  const c = { value: 'diamond_sword', label: 'Épée', group: 'Armes' };
  assert.ok(r.choiceMatches(c, 'SWORD'));
  assert.ok(r.choiceMatches(c, 'épée'));
  assert.ok(r.choiceMatches(c, 'arm'));
  assert.ok(!r.choiceMatches(c, 'bois'));
  assert.equal(r.choiceCountText(14, 14, false), '14 choix');
  assert.equal(r.choiceCountText(14, 1, true), '1 résultat');
  assert.equal(r.choiceCountText(14, 0, true), '0 résultats');
});

test('chips show counts, units and plain values, and mark values outside the range', () => {
  const def = {
    label: 'Pluie de TNT ⚠',
    category: 'Chaos',
    params: [
      { name: 'Count', label: 'Quantité', kind: 'int', min: 1, max: 10 },
      { name: 'duree', label: 'Durée (s)', kind: 'float' },
      { name: 'force', label: 'Force (×)', kind: 'int' },
      { name: 'rayon', label: 'Rayon', kind: 'float' },
      { name: 'bloc', label: 'Bloc', kind: 'string' },
    ],
  };
  const chip = r.chipOf(
    { action_id: 'tnt', params: { Count: 12, duree: 2.5, force: 3, rayon: 1500, bloc: 9, inconnu: 4 } },
    def,
  );
  assert.equal(chip.family, 'fam-chaos');
  assert.equal(chip.label, 'Pluie de TNT');
  assert.deepEqual(
    chip.values.map((v) => [sp(v.text), v.capped]),
    [
      ['×12', true],
      ['2,5 s', false],
      ['×3', false],
      ['1 500', false],
    ],
  );
  assert.equal(
    sp(chip.title),
    'Chaos : Pluie de TNT ×12 · 2,5 s · ×3 · 1 500\nQuantité : La fiche du jeu annonce 10 au maximum : 12 est envoyé tel quel, mais le jeu peut le limiter.',
  );
  // Parameters that are not an object give no values; an unknown action shows its id.
  assert.deepEqual(r.chipOf({ action_id: 'tnt', params: [1, 2] }, def).values, []);
  assert.equal(r.chipOf({ action_id: 'parti' }, null).title, 'Autres : parti');
});

test('summary texts of overlay and catalogue actions', () => {
  const overlays = [
    { id: 't1', name: 'Subathon', kind: 'timer' },
    { id: 'w1', name: 'Roue', kind: 'wheel' },
  ];
  const cases = [
    [
      { game: 'overlay', action_id: 'timer_add', params: { overlay_id: 't1', seconds: 90.5 } },
      'Timer « Subathon » + 1 min 30,5 s',
    ],
    [
      { game: 'overlay', action_id: 'timer_add', params: { overlay_id: 'x', seconds: 120, remove: true } },
      'Timer − 2 min',
    ],
    [{ game: 'overlay', action_id: 'timer_add', params: { overlay_id: 't1', seconds: 0 } }, 'Timer « Subathon » + ?'],
    [{ game: 'overlay', action_id: 'timer_add', params: { seconds: 0.25 } }, 'Timer + 0,25 s'],
    [{ game: 'overlay', action_id: 'timer_reset', params: { overlay_id: 't1' } }, 'Relancer « Subathon »'],
    [{ game: 'overlay', action_id: 'timer_reset', params: null }, 'Relancer le timer'],
    [{ game: 'overlay', action_id: 'launch', params: { overlay_id: 'w1' } }, 'Overlay « Roue »'],
    [{ game: 'overlay', action_id: 'launch', params: 'x' }, "Lancer l'overlay"],
    [{ game: 'g', action_id: 'a', params: { count: 3, amount: 9 } }, 'Saut ×3'],
    [{ game: 'g', action_id: 'a', params: { amount: 2 } }, 'Saut ×2'],
    [{ game: 'g', action_id: 'a', params: { count: 1.5 } }, 'Saut'],
    [{ game: 'g', action_id: 'a', params: { count: 1 } }, 'Saut'],
  ];
  for (const [action, expected] of cases)
    assert.equal(r.summaryText(action, { label: 'Saut' }, overlays), expected, JSON.stringify(action));
});

test('timer seconds accept the decimal comma and hold 0.01 to 1,000,000,000 to two decimals', () => {
  const cases = [
    ['30', 30],
    ['2,5', 2.5],
    [' 0.015 ', 0.02],
    ['0,01', 0.01],
    ['1000000000', 1e9],
    ['0', null],
    ['0,004', null],
    ['1000000000,01', null],
    ['-5', null],
    ['1e3', null],
    ['abc', null],
    ['', null],
  ];
  for (const [text, expected] of cases) assert.equal(r.parseSeconds(text), expected, text);
  assert.equal(r.secondsText(2.5), '2,5');
  assert.equal(r.timerDurationText(3725), '62 min 5 s');
});

test('screen media ids and the problems of launch and timer targets', () => {
  const overlays = [
    { id: 'w', name: 'Roue', kind: 'wheel' },
    { id: 'g', name: 'But', kind: 'goal' },
    { id: 't', name: 'Chrono', kind: 'timer' },
  ];
  const screens = [
    {
      id: '0123abcd',
      name: 'Écran 1',
      items: [
        { id: 'deadbeef', name: 'Clip' },
        { id: 'NOTHEX00', name: 'Mauvais' },
      ],
    },
  ];
  assert.deepEqual(r.launchTargets(overlays, screens), [
    { id: 'w', label: 'Roue · Roue', group: 'Overlays' },
    { id: 'ecran-0123abcd-deadbeef', label: 'Écran 1 · Clip', group: 'Écrans' },
  ]);
  assert.equal(r.launchProblem('ecran-0123abcd-deadbeef', overlays, screens), null);
  assert.equal(
    r.launchProblem('ecran-0123abcd-00000000', overlays, screens),
    "Ce média a été retiré de l'écran : choisissez-en un autre ou retirez l'action.",
  );
  assert.equal(
    r.launchProblem('ecran-ffffffff-deadbeef', overlays, screens),
    "L'écran de ce média a été supprimé : choisissez autre chose ou retirez l'action.",
  );
  assert.equal(
    r.launchProblem('g', overlays, screens),
    '« But » ne se lance pas : choisissez un média, une roue ou une machine à sous.',
  );
  assert.equal(
    r.launchProblem('gone', overlays, screens),
    "L'overlay à lancer a été supprimé : choisissez-en un autre ou retirez l'action.",
  );
  assert.equal(r.launchProblem('', overlays, screens), "Choisissez l'overlay à lancer.");
  assert.equal(r.timerProblem('w', overlays), "« Roue » n'est pas un timer.");
  assert.equal(r.timerProblem('t', overlays), null);
  assert.equal(r.timerProblem(undefined, overlays), 'Choisissez le timer.');
});

test('trimmer times are written m:ss.t and read back from the forms the field accepts', () => {
  assert.equal(r.timeText(65400), '1:05.4');
  assert.equal(r.timeText(0), '0:00.0');
  assert.equal(r.timeText(600000), '10:00.0');
  const cases = [
    ['1:05.4', 65400],
    ['1:05,4', 65400],
    [' 1 : 05 . 4 ', 65400],
    ['65.4', 65400],
    ['125', 125000],
    ['0:00.123', 123],
    ['999:59.999', 59999999],
    ['1:60', null],
    ['1:5.1234', null],
    ['1234:00', null],
    ['12345', null],
    ['1:', null],
    ['-1', null],
    ['abc', null],
    ['', null],
  ];
  for (const [text, expected] of cases) assert.equal(r.parseTime(text), expected, text);
});

test('trimming bounds: 100 ms at least, 10 minutes at most, the other side gives way', () => {
  assert.equal(r.trimMax(12 * 60000), 600000);
  assert.equal(r.trimMax(null), 600000);
  assert.equal(r.trimMax(4321.6), 4322);
  // Moving the start past the end pushes the end; moving the end before the start pulls the start.
  assert.deepEqual(r.trimBounds(2000, 1500, 3000, 'end'), { start: 2000, end: 2100, max: 3000 });
  assert.deepEqual(r.trimBounds(1000, 900, 3000, 'start'), { start: 800, end: 900, max: 3000 });
  assert.deepEqual(r.trimBounds(5000, null, 3000, 'end'), { start: 2900, end: 3000, max: 3000 });
  assert.deepEqual(r.trimBounds(0, 50, 3000, 'start'), { start: 0, end: 100, max: 3000 });
  assert.equal(r.snap(1249), 1200);
  assert.equal(r.snap(1250), 1300);
  assert.deepEqual(
    [
      ['ArrowRight', false, 500],
      ['ArrowLeft', true, 500],
      ['ArrowUp', true, 2500],
      ['Home', false, 800],
      ['End', false, 800],
      ['a', false, 800],
    ].map(([k, s, v]) => r.keyedTime(k, s, v, 3000)),
    [600, 0, 3000, 0, 3000, null],
  );
});

test('stored sounds: end null at the end of a file of at most 10 minutes, corrected to the file', () => {
  assert.equal(r.storedEnd(600000, 600000), null);
  assert.equal(r.storedEnd(600000, 720000), 600000);
  assert.equal(r.storedEnd(2000, 3000), 2000);
  assert.equal(r.storedEnd(600000, null, null), null);
  assert.equal(r.storedEnd(600000, null, 600000), 600000);
  assert.deepEqual(r.newSound('a.mp3', 3000, { volume: 35 }), { file: 'a.mp3', start_ms: 0, end_ms: null, volume: 35 });
  assert.deepEqual(r.newSound('a.mp3', 720000, null), { file: 'a.mp3', start_ms: 0, end_ms: 600000, volume: 80 });
  assert.deepEqual(r.newSound('a.mp3', null, null), { file: 'a.mp3', start_ms: 0, end_ms: 600000, volume: 80 });
  // A 12-minute sound to its end keeps only its first 10 minutes; a part beyond a short file comes back into it.
  assert.deepEqual(r.correctedSound({ file: 'a', start_ms: 0, end_ms: null, volume: 80 }, 720000), {
    file: 'a',
    start_ms: 0,
    end_ms: 600000,
    volume: 80,
  });
  assert.deepEqual(r.correctedSound({ file: 'a', start_ms: 0, end_ms: 600000, volume: 80 }, 2000), {
    file: 'a',
    start_ms: 0,
    end_ms: null,
    volume: 80,
  });
  assert.deepEqual(r.correctedSound({ file: 'a', start_ms: 2500, end_ms: 2600, volume: 80 }, 2000), {
    file: 'a',
    start_ms: 1900,
    end_ms: null,
    volume: 80,
  });
  assert.equal(r.correctedSound({ file: 'a', start_ms: 0, end_ms: null, volume: 80 }, 2000), null);
  assert.equal(r.correctedSound({ file: 'a', start_ms: 0, end_ms: 600000, volume: 80 }, null), null);
});
