// A media's card on the Screens page (its head, warnings and controls), its menu, and its move
// to another screen.
import { el, icon } from '../../runtime/dom.js';
import { modal, textPrompt } from '../../runtime/dialog.js';
import { registerMenuProvider, SEPARATOR } from '../../runtime/menu.js';
import { inPage } from '../../runtime/redraw.js';
import { screensDeleteItem, screensMoveItem } from '../../runtime/commands.gen.js';
import { KIND_ICONS, doubleAnimationText, sizeText } from '../../components/screens/screens-rules.js';
import { run, toggle, update } from './core.js';
import { displayControls, triggerControls } from './item-controls.js';
import { testScreen } from './screen-actions.js';

const move = async (p, screen, item) => {
  const others = p.screens.filter((s) => s.id !== screen.id);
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
  if (to) await run(p, screensMoveItem({ screen: screen.id, item: item.id, to }));
};
const itemMenu = (p, screen, item, card) => [
  {
    label: 'Modifier',
    onSelect: () => {
      const trigger = card.querySelector('select[aria-label="Déclencheur"]');
      if (trigger) trigger.focus();
      card.scrollIntoView({ behavior: 'smooth', block: 'nearest' });
    },
  },
  {
    label: 'Renommer',
    onSelect: async () => {
      const answer = await textPrompt('Renommer le média', 'Nom', item.name, 'Renommer');
      const name = typeof answer === 'string' ? answer.trim() : '';
      if (!name || name === item.name) return;
      await update(p, screen, item, (copy) => {
        copy.name = name;
      });
    },
  },
  { label: 'Tester', onSelect: () => testScreen(screen, item.id) },
  {
    label: item.enabled ? 'Désactiver' : 'Activer',
    onSelect: () =>
      update(p, screen, item, (copy) => {
        copy.enabled = !item.enabled;
      }),
  },
  SEPARATOR,
  {
    label: 'Supprimer',
    danger: true,
    onSelect: () => run(p, screensDeleteItem({ screen: screen.id, item: item.id })),
  },
];

export const itemCard = (p, screen, item) => {
  const double = doubleAnimationText(p.giftFx, screen.id, item);
  const sub =
    item.kind === 'tiktok'
      ? "Animation officielle TikTok (son compris s'il y en a un)"
      : item.kind === 'sticker'
        ? "Sticker du cadeau reçu, collé au hasard sur l'écran"
        : sizeText(item.bytes, item.duration_ms);
  const card = el(
    'div',
    { class: `sc-item${item.enabled ? '' : ' off'}`, 'data-item': item.id, 'data-key': item.id },
    el(
      'div',
      { class: 'sc-item-head' },
      icon(KIND_ICONS[item.kind] || 'fa-image'),
      el('div', { class: 'sc-item-name' }, el('b', null, item.name), el('span', { class: 'hint' }, sub)),
      el(
        'label',
        { class: 'sc-check' },
        toggle(item.enabled, 'Activé', (on) =>
          update(p, screen, item, (copy) => {
            copy.enabled = on;
          }),
        ),
        ' Activé',
      ),
      el(
        'button',
        {
          type: 'button',
          class: 'btn btn-secondary btn-sm',
          title: "Montrer ce média sur l'écran (aperçu compris)",
          onclick: () => testScreen(screen, item.id),
        },
        icon('fa-play'),
        ' Tester',
      ),
      el(
        'button',
        {
          type: 'button',
          class: 'btn btn-ghost btn-sm',
          title: 'Déplacer ce média vers un autre écran (ses réglages le suivent)',
          'aria-label': 'Déplacer',
          disabled: p.screens.length < 2,
          onclick: () => move(p, screen, item),
        },
        icon('fa-right-left'),
      ),
      el(
        'button',
        {
          type: 'button',
          class: 'btn btn-ghost btn-sm',
          title: 'Supprimer ce média',
          'aria-label': 'Supprimer ce média',
          onclick: () => run(p, screensDeleteItem({ screen: screen.id, item: item.id })),
        },
        icon('fa-trash'),
      ),
    ),
    double ? el('p', { class: 'hint sc-warning' }, icon('fa-triangle-exclamation'), ' ', double) : null,
    item.kind === 'sticker' && !screen.irl
      ? el(
          'p',
          { class: 'hint' },
          "Ce sticker se colle aussi par-dessus ton jeu quand « Afficher par-dessus le jeu » est allumé (onglet Affichage IRL). N'ajoute pas le lien de cet écran dans ZEZA Studio : il serait en double.",
        )
      : null,
    triggerControls(p, screen, item),
    displayControls(p, screen, item),
  );
  // The menu acts on the media as listed when it opens (this card may be kept in the page while
  // a newer one is drawn in its place).
  registerMenuProvider(card, () => {
    const now = (p.screens || []).find((s) => s.id === screen.id);
    const latest = now && now.items.find((i) => i.id === item.id);
    return latest ? itemMenu(p, now, latest, inPage(card)) : [];
  });
  return card;
};
