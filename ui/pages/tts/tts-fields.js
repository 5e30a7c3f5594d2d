// The speech page's fields: the switch and card header every card draws, and the voice, slider and
// number fields that change the page's copy of the settings.
import { el, icon, onEnter } from '../../runtime/dom.js';
import { createVoiceField } from './voice-picker.js';
import { readNumber } from './tts-rules.js';

export function toggle(checked, onchange, label) {
  const input = el('input', { type: 'checkbox', 'aria-label': label });
  input.checked = !!checked;
  input.addEventListener('change', () => onchange(input.checked));
  return { node: el('label', { class: 'toggle' }, input, el('span', { class: 'toggle-slider' })), input };
}

export function cardHeader(iconName, title, ...extra) {
  return el('div', { class: 'card-header' }, el('h3', null, icon(iconName), ' ', title), ...extra);
}

// Answers the fields' builders.
export function ttsFields(tp) {
  function voiceField(title, get, set, allowDefault) {
    const field = createVoiceField({
      title,
      allowDefault,
      defaultVoice: () => tp.config.default_voice,
      onPick: (id) => tp.change((c) => set(c, id), true),
    });
    field.set(get(tp.config));
    tp.fields.push(field);
    return field.node;
  }

  function slider(label, key, min, max, step, text) {
    const value = el('span', { class: 'tts-slider-value' }, text(tp.config[key]));
    const input = el('input', { type: 'range', min, max, step, class: 'tts-slider', 'aria-label': label });
    input.value = String(tp.config[key]);
    input.addEventListener('input', () => (value.textContent = text(Number(input.value))));
    input.addEventListener('change', () => tp.change((c) => (c[key] = Number(input.value))));
    return el(
      'div',
      { class: 'form-group tts-slider-row' },
      el('label', null, label),
      el('div', { class: 'form-row' }, input, value),
    );
  }
  // A number field: a decimal comma accepted, an empty or invalid entry keeps the stored value.
  function numberField(key, get, set, min, max, step, className) {
    const input = el('input', {
      type: 'text',
      inputmode: 'decimal',
      class: `form-control ${className}`,
      'data-key': key,
      'data-min': min,
      'data-max': max,
      'data-step': step,
    });
    input.value = String(get(tp.config));
    const commit = () => {
      const next = readNumber(input.value, get(tp.config), min, max);
      input.value = String(next);
      if (next !== get(tp.config)) tp.change((c) => set(c, next));
    };
    input.addEventListener('change', commit);
    onEnter(input, commit);
    return input;
  }
  return { voiceField, slider, numberField };
}
