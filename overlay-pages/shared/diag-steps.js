// The overlay diagnostic of the interface loads one overlay page in a hidden frame with
// "apercu=1&diag=1" and follows how far it gets: the page's script ran, it reached /o/ping, its
// stream opened or failed, a first snapshot came, and how many elements it drew after each of
// its first three snapshots. The stream client of every page calls these, so every kind reports.
import { postToParent } from './parent-origin.js';

const DRAWN_REPORTS = 3;
const MEDIA = new Set(['IMG', 'SVG', 'CANVAS', 'VIDEO', 'svg']);

// Whether the page's own address asks for the diagnostic's reports.
export function diagRequested(search) {
  const query = new URLSearchParams(search);
  return query.get('apercu') === '1' && query.get('diag') === '1';
}

function ownText(node) {
  for (const child of node.childNodes) {
    if (child.nodeType === 3 && child.nodeValue.trim() !== '') return true;
  }
  return false;
}

function painted(style) {
  if (style.backgroundImage && style.backgroundImage !== 'none') return true;
  const colour = /rgba?\(([^)]*)\)/.exec(style.backgroundColor || '');
  if (!colour) return false;
  const parts = colour[1].split(/[\s,/]+/).filter(Boolean);
  return parts.length < 4 || Number(parts[3]) > 0;
}

// The elements of `root` that show something: a text of their own, a picture, a drawing, or a
// painted background, with a box of some size and not hidden.
export function drawnCount(root, win = window) {
  let n = 0;
  for (const node of root.querySelectorAll('*')) {
    const box = node.getBoundingClientRect();
    if (!(box.width > 0 && box.height > 0)) continue;
    const style = win.getComputedStyle(node);
    if (style.visibility === 'hidden') continue;
    if (MEDIA.has(node.tagName) || ownText(node) || painted(style)) n += 1;
  }
  return n;
}

// The page's reporter: does nothing unless the page was opened for the diagnostic in the
// interface's frame. Each step but `drawn` is posted once.
export function diagReporter(win = window) {
  const active = diagRequested(win.location.search);
  const posted = new Set();
  let snapshots = 0;
  const post = (step, extra = {}) => {
    if (!active) return;
    postToParent(win, { type: 'ov-diag', step, ...extra });
  };
  const once = (step, extra) => {
    if (posted.has(step)) return;
    posted.add(step);
    post(step, extra);
  };
  return {
    active,
    script: () => once('script'),
    ping: (ok) => once('ping', { ok: ok === true }),
    streamOpen: () => once('stream-open'),
    streamError: () => once('stream-error'),
    // After the page handled one snapshot: the count waits for the page's own work of that turn
    // (a renderer may finish in a later task).
    snapshot: () => {
      if (!active) return;
      once('snapshot');
      snapshots += 1;
      if (snapshots > DRAWN_REPORTS) return;
      win.setTimeout(() => post('drawn', { n: drawnCount(win.document.body, win) }), 0);
    },
  };
}

let shared = null;

// The one reporter of this page.
export function pageDiag() {
  if (!shared) shared = diagReporter(window);
  return shared;
}
