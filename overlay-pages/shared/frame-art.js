// The drawing surface of a library frame and its primitives, pure: a frame drawn for a W × H box
// is a tree of plain nodes ({ tag, attrs, children }) that frame-svg.js turns into SVG nodes one by
// one. Every size is in units (1 % of the box's smaller side), every definition (gradient, filter,
// pattern, clip) gets an id made of the caller's uid, a hyphen, a letter and a counter. Colours
// reach an attribute only once checked: a bad one becomes black.
// The primitives are modules of their own (frame-paints.js, frame-ornaments.js, frame-emblems.js)
// that receive the surface and its geometry; the nodes and their checks are in frame-nodes.js.
import { intIn } from './creation-model.js';
import { frameColours, frameInnerOutline, frameOutline, mixColours, pathOf } from './creation-frames.js';
import { extra, node, num, paint, polyPath } from './frame-nodes.js';
import { framePaints } from './frame-paints.js';
import { frameOrnaments } from './frame-ornaments.js';
import { frameEmblems } from './frame-emblems.js';

export { node, num };

// The surface of `frame` for a W × H box: the primitives the artworks draw with.
export function frameSurface(frame, lib, W, H, uid) {
  const u = Math.min(W, H) / 100;
  const colours = frameColours(frame, lib && lib.tint);
  const glowFactor = frame.glow ? Math.min(3, Math.max(0, intIn(lib && lib.glow, 0, 300, 100) / 100)) : 1;
  const defs = [];
  let counter = 0;
  const nextId = (letter) => `${uid}-${letter}${++counter}`;
  const outlines = new Map();
  const pts = (inset) => {
    if (!outlines.has(inset)) outlines.set(inset, frameOutline(frame, W, H, inset));
    return outlines.get(inset);
  };
  const shape = (inset) => polyPath(pts(inset));
  const stopsOf = (stops) =>
    stops.map((s, i) => {
      const [offset, colour] = Array.isArray(s) ? s : [stops.length > 1 ? i / (stops.length - 1) : 0, s];
      return node('stop', { offset: num(Math.min(1, Math.max(0, offset)) * 100) + '%', 'stop-color': paint(colour) });
    });
  // The point of the outline (along its edges) nearest to each target.
  const nearest = (inset, targets) =>
    targets.map(([tx, ty]) => {
      const list = pts(inset);
      let best = list[0];
      let d = Infinity;
      list.forEach(([ax, ay], i) => {
        const [bx, by] = list[(i + 1) % list.length];
        const len = (bx - ax) ** 2 + (by - ay) ** 2;
        const f = len > 0 ? Math.min(1, Math.max(0, ((tx - ax) * (bx - ax) + (ty - ay) * (by - ay)) / len)) : 0;
        const p = [ax + (bx - ax) * f, ay + (by - ay) * f];
        const e = Math.hypot(p[0] - tx, p[1] - ty);
        if (e < d) [best, d] = [p, e];
      });
      return best;
    });
  const box = (inset) => {
    const d = inset * u;
    return { x: d, y: d, w: W - 2 * d, h: H - 2 * d };
  };
  // Points of a star of `points` tips around (cx, cy), radius `r` pixels.
  const starPoints = (cx, cy, r, points, inner, rotation) => {
    const out = [];
    for (let i = 0; i < 2 * points; i++) {
      const a = ((rotation - 90) * Math.PI) / 180 + (i * Math.PI) / points;
      const k = i % 2 ? inner : 1;
      out.push([cx + Math.cos(a) * r * k, cy + Math.sin(a) * r * k]);
    }
    return out;
  };
  const at = (cx, cy, list) => list.map(([x, y]) => [cx + x, cy + y]);
  const scaled = (cx, cy, r, list) =>
    at(
      cx,
      cy,
      list.map(([x, y]) => [x * r, y * r]),
    );
  // The geometry every group of primitives draws with.
  const g = {
    frame,
    W,
    H,
    u,
    colours,
    glowFactor,
    defs,
    nextId,
    pts,
    shape,
    stopsOf,
    nearest,
    box,
    starPoints,
    at,
    scaled,
  };

  const s = {
    W,
    H,
    u,
    t: frame.t,
    m: colours.main,
    light: colours.light,
    dark: colours.dark,
    glowFactor,
    mix: mixColours,
    defs,
    shape,
    points: pts,
    ring: (a, b, p, more) => ringNode(a, b, p, more),
    line: (inset, colour, width, more) =>
      node(
        'path',
        extra(
          {
            d: shape(inset),
            fill: 'none',
            stroke: paint(colour),
            'stroke-width': num(width * u),
            'stroke-linejoin': 'round',
          },
          more,
        ),
      ),
    fill: (inset, p, more) => node('path', extra({ d: shape(inset), fill: paint(p) }, more)),
    outside(inset) {
      const id = nextId('c');
      const big = `M${num(-W)} ${num(-H)} H${num(2 * W)} V${num(2 * H)} H${num(-W)} Z`;
      defs.push(node('clipPath', { id }, node('path', { d: `${big} ${shape(inset)}`, 'clip-rule': 'evenodd' })));
      return `url(#${id})`;
    },
    around(inset, n, phase = 0) {
      const list = pts(inset);
      const k = Math.max(1, Math.round(n));
      // Evenly along the outline's length.
      let total = 0;
      const lengths = list.map((p, i) => {
        const q = list[(i + 1) % list.length];
        const d = Math.hypot(q[0] - p[0], q[1] - p[1]);
        total += d;
        return d;
      });
      const out = [];
      let edge = 0;
      let walked = 0;
      for (let j = 0; j < k; j++) {
        const want = ((phase + j) * total) / k;
        while (edge < list.length - 1 && walked + lengths[edge] < want) walked += lengths[edge++];
        const p = list[edge];
        const q = list[(edge + 1) % list.length];
        const f = lengths[edge] > 0 ? Math.min(1, (want - walked) / lengths[edge]) : 0;
        out.push([p[0] + (q[0] - p[0]) * f, p[1] + (q[1] - p[1]) * f]);
      }
      return out;
    },
    corners(inset) {
      const b = box(inset);
      return nearest(inset, [
        [b.x, b.y],
        [b.x + b.w, b.y],
        [b.x + b.w, b.y + b.h],
        [b.x, b.y + b.h],
      ]);
    },
    mids(inset) {
      const b = box(inset);
      return nearest(inset, [
        [b.x + b.w / 2, b.y],
        [b.x + b.w, b.y + b.h / 2],
        [b.x + b.w / 2, b.y + b.h],
        [b.x, b.y + b.h / 2],
      ]);
    },
  };
  Object.assign(s, framePaints(s, g), frameOrnaments(s, g), frameEmblems(s, g));
  function ringNode(a, b, p, more) {
    return node('path', extra({ d: `${shape(a)} ${shape(b)}`, 'fill-rule': 'evenodd', fill: paint(p) }, more));
  }
  s.inner = pathOf(frameInnerOutline(frame, W, H));
  return s;
}
