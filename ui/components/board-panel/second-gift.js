// The second gift of a case: another trigger of the scene (whose own case then leaves the
// overlay) or any TikTok gift, shown in the same case.
import { el, icon } from '../../runtime/dom.js';
import { errorToast } from '../../runtime/toast.js';
import { modal } from '../../runtime/dialog.js';
import { createGiftPicker } from '../gift-picker.js';
import { getGifts } from '../../runtime/commands.gen.js';
import { secondGiftCandidates } from './board-rules.js';
import { rowPicture } from './controls.js';
import { card, saveNow } from './saving.js';

// Resolves true once a choice is stored and saved, false when cancelled.
export async function openSecondGift(p, rule) {
  const own = card(p, rule);
  const current = typeof own.gift2 === 'string' ? own.gift2 : '';
  let closeDialog = null;
  let picked = null;
  const pick = (value) => {
    picked = value;
    if (closeDialog) closeDialog(true);
  };
  const candidates = secondGiftCandidates(p.rows, p.settings.items, rule);
  const picker = createGiftPicker({
    gifts: [],
    onPick: (gift) => pick(`gift:${gift.id}`),
    emptyText: "Aucun cadeau connu pour l'instant : connecte-toi à ton live ou rafraîchis les cadeaux dans Paramètres.",
  });
  getGifts()
    .then((gifts) => {
      const list = Array.isArray(gifts) ? gifts : [];
      const chosen = current.startsWith('gift:') ? list.find((g) => String(g.id) === current.slice(5)) : null;
      if (chosen) picker.setSelected(chosen.id);
      picker.setGifts(list);
    })
    .catch((e) => errorToast(e));
  const tiles = candidates.length
    ? [
        el('h5', null, 'Déclencheurs de la scène'),
        el(
          'div',
          { class: 'bp-gift2-rows' },
          candidates.map((r) =>
            el(
              'button',
              {
                type: 'button',
                class: `bp-gift2-tile${r.rule === current ? ' selected' : ''}`,
                'aria-pressed': r.rule === current ? 'true' : 'false',
                'data-rule': r.rule,
                onclick: () => pick(r.rule),
              },
              rowPicture(r.image, () => icon('fa-bolt')),
              el('span', null, r.name),
            ),
          ),
        ),
      ]
    : [];
  await modal({
    title: '2ᵉ cadeau sur la même case',
    large: true,
    over: true,
    body: [...tiles, el('h5', null, 'Tous les cadeaux TikTok'), picker.el],
    buttons: [{ label: 'Annuler', value: null }],
    onOpen: (close) => (closeDialog = close),
  });
  if (picked === null || p.dead) return false;
  own.gift2 = picked;
  await saveNow(p);
  return true;
}
