// The Gift animations page's drawing: each part of the page, made once, written from the state
// (the settings' controls, the banners, the gifts' grid and its tiles, the link, the downloads,
// the cache, the queue and the overlay's rendering report). A tile's buttons call the page's gift
// actions through the state, with the tile's gift as last read.
import { el, icon } from '../../runtime/dom.js';
import { changed, keyedRows, place, rowOf, setAttrs, setText, showChecked, showValue } from '../../runtime/drawing.js';
import { inApp } from '../../runtime/shell.js';
import { markBusy } from '../../runtime/focus.js';
import { pageSeen } from '../../runtime/page.js';
import { registerMenuProvider, SEPARATOR } from '../../runtime/menu.js';
import { soundEntry, soundLibrary } from '../../components/library/sounds.js';
import { giftPicture } from '../../components/gift-picker.js';
import { coinsText } from '../../components/screens/screens-rules.js';
import {
  DEFAULT_FX_SETTINGS,
  cacheText,
  giftTitle,
  pageLink,
  progressView,
  queueView,
  renderView,
  shownGifts,
} from './animations-rules.js';

const LOADING_TEXT = 'Chargement de la liste des animations TikTok…';
const NO_MATCH = 'Aucun cadeau ne correspond.';
const NONE_NOW = 'Aucune animation disponible pour le moment.';
const NONE_KNOWN =
  "Aucun cadeau avec une animation officielle n'est encore connu (la liste des cadeaux se met à jour au démarrage).";
const OFF_BANNER = "Les animations sont désactivées : l'overlay ne joue rien pendant le live.";

export const sameSettings = (s) => ({ ...DEFAULT_FX_SETTINGS, ...(s && typeof s === 'object' ? s : {}) });

// The settings as kept, every field filled; changes are offered once they are known, in the app.
export const current = (a) => sameSettings(a.kept);
export const usable = (a) => inApp && a.kept !== null;

export function drawSound(a) {
  const s = current(a);
  const library = soundLibrary.get() || [];
  a.emptyLibrary.hidden = library.length > 0;
  const file = s.silent_sound;
  const entry = file ? soundEntry(file, library) : null;
  setText(a.silentName, !file ? 'Aucun son' : entry ? String(entry.name || entry.file) : 'Son introuvable');
  a.noSound.hidden = !file;
  a.chooseSound.disabled = !usable(a);
  a.noSound.disabled = !usable(a);
  a.silentVolume.disabled = !usable(a) || !file;
  if (showValue(a.silentVolume, String(s.silent_volume))) setText(a.silentVolumeText, `${s.silent_volume} %`);
}

// The screens' options, one per screen made once and written in place, so that a list opened or
// moved through with the keys stays as it is.
export function drawScreens(a) {
  const s = current(a);
  const screens = a.screens.filter((sc) => sc && typeof sc.id === 'string');
  const options = [{ id: '', name: 'Son propre lien (animations-cadeaux)' }, ...screens];
  keyedRows(a.screenSelect, options, {
    key: (sc) => sc.id,
    build: (row) => el('option', { value: row.item.id }),
    update: (row, sc) => setText(row.node, String(sc.name ?? '')),
  });
  showValue(a.screenSelect, s.screen && screens.some((sc) => sc.id === s.screen) ? s.screen : '');
}

export function drawControls(a) {
  const s = current(a);
  const ok = usable(a);
  showChecked(a.enabledSwitch.input, s.enabled);
  setText(a.enabledText, s.enabled ? 'Activé' : 'Désactivé');
  showChecked(a.predownload.input, s.predownload);
  showChecked(a.soundSwitch.input, s.sound);
  if (showValue(a.volume, String(s.volume))) setText(a.volumeText, `${s.volume} %`);
  showValue(a.minCoins, String(s.min_coins));
  showChecked(a.limitSwitch.input, s.queue_limit > 0);
  if (s.queue_limit > 0) showValue(a.limitField, String(s.queue_limit));
  showChecked(a.captionSwitch.input, s.caption);
  for (const control of [
    a.enabledSwitch.input,
    a.predownload.input,
    a.soundSwitch.input,
    a.minCoins,
    a.limitSwitch.input,
    a.captionSwitch.input,
    a.screenSelect,
  ])
    control.disabled = !ok;
  a.volume.disabled = !ok || !s.sound;
  a.limitField.disabled = !ok || !(s.queue_limit > 0);
  a.testAny.disabled = !ok || a.gifts.length === 0;
  drawScreens(a);
  drawSound(a);
}

// The banners, each made once: the feature off, the list's message, the gifts not yet known.
const banners = new WeakMap();
function bannersOf(a) {
  let b = banners.get(a);
  if (!b) {
    const banner = (kind, glyph, text) => el('div', { class: `fx-banner ${kind}` }, icon(glyph), ' ', text);
    b = { message: el('span'), unknown: el('span') };
    b.off = banner('info', 'fa-circle-info', OFF_BANNER);
    b.messageNode = banner('warning', 'fa-triangle-exclamation', b.message);
    b.unknownNode = banner('info', 'fa-circle-info', b.unknown);
    banners.set(a, b);
  }
  return b;
}
export function drawBanners(a) {
  const s = current(a);
  const b = bannersOf(a);
  setText(b.message, a.message ? String(a.message) : '');
  setText(b.unknown, `${a.unknown} cadeau(x) dont l'animation n'est pas encore connue.`);
  place(a.banners, a.kept !== null && !s.enabled && b.off, a.message ? b.messageNode : a.unknown > 0 && b.unknownNode);
}

export function drawChips(a) {
  const on = a.gifts.filter((g) => g.enabled).length;
  setText(a.chipAll, `Tous · ${a.gifts.length}`);
  setText(a.chipOn, `Activés · ${on}`);
  a.chipAll.classList.toggle('active', a.filter === 'tous');
  a.chipOn.classList.toggle('active', a.filter === 'actives');
  setAttrs(a.chipAll, { 'aria-pressed': String(a.filter === 'tous') });
  setAttrs(a.chipOn, { 'aria-pressed': String(a.filter === 'actives') });
  // Once every gift is on (or off), the button pressed for it can no longer act: it keeps the
  // keyboard, marked unusable, and a press more does nothing.
  a.allOn.disabled = !usable(a);
  a.allOff.disabled = !usable(a);
  markBusy(a.allOn, a.gifts.length === 0 || on === a.gifts.length);
  markBusy(a.allOff, a.gifts.length === 0 || on === 0);
}

// Writes a tile from its gift as last read (`t.gift`): the switch, the badge, the name, the
// price, the picture (made again when it changes) and the labels that name the gift.
export function markTile(a, t) {
  const g = t.gift;
  const name = giftTitle(g);
  t.node.classList.toggle('off', !g.enabled);
  // A gift the list read again no longer has keeps its tile until the page is drawn again, its
  // controls unusable.
  t.node.classList.toggle('gone', !!g.gone);
  markBusy(t.play, !!g.gone);
  markBusy(t.assign, !!g.gone);
  markBusy(t.toggle, !!g.gone);
  showChecked(t.toggle, g.enabled);
  t.toggle.disabled = !usable(a);
  setText(t.badge, g.downloaded ? 'Prête ✓' : 'À télécharger');
  setAttrs(t.badge, {
    title: g.downloaded ? 'La vidéo est sur ton PC' : 'Pas encore téléchargée sur ton PC',
    class: g.downloaded ? 'badge badge-success fx-badge' : 'badge badge-muted fx-badge',
  });
  setAttrs(t.play, {
    title: t.busy ? 'Téléchargement…' : g.downloaded ? "Voir l'animation" : "Télécharger puis voir l'animation",
    'aria-label': `Voir l'animation de ${name}`,
  });
  setAttrs(t.assign, { 'aria-label': `Assigner l'animation de ${name} à un autre cadeau` });
  setAttrs(t.toggle, { 'aria-label': `Animation de ${name}` });
  setAttrs(t.name, { title: name });
  if (t.nameText.data !== name) t.nameText.data = name;
  place(t.name, g.audio ? [t.audio, t.space] : null, t.nameText);
  setText(t.price, coinsText(g.diamonds));
  if (changed(t, 'picture', g.image ?? null)) {
    const picture = giftPicture(g, 'gift-pic fx-pic');
    if (t.picture) t.picture.replaceWith(picture);
    else t.node.prepend(picture);
    t.picture = picture;
  }
}

// A gift's tile, made once per gift: its buttons and its switch act on the tile's gift as last
// read, never on the one it was made from.
function tile(a, t) {
  t.playIcon = icon('fa-play');
  t.play = el('button', { type: 'button', class: 'btn btn-secondary btn-sm fx-play' }, t.playIcon);
  t.assign = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-ghost btn-sm fx-assign',
      title: 'Assigner à un autre cadeau… (sur un « Écran »)',
    },
    icon('fa-share-from-square'),
  );
  t.toggle = el('input', { type: 'checkbox' });
  t.badge = el('span');
  t.audio = el('span', { class: 'fx-audio', title: 'Animation avec son TikTok' }, '🔊');
  t.space = document.createTextNode(' ');
  t.nameText = document.createTextNode('');
  t.name = el('span', { class: 'fx-name' });
  t.price = el('span');
  t.node = el(
    'div',
    { class: 'fx-tile', 'data-gift': String(t.item.id) },
    el('div', { class: 'fx-tile-buttons' }, t.play, t.assign),
    t.name,
    el('span', { class: 'hint fx-price' }, icon('fa-coins'), ' ', t.price),
    t.badge,
    el('span', { class: 'toggle' }, t.toggle, el('span', { class: 'toggle-slider' })),
  );
  t.play.addEventListener('click', () => a.preview(t));
  t.assign.addEventListener('click', () => a.assignTo(t.gift));
  t.toggle.addEventListener('change', () => a.setGift(t, t.toggle.checked));
  a.stops.push(
    registerMenuProvider(t.node, () => [
      { label: "Voir l'animation", onSelect: () => a.preview(t) },
      { label: "Tester sur l'overlay", disabled: !usable(a), onSelect: () => a.testGift(t.gift, null) },
      {
        label: t.gift.enabled ? 'Désactiver' : 'Activer',
        disabled: !usable(a),
        onSelect: () => a.setGift(t, !t.gift.enabled),
      },
      SEPARATOR,
      { label: 'Assigner à un autre cadeau…', onSelect: () => a.assignTo(t.gift) },
    ]),
  );
  return t.node;
}

// The grid, or the line that stands in for it (the list being read, no gift to show), each made
// once; the tiles are rows made once per gift and written in place.
const gridParts = new WeakMap();
function gridPartsOf(a) {
  let p = gridParts.get(a);
  if (!p) {
    p = { emptyText: el('p') };
    p.loading = el('div', { class: 'empty-state fx-empty' }, icon('fa-spinner fa-spin'), el('p', null, LOADING_TEXT));
    p.empty = el('div', { class: 'empty-state fx-empty' }, p.emptyText);
    gridParts.set(a, p);
  }
  return p;
}
// The gifts to draw: those of the list, and, when the list was read again by itself while the
// page is seen (`a.reread`), those it no longer has in the places their tiles had, marked gone,
// so that no tile after them moves under the pointer; they go at the page's next drawing or at
// the streamer's own search or filter.
function keepGone(a, shown) {
  if (!a.reread || !pageSeen(a.grid)) return shown;
  const ids = new Set(shown.map((g) => g.id));
  const before = [...a.tiles.values()].filter(Boolean).map((t) => t.item);
  const out = shown.slice();
  before.forEach((g, i) => {
    if (ids.has(g.id)) return;
    let at = 0;
    for (let k = i - 1; k >= 0; k--) {
      const j = out.findIndex((x) => x.id === before[k].id);
      if (j >= 0) {
        at = j + 1;
        break;
      }
    }
    out.splice(at, 0, { ...g, gone: true });
  });
  return out;
}

export function drawGrid(a) {
  drawChips(a);
  const p = gridPartsOf(a);
  // The list read again (the gifts updated) leaves the tiles as they are until it comes: one
  // taken away under a press would lose the click.
  if (a.loading && !a.gifts.length) {
    place(a.gridBox, p.loading);
    return;
  }
  const shown = keepGone(a, shownGifts(a.gifts, a.search, a.filter));
  const tiles = keyedRows(a.grid, shown, {
    key: (g) => g.id,
    build: (row) => tile(a, row),
    update: (row, g) => {
      row.gift = g;
      markTile(a, row);
    },
  });
  a.tiles.clear();
  shown.forEach((g) => a.tiles.set(g.id, rowOf(a.grid, g.id)));
  if (!tiles.length) setText(p.emptyText, a.gifts.length ? NO_MATCH : a.message ? NONE_NOW : NONE_KNOWN);
  place(a.gridBox, tiles.length ? a.grid : p.empty);
}

export function drawLink(a) {
  const link = pageLink(a.status);
  showValue(a.linkField, link);
  setAttrs(a.linkField, { placeholder: link ? '' : String((a.status && a.status.error) || '') });
  a.copy.disabled = !link;
  a.banner.update(a.status);
}

// Whether the downloads' card had its place at the page's last drawing: the next drawing keeps that
// room for it until its first answer comes (in the frame after the press, where answers come later).
let progressPlaced = false;

// The downloads' card takes or gives its place only in a drawing the streamer does not see yet or
// at their own doing (while a download they asked runs: a preview, « Réessayer »): once the page
// is seen, a download that starts or ends by itself would push the cache and the link's cards
// under the pointer. A card already there keeps its room (unseen while it has nothing to say), a
// card not there comes at the page's next drawing, and the failure line has its room in the card
// whether there are failures or not.
export function drawProgress(a) {
  const view = progressView(a.progress);
  const known = a.progress !== null;
  if (!pageSeen(a.progressCard) || a.downloadsAsked > 0) a.progressCard.hidden = known ? !view.text : !progressPlaced;
  if (known) progressPlaced = !!view.text;
  a.progressCard.classList.toggle('unsaid', !view.text);
  if (!a.progressCard.hidden) progressPlaced = true;
  setText(a.progressText, view.text);
  a.progressFill.style.width = `${view.percent}%`;
  a.progressCard.classList.toggle('complete', view.complete);
  a.failureLine.hidden = !view.failure;
  setText(a.failureText, view.failure);
}

export function drawCache(a) {
  setText(a.cacheLine, a.cache ? cacheText(a.cache) : '');
  // Emptied, the cache's and the queue's buttons keep the keyboard, marked unusable.
  a.clearCache.disabled = !usable(a);
  markBusy(a.clearCache, !(a.cache && a.cache.count > 0));
}

export function drawQueue(a) {
  const view = queueView(a.queue);
  setText(a.queueLine, view.text);
  a.queueLine.classList.toggle('busy', view.busy);
  setAttrs(a.queueLine, { 'aria-busy': String(view.busy), title: view.text });
  a.clearQueue.disabled = !usable(a);
  markBusy(a.clearQueue, view.pending === 0);
}

export function drawRender(a) {
  const view = renderView(a.report, Date.now());
  a.renderLine.hidden = !view;
  setText(a.renderLine, view ? view.text : '');
  a.renderLine.classList.toggle('slow', !!(view && view.slow));
}

export function drawAll(a) {
  drawControls(a);
  drawBanners(a);
  drawGrid(a);
  drawLink(a);
  drawProgress(a);
  drawCache(a);
  drawQueue(a);
  drawRender(a);
}
