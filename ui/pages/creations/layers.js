// The editor's layers panel: the page's elements from the front to the back, each with its kind,
// its name, a group badge and its eye and lock buttons. A click selects, F2 or a double click
// renames in place, and a row dragged up or down moves its element in the stack. Each element's
// row is made once and written in place (its name, its marks, its place in the stack), so that the
// row or button that has the keyboard keeps it through a rename, a reorder or a change made
// elsewhere; a selection change only moves the marks.
import { el, icon } from '../../runtime/dom.js';
import { keyedRows, place, setAttrs, setText } from '../../runtime/drawing.js';
import { ELEMENT_KINDS } from '../../../overlay-pages/shared/creation-model.js';
import { focusShown } from '../../runtime/focus.js';

const DRAG_PX = 4;
const NAME_MAX = 40;
// The kind of an element as the layers and the status line name it (label and icon).
export const kindOf = (e) => ELEMENT_KINDS.find((k) => k.type === (e.kind && e.kind.type)) || { icon: 'fa-square' };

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
  let drag = null;
  const list = el('div', {
    class: 'crt-layer-list',
    role: 'listbox',
    'aria-multiselectable': 'true',
    'aria-label': 'Calques (le premier est devant)',
  });
  const empty = el(
    'p',
    { class: 'crt-layers-empty hint', hidden: true },
    'Aucun élément. Ajoutez-en avec les boutons du haut.',
  );
  const dropLine = el('div', { class: 'crt-layer-drop', hidden: true });
  const root = el(
    'aside',
    { class: 'crt-layers', 'aria-label': 'Calques' },
    el('div', { class: 'crt-layers-head' }, icon('fa-layer-group'), ' Calques ', el('small', null, 'devant en haut')),
    list,
    empty,
    dropLine,
  );
  container.appendChild(root);

  // An element's row, made once: its listeners act on the element it shows now (`row.item`).
  function build(row) {
    row.eyeIcon = icon('fa-eye');
    row.eye = el('button', { type: 'button', class: 'crt-layer-btn' }, row.eyeIcon);
    row.eye.addEventListener('click', (ev) => {
      ev.stopPropagation();
      api.setField(row.item.id, 'visible', row.item.visible === false);
    });
    row.lockIcon = icon('fa-lock-open');
    row.lock = el('button', { type: 'button', class: 'crt-layer-btn' }, row.lockIcon);
    row.lock.addEventListener('click', (ev) => {
      ev.stopPropagation();
      api.setField(row.item.id, 'locked', !row.item.locked);
    });
    row.grip = el('span', { class: 'crt-layer-grip' }, icon('fa-grip-vertical'));
    row.kindIcon = icon('fa-square');
    row.kind = el('span', { class: 'crt-layer-kind' }, row.kindIcon);
    row.name = el('span', { class: 'crt-layer-name' });
    row.group = el('span', { class: 'crt-layer-group', title: 'Dans un groupe' }, icon('fa-object-group'));
    row.input = null;
    const node = el('div', {
      class: 'crt-layer',
      role: 'option',
      tabindex: '0',
      'aria-selected': 'false',
      'data-id': row.key,
      title: 'Maj / Ctrl + clic : plusieurs · double-clic : renommer · glisser : devant / derrière',
    });
    const choose = (ev) => {
      const id = row.item.id;
      const ids = api.selection();
      if (ev.shiftKey || ev.ctrlKey || ev.metaKey)
        api.select(ids.includes(id) ? ids.filter((x) => x !== id) : [...ids, id]);
      else api.select([id]);
    };
    node.addEventListener('click', (ev) => {
      // The click that follows a drag's release is not a selection.
      if (drag && drag.moved) {
        drag = null;
        return;
      }
      choose(ev);
    });
    node.addEventListener('keydown', (ev) => {
      if (ev.target !== node) return;
      if (ev.key === 'Enter' || ev.key === ' ') {
        ev.preventDefault();
        ev.stopPropagation();
        choose(ev);
      } else if (ev.key === 'F2') {
        ev.preventDefault();
        rename(row);
      }
    });
    // A double click in the name being typed selects a word of it.
    node.addEventListener('dblclick', () => rename(row));
    node.addEventListener('pointerdown', (ev) => {
      if (ev.button !== 0 || ev.target.closest('button, input')) return;
      drag = { id: row.item.id, y: ev.clientY, moved: false, slot: null };
      node.setPointerCapture(ev.pointerId);
    });
    node.addEventListener('pointermove', (ev) => {
      if (!drag || drag.id !== row.item.id) return;
      if (!drag.moved && Math.abs(ev.clientY - drag.y) <= DRAG_PX) return;
      drag.moved = true;
      showDrop(ev.clientY);
    });
    node.addEventListener('pointerup', () => {
      if (!drag || drag.id !== row.item.id) return;
      const d = drag;
      dropLine.hidden = true;
      if (!d.moved) drag = null;
      if (d.moved && d.slot !== null) {
        const elements = api.working().elements;
        const after = movedInStack(elements, d.id, d.slot);
        if (after.some((x, i) => x !== elements[i])) api.reorder(after);
      }
    });
    return node;
  }

  // Writes the element `e` into its row, only what changed.
  function update(row, e) {
    const shown = e.visible !== false;
    row.node.classList.toggle('dim', !shown);
    const see = shown ? 'Masquer' : 'Afficher';
    setAttrs(row.eye, { title: see, 'aria-label': `${see} ${e.name}` });
    setAttrs(row.eyeIcon, { class: `fa-solid ${shown ? 'fa-eye' : 'fa-eye-slash'}` });
    const hold = e.locked ? 'Déverrouiller' : 'Verrouiller';
    setAttrs(row.lock, { title: hold, 'aria-label': `${hold} ${e.name}` });
    setAttrs(row.lockIcon, { class: `fa-solid ${e.locked ? 'fa-lock' : 'fa-lock-open'}` });
    const kind = kindOf(e);
    setAttrs(row.kind, { title: kind.label });
    setAttrs(row.kindIcon, { class: `fa-solid ${kind.icon}` });
    setText(row.name, e.name);
    place(row.node, row.grip, row.kind, row.input || row.name, e.group ? row.group : null, row.eye, row.lock);
  }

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

  // The name typed in place of the row's name: Enter or leaving keeps it, Escape does not; the
  // keyboard then stays on the row.
  function rename(row) {
    if (row.input) return;
    const input = el('input', { type: 'text', class: 'form-control crt-layer-rename', maxlength: String(NAME_MAX) });
    input.value = row.item.name;
    const was = row.item.name;
    let done = false;
    const finish = (commit) => {
      if (done) return;
      done = true;
      const value = input.value.trim();
      const held = document.activeElement === input;
      row.input = null;
      update(row, row.item);
      if (held) focusShown(row.node);
      if (commit && value && value !== was) api.rename(row.item.id, value);
    };
    input.addEventListener('keydown', (ev) => {
      ev.stopPropagation();
      if (ev.key === 'Enter') finish(true);
      else if (ev.key === 'Escape') finish(false);
    });
    input.addEventListener('blur', () => finish(true));
    row.input = input;
    update(row, row.item);
    focusShown(input, { preventScroll: false });
    input.select();
  }

  return {
    refresh() {
      const c = api.working();
      const elements = c ? [...c.elements].reverse() : [];
      const rows = keyedRows(list, elements, { key: (e) => e.id, build, update });
      empty.hidden = elements.length > 0;
      const chosen = new Set(api.selection());
      let first = null;
      for (const row of rows) {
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
