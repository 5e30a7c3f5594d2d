// The timer editor's own fields (timer.js): a number read with its default, and an hours /
// minutes / seconds field.
import { el } from '../../../runtime/dom.js';
import { hmsParts, hmsText, readHms } from './kind-rules.js';

export const num = (v, d) => (typeof v === 'number' && Number.isFinite(v) ? v : d);

// An hours / minutes / seconds field: {el, read() -> total or null, hms}.
export function hmsField(label, total) {
  const parts = hmsParts(total);
  const field = (value, unit, name) => {
    const input = el('input', {
      type: 'number',
      class: 'form-control ovk-hms',
      min: '0',
      step: '1',
      inputmode: 'numeric',
      'aria-label': `${label} : ${name}`,
    });
    input.value = String(value);
    return [input, el('span', { class: 'ovf-unit' }, unit)];
  };
  const [h, hu] = field(parts.h, 'h', 'heures');
  const [m, mu] = field(parts.m, 'min', 'minutes');
  const [s, su] = field(parts.s, 's', 'secondes');
  const hint = el('p', { class: 'hint ovf-hint', 'aria-live': 'polite' });
  const read = () => readHms(h.value, m.value, s.value);
  const paint = () => (hint.textContent = hmsText(read()));
  for (const i of [h, m, s]) i.addEventListener('input', paint);
  paint();
  return {
    el: el(
      'div',
      { class: 'form-group ovf-group' },
      el('label', null, label),
      el('div', { class: 'ovf-row' }, h, hu, m, mu, s, su),
      hint,
    ),
    read,
    first: h,
  };
}
