// The drawing surface of a library frame and its primitives, pure: a frame drawn for a W × H box
// is a tree of plain nodes ({ tag, attrs, children }) that frame-svg.js turns into SVG nodes one by
// one. Every size is in units (1 % of the box's smaller side), every definition (gradient, filter,
// pattern, clip) gets an id made of the caller's uid, a hyphen, a letter and a counter. Colours
// reach an attribute only once checked: a bad one becomes black.
import { colourOr, intIn } from './creation-model.js';
import { frameColours, frameInnerOutline, frameOutline, mixColours, pathOf } from './creation-frames.js';

const TAU = Math.PI * 2;

// A number as an attribute: one decimal, no trailing zero.
export function num(v) {
  const r = Math.round((Number.isFinite(v) ? v : 0) * 10) / 10;
  return String(Object.is(r, -0) ? 0 : r);
}

export const node = (tag, attrs = {}, ...children) => ({ tag, attrs, children: children.flat(Infinity) });

// A paint an attribute may carry: a definition of this drawing, "none", or a checked colour.
function paint(value) {
  if (typeof value === 'string' && (/^url\(#[a-z0-9-]+\)$/i.test(value) || value === 'none')) return value;
  return colourOr(value, '#000000');
}

// Extra presentation attributes of a primitive: only these names, numbers written as numbers.
const EXTRA = new Set([
  'opacity',
  'fill-opacity',
  'stroke-opacity',
  'stroke-dasharray',
  'stroke-linecap',
  'filter',
  'clip-path',
  'transform',
]);
function extra(attrs, more) {
  for (const [k, v] of Object.entries(more || {})) {
    if (!EXTRA.has(k) || v === undefined || v === null) continue;
    attrs[k] = typeof v === 'number' ? String(Math.round(v * 100) / 100) : String(v);
  }
  return attrs;
}

const polyPath = (points) => pathOf(points);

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
    lin(stops, angle = 90) {
      // 90 runs from the top to the bottom of the unit box, 0 from left to right.
      const a = (angle * Math.PI) / 180;
      const id = nextId('g');
      defs.push(
        node(
          'linearGradient',
          {
            id,
            x1: num(0.5 - Math.cos(a) * 0.5),
            y1: num(0.5 - Math.sin(a) * 0.5),
            x2: num(0.5 + Math.cos(a) * 0.5),
            y2: num(0.5 + Math.sin(a) * 0.5),
          },
          stopsOf(stops),
        ),
      );
      return `url(#${id})`;
    },
    rad(stops, cx = 0.5, cy = 0.5, r = 0.6) {
      const id = nextId('r');
      defs.push(node('radialGradient', { id, cx: num(cx), cy: num(cy), r: num(r) }, stopsOf(stops)));
      return `url(#${id})`;
    },
    glow(colour, radius) {
      const id = nextId('f');
      const sd = Math.max(0.3, radius * u * glowFactor);
      defs.push(
        node(
          'filter',
          { id, x: '-50%', y: '-50%', width: '200%', height: '200%' },
          node('feGaussianBlur', { in: 'SourceAlpha', stdDeviation: num(sd), result: 'b' }),
          node('feFlood', { 'flood-color': paint(colour) }),
          node('feComposite', { in2: 'b', operator: 'in', result: 'g' }),
          node(
            'feMerge',
            {},
            node('feMergeNode', { in: 'g' }),
            node('feMergeNode', { in: 'g' }),
            node('feMergeNode', { in: 'SourceGraphic' }),
          ),
        ),
      );
      return `url(#${id})`;
    },
    shadow(dy, blur, opacity = 0.5) {
      const id = nextId('s');
      defs.push(
        node(
          'filter',
          { id, x: '-50%', y: '-50%', width: '200%', height: '200%' },
          node('feGaussianBlur', { in: 'SourceAlpha', stdDeviation: num(Math.max(0.1, blur * u)), result: 'b' }),
          node('feOffset', { in: 'b', dx: '0', dy: num(dy * u), result: 'o' }),
          node('feFlood', { 'flood-color': '#000000', 'flood-opacity': num(opacity) }),
          node('feComposite', { in2: 'o', operator: 'in', result: 's' }),
          node('feMerge', {}, node('feMergeNode', { in: 's' }), node('feMergeNode', { in: 'SourceGraphic' })),
        ),
      );
      return `url(#${id})`;
    },
    pattern(kind, front, back, size, rotation = 0) {
      const id = nextId('p');
      const tw = Math.max(2, size * u);
      const th = kind === 'hex' ? tw * 1.732 : tw;
      const f = paint(front);
      const parts = [];
      if (back) parts.push(node('rect', { width: num(tw), height: num(th), fill: paint(back) }));
      const t = (x) => num(x * tw);
      switch (kind) {
        case 'dots':
          parts.push(node('circle', { cx: t(0.5), cy: t(0.5), r: t(0.3), fill: f }));
          break;
        case 'stripes':
          parts.push(node('rect', { width: t(0.5), height: num(th), fill: f }));
          break;
        case 'checker':
          parts.push(node('rect', { width: t(0.5), height: t(0.5), fill: f }));
          parts.push(node('rect', { x: t(0.5), y: t(0.5), width: t(0.5), height: t(0.5), fill: f }));
          break;
        case 'scan':
          parts.push(node('rect', { width: num(tw), height: t(0.3), fill: f }));
          break;
        case 'scales':
          parts.push(
            node('path', {
              d: `M0 ${t(0.5)} A${t(0.25)} ${t(0.25)} 0 0 0 ${t(0.5)} ${t(0.5)} A${t(0.25)} ${t(0.25)} 0 0 0 ${t(1)} ${t(0.5)} M${t(0.25)} ${t(1)} A${t(0.25)} ${t(0.25)} 0 0 0 ${t(0.75)} ${t(1)}`,
              fill: 'none',
              stroke: f,
              'stroke-width': t(0.08),
            }),
          );
          break;
        case 'bricks':
          parts.push(
            node('path', {
              d: `M0 0 H${t(1)} M0 ${t(0.5)} H${t(1)} M${t(0.5)} 0 V${t(0.5)} M0 ${t(0.5)} V${t(1)}`,
              fill: 'none',
              stroke: f,
              'stroke-width': t(0.08),
            }),
          );
          break;
        case 'hex': {
          const hx = [
            [0.5, 0.05],
            [0.95, 0.3],
            [0.95, 0.7],
            [0.5, 0.95],
            [0.05, 0.7],
            [0.05, 0.3],
          ].map(([x, y]) => [x * tw, y * th]);
          parts.push(node('path', { d: polyPath(hx), fill: 'none', stroke: f, 'stroke-width': t(0.07) }));
          break;
        }
        case 'grain':
          parts.push(
            node('path', {
              d: `M0 ${t(0.3)} Q${t(0.25)} ${t(0.15)} ${t(0.5)} ${t(0.3)} T${t(1)} ${t(0.3)} M0 ${t(0.75)} Q${t(0.25)} ${t(0.6)} ${t(0.5)} ${t(0.75)} T${t(1)} ${t(0.75)}`,
              fill: 'none',
              stroke: f,
              'stroke-width': t(0.08),
            }),
          );
          break;
        case 'stars':
          for (const [x, y] of [
            [0.2, 0.2],
            [0.7, 0.35],
            [0.35, 0.7],
            [0.85, 0.85],
          ])
            parts.push(node('circle', { cx: t(x), cy: t(y), r: t(0.06), fill: f }));
          break;
        default:
          break;
      }
      const attrs = { id, patternUnits: 'userSpaceOnUse', width: num(tw), height: num(th) };
      if (rotation) attrs.patternTransform = `rotate(${num(rotation)})`;
      defs.push(node('pattern', attrs, parts));
      return `url(#${id})`;
    },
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
    // ---- Ornaments: (cx, cy) in pixels, sizes in units. ----
    star([cx, cy], r, { points = 5, inner = 0.45, fill = '#ffffff', stroke, width = 0, rotation = 0, ...more } = {}) {
      const attrs = { d: polyPath(starPoints(cx, cy, r * u, points, inner, rotation)), fill: paint(fill) };
      if (stroke)
        Object.assign(attrs, { stroke: paint(stroke), 'stroke-width': num(width * u), 'stroke-linejoin': 'round' });
      return node('path', extra(attrs, more));
    },
    sparkle(c, r, opts = {}) {
      return s.star(c, r, { points: 4, inner: 0.22, ...opts });
    },
    circle([cx, cy], r, p, more) {
      return node('circle', extra({ cx: num(cx), cy: num(cy), r: num(r * u), fill: paint(p) }, more));
    },
    polygon(points, p, more) {
      return node('path', extra({ d: polyPath(points), fill: paint(p) }, more));
    },
    path(d, p, more) {
      return node('path', extra({ d, fill: paint(p) }, more));
    },
    stroke([x1, y1], [x2, y2], colour, width, more) {
      return node(
        'path',
        extra(
          {
            d: `M${num(x1)} ${num(y1)} L${num(x2)} ${num(y2)}`,
            fill: 'none',
            stroke: paint(colour),
            'stroke-width': num(width * u),
            'stroke-linecap': 'round',
          },
          more,
        ),
      );
    },
    gem([cx, cy], r, colour = colours.main) {
      const R = r * u;
      const c = colourOr(colour, '#000000');
      return node(
        'g',
        {},
        s.polygon(
          at(cx, cy, [
            [0, -R],
            [R * 0.7, 0],
            [-R * 0.7, 0],
          ]),
          mixColours(c, '#ffffff', 0.45),
        ),
        s.polygon(
          at(cx, cy, [
            [R * 0.7, 0],
            [0, R],
            [-R * 0.7, 0],
          ]),
          mixColours(c, '#000000', 0.45),
        ),
        s.polygon(
          at(cx, cy, [
            [-R * 0.3, -R * 0.45],
            [-R * 0.1, -R * 0.6],
            [-R * 0.05, -R * 0.3],
          ]),
          '#ffffff',
          { opacity: 0.85 },
        ),
      );
    },
    rivet([cx, cy], r, colour = colours.main) {
      const c = colourOr(colour, '#000000');
      return node(
        'g',
        {},
        node('circle', {
          cx: num(cx),
          cy: num(cy),
          r: num(r * u),
          fill: paint(c),
          stroke: mixColours(c, '#000000', 0.6),
          'stroke-width': num(r * u * 0.25),
        }),
        node('circle', {
          cx: num(cx - r * u * 0.3),
          cy: num(cy - r * u * 0.3),
          r: num(r * u * 0.35),
          fill: mixColours(c, '#ffffff', 0.6),
        }),
      );
    },
    heart([cx, cy], r, p, more) {
      const list = [];
      for (let i = 0; i < 40; i++) {
        const a = (i / 40) * TAU;
        const X = 16 * Math.sin(a) ** 3;
        const Y = 13 * Math.cos(a) - 5 * Math.cos(2 * a) - 2 * Math.cos(3 * a) - Math.cos(4 * a);
        list.push([cx + (X / 17) * r * u, cy - ((Y + 2) / 17) * r * u]);
      }
      return s.polygon(list, p, more);
    },
    bolt([cx, cy], r, p, more) {
      const list = [
        [0.25, -1],
        [-0.55, 0.12],
        [-0.02, 0.12],
        [-0.25, 1],
        [0.55, -0.18],
        [0.02, -0.18],
      ];
      return s.polygon(scaled(cx, cy, r * u, list), p, more);
    },
    leaf([cx, cy], r, rotation, p, vein = null) {
      const R = r * u;
      const d = `M${num(cx)} ${num(cy - R)} Q${num(cx + R * 0.7)} ${num(cy)} ${num(cx)} ${num(cy + R)} Q${num(cx - R * 0.7)} ${num(cy)} ${num(cx)} ${num(cy - R)} Z`;
      const tr = `rotate(${num(rotation)} ${num(cx)} ${num(cy)})`;
      return node(
        'g',
        { transform: tr },
        node('path', { d, fill: paint(p) }),
        vein
          ? node('path', {
              d: `M${num(cx)} ${num(cy - R * 0.8)} L${num(cx)} ${num(cy + R * 0.8)}`,
              stroke: paint(vein),
              'stroke-width': num(R * 0.12),
              fill: 'none',
            })
          : null,
      );
    },
    flame([cx, cy], r, outer, inner) {
      const f = (R) =>
        `M${num(cx)} ${num(cy + R)} Q${num(cx + R)} ${num(cy + R * 0.2)} ${num(cx + R * 0.15)} ${num(cy - R * 1.2)} Q${num(cx + R * 0.1)} ${num(cy - R * 0.2)} ${num(cx - R * 0.3)} ${num(cy - R * 0.5)} Q${num(cx - R)} ${num(cy + R * 0.2)} ${num(cx)} ${num(cy + R)} Z`;
      return node(
        'g',
        {},
        node('path', { d: f(r * u), fill: paint(outer) }),
        node('path', { d: f(r * u * 0.55), fill: paint(inner) }),
      );
    },
    snowflake([cx, cy], r, colour) {
      const R = r * u;
      let d = '';
      for (let i = 0; i < 6; i++) {
        const a = (i * Math.PI) / 3 - Math.PI / 2;
        const [ex, ey] = [cx + Math.cos(a) * R, cy + Math.sin(a) * R];
        d += `M${num(cx)} ${num(cy)} L${num(ex)} ${num(ey)} `;
        const [mx, my] = [cx + Math.cos(a) * R * 0.6, cy + Math.sin(a) * R * 0.6];
        for (const side of [-1, 1]) {
          const b = a + side * 0.7;
          d += `M${num(mx)} ${num(my)} L${num(mx + Math.cos(b) * R * 0.35)} ${num(my + Math.sin(b) * R * 0.35)} `;
        }
      }
      return node('path', {
        d: d.trim(),
        fill: 'none',
        stroke: paint(colour),
        'stroke-width': num(Math.max(0.5, R * 0.14)),
        'stroke-linecap': 'round',
      });
    },
    bow([cx, cy], r, colour) {
      const R = r * u;
      const c = colourOr(colour, '#000000');
      return node(
        'g',
        {},
        s.polygon(
          at(cx, cy, [
            [0, 0],
            [-R, -R * 0.6],
            [-R, R * 0.6],
          ]),
          c,
        ),
        s.polygon(
          at(cx, cy, [
            [0, 0],
            [R, -R * 0.6],
            [R, R * 0.6],
          ]),
          c,
        ),
        s.polygon(
          at(cx, cy, [
            [0, 0],
            [-R * 0.5, R],
            [-R * 0.2, R],
          ]),
          mixColours(c, '#000000', 0.3),
        ),
        s.polygon(
          at(cx, cy, [
            [0, 0],
            [R * 0.5, R],
            [R * 0.2, R],
          ]),
          mixColours(c, '#000000', 0.3),
        ),
        node('circle', { cx: num(cx), cy: num(cy), r: num(R * 0.28), fill: mixColours(c, '#ffffff', 0.3) }),
      );
    },
    crown([cx, cy], r, gold = '#f5c542', jewel = '#e8222e') {
      const R = r * u;
      const list = [
        [-1, 0.6],
        [-1, -0.5],
        [-0.5, 0],
        [0, -0.8],
        [0.5, 0],
        [1, -0.5],
        [1, 0.6],
      ];
      return node(
        'g',
        {},
        s.polygon(scaled(cx, cy, R, list), gold, {}),
        [-0.55, 0, 0.55].map((x) =>
          node('circle', { cx: num(cx + x * R), cy: num(cy + 0.3 * R), r: num(R * 0.16), fill: paint(jewel) }),
        ),
      );
    },
    bat([cx, cy], r, colour = '#1a1020') {
      const list = [
        [0, -0.25],
        [0.2, -0.45],
        [0.3, -0.15],
        [1, -0.5],
        [0.8, 0.1],
        [0.55, 0],
        [0.35, 0.35],
        [0, 0.15],
        [-0.35, 0.35],
        [-0.55, 0],
        [-0.8, 0.1],
        [-1, -0.5],
        [-0.3, -0.15],
        [-0.2, -0.45],
      ];
      return s.polygon(scaled(cx, cy, r * u, list), colour);
    },
    rune([cx, cy], r, which, colour, more) {
      const glyphs = [
        'M0 -1 L0 1 M0 -0.4 L0.6 -1 M0 0.1 L0.6 -0.5',
        'M-0.5 1 L-0.5 -1 L0.5 -0.4 L-0.5 0.1 L0.5 1',
        'M0 -1 L0 1 M-0.6 -0.5 L0.6 0.5',
        'M-0.6 -1 L0 0 L0.6 -1 M0 0 L0 1',
        'M-0.5 -1 L0.5 -0.3 L-0.5 0.4 L0.5 1',
        'M0 -1 L0.6 0 L0 1 L-0.6 0 Z',
      ];
      const R = r * u;
      const d = glyphs[((which % 6) + 6) % 6].replace(
        /(-?\d+(\.\d+)?) (-?\d+(\.\d+)?)/g,
        (all, x, _a, y) => `${num(cx + Number(x) * R)} ${num(cy + Number(y) * R)}`,
      );
      return node(
        'path',
        extra(
          {
            d,
            fill: 'none',
            stroke: paint(colour),
            'stroke-width': num(Math.max(0.5, R * 0.22)),
            'stroke-linecap': 'round',
            'stroke-linejoin': 'round',
          },
          more,
        ),
      );
    },
    pumpkin([cx, cy], r) {
      const R = r * u;
      return node(
        'g',
        {},
        node('rect', {
          x: num(cx - R * 0.12),
          y: num(cy - R * 1.1),
          width: num(R * 0.24),
          height: num(R * 0.4),
          fill: '#3f8a2a',
        }),
        [-0.45, 0.45, 0].map((x) =>
          node('ellipse', {
            cx: num(cx + x * R),
            cy: num(cy),
            rx: num(R * (x ? 0.55 : 0.5)),
            ry: num(R * 0.8),
            fill: x ? '#e8730c' : '#ff8c1a',
            stroke: '#a34a00',
            'stroke-width': num(R * 0.06),
          }),
        ),
      );
    },
    candy([cx, cy], r, colour) {
      const R = r * u;
      const c = colourOr(colour, '#000000');
      return node(
        'g',
        {},
        s.polygon(
          at(cx, cy, [
            [-R * 0.6, 0],
            [-R * 1.3, -R * 0.5],
            [-R * 1.3, R * 0.5],
          ]),
          mixColours(c, '#ffffff', 0.3),
        ),
        s.polygon(
          at(cx, cy, [
            [R * 0.6, 0],
            [R * 1.3, -R * 0.5],
            [R * 1.3, R * 0.5],
          ]),
          mixColours(c, '#ffffff', 0.3),
        ),
        node('circle', { cx: num(cx), cy: num(cy), r: num(R * 0.65), fill: c }),
        node('circle', {
          cx: num(cx - R * 0.2),
          cy: num(cy - R * 0.2),
          r: num(R * 0.18),
          fill: '#ffffff',
          opacity: '0.8',
        }),
      );
    },
    group(more, ...children) {
      return node('g', extra({}, more), children);
    },
  };
  function ringNode(a, b, p, more) {
    return node('path', extra({ d: `${shape(a)} ${shape(b)}`, 'fill-rule': 'evenodd', fill: paint(p) }, more));
  }
  s.inner = pathOf(frameInnerOutline(frame, W, H));
  return s;
}
