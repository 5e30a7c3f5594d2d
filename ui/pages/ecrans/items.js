// A media's card on the Screens page (its head, warnings and controls), its menu, and its move
// to another screen. A card is made once per media (and kind: the controls differ) and written in
// place at each drawing; its listeners act on the media as the latest answer lists it (`row.item`).
import { el, icon } from '../../runtime/dom.js';
import { setAttrs, setText, showChecked } from '../../runtime/drawing.js';
import { modal, textPrompt } from '../../runtime/dialog.js';
import { registerMenuProvider, SEPARATOR } from '../../runtime/menu.js';
import { screensDeleteItem, screensMoveItem } from '../../runtime/commands.gen.js';
import { KIND_ICONS, doubleAnimationText, sizeText } from '../../components/screens/screens-rules.js';
import { run, same, setHidden, toggle, update } from './core.js';
import { buildDisplay, buildTrigger, drawDisplay, drawTrigger } from './item-controls.js';
import { testScreen } from './screen-actions.js';
import { focusShown } from '../../runtime/focus.js';

const move = async (p, row) => {
  const item = row.item;
  const others = (p.screens || []).filter((s) => s.id !== row.screenId);
  if (!others.length) return;
  const to = await modal({
    title: `Déplacer « ${item.name} » vers…`,
    body: el('p', null, 'Ses réglages (déclencheur, taille, quantité, durée, son) le suivent.'),
    buttons: [
      { label: 'Annuler', value: null, class: 'btn-ghost' },
      ...others.map((s) => ({
        label: s.irl ? `${s.name} (par-dessus le jeu)` : s.name,
        value: s.id,
        class: s.irl ? 'btn-primary' : 'btn-secondary',
      })),
    ],
  });
  if (to) await run(p, screensMoveItem({ screen: row.screenId, item: item.id, to }));
};

// The card's menu, as the media is listed when it opens.
const itemMenu = (p, row) => {
  const item = row.item;
  return [
    {
      label: 'Modifier',
      onSelect: () => {
        focusShown(row.kind, { preventScroll: false });
        row.node.scrollIntoView({ behavior: 'smooth', block: 'nearest' });
      },
    },
    {
      label: 'Renommer',
      onSelect: async () => {
        const answer = await textPrompt('Renommer le média', 'Nom', row.item.name, 'Renommer');
        const name = typeof answer === 'string' ? answer.trim() : '';
        if (!name || name === row.item.name) return;
        await update(p, row.screenId, row.item, (copy) => {
          copy.name = name;
        });
      },
    },
    { label: 'Tester', onSelect: () => testScreen(row.screenId, row.item.id) },
    {
      label: item.enabled ? 'Désactiver' : 'Activer',
      onSelect: () =>
        update(p, row.screenId, row.item, (copy) => {
          copy.enabled = !item.enabled;
        }),
    },
    SEPARATOR,
    {
      label: 'Supprimer',
      danger: true,
      onSelect: () => run(p, screensDeleteItem({ screen: row.screenId, item: row.item.id })),
    },
  ];
};

// A media's row among those of its screen: made once per screen, media and kind.
export const itemKey = (screenId, item) => `${screenId}/${item.id}:${item.kind}`;

const subText = (item) =>
  item.kind === 'tiktok'
    ? "Animation officielle TikTok (son compris s'il y en a un)"
    : item.kind === 'sticker'
      ? "Sticker du cadeau reçu, collé au hasard sur l'écran"
      : sizeText(item.bytes, item.duration_ms);

export const buildItem = (p, row, screenId) => {
  const item = row.item;
  row.screenId = screenId;
  row.name = el('b');
  row.sub = el('span', { class: 'hint' });
  row.enabled = toggle('Activé', (on) =>
    update(p, row.screenId, row.item, (copy) => {
      copy.enabled = on;
    }),
  );
  const test = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm', title: "Montrer ce média sur l'écran (aperçu compris)" },
    icon('fa-play'),
    ' Tester',
  );
  test.addEventListener('click', () => testScreen(row.screenId, row.item.id));
  row.move = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-ghost btn-sm',
      title: 'Déplacer ce média vers un autre écran (ses réglages le suivent)',
      'aria-label': 'Déplacer',
    },
    icon('fa-right-left'),
  );
  row.move.addEventListener('click', () => move(p, row));
  const remove = el(
    'button',
    { type: 'button', class: 'btn btn-ghost btn-sm', title: 'Supprimer ce média', 'aria-label': 'Supprimer ce média' },
    icon('fa-trash'),
  );
  // One deletion at a time: a key held or pressed again on the button before the answer takes the
  // card away asks nothing more of the program (it would answer that the media is gone).
  remove.addEventListener('click', async () => {
    if (row.deleting) return;
    row.deleting = true;
    try {
      await run(p, screensDeleteItem({ screen: row.screenId, item: row.item.id }));
    } finally {
      row.deleting = false;
    }
  });
  row.doubleText = el('span');
  row.double = el(
    'p',
    { class: 'hint sc-warning', hidden: true },
    icon('fa-triangle-exclamation'),
    ' ',
    row.doubleText,
  );
  row.stickerNote =
    item.kind === 'sticker'
      ? el(
          'p',
          { class: 'hint', hidden: true },
          "Ce sticker se colle aussi par-dessus ton jeu quand « Afficher par-dessus le jeu » est allumé (onglet Affichage IRL). N'ajoute pas le lien de cet écran dans ZEZA Studio : il serait en double.",
        )
      : null;
  const card = el(
    'div',
    { class: 'sc-item', 'data-item': item.id, 'data-key': item.id },
    el(
      'div',
      { class: 'sc-item-head' },
      icon(KIND_ICONS[item.kind] || 'fa-image'),
      el('div', { class: 'sc-item-name' }, row.name, row.sub),
      el('label', { class: 'sc-check' }, row.enabled.node, ' Activé'),
      test,
      row.move,
      remove,
    ),
    row.double,
    row.stickerNote,
    buildTrigger(p, row),
    buildDisplay(p, row),
  );
  // What the streamer enters in the card may be stored otherwise (a number held in its bounds, a
  // save refused): the card's next drawing writes it whole, even if the media looks the same.
  const entered = () => (row.dirty = true);
  card.addEventListener('input', entered);
  card.addEventListener('change', entered);
  registerMenuProvider(card, () => itemMenu(p, row));
  return card;
};

// Writes the media into its card. A card whose media, and what it reads besides (`context`: the
// screen, the gifts' names and animations), are as last drawn, and in which nothing was entered
// since, is left as it is: a pushed change of one media costs that media's card only.
export const drawItem = (p, row, item, context) => {
  if (!row.dirty && row.context === context && same(row.drawn, item)) return;
  row.dirty = false;
  row.context = context;
  row.drawn = item;
  row.node.classList.toggle('off', !item.enabled);
  setText(row.name, item.name);
  setText(row.sub, subText(item));
  showChecked(row.enabled.input, item.enabled);
  setAttrs(row.move, { disabled: context.alone });
  const double = doubleAnimationText(p.giftFx, row.screenId, item);
  setHidden(row.double, !double);
  if (double) setText(row.doubleText, double);
  if (row.stickerNote) setHidden(row.stickerNote, context.irl);
  drawTrigger(p, row, item);
  drawDisplay(row, item);
};
