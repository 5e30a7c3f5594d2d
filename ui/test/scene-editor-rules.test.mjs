// The scene editor's rules under node: command words and patterns, scene names, new rules and
// their ids, trigger labels, gifts and sounds used by other rules, the order by price, the trigger
// picker's checks and the test answers.
import { test } from 'node:test';
import assert from 'node:assert/strict';

globalThis.window ??= globalThis;
const r = await import('../components/scene-editor/rules.js');

test('a typed command keeps its first word, lower-cased, with word characters only, at most 30', () => {
  const cases = [
    ['!Super-Saut encore', 'super-saut'],
    ['  !!saut', 'saut'],
    ['! saut', 'saut'],
    ['saut!', 'saut'],
    ['!Ça_Va-2', 'ça_va-2'],
    ['!привет٣', 'привет٣'],
    // Other numbers than decimal digits and every sign are dropped: the back end refuses them.
    ['!x²½Ⅻ', 'x'],
    ['!a.b?c*(d)', 'abcd'],
    ['!😀', ''],
    ['!', ''],
    ['   ', ''],
    [`!${'a'.repeat(31)}`, 'a'.repeat(30)],
    [`!${'𝒜'.repeat(31)}`, '𝒜'.repeat(30)],
    ['!ÉTÉ\u00a0encore', 'été'],
  ];
  for (const [typed, word] of cases) assert.equal(r.commandWord(typed), word, typed);
});

test('command patterns escape "-" and read back only when rebuilding gives the same pattern', () => {
  assert.equal(r.commandPattern('super-saut'), '(?i)^\\s*!super\\-saut(\\s|$)');
  const cases = [
    ['\\S', { kind: 'any' }],
    ['(?i)^\\s*!super\\-saut(\\s|$)', { kind: 'word', word: 'super-saut' }],
    ['(?i)^\\s*!Saut(\\s|$)', { kind: 'word', word: 'Saut' }],
    [`(?i)^\\s*!${'a'.repeat(30)}(\\s|$)`, { kind: 'word', word: 'a'.repeat(30) }],
    [`(?i)^\\s*!${'a'.repeat(31)}(\\s|$)`, { kind: 'other' }],
    ['(?i)^\\s*!super-saut(\\s|$)', { kind: 'other' }],
    ['(?i)^\\s*!s\\aut(\\s|$)', { kind: 'other' }],
    ['(?i)^\\s*!(\\s|$)', { kind: 'other' }],
    ['(?i)^\\s*!deux mots(\\s|$)', { kind: 'other' }],
    ['(?i)^!saut(\\s|$)', { kind: 'other' }],
    ['saut', { kind: 'other' }],
    [undefined, { kind: 'other' }],
  ];
  for (const [pattern, read] of cases) assert.deepEqual(r.readCommand(pattern), read, String(pattern));
  for (const word of ['saut', 'super-saut_2', 'привет٣'])
    assert.deepEqual(r.readCommand(r.commandPattern(word)), { kind: 'word', word });
});

test('scene names are trimmed of Unicode white space and count code points', () => {
  assert.deepEqual(r.checkSceneName('\u0085\u3000 Ma scène \u2029'), { name: 'Ma scène' });
  // U+FEFF is not white space for the back end: it stays.
  assert.deepEqual(r.checkSceneName('\ufeffA'), { name: '\ufeffA' });
  assert.deepEqual(r.checkSceneName('😀'.repeat(60)), { name: '😀'.repeat(60) });
  assert.deepEqual(r.checkSceneName('a'.repeat(61)), { error: r.NAME_ERROR });
  assert.deepEqual(r.checkSceneName(' \t\n'), { error: r.NAME_ERROR });
});

test('a new rule is a follow with the first visible action and its defaults', () => {
  const catalog = {
    game: 'jeu',
    actions: [
      { id: 'old', hidden: true },
      {
        id: 'spawn',
        params: [
          { name: 'count', default: 3 },
          { name: 'who', default: null },
          { name: 'size' },
          { name: 'text', default: '' },
        ],
      },
    ],
  };
  assert.deepEqual(r.newRule(catalog, 'id-1'), {
    id: 'id-1',
    name: '',
    enabled: true,
    trigger: { kind: 'follow' },
    actions: [{ game: 'jeu', action_id: 'spawn', params: { count: 3, text: '' } }],
    options: { cooldown_ms: 0, per_user_cooldown_ms: 0, count_mode: 'repeat' },
  });
  assert.deepEqual(r.newRule(null, 'id-2').actions, []);
  assert.deepEqual(r.newRule({ game: 'jeu', actions: [{ id: 'x', hidden: true }] }, 'id-3').actions, []);
});

test('rule ids are v4 UUIDs, or the time and random characters without one', () => {
  assert.match(r.newRuleId(), /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  let n = 0;
  const id = r.newRuleId({ crypto: {}, now: 1700000000000, random: () => ((n++ % 36) + 0.5) / 36 });
  assert.equal(id, `r-${(1700000000000).toString(36)}-01234567`);
  assert.match(r.newRuleId({ crypto: null }), /^r-[0-9a-z]+-[0-9a-z]{8}$/);
});

test('trigger labels and where a gift or a sound is already used', () => {
  const gifts = [
    { id: 5655, name: 'Rose', diamonds: 1 },
    { id: 7, name: 'Lion', diamonds: 29999 },
    { id: 9, name: '', diamonds: 5 },
  ];
  const cases = [
    [{ kind: 'gift_exact', gift_id: 5655, gift_name: 'Ancien' }, 'Rose'],
    [{ kind: 'gift_exact', gift_id: null, gift_name: 'lion' }, 'Lion'],
    [{ kind: 'gift_exact', gift_id: 1, gift_name: 'Stocké' }, 'Stocké'],
    [{ kind: 'gift_exact', gift_id: 9 }, 'Cadeau #9'],
    [{ kind: 'gift_exact', gift_id: 1 }, 'Cadeau #1'],
    [{ kind: 'gift_exact' }, 'Cadeau à choisir'],
    [{ kind: 'like_threshold', every_n: 1 }, 'Chaque like'],
    [{ kind: 'like_threshold', every_n: 250 }, 'Tous les 250 likes'],
    [{ kind: 'follow' }, 'Follow'],
    [{ kind: 'share' }, 'Partage'],
    [{ kind: 'subscribe' }, 'Abonnement'],
    [{ kind: 'gift_any' }, 'Tout cadeau'],
    [{ kind: 'gift_threshold', min_diamonds: 100 }, 'Cadeau ≥ 100 diamants'],
    [{ kind: 'comment_command', pattern: '\\S' }, 'Tout commentaire'],
    [{ kind: 'comment_command', pattern: r.commandPattern('super-saut') }, 'Commande !super-saut'],
    [{ kind: 'comment_command', pattern: '(?i)saut' }, 'Commande (?i)saut'],
    [{ kind: 'autre' }, '?'],
    [null, '?'],
  ];
  for (const [trigger, label] of cases) assert.equal(r.triggerLabel(trigger, gifts), label, JSON.stringify(trigger));

  const a = { trigger: { kind: 'gift_exact', gift_id: 5655 }, sound: { file: 's-1.mp3' } };
  const b = { trigger: { kind: 'follow' }, sound: { file: 's-2.mp3' } };
  const c = { trigger: { kind: 'gift_exact', gift_id: null, gift_name: 'ROSE' }, sound: { file: 's-1.mp3' } };
  const rules = [a, b, c];
  assert.equal(r.giftUsedBy(rules, c, c.trigger, gifts), 'déclencheur n° 1');
  assert.equal(r.giftUsedBy(rules, a, { kind: 'gift_exact', gift_id: 7 }, gifts), null);
  assert.deepEqual([...r.usedGifts(rules, a, gifts)], [[5655, 'déclencheur n° 3']]);
  assert.deepEqual(
    [...r.usedSounds(rules, c)],
    [
      ['s-1.mp3', 'déclencheur n° 1'],
      ['s-2.mp3', 'déclencheur n° 2'],
    ],
  );
});

test('sorting by price is stable and puts other rules and unknown gifts last', () => {
  const gifts = [
    { id: 1, name: 'Rose', diamonds: 1 },
    { id: 2, name: 'Lion', diamonds: 500 },
    { id: 3, name: 'Gg', diamonds: 1 },
  ];
  const rule = (name, trigger) => ({ name, trigger });
  const rules = [
    rule('follow', { kind: 'follow' }),
    rule('lion', { kind: 'gift_exact', gift_id: 2 }),
    rule('inconnu', { kind: 'gift_exact', gift_id: 99 }),
    rule('rose', { kind: 'gift_exact', gift_id: 1 }),
    rule('gg', { kind: 'gift_exact', gift_id: null, gift_name: 'gg' }),
  ];
  assert.deepEqual(
    r.sortByPrice(rules, gifts).map((x) => x.name),
    ['rose', 'gg', 'lion', 'follow', 'inconnu'],
  );
});

test('rules changed elsewhere are taken in around the changes made in the editor', () => {
  // A rule is written `a` as stored before, `a2` changed; the entries read `id` (the editor's
  // rule kept), `id<` (the stored one taken over the editor's) or `id+` (a stored one new here).
  const rule = (name) => ({ id: name[0], name });
  const list = (names) => names.split(' ').filter(Boolean).map(rule);
  const cases = [
    ['nothing changed elsewhere', 'a b c', 'a b c', 'a b c', '', false, 'a b c'],
    ['reordered elsewhere, one rule edited here', 'a b c', 'a2 b c', 'c a b', 'a', false, 'c a b'],
    ['reordered elsewhere, the editor unchanged', 'a b c', 'a b c', 'b c a', '', false, 'b c a'],
    ['changed elsewhere, not here', 'a b c', 'a b c', 'a b2 c', '', false, 'a b< c'],
    ['changed elsewhere and here: the editor keeps its own', 'a b c', 'a b3 c', 'a b2 c', 'b', false, 'a b c'],
    ['reordered here, changed elsewhere', 'a b c', 'c b a', 'a b2 c', '', true, 'c b< a'],
    ['reordered both sides: the order made here holds', 'a b c', 'c a b', 'b a c', '', true, 'c a b'],
    ['added elsewhere, after the rule it follows there', 'a b c', 'a b c', 'a b d c', '', false, 'a b d+ c'],
    ['added elsewhere while reordered here', 'a b c', 'c b a', 'a b d c', '', true, 'c b d+ a'],
    ['added here (a copy after its rule), reordered elsewhere', 'a b c', 'a x b c', 'c b a', 'x', false, 'c b a x'],
    ['added at the head on both sides', 'a b c', 'x a b c', 'd a b c', 'x', false, 'x d+ a b c'],
    ['deleted elsewhere, even though edited here', 'a b c', 'a b2 c', 'a c', 'b', false, 'a c'],
    ['deleted here, changed elsewhere', 'a b c', 'a c', 'a b2 c', '', false, 'a c'],
    ['deleted here, reordered elsewhere', 'a b c', 'a c', 'c b a', '', false, 'c a'],
    ['its own copy stored back as it is here: nothing taken', 'a b c', 'a x b c', 'a x b c', '', false, 'a x b c'],
    ['changed here and stored as it is here', 'a b c', 'a b2 c', 'a b2 c', '', false, 'a b c'],
  ];
  for (const [what, base, mine, theirs, edited, moved, want] of cases) {
    const own = list(mine);
    const merged = r.mergeRules({
      base: list(base),
      mine: own,
      theirs: list(theirs),
      edited: new Set(edited.split('')),
      moved,
    });
    const got = merged.map((e) => {
      if (!e.theirs) {
        assert.ok(own.includes(e.mine), what);
        return e.mine.id;
      }
      assert.equal(e.mine, own.find((x) => x.id === e.theirs.id) || null, what);
      return `${e.theirs.id}${e.mine ? '<' : '+'}`;
    });
    assert.equal(got.join(' '), want, what);
  }
  // The ids must name each rule once: otherwise nothing is taken.
  for (const bad of [[{ id: 'a' }, { id: 'a' }], [{ id: '' }], [{ name: 'sans id' }], [null]]) {
    const args = { base: list('a'), mine: list('a'), theirs: bad, edited: new Set(), moved: false };
    assert.equal(r.mergeRules(args), null, JSON.stringify(bad));
    assert.equal(r.mergeRules({ ...args, theirs: list('a'), mine: bad }), null, JSON.stringify(bad));
  }
});

test('two JSON values are the same data whatever the order of their keys', () => {
  const cases = [
    [{ a: 1, b: [1, { c: null }] }, { b: [1, { c: null }], a: 1 }, true],
    [{ a: 1 }, { a: 1, b: undefined }, false],
    [{ a: 1, b: 2 }, { a: 1 }, false],
    [{ a: [] }, { a: {} }, false],
    [[1, 2], [2, 1], false],
    [[1, [2]], [1, [2]], true],
    [{ a: { b: 'x' } }, { a: { b: 'y' } }, false],
    [null, {}, false],
    ['1', 1, false],
  ];
  for (const [a, b, same] of cases) {
    assert.equal(r.sameJson(a, b), same, `${JSON.stringify(a)} / ${JSON.stringify(b)}`);
    assert.equal(r.sameJson(b, a), same, `${JSON.stringify(b)} / ${JSON.stringify(a)}`);
  }
});

test('the picker checks its tab and builds the trigger', () => {
  const gift = { kind: 'gift_exact', gift_id: 1, gift_name: 'Rose' };
  const cases = [
    ['gift', { gift: null }, { error: r.NO_GIFT }],
    ['gift', { gift }, { trigger: gift }],
    ['likes', { likes: '0' }, { error: r.BAD_LIKES }],
    ['likes', { likes: '2.5' }, { error: r.BAD_LIKES }],
    ['likes', { likes: '' }, { error: r.BAD_LIKES }],
    ['likes', { likes: '1000001' }, { error: r.BAD_LIKES }],
    ['likes', { likes: '1000000' }, { trigger: { kind: 'like_threshold', every_n: 1000000 } }],
    ['chat', { chat: 'any', command: 'x' }, { trigger: { kind: 'comment_command', pattern: '\\S' } }],
    ['chat', { chat: 'word', command: '!!' }, { error: r.NO_COMMAND }],
    [
      'chat',
      { chat: 'word', command: '!Super-Saut encore' },
      { trigger: { kind: 'comment_command', pattern: '(?i)^\\s*!super\\-saut(\\s|$)' } },
    ],
    ['follow', {}, { trigger: { kind: 'follow' } }],
    ['share', {}, { trigger: { kind: 'share' } }],
    ['subscribe', {}, { trigger: { kind: 'subscribe' } }],
  ];
  for (const [tab, state, want] of cases)
    assert.deepEqual(r.pickerResult(tab, state), want, `${tab} ${JSON.stringify(state)}`);
  // A gift of the built-in list is matched by its name only.
  assert.deepEqual(r.giftTrigger({ id: 5, name: ' Rose ', source: 'fallback' }), {
    kind: 'gift_exact',
    gift_id: null,
    gift_name: 'Rose',
  });
  assert.deepEqual(r.giftTrigger({ id: 5, name: '', source: 'zeza' }), {
    kind: 'gift_exact',
    gift_id: 5,
    gift_name: null,
  });
  assert.equal(r.pickerTab({ kind: 'gift_threshold' }), 'gift');
  assert.equal(r.pickerTab({ kind: 'comment_command' }), 'chat');
});

test('test answers: the queue words, " · " before a message, success only when ok', () => {
  assert.deepEqual(r.testAnswer('Sauter', { ok: true, status: 'queued', message: '' }), {
    text: 'Sauter : En file',
    level: 'success',
  });
  assert.deepEqual(r.testAnswer('Sauter', { ok: false, status: 'not_ready', message: 'Jeu fermé' }), {
    text: 'Sauter : Pas prêt · Jeu fermé',
    level: 'error',
  });
  assert.deepEqual(r.testAnswer('Sauter', { ok: true, status: 'autre' }), { text: 'Sauter : autre', level: 'success' });
  assert.deepEqual(r.testAnswer('Sauter', null), { text: 'Sauter : ', level: 'error' });
  assert.deepEqual(r.testParams({ n: 2, deep: { x: [1] } }), { n: 2, deep: { x: [1] } });
  for (const odd of [[1, 2], 'texte', 3, null, undefined]) assert.equal(r.testParams(odd), null);
  assert.deepEqual([0, 1, 2].map(r.actionCountText), ['Aucune action', '1 action', '2 actions']);
});
