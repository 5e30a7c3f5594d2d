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

// Whether the part `node` is on a page the streamer sees. The frame draws a page see-through until
// what it asked as it was drawn has come (`settling`, or `first-drawing` while the frame's own
// parts above it come), so that its parts take their places before it
// is seen; after that, a part that comes or goes by itself in the page's flow would move what the
// streamer aims at: it keeps the place it has (its words change there) and takes or gives its
// place only at the streamer's own doing or at the next drawing of the page.
export function pageSeen(node) {
  return !!node && node.isConnected && !node.closest('.settling, .first-drawing');
}
