// The paints of a library frame's surface (frame-art.js): linear and radial gradients, glow and
// shadow filters and patterns, each a definition of the drawing with an id of its own.
import { node, num, paint, polyPath } from './frame-nodes.js';

// The paint primitives of the surface `s`, drawn with the geometry `g`.
export function framePaints(s, g) {
  const { u, glowFactor, defs, nextId, stopsOf } = g;
  return {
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
  };
}
