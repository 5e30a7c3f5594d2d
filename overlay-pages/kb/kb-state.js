// What a keyboard page makes of the stream's "keys" and "sim" items: which keys to show pressed,
// released, pressed again or tapped, from the held set and the press counts the stream sends.

export const MAX_NAME_LENGTH = 32;
// A page that missed many presses shows a few taps, not a flood.
export const MAX_TAPS_SHOWN = 8;

export function validName(name) {
  return typeof name === 'string' && name.length > 0 && name.length <= MAX_NAME_LENGTH;
}

function validCount(count) {
  return typeof count === 'number' && Number.isFinite(count) && count >= 0;
}

export function createKeyState() {
  return { lastQ: null, counts: new Map(), held: new Set() };
}

// Applies one "keys" item; returns the effects to draw, in order: {type: "press" | "release" |
// "tap", key}.
export function applyKeys(state, data) {
  const effects = [];
  if (!data || typeof data !== 'object') return effects;
  const fresh = data.r === 1;
  const q = typeof data.q === 'number' && Number.isFinite(data.q) ? data.q : null;
  if (!fresh && q !== null && state.lastQ !== null && q <= state.lastQ) return effects;
  if (q !== null) state.lastQ = q;
  const now = new Set((Array.isArray(data.d) ? data.d : []).filter(validName));
  const counts = data.p && typeof data.p === 'object' && !Array.isArray(data.p) ? data.p : {};
  for (const key of state.held) if (!now.has(key)) effects.push({ type: 'release', key });
  for (const key of now) if (!state.held.has(key)) effects.push({ type: 'press', key });
  if (fresh) {
    // A new reference: nothing is replayed.
    state.counts = new Map();
    for (const [key, count] of Object.entries(counts))
      if (validName(key) && validCount(count)) state.counts.set(key, count);
    state.held = now;
    return effects;
  }
  for (const [key, count] of Object.entries(counts)) {
    if (!validName(key) || !validCount(count)) continue;
    const before = state.counts.get(key) ?? 0;
    state.counts.set(key, count);
    const grew = count - before;
    if (grew <= 0) continue;
    if (state.held.has(key) && now.has(key)) {
      effects.push({ type: 'release', key }, { type: 'press', key });
    } else if (!state.held.has(key) && !now.has(key)) {
      for (let i = 0; i < Math.min(grew, MAX_TAPS_SHOWN); i++) effects.push({ type: 'tap', key });
    }
  }
  state.held = now;
  return effects;
}

// The simulated keys of a "sim" item.
export function simulatedKeys(data) {
  if (!data || !Array.isArray(data.d)) return new Set();
  return new Set(data.d.filter(validName));
}
