// Drawing a part of a page again without touching what the streamer is using.
//
// redraw(container, ...children) puts `children` in place of the container's children, taken as
// setChildren takes them. A child that is already there stays in the page, never taken out and put
// back. The element being used — the one with the focus, and the one a pointer is pressed on — is
// never replaced: it and its ancestors stay in the page, the same elements, and take what their
// counterparts among the new children carry (attributes, listeners, the stored value unless the
// streamer is typing), so that the caret, the selection, the undo history and an input method's
// composition stay as the engine keeps them, while what the listeners act on comes from the latest
// answer. The counterparts drawn and left out pass what a page's own code does to them (its
// listeners read `field.value`) to the element kept in their place.
//
// An element is known across draws by its `data-key`, else its name, aria-label, id, the text of
// its label (a field) or its own text (a button), within the `data-key`s of its ancestors under
// the container (a media's card, a board's row); never by its position: when two of the old or of
// the new children match, neither is taken. An element used in a part that goes with no counterpart goes
// with it, and its removal saves nothing (Chromium sends a change and a blur to a focused field
// taken out of the page, which the page's listeners would take for the end of the typing).
//
// The one rule for "being typed in": typing(field) is true while the field has the focus and shows
// another value than the one last shown by the page or committed by the streamer (a change: Enter
// or a pick; for a date, whose engine sends a change at each completed part, settle() from the
// page once it stored it). showValue(field, value) shows a stored value at once unless the field is
// typed in; then it keeps the value and shows it when the field is left, unless the streamer's own
// entry is saved then.
import { takeListeners } from './listeners.js';

const isField = (n) =>
  n instanceof HTMLInputElement || n instanceof HTMLTextAreaElement || n instanceof HTMLSelectElement;
// Fields whose engine sends a change before the entry is whole.
const PARTED = new Set(['date', 'time', 'datetime-local', 'month', 'week']);
const isParted = (n) => n instanceof HTMLInputElement && PARTED.has(n.type);
const TEXTUAL = new Set(['text', 'search', 'url', 'tel', 'password']);
// Fields whose caret a page cannot read, selected whole when a stored value replaces theirs.
const WHOLE = new Set(['number', 'email']);
const hasCaret = (n) => n instanceof HTMLTextAreaElement || (n instanceof HTMLInputElement && TEXTUAL.has(n.type));
const INTERACTIVE = 'button, a[href], summary, label, input, select, textarea, [role="button"], [tabindex]';

// Each field's value as the page last showed it (when it took the focus, or showValue), and as
// last committed (that, or a change): the field is typed in while its value differs from the
// second; the streamer's entry is left unsaved when it equals the first as the focus leaves.
const shown = new WeakMap();
const settled = new WeakMap();
// A value that came while the field was typed in: shown when it is left.
const pending = new WeakMap();
// Elements taken out of the page while focused: their removal's events reach no listener, until
// they have the focus again.
const silenced = new WeakSet();
// The counterparts left out of the page, each with the element kept in its place.
const standsFor = new WeakMap();
// The element a pointer is pressed on, until its click has gone.
let pressed = null;
// While a field drawn anew takes over from one that could not be kept: it and the one it replaces.
let handing = null;

if (globalThis.document) {
  document.addEventListener(
    'focusin',
    (e) => {
      const t = e.target;
      if (silenced.has(t)) silenced.delete(t);
      if (handing && handing.field === t) return;
      if (isField(t)) {
        shown.set(t, t.value);
        settled.set(t, t.value);
      }
    },
    true,
  );
  document.addEventListener(
    'change',
    (e) => {
      const t = e.target;
      if (isField(t) && !isParted(t)) settled.set(t, t.value);
    },
    true,
  );
  document.addEventListener(
    'focusout',
    (e) => {
      const t = e.target;
      if (!pending.has(t)) return;
      const value = pending.get(t);
      pending.delete(t);
      // Left with nothing of the streamer's own: the value that came meanwhile shows.
      if (t.value === shown.get(t)) t.value = value;
    },
    true,
  );
  const press = (e) => {
    const t = e.target instanceof Element ? e.target : null;
    pressed = t ? t.closest(INTERACTIVE) || t : null;
  };
  const release = () => {
    const was = pressed;
    setTimeout(() => pressed === was && (pressed = null), 0);
  };
  document.addEventListener('pointerdown', press, true);
  document.addEventListener('pointerup', release, true);
  document.addEventListener('pointercancel', release, true);
  document.addEventListener('dragstart', release, true);
  for (const type of ['change', 'blur', 'focusout']) {
    window.addEventListener(type, (e) => silenced.has(e.target) && e.stopImmediatePropagation(), true);
  }
}

// Whether `field` has the focus with an entry of the streamer's that is not committed yet.
export function typing(given) {
  // A field drawn and left out for the one kept in its place answers for that one.
  const field = given && inPage(given);
  if (!field || field !== document.activeElement || !isField(field)) return false;
  return settled.has(field) && field.value !== settled.get(field);
}

// What `field` shows now is stored: it no longer counts as typed in (a date the page saved).
export function settle(given) {
  const field = given && inPage(given);
  if (!isField(field)) return;
  pending.delete(field);
  shown.set(field, field.value);
  settled.set(field, field.value);
}

// Shows `value` in a field kept across draws, unless the streamer is typing in it (then it shows
// once the field is left); says whether it showed now.
export function showValue(given, value) {
  const field = inPage(given);
  const text = value === null || value === undefined ? '' : String(value);
  if (typing(field)) {
    pending.set(field, text);
    return false;
  }
  pending.delete(field);
  if (field.value !== text) {
    // A focused field only looked at keeps its caret where the streamer put it, and a text selected
    // whole (by Tab, Ctrl+A) is the new text selected whole, so that the next keys replace it. A
    // number's caret cannot be read: its new value is selected, never typed after.
    const focused = field === document.activeElement;
    const before = field.value;
    const caret = focused && hasCaret(field) ? [field.selectionStart, field.selectionEnd] : null;
    field.value = text;
    if (caret && before && caret[0] === 0 && caret[1] === before.length) field.setSelectionRange(0, text.length);
    else if (caret) field.setSelectionRange(Math.min(caret[0], text.length), Math.min(caret[1], text.length));
    else if (focused && field instanceof HTMLInputElement && WHOLE.has(field.type)) field.select();
  }
  if (field === document.activeElement) {
    shown.set(field, text);
    settled.set(field, text);
  }
  return true;
}

// The field that `field` takes the place of, while the focus and text of a field that could not be
// kept are handed to it (in its focus and input listeners). Else null.
export function handedFrom(field) {
  return handing && handing.field === field ? handing.from : null;
}

// Takes `node` out of the page; a focused field in it saves nothing as it goes (a row deleted
// elsewhere).
export function removeQuietly(part) {
  const node = inPage(part);
  const active = document.activeElement;
  if (active && node.contains(active)) silenced.add(active);
  node.remove();
}

function ownName(n) {
  const own = n.dataset.key || n.getAttribute('name') || n.getAttribute('aria-label') || n.id;
  if (own) return own;
  if (isField(n)) {
    // The label around it (a field drawn anew is not in the page yet: `labels` would not find it).
    const around = n.closest('label');
    return around ? around.textContent.trim() : '';
  }
  if (n.matches('button, a, summary, [role="button"], label')) return n.getAttribute('title') || n.textContent.trim();
  return '';
}

function scopeOf(n, root) {
  const scope = [];
  for (let p = n.parentElement; p && p !== root; p = p.parentElement) if (p.dataset.key) scope.push(p.dataset.key);
  return scope;
}

function identity(n, root) {
  const own = ownName(n);
  return own ? JSON.stringify([n.localName, n.type || '', own, scopeOf(n, root)]) : null;
}

// The elements among `nodes` known as `id` says, within `scope`.
function known(id, scope, selector, among, root) {
  const found = [];
  // Rows keyed at the top: only the row of the outermost key is searched, so that finding the
  // element being used costs one row, not the list.
  let nodes = among;
  if (scope.length) {
    const outer = scope[scope.length - 1];
    const rows = among.filter((n) => n instanceof Element && n.dataset.key === outer);
    if (rows.length) nodes = rows;
  }
  for (const node of nodes) {
    if (!(node instanceof Element)) continue;
    let within = [node];
    if (scope.length) {
      const key = `[data-key="${CSS.escape(scope[0])}"]`;
      within = [...(node.matches(key) ? [node] : []), ...node.querySelectorAll(key)];
    } else if (node.localName === selector && identity(node, root) === id) found.push(node);
    for (const w of within) for (const c of w.querySelectorAll(selector)) if (identity(c, root) === id) found.push(c);
  }
  return [...new Set(found)];
}

// The one element among `nodes` (the new children) known as `held` is; null when none, or when
// several are known so among the new children or the old ones (they are told apart by position
// only, which says nothing of which row is which).
function counterpart(held, nodes, root) {
  const id = identity(held, root);
  if (!id) return null;
  const scope = scopeOf(held, root);
  if (known(id, scope, held.localName, [...root.children], root).length !== 1) return null;
  const found = known(id, scope, held.localName, nodes, root);
  return found.length === 1 ? found[0] : null;
}

// The elements from `n` up to the child of `root` that holds it.
function chain(n, root, top) {
  const out = [];
  for (let p = n; p && p !== root; p = p.parentNode) {
    out.push(p);
    if (top && top.has(p)) return out;
  }
  return top ? null : out;
}

// Pairs each element of the drawn chain with the one of the kept chain, when they are alike.
function pairChains(kept, drawn, pairs) {
  if (!drawn || kept.length !== drawn.length) return false;
  for (let i = 0; i < kept.length; i += 1) {
    const k = kept[i];
    const d = drawn[i];
    if (d.isConnected || k.localName !== d.localName || (k.type || '') !== (d.type || '')) return false;
    if (k.dataset.key && d.dataset.key && k.dataset.key !== d.dataset.key) return false;
    const other = pairs.get(d);
    if (other && other !== k) return false;
  }
  for (let i = 0; i < kept.length; i += 1) pairs.set(drawn[i], kept[i]);
  return true;
}

const FORWARDED = [
  'value',
  'checked',
  'valueAsNumber',
  'valueAsDate',
  'selectedIndex',
  'selectionStart',
  'selectionEnd',
  'selectionDirection',
  'files',
  'disabled',
  'hidden',
  'textContent',
  'innerText',
  'title',
  'className',
  'open',
  'indeterminate',
  'scrollTop',
  'scrollLeft',
  'classList',
  'dataset',
  'style',
  'children',
  'childNodes',
  'firstChild',
  'lastChild',
  'firstElementChild',
  'lastElementChild',
  'parentNode',
  'parentElement',
  'nextSibling',
  'previousSibling',
  'nextElementSibling',
  'previousElementSibling',
  'isConnected',
  'validity',
  'validationMessage',
  'options',
  'labels',
  'form',
  'offsetWidth',
  'offsetHeight',
  'clientWidth',
  'clientHeight',
];
const METHODS = [
  'focus',
  'blur',
  'select',
  'setSelectionRange',
  'setRangeText',
  'setCustomValidity',
  'reportValidity',
  'checkValidity',
  'setAttribute',
  'removeAttribute',
  'toggleAttribute',
  'getAttribute',
  'hasAttribute',
  'closest',
  'matches',
  'querySelector',
  'querySelectorAll',
  'contains',
  'scrollIntoView',
  'click',
  'dispatchEvent',
  'append',
  'appendChild',
  'prepend',
  'insertBefore',
  'removeChild',
  'replaceChildren',
  'replaceWith',
  'remove',
  'before',
  'after',
  'getBoundingClientRect',
  'addEventListener',
  'removeEventListener',
  'showPicker',
  'stepUp',
  'stepDown',
];

// The counterpart left out passes what is done to it to the element kept in its place.
function standIn(drawn, kept) {
  standsFor.set(drawn, kept);
  for (const name of FORWARDED) {
    if (!(name in kept)) continue;
    Object.defineProperty(drawn, name, {
      configurable: true,
      get: () => kept[name],
      set: (v) => {
        kept[name] = v;
      },
    });
  }
  for (const name of METHODS) {
    if (typeof kept[name] !== 'function') continue;
    Object.defineProperty(drawn, name, { configurable: true, value: (...args) => kept[name](...args) });
  }
}

// The element in the page that `node` stands for (itself when it is not a counterpart left out).
export function inPage(node) {
  let n = node;
  while (standsFor.has(n)) n = standsFor.get(n);
  return n;
}

// Puts `nodes` in `parent` in that order, taking out the others, and never moving `still` (the
// child that holds the focus): the others move around it.
function place(parent, nodes, still) {
  const keep = new Set(nodes);
  for (const child of [...parent.childNodes]) if (!keep.has(child)) parent.removeChild(child);
  let at = parent.firstChild;
  for (const node of nodes) {
    if (node === at) at = at.nextSibling;
    else if (node === still) at = still.nextSibling;
    else parent.insertBefore(node, at);
  }
}

// `kept` takes what `drawn` carries: its attributes, listeners, own properties, children (the kept
// ones among them taking theirs in turn) and its value unless the streamer is typing in it.
function adopt(kept, drawn, pairs, focusPath) {
  const value = isField(drawn) ? drawn.value : null;
  const checked = drawn instanceof HTMLInputElement ? drawn.checked : null;
  for (const a of [...kept.attributes]) {
    if (drawn.hasAttribute(a.name)) continue;
    // A group open around the element being used stays open.
    if (a.name === 'open' && kept instanceof HTMLDetailsElement) continue;
    kept.removeAttribute(a.name);
  }
  for (const a of drawn.attributes) if (kept.getAttribute(a.name) !== a.value) kept.setAttribute(a.name, a.value);
  takeListeners(kept, drawn);
  for (const key of Object.keys(drawn)) {
    // A select's options are its indexed own keys: writing one moves the option into the kept
    // select, where it is then taken out with the old ones.
    if (/^\d+$/.test(key)) continue;
    kept[key] = drawn[key];
  }
  const drawnChildren = [...drawn.childNodes];
  const children = drawnChildren.map((c) => pairs.get(c) || c);
  const still = children.find((c) => focusPath.has(c)) || null;
  // Options moved one by one change a select's choice (each move leaves the drawn select to choose
  // another, which then wins in the kept one): the kept select keeps its own until showValue.
  const choice = kept instanceof HTMLSelectElement ? kept.value : null;
  place(kept, children, still);
  if (choice !== null) kept.value = choice;
  for (const c of drawnChildren) {
    if (!pairs.has(c)) continue;
    adopt(pairs.get(c), c, pairs, focusPath);
    drawn.removeChild(c);
  }
  if (checked !== null && (kept.type === 'checkbox' || kept.type === 'radio')) kept.checked = checked;
  else if (value !== null) showValue(kept, value);
}

function flatten(children, out = []) {
  for (const child of children) {
    if (child === null || child === undefined || child === false) continue;
    if (Array.isArray(child)) flatten(child, out);
    else out.push(child instanceof Node ? inPage(child) : document.createTextNode(String(child)));
  }
  return out;
}

// The focused field, and what it takes to hand it over, when it cannot be kept.
function leaving(field) {
  return {
    field,
    typed: typing(field) ? field.value : null,
    selection: hasCaret(field) ? [field.selectionStart, field.selectionEnd, field.selectionDirection] : null,
    scrollTop: field.scrollTop,
  };
}

// `field`, drawn anew, takes over from the one it replaces (whose part changed shape): the focus,
// then the text typed as if typed here, the caret.
function takeOver(field, from) {
  for (let n = field.parentElement; n; n = n.parentElement) if (n instanceof HTMLDetailsElement) n.open = true;
  shown.set(field, field.value);
  settled.set(field, field.value);
  handing = { field, from: from.field };
  try {
    field.focus({ preventScroll: true });
    if (document.activeElement !== field) return;
    if (from.typed !== null && from.typed !== field.value) {
      if (hasCaret(field) || field instanceof HTMLTextAreaElement) {
        field.select();
        const done = document.execCommand(from.typed === '' ? 'delete' : 'insertText', false, from.typed);
        if (!done || field.value !== from.typed) field.value = from.typed;
      } else field.value = from.typed;
    }
    if (from.selection && hasCaret(field)) field.setSelectionRange(...from.selection);
    field.scrollTop = from.scrollTop;
  } finally {
    handing = null;
  }
}

// A list's rows for redraw(container, ...rows), each built once per key and built again only when
// what it shows changed, so that a change costs the rows it touches: `deps(item)` is everything
// the row and its listeners read (compared as JSON), `build(item)` makes the row. Each row carries
// its key as `data-key`. The rows must be the container's own children.
const rowCaches = new WeakMap();
export function keyedRows(into, items, { key, deps, build }) {
  const container = inPage(into);
  const before = rowCaches.get(container) || new Map();
  const now = new Map();
  const rows = [];
  for (const item of items) {
    const k = String(key(item));
    const d = JSON.stringify(deps(item));
    const old = before.get(k);
    let node = old && old.deps === d ? inPage(old.node) : null;
    // The row being used takes every answer unless it is being typed in: what the streamer
    // committed there may have been stored otherwise (a number put back in its bounds) while the
    // item looks as it did.
    const active = document.activeElement;
    if (node && node.contains(active) && !typing(active)) node = null;
    if (!node || now.has(k)) {
      node = build(item);
      if (node instanceof Element && !node.dataset.key) node.dataset.key = k;
    }
    now.set(k, { deps: d, node });
    rows.push(node);
  }
  rowCaches.set(container, now);
  return rows;
}

// Rows drawn again must be told apart by their key: under the page tests, a part whose new
// children hold controls known by the same name in two rows without a `data-key` is reported.
function checkKeys(container, nodes) {
  const seen = new Map();
  for (const n of nodes) {
    if (!(n instanceof Element) || n.isConnected || n.dataset.key) continue;
    const controls = [...(n.matches(INTERACTIVE) ? [n] : []), ...n.querySelectorAll(INTERACTIVE)];
    for (const c of controls) {
      const id = identity(c, container);
      if (!id) continue;
      if (seen.has(id) && seen.get(id) !== n) {
        const where = container.id ? `#${container.id}` : `${container.localName}.${container.className}`;
        console.error(`redraw: rows without data-key in ${where}: <${n.localName}.${n.className}> ${id}`);
        return;
      }
      seen.set(id, n);
    }
  }
}

export function redraw(into, ...children) {
  // A part that keeps a container it built once may hold one left out of an earlier draw: the
  // drawing goes to the container in the page.
  const container = inPage(into);
  const nodes = flatten(children);
  const top = new Set(nodes);
  const active = document.activeElement;
  const used = [];
  if (active && active !== container && container.contains(active)) used.push(active);
  if (pressed && pressed !== active && pressed !== container && container.contains(pressed)) used.push(pressed);

  if (globalThis.__TROVALEN_KEY_CHECK__) checkKeys(container, nodes);
  const pairs = new Map();
  const heads = [];
  let handOver = null;
  let goes = null;
  for (const held of used) {
    const keptChain = chain(held, container, null);
    if (top.has(keptChain[keptChain.length - 1])) continue;
    const drawn = counterpart(held, nodes, container);
    const drawnChain = drawn ? chain(drawn, container, top) : null;
    if (pairChains(keptChain, drawnChain, pairs)) heads.push(drawnChain[drawnChain.length - 1]);
    else if (held === active) {
      if (drawn && isField(held) && isField(drawn)) handOver = { to: drawn, from: leaving(held) };
      goes = held;
    }
  }
  const focusPath = new Set(active && container.contains(active) ? chain(active, container, null) : []);
  for (const head of new Set(heads)) adopt(pairs.get(head), head, pairs, focusPath);
  for (const [drawn, kept] of pairs) standIn(drawn, kept);

  const final = nodes.map((n) => pairs.get(n) || n);
  if (goes) silenced.add(goes);
  const still = final.find((n) => focusPath.has(n)) || null;
  place(container, final, still);
  if (handOver) takeOver(handOver.to, handOver.from);
  return container;
}
