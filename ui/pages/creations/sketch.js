// The miniature sketch of a page model or WIN theme: one positioned block per element, in percent
// of the page. Colours come from the shared model and are set only when they are "#rrggbb";
// texts go in as text and fonts through the style object as one quoted family. Text sizes follow
// the sketch's width (a resize observer: the application's engine has no container units).
import { el } from '../../runtime/dom.js';
import { fontFamilyValue, isColour, pageSize } from '../../../overlay-pages/shared/creation-model.js';

const pct = (v, of) => `${Math.round((v / of) * 10000) / 100}%`;

function rgba(hex, alpha) {
  const n = parseInt(hex.slice(1), 16);
  return `rgba(${(n >> 16) & 255}, ${(n >> 8) & 255}, ${n & 255}, ${alpha})`;
}

// The sketch of `elements` for `format`; `stops` receives its observer's stop function.
export function sketch(elements, format, stops) {
  const { w: W, h: H } = pageSize(format);
  const box = el('span', { class: `crt-model-sketch crt-sketch-${format === 'portrait' ? 'portrait' : 'paysage'}` });
  const texts = [];
  for (const e of Array.isArray(elements) ? elements : []) {
    const type = (e.kind && e.kind.type) || 'shape';
    const style = e.style || {};
    const block = el('span', { class: `crt-sk crt-sk-${type}` });
    block.style.left = pct(e.x, W);
    block.style.top = pct(e.y, H);
    block.style.width = pct(e.w, W);
    block.style.height = pct(e.h, H);
    if (type === 'case') {
      if (isColour(style.fill))
        block.style.setProperty('background-color', rgba(style.fill, Math.max(Number(style.fill_alpha) || 0, 8) / 100));
      if (isColour(style.border)) block.style.setProperty('border-color', style.border);
      block.style.borderRadius = `${Math.min(12, (Number(style.radius) || 0) / 4)}px`;
    } else if (type === 'text') {
      block.textContent = typeof e.kind.text === 'string' ? e.kind.text : '';
      if (isColour(style.color)) block.style.setProperty('color', style.color);
      block.style.setProperty('font-family', fontFamilyValue(style.font));
      texts.push({ block, size: Number(style.font_size) || 48 });
    } else if (type === 'grid') {
      for (let i = 0; i < 12; i++) block.appendChild(el('span', { class: 'crt-sk-cell' }));
    } else if (type === 'gift') {
      block.appendChild(el('span', { class: 'crt-sk-gift' }));
    } else if (isColour(style.border)) {
      block.style.setProperty('background-color', style.border);
    }
    box.appendChild(block);
  }
  if (texts.length) {
    const fit = () => {
      for (const t of texts) t.block.style.fontSize = `${(t.size / W) * box.clientWidth}px`;
    };
    const sized = new ResizeObserver(fit);
    sized.observe(box);
    stops.push(() => sized.disconnect());
  }
  return box;
}
