// The on-preview editor: over the live preview, the streamer picks an element of the page and
// moves or resizes it with the mouse (with snapping guides) or nudges it with the arrow keys. The
// page measures its elements and shows the values being dragged at once; the change is written to
// the style when the drag ends.
import { el, icon } from '../../../runtime/dom.js';
import { keyedRows } from '../../../runtime/drawing.js';
import { readLocal, writeLocal } from '../../../runtime/storage.js';
import { ELEMENT_TABLE } from '../../../runtime/overlay-looks.js';
import { EDIT_NS } from '../../../../overlay-pages/shared/edit-mode.js';
import {
  boxAt,
  linesOf,
  movable,
  movedOffset,
  nearestBox,
  resizable,
  resizeFactor,
  resizedValues,
  snapAxis,
  toPage,
  valuesText,
} from './edit-math.js';
import { focusFollows, markBusy } from '../../../runtime/focus.js';

const EDIT_KEY = 'trovalen.overlay.editPreview';
const SNAP_KEY = 'trovalen.overlay.editSnapOthers';
const SAMPLE_KINDS = ['alerts', 'score', 'tap_card', 'id_card', 'media'];
const LABELS = Object.fromEntries(ELEMENT_TABLE.map((e) => [e.id, e.label]));
const CORNERS = ['nw', 'ne', 'sw', 'se'];
const START_PX = 3;
const SNAP_PX = 6;

// createOnPreview({kind, preview, style(), setStyle(style, meta), selected(id), openElements(),
// undo(), redo(), history}) -> {bar, select, paint, active, dragging, close}.
export function createOnPreview({
  kind,
  preview,
  style,
  setStyle,
  selected: selectedInTab,
  openElements,
  undo,
  redo,
  history,
}) {
  let editing = readLocal(EDIT_KEY) !== '0';
  let magnet = readLocal(SNAP_KEY) === '1';
  let boxes = [];
  let page = { w: 0, h: 0 };
  let hover = null;
  let selection = null; // element id
  let selBox = null;
  let drag = null;
  let last = null; // the last pointer position in the box's own pixels
  let frameRequest = null;
  const frameBox = preview.frameBox;

  const guides = el('div', { class: 'ovp-guides' });
  const hoverOutline = el('div', { class: 'ovp-outline ovp-hover', hidden: true }, el('span', { class: 'ovp-chip' }));
  const handles = CORNERS.map((c) => el('span', { class: `ovp-handle ovp-${c}`, 'data-corner': c }));
  const selOutline = el(
    'div',
    { class: 'ovp-outline ovp-selected', hidden: true },
    el('span', { class: 'ovp-chip' }),
    handles,
  );
  const layer = el(
    'div',
    { class: 'ovp-layer', role: 'application', 'aria-label': "Éditeur de l'aperçu", tabindex: '0' },
    guides,
    hoverOutline,
    selOutline,
  );
  frameBox.appendChild(layer);

  const check = el('input', { type: 'checkbox' });
  const magnetButton = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-ghost btn-sm ovp-magnet',
      title: 'Aimanter aussi aux autres éléments',
      'aria-label': 'Aimanter aussi aux autres éléments',
    },
    icon('fa-magnet'),
  );
  const undoButton = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-ghost btn-sm ovp-undo',
      title: 'Annuler la dernière modification (Ctrl+Z)',
      'aria-label': 'Annuler la dernière modification (Ctrl+Z)',
    },
    icon('fa-rotate-left'),
  );
  const redoButton = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-ghost btn-sm ovp-redo',
      title: 'Rétablir (Ctrl+Y)',
      'aria-label': 'Rétablir (Ctrl+Y)',
    },
    icon('fa-rotate-right'),
  );
  const status = el('span', { class: 'ovp-status', 'aria-live': 'polite' });
  const bar = el(
    'div',
    { class: 'ovp-bar' },
    el('label', { class: 'ovf-check' }, check, el('span', null, "Éditer sur l'aperçu")),
    magnetButton,
    undoButton,
    redoButton,
    status,
  );

  const overOf = (id) => {
    const e = style().elements;
    return (e && e[id]) || {};
  };
  const send = (type, fields = {}) => preview.post({ ns: EDIT_NS, v: 1, type, ...fields });

  // ----- drawing ----------------------------------------------------------------------------

  function placeOutline(node, b) {
    const fit = preview.fit();
    const left = fit.x + b.x * fit.scale;
    const top = fit.y + b.y * fit.scale;
    Object.assign(node.style, {
      left: `${left}px`,
      top: `${top}px`,
      width: `${b.w * fit.scale}px`,
      height: `${b.h * fit.scale}px`,
    });
    node.classList.toggle('ovp-chip-below', top < 24);
    node.hidden = false;
  }

  function paintStatus() {
    if (!editing) status.textContent = "Édition sur l'aperçu désactivée.";
    else if (!selection)
      status.textContent =
        "Cliquez un élément de l'aperçu · glisser : déplacer · coins : taille · flèches : 1 px (Maj : 10 px) · Alt : sans aimant";
    else
      status.textContent = `${LABELS[selection]} · ${valuesText(selection, drag && drag.values ? { ...overOf(selection), ...drag.values } : overOf(selection))} · Échap : désélectionner`;
  }

  function paint() {
    layer.hidden = !editing;
    check.checked = editing;
    magnetButton.hidden = !editing;
    magnetButton.setAttribute('aria-pressed', String(magnet));
    // With nothing left to undo (or redo) the button pressed keeps the keyboard, marked unusable.
    markBusy(undoButton, !history.canUndo());
    markBusy(redoButton, !history.canRedo());
    layer.classList.toggle('ovp-moving', !!(hover && movable(hover.el)));
    if (hover && (!selection || hover.el !== selection)) {
      placeOutline(hoverOutline, hover);
      hoverOutline.firstChild.textContent = LABELS[hover.el];
    } else hoverOutline.hidden = true;
    if (selection && selBox) {
      placeOutline(selOutline, selBox);
      selOutline.firstChild.textContent = LABELS[selection];
      for (const h of handles) h.hidden = !resizable(selection);
    } else selOutline.hidden = true;
    paintStatus();
  }

  // The snapping guides, one line made once per axis and place while it shows.
  function drawGuides(lines) {
    const fit = lines.length ? preview.fit() : null;
    keyedRows(guides, lines, {
      key: ([axis, at]) => `${axis}:${at}`,
      build: (row) => el('div', { class: `ovp-guide ovp-guide-${row.item[0]}` }),
      update: (row, [axis, at]) => {
        if (axis === 'x')
          Object.assign(row.node.style, {
            left: `${fit.x + at * fit.scale}px`,
            top: `${fit.y}px`,
            height: `${page.h * fit.scale}px`,
          });
        else
          Object.assign(row.node.style, {
            top: `${fit.y + at * fit.scale}px`,
            left: `${fit.x}px`,
            width: `${page.w * fit.scale}px`,
          });
      },
    });
  }

  // ----- choices ----------------------------------------------------------------------------

  function setEditing(on) {
    editing = on;
    writeLocal(EDIT_KEY, on ? '1' : '0');
    if (!on) {
      hover = null;
      selection = null;
      selBox = null;
      drag = null;
      drawGuides([]);
    }
    send('watch', { on });
    paint();
  }
  check.addEventListener('change', () => setEditing(check.checked));
  magnetButton.addEventListener('click', () => {
    magnet = !magnet;
    writeLocal(SNAP_KEY, magnet ? '1' : '0');
    paint();
  });
  undoButton.addEventListener('click', undo);
  redoButton.addEventListener('click', redo);

  preview.on('ready', () => {
    if (editing) send('watch', { on: true });
  });
  preview.on('boxes', (m) => {
    boxes = m.boxes;
    page = { w: m.w, h: m.h };
    hover = last ? boxUnder(last) : null;
    if (selection) selBox = nearestBox(boxes, selection, selBox);
    if (editing && !boxes.length && SAMPLE_KINDS.includes(kind)) preview.sample();
    if (drag && drag.mode === 'resize' && drag.move) correctDrift();
    paint();
  });
  preview.onFit(() => paint());

  // ----- pointer ----------------------------------------------------------------------------

  const local = (e) => {
    const r = frameBox.getBoundingClientRect();
    return { x: e.clientX - r.left, y: e.clientY - r.top };
  };
  const pagePoint = (p) => toPage(p.x, p.y, { x: 0, y: 0 }, preview.fit());
  function boxUnder(p) {
    const q = pagePoint(p);
    return boxAt(boxes, q.x, q.y);
  }

  // The element settings with this drag's values, as the page is shown them.
  function draggedElements(d) {
    const eff = style();
    const elements = { ...(eff.elements || {}) };
    elements[d.id] = { ...(elements[d.id] || {}), ...d.values };
    return elements;
  }

  function sendDragged() {
    if (frameRequest !== null) return;
    frameRequest = requestAnimationFrame(() => {
      frameRequest = null;
      if (drag && drag.values) send('elements', { elements: draggedElements(drag) });
    });
  }

  layer.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 || !editing) return;
    focusFollows(layer);
    const p = local(e);
    const handle = e.target.closest && e.target.closest('.ovp-handle');
    let box;
    let corner = 'se';
    let mode = 'move';
    if (handle && selection && resizable(selection) && selBox) {
      box = selBox;
      corner = handle.dataset.corner;
      mode = 'resize';
    } else {
      box = boxUnder(p);
      if (!box) {
        selection = null;
        selBox = null;
        paint();
        return;
      }
      selection = box.el;
      selBox = box;
      selectedInTab(box.el);
      openElements();
      paint();
      if (!movable(box.el)) return;
    }
    const over = overOf(box.el);
    const inside = (t) =>
      boxes.some(
        (b) =>
          b.el === box.el &&
          t.x >= b.x - 0.5 &&
          t.y >= b.y - 0.5 &&
          t.x + t.w <= b.x + b.w + 0.5 &&
          t.y + t.h <= b.y + b.h + 0.5,
      );
    const targets = boxes.filter((b) => b !== box && b.el !== box.el && !inside(b));
    const startSize = over.size ?? (box.zoom ? Math.min(500, Math.max(50, Math.round(box.zoom * 100))) : 100);
    drag = {
      id: box.el,
      mode,
      corner,
      box,
      start: p,
      startX: over.x ?? 0,
      startY: over.y ?? 0,
      startSize,
      targets,
      drift: { x: 0, y: 0 },
      moved: false,
      values: null,
      move: movable(box.el),
      pointer: e.pointerId,
    };
    layer.setPointerCapture(e.pointerId);
  });

  function dragTo(p, alt) {
    const fit = preview.fit();
    if (!drag.moved && Math.hypot(p.x - drag.start.x, p.y - drag.start.y) < START_PX) return;
    drag.moved = true;
    if (drag.mode === 'move') {
      const threshold = alt ? 0 : SNAP_PX / fit.scale;
      const sx = (p.x - drag.start.x) / fit.scale;
      const sy = (p.y - drag.start.y) / fit.scale;
      const pageLinesX = [0, page.w / 2, page.w];
      const pageLinesY = [0, page.h / 2, page.h];
      const otherX = magnet ? drag.targets.flatMap((t) => linesOf(t, 'x')) : [];
      const otherY = magnet ? drag.targets.flatMap((t) => linesOf(t, 'y')) : [];
      const x = snapAxis(drag.box.x, drag.box.w, sx, [...pageLinesX, ...otherX], threshold);
      const y = snapAxis(drag.box.y, drag.box.h, sy, [...pageLinesY, ...otherY], threshold);
      drawGuides([x.guide !== null ? ['x', x.guide] : null, y.guide !== null ? ['y', y.guide] : null].filter(Boolean));
      drag.values = {
        x: movedOffset(drag.startX, x.shift, drag.box.k),
        y: movedOffset(drag.startY, y.shift, drag.box.k),
      };
    } else {
      drag.pagePointer = pagePoint(p);
      resizeValues();
    }
    sendDragged();
    paintStatus();
  }

  function resizeValues() {
    const factor = resizeFactor(drag.box, drag.corner, drag.pagePointer);
    drag.values = resizedValues({
      startSize: drag.startSize,
      startX: drag.startX,
      startY: drag.startY,
      box: drag.box,
      corner: drag.corner,
      k: drag.box.k,
      factor,
      drift: drag.drift,
      move: drag.move,
    });
  }

  function correctDrift() {
    if (!drag.values || !drag.pagePointer) return;
    const size = drag.values.size;
    if (size === drag.startSize) return;
    const measured = nearestBox(boxes, drag.id, drag.box);
    if (!measured) return;
    const ratio = size / drag.startSize;
    const expected = drag.box.w * ratio;
    if (Math.abs(measured.w - expected) > 0.03 * expected) return;
    const k = drag.box.k;
    const u = size - drag.startSize;
    const dx = (measured.x - drag.values.x * k * ratio - (drag.box.x - drag.startX * k)) / u;
    const dy = (measured.y - drag.values.y * k * ratio - (drag.box.y - drag.startY * k)) / u;
    if (Math.abs(dx - drag.drift.x) > 0.01 || Math.abs(dy - drag.drift.y) > 0.01) {
      drag.drift = { x: dx, y: dy };
      resizeValues();
      sendDragged();
    }
  }

  function endDrag(cancelled = false) {
    const d = drag;
    drag = null;
    drawGuides([]);
    if (!d) return;
    const over = overOf(d.id);
    const changed =
      !cancelled &&
      d.moved &&
      d.values &&
      Object.entries(d.values).some(([k, v]) => (over[k] ?? (k === 'size' ? d.startSize : 0)) !== v);
    if (changed) {
      setStyle({ ...style(), elements: draggedElements(d) }, { tag: null });
    } else {
      send('elements', { elements: style().elements || {} });
    }
    send('measure');
    paint();
  }

  layer.addEventListener('pointermove', (e) => {
    const p = local(e);
    last = p;
    if (drag) {
      if (e.buttons === 0) endDrag();
      else dragTo(p, e.altKey);
      return;
    }
    hover = editing ? boxUnder(p) : null;
    paint();
  });
  layer.addEventListener('pointerup', () => drag && endDrag());
  layer.addEventListener('lostpointercapture', () => drag && endDrag());
  layer.addEventListener('pointerleave', () => {
    if (drag) return;
    last = null;
    hover = null;
    paint();
  });

  // ----- keys -------------------------------------------------------------------------------

  layer.addEventListener('keydown', (e) => {
    const step = e.shiftKey ? 10 : 1;
    const delta = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step] }[e.key];
    if (!delta || !selection || drag || !movable(selection) || e.ctrlKey || e.metaKey || e.altKey) return;
    e.preventDefault();
    const over = overOf(selection);
    const x = Math.min(800, Math.max(-800, (over.x ?? 0) + delta[0]));
    const y = Math.min(800, Math.max(-800, (over.y ?? 0) + delta[1]));
    const eff = style();
    const elements = { ...(eff.elements || {}), [selection]: { ...over, x, y } };
    send('elements', { elements });
    setStyle({ ...eff, elements }, { tag: `nudge:${selection}` });
  });
  // Escape on the layer deselects, before the dialog would close.
  const onEscape = (e) => {
    if (e.key !== 'Escape' || document.activeElement !== layer || !(selection || drag)) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    if (drag) {
      drag.moved = false;
      endDrag(true);
    }
    selection = null;
    selBox = null;
    paint();
  };
  window.addEventListener('keydown', onEscape, true);
  paint();

  return {
    bar,
    layer,
    // An element chosen in the elements tab: its box comes with the next measure (a pick on the
    // preview keeps the box it was picked by).
    select(id) {
      if (id !== selection) selBox = null;
      selection = id;
      paint();
    },
    paint,
    active: () => editing && (!!selection || !!drag),
    dragging: () => !!drag,
    close() {
      window.removeEventListener('keydown', onEscape, true);
      if (frameRequest !== null) cancelAnimationFrame(frameRequest);
      send('watch', { on: false });
    },
  };
}
