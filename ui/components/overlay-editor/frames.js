// Preview frames of overlay pages: made at the page's own size, fitted into their box (never
// enlarged) whenever the box is resized, and blanked before they go so that the page they held
// stops at once.
import { el } from '../../runtime/dom.js';
import { fitBox } from './overlay-rules.js';

// A frame of w × h showing `src`: not focusable, no scrolling, autoplay allowed.
export function makeFrame({ title, src, w, h, cls = 'ov-frame' }) {
  const frame = el('iframe', {
    class: cls,
    title,
    allow: 'autoplay',
    tabindex: '-1',
    scrolling: 'no',
    width: String(w),
    height: String(h),
  });
  frame.style.width = `${w}px`;
  frame.style.height = `${h}px`;
  if (src) frame.src = src;
  return frame;
}

export function blankFrame(frame) {
  if (!frame) return;
  try {
    frame.src = 'about:blank';
  } catch {
    // a frame already gone
  }
}

// Blanks and removes a frame.
export function dropFrame(frame) {
  if (!frame) return;
  blankFrame(frame);
  frame.remove();
}

export function resizeFrame(frame, w, h) {
  frame.width = String(w);
  frame.height = String(h);
  frame.style.width = `${w}px`;
  frame.style.height = `${h}px`;
}

// Places a frame of w × h in `box` by the fit; returns the placement.
export function placeFrame(frame, box, w, h) {
  const fit = fitBox(w, h, box.clientWidth, box.clientHeight);
  frame.style.transformOrigin = '0 0';
  frame.style.transform = `translate(${fit.x}px, ${fit.y}px) scale(${fit.scale})`;
  return fit;
}

// Calls `refit` whenever `box` changes size (and once now); returns the stop function.
export function watchSize(box, refit) {
  const observer = new ResizeObserver(() => refit());
  observer.observe(box);
  return () => observer.disconnect();
}
