// The library frames of creation cases: the catalogue, the outline of each kind for a box, the SVG
// path, and a frame's colours for a tint (a bad tint refused).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  frameColours,
  frameOutline,
  formeOf,
  LIBRARY_CATEGORIES,
  LIBRARY_FORMES,
  LIBRARY_FRAMES,
  libraryFrame,
  mixColours,
  outline,
  pathOf,
  resample,
} from '../../overlay-pages/shared/creation-frames.js';
import { isFrameId } from '../../overlay-pages/shared/creation-model.js';

const r1 = ([x, y]) => [Math.round(x * 10) / 10, Math.round(y * 10) / 10];

test('the catalogue: 120 frames, 8 per category, known formes, ids a look accepts', () => {
  assert.equal(LIBRARY_FRAMES.length, 120);
  assert.equal(new Set(LIBRARY_FRAMES.map((f) => f.id)).size, 120);
  for (const { id } of LIBRARY_CATEGORIES) {
    assert.equal(LIBRARY_FRAMES.filter((f) => f.cat === id).length, 8, id);
  }
  const formes = new Set(LIBRARY_FORMES.map((f) => f.id));
  for (const f of LIBRARY_FRAMES) {
    assert.ok(isFrameId(f.id), f.id);
    assert.ok(formes.has(f.forme), `${f.id} ${f.forme}`);
    assert.match(f.main, /^#[0-9a-f]{6}$/, f.id);
    assert.ok(f.t > 0 && f.t < 50, f.id);
  }
  assert.equal(libraryFrame('neon-rose').glow, true);
  assert.equal(libraryFrame('inconnu'), null);
  assert.equal(formeOf({ forme: 'rien' }).id, 'carre');
});

test('outlines of each kind for a box', () => {
  const box = [10, 20, 200, 100];
  const cases = [
    // geo, point count, first point (rounded to 0.1)
    [{ kind: 'rect', r: 0 }, 4, [10, 20]],
    [{ kind: 'rect', r: 0.002 }, 4, [10, 20]],
    [{ kind: 'rect', r: 0.3 }, 36, [180, 20]],
    [{ kind: 'rect', r: 5 }, 36, [160, 20]],
    [{ kind: 'ellipse' }, 140, [110, 20]],
    [{ kind: 'squircle', n: 3.2 }, 160, [210, 70]],
    [
      {
        kind: 'poly',
        pts: [
          [0.5, 0],
          [1, 1],
          [0, 1],
        ],
      },
      30,
      [110, 20],
    ],
    [{ kind: 'diamond' }, 80, [110, 20]],
    [{ kind: 'skew', a: 0.1, b: 0.1 }, 64, [30, 20]],
    [{ kind: 'steps', s: 0.05 }, 20, [20, 20]],
    [{ kind: 'chamfer', c: [0.2, 0, 0.2, 0] }, 48, [30, 20]],
    [{ kind: 'burst', n: 16, depth: 0.16, seed: 3 }, 128, [110, 20]],
    [{ kind: 'scallop', n: 14, amp: 0.08 }, 168, null],
    [{ kind: 'cloud', n: 11, amp: 0.1 }, 132, null],
    [{ kind: 'blob', seed: 21, amp: 0.16 }, 160, null],
    [{ kind: 'wobble', seed: 7, amp: 0.022, r: 0.05 }, 72, null],
    [{ kind: 'heart' }, 160, null],
    [{ kind: 'star', n: 5, inner: 0.62, rounding: 0.28 }, 70, null],
    [{ kind: 'star', n: 5, inner: 0.5 }, 60, null],
    [{ kind: 'gear', n: 8, depth: 0.2 }, 64, [110, 20]],
    [{ kind: 'zigzag', n: 26, amp: 0.035 }, 52, [10, 20]],
    [{ kind: 'arch' }, 68, [210, 120]],
    [{ kind: 'shield' }, 104, [10, 27]],
    [{ kind: 'pixel', cells: 22 }, 88, null],
    [{ kind: 'bubble', tail: 'bl' }, 36, null],
    [{ kind: 'autre' }, 4, [10, 20]],
  ];
  for (const [geo, count, first] of cases) {
    const points = outline(geo, ...box);
    assert.equal(points.length, count, JSON.stringify(geo));
    assert.ok(
      points.every(([x, y]) => Number.isFinite(x) && Number.isFinite(y)),
      `${geo.kind}: finite`,
    );
    if (first) assert.deepEqual(r1(points[0]), first, `${geo.kind}: first point`);
  }
  assert.deepEqual(outline({ kind: 'ellipse' }, 0, 0, 1, 50), [
    [0.5, 25],
    [1.5, 25],
    [0.5, 26],
  ]);
});

test('a bubble’s tail only on the outermost band, and the same seed the same outline', () => {
  const bubble = libraryFrame('bd-bulle');
  const outer = frameOutline(bubble, 300, 300, 0);
  const inner = frameOutline(bubble, 300, 300, bubble.t);
  assert.equal(outer.length, inner.length + 2, 'one point becomes three');
  assert.ok(
    outer.some(([x, y]) => Math.abs(x - 24) < 0.01 && Math.abs(y - 300) < 0.01),
    'the tip at the bottom left',
  );
  const splash = libraryFrame('cartoon-eclabousse');
  assert.deepEqual(frameOutline(splash, 320, 300, 0), frameOutline(splash, 320, 300, 0));
});

test('resampling along an outline and the SVG path', () => {
  const square = [
    [0, 0],
    [10, 0],
    [10, 10],
    [0, 10],
  ];
  assert.deepEqual(resample(square, 8).map(r1), [
    [0, 0],
    [5, 0],
    [10, 0],
    [10, 5],
    [10, 10],
    [5, 10],
    [0, 10],
    [0, 5],
  ]);
  assert.deepEqual(r1(resample(square, 4, 0.5)[0]), [5, 0]);
  assert.equal(
    pathOf([
      [0, 0],
      [10.04, 2.55],
      [-0.01, 3],
    ]),
    'M0 0 L10 2.6 L0 3 Z',
  );
  assert.equal(pathOf([]), '');
});

test('every frame outlines at two sizes, and its colours take only a valid tint', () => {
  for (const frame of LIBRARY_FRAMES) {
    for (const [w, h] of [
      [120, 90],
      [480, 280],
    ]) {
      const d = pathOf(frameOutline(frame, w, h, frame.t));
      assert.match(d, /^M[-0-9. ]+( L[-0-9. ]+)+ Z$/, `${frame.id} ${w}`);
    }
  }
  const tintable = libraryFrame('cartoon-gonfle');
  assert.equal(frameColours(tintable, '#112233').main, '#112233');
  assert.equal(frameColours(tintable, '#ABCDEF').main, '#abcdef');
  for (const bad of ['red', '#12345', 'url(x)', '#112233;fill:red', null]) {
    assert.equal(frameColours(tintable, bad).main, '#3fb4ff', `${bad}`);
  }
  assert.equal(
    frameColours(libraryFrame('cartoon-bulle'), '#112233').main,
    '#ffffff',
    'a frame without tint keeps its own',
  );
  assert.equal(mixColours('#000000', '#ffffff', 0.45), '#737373');
  assert.deepEqual(frameColours(tintable, null), { main: '#3fb4ff', light: '#95d6ff', dark: '#23638c' });
});
