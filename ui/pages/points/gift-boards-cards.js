// The gift boards tab's cards: one per board, with its preview, link, chat command and
// always-shown flag, show now and delete, kept across draws so that the previews do not reload.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { redraw, removeQuietly, showValue } from '../../runtime/redraw.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { confirmPrompt } from '../../runtime/dialog.js';
import { copyText } from '../../runtime/menu.js';
import { inApp } from '../../runtime/client.js';
import { giftBoardsDelete, giftBoardsShow, giftBoardsUpdate } from '../../runtime/commands.gen.js';
import { giftPicture } from '../../components/gift-picker.js';
import { boardLinks, frDay } from './gift-boards-rules.js';

export function giftBoardsCards(gb) {
  const { cards, count, grid } = gb;

  function chips(s) {
    return el(
      'div',
      { class: 'gb-chips' },
      el('span', { class: 'gb-chip' }, `Top ${s.top}`),
      el('span', { class: 'gb-chip' }, s.sort === 'pieces' ? 'Pièces' : 'Combo'),
      el(
        'span',
        { class: 'gb-chip' },
        s.periode === 'perso' ? `Du ${frDay(s.from)} au ${frDay(s.to)}` : 'Depuis toujours',
      ),
    );
  }

  function makeCard(board) {
    const card = { key: board.key, board, preview: '' };
    card.frameBox = el('div', { class: 'gb-preview' });
    card.chips = el('div');
    card.head = el('div', { class: 'gb-card-head' });
    card.command = el('input', {
      type: 'text',
      class: 'form-control gb-command',
      maxlength: '20',
      spellcheck: 'false',
      autocomplete: 'off',
    });
    card.command.addEventListener('keydown', (e) => e.key === 'Enter' && card.command.blur());
    card.command.addEventListener('blur', async () => {
      const text = card.command.value.trim();
      if (text === card.board.command) return;
      if (!text || /\s/.test(text)) {
        toast('Une commande : un seul mot, sans espace (ex. !rose).', 'warning');
        card.command.value = card.board.command;
        return;
      }
      await update(card, { command: text });
    });
    card.always = el('input', { type: 'checkbox', class: 'gb-always' });
    card.always.addEventListener('change', () => update(card, { always: card.always.checked }));
    card.node = el(
      'div',
      { class: 'card gb-card', 'data-key': board.key },
      card.frameBox,
      card.chips,
      card.head,
      el('label', { class: 'gb-command-row' }, el('span', null, 'Commande'), card.command),
      el('label', { class: 'gb-always-row' }, card.always, ' Toujours affiché'),
      el(
        'div',
        { class: 'gb-card-actions' },
        el(
          'button',
          { type: 'button', class: 'btn btn-secondary gb-show', disabled: !inApp, onclick: () => show(card) },
          icon('fa-eye'),
          ' Afficher',
        ),
        el(
          'button',
          { type: 'button', class: 'btn btn-ghost gb-delete', disabled: !inApp, onclick: () => remove(card) },
          icon('fa-trash'),
          ' Supprimer',
        ),
      ),
    );
    return card;
  }

  function drawCard(card, board) {
    card.board = board;
    const { link, preview } = boardLinks(gb.status, board.key);
    // A card whose board, links, shared settings and gift are as last drawn stays as it is: a
    // change costs the cards it touches.
    const s = gb.file.settings;
    const gift = gb.gifts.find((g) => Number(g.id) === Number(board.gift_id));
    // What the streamer committed in its fields may have been stored otherwise: they show each
    // answer.
    showValue(card.command, board.command);
    card.always.checked = !!board.always;
    const drawn = JSON.stringify([board, link, preview, s.top, s.sort, s.periode, s.from, s.to, gift]);
    if (drawn === card.drawn) return;
    card.drawn = drawn;
    if (preview !== card.preview) {
      card.preview = preview;
      setChildren(
        card.frameBox,
        preview
          ? el('iframe', {
              src: preview,
              title: `Classement ${board.gift_name}`,
              tabindex: '-1',
              'aria-hidden': 'true',
              class: 'gb-frame',
            })
          : el(
              'div',
              { class: 'gb-no-preview' },
              icon('fa-plug-circle-xmark'),
              el('span', null, 'Aperçu indisponible'),
            ),
      );
    }
    setChildren(card.chips, chips(s));
    redraw(
      card.head,
      gift ? giftPicture(gift) : el('span', { class: 'gift-pic' }, icon('fa-gift')),
      el('strong', { class: 'gb-gift-name', title: board.gift_name }, board.gift_name),
      el(
        'button',
        {
          type: 'button',
          class: 'ov-icon-btn gb-copy',
          title: 'Copier le lien',
          'aria-label': 'Copier le lien',
          disabled: !link,
          onclick: () => copyText(link, 'Lien copié'),
        },
        icon('fa-link'),
      ),
    );
    card.command.setAttribute('aria-label', `Commande de ${board.gift_name}`);
  }

  function drawList() {
    const boards = gb.file.boards || [];
    count.textContent = String(boards.length);
    for (const [key, card] of cards) {
      if (!boards.some((b) => b.key === key)) {
        // Deleted elsewhere: its command being typed in saves nothing as the card goes.
        removeQuietly(card.node);
        cards.delete(key);
      }
    }
    if (!boards.length) {
      setChildren(
        grid,
        el(
          'div',
          { class: 'card empty-state gb-empty' },
          icon('fa-trophy'),
          el('h3', null, "Aucun classement pour l'instant"),
          el(
            'p',
            null,
            "Ajoute un cadeau (Galaxie, Rose…) : son classement des viewers qui l'ont le plus envoyé, avec son lien pour OBS ou ZEZA Studio et sa commande chat.",
          ),
          el(
            'button',
            { type: 'button', class: 'btn btn-primary', disabled: !inApp, onclick: () => gb.addGift() },
            icon('fa-plus'),
            ' Ajouter un cadeau',
          ),
        ),
      );
      return;
    }
    const nodes = boards.map((b) => {
      const card = cards.get(b.key) || makeCard(b);
      cards.set(b.key, card);
      drawCard(card, b);
      return card.node;
    });
    // The cards shown stay in the page, only the new ones and those whose place changed are put
    // in: a card taken out and put back loses the keyboard's focus, and the blur of its command
    // field saves what the streamer was typing.
    redraw(grid, nodes);
  }

  async function update(card, change) {
    try {
      gb.apply(await giftBoardsUpdate({ board: { ...card.board, ...change } }));
    } catch (e) {
      errorToast(e);
      card.drawn = null;
      drawCard(card, card.board);
    }
  }

  async function show(card) {
    try {
      await giftBoardsShow({ key: card.key });
      toast(`« ${card.board.gift_name} » affiché ${gb.file.settings.duration_s} s`, 'success', 2500);
    } catch (e) {
      errorToast(e);
    }
  }

  async function remove(card) {
    const ok = await confirmPrompt(
      'Supprimer le classement',
      `Le classement de « ${card.board.gift_name} » et son lien ne montreront plus rien. Les cadeaux comptés restent.`,
      'Supprimer',
      true,
    );
    if (!ok) return;
    try {
      gb.apply(await giftBoardsDelete({ key: card.key }));
    } catch (e) {
      errorToast(e);
    }
  }

  return { drawList };
}
