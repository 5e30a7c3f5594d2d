// A labelled switch of the settings page.
import { el } from '../../runtime/dom.js';

export function toggle(id, label, ariaLabel, checked, disabled, onChange, hint) {
  const input = el('input', { type: 'checkbox', id, 'aria-label': ariaLabel });
  input.checked = !!checked;
  input.disabled = !!disabled;
  input.addEventListener('change', () => onChange(input.checked, input));
  const node = el(
    'div',
    { class: 'setting-row' },
    el(
      'div',
      { class: 'setting-text' },
      el('label', { for: id }, label),
      hint ? el('p', { class: 'hint' }, hint) : null,
    ),
    el('label', { class: 'toggle' }, input, el('span', { class: 'toggle-slider' })),
  );
  return { el: node, input };
}
