// The instance page as the editor's preview ("edit=1"): it tells the settings dialog that frames
// it when it is ready and which design it shows, measures its named elements for the on-preview
// editor, and shows the element settings being dragged at once. It takes the dialog's messages only
// from its parent window at one of the interface's origins, and checks the element settings again
// as it checks a snapshot's.
import { applyElementRules, elementRules, elementSheet } from './elements.js';
import { KIND_ELEMENTS } from './ov-styles.js';
import { fromInterfaceParent, postToParent } from './parent-origin.js';

export const EDIT_NS = 'trovalen-edit';
export const MAX_BOXES = 400;
const LIMIT = 20000;

const own = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// What a received message asks, or null: `watch` {on}, `measure` {} or `elements` {elements}.
export function editCommand(data) {
  if (!isObject(data) || data.ns !== EDIT_NS || data.v !== 1) return null;
  if (data.type === 'watch' && typeof data.on === 'boolean') return { type: 'watch', on: data.on };
  if (data.type === 'measure') return { type: 'measure' };
  if (data.type === 'elements' && (isObject(data.elements) || data.elements === undefined))
    return { type: 'elements', elements: data.elements || {} };
  return null;
}

const within = (v, low, high) => typeof v === 'number' && Number.isFinite(v) && v >= low && v <= high;

// Whether a measured box is one the editor takes: its element is the kind's, its numbers in range.
export function boxAccepted(box, kind) {
  const ids = own(KIND_ELEMENTS, kind) ? KIND_ELEMENTS[kind] : [];
  return (
    ids.includes(box.el) &&
    within(box.x, -LIMIT, LIMIT) &&
    within(box.y, -LIMIT, LIMIT) &&
    within(box.w, 0.01, LIMIT) &&
    within(box.h, 0.01, LIMIT) &&
    within(box.z, 0, MAX_BOXES) &&
    within(box.zoom, 0.05, 20) &&
    within(box.k, 0.05, 20)
  );
}

const round2 = (v) => Math.round(v * 100) / 100;

// The boxes of the kind's named elements under `root`, in document order, at most 400.
export function measureBoxes(win, root, kind) {
  const boxes = [];
  const nodes = root.querySelectorAll('[data-el]');
  for (const node of nodes) {
    if (boxes.length >= MAX_BOXES) break;
    const rect = node.getBoundingClientRect();
    const zoom = parseFloat(win.getComputedStyle(node).zoom) || 1;
    let k = 1;
    for (let n = node; n && n.nodeType === 1; n = n.parentElement) k *= parseFloat(win.getComputedStyle(n).zoom) || 1;
    const box = {
      el: node.dataset.el,
      x: round2(rect.left),
      y: round2(rect.top),
      w: round2(rect.width),
      h: round2(rect.height),
      z: boxes.length,
      zoom: round2(zoom),
      k: round2(k),
    };
    if (boxAccepted(box, kind)) boxes.push(box);
  }
  return boxes;
}

// Starts the edit mode on the instance page: `root` holds the drawing, whose snapshots arrive as
// "overlay-snapshot" events of the document.
export function startEditMode(win, root) {
  const doc = win.document;
  let kind = null;
  let watching = false;
  let pending = false;
  const send = (type, fields) => postToParent(win, { ns: EDIT_NS, v: 1, type, ...fields });
  const measure = () => {
    if (pending) return;
    pending = true;
    win.requestAnimationFrame(() => {
      pending = false;
      send('boxes', {
        w: Math.max(1, Math.min(LIMIT, win.innerWidth)),
        h: Math.max(1, Math.min(LIMIT, win.innerHeight)),
        boxes: kind ? measureBoxes(win, root, kind) : [],
      });
    });
  };

  doc.addEventListener('overlay-snapshot', (event) => {
    const snapshot = event.detail;
    kind = snapshot && typeof snapshot.kind === 'string' ? snapshot.kind : null;
    const design =
      snapshot && Number.isInteger(snapshot.design) && snapshot.design >= 1 && snapshot.design <= 78
        ? snapshot.design
        : 0;
    send('shown', { design });
    if (watching) measure();
  });

  win.addEventListener('message', (event) => {
    if (!fromInterfaceParent(win, event)) return;
    const command = editCommand(event.data);
    if (!command) return;
    if (command.type === 'watch') {
      watching = command.on;
      // Held still while edited: no entry or exit animation moves the elements being measured.
      doc.body.classList.toggle('ov-editing', watching);
      if (watching) measure();
    } else if (command.type === 'measure') {
      measure();
    } else if (kind) {
      applyElementRules(elementSheet(doc), elementRules(command.elements, kind));
      measure();
    }
  });
  win.addEventListener('resize', () => {
    if (watching) measure();
  });
  send('ready', {});
}
