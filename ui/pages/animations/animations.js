// The Gift animations page: switches TikTok's official gift animations on and off, gives the
// overlay link, shows the downloads and the cache, sets the global settings (sound, minimum
// value, queue, caption, target screen, a sound for silent animations), lists every gift that
// has an animation with a switch each, previews an animation, tests it on the overlay and
// assigns it to another gift on a screen. The store, the downloads and the queue are the back
// end's: the page calls its commands and shows what they answer. Gift names come from the
// platform and only ever go in as text.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { inApp } from '../../runtime/shell.js';
import { modal, confirmPrompt } from '../../runtime/dialog.js';
import { copyText, registerMenuProvider, SEPARATOR } from '../../runtime/menu.js';
import { pickSound } from '../../components/library/sound-picker.js';
import { soundEntry, soundLibrary, startSoundLibrary } from '../../components/library/sounds.js';
import { settings as appSettings } from '../../runtime/stores.js';
import { wordsFor } from '../../runtime/system.js';
import { linkRepairBanner } from '../../frame/link-repair.js';
import { createGiftPicker, giftPicture } from '../../components/gift-picker.js';
import { coinsText, doubleAnimationText, isFxPreviewPath } from '../../components/screens/screens-rules.js';
import {
  getGifts,
  giftFxCacheInfo,
  giftFxClearCache,
  giftFxClearQueue,
  giftFxDiag,
  giftFxList,
  giftFxPreview,
  giftFxProgress,
  giftFxQueueStatus,
  giftFxRetry,
  giftFxSetAll,
  giftFxSetGift,
  giftFxSetPredownload,
  giftFxSetScreen,
  giftFxSetSettings,
  giftFxTest,
  overlayCheckLinks,
  screensAddEffect,
  screensList,
} from '../../runtime/commands.gen.js';
import {
  onGiftFxDiag,
  onGiftFxDownloaded,
  onGiftFxProgress,
  onGiftsUpdated,
  onOverlayStatus,
  onScreensChanged,
} from '../../runtime/events.gen.js';
import {
  DEFAULT_FX_SETTINGS,
  cacheText,
  clearCacheQuestion,
  clearedText,
  fieldValue,
  giftTitle,
  pageLink,
  previewBase,
  progressView,
  queueView,
  reloadsList,
  renderView,
  shownGifts,
} from './animations-rules.js';

const QUEUE_POLL_MS = 1500;
const CACHE_POLL_MS = 5000;
const RENDER_TICK_MS = 30000;

const LOADING_TEXT = 'Chargement de la liste des animations TikTok…';
const NO_MATCH = 'Aucun cadeau ne correspond.';
const NONE_NOW = 'Aucune animation disponible pour le moment.';
const NONE_KNOWN =
  "Aucun cadeau avec une animation officielle n'est encore connu (la liste des cadeaux se met à jour au démarrage).";
const OFF_BANNER = "Les animations sont désactivées : l'overlay ne joue rien pendant le live.";
const NO_SCREEN = "Crée d'abord un écran dans l'onglet « Écrans ».";
const NO_PREVIEW = "Serveur d'overlays indisponible : aperçu impossible.";

const sameSettings = (s) => ({ ...DEFAULT_FX_SETTINGS, ...(s && typeof s === 'object' ? s : {}) });

function toggle(label) {
  const input = el('input', { type: 'checkbox', 'aria-label': label });
  return { input, node: el('span', { class: 'toggle' }, input, el('span', { class: 'toggle-slider' })) };
}

function card(cls, ...children) {
  return el('div', { class: `card fx-card ${cls}` }, ...children);
}

function settingRow(label, hint, ...controls) {
  return el(
    'div',
    { class: 'fx-row' },
    el('div', { class: 'fx-row-text' }, el('strong', null, label), el('small', { class: 'hint' }, hint)),
    el('div', { class: 'fx-row-controls' }, ...controls),
  );
}

export function mountAnimations(root) {
  let alive = true;
  let kept = null; // the settings as last answered (or changed here), null before they are known
  let gifts = [];
  let unknown = 0;
  let message = null;
  let loading = false;
  let search = '';
  let filter = 'tous';
  let status = null;
  let screens = [];
  let report = null;
  let progress = null;
  let cache = null;
  let queue = null;
  let changeGen = 0; // counts the settings changes made here
  let saving = Promise.resolve();
  const stops = [];
  const timers = [];

  // ----- header ------------------------------------------------------------------------------
  const enabledSwitch = toggle('Animations cadeaux activées');
  const enabledText = el('span', { class: 'fx-state' });
  const testAny = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-secondary',
      title: "Envoie un faux cadeau à l'overlay (OBS / Zeza Studio et l'aperçu)",
    },
    icon('fa-tv'),
    " Tester sur l'overlay",
  );

  // ----- silent sound ------------------------------------------------------------------------
  const emptyLibrary = el(
    'p',
    { class: 'hint fx-empty-library', hidden: true },
    "Ta bibliothèque de sons est vide : « Choisir un son… » permet d'en importer un (mp3, ogg ou wav) ou d'en prendre un sur MyInstants.",
  );
  const silentName = el('span', { class: 'fx-sound-name' });
  const chooseSound = el('button', { type: 'button', class: 'btn btn-secondary btn-sm' }, 'Choisir un son…');
  const noSound = el('button', { type: 'button', class: 'btn btn-ghost btn-sm', title: 'Aucun son' }, 'Aucun');
  const silentVolume = el('input', {
    type: 'range',
    min: 0,
    max: 100,
    step: 5,
    'aria-label': 'Volume du son des animations sans son',
  });
  const silentVolumeText = el('span', { class: 'fx-value' });

  // ----- progress ----------------------------------------------------------------------------
  const progressText = el('span', { class: 'fx-progress-text' });
  const progressFill = el('div', { class: 'fx-bar-fill' });
  const failureText = el('span');
  const retry = el('button', { type: 'button', class: 'btn btn-secondary btn-sm' }, 'Réessayer');
  const failureLine = el('div', { class: 'fx-failure', hidden: true }, failureText, ' ', retry);
  const progressCard = card(
    'fx-progress',
    el('div', { class: 'fx-progress-head' }, icon('fa-cloud-arrow-down'), ' ', progressText),
    el('div', { class: 'fx-bar' }, progressFill),
    failureLine,
  );
  progressCard.setAttribute('role', 'status');
  progressCard.hidden = true;

  // ----- cache -------------------------------------------------------------------------------
  const predownload = toggle("Télécharger toutes les animations à l'avance");
  const cacheLine = el('span', { class: 'fx-cache-text' });
  const clearCache = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm' },
    icon('fa-broom'),
    ' Vider le cache des animations',
  );

  // ----- link and settings -------------------------------------------------------------------
  const linkField = el('input', {
    type: 'text',
    class: 'form-control fx-link',
    readonly: true,
    'aria-label': "Lien de l'overlay",
  });
  const copy = el('button', { type: 'button', class: 'btn btn-secondary btn-sm', title: 'Copier le lien' }, 'Copier');
  const banner = linkRepairBanner();
  const startTip = el('p', { class: 'hint' });
  const renderLine = el('p', { class: 'fx-render', hidden: true });

  const soundSwitch = toggle('Son TikTok des animations');
  const volume = el('input', { type: 'range', min: 0, max: 100, step: 5, 'aria-label': 'Volume' });
  const volumeText = el('span', { class: 'fx-value' });
  const minCoins = el('input', {
    type: 'number',
    min: 0,
    max: 1000000,
    step: 1,
    class: 'form-control fx-number',
    'aria-label': 'Pièces minimum',
  });
  const queueLine = el('span', { class: 'fx-queue-text' });
  const clearQueue = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm', title: 'Oublier les animations en attente' },
    'Vider la file',
  );
  const limitSwitch = toggle("Limiter la file d'attente");
  const limitField = el('input', {
    type: 'number',
    min: 1,
    max: 500,
    step: 1,
    class: 'form-control fx-number',
    'aria-label': "Limite de la file d'attente",
  });
  limitField.value = '50';
  const captionSwitch = toggle('Pseudo et cadeau');
  const screenSelect = el('select', { class: 'form-control', 'aria-label': 'Écran des animations' });

  // ----- gifts -------------------------------------------------------------------------------
  const searchField = el('input', {
    type: 'search',
    class: 'form-control fx-search',
    placeholder: 'Rechercher un cadeau…',
    'aria-label': 'Rechercher un cadeau…',
  });
  const chipAll = el('button', { type: 'button', class: 'fx-chip', 'data-filter': 'tous' });
  const chipOn = el('button', { type: 'button', class: 'fx-chip', 'data-filter': 'actives' });
  const allOn = el('button', { type: 'button', class: 'btn btn-secondary btn-sm' }, 'Tout activer');
  const allOff = el('button', { type: 'button', class: 'btn btn-secondary btn-sm' }, 'Tout désactiver');
  const banners = el('div', { class: 'fx-banners' });
  const grid = el('div', { class: 'fx-grid' });
  const tiles = new Map(); // gift id -> {node, gift, badge, name, play, toggle}

  // ----- drawing -----------------------------------------------------------------------------
  const current = () => sameSettings(kept);
  const usable = () => inApp && kept !== null;

  function drawSound() {
    const s = current();
    const library = soundLibrary.get() || [];
    emptyLibrary.hidden = library.length > 0;
    const file = s.silent_sound;
    if (!file) silentName.textContent = 'Aucun son';
    else {
      const entry = soundEntry(file, library);
      silentName.textContent = entry ? String(entry.name || entry.file) : 'Son introuvable';
    }
    noSound.hidden = !file;
    chooseSound.disabled = !usable();
    noSound.disabled = !usable();
    silentVolume.disabled = !usable() || !file;
    silentVolume.value = String(s.silent_volume);
    silentVolumeText.textContent = `${s.silent_volume} %`;
  }

  function drawScreens() {
    const s = current();
    if (document.activeElement === screenSelect) return;
    setChildren(
      screenSelect,
      el('option', { value: '' }, 'Son propre lien (animations-cadeaux)'),
      screens
        .filter((sc) => sc && typeof sc.id === 'string')
        .map((sc) => el('option', { value: sc.id }, String(sc.name ?? ''))),
    );
    screenSelect.value = s.screen && screens.some((sc) => sc && sc.id === s.screen) ? s.screen : '';
  }

  function drawControls() {
    const s = current();
    const ok = usable();
    enabledSwitch.input.checked = !!s.enabled;
    enabledText.textContent = s.enabled ? 'Activé' : 'Désactivé';
    predownload.input.checked = !!s.predownload;
    soundSwitch.input.checked = !!s.sound;
    volume.value = String(s.volume);
    volumeText.textContent = `${s.volume} %`;
    if (document.activeElement !== minCoins) minCoins.value = String(s.min_coins);
    limitSwitch.input.checked = s.queue_limit > 0;
    if (s.queue_limit > 0 && document.activeElement !== limitField) limitField.value = String(s.queue_limit);
    captionSwitch.input.checked = !!s.caption;
    for (const control of [
      enabledSwitch.input,
      predownload.input,
      soundSwitch.input,
      minCoins,
      limitSwitch.input,
      captionSwitch.input,
      screenSelect,
    ])
      control.disabled = !ok;
    volume.disabled = !ok || !s.sound;
    limitField.disabled = !ok || !(s.queue_limit > 0);
    testAny.disabled = !ok || gifts.length === 0;
    drawScreens();
    drawSound();
  }

  function drawBanners() {
    const s = current();
    const list = [];
    if (kept !== null && !s.enabled)
      list.push(el('div', { class: 'fx-banner info' }, icon('fa-circle-info'), ' ', OFF_BANNER));
    if (message)
      list.push(el('div', { class: 'fx-banner warning' }, icon('fa-triangle-exclamation'), ' ', String(message)));
    else if (unknown > 0)
      list.push(
        el(
          'div',
          { class: 'fx-banner info' },
          icon('fa-circle-info'),
          ' ',
          `${unknown} cadeau(x) dont l'animation n'est pas encore connue.`,
        ),
      );
    setChildren(banners, list);
  }

  function drawChips() {
    const on = gifts.filter((g) => g.enabled).length;
    chipAll.textContent = `Tous · ${gifts.length}`;
    chipOn.textContent = `Activés · ${on}`;
    chipAll.classList.toggle('active', filter === 'tous');
    chipOn.classList.toggle('active', filter === 'actives');
    chipAll.setAttribute('aria-pressed', String(filter === 'tous'));
    chipOn.setAttribute('aria-pressed', String(filter === 'actives'));
    allOn.disabled = !usable() || gifts.length === 0 || on === gifts.length;
    allOff.disabled = !usable() || gifts.length === 0 || on === 0;
  }

  function markTile(t) {
    const g = t.gift;
    t.node.classList.toggle('off', !g.enabled);
    t.toggle.checked = !!g.enabled;
    t.toggle.disabled = !usable();
    t.badge.textContent = g.downloaded ? 'Prête ✓' : 'À télécharger';
    t.badge.title = g.downloaded ? 'La vidéo est sur ton PC' : 'Pas encore téléchargée sur ton PC';
    t.badge.className = g.downloaded ? 'badge badge-success fx-badge' : 'badge badge-muted fx-badge';
    t.play.title = g.downloaded ? "Voir l'animation" : "Télécharger puis voir l'animation";
    const nameChildren = [];
    if (g.audio) nameChildren.push(el('span', { class: 'fx-audio', title: 'Animation avec son TikTok' }, '🔊'), ' ');
    nameChildren.push(giftTitle(g));
    setChildren(t.name, nameChildren);
  }

  function tile(g) {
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
    play.addEventListener('click', () => preview(t));
    assign.addEventListener('click', () => assignTo(g));
    input.addEventListener('change', () => setGift(t, input.checked));
    stops.push(
      registerMenuProvider(node, () => [
        { label: "Voir l'animation", onSelect: () => preview(t) },
        { label: "Tester sur l'overlay", disabled: !usable(), onSelect: () => testGift(g, null) },
        {
          label: t.gift.enabled ? 'Désactiver' : 'Activer',
          disabled: !usable(),
          onSelect: () => setGift(t, !t.gift.enabled),
        },
        SEPARATOR,
        { label: 'Assigner à un autre cadeau…', onSelect: () => assignTo(g) },
      ]),
    );
    markTile(t);
    return t;
  }

  function drawGrid() {
    drawChips();
    tiles.clear();
    if (loading) {
      setChildren(
        grid,
        el('div', { class: 'empty-state fx-empty' }, icon('fa-spinner fa-spin'), el('p', null, LOADING_TEXT)),
      );
      return;
    }
    const shown = shownGifts(gifts, search, filter);
    if (!shown.length) {
      const text = gifts.length ? NO_MATCH : message ? NONE_NOW : NONE_KNOWN;
      setChildren(grid, el('div', { class: 'empty-state fx-empty' }, el('p', null, text)));
      return;
    }
    const nodes = [];
    for (const g of shown) {
      const t = tile(g);
      tiles.set(g.id, t);
      nodes.push(t.node);
    }
    setChildren(grid, nodes);
  }

  function drawLink() {
    const link = pageLink(status);
    linkField.value = link;
    linkField.placeholder = link ? '' : String((status && status.error) || '');
    copy.disabled = !link;
    banner.update(status);
  }

  function drawProgress() {
    const view = progressView(progress);
    progressCard.hidden = !view.text;
    progressText.textContent = view.text;
    progressFill.style.width = `${view.percent}%`;
    progressCard.classList.toggle('complete', view.complete);
    failureLine.hidden = !view.failure;
    failureText.textContent = view.failure;
  }

  function drawCache() {
    cacheLine.textContent = cache ? cacheText(cache) : '';
    clearCache.disabled = !usable() || !(cache && cache.count > 0);
  }

  function drawQueue() {
    const view = queueView(queue);
    queueLine.textContent = view.text;
    queueLine.classList.toggle('busy', view.busy);
    queueLine.setAttribute('aria-busy', String(view.busy));
    clearQueue.disabled = !usable() || view.pending === 0;
  }

  function drawRender() {
    const view = renderView(report, Date.now());
    renderLine.hidden = !view;
    renderLine.textContent = view ? view.text : '';
    renderLine.classList.toggle('slow', !!(view && view.slow));
  }

  function drawAll() {
    drawControls();
    drawBanners();
    drawGrid();
    drawLink();
    drawProgress();
    drawCache();
    drawQueue();
    drawRender();
  }

  // ----- reading -----------------------------------------------------------------------------
  async function loadList() {
    loading = true;
    drawGrid();
    try {
      const answer = await giftFxList();
      if (!alive) return;
      if (answer && typeof answer === 'object') {
        if (answer.settings && typeof answer.settings === 'object') kept = sameSettings(answer.settings);
        gifts = Array.isArray(answer.gifts) ? answer.gifts.filter((g) => g && typeof g === 'object') : [];
        unknown = Math.max(0, Math.trunc(Number(answer.unknown) || 0));
        message = typeof answer.message === 'string' && answer.message ? answer.message : null;
      }
    } catch (error) {
      if (!alive) return;
      message = String(error && error.message ? error.message : error);
    } finally {
      loading = false;
    }
    if (!alive) return;
    drawAll();
  }

  const readCache = async () => {
    try {
      const answer = await giftFxCacheInfo();
      if (alive && answer && typeof answer === 'object') cache = answer;
      return answer;
    } catch {
      return null;
    } finally {
      if (alive) drawCache();
    }
  };
  const readQueue = async () => {
    try {
      const answer = await giftFxQueueStatus();
      if (alive && answer && typeof answer === 'object') queue = answer;
    } catch {
      // the next poll tries again
    }
    if (alive) drawQueue();
  };
  const setStatus = (s) => {
    if (!s || typeof s !== 'object') return;
    status = s;
    drawLink();
  };

  // Polls `read` every `ms` while the window is visible.
  const poll = (read, ms) => {
    let timer = null;
    const next = () => {
      timer = setTimeout(async () => {
        if (!alive) return;
        if (document.visibilityState !== 'hidden') await read();
        if (alive) next();
      }, ms);
    };
    next();
    timers.push(() => clearTimeout(timer));
  };

  // ----- settings changes --------------------------------------------------------------------
  // Merges `fields` into the kept settings at once and queues the whole record; a result replaces
  // the kept settings only when no newer change was made meanwhile.
  function change(fields) {
    if (!usable()) return;
    kept = { ...current(), ...fields };
    const gen = ++changeGen;
    const record = { ...kept };
    drawControls();
    drawBanners();
    drawChips();
    saving = saving.then(async () => {
      try {
        const answer = await giftFxSetSettings({ settings: record });
        if (alive && gen === changeGen && answer && typeof answer === 'object') {
          kept = sameSettings(answer);
          drawControls();
          drawBanners();
        }
      } catch (error) {
        if (alive) errorToast(error);
      }
    });
  }

  enabledSwitch.input.addEventListener('change', () => change({ enabled: enabledSwitch.input.checked }));
  soundSwitch.input.addEventListener('change', () => change({ sound: soundSwitch.input.checked }));
  captionSwitch.input.addEventListener('change', () => change({ caption: captionSwitch.input.checked }));
  volume.addEventListener('input', () => {
    volumeText.textContent = `${fieldValue('volume', volume.value)} %`;
  });
  volume.addEventListener('change', () => change({ volume: fieldValue('volume', volume.value) }));
  silentVolume.addEventListener('input', () => {
    silentVolumeText.textContent = `${fieldValue('silent_volume', silentVolume.value)} %`;
  });
  silentVolume.addEventListener('change', () =>
    change({ silent_volume: fieldValue('silent_volume', silentVolume.value) }),
  );
  minCoins.addEventListener('change', () => {
    const n = fieldValue('min_coins', minCoins.value);
    minCoins.value = String(n);
    change({ min_coins: n });
  });
  limitSwitch.input.addEventListener('change', () => {
    if (limitSwitch.input.checked) {
      const n = fieldValue('queue_limit', limitField.value);
      limitField.value = String(n);
      change({ queue_limit: n });
    } else change({ queue_limit: 0 });
  });
  limitField.addEventListener('change', () => {
    const n = fieldValue('queue_limit', limitField.value);
    limitField.value = String(n);
    change({ queue_limit: n });
  });
  chooseSound.addEventListener('click', async () => {
    const picked = await pickSound(current().silent_sound);
    if (picked && picked.file && alive) change({ silent_sound: picked.file });
  });
  noSound.addEventListener('click', () => change({ silent_sound: null }));

  predownload.input.addEventListener('change', async () => {
    const on = predownload.input.checked;
    try {
      const answer = await giftFxSetPredownload({ on });
      if (alive && answer && typeof answer === 'object') kept = sameSettings(answer);
    } catch (error) {
      errorToast(error);
    }
    if (alive) drawControls();
  });
  screenSelect.addEventListener('change', async () => {
    const chosen = screenSelect.value || null;
    screenSelect.blur();
    try {
      const answer = await giftFxSetScreen({ screen: chosen });
      if (alive && answer && typeof answer === 'object') kept = sameSettings(answer);
    } catch (error) {
      errorToast(error);
    }
    if (alive) drawControls();
  });

  // ----- actions -----------------------------------------------------------------------------
  testAny.addEventListener('click', () => giftFxTest({ giftId: null }).catch(errorToast));

  async function testGift(g, button) {
    if (button) button.disabled = true;
    try {
      await giftFxTest({ giftId: g.id });
      toast("Animation envoyée à l'overlay", 'success');
    } catch (error) {
      errorToast(error);
    } finally {
      if (button) button.disabled = false;
    }
  }

  // A gift's switch sets the gift and then each gift that shares its animation, one after another.
  async function setGift(t, on) {
    const g = t.gift;
    const ids = [g.id, ...(Array.isArray(g.same) ? g.same : [])];
    try {
      for (const id of ids) await giftFxSetGift({ giftId: id, on });
    } catch (error) {
      errorToast(error);
      if (alive) await loadList();
      return;
    }
    if (!alive) return;
    for (const id of ids) {
      const other = gifts.find((x) => x.id === id);
      if (other) other.enabled = on;
    }
    if (filter === 'actives' && !on) drawGrid();
    else {
      for (const id of ids) {
        const other = tiles.get(id);
        if (other) markTile(other);
      }
      drawChips();
    }
  }

  async function setAll(on) {
    try {
      await giftFxSetAll({ on });
      for (const g of gifts) g.enabled = on;
    } catch (error) {
      errorToast(error);
    }
    if (alive) drawGrid();
  }
  allOn.addEventListener('click', () => setAll(true));
  allOff.addEventListener('click', () => setAll(false));

  async function preview(t) {
    if (!status) await firstStatus;
    if (!alive) return;
    const base = previewBase(status);
    if (!base) {
      toast(NO_PREVIEW, 'error');
      return;
    }
    const g = t.gift;
    const { play } = t;
    play.disabled = true;
    const before = play.title;
    play.title = 'Téléchargement…';
    play.replaceChildren(icon('fa-spinner fa-spin'));
    let answer = null;
    try {
      answer = await giftFxPreview({ effectId: g.effect_id });
    } catch (error) {
      errorToast(error);
    } finally {
      play.disabled = false;
      play.title = before;
      play.replaceChildren(icon('fa-play'));
    }
    if (!alive || !answer || typeof answer !== 'object') return;
    g.audio = !!answer.has_audio;
    for (const other of gifts) {
      if (other.effect_id === g.effect_id) other.downloaded = true;
    }
    for (const other of tiles.values()) markTile(other);
    if (!isFxPreviewPath(answer.path)) return;
    const name = giftTitle(g);
    const frame = el('iframe', {
      class: 'fx-preview-frame',
      src: `${base}${answer.path}`,
      allow: 'autoplay',
      title: `Animation de ${name}`,
    });
    const testButton = el(
      'button',
      { type: 'button', class: 'btn btn-secondary btn-sm' },
      icon('fa-tv'),
      " Tester sur l'overlay",
    );
    testButton.addEventListener('click', () => testGift(g, testButton));
    await modal({
      title: typeof g.name === 'string' && g.name ? g.name : 'Animation',
      body: [
        el('div', { class: 'fx-preview' }, frame),
        el(
          'div',
          { class: 'fx-preview-foot' },
          el('span', null, g.audio ? '🔊 Son TikTok' : 'Muet'),
          el('span', { class: 'hint' }, `${coinsText(g.diamonds)} · en boucle (fond transparent dans OBS).`),
          testButton,
        ),
      ],
      buttons: [{ label: 'Fermer', value: null }],
    });
    frame.remove();
  }

  async function assignTo(g) {
    if (!screens.length) {
      toast(NO_SCREEN, 'warning', 6000);
      return;
    }
    let known = [];
    try {
      const list = await getGifts();
      known = Array.isArray(list) ? list : [];
    } catch (error) {
      errorToast(error);
      return;
    }
    if (!alive) return;
    const name = giftTitle(g);
    const select = el(
      'select',
      { class: 'form-control', 'aria-label': 'Écran' },
      screens.map((sc) => el('option', { value: String(sc.id) }, String(sc.name ?? ''))),
    );
    let chosen = known.find((k) => k && k.id === g.id) || null;
    const line = el('p', { class: 'fx-assign-line' });
    const drawLine = () => {
      line.textContent = chosen
        ? `Déclenchée par : ${giftTitle(chosen)} (${coinsText(chosen.diamonds)})`
        : 'Choisis le cadeau qui la déclenche.';
      if (chosen) line.classList.remove('missing');
    };
    drawLine();
    const picker = createGiftPicker({
      gifts: known,
      selected: chosen ? chosen.id : null,
      emptyText: "Aucun cadeau connu pour l'instant.",
      onPick: (gift) => {
        chosen = gift;
        drawLine();
      },
    });
    const value = await modal({
      title: `Assigner l'animation « ${name} »`,
      large: true,
      body: [
        el('label', { class: 'fx-field' }, el('span', { class: 'hint' }, 'Écran'), select),
        el(
          'p',
          { class: 'hint' },
          "L'animation s'ajoute aux médias de cet écran (son lien dans l'onglet « Écrans »). Tu peux ensuite changer son déclencheur et son affichage.",
        ),
        line,
        picker.el,
      ],
      buttons: [
        { label: 'Annuler', value: null, class: 'btn-ghost' },
        {
          label: 'Assigner',
          value: 'ok',
          class: 'btn-primary',
          onClick: () => {
            if (chosen) return true;
            line.classList.add('missing');
            return false;
          },
        },
      ],
    });
    if (value !== 'ok' || !chosen || !alive) return;
    const screenId = select.value;
    const screen = screens.find((sc) => sc && sc.id === screenId);
    try {
      await screensAddEffect({ screen: screenId, effectId: g.effect_id, giftId: chosen.id });
    } catch (error) {
      errorToast(error);
      return;
    }
    const screenName = screen && screen.name ? String(screen.name) : "l'écran";
    toast(`Animation « ${name} » ajoutée à « ${screenName} » (onglet « Écrans »).`, 'success');
    const s = current();
    if (s.enabled) {
      const warning = doubleAnimationText({ settings: s, gifts }, screenId, {
        enabled: true,
        trigger: { kind: 'cadeaux', gift_ids: [chosen.id] },
      });
      if (warning) toast(warning, 'warning', 9000);
    }
  }

  retry.addEventListener('click', async () => {
    retry.disabled = true;
    try {
      const answer = await giftFxRetry();
      if (alive && answer && typeof answer === 'object') progress = answer;
    } catch (error) {
      errorToast(error);
    } finally {
      retry.disabled = false;
    }
    if (alive) drawProgress();
  });

  clearCache.addEventListener('click', async () => {
    const info = await readCache();
    const question = clearCacheQuestion(info && typeof info === 'object' ? info : null, current().predownload);
    if (!(await confirmPrompt('Vider le cache des animations', question, 'Vider le cache', true))) return;
    try {
      const answer = await giftFxClearCache();
      toast(clearedText(answer), 'success');
    } catch (error) {
      errorToast(error);
    }
    if (alive) await readCache();
  });

  clearQueue.addEventListener('click', async () => {
    try {
      const removed = await giftFxClearQueue();
      toast(`${Math.max(0, Math.trunc(Number(removed) || 0))} animation(s) retirée(s) de la file`, 'success');
    } catch (error) {
      errorToast(error);
    }
    if (alive) await readQueue();
  });

  copy.addEventListener('click', () => {
    if (linkField.value) copyText(linkField.value, 'Lien copié');
  });

  searchField.addEventListener('input', () => {
    search = searchField.value;
    drawGrid();
  });
  for (const chip of [chipAll, chipOn]) {
    chip.addEventListener('click', () => {
      filter = chip.dataset.filter;
      drawGrid();
    });
  }

  // ----- layout ------------------------------------------------------------------------------
  setChildren(
    root,
    el(
      'div',
      { class: 'page fx-page' },
      card(
        'fx-header',
        el(
          'div',
          { class: 'fx-header-text' },
          el('h2', null, icon('fa-wand-magic-sparkles'), ' Animations cadeaux'),
          el(
            'p',
            { class: 'hint' },
            'Les vraies animations TikTok (vidéos officielles). Elles se téléchargent depuis TikTok la première fois, puis restent sur ton PC.',
          ),
        ),
        el(
          'div',
          { class: 'fx-header-controls' },
          el('label', { class: 'fx-switch' }, enabledSwitch.node, enabledText),
          testAny,
        ),
      ),
      card(
        'fx-silent',
        el('h3', null, icon('fa-volume-low'), ' Son pour les animations sans son'),
        el(
          'p',
          { class: 'hint' },
          "80 cadeaux environ ont leur propre son TikTok ; pour les autres, choisis un son ici. L'overlay le joue au début de chaque animation sans son.",
        ),
        emptyLibrary,
        el('div', { class: 'form-row fx-sound' }, silentName, chooseSound, noSound, silentVolume, silentVolumeText),
      ),
      progressCard,
      card(
        'fx-cache',
        el(
          'label',
          { class: 'fx-switch' },
          predownload.node,
          el(
            'span',
            null,
            "Télécharger toutes les animations à l'avance",
            el(
              'small',
              { class: 'hint' },
              "Désactivé (conseillé) : chacune se télécharge la première fois qu'elle sert, puis reste sur ton PC ; celles qui n'ont pas servi depuis 60 jours sont effacées. Activé : toutes sont prêtes dès le premier cadeau (environ 700 Mo).",
            ),
          ),
        ),
        el('div', { class: 'form-row fx-cache-row' }, icon('fa-hard-drive'), cacheLine, clearCache),
      ),
      card(
        'fx-link-card',
        el('h3', null, icon('fa-link'), " Lien de l'overlay"),
        el(
          'p',
          { class: 'hint' },
          "Ajoute ce lien comme source navigateur dans TikTok Zeza Studio ou OBS (taille conseillée : 540 × 960 dans ZEZA Studio, jamais plus haute que ton écran ; 720 × 1280 ou celle de ta scène dans OBS ; l'animation s'adapte en gardant ses proportions).",
        ),
        el('div', { class: 'form-row' }, linkField, copy),
        banner.el,
        startTip,
        el('p', { class: 'hint' }, 'Les cadeaux qui ont une animation sur un Écran ne sont pas rejoués ici.'),
        renderLine,
        settingRow(
          'Son TikTok des animations',
          "Le son d'origine des vidéos qui en ont un (Lion…), joué par la source dans OBS / Zeza Studio.",
          soundSwitch.node,
          volume,
          volumeText,
        ),
        settingRow(
          'Pièces minimum',
          "Un cadeau ne joue son animation que s'il vaut au moins ce nombre de pièces (valeur × nombre).",
          minCoins,
        ),
        settingRow(
          "File d'attente",
          "Toutes les animations passent, l'une après l'autre et dans l'ordre ; l'app garde la file (rien n'est perdu si Zeza Studio recharge la source). Limite facultative : au-delà, les suivantes sont ignorées.",
          el('div', { class: 'form-row' }, queueLine, clearQueue),
          el(
            'div',
            { class: 'form-row' },
            el('label', { class: 'fx-switch' }, limitSwitch.node, "Limiter la file d'attente"),
            el('span', { class: 'hint' }, 'Limite'),
            limitField,
          ),
        ),
        settingRow('Pseudo et cadeau', "Affiche « pseudo · cadeau » sous l'animation.", captionSwitch.node),
        settingRow(
          'Écran',
          'Où jouer les animations : leur propre lien ci-dessus, ou un de tes « Écrans » (avec ses médias, par son lien).',
          screenSelect,
        ),
      ),
      card(
        'fx-gifts',
        el('h3', null, icon('fa-gift'), ' Cadeaux avec une animation officielle'),
        el(
          'div',
          { class: 'form-row fx-tools' },
          searchField,
          el('div', { class: 'fx-chips' }, chipAll, chipOn),
          allOn,
          allOff,
        ),
        banners,
        grid,
      ),
    ),
  );

  // ----- start -------------------------------------------------------------------------------
  drawAll();
  startSoundLibrary();
  stops.push(soundLibrary.subscribe(() => alive && drawSound()));
  stops.push(
    appSettings.subscribe((s) => {
      startTip.textContent = `Ouvre Trovalen ZEZA avant TikTok ZEZA Studio / OBS (active « ${wordsFor(s).autostartLabel} » dans Paramètres). La source se reconnecte toute seule quand Trovalen ZEZA redémarre ; si elle est restée vide parce que l'app n'était pas lancée, actualise-la.`;
    }),
  );
  stops.push(onOverlayStatus((s) => alive && setStatus(s)));
  stops.push(
    onGiftFxDownloaded((e) => {
      if (!alive || !e) return;
      for (const g of gifts) if (g.effect_id === e.effect_id) g.downloaded = true;
      for (const t of tiles.values()) markTile(t);
    }),
  );
  stops.push(
    onGiftFxProgress((p) => {
      if (!alive || !p || typeof p !== 'object') return;
      progress = p;
      drawProgress();
    }),
  );
  stops.push(
    onScreensChanged((list) => {
      if (!alive || !Array.isArray(list)) return;
      screens = list;
      drawScreens();
    }),
  );
  stops.push(
    onGiftFxDiag((r) => {
      if (!alive) return;
      report = r && typeof r === 'object' ? r : null;
      drawRender();
    }),
  );
  stops.push(
    onGiftsUpdated((e) => {
      if (alive && reloadsList(e) && !loading) loadList();
    }),
  );

  // A preview asked before the first status came waits for it, rather than calling a running
  // server unavailable.
  const firstStatus = overlayCheckLinks().then(
    (s) => alive && setStatus(s),
    () => {},
  );
  screensList().then(
    (list) => {
      if (!alive || !Array.isArray(list)) return;
      screens = list;
      drawScreens();
    },
    () => {},
  );
  giftFxDiag().then(
    (r) => {
      if (!alive) return;
      report = r && typeof r === 'object' ? r : null;
      drawRender();
    },
    () => {},
  );
  giftFxProgress().then(
    (p) => {
      if (!alive || !p || typeof p !== 'object') return;
      progress = p;
      drawProgress();
    },
    () => {},
  );
  loadList();
  readCache();
  readQueue();
  poll(readQueue, QUEUE_POLL_MS);
  poll(readCache, CACHE_POLL_MS);
  const tick = setInterval(() => alive && drawRender(), RENDER_TICK_MS);
  timers.push(() => clearInterval(tick));

  return () => {
    alive = false;
    for (const stop of timers) stop();
    for (const stop of stops) if (typeof stop === 'function') stop();
  };
}
