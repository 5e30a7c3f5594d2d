// The Dock page's frames of the overlay server's dock page: the preview and the designs'
// thumbnails. The framed page says when it listens (a message to this window). A frame whose load
// ended without that word (the server did not answer yet, or refused the connection), or whose
// load has not ended in its time (a request taken and never answered), is loaded again, a bounded
// number of times, so that a frame made before the server could answer does not stay blank until
// the dock's address changes.
import { el } from '../../runtime/dom.js';

export const READY_MESSAGE = 'trovalen-dock-ready';
// How long after its load a frame's page may take to say it listens (it says so before its load
// ends), and how many loads a frame gets before it is given up.
export const READY_WAIT_MS = 3000;
export const MAX_LOADS = 4;
// How long a load may take to end (the engine itself waits minutes for a server that took the
// request and says nothing).
export const LOAD_WAIT_MS = 8000;

// Each frame made here: the origin its page speaks from, and what it does when that page speaks.
const watches = new WeakMap();

// An iframe of `src` with the attributes `attrs`. `ready()` runs each time its page says it
// listens; `gaveUp()` runs once its loads are spent without that word. The frame stops trying
// once it is out of the page or given another address.
export function dockFrame(src, attrs, { ready = () => {}, gaveUp = () => {} } = {}) {
  const frame = el('iframe', { ...attrs, src });
  let loads = 1;
  // The load that the page's word answers, the last one that heard it, and the last one that
  // ended.
  let attempt = 1;
  let heard = 0;
  let ended = 0;
  let timer = 0;
  const current = () => frame.isConnected && frame.getAttribute('src') === src;
  const wait = (ms) => {
    clearTimeout(timer);
    timer = setTimeout(check, ms);
  };
  function check() {
    timer = 0;
    if (heard === attempt || !current()) return;
    if (loads >= MAX_LOADS) {
      gaveUp();
      return;
    }
    loads += 1;
    attempt += 1;
    frame.setAttribute('src', src);
    wait(LOAD_WAIT_MS);
  }
  // Each load has its time to end, then the page its time to speak once it ended.
  wait(LOAD_WAIT_MS);
  frame.addEventListener('load', () => {
    if (heard === attempt || ended === attempt) return;
    ended = attempt;
    wait(READY_WAIT_MS);
  });
  watches.set(frame, {
    origin: new URL(src).origin,
    word() {
      heard = attempt;
      loads = 1;
      clearTimeout(timer);
      timer = 0;
      ready();
    },
  });
  return frame;
}

// Hears the words of the frames made by dockFrame inside `root`; returns how to stop.
export function hearDockFrames(root) {
  const hear = (e) => {
    if (!e.data || typeof e.data !== 'object' || e.data.type !== READY_MESSAGE) return;
    for (const frame of root.querySelectorAll('iframe')) {
      const watch = watches.get(frame);
      if (watch && e.source === frame.contentWindow && e.origin === watch.origin) watch.word();
    }
  };
  window.addEventListener('message', hear);
  return () => window.removeEventListener('message', hear);
}
