// The slot machine: three reels that run from the spin's start and stop one after the other on
// the symbols the application drew, then the outcome; at rest they show the last drawn symbols.
import { el, h } from '../shared/dom.js';
import { resultView, runFrames } from '../games/spin-view.js';
import { reelRow, reelStrip, restRows, stopRow, stoppedReels, stripRows } from './slots-model.js';

const symbolsOf = (list) => (Array.isArray(list) ? list.map((s) => (typeof s === 'string' ? s : '')) : []);

function reelView() {
  const strip = h('div', { class: 'slots-strip' });
  const node = h('div', { class: 'slots-reel' }, strip);
  return {
    node,
    draw(symbols, length) {
      const n = Math.max(1, symbols.length);
      strip.replaceChildren(
        ...reelStrip(n, length).map((i) => h('div', { class: 'slots-symbol', ...el('symbol') }, symbols[i] ?? '')),
      );
    },
    // Puts strip row `row` (fractional while running) on the pay line, with one row above it.
    place(row) {
      strip.style.setProperty('--row', String(row - 1));
    },
  };
}

export function slotsView() {
  const result = resultView();
  const reels = [reelView(), reelView(), reelView()];
  const machine = h(
    'div',
    { class: 'slots-reels', ...el('reels') },
    ...reels.map((r) => r.node),
    h('div', { class: 'slots-payline', ...el('payline') }),
  );
  const node = h('div', { class: 'slots card', ...el('card') }, result.launcher, machine, result.banner);
  let drawnKey = null;
  let spinSeq = null;
  let stop = () => {};
  let count = 1;
  return {
    node,
    update(snap, context) {
      const size = Math.min(1200, Math.max(160, Number(snap.size) || 420));
      node.style.setProperty('--slots-size', `${size}px`);
      const current = snap.current && typeof snap.current === 'object' ? snap.current : null;
      const symbols = symbolsOf(current ? current.symbols : snap.symbols);
      count = Math.max(1, symbols.length);
      const length = stripRows(count);
      const key = JSON.stringify(symbols);
      if (key !== drawnKey) {
        drawnKey = key;
        for (const r of reels) r.draw(symbols, length);
        spinSeq = null;
      }
      node.dataset.outcome = current && current.revealed ? String(current.outcome) : '';
      if (current) {
        const targets = Array.isArray(current.reels) ? current.reels : [];
        const stops = Array.isArray(current.stops_ms) ? current.stops_ms : [];
        if (current.seq !== spinSeq) {
          spinSeq = current.seq;
          stop();
          const ends = reels.map((_, i) => stopRow(count, targets[i], i));
          stop = runFrames(machine, current.elapsed_ms, (elapsed) => {
            const done = stoppedReels(stops, elapsed);
            reels.forEach((r, i) => {
              r.place(count + reelRow(ends[i], elapsed, stops[i]));
              r.node.classList.toggle('running', !done[i]);
            });
            if (done.every(Boolean)) {
              result.update(
                current,
                elapsed >= current.spin_ms || current.revealed === true,
                snap.show_launcher,
                context.state,
              );
              return elapsed < current.spin_ms;
            }
            return true;
          });
        }
        result.update(current, current.revealed === true, snap.show_launcher, context.state);
      } else {
        stop();
        spinSeq = null;
        restRows(snap.rest, count).forEach((row, i) => {
          reels[i].place(count + row);
          reels[i].node.classList.remove('running');
        });
        result.update(null, false, snap.show_launcher, context.state);
      }
    },
  };
}
