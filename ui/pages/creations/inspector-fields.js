// The inspector's fields: number, slider, colour, check box, segmented buttons, select and text
// rows, and the parts of the panel they live in. A part (a section, the head, the footer) is made
// once per key and kept while the panel shows it: the fields made with it keep how to read their
// stored value, so that the inspector shows every value again after a change without making them
// again (the field being typed in shows it once left), and the control the streamer uses keeps
// the keyboard through the edits it makes.
import { el, icon } from '../../runtime/dom.js';
import { keyedRows, place, setText, settle, showValue } from '../../runtime/drawing.js';
import { colourField } from '../../../overlay-pages/shared/creation-model.js';
import { focusShown, letGo, markBusy, pressedByPointer, whenLeft } from '../../runtime/focus.js';

export const hold = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

const flat = (rows) => rows.flat(Infinity).filter((n) => n instanceof Node);

// `leave()` is called when a field is left or its entry committed: the inspector shows the stored
// values again.
export function createFields(leave) {
  // The parts made, by key: each with what its fields show after every change and what ends when
  // it goes (a list opened outside the panel).
  const parts = new Map();
  // The part being made, which the fields made now belong to; the keys used by the drawing under
  // way.
  let making = null;
  let used = null;
  // What is made outside any part (nothing the inspector draws): shown like the rest.
  const loose = { shows: [], resets: [] };
  const owner = () => making || loose;
  const register = (entry) => owner().shows.push(entry);

  // Enter commits an entry in place: the field shows the stored value (within its bounds) and
  // keeps the keyboard.
  const commit = (input, read) => {
    settle(input);
    showValue(input, read());
    leave();
  };

  // `max` may be a function: a bound that follows the element (its size).
  const numberInput = (label, min, max, read, write) => {
    const high = () => (typeof max === 'function' ? max() : max);
    const input = el('input', {
      type: 'number',
      class: 'form-control',
      min: String(min),
      max: String(high()),
      'aria-label': label,
    });
    const apply = (n) => write(hold(Math.round(n), min, high()));
    input.addEventListener('input', () => {
      const n = Number(input.value);
      if (input.value === '' || !Number.isFinite(n)) return;
      apply(n);
    });
    input.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') commit(input, read);
      // Shift with an arrow steps by ten, within the bounds.
      if (e.shiftKey && (e.key === 'ArrowUp' || e.key === 'ArrowDown')) {
        e.preventDefault();
        const n = hold(Math.round(Number(input.value) || 0) + (e.key === 'ArrowUp' ? 10 : -10), min, high());
        input.value = String(n);
        apply(n);
      }
    });
    input.addEventListener('blur', () => leave());
    register({
      input,
      show: () => {
        if (typeof max === 'function' && input.max !== String(high())) input.max = String(high());
        showValue(input, read());
      },
    });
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
    register({ input: range, show: () => showValue(range, read()) });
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
      if (e.key === 'Enter') {
        commit(text, read);
        text.classList.remove('invalid');
      }
    });
    text.addEventListener('blur', () => leave());
    register({
      input: text,
      show: () => {
        if (showValue(text, read())) text.classList.remove('invalid');
      },
    });
    register({ input: picker, show: () => showValue(picker, read()) });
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
    register({ input: area, show: () => showValue(area, read()) });
    return el('label', { class: 'crt-field crt-field-text' }, el('span', null, label), area);
  };

  const checkRow = (label, read, write) => {
    const box = el('input', { type: 'checkbox', 'aria-label': label });
    box.checked = !!read();
    box.addEventListener('change', () => write(box.checked));
    register({ input: null, show: () => (box.checked = !!read()) });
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
    register({ input: null, show: mark });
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
      register({ input: null, show: draw });
    } else {
      select.append(
        ...options.map((o) => (Array.isArray(o[1]) ? el('optgroup', { label: o[0] }, o[1].map(option)) : option(o))),
      );
    }
    select.value = read();
    select.addEventListener('change', () => write(select.value));
    register({ input: select, show: () => showValue(select, read()) });
    return el('label', { class: 'crt-field crt-field-text' }, el('span', null, label), select);
  };

  // A section: its title first, then its rows.
  const section = (title, ...rows) => el('div', { class: 'crt-section' }, el('h4', null, title), rows);
  // Puts `rows` in the section `node` after its title. A control that its own press takes away
  // (`ends`: « Retirer l'image » once there is none) stays in its place while it has the keyboard
  // of a key's press, marked unusable, so that a press more does nothing and Tab goes on from
  // there; it goes once the keyboard leaves it. Pressed with the pointer, it goes at once (kept, it
  // would go under the next press). A control taken out with the keyboard on it otherwise hands it
  // to its stand-in (`instead`: [control, stand-in] pairs: the colour a button added), else the
  // section keeps it.
  const latest = new WeakMap();
  const placeRows = (node, rows, { ends = [], instead = [] } = {}) => {
    const active = document.activeElement;
    const parts = [node.firstChild, ...flat(rows)];
    latest.set(node, parts);
    for (const c of ends) if (parts.includes(c)) markBusy(c, false);
    const ending = ends.includes(active) && active.parentNode === node && !parts.includes(active);
    if (ending && pressedByPointer(active)) letGo(active);
    else if (ending) {
      let before = active.previousSibling;
      while (before && !parts.includes(before)) before = before.previousSibling;
      place(node, ...parts.slice(0, parts.indexOf(before) + 1), active, ...parts.slice(parts.indexOf(before) + 1));
      markBusy(active, true);
      whenLeft(active, () => {
        markBusy(active, false);
        if (active.parentNode === node && !latest.get(node).includes(active)) place(node, ...latest.get(node));
      });
      return;
    }
    place(node, ...parts);
    if (!active || active.isConnected) return;
    const to = instead.find(([from]) => from === active);
    if (to && to[1].isConnected && !to[1].disabled) focusShown(to[1]);
  };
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
    placeRows,
    action,
    note,
    // `show` is run after every change, as the fields are.
    live: (show) => {
      show();
      register({ input: null, show });
    },
    // What ends when the part being made goes (a list opened outside the panel).
    onReset: (fn) => owner().resets.push(fn),
    // The part `key`, made by `make()` the first time it is asked for and kept while each drawing
    // asks for it (between `begin()` and `end()`).
    part(key, make) {
      let p = parts.get(key);
      if (!p) {
        p = { node: null, shows: [], resets: [] };
        const outer = making;
        making = p;
        try {
          p.node = make();
        } finally {
          making = outer;
        }
        parts.set(key, p);
      }
      if (used) used.add(key);
      return p.node;
    },
    begin() {
      used = new Set();
      for (const fn of loose.resets.splice(0)) fn();
      loose.shows.length = 0;
    },
    // The parts the drawing did not ask for go, with what they hold.
    end() {
      for (const [key, p] of parts) {
        if (used.has(key)) continue;
        parts.delete(key);
        for (const fn of p.resets.splice(0)) fn();
      }
      used = null;
    },
    // Every field of the parts shown shows its stored value (one being typed in, once it is left).
    show() {
      for (const p of parts.values()) for (const entry of p.shows) entry.show();
      for (const entry of loose.shows) entry.show();
    },
    count: () => parts.size,
  };
}
