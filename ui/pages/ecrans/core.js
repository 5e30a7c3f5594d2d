// What every part of the Screens page shares: the screen being edited, the gifts' names, the
// whole list that every editing command answers (which replaces the page's copy, and draws the
// page again through the state), and the form's small controls, made once and written in place
// by the drawing.
import { el } from '../../runtime/dom.js';
import { errorToast } from '../../runtime/toast.js';
import { getTopDonors, screensUpdateItem } from '../../runtime/commands.gen.js';

const clone = (v) => JSON.parse(JSON.stringify(v));

// A list of choices; the drawing shows its value (showValue).
export function select(options, label, onchange) {
  const node = el(
    'select',
    { class: 'form-control', 'aria-label': label },
    ...options.map(([v, text]) => el('option', { value: v }, text)),
  );
  node.addEventListener('change', () => onchange(node.value));
  return node;
}

// A switch: `node` goes in the page, the drawing shows its state in `input` (showChecked).
export function toggle(label, onchange) {
  const input = el('input', { type: 'checkbox', 'aria-label': label });
  input.addEventListener('change', () => onchange(input.checked));
  return { input, node: el('label', { class: 'toggle', title: label }, input, el('span', { class: 'toggle-slider' })) };
}

// A labelled field; `key` names it among the parts that the drawing puts in order.
export function field(label, control, key = null) {
  return el('label', { class: 'sc-field', 'data-key': key }, el('span', { class: 'hint' }, label), control);
}

// Shows or hides `node`, touching it only when that changes.
export function setHidden(node, hidden) {
  if (node.hidden !== !!hidden) node.hidden = !!hidden;
}

// Whether two values read from the same answer's JSON are alike (same keys, same values). Run over
// every media at each drawing: it makes nothing.
const own = Object.prototype.hasOwnProperty;
export function same(a, b) {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a)) {
    if (!Array.isArray(b) || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i += 1) if (!same(a[i], b[i])) return false;
    return true;
  }
  if (Array.isArray(b)) return false;
  let count = 0;
  for (const k in a) {
    if (!own.call(b, k) || !same(a[k], b[k])) return false;
    count += 1;
  }
  for (const k in b) if (own.call(b, k)) count -= 1;
  return count === 0;
}

// The best donors of all time, asked once for every viewer name field of the page.
export const loadDonors = (p) => (p.donors ||= getTopDonors({ period: { kind: 'tout' }, n: 500 }).catch(() => []));
export const giftName = (p, id) => (p.gifts.find((g) => g.id === id) || {}).name || null;
export const current = (p) => (p.screens || []).find((s) => s.id === p.selected) || null;
export const screenOf = (p, id) => (p.screens || []).find((s) => s.id === id) || null;

export const apply = (p, list) => {
  if (!p.alive || !Array.isArray(list)) return;
  p.screens = list;
  if (!current(p)) p.selected = p.screens.length ? p.screens[0].id : null;
  p.render();
  if (p.legend) p.legend.panel.refresh();
};
export const run = async (p, promise) => {
  try {
    const list = await promise;
    apply(p, list);
    return list;
  } catch (e) {
    errorToast(e);
    return null;
  }
};

// A media of the screen `screenId` edited on a copy, sent whole.
export const update = (p, screenId, item, change) => {
  const copy = clone(item);
  change(copy);
  return run(p, screensUpdateItem({ screen: screenId, item: copy }));
};
