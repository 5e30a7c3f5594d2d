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
