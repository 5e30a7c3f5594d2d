// The scene editor's list of rules: the toolbar over it (fold all, sort by price) and one card
// per rule, drawn again whole or one card at a time.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { inPage, keyedRows, redraw } from '../../runtime/redraw.js';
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

// Each rule object's number for the editor's life: a rule read again from the file (after a failed
// save) is another object, whose card is built anew though its key stays the rule's id.
const serials = new WeakMap();
let nextSerial = 1;
function serial(rule) {
  if (!serials.has(rule)) serials.set(rule, nextSerial++);
  return serials.get(rule);
}

// What a card shows and its listeners read, but for what is kept up to date in place (its number,
// its head after a test or a gift list): a card is built again only when this changed.
function cardDeps(s, rule) {
  return [rule, s.open.has(rule), s.scene.rules.length === 1, s.look, serial(rule), s.builds.get(rule) || 0];
}

function showNumber(card, k) {
  const num = card.head.querySelector('.rule-num');
  if (!num || num.textContent === `#${k}`) return;
  num.textContent = `#${k}`;
  num.title = `Déclencheur ${k}`;
}

export function drawRules(s) {
  drawToolbar(s);
  const rules = s.scene.rules;
  if (!rules.length) {
    for (const c of s.cards.values()) destroyCard(c);
    s.cards.clear();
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
    redraw(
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
  // Only the cards whose rule changed are built again; the element being used in one of them
  // stays, taking what the card built for it carries.
  const fresh = [];
  const rows = keyedRows(s.list, rules, {
    key: (r) => (typeof r.id === 'string' && r.id ? r.id : `#${serial(r)}`),
    deps: (r) => cardDeps(s, r),
    build: (r) => {
      const old = s.cards.get(r);
      const card = buildCard(s, r);
      s.cards.set(r, card);
      fresh.push(card);
      if (old) destroyCard(old);
      return card.node;
    },
  });
  const kept = new Set(rules);
  for (const [r, c] of s.cards) {
    if (kept.has(r)) continue;
    destroyCard(c);
    s.cards.delete(r);
  }
  redraw(s.list, ...rows);
  for (const card of fresh) if (inPage(card.node) !== card.node) card.listenMenu();
  rules.forEach((r, i) => showNumber(s.cards.get(r), i + 1));
}

// The card of `rule` is built again (what it reads from outside the rule changed).
export function rebuildCard(s, rule) {
  rebuildCards(s, [rule]);
}

export function rebuildCards(s, rules) {
  const here = rules.filter((r) => s.cards.has(r) && present(s, r));
  if (!here.length) return;
  for (const r of here) s.builds.set(r, (s.builds.get(r) || 0) + 1);
  drawRules(s);
}

export function destroyCard(card) {
  if (card.sound) card.sound.destroy();
  card.stopMenu();
}
