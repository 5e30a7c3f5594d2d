// The trigger picker of a rule ("Quand ?"): tabs for a gift, likes, a follow, a share, a
// subscription or a chat message. Gift names come from the platform: they are only shown as text.
import { el, icon } from '../../runtime/dom.js';
import { modal } from '../../runtime/dialog.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { refreshGifts } from '../../runtime/commands.gen.js';
import { createGiftPicker } from '../gift-picker.js';
import {
  DEFAULT_LIKES,
  MAX_LIKES,
  giftTrigger,
  giftTriggerName,
  giftUsedBy,
  pickerResult,
  pickerTab,
  readCommand,
  triggerIcon,
  triggerPicture,
  usedGifts,
} from './rules.js';
import { focusShown } from '../../runtime/focus.js';

const TABS = [
  {
    key: 'gift',
    label: 'Cadeau',
    kind: 'gift_exact',
    hint: 'Choisissez le cadeau qui déclenche les actions (flèches + Entrée au clavier).',
  },
  {
    key: 'likes',
    label: 'Likes',
    kind: 'like_threshold',
    hint: 'Déclenche à chaque palier atteint par le cumul des likes du live.',
  },
  { key: 'follow', label: 'Follow', kind: 'follow', hint: 'Déclenche à chaque nouveau follow.' },
  { key: 'share', label: 'Partage', kind: 'share', hint: 'Déclenche quand un viewer partage le live.' },
  { key: 'subscribe', label: 'Abonnement', kind: 'subscribe', hint: 'Déclenche à chaque nouvel abonnement.' },
  {
    key: 'chat',
    label: 'Chat',
    kind: 'comment_command',
    hint: "Déclenche sur un commentaire du live : n'importe lequel, ou une commande comme !saut. Son texte est envoyé au jeu dans {message}.",
  },
];

// A trigger's picture when it has one, else its icon.
export function triggerVisual(kind) {
  const picture = triggerPicture(kind);
  return picture ? el('img', { class: 'trig-pic', src: picture, alt: '' }) : icon(triggerIcon(kind));
}

// Opens the picker for `rule` of `rules`; `gifts` is the editor's gift store, followed while
// open. Resolves with the new trigger, or null.
export async function pickTrigger({ rule, rules, gifts, inApp }) {
  const current = rule.trigger || {};
  const command = current.kind === 'comment_command' ? readCommand(current.pattern) : { kind: 'any' };
  const state = {
    gift:
      current.kind === 'gift_exact' && (current.gift_id != null || typeof current.gift_name === 'string')
        ? { ...current }
        : null,
    likes: current.kind === 'like_threshold' ? current.every_n : DEFAULT_LIKES,
    chat: command.kind === 'word' ? 'word' : 'any',
    command: command.kind === 'word' ? command.word : '',
  };
  let tab = pickerTab(current);
  let result = null;

  const hint = el('p', { class: 'hint trigger-hint' });
  const error = el('p', { class: 'trigger-error', role: 'alert', hidden: true });
  const showError = (text) => {
    error.textContent = text || '';
    error.hidden = !text;
  };

  // Gift tab.
  const giftLine = el('p', { class: 'trigger-gift-line' });
  const drawGiftLine = () => {
    if (!state.gift) {
      giftLine.textContent = 'Aucun cadeau choisi';
      return;
    }
    const g = state.gift;
    const name = giftTriggerName(g, gifts.get()) || `#${g.gift_id}`;
    const byName = g.gift_id === null || g.gift_id === undefined ? ' (reconnu par son nom)' : '';
    const where = giftUsedBy(rules, rule, g, gifts.get());
    const warning = where
      ? ` Attention : ce cadeau est déjà utilisé (${where}). Les deux déclencheurs partiront ensemble.`
      : '';
    giftLine.textContent = `Cadeau choisi : ${name}${byName}${warning}`;
  };
  const picker = createGiftPicker({
    gifts: gifts.get(),
    selected: state.gift ? (state.gift.gift_id ?? null) : null,
    used: usedGifts(rules, rule, gifts.get()),
    onPick: (gift) => {
      state.gift = giftTrigger(gift);
      showError('');
      drawGiftLine();
    },
    onRefresh: inApp
      ? () =>
          refreshGifts().then(
            (answer) => answer && typeof answer.message === 'string' && toast(answer.message, 'info'),
            errorToast,
          )
      : null,
    emptyText: inApp
      ? "Aucun cadeau connu pour l'instant. Connectez-vous à votre live ou cliquez sur « Rafraîchir »."
      : "Le catalogue des cadeaux est disponible uniquement dans l'application.",
    extras: [
      {
        name: 'Tapotage',
        title: 'Tapotages (likes) : choisir tous les combien',
        image: triggerPicture('like_threshold'),
        onPick: () => choose('likes', true),
      },
      {
        name: 'Follow',
        title: 'Chaque nouveau follow',
        image: triggerPicture('follow'),
        onPick: () => choose('follow'),
      },
    ],
  });
  const stopGifts = gifts.subscribe((list) => {
    picker.setGifts(list);
    drawGiftLine();
  });

  // Likes tab.
  const likes = el('input', {
    type: 'number',
    class: 'form-control trigger-likes',
    min: '1',
    max: String(MAX_LIKES),
    step: '1',
    'aria-label': 'Nombre de likes',
  });
  likes.value = String(state.likes);
  likes.addEventListener('input', () => (state.likes = likes.value));

  // Chat tab.
  const radio = (value) => {
    const r = el('input', { type: 'radio', name: 'trigger-chat', value, class: `trigger-chat-${value}` });
    r.checked = state.chat === value;
    r.addEventListener('change', () => (state.chat = value));
    return r;
  };
  const anyRadio = radio('any');
  const wordRadio = radio('word');
  const word = el('input', {
    type: 'text',
    class: 'form-control trigger-command',
    placeholder: 'saut',
    spellcheck: 'false',
    autocomplete: 'off',
    'aria-label': 'Mot de la commande',
  });
  word.value = state.command;
  word.addEventListener('input', () => {
    state.command = word.value;
    state.chat = 'word';
    wordRadio.checked = true;
  });

  const panes = {
    gift: el('div', { class: 'trigger-pane', 'data-pane': 'gift' }, giftLine, picker.el),
    likes: el(
      'div',
      { class: 'trigger-pane', 'data-pane': 'likes' },
      el('label', { class: 'trigger-likes-line' }, 'Tous les ', likes, ' likes'),
    ),
    follow: el('div', { class: 'trigger-pane', 'data-pane': 'follow' }, el('p', null, 'Nouveau follow')),
    share: el('div', { class: 'trigger-pane', 'data-pane': 'share' }, el('p', null, 'Partage du live')),
    subscribe: el('div', { class: 'trigger-pane', 'data-pane': 'subscribe' }, el('p', null, 'Nouvel abonnement')),
    chat: el(
      'div',
      { class: 'trigger-pane', 'data-pane': 'chat' },
      el(
        'label',
        { class: 'trigger-choice' },
        anyRadio,
        el('strong', null, 'Tout commentaire'),
        el('span', { class: 'hint' }, 'Chaque message du chat, une fois par message (10 par seconde au plus).'),
      ),
      el(
        'label',
        { class: 'trigger-choice' },
        wordRadio,
        el('strong', null, 'Commande'),
        el('span', { class: 'hint' }, 'Seulement les messages qui commencent par ce mot :'),
        el('span', { class: 'trigger-command-line' }, '!', word),
      ),
    ),
  };

  const tabButtons = TABS.map((t) =>
    el(
      'button',
      {
        type: 'button',
        class: 'trigger-tab',
        role: 'tab',
        'data-tab': t.key,
        onclick: () => choose(t.key, t.key === 'gift'),
      },
      triggerVisual(t.kind),
      el('span', null, t.label),
    ),
  );

  // `handOn`: the keyboard goes where the tab's choice is typed (the number of likes, selected; a
  // gift's name in the search), so that what is typed next is that choice's.
  function choose(key, handOn = false) {
    tab = key;
    showError('');
    TABS.forEach((t, i) => {
      tabButtons[i].classList.toggle('active', t.key === key);
      tabButtons[i].setAttribute('aria-selected', String(t.key === key));
      panes[t.key].hidden = t.key !== key;
    });
    hint.textContent = TABS.find((t) => t.key === key).hint;
    if (handOn && key === 'likes') {
      focusShown(likes, { preventScroll: false });
      likes.select();
    } else if (handOn && key === 'gift') picker.focusSearch();
  }

  drawGiftLine();
  choose(tab);
  const body = el(
    'div',
    { class: 'trigger-picker' },
    el('div', { class: 'trigger-tabs', role: 'tablist' }, tabButtons),
    hint,
    error,
    Object.values(panes),
  );
  const value = await modal({
    title: 'Quand ?',
    body,
    large: true,
    buttons: [
      { label: 'Annuler', value: null, class: 'btn-ghost' },
      {
        label: 'Valider',
        value: 'ok',
        class: 'btn-primary',
        onClick: () => {
          const r = pickerResult(tab, state);
          if (r.error) {
            showError(r.error);
            return false;
          }
          result = r.trigger;
          return true;
        },
      },
    ],
    onOpen: () => picker.reveal(),
  });
  stopGifts();
  picker.destroy();
  return value === 'ok' ? result : null;
}
