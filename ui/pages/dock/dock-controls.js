// The Dock page's form controls over one edited profile: each reads its value at a path of the
// profile ("look.radius") and hands a change to `edit`, which works on a copy, normalises it and
// redraws what depends on it.
import { el, icon } from '../../runtime/dom.js';

export const at = (profile, path) =>
  path.split('.').reduce((v, k) => (v === undefined || v === null ? v : v[k]), profile);

export function setAt(profile, path, value) {
  const keys = path.split('.');
  const last = keys.pop();
  keys.reduce((v, k) => v[k], profile)[last] = value;
}

const trimmed = (n) => String(Math.round(n * 10000) / 10000).replace('.', ',');

// The controls of one page: `ctx` = {get: () => profile, edit: (change, redraw) => void}.
export function controls(ctx) {
  const value = (path) => at(ctx.get(), path);
  const put =
    (path, redraw = false) =>
    (v) =>
      ctx.edit((p) => setAt(p, path, v), redraw);

  function row(label, field, extra) {
    return el('div', { class: 'form-group dock-field' }, el('label', null, label), field, extra || null);
  }

  // A slider that shows its value and unit while moved; `show` maps the stored value to the
  // slider's, `store` back (a fraction shown as a percentage).
  function slider(label, path, { min, max, step = 1, unit = 'px', show = (v) => v, store = (v) => v, text } = {}) {
    const input = el('input', { type: 'range', min, max, step, 'aria-label': label, 'data-path': path });
    input.value = String(show(value(path)));
    const out = el('span', { class: 'dock-slider-value' });
    const say = () => {
      out.textContent = text ? text(Number(input.value)) : `${trimmed(Number(input.value))}${unit ? ` ${unit}` : ''}`;
    };
    say();
    input.addEventListener('input', () => {
      say();
      put(path)(store(Number(input.value)));
    });
    return row(label, el('div', { class: 'dock-slider' }, input, out));
  }

  function check(label, path, { redraw = false, hint } = {}) {
    const input = el('input', { type: 'checkbox', 'data-path': path });
    input.checked = value(path) === true;
    input.addEventListener('change', () => put(path, redraw)(input.checked));
    return el(
      'label',
      { class: 'dock-check' },
      input,
      el('span', null, label),
      hint ? el('small', { class: 'hint' }, hint) : null,
    );
  }

  function choice(label, path, options, { redraw = false } = {}) {
    const select = el(
      'select',
      { class: 'form-control', 'aria-label': label, 'data-path': path },
      options.map(([v, text]) => el('option', { value: String(v) }, text)),
    );
    select.value = String(value(path));
    select.addEventListener('change', () => {
      const picked = options.find(([v]) => String(v) === select.value);
      put(path, redraw)(picked ? picked[0] : select.value);
    });
    return row(label, select);
  }

  // A whole or decimal number typed in; the field shows the normalised value after a change.
  function number(label, path, { min, max, step = 1, suffix } = {}) {
    const input = el('input', {
      type: 'number',
      class: 'form-control dock-number',
      min,
      max,
      step,
      'aria-label': label,
      'data-path': path,
    });
    input.value = String(value(path));
    input.addEventListener('change', () => {
      const n = Number(input.value.replace(',', '.'));
      put(path)(input.value.trim() === '' || !Number.isFinite(n) ? value(path) : n);
      input.value = String(value(path));
    });
    return row(
      label,
      el('div', { class: 'dock-number-row' }, input, suffix ? el('span', { class: 'hint' }, suffix) : null),
    );
  }

  // A colour picker; with `auto`, a box that stores the empty text (automatic) and disables it.
  function colour(label, path, { auto, fallback = '#ffffff' } = {}) {
    const input = el('input', { type: 'color', 'aria-label': label, 'data-path': path });
    const current = value(path);
    input.value = current || fallback;
    input.addEventListener('input', () => put(path)(input.value));
    let box = null;
    if (auto) {
      const tick = el('input', { type: 'checkbox', 'data-auto': path });
      tick.checked = current === '';
      input.disabled = tick.checked;
      tick.addEventListener('change', () => {
        input.disabled = tick.checked;
        put(path)(tick.checked ? '' : input.value);
      });
      box = el('label', { class: 'dock-check dock-auto' }, tick, el('span', null, auto));
    }
    return row(label, el('div', { class: 'dock-colour' }, input, box));
  }

  // A collapsible group of controls.
  function group(title, open, ...children) {
    const node = el(
      'details',
      { class: 'dock-group' },
      el('summary', null, title),
      el('div', { class: 'dock-group-body' }, ...children),
    );
    node.open = open;
    return node;
  }

  // "Monter" / "Descendre" for the item at `index` of `count`.
  function moveButtons(index, count, move) {
    return el(
      'span',
      { class: 'dock-move' },
      el(
        'button',
        {
          type: 'button',
          class: 'btn btn-ghost btn-sm',
          title: 'Monter',
          'aria-label': 'Monter',
          disabled: index === 0,
          onclick: () => move(-1),
        },
        icon('fa-arrow-up'),
      ),
      el(
        'button',
        {
          type: 'button',
          class: 'btn btn-ghost btn-sm',
          title: 'Descendre',
          'aria-label': 'Descendre',
          disabled: index === count - 1,
          onclick: () => move(1),
        },
        icon('fa-arrow-down'),
      ),
    );
  }

  return { slider, check, choice, number, colour, group, moveButtons, row };
}
