// The creations canvas editor's rules: the dirty comparison, clamping, the limited move of a
// selection, corner and side resizing with the proportions rule, the preview's answers, and the
// page-to-frame mapping.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  clampElement,
  frameMapping,
  limitedDelta,
  previewAnswer,
  resized,
  sameCreation,
} from '../pages/creations/editor-rules.js';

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
