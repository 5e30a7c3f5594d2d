// The canvas editor's pointer: selection by click and marquee, moves with the magnetic grid,
// guides and equal spacing, resizes, crops, the scale of a multi-selection, the background picture
// of a case moved, double clicks (crop mode, a group entered, a grid's cell, a text's words), and
// the end of a gesture as one step of the history.
import { toast } from '../../runtime/toast.js';
import { openMenu } from '../../runtime/menu.js';
import { cellAt } from './grid-rules.js';
import {
  boundsOf,
  cropped,
  marqueeCatch,
  plural,
  resized,
  scaledSelection,
  gapMarkers,
  gapsAmong,
  movedBackground,
  snappedMove,
  snappedResize,
  spacingSnap,
  hasBackgroundPicture,
  withGroups,
} from './editor-rules.js';
import { clone } from './editor-state.js';
import { focusFollows, focusShown } from '../../runtime/focus.js';

const DRAG_THRESHOLD = 3;
const SNAP_PX = 6;

// Listens to the canvas; answers the pointer's operations.
export function editorPointer(ed) {
  const toPage = (ev) => {
    const r = ed.surface.getBoundingClientRect();
    const { scale, ox, oy } = ed.mapping();
    return { x: (ev.clientX - r.left - ox) / scale, y: (ev.clientY - r.top - oy) / scale };
  };
  const hit = (p) => {
    const list = ed.working.elements;
    for (let i = list.length - 1; i >= 0; i--) {
      const e = list[i];
      if (e.visible === false || e.locked) continue;
      if (p.x >= e.x && p.x <= e.x + e.w && p.y >= e.y && p.y <= e.y + e.h) return e;
    }
    return null;
  };
  ed.overlay.addEventListener('pointerdown', (ev) => {
    if (ev.button === 2 && ed.working) {
      focusFollows(ed.overlay, { preventScroll: true });
      const p = toPage(ev);
      const under = hit(p);
      ed.rightPress = { id: under ? under.id : null, at: Date.now() };
      if (!under && !ed.drag) {
        // On empty space: a marquee from the current selection.
        ed.drag = {
          kind: 'marquee',
          base: ed.selection.slice(),
          sx: ev.clientX,
          sy: ev.clientY,
          p,
          moved: false,
          right: true,
        };
        ed.overlay.setPointerCapture(ev.pointerId);
        ed.refresh();
      }
      return;
    }
    if (ev.button !== 0 || !ed.working) return;
    if (ed.spaceHeld && ed.zoom !== 'fit') {
      ed.startPan(ev);
      return;
    }
    focusFollows(ed.overlay, { preventScroll: true });
    const handle = ev.target.dataset && ev.target.dataset.h;
    const p = toPage(ev);
    const moving = ed.bgMoveId && !handle && ed.working.elements.find((x) => x.id === ed.bgMoveId);
    if (moving && p.x >= moving.x && p.x <= moving.x + moving.w && p.y >= moving.y && p.y <= moving.y + moving.h) {
      // The case's picture follows the pointer inside it.
      ed.drag = {
        kind: 'bgmove',
        start: clone(moving),
        from: ed.working,
        sx: ev.clientX,
        sy: ev.clientY,
        p,
        moved: false,
      };
      ed.overlay.setPointerCapture(ev.pointerId);
      ed.refresh();
      return;
    }
    if (handle && ed.selection.length === 1) {
      const e = ed.working.elements.find((x) => x.id === ed.selection[0]);
      // An image's sides crop it; its corners too in crop mode or with Alt.
      const crops = e.kind && e.kind.type === 'image' && (ed.cropId === e.id || ev.altKey || handle.length === 1);
      ed.drag = {
        kind: crops ? 'crop' : 'resize',
        handle,
        start: clone(e),
        from: ed.working,
        sx: ev.clientX,
        sy: ev.clientY,
        p,
        moved: false,
      };
    } else if (handle && ed.selection.length > 1) {
      // A corner of the group box scales the unlocked selected elements.
      const free = ed.selectedElements().filter((e) => !e.locked);
      if (!free.length) return;
      ed.drag = {
        kind: 'scale',
        handle,
        start: free,
        from: ed.working,
        sx: ev.clientX,
        sy: ev.clientY,
        p,
        moved: false,
      };
    } else {
      const e = hit(p);
      const adding = ev.shiftKey || ev.ctrlKey || ev.metaKey;
      if (!e) {
        // A marquee, from the current selection when adding to it.
        ed.drag = {
          kind: 'marquee',
          base: adding ? ed.selection.slice() : [],
          sx: ev.clientX,
          sy: ev.clientY,
          p,
          moved: false,
        };
        ed.overlay.setPointerCapture(ev.pointerId);
        ed.refresh();
        return;
      }
      const closed = e.group && e.group !== ed.entered;
      const members = closed ? withGroups(ed.working.elements, [e.id]) : [e.id];
      if (adding) {
        ed.selection = ed.selection.includes(e.id)
          ? ed.selection.filter((id) => !members.includes(id))
          : [...ed.selection, ...members.filter((id) => !ed.selection.includes(id))];
        ed.refresh();
        return;
      }
      let alone = null;
      if (ed.selection.includes(e.id) && ed.selection.length > 1) {
        if (!closed) alone = e.id;
      } else {
        if (ed.entered && e.group !== ed.entered) ed.entered = null;
        ed.selection = members;
      }
      ed.drag = { kind: 'move', from: ed.working, sx: ev.clientX, sy: ev.clientY, p, moved: false, alone };
    }
    ed.overlay.setPointerCapture(ev.pointerId);
    ed.refresh();
  });
  ed.overlay.addEventListener('pointermove', (ev) => {
    if (!ed.drag) {
      // The element under the pointer shows its name, unless it is selected.
      const under = ed.working ? hit(toPage(ev)) : null;
      const id = under && !ed.selection.includes(under.id) ? under.id : null;
      if (id !== ed.hoverId) {
        ed.hoverId = id;
        ed.drawBoxes();
      }
      return;
    }
    if (!ed.drag.moved && Math.hypot(ev.clientX - ed.drag.sx, ev.clientY - ed.drag.sy) < DRAG_THRESHOLD) return;
    ed.drag.moved = true;
    const p = toPage(ev);
    const dx = p.x - ed.drag.p.x;
    const dy = p.y - ed.drag.p.y;
    if (ed.drag.kind === 'bgmove') {
      const after = movedBackground(ed.drag.start, ed.drag.start.kind.background, dx, dy);
      ed.working = { ...ed.drag.from, elements: ed.drag.from.elements.map((e) => (e.id === after.id ? after : e)) };
      ed.scheduleDraft();
      ed.refresh();
      return;
    }
    if (ed.drag.kind === 'marquee') {
      const band = {
        x: Math.min(p.x, ed.drag.p.x),
        y: Math.min(p.y, ed.drag.p.y),
        w: Math.abs(p.x - ed.drag.p.x),
        h: Math.abs(p.y - ed.drag.p.y),
      };
      const { caught, locked } = marqueeCatch(ed.working.elements, band, ed.format());
      ed.drag.band = band;
      ed.drag.locked = locked;
      ed.selection = withGroups(ed.working.elements, [
        ...ed.drag.base,
        ...caught.filter((id) => !ed.drag.base.includes(id)),
      ]);
    } else if (ed.drag.kind === 'move') {
      let move = { dx, dy, guides: { x: null, y: null } };
      let equal = [];
      const moving = ed.drag.from.elements.filter((e) => ed.selection.includes(e.id) && !e.locked);
      const targets = ed.drag.from.elements.filter((e) => e.visible !== false && !ed.selection.includes(e.id));
      const box = boundsOf(moving);
      // The gaps between the others stay the same for the whole drag.
      ed.drag.gaps ??= gapsAmong(targets);
      if (!ev.altKey && box) {
        const threshold = SNAP_PX / ed.mapping().scale;
        move = snappedMove(
          moving,
          targets,
          dx,
          dy,
          { guides: ed.snapGuides, grid: ed.snapGrid, threshold },
          ed.format(),
        );
        // Equal spacing on the axes that took no guide.
        const spaced = spacingSnap(
          { ...box, x: box.x + move.dx, y: box.y + move.dy },
          targets,
          threshold,
          ed.drag.gaps,
        );
        if (move.guides.x === null) move.dx += spaced.dx;
        if (move.guides.y === null) move.dy += spaced.dy;
        equal = spaced.equal.filter((g) => move.guides[g.axis] === null);
      }
      ed.guideLines = move.guides;
      ed.working = ed.withoutTag(ed.moveSelection(move.dx, move.dy, null, ed.drag.from));
      const moved = boundsOf(ed.working.elements.filter((e) => ed.selection.includes(e.id) && !e.locked));
      ed.gapMarks = moved ? gapMarkers(moved, targets, equal, ed.drag.gaps) : [];
    } else if (ed.drag.kind === 'scale') {
      const mods = { alt: ev.altKey, shift: ev.shiftKey };
      const scaled = scaledSelection(ed.drag.start, ed.drag.handle, dx, dy, mods, ed.format());
      ed.drag.to = scaled.to;
      ed.working = { ...ed.drag.from, elements: ed.drag.from.elements.map((e) => scaled.elements.get(e.id) || e) };
    } else {
      let travel = { dx, dy, guides: { x: null, y: null } };
      if (ed.drag.kind === 'resize' && !ev.altKey && !ev.shiftKey) {
        const targets = ed.drag.from.elements.filter((e) => e.visible !== false && e.id !== ed.drag.start.id);
        const threshold = SNAP_PX / ed.mapping().scale;
        const options = { guides: ed.snapGuides, grid: ed.snapGrid, threshold };
        travel = snappedResize(ed.drag.start, ed.drag.handle, dx, dy, targets, options, ed.format());
      }
      ed.guideLines = travel.guides;
      const after =
        ed.drag.kind === 'crop'
          ? cropped(ed.drag.start, ed.drag.handle, dx, dy)
          : resized(ed.drag.start, ed.drag.handle, travel.dx, travel.dy, ev.shiftKey, ed.format());
      ed.working = { ...ed.drag.from, elements: ed.drag.from.elements.map((e) => (e.id === after.id ? after : e)) };
    }
    ed.scheduleDraft();
    ed.refresh();
  });
  const endDrag = (cancel) => {
    if (!ed.drag) return;
    const d = ed.drag;
    ed.drag = null;
    ed.guideLines = { x: null, y: null };
    ed.gapMarks = [];
    if (d.kind === 'marquee') {
      if (d.right && d.moved && !d.menuAsked) ed.quietMenuUntil = Date.now() + 600;
      // Where the menu comes with the press (Linux), it waited for the release of a press that
      // did not move.
      if (d.right && !d.moved && d.menuAsked) setTimeout(() => openMenu(ed.canvasMenu(), d.sx, d.sy), 0);
      if (cancel || !d.moved) ed.selection = d.base;
      else if (d.locked) {
        const n = ed.selection.length;
        toast(
          `${n} sélectionné${plural(n)} · ${d.locked} verrouillé${plural(d.locked)} ignoré${plural(d.locked)} (Ctrl+A les prend aussi)`,
          'info',
          3500,
        );
      }
      ed.refresh();
      return;
    }
    if (cancel) ed.working = d.from;
    else if (d.moved) ed.history.record(d.from, ed.working, d.kind === 'bgmove' ? 'bg-move' : null, Date.now());
    else if (d.alone) ed.selection = [d.alone];
    ed.scheduleDraft();
    ed.refresh();
  };
  ed.overlay.addEventListener('pointerup', () => endDrag(false));
  // Background-move mode of the one selected case with a background picture, on or off.
  function setBackgroundMove(on) {
    const one = ed.selection.length === 1 ? ed.working.elements.find((x) => x.id === ed.selection[0]) : null;
    ed.bgMoveId = on && one && hasBackgroundPicture(one) && !one.locked ? one.id : null;
    if (ed.bgMoveId)
      toast("Déplacer l'image : glissez-la dans la case, la molette zoome. Échap ou Entrée pour finir.", 'info', 3000);
    ed.refresh();
  }
  // Crop mode of the one selected unlocked image, on or off.
  function setCrop(on) {
    const one = ed.selection.length === 1 ? ed.working.elements.find((x) => x.id === ed.selection[0]) : null;
    ed.cropId = on && one && one.kind && one.kind.type === 'image' && !one.locked ? one.id : null;
    if (ed.cropId) toast("Recadrer : tirez un côté (ou un coin) de l'image. Échap ou Entrée pour finir.", 'info', 3000);
    ed.refresh();
  }
  ed.overlay.addEventListener('dblclick', (ev) => {
    if (!ed.working) return;
    const e = hit(toPage(ev));
    if (!e) return;
    if (!(e.group && e.group !== ed.entered)) {
      // On the selected unlocked image: crop mode on or off.
      if (ed.selection.length === 1 && ed.selection[0] === e.id && e.kind && e.kind.type === 'image' && !e.locked) {
        setCrop(ed.cropId !== e.id);
      } else if (ed.selection.length === 1 && ed.selection[0] === e.id && hasBackgroundPicture(e) && !e.locked) {
        setBackgroundMove(ed.bgMoveId !== e.id);
      } else if (ed.selection.length === 1 && ed.selection[0] === e.id && e.kind && e.kind.type === 'grid') {
        // A grid: the editor of the cell under the pointer.
        const rule = cellAt(e, ed.rows.get(e.kind.scene), toPage(ev));
        if (rule) ed.inspector.openCase(rule);
      } else if (
        ed.selection.length === 1 &&
        ed.selection[0] === e.id &&
        ['text', 'case'].includes(e.kind && e.kind.type)
      ) {
        // A text or a case: its words are written in the inspector.
        const area = ed.panel.querySelector('.crt-field-text textarea');
        if (area) {
          focusShown(area, { preventScroll: false });
          area.select();
        }
      }
      return;
    }
    ed.entered = e.group;
    ed.selection = [e.id];
    toast('Dans le groupe : un clic choisit un élément. Échap pour en sortir.', 'info', 2500);
    ed.refresh();
  });
  ed.overlay.addEventListener('pointercancel', () => endDrag(true));
  ed.overlay.addEventListener('pointerleave', () => {
    if (ed.hoverId === null) return;
    ed.hoverId = null;
    ed.drawBoxes();
  });
  // The browser may take a drag of the canvas for one of its own (seen with Alt held on a handle),
  // which cancels the pointer: the canvas has nothing to drag out.
  ed.overlay.addEventListener('dragstart', (ev) => ev.preventDefault());
  return { toPage, endDrag, setBackgroundMove, setCrop };
}
