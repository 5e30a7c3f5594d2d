// Drawing a page's parts in place, so that nothing the streamer is using is lost to a redraw.
//
// A part is made once and written in place from then on: a list's rows are made once per key
// (keyedRows) and each answer or pushed change writes into them only what changed (setText,
// setAttrs, showValue, a nested keyedRows); a part made of parts built once is put in order with
// place(). No element that did not change is taken out of the page, so a click whose press and
// release straddle a push lands, the focus and the caret stay where they are, and an input
// method's composition goes on. A row's listeners are attached once, when it is made, and read the
// row's current item (`row.item`), never the item it was made from.
//
// The one rule for "being typed in": typing(field) is true while the field has the focus and shows
// another value than the one last shown by the page or committed by the streamer (a change: Enter
// or a pick; for a date, whose engine sends a change at each completed part, settle() from the
// page once it stored it). showValue(field, value) shows a stored value at once unless the field is
// typed in; then it keeps the value and shows it when the field is left, unless the streamer's own
// entry is saved then.
//
// A part taken out while one of its fields has the focus (a row deleted elsewhere) goes quietly:
// its removal's change and blur reach no listener, so nothing half typed is saved. The keyboard then
// goes to the list itself (a row) or the part that holds it (a part put in order), never to a
// control of another row: what is typed or pressed next changes nothing stored, and Tab from there
// goes on at the place of the part that went.
//
// Wherever the program itself gives the keyboard (there, a list that took it; a dialog's button; an
// editor's title), it shows it, whatever the streamer's last input was: focusShown marks the
// element until the keyboard leaves it, and the style sheets draw the mark as the focus ring. (The
// engine draws its ring, :focus-visible, after a key only: after a click, the next key would go
// where nothing shows.)
//
// keyedRows and place own every child of their container: a child put there by other code is taken
// out at their next drawing (under the page tests, a control put there is reported as it comes).

import { keyboardMoved } from './held-keys.js';

const isField = (n) =>
  n instanceof HTMLInputElement || n instanceof HTMLTextAreaElement || n instanceof HTMLSelectElement;
// Fields whose engine sends a change before the entry is whole.
const PARTED = new Set(['date', 'time', 'datetime-local', 'month', 'week']);
const isParted = (n) => n instanceof HTMLInputElement && PARTED.has(n.type);
const TEXTUAL = new Set(['text', 'search', 'url', 'tel', 'password']);
// Fields whose caret a page cannot read, selected whole when a stored value replaces theirs.
const WHOLE = new Set(['number', 'email']);
const hasCaret = (n) => n instanceof HTMLTextAreaElement || (n instanceof HTMLInputElement && TEXTUAL.has(n.type));
const CONTROLS = 'button, a[href], summary, input, select, textarea, [role="button"], [tabindex]:not([tabindex="-1"])';
const holds = (n) => n instanceof Element && (n.matches(CONTROLS) || !!n.querySelector(CONTROLS));
// Parts that go as a whole and hand the focus back themselves.
const CLOSING = '[role="dialog"], [role="menu"], .modal-overlay';
// The mark of an element given the keyboard by the program (focusShown), drawn as the focus ring,
// and the element that has it.
const SHOWN = 'data-focus-shown';
let marked = null;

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
// The element a pointer is pressed on, until its click has gone.
let pressed = null;
// The container each row of keyedRows and each part put in order by place belongs to, and a row's
// key: what a drawn container owns.
const owner = new WeakMap();
const rowKeys = new WeakMap();
// Where the keyboard went when the part holding it went: the list or part that took it, and the
// place of the part that went (the kept part after it, else the one before it), from where Tab goes
// on.
let handed = null;
// Under the page tests, the part that went with the keyboard, until the task that took it away is
// done or the streamer's next key or click: a control of another row given the keyboard meanwhile
// (by the drawing, or by a page handing it on by itself) is reported.
let wentWithKeyboard = null;

if (globalThis.document) {
  document.addEventListener(
    'focusin',
    (e) => {
      const t = e.target;
      if (silenced.has(t)) silenced.delete(t);
      // The keyboard gone elsewhere: the element the program gave it to no longer shows it.
      if (marked && marked !== t) {
        marked.removeAttribute(SHOWN);
        marked = null;
      }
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
      if (handed && t === handed.container) handed = null;
      // Left for no other element (to the page's body): the mark goes too. (The window left keeps
      // its focused element: its mark stays for when the window comes back.)
      if (t === marked)
        setTimeout(() => {
          if (marked === t && document.activeElement !== t) {
            t.removeAttribute(SHOWN);
            marked = null;
          }
        }, 0);
      if (!pending.has(t)) return;
      const value = pending.get(t);
      pending.delete(t);
      // Left with nothing of the streamer's own: the value that came meanwhile shows.
      if (t.value === shown.get(t)) t.value = value;
    },
    true,
  );
  const press = (e) => {
    pressed = e.target instanceof Element ? e.target : null;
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
  // Under the page tests: a focused element taken out of the page, the focus left on the body, by
  // a task that no key, click or entry of the streamer's started (an answer, a pushed change, a
  // timer), was lost to a part made again (cleared and filled anew) or to a removal that did not
  // say where the keyboard goes. The engine tells the element it is left as it goes, before it is
  // out of the page: it is looked at once the removal is done. A dialog or a menu that closes gives
  // the focus back itself, to what it was opened from.
  let streamerTask = false;
  const started = () => {
    wentWithKeyboard = null;
    if (streamerTask) return;
    streamerTask = true;
    setTimeout(() => (streamerTask = false), 0);
  };
  for (const type of [
    'pointerdown',
    'pointerup',
    'click',
    'dblclick',
    'keydown',
    'keyup',
    'input',
    'change',
    'wheel',
  ]) {
    window.addEventListener(type, (e) => e.isTrusted && started(), true);
  }
  // Under the page tests: the keyboard of a part that went given, by the drawing or by a page, to a
  // control of another row (the keys typed next would change that row).
  window.addEventListener(
    'focusin',
    (e) => {
      const went = wentWithKeyboard;
      if (!went || !(e.target instanceof Element) || (handed && e.target === handed.container)) return;
      // The first move from there says where the keyboard went; the next ones are others'.
      wentWithKeyboard = null;
      if (!e.target.matches(CONTROLS)) return;
      let row = e.target;
      while (row && !rowKeys.has(row)) row = row.parentElement;
      if (!row || rowKeys.get(row) === went.key) return;
      console.error(
        `drawing: the keyboard of the row "${went.key}" that went was given to ${describe(e.target)} of the row "${rowKeys.get(row)}" (${where(e.target)})`,
      );
    },
    true,
  );
  // Tab from a list that took the keyboard of a row that went goes to the row after the one that
  // went (Shift+Tab to the one before), as it would have from that row; first, so that a dialog
  // keeping Tab inside itself leaves it to this.
  window.addEventListener(
    'keydown',
    (e) => {
      if (e.key !== 'Tab' || e.defaultPrevented || e.altKey || e.ctrlKey || e.metaKey) return;
      const h = handed;
      if (!h || document.activeElement !== h.container || e.target !== h.container) return;
      handed = null;
      const to = tabFrom(h, e.shiftKey);
      if (!to) return;
      e.preventDefault();
      focusFollows(to);
    },
    true,
  );
  // Under the page tests: a control turned off (disabled) while it has the keyboard drops it on the
  // page's body, whoever turned it off (the streamer's own press too), and Tab then starts again
  // from the page's top. A control that cannot act now keeps the keyboard, marked unusable
  // (aria-disabled, its presses ignored: markBusy in the interface's runtime/focus.js).
  window.addEventListener(
    'focusout',
    (e) => {
      const t = e.target;
      if (!check() || e.relatedTarget || !(t instanceof Element) || !t.isConnected || !t.matches(':disabled')) return;
      console.error(
        `drawing: the focused ${describe(t)} was turned off (disabled), the keyboard dropped on the page's body (${where(t)}): mark it unusable (aria-disabled) instead`,
      );
    },
    true,
  );
  // Under the page tests: a focused control that stops being drawn (hidden, by itself, by a class
  // or a style, or with a part that holds it) drops the keyboard on the page's body alike, whoever
  // hid it. One that its own press makes useless stays drawn while it has the keyboard, marked
  // unusable, and hides once it is left (hideKept in the interface's runtime/focus.js); a part
  // that goes as a whole says where the keyboard goes. A dialog or a menu that closes gives the
  // focus back itself. The engine lets the hidden control go as the page gives the keyboard
  // elsewhere (the hidden part's place): the keyboard is looked at once the page's code is done.
  window.addEventListener(
    'focusout',
    (e) => {
      const t = e.target;
      if (!check() || e.relatedTarget || !(t instanceof Element) || !t.isConnected || t.matches(':disabled')) return;
      if (t.getClientRects().length || t.closest(CLOSING)) return;
      queueMicrotask(() => {
        const now = document.activeElement;
        if (now && now !== document.body) return;
        console.error(
          `drawing: the focused ${describe(t)} was hidden, the keyboard dropped on the page's body (${where(t)}): keep it drawn, marked unusable (aria-disabled), until the keyboard leaves it`,
        );
      });
    },
    true,
  );
  window.addEventListener(
    'focusout',
    (e) => {
      const t = e.target;
      if (!check() || streamerTask || !(t instanceof Element)) return;
      queueMicrotask(() => {
        if (t.isConnected || silenced.has(t) || t.closest(CLOSING)) return;
        const now = document.activeElement;
        if (now && now !== document.body) return;
        console.error(`drawing: the focused ${describe(t)} was taken out of the page, the focus lost (${where(t)})`);
      });
    },
    true,
  );
}

// What says where an element was: its label, its text, its parents' keys.
function where(n) {
  const name = n.getAttribute('aria-label') || n.getAttribute('title') || (n.textContent || '').trim().slice(0, 40);
  return name ? `« ${name} »` : 'sans nom';
}

// Whether `field` has the focus with an entry of the streamer's that is not committed yet.
export function typing(field) {
  if (!field || field !== document.activeElement || !isField(field)) return false;
  return settled.has(field) && field.value !== settled.get(field);
}

// What `field` shows now is stored: it no longer counts as typed in (a date the page saved).
export function settle(field) {
  if (!isField(field)) return;
  pending.delete(field);
  shown.set(field, field.value);
  settled.set(field, field.value);
}

// Shows `value` in a field, unless the streamer is typing in it (then it shows once the field is
// left); says whether it showed now.
export function showValue(field, value) {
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

// Shows `on` in a box or a switch, as showValue does for a field (a box has nothing half typed: it
// shows at once).
export function showChecked(box, on) {
  if (box.checked !== !!on) box.checked = !!on;
}

// ----- Writing in place -------------------------------------------------------------------------

// Writes `text` as the whole text of `node`, only when it differs (an element whose text is
// unchanged is not touched, so its text node and whatever the engine holds of it stay).
export function setText(node, value) {
  const text = value === null || value === undefined ? '' : String(value);
  const only = node.firstChild;
  if (only && only === node.lastChild && only.nodeType === Node.TEXT_NODE) {
    if (only.data !== text) only.data = text;
  } else if (node.textContent !== text || (!only && text)) {
    node.textContent = text;
  }
  return node;
}

// Writes attributes as el() takes them (false, null and undefined take one out, true is an empty
// attribute, anything else its text), only those that differ.
export function setAttrs(node, attrs) {
  for (const [name, value] of Object.entries(attrs)) {
    if (value === false || value === null || value === undefined) {
      if (node.hasAttribute(name)) node.removeAttribute(name);
    } else {
      const text = value === true ? '' : String(value);
      if (node.getAttribute(name) !== text) node.setAttribute(name, text);
    }
  }
  return node;
}

// Whether `value` differs from what `holder` (a row, a part's state) last had under `name`, noting
// it: a part whose making costs (a preview's frame) is made again only when what it shows changed.
const marks = new WeakMap();
export function changed(holder, name, value) {
  let seen = marks.get(holder);
  if (!seen) marks.set(holder, (seen = new Map()));
  const text = JSON.stringify(value === undefined ? null : value);
  if (seen.get(name) === text) return false;
  seen.set(name, text);
  return true;
}

// ----- Putting parts in order -------------------------------------------------------------------

function check() {
  return !!globalThis.__TROVALEN_KEY_CHECK__;
}

function describe(n) {
  if (!(n instanceof Element)) return String(n && n.nodeName);
  const cls = typeof n.className === 'string' && n.className ? `.${n.className.trim().split(/\s+/).join('.')}` : '';
  return `<${n.localName}${n.id ? `#${n.id}` : ''}${cls}>`;
}

// The child of `parent` holding the element being used (the focused one, else the pressed one).
function usedChild(parent) {
  for (const used of [document.activeElement, pressed]) {
    if (!used || used === parent || used === document.body || !parent.contains(used)) continue;
    let n = used;
    while (n.parentNode !== parent) n = n.parentNode;
    return n;
  }
  return null;
}

// Gives the keyboard to `node` (without scrolling, unless `preventScroll` is false) and shows it
// there until it leaves, whatever the last input was; says whether it took it. Every place that
// moves the keyboard by itself, not at a key of the streamer's, goes through it: a key held as the
// keyboard moves presses nothing more until it is pressed anew (see held-keys.js).
export function focusShown(node, { preventScroll = true } = {}) {
  if (!node || !node.isConnected || typeof node.focus !== 'function') return false;
  // Under the page tests: the keyboard given to a control turned off (the button that opened a
  // dialog, turned off until the dialog gave it back) stays on the page's body.
  if (node instanceof Element && node.matches(':disabled')) {
    if (check())
      console.error(
        `drawing: the keyboard was given to ${describe(node)}, turned off (disabled), and stays on the page's body (${where(node)}): mark it unusable (aria-disabled) instead`,
      );
    return false;
  }
  const moved = document.activeElement !== node;
  node.focus({ preventScroll });
  if (document.activeElement !== node) return false;
  if (moved) keyboardMoved();
  if (marked && marked !== node) marked.removeAttribute(SHOWN);
  node.setAttribute(SHOWN, '');
  marked = node;
  return true;
}

// Marks `control` unusable (aria-disabled: it looks off, and the page's own code refuses its
// presses) or usable again. As a native toolkit skips its disabled controls, Tab passes by a
// control marked unusable, unless the keyboard is on it as it is marked: it keeps it, Tab goes on
// from it, and Tab passes it by once the keyboard has left it, until it can act again. Only a
// control takes part in Tab's order: a part marked as a whole is left as it is.
const TAB_STOP = 'button, a[href], input, select, textarea, summary, [tabindex]';
// The controls out of Tab's way, with their own tabindex (null: none), given back when they can act.
const ownTabIndex = new WeakMap();
const unusable = (n) => n.getAttribute('aria-disabled') === 'true';
function outOfTab(control) {
  if (ownTabIndex.has(control) || !control.matches(TAB_STOP)) return;
  ownTabIndex.set(control, control.getAttribute('tabindex'));
  control.setAttribute('tabindex', '-1');
}
export function markUnusable(control, off) {
  setAttrs(control, { 'aria-disabled': off ? 'true' : null });
  if (off) {
    if (document.activeElement !== control) outOfTab(control);
    return;
  }
  if (!ownTabIndex.has(control)) return;
  const own = ownTabIndex.get(control);
  ownTabIndex.delete(control);
  if (own === null) control.removeAttribute('tabindex');
  else control.setAttribute('tabindex', own);
}
// The keyboard leaving a control marked unusable that had it, at once (a Shift+Tab that follows
// at once passes it by); not the window alone left, which keeps it there.
if (globalThis.document)
  document.addEventListener(
    'focusout',
    (e) => {
      const t = e.target;
      if (!(t instanceof Element) || !unusable(t)) return;
      if (e.relatedTarget || document.activeElement !== t) outOfTab(t);
      else setTimeout(() => document.activeElement !== t && unusable(t) && outOfTab(t), 0);
    },
    true,
  );

// Moves the keyboard to `node` where the streamer's own key or pointer sends it (an arrow through a
// list's entries, Tab kept inside a dialog, the pointer over a menu's entry): the engine shows it
// there itself, and the key's repeats go on moving it; or where no ring belongs (a frame that is
// a window's whole content, whose page draws its own). `options` are the engine's
// (preventScroll). Says whether it took it.
export function focusFollows(node, options) {
  if (!node || !node.isConnected || typeof node.focus !== 'function') return false;
  node.focus(options);
  return document.activeElement === node;
}

// What Tab can reach in `root`, in the page's order.
const TABBABLE =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), summary, [tabindex]';
function tabbables(root) {
  return [...root.querySelectorAll(TABBABLE)].filter((n) => n.tabIndex >= 0 && n.getClientRects().length > 0);
}

// Where Tab (or Shift+Tab) goes from the list that took the keyboard: the first control at or after
// the place of the part that went (the last before it), else the first after the list (the last
// before it); nothing kept around that place, the list's first control (the last before it).
function tabFrom({ container, next, prev }, back) {
  // Inside a dialog, Tab stays in it.
  const all = tabbables(container.closest('[aria-modal="true"]') || document);
  // Whether `n` is `m`, inside it or after it in the page.
  const from = (n, m) => m.contains(n) || !!(m.compareDocumentPosition(n) & Node.DOCUMENT_POSITION_FOLLOWING);
  const at = next && next.isConnected && container.contains(next) ? next : null;
  const behind = prev && prev.isConnected && container.contains(prev) ? prev : null;
  const inList = all.filter((n) => container.contains(n));
  // The controls before the place, and those at or after it.
  const ahead = (n) => (at ? from(n, at) : behind ? from(n, behind) && !behind.contains(n) : true);
  if (back) {
    const list = inList.filter((n) => !ahead(n));
    return list.length ? list[list.length - 1] : all.filter((n) => !from(n, container)).pop() || null;
  }
  return inList.find(ahead) || all.find((n) => from(n, container) && !container.contains(n)) || null;
}

// Gives the keyboard of a part that went (`key`: its row's key, null for a part put in order) to
// `container`, made focusable by script only, with the place the part had (`next`, `prev`: the kept
// parts around it), so that nothing typed next reaches another part. A list of rows goes up to the
// nearest list it is part of that has a name, so that the keyboard lands where a reader says what
// it is on.
function handOver(container, key, next, prev) {
  let to = container;
  if (key !== null && !named(container)) {
    for (let n = container.parentElement; n; n = n.parentElement) {
      if (lists.has(n) && named(n)) {
        to = n;
        break;
      }
    }
  }
  if (!to.isConnected) return;
  if (!to.hasAttribute('tabindex')) to.setAttribute('tabindex', '-1');
  handed = { container: to, next, prev };
  // (A part put in order is no row: a page may take the keyboard from it back to the row the
  // streamer came from.)
  if (check() && key !== null) {
    const went = (wentWithKeyboard = { key });
    setTimeout(() => wentWithKeyboard === went && (wentWithKeyboard = null), 0);
  }
  if (!focusShown(to)) handed = null;
  // Under the page tests: a list left with the keyboard once the task is done says what it is.
  if (key !== null && check() && !named(to))
    setTimeout(() => {
      if (document.activeElement === to)
        console.error(
          `drawing: the keyboard of a row that went is on ${describe(to)}, a list without a name (aria-label)`,
        );
    }, 0);
}

const named = (n) => n.hasAttribute('aria-label') || n.hasAttribute('aria-labelledby');

// Takes `node` out of the page; a focused field in it saves nothing as it goes (a row deleted
// elsewhere).
export function removeQuietly(node) {
  const active = document.activeElement;
  if (active && node.contains(active)) silenced.add(active);
  if (pressed && node.contains(pressed)) pressed = null;
  node.remove();
}

// The indices (into `seq`) of a longest increasing run of `seq`'s values, which must hold `must`
// (an index, or -1): the children that stay where they are while the others move around them.
function longestRun(seq, must) {
  const run = (from, to, above, below) => {
    // Patience sorting over seq[from..to) restricted to values in (above, below).
    const tails = [];
    const prev = new Array(seq.length).fill(-1);
    for (let i = from; i < to; i += 1) {
      const v = seq[i];
      if (v < 0 || v <= above || v >= below) continue;
      let lo = 0;
      let hi = tails.length;
      while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (seq[tails[mid]] < v) lo = mid + 1;
        else hi = mid;
      }
      if (lo > 0) prev[i] = tails[lo - 1];
      tails[lo] = i;
    }
    const out = [];
    for (let i = tails.length ? tails[tails.length - 1] : -1; i >= 0; i = prev[i]) out.push(i);
    return out.reverse();
  };
  if (must < 0) return new Set(run(0, seq.length, -Infinity, Infinity));
  const v = seq[must];
  return new Set([...run(0, must, -Infinity, v), must, ...run(must + 1, seq.length, v, Infinity)]);
}

// Makes `nodes` the children of `parent`, in that order, with as few moves as can be: a child taken
// out and put back loses the focus and the press on it, so the others move around the longest run
// already in order, which always holds the child in use.
function arrange(parent, nodes) {
  const kids = parent.childNodes;
  if (kids.length === nodes.length && nodes.every((n, i) => kids[i] === n)) return;
  const want = new Set(nodes);
  for (const child of [...kids]) if (!want.has(child)) removeQuietly(child);
  const at = new Map();
  [...kids].forEach((c, i) => at.set(c, i));
  const seq = nodes.map((n) => (at.has(n) ? at.get(n) : -1));
  const used = usedChild(parent);
  const stay = longestRun(seq, used ? nodes.indexOf(used) : -1);
  let next = null;
  for (let i = nodes.length - 1; i >= 0; i -= 1) {
    if (!stay.has(i)) parent.insertBefore(nodes[i], next);
    next = nodes[i];
  }
}

function flatten(children, out = []) {
  for (const child of children) {
    if (child === null || child === undefined || child === false) continue;
    if (Array.isArray(child)) flatten(child, out);
    else if (child instanceof Node) out.push(child);
    else throw new TypeError('place() takes parts made once, not texts: write a text with setText');
  }
  return out;
}

// A drawn list must key its rows: under the page tests, a part put in order that takes out a part
// holding controls and puts in a new one alike (the same shape and texts) is a list drawn anew
// instead of written in place (its rows lose the press, the focus and the typing): it is reported.
// Two parts made once that take turns (« Sélectionner » and « Terminer ») are not alike.
function checkPlaced(parent, nodes) {
  const alike = (n) =>
    `${n.localName}.${n.className}|${n.getAttribute('aria-label') || ''}|${(n.textContent || '').trim()}`;
  const leaving = new Set();
  const kept = new Set(nodes);
  for (const c of parent.children) if (!kept.has(c) && holds(c)) leaving.add(alike(c));
  if (!leaving.size) return;
  for (const n of nodes) {
    if (n.parentNode === parent || !holds(n) || !leaving.has(alike(n))) continue;
    console.error(`drawing: a list of rows drawn anew in ${describe(parent)}: ${describe(n)} (use keyedRows)`);
    return;
  }
}

// Under the page tests, each container drawn by keyedRows or place is watched: a control put in it
// by other code (not a row of its keyedRows, not a part it was given to place) has no keyed row to
// keep it, and goes at the container's next drawing; it is reported as it comes.
const watched = new WeakSet();
function watch(container) {
  if (watched.has(container) || typeof MutationObserver !== 'function') return;
  watched.add(container);
  new MutationObserver((records) => {
    for (const r of records) {
      for (const n of r.addedNodes) {
        if (n.parentNode !== container || owner.get(n) === container || !holds(n)) continue;
        console.error(
          `drawing: ${describe(n)} (${where(n)}) was put in ${describe(container)} by other code: a control of a drawn list without a keyed row, taken out at its next drawing`,
        );
      }
    }
  }).observe(container, { childList: true });
}

// The kept parts around the one at `at` among `kids` (the children before a drawing): the place
// from where Tab goes on once it went.
function around(kids, at, kept) {
  return {
    next: kids.slice(at + 1).find((n) => kept.has(n)) || null,
    prev:
      kids
        .slice(0, at)
        .reverse()
        .find((n) => kept.has(n)) || null,
  };
}

// Puts `parts` (made once, kept by the page; null, undefined and false left out, lists flattened)
// in `container` in that order, taking the others out quietly. The part in use is never moved; a
// part taken out with the keyboard gives it to `container`.
export function place(container, ...parts) {
  const nodes = flatten(parts);
  if (check()) checkPlaced(container, nodes);
  for (const n of nodes) owner.set(n, container);
  const active = document.activeElement;
  const held = active && active !== container && container.contains(active) ? usedChild(container) : null;
  const kids = held ? [...container.childNodes] : null;
  arrange(container, nodes);
  if (held && !active.isConnected) {
    const { next, prev } = around(kids, kids.indexOf(held), new Set(nodes));
    handOver(container, null, next, prev);
  }
  if (check()) watch(container);
  return container;
}

// A list's rows, made once per key and written in place at each draw: `key(item)` names an item's
// row, `build(row)` makes its element (row.key, row.item: the current item, which the row's
// listeners read when they run; build may keep the row's parts on `row`), `update(row, item, prev)`
// writes the item into it (after build too, `prev` then undefined), only what changed. The
// container's children are the rows, in the items' order; a row whose key is gone goes quietly,
// and when it held the keyboard, the keyboard goes to the list (the container, or the nearest list
// around it that has a name), never to another row. A row whose shape depends on its item carries
// that shape in its key, so that it is made again when it changes. Returns the rows in order.
const lists = new WeakMap();
export function keyedRows(container, items, { key, build, update }) {
  const before = lists.get(container) || new Map();
  const now = new Map();
  const order = [];
  for (const item of items) {
    let k = String(key(item));
    if (now.has(k)) {
      if (check()) console.error(`drawing: the key "${k}" is given twice in ${describe(container)}`);
      let n = 2;
      while (now.has(`${k}#${n}`)) n += 1;
      k = `${k}#${n}`;
    }
    let row = before.get(k);
    let prev;
    if (row) {
      prev = row.item;
      row.item = item;
    } else {
      row = { key: k, item, node: null };
      row.node = build(row);
      if (!row.node.dataset.key) row.node.dataset.key = k;
      owner.set(row.node, container);
      rowKeys.set(row.node, k);
    }
    now.set(k, row);
    order.push(row);
    if (update) update(row, item, prev);
  }
  lists.set(container, now);

  // The row that goes with the keyboard, and the kept rows around it.
  const active = document.activeElement;
  const nodes = order.map((r) => r.node);
  let lost = null;
  for (const [k, row] of before) {
    if (now.has(k) || !row.node.contains(active)) continue;
    const kids = [...container.children];
    lost = { key: k, ...around(kids, kids.indexOf(row.node), new Set(nodes)) };
  }
  // The kept row holding the keyboard, and the kept rows before the drawing.
  const held = !lost && active && active !== container && container.contains(active) ? usedChild(container) : null;
  const was = held ? [...container.children] : null;
  arrange(container, nodes);
  if (lost && document.activeElement !== active) handOver(container, lost.key, lost.next, lost.prev);
  else if (held && document.activeElement === active && movedAmong(held, was, nodes))
    // The row holding the keyboard moved among the others (« Descendre » pressed on it): where the
    // keyboard is stays in view, as the keyboard's own moves keep it. (Rows put in or taken out
    // around it move nothing of the streamer's.)
    active.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  if (check()) watch(container);
  return nodes;
}

// Whether `row` has another place among the rows kept from `before` to `after` (both in order).
function movedAmong(row, before, after) {
  const inAfter = new Set(after);
  const inBefore = new Set(before);
  const a = before.filter((n) => inAfter.has(n));
  const b = after.filter((n) => inBefore.has(n));
  return a.indexOf(row) !== b.indexOf(row);
}

// The row of `container` (drawn by keyedRows) whose key is `key`, or undefined.
export function rowOf(container, key) {
  const rows = lists.get(container);
  return rows ? rows.get(String(key)) : undefined;
}
