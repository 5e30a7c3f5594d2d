// The canvas editor's copy, paste and duplicate. A paste into another creation than the one copied
// from copies that creation's pictures into this one first.
import { toast } from '../../runtime/toast.js';
import { creationsCopyPictures } from '../../runtime/commands.gen.js';
import { idSource } from '../../../overlay-pages/shared/creation-model.js';
import { copiesOf, foreignPictures, plural, whatText, withPictures } from './editor-rules.js';
import { clone } from './editor-state.js';
import { focusShown } from '../../runtime/focus.js';

const PASTE_OFFSET = 20;
const COPY_BATCH = 20; // the back end copies at most this many pictures per request

// Shared by every editor of the window and kept when one closes: deep copies of the copied
// elements in stacking order, and the key of the creation they came from.
let clipboard = null;

// Whether something was copied, in this editor or in another.
export const hasClipboard = () => clipboard !== null;

// Answers copy, cut, paste and duplicate.
export function editorClipboard(ed) {
  const groupSource = () => {
    const taken = ed.working.elements.map((e) => e.group).filter((g) => typeof g === 'string');
    return idSource(taken);
  };
  function copy() {
    const chosen = ed.selectedElements();
    if (!chosen.length) return;
    clipboard = { from: ed.key, elements: clone(chosen) };
    toast(`${whatText(chosen)} copié${plural(chosen.length)}`, 'info', 1800);
  }
  function cut() {
    copy();
    ed.removeSelection();
  }
  function placeOnTop(copies) {
    ed.change({ ...ed.working, elements: [...ed.working.elements, ...copies] }, null);
    ed.selection = copies.map((e) => e.id);
    focusShown(ed.overlay);
    ed.refresh();
  }
  async function paste() {
    if (!clipboard || !clipboard.elements.length || !ed.working) return;
    const { from, elements } = clipboard;
    if (from === ed.key) {
      const nextId = idSource(ed.working.elements.map((e) => e.id));
      placeOnTop(copiesOf(elements, { nextId, nextGroup: groupSource(), offset: PASTE_OFFSET, format: ed.format() }));
      return;
    }
    // From another creation: its own pictures are copied into this one first.
    const files = foreignPictures(elements);
    const names = new Map();
    try {
      for (let i = 0; i < files.length; i += COPY_BATCH) {
        const part = files.slice(i, i + COPY_BATCH);
        const answer = await creationsCopyPictures({ from, to: ed.key, files: part });
        part.forEach((f, j) => {
          if (Array.isArray(answer) && typeof answer[j] === 'string' && answer[j]) names.set(f, answer[j]);
        });
      }
    } catch (e) {
      names.clear();
      toast(`Images non copiées : ${e && e.message ? e.message : String(e)}`, 'warning');
    }
    if (!ed.alive || !ed.working) return;
    const nextId = idSource(ed.working.elements.map((e) => e.id));
    const copies = copiesOf(withPictures(elements, names), {
      nextId,
      nextGroup: groupSource(),
      offset: 0,
      format: ed.format(),
    });
    placeOnTop(copies);
  }
  function duplicate() {
    const chosen = ed.selectedElements();
    if (!chosen.length) return;
    const copies = copiesOf(chosen, {
      nextId: idSource(ed.working.elements.map((e) => e.id)),
      nextGroup: groupSource(),
      offset: PASTE_OFFSET,
      format: ed.format(),
      rename: true,
    });
    const bySource = new Map(chosen.map((e, i) => [e.id, copies[i]]));
    const elements = [];
    for (const e of ed.working.elements) {
      elements.push(e);
      if (bySource.has(e.id)) elements.push(bySource.get(e.id));
    }
    ed.change({ ...ed.working, elements }, null);
    ed.selection = copies.map((e) => e.id);
    ed.refresh();
  }
  return { groupSource, copy, cut, paste, duplicate };
}
