// The TikTok animation picker: a search over the gift animations' list, tiles of the matching
// gifts, and a preview pane that plays a chosen gift's animation (without sound) in a frame of
// the overlay server. Gift names come from the platform: they only ever go in as text.
import { el, icon } from '../../runtime/dom.js';
import { keyedRows, place, setAttrs } from '../../runtime/drawing.js';
import { errorToast } from '../../runtime/toast.js';
import { fold } from '../../runtime/fold.js';
import { modal } from '../../runtime/dialog.js';
import { giftPicture } from '../../components/gift-picker.js';
import { giftFxPreview } from '../../runtime/commands.gen.js';
import { coinsText, isFxPreviewPath, pickerGifts } from '../../components/screens/screens-rules.js';
import { focusShown, isBusy, markBusy } from '../../runtime/focus.js';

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
  const hint = el('p', { class: 'hint' }, PREVIEW_HINT);
  const pane = el('div', { class: 'sc-fx-preview' }, hint);
  const root = base ? String(base).replace(/\/+$/, '') : '';
  let close = () => {};

  // Each preview asked for plays from its start in a frame of its own; the button's icon turns
  // while it is asked (the same icon, so that a press on it lands).
  const play = async (row) => {
    const gift = row.item;
    // Busy while the preview is asked, the button keeps the keyboard.
    if (isBusy(row.play)) return;
    markBusy(row.play, true);
    setAttrs(row.playIcon, { class: 'fa-solid fa-spinner fa-spin' });
    try {
      const answer = await giftFxPreview({ effectId: gift.effect_id });
      const path = answer && answer.path;
      const frame = isFxPreviewPath(path)
        ? el('iframe', {
            class: 'sc-fx-frame',
            src: `${root}${path}`,
            allow: 'autoplay',
            title: `Animation ${gift.name}`,
          })
        : null;
      place(pane, frame || hint);
    } catch (error) {
      errorToast(error);
    } finally {
      setAttrs(row.playIcon, { class: 'fa-solid fa-play' });
      markBusy(row.play, false);
    }
  };

  // A gift's tile, made once while the dialog is open (the search shows and hides them).
  const tile = (row) => {
    const gift = row.item;
    row.playIcon = icon('fa-play');
    row.play = el(
      'button',
      {
        type: 'button',
        class: 'btn btn-secondary btn-sm',
        title: "Voir l'animation (sans son)",
        'aria-label': `Voir l'animation de ${gift.name} (sans son)`,
        disabled: !root,
      },
      row.playIcon,
    );
    row.play.addEventListener('click', () => play(row));
    return el(
      'div',
      { class: 'sc-fx-tile' },
      giftPicture(gift),
      el('span', { class: 'sc-fx-name' }, String(gift.name ?? '')),
      el('span', { class: 'hint' }, coinsText(gift.diamonds)),
      el(
        'div',
        { class: 'form-row' },
        row.play,
        el('button', { type: 'button', class: 'btn btn-primary btn-sm', onclick: () => close(row.item) }, 'Choisir'),
      ),
    );
  };

  const draw = () => keyedRows(grid, pickerGifts(gifts, search.value, fold), { key: (g) => g.id, build: tile });
  search.addEventListener('input', draw);
  draw();

  return modal({
    title: 'Ajouter une animation TikTok',
    large: true,
    body: [el('div', { class: 'sc-fx-picker' }, el('div', { class: 'sc-fx-list' }, search, grid), pane)],
    buttons: [{ label: 'Annuler', value: null }],
    onOpen: (closeDialog) => {
      close = closeDialog;
      focusShown(search, { preventScroll: false });
    },
  });
}
