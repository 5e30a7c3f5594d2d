// The ZEZA Fest page's small builders: an overlay's scaled preview, a row of segment buttons and a
// check box.
import { el, icon } from '../../runtime/dom.js';
import { changed, place, setAttrs, setText } from '../../runtime/drawing.js';
import { heldShort, serverState } from '../../runtime/overlay-server.js';
import { previewScale } from './fest-rules.js';

const UNAVAILABLE = 'Aperçu indisponible (serveur des overlays arrêté)';

// Why a preview has no page, as the server's status says it; nothing before the status came.
function offText(status) {
  const state = serverState(status);
  if (state === 'held') return `Aperçu indisponible : ${heldShort(status)}`;
  return state === 'stopped' ? UNAVAILABLE : '';
}

// The overlay page at 640 × 400, scaled into its box, made once: `show(address, title, status)`
// makes the frame again only when the address changes (a frame made again loads its page again);
// without an address the box says why, from the server's `status`.
export function previewPart() {
  const box = el('div', { class: 'lf-preview' });
  const offIcon = icon('fa-plug-circle-xmark');
  const offWords = el('span');
  const off = el('div', { class: 'lf-no-preview' }, offIcon, offWords);
  let frame = null;
  const fit = () => {
    if (!frame) return;
    const scale = previewScale(box.clientWidth, box.clientHeight);
    frame.style.transform = `translate(-50%, -50%) scale(${scale})`;
  };
  if (typeof ResizeObserver === 'function') new ResizeObserver(fit).observe(box);
  function show(address, title, status) {
    const why = offText(status);
    setText(offWords, why);
    offIcon.hidden = !why;
    if (changed(box, 'address', address || '')) {
      frame = address
        ? el('iframe', { src: address, title, tabindex: '-1', 'aria-hidden': 'true', class: 'lf-frame' })
        : null;
      place(box, frame || off);
      if (frame) requestAnimationFrame(fit);
    } else if (frame) setAttrs(frame, { title });
  }
  return { node: box, show };
}

export function segments(label, options, current, pick) {
  return el(
    'div',
    { class: 'lf-field', role: 'group', 'aria-label': label },
    el('span', { class: 'lf-field-label' }, label),
    el(
      'div',
      { class: 'lf-segments' },
      options.map(([value, text]) =>
        el(
          'button',
          {
            type: 'button',
            class: 'lf-segment',
            'data-value': value,
            'aria-pressed': String(value === current),
            onclick: (e) => {
              e.currentTarget.parentNode
                .querySelectorAll('.lf-segment')
                .forEach((b) => b.setAttribute('aria-pressed', String(b === e.currentTarget)));
              pick(value);
            },
          },
          text,
        ),
      ),
    ),
  );
}

export function box(label, checked, pick) {
  const input = el('input', { type: 'checkbox', checked: checked ? '' : null });
  input.addEventListener('change', () => pick(input.checked));
  return el('label', { class: 'lf-check' }, input, ` ${label}`);
}
