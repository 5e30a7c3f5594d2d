// The board panel's small building blocks, which hold no state of their own.
import { el } from '../../runtime/dom.js';
import { pictureMissing, watchPicture } from '../../../overlay-pages/shared/missing-pictures.js';
import { cardText } from './board-rules.js';

export const field = (label, control) => el('label', { class: 'bp-field' }, el('span', null, label), control);

export const button = (label, onclick, attrs = {}) =>
  el('button', { type: 'button', class: 'btn btn-secondary btn-sm', onclick, ...attrs }, label);

// A row's picture (a gift's, or the row's own), else what `fallback` makes. A picture that did not
// load (a gift's the application has not cached answers "not found") gives way to the fallback,
// handed to `replaced`, and is not asked again when a picture of the same address is made.
export function rowPicture(src, fallback, replaced = () => {}) {
  if (!src || pictureMissing(src)) return fallback();
  const img = watchPicture(el('img', { class: 'bp-row-image', src, alt: '' }));
  img.addEventListener(
    'error',
    () => {
      const instead = fallback();
      img.replaceWith(instead);
      replaced(instead);
    },
    { once: true },
  );
  return img;
}

export function step(number, title, ...content) {
  return el('section', { class: 'bp-step' }, el('h4', null, `${number}. ${title}`), ...content);
}

// A card text as typed, kept to three lines and 80 characters without moving the caret.
export function keepCardText(area) {
  const kept = cardText(area.value);
  if (kept !== area.value) {
    const caret = Math.min(area.selectionStart ?? kept.length, kept.length);
    area.value = kept;
    area.setSelectionRange(caret, caret);
  }
  return kept;
}
