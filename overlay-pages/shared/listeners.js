// What each element listens to, so that an element kept in the page while its part is drawn again
// can take the listeners of the element drawn in its place (their closures hold the latest
// answer's data, the kept element's the data it was first drawn with).
//
// Every listener added to an element is written down here, whoever adds it (el()'s `on...`
// attributes, a page's addEventListener, a helper such as onEnter), except those that remove
// themselves (`once`): one that already ran cannot be told from one still waiting.

const recorded = new WeakMap();
const INSTALLED = Symbol.for('trovalen.listeners');

function captureOf(options) {
  return typeof options === 'boolean' ? options : !!(options && options.capture);
}

if (globalThis.Element && !Element.prototype[INSTALLED]) {
  const add = EventTarget.prototype.addEventListener;
  const remove = EventTarget.prototype.removeEventListener;
  Object.defineProperty(Element.prototype, INSTALLED, { value: { add, remove } });
  Element.prototype.addEventListener = function addEventListener(type, listener, options) {
    add.call(this, type, listener, options);
    if (!listener || (options && typeof options === 'object' && options.once)) return;
    const capture = captureOf(options);
    let list = recorded.get(this);
    if (!list) recorded.set(this, (list = []));
    if (list.some((l) => l.type === type && l.listener === listener && l.capture === capture)) return;
    const entry = { type, listener, capture, options };
    list.push(entry);
    const signal = options && typeof options === 'object' ? options.signal : null;
    if (signal) signal.addEventListener('abort', () => forget(this, entry), { once: true });
  };
  Element.prototype.removeEventListener = function removeEventListener(type, listener, options) {
    remove.call(this, type, listener, options);
    const list = recorded.get(this);
    if (!list) return;
    const capture = captureOf(options);
    const at = list.findIndex((l) => l.type === type && l.listener === listener && l.capture === capture);
    if (at >= 0) list.splice(at, 1);
  };
}

function forget(node, entry) {
  const list = recorded.get(node);
  const at = list ? list.indexOf(entry) : -1;
  if (at >= 0) list.splice(at, 1);
}

// `kept` stops listening as it did and listens as `drawn` does.
export function takeListeners(kept, drawn) {
  const { add, remove } = Element.prototype[INSTALLED];
  const before = recorded.get(kept) || [];
  for (const l of before) remove.call(kept, l.type, l.listener, l.capture);
  const after = (recorded.get(drawn) || []).map((l) => ({ ...l }));
  for (const l of after) add.call(kept, l.type, l.listener, l.options);
  recorded.set(kept, after);
}
