// What every part of the Screens page shares: the screen being edited, the gifts' names, the
// whole list that every editing command answers (which replaces the page's copy, and draws the
// page again through the state), and the form's small controls.
import { el } from '../../runtime/dom.js';
import { errorToast } from '../../runtime/toast.js';
import { getTopDonors, screensUpdateItem } from '../../runtime/commands.gen.js';

const clone = (v) => JSON.parse(JSON.stringify(v));

export function select(options, value, label, onchange) {
  const node = el(
    'select',
    { class: 'form-control', 'aria-label': label },
    ...options.map(([v, text]) => el('option', { value: v }, text)),
  );
  node.value = value;
  node.addEventListener('change', () => onchange(node.value));
  return node;
}

export function toggle(checked, label, onchange) {
  const input = el('input', { type: 'checkbox', 'aria-label': label });
  input.checked = !!checked;
  input.addEventListener('change', () => onchange(input.checked));
  return el('label', { class: 'toggle', title: label }, input, el('span', { class: 'toggle-slider' }));
}

export function field(label, control) {
  return el('label', { class: 'sc-field' }, el('span', { class: 'hint' }, label), control);
}

// The best donors of all time, asked once for every viewer name field of the page.
export const loadDonors = (p) => (p.donors ||= getTopDonors({ period: { kind: 'tout' }, n: 500 }).catch(() => []));
export const giftName = (p, id) => (p.gifts.find((g) => g.id === id) || {}).name || null;
export const current = (p) => (p.screens || []).find((s) => s.id === p.selected) || null;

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

// A media edited on a copy, sent whole.
export const update = (p, screen, item, change) => {
  const copy = clone(item);
  change(copy);
  return run(p, screensUpdateItem({ screen: screen.id, item: copy }));
};
