// The themed emblems of a library frame's surface (frame-art.js): snowflakes, bows, crowns, bats,
// runes, pumpkins and sweets.
import { colourOr } from './creation-model.js';
import { mixColours } from './creation-frames.js';
import { extra, node, num, paint } from './frame-nodes.js';

// The emblem primitives of the surface `s`, drawn with the geometry `g`.
export function frameEmblems(s, g) {
  const { u, at, scaled } = g;
  return {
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
  };
}
