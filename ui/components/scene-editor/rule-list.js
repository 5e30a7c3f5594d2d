// The scene editor's list of rules: the toolbar over it (fold all, sort by price), the hint shown
// when there is none, and one card per rule, made once per rule and written in place.
import { el, icon } from '../../runtime/dom.js';
import { keyedRows, setAttrs, setText } from '../../runtime/drawing.js';
import { inApp } from '../../runtime/shell.js';
import { IN_APP_ONLY } from '../games/launch.js';
import { buildCard, drawCard } from './rule-card.js';
import { addRule, sortRules } from './rule-edits.js';
import { focusShown } from '../../runtime/focus.js';

// The toolbar's and the empty list's parts, made once when the editor mounts; they go in the
// editor beside the list, whose children are only the cards.
export function buildRuleList(s) {
  s.toolbarCount = el('span', { class: 'rules-count' });
  s.foldIcon = icon('fa-angles-down');
  s.foldText = el('span');
  s.foldAll = el('button', { type: 'button', class: 'btn btn-ghost btn-sm rules-fold' }, s.foldIcon, s.foldText);
  s.foldAll.addEventListener('click', () => {
    const rules = s.scene.rules;
    if (rules.every((r) => s.open.has(r))) s.open.clear();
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
  s.toolbar.append(
    s.toolbarCount,
    s.foldAll,
    el('span', { class: 'hint rules-drag-hint' }, icon('fa-grip-vertical'), ' Glisse pour réordonner'),
    sort,
  );
  s.emptyAdd = el(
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
  s.emptyAdd.addEventListener('click', () => addRule(s));
  s.empty = el(
    'div',
    { class: 'card empty-state rules-empty', hidden: true },
    icon('fa-bolt'),
    el('h4', null, 'Aucun déclencheur.'),
    el(
      'p',
      null,
      "Quand un viewer envoie un cadeau, like, suit, partage ou s'abonne, le jeu exécute les actions choisies (et peut lancer un overlay).",
    ),
    s.emptyAdd,
  );
}

export function drawToolbar(s) {
  const rules = s.scene.rules;
  s.toolbar.hidden = rules.length < 2;
  if (s.toolbar.hidden) return;
  const allOpen = rules.every((r) => s.open.has(r));
  setText(s.toolbarCount, `${rules.length} déclencheurs`);
  setAttrs(s.foldAll, {
    title: allOpen ? 'Replier tous les déclencheurs sur une ligne' : 'Ouvrir tous les déclencheurs',
  });
  setAttrs(s.foldIcon, { class: `fa-solid ${allOpen ? 'fa-angles-up' : 'fa-angles-down'}` });
  setText(s.foldText, allOpen ? ' Tout replier' : ' Tout ouvrir');
}

// Each rule object's number for the editor's life, its card's key: a rule read again from the
// file (after a failed save) is another object, whose card is made anew.
const serials = new WeakMap();
let nextSerial = 1;
function serial(rule) {
  if (!serials.has(rule)) serials.set(rule, nextSerial++);
  return serials.get(rule);
}

export function drawRules(s) {
  drawToolbar(s);
  const rules = s.scene.rules;
  // Each card's number, its rule's place, looked up once for the whole list.
  const places = new Map();
  rules.forEach((r, i) => places.set(r, i + 1));
  keyedRows(s.list, rules, {
    key: (r) => serial(r),
    build: (row) => buildCard(s, row),
    update: (row) => drawCard(s, row, places.get(row.rule), s.stale.delete(row.rule)),
  });
  const kept = new Set(rules);
  for (const [r, c] of s.cards) {
    if (kept.has(r)) continue;
    destroyCard(c);
    s.cards.delete(r);
  }
  const none = !rules.length;
  const held = s.list.contains(document.activeElement);
  s.list.hidden = none;
  s.empty.hidden = !none;
  // The last card deleted with the keyboard in the list: the keyboard goes to the card that says the
  // list is empty (Tab then reaches its button), never to a button that would act on the next key.
  if (none && held) {
    s.empty.setAttribute('tabindex', '-1');
    focusShown(s.empty);
  }
}

// The card of `rule` is written again (what it shows changed: the rule, or what it reads).
export function drawOneCard(s, rule) {
  const card = s.cards.get(rule);
  const k = s.scene.rules.indexOf(rule) + 1;
  if (!card || !s.alive || !k) return;
  s.stale.delete(rule);
  drawCard(s, card, k, true);
}

export function destroyCard(card) {
  if (card.sound) card.sound.destroy();
  card.stopMenu();
}
