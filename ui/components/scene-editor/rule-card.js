// One rule's card in the scene editor, made once per rule and written in place: its head (trigger,
// actions, test, delete, fold), its body (the actions' rows, the sound, the options), its drag to
// another place and its menu. The card's
// context is what the rule actions' component reads and calls. A rule kept aside offers only its
// move and its delete: the back end takes it back only as it was read.
import { el, icon } from '../../runtime/dom.js';
import { changed, place, removeQuietly, setAttrs, setText, showChecked } from '../../runtime/drawing.js';
import { inApp } from '../../runtime/shell.js';
import { registerMenuProvider, SEPARATOR } from '../../runtime/menu.js';
import * as stores from '../../runtime/stores.js';
import { giftPicture } from '../gift-picker.js';
import { IN_APP_ONLY } from '../games/launch.js';
import { actionsPart, soundControl } from '../rule-actions/index.js';
import { triggerVisual } from './trigger-picker.js';
import {
  KEPT_ASIDE_BADGE,
  KEPT_ASIDE_NOTE,
  actionCountText,
  canCarrySound,
  findGift,
  keptAsideTitle,
  lockedRule,
  triggerLabel,
  usedSounds,
} from './rules.js';
import { deleteRule, duplicateRule, editTrigger, openRule, setEnabled, toggleFold } from './rule-edits.js';
import { markDirty } from './saving.js';
import { actionsOf, entry, isOpen, kindOf, personal, present } from './state.js';
import { runTest } from './testing.js';
import { markBusy } from '../../runtime/focus.js';

function ctxOf(s, rule) {
  return {
    rule,
    scene: s.scene,
    // Read when used: the catalogues and the lists may have changed since the card was made.
    get catalog() {
      return entry(s);
    },
    get catalogsLoaded() {
      return stores.cataloguesLoaded;
    },
    personal: personal(s),
    get gameExists() {
      return !!entry(s);
    },
    get overlays() {
      return s.overlays;
    },
    get screens() {
      return s.screens;
    },
    get overlaysLoaded() {
      return s.overlaysLoaded;
    },
    changed: () => ruleChanged(s, rule),
    draw: () => s.drawCard(rule),
    refreshCatalogs: () => stores.reloadCatalogues(),
  };
}

function ruleChanged(s, rule) {
  if (!present(s, rule)) return;
  markDirty(s, rule);
  s.drawCard(rule);
}

// A rule's card, made once per rule (`row.item`, which a card never changes: a rule read again
// from the file is another object, with a card of its own). Its parts are made here and written
// by drawCard; its listeners and its menu read the editor's state when they run.
export function buildCard(s, card) {
  const rule = card.item;
  s.cards.set(rule, card);
  card.rule = rule;
  card.locked = lockedRule(rule);
  card.ctx = ctxOf(s, rule);
  card.sound = null;
  card.follow = null;
  // Named by its rule's id, as the page's tools know it (the list keys it by the rule object).
  const named = typeof rule.id === 'string' && rule.id ? rule.id : null;
  card.node = el('div', { class: 'card rule-card', 'data-id': rule.id, 'data-key': named });
  card.head = el('div', { class: 'rule-head' });
  card.body = el('div', { class: 'rule-body', hidden: true });
  card.node.append(card.head, card.body);
  buildHead(s, card);
  // A card kept aside shows its actions' chips, never their rows nor the add buttons.
  card.actions = actionsPart(card.ctx);
  if (card.locked) card.body.append(el('p', { class: 'hint rule-kept-note' }, icon('fa-lock'), ' ', KEPT_ASIDE_NOTE));
  card.head.addEventListener('click', (e) => {
    if (!card.node.classList.contains('collapsed') || e.target.closest('button, input, select, a, label, .rule-drag'))
      return;
    openRule(s, rule);
  });
  dragEvents(s, card);
  // Registered once on the card made once: it reads the rule as it is when the menu opens.
  card.stopMenu = registerMenuProvider(card.node, () => ruleMenu(s, rule));
  return card.node;
}

function buildHead(s, card) {
  const { rule } = card;
  card.drag = el(
    'span',
    {
      class: 'rule-drag',
      title: 'Glisser pour réordonner ce déclencheur',
      'aria-label': 'Déplacer ce déclencheur',
      draggable: 'true',
    },
    icon('fa-grip-vertical'),
  );
  card.num = el('span', { class: 'rule-num' });
  card.trigLabel = el('span', { class: 'trig-label' });
  card.visual = el('span');
  const aside = card.locked;
  card.trigger = el(
    'button',
    {
      type: 'button',
      class: 'trig-btn',
      title: aside ? KEPT_ASIDE_NOTE : 'Changer le déclencheur',
      disabled: aside,
    },
    card.visual,
    card.trigLabel,
    aside ? null : icon('fa-pen'),
  );
  if (!aside)
    card.trigger.addEventListener('click', () => (isOpen(s, rule) ? editTrigger(s, rule) : openRule(s, rule)));
  // A rule kept aside (or one of a kind this version does not know) cannot be switched on here.
  if (aside) {
    card.off = el(
      'span',
      { class: 'badge badge-warning rule-unread' },
      icon('fa-triangle-exclamation'),
      ` ${KEPT_ASIDE_BADGE}`,
    );
  } else {
    card.off = el(
      'button',
      {
        type: 'button',
        class: 'badge badge-muted rule-off',
        title: 'Ce déclencheur est désactivé : il ne se déclenche pas pendant le live. Cliquez pour le réactiver.',
        'aria-label': 'Réactiver ce déclencheur',
      },
      icon('fa-eye-slash'),
      ' Désactivé',
    );
    card.off.addEventListener('click', () => setEnabled(s, rule, true));
  }
  card.summary = el('span', { class: 'rule-summary' });
  card.nothing = document.createTextNode('Ne fait rien');
  card.count = el('span', { class: 'rule-count' });
  card.testIcon = icon('fa-play');
  card.test = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-ghost btn-sm rule-test',
      title: inApp ? 'Tester : envoie les actions au jeu maintenant (sans TikTok)' : IN_APP_ONLY,
      'aria-label': 'Tester',
    },
    card.testIcon,
  );
  card.test.addEventListener('click', () => runTest(s, rule));
  card.remove = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-ghost btn-sm rule-delete',
      title: 'Supprimer ce déclencheur',
      'aria-label': 'Supprimer ce déclencheur',
    },
    icon('fa-trash'),
  );
  card.remove.addEventListener('click', () => deleteRule(s, rule));
  card.fold = el('button', { type: 'button', class: 'btn btn-ghost btn-sm rule-fold' }, icon('fa-chevron-down'));
  card.fold.addEventListener('click', () => toggleFold(s, rule));
  // Made in the order drawHead puts them, which then only adds what this rule shows besides.
  card.tools = el('div', { class: 'rule-head-tools' }, card.count, card.test, card.remove, card.fold);
  card.head.append(card.drag, card.num, card.trigger, card.summary, card.tools);
}

// What the card shows but its rule and its number, as a few plain values: a draw of the list looks
// at every card, and most did not change (a rule put in or taken out moves the others' numbers
// only), so a card whose look is the same and whose rule was not changed since its last draw
// (`stale`: an edit of the rule draws its card at once) is not written at all. What the card reads
// besides its rule counts only where it shows: the gifts in a gift's trigger, the overlays and
// screens in an open card's rows and in an overlay action's chip, and whether there is a timer or
// a launch to offer in the add buttons. The look is kept in the card's own fields and compared in
// place, so that a draw allocates nothing for the cards it leaves as they are.
function sameLook(s, card) {
  const look = card.look;
  if (!look) return false;
  const { rule } = card;
  const open = isOpen(s, rule);
  return (
    look.open === open &&
    look.catalogs === s.seen.catalogs &&
    look.adds === s.seen.adds &&
    look.single === (s.scene.rules.length === 1) &&
    look.testing === s.testing.has(rule) &&
    look.gifts === (kindOf(rule) === 'gift_exact' ? s.seen.gifts : 0) &&
    look.targets === (open || actionsOf(rule).some((a) => a && a.game === 'overlay') ? s.seen.targets : 0)
  );
}

function noteLook(s, card) {
  const { rule } = card;
  const open = isOpen(s, rule);
  const look = card.look || (card.look = {});
  look.open = open;
  look.catalogs = s.seen.catalogs;
  look.adds = s.seen.adds;
  look.single = s.scene.rules.length === 1;
  look.testing = s.testing.has(rule);
  look.gifts = kindOf(rule) === 'gift_exact' ? s.seen.gifts : 0;
  look.targets = open || actionsOf(rule).some((a) => a && a.game === 'overlay') ? s.seen.targets : 0;
}

// Writes the rule as it is now into its card, number `k`, only what changed; `stale` when the rule
// itself changed since the card was last written.
export function drawCard(s, card, k, stale) {
  if (card.k !== k) {
    card.k = k;
    setText(card.num, `#${k}`);
    setAttrs(card.num, { title: `Déclencheur ${k}` });
  }
  if (!stale && sameLook(s, card)) return;
  noteLook(s, card);
  const { rule } = card;
  const folded = !isOpen(s, rule);
  card.node.classList.toggle('off', rule.enabled === false);
  card.node.classList.toggle('collapsed', folded);
  const carries = canCarrySound(kindOf(rule)) && !card.locked;
  if (carries && !card.sound) {
    card.sound = soundControl({
      rule,
      changed: () => ruleChanged(s, rule),
      alive: () => present(s, rule),
      usedSounds: () => usedSounds(s.scene.rules, rule),
    });
  } else if (!carries && card.sound) {
    card.sound.destroy();
    removeQuietly(card.sound.element);
    card.sound = null;
  }
  // The sound goes from the head to the body as it is chosen: the keyboard follows it.
  const soundHeld = !!card.sound && card.sound.element.contains(document.activeElement);
  if (!card.locked) card.actions.drawAdds();
  drawHead(s, card);
  if (!folded) drawBody(s, card);
  card.body.hidden = folded;
  if (soundHeld && !card.sound.element.contains(document.activeElement)) card.sound.takeKeyboard();
}

function drawHead(s, card) {
  const { rule, ctx } = card;
  const folded = !isOpen(s, rule);
  const actions = actionsOf(rule);
  const kind = kindOf(rule);
  const gift = kind === 'gift_exact' ? findGift(s.gifts.get(), rule.trigger) : null;
  // The trigger's picture is made again only when it changed (the button stays, a press on it too).
  if (changed(card, 'visual', gift ? ['gift', gift.image || null] : ['kind', kind])) {
    const next = gift ? giftPicture(gift, 'trig-gift') : triggerVisual(kind);
    card.visual.replaceWith(next);
    card.visual = next;
  }
  setText(card.trigLabel, triggerLabel(rule.trigger, s.gifts.get()));
  if (card.locked) setAttrs(card.off, { title: keptAsideTitle(rule) });
  const titles = actions.map((a) => stores.actionLabel(a && a.game, a && a.action_id)).join('\n');
  setAttrs(card.summary, { title: titles || null });
  if (!card.actions.drawChips(card.summary) && card.nothing.parentNode !== card.summary)
    card.summary.append(card.nothing);
  const busy = s.testing.has(rule);
  // Busy while the rule's actions are sent, « Tester » keeps the keyboard, marked unusable.
  setAttrs(card.test, { disabled: !inApp });
  markBusy(card.test, busy);
  setAttrs(card.testIcon, { class: `fa-solid ${busy ? 'fa-spinner fa-spin' : 'fa-play'}` });
  const foldTitle = folded ? 'Ouvrir ce déclencheur' : 'Replier ce déclencheur sur une ligne';
  setAttrs(card.fold, { title: foldTitle, 'aria-label': foldTitle, disabled: s.scene.rules.length === 1 });
  setText(card.count, actionCountText(actions.length));
  place(
    card.tools,
    card.locked ? null : card.actions.adds,
    card.count,
    card.sound && !rule.sound ? card.sound.element : null,
    card.test,
    card.remove,
    card.fold,
  );
  place(
    card.head,
    card.drag,
    card.num,
    card.trigger,
    rule.enabled === false ? card.off : null,
    card.summary,
    card.tools,
  );
}

function followOption(s, card) {
  if (card.follow) return card.follow;
  const { rule } = card;
  const box = el('input', { type: 'checkbox', class: 'rule-follow-once' });
  box.addEventListener('change', () => {
    if (!present(s, rule)) return;
    rule.options = rule.options && typeof rule.options === 'object' ? rule.options : {};
    if (box.checked) rule.options.follow_once_per_zeza = true;
    else delete rule.options.follow_once_per_zeza;
    ruleChanged(s, rule);
  });
  card.follow = {
    box,
    element: el(
      'label',
      {
        class: 'rule-option',
        title: 'Un spectateur qui se désabonne puis se réabonne pendant le même live ne relance pas les actions.',
      },
      box,
      ' Une seule fois par spectateur et par live',
    ),
  };
  return card.follow;
}

// The body, drawn only while the card is open (its parts are made the first time it opens).
function drawBody(s, card) {
  if (card.locked) return;
  const { rule } = card;
  card.actions.draw();
  let follow = null;
  if (kindOf(rule) === 'follow') {
    follow = followOption(s, card);
    showChecked(follow.box, !!(rule.options && rule.options.follow_once_per_zeza === true));
  }
  place(card.body, card.actions.rows, card.sound && rule.sound ? card.sound.element : null, follow && follow.element);
}

function dragEvents(s, card) {
  const { node, rule } = card;
  node.addEventListener('dragstart', (e) => {
    if (!e.target.closest || !e.target.closest('.rule-drag')) return;
    s.dragged = rule;
    e.dataTransfer.effectAllowed = 'move';
    e.dataTransfer.setData('text/plain', String(rule.id));
  });
  node.addEventListener('dragover', (e) => {
    if (!s.dragged || s.dragged === rule) return;
    e.preventDefault();
    node.classList.add('drag-over');
  });
  node.addEventListener('dragleave', () => node.classList.remove('drag-over'));
  node.addEventListener('drop', (e) => {
    node.classList.remove('drag-over');
    if (!s.dragged || s.dragged === rule) return;
    e.preventDefault();
    const moving = s.dragged;
    s.dragged = null;
    const rules = s.scene.rules;
    const from = rules.indexOf(moving);
    const to = rules.indexOf(rule);
    if (from < 0 || to < 0) return;
    rules.splice(from, 1);
    rules.splice(to, 0, moving);
    markDirty(s, null, true);
    s.drawRules();
  });
  node.addEventListener('dragend', () => {
    s.dragged = null;
    for (const c of s.cards.values()) c.node.classList.remove('drag-over');
  });
}

// A rule kept aside as it was read, or one this version cannot run, is neither edited, copied nor
// switched.
function ruleMenu(s, rule) {
  const folded = !isOpen(s, rule);
  const on = rule.enabled !== false;
  const locked = lockedRule(rule);
  return [
    { label: 'Modifier le déclencheur', icon: 'fa-pen', disabled: locked, onSelect: () => openRule(s, rule, true) },
    {
      label: folded ? 'Ouvrir' : 'Replier',
      icon: folded ? 'fa-angles-down' : 'fa-angles-up',
      disabled: s.scene.rules.length === 1,
      onSelect: () => toggleFold(s, rule),
    },
    { label: 'Dupliquer', icon: 'fa-clone', disabled: locked, onSelect: () => duplicateRule(s, rule) },
    {
      label: on ? 'Désactiver' : 'Activer',
      icon: on ? 'fa-toggle-off' : 'fa-toggle-on',
      disabled: locked,
      onSelect: () => setEnabled(s, rule, !on),
    },
    { label: 'Tester', icon: 'fa-play', disabled: s.testing.has(rule) || !inApp, onSelect: () => runTest(s, rule) },
    SEPARATOR,
    { label: 'Supprimer', icon: 'fa-trash', danger: true, onSelect: () => deleteRule(s, rule) },
  ];
}
