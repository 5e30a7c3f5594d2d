// The Gift animations page's drawing: each part of the page drawn again from the state (the
// settings' controls, the banners, the gifts' grid and its tiles, the link, the downloads, the
// cache, the queue and the overlay's rendering report). A tile's buttons call the page's gift
// actions through the state.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { keyedRows, redraw, showValue, typing } from '../../runtime/redraw.js';
import { inApp } from '../../runtime/shell.js';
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
  if (!file) a.silentName.textContent = 'Aucun son';
  else {
    const entry = soundEntry(file, library);
    a.silentName.textContent = entry ? String(entry.name || entry.file) : 'Son introuvable';
  }
  a.noSound.hidden = !file;
  a.chooseSound.disabled = !usable(a);
  a.noSound.disabled = !usable(a);
  a.silentVolume.disabled = !usable(a) || !file;
  if (showValue(a.silentVolume, String(s.silent_volume))) a.silentVolumeText.textContent = `${s.silent_volume} %`;
}

// The screens' options are made again only when the screens changed, so that a list opened or
// moved through with the keys stays as it is.
const screenOptions = new WeakMap();
export function drawScreens(a) {
  const s = current(a);
  const screens = a.screens.filter((sc) => sc && typeof sc.id === 'string');
  const names = JSON.stringify(screens.map((sc) => [sc.id, String(sc.name ?? '')]));
  if (screenOptions.get(a.screenSelect) !== names) {
    screenOptions.set(a.screenSelect, names);
    const typed = typing(a.screenSelect) ? a.screenSelect.value : null;
    setChildren(
      a.screenSelect,
      el('option', { value: '' }, 'Son propre lien (animations-cadeaux)'),
      screens.map((sc) => el('option', { value: sc.id }, String(sc.name ?? ''))),
    );
    if (typed !== null) a.screenSelect.value = typed;
  }
  showValue(a.screenSelect, s.screen && screens.some((sc) => sc.id === s.screen) ? s.screen : '');
}

export function drawControls(a) {
  const s = current(a);
  const ok = usable(a);
  a.enabledSwitch.input.checked = !!s.enabled;
  a.enabledText.textContent = s.enabled ? 'Activé' : 'Désactivé';
  a.predownload.input.checked = !!s.predownload;
  a.soundSwitch.input.checked = !!s.sound;
  if (showValue(a.volume, String(s.volume))) a.volumeText.textContent = `${s.volume} %`;
  showValue(a.minCoins, String(s.min_coins));
  a.limitSwitch.input.checked = s.queue_limit > 0;
  if (s.queue_limit > 0) showValue(a.limitField, String(s.queue_limit));
  a.captionSwitch.input.checked = !!s.caption;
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

export function drawBanners(a) {
  const s = current(a);
  const list = [];
  if (a.kept !== null && !s.enabled)
    list.push(el('div', { class: 'fx-banner info' }, icon('fa-circle-info'), ' ', OFF_BANNER));
  if (a.message)
    list.push(el('div', { class: 'fx-banner warning' }, icon('fa-triangle-exclamation'), ' ', String(a.message)));
  else if (a.unknown > 0)
    list.push(
      el(
        'div',
        { class: 'fx-banner info' },
        icon('fa-circle-info'),
        ' ',
        `${a.unknown} cadeau(x) dont l'animation n'est pas encore connue.`,
      ),
    );
  setChildren(a.banners, list);
}

export function drawChips(a) {
  const on = a.gifts.filter((g) => g.enabled).length;
  a.chipAll.textContent = `Tous · ${a.gifts.length}`;
  a.chipOn.textContent = `Activés · ${on}`;
  a.chipAll.classList.toggle('active', a.filter === 'tous');
  a.chipOn.classList.toggle('active', a.filter === 'actives');
  a.chipAll.setAttribute('aria-pressed', String(a.filter === 'tous'));
  a.chipOn.setAttribute('aria-pressed', String(a.filter === 'actives'));
  a.allOn.disabled = !usable(a) || a.gifts.length === 0 || on === a.gifts.length;
  a.allOff.disabled = !usable(a) || a.gifts.length === 0 || on === 0;
}

export function markTile(a, t) {
  const g = t.gift;
  t.node.classList.toggle('off', !g.enabled);
  t.toggle.checked = !!g.enabled;
  t.toggle.disabled = !usable(a);
  t.badge.textContent = g.downloaded ? 'Prête ✓' : 'À télécharger';
  t.badge.title = g.downloaded ? 'La vidéo est sur ton PC' : 'Pas encore téléchargée sur ton PC';
  t.badge.className = g.downloaded ? 'badge badge-success fx-badge' : 'badge badge-muted fx-badge';
  t.play.title = g.downloaded ? "Voir l'animation" : "Télécharger puis voir l'animation";
  const nameChildren = [];
  if (g.audio) nameChildren.push(el('span', { class: 'fx-audio', title: 'Animation avec son TikTok' }, '🔊'), ' ');
  nameChildren.push(giftTitle(g));
  setChildren(t.name, nameChildren);
}

function tile(a, g) {
  const name = giftTitle(g);
  const play = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm fx-play', 'aria-label': `Voir l'animation de ${name}` },
    icon('fa-play'),
  );
  const assign = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-ghost btn-sm fx-assign',
      title: 'Assigner à un autre cadeau… (sur un « Écran »)',
      'aria-label': `Assigner l'animation de ${name} à un autre cadeau`,
    },
    icon('fa-share-from-square'),
  );
  const input = el('input', { type: 'checkbox', 'aria-label': `Animation de ${name}` });
  const badge = el('span');
  const nameNode = el('span', { class: 'fx-name', title: name });
  const node = el(
    'div',
    { class: 'fx-tile', 'data-gift': String(g.id) },
    giftPicture(g, 'gift-pic fx-pic'),
    el('div', { class: 'fx-tile-buttons' }, play, assign),
    nameNode,
    el('span', { class: 'hint fx-price' }, icon('fa-coins'), ' ', coinsText(g.diamonds)),
    badge,
    el('span', { class: 'toggle' }, input, el('span', { class: 'toggle-slider' })),
  );
  const t = { node, gift: g, badge, name: nameNode, play, toggle: input };
  play.addEventListener('click', () => a.preview(t));
  assign.addEventListener('click', () => a.assignTo(t.gift));
  input.addEventListener('change', () => a.setGift(t, input.checked));
  a.stops.push(
    registerMenuProvider(node, () => [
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
  markTile(a, t);
  return t;
}

export function drawGrid(a) {
  drawChips(a);
  a.tiles.clear();
  if (a.loading) {
    setChildren(
      a.grid,
      el('div', { class: 'empty-state fx-empty' }, icon('fa-spinner fa-spin'), el('p', null, LOADING_TEXT)),
    );
    return;
  }
  const shown = shownGifts(a.gifts, a.search, a.filter);
  if (!shown.length) {
    const text = a.gifts.length ? NO_MATCH : a.message ? NONE_NOW : NONE_KNOWN;
    setChildren(a.grid, el('div', { class: 'empty-state fx-empty' }, el('p', null, text)));
    return;
  }
  // A tile is built again only when its gift or what its buttons allow changed; a kept tile
  // follows the latest copy of its gift.
  const built = new Map();
  const rows = keyedRows(a.grid, shown, {
    key: (g) => g.id,
    deps: (g) => [g, usable(a)],
    build: (g) => {
      const t = tile(a, g);
      built.set(g.id, t);
      a.tileOf.set(t.node, t);
      return t.node;
    },
  });
  shown.forEach((g, i) => {
    const t = built.get(g.id) || a.tileOf.get(rows[i]);
    if (!t) return;
    t.gift = g;
    a.tiles.set(g.id, t);
  });
  redraw(a.grid, ...rows);
}

export function drawLink(a) {
  const link = pageLink(a.status);
  a.linkField.value = link;
  a.linkField.placeholder = link ? '' : String((a.status && a.status.error) || '');
  a.copy.disabled = !link;
  a.banner.update(a.status);
}

export function drawProgress(a) {
  const view = progressView(a.progress);
  a.progressCard.hidden = !view.text;
  a.progressText.textContent = view.text;
  a.progressFill.style.width = `${view.percent}%`;
  a.progressCard.classList.toggle('complete', view.complete);
  a.failureLine.hidden = !view.failure;
  a.failureText.textContent = view.failure;
}

export function drawCache(a) {
  a.cacheLine.textContent = a.cache ? cacheText(a.cache) : '';
  a.clearCache.disabled = !usable(a) || !(a.cache && a.cache.count > 0);
}

export function drawQueue(a) {
  const view = queueView(a.queue);
  a.queueLine.textContent = view.text;
  a.queueLine.classList.toggle('busy', view.busy);
  a.queueLine.setAttribute('aria-busy', String(view.busy));
  a.clearQueue.disabled = !usable(a) || view.pending === 0;
}

export function drawRender(a) {
  const view = renderView(a.report, Date.now());
  a.renderLine.hidden = !view;
  a.renderLine.textContent = view ? view.text : '';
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
