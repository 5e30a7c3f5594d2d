// The scenes list's decisions, under node: names, search and filter, the sort cycle and order,
// dates, moves and id checks of a reorder, the games a new scene can use, the deletion question.
import { test } from 'node:test';
import assert from 'node:assert/strict';

globalThis.window ??= globalThis;
const r = await import('../pages/presets/rules.js');

test('scene names: Unicode white space trimmed, 1 to 60 code points', () => {
  const cases = [
    [' Ma scène ', { name: 'Ma scène' }],
    ['\u0085\u3000Ma scène\u00a0\u2029', { name: 'Ma scène' }],
    // The byte-order mark is not white space: it stays and counts.
    ['\ufeff', { name: '\ufeff' }],
    ['😀'.repeat(60), { name: '😀'.repeat(60) }],
    ['😀'.repeat(61), { error: r.SCENE_NAME_RANGE }],
    ['a'.repeat(61), { error: r.SCENE_NAME_RANGE }],
    [' \t\n\u0085 ', { error: r.SCENE_NAME_RANGE }],
    [null, { error: r.SCENE_NAME_RANGE }],
  ];
  for (const [text, want] of cases) assert.deepEqual(r.checkSceneName(text), want, JSON.stringify(text));
  assert.equal(r.SCENE_NAME_RANGE, 'Le nom de la scène doit contenir de 1 à 60 caractères.');
  assert.deepEqual(r.checkGameName('  '), { error: 'Indiquez le nom du jeu.' });
  assert.deepEqual(r.checkGameName('é'.repeat(61)), { error: 'Nom du jeu trop long (60 caractères max).' });
  assert.deepEqual(r.checkGameName(' 🎮'.repeat(30)), { name: ' 🎮'.repeat(30).trim() });
  assert.equal(r.defaultSceneName(2), 'Scène 3');
});

const label = (id) => ({ g1: 'Forêt Noire', g2: 'Course' })[id] || id;
const S = [
  { id: 'a', name: 'Scène 10', game: 'g1', created_at_ms: 300 },
  { id: 'b', name: 'scène 9', game: 'g2', created_at_ms: 100 },
  { id: 'c', name: 'Éclair', game: 'g2' },
  { id: 'd', name: 'alpha', game: 'g1', created_at_ms: -5 },
];
const ids = (list) => list.map((s) => s.id);

test('filtering: the game filter, then the folded query in the name or the game label', () => {
  const cases = [
    [{ query: '', game: null }, ['a', 'b', 'c', 'd']],
    [{ query: '   ', game: null }, ['a', 'b', 'c', 'd']],
    [{ query: 'SCENE', game: null }, ['a', 'b']],
    [{ query: 'eclair', game: null }, ['c']],
    [{ query: 'foret', game: null }, ['a', 'd']],
    [{ query: 'foret', game: 'g2' }, []],
    [{ query: '', game: 'g2' }, ['b', 'c']],
    [{ query: ' course ', game: 'g2' }, ['b', 'c']],
  ];
  for (const [state, want] of cases)
    assert.deepEqual(ids(r.filterScenes(S, state, label)), want, JSON.stringify(state));
  assert.equal(r.ownOrder({ query: ' ', sort: null, game: null }), true);
  for (const other of [{ query: 'x' }, { sort: { key: 'name', dir: 'asc' } }, { game: 'g1' }]) {
    assert.equal(r.ownOrder({ query: '', sort: null, game: null, ...other }), false, JSON.stringify(other));
  }
});

test('sorting: the cycle, the looks, names by a French collator, dates with missing as 0', () => {
  let sort = null;
  const seen = [];
  for (let i = 0; i < 4; i++) {
    sort = r.nextSort(sort, 'name');
    seen.push(sort && sort.dir);
  }
  assert.deepEqual(seen, ['asc', 'desc', null, 'asc']);
  assert.deepEqual(r.nextSort({ key: 'name', dir: 'desc' }, 'date'), { key: 'date', dir: 'asc' });
  assert.deepEqual(r.sortLook(null, 'name'), { title: 'Trier', icon: 'fa-sort', aria: 'none' });
  assert.deepEqual(r.sortLook({ key: 'date', dir: 'asc' }, 'name'), { title: 'Trier', icon: 'fa-sort', aria: 'none' });
  assert.equal(r.sortLook({ key: 'name', dir: 'desc' }, 'name').aria, 'descending');
  assert.deepEqual(ids(r.sortScenes(S, { key: 'name', dir: 'asc' })), ['d', 'c', 'b', 'a']);
  assert.deepEqual(ids(r.sortScenes(S, { key: 'name', dir: 'desc' })), ['a', 'b', 'c', 'd']);
  assert.deepEqual(ids(r.sortScenes(S, { key: 'date', dir: 'asc' })), ['d', 'c', 'b', 'a']);
  assert.deepEqual(ids(r.sortScenes(S, null)), ['a', 'b', 'c', 'd']);
  // The list itself is never reordered.
  assert.deepEqual(ids(S), ['a', 'b', 'c', 'd']);
});

test('dates: day, short month and year in French; "—" without a positive time', () => {
  assert.equal(r.createdText(Date.UTC(2026, 0, 5, 12)), '05 janv. 2026');
  for (const bad of [0, -1, null, undefined, '1700000000000', NaN]) assert.equal(r.createdText(bad), '—', String(bad));
});

test('moves and id checks of a reorder', () => {
  assert.deepEqual(r.moveId(['a', 'b', 'c'], 'a', 1), ['b', 'a', 'c']);
  assert.deepEqual(r.moveId(['a', 'b', 'c'], 'c', -1), ['a', 'c', 'b']);
  assert.equal(r.moveId(['a', 'b', 'c'], 'a', -1), null);
  assert.equal(r.moveId(['a', 'b', 'c'], 'c', 1), null);
  assert.equal(r.moveId(['a', 'b'], 'x', 1), null);
  const scenes = [{ id: 'a' }, { id: 'b' }];
  assert.equal(r.sameIds(['b', 'a'], scenes), true);
  assert.equal(r.sameIds(['a', 'a'], scenes), false);
  assert.equal(r.sameIds(['a'], scenes), false);
  assert.equal(r.sameIds(['a', 'c'], scenes), false);
  assert.deepEqual(ids(r.scenesOf({ presets: [{ id: 'a' }, null, { id: 3 }, 'x'] })), ['a']);
  assert.deepEqual(r.scenesOf({ presets: 'x' }), []);
});

test('the games of the new-scene dialog and its first choice', () => {
  const list = [
    { game: 'custom-2', label: 'Perso' },
    { game: 'overlay', label: 'Overlay' },
    { game: 'minecraft', label: 'Minecraft' },
    { game: 'course', label: 'Pemblor - Course' },
    null,
    { game: '', label: 'vide' },
  ];
  const groups = r.sceneGameGroups(list);
  assert.deepEqual(groups, [
    { label: 'Jeux moddés', games: [{ id: 'course', label: 'Course' }] },
    { label: 'Minecraft', games: [{ id: 'minecraft', label: 'Minecraft' }] },
    { label: 'Jeux personnalisés', games: [{ id: 'custom-2', label: 'Perso' }] },
  ]);
  assert.equal(r.initialGame(groups, 'custom-2'), 'custom-2');
  assert.equal(r.initialGame(groups, 'inconnu'), 'course');
  assert.equal(r.initialGame(groups, null), 'course');
  assert.equal(r.initialGame([], 'course'), r.OTHER_GAME);
  assert.deepEqual(
    r.sceneGameGroups([{ game: 'custom-1', label: 'P' }]).map((g) => g.label),
    ['Jeux personnalisés'],
  );
});

test('the deletion question', () => {
  assert.deepEqual(r.deleteQuestion({ name: 'A', rules: [] }, false), ['Supprimer « A » et son contenu ?']);
  assert.deepEqual(r.deleteQuestion({ name: 'A', rules: [1] }, false), ['Supprimer « A » et ses 1 déclencheur ?']);
  assert.deepEqual(r.deleteQuestion({ name: 'A', rules: [1, 2] }, true), [
    'Supprimer « A » et ses 2 déclencheurs ?',
    "C'est la scène active : plus aucune scène ne sera active.",
  ]);
});
