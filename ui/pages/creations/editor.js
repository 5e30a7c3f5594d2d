// The canvas editor of one creation page: the page as the overlay server draws it, in a frame fed
// with the working copy by window messages, with selection boxes and handles drawn over it. It
// keeps an undo history of whole snapshots, saves the whole creation in one call, and holds the
// page leave guard so that neither a page change nor an automatic restart drops unsaved work.
// Each section is a module of its own (editor-*.js) that receives the editor's state
// (editor-state.js) and adds its operations to it; the rules they apply are in editor-rules.js.
import { createEditorState } from './editor-state.js';
import { editorLayout } from './editor-layout.js';
import { editorPreview } from './editor-preview.js';
import { editorDrawing } from './editor-drawing.js';
import { editorChanges } from './editor-changes.js';
import { editorGifts } from './editor-gifts.js';
import { editorClipboard } from './editor-clipboard.js';
import { editorZoom } from './editor-zoom.js';
import { editorEdits } from './editor-edits.js';
import { editorPointer } from './editor-pointer.js';
import { editorMenu } from './editor-menu.js';
import { editorKeyboard } from './editor-keyboard.js';
import { editorStore } from './editor-store.js';

// Builds the editor of `key` in `container`; `onClose` is called once the streamer leaves.
// `options`: `tabs` (an element shown in the toolbar before the title), `extra(save)` (an extra
// toolbar button made with the save operation), `isShown()` (whether this editor is the one on
// screen), `ownGuard` (false when the host holds the page leave guard) and `onHandle(handle)`
// (receives {dirty, save, confirmLeave, shown}). Returns the destroy operation.
export function mountCreationEditor(container, key, onClose, options = {}) {
  const ed = createEditorState(key, onClose, options);
  // In this order: a section's listeners and first reads may call the sections before it, and
  // the store's first reads call them all.
  Object.assign(ed, editorLayout(ed, container));
  Object.assign(ed, editorPreview(ed));
  Object.assign(ed, editorDrawing(ed));
  Object.assign(ed, editorChanges(ed));
  Object.assign(ed, editorGifts(ed));
  Object.assign(ed, editorClipboard(ed));
  Object.assign(ed, editorZoom(ed));
  Object.assign(ed, editorEdits(ed));
  Object.assign(ed, editorPointer(ed));
  Object.assign(ed, editorMenu(ed));
  editorKeyboard(ed);
  Object.assign(ed, editorStore(ed));

  return () => {
    ed.alive = false;
    document.documentElement.classList.remove('crt-wide');
    if (ed.pending) cancelAnimationFrame(ed.pending);
    for (const stop of ed.stops) if (typeof stop === 'function') stop();
    if (ed.frame) ed.frame.removeAttribute('src');
    ed.node.remove();
  };
}
