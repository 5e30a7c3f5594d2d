// The creations canvas editor's rules: the dirty comparison, clamping, the limited move of a
// selection, corner and side resizing with the proportions rule, the preview's answers, and the
// page-to-frame mapping, the pictures a paste carries, copies and their groups, the grid rows a
// draft carries, the zoom steps, snapping, the marquee, groups, alignment, the format switch and
// the crop, the scaling of a selection, the cells of an action grid with their overrides and a
// grid ungrouped into linked cases; the inspector's: looks and backgrounds switched, the
// proportions of a typed side, what rebuilds a case's sections, the background removal's pixels
// and the linked cases updated.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  aligned,
  clampElement,
  copiesOf,
  cropped,
  distributed,
  draftGrids,
  foreignPictures,
  frameMapping,
  gapMarkers,
  fullBox,
  grouped,
  limitedDelta,
  marqueeCatch,
  movedBackground,
  previewAnswer,
  resized,
  rulerTicks,
  sameCreation,
  scaledBox,
  scaledSelection,
  sizedBox,
  snappedMove,
  snappedResize,
  spacingSnap,
  storedZoom,
  switchedFormat,
  ungrouped,
  wheelPixels,
  wheelZoom,
  whatText,
  withGroups,
  withPictures,
  zoomedBackground,
  zoomStep,
} from '../pages/creations/editor-rules.js';
import {
  cellAt,
  cellEdited,
  cellText,
  gridBoxes,
  replacedByCases,
  ungroupedGrid,
  withCellHidden,
  withCellOverride,
  withoutCellOverrides,
} from '../pages/creations/grid-rules.js';
import {
  applyMask,
  blurHasBackground,
  caseKey,
  cropPercent,
  croppedSide,
  cutoutProgress,
  cutoutSize,
  linkedText,
  linkedUpdate,
  overWhite,
  pageLook,
  sizedElement,
  switchedLook,
  uncropped,
  withBackgroundKind,
  withFlip,
  withKeepRatio,
  withPageLook,
  withPictureRatio,
  withReplacedPicture,
} from '../pages/creations/inspector-rules.js';
import { listPlace, nextByLetter } from '../pages/creations/inspector-font.js';
import { movedInStack } from '../pages/creations/layers.js';

const caseEl = (extra = {}) => ({ id: 'a', kind: { type: 'case' }, x: 100, y: 100, w: 400, h: 200, ...extra });

test('dirty: keys in any order and updated_ms do not count', () => {
  assert.equal(
    sameCreation(
      { a: 1, b: { c: [1, { d: 2, e: 3 }] }, updated_ms: 1 },
      { b: { c: [1, { e: 3, d: 2 }] }, a: 1, updated_ms: 9 },
    ),
    true,
  );
  assert.equal(sameCreation({ a: [1, 2] }, { a: [2, 1] }), false);
  assert.equal(sameCreation({ a: 1 }, { a: 1, b: 0 }), false);
});

test('clamping keeps 40 px inside the page and sizes within 4 to 4000', () => {
  const cases = [
    [{ x: -1000, y: 5000, w: 100.4, h: 2 }, 'paysage', { x: -60, y: 1040, w: 100, h: 4 }],
    [{ x: 1900, y: -10, w: 5000, h: 100 }, 'paysage', { x: 1880, y: -10, w: 4000, h: 100 }],
    [{ x: 1070, y: 1900, w: 10, h: 10 }, 'portrait', { x: 1040, y: 1880, w: 10, h: 10 }],
  ];
  for (const [given, format, want] of cases) {
    const got = clampElement({ id: 'x', ...given }, format);
    assert.deepEqual({ x: got.x, y: got.y, w: got.w, h: got.h }, want, JSON.stringify(given));
  }
});

test('a move of several elements stops as soon as one of them reaches the limit', () => {
  const els = [caseEl({ x: 100 }), caseEl({ id: 'b', x: 1700, w: 100 })];
  assert.deepEqual(limitedDelta(els, 500, 0, 'paysage'), { dx: 180, dy: 0 });
  assert.deepEqual(limitedDelta(els, -1000, -2000, 'paysage'), { dx: -460, dy: -260 });
  assert.deepEqual(limitedDelta(els, 10.6, 0.4, 'paysage'), { dx: 11, dy: 0 });
  assert.deepEqual(limitedDelta([], 10, 10, 'paysage'), { dx: 0, dy: 0 });
});

test('resizing: corners keep a case proportions, Shift frees them, sides move one edge, west and north keep the opposite edge', () => {
  const cases = [
    ['se', 100, 0, false, caseEl(), { x: 100, y: 100, w: 500, h: 250 }],
    ['se', 100, 0, true, caseEl(), { x: 100, y: 100, w: 500, h: 200 }],
    ['e', 100, 300, false, caseEl(), { x: 100, y: 100, w: 500, h: 200 }],
    ['nw', 100, 0, false, caseEl(), { x: 200, y: 150, w: 300, h: 150 }],
    ['se', 100, 0, false, caseEl({ kind: { type: 'text' } }), { x: 100, y: 100, w: 500, h: 200 }],
    ['se', 100, 0, true, caseEl({ kind: { type: 'text' } }), { x: 100, y: 100, w: 500, h: 250 }],
    ['se', 100, 0, false, caseEl({ keep_ratio: false }), { x: 100, y: 100, w: 500, h: 200 }],
    ['se', -1000, -1000, true, caseEl(), { x: 100, y: 100, w: 4, h: 4 }],
    ['se', 10000, 0, false, caseEl(), { x: 100, y: 100, w: 4000, h: 2000 }],
  ];
  for (const [handle, dx, dy, shift, start, want] of cases) {
    const got = resized(start, handle, dx, dy, shift, 'paysage');
    assert.deepEqual(
      { x: got.x, y: got.y, w: got.w, h: got.h },
      want,
      `${handle} ${dx},${dy} shift=${shift} ${start.kind.type}`,
    );
  }
});

test("the preview's answers: ready, and pictures of the creation within bounds only", () => {
  const m = (extra) => ({ ns: 'trovalen-creation', v: 1, ...extra });
  assert.deepEqual(previewAnswer(m({ type: 'ready' })), { type: 'ready' });
  const file = 'f-0123456789abcdef.png';
  assert.deepEqual(previewAnswer(m({ type: 'picture', file, w: 10, h: 5 })), { type: 'picture', file, w: 10, h: 5 });
  const refused = [
    null,
    'ready',
    { ns: 'trovalen-creation', v: 2, type: 'ready' },
    { ns: 'autre', v: 1, type: 'ready' },
    m({ type: 'draft' }),
    m({ type: 'picture', file: 'b-0123456789ab.png', w: 10, h: 5 }),
    m({ type: 'picture', file: '../f-0123456789abcdef.png', w: 10, h: 5 }),
    m({ type: 'picture', file, w: 0, h: 5 }),
    m({ type: 'picture', file, w: 100001, h: 5 }),
    m({ type: 'picture', file, w: '10', h: 5 }),
  ];
  for (const r of refused) assert.equal(previewAnswer(r), null, JSON.stringify(r));
});

test('the page is centred in its frame at the fitted scale', () => {
  assert.deepEqual(frameMapping(960, 540, 'paysage'), { scale: 0.5, ox: 0, oy: 0 });
  assert.deepEqual(frameMapping(1000, 540, 'paysage'), { scale: 0.5, ox: 20, oy: 0 });
  assert.deepEqual(frameMapping(540, 540, 'portrait'), { scale: 0.28125, ox: 118.1, oy: 0 });
  assert.equal(frameMapping(0, 0, 'paysage').scale, 0.01);
});

const lib = 'b-0123456789ab.png';
const own = (n) => `f-${String(n).repeat(16).slice(0, 16)}.png`;
const pictured = [
  { id: 'i', kind: { type: 'image', file: own(1) } },
  { id: 'l', kind: { type: 'image', file: lib } },
  {
    id: 'c',
    kind: {
      type: 'case',
      look: { kind: 'cadre', file: own(2) },
      background: { kind: 'image', file: own(1) },
      picture: own(3),
    },
  },
  { id: 'g', kind: { type: 'grid', look: { kind: 'cadre', file: lib }, cases: { r1: { image: own(4) }, r2: {} } } },
  { id: 't', kind: { type: 'text', text: own(5) } },
];

test('a paste from another creation copies each of its own pictures once; library pictures stay', () => {
  assert.deepEqual(foreignPictures(pictured), [own(1), own(2), own(3), own(4)]);
  // Renamed through the back end's answers; a picture that failed to copy becomes empty.
  const names = new Map([
    [own(1), 'f-aaaaaaaaaaaaaaaa.png'],
    [own(2), 'f-bbbbbbbbbbbbbbbb.png'],
    [own(4), 'f-dddddddddddddddd.png'],
  ]);
  const out = withPictures(pictured, names);
  assert.equal(out[0].kind.file, 'f-aaaaaaaaaaaaaaaa.png');
  assert.equal(out[1].kind.file, lib);
  assert.deepEqual(
    [out[2].kind.look.file, out[2].kind.background.file, out[2].kind.picture],
    ['f-bbbbbbbbbbbbbbbb.png', 'f-aaaaaaaaaaaaaaaa.png', ''],
  );
  assert.equal(out[3].kind.look.file, lib);
  assert.deepEqual(out[3].kind.cases, { r1: { image: 'f-dddddddddddddddd.png' }, r2: {} });
  assert.equal(out[4].kind.text, own(5), 'a text is no picture');
  assert.equal(pictured[0].kind.file, own(1), 'the clipboard itself is left as it was');
});

test('copies: new ids, moved and clamped, one new group per source group, "(copie)" for duplicates', () => {
  let n = 0;
  let g = 0;
  const source = [
    caseEl({ id: 'a', name: 'A', group: 'g1' }),
    caseEl({ id: 'b', name: 'B', group: 'g1', x: 1870 }),
    caseEl({ id: 'c', name: 'C', group: 'g2' }),
    caseEl({ id: 'd', name: 'D' }),
  ];
  const out = copiesOf(source, {
    nextId: () => `n${++n}`,
    nextGroup: () => `G${++g}`,
    offset: 20,
    format: 'paysage',
    rename: true,
  });
  assert.deepEqual(
    out.map((e) => [e.id, e.name, e.group, e.x, e.y]),
    [
      ['n1', 'A (copie)', 'G1', 120, 120],
      ['n2', 'B (copie)', 'G1', 1880, 120],
      ['n3', 'C (copie)', 'G2', 120, 120],
      ['n4', 'D (copie)', undefined, 120, 120],
    ],
  );
  const pasted = copiesOf([source[3]], { nextId: () => 'p', nextGroup: () => 'x', offset: 0, format: 'paysage' });
  assert.deepEqual([pasted[0].name, pasted[0].x, pasted[0].group], ['D', 100, undefined]);
  assert.equal(whatText([source[0]]), '« A »');
  assert.equal(whatText(source), '4 éléments');
});

test('a draft carries the rows of the scenes its grids use that were read, null for a failed read', () => {
  const creation = {
    elements: [
      { id: '1', kind: { type: 'grid', scene: 's1' } },
      { id: '2', kind: { type: 'grid', scene: 's2' } },
      { id: '3', kind: { type: 'grid', scene: 's3' } },
      { id: '4', kind: { type: 'grid', scene: '' } },
      { id: '5', kind: { type: 'case' } },
    ],
  };
  const rows = new Map([
    ['s1', [{ rule: 'r' }]],
    ['s2', null],
    ['other', []],
  ]);
  assert.deepEqual(draftGrids(creation, rows), { s1: [{ rule: 'r' }], s2: null });
});

test('zoom: steps of 1.25 stop at 100 %, at most 400 %, back to "fit" near the fitted zoom', () => {
  const steps = [
    // [zoom, dir, fitted, want]
    ['fit', 1, 0.4, 0.5],
    [0.9, 1, 0.4, 1],
    [1, 1, 0.4, 1.25],
    [1.1, -1, 0.4, 1],
    [3.5, 1, 0.4, 4],
    [4, 1, 0.4, 4],
    [0.5, -1, 0.4, 'fit'],
    [0.51, -1, 0.4, 'fit'],
    [0.6, -1, 0.4, 0.48],
    [0.333, 1, 0.2, 0.416],
  ];
  for (const [z, dir, fitted, want] of steps) assert.equal(zoomStep(z, dir, fitted), want, `${z} ${dir}`);
  const wheels = [
    [4, -300, 0.4, 4],
    [1, 10000, 0.4, 0.638],
    [0.6, 10000, 0.4, 'fit'],
    [1, -100, 0.4, 1.162],
    ['fit', -300, 0.5, 0.784],
    [0.405, 0, 0.4, 'fit'],
    [0.41, 0, 0.4, 0.41],
  ];
  for (const [z, d, fitted, want] of wheels) assert.equal(wheelZoom(z, d, fitted), want, `${z} ${d}`);
  assert.deepEqual([wheelPixels(3, 0), wheelPixels(3, 1), wheelPixels(1, 2)], [3, 99, 400]);
  const stored = [
    ['2', 'fit', 2],
    [null, '0.5', 0.5],
    [null, null, 'fit'],
    ['9', '1', 'fit'],
    ['abc', '1', 'fit'],
    ['fit', '2', 'fit'],
    ['0.04', null, 'fit'],
  ];
  for (const [mine, all, want] of stored) assert.equal(storedZoom(mine, all), want, `${mine} ${all}`);
});

test('snapping: a guide wins over the grid on its axis; the grid rounds the other; off, nothing snaps', () => {
  const moving = [caseEl({ x: 103, y: 207, w: 100, h: 100 })];
  const target = caseEl({ id: 't', x: 500, y: 900, w: 200, h: 100 });
  const on = { guides: true, grid: true, threshold: 6 };
  const cases = [
    // [dx, dy, settings, want dx, want dy, guide x, guide y]
    // x: 103 + 294 = 397, its end 497 is 3 from the target's start 500: guide; y rounds to 310.
    [294, 100, on, 297, 103, 500, null],
    // Near the page's centre (960): the box's centre 153 + 805 = 958 snaps to it.
    [805, 0, on, 807, 3, 960, null],
    [294, 100, { ...on, guides: false }, 297, 103, null, null],
    [294, 100, { guides: true, grid: false, threshold: 6 }, 297, 100, 500, null],
    [294, 100, { guides: false, grid: false, threshold: 6 }, 294, 100, null, null],
    // A threshold of 0 takes no guide.
    [294, 100, { guides: true, grid: false, threshold: 0 }, 294, 100, null, null],
  ];
  for (const [dx, dy, settings, wx, wy, gx, gy] of cases) {
    const got = snappedMove(moving, [target], dx, dy, settings, 'paysage');
    assert.deepEqual(
      [got.dx, got.dy, got.guides.x, got.guides.y],
      [wx, wy, gx, gy],
      `${dx},${dy} ${JSON.stringify(settings)}`,
    );
  }
});

test('snapping while resizing: the moving corner snaps as a point; a side handle leaves the other axis', () => {
  const start = caseEl({ x: 103, y: 207, w: 100, h: 100 });
  const target = caseEl({ id: 't', x: 500, y: 900, w: 200, h: 100 });
  const on = { guides: true, grid: true, threshold: 6 };
  const cases = [
    // [handle, dx, dy, settings, want dx, want dy, guide x, guide y]
    // The south-east corner (203, 307) + (294, 590) = (497, 897): 3 from the target's corner.
    ['se', 294, 590, on, 297, 593, 500, 900],
    // Away from every line: the corner goes on the grid (203 + 54 = 257 -> 260; 307 + 21 -> 330).
    ['se', 54, 21, on, 57, 23, null, null],
    // The north-west corner is the element's own start (103, 207).
    ['nw', -4, 2, on, -3, 3, null, null],
    // A side handle moves its edge only: the other travel is kept as it is.
    ['e', 294, 17, on, 297, 17, 500, null],
    ['s', 17, 590, on, 17, 593, null, 900],
    ['se', 294, 590, { guides: false, grid: false, threshold: 6 }, 294, 590, null, null],
    ['se', 294, 590, { guides: true, grid: false, threshold: 0 }, 294, 590, null, null],
  ];
  for (const [handle, dx, dy, settings, wx, wy, gx, gy] of cases) {
    const got = snappedResize(start, handle, dx, dy, [target], settings, 'paysage');
    assert.deepEqual(
      [got.dx, got.dy, got.guides.x, got.guides.y],
      [wx, wy, gx, gy],
      `${handle} ${dx},${dy} ${JSON.stringify(settings)}`,
    );
  }
});

test('the marquee catches what lies inside or is 60 % covered, cut to the page; locked ones are counted', () => {
  const els = [
    caseEl({ id: 'in', x: 100, y: 100, w: 100, h: 100 }),
    caseEl({ id: 'most', x: 150, y: 100, w: 100, h: 100 }), // 70 % inside
    caseEl({ id: 'half', x: 200, y: 100, w: 100, h: 100 }), // 20 % inside
    caseEl({ id: 'edge', x: -900, y: 100, w: 1000, h: 100 }), // cut to the page: 100 wide, inside
    caseEl({ id: 'out', x: -500, y: 100, w: 100, h: 100 }), // nothing inside the page
    caseEl({ id: 'lock', x: 100, y: 100, w: 50, h: 50, locked: true }),
    caseEl({ id: 'hid', x: 100, y: 100, w: 50, h: 50, visible: false }),
  ];
  assert.deepEqual(marqueeCatch(els, { x: 0, y: 50, w: 220, h: 200 }, 'paysage'), {
    caught: ['in', 'most', 'edge'],
    locked: 1,
  });
});

test('groups: a selection extends to whole groups; grouping dissolves groups left alone; ungrouping', () => {
  const els = [
    caseEl({ id: 'a', group: 'g1' }),
    caseEl({ id: 'b', group: 'g1' }),
    caseEl({ id: 'c', group: 'g2' }),
    caseEl({ id: 'd', group: 'g2' }),
    caseEl({ id: 'e' }),
  ];
  assert.deepEqual(withGroups(els, ['e', 'b']), ['e', 'b', 'a']);
  // Taking c into a new group leaves d alone in g2: g2 is dissolved.
  const g = grouped(els, ['c', 'e'], 'n1');
  assert.deepEqual(
    g.map((x) => x.group),
    ['g1', 'g1', 'n1', undefined, 'n1'],
  );
  assert.deepEqual(
    ungrouped(els, ['a']).map((x) => x.group),
    [undefined, undefined, 'g2', 'g2', undefined],
  );
});

test('align on the bounding box; distribute with equal gaps, the ends staying', () => {
  const els = [
    caseEl({ id: 'a', x: 0, y: 0, w: 100, h: 50 }),
    caseEl({ id: 'b', x: 500, y: 300, w: 200, h: 100 }),
    caseEl({ id: 'c', x: 150, y: 100, w: 101, h: 10 }),
  ];
  const xs = (m) => els.map((e) => (m.get(e.id) || e).x);
  const ys = (m) => els.map((e) => (m.get(e.id) || e).y);
  assert.deepEqual(xs(aligned(els, 'left')), [0, 0, 0]);
  assert.deepEqual(xs(aligned(els, 'right')), [600, 500, 599]);
  assert.deepEqual(xs(aligned(els, 'hcentre')), [300, 250, 300]);
  assert.deepEqual(ys(aligned(els, 'bottom')), [350, 300, 390]);
  assert.deepEqual(ys(aligned(els, 'vmiddle')), [175, 150, 195]);
  // Span 0..700, sizes 401: gap 149.5; c goes to 249.5 → 250 (rounded).
  const d = distributed(els, 'h');
  assert.deepEqual([...d.keys()], ['c']);
  assert.equal(d.get('c').x, 250);
});

test('the format switch: a full-page image covers the new page; the rest is clamped', () => {
  const els = [
    {
      id: 'bg',
      kind: { type: 'image', file: 'x', fit: 'ajuster' },
      x: 0,
      y: 0,
      w: 1920,
      h: 1080,
      crop: { t: 1, r: 0, b: 0, l: 0 },
    },
    { id: 'rot', kind: { type: 'image', file: 'x' }, x: 0, y: 0, w: 1920, h: 1080, rotation: 5 },
    caseEl({ id: 'far', x: 1800, y: 100 }),
  ];
  const out = switchedFormat(els, 'paysage', 'portrait');
  assert.deepEqual([out[0].w, out[0].h, out[0].kind.fit, 'crop' in out[0]], [1080, 1920, 'remplir', false]);
  assert.deepEqual([out[1].w, out[1].h], [1920, 1080]);
  assert.equal(out[2].x, 1040);
});

test('the layers list moves an element to the row it is dropped on', () => {
  const stack = ['a', 'b', 'c', 'd'].map((id) => ({ id })); // shown d, c, b, a
  const order = (els) => els.map((e) => e.id).join('');
  const cases = [
    // [id, slot in the shown list, stack after]
    ['a', 0, 'bcda'], // the back one to the front
    ['d', 4, 'dabc'], // the front one to the back
    ['c', 0, 'abdc'],
    ['b', 1, 'acbd'], // before c
    ['b', 2, 'abcd'], // its own place
    ['b', 3, 'abcd'], // right after itself
  ];
  for (const [id, slot, want] of cases) assert.equal(order(movedInStack(stack, id, slot)), want, `${id} → ${slot}`);
});

test('crop: edges move within the whole picture, the picture stays, no crop left when nothing is cut', () => {
  const image = (extra = {}) => ({
    id: 'i',
    kind: { type: 'image', file: 'f' },
    x: 100,
    y: 100,
    w: 400,
    h: 200,
    ...extra,
  });
  const cases = [
    // [start, handle, dx, dy, want box, want crop]
    [image(), 'w', 100, 0, [200, 100, 300, 200], { t: 0, r: 0, b: 0, l: 2500 }],
    [image(), 's', 0, -50, [100, 100, 400, 150], { t: 0, r: 0, b: 2500, l: 0 }],
    // An edge goes no further out than the whole picture.
    [image(), 'e', 300, 0, [100, 100, 400, 200], undefined],
    // Nor closer to the other edge than a tenth of the picture (the crop's bound of 9000).
    [image(), 'w', 1000, 0, [460, 100, 40, 200], { t: 0, r: 0, b: 0, l: 9000 }],
    // Cropped already: dragged back out, the crop goes away.
    [image({ x: 200, w: 300, crop: { t: 0, r: 0, b: 0, l: 2500 } }), 'w', -100, 0, [100, 100, 400, 200], undefined],
    [image({ x: 200, w: 300, crop: { t: 0, r: 0, b: 0, l: 2500 } }), 'w', -500, 0, [100, 100, 400, 200], undefined],
    // A corner moves both edges.
    [image(), 'ne', -100, 50, [100, 150, 300, 150], { t: 2500, r: 2500, b: 0, l: 0 }],
  ];
  for (const [start, handle, dx, dy, box, crop] of cases) {
    const got = cropped(start, handle, dx, dy);
    assert.deepEqual([got.x, got.y, got.w, got.h], box, `${handle} ${dx},${dy}`);
    assert.deepEqual(got.crop, crop, `${handle} ${dx},${dy} crop`);
    // The whole picture did not move.
    const before = fullBox(start);
    const after = fullBox(got);
    for (const k of ['x', 'y', 'w', 'h']) assert.ok(Math.abs(before[k] - after[k]) < 1.5, `${handle} ${k}`);
  }
});

test('ruler ticks: the step, the major ticks and the labels follow the scale; only ticks on the ruler', () => {
  const labels = (ticks) => ticks.filter((t) => t.label !== null).map((t) => t.label);
  // [scale, origin, length] -> step between ticks, labels written
  const cases = [
    [1, 0, 250, 10, ['0', '100', '200']],
    [0.5, 0, 300, 10, ['0', '200', '400', '600']],
    [0.6, 0, 300, 10, ['0', '100', '200', '300', '400', '500']],
    [0.45, 0, 500, 100, ['0', '200', '400', '600', '800', '1000']],
    [0.25, 0, 600, 100, ['0', '500', '1000', '1500', '2000']],
    [4, 0, 400, 10, ['0', '100']],
  ];
  for (const [scale, origin, length, step, want] of cases) {
    const ticks = rulerTicks(scale, origin, length);
    assert.deepEqual(labels(ticks), want, `${scale}`);
    assert.ok(
      ticks.slice(1).every((t, i) => t.value - ticks[i].value === step),
      `${scale}: step ${step}`,
    );
    assert.ok(
      ticks.every((t) => t.major === (t.value % 100 === 0)),
      `${scale}: majors`,
    );
    assert.ok(
      ticks.every((t) => t.at >= 0 && t.at <= length && t.at === origin + t.value * scale),
      `${scale}: places`,
    );
  }
  // The page scrolled 130 screen pixels to the left at 100 %: the ruler starts at page 130, and
  // the page's edge is before the ruler; a page starting 35 pixels in has negative ticks before it.
  const scrolled = rulerTicks(1, -130, 100);
  assert.deepEqual([scrolled[0].value, scrolled.at(-1).value, scrolled[0].at], [130, 230, 0]);
  assert.deepEqual(labels(scrolled), ['200']);
  const inset = rulerTicks(1, 35, 100);
  assert.deepEqual(inset.map((t) => t.value).slice(0, 4), [-30, -20, -10, 0]);
  assert.ok(!Object.is(rulerTicks(1, 3, 20)[0].value, -0), 'no negative zero');
  for (const [scale, origin, length] of [
    [0, 0, 100],
    [1, 0, 0],
    [1, NaN, 100],
    [-1, 0, 100],
  ]) {
    assert.deepEqual(rulerTicks(scale, origin, length), [], `${scale} ${origin} ${length}`);
  }
});

test('scaling a selection: the new box from a corner, proportions unless Shift, Alt about the centre, sides within 4 to 4000', () => {
  const box = { x: 100, y: 100, w: 500, h: 300 };
  const cases = [
    ['se, proportions kept', 'se', 500, 0, {}, { x: 100, y: 100, w: 1000, h: 600 }],
    ['se, Shift frees them', 'se', 500, 0, { shift: true }, { x: 100, y: 100, w: 1000, h: 300 }],
    ['nw keeps the opposite corner', 'nw', 250, 0, {}, { x: 350, y: 250, w: 250, h: 150 }],
    ['ne, Shift', 'ne', 100, -100, { shift: true }, { x: 100, y: 0, w: 600, h: 400 }],
    ['the factor farther from 1 wins', 'se', 50, 60, {}, { x: 100, y: 100, w: 600, h: 360 }],
    ['a tie takes the width', 'se', 50, 30, {}, { x: 100, y: 100, w: 550, h: 330 }],
    ['Alt doubles about the centre', 'se', 100, 0, { alt: true }, { x: 0, y: 40, w: 700, h: 420 }],
    ['sw, Alt and Shift', 'sw', -100, 50, { alt: true, shift: true }, { x: 0, y: 50, w: 700, h: 400 }],
    ['the factor stops at 4000 on the longer side', 'se', 10000, 0, {}, { x: 100, y: 100, w: 4000, h: 2400 }],
    ['and at 4 on the shorter', 'se', -10000, 0, {}, { x: 100, y: 100, w: 7, h: 4 }],
    ['Shift: each side held at 4', 'se', -10000, -10000, { shift: true }, { x: 100, y: 100, w: 4, h: 4 }],
  ];
  for (const [name, handle, dx, dy, mods, want] of cases)
    assert.deepEqual(scaledBox(box, handle, dx, dy, mods), want, name);

  // From the inspector: one side given, the other follows the box's proportions.
  const sized = [
    ['w', 250, { x: 100, y: 100, w: 250, h: 150 }],
    ['h', 600, { x: 100, y: 100, w: 1000, h: 600 }],
    ['w', 3, { x: 100, y: 100, w: 4, h: 4 }],
    ['h', 5000, { x: 100, y: 100, w: 4000, h: 4000 }],
  ];
  for (const [axis, value, want] of sized) assert.deepEqual(sizedBox(box, axis, value), want, `${axis} ${value}`);
});

test('scaling a selection: each unlocked element follows the box, its style by the root of both factors; locked ones stay', () => {
  const style = { font_size: 48, border_px: 4, outline_px: 2, radius: 10, fill: '#000000' };
  const a = caseEl({ id: 'a', x: 100, y: 100, w: 200, h: 100, style });
  const b = caseEl({ id: 'b', x: 500, y: 300, w: 100, h: 100 });
  const locked = caseEl({ id: 'c', x: 0, y: 0, w: 50, h: 50, locked: true });
  const geometry = (e) => e && { x: e.x, y: e.y, w: e.w, h: e.h };
  const cases = [
    [
      'doubled: places, sizes and the style twice',
      ['se', 500, 0, {}],
      { a: { x: 100, y: 100, w: 400, h: 200 }, b: { x: 900, y: 500, w: 200, h: 200 } },
      { font_size: 96, border_px: 8, outline_px: 4, radius: 20, fill: '#000000' },
    ],
    [
      'twice as wide only: the style by √2, rounded',
      ['se', 500, 0, { shift: true }],
      { a: { x: 100, y: 100, w: 400, h: 100 }, b: { x: 900, y: 300, w: 200, h: 100 } },
      { font_size: 68, border_px: 6, outline_px: 3, radius: 14, fill: '#000000' },
    ],
    [
      'five times: the one pushed off the page is clamped',
      ['se', 2000, 0, {}],
      { a: { x: 100, y: 100, w: 1000, h: 500 }, b: { x: 1880, y: 1040, w: 500, h: 500 } },
      { font_size: 240, border_px: 20, outline_px: 10, radius: 50, fill: '#000000' },
    ],
  ];
  for (const [name, [handle, dx, dy, mods], want, wantStyle] of cases) {
    const got = scaledSelection([a, b, locked], handle, dx, dy, mods, 'paysage');
    assert.deepEqual(got.box, { x: 100, y: 100, w: 500, h: 300 }, `${name}: the box of the unlocked ones`);
    assert.equal(got.elements.has('c'), false, `${name}: the locked one stays`);
    assert.deepEqual(geometry(got.elements.get('a')), want.a, `${name}: a`);
    assert.deepEqual(geometry(got.elements.get('b')), want.b, `${name}: b`);
    assert.deepEqual(got.elements.get('a').style, wantStyle, `${name}: style`);
    assert.equal(got.elements.get('b').style, undefined, `${name}: no style is made up`);
  }
  // The font size is held within 8 to 400.
  const big = caseEl({ id: 'big', x: 100, y: 100, w: 100, h: 100, style: { font_size: 300 } });
  const small = caseEl({ id: 'small', x: 100, y: 100, w: 100, h: 100, style: { font_size: 10 } });
  assert.equal(scaledSelection([big], 'se', 100, 0, {}, 'paysage').elements.get('big').style.font_size, 400);
  assert.equal(scaledSelection([small], 'se', -50, 0, {}, 'paysage').elements.get('small').style.font_size, 8);

  // Neighbours that touch still touch: corners are scaled, then rounded.
  const left = caseEl({ id: 'l', x: 100, y: 100, w: 100, h: 100 });
  const right = caseEl({ id: 'r', x: 200, y: 100, w: 100, h: 100 });
  const squeezed = scaledSelection([left, right], 'se', -67, 0, { shift: true }, 'paysage').elements;
  assert.equal(squeezed.get('l').x + squeezed.get('l').w, squeezed.get('r').x);

  // Nothing unlocked: nothing to scale.
  const none = scaledSelection([locked], 'se', 100, 100, {}, 'paysage');
  assert.equal(none.box, null);
  assert.equal(none.elements.size, 0);
});

test('equal spacing: a gap equal to one between two others, or both sides equal; markers of the nearest gaps', () => {
  const sq = (x, y = 0) => ({ x, y, w: 100, h: 100 });
  const row = [sq(0), sq(300)]; // one gap of 200 between them
  const cases = [
    // [box, others, want dx, want dy, equal gaps found (from-to)]
    [sq(597), row, 3, 0, ['100-300']],
    [sq(603), row, -3, 0, ['100-300']],
    [sq(590), row, 0, 0, []], // 10 away: above the threshold
    [sq(597, 500), row, 0, 0, []], // no overlap across: no gap at all
    // Between two others (gap 400 between them): both sides made equal.
    [sq(248), [sq(0), sq(500)], 2, 0, []],
    // The same on the other axis.
    [{ x: 0, y: 597, w: 100, h: 100 }, [sq(0, 0), sq(0, 300)], 0, 3, ['100-300']],
  ];
  for (const [box, others, dx, dy, found] of cases) {
    const got = spacingSnap(box, others, 6);
    assert.deepEqual([got.dx, got.dy, got.equal.map((g) => `${g.from}-${g.to}`)], [dx, dy, found], JSON.stringify(box));
  }
  // The markers of a box between two others: its two gaps, equal to each other.
  assert.deepEqual(
    gapMarkers(sq(250), [sq(0), sq(500)]).map((g) => [g.axis, g.from, g.to, g.at, g.label, g.equal]),
    [
      ['x', 100, 250, 50, '150 px', true],
      ['x', 350, 500, 50, '150 px', true],
    ],
  );
  // One gap, unlike the one between the others; then the matched pair added as equal.
  const alone = gapMarkers(sq(610), row, spacingSnap(sq(597), row, 6).equal);
  assert.deepEqual(
    alone.map((g) => [g.from, g.to, g.label, g.equal]),
    [
      [400, 610, '210 px', false],
      [100, 300, '200 px', true],
    ],
  );
});

test('background-move mode: the picture moves against the drag, scaled by its zoom, within 0 to 100; the wheel zooms by 10', () => {
  const withBg = (bg) => ({ ...caseEl(), kind: { type: 'case', background: { kind: 'image', file: 'f.png', ...bg } } });
  const cases = [
    // [background at the press, dx, dy, want x, want y]
    [{ x: 50, y: 50, zoom: 100 }, 40, 20, 40, 40],
    [{ x: 50, y: 50, zoom: 200 }, 40, 20, 45, 45],
    [{ x: 10, y: 90, zoom: 100 }, 1000, -1000, 0, 100],
    [{ zoom: 100 }, -40, 0, 60, 50],
    [{ x: 50, y: 50 }, 3, 0, 49, 50],
  ];
  for (const [bg, dx, dy, x, y] of cases) {
    const e = withBg(bg);
    const got = movedBackground(e, e.kind.background, dx, dy).kind.background;
    assert.deepEqual([got.x, got.y, got.file], [x, y, 'f.png'], `${JSON.stringify(bg)} ${dx},${dy}`);
  }
  const zooms = [
    [100, 1, 110],
    [395, 1, 400],
    [100, -1, 100],
    [250, -2, 230],
    [undefined, 1, 110],
  ];
  for (const [zoom, notches, want] of zooms) {
    assert.equal(zoomedBackground(withBg({ zoom }), notches).kind.background.zoom, want, `${zoom} ${notches}`);
  }
});

// ----- action grids: cells, overrides and ungrouping ---------------------------------------------

const gridOf = (kind = {}, box = {}) => ({
  id: 'g0000001',
  name: "Grille d'actions",
  kind: {
    type: 'grid',
    scene: 's1',
    per_row: 6,
    tile: 220,
    look: { kind: 'design', style: 'cartes-arrondies' },
    show_gift: true,
    show_text: true,
    cases: {},
    gift_anim: true,
    react: true,
    ...kind,
  },
  x: 160,
  y: 700,
  w: 1600,
  h: 320,
  rotation: 0,
  opacity: 80,
  visible: true,
  locked: false,
  style: {
    fill: '#000000',
    fill_alpha: 0,
    border: '#f5c542',
    border_px: 4,
    radius: 20,
    font: '',
    font_size: 32,
    color: '#ffffff',
    outline_px: 2,
  },
  ...box,
});
const rowOf = (rule, extra = {}) => ({
  rule,
  icon: 'gift',
  gift_id: 5655,
  name: `Nom ${rule}`,
  coins: 1,
  text: `Texte ${rule}`,
  custom: '',
  hidden: false,
  ...extra,
});
const sevenRows = ['r1', 'r2', 'r3', 'r4', 'r5', 'r6', 'r7'].map((r) => rowOf(r));

test('the cell under a point follows the layout of the page: seven rows, the seventh centred alone', () => {
  // 1600 × 320, 6 per row: side 110, gaps (1600 − 660) / 7 and (320 − 220) / 3.
  const gx = (1600 - 6 * 110) / 7;
  const gy = (320 - 2 * 110) / 3;
  const lastStart = (1600 - 110) / 2;
  const cases = [
    ['the first cell', { x: 160 + gx + 1, y: 700 + gy + 1 }, 'r1'],
    ['the sixth cell, its far corner', { x: 160 + gx + 5 * (110 + gx) + 110, y: 700 + gy + 110 }, 'r6'],
    ['between two cells', { x: 160 + gx + 110 + 2, y: 700 + gy + 5 }, null],
    ['the seventh, centred on the second row', { x: 160 + lastStart + 55, y: 700 + 2 * gy + 110 + 55 }, 'r7'],
    ['where a full second row would start', { x: 160 + gx + 5, y: 700 + 2 * gy + 110 + 5 }, null],
    ['outside the grid', { x: 10, y: 10 }, null],
  ];
  for (const [what, p, rule] of cases) assert.equal(cellAt(gridOf(), sevenRows, p), rule, what);
  // A hidden row leaves its place to the next one; no rows, no cell.
  const hidden = gridOf({ cases: { r1: { hidden: true } } });
  assert.equal(cellAt(hidden, sevenRows, { x: 160 + 70, y: 700 + 70 }), 'r2');
  assert.equal(cellAt(gridOf(), null, { x: 400, y: 800 }), null);
  assert.equal(cellAt({ ...gridOf(), kind: { type: 'case' } }, sevenRows, { x: 400, y: 800 }), null);
  assert.equal(gridBoxes(gridOf({ per_row: 12 }), sevenRows.slice(0, 3)).cells.length, 3);
});

test('cell overrides: set, removed by an empty value, an empty override removed; hidden against the row', () => {
  const cases = [
    ['a text', [], ['r1', 'text', 'Saut'], { r1: { text: 'Saut' } }],
    ['an empty text removes it', [['r1', 'text', 'Saut']], ['r1', 'text', ''], {}],
    [
      'null removes a gift',
      [
        ['r1', 'gift_id', 5],
        ['r1', 'fill', '#112233'],
      ],
      ['r1', 'gift_id', null],
      { r1: { fill: '#112233' } },
    ],
    [
      'another rule is its own',
      [['r1', 'text', 'a']],
      ['r2', 'color', '#ffffff'],
      { r1: { text: 'a' }, r2: { color: '#ffffff' } },
    ],
    ['an unknown field is refused', [], ['r1', 'style', 'x'], {}],
  ];
  for (const [what, before, [rule, field, value], after] of cases) {
    let g = gridOf();
    for (const [r, f, v] of before) g = withCellOverride(g, r, f, v);
    assert.deepEqual(withCellOverride(g, rule, field, value).kind.cases, after, what);
  }
  // A stored override with an empty picture name says nothing more than its text.
  const stored = gridOf({ cases: { r1: { image: '', hidden: true } } });
  assert.equal(cellEdited(stored, 'r1'), false);
  assert.deepEqual(withCellOverride(stored, 'r1', 'hidden', null).kind.cases, {});
  // Hiding a row already hidden by the scene is no override; showing it is one.
  const row = rowOf('r1', { hidden: true });
  assert.deepEqual(withCellHidden(gridOf(), row, true).kind.cases, {});
  assert.deepEqual(withCellHidden(gridOf(), row, false).kind.cases, { r1: { hidden: false } });
  assert.deepEqual(withoutCellOverrides(gridOf({ cases: { r1: { text: 'a' }, r2: { text: 'b' } } }), 'r1').kind.cases, {
    r2: { text: 'b' },
  });
  assert.equal(cellText(gridOf({ cases: { r1: { text: 'Perso' } } }), rowOf('r1')), 'Perso');
  assert.equal(cellText(gridOf(), rowOf('r1', { text: '' })), 'Nom r1');
  assert.equal(cellText(gridOf(), rowOf('r1', { text: '', name: '' })), 'Sans texte');
});

test('ungrouping a grid: one case per shown row at its cell, tied to its trigger, styled at the cell scale', () => {
  const ids = ['c0000001', 'c0000002', 'c0000003'];
  const rows = [
    rowOf('r1'),
    rowOf('r2', { hidden: true }),
    rowOf('r3', { gift_id: null, name: '', text: 'Merci' }),
    rowOf('r4'),
  ];
  const grid = gridOf(
    {
      per_row: 3,
      cases: {
        r1: { fill: '#112233', text: 'Perso', image: 'f-0123456789abcdef.png' },
        r4: { border: '#00ff00', gift_id: 7 },
      },
    },
    { x: 100, y: 100, w: 900, h: 400 },
  );
  const cases = ungroupedGrid(grid, rows, 'k', () => ids.shift(), 'paysage');
  assert.equal(cases.length, 3);
  const { side, scale, cells } = gridBoxes(grid, rows);
  // 900 / (3 + 4 × 0.3) = 214.3: the box, not the tile, limits the side.
  assert.equal(side, 214);
  assert.equal(scale, 214 / 220);
  const table = [
    // id, name, gift, text, picture, fill, fill alpha, border
    ['c0000001', 'Nom r1', 5655, 'Perso', 'f-0123456789abcdef.png', '#112233', 100, '#f5c542'],
    ['c0000002', 'Case', null, 'Merci', '', '#000000', 0, '#f5c542'],
    ['c0000003', 'Nom r4', 7, 'Texte r4', '', '#000000', 0, '#00ff00'],
  ];
  table.forEach(([id, name, gift, text, picture, fill, alpha, border], i) => {
    const c = cases[i];
    assert.equal(c.id, id);
    assert.equal(c.name, name);
    assert.equal(c.kind.type, 'case');
    assert.deepEqual(c.kind.look, grid.kind.look);
    assert.equal(c.kind.gift_id, gift, `${name} gift`);
    assert.equal(c.kind.text, text);
    assert.equal(c.kind.picture, picture);
    assert.deepEqual(c.kind.link, { scene: 's1', rule: ['r1', 'r3', 'r4'][i] });
    assert.equal(c.kind.gift_anim, true);
    assert.equal(c.kind.react, true);
    assert.deepEqual([c.x, c.y, c.w, c.h], [Math.round(cells[i].x), Math.round(cells[i].y), 214, 214]);
    assert.equal(c.opacity, 80);
    assert.equal(c.style.fill, fill);
    assert.equal(c.style.fill_alpha, alpha, `${name} fill opacity`);
    assert.equal(c.style.border, border);
  });
  // Smaller cells scale the text, the border, the corners and the outline; "Cadeau" and
  // "Action" hidden leave the cases without gift and text.
  const small = gridOf({ show_gift: false, show_text: false }, { w: 800, h: 100 });
  const [first] = ungroupedGrid(small, [rowOf('r1')], 'k', () => 'd0000001', 'paysage');
  const s = gridBoxes(small, [rowOf('r1')]).scale;
  assert.ok(s < 1);
  assert.deepEqual(
    [first.style.font_size, first.style.border_px, first.style.radius, first.style.outline_px],
    [Math.max(8, Math.round(32 * s)), Math.max(1, Math.round(4 * s)), Math.round(20 * s), Math.round(2 * s)],
  );
  assert.equal(first.kind.gift_id, null);
  assert.equal(first.kind.text, '');
  assert.deepEqual(
    ungroupedGrid(gridOf(), [rowOf('r1', { hidden: true })], 'k', () => 'x', 'paysage'),
    [],
  );
  // The cases take the grid's place in the stack.
  const a = { id: 'a' };
  const b = { id: 'b' };
  assert.deepEqual(
    replacedByCases([a, grid, b], grid.id, [{ id: 'c1' }, { id: 'c2' }]).map((e) => e.id),
    ['a', 'c1', 'c2', 'b'],
  );
});

// ----- the inspector's rules ---------------------------------------------------------------------

const aCase = (kind = {}, style = {}, extra = {}) => ({
  id: 'c1',
  x: 0,
  y: 0,
  w: 300,
  h: 150,
  kind: { type: 'case', look: { kind: 'forme', shape: 'arrondi' }, background: { kind: 'couleur' }, ...kind },
  style,
  ...extra,
});

test('a case switched to another look: its first form, and the font of the design or "Inter"', () => {
  const cases = [
    // from, font, to → look, font
    ['forme', 'Orbitron', 'design', { kind: 'design', style: 'cartes-arrondies' }, ''],
    ['forme', '', 'cadre', { kind: 'cadre', file: '' }, 'Inter'],
    ['design', '', 'forme', { kind: 'forme', shape: 'arrondi' }, 'Inter'],
    ['cadre', 'Bangers', 'design', { kind: 'design', style: 'cartes-arrondies' }, ''],
    ['design', 'Bangers', 'cadre', { kind: 'cadre', file: '' }, 'Bangers'],
  ];
  for (const [from, font, to, look, after] of cases) {
    const e = aCase({ look: { kind: from } }, { font });
    const out = switchedLook(e, to);
    assert.deepEqual([out.kind.look, out.style.font], [look, after], `${from} → ${to}`);
  }
  // The same look, or an unknown one, changes nothing (the design and its own font stay).
  const design = aCase({ look: { kind: 'design', style: 'neon' } }, { font: 'Bangers' });
  assert.equal(switchedLook(design, 'design'), design);
  assert.equal(switchedLook(design, 'autre'), design);
});

test('a case background switched: the gradient from the fill, an empty picture, the same kind kept', () => {
  const cases = [
    [{ fill: '#112233' }, 'degrade', { kind: 'degrade', colors: ['#112233', '#ff5f9e'], angle: 135 }],
    [{ fill: 'red' }, 'degrade', { kind: 'degrade', colors: ['#6a5cff', '#ff5f9e'], angle: 135 }],
    [{}, 'image', { kind: 'image', file: '', blur: 0, fit: 'remplir', zoom: 100, x: 50, y: 50 }],
    [{}, 'couleur', { kind: 'couleur' }],
  ];
  for (const [style, kind, bg] of cases) {
    const e = aCase({ background: { kind: 'autre' } }, style);
    assert.deepEqual(withBackgroundKind(e, kind).kind.background, bg, kind);
  }
  const kept = aCase({ background: { kind: 'degrade', colors: ['#000000', '#ffffff', '#f5c542'], angle: 10 } });
  assert.equal(withBackgroundKind(kept, 'degrade'), kept);
});

test('"Garder les proportions" stored only against the kind\'s rule; a typed side follows the ratio', () => {
  const text = { ...aCase(), kind: { type: 'text' } };
  const cases = [
    [aCase(), false, false],
    [aCase(), true, undefined],
    [text, true, true],
    [text, false, undefined],
    [{ ...text, keep_ratio: true }, false, undefined],
  ];
  for (const [e, on, stored] of cases) assert.equal(withKeepRatio(e, on).keep_ratio, stored, `${e.kind.type} ${on}`);
  // 300 × 150 kept: the other side follows (the given ratio first), held within 4 to 4000 and
  // placed like any element; not kept: alone.
  const sizes = [
    [aCase(), 'w', 600, undefined, [600, 300]],
    [aCase(), 'h', 50, undefined, [100, 50]],
    [aCase(), 'w', 600, 1, [600, 600]],
    [aCase(), 'w', 4000, 0.5, [4000, 4000]],
    [aCase({}, {}, { keep_ratio: false }), 'w', 600, undefined, [600, 150]],
    [text, 'h', 20, undefined, [300, 20]],
  ];
  for (const [e, axis, v, ratio, wh] of sizes) {
    const out = sizedElement(e, axis, v, 'paysage', ratio);
    assert.deepEqual([out.w, out.h], wh, `${axis} ${v} ${ratio}`);
  }
});

test("a case's sections are rebuilt on what they are made from, not on its values", () => {
  const base = aCase({ frame: 'aucun', gift_id: null, text: '' }, { fill: '#000000' });
  const same = [
    aCase({ frame: 'aucun', gift_id: null, text: 'Salut' }, { fill: '#ffffff' }),
    { ...base, x: 500, w: 20 },
  ];
  for (const e of same) assert.equal(caseKey(e), caseKey(base));
  const other = [
    aCase({ look: { kind: 'forme', shape: 'cercle' } }),
    aCase({ look: { kind: 'design', style: 'neon' } }),
    aCase({ look: { kind: 'cadre', file: 'f-0000000000000001.png' } }),
    aCase({ gift_id: 5655 }),
    aCase({ frame: 'neon' }),
    aCase({ lib: { frame: 'or-1' } }),
    aCase({ background: { kind: 'degrade', colors: ['#000000', '#ffffff'] } }),
    aCase({ background: { kind: 'image', file: 'f-0000000000000001.png' } }),
    aCase({ picture: 'f-0000000000000001.png' }),
  ];
  const keys = other.map(caseKey);
  assert.equal(new Set([caseKey(base), ...keys]).size, other.length + 1, keys.join('\n'));
  // A third gradient colour rebuilds (its removal button), a colour changed does not.
  const two = aCase({ background: { kind: 'degrade', colors: ['#000000', '#ffffff'] } });
  const twoOther = aCase({ background: { kind: 'degrade', colors: ['#123456', '#ffffff'] } });
  const three = aCase({ background: { kind: 'degrade', colors: ['#000000', '#ffffff', '#f5c542'] } });
  assert.equal(caseKey(two), caseKey(twoOther));
  assert.notEqual(caseKey(two), caseKey(three));
});

test('background removal: pixels over white, the output size, the mask on the alpha, the install progress', () => {
  // Opaque, transparent, half transparent.
  const rgba = Uint8Array.from([10, 20, 30, 255, 10, 20, 30, 0, 0, 100, 200, 128]);
  assert.deepEqual([...overWhite(rgba)], [10, 20, 30, 255, 255, 255, 127, 177, 227]);
  const sizes = [
    [[800, 600], { w: 800, h: 600 }],
    [[8192, 4096], { w: 4096, h: 2048 }],
    [[1000, 9000], { w: 455, h: 4096 }],
    [[4096, 4096], { w: 4096, h: 4096 }],
  ];
  for (const [[w, h], out] of sizes) assert.deepEqual(cutoutSize(w, h), out, `${w}×${h}`);
  // The smaller of the pixel's alpha and the mask's grey.
  const pixels = Uint8Array.from([1, 2, 3, 200, 1, 2, 3, 100, 1, 2, 3, 0]);
  const mask = Uint8Array.from([150, 150, 150, 255, 255, 255, 255, 255, 9, 9, 9, 255]);
  assert.deepEqual([...applyMask(pixels, mask)], [1, 2, 3, 150, 1, 2, 3, 100, 1, 2, 3, 0]);
  const events = [
    [{ game: 'ia-detourage', phase: 'downloading', done_bytes: 999, total_bytes: 1000 }, 'Téléchargement… 99 %'],
    [{ game: 'ia-detourage', phase: 'downloading', done_bytes: 2000, total_bytes: 1000 }, 'Téléchargement… 100 %'],
    [{ game: 'ia-detourage', phase: 'downloading', done_bytes: 10, total_bytes: 0 }, 'Téléchargement…'],
    [{ game: 'ia-detourage', phase: 'waiting_zeza' }, 'En pause pendant le live : il reprendra tout seul après.'],
    [{ game: 'ia-detourage', phase: 'verifying' }, 'Vérification…'],
    [{ game: 'ia-detourage', phase: 'extracting' }, 'Installation…'],
    [{ game: 'ia-detourage', phase: 'installing' }, 'Installation…'],
    [{ game: 'ia-detourage', phase: 'done' }, null],
    [{ game: 'amis', phase: 'verifying' }, null],
    [null, null],
  ];
  for (const [e, text] of events) assert.equal(cutoutProgress(e), text, JSON.stringify(e));
  const creation = {
    elements: [
      { id: 'a', kind: { type: 'image', file: 'f-1.png' } },
      { id: 'b', kind: { type: 'image', file: 'f-2.png' } },
      { id: 'c', kind: { type: 'image', file: 'f-1.png' } },
      { id: 'd', kind: { type: 'case', picture: 'f-1.png' } },
    ],
  };
  const replaced = withReplacedPicture(creation, 'f-1.png', 'f-9.png');
  assert.deepEqual(
    replaced.elements.map((e) => e.kind.file || e.kind.picture),
    ['f-9.png', 'f-2.png', 'f-9.png', 'f-1.png'],
  );
});

test('the font list: under its button or above it, between 120 and 340 high; a letter goes to the next row', () => {
  const places = [
    // button top, bottom; window height → top, height, up
    [[100, 130], 900, { top: 130, height: 340, up: false }],
    [[700, 730], 900, { top: 360, height: 340, up: true }],
    [[150, 180], 360, { top: 180, height: 172, up: false }],
    [[40, 70], 200, { top: 70, height: 122, up: false }],
    [[300, 330], 420, { top: 8, height: 292, up: true }],
    [[60, 90], 150, { top: 90, height: 120, up: false }],
  ];
  for (const [[top, bottom], height, place] of places)
    assert.deepEqual(listPlace({ top, bottom }, height), place, `${top}-${bottom} in ${height}`);
  const labels = ['Inter', 'Bebas Neue', 'Bangers', 'Élégante', 'Inter Tight'];
  const letters = [
    [0, 'b', 1],
    [1, 'b', 2],
    [2, 'B', 1],
    [0, 'e', 3],
    [4, 'i', 0],
    [0, 'z', -1],
  ];
  for (const [from, letter, to] of letters) assert.equal(nextByLetter(labels, from, letter), to, `${from} ${letter}`);
});

test('linked cases brought up to their scene: gifts and texts back, gone rules kept and counted, a copy per new rule under the others', () => {
  const linked = (id, x, y, rule, kind = {}, scene = 's1') => ({
    ...aCase({ link: { scene, rule }, gift_id: 5655, text: 'Ancien', picture: 'f-0000000000000001.png', ...kind }),
    id,
    name: id,
    x,
    y,
    w: 200,
    h: 200,
  });
  const creation = {
    elements: [
      { id: 'img', kind: { type: 'image' }, x: 0, y: 0, w: 10, h: 10 },
      { ...linked('c1', 100, 100, 'r1'), group: 'g1' },
      linked('c2', 400, 100, 'r2', { gift_id: null, text: '' }),
      linked('c3', 700, 100, 'gone'),
      linked('c4', 100, 600, 'r1', {}, 's2'),
    ],
  };
  const rows = [
    { rule: 'r1', gift_id: 6064, text: 'Rose', name: 'Rose' },
    { rule: 'r2', gift_id: 5269, text: 'Saut', name: 'Saut' },
    { rule: 'r3', gift_id: 5487, text: '', name: 'Danse' },
    { rule: 'r4', gift_id: 5827, text: 'Cachée', name: 'Cachée', hidden: true },
    { rule: 'r5', gift_id: null, text: 'Like', name: '' },
  ];
  let n = 0;
  const out = linkedUpdate(creation, 's1', rows, () => `new${++n}`, 'paysage');
  assert.deepEqual([out.updated, out.added, out.orphans], [2, 2, 1]);
  const seen = out.creation.elements.map((e) => [
    e.id,
    e.name,
    e.x,
    e.y,
    e.kind.gift_id ?? null,
    e.kind.text ?? null,
    e.kind.picture ?? null,
    e.kind.link ? e.kind.link.rule : null,
  ]);
  assert.deepEqual(seen, [
    ['img', undefined, 0, 0, null, null, null, null],
    ['c1', 'c1', 100, 100, 6064, 'Rose', 'f-0000000000000001.png', 'r1'],
    // It shows neither gift nor text: it keeps showing none.
    ['c2', 'c2', 400, 100, null, '', 'f-0000000000000001.png', 'r2'],
    ['c3', 'c3', 700, 100, 5655, 'Ancien', 'f-0000000000000001.png', 'gone'],
    ['c4', 'c4', 100, 600, 5655, 'Ancien', 'f-0000000000000001.png', 'r1'],
    // Under the box of c1 to c3 (x 100, y 100 to 300): 15 % of a case below, 115 % apart.
    ['new1', 'Danse', 100, 330, 5487, 'Danse', '', 'r3'],
    ['new2', 'Case', 330, 330, null, 'Like', '', 'r5'],
  ]);
  // A case whose rule is gone is kept untouched; the copies of the first case stay out of its group.
  assert.equal(out.creation.elements[3], creation.elements[3]);
  assert.deepEqual(
    out.creation.elements.map((e) => e.group),
    [undefined, 'g1', undefined, undefined, undefined, undefined, undefined],
  );
  // Near the page's bottom right, the copies stay inside it; no linked case: nothing is added.
  const low = { elements: [linked('c1', 1700, 850, 'r1')] };
  const kept = linkedUpdate(low, 's1', rows, () => 'x', 'paysage').creation.elements.at(-1);
  assert.deepEqual([kept.x, kept.y], [1720, 880]);
  const none = linkedUpdate({ elements: [linked('c4', 0, 0, 'r1', {}, 's2')] }, 's1', rows, () => 'x', 'paysage');
  assert.deepEqual([none.updated, none.added, none.orphans, none.creation.elements.length], [0, 0, 0, 1]);
  // A scene that could not be read leaves every linked case as it is, counted.
  const unread = linkedUpdate(creation, 's1', null, () => 'x', 'paysage');
  assert.deepEqual([unread.updated, unread.added, unread.orphans], [0, 0, 3]);
  const texts = [
    [
      { updated: 2, added: 1, orphans: 1 },
      '2 cases à jour · 1 ajoutée sous les autres · 1 sans déclencheur dans la scène (gardée)',
    ],
    [{ updated: 1, added: 0, orphans: 0 }, '1 case à jour'],
    [
      { updated: 0, added: 3, orphans: 2 },
      '0 case à jour · 3 ajoutées sous les autres · 2 sans déclencheur dans la scène (gardées)',
    ],
  ];
  for (const [counts, text] of texts) assert.equal(linkedText(counts), text);
});

test("an image's crop typed side by side, its whole picture back, its height from the picture's proportions, its flips", () => {
  const image = (extra = {}) => ({
    id: 'i',
    kind: { type: 'image', file: 'f' },
    x: 100,
    y: 100,
    w: 400,
    h: 200,
    ...extra,
  });
  const leftCut = image({ x: 200, w: 300, crop: { t: 0, r: 0, b: 0, l: 2500 } });
  const topCut = image({ y: 150, h: 150, crop: { t: 2500, r: 0, b: 0, l: 0 } });
  const sides = [
    // [image, side, percent, want box, want crop]
    [image(), 't', 25, [100, 150, 400, 150], { t: 2500, r: 0, b: 0, l: 0 }],
    [image(), 'l', 90, [460, 100, 40, 200], { t: 0, r: 0, b: 0, l: 9000 }],
    // Beyond 90 % is held at 90 %.
    [image(), 'r', 95, [100, 100, 40, 200], { t: 0, r: 9000, b: 0, l: 0 }],
    // Back to 0: nothing is cut, the crop goes away.
    [leftCut, 'l', 0, [100, 100, 400, 200], undefined],
    // The other sides keep their cut; two opposite sides stay within 90 % together.
    [topCut, 'b', 25, [100, 150, 400, 100], { t: 2500, r: 0, b: 2500, l: 0 }],
    [
      image({ x: 460, w: 40, crop: { t: 0, r: 0, b: 0, l: 9000 } }),
      'r',
      50,
      [460, 100, 40, 200],
      { t: 0, r: 0, b: 0, l: 9000 },
    ],
  ];
  for (const [e, side, percent, box, crop] of sides) {
    const got = croppedSide(e, side, percent);
    assert.deepEqual([got.x, got.y, got.w, got.h], box, `${side} ${percent}`);
    assert.deepEqual(got.crop, crop, `${side} ${percent} crop`);
    assert.equal(cropPercent(got, side), crop ? crop[side] / 100 : 0, `${side} shown`);
  }
  assert.equal(cropPercent(image({ crop: { t: 2549 } }), 't'), 25);
  assert.equal(cropPercent(image(), 'b'), 0);
  // "Annuler le recadrage": the whole picture where it was.
  for (const e of [leftCut, topCut, croppedSide(croppedSide(image(), 'r', 30), 'b', 10)]) {
    const whole = uncropped(e);
    assert.deepEqual([whole.x, whole.y, whole.w, whole.h, whole.crop], [100, 100, 400, 200, undefined]);
  }
  assert.equal(uncropped(image()).crop, undefined);
  // The height follows the width at the picture's ratio, from the bottom-right corner, even though
  // an image keeps its proportions; no known ratio changes nothing.
  const ratios = [
    [1, [100, 100, 400, 400]],
    [4, [100, 100, 400, 100]],
    [3, [100, 100, 400, 133]],
    [0, [100, 100, 400, 200]],
    [NaN, [100, 100, 400, 200]],
    [0.05, [100, 100, 400, 4000]],
  ];
  for (const [ratio, box] of ratios) {
    const got = withPictureRatio(image(), ratio, 'paysage');
    assert.deepEqual([got.x, got.y, got.w, got.h], box, `ratio ${ratio}`);
  }
  // Flips are true or absent.
  const flips = [
    [image(), 'flip_x', true, { flip_x: true, flip_y: undefined }],
    [image({ flip_x: true }), 'flip_x', false, { flip_x: undefined, flip_y: undefined }],
    [image({ flip_x: true }), 'flip_y', true, { flip_x: true, flip_y: true }],
    [image({ flip_y: true }), 'flip_y', false, { flip_x: undefined, flip_y: undefined }],
  ];
  for (const [e, field, on, want] of flips) {
    const got = withFlip(e, field, on);
    assert.deepEqual({ flip_x: got.flip_x, flip_y: got.flip_y }, want, `${field} ${on}`);
    assert.equal(field in got, on, `${field} ${on} stored`);
  }
});

test("the page's look: each field held in its range, the defaults for what is no number, removed when plain", () => {
  const page = (look) => ({ key: 'k', name: 'n', elements: [], ...(look === undefined ? {} : { look }) });
  const reads = [
    [undefined, { bg_blur: 0, vignette: 0, vignette_size: 50 }],
    [
      { bg_blur: 3, vignette: 2, vignette_size: 9 },
      { bg_blur: 3, vignette: 2, vignette_size: 9 },
    ],
    [
      { bg_blur: 300, vignette: -1, vignette_size: '60' },
      { bg_blur: 0, vignette: 0, vignette_size: 50 },
    ],
    [
      { bg_blur: null, vignette: NaN, vignette_size: 101 },
      { bg_blur: 0, vignette: 0, vignette_size: 50 },
    ],
    ['flou', { bg_blur: 0, vignette: 0, vignette_size: 50 }],
  ];
  for (const [look, want] of reads) assert.deepEqual(pageLook(page(look)), want, JSON.stringify(look));
  const writes = [
    // [look, field, value, want look (undefined: removed)]
    [undefined, 'bg_blur', 12, { bg_blur: 12, vignette: 0, vignette_size: 50 }],
    [undefined, 'bg_blur', 99, { bg_blur: 40, vignette: 0, vignette_size: 50 }],
    [undefined, 'vignette', -5, undefined],
    [{ vignette: 30 }, 'vignette', 0, undefined],
    [{ vignette: 30, vignette_size: 70 }, 'vignette', 0, { bg_blur: 0, vignette: 0, vignette_size: 70 }],
    [{ vignette_size: 'x', bg_blur: 4 }, 'vignette_size', 50, { bg_blur: 4, vignette: 0, vignette_size: 50 }],
    [{ bg_blur: 4 }, 'other', 9, { bg_blur: 4 }],
  ];
  for (const [look, field, value, want] of writes) {
    const got = withPageLook(page(look), field, value);
    assert.deepEqual(got.look, want, `${JSON.stringify(look)} ${field}=${value}`);
    assert.equal(got.key, 'k');
  }
  // The blur note: only a visible image at the back has a background to blur.
  const at = (kind, visible = true) => ({ elements: [{ kind: { type: kind }, visible }, { kind: { type: 'image' } }] });
  assert.deepEqual([at('image'), at('image', false), at('text'), { elements: [] }].map(blurHasBackground), [
    true,
    false,
    false,
    false,
  ]);
});
