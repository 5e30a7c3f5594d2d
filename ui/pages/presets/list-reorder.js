// The scene list's reordering, by dragging a row's handle or by Alt + arrow on it: the new order
// is shown at once and saved, and put back if the back end refuses it.
import { errorToast } from '../../runtime/toast.js';
import { reorderPresets } from '../../runtime/commands.gen.js';
import { moveId, ownOrder, sameIds, scenesOf } from './rules.js';
import { focusFollows } from '../../runtime/focus.js';

const EDGE = 40; // pixels from the scrolling area's edge where a drag scrolls it
const STEP = 12;

export function listReorder(sl) {
  const { state, view } = sl;

  function body() {
    return sl.table.querySelector('.scenes-body');
  }

  // The keyboard back on the moved scene's handle, known by its row.
  function focusHandle(id) {
    const row = sl.rowOf(id);
    if (row && row.handle.isConnected && !row.handle.disabled) focusFollows(row.handle);
  }

  async function commit(ids, moved) {
    const before = state.file;
    const scenes = scenesOf(before);
    if (!sameIds(ids, scenes)) {
      sl.read();
      return;
    }
    const byId = new Map(scenes.map((s) => [s.id, s]));
    state.file = { ...before, presets: ids.map((id) => byId.get(id)) };
    // A read under way may answer the order before this one: it is dropped and made again after.
    sl.load++;
    sl.reordering = true;
    sl.deferred = sl.reading > 0;
    sl.draw();
    let ok = true;
    try {
      await reorderPresets({ ids });
    } catch (e) {
      ok = false;
      if (!sl.left) errorToast(e);
    }
    if (sl.left) return;
    sl.reordering = false;
    if (!ok) state.file = before;
    sl.draw();
    focusHandle(moved);
    if (!ok || sl.deferred) sl.read();
  }

  function moveByKey(id, delta) {
    if (sl.drag || sl.reordering || !ownOrder(state)) return;
    const ids = moveId(
      scenesOf(state.file).map((s) => s.id),
      id,
      delta,
    );
    if (ids) commit(ids, id);
  }

  function scroller() {
    return view.closest('.main-content');
  }

  function startDrag(e, node, handle, id) {
    if (e.button !== 0 || sl.drag || sl.reordering || !ownOrder(state) || !body() || !node.isConnected) return;
    e.preventDefault();
    const list = body();
    sl.drag = { id, node, pointer: e.pointerId, ids: [...list.children].map((n) => n.dataset.id) };
    node.classList.add('dragging');
    list.classList.add('sorting');
    try {
      handle.setPointerCapture(e.pointerId);
    } catch {
      // the pointer is gone already: the next event ends the drag
    }
    const move = (ev) => {
      if (ev.pointerId !== sl.drag.pointer) return;
      const after = [...list.children].find((n) => {
        if (n === node) return false;
        const r = n.getBoundingClientRect();
        return r.top + r.height / 2 > ev.clientY;
      });
      if (after) list.insertBefore(node, after);
      else list.appendChild(node);
      const area = scroller();
      if (area) {
        const r = area.getBoundingClientRect();
        if (ev.clientY < r.top + EDGE) area.scrollTop -= STEP;
        else if (ev.clientY > r.bottom - EDGE) area.scrollTop += STEP;
      }
    };
    const finish = (keep) => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      window.removeEventListener('pointercancel', cancel);
      window.removeEventListener('keydown', escape, true);
      const ids = [...list.children].map((n) => n.dataset.id);
      const changed = ids.join('\n') !== sl.drag.ids.join('\n');
      sl.drag = null;
      if (keep && changed) commit(ids, id);
      else sl.draw(true);
    };
    const up = (ev) => ev.pointerId === sl.drag.pointer && finish(true);
    const cancel = (ev) => ev.pointerId === sl.drag.pointer && finish(false);
    const escape = (ev) => {
      if (ev.key !== 'Escape') return;
      ev.preventDefault();
      ev.stopImmediatePropagation();
      finish(false);
    };
    sl.drag.stop = () => finish(false);
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
    window.addEventListener('pointercancel', cancel);
    window.addEventListener('keydown', escape, true);
  }

  return { moveByKey, startDrag };
}
