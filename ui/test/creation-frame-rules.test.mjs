// The frame library dialog's rules: the state it opens in for a case, what applying it makes of
// each case (background, opacity, look, fill, former glow), the case an image or a gift becomes
// in a frame, the gradient palettes and the inner clip of a frame.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  canPutInFrame,
  caseFromElement,
  dressCase,
  frameState,
  withBackgroundType,
} from '../pages/creations/frame-rules.js';
import { frameInnerOutline, frameOutline, libraryFrame, pathOf } from '../../overlay-pages/shared/creation-frames.js';
import { GRADIENT_PALETTES, gradientOps } from '../../overlay-pages/shared/creation-model.js';

const picture = { kind: 'image', file: 'f-0123456789abcdef.png', zoom: 120 };
const caseWith = (kind = {}, style = {}) => ({
  id: '00000001',
  name: 'Case',
  x: 10,
  y: 20,
  w: 300,
  h: 300,
  kind: { type: 'case', look: { kind: 'forme', shape: 'cercle' }, text: 'Salut', gift_id: 5655, ...kind },
  style: { fill: '#112233', fill_alpha: 70, ...style },
});
const pick = (s) => ({
  frame: s.frame && s.frame.id,
  tint: s.tint,
  type: s.type,
  opacity: s.opacity,
  colour: s.colour,
});

test('the state the dialog opens in, read from the case', () => {
  const cases = [
    [
      'no frame, a colour background',
      caseWith(),
      { frame: null, tint: '', type: 'uni', opacity: 70, colour: '#112233' },
    ],
    [
      'a frame whose bg_alpha wins over the fill',
      caseWith({ lib: { frame: 'neon-rose', tint: '#ABCDEF', bg_alpha: 40 } }),
      { frame: 'neon-rose', tint: '#abcdef', type: 'uni', opacity: 40, colour: '#112233' },
    ],
    [
      'bg_alpha 0: no background, opacity 35',
      caseWith({ lib: { frame: 'neon-rose', bg_alpha: 0 } }),
      { frame: 'neon-rose', tint: '', type: 'none', opacity: 35, colour: '#112233' },
    ],
    [
      'a transparent fill: no background',
      caseWith({}, { fill_alpha: 0 }),
      { frame: null, tint: '', type: 'none', opacity: 35, colour: '#112233' },
    ],
    [
      'a gradient: at full opacity',
      caseWith({ background: { kind: 'degrade', colors: ['#000000', '#ffffff'] } }, { fill_alpha: 10 }),
      { frame: null, tint: '', type: 'degrade', opacity: 100, colour: '#112233' },
    ],
    [
      'a picture background is kept; a bad frame id and tint count as none',
      caseWith({ background: picture, lib: { frame: 'BAD ID', tint: 'red' } }, { fill: 'red;x' }),
      { frame: null, tint: '', type: 'keep', opacity: 100, colour: '' },
    ],
  ];
  for (const [what, element, want] of cases) assert.deepEqual(pick(frameState(element)), want, what);
  assert.equal(frameState(caseWith({ background: picture })).picture, true);
  assert.equal(frameState(caseWith()).picture, false);
  assert.deepEqual(frameState(caseWith()).gradient.colors, ['#2f6bff', '#8a3dff'], 'the default gradient');
  // A visible type chosen at opacity 0 comes back to 100; none keeps the opacity.
  assert.equal(withBackgroundType({ type: 'none', opacity: 0 }, 'uni').opacity, 100);
  assert.equal(withBackgroundType({ type: 'uni', opacity: 0 }, 'none').opacity, 0);
  assert.equal(withBackgroundType({ type: 'none', opacity: 35 }, 'degrade').opacity, 35);
});

test('applying a frame: lib, background, look and fill per background type, each case from its own record', () => {
  const frame = libraryFrame('neon-rose');
  const state = (extra) => ({
    frame,
    tint: '',
    type: 'uni',
    opacity: 80,
    colour: '#abcdef',
    gradient: { colors: ['#000000', '#ffffff'], angle: 400 },
    ...extra,
  });
  const designed = caseWith({ look: { kind: 'design', style: 'x' }, lib: { frame: 'sf-hud', glow: 450 } });
  const rows = [
    [
      'none: bg_alpha 0 and a colour background',
      caseWith(),
      state({ type: 'none', opacity: 35 }),
      { lib: { frame: 'neon-rose', bg_alpha: 0 }, background: { kind: 'couleur' }, fill: '#112233' },
    ],
    [
      'uni: the colour becomes the fill',
      caseWith(),
      state({ tint: '#00ff88' }),
      { lib: { frame: 'neon-rose', tint: '#00ff88', bg_alpha: 80 }, background: { kind: 'couleur' }, fill: '#abcdef' },
    ],
    [
      'uni without a valid colour keeps the fill; a bad tint is left out',
      caseWith(),
      state({ colour: 'nope', tint: 'red' }),
      { lib: { frame: 'neon-rose', bg_alpha: 80 }, background: { kind: 'couleur' }, fill: '#112233' },
    ],
    [
      'degrade: the normalised gradient',
      caseWith(),
      state({ type: 'degrade', opacity: 100 }),
      {
        lib: { frame: 'neon-rose', bg_alpha: 100 },
        background: { kind: 'degrade', colors: ['#000000', '#ffffff'], angle: 359 },
        fill: '#112233',
      },
    ],
    [
      'keep: the case’s own picture background',
      caseWith({ background: picture }),
      state({ type: 'keep', opacity: 60 }),
      { lib: { frame: 'neon-rose', bg_alpha: 60 }, background: picture, fill: '#112233' },
    ],
    [
      'keep on a case without a picture: a colour background',
      caseWith(),
      state({ type: 'keep', opacity: 60 }),
      { lib: { frame: 'neon-rose', bg_alpha: 60 }, background: { kind: 'couleur' }, fill: '#112233' },
    ],
    [
      'the former glow stays, held at 300; a design look becomes a rectangle',
      designed,
      state({ opacity: 150 }),
      { lib: { frame: 'neon-rose', glow: 300, bg_alpha: 100 }, background: { kind: 'couleur' }, fill: '#abcdef' },
    ],
  ];
  for (const [what, element, s, want] of rows) {
    const out = dressCase(element, s);
    assert.deepEqual({ lib: out.kind.lib, background: out.kind.background, fill: out.style.fill }, want, what);
    assert.deepEqual(
      [out.id, out.x, out.y, out.w, out.h, out.kind.text, out.kind.gift_id],
      [element.id, element.x, element.y, element.w, element.h, element.kind.text, element.kind.gift_id],
      `${what}: place, size, text and gift stay`,
    );
  }
  assert.deepEqual(dressCase(caseWith(), state()).kind.look, { kind: 'forme', shape: 'cercle' }, 'a shape stays');
  assert.deepEqual(dressCase(designed, state()).kind.look, { kind: 'forme', shape: 'rectangle' });
  // Removed: only `lib` goes.
  const removed = dressCase(caseWith({ lib: { frame: 'neon-rose' }, background: picture }), null);
  assert.equal('lib' in removed.kind, false);
  assert.deepEqual(removed.kind.background, picture);
});

test('"Mettre dans un cadre…": which elements, and the case each becomes', () => {
  const image = (file, extra = {}) => ({
    id: 'aa',
    name: 'Image',
    x: 1,
    y: 2,
    w: 600,
    h: 400,
    crop: { t: 100 },
    style: { border: '#ffffff' },
    kind: { type: 'image', file, fit: 'ajuster', ...extra },
  });
  const allowed = [
    ['f-0123456789abcdef.png', true],
    ['f-0123456789abcdef.gif', true],
    ['b-0123456789ab.webp', true],
    ['b-0123456789ab.gif', false],
    ['f-0123456789ABCDEF.png', false],
    ['f-0123.png', false],
    ['../x.png', false],
    ['', false],
  ];
  for (const [file, want] of allowed) assert.equal(canPutInFrame(image(file)), want, file);
  assert.equal(canPutInFrame({ kind: { type: 'gift', gift_id: 5655 } }), true);
  assert.equal(canPutInFrame({ kind: { type: 'text', text: 'x' } }), false);

  const fromImage = caseFromElement(image('f-0123456789abcdef.png', { react: true }));
  assert.deepEqual(fromImage.kind, {
    type: 'case',
    look: { kind: 'forme', shape: 'rectangle' },
    gift_id: null,
    text: '',
    frame: 'aucun',
    background: { kind: 'couleur' },
    picture: 'f-0123456789abcdef.png',
    picture_fit: 'ajuster',
    animate: false,
    gift_anim: false,
    react: true,
  });
  assert.equal('crop' in fromImage, false, 'no crop');
  assert.deepEqual([fromImage.id, fromImage.x, fromImage.w, fromImage.style], ['aa', 1, 600, { border: '#ffffff' }]);
  const fromGift = caseFromElement({
    id: 'bb',
    kind: { type: 'gift', gift_id: 5655, gift_anim: true, react: false },
  });
  assert.deepEqual(
    [fromGift.kind.gift_id, fromGift.kind.picture, fromGift.kind.picture_fit, fromGift.kind.gift_anim],
    [5655, '', 'remplir', true],
  );
});

test('gradient palettes and colours; the inner clip of a frame is one pixel inside its band', () => {
  assert.equal(GRADIENT_PALETTES.length, 15);
  for (const p of GRADIENT_PALETTES) {
    assert.ok(p.colors.length >= 2 && p.colors.length <= 8, p.id);
    for (const c of p.colors) assert.match(c, /^#[0-9a-f]{6}$/, p.id);
  }
  const g = { colors: ['#000000', '#ffffff'], angle: 45, stops: [10, 90], radial: true };
  assert.deepEqual(gradientOps.palette(g, 'emeraude'), {
    kind: 'degrade',
    colors: ['#0b6b4a', '#2fd17a', '#b8ffd9'],
    angle: 45,
    radial: true,
  });
  assert.deepEqual(gradientOps.palette(g, 'inconnue').colors, ['#000000', '#ffffff']);
  assert.deepEqual(gradientOps.setColour(g, 1, '#ABCDEF').colors, ['#000000', '#abcdef']);
  assert.deepEqual(gradientOps.setColour(g, 1, 'red;x').colors, ['#000000', '#ffffff']);
  // 300 × 300, thickness 15: the outline inset by 44 pixels.
  const square = libraryFrame('med-chateau');
  assert.equal(square.t, 15);
  const inner = frameInnerOutline(square, 300, 300);
  const xs = inner.map(([x]) => x);
  assert.deepEqual([Math.min(...xs), Math.max(...xs)], [44, 256]);
  // Thin boxes: never outside the box.
  assert.ok(frameInnerOutline(libraryFrame('manga-nb'), 8, 8).every(([x, y]) => x >= 0 && y >= 0));
  assert.notEqual(pathOf(inner), pathOf(frameOutline(square, 300, 300, square.t)));
});
