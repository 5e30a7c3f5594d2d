// The speech page's fields: the switch and card header every card draws, and the voice, slider and
// number fields that change the page's copy of the settings.
import { el, icon, onEnter } from '../../runtime/dom.js';
import { createVoiceField } from './voice-picker.js';
import { readNumber } from './tts-rules.js';
import { setText, settle, showChecked, showValue } from '../../runtime/drawing.js';

export function toggle(checked, onchange, label) {
  const input = el('input', { type: 'checkbox', 'aria-label': label });
  showChecked(input, checked);
  input.addEventListener('change', () => onchange(input.checked));
  return { node: el('label', { class: 'toggle' }, input, el('span', { class: 'toggle-slider' })), input };
}

export function cardHeader(iconName, title, ...extra) {
  return el('div', { class: 'card-header' }, el('h3', null, icon(iconName), ' ', title), ...extra);
}

// Answers the fields' builders. Each field is made once with the cards and returns `update()`,
// which shows the page's copy in it (a field typed in keeps what is typed until it is left).
export function ttsFields(tp) {
  function voiceField(title, get, set, allowDefault) {
    const field = createVoiceField({
      title,
      allowDefault,
      defaultVoice: () => tp.config.default_voice,
      onPick: (id) => tp.change((c) => set(c, id), true),
    });
    tp.fields.push(field);
    let shownVoice;
    const update = () => {
      const voice = get(tp.config) ?? null;
      const byDefault = allowDefault && voice === null ? tp.config.default_voice : null;
      if (shownVoice !== undefined && shownVoice[0] === voice && shownVoice[1] === byDefault) return;
      shownVoice = [voice, byDefault];
      field.set(voice);
    };
    update();
    return { node: field.node, update };
  }

  function slider(label, key, min, max, step, text) {
    const value = el('span', { class: 'tts-slider-value' });
    const input = el('input', { type: 'range', min, max, step, class: 'tts-slider', 'aria-label': label });
    input.addEventListener('input', () => setText(value, text(Number(input.value))));
    input.addEventListener('change', () => tp.change((c) => (c[key] = Number(input.value))));
    const update = () => {
      if (showValue(input, String(tp.config[key]))) setText(value, text(tp.config[key]));
    };
    update();
    const node = el(
      'div',
      { class: 'form-group tts-slider-row' },
      el('label', null, label),
      el('div', { class: 'form-row' }, input, value),
    );
    return { node, update };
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
    const commit = () => {
      const next = readNumber(input.value, get(tp.config), min, max);
      input.value = String(next);
      // What it shows now is the stored value: a save's answer may show another one again.
      settle(input);
      if (next !== get(tp.config)) tp.change((c) => set(c, next));
    };
    input.addEventListener('change', commit);
    onEnter(input, commit);
    const update = () => showValue(input, String(get(tp.config)));
    update();
    return { node: input, update };
  }
  return { voiceField, slider, numberField };
}
