// The overlay settings forms' checks, under node: whole numbers and their messages, code-point
// lengths, placeholders, linked action rules and the rule summaries of the linked-rule picker.
import { test } from 'node:test';
import assert from 'node:assert/strict';

globalThis.window ??= globalThis;
const c = await import('../components/overlay-form/checks.js');
const { placeList, typeAhead } = await import('../components/overlay-form/rule-picker.js');

test('whole numbers: digits with an optional minus sign, safe, within the bounds', () => {
  const cases = [
    ['12', 0, 100, 12],
    [' 12 ', 0, 100, 12],
    ['-0', 0, 10, 0],
    ['-5', -10, 10, -5],
    ['1 800', 0, 10000, null],
    ['12.5', 0, 100, null],
    ['1e3', 0, 10000, null],
    ['+3', 0, 10, null],
    ['', 0, 10, null],
    ['101', 0, 100, null],
    ['9007199254740993', 0, Number.MAX_SAFE_INTEGER, null],
  ];
  for (const [text, min, max, want] of cases) assert.equal(c.parseInteger(text, min, max), want, text);
  assert.ok(Object.is(c.parseInteger('-0', -1, 1), 0));
});

test('range messages group digits with spaces and name the unit', () => {
  assert.equal(
    c.integerMessage('La durée', 30, 1800, 'secondes'),
    'La durée doit être un nombre entier entre 30 et 1 800 secondes.',
  );
  assert.equal(
    c.integerMessage('Le minimum', 0, 10000000),
    'Le minimum doit être un nombre entier entre 0 et 10 000 000.',
  );
  assert.deepEqual([1, 999, 1000, 100000, -12000, 1234567].map(c.spaced), [
    '1',
    '999',
    '1 000',
    '100 000',
    '-12 000',
    '1 234 567',
  ]);
  assert.deepEqual(
    [0.5, 2, 0.755, 12.25].map((n) => c.decimalText(n)),
    ['0,5', '2', '0,76', '12,25'],
  );
});

test('texts are counted and cut in code points, so an emoji name keeps its whole length', () => {
  assert.equal(c.codePoints('😀'.repeat(60)), 60);
  assert.equal(c.cutCodePoints('😀'.repeat(61), 60), '😀'.repeat(60));
  assert.equal(c.cutCodePoints('abc', 60), 'abc');
});

test('placeholders outside the allowed names are listed once, in order, as written', () => {
  assert.deepEqual(c.unknownPlaceholders('{pseudo} envoie {Cadeau} {x} {x}'), ['{x}']);
  assert.deepEqual(c.unknownPlaceholders('Merci {pseudo} pour {cadeau} {x}!'), ['{x}']);
  assert.deepEqual(c.unknownPlaceholders('{PIÈCES} {pieces} {Nombre} {} {a{b}'), ['{}', '{b}']);
  assert.deepEqual(c.unknownPlaceholders('{case} {pseudo}', ['pseudo', 'case']), []);
  assert.equal(
    c.placeholderWarning('{a} {b}', undefined, '. Disponible : {pseudo}'),
    'Non remplacés (affiché tel quel) : {a}, {b}. Disponible : {pseudo}',
  );
  assert.equal(c.placeholderWarning('{a}', undefined, '.'), 'Non remplacé (affiché tel quel) : {a}.');
  assert.equal(c.placeholderWarning('{pseudo}', undefined, '.'), '');
});

const CATALOGS = [
  {
    game: 'mc',
    label: 'Minecraft',
    actions: [
      { id: 'tnt', label: 'TNT', params: [{ name: 'n', default: 3 }, { name: 'who', default: null }, { name: 'x' }] },
      { id: 'jump', label: 'Saut' },
      { id: 'rain', label: 'Pluie' },
      { id: 'old', label: 'Vieux', hidden: true },
    ],
  },
];
const GIFTS = [{ id: 5655, name: 'Rose', diamonds: 1 }];

test('a linked action rule carries the action and the defaults that are set; the first one is reused', () => {
  const made = c.linkedActionRule('mc', CATALOGS[0].actions[0]);
  assert.deepEqual(made, {
    id: '',
    name: 'Liée · TNT',
    enabled: false,
    trigger: { kind: 'follow' },
    actions: [{ game: 'mc', action_id: 'tnt', params: { n: 3 } }],
    options: { cooldown_ms: 0, per_user_cooldown_ms: 0, count_mode: 'repeat' },
  });
  assert.equal(c.linkedActionRule('mc', { id: 'x', label: 'é'.repeat(70) }).name, `Liée · ${'é'.repeat(50)}`);
  const rules = [
    { ...made, id: 'r1' },
    { ...made, id: 'r2' },
    { ...made, id: 'r3', enabled: true },
  ];
  assert.equal(c.findLinkedActionRule(rules, 'mc', 'tnt').id, 'r1');
  assert.equal(c.isLinkedActionRule(rules[2]), false);
  assert.equal(c.findLinkedActionRule(rules, 'mc', 'jump'), null);
});

test('rule summaries: the trigger, the name, the first three game actions and the disabled mark', () => {
  const act = (id) => ({ game: 'mc', action_id: id, params: {} });
  const cases = [
    [
      {
        id: 'a',
        name: 'Boom',
        enabled: true,
        trigger: { kind: 'gift_exact', gift_id: 5655, gift_name: 'rose' },
        actions: [act('tnt'), { game: 'overlay', action_id: 'launch' }, act('jump')],
      },
      '#1 · Rose « Boom » → TNT, Saut',
      'Rose',
    ],
    [
      {
        id: 'b',
        name: '',
        enabled: false,
        trigger: { kind: 'like_threshold', every_n: 10 },
        actions: [act('tnt'), act('jump'), act('rain'), act('tnt')],
      },
      '#1 · Tous les 10 likes → TNT, Saut, Pluie… (désactivée)',
      'Tous les 10 likes',
    ],
    [
      { id: 'c', name: 'Sans nom', enabled: true, trigger: { kind: 'mystery' }, actions: [] },
      '#1 · Sans nom',
      'Sans nom',
    ],
    [
      {
        id: 'd',
        name: '',
        enabled: true,
        trigger: { kind: 'comment_command', pattern: '(?i)^\\s*!saut(\\s|$)' },
        actions: [act('jump')],
      },
      '#1 · Commande !saut → Saut',
      'Commande !saut',
    ],
    [
      { id: 'e', name: 'Liée · TNT', enabled: false, trigger: { kind: 'follow' }, actions: [act('tnt')] },
      '#1 → TNT',
      '',
    ],
    [
      { id: 'f', enabled: true, trigger: { kind: 'gift_exact', gift_id: 99 }, actions: [] },
      '#1 · Cadeau #99',
      'Cadeau #99',
    ],
  ];
  for (const [rule, label, trig] of cases) {
    const s = c.ruleSummary(rule, 0, GIFTS, CATALOGS);
    assert.equal(s.label, label);
    assert.equal(s.trig, trig);
    assert.equal(s.num, '#1');
  }
  assert.equal(c.ruleSummary(cases[0][0], 0, GIFTS, CATALOGS).gift_id, 5655);
});

test('links and sounds as the forms keep them', () => {
  assert.deepEqual(
    c.distinctLinks([
      { scene_id: 's', rule_id: 'r' },
      null,
      { scene_id: 's', rule_id: 'r' },
      { scene_id: 's', rule_id: 'q' },
      { scene_id: '', rule_id: 'x' },
    ]),
    [
      { scene_id: 's', rule_id: 'r' },
      { scene_id: 's', rule_id: 'q' },
    ],
  );
  assert.deepEqual(c.soundRecord({ file: 'a.mp3', volume: 140 }), {
    file: 'a.mp3',
    start_ms: 0,
    end_ms: null,
    volume: 100,
  });
  assert.equal(c.soundRecord({ file: '' }), null);
});

test('the rule list opens below its button, or above when the room below is short', () => {
  const rect = (top, height = 36, left = 10, width = 200) => ({ top, bottom: top + height, left, width, height });
  assert.deepEqual(placeList(rect(100), 1200, 800), { left: 10, top: 140, width: 380, maxHeight: 440 });
  const up = placeList(rect(700), 1200, 800);
  assert.equal(up.top + up.maxHeight <= 700, true);
  assert.equal(up.maxHeight, 440);
  // Kept 4 px inside the window on the right.
  assert.equal(placeList(rect(100, 36, 1000), 1200, 800).left, 1200 - 4 - 380);
  // Never shorter than 140 px.
  assert.equal(placeList(rect(30, 36), 1200, 120).maxHeight, 140);
});

test('typing a letter highlights the next entry that begins with it, cyclically', () => {
  const texts = ['—', 'Rose', null, 'Follow', 'rain'];
  assert.equal(typeAhead(texts, 0, 'r'), 1);
  assert.equal(typeAhead(texts, 1, 'R'), 4);
  assert.equal(typeAhead(texts, 4, 'r'), 1);
  assert.equal(typeAhead(texts, -1, 'f'), 3);
  assert.equal(typeAhead(texts, 0, 'z'), -1);
});
