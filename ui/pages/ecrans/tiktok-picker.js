// The TikTok animation picker: a search over the gift animations' list, tiles of the matching
// gifts, and a preview pane that plays a chosen gift's animation (without sound) in a frame of
// the overlay server. Gift names come from the platform: they only ever go in as text.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { errorToast } from '../../runtime/toast.js';
import { fold } from '../../runtime/fold.js';
import { modal } from '../../runtime/dialog.js';
import { giftPicture } from '../../components/gift-picker.js';
import { giftFxPreview } from '../../runtime/commands.gen.js';
import { coinsText, isFxPreviewPath, pickerGifts } from '../../components/screens/screens-rules.js';

const PREVIEW_HINT = '▶ pour voir une animation ici (sans son).';

// Resolves with the chosen gift, or null when the dialog is closed. `base`: the overlay server's
// address for the preview frame (no play button without it).
export function pickTikTokAnimation(gifts, base) {
  const search = el('input', {
    type: 'search',
    class: 'form-control',
    placeholder: 'Rechercher une animation…',
    'aria-label': 'Rechercher une animation',
  });
  const grid = el('div', { class: 'sc-fx-grid' });
  const pane = el('div', { class: 'sc-fx-preview' }, el('p', { class: 'hint' }, PREVIEW_HINT));
  const root = base ? String(base).replace(/\/+$/, '') : '';
  let close = () => {};

  const play = async (gift, button) => {
    button.disabled = true;
    const spinner = icon('fa-spinner fa-spin');
    button.replaceChildren(spinner);
    try {
      const answer = await giftFxPreview({ effectId: gift.effect_id });
      const path = answer && answer.path;
      if (isFxPreviewPath(path)) {
        setChildren(
          pane,
          el('iframe', {
            class: 'sc-fx-frame',
            src: `${root}${path}`,
            allow: 'autoplay',
            title: `Animation ${gift.name}`,
          }),
        );
      } else {
        setChildren(pane, el('p', { class: 'hint' }, PREVIEW_HINT));
      }
    } catch (error) {
      errorToast(error);
    } finally {
      button.replaceChildren(icon('fa-play'));
      button.disabled = false;
    }
  };

  const tile = (gift) => {
    const playButton = el(
      'button',
      {
        type: 'button',
        class: 'btn btn-secondary btn-sm',
        title: "Voir l'animation (sans son)",
        'aria-label': `Voir l'animation de ${gift.name} (sans son)`,
        disabled: !root,
      },
      icon('fa-play'),
    );
    playButton.addEventListener('click', () => play(gift, playButton));
    return el(
      'div',
      { class: 'sc-fx-tile' },
      giftPicture(gift),
      el('span', { class: 'sc-fx-name' }, String(gift.name ?? '')),
      el('span', { class: 'hint' }, coinsText(gift.diamonds)),
      el(
        'div',
        { class: 'form-row' },
        playButton,
        el('button', { type: 'button', class: 'btn btn-primary btn-sm', onclick: () => close(gift) }, 'Choisir'),
      ),
    );
  };

  const draw = () => setChildren(grid, pickerGifts(gifts, search.value, fold).map(tile));
  search.addEventListener('input', draw);
  draw();

  return modal({
    title: 'Ajouter une animation TikTok',
    large: true,
    body: [el('div', { class: 'sc-fx-picker' }, el('div', { class: 'sc-fx-list' }, search, grid), pane)],
    buttons: [{ label: 'Annuler', value: null }],
    onOpen: (closeDialog) => {
      close = closeDialog;
      search.focus();
    },
  });
}
