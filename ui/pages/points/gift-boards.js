// The gift boards tab of the ranking page: the boards' shared settings, one card per board (its
// preview, link, chat command and always-shown flag, show now, delete), adding a gift and the import
// of the gift history TIK360 counted.
// Each section is a module of its own (gift-boards-*.js) that receives the tab's state and adds
// its operations to it; the rules they apply are in gift-boards-rules.js.
import { el, icon } from '../../runtime/dom.js';
import { setAttrs, setText } from '../../runtime/drawing.js';
import { errorToast } from '../../runtime/toast.js';
import { inApp, OUTSIDE_APP } from '../../runtime/client.js';
import { getGifts, giftBoardsGet } from '../../runtime/commands.gen.js';
import { onGiftBoardsChanged } from '../../runtime/events.gen.js';
import { followOverlayStatus } from '../../runtime/overlay-server.js';
import { markBusy } from '../../runtime/focus.js';
import { giftBoardsSettings } from './gift-boards-settings.js';
import { giftBoardsCards } from './gift-boards-cards.js';
import { giftBoardsAdding } from './gift-boards-adding.js';

export { STYLES, boardLinks, frDay, historyProgressText, historyReportLines } from './gift-boards-rules.js';

const HISTORY_IDLE = 'Importer mon historique TIK360';

export function createGiftBoardsTab() {
  const gb = {
    alive: true,
    file: null,
    status: null,
    gifts: [],
    importing: false,
    stopProgress: null,
  };
  const settingsCard = el('div', { class: 'card gb-settings' }, 'Chargement…');
  const count = el('span', { class: 'gb-count' });
  const addButton = el(
    'button',
    { type: 'button', class: 'btn btn-primary gb-add', disabled: !inApp, onclick: () => gb.addGift() },
    icon('fa-plus'),
    ' Ajouter un cadeau',
  );
  // The cards, one per board; until the boards are read, a line saying so.
  const grid = el('div', { class: 'gb-grid', role: 'group', 'aria-label': 'Classements cadeau' });
  const loading = el('p', { class: 'hint gb-loading' }, 'Chargement…');
  const empty = el('div', { class: 'card empty-state gb-empty', hidden: true });
  // Made once: an import may run while the settings and the cards are drawn again; its icon and
  // text are written in place, so that the button keeps the focus and the pointer's press.
  const historyIcon = icon('fa-clock-rotate-left');
  const historyText = el('span');
  // In the room of its idle words whatever an import says meanwhile (its steps and figures come by
  // themselves; longer ones are cut): the buttons beside it stay where they are.
  const historyWords = el('span', { class: 'words-fixed', 'data-words-a': HISTORY_IDLE }, historyText);
  const historyButton = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-secondary gb-history',
      title: 'Récupère tous les cadeaux comptés par TIK360, jour par jour (TIK360 doit être ouvert sur ce PC)',
      onclick: () => gb.importHistory(),
    },
    historyIcon,
    ' ',
    historyWords,
  );
  // Busy while the history is imported, the button keeps the keyboard, marked unusable.
  const historyIdle = () => {
    historyButton.disabled = !inApp;
    markBusy(historyButton, false);
    setAttrs(historyIcon, { class: 'fa-solid fa-clock-rotate-left' });
    setAttrs(historyText, { class: null });
    setText(historyText, HISTORY_IDLE);
  };
  const historyBusy = (text) => {
    markBusy(historyButton, true);
    setAttrs(historyIcon, { class: 'fa-solid fa-spinner fa-spin' });
    setAttrs(historyText, { class: 'gb-history-text' });
    setText(historyText, text);
  };
  historyIdle();
  const node = el(
    'div',
    { class: 'gb-tab' },
    inApp ? null : el('p', { class: 'hint gb-outside' }, OUTSIDE_APP),
    settingsCard,
    el('div', { class: 'gb-list-head' }, el('h2', null, 'Mes classements ', count), addButton),
    loading,
    empty,
    grid,
  );

  function apply(next) {
    if (!gb.alive || !next || typeof next !== 'object') return;
    gb.file = next;
    loading.hidden = true;
    gb.drawSettings();
    gb.drawList();
  }

  Object.assign(gb, { settingsCard, count, grid, empty, addButton, historyButton, historyIdle, historyBusy, apply });
  Object.assign(gb, giftBoardsSettings(gb));
  Object.assign(gb, giftBoardsCards(gb));
  Object.assign(gb, giftBoardsAdding(gb));

  const stops = [
    onGiftBoardsChanged((payload) => gb.apply(payload)),
    // The server's state at once; the links check that follows only chooses the links' host.
    followOverlayStatus((payload) => {
      if (!gb.alive) return;
      gb.status = payload;
      if (gb.file) gb.drawList();
    }),
  ];
  giftBoardsGet().then(gb.apply, (e) => gb.alive && errorToast(e));
  getGifts().then(
    (list) => {
      if (!gb.alive) return;
      gb.gifts = Array.isArray(list) ? list : [];
      if (gb.file) gb.drawList();
    },
    () => {},
  );

  return {
    node,
    dispose() {
      gb.alive = false;
      stops.forEach((stop) => stop());
      gb.stopProgress?.();
      gb.stopProgress = null;
      gb.stopPreviews?.();
    },
  };
}
