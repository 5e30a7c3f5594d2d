// The font picker of the text style: a button showing the font's name in that font, opening a
// list of the fonts by group, each in its own font, the current one ticked (for a design look,
// "Police du design" first: the design's own font). The list answers the keyboard (arrows, Home,
// End, pages of 8 rows, Enter, Escape, Tab, a typed letter) and the pointer, and closes on a press
// outside it, a resize, the window losing the focus or a scroll outside it.
import { el, icon } from '../../runtime/dom.js';
import { FONT_GROUPS, FONT_TABLE } from '../../../overlay-pages/shared/ov-styles.js';
import { fontFamilyValue } from '../../../overlay-pages/shared/creation-model.js';
import { focusShown } from '../../runtime/focus.js';

const PAGE_ROWS = 8;
const FONT_BY_LABEL = new Map(FONT_TABLE.map((f) => [f.label, f]));
const fold = (s) =>
  String(s)
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase();

// Where the list goes for a button at `rect` in a window `height` pixels high: under it, or above
// it when less than 200 pixels remain below and more remain above; between 120 and 340 high.
export function listPlace(rect, height) {
  const below = height - rect.bottom;
  const above = rect.top;
  const up = below < 200 && above > below;
  const h = Math.max(120, Math.min(340, (up ? above : below) - 8));
  return { top: up ? rect.top - h : rect.bottom, height: h, up };
}

// The index of the next row after `from` whose label starts with `letter`, going round; -1 for none.
export function nextByLetter(labels, from, letter) {
  const l = fold(letter);
  for (let k = 1; k <= labels.length; k++) {
    const i = (from + k) % labels.length;
    if (fold(labels[i]).startsWith(l)) return i;
  }
  return -1;
}

// `read()` gives the stored font (a family name, or empty for the design's own), `write(name)`
// stores one. `onClose(fn)` registers how to close the list when the panel is rebuilt.
export function fontPicker(label, design, read, write, onClose) {
  const choices = [
    ...(design ? [{ value: '', label: 'Police du design', group: null }] : []),
    ...FONT_GROUPS.flatMap((g) =>
      FONT_TABLE.filter((f) => f.group === g).map((f) => ({ value: f.label, label: f.label, group: g })),
    ),
  ];
  const name = el('span', { class: 'crt-font-name' });
  const button = el(
    'button',
    {
      type: 'button',
      class: 'form-control crt-font-button',
      'aria-haspopup': 'listbox',
      'aria-expanded': 'false',
      'aria-label': label,
    },
    name,
    icon('fa-chevron-down'),
  );
  let list = null;
  let rows = [];
  let active = -1;
  const stops = [];

  // The button shows the stored name in its own font (a name unknown here as one quoted family).
  function show() {
    const v = read();
    const known = FONT_BY_LABEL.get(v);
    name.textContent = v || (design ? 'Police du design' : 'Inter');
    name.style.setProperty('font-family', known ? known.stack : fontFamilyValue(v));
  }

  function setActive(i) {
    if (i < 0 || i >= rows.length) return;
    if (rows[active]) rows[active].classList.remove('active');
    active = i;
    rows[i].classList.add('active');
    list.setAttribute('aria-activedescendant', rows[i].id);
    // Only the list scrolls to the row: a scroll of the page behind it would close it.
    const row = rows[i];
    if (row.offsetTop < list.scrollTop) list.scrollTop = row.offsetTop;
    else if (row.offsetTop + row.offsetHeight > list.scrollTop + list.clientHeight)
      list.scrollTop = row.offsetTop + row.offsetHeight - list.clientHeight;
  }

  // Closes the list; the keyboard that was in it goes back to its button (the list also closes by
  // itself, when the window is left or resized).
  function close() {
    if (!list) return;
    for (const stop of stops.splice(0)) stop();
    const held = list.contains(document.activeElement);
    list.remove();
    if (held && button.isConnected) focusShown(button);
    list = null;
    rows = [];
    active = -1;
    button.setAttribute('aria-expanded', 'false');
  }

  function pick(i) {
    const choice = choices[i];
    close();
    focusShown(button, { preventScroll: false });
    if (choice && choice.value !== read()) write(choice.value);
  }

  function open() {
    const current = read();
    let group = null;
    const nodes = [];
    rows = choices.map((c, i) => {
      if (c.group && c.group !== group) {
        group = c.group;
        nodes.push(el('div', { class: 'crt-font-group', role: 'presentation' }, c.group));
      }
      const on = c.value === current;
      const row = el(
        'div',
        {
          class: 'crt-font-row',
          role: 'option',
          id: `crt-font-${i}`,
          'aria-selected': String(on),
          'data-value': c.value,
        },
        el('span', null, c.label),
        on ? icon('fa-check') : null,
      );
      const known = FONT_BY_LABEL.get(c.value);
      if (known) row.firstChild.style.setProperty('font-family', known.stack);
      row.addEventListener('pointermove', () => active !== i && setActive(i));
      row.addEventListener('click', () => pick(i));
      nodes.push(row);
      return row;
    });
    list = el('div', { class: 'crt-font-list', role: 'listbox', tabindex: '-1', 'aria-label': label }, nodes);
    const rect = button.getBoundingClientRect();
    const place = listPlace(rect, window.innerHeight);
    list.style.setProperty('left', `${rect.left}px`);
    list.style.setProperty('top', `${place.top}px`);
    list.style.setProperty('height', `${place.height}px`);
    list.style.setProperty('min-width', `${Math.max(rect.width, 200)}px`);
    document.body.appendChild(list);
    button.setAttribute('aria-expanded', 'true');
    list.addEventListener('keydown', onKey);
    const listen = (target, type, fn, options) => {
      target.addEventListener(type, fn, options);
      stops.push(() => target.removeEventListener(type, fn, options));
    };
    listen(
      document,
      'pointerdown',
      (e) => {
        if (!list.contains(e.target) && !button.contains(e.target)) close();
      },
      true,
    );
    listen(window, 'resize', close);
    listen(window, 'blur', close);
    listen(
      document,
      'scroll',
      (e) => {
        if (!list || !list.contains(e.target)) close();
      },
      true,
    );
    focusShown(list);
    setActive(
      Math.max(
        0,
        choices.findIndex((c) => c.value === current),
      ),
    );
  }

  function onKey(e) {
    const moves = {
      ArrowDown: active + 1,
      ArrowUp: active - 1,
      Home: 0,
      End: rows.length - 1,
      PageDown: Math.min(rows.length - 1, active + PAGE_ROWS),
      PageUp: Math.max(0, active - PAGE_ROWS),
    };
    if (e.key in moves) {
      e.preventDefault();
      setActive(moves[e.key]);
    } else if (e.key === 'Enter') {
      e.preventDefault();
      pick(active);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      close();
      focusShown(button, { preventScroll: false });
    } else if (e.key === 'Tab') {
      close();
    } else if (e.key.length === 1 && /\S/.test(e.key) && !e.ctrlKey && !e.altKey && !e.metaKey) {
      const i = nextByLetter(
        choices.map((c) => c.label),
        active,
        e.key,
      );
      if (i >= 0) setActive(i);
    }
  }

  button.addEventListener('click', () => (list ? close() : open()));
  onClose(close);
  show();
  return {
    node: el('label', { class: 'crt-field crt-field-text' }, el('span', null, label), button),
    show,
  };
}
