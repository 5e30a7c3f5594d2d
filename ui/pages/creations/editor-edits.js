// The canvas editor's edits of the selection, each one step of the history: undo and redo, nudges,
// removal (with its undo toast), select all, group and ungroup, align, distribute, same size, a
// size for the whole, lock and visibility, the stack order, an image filling the page, and the
// page's format.
import { toast } from '../../runtime/toast.js';
import { pageSize } from '../../../overlay-pages/shared/creation-model.js';
import {
  aligned,
  boundsOf,
  clampElement,
  distributed,
  grouped,
  limitedDelta,
  plural,
  scaledElements,
  sizedBox,
  switchedFormat,
  ungrouped,
  whatText,
} from './editor-rules.js';

// Answers the edits.
export function editorEdits(ed) {
  function undo() {
    if (ed.drag) return;
    const state = ed.history.undo();
    if (!state) return;
    ed.working = state;
    ed.selection = ed.selection.filter((id) => ed.working.elements.some((e) => e.id === id));
    ed.scheduleDraft();
    ed.refresh();
  }
  function redo() {
    if (ed.drag) return;
    const state = ed.history.redo();
    if (!state) return;
    ed.working = state;
    ed.selection = ed.selection.filter((id) => ed.working.elements.some((e) => e.id === id));
    ed.scheduleDraft();
    ed.refresh();
  }
  function moveSelection(dx, dy, tag, from = ed.working) {
    const moving = from.elements.filter((e) => ed.selection.includes(e.id) && !e.locked);
    const d = limitedDelta(moving, dx, dy, ed.format());
    return {
      ...from,
      elements: from.elements.map((e) =>
        ed.selection.includes(e.id) && !e.locked ? { ...e, x: e.x + d.dx, y: e.y + d.dy } : e,
      ),
      tag,
    };
  }
  const withoutTag = ({ tag, ...rest }) => rest;
  function nudge(dx, dy) {
    const ids = ed.selection.slice().sort().join(',');
    ed.change(withoutTag(moveSelection(dx, dy)), `nudge:${ids}`);
  }
  function removeSelection() {
    const chosen = ed.working.elements.filter((e) => ed.selection.includes(e.id));
    const unlocked = chosen.filter((e) => !e.locked);
    const removed = unlocked.length ? unlocked : chosen;
    const drop = new Set(removed.map((e) => e.id));
    if (!drop.size) return;
    ed.change({ ...ed.working, elements: ed.working.elements.filter((e) => !drop.has(e.id)) }, null);
    const after = ed.working;
    toast(`${whatText(removed)} supprimé${plural(removed.length)}`, 'info', 5000, {
      label: 'Annuler',
      onClick: () => {
        if (ed.working === after) undo();
      },
    });
  }
  function selectAll() {
    if (!ed.working) return;
    const shown = ed.working.elements.filter((e) => e.visible !== false);
    const hidden = ed.working.elements.length - shown.length;
    const locked = shown.filter((e) => e.locked).length;
    ed.selection = shown.map((e) => e.id);
    if (locked || hidden) {
      let text = `${shown.length} sélectionné${plural(shown.length)}`;
      if (locked) text += ` · dont ${locked} verrouillé${plural(locked)} (ne bougent pas)`;
      if (hidden) text += ` · ${hidden} masqué${plural(hidden)} ignoré${plural(hidden)}`;
      toast(text, 'info', 3500);
    }
    ed.refresh();
  }
  function group() {
    if (ed.selection.length < 2) return;
    const chosen = ed.selectedElements();
    if (chosen.every((e) => e.group && e.group === chosen[0].group)) return;
    const id = ed.groupSource()();
    ed.change({ ...ed.working, elements: grouped(ed.working.elements, ed.selection, id) }, null);
    ed.entered = null;
    toast(
      `Groupe de ${ed.selection.length} éléments : il se déplace, se redimensionne et se duplique d'un seul geste.`,
      'success',
      3000,
    );
  }
  function ungroup() {
    if (!ed.selectedElements().some((e) => e.group)) return;
    ed.change({ ...ed.working, elements: ungrouped(ed.working.elements, ed.selection) }, null);
    ed.entered = null;
    toast('Groupe défait : chaque élément est de nouveau seul, à sa place.', 'info', 2500);
  }
  // Align, distribute: the unlocked selected elements, as one step.
  function arrange(least, message, placed) {
    if (ed.selection.length < 2) return;
    const chosen = ed.selectedElements();
    const free = chosen.filter((e) => !e.locked);
    if (free.length < least) {
      toast(message, 'info');
      return;
    }
    const moved = placed(free);
    ed.change({ ...ed.working, elements: ed.working.elements.map((e) => moved.get(e.id) || e) }, null);
    const skipped = chosen.length - free.length;
    if (skipped)
      toast(`${skipped} élément${plural(skipped)} verrouillé${plural(skipped)} ignoré${plural(skipped)}`, 'info', 2500);
  }
  const align = (how) =>
    arrange(2, 'Aligner : il faut au moins 2 éléments non verrouillés.', (free) => aligned(free, how));
  const distribute = (axis) =>
    arrange(3, 'Répartir : il faut au moins 3 éléments non verrouillés.', (free) => distributed(free, axis));
  // "Taille de l'ensemble": the elements of `base` (as they were when the field got the focus)
  // still there and unlocked, scaled to the given side with the box's proportions kept.
  function scaleTo(base, axis, value) {
    if (!ed.working) return;
    const now = new Map(ed.working.elements.map((e) => [e.id, e]));
    const free = base.filter((e) => now.has(e.id) && !now.get(e.id).locked);
    const box = boundsOf(free);
    if (!box) return;
    const scaled = scaledElements(free, box, sizedBox(box, axis, value), ed.format());
    const ids = ed.selection.slice().sort().join(',');
    ed.change({ ...ed.working, elements: ed.working.elements.map((e) => scaled.get(e.id) || e) }, `scale:${ids}`);
  }
  function setFormat(f) {
    if (!ed.working || f === ed.format()) return;
    const from = ed.format();
    ed.change({ ...ed.working, format: f, elements: switchedFormat(ed.working.elements, from, f) }, null);
  }
  const setOnSelected = (field, value) => {
    const ids = new Set(ed.selection);
    ed.change(
      { ...ed.working, elements: ed.working.elements.map((e) => (ids.has(e.id) ? { ...e, [field]: value } : e)) },
      null,
    );
  };
  // Moves the one selected element in the stack: to the top, one up, one down, to the bottom.
  const restack = (id, where) => {
    const list = ed.working.elements.slice();
    const from = list.findIndex((e) => e.id === id);
    const [e] = list.splice(from, 1);
    const to = { front: list.length, up: from + 1, down: from - 1, back: 0 }[where];
    list.splice(Math.max(0, Math.min(list.length, to)), 0, e);
    ed.change({ ...ed.working, elements: list }, null);
  };
  // The image becomes the page's background: the whole page, at the back.
  const fillPage = (id) => {
    const { w, h } = pageSize(ed.format());
    const e = ed.working.elements.find((x) => x.id === id);
    const { crop, ...rest } = e;
    const filled = { ...rest, x: 0, y: 0, w, h, rotation: 0, kind: { ...e.kind, fit: 'remplir' } };
    ed.change({ ...ed.working, elements: [filled, ...ed.working.elements.filter((x) => x.id !== id)] }, null);
  };
  const sameSize = () => {
    const chosen = ed.selectedElements();
    const free = chosen.filter((e) => !e.locked);
    if (!free.length) return void toast('Même taille : il faut au moins 1 élément non verrouillé.', 'info');
    // The first selected, in the order of the selection (not of the stack).
    const first = ed.working.elements.find((e) => e.id === ed.selection[0]) || chosen[0];
    const resized = new Map(
      free
        .filter((e) => e.id !== first.id && (e.w !== first.w || e.h !== first.h))
        .map((e) => [e.id, clampElement({ ...e, w: first.w, h: first.h }, ed.format())]),
    );
    if (resized.size)
      ed.change({ ...ed.working, elements: ed.working.elements.map((e) => resized.get(e.id) || e) }, null);
  };
  return {
    undo,
    redo,
    moveSelection,
    withoutTag,
    nudge,
    removeSelection,
    selectAll,
    group,
    ungroup,
    align,
    distribute,
    scaleTo,
    setFormat,
    setOnSelected,
    restack,
    fillPage,
    sameSize,
  };
}
