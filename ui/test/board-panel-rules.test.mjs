// The rules of the board panel and of the board page: the page ids and addresses of a board, the
// pause before a save, a card's text as typed, the styles, a row's icon, and the two columns of
// the board page (fixed sides first, the others to the shorter column, each column by rank).
import { test } from 'node:test';
import assert from 'node:assert/strict';

globalThis.window ??= globalThis;
const r = await import('../components/board-panel/board-rules.js');
const m = await import('../../overlay-pages/scene/board-model.js');

test('page ids only for 8 lower-case hexadecimal digits, and the fitted preview', () => {
  assert.equal(r.boardPageId(false, '0a1b2c3d'), 'scene-0a1b2c3d');
  assert.equal(r.boardPageId(true, '0000000a'), 'legende-0000000a');
  for (const bad of ['0A1B2C3D', '0a1b2c3', '../x', '', null]) assert.equal(r.boardPageId(false, bad), null);
  const status = { base_url: 'http://127.0.0.1:9/k/x/', link_base_url: 'http://zeza.local:9/k/x', error: null };
  assert.deepEqual(r.boardLinks(status, 'scene-0a1b2c3d'), {
    link: 'http://zeza.local:9/k/x/o/w/scene-0a1b2c3d',
    preview: 'http://127.0.0.1:9/k/x/o/w/scene-0a1b2c3d?apercu=1&fit=1',
  });
  assert.equal(
    r.boardLinks(status, 'scene-0a1b2c3d', true).preview,
    'http://127.0.0.1:9/k/x/o/w/scene-0a1b2c3d?apercu=1',
  );
  assert.deepEqual(r.boardLinks({ error: 'arrêté' }, 'scene-0a1b2c3d'), { link: null, preview: null });
  assert.deepEqual(r.boardLinks(status, null), { link: null, preview: null });
});

test('the pause before a save: at most 40 ms, within 100 ms of the first change, never negative', () => {
  for (const [first, now, delay] of [
    [0, 0, 40],
    [0, 30, 40],
    [0, 70, 30],
    [0, 100, 0],
    [0, 250, 0],
  ]) {
    assert.equal(r.saveDelay(first, now), delay, `${now - first} ms after`);
  }
});

test('a card text keeps three lines and 80 characters, without carriage returns', () => {
  assert.equal(r.cardText('a\r\nb\nc\nd\ne'), 'a\nb\nc');
  assert.equal([...r.cardText('é'.repeat(100))].length, 80);
  assert.equal(r.cardText(null), '');
  assert.equal(r.clampNumber('50', 120, 900, 0), 120);
  assert.equal(r.clampNumber('x', 1, 12, 1), 1);
});

test('the styles, each once, the stored default among them', () => {
  const ids = r.STYLE_GROUPS.flatMap(([, styles]) => styles.map(([id]) => id));
  assert.equal(new Set(ids).size, ids.length);
  assert.ok(ids.includes('cartes-arrondies'));
  assert.deepEqual(
    r.STYLE_GROUPS.map(([group]) => group),
    ['Écran', 'Simples', 'Cartes', 'Effets', 'Premium', 'Cartoon', 'BD', 'Fantasy', 'Carrés', 'Ferme / Rétro'],
  );
});

test('the two columns: two fixed left and three automatic give right, right, then left', () => {
  const card = (rule, side = 'auto', pos = 0) => ({ rule, side, pos });
  const { left, right } = m.columns([card('a', 'gauche', 1), card('b', 'gauche', 0), card('c'), card('d'), card('e')]);
  assert.deepEqual(
    left.map((c) => c.rule),
    ['b', 'e', 'a'],
  );
  assert.deepEqual(
    right.map((c) => c.rule),
    ['c', 'd'],
  );
  const model = m.boardModel({
    settings: { text_color: 'red', gift_size: 9999, layout: 'x' },
    items: [{ rule: 'r', custom: 'http://x/y' }],
  });
  assert.equal(model.settings.textColor, '#ffffff');
  assert.equal(model.settings.giftSize, 300);
  assert.equal(model.settings.layout, 'carre');
  assert.equal(model.cards[0].custom, null, 'only the overlay server gives case pictures');
  assert.equal(m.boardModel({ items: 'x' }), null);
});

test('the board page draws the styles the panel offers, and any other as the default', () => {
  const offered = r.STYLE_GROUPS.flatMap(([, styles]) => styles.map(([id]) => id));
  assert.deepEqual([...m.STYLES].sort(), [...offered].sort());
  for (const style of offered) assert.equal(m.boardSettings({ style }).style, style);
  for (const style of ['zzz', 'NEON', '', 5, null, 'neon ', '../neon'])
    assert.equal(m.boardSettings({ style }).style, 'cartes-arrondies', String(style));
  for (const style of m.OUTLINED_STYLES) assert.ok(m.STYLES.includes(style), style);
});

test('the panel columns: shown rows share out, hidden and inside rows keep their side, moves rerank a column', () => {
  const rows = ['a', 'b', 'c', 'd', 'e'].map((rule) => ({ rule }));
  rows[3].inside = true;
  const items = { a: { side: 'droite', pos: 5 }, c: { hidden: true }, e: { side: 'droite', pos: 1 } };
  let cols = r.rowColumns(rows, items);
  // Two fixed right: b goes left; c (hidden) and d (inside) take the left.
  assert.deepEqual(cols.gauche, ['b', 'c', 'd']);
  assert.deepEqual(cols.droite, ['e', 'a']);
  r.chooseSide(rows, items, 'b', 'droite');
  assert.deepEqual([items.b.side, items.b.pos], ['droite', 2]);
  assert.equal(r.moveInColumn(rows, items, 'e', -1), false, 'nothing above the first');
  assert.equal(r.moveInColumn(rows, items, 'a', 1), false, 'nothing below the last');
  assert.equal(r.moveInColumn(rows, items, 'b', -1), true);
  cols = r.rowColumns(rows, items);
  assert.deepEqual(cols.droite, ['b', 'e', 'a']);
  assert.deepEqual([items.b.pos, items.e.pos, items.a.pos], [0, 1, 2]);
  r.chooseSide(rows, items, 'a', '');
  assert.deepEqual([items.a.side, items.a.pos], ['', 0]);
  const many = Array.from({ length: 1200 }, (_, i) => ({ rule: `r${i}` }));
  const crowded = Object.fromEntries(many.map((x) => [x.rule, { side: 'gauche' }]));
  r.chooseSide(many, crowded, 'new', 'gauche');
  assert.equal(crowded.new.pos, 999, 'the rank is kept under 1000');
});

test('a drag in the case editor: the dragged part, rounded and kept in 0–100, only for this case', () => {
  for (const [data, fields] of [
    [
      { type: 'sb-place', rule: 'r1', which: 'gift', x: 12.4, y: 87.6 },
      { gift_x: 12, gift_y: 88 },
    ],
    [
      { type: 'sb-place', rule: 'r1', x: 150, y: -3 },
      { gift_x: 100, gift_y: 0 },
    ],
    [
      { type: 'sb-place', rule: 'r1', which: 'text', x: 'a', y: null },
      { text_x: 50, text_y: 50 },
    ],
    [
      { type: 'sb-place', rule: 'r1', which: 'gift2', x: 30, y: Infinity },
      { gift2_x: 30, gift2_y: 50 },
    ],
    [{ type: 'sb-place', rule: 'r2', x: 1, y: 1 }, null],
    [{ type: 'sb-style', rule: 'r1', x: 1, y: 1 }, null],
    [null, null],
  ])
    assert.deepEqual(r.placeFields(data, 'r1'), fields, JSON.stringify(data));
});

test('the default gift size of a case: tiles span the text, a row picture makes the gift a logo', () => {
  for (const [settings, own, size] of [
    [{ layout: 'carre', gift_size: 64, text_size: 22, gift_pct: 50 }, false, 45],
    [{ layout: 'carre', gift_size: 40, text_size: 40, gift_pct: 50 }, false, 15],
    [{ layout: 'carre', gift_size: 100, text_size: 10, gift_pct: 50 }, false, 50],
    [{ layout: 'carre', gift_size: 64, text_size: 22 }, true, 27],
    [{ layout: 'ligne', gift_size: 64, text_size: 22, gift_pct: 90 }, false, 30],
    [{ layout: 'ligne', gift_size: 64, gift_pct: 20 }, true, 10],
    [{ layout: 'carre', gift_size: 0, text_size: 0 }, false, 100],
  ])
    assert.equal(r.giftScaleDefault(settings, own), size, JSON.stringify([settings, own]));
});

test('second-gift candidates: other rows, on, without their own second gift, not inside another case', () => {
  const rows = [
    { rule: 'a' },
    { rule: 'b' },
    { rule: 'c', disabled: true },
    { rule: 'd' },
    { rule: 'e', inside: 'd' },
    { rule: 'f', inside: 'a' },
  ];
  const items = { a: { gift2: 'f' }, d: { gift2: 'e' } };
  assert.deepEqual(
    r.secondGiftCandidates(rows, items, 'a').map((x) => x.rule),
    ['b', 'f'],
  );
  // The row that already shows `a` inside its case is no candidate for it, the current choice is.
  assert.deepEqual(
    r.secondGiftCandidates(rows, { ...items, b: { gift2: 'a' } }, 'a').map((x) => x.rule),
    ['f'],
  );
  assert.deepEqual(
    r.secondGiftCandidates(rows, items, 'b').map((x) => x.rule),
    [],
  );
});

test("the scene's WIN overlay: the win instance named by the board, none otherwise", () => {
  const list = [
    { id: 'w1', kind: 'win', name: 'WIN — Scène' },
    { id: 'w2', kind: 'timer', name: 'Minuteur' },
  ];
  assert.equal(r.winOverlay(list, 'w1').name, 'WIN — Scène');
  for (const [l, id] of [
    [list, 'w2'],
    [list, ''],
    [list, 'w9'],
    [null, 'w1'],
  ])
    assert.equal(r.winOverlay(l, id), null);
});

test('the board page reads each case placement as sent, absent ones staying absent and the others in range', () => {
  const item = (extra) => ({ rule: 'r', icon: 'gift', name: 'Rose', text: 'x', ...extra });
  for (const [extra, field, want] of [
    [{}, 'giftX', null],
    [{ gift_x: 0 }, 'giftX', 0],
    [{ gift_x: 250 }, 'giftX', 100],
    [{ gift_y: 37.6 }, 'giftY', 38],
    [{ gift_y: 'haut' }, 'giftY', null],
    [{ gift_scale: 5 }, 'giftScale', 10],
    [{ gift_scale: 40 }, 'giftScale', 40],
    [{ image_scale: 300 }, 'imageScale', 200],
    [{ image_scale: 150 }, 'imageScale', 150],
    [{ image_outline: ['#00ff00', 6] }, 'imageOutline', ['#00ff00', 6]],
    [{ image_outline: ['red', 40] }, 'imageOutline', ['#ffffff', 12]],
    [{ image_outline: '#00ff00' }, 'imageOutline', null],
    [{ text_pos: 'dessus' }, 'textPos', 'dessus'],
    [{ text_pos: 'Dessus' }, 'textPos', null],
    [{ text_x: 12, text_y: 88 }, 'textX', 12],
    [{ text_x: 12, text_y: 88 }, 'textY', 88],
    [
      { gift2: { rule: 'q', icon: 'like', name: 'Likes', image: null, x: 10, scale: 300 } },
      'gift2',
      { name: 'Likes', icon: 'like', image: null, x: 10, y: null, scale: 100 },
    ],
  ])
    assert.deepEqual(m.boardModel({ items: [item(extra)] }).cards[0][field], want, JSON.stringify(extra));
});

test('the board page reads the board look: sizes in range, words of their set, fonts of the catalogue only', () => {
  for (const [settings, field, want] of [
    [{}, 'giftPct', 50],
    [{ gift_pct: 95 }, 'giftPct', 90],
    [{ gift_pos: 'haut-gauche' }, 'giftPos', 'haut-gauche'],
    [{ gift_pos: 'haut gauche' }, 'giftPos', 'bas-droite'],
    [{ image_fit: 'contain' }, 'imageFit', 'contain'],
    [{ image_fit: 'fill' }, 'imageFit', 'cover'],
    [{ edge_px: 500 }, 'edgePx', 200],
    [{ col_w: 0 }, 'colW', 0],
    [{ col_w: 50 }, 'colW', 120],
    [{ col_w: 1000 }, 'colW', 900],
    [{ font: 'style' }, 'font', null],
    [{ font: 'zzz' }, 'font', null],
    [{ font: 'lobster' }, 'font', m.boardSettings({ font: 'lobster' }).font],
    [{ text_outline_px: 0 }, 'textOutlinePx', 1],
    [{ outline_px: 20 }, 'outlinePx', 10],
    [{ keep_frame: true }, 'keepFrame', true],
    [{ scroll: true }, 'scroll', true],
    [{ scroll: true, rotate: true }, 'scroll', false],
    [{ scroll_speed: 5 }, 'scrollSpeed', 10],
    [{}, 'scrollSpeed', 60],
    [{ rotate_s: 40 }, 'rotateS', 30],
    [{}, 'rotateS', 4],
  ])
    assert.deepEqual(m.boardSettings(settings)[field], want, JSON.stringify(settings));
  assert.match(m.boardSettings({ font: 'lobster' }).font, /^"Lobster"/);
  // The geometry the case editor's defaults are measured in.
  assert.deepEqual(m.boardGeometry(m.boardSettings({ layout: 'carre', gift_size: 64, text_size: 22 })), {
    tile: 128,
    span: 143,
    gift: 64,
  });
  assert.deepEqual(m.boardGeometry(m.boardSettings({ layout: 'ligne', gift_size: 100, gift_pct: 20 })), {
    tile: 200,
    span: 600,
    gift: 40,
  });
});

test("a row's icon: its trigger's, a bolt for any other, an inherited name included", () => {
  const cases = [
    ['gift', 'fa-gift'],
    ['gift_any', 'fa-gift'],
    ['coins', 'fa-coins'],
    ['like', 'fa-heart'],
    ['follow', 'fa-user-plus'],
    ['share', 'fa-share'],
    ['subscribe', 'fa-star'],
    ['command', 'fa-terminal'],
    ['autre', 'fa-bolt'],
    ['constructor', 'fa-bolt'],
    [undefined, 'fa-bolt'],
  ];
  for (const [kind, want] of cases) assert.equal(r.rowIcon(kind), want, String(kind));
});
