// The canvas editor's state: one object that every section of the editor (editor-*.js) receives.
// A section reads and writes the fields below and calls the other sections' operations through
// it (`ed.refresh()`, `ed.change(after, tag)`): the sections add their operations and their
// nodes to the object as the editor is built (editor.js), so that one section can be read and
// changed without the others.
import { createHistory } from '../../components/overlay-editor/editor/edit-math.js';
import { idSource } from '../../../overlay-pages/shared/creation-model.js';
import { sameCreation, storedZoom } from './editor-rules.js';

const STORE = 'trovalen.creations.';

export const clone = (v) => JSON.parse(JSON.stringify(v));

// The view settings kept between sessions (zoom, magnetic grid, guides, wide workspace).
export const stored = (name) => {
  try {
    return localStorage.getItem(STORE + name);
  } catch {
    return null;
  }
};
export const store = (name, value) => {
  try {
    localStorage.setItem(STORE + name, value);
  } catch {
    // a full or refused storage only loses the view setting
  }
};

// The state of the editor of creation `key`; `onClose` and `options` as mountCreationEditor
// takes them.
export function createEditorState(key, onClose, options) {
  const ed = {
    key,
    onClose,
    options,
    alive: true,
    // The creation as stored, the working copy, and whether the creation left the list.
    saved: null,
    working: null,
    gone: false,
    saving: false,
    // The overlay server's status (its addresses), null until known.
    status: null,
    selection: [],
    // The pointer gesture under way (move, resize, crop, scale, marquee, bgmove), or null.
    drag: null,
    // The preview frame, its address and origin, and the animation frame of the next draft sent.
    frame: null,
    frameLoaded: false, // whether the frame holds its page (messages before that are refused)
    frameSrc: '',
    frameWhy: null, // without a frame, the words shown in its place
    origin: '',
    pending: 0,
    trial: null, // the frame library's try-on, shown in place of the working copy
    asking: null, // the leave question on screen
    gifts: null,
    scenes: null,
    wins: null, // the WIN overlays, 'loading' while read
    zoom: storedZoom(stored(`zoom:${key}`), stored('zoom')),
    spaceHeld: false,
    snapGrid: stored('grid') !== '0',
    snapGuides: stored('guides') !== '0',
    // "Agrandir": the application's menu and top bar hidden while the editor is on screen.
    wide: stored('wide') === '1',
    entered: null, // the group whose members are clicked one by one
    cropId: null, // the image in crop mode
    bgMoveId: null, // the case whose background picture is being moved
    guideLines: { x: null, y: null },
    // The gap markers of the move under way.
    gapMarks: [],
    // The element under the pointer while nothing is dragged.
    hoverId: null,
    // The middle-button or Space pan under way.
    pan: null,
    // The surface's size read once per drag (see editor-drawing.js), and the format last laid out.
    dragSize: null,
    laidOut: '',
    // The element under a right press, for the context menu that follows it; after a right-button
    // marquee that moved, the menu that follows is not shown.
    rightPress: null,
    quietMenuUntil: 0,
    rows: new Map(), // scene id -> its grid rows, or null when the read failed
    rowSeq: new Map(), // scene id -> the number of the latest read
    ratios: new Map(), // picture file -> its width over its height, as the preview reports it
    history: createHistory(),
    stops: [],
  };
  ed.isShown = () => ed.node.isConnected && (!options.isShown || options.isShown());
  ed.next = () => idSource((ed.working ? ed.working.elements : []).map((e) => e.id))();
  ed.format = () => (ed.working && ed.working.format === 'portrait' ? 'portrait' : 'paysage');
  ed.dirty = () => !!ed.working && !!ed.saved && !ed.gone && !sameCreation(ed.working, ed.saved);
  ed.selectedElements = () => ed.working.elements.filter((e) => ed.selection.includes(e.id));
  return ed;
}
