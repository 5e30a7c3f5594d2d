// The live preview of the instance editor: the instance's own page in its editable preview mode,
// fitted or zoomed and panned in its box, fed by pushes of the unsaved look (one in flight at a
// time, at most one every 60 ms, the newest value winning), watched by the reload watchdog, and
// sent silent samples for the kinds that show something only when an event comes. A push asked
// by a change waits for the frame that draws the change (the letter typed, the slider moved):
// the preview follows, at most once a frame, after it.
import { el, icon } from '../../../runtime/dom.js';
import { errorToast } from '../../../runtime/toast.js';
import { overlaysPreviewLook, overlaysSimulate } from '../../../runtime/commands.gen.js';
import { fitBox, previewUrl } from '../overlay-rules.js';
import { blankFrame, makeFrame, resizeFrame, watchSize } from '../frames.js';
import { axisOffset, createWatchdog, previewMessage, wheelZoom, zoomAbout, zoomStep } from './edit-math.js';

export const PUSH_GAP_MS = 60;
export const SAMPLE_GAP_MS = 2500;
// A window that draws no frame (minimised, hidden) still pushes after this long.
export const AFTER_FRAME_MS = 100;
const SAMPLE_KINDS = ['alerts', 'score', 'tap_card', 'id_card', 'media'];

// The origin of an address, or '' when it does not parse.
function originOf(url) {
  try {
    return new URL(url).origin;
  } catch {
    return '';
  }
}

// Runs `fn` once the page's next frame is drawn (a task after it), or after AFTER_FRAME_MS when no
// frame comes; answers a function that cancels it.
function afterFrame(fn) {
  let done = false;
  const run = () => {
    if (done) return;
    done = true;
    cancelAnimationFrame(frameAsk);
    clearTimeout(late);
    fn();
  };
  const frameAsk = requestAnimationFrame(() => setTimeout(run, 0));
  const late = setTimeout(run, AFTER_FRAME_MS);
  return () => {
    done = true;
    cancelAnimationFrame(frameAsk);
    clearTimeout(late);
  };
}

// createLookPreview({instance, baseUrl, look, size}): `look()` gives {design, style, settings,
// focus}, `size()` the page's recommended size.
export function createLookPreview({ instance, baseUrl, look, size }) {
  const kind = instance.kind;
  const origin = originOf(baseUrl);
  let frame = null;
  let started = false;
  let closed = false;
  let view = null; // null: fitted; else {z, ox, oy}
  let placement = { x: 0, y: 0, scale: 0 };
  let editing = () => false;
  let lastTest = -Infinity;
  let sampleTimer = null;
  let pushedAnim = null;
  let space = false;
  let pan = null;
  const fitListeners = [];
  const messageListeners = { ready: [], shown: [], boxes: [] };

  const frameBox = el('div', { class: 'ovl-frame-box' });
  const zoomLabel = el('span', { class: 'ovl-zoom-label', 'aria-live': 'polite' });
  // `repeats`: a step of the zoom, which repeats while its key is held (see held-keys.js).
  const zb = (text, title, run, repeats = false) => {
    const b = el(
      'button',
      { type: 'button', class: 'btn btn-ghost btn-sm', title, 'aria-label': title, 'data-repeats': repeats },
      text,
    );
    b.addEventListener('click', run);
    return b;
  };
  const zoomBar = el(
    'div',
    { class: 'ovl-zoom', role: 'toolbar', 'aria-label': "Zoom de l'aperçu" },
    zb('−', "Dézoomer (molette sur l'aperçu)", () => stepZoom(-1), true),
    zoomLabel,
    zb('+', "Zoomer (molette sur l'aperçu)", () => stepZoom(1), true),
    zb('Ajuster', "Toute la page dans l'aperçu", () => setView(null)),
    zb('100 %', 'Taille réelle (100 %)', () => zoomTo(1)),
    el(
      'span',
      { class: 'hint ovl-zoom-hint' },
      "Molette sur l'aperçu : zoom · Espace ou clic du milieu + glisser : déplacer",
    ),
  );
  const testButton = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm ovl-test' },
    icon('fa-play'),
    ' Tester',
  );
  const bottomBar = el(
    'div',
    { class: 'ovl-bottom' },
    testButton,
    el(
      'p',
      { class: 'hint' },
      baseUrl
        ? "Aperçu en direct : chaque changement s'y voit tout de suite (exemples quand il n'y a rien à montrer). OBS le reçoit à l'enregistrement, par le même lien."
        : "Serveur d'overlay arrêté : pas d'aperçu.",
    ),
  );
  const column = el('div', { class: 'ovl-column' }, frameBox, zoomBar, bottomBar);

  // ----- placement --------------------------------------------------------------------------

  function place() {
    const s = size();
    const bw = frameBox.clientWidth;
    const bh = frameBox.clientHeight;
    let next;
    if (!view) {
      next = fitBox(s.w, s.h, bw, bh);
    } else {
      next = { scale: view.z, x: axisOffset(view.ox, s.w * view.z, bw), y: axisOffset(view.oy, s.h * view.z, bh) };
      view.ox = next.x;
      view.oy = next.y;
    }
    zoomLabel.textContent = `${Math.round(next.scale * 100)} %${view ? '' : ' (ajusté)'}`;
    if (frame) {
      resizeFrame(frame, s.w, s.h);
      frame.style.transformOrigin = '0 0';
      frame.style.transform = `translate(${next.x}px, ${next.y}px) scale(${next.scale})`;
    }
    const moved = next.x !== placement.x || next.y !== placement.y || next.scale !== placement.scale;
    placement = next;
    if (moved) for (const fn of fitListeners) fn(placement);
  }

  function setView(next) {
    view = next;
    place();
  }

  function zoomTo(z, point = { x: frameBox.clientWidth / 2, y: frameBox.clientHeight / 2 }) {
    const from = placement;
    if (!(from.scale > 0)) return;
    setView({ z, ox: zoomAbout(point.x, from.x, from.scale, z), oy: zoomAbout(point.y, from.y, from.scale, z) });
  }

  function stepZoom(dir) {
    if (!(placement.scale > 0)) return;
    zoomTo(zoomStep(placement.scale, dir));
  }

  frameBox.addEventListener(
    'wheel',
    (e) => {
      e.preventDefault();
      if (!(placement.scale > 0)) return;
      const s = size();
      const fit = fitBox(s.w, s.h, frameBox.clientWidth, frameBox.clientHeight);
      const next = wheelZoom(placement.scale, e.deltaY, fit.scale);
      const r = frameBox.getBoundingClientRect();
      if (next === 'fit') setView(null);
      else zoomTo(next, { x: e.clientX - r.left, y: e.clientY - r.top });
    },
    { passive: false },
  );

  // Panning while zoomed: the middle button, or the left one while Space is held.
  const takesSpace = (t) =>
    !t || !(t.closest && t.closest('input, textarea, select, button, [contenteditable="true"]'));
  const onKey = (e) => {
    if (e.code !== 'Space' && e.key !== ' ') return;
    if (e.type === 'keydown' && takesSpace(e.target) && column.isConnected) {
      space = true;
      if (frameBox.matches(':hover')) e.preventDefault();
    } else if (e.type === 'keyup') space = false;
  };
  window.addEventListener('keydown', onKey);
  window.addEventListener('keyup', onKey);
  frameBox.addEventListener(
    'pointerdown',
    (e) => {
      if (!view || !(e.button === 1 || (e.button === 0 && space))) return;
      e.preventDefault();
      e.stopPropagation();
      pan = { x: e.clientX, y: e.clientY, ox: view.ox, oy: view.oy, id: e.pointerId };
      frameBox.setPointerCapture(e.pointerId);
    },
    true,
  );
  frameBox.addEventListener('pointermove', (e) => {
    if (!pan || e.pointerId !== pan.id) return;
    setView({ z: view.z, ox: pan.ox + e.clientX - pan.x, oy: pan.oy + e.clientY - pan.y });
  });
  const endPan = (e) => {
    if (pan && e.pointerId === pan.id) pan = null;
  };
  frameBox.addEventListener('pointerup', endPan);
  frameBox.addEventListener('lostpointercapture', endPan);
  frameBox.addEventListener('auxclick', (e) => e.button === 1 && e.preventDefault());
  frameBox.addEventListener('mousedown', (e) => e.button === 1 && e.preventDefault());
  const stopSize = watchSize(frameBox, place);

  // ----- the frame and its messages ---------------------------------------------------------

  const watchdog = createWatchdog({
    reload: () => makeFrameNow(),
    timer: { set: (fn, ms) => setTimeout(fn, ms), clear: (h) => clearTimeout(h) },
  });

  function makeFrameNow() {
    const old = frame;
    const s = size();
    frame = makeFrame({
      title: 'Aperçu en direct',
      src: previewUrl(baseUrl, instance.id, 'edit'),
      w: s.w,
      h: s.h,
      cls: 'ovl-frame',
    });
    frameBox.insertBefore(frame, frameBox.firstChild);
    if (old) {
      blankFrame(old);
      old.remove();
    }
    place();
  }

  function onMessage(e) {
    if (!frame || e.source !== frame.contentWindow || e.origin !== origin) return;
    const m = previewMessage(e.data, kind);
    if (!m) return;
    if (m.type === 'ready') watchdog.ready();
    if (m.type === 'shown') watchdog.shown(m.design);
    for (const fn of messageListeners[m.type]) fn(m);
  }

  // ----- pushes and samples -----------------------------------------------------------------

  let pending = null;
  let inFlight = false;
  let lastSendAt = -Infinity;
  let pushTimer = null;

  function pump() {
    if (closed || inFlight || !pending || pushTimer !== null) return;
    const wait = lastSendAt + PUSH_GAP_MS - performance.now();
    if (wait > 0) {
      pushTimer = setTimeout(() => {
        pushTimer = null;
        pump();
      }, wait);
      return;
    }
    const value = pending;
    pending = null;
    inFlight = true;
    lastSendAt = performance.now();
    overlaysPreviewLook({
      id: instance.id,
      design: value.design,
      style: value.style,
      settings: value.settings ?? null,
      focus: value.focus ?? null,
    })
      .catch((e) => {
        if (!closed) errorToast(e);
      })
      .finally(() => {
        inFlight = false;
        pump();
      });
  }

  function scheduleSample() {
    clearTimeout(sampleTimer);
    const wait = Math.max(0, lastTest + SAMPLE_GAP_MS - performance.now());
    sampleTimer = setTimeout(() => {
      sampleTimer = null;
      if (closed) return;
      lastTest = performance.now();
      overlaysSimulate({ id: instance.id, kind: null, silent: true }).catch((e) => !closed && errorToast(e));
    }, wait);
  }

  // Pushes the current look once the frame that draws the change asking for it is drawn: the
  // changes of one frame are one push, of the look as it is then; `applied`: a saved style or a
  // template was applied.
  let asked = null; // {applied} waiting for the frame
  let cancelAsked = null;
  function push({ applied = false } = {}) {
    if (closed) return;
    if (asked) {
      asked.applied = asked.applied || applied;
      return;
    }
    asked = { applied };
    cancelAsked = afterFrame(() => {
      const wanted = asked;
      asked = null;
      cancelAsked = null;
      pushNow(wanted);
    });
  }

  function pushNow({ applied }) {
    if (closed) return;
    const value = look();
    pending = value;
    pump();
    place();
    const anim = JSON.stringify([value.style.anim_in, value.style.anim_out, value.style.anim_speed]);
    const animChanged = pushedAnim !== null && anim !== pushedAnim;
    pushedAnim = anim;
    if (!frame) return;
    watchdog.expect(value.design);
    if (kind !== 'jar' && !editing() && (animChanged || applied || SAMPLE_KINDS.includes(kind))) scheduleSample();
  }

  testButton.addEventListener('click', () => {
    lastTest = performance.now();
    overlaysSimulate({ id: instance.id, kind: null, silent: false }).catch(errorToast);
  });

  return {
    el: column,
    frameBox,
    bottomBar,
    get frame() {
      return frame;
    },
    fit: () => placement,
    onFit: (fn) => fitListeners.push(fn),
    on: (type, fn) => messageListeners[type].push(fn),
    editing: (fn) => {
      editing = fn;
    },
    // Starts the preview; `pushNow` pushes the current look at once.
    start(pushNow) {
      if (started || closed) return;
      started = true;
      place();
      if (baseUrl) {
        window.addEventListener('message', onMessage);
        makeFrameNow();
        watchdog.frameMade();
      }
      if (pushNow) push();
      else pushedAnim = JSON.stringify([look().style.anim_in, look().style.anim_out, look().style.anim_speed]);
    },
    push,
    refit: place,
    sample: () => frame && kind !== 'jar' && scheduleSample(),
    post(message) {
      if (frame && frame.contentWindow && origin) frame.contentWindow.postMessage(message, origin);
    },
    close() {
      if (closed) return;
      closed = true;
      if (cancelAsked) cancelAsked();
      clearTimeout(pushTimer);
      clearTimeout(sampleTimer);
      watchdog.stop();
      stopSize();
      window.removeEventListener('message', onMessage);
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('keyup', onKey);
      if (frame) {
        blankFrame(frame);
        frame.remove();
        frame = null;
      }
      overlaysPreviewLook({ id: instance.id, design: null }).catch(() => {});
    },
  };
}
