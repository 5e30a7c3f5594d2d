// The canvas editor's changes: every edit goes through change(after, tag) into the undo history;
// new elements, and pictures of the PC or of the library placed at their proportions.
import { errorToast } from '../../runtime/toast.js';
import { openFile } from '../../runtime/files.js';
import { creationsAddImage } from '../../runtime/commands.gen.js';
import { newElement, pageSize } from '../../../overlay-pages/shared/creation-model.js';
import { pickLibraryImage } from './library.js';
import { clampElement } from './editor-rules.js';
import { focusShown } from '../../runtime/focus.js';

const IMAGE_FILTERS = [{ name: 'Image', extensions: ['png', 'jpg', 'jpeg', 'webp', 'gif'] }];
const IMAGE_BOX = { w: 600, h: 400 };
const LIBRARY_FILE = /^b-[0-9a-f]{12}\.(png|jpg|webp)$/;
// The fields typed into key by key (a list's choice or a switch stays a step of its own).
const TYPED_FIELD = 'textarea, input:not([type]), input[type="text"], input[type="number"], input[type="search"]';

// Answers the changes' operations.
export function editorChanges(ed) {
  // Each focus of a field starts a new typing session: the keys typed in a field are one step
  // however slowly they come.
  let focusSerial = 0;
  const onFocus = () => focusSerial++;
  document.addEventListener('focusin', onFocus);
  ed.stops.push(() => document.removeEventListener('focusin', onFocus));
  const fieldSession = () => {
    const a = document.activeElement;
    return a && a.matches(TYPED_FIELD) ? focusSerial : null;
  };
  // `continues`: the change completes the last step of the same tag.
  function change(after, tag, { continues = false } = {}) {
    ed.history.record(ed.working, after, tag, Date.now(), { session: fieldSession(), continues });
    ed.working = after;
    ed.selection = ed.selection.filter((id) => ed.working.elements.some((e) => e.id === id));
    ed.scheduleDraft();
    ed.refresh();
  }
  function addElement(type, given = {}, box = null) {
    if (!ed.working) return;
    const made = newElement(type, ed.format(), { id: ed.next(), ...given });
    if (!made) return;
    const e = box ? clampElement({ ...made, ...box }, ed.format()) : made;
    change({ ...ed.working, elements: [...ed.working.elements, e] }, `add:${e.id}`);
    ed.selection = [e.id];
    focusShown(ed.overlay);
    ed.refresh();
  }
  // An image of the PC: copied into the creation's pictures by the back end, then placed at
  // 600 × 400 fitted to its proportions once known (now, or when the preview reports them).
  async function importImage() {
    const file = await importPicture();
    if (!file) return;
    const { w: W, h: H } = pageSize(ed.format());
    const size = imageSize(ed.ratios.get(file));
    addElement('image', { file }, { ...size, x: Math.round((W - size.w) / 2), y: Math.round((H - size.h) / 2) });
  }
  // A picture of the PC copied into the creation's pictures: its stored name, or null.
  async function importPicture() {
    let path;
    try {
      path = await openFile(IMAGE_FILTERS);
    } catch (e) {
      errorToast(e);
      return null;
    }
    if (!path || !ed.alive || !ed.working) return null;
    let file;
    try {
      file = await creationsAddImage({ key: ed.key, path });
    } catch (e) {
      errorToast(e);
      return null;
    }
    return typeof file === 'string' && file && ed.alive && ed.working ? file : null;
  }
  // A library picture: its size is known, so it starts fitted to its proportions.
  async function libraryImage() {
    const item = await pickLibraryImage();
    if (!item || !ed.alive || !ed.working || !LIBRARY_FILE.test(item.file)) return;
    const ratio = Number(item.width) > 0 && Number(item.height) > 0 ? item.width / item.height : 0;
    const { w: W, h: H } = pageSize(ed.format());
    const size = imageSize(ratio);
    addElement(
      'image',
      { file: item.file },
      { ...size, x: Math.round((W - size.w) / 2), y: Math.round((H - size.h) / 2) },
    );
  }
  const imageSize = (ratio) => {
    if (!(ratio > 0)) return { ...IMAGE_BOX };
    return ratio >= 1.5 ? { w: 600, h: Math.round(600 / ratio) } : { w: Math.round(400 * ratio), h: 400 };
  };
  // A new image still at its first size takes the proportions the preview reports, centred.
  function fitWaitingImages(file, ratio) {
    if (!ed.working) return;
    const waiting = ed.working.elements.filter(
      (e) => e.kind && e.kind.type === 'image' && e.kind.file === file && e.w === IMAGE_BOX.w && e.h === IMAGE_BOX.h,
    );
    if (!waiting.length) return;
    const fit = (e) => {
      const boxRatio = e.w / e.h;
      const w = ratio >= boxRatio ? e.w : Math.round(e.h * ratio);
      const h = ratio >= boxRatio ? Math.round(e.w / ratio) : e.h;
      return clampElement(
        { ...e, w, h, x: e.x + Math.round((e.w - w) / 2), y: e.y + Math.round((e.h - h) / 2) },
        ed.format(),
      );
    };
    const ids = new Set(waiting.map((e) => e.id));
    change(
      { ...ed.working, elements: ed.working.elements.map((e) => (ids.has(e.id) ? fit(e) : e)) },
      `add:${waiting[0].id}`,
      { continues: true },
    );
  }
  return { change, addElement, importImage, importPicture, libraryImage, fitWaitingImages };
}
