// Drawing a part of a page again without losing the field being typed in.
//
// redraw(container, ...children) puts `children` in place of the container's children, taken as
// setChildren takes them. A child that is already there stays in the page, never taken out and put
// back (the focus, the caret and a preview's frame stay with it). A focused field inside a child
// that goes hands its focus, its caret and what was typed in it to its counterpart among the new
// children, and its removal saves nothing: Chromium sends a change and a blur to a focused field
// taken out of the page, which the page's listeners would take for the end of the typing.
//
// A field is known across draws by its `data-key`, else its name, aria-label, id or label's text,
// within the `data-key`s of its ancestors under the container (a media's card, a board's row): the
// first such field matches the first, the second the second.
//
// showValue(field, value) is for a field kept across draws: it shows the stored value unless the
// field is being typed in. typing(field) says whether it is; handedFrom(field), in a listener of
// the field drawn anew, which field it takes over from.

// Fields whose text the streamer types; of those, the ones whose caret can be read and set.
const TYPED = new Set(['text', 'search', 'url', 'tel', 'email', 'password', 'number']);
const SELECTABLE = new Set(['text', 'search', 'url', 'tel', 'password']);

const isField = (n) =>
  n instanceof HTMLInputElement || n instanceof HTMLTextAreaElement || n instanceof HTMLSelectElement;
const isTyped = (n) => n instanceof HTMLTextAreaElement || (n instanceof HTMLInputElement && TYPED.has(n.type));
const isSelectable = (n) =>
  n instanceof HTMLTextAreaElement || (n instanceof HTMLInputElement && SELECTABLE.has(n.type));

// Each field's text when it took the focus or last changed: it differs from the text shown while
// the streamer types.
const settled = new WeakMap();
// Fields taken out of the page while focused: their removal's events reach no listener, until
// they have the focus again.
const silenced = new WeakSet();
// While a field drawn anew takes over (its focus and input events): it and the field it replaces.
let handing = null;

if (globalThis.document) {
  document.addEventListener(
    'focusin',
    (e) => {
      if (silenced.has(e.target)) silenced.delete(e.target);
      if (!(handing && handing.field === e.target) && isField(e.target)) settled.set(e.target, e.target.value);
    },
    true,
  );
  document.addEventListener('change', (e) => isField(e.target) && settled.set(e.target, e.target.value), true);
  for (const type of ['change', 'blur', 'focusout']) {
    window.addEventListener(type, (e) => silenced.has(e.target) && e.stopImmediatePropagation(), true);
  }
}

// The field that `field` takes the place of, while its focus and text are handed to it (in its
// focus and input listeners): a field that shows more than its text (a list of suggestions) shows
// again what the one it replaces showed. Else null.
export function handedFrom(field) {
  return handing && handing.field === field ? handing.from : null;
}

// Whether `field` is focused with a text typed since it took the focus or last changed (a date or
// a list is being used as long as it has the focus).
export function typing(field) {
  if (!field || field !== document.activeElement) return false;
  if (!isTyped(field)) return true;
  return settled.has(field) && field.value !== settled.get(field);
}

// Shows `value` in a field kept across draws, unless the streamer is typing in it; says whether it
// did.
export function showValue(field, value) {
  const text = value === null || value === undefined ? '' : String(value);
  if (typing(field)) return false;
  if (field.value !== text) field.value = text;
  if (field === document.activeElement) settled.set(field, text);
  return true;
}

function identity(field, root) {
  // The label around it (a field drawn anew is not in the page yet: `labels` would not find it).
  const around = field.closest('label');
  const label = around ? around.textContent.trim() : '';
  const own = field.dataset.key || field.getAttribute('name') || field.getAttribute('aria-label') || field.id || label;
  if (!own) return null;
  const scope = [];
  for (let n = field.parentElement; n && n !== root; n = n.parentElement) if (n.dataset.key) scope.push(n.dataset.key);
  return JSON.stringify([field.localName, own, scope]);
}

function fieldsOf(node) {
  if (!(node instanceof Element)) return [];
  return [...(isField(node) ? [node] : []), ...node.querySelectorAll('input, textarea, select')];
}

// The focused field, and what it takes to hand it over, when its part of `container` goes.
function leaving(container, keep) {
  const field = document.activeElement;
  if (!field || field === container || !container.contains(field) || !isField(field)) return null;
  let holder = field;
  while (holder.parentNode !== container) holder = holder.parentNode;
  if (keep.has(holder)) return { holder };
  const id = identity(field, container);
  const index = id
    ? fieldsOf(container)
        .filter((f) => identity(f, container) === id)
        .indexOf(field)
    : -1;
  return {
    field,
    id,
    index,
    typed: typing(field) ? field.value : null,
    selection: isSelectable(field) ? [field.selectionStart, field.selectionEnd, field.selectionDirection] : null,
    scrollTop: field.scrollTop,
  };
}

function counterpart(nodes, container, from) {
  if (!from.id) return null;
  const same = nodes.flatMap(fieldsOf).filter((f) => identity(f, container) === from.id);
  return same[from.index] || null;
}

// `field`, drawn anew, takes over from the one it replaces: the focus, then the text typed as if
// typed here (so that its change comes when the streamer leaves it or presses Enter), the caret.
function takeOver(field, from) {
  for (let n = field.parentElement; n; n = n.parentElement) if (n instanceof HTMLDetailsElement) n.open = true;
  settled.set(field, field.value);
  handing = { field, from: from.field };
  try {
    field.focus({ preventScroll: true });
    if (document.activeElement !== field) return;
    if (from.typed !== null && isTyped(field) && from.typed !== field.value) {
      field.select();
      const done = document.execCommand(from.typed === '' ? 'delete' : 'insertText', false, from.typed);
      if (!done || field.value !== from.typed) field.value = from.typed;
    }
    if (from.selection && isSelectable(field)) field.setSelectionRange(...from.selection);
    field.scrollTop = from.scrollTop;
  } finally {
    handing = null;
  }
}

function flatten(children, out = []) {
  for (const child of children) {
    if (child === null || child === undefined || child === false) continue;
    if (Array.isArray(child)) flatten(child, out);
    else out.push(child instanceof Node ? child : document.createTextNode(String(child)));
  }
  return out;
}

export function redraw(container, ...children) {
  const nodes = flatten(children);
  const keep = new Set(nodes);
  const from = leaving(container, keep);
  const next = from && from.field ? counterpart(nodes, container, from) : null;
  if (from && from.field) silenced.add(from.field);
  for (const child of [...container.childNodes]) if (!keep.has(child)) container.removeChild(child);
  // In order, moving the others around the child that holds the focus.
  const still = from && from.holder;
  let at = container.firstChild;
  for (const node of nodes) {
    if (node === at) at = at.nextSibling;
    else if (node === still) at = still.nextSibling;
    else container.insertBefore(node, at);
  }
  if (next) takeOver(next, from);
  return container;
}
