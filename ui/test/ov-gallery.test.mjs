// The look galleries' design kit and model: every number a picker offers maps to its own row of
// parameters with the numbering the pickers fix (keys, categories, finishes, animation families),
// numbers out of range are refused or fall back as the pickers do, and pick messages carry only
// offered numbers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  ANIM_FAMILIES,
  FAMILIES,
  PATTERNS,
  SHAPES,
  designLook,
  designRow,
  drawnSignature,
  familyRows,
  hslHex,
  tileLook,
} from '../../overlay-pages/shared/design-kit.js';
import {
  GALLERIES,
  categories,
  offeredRow,
  offeredRows,
  pickMessage,
  pickedNumber,
  readQuery,
  sample,
  shownRows,
  snapshotDesign,
  storedChoice,
} from '../../overlay-pages/shared/gallery-model.js';
import { FONTS } from '../../overlay-pages/shared/ov-styles.js';

const COUNTS = { catalogue: 300, topgift: 120, idcard: 120, goal: 53, timer: 72 };

test('every number of every family has one complete row, and no two rows of a family draw alike', () => {
  const colour = /^#[0-9a-f]{6}$/;
  for (const [family, count] of Object.entries(COUNTS)) {
    const rows = familyRows(family);
    assert.equal(rows.length, count, family);
    const signatures = new Set();
    const names = new Set();
    for (const [i, row] of rows.entries()) {
      const where = `${family} ${i + 1}`;
      assert.equal(row.n, i + 1, where);
      assert.ok(typeof row.name === 'string' && row.name.length > 0, where);
      assert.ok(
        SHAPES.includes(row.shape) && PATTERNS.includes(row.pattern) && ANIM_FAMILIES.includes(row.anim),
        where,
      );
      assert.ok(['graphique', 'relief', '3d'].includes(row.finish), where);
      assert.ok(FONTS[row.font], `${where}: font ${row.font}`);
      for (const c of ['accent', 'text', 'secondary', 'card']) assert.match(row.palette[c], colour, `${where} ${c}`);
      signatures.add(drawnSignature(row));
      names.add(`${row.cat} ${row.name}`);
    }
    assert.equal(signatures.size, count, `${family}: two designs draw alike`);
    assert.equal(names.size, count, `${family}: a name is missing or repeated within a category`);
    // The categories tile the numbers without gap or overlap.
    const covered = FAMILIES[family].categories
      .flatMap((c) => Array.from({ length: c.to - c.from + 1 }, (_, k) => c.from + k))
      .sort((a, b) => a - b);
    assert.deepEqual(
      covered,
      Array.from({ length: count }, (_, k) => k + 1),
      family,
    );
    for (const c of FAMILIES[family].categories) assert.equal(c.names.length, c.to - c.from + 1, `${family} ${c.id}`);
  }
});

test('the numbering follows the pickers: keys, categories, slots, finishes and animation families', () => {
  const cases = [
    // family, number, key, category, slot, finish, animation, name
    ['catalogue', 1, 'P01', 'premium', 1, 'graphique', 'sheen', 'Black Tie'],
    ['catalogue', 9, 'P09', 'premium', 9, 'relief', 'sheen', 'Champagne Bevel'],
    ['catalogue', 30, 'P30', 'premium', 30, '3d', 'sheen', 'Velvet Case'],
    ['catalogue', 31, 'C01', 'cartoon', 1, 'graphique', 'bounce', 'Sticker Sheet'],
    ['catalogue', 82, 'B22', 'comics', 22, '3d', 'impact', 'Block Type'],
    ['catalogue', 128, 'N08', 'cyber', 8, 'graphique', 'light', 'Circuit Board'],
    ['catalogue', 140, 'N20', 'cyber', 20, 'relief', 'light', 'Ice Circuit'],
    ['catalogue', 300, 'R30', 'retro', 30, '3d', 'arcade', 'Hi-Fi Rack'],
    ['topgift', 2, 'P02', 'premium', 2, 'relief', 'sheen', 'Black Diamond'],
    ['topgift', 3, 'P03', 'premium', 3, '3d', 'sheen', 'Golden Vault'],
    ['topgift', 16, 'C01', 'cartoon', 1, 'graphique', 'bounce', 'Bubble Trophy'],
    ['topgift', 120, 'F15', 'fantasy', 15, '3d', 'magic', 'Legendary Treasure'],
    ['topgift', 106, 'F01', 'fantasy', 1, 'graphique', 'magic', 'Dragon Crown'],
    ['idcard', 1, 'C01', 'cartoon', 1, 'graphique', 'bounce', 'Bubble Pop'],
    ['idcard', 41, 'P01', 'premium', 1, 'graphique', 'sheen', 'Royal Gold'],
    ['idcard', 120, 'N20', 'cyber', 20, '3d', 'light', 'Future Elite'],
    ['goal', 1, '1', 'classiques', 1, 'graphique', 'arcade', "Ticket d'or"],
    ['goal', 14, '14', 'cartoon', 1, 'graphique', 'bounce', 'Cartoon Rebond'],
    ['goal', 47, '47', 'autres', 2, 'relief', 'magic', 'Bandeau'],
    ['goal', 53, '53', 'autres', 8, 'relief', 'magic', 'Océan'],
    ['timer', 12, '12', 'classiques', 12, '3d', 'arcade', 'Marbre & or'],
    ['timer', 43, '43', 'tactique', 1, 'graphique', 'reveal', 'Tactical Red'],
    ['timer', 72, '72', 'autres', 20, 'relief', 'magic', 'Pearl'],
  ];
  for (const [family, n, key, cat, slot, finish, anim, name] of cases) {
    const row = designRow(family, n);
    assert.deepEqual(
      [row.key, row.cat, row.slot, row.finish, row.anim, row.name],
      [key, cat, slot, finish, anim, name],
      `${family} ${n}`,
    );
  }
  // Goals 1 to 13 are bars, 47 a band, the others cards; timers 1 to 12 clocks, the others bands.
  assert.deepEqual(
    [1, 13, 14, 46, 47, 48].map((n) => designRow('goal', n).layout),
    ['bar', 'bar', 'card', 'card', 'band', 'card'],
  );
  assert.deepEqual(
    [1, 12, 13, 72].map((n) => designRow('timer', n).layout),
    ['clock', 'clock', 'band', 'band'],
  );
  // The top-gift finishes listed by key: 32 in relief, 24 in 3D.
  const finishes = familyRows('topgift').map((r) => r.finish);
  assert.deepEqual(
    [finishes.filter((f) => f === 'relief').length, finishes.filter((f) => f === '3d').length],
    [32, 24],
  );
});

test('numbers outside a family give no row; each gallery offers what its picker offers', () => {
  for (const [family, count] of Object.entries(COUNTS)) {
    for (const n of [0, -1, count + 1, 1.5, '1', NaN, null, undefined])
      assert.equal(designRow(family, n), null, `${family} ${String(n)}`);
  }
  assert.equal(designRow('wheel', 1), null);
  const offered = { alert: 299, chat: 300, events: 300, lb: 300, topgift: 120, idcard: 120, goal: 53, timer: 72 };
  for (const [gallery, count] of Object.entries(offered)) assert.equal(offeredRows(gallery).length, count, gallery);
  assert.equal(offeredRow('alert', 82), null);
  assert.equal(offeredRow('chat', 82).key, 'B22');
  assert.deepEqual(offeredRows('nope'), []);
  // Stored values: offered kept; timers turn the rest into 1, the other pickers into 0.
  const stored = [
    ['alert', 82, 0],
    ['alert', 81, 81],
    ['alert', 0, 0],
    ['lb', 301, 0],
    ['chat', 300, 300],
    ['topgift', 121, 0],
    ['goal', 54, 0],
    ['goal', 53, 53],
    ['idcard', 121, 0],
    ['timer', 73, 1],
    ['timer', -4, 1],
    ['timer', 0, 0],
    ['timer', 72, 72],
  ];
  for (const [gallery, value, want] of stored) assert.equal(storedChoice(gallery, value), want, `${gallery} ${value}`);
});

test('a gallery shows its category, or every offered design that matches the search words', () => {
  assert.deepEqual(
    categories('goal').map((c) => c.id),
    ['cartoon', 'premium', 'epure', 'neon', 'autres', 'classiques'],
  );
  assert.deepEqual(
    categories('idcard').map((c) => c.id),
    ['cartoon', 'comics', 'premium', 'epure', 'manga', 'cyber'],
  );
  assert.equal(categories('lb').length, 10);
  assert.equal(categories('topgift').length, 8);

  const cases = [
    // gallery, query string, server category, category read, search read, type, numbers shown
    ['alert', '', 'comics', 'comics', '', 'gift', Array.from({ length: 30 }, (_, k) => 61 + k).filter((n) => n !== 82)],
    ['alert', '?t=follow&q=', 'retro', 'retro', '', 'follow', Array.from({ length: 30 }, (_, k) => 271 + k)],
    ['alert', '?t=bogus', 'nope', 'premium', '', 'gift', Array.from({ length: 30 }, (_, k) => 1 + k)],
    ['chat', '?q=  ÉMERALD  bezel ', 'premium', 'premium', 'ÉMERALD  bezel', 'gift', [20]],
    ['events', '?q=b22', 'premium', 'premium', 'b22', 'gift', [82]],
    ['alert', '?q=b22', 'premium', 'premium', 'b22', 'gift', []],
    ['lb', '?q=3d%20cyber', 'premium', 'premium', '3d cyber', 'gift', Array.from({ length: 10 }, (_, k) => 141 + k)],
    // Galleries without a search ignore it; the timer shows its classic looks by range.
    ['timer', '?q=zzz', 'classiques', 'classiques', '', 'gift', Array.from({ length: 12 }, (_, k) => 1 + k)],
    ['goal', '', 'autres', 'autres', '', 'gift', [46, 47, 48, 49, 50, 51, 52, 53]],
  ];
  for (const [gallery, search, serverCat, cat, q, type, numbers] of cases) {
    const query = readQuery(gallery, search, serverCat);
    assert.deepEqual(query, { cat, q, type }, `${gallery} ${search}`);
    assert.deepEqual(
      shownRows(gallery, query).map((r) => r.n),
      numbers,
      `${gallery} ${search}`,
    );
  }
  assert.equal(readQuery('chat', `?q=${'x'.repeat(80)}`, 'premium').q.length, 60);
  assert.deepEqual(sample('alert', designRow('catalogue', 1), 'share').lines, ['a partagé le live']);
});

test('pick messages carry only offered numbers, in the field of their gallery', () => {
  assert.deepEqual(pickMessage('alert', 5), { ns: 'trovalen-alert-designs', v: 1, type: 'pick', design: 5 });
  assert.deepEqual(pickMessage('timer', 72), { ns: 'trovalen-timer-looks', v: 1, type: 'pick', look: 72 });
  assert.deepEqual(pickMessage('goal', 1), { ns: 'trovalen-goal-looks', v: 1, type: 'pick', look: 1 });
  for (const [gallery, n] of [
    ['alert', 82],
    ['lb', 301],
    ['topgift', 0],
    ['goal', 54],
    ['idcard', 2.5],
  ])
    assert.equal(pickMessage(gallery, n), null, `${gallery} ${n}`);

  const ok = { ns: 'trovalen-lb-designs', v: 1, type: 'pick', design: 300 };
  assert.equal(pickedNumber('lb', ok), 300);
  const refused = [
    { ...ok, ns: 'trovalen-chat-designs' },
    { ...ok, v: 2 },
    { ...ok, type: 'choose' },
    { ...ok, design: 301 },
    { ...ok, design: '12' },
    { ns: ok.ns, v: 1, type: 'pick', look: 3 },
    null,
    'pick',
    [],
  ];
  for (const data of refused) assert.equal(pickedNumber('lb', data), null, JSON.stringify(data));
  // Every gallery's messages round-trip for every offered number.
  for (const gallery of Object.keys(GALLERIES)) {
    for (const row of offeredRows(gallery)) assert.equal(pickedNumber(gallery, pickMessage(gallery, row.n)), row.n);
  }
});

test('a design look is made of the row’s own values only', () => {
  const row = designRow('catalogue', 82);
  const look = designLook(row);
  assert.equal(tileLook, designLook);
  assert.equal(look.key, 'catalogue:82');
  assert.deepEqual(look.classes, [
    'dk',
    'dk-shape-pill',
    `dk-pat-${row.pattern}`,
    'dk-fin-3d',
    'dk-anim-impact',
    'dk-lay-card',
  ]);
  assert.equal(look.vars['--dk-accent'], row.palette.accent);
  assert.deepEqual(
    [hslHex(0, 100, 50), hslHex(120, 100, 25), hslHex(240, 0, 100), hslHex(-120, 100, 50)],
    ['#ff0000', '#008000', '#ffffff', '#0000ff'],
  );
});

test('an overlay page draws the design its settings name, per kind, or the style tab’s', () => {
  const board = (metric) => ({ metric, titre: '', rows: [] });
  const cases = [
    // snapshot, family and number drawn (null: the style tab's design)
    [{ kind: 'alerts', alert_design: 61 }, ['catalogue', 61]],
    [{ kind: 'alerts', alert_design: 82 }, null],
    [{ kind: 'alerts' }, null],
    [{ kind: 'chat', chat_design: 82 }, ['catalogue', 82]],
    [{ kind: 'chat', chat_design: 301 }, null],
    [{ kind: 'events', events_design: 300, layout: 'list' }, ['catalogue', 300]],
    [{ kind: 'events', events_design: 300, layout: 'ticker' }, null],
    [{ kind: 'id_card', card_design: 120 }, ['idcard', 120]],
    [{ kind: 'id_card', card_design: 0 }, null],
    [{ kind: 'goal_bar', look: 47 }, ['goal', 47]],
    [{ kind: 'goal_bar', look: 54 }, null],
    [{ kind: 'timer', look: 72 }, ['timer', 72]],
    [{ kind: 'timer', look: 0 }, null],
    [{ kind: 'timer', look: '3' }, null],
    [{ kind: 'leaderboard', boards: [board('diamonds')], lb_design: 150, top_design: 7 }, ['catalogue', 150]],
    [{ kind: 'leaderboard', boards: [board('top_combo')], lb_design: 150, top_design: 7 }, ['topgift', 7]],
    [{ kind: 'leaderboard', boards: [board('likes')], top_design: 7 }, null],
    [{ kind: 'leaderboard', vue: 'piece', boards: [board('diamonds')], lb_design: 150 }, null],
    [{ kind: 'score', design: 3 }, null],
    [{ kind: 'wheel', look: 3 }, null],
    [null, null],
  ];
  for (const [snapshot, want] of cases) {
    const row = snapshotDesign(snapshot);
    assert.deepEqual(row && [row.family, row.n], want, JSON.stringify(snapshot));
  }
  // A leaderboard that alternates draws each board in the design of its kind.
  const two = { kind: 'leaderboard', boards: [board('diamonds'), board('top_gift')], lb_design: 150, top_design: 7 };
  assert.deepEqual(
    [snapshotDesign(two, 'diamonds').key, snapshotDesign(two, 'top_gift').key, snapshotDesign(two, 'nope')],
    ['N30', 'P07', null],
  );
});
