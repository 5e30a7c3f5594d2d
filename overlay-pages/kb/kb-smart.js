// The keyboard overlay's behaviours around the keys it shows, in pure parts: what the smart mode
// does with a key used outside its view (shows it for a while at its place, lets the view grow
// with the keys used, shows it in a strip of its own, or names it in a notice), the combination
// of keys held together, and the keys next to a pressed one.
import { keyPlace } from './kb-board.js';

// The behaviours that show a used key at its place on the board, in a strip beside it, or as a
// notice; "none" shows nothing.
export const AT_PLACE = ['temp', 'progressive'];

export function createSmart() {
  return { until: new Map(), lastUse: 0 };
}

// One step of the smart mode at `now` (ms): `base` the keys the view shows by itself, `held` the
// keys held or tested now, `used` the keys pressed or tapped since the last step. A key of the
// board outside `base` that is held stays while it is held and `returnMs` after; "progressive"
// keeps every key it took until `returnMs` have passed without a use of any of them. Answers
// the keys taken, in board order, and the next moment something lapses (null: nothing will).
export function smartStep(state, { base, held, used, behavior, returnMs, now }) {
  if (behavior === 'none') {
    state.until.clear();
    return { keys: [], next: null };
  }
  const outside = (key) => keyPlace(key) !== null && !base.has(key);
  for (const key of [...held, ...used]) {
    if (!outside(key)) continue;
    // A key held is in use until it is let go.
    state.until.set(key, held.has(key) ? Infinity : now + returnMs);
    state.lastUse = now;
  }
  for (const [key, until] of state.until) {
    if (until === Infinity && !held.has(key)) {
      state.until.set(key, now + returnMs);
      state.lastUse = now;
    }
  }
  if (behavior === 'progressive') {
    const anyHeld = [...state.until.keys()].some((key) => held.has(key));
    const lapse = anyHeld ? Infinity : state.lastUse + returnMs;
    for (const key of state.until.keys()) state.until.set(key, lapse);
  }
  let next = null;
  for (const [key, until] of state.until) {
    if (until <= now) state.until.delete(key);
    else if (until !== Infinity) next = next === null ? until : Math.min(next, until);
  }
  return { keys: byPlace([...state.until.keys()]), next };
}

// Keys in board order: row by row, left to right.
export function byPlace(keys) {
  return keys
    .filter((key) => keyPlace(key) !== null)
    .sort((a, b) => {
      const p = keyPlace(a);
      const q = keyPlace(b);
      return p.y - q.y || p.x - q.x;
    });
}

// The combination shown when two keys or more of the view are held together, in the order they
// were pressed (`order`: key to its rank among the presses); fewer than two: none.
export function comboKeys(held, shown, order) {
  const keys = [...held].filter((key) => shown.has(key));
  if (keys.length < 2) return [];
  return keys.sort((a, b) => (order.get(a) ?? 0) - (order.get(b) ?? 0) || (a < b ? -1 : 1));
}

// The keys of the view next to a held one (their centres at most 1.3 key units apart), that are
// not held themselves.
export function nearKeys(held, shown) {
  const centre = (key) => {
    const p = keyPlace(key);
    return p ? { x: p.x + p.w / 2, y: p.y + p.h / 2 } : null;
  };
  const near = new Set();
  for (const key of held) {
    const c = centre(key);
    if (!c) continue;
    for (const other of shown) {
      if (other === key || held.has(other)) continue;
      const o = centre(other);
      if (o && Math.hypot(o.x - c.x, o.y - c.y) <= 1.3) near.add(other);
    }
  }
  return near;
}
