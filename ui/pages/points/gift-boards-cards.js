// The gift boards tab's cards: one per board, with its preview, link, chat command and
// always-shown flag, show now and delete. Each card is made once per board and written in place
// from each answer or pushed change, so that a button pressed, a command typed in or a preview
// loading is the same element from one drawing to the next.
import { el, icon } from '../../runtime/dom.js';
import { changed, keyedRows, place, setAttrs, setText, settle, showChecked, showValue } from '../../runtime/drawing.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { confirmPrompt } from '../../runtime/dialog.js';
import { copyText } from '../../runtime/menu.js';
import { inApp } from '../../runtime/client.js';
import { giftBoardsDelete, giftBoardsShow, giftBoardsUpdate } from '../../runtime/commands.gen.js';
import { giftPicture } from '../../components/gift-picker.js';
import { unavailableText } from '../../runtime/overlay-server.js';
import { boardLinks, frDay } from './gift-boards-rules.js';
import { focusShown } from '../../runtime/focus.js';

export function giftBoardsCards(gb) {
  const { count, grid, empty } = gb;

  // The gifts by id, made again only when the gifts were read again.
  let giftsRead = null;
  let giftsById = new Map();
  const giftOf = (board) => {
    if (giftsRead !== gb.gifts) {
      giftsRead = gb.gifts;
      giftsById = new Map(gb.gifts.map((g) => [Number(g.id), g]));
    }
    return giftsById.get(Number(board.gift_id));
  };

  function build(row) {
    row.frameBox = el('div', { class: 'gb-preview' });
    row.seen = !watch;
    if (watch) {
      near.set(row.frameBox, row);
      watch.observe(row.frameBox);
    }
    row.chipTop = el('span', { class: 'gb-chip' });
    row.chipSort = el('span', { class: 'gb-chip' });
    row.chipPeriod = el('span', { class: 'gb-chip' });
    row.name = el('strong', { class: 'gb-gift-name' });
    row.copy = el(
      'button',
      {
        type: 'button',
        class: 'ov-icon-btn gb-copy',
        title: 'Copier le lien',
        'aria-label': 'Copier le lien',
        onclick: () => {
          const { link } = boardLinks(gb.status, row.key);
          if (link) copyText(link, 'Lien copié');
        },
      },
      icon('fa-link'),
    );
    row.head = el('div', { class: 'gb-card-head' });
    row.command = el('input', {
      type: 'text',
      class: 'form-control gb-command',
      maxlength: '20',
      spellcheck: 'false',
      autocomplete: 'off',
    });
    // Enter commits the command as leaving the field does, the keyboard staying in it. (A command
    // committed is not sent again as the field is left before the answer.)
    const commit = () => {
      const text = row.command.value.trim();
      if (text === row.item.command || text === row.sent) return;
      if (!text || /\s/.test(text)) {
        toast('Une commande : un seul mot, sans espace (ex. !rose).', 'warning');
        row.command.value = row.item.command;
        settle(row.command);
        return;
      }
      row.sent = text;
      update(row, { command: text }).finally(() => row.sent === text && (row.sent = null));
    };
    row.command.addEventListener('keydown', (e) => e.key === 'Enter' && commit());
    row.command.addEventListener('blur', commit);
    row.always = el('input', { type: 'checkbox', class: 'gb-always' });
    row.always.addEventListener('change', () => update(row, { always: row.always.checked }));
    return el(
      'div',
      { class: 'card gb-card' },
      row.frameBox,
      el('div', { class: 'gb-chips' }, row.chipTop, row.chipSort, row.chipPeriod),
      row.head,
      el('label', { class: 'gb-command-row' }, el('span', null, 'Commande'), row.command),
      el('label', { class: 'gb-always-row' }, row.always, ' Toujours affiché'),
      el(
        'div',
        { class: 'gb-card-actions' },
        el(
          'button',
          { type: 'button', class: 'btn btn-secondary gb-show', disabled: !inApp, onclick: () => show(row) },
          icon('fa-eye'),
          ' Afficher',
        ),
        el(
          'button',
          { type: 'button', class: 'btn btn-ghost gb-delete', disabled: !inApp, onclick: () => remove(row) },
          icon('fa-trash'),
          ' Supprimer',
        ),
      ),
    );
  }

  // A card's preview is made once the card comes near the view: a frame costs a few milliseconds
  // to make and then runs the board's page, and fifty of them made with the cards held the first
  // frame of the tab back by a fifth of a second. Until then the card keeps its place, empty.
  const near = new WeakMap(); // preview box -> its card
  const watch =
    typeof IntersectionObserver === 'function'
      ? new IntersectionObserver(
          (entries) => {
            for (const entry of entries) {
              const row = near.get(entry.target);
              if (!entry.isIntersecting || !row) continue;
              near.delete(entry.target);
              watch.unobserve(entry.target);
              row.seen = true;
              if (gb.file) drawPreview(row, boardLinks(gb.status, row.key).preview, row.item);
            }
          },
          { rootMargin: '200px' },
        )
      : null;
  gb.stopPreviews = () => watch && watch.disconnect();

  // The preview's frame is made again only when its address changes: a frame given the same
  // address would load the board's page again.
  function drawPreview(row, preview, board) {
    const later = !!preview && !row.seen;
    // Without a page, why: nothing before the server's state is known.
    const why = preview ? '' : unavailableText(gb.status, 'Aperçu indisponible');
    if (changed(row, 'preview', later ? { later } : preview || { why })) {
      row.frame =
        preview && !later
          ? el('iframe', { src: preview, tabindex: '-1', 'aria-hidden': 'true', class: 'gb-frame' })
          : null;
      place(
        row.frameBox,
        later || (!row.frame && !why)
          ? null
          : row.frame || el('div', { class: 'gb-no-preview' }, icon('fa-plug-circle-xmark'), el('span', null, why)),
      );
    }
    if (row.frame) setAttrs(row.frame, { title: `Classement ${board.gift_name}` });
  }

  function write(row, board) {
    const s = gb.file.settings;
    const { link, preview } = boardLinks(gb.status, board.key);
    // What the streamer committed in its fields may have been stored otherwise: they show each
    // answer, unless they are being typed in.
    showValue(row.command, board.command);
    showChecked(row.always, board.always);
    setAttrs(row.command, { 'aria-label': `Commande de ${board.gift_name}` });
    drawPreview(row, preview, board);
    setText(row.chipTop, `Top ${s.top}`);
    setText(row.chipSort, s.sort === 'pieces' ? 'Pièces' : 'Combo');
    setText(row.chipPeriod, s.periode === 'perso' ? `Du ${frDay(s.from)} au ${frDay(s.to)}` : 'Depuis toujours');
    // The gift's picture is made again only when the gift shown changes.
    const gift = giftOf(board);
    const image = gift ? gift.image || '' : null;
    if (!row.picture || image !== row.image) {
      row.image = image;
      row.picture = gift ? giftPicture(gift) : el('span', { class: 'gift-pic' }, icon('fa-gift'));
      place(row.head, row.picture, row.name, row.copy);
    }
    setText(row.name, board.gift_name);
    setAttrs(row.name, { title: board.gift_name });
    setAttrs(row.copy, { disabled: !link });
  }

  function drawList() {
    const boards = gb.file.boards || [];
    setText(count, String(boards.length));
    // A card deleted elsewhere goes quietly: its command being typed in saves nothing.
    keyedRows(grid, boards, { key: (b) => b.key, build, update: write });
    const none = !boards.length;
    // The empty list's button left for the first card: the keyboard goes to the list's own button.
    if (!none && !empty.hidden && empty.contains(document.activeElement)) focusShown(gb.addButton);
    empty.hidden = !none;
    // The last card deleted with the keyboard in it: the empty list (no height, nothing in it to
    // reach) gives it to the card that says the list is empty, from which Tab reaches its button.
    if (none && grid.contains(document.activeElement)) {
      empty.setAttribute('tabindex', '-1');
      focusShown(empty);
    }
  }

  async function update(row, change) {
    try {
      gb.apply(await giftBoardsUpdate({ board: { ...row.item, ...change } }));
    } catch (e) {
      errorToast(e);
      // The card shows its board as last read: the switch as stored, the command too unless typed in.
      write(row, row.item);
    }
  }

  async function show(row) {
    try {
      await giftBoardsShow({ key: row.key });
      toast(`« ${row.item.gift_name} » affiché ${gb.file.settings.duration_s} s`, 'success', 2500);
    } catch (e) {
      errorToast(e);
    }
  }

  async function remove(row) {
    const ok = await confirmPrompt(
      'Supprimer le classement',
      `Le classement de « ${row.item.gift_name} » et son lien ne montreront plus rien. Les cadeaux comptés restent.`,
      'Supprimer',
      true,
    );
    if (!ok) return;
    try {
      gb.apply(await giftBoardsDelete({ key: row.key }));
    } catch (e) {
      errorToast(e);
    }
  }

  // The empty board list's card, made once, beside the grid.
  empty.append(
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
  );

  return { drawList };
}
