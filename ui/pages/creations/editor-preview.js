// The canvas editor's preview: the page as the overlay server draws it, in a frame fed with the
// working copy (or a try-on) by window messages, and the rows of the scenes its grids show.
import { el, setChildren } from '../../runtime/dom.js';
import { creationsGridCases } from '../../runtime/commands.gen.js';
import { pageSize } from '../../../overlay-pages/shared/creation-model.js';
import { unavailableText } from '../../runtime/overlay-server.js';
import { creationLinks } from './creations-rules.js';
import { NS, draftGrids, gridScenes, previewAnswer } from './editor-rules.js';

// The server never starts again by itself: only a new start of the app brings it back.
const STOPPED =
  "Aperçu indisponible : le serveur d'overlays de l'application est arrêté. Relance Trovalen ZEZA pour le retrouver.";

// Listens to the frame's answers; answers the preview's operations.
export function editorPreview(ed) {
  const sendDraft = () => {
    ed.pending = 0;
    // Until the frame has loaded its page it holds an empty document of the editor's own origin,
    // which a message for the overlay server's origin cannot reach (the browser logs it refused).
    if (!ed.frame || !ed.frameLoaded || !ed.frame.contentWindow || !ed.working || !ed.origin) return;
    // A try-on (the frame library's) shows its copy until it stops; nothing of it is recorded.
    const shown = ed.trial || ed.working;
    ed.frame.contentWindow.postMessage(
      { ns: NS, v: 1, type: 'draft', creation: shown, grids: draftGrids(shown, ed.rows) },
      ed.origin,
    );
  };
  // The rows of every scene a grid of the working copy uses and that was not read yet.
  const readMissingRows = () => {
    if (ed.working) for (const scene of gridScenes(ed.working)) if (!ed.rowSeq.has(scene)) readRows(scene);
  };
  // Only the answer of the latest read of a scene is kept; answers the scene's rows as they are
  // known once the read ends.
  async function readRows(scene) {
    const seq = (ed.rowSeq.get(scene) || 0) + 1;
    ed.rowSeq.set(scene, seq);
    let answer = null;
    try {
      const list = await creationsGridCases({ scene });
      answer = Array.isArray(list) ? list : null;
    } catch {
      answer = null;
    }
    if (!ed.alive) return null;
    if (ed.rowSeq.get(scene) === seq) {
      ed.rows.set(scene, answer);
      scheduleDraft();
      ed.refresh();
    }
    return ed.rows.has(scene) ? ed.rows.get(scene) : null;
  }
  const scheduleDraft = () => {
    readMissingRows();
    if (!ed.pending) ed.pending = requestAnimationFrame(sendDraft);
  };
  const onMessage = (e) => {
    if (!ed.frame || e.source !== ed.frame.contentWindow || e.origin !== ed.origin) return;
    const m = previewAnswer(e.data);
    if (!m) return;
    if (m.type === 'ready') {
      ed.frameLoaded = true;
      sendDraft();
    } else {
      ed.ratios.set(m.file, m.w / m.h);
      ed.fitWaitingImages(m.file, m.w / m.h);
      // "Proportions de l'image" waits for the picture's size.
      ed.refresh();
    }
  };
  window.addEventListener('message', onMessage);
  ed.stops.push(() => window.removeEventListener('message', onMessage));

  function placeSurface() {
    const { w, h } = pageSize(ed.format());
    ed.surface.style.setProperty('aspect-ratio', `${w} / ${h}`);
    ed.surface.classList.toggle('crt-surface-portrait', ed.format() === 'portrait');
  }

  function buildFrame() {
    const { live } = ed.working ? creationLinks(ed.status, ed.key) : { live: '' };
    // Without a frame, why: nothing said of the server before its state is known.
    const why = live || !ed.working ? '' : unavailableText(ed.status, STOPPED);
    if (live === ed.frameSrc && (ed.frame || (!live && why === ed.frameWhy))) return;
    ed.frameWhy = why;
    if (ed.frame) {
      ed.frame.removeAttribute('src');
      ed.frame.remove();
      ed.frame = null;
      ed.frameLoaded = false;
    }
    ed.frameSrc = live;
    ed.origin = live ? new URL(live).origin : '';
    if (ed.gone) return setChildren(ed.surface, message('fa-circle-exclamation', "Cette création n'existe plus."));
    if (!ed.working) return setChildren(ed.surface, message('fa-spinner fa-spin', 'Chargement…'));
    if (!live) return setChildren(ed.surface, why ? message('fa-plug-circle-xmark', why) : null);
    const frame = el('iframe', { class: 'crt-preview', tabindex: '-1', 'aria-hidden': 'true', scrolling: 'no' });
    ed.frame = frame;
    ed.frameLoaded = false;
    frame.addEventListener('load', () => {
      if (ed.frame !== frame || !ed.alive) return;
      ed.frameLoaded = true;
      sendDraft();
    });
    frame.src = live;
    setChildren(ed.surface, ed.frame, ed.overlay);
  }
  const message = (ic, text) => el('div', { class: 'crt-message' }, el('i', { class: `fa-solid ${ic}` }), ` ${text}`);
  return { readRows, scheduleDraft, placeSurface, buildFrame };
}
