// The canvas editor's drawing over the preview: a box per element (chip, handles, lock badge), the
// box of a multi-selection, the guides, gap markers, crop ghost and marquee band of the gesture
// under way, the rulers and the status line; refresh() brings the toolbar, the layers and the
// inspector up to the state.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { setAttrs } from '../../runtime/drawing.js';
import { markBusy } from '../../runtime/focus.js';
import { creationLinks } from './creations-rules.js';
import { kindOf } from './layers.js';
import { boundsOf, frameMapping, fullBox, plural, rulerTicks } from './editor-rules.js';

// The room a box's chip takes above it, in screen pixels.
const CHIP_ROOM = 26;
const HANDLES = ['nw', 'n', 'ne', 'e', 'se', 's', 'sw', 'w'];
const CORNERS = ['nw', 'ne', 'se', 'sw'];

// Answers the drawing's operations.
export function editorDrawing(ed) {
  // The surface's size is read once per drag: read at each pointer move, after the boxes changed,
  // it made the page lay itself out in the middle of every move. A zoom or a resize reads it again.
  const mapping = () => {
    if (!ed.drag) return frameMapping(ed.surface.clientWidth, ed.surface.clientHeight, ed.format());
    if (!ed.dragSize || ed.dragSize.drag !== ed.drag)
      ed.dragSize = { drag: ed.drag, w: ed.surface.clientWidth, h: ed.surface.clientHeight };
    return frameMapping(ed.dragSize.w, ed.dragSize.h, ed.format());
  };
  // The boxes are kept per element and only their changed properties are set, so that a drag
  // over a page of many elements lays out only what moved; guides and the marquee band are drawn
  // in a layer of their own above them.
  const boxNodes = new Map(); // element id -> {node, deco, chip}
  const marks = el('div', { class: 'crt-marks' });
  // The values each node was given are kept here: reading them back from the node's style is a
  // call into the page's styles for every property of every box at each pointer move.
  const given = new WeakMap();
  const put = (node, prop, value) => {
    let props = given.get(node);
    if (!props) given.set(node, (props = new Map()));
    if (props.get(prop) !== value) {
      props.set(prop, value);
      node.style.setProperty(prop, value);
    }
  };
  function boxFor(e, chosen, single, scale, ox, oy) {
    let entry = boxNodes.get(e.id);
    if (!entry) {
      entry = { node: el('div', { 'data-id': e.id }), deco: '', chip: null };
      boxNodes.set(e.id, entry);
    }
    const box = entry.node;
    // A box near the surface's top has its chip below it, where the chip stays in sight.
    const below = oy + e.y * scale < CHIP_ROOM;
    const hovered = !chosen && !ed.drag && ed.hoverId === e.id;
    const cls = `crt-box${chosen ? ' sel' : ''}${hovered ? ' hover' : ''}${e.locked ? ' locked' : ''}${e.visible === false ? ' hidden-el' : ''}${ed.cropId === e.id ? ' cropping' : ''}${ed.bgMoveId === e.id ? ' bg-moving' : ''}${below ? ' crt-below' : ''}`;
    // A plain box (no chip, no handles) drawn last time from this same element at this same place
    // needs nothing more: a drag among many elements changes only the ones it moves.
    const plain = !chosen && !hovered && entry.deco === '';
    if (plain && entry.drawn === e && entry.at === `${scale} ${ox} ${oy}` && entry.cls === cls) return box;
    entry.drawn = e;
    entry.at = `${scale} ${ox} ${oy}`;
    entry.cls = cls;
    if (box.className !== cls) box.className = cls;
    put(box, 'left', `${ox + e.x * scale}px`);
    put(box, 'top', `${oy + e.y * scale}px`);
    put(box, 'width', `${e.w * scale}px`);
    put(box, 'height', `${e.h * scale}px`);
    put(box, 'transform', e.rotation ? `rotate(${e.rotation}deg)` : '');
    const deco = chosen && single ? (e.locked ? 'chip' : 'handles') : hovered ? 'hover' : '';
    if (entry.deco !== deco) {
      entry.deco = deco;
      entry.chip = deco ? el('span', { class: 'crt-chip' }) : null;
      setChildren(
        box,
        deco === 'handles' ? HANDLES.map((h) => el('span', { class: `crt-h crt-h-${h}`, 'data-h': h })) : [],
        deco === 'chip' ? el('span', { class: 'crt-lock-badge', title: 'Verrouillé' }, icon('fa-lock')) : null,
        entry.chip,
      );
    }
    if (entry.chip) {
      const text = chipText(e);
      if (entry.chip.textContent !== text) entry.chip.textContent = text;
    }
    return box;
  }
  // One ruler: its ticks, laid again only when the scale, the place of the page or the ruler's
  // length changed, and the band of the selection's extent on its axis.
  function drawRuler(r, axis, scale, origin, length, extent) {
    const key = `${scale} ${origin} ${length}`;
    if (r.drawn !== key) {
      r.drawn = key;
      const side = axis === 'x' ? 'left' : 'top';
      r.ticks.replaceChildren(
        ...rulerTicks(scale, origin, length).map((tick) => {
          const node = el('span', { class: tick.major ? 'crt-tick major' : 'crt-tick' }, tick.label ?? '');
          node.style.setProperty(side, `${tick.at}px`);
          return node;
        }),
      );
    }
    const start = extent ? Math.max(0, origin + extent.start * scale) : 0;
    const end = extent ? Math.min(length, origin + (extent.start + extent.size) * scale) : 0;
    r.band.hidden = !(end > start);
    if (end > start) {
      put(r.band, axis === 'x' ? 'left' : 'top', `${start}px`);
      put(r.band, axis === 'x' ? 'width' : 'height', `${end - start}px`);
    }
  }
  // The rulers follow the zoom and the viewport's scrolling: page 0 of each sits where the page's
  // own edge is on the screen.
  // The rulers read where the surface and they are on the screen: laid in the next animation
  // frame, so that a pointer move that has just changed the boxes does not make the page lay
  // itself out once for the rulers and once again for the frame.
  let rulersDue = false;
  function drawRulers() {
    if (rulersDue) return;
    rulersDue = true;
    requestAnimationFrame(() => {
      rulersDue = false;
      if (ed.alive) layRulers();
    });
  }
  function layRulers() {
    if (!ed.working || !ed.overlay.isConnected) {
      for (const r of Object.values(ed.rulers)) {
        r.ticks.replaceChildren();
        r.drawn = '';
        r.band.hidden = true;
      }
      return;
    }
    const { scale, ox, oy } = mapping();
    const s = ed.surface.getBoundingClientRect();
    const rx = ed.rulers.x.node.getBoundingClientRect();
    const ry = ed.rulers.y.node.getBoundingClientRect();
    const chosen = ed.working.elements.filter((e) => ed.selection.includes(e.id));
    const b = boundsOf(chosen);
    drawRuler(ed.rulers.x, 'x', scale, s.left + ox - rx.left, rx.width, b && { start: b.x, size: b.w });
    drawRuler(ed.rulers.y, 'y', scale, s.top + oy - ry.top, ry.height, b && { start: b.y, size: b.h });
  }
  function drawBoxes() {
    drawRulers();
    if (!ed.working || !ed.overlay.isConnected) return;
    const { scale, ox, oy } = mapping();
    const single = ed.selection.length === 1;
    const boxes = [];
    const shown = new Set();
    for (const e of ed.working.elements) {
      // A hidden element has a box only while it is selected (from the layers panel).
      if (e.visible === false && !ed.selection.includes(e.id)) continue;
      shown.add(e.id);
      boxes.push(boxFor(e, ed.selection.includes(e.id), single, scale, ox, oy));
    }
    for (const id of [...boxNodes.keys()]) if (!shown.has(id)) boxNodes.delete(id);
    const chosen = ed.selection.length > 1 ? ed.selectedElements() : [];
    if (chosen.length > 1) boxes.push(drawGroupBox(chosen, scale, ox, oy));
    const wanted = [...boxes, marks];
    const now = ed.overlay.childNodes;
    if (wanted.length !== now.length || wanted.some((n, i) => now[i] !== n)) setChildren(ed.overlay, wanted);
    // The grid shows while a drag moves with the magnetic grid on.
    const gridded = !!(ed.drag && ed.drag.moved && ed.snapGrid && ed.drag.kind !== 'marquee');
    ed.overlay.classList.toggle('crt-gridded', gridded);
    if (gridded) {
      put(ed.overlay, '--crt-grid', `${50 * scale}px`);
      put(ed.overlay, '--crt-grid-x', `${ox}px`);
      put(ed.overlay, '--crt-grid-y', `${oy}px`);
    }
    const drawn = [];
    if (ed.drag && (ed.drag.kind === 'move' || ed.drag.kind === 'resize') && ed.drag.moved) {
      if (ed.guideLines.x !== null) drawn.push(guide('x', ox + ed.guideLines.x * scale));
      if (ed.guideLines.y !== null) drawn.push(guide('y', oy + ed.guideLines.y * scale));
      if (ed.drag.kind === 'move') for (const g of ed.gapMarks) drawn.push(gapMark(g, scale, ox, oy));
    }
    const cropping = ed.cropId && ed.working.elements.find((e) => e.id === ed.cropId);
    if (cropping && !cropping.rotation) {
      const f = fullBox(cropping);
      const ghost = el('div', { class: 'crt-crop-ghost' });
      ghost.style.left = `${ox + f.x * scale}px`;
      ghost.style.top = `${oy + f.y * scale}px`;
      ghost.style.width = `${f.w * scale}px`;
      ghost.style.height = `${f.h * scale}px`;
      drawn.push(ghost);
    }
    if (ed.drag && ed.drag.kind === 'marquee' && ed.drag.moved && ed.drag.band) {
      const band = el('div', { class: 'crt-marquee' });
      band.style.left = `${ox + ed.drag.band.x * scale}px`;
      band.style.top = `${oy + ed.drag.band.y * scale}px`;
      band.style.width = `${ed.drag.band.w * scale}px`;
      band.style.height = `${ed.drag.band.h * scale}px`;
      drawn.push(band);
    }
    if (drawn.length || marks.firstChild) setChildren(marks, drawn);
  }
  // The box around a multi-selection, with its four corner handles (none when all are locked).
  const groupBox = {
    node: el(
      'div',
      { class: 'crt-box crt-group-box' },
      CORNERS.map((h) => el('span', { class: `crt-h crt-h-${h}`, 'data-h': h })),
    ),
  };
  groupBox.chip = el('span', { class: 'crt-chip' });
  groupBox.node.appendChild(groupBox.chip);
  function drawGroupBox(chosen, scale, ox, oy) {
    const b = boundsOf(chosen);
    const box = groupBox.node;
    const locked = chosen.filter((e) => e.locked).length;
    const allLocked = locked === chosen.length;
    box.classList.toggle('locked', allLocked);
    box.classList.toggle('crt-below', oy + b.y * scale < CHIP_ROOM);
    for (const h of box.querySelectorAll('.crt-h')) h.hidden = allLocked;
    put(box, 'left', `${ox + b.x * scale}px`);
    put(box, 'top', `${oy + b.y * scale}px`);
    put(box, 'width', `${b.w * scale}px`);
    put(box, 'height', `${b.h * scale}px`);
    let text;
    if (ed.drag && ed.drag.moved && ed.drag.kind === 'scale' && ed.drag.to) text = `${ed.drag.to.w}×${ed.drag.to.h}`;
    else if (ed.drag && ed.drag.moved && ed.drag.kind === 'move') text = `X ${b.x} · Y ${b.y}`;
    else {
      const one = chosen.every((e) => e.group && e.group === chosen[0].group);
      text = `${one ? 'Groupe · ' : ''}${chosen.length} éléments`;
      if (locked) text += ` · ${locked} verrouillé${plural(locked)}`;
    }
    if (groupBox.chip.textContent !== text) groupBox.chip.textContent = text;
    return box;
  }
  // A gap marker: a line from one box's end to the next one's start, with its length.
  const gapMark = (g, scale, ox, oy) => {
    const node = el('div', { class: `crt-gap crt-gap-${g.axis}${g.equal ? ' equal' : ''}` }, el('span', null, g.label));
    const [along, at, size] = g.axis === 'x' ? ['left', 'top', 'width'] : ['top', 'left', 'height'];
    const [o1, o2] = g.axis === 'x' ? [ox, oy] : [oy, ox];
    node.style.setProperty(along, `${o1 + g.from * scale}px`);
    node.style.setProperty(at, `${o2 + g.at * scale}px`);
    node.style.setProperty(size, `${(g.to - g.from) * scale}px`);
    return node;
  };
  const guide = (axis, at) => {
    const line = el('div', { class: `crt-guide crt-guide-${axis}` });
    line.style.setProperty(axis === 'x' ? 'left' : 'top', `${at}px`);
    return line;
  };
  const chipText = (e) =>
    ed.drag && ed.drag.moved && ed.drag.kind === 'resize'
      ? `${e.w}×${e.h}`
      : ed.drag && ed.drag.moved && ed.drag.kind === 'crop'
        ? `Recadrer · ${e.w}×${e.h}`
        : ed.cropId === e.id
          ? 'Recadrer'
          : ed.bgMoveId === e.id
            ? "Déplacer l'image"
            : ed.drag && ed.drag.moved
              ? `X ${e.x} · Y ${e.y}`
              : e.name;

  // The status line: the one selected element (its kind's icon, name, geometry, rotation, lock and
  // visibility), or several (their count, the geometry of their box and the locked ones), or the
  // hint of what the canvas does.
  const geometry = (b) => `X ${b.x} · Y ${b.y} · L ${b.w} · H ${b.h} px`;
  function drawStatus(one) {
    let ic = null;
    let text;
    if (one) {
      ic = kindOf(one).icon;
      const parts = [one.name, geometry(one)];
      if (one.rotation) parts.push(`${one.rotation}°`);
      if (one.locked) parts.push('verrouillé');
      if (one.visible === false) parts.push('masqué');
      text = parts.join(' · ');
    } else if (ed.selection.length > 1 && ed.working) {
      const chosen = ed.selectedElements();
      const locked = chosen.filter((e) => e.locked).length;
      const parts = [`${chosen.length} éléments`, geometry(boundsOf(chosen))];
      if (locked) parts.push(`${locked} verrouillé${plural(locked)}`);
      text = parts.join(' · ');
    } else {
      text =
        "Cliquez un élément pour le régler · Maj / Ctrl + clic ou zone : plusieurs · glisser : déplacer · coins : taille (Maj : proportions) · côtés d'une image : recadrer · Alt : sans aimant";
    }
    const key = `${ic} ${text}`;
    if (ed.statusLine.dataset.shown === key) return;
    ed.statusLine.dataset.shown = key;
    setChildren(ed.statusLine, ic ? [icon(ic), ` ${text}`] : [text]);
  }
  function refresh() {
    if (!ed.alive) return;
    if (ed.cropId && !(ed.selection.length === 1 && ed.selection[0] === ed.cropId && ed.working)) ed.cropId = null;
    if (ed.bgMoveId && !(ed.selection.length === 1 && ed.selection[0] === ed.bgMoveId && ed.working))
      ed.bgMoveId = null;
    if (ed.working && ed.laidOut !== ed.format()) {
      ed.laidOut = ed.format();
      ed.placeSurface();
      ed.layoutZoom();
    }
    const isDirty = ed.dirty();
    const name = ed.working ? ed.working.name : '';
    ed.title.textContent = name;
    ed.title.classList.toggle('dirty', isDirty);
    ed.title.title = isDirty ? `${name} (modifications non enregistrées)` : name;
    setAttrs(ed.title, { 'aria-label': name ? `Éditeur de « ${name} »` : 'Éditeur de création' });
    for (const b of ed.addButtons) b.disabled = !ed.working;
    for (const b of ed.formatButtons) {
      b.disabled = !ed.working;
      b.classList.toggle('active', !!ed.working && b.dataset.format === ed.format());
      b.setAttribute('aria-pressed', String(!!ed.working && b.dataset.format === ed.format()));
    }
    // Out of sight but in its place: the canvas below does not move when the selection changes.
    ed.alignGroup.classList.toggle('crt-off', ed.selection.length < 2);
    for (const b of ed.alignGroup.querySelectorAll('button')) b.tabIndex = ed.selection.length < 2 ? -1 : 0;
    for (const b of ed.distributeButtons) b.disabled = ed.selection.length < 3;
    ed.linkButton.disabled = !creationLinks(ed.status, ed.key).link;
    // A button that its own press leaves unable to act (« Annuler » with nothing left to undo,
    // « Enregistrer » once saved) keeps the keyboard, marked unusable: a press more does nothing.
    markBusy(ed.undoButton, !ed.history.canUndo() || !!ed.drag);
    markBusy(ed.redoButton, !ed.history.canRedo() || !!ed.drag);
    markBusy(ed.saveButton, !isDirty || ed.saving);
    ed.saveButton.classList.toggle('pending', isDirty && !ed.saving);
    ed.saveButton.lastChild.textContent = ed.saving ? 'Enregistrement…' : isDirty ? 'Enregistrer' : 'Enregistré';
    const one =
      ed.selection.length === 1 && ed.working ? ed.working.elements.find((e) => e.id === ed.selection[0]) : null;
    drawStatus(one);
    drawBoxes();
    // A move or a resize changes neither the rows of the layers nor the selection.
    if (!ed.drag || ed.drag.kind === 'marquee') ed.layers.refresh();
    ed.inspector.refresh();
  }
  return { mapping, drawRulers, drawBoxes, refresh };
}
