// The inspector's fields: number, slider, colour, check box, segmented buttons, select and text
// rows. Each keeps how to read its stored value, so that the inspector shows every value again
// after a change without rebuilding (the field being typed in shows it once left).
import { el, icon } from '../../runtime/dom.js';
import { keyedRows, setText, showValue } from '../../runtime/drawing.js';
import { colourField } from '../../../overlay-pages/shared/creation-model.js';

export const hold = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

// `leave()` is called when a field is left: the inspector shows the stored values again.
export function createFields(leave) {
  const shown = []; // {input, show()}: run after every change
  const resets = [];

  const numberInput = (label, min, max, read, write) => {
    const input = el('input', {
      type: 'number',
      class: 'form-control',
      min: String(min),
      max: String(max),
      'aria-label': label,
    });
    const apply = (n) => write(hold(Math.round(n), min, max));
    input.addEventListener('input', () => {
      const n = Number(input.value);
      if (input.value === '' || !Number.isFinite(n)) return;
      apply(n);
    });
    input.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') input.blur();
      // Shift with an arrow steps by ten, within the bounds.
      if (e.shiftKey && (e.key === 'ArrowUp' || e.key === 'ArrowDown')) {
        e.preventDefault();
        const n = hold(Math.round(Number(input.value) || 0) + (e.key === 'ArrowUp' ? 10 : -10), min, max);
        input.value = String(n);
        apply(n);
      }
    });
    input.addEventListener('blur', () => leave());
    shown.push({ input, show: () => showValue(input, read()) });
    return input;
  };

  const numberRow = (label, unit, min, max, read, write) =>
    el(
      'label',
      { class: 'crt-field' },
      el('span', null, label),
      numberInput(label, min, max, read, write),
      el('span', { class: 'hint' }, unit),
    );

  const sliderRow = (label, unit, min, max, read, write) => {
    const range = el('input', {
      type: 'range',
      min: String(min),
      max: String(max),
      'aria-label': `${label} (curseur)`,
    });
    range.addEventListener('input', () => write(hold(Math.round(Number(range.value)), min, max)));
    shown.push({ input: range, show: () => showValue(range, read()) });
    return el(
      'label',
      { class: 'crt-field crt-slider' },
      el('span', null, label),
      range,
      numberInput(label, min, max, read, write),
      el('span', { class: 'hint' }, unit),
    );
  };

  const colourRow = (label, read, write) => {
    const picker = el('input', { type: 'color', 'aria-label': `${label} (palette)` });
    const text = el('input', {
      type: 'text',
      class: 'form-control',
      maxlength: '7',
      spellcheck: 'false',
      'aria-label': label,
    });
    const apply = (value) => {
      const c = colourField(value);
      text.classList.toggle('invalid', !c);
      if (c) write(c);
    };
    picker.addEventListener('input', () => apply(picker.value));
    text.addEventListener('input', () => apply(text.value));
    text.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') text.blur();
    });
    text.addEventListener('blur', () => leave());
    shown.push(
      {
        input: text,
        show: () => {
          if (showValue(text, read())) text.classList.remove('invalid');
        },
      },
      { input: picker, show: () => showValue(picker, read()) },
    );
    return el('label', { class: 'crt-field' }, el('span', null, label), picker, text);
  };

  const textRow = (label, placeholder, read, write) => {
    const area = el('textarea', {
      class: 'form-control',
      rows: '2',
      maxlength: '300',
      spellcheck: 'true',
      placeholder,
      'aria-label': label,
    });
    area.addEventListener('input', () => write(area.value));
    area.addEventListener('blur', () => leave());
    shown.push({ input: area, show: () => showValue(area, read()) });
    return el('label', { class: 'crt-field crt-field-text' }, el('span', null, label), area);
  };

  const checkRow = (label, read, write) => {
    const box = el('input', { type: 'checkbox', 'aria-label': label });
    box.checked = !!read();
    box.addEventListener('change', () => write(box.checked));
    shown.push({ input: null, show: () => (box.checked = !!read()) });
    return el('label', { class: 'crt-field crt-check' }, box, el('span', null, label));
  };

  // Buttons of which one is pressed: `options` [value, label, icon, title]; `stacked` lays them
  // under their label (long labels).
  const segmentRow = (label, options, read, write, stacked = false) => {
    const buttons = options.map(([value, text, ic, title]) =>
      el(
        'button',
        {
          type: 'button',
          class: 'btn btn-secondary btn-sm',
          'data-value': String(value),
          title: title || text,
          'aria-label': title || text,
          onclick: () => write(value),
        },
        ic ? icon(ic) : null,
        text ? `${ic ? ' ' : ''}${text}` : null,
      ),
    );
    const mark = () => {
      const v = read();
      for (const [i, b] of buttons.entries()) {
        const on = options[i][0] === v;
        b.classList.toggle('active', on);
        b.setAttribute('aria-pressed', String(on));
      }
    };
    mark();
    shown.push({ input: null, show: mark });
    return el(
      'div',
      { class: `crt-field crt-segments${stacked ? ' crt-stacked' : ''}`, role: 'group', 'aria-label': label },
      el('span', null, label),
      el('div', { class: 'crt-button-row' }, buttons),
    );
  };

  // `options`: [value, text] pairs, or [group label, [[value, text], …]] for an option group; or a
  // function answering [value, text] pairs, read again at every show: options that follow a list
  // the program pushes (the scenes, the WIN overlays), written in place so that the select being
  // used stays as it is.
  const selectRow = (label, options, read, write) => {
    const option = ([value, text]) => el('option', { value }, text);
    const select = el('select', { class: 'form-control', 'aria-label': label });
    if (typeof options === 'function') {
      const draw = () =>
        keyedRows(select, options(), {
          key: ([value]) => value,
          build: (row) => el('option', { value: row.item[0] }),
          update: (row, [, text]) => setText(row.node, text),
        });
      draw();
      shown.push({ input: null, show: draw });
    } else {
      select.append(
        ...options.map((o) => (Array.isArray(o[1]) ? el('optgroup', { label: o[0] }, o[1].map(option)) : option(o))),
      );
    }
    select.value = read();
    select.addEventListener('change', () => write(select.value));
    shown.push({ input: select, show: () => showValue(select, read()) });
    return el('label', { class: 'crt-field crt-field-text' }, el('span', null, label), select);
  };

  // A section is known by its title when the inspector is drawn again.
  const section = (title, ...rows) =>
    el(
      'div',
      { class: 'crt-section', 'data-key': typeof title === 'string' ? title : null },
      el('h4', null, title),
      rows,
    );
  const action = (ic, label, title, onclick, cls = 'btn btn-secondary btn-sm') =>
    el('button', { type: 'button', class: cls, title, onclick }, icon(ic), label ? ` ${label}` : null);
  const note = (text, ic = null) => el('p', { class: 'hint' }, ic ? [icon(ic), ` ${text}`] : text);

  return {
    numberRow,
    sliderRow,
    colourRow,
    textRow,
    checkRow,
    segmentRow,
    selectRow,
    section,
    action,
    note,
    // `show` is run after every change, as the fields are.
    live: (show) => {
      show();
      shown.push({ input: null, show });
    },
    // Every field made since the last `reset` shows its stored value (one being typed in, once
    // it is left).
    show() {
      for (const f of shown) f.show();
    },
    // What a rebuild ends (a list opened outside the panel).
    onReset: (fn) => resets.push(fn),
    reset() {
      shown.length = 0;
      for (const fn of resets.splice(0)) fn();
    },
    count: () => shown.length,
  };
}
