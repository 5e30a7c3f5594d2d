// The Screens page's drawing: the tabs of the screens, and the screen being edited (its head,
// then its media). Every part is made once and written in place at each answer or pushed change:
// a tab per screen, a head per screen (head.js), a card per media (items.js), so that the field
// or the button being used stays the same element, and a change of one media costs its card. A
// screen's legend panel opens between the head and the media.
import { el, icon } from '../../runtime/dom.js';
import { keyedRows, place, rowOf, setAttrs, setText } from '../../runtime/drawing.js';
import { registerMenuProvider } from '../../runtime/menu.js';
import { screensCreate } from '../../runtime/commands.gen.js';
import { addFiles, addIrl, addTikTok } from './adding.js';
import { current, run, screenOf } from './core.js';
import { buildHead, closeLegend, drawHead } from './head.js';
import { buildItem, drawItem, itemKey } from './items.js';
import { poll, renderQueue } from './queue.js';
import { screenMenu } from './screen-actions.js';
import { focusShown, markBusy } from '../../runtime/focus.js';

const EMPTY =
  'Aucun média : ajoute des images (PNG, JPG, WebP, GIF), des vidéos (MP4, WebM, même transparentes) ou des sons (MP3, WAV, OGG), 200 Mo maximum chacun.';

function buildTabs(p) {
  p.tabs = el('div', { class: 'sc-tabs', role: 'group', 'aria-label': 'Écrans' });
  p.newScreen = el(
    'button',
    { type: 'button', class: 'btn btn-secondary sc-new', hidden: true },
    icon('fa-plus'),
    ' Nouvel écran',
  );
  p.newScreen.addEventListener('click', async () => {
    const created = await run(p, screensCreate({ name: '' }));
    if (created && created.length) {
      p.selected = created[created.length - 1].id;
      render(p);
      poll(p);
    }
  });
  p.list = el('div', { class: 'sc-list' }, p.tabs, p.newScreen);
}

function buildMediaCard(p) {
  p.mediaCount = el('h3');
  p.addButton = el(
    'button',
    { type: 'button', class: 'btn btn-primary btn-sm', onclick: () => addFiles(p, current(p)) },
    icon('fa-plus'),
    ' Ajouter des médias…',
  );
  const irlButton = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-secondary btn-sm',
      title: "Des animations prêtes, livrées avec l'app (projectiles…)",
      onclick: () => addIrl(p, current(p)),
    },
    icon('fa-street-view'),
    ' Ajouter une animation IRL',
  );
  const tiktokButton = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-secondary btn-sm',
      title: 'Une animation officielle des cadeaux TikTok',
      onclick: () => addTikTok(p, current(p)),
    },
    icon('fa-wand-magic-sparkles'),
    ' Ajouter une animation TikTok',
  );
  p.mediaHead = el(
    'div',
    { class: 'card-header' },
    p.mediaCount,
    el('div', { class: 'form-row' }, irlButton, tiktokButton, p.addButton),
  );
  p.items = el('div', { class: 'sc-items', role: 'group', 'aria-label': "Médias de l'écran" });
  p.emptyHint = el('p', { class: 'hint' }, EMPTY);
  p.mediaCard = el('div', { class: 'card sc-card sc-media-card' }, p.mediaHead);
}

// The page's columns and cards, made once and kept in the state.
export function createDetail(p) {
  buildTabs(p);
  p.detail = el('div', { class: 'sc-detail' });
  p.loading = el('div', { class: 'card' }, el('p', { class: 'hint' }, 'Chargement…'));
  // The head of the screen being edited: a row per screen, its menu the card's.
  p.headCard = el('div', { class: 'card sc-card sc-head-card', role: 'group', 'aria-label': "Réglages de l'écran" });
  registerMenuProvider(p.headCard, () => (current(p) ? screenMenu(p, current(p)) : []));
  buildMediaCard(p);
  const onMessage = (e) => {
    const head = p.selected ? rowOf(p.headCard, p.selected) : null;
    if (!head || !head.frame || e.source !== head.frame.contentWindow) return;
    const data = e.data;
    if (!data || data.type !== 'trovalen-live-open' || typeof data.open !== 'boolean') return;
    head.mute.hidden = !data.open;
  };
  window.addEventListener('message', onMessage);
  p.stops.push(() => window.removeEventListener('message', onMessage));
}

function buildTab(p, row) {
  row.name = el('span', { class: 'sc-tab-name' });
  row.count = el('span', { class: 'badge' });
  const tab = el(
    'button',
    { type: 'button', class: 'sc-tab', 'data-screen': row.item.id },
    icon('fa-display'),
    ' ',
    row.name,
    row.count,
  );
  tab.addEventListener('click', () => {
    p.selected = row.item.id;
    p.queue = null;
    render(p);
    poll(p);
  });
  // The menu speaks of the screen as it is listed when it opens.
  registerMenuProvider(tab, () => {
    const now = screenOf(p, row.item.id);
    return now ? screenMenu(p, now) : [];
  });
  return tab;
}

function drawTabs(p) {
  keyedRows(p.tabs, p.screens, {
    key: (s) => s.id,
    build: (row) => buildTab(p, row),
    update: (row, s) => {
      setText(row.name, s.name);
      setText(row.count, String(s.items.length));
      row.node.classList.toggle('active', s.id === p.selected);
    },
  });
}

// What a media's card reads besides its media, the same object while none of it changes (a card
// whose media and context are as last drawn is left as it is).
function itemContext(p, screen) {
  const next = { screen: screen.id, irl: !!screen.irl, alone: p.screens.length < 2, gifts: p.gifts, fx: p.giftFx };
  const last = p.itemContext;
  if (last && Object.keys(next).every((k) => last[k] === next[k])) return last;
  return (p.itemContext = next);
}

// The media of the screen being edited, with the ways to add more.
function drawMedia(p, screen) {
  setText(p.mediaCount, `Médias (${screen.items.length})`);
  // Busy while media are added, the button keeps the keyboard, marked unusable.
  markBusy(p.addButton, p.adding);
  const context = itemContext(p, screen);
  keyedRows(p.items, screen.items, {
    key: (item) => itemKey(screen.id, item),
    build: (row) => buildItem(p, row, screen.id),
    update: (row, item) => drawItem(p, row, item, context),
  });
  place(p.mediaCard, p.mediaHead, screen.items.length ? p.items : p.emptyHint);
}

// Gives the keyboard to the list of screens, when nothing of the streamer's own took it meanwhile.
function giveTabs(p) {
  const now = document.activeElement;
  if (now && now !== document.body && !p.detail.contains(now)) return;
  if (!p.tabs.hasAttribute('tabindex')) p.tabs.setAttribute('tabindex', '-1');
  focusShown(p.tabs);
}

// Draws the page from its state. The parts stay in place, so the reader's place in the page stays
// with them: nothing here reads or writes the page's scroll.
export const render = (p) => {
  if (!p.alive) return;
  p.newScreen.hidden = !p.screens;
  if (!p.screens) {
    place(p.detail, p.loading);
    return;
  }
  // The screen being edited gone (deleted here or elsewhere) with the keyboard in its parts: once
  // they went quietly, the keyboard goes to the list of screens, whose row went, rather than to a
  // part of the screen shown in its place.
  const gone = p.drawn && !p.screens.some((s) => s.id === p.drawn) && p.detail.contains(document.activeElement);
  drawTabs(p);
  const screen = current(p);
  p.drawn = screen ? screen.id : null;
  if (p.legend && (!screen || p.legend.id !== screen.id)) closeLegend(p);
  keyedRows(p.headCard, screen ? [screen] : [], {
    key: (s) => s.id,
    build: (row) => buildHead(p, row),
    update: (row, s) => drawHead(p, row, s),
  });
  if (screen) drawMedia(p, screen);
  place(p.detail, screen ? p.headCard : null, p.legend ? p.legend.panel.element : null, screen ? p.mediaCard : null);
  if (gone) giveTabs(p);
  renderQueue(p);
};
