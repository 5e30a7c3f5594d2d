// A library frame drawn around a box of w × h, as SVG nodes built one by one (never markup): the
// band between its outer outline and its outline at its thickness, in the frame's colours for the
// tint, with a dark edge and, for a glowing frame, its glow. The overlay page and the editor's
// frame library draw it alike. Answers the node and the inner path (that clips the background).
import { svg } from './dom.js';
import { intIn } from './creation-model.js';
import { frameColours, frameInnerOutline, frameOutline, pathOf } from './creation-frames.js';

export function libraryFrameSvg(frame, lib, w, h, id) {
  const colours = frameColours(frame, lib && lib.tint);
  const outer = pathOf(frameOutline(frame, w, h, 0));
  const band = pathOf(frameOutline(frame, w, h, frame.t));
  const inner = pathOf(frameInnerOutline(frame, w, h));
  const unit = Math.min(w, h) / 100;
  const gradient = svg(
    'linearGradient',
    { id: `${id}-g1`, x1: '0.5', y1: '0', x2: '0.5', y2: '1' },
    svg('stop', { offset: '0', 'stop-color': colours.light }),
    svg('stop', { offset: '0.5', 'stop-color': colours.main }),
    svg('stop', { offset: '1', 'stop-color': colours.dark }),
  );
  const ring = svg('path', { d: `${outer} ${band}`, 'fill-rule': 'evenodd', fill: `url(#${id}-g1)` });
  const edge = svg('path', { d: outer, fill: 'none', stroke: colours.dark, 'stroke-width': String(unit) });
  const node = svg(
    'svg',
    {
      class: 'ce-lf-svg',
      viewBox: `0 0 ${w} ${h}`,
      width: String(w),
      height: String(h),
      overflow: 'visible',
      'aria-hidden': 'true',
      'data-frame': frame.id,
    },
    svg('defs', {}, gradient),
    ring,
    edge,
  );
  if (frame.glow) {
    const factor = Math.min(3, Math.max(0, intIn(lib && lib.glow, 0, 300, 100) / 100));
    node.style.setProperty('filter', `drop-shadow(0 0 ${Math.max(0.3, 3 * unit * factor)}px ${colours.main})`);
  }
  return { node, inner };
}
