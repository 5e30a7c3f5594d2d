// The gift list of the kinds' editors, read once per instance editor and kept in its context,
// and the dialog in which the streamer chooses a gift from the gift picker.
import { el } from '../runtime/dom.js';
import { modal } from '../runtime/dialog.js';
import { getGifts } from '../runtime/commands.gen.js';
import { createGiftPicker } from './gift-picker.js';

// The gifts: the context's, else `get_gifts`, whose answer the context then keeps.
export async function contextGifts(context) {
  if (Array.isArray(context.gifts)) return context.gifts;
  const list = await getGifts();
  context.gifts = Array.isArray(list) ? list : [];
  return context.gifts;
}

// Resolves with the chosen gift, or null.
export function chooseGift({ title, hint = null, gifts, selected = null, emptyText }) {
  let close = () => {};
  let chosen = null;
  const picker = createGiftPicker({
    gifts,
    selected,
    emptyText,
    onPick: (gift) => {
      chosen = gift;
      close('ok');
    },
  });
  return modal({
    title,
    large: true,
    over: true,
    body: [hint ? el('p', { class: 'hint' }, hint) : null, picker.el],
    buttons: [{ label: 'Annuler', value: 'cancel', class: 'btn-ghost' }],
    onOpen: (c) => {
      close = c;
    },
  }).then((value) => (value === 'ok' ? chosen : null));
}
