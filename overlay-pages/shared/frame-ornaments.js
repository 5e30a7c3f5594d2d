// The ornaments of a library frame's surface (frame-art.js): stars, sparkles, plain shapes, gems,
// rivets, hearts, bolts, leaves and flames, and groups of them.
import { colourOr } from './creation-model.js';
import { mixColours } from './creation-frames.js';
import { TAU, extra, node, num, paint, polyPath } from './frame-nodes.js';

// The ornament primitives of the surface `s`, drawn with the geometry `g`.
export function frameOrnaments(s, g) {
  const { u, colours, starPoints, at, scaled } = g;
  return {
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
    group(more, ...children) {
      return node('g', extra({}, more), children);
    },
  };
}
