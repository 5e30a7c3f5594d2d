// Rows of the kinds' settings forms, built from the shared controls, and the reading helper that
// stops at the first failing check.
import { el, icon, isInlineImage } from '../../../runtime/dom.js';
import { setAttrs } from '../../../runtime/drawing.js';
import {
  checkboxField,
  colourField,
  formGroup,
  numberField,
  segmented,
  selectField,
  showOptions,
  textField,
} from '../../overlay-form/controls.js';
import { spaced } from '../../overlay-form/checks.js';
import { giftName, giftPrice, orderGifts } from '../../gift-rules.js';

export function intRow(label, value, min, max, hint) {
  const input = numberField(value, min, max);
  return { el: formGroup(label, input, hint), input };
}

export function textRow(label, value, max, placeholder, hint) {
  const input = textField(value, max, placeholder);
  return { el: formGroup(label, input, hint), input };
}

// A text field for seconds with decimals, shown with a decimal comma.
export function secondsInput(value, label) {
  const input = el('input', {
    type: 'text',
    class: 'form-control ovk-seconds',
    inputmode: 'decimal',
    spellcheck: 'false',
    'aria-label': label,
  });
  input.value = value;
  input.addEventListener('input', () => input.removeAttribute('aria-invalid'));
  return input;
}

export function checkRow(label, checked) {
  const c = checkboxField(label, checked);
  return { el: c.el, input: c.input };
}

export function segRow(label, options, value, onChange, hint) {
  const s = segmented(options, value, onChange, label);
  return { el: formGroup(label, s.el, hint), get: s.get, set: s.set, seg: s };
}

export function selectRow(label, options, value, hint) {
  const input = selectField(options, value);
  return { el: formGroup(label, input, hint), input };
}

export function colourRow(label, value, fallback = '#ffffff', hint) {
  const input = colourField(value, fallback, { 'aria-label': label });
  return { el: formGroup(label, input, hint), input };
}

// Shows `node` while `on`.
export function showWhen(node, on) {
  node.hidden = !on;
}

// A failed check stops a read: `need(result)` gives the value of a successful check and throws
// the failed one, which `reading` turns into the read's answer.
export function need(result) {
  if (!result.ok) throw result;
  return result.value;
}

export function reading(read) {
  try {
    return { ok: true, settings: read() };
  } catch (e) {
    if (e && e.ok === false) return e;
    throw e;
  }
}

// The stored value of `key` when it is an integer, else `d`.
export function storedInt(settings, key, d) {
  return Number.isInteger(settings[key]) ? settings[key] : d;
}

// A gift's picture made once and written in place: its image, or a gift icon while the gift or
// its image is unknown. A press on it clicks even when the gifts come before the release.
export function giftPictureSlot() {
  const image = el('img', { alt: '', decoding: 'async', hidden: true });
  const none = icon('fa-gift');
  return {
    el: el('span', { class: 'gift-pic' }, image, none),
    set(gift) {
      const src = gift && isInlineImage(gift.image) ? gift.image : null;
      setAttrs(image, { src, hidden: !src });
      none.hidden = !!src;
    },
  };
}

// The options of a gift select: none, a stored gift the list lacks, then the gifts by price and
// French name; each option is made once per gift, so that the gifts coming while the select is
// used leave it as it is.
export function fillGiftSelect(select, gifts, storedId, storedName = '') {
  const options = [{ value: '', label: '— Choisir un cadeau —' }];
  const list = orderGifts(gifts || []);
  const stored = storedId !== null && storedId !== undefined;
  if (stored && !list.some((g) => g.id === storedId))
    options.push({ value: String(storedId), label: storedName || `Cadeau n° ${storedId}` });
  for (const g of list) {
    const price = giftPrice(g);
    options.push({
      value: String(g.id),
      label: `${giftName(g) || `Cadeau n° ${g.id}`} (${spaced(price)} pièce${price > 1 ? 's' : ''})`,
    });
  }
  showOptions(select, options, stored ? String(storedId) : '');
}
