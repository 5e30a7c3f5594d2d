// The dock profiles as the dock page and the Dock page read them: designs, themes and the rules
// that bring a profile within bounds (the back end's rules, with its one default).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  DESIGNS,
  THEMES,
  cleanName,
  defaultProfile,
  designProfile,
  moveToDesign,
  normalizeProfile,
  profileFromOldDock,
  sameSettings,
  statsFromIds,
  withTheme,
} from '../../overlay-pages/shared/dock-profile.js';

const at = (profile, path) => path.split('.').reduce((v, k) => v[k], profile);

test('normalising brings every field within bounds, with the one default whatever the design', () => {
  const cases = [
    [{ look: { accent: ' \u3000#ABCdef\n' } }, 'look.accent', '#abcdef'],
    [{ look: { accent: '#abc' } }, 'look.accent', '#e5b94d'],
    [{ look: { nick: '   ' } }, 'look.nick', ''],
    [{ design: 'Focus' }, 'design', 'modern'],
    [{ design: 'focus', look: {} }, 'look.radius', 8],
    [{ look: { bgAngle: 400, radius: 255 } }, 'look.radius', 20],
    [{ layout: { split: 0.456 } }, 'layout.split', 0.46],
    [{ layout: { split: 0.1 } }, 'layout.split', 0.15],
    [{ look: { font: 12.74 } }, 'look.font', 12.5],
    [{ look: { font: 12.75 } }, 'look.font', 13],
    [{ stats: { earnRate: 0.0123456 } }, 'stats.earnRate', 0.0123],
    [{ stats: { earnRate: 0 } }, 'stats.earnRate', 0.001],
    [{ board: { top: 4 } }, 'board.top', 3],
    [{ board: { top: 10 } }, 'board.top', 10],
    [{ gifts: { bigAt: 0 } }, 'gifts.bigAt', 1],
    [{ layout: { gifts: false, chat: false } }, 'layout.gifts', true],
    [{ layout: { order: ['chat', 'chat', 'salon', 'gifts'] } }, 'layout.order', ['chat', 'gifts', 'stats', 'board']],
    [
      {
        stats: {
          items: [
            { id: 'earn', on: false },
            { id: 'earn', on: true },
          ],
        },
      },
      'stats.items',
      [
        { id: 'earn', on: false },
        { id: 'diamonds', on: false },
        { id: 'viewers', on: false },
        { id: 'follows', on: false },
        { id: 'likes', on: false },
        { id: 'gifts', on: false },
        { id: 'shares', on: false },
        { id: 'messages', on: false },
      ],
    ],
    [{ name: '  Mon   <b>beau</b>\t dock ' }, 'name', 'Mon <b>beau</b> dock'],
    [{ name: '\u0001 \u009f' }, 'name', 'Mon dock'],
    [{ name: 'é'.repeat(45) }, 'name', 'é'.repeat(40)],
    [{ id: 'p-1F3A9C07' }, 'id', ''],
    [{ id: 'p-1f3a9c07' }, 'id', 'p-1f3a9c07'],
  ];
  for (const [raw, path, expected] of cases)
    assert.deepEqual(at(normalizeProfile(raw), path), expected, `${JSON.stringify(raw)} ${path}`);
  assert.deepEqual(normalizeProfile({}), defaultProfile());
  assert.deepEqual(normalizeProfile(null), defaultProfile());
  const full = designProfile('focus', { name: 'x' });
  assert.deepEqual(
    normalizeProfile(JSON.parse(JSON.stringify(full))),
    full,
    'a design profile is already within bounds',
  );
});

test('each design gives a new profile its own defaults and its name', () => {
  const cases = [
    ['modern', 'Trovalen Modern', {}],
    [
      'compact',
      'Compact',
      {
        'look.radius': 4,
        'look.borderW': 0,
        'look.font': 12.5,
        'gifts.name': false,
        'gifts.density': 'serre',
        'fx.size': 85,
        'stats.view': 'ligne',
      },
    ],
    ['studio', 'Studio', { 'layout.board': true, 'layout.split': 0.42, 'look.radius': 6 }],
    ['minimal', 'Minimal', { 'layout.stats': false, 'chat.likes': false, 'chat.share': false, 'look.font': 13.5 }],
    [
      'focus',
      'Focus Cadeaux',
      {
        'layout.split': 0.72,
        'layout.events': false,
        'gifts.img': 48,
        'gifts.bigAt': 500,
        'fx.min': 199,
        'fx.position': 'cadeaux',
      },
    ],
  ];
  assert.deepEqual(
    DESIGNS.map((d) => d.id),
    cases.map((c) => c[0]),
  );
  for (const [design, name, fields] of cases) {
    const profile = designProfile(design);
    assert.equal(profile.name, name);
    assert.equal(profile.design, design);
    for (const [path, value] of Object.entries(fields)) assert.deepEqual(at(profile, path), value, `${design} ${path}`);
  }
  assert.deepEqual(
    designProfile('compact')
      .stats.items.filter((i) => i.on)
      .map((i) => i.id),
    ['diamonds', 'viewers', 'likes'],
  );
  assert.deepEqual(
    designProfile('focus').stats.items.slice(0, 3),
    statsFromIds(['diamonds', 'gifts', 'earn']).slice(0, 3),
  );
});

test('moving to another design keeps the colours, the id and the name; a theme sets eight colours', () => {
  const start = withTheme(
    designProfile('modern', { id: 'p-00000001', name: 'À moi' }),
    THEMES.find((t) => t.id === 'bleu'),
  );
  start.look.nick = '#123456';
  start.look.bg = 'degrade';
  start.look.bgAngle = 90;
  start.look.radius = 2;
  const moved = moveToDesign(start, 'focus');
  assert.equal(moved.design, 'focus');
  assert.equal(moved.id, 'p-00000001');
  assert.equal(moved.name, 'À moi');
  for (const key of ['accent', 'accent2', 'text', 'border', 'nick', 'value', 'counter', 'bg', 'bg1', 'bg2', 'bgAngle'])
    assert.equal(moved.look[key], start.look[key], key);
  assert.equal(moved.look.radius, 10);
  assert.equal(start.look.accent, '#4f9dff');
  assert.ok(sameSettings({ ...start, name: 'autre', id: '' }, start));
  assert.ok(!sameSettings(moved, start));
});

test('the settings an older dock copied make a profile; any other text is refused', () => {
  const old = (settings) => JSON.stringify({ kind: 'trovalen-dock-v1', settings });
  assert.equal(profileFromOldDock('pas du JSON'), null);
  assert.equal(profileFromOldDock(JSON.stringify({ kind: 'trovalen-dock-v2', settings: {} })), null);
  const studio = profileFromOldDock(old({}));
  assert.equal(studio.design, 'studio');
  assert.equal(studio.name, 'Mon ancien dock');
  assert.equal(studio.layout.split, 0.4);
  assert.equal(studio.layout.board, true);
  assert.equal(studio.stats.view, 'ligne');
  const tableau = profileFromOldDock(
    old({
      style: 'tableau',
      layout: 'onglets',
      chatShow: { follow: false, share: false, likes: false, joins: false },
      earn: false,
      earnRate: 0.01,
      bigAt: 0,
      fxMin: 500,
      fxSound: true,
      fxVolume: 200,
    }),
  );
  assert.equal(tableau.design, 'modern');
  assert.equal(tableau.stats.view, 'tuiles');
  assert.equal(tableau.layout.events, false);
  assert.equal(tableau.layout.board, false);
  assert.equal(tableau.stats.items.find((i) => i.id === 'earn').on, false);
  assert.equal(tableau.stats.earnRate, 0.01);
  assert.deepEqual([tableau.gifts.bigAt, tableau.fx.min, tableau.fx.sound, tableau.fx.volume], [1, 500, true, 100]);
});

test('names are cleaned as the back end stores them', () => {
  assert.equal(cleanName('a'.repeat(39) + '  b'), 'a'.repeat(39) + ' ');
  assert.equal(cleanName(''), 'Mon dock');
  assert.equal(cleanName('\u00a0x\u2028y\u3000'), 'x y');
  assert.equal(cleanName('<img src=x>\u0007 & <3'), '<img src=x> & <3');
});
