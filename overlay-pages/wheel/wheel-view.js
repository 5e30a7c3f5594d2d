// The drawn wheel: a disc (or a strip of cases) that turns, from the spin's start, towards the
// case the application drew, then shows the result; at rest it stands where the last spin left it.
import { el, h, svg, setText } from '../shared/dom.js';
import { caseColor, resultView, runFrames } from '../games/spin-view.js';
import {
  caseAt,
  discCases,
  discRotation,
  polar,
  restPosition,
  sectorPath,
  spinEnd,
  spinPosition,
  stripCopies,
  stripOffset,
} from './wheel-math.js';

const SIZE = 200;
const C = SIZE / 2;
const R = C - 4;
const STRIP_VISIBLE = 5;

// A case's label on the disc: long texts are cut so that they stay inside their case.
const label = (text) => {
  const chars = Array.from(String(text ?? ''));
  return chars.length > 18 ? `${chars.slice(0, 17).join('')}…` : chars.join('');
};
const casesOf = (list) => (Array.isArray(list) ? list.filter((s) => s && typeof s === 'object') : []);
const keyOf = (cases) => JSON.stringify(cases.map((s) => [s.text, s.color, s.team]));

function discView() {
  const turning = svg('g', { class: 'wheel-disc' });
  const pointer = svg('path', { class: 'wheel-pointer', d: 'M 100 14 L 90 0 L 110 0 Z', ...el('pointer') });
  const node = svg(
    'svg',
    { class: 'wheel-svg', viewBox: `0 0 ${SIZE} ${SIZE}` },
    turning,
    svg('circle', { class: 'wheel-hub', cx: C, cy: C, r: 12 }),
    pointer,
  );
  let count = 1;
  let pointerAt = 'top';
  return {
    node,
    draw(cases, pointerSide) {
      count = Math.max(1, cases.length);
      pointerAt = pointerSide;
      const angles = discCases(count);
      const parts = [];
      cases.forEach((c, i) => {
        const a = angles[i];
        parts.push(
          svg('path', {
            class: 'wheel-case',
            d: sectorPath(C, C, R, a.from, a.to),
            fill: caseColor(c.color, i),
            'data-team': c.team || null,
          }),
        );
        const at = polar(C, C, R * 0.62, a.mid);
        parts.push(
          svg(
            'text',
            {
              class: 'wheel-label',
              x: at.x.toFixed(2),
              y: at.y.toFixed(2),
              transform: `rotate(${(a.mid + 90).toFixed(2)} ${at.x.toFixed(2)} ${at.y.toFixed(2)})`,
              ...el('seg_label'),
            },
            label(c.text),
          ),
        );
      });
      if (!cases.length)
        parts.push(svg('circle', { class: 'wheel-case', cx: C, cy: C, r: R, fill: caseColor(null, 0) }));
      turning.replaceChildren(...parts);
      const turn = { top: 0, right: 90, bottom: 180, left: 270 }[pointerSide] ?? 0;
      pointer.setAttribute('transform', `rotate(${turn} ${C} ${C})`);
    },
    place(u) {
      turning.setAttribute('transform', `rotate(${discRotation(u, count, pointerAt).toFixed(3)} ${C} ${C})`);
    },
  };
}

function stripView(vertical) {
  const strip = h('div', { class: 'wheel-strip' });
  const node = h(
    'div',
    { class: `wheel-window ${vertical ? 'vertical' : 'horizontal'}` },
    strip,
    h('div', { class: 'wheel-strip-pointer', ...el('pointer') }),
  );
  let count = 1;
  return {
    node,
    draw(cases) {
      count = Math.max(1, cases.length);
      const copies = stripCopies(count, STRIP_VISIBLE);
      const cells = [];
      for (let k = 0; k < copies; k++) {
        cases.forEach((c, i) => {
          const cell = h(
            'div',
            { class: 'wheel-cell', 'data-team': c.team || null, ...el('seg_label') },
            String(c.text ?? ''),
          );
          cell.style.setProperty('--cell-bg', caseColor(c.color, i));
          cells.push(cell);
        });
      }
      strip.replaceChildren(...cells);
      node.style.setProperty('--visible', String(STRIP_VISIBLE));
    },
    place(u) {
      // The strip moves so that position u stands at the window's middle.
      strip.style.setProperty('--shift', String(STRIP_VISIBLE / 2 - stripOffset(u, count)));
    },
  };
}

export function wheelView() {
  const result = resultView();
  const holder = h('div', { class: 'wheel-holder', ...el('wheel') });
  const pending = h('div', { class: 'wheel-pending', ...el('meta') });
  const node = h('div', { class: 'wheel card', ...el('card') }, result.launcher, holder, result.banner, pending);
  let shape = null;
  let view = null;
  let drawnKey = null;
  let stop = () => {};
  let spinSeq = null;
  return {
    node,
    update(snap, context) {
      const wanted = snap.shape === 'horizontal' || snap.shape === 'vertical' ? snap.shape : 'circular';
      const pointer = typeof snap.pointer === 'string' ? snap.pointer : 'top';
      if (wanted !== shape) {
        shape = wanted;
        view = shape === 'circular' ? discView() : stripView(shape === 'vertical');
        holder.replaceChildren(view.node);
        drawnKey = null;
        spinSeq = null;
      }
      const size = Math.min(1200, Math.max(120, Number(snap.size) || 400));
      node.style.setProperty('--wheel-size', `${size}px`);
      const current = snap.current && typeof snap.current === 'object' ? snap.current : null;
      const cases = casesOf(current ? current.segments : snap.segments);
      const key = `${keyOf(cases)}|${pointer}`;
      if (key !== drawnKey) {
        drawnKey = key;
        view.draw(cases, pointer);
        spinSeq = null;
      }
      node.dataset.kind = snap.kind;
      if (current) {
        const end = spinEnd(cases.length, current.index, current.jitter, current.turns);
        if (current.seq !== spinSeq) {
          spinSeq = current.seq;
          stop();
          const spinMs = Number(current.spin_ms) || 0;
          stop = runFrames(holder, current.elapsed_ms, (elapsed) => {
            view.place(spinPosition(end, elapsed, spinMs));
            if (elapsed >= spinMs) {
              result.update(current, true, snap.show_launcher, context.state);
              return false;
            }
            return true;
          });
        }
        result.update(
          current,
          current.revealed === true || current.elapsed_ms >= current.spin_ms,
          snap.show_launcher,
          context.state,
        );
        holder.dataset.landed = String(caseAt(end, cases.length).index);
      } else {
        stop();
        spinSeq = null;
        view.place(restPosition(snap.rest, cases.length));
        result.update(null, false, snap.show_launcher, context.state);
        delete holder.dataset.landed;
      }
      setText(pending, snap.pending > 0 ? `+${snap.pending} en attente` : '');
      pending.hidden = !(snap.pending > 0);
    },
  };
}
