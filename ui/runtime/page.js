// The page leave guard: one slot for a function answering whether the current page may be left
// (a promise of a boolean). The frame asks it before each navigation, and the update service
// before an automatic restart.
let guard = null;

export function setLeaveGuard(fn) {
  guard = fn;
  return () => {
    if (guard === fn) guard = null;
  };
}

export async function mayLeave() {
  if (!guard) return true;
  try {
    return (await guard()) === true;
  } catch (e) {
    console.warn('leave guard:', e);
    return false;
  }
}

// The pages' roots the window has painted (see `pagePainted`).
const painted = new WeakSet();

// Marks `root` (a page's root, just drawn) as seen once the frame that first lays it out is drawn:
// from its size observers on (after the frame's animation callbacks and its layout, just before
// it is painted). What changes after them is drawn in a later frame, once the streamer could see
// the page: an answer handled right after that first paint finds the page seen, and leaves it
// still. (A size observer, not a timer or an animation frame, which a test's clock may hold.)
export function pagePainted(root) {
  const seen = new ResizeObserver(() => {
    seen.disconnect();
    painted.add(root);
  });
  seen.observe(root);
}

// Whether the part `node` is on a page the streamer sees: painted once (a page is drawn at once,
// and what its answers bring before its first frame is in that frame), and not drawn unseen while
// the frame's own parts above it come (`first-drawing`). Once the page is seen, a part that comes
// or goes by itself in the page's flow would move what the streamer aims at: it keeps the place it
// has (its words change there) and takes or gives its place only at the streamer's own doing or at
// the next drawing of the page. (A part outside a page, as on the components' test page, is seen
// once it is in the document.)
export function pageSeen(node) {
  if (!node || !node.isConnected || node.closest('.first-drawing')) return false;
  const root = node.closest('.page-root');
  return !root || painted.has(root);
}
