// The Dock page's form controls over one edited profile: each reads its value at a path of the
// profile ("look.radius") and hands a change to `edit`, which works on a copy, normalises it and
// draws the section again. A control is made once; `show()` writes the edited profile into every
// control of the set (a field being typed in or a slider held keeps what the streamer does).
import { el, icon } from '../../runtime/dom.js';
import { setAttrs, setText, showChecked, showValue } from '../../runtime/drawing.js';
import { markBusy } from '../../runtime/focus.js';

export const at = (profile, path) =>
  path.split('.').reduce((v, k) => (v === undefined || v === null ? v : v[k]), profile);

export function setAt(profile, path, value) {
  const keys = path.split('.');
  const last = keys.pop();
  keys.reduce((v, k) => v[k], profile)[last] = value;
}

const trimmed = (n) => String(Math.round(n * 10000) / 10000).replace('.', ',');

// The controls of one section: `ctx` = {get: () => profile, edit: (change) => void}. A label may
// be a function of the profile (a colour named by the kind of background).
export function controls(ctx) {
  const shows = [];
  const value = (path) => at(ctx.get(), path);
  const put = (path) => (v) => ctx.edit((p) => setAt(p, path, v));
  const named = (label) => (typeof label === 'function' ? label(ctx.get()) : label);

  // A labelled row; `input`, when given, is named by the label too.
  function row(label, field, extra, input) {
    const text = el('label');
    const write = () => {
      setText(text, named(label));
      if (input) setAttrs(input, { 'aria-label': named(label) });
    };
    write();
    if (typeof label === 'function') shows.push(write);
    return el('div', { class: 'form-group dock-field' }, text, field, extra || null);
  }

  // A slider that shows its value and unit while moved; `show` maps the stored value to the
  // slider's, `store` back (a fraction shown as a percentage).
  function slider(label, path, { min, max, step = 1, unit = 'px', show = (v) => v, store = (v) => v, text } = {}) {
    const input = el('input', { type: 'range', min, max, step, 'data-path': path });
    const out = el('span', { class: 'dock-slider-value' });
    const say = () =>
      setText(out, text ? text(Number(input.value)) : `${trimmed(Number(input.value))}${unit ? ` ${unit}` : ''}`);
    input.addEventListener('input', () => {
      say();
      put(path)(store(Number(input.value)));
    });
    // A value that came while the slider was held shows once it is left.
    input.addEventListener('blur', say);
    shows.push(() => showValue(input, String(show(value(path)))) && say());
    return row(label, el('div', { class: 'dock-slider' }, input, out), null, input);
  }

  function check(label, path, { hint } = {}) {
    const input = el('input', { type: 'checkbox', 'data-path': path });
    input.addEventListener('change', () => put(path)(input.checked));
    shows.push(() => showChecked(input, value(path) === true));
    return el(
      'label',
      { class: 'dock-check' },
      input,
      el('span', null, label),
      hint ? el('small', { class: 'hint' }, hint) : null,
    );
  }

  function choice(label, path, options) {
    const select = el(
      'select',
      { class: 'form-control', 'data-path': path },
      options.map(([v, text]) => el('option', { value: String(v) }, text)),
    );
    select.addEventListener('change', () => {
      const picked = options.find(([v]) => String(v) === select.value);
      put(path)(picked ? picked[0] : select.value);
    });
    shows.push(() => showValue(select, String(value(path))));
    return row(label, select, null, select);
  }

  // A whole or decimal number typed in; the field shows the normalised value after a change.
  function number(label, path, { min, max, step = 1, suffix } = {}) {
    const input = el('input', {
      type: 'number',
      class: 'form-control dock-number',
      min,
      max,
      step,
      'data-path': path,
    });
    input.addEventListener('change', () => {
      const n = Number(input.value.replace(',', '.'));
      put(path)(input.value.trim() === '' || !Number.isFinite(n) ? value(path) : n);
      input.value = String(value(path));
    });
    shows.push(() => showValue(input, String(value(path))));
    return row(
      label,
      el('div', { class: 'dock-number-row' }, input, suffix ? el('span', { class: 'hint' }, suffix) : null),
      null,
      input,
    );
  }

  // A colour picker; with `auto`, a box that stores the empty text (automatic) and disables it.
  function colour(label, path, { auto, fallback = '#ffffff' } = {}) {
    const input = el('input', { type: 'color', 'data-path': path });
    input.addEventListener('input', () => put(path)(input.value));
    let box = null;
    let tick = null;
    if (auto) {
      tick = el('input', { type: 'checkbox', 'data-auto': path });
      tick.addEventListener('change', () => {
        input.disabled = tick.checked;
        put(path)(tick.checked ? '' : input.value);
      });
      box = el('label', { class: 'dock-check dock-auto' }, tick, el('span', null, auto));
    }
    shows.push(() => {
      const current = value(path);
      showValue(input, current || fallback);
      if (tick) {
        showChecked(tick, current === '');
        input.disabled = tick.checked;
      }
    });
    return row(label, el('div', { class: 'dock-colour' }, input, box), null, input);
  }

  // A collapsible group of controls, open or closed as the streamer leaves it.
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

  // `node` shown only while `when(profile)` holds.
  function shownWhen(node, when) {
    shows.push(() => (node.hidden = !when(ctx.get())));
    return node;
  }

  // "Monter" / "Descendre" for an item of a list; `show(index, count)` says where it stands. One
  // that can no longer act (« Monter » on the first item) keeps the keyboard, marked unusable
  // rather than turned off: a further press, or the key held, does nothing, and Tab goes on.
  function moveButtons(move) {
    const button = (title, glyph, by) => {
      const b = el(
        'button',
        {
          type: 'button',
          class: 'btn btn-ghost btn-sm',
          title,
          'aria-label': title,
          // A move repeats while its key is held, up to the end (see held-keys.js).
          'data-repeats': true,
          onclick: () => b.getAttribute('aria-disabled') !== 'true' && move(by),
        },
        icon(glyph),
      );
      return b;
    };
    const up = button('Monter', 'fa-arrow-up', -1);
    const down = button('Descendre', 'fa-arrow-down', 1);
    return {
      node: el('span', { class: 'dock-move' }, up, down),
      show(index, count) {
        markBusy(up, index === 0);
        markBusy(down, index === count - 1);
      },
    };
  }

  return {
    slider,
    check,
    choice,
    number,
    colour,
    group,
    shownWhen,
    moveButtons,
    row,
    show: () => shows.forEach((write) => write()),
  };
}
