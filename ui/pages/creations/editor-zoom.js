// The canvas editor's zoom and panning: the fitted layout, or the page at a zoom in a viewport
// that scrolls; the wheel (the zoom, or the background picture of the case being moved), the pan
// with the middle button or Space held, and the boxes drawn again when the surface changes size.
import { pageSize } from '../../../overlay-pages/shared/creation-model.js';
import { ZOOM_CHOICES, zoomedBackground, wheelPixels, wheelZoom } from './editor-rules.js';
import { store } from './editor-state.js';
import { markBusy } from '../../runtime/focus.js';

// Listens to the viewport; answers the zoom's operations.
export function editorZoom(ed) {
  // The scale of the page in the viewport less 28 pixels each way.
  function fittedZoom() {
    const { w: W, h: H } = pageSize(ed.format());
    const width = (ed.viewport.clientWidth || W) - 28;
    const height = ed.format() === 'portrait' ? window.innerHeight * 0.7 : Infinity;
    return Math.max(0.01, Math.min(width / W, height / H));
  }
  // Lays the surface out for the zoom: the fitted layout, or the page at `zoom` in a viewport
  // that scrolls.
  function layoutZoom() {
    const { w: W, h: H } = pageSize(ed.format());
    const zoomed = ed.zoom !== 'fit';
    ed.viewport.classList.toggle('crt-zoomed', zoomed);
    ed.overlay.classList.toggle('can-pan', zoomed && ed.spaceHeld);
    if (zoomed) {
      ed.viewport.style.setProperty('height', `${Math.round(fittedZoom() * H) + 28}px`);
      ed.surface.style.setProperty('width', `${Math.round(W * ed.zoom)}px`);
      ed.surface.style.setProperty('height', `${Math.round(H * ed.zoom)}px`);
    } else {
      for (const p of ['width', 'height']) ed.surface.style.removeProperty(p);
      ed.viewport.style.removeProperty('height');
    }
    const known = ZOOM_CHOICES.includes(ed.zoom);
    ed.zoomOther.hidden = known;
    ed.zoomOther.textContent = known ? '' : `${Math.round(ed.zoom * 100)} %`;
    ed.zoomSelect.value = known ? String(ed.zoom) : 'other';
    // At 400 % « Zoomer » keeps the keyboard, marked unusable.
    markBusy(ed.zoomIn, ed.zoom === 4);
  }
  // A new zoom, stored for this creation and for all; the page point under `anchor` (a screen
  // point, else the viewport's centre) stays in place.
  function setZoom(value, anchor) {
    const r = ed.viewport.getBoundingClientRect();
    const at = anchor || { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    const before = ed.surface.getBoundingClientRect();
    const { w: W } = pageSize(ed.format());
    const old = before.width / W || 1;
    const page = { x: (at.x - before.left) / old, y: (at.y - before.top) / old };
    ed.dragSize = null;
    ed.zoom = value;
    store('zoom', String(ed.zoom));
    store(`zoom:${ed.key}`, String(ed.zoom));
    layoutZoom();
    if (ed.zoom !== 'fit') {
      const after = ed.surface.getBoundingClientRect();
      ed.viewport.scrollLeft += after.left + page.x * ed.zoom - at.x;
      ed.viewport.scrollTop += after.top + page.y * ed.zoom - at.y;
    }
    ed.drawBoxes();
  }
  ed.viewport.addEventListener(
    'wheel',
    (ev) => {
      if (!ed.working) return;
      ev.preventDefault();
      // Over the case whose picture is being moved, the wheel zooms the picture.
      const moving = ed.bgMoveId && ed.working.elements.find((x) => x.id === ed.bgMoveId);
      const p = moving ? ed.toPage(ev) : null;
      if (p && p.x >= moving.x && p.x <= moving.x + moving.w && p.y >= moving.y && p.y <= moving.y + moving.h) {
        const after = zoomedBackground(moving, ev.deltaY < 0 ? 1 : -1);
        ed.change(
          { ...ed.working, elements: ed.working.elements.map((x) => (x.id === after.id ? after : x)) },
          'bg-zoom',
        );
        return;
      }
      setZoom(wheelZoom(ed.zoom, wheelPixels(ev.deltaY, ev.deltaMode), fittedZoom()), { x: ev.clientX, y: ev.clientY });
    },
    { passive: false },
  );
  const startPan = (ev) => {
    ed.pan = { x: ev.clientX, y: ev.clientY, left: ed.viewport.scrollLeft, top: ed.viewport.scrollTop };
    ed.viewport.setPointerCapture(ev.pointerId);
    ev.preventDefault();
  };
  ed.viewport.addEventListener('pointerdown', (ev) => {
    if (ed.zoom !== 'fit' && ev.button === 1) startPan(ev);
  });
  ed.viewport.addEventListener('pointermove', (ev) => {
    if (!ed.pan) return;
    if (!ev.buttons) {
      ed.pan = null;
      return;
    }
    ed.viewport.scrollLeft = ed.pan.left - (ev.clientX - ed.pan.x);
    ed.viewport.scrollTop = ed.pan.top - (ev.clientY - ed.pan.y);
  });
  ed.viewport.addEventListener('pointerup', () => (ed.pan = null));
  const sized = new ResizeObserver(() => {
    ed.dragSize = null;
    ed.drawBoxes();
  });
  ed.viewport.addEventListener('scroll', () => ed.drawRulers(), { passive: true });
  sized.observe(ed.surface);
  ed.stops.push(() => sized.disconnect());
  return { fittedZoom, layoutZoom, setZoom, startPan };
}
