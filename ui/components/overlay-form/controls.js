// The controls of the overlay settings forms and their checks: fields, labelled groups, notes,
// segmented choices, checkboxes, field errors (silent during a quiet read) and the integer checks.
import { el, icon } from '../../runtime/dom.js';
import { keyedRows, setText, showValue } from '../../runtime/drawing.js';
import { codePoints, cutCodePoints, integerMessage, parseInteger } from './checks.js';
import { focusShown } from '../../runtime/focus.js';

let nextId = 1;
// A fresh element id for a control; the instance editor tags history steps with it.
export function controlId() {
  return `ovf-${nextId++}`;
}

// ----- field errors and quiet reads -------------------------------------------------------------

let quiet = 0;

// Runs `read` with field errors neither marking nor focusing (nested quiet reads count).
export function quietRead(read) {
  quiet++;
  try {
    return read();
  } finally {
    quiet--;
  }
}

export function isQuiet() {
  return quiet > 0;
}

// Marks `field` invalid and focuses it (not during a quiet read); the failed read's value.
export function fieldError(field, error) {
  if (!quiet && field) {
    field.setAttribute('aria-invalid', 'true');
    focusShown(field, { preventScroll: false });
    if (typeof field.scrollIntoView === 'function') field.scrollIntoView({ block: 'nearest' });
  }
  return { ok: false, error };
}

// Removes every invalid mark under `root`.
export function clearInvalid(root) {
  for (const n of root.querySelectorAll('[aria-invalid="true"]')) n.removeAttribute('aria-invalid');
}

// The integer of `field` within [min, max], or a field error with the range message.
export function integerCheck(field, min, max, label, unit) {
  const value = parseInteger(field.value, min, max);
  if (value === null) return fieldError(field, integerMessage(label, min, max, unit));
  return { ok: true, value };
}

// The integer of `field` within [min, max], or a field error with `message` (for the labels
// whose sentence is not "{label} doit être…").
export function messageCheck(field, min, max, message) {
  const value = parseInteger(field.value, min, max);
  return value === null ? fieldError(field, message) : { ok: true, value };
}

// The integer check while `on`; otherwise the parsed value or `fallback`, always successful.
export function optionalIntegerCheck(on, field, min, max, label, unit, fallback) {
  if (on) return integerCheck(field, min, max, label, unit);
  const value = parseInteger(field.value, min, max);
  return { ok: true, value: value === null ? fallback : value };
}

// ----- controls ---------------------------------------------------------------------------------

const clearMark = (e) => e.target.removeAttribute('aria-invalid');

// A select of [{id, label}] (or [{group, options}]) showing `value`.
export function selectField(options, value, attrs = {}) {
  const select = el('select', { class: 'form-control', id: controlId(), ...attrs });
  const option = (o) => el('option', { value: String(o.id) }, o.label);
  for (const o of options) {
    if (o.group) select.appendChild(el('optgroup', { label: o.group }, o.options.map(option)));
    else select.appendChild(option(o));
  }
  select.value = String(value ?? '');
  select.addEventListener('change', clearMark);
  return select;
}

// Writes the options of `select` ([{value, label}], in that order; each option made once per
// value) and shows `value` in it: a select used while its options come or change keeps its focus
// and the choice the streamer is making.
export function showOptions(select, options, value) {
  keyedRows(select, options, {
    key: (o) => o.value,
    build: (row) => el('option', { value: row.key }),
    update: (row, o) => setText(row.node, o.label),
  });
  showValue(select, value);
}

// A field for whole numbers: numeric keyboard, step 1, the given bounds.
export function numberField(value, min, max, attrs = {}) {
  const input = el('input', {
    type: 'number',
    class: 'form-control',
    id: controlId(),
    min,
    max,
    step: '1',
    inputmode: 'numeric',
    ...attrs,
  });
  input.value = value === null || value === undefined ? '' : String(value);
  input.addEventListener('input', clearMark);
  return input;
}

// Keeps a text field to `max` code points as the user types (a length attribute would count
// UTF-16 units and stop an emoji name at half its length).
export function capCodePoints(field, max) {
  field.addEventListener('input', () => {
    if (codePoints(field.value) > max) field.value = cutCodePoints(field.value, max);
  });
  return field;
}

// A one-line text field of at most `max` code points, without spell check.
export function textField(value, max, placeholder = '', attrs = {}) {
  const input = el('input', {
    type: 'text',
    class: 'form-control',
    id: controlId(),
    spellcheck: 'false',
    autocomplete: 'off',
    placeholder: placeholder || null,
    ...attrs,
  });
  input.value = cutCodePoints(value ?? '', max);
  capCodePoints(input, max);
  input.addEventListener('input', clearMark);
  return input;
}

// A text area of `rows` lines.
export function textArea(value, rows, placeholder = '', attrs = {}) {
  const area = el('textarea', {
    class: 'form-control',
    id: controlId(),
    rows,
    spellcheck: 'false',
    placeholder: placeholder || null,
    ...attrs,
  });
  area.value = value ?? '';
  area.addEventListener('input', clearMark);
  return area;
}

// A colour input holding "#rrggbb" (lower case), `fallback` for a value that is not one.
export function colourField(value, fallback = '#ffffff', attrs = {}) {
  const input = el('input', { type: 'color', class: 'ovf-colour', id: controlId(), ...attrs });
  input.value = typeof value === 'string' && /^#[0-9a-fA-F]{6}$/.test(value) ? value.toLowerCase() : fallback;
  return input;
}

// A label bound to its control, the control, and an optional hint line under it.
export function formGroup(label, control, hint, attrs = {}) {
  const target = control && control.matches && control.matches('input, select, textarea') ? control : null;
  if (target && !target.id) target.id = controlId();
  return el(
    'div',
    { class: 'form-group ovf-group', ...attrs },
    label ? el('label', { for: target ? target.id : null }, label) : null,
    control,
    hint ? el('p', { class: 'hint ovf-hint' }, hint) : null,
  );
}

// A highlighted line with an icon.
export function note(text, iconName = 'fa-circle-info') {
  return el('p', { class: 'ovf-note' }, icon(iconName), ' ', text);
}

// Buttons of [{id, label}] of which one is pressed; `onChange(id)` after a user's choice.
export function segmented(options, value, onChange, label) {
  let current = value;
  const node = el('div', { class: 'ovf-seg', role: 'group', 'aria-label': label || null });
  const buttons = options.map((o) => {
    const b = el(
      'button',
      { type: 'button', class: 'ovf-seg-btn', 'data-value': String(o.id), 'aria-pressed': 'false' },
      o.label,
    );
    b.addEventListener('click', () => {
      if (current === o.id) return;
      set(o.id);
      if (onChange) onChange(o.id);
    });
    node.appendChild(b);
    return b;
  });
  function set(next) {
    current = next;
    options.forEach((o, i) => buttons[i].setAttribute('aria-pressed', String(o.id === next)));
  }
  set(value);
  return { el: node, get: () => current, set, buttons };
}

// A checkbox with its label.
export function checkboxField(label, checked, attrs = {}) {
  const input = el('input', { type: 'checkbox', id: controlId(), ...attrs });
  input.checked = !!checked;
  return { el: el('label', { class: 'ovf-check', for: input.id }, input, el('span', null, label)), input };
}

// A small caption over a part of a form.
export function caption(text, iconName) {
  return el('h4', { class: 'ovf-caption' }, iconName ? icon(iconName) : null, iconName ? ' ' : null, text);
}

// A warning line under a field, hidden while empty.
export function warningLine() {
  const text = el('span');
  const node = el(
    'p',
    { class: 'ovf-warning', role: 'status', hidden: true },
    icon('fa-triangle-exclamation'),
    ' ',
    text,
  );
  return {
    el: node,
    set(message) {
      setText(text, message || '');
      node.hidden = !message;
    },
  };
}
