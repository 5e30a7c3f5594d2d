// The scene editor's list of rules: the toolbar over it (fold all, sort by price) and one card
// per rule, drawn again whole or one card at a time.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { redraw } from '../../runtime/redraw.js';
import { inApp } from '../../runtime/shell.js';
import { IN_APP_ONLY } from '../games/launch.js';
import { buildCard } from './rule-card.js';
import { addRule, sortRules } from './rule-edits.js';
import { present } from './state.js';

export function drawToolbar(s) {
  const rules = s.scene.rules;
  s.toolbar.hidden = rules.length < 2;
  if (s.toolbar.hidden) return setChildren(s.toolbar);
  const allOpen = rules.every((r) => s.open.has(r));
  const fold = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-ghost btn-sm rules-fold',
      title: allOpen ? 'Replier tous les déclencheurs sur une ligne' : 'Ouvrir tous les déclencheurs',
    },
    icon(allOpen ? 'fa-angles-up' : 'fa-angles-down'),
    allOpen ? ' Tout replier' : ' Tout ouvrir',
  );
  fold.addEventListener('click', () => {
    if (allOpen) s.open.clear();
    else rules.forEach((r) => s.open.add(r));
    drawRules(s);
  });
  const sort = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-ghost btn-sm rules-sort',
      title: 'Classer les déclencheurs du cadeau le moins cher au plus cher',
    },
    icon('fa-arrow-down-short-wide'),
    ' Trier par prix',
  );
  sort.addEventListener('click', () => sortRules(s));
  setChildren(
    s.toolbar,
    el('span', { class: 'rules-count' }, `${rules.length} déclencheurs`),
    fold,
    el('span', { class: 'hint rules-drag-hint' }, icon('fa-grip-vertical'), ' Glisse pour réordonner'),
    sort,
  );
}

export function drawRules(s) {
  for (const c of s.cards.values()) destroyCard(c);
  s.cards.clear();
  drawToolbar(s);
  if (!s.scene.rules.length) {
    const add = el(
      'button',
      {
        type: 'button',
        class: 'btn btn-primary rules-empty-add',
        disabled: !inApp,
        title: inApp ? null : IN_APP_ONLY,
      },
      icon('fa-plus'),
      ' Ajouter un déclencheur',
    );
    add.addEventListener('click', () => addRule(s));
    setChildren(
      s.list,
      el(
        'div',
        { class: 'card empty-state rules-empty' },
        icon('fa-bolt'),
        el('h4', null, 'Aucun déclencheur.'),
        el(
          'p',
          null,
          "Quand un viewer envoie un cadeau, like, suit, partage ou s'abonne, le jeu exécute les actions choisies (et peut lancer un overlay).",
        ),
        add,
      ),
    );
    return;
  }
  // The field being typed in goes on in the card drawn for its rule.
  redraw(
    s.list,
    ...s.scene.rules.map((r) => {
      const card = buildCard(s, r);
      s.cards.set(r, card);
      return card.node;
    }),
  );
}

export function rebuildCard(s, rule) {
  const old = s.cards.get(rule);
  if (!old || !present(s, rule)) return;
  const card = buildCard(s, rule);
  s.cards.set(rule, card);
  old.node.replaceWith(card.node);
  destroyCard(old);
}

export function destroyCard(card) {
  if (card.sound) card.sound.destroy();
  card.stopMenu();
}
