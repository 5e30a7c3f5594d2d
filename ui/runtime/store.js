// A value store: one current value and its subscribers, called in subscription order on every
// `set` (no equality test: setting the same value notifies again).
export function createStore(initial) {
  let value = initial;
  const subscribers = new Set();
  return {
    get: () => value,
    set(next) {
      value = next;
      for (const fn of Array.from(subscribers)) fn(value);
    },
    subscribe(fn) {
      const entry = (v) => fn(v);
      subscribers.add(entry);
      entry(value);
      return () => subscribers.delete(entry);
    },
  };
}
