// The editor's layers panel: the page's elements from the front to the back, each with its kind,
// its name, a group badge and its eye and lock buttons. A click selects, F2 or a double click
// renames in place, and a row dragged up or down moves its element in the stack. The list is
// rebuilt only when what the rows show changes; a selection change only moves the marks.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { ELEMENT_KINDS } from '../../../overlay-pages/shared/creation-model.js';

const DRAG_PX = 4;
const NAME_MAX = 40;
// The kind of an element as the layers and the status line name it (label and icon).
export const kindOf = (e) => ELEMENT_KINDS.find((k) => k.type === (e.kind && e.kind.type)) || { icon: 'fa-square' };

// What the rows show, for the rebuild test.
const rowsKey = (elements) =>
  JSON.stringify(elements.map((e) => [e.id, e.name, e.visible !== false, !!e.locked, e.kind && e.kind.type, e.group]));

// The stack `elements` (back first) with the element `id` moved to the row `slot` of the list as
// shown (front first): before the row that was at `slot`, or after the last row when `slot` is
// the number of rows.
export function movedInStack(elements, id, slot) {
  const front = [...elements].reverse();
  const from = front.findIndex((e) => e.id === id);
  if (from < 0) return elements;
  const [moving] = front.splice(from, 1);
  const at = Math.max(0, Math.min(front.length, slot > from ? slot - 1 : slot));
  front.splice(at, 0, moving);
  return front.reverse();
}

// `api`: {working(), selection(), select(ids), setField(id, field, value), rename(id, name),
// reorder(elements)}.
export function createLayers(container, api) {
  let shownKey = '';
  let drag = null;
  const list = el('div', {
    class: 'crt-layer-list',
    role: 'listbox',
    'aria-multiselectable': 'true',
    'aria-label': 'Calques (le premier est devant)',
  });
  const dropLine = el('div', { class: 'crt-layer-drop', hidden: true });
  const root = el(
    'aside',
    { class: 'crt-layers', 'aria-label': 'Calques' },
    el('div', { class: 'crt-layers-head' }, icon('fa-layer-group'), ' Calques ', el('small', null, 'devant en haut')),
    list,
    dropLine,
  );
  container.appendChild(root);

  const rowFor = (e) => {
    const shown = e.visible !== false;
    const eye = el(
      'button',
      {
        type: 'button',
        class: 'crt-layer-btn',
        title: shown ? 'Masquer' : 'Afficher',
        'aria-label': `${shown ? 'Masquer' : 'Afficher'} ${e.name}`,
        onclick: (ev) => {
          ev.stopPropagation();
          api.setField(e.id, 'visible', !shown);
        },
      },
      icon(shown ? 'fa-eye' : 'fa-eye-slash'),
    );
    const lock = el(
      'button',
      {
        type: 'button',
        class: 'crt-layer-btn',
        title: e.locked ? 'Déverrouiller' : 'Verrouiller',
        'aria-label': `${e.locked ? 'Déverrouiller' : 'Verrouiller'} ${e.name}`,
        onclick: (ev) => {
          ev.stopPropagation();
          api.setField(e.id, 'locked', !e.locked);
        },
      },
      icon(e.locked ? 'fa-lock' : 'fa-lock-open'),
    );
    const name = el('span', { class: 'crt-layer-name' }, e.name);
    const row = el(
      'div',
      {
        class: `crt-layer${shown ? '' : ' dim'}`,
        role: 'option',
        tabindex: '0',
        'aria-selected': 'false',
        'data-id': e.id,
        title: 'Maj / Ctrl + clic : plusieurs · double-clic : renommer · glisser : devant / derrière',
      },
      el('span', { class: 'crt-layer-grip' }, icon('fa-grip-vertical')),
      el('span', { class: 'crt-layer-kind', title: kindOf(e).label }, icon(kindOf(e).icon)),
      name,
      e.group ? el('span', { class: 'crt-layer-group', title: 'Dans un groupe' }, icon('fa-object-group')) : null,
      eye,
      lock,
    );
    const choose = (ev) => {
      const ids = api.selection();
      if (ev.shiftKey || ev.ctrlKey || ev.metaKey)
        api.select(ids.includes(e.id) ? ids.filter((x) => x !== e.id) : [...ids, e.id]);
      else api.select([e.id]);
    };
    row.addEventListener('click', (ev) => {
      // The click that follows a drag's release is not a selection.
      if (drag && drag.moved) {
        drag = null;
        return;
      }
      choose(ev);
    });
    row.addEventListener('keydown', (ev) => {
      if (ev.target !== row) return;
      if (ev.key === 'Enter' || ev.key === ' ') {
        ev.preventDefault();
        ev.stopPropagation();
        choose(ev);
      } else if (ev.key === 'F2') {
        ev.preventDefault();
        rename(e, name);
      }
    });
    row.addEventListener('dblclick', () => rename(e, name));
    row.addEventListener('pointerdown', (ev) => {
      if (ev.button !== 0 || ev.target.closest('button, input')) return;
      drag = { id: e.id, y: ev.clientY, moved: false, slot: null };
      row.setPointerCapture(ev.pointerId);
    });
    row.addEventListener('pointermove', (ev) => {
      if (!drag || drag.id !== e.id) return;
      if (!drag.moved && Math.abs(ev.clientY - drag.y) <= DRAG_PX) return;
      drag.moved = true;
      showDrop(ev.clientY);
    });
    row.addEventListener('pointerup', () => {
      if (!drag || drag.id !== e.id) return;
      const d = drag;
      dropLine.hidden = true;
      if (!d.moved) drag = null;
      if (d.moved && d.slot !== null) {
        const elements = api.working().elements;
        const after = movedInStack(elements, d.id, d.slot);
        if (after.some((x, i) => x !== elements[i])) api.reorder(after);
      }
    });
    return row;
  };

  // The drop line before the first row whose middle is below the pointer (after the last one).
  function showDrop(y) {
    const rows = [...list.children];
    let slot = rows.findIndex((r) => {
      const b = r.getBoundingClientRect();
      return b.top + b.height / 2 > y;
    });
    if (slot < 0) slot = rows.length;
    drag.slot = slot;
    const box = root.getBoundingClientRect();
    const at =
      slot < rows.length
        ? rows[slot].getBoundingClientRect().top
        : rows[rows.length - 1].getBoundingClientRect().bottom;
    dropLine.style.setProperty('top', `${at - box.top}px`);
    dropLine.hidden = false;
  }

  function rename(e, name) {
    const input = el('input', { type: 'text', class: 'form-control crt-layer-rename', maxlength: String(NAME_MAX) });
    input.value = e.name;
    let done = false;
    const finish = (commit) => {
      if (done) return;
      done = true;
      const value = input.value.trim();
      input.replaceWith(name);
      if (commit && value && value !== e.name) api.rename(e.id, value);
    };
    input.addEventListener('keydown', (ev) => {
      ev.stopPropagation();
      if (ev.key === 'Enter') finish(true);
      else if (ev.key === 'Escape') finish(false);
    });
    input.addEventListener('blur', () => finish(true));
    name.replaceWith(input);
    input.focus();
    input.select();
  }

  return {
    refresh() {
      const c = api.working();
      const elements = c ? c.elements : [];
      const key = rowsKey(elements);
      if (key !== shownKey && !list.querySelector('.crt-layer-rename')) {
        shownKey = key;
        setChildren(
          list,
          elements.length
            ? [...elements].reverse().map(rowFor)
            : el('div', { class: 'crt-layers-empty hint' }, 'Aucun élément. Ajoutez-en avec les boutons du haut.'),
        );
      }
      const chosen = new Set(api.selection());
      let first = null;
      for (const row of list.querySelectorAll('.crt-layer')) {
        const on = chosen.has(row.dataset.id);
        if (row.classList.contains('sel') !== on) {
          row.classList.toggle('sel', on);
          row.setAttribute('aria-selected', String(on));
          if (on && !first) first = row;
        }
      }
      // Into view inside the list only: the page around it stays where it is.
      if (first) {
        const top = first.offsetTop - list.offsetTop;
        if (top < list.scrollTop) list.scrollTop = top;
        else if (top + first.offsetHeight > list.scrollTop + list.clientHeight)
          list.scrollTop = top + first.offsetHeight - list.clientHeight;
      }
    },
  };
}
