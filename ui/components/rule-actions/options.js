// The options of a select, drawn in place: one option per value and one group per run of options
// of the same group, made once and written at each draw, so that a select being used (focused, its
// list open) keeps its elements and its choice while what it offers changes.
import { el, setChildren } from '../../runtime/dom.js';
import { changed, keyedRows, setAttrs, setText, showValue } from '../../runtime/drawing.js';

function drawOption(row, o) {
  setAttrs(row.node, { title: o.title || null, disabled: !!o.disabled });
  setText(row.node, o.label);
}

function optionRows(container, items) {
  keyedRows(container, items, {
    key: (o) => `o:${o.value}`,
    build: (row) => el('option', { value: row.item.value }),
    update: drawOption,
  });
}

// Shows `items` ({value, label, title, disabled, group}, in order) in `select`, then `value`.
export function showOptions(select, items, value) {
  const parts = [];
  const groups = new Map();
  for (const o of items) {
    const last = parts[parts.length - 1];
    if (!o.group) parts.push({ key: `o:${o.value}`, option: o });
    else if (last && last.group === o.group) last.options.push(o);
    else {
      // The same group again further down is another run of options, with a key of its own.
      const n = (groups.get(o.group) || 0) + 1;
      groups.set(o.group, n);
      parts.push({ key: `g:${o.group}:${n}`, group: o.group, options: [o] });
    }
  }
  keyedRows(select, parts, {
    key: (p) => p.key,
    build: (row) =>
      row.item.option ? el('option', { value: row.item.option.value }) : el('optgroup', { label: row.item.group }),
    update: (row, p) => (p.option ? drawOption(row, p.option) : optionRows(row.node, p.options)),
  });
  showValue(select, value);
}

// The same for a select the streamer never uses (kept hidden, holding a value for the page): its
// options are made again, plainly, only when what they offer changed.
export function fillOptions(select, items, value) {
  if (changed(select, 'options', items)) {
    const parts = [];
    let box = null;
    for (const o of items) {
      const option = el('option', { value: o.value, title: o.title || null, disabled: !!o.disabled }, o.label);
      if (!o.group) {
        parts.push(option);
        box = null;
      } else {
        if (!box || box.label !== o.group) parts.push((box = el('optgroup', { label: o.group })));
        box.append(option);
      }
    }
    setChildren(select, ...parts);
  }
  if (select.value !== value) select.value = value;
}
