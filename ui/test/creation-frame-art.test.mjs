// The artwork of library frames as the overlay page and the editor draw it: the primitives of the
// drawing surface, the example artwork, every frame's drawing well formed at two sizes (its
// definitions referenced and unique, only checked paints), the tint and glow they take.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  LIBRARY_FRAMES,
  frameColours,
  frameOutline,
  libraryFrame,
  mixColours,
  pathOf,
} from '../../overlay-pages/shared/creation-frames.js';
import { frameSurface, num } from '../../overlay-pages/shared/frame-art.js';
import { ARTWORK_IDS, artworkOf } from '../../overlay-pages/shared/frame-artworks.js';
import { libraryFrameTree } from '../../overlay-pages/shared/frame-svg.js';

const nodes = (tree) => [tree, ...tree.children.flatMap(nodes)];
const defsOf = (tree) => tree.children.find((c) => c.tag === 'defs').children;
const bodyOf = (tree) => tree.children.filter((c) => c.tag !== 'defs');
const PAINT = /^(#[0-9a-f]{6}|none|url\(#[a-z0-9-]+\))$/;

test('the example artwork: the bevelled band of "Gonflé bombé" primitive by primitive', () => {
  const frame = libraryFrame('cartoon-gonfle');
  const { tree, inner } = libraryFrameTree(frame, {}, 300, 300, 'u7');
  const { main, light, dark } = frameColours(frame, null);
  const shape = (inset) => pathOf(frameOutline(frame, 300, 300, inset));
  const [edge, band, shine, innerLine, ...spots] = bodyOf(tree);
  assert.deepEqual(edge.attrs, { d: `${shape(-1)} ${shape(15)}`, 'fill-rule': 'evenodd', fill: '#141018' });
  assert.deepEqual(band.attrs, { d: `${shape(0)} ${shape(13)}`, 'fill-rule': 'evenodd', fill: 'url(#u7-g1)' });
  const [gradient] = defsOf(tree);
  assert.deepEqual(gradient.attrs, { id: 'u7-g1', x1: '0.5', y1: '0', x2: '0.5', y2: '1' }, 'at 90: top to bottom');
  assert.deepEqual(
    gradient.children.map((s) => [s.attrs.offset, s.attrs['stop-color']]),
    [
      ['0%', light],
      ['50%', main],
      ['100%', dark],
    ],
  );
  assert.deepEqual(shine.attrs, {
    d: shape(3.2),
    fill: 'none',
    stroke: '#ffffff',
    'stroke-width': '9',
    'stroke-linejoin': 'round',
    opacity: '0.6',
    'stroke-dasharray': '120 2700',
    'stroke-linecap': 'round',
  });
  assert.equal(innerLine.attrs.d, shape(12.6));
  assert.equal(innerLine.attrs['stroke-width'], '4.8');
  assert.equal(innerLine.attrs.stroke, mixColours(main, '#000000', 0.6));
  assert.equal(spots.length, 4);
  for (const s of spots)
    assert.deepEqual([s.tag, s.attrs.r, s.attrs.fill, s.attrs.opacity], ['circle', '6.6', '#ffffff', '0.75']);
  assert.equal(inner, pathOf(frameOutline(frame, 300, 300, 44 / 3)), 'the clip: 15 % of 300 less one pixel');
  assert.deepEqual(tree.attrs, {
    class: 'ce-lf-svg',
    viewBox: '0 0 300 300',
    width: '300',
    height: '300',
    overflow: 'visible',
    'aria-hidden': 'true',
    'data-frame': 'cartoon-gonfle',
  });
});

test('every frame drawn at two sizes: an artwork of its own, definitions referenced and unique, only checked paints', () => {
  assert.deepEqual([...ARTWORK_IDS].sort(), LIBRARY_FRAMES.map((f) => f.id).sort());
  const drawings = new Set();
  for (const frame of LIBRARY_FRAMES) {
    for (const [w, h] of [
      [120, 70],
      [480, 280],
    ]) {
      const where = `${frame.id} ${w}×${h}`;
      const { tree } = libraryFrameTree(frame, { tint: '#00ff88', glow: 250 }, w, h, 'th-x');
      const ids = defsOf(tree).map((d) => d.attrs.id);
      assert.equal(new Set(ids).size, ids.length, where);
      for (const id of ids) assert.match(id, /^th-x-[grfspc]\d+$/, where);
      const body = bodyOf(tree);
      assert.ok(body.length >= 1, where);
      for (const n of nodes(tree)) {
        for (const [name, value] of Object.entries(n.attrs)) {
          assert.doesNotMatch(value, /NaN|undefined|Infinity|null/, `${where} ${n.tag} ${name}`);
          if (['fill', 'stroke', 'stop-color', 'flood-color'].includes(name))
            assert.match(value, PAINT, `${where} ${name}`);
          const ref = /^url\(#(.+)\)$/.exec(value);
          if (ref) assert.ok(ids.includes(ref[1]), `${where}: ${value} is defined`);
        }
      }
      if (w === 480) drawings.add(JSON.stringify(body.map((n) => [n.tag, n.children.length, n.attrs.fill])));
    }
  }
  assert.ok(drawings.size > 60, 'the artworks differ from frame to frame');
});

test('the tint recolours only a recolourable frame, and a bad tint or an unknown frame draws its own', () => {
  const draw = (id, lib) => JSON.stringify(libraryFrameTree(libraryFrame(id), lib, 300, 300, 'a').tree);
  const cases = [
    // id, lib, same drawing as without a tint
    ['neon-rose', { tint: '#00ff88' }, false],
    ['neon-rose', { tint: '#00FF88' }, false],
    ['neon-rose', { tint: 'red' }, true],
    ['neon-rose', { tint: '#00ff88;filter:url(x)' }, true],
    ['neon-rose', { tint: '<b>' }, true],
    ['c3d-dore', { tint: '#00ff88' }, true],
    ['luxe-diamant', { tint: '#00ff88' }, true],
  ];
  for (const [id, lib, same] of cases) {
    assert.equal(draw(id, lib) === draw(id, {}), same, `${id} ${lib.tint}`);
    if (!same) assert.match(draw(id, lib), /#00ff88/);
  }
  assert.deepEqual(
    artworkOf({ id: 'inconnu', geo: {}, t: 10 }, frameSurface(libraryFrame('neon-rose'), {}, 100, 100, 'z')),
    [],
  );
});

test('the glow factor: held between 0 and 3 for a glowing frame, 1 for any other', () => {
  const blur = (id, glow, side = 300) => {
    const { tree } = libraryFrameTree(libraryFrame(id), glow === undefined ? {} : { glow }, side, side, 'g');
    const filter = defsOf(tree).find((d) => d.tag === 'filter');
    return filter.children[0].attrs.stdDeviation;
  };
  // neon-rose glows at a radius of 2.2 units: 6.6 px at 300 × 300.
  const cases = [
    ['neon-rose', undefined, '6.6'],
    ['neon-rose', 100, '6.6'],
    ['neon-rose', 200, '13.2'],
    ['neon-rose', 300, '19.8'],
    ['neon-rose', 900, '19.8'],
    ['neon-rose', 0, '0.3'],
    ['neon-rose', 'fort', '6.6'],
    ['c3d-dore', 300, blur('c3d-dore', undefined)],
  ];
  for (const [id, glow, want] of cases) assert.equal(blur(id, glow), want, `${id} ${glow}`);
  assert.equal(blur('neon-rose', 0, 20), '0.3', 'never below 0.3');
});

test('the primitives: gradients, glow and shadow filters, patterns, the outside clip, points on the outline', () => {
  const frame = libraryFrame('med-chateau'); // a plain square: points are easy to check
  const d = frameSurface(frame, {}, 200, 100, 'p');
  const grad = (angle) => {
    d.lin(['#000000', 'bad'], angle);
    return d.defs.at(-1);
  };
  const coords = (g) => [g.attrs.x1, g.attrs.y1, g.attrs.x2, g.attrs.y2];
  assert.deepEqual(coords(grad(0)), ['0', '0.5', '1', '0.5']);
  assert.deepEqual(coords(grad(90)), ['0.5', '0', '0.5', '1']);
  assert.deepEqual(coords(grad(180)), ['1', '0.5', '0', '0.5']);
  assert.equal(d.defs.at(-1).children[1].attrs['stop-color'], '#000000', 'a bad colour becomes black');
  assert.equal(d.rad([[0.2, '#ffffff']]), 'url(#p-r4)', 'the counter runs across kinds');
  const pattern = (kind, size) => {
    d.pattern(kind, '#ff0000', '#00ff00', size, 30);
    return d.defs.at(-1).attrs;
  };
  assert.deepEqual(pattern('dots', 5), {
    id: 'p-p5',
    patternUnits: 'userSpaceOnUse',
    width: '5',
    height: '5',
    patternTransform: 'rotate(30)',
  });
  assert.equal(pattern('dots', 0.5).width, '2', 'a tile of 2 pixels at least');
  assert.equal(pattern('hex', 10).height, '17.3');
  for (const kind of ['stripes', 'checker', 'scan', 'scales', 'bricks', 'grain', 'stars']) {
    d.pattern(kind, '#ff0000', null, 6);
    assert.ok(d.defs.at(-1).children.length >= 1, kind);
  }
  d.glow('#ff00ff', 2);
  const glow = d.defs.at(-1);
  assert.deepEqual(
    [glow.attrs.x, glow.attrs.width, glow.children.map((c) => c.tag)],
    ['-50%', '200%', ['feGaussianBlur', 'feFlood', 'feComposite', 'feMerge']],
  );
  assert.deepEqual(
    glow.children[3].children.map((c) => c.attrs.in),
    ['g', 'g', 'SourceGraphic'],
    'the glow twice under the graphic',
  );
  d.shadow(2, 3, 0.4);
  const shadow = d.defs.at(-1).children;
  assert.deepEqual(
    [shadow[0].attrs.stdDeviation, shadow[1].attrs.dy, shadow[2].attrs['flood-opacity']],
    ['3', '2', '0.4'],
  );
  d.outside(10);
  const clip = d.defs.at(-1);
  assert.equal(clip.tag, 'clipPath');
  assert.equal(clip.children[0].attrs['clip-rule'], 'evenodd');
  assert.ok(clip.children[0].attrs.d.endsWith(d.shape(10)));
  // On a 200 × 100 box, one unit is 1 px: the inset 10 box runs from (10, 10) to (190, 90).
  const round = (pts) => pts.map(([x, y]) => [Math.round(x), Math.round(y)]);
  assert.deepEqual(round(d.corners(10)), [
    [10, 10],
    [190, 10],
    [190, 90],
    [10, 90],
  ]);
  assert.deepEqual(
    round(d.mids(10)).map(([x, y]) => x === 100 || y === 50),
    [true, true, true, true],
  );
  assert.deepEqual(round(d.around(0, 4)), [
    [0, 0],
    [150, 0],
    [200, 100],
    [50, 100],
  ]);
  assert.deepEqual([num(1.25), num(-0.04), num(3), num(Number.NaN)], ['1.3', '0', '3', '0']);
});

test('the ornaments: each a node of checked paints at its place', () => {
  const d = frameSurface(libraryFrame('neon-rose'), {}, 100, 100, 'o');
  const c = [50, 50];
  const all = [
    d.star(c, 10, { fill: '#ffffff', stroke: 'nope', width: 1 }),
    d.sparkle(c, 10),
    d.circle(c, 3, 'red'),
    d.polygon([c, [60, 50], [50, 60]], '#123456'),
    d.path('M0 0 L1 1', '#123456'),
    d.stroke(c, [60, 60], '#ffffff', 1),
    d.gem(c, 4),
    d.rivet(c, 2),
    d.heart(c, 5, '#ff0000'),
    d.bolt(c, 5, '#ffe14a'),
    d.leaf(c, 4, 30, '#00ff00', '#003300'),
    d.flame(c, 4, '#ff5a1f', '#ffe14a'),
    d.snowflake(c, 5, '#ffffff'),
    d.bow(c, 4, '#ff0000'),
    d.crown(c, 4),
    d.bat(c, 4),
    ...[0, 1, 2, 3, 4, 5].map((i) => d.rune(c, 3, i, '#00ff00')),
    d.pumpkin(c, 4),
    d.candy(c, 3, '#ff6fa5'),
  ];
  for (const o of all) {
    for (const n of nodes(o)) {
      for (const name of ['fill', 'stroke']) if (n.attrs[name] !== undefined) assert.match(n.attrs[name], PAINT, n.tag);
      if (n.attrs.d) assert.doesNotMatch(n.attrs.d, /NaN|undefined/);
    }
  }
  assert.equal(all[0].attrs.stroke, '#000000', 'a bad stroke colour becomes black');
  assert.equal(all[2].attrs.fill, '#000000');
  assert.equal(all[0].attrs.d.split('L').length, 10, 'five tips, ten corners');
  assert.equal(all[1].attrs.d.split('L').length, 8, 'a sparkle has four tips');
  assert.equal(all[8].attrs.d.split('L').length, 40, 'a heart of 40 points');
  // A star's top tip right above its centre, at its radius in units.
  assert.match(all[0].attrs.d, /^M50 40 /);
});
