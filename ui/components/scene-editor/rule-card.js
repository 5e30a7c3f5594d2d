// One rule's card in the scene editor: its head (trigger, actions, test, delete, fold), its body
// (the actions' rows, the sound, the options), its drag to another place and its menu. The card's
// context is what the rule actions' component reads and calls. A rule kept aside offers only its
// move and its delete: the back end takes it back only as it was read.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { inPage, redraw } from '../../runtime/redraw.js';
import { inApp } from '../../runtime/shell.js';
import { registerMenuProvider, SEPARATOR } from '../../runtime/menu.js';
import * as stores from '../../runtime/stores.js';
import { giftPicture } from '../gift-picker.js';
import { IN_APP_ONLY } from '../games/launch.js';
import { actionAddButtons, actionChips, actionRows, soundControl } from '../rule-actions/index.js';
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

function ctxOf(s, rule) {
  const ctx = {
    rule,
    scene: s.scene,
    catalog: entry(s),
    catalogsLoaded: stores.cataloguesLoaded,
    personal: personal(s),
    gameExists: !!entry(s),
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
    rebuild: () => s.rebuildCard(rule),
    refreshCatalogs: () =>
      stores.reloadCatalogues().then(() => {
        ctx.catalog = entry(s);
        ctx.gameExists = !!ctx.catalog;
      }),
  };
  return ctx;
}

function ruleChanged(s, rule) {
  if (!present(s, rule)) return;
  markDirty(s);
  const card = s.cards.get(rule);
  if (!card) return;
  if (card.hadSound !== !!rule.sound) s.rebuildCard(rule);
  else drawHead(s, card);
}

export function buildCard(s, rule) {
  const kind = kindOf(rule);
  const card = {
    rule,
    node: el('div', { class: 'card rule-card', 'data-id': rule.id, 'data-key': rule.id }),
    head: el('div', { class: 'rule-head' }),
    body: el('div', { class: 'rule-body' }),
    carries: canCarrySound(kind),
    follow: kind === 'follow',
    hadSound: !!rule.sound,
    sound: null,
    locked: lockedRule(rule),
    ctx: ctxOf(s, rule),
  };
  if (card.carries && !card.locked) {
    card.sound = soundControl({
      rule,
      changed: () => ruleChanged(s, rule),
      alive: () => present(s, rule),
      usedSounds: usedSounds(s.scene.rules, rule),
    });
  }
  const folded = !isOpen(s, rule);
  card.node.classList.toggle('off', rule.enabled === false);
  card.node.classList.toggle('collapsed', folded);
  drawHead(s, card);
  if (!folded) drawBody(s, card);
  card.body.hidden = folded;
  card.node.append(card.head, card.body);
  card.head.addEventListener('click', (e) => {
    if (!card.node.classList.contains('collapsed') || e.target.closest('button, input, select, a, label, .rule-drag'))
      return;
    openRule(s, rule);
  });
  dragEvents(s, card);
  // The menu goes with the card in the page: a card kept there while the rule's card is built
  // again (the focus is in it) takes the menu of the new one.
  card.stopMenu = () => {};
  card.listenMenu = () => {
    card.stopMenu();
    card.stopMenu = registerMenuProvider(inPage(card.node), () => ruleMenu(s, rule));
  };
  card.listenMenu();
  return card;
}

export function drawHead(s, card) {
  const { rule, ctx } = card;
  const k = s.scene.rules.indexOf(rule) + 1;
  const folded = !isOpen(s, rule);
  const actions = actionsOf(rule);
  const kind = kindOf(rule);
  const gift = kind === 'gift_exact' ? findGift(s.gifts.get(), rule.trigger) : null;
  const aside = card.locked;
  const trigger = el(
    'button',
    {
      type: 'button',
      class: 'trig-btn',
      title: aside ? KEPT_ASIDE_NOTE : 'Changer le déclencheur',
      disabled: aside,
    },
    gift ? giftPicture(gift, 'trig-gift') : triggerVisual(kind),
    el('span', { class: 'trig-label' }, triggerLabel(rule.trigger, s.gifts.get())),
    aside ? null : icon('fa-pen'),
  );
  if (!aside) trigger.addEventListener('click', () => (isOpen(s, rule) ? editTrigger(s, rule) : openRule(s, rule)));
  // A rule kept aside (or one of a kind this version does not know) cannot be switched on here.
  const off =
    rule.enabled === false && aside
      ? el(
          'span',
          { class: 'badge badge-warning rule-unread', title: keptAsideTitle(rule) },
          icon('fa-triangle-exclamation'),
          ` ${KEPT_ASIDE_BADGE}`,
        )
      : rule.enabled === false
        ? el(
            'button',
            {
              type: 'button',
              class: 'badge badge-muted rule-off',
              title:
                'Ce déclencheur est désactivé : il ne se déclenche pas pendant le live. Cliquez pour le réactiver.',
              'aria-label': 'Réactiver ce déclencheur',
            },
            icon('fa-eye-slash'),
            ' Désactivé',
          )
        : null;
  if (off && !aside) off.addEventListener('click', () => setEnabled(s, rule, true));
  const titles = actions.map((a) => stores.actionLabel(a && a.game, a && a.action_id)).join('\n');
  const summary = el(
    'span',
    { class: 'rule-summary', title: titles || null },
    actions.length ? actionChips(ctx) : 'Ne fait rien',
  );
  const busy = s.testing.has(rule);
  const test = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-ghost btn-sm rule-test',
      title: inApp ? 'Tester : envoie les actions au jeu maintenant (sans TikTok)' : IN_APP_ONLY,
      'aria-label': 'Tester',
      disabled: busy || !inApp,
    },
    icon(busy ? 'fa-spinner fa-spin' : 'fa-play'),
  );
  test.addEventListener('click', () => runTest(s, rule));
  const remove = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-ghost btn-sm rule-delete',
      title: 'Supprimer ce déclencheur',
      'aria-label': 'Supprimer ce déclencheur',
    },
    icon('fa-trash'),
  );
  remove.addEventListener('click', () => deleteRule(s, rule));
  const foldTitle = folded ? 'Ouvrir ce déclencheur' : 'Replier ce déclencheur sur une ligne';
  const fold = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-ghost btn-sm rule-fold',
      title: foldTitle,
      'aria-label': foldTitle,
      disabled: s.scene.rules.length === 1,
    },
    icon('fa-chevron-down'),
  );
  fold.addEventListener('click', () => toggleFold(s, rule));
  // The button being used in the head (its test, its trigger) stays the same element.
  redraw(
    inPage(card.head),
    el(
      'span',
      {
        class: 'rule-drag',
        title: 'Glisser pour réordonner ce déclencheur',
        'aria-label': 'Déplacer ce déclencheur',
        draggable: 'true',
      },
      icon('fa-grip-vertical'),
    ),
    el('span', { class: 'rule-num', title: `Déclencheur ${k}` }, `#${k}`),
    trigger,
    off,
    summary,
    el(
      'div',
      { class: 'rule-head-tools' },
      aside ? null : actionAddButtons(ctx),
      el('span', { class: 'rule-count' }, actionCountText(actions.length)),
      card.sound && !rule.sound ? card.sound.element : null,
      test,
      remove,
      fold,
    ),
  );
}

function drawBody(s, card) {
  const { rule, ctx } = card;
  if (card.locked) {
    setChildren(card.body, el('p', { class: 'hint rule-kept-note' }, icon('fa-lock'), ' ', KEPT_ASIDE_NOTE));
    return;
  }
  const parts = [actionRows(ctx)];
  if (card.sound && rule.sound) parts.push(card.sound.element);
  if (kindOf(rule) === 'follow') {
    const box = el('input', { type: 'checkbox', class: 'rule-follow-once' });
    box.checked = !!(rule.options && rule.options.follow_once_per_zeza === true);
    box.addEventListener('change', () => {
      if (!present(s, rule)) return;
      rule.options = rule.options && typeof rule.options === 'object' ? rule.options : {};
      if (box.checked) rule.options.follow_once_per_zeza = true;
      else delete rule.options.follow_once_per_zeza;
      ruleChanged(s, rule);
    });
    parts.push(
      el(
        'label',
        {
          class: 'rule-option',
          title: 'Un spectateur qui se désabonne puis se réabonne pendant le même live ne relance pas les actions.',
        },
        box,
        ' Une seule fois par spectateur et par live',
      ),
    );
  }
  setChildren(card.body, ...parts);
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
    markDirty(s);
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
