// One overlay's card on the overlay page: its preview (off, frozen or playing, as the page
// decides), its badges, its game controls, its link for OBS and its recommended size, with the
// "⋯" menu and the context menu of its actions.
import { el, icon, wordsRoom } from '../../runtime/dom.js';
import { LINK_PENDING } from '../../runtime/overlay-server.js';
import { setAttrs, setText, showValue } from '../../runtime/drawing.js';
import { inApp } from '../../runtime/client.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { copyText, isMenuOpen, openMenu, registerMenuProvider, SEPARATOR } from '../../runtime/menu.js';
import { overlaysSimulate } from '../../runtime/commands.gen.js';
import { settings } from '../../runtime/stores.js';
import { linksDialog } from '../../components/links-dialog.js';
import {
  GAME_KINDS,
  LAUNCHABLE_KINDS,
  LEGACY_BOARDS,
  RESETTABLE_KINDS,
  captionText,
  cardSizeText,
  designName,
  gameToggle,
  kindInfo,
  launchTitle,
  previewUrl,
  recommendedSize,
  sizeLabel,
  splitSize,
  statusWord,
  testTitle,
} from '../../components/overlay-editor/overlay-rules.js';
import { dropFrame, makeFrame, placeFrame, resizeFrame, watchSize } from '../../components/overlay-editor/frames.js';
import { focusShown, markBusy } from '../../runtime/focus.js';

const TEST_LOAD_WAIT_MS = 3000;
const TEST_AFTER_LOAD_MS = 500;

// Resolves once `frame` has loaded, or after `limit` ms.
function loadedOrLate(frame, limit) {
  return new Promise((resolve) => {
    const timer = setTimeout(done, limit);
    function done() {
      clearTimeout(timer);
      frame.removeEventListener('load', done);
      resolve();
    }
    frame.addEventListener('load', done);
  });
}

const lookText = (i) => JSON.stringify([i.kind, i.design, i.style, i.settings]);

// createCard(instance, page) -> the card; `page` gives the bases, statuses, actions, life requests.
export function createCard(initial, page) {
  let instance = initial;
  let mode = 'off';
  let frame = null;
  let look = lookText(instance);
  let status = 'idle';
  let toggleBusy = false;
  let visible = false;
  const stops = [];
  const kind = instance.kind;
  const isGame = GAME_KINDS.includes(kind);
  const info = kindInfo(kind);

  const still = el(
    'button',
    { type: 'button', class: 'ov-still', hidden: true, title: "Aperçu figé : cliquer pour l'animer" },
    icon('fa-play'),
    ' Aperçu figé — cliquer pour animer',
  );
  const offline = el('div', { class: 'ov-offline', hidden: true }, 'Aperçu indisponible');
  const badge = el('span', { class: 'ov-badge' }, icon(info.icon), ` ${info.label}`);
  const designChip = el('span', { class: 'ov-design-chip' });
  const caption = el('span', { class: 'ov-caption' });
  const box = el('div', { class: 'ov-preview' });
  const preview = el('div', { class: 'ov-preview-wrap' }, box, still, offline, badge, designChip, caption);

  const name = el('h3', { class: 'ov-card-name' });
  // The game's state and its toggle keep the room of their longest words: a state that comes by
  // itself (the timer over, a game paused elsewhere) moves nothing beside them.
  const states = ['idle', 'running', 'paused', 'finished'];
  const chip = isGame
    ? wordsRoom(
        el('span', { class: 'ov-status-chip' }),
        states.map((s) => statusWord(kind, s)),
      )
    : null;
  // The toggle's icon and text are written in place: a press on either clicks even when the game's
  // state is pushed before the release.
  const toggleIcon = isGame ? icon('fa-play') : null;
  const toggleText = isGame
    ? wordsRoom(
        el('span'),
        states.map((s) => gameToggle(kind, s).label),
      )
    : null;
  const toggle = isGame
    ? el('button', { type: 'button', class: 'btn btn-secondary btn-sm ov-toggle' }, toggleIcon, toggleText)
    : null;
  const launch = LAUNCHABLE_KINDS.includes(kind)
    ? el(
        'button',
        {
          type: 'button',
          class: 'btn btn-secondary btn-sm ov-launch',
          title: launchTitle(kind),
          'aria-label': launchTitle(kind),
        },
        icon('fa-rocket'),
      )
    : null;
  const test = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm ov-test', 'aria-label': 'Tester' },
    icon('fa-play'),
  );
  const more = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-ghost btn-sm ov-more',
      title: "Plus d'actions",
      'aria-label': "Plus d'actions",
      'aria-haspopup': 'menu',
    },
    '⋯',
  );
  const head = el(
    'div',
    { class: 'ov-card-head' },
    name,
    chip,
    el('div', { class: 'ov-card-buttons' }, toggle, launch, test, more),
  );

  let timerBar = null;
  let timerButtons = [];
  if (kind === 'timer') {
    const tb = (label, title, run, cls = 'btn-secondary') => {
      const b = el('button', { type: 'button', class: `btn ${cls} btn-sm`, title, 'aria-label': title }, label);
      b.addEventListener('click', run);
      return b;
    };
    timerButtons = [
      tb('+1 min', 'Ajouter 1 minute', () => page.actions.gameControl(instance, 'adjust:60000')),
      tb('+5 min', 'Ajouter 5 minutes', () => page.actions.gameControl(instance, 'adjust:300000')),
      tb('−1 min', 'Retirer 1 minute', () => page.actions.gameControl(instance, 'adjust:-60000')),
      tb('Temps…', 'Ajouter ou retirer du temps (saisie libre)', () => page.actions.askTime(instance)),
      tb('Fin', 'Fin immédiate', () => page.actions.endTimer(instance), 'btn-danger'),
    ];
    timerBar = el('div', { class: 'ov-timer-bar', role: 'group', 'aria-label': 'Temps du timer' }, timerButtons);
  }

  const linkField = el('input', {
    type: 'text',
    class: 'form-control ov-link-field',
    readonly: true,
    'aria-label': 'Lien pour OBS',
    spellcheck: 'false',
  });
  const copy = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm ov-copy' },
    icon('fa-copy'),
    ' Copier le lien',
  );
  const link = el(
    'div',
    { class: 'ov-link' },
    el('label', { class: 'ov-link-label' }, 'Lien pour OBS'),
    el('div', { class: 'form-row' }, linkField, copy),
  );
  const legacy = LEGACY_BOARDS.includes(instance.id)
    ? el(
        'p',
        { class: 'hint ov-legacy' },
        icon('fa-circle-info'),
        ' Ancien lien OBS ? Remplace-le par celui-ci pour appliquer ces réglages.',
      )
    : null;
  const sizeText = el('span');
  const sizeLine = el('p', { class: 'hint ov-size' }, icon('fa-ruler-combined'), ' ', sizeText);

  const node = el(
    'article',
    { class: 'card ov-card', 'data-id': instance.id, 'data-key': instance.id, 'data-kind': kind },
    preview,
    el('div', { class: 'ov-card-body' }, head, timerBar, link, legacy, sizeLine),
  );

  const size = () => recommendedSize(instance.kind, instance.settings, instance.style);
  // No link while the links' host is not chosen: one copied then may die when it is.
  const linkUrl = () => (page.base() && page.linkBase() ? previewUrl(page.linkBase(), instance.id) : '');

  function refit() {
    if (!frame) return;
    const s = size();
    placeFrame(frame, box, s.w, s.h);
  }
  stops.push(watchSize(box, refit));

  function urlFor(m) {
    return previewUrl(page.base(), instance.id, m === 'live' ? 'live' : 'still');
  }

  function load() {
    const s = size();
    if (!frame) {
      frame = makeFrame({ title: `Aperçu ${instance.name}`, src: urlFor(mode), w: s.w, h: s.h });
      box.appendChild(frame);
    } else {
      frame.src = urlFor(mode);
    }
    refit();
  }

  function setMode(next) {
    if (next === mode) return;
    mode = next;
    if (mode === 'off') {
      dropFrame(frame);
      frame = null;
    } else {
      load();
    }
    // The frozen preview's button pressed goes: the keyboard stays on the card's preview.
    const held = document.activeElement === still;
    still.hidden = mode !== 'still';
    if (held && still.hidden) {
      setAttrs(preview, { tabindex: '-1', 'aria-label': `Aperçu ${instance.name}` });
      focusShown(preview);
    }
  }

  function paintStatus() {
    if (!isGame) return;
    setText(chip, statusWord(kind, status));
    setAttrs(chip, { 'data-status': status });
    const t = gameToggle(kind, status);
    setAttrs(toggleIcon, { class: `fa-solid ${t.icon}` });
    setText(toggleText, ` ${t.label}`);
    // Busy while it is sent, and the timer's buttons once the game is over, keep the keyboard,
    // marked unusable.
    setAttrs(toggle, { 'aria-label': t.aria, disabled: !inApp });
    markBusy(toggle, toggleBusy);
    const timerOn = status === 'running' || status === 'paused';
    for (const b of timerButtons) {
      setAttrs(b, { disabled: !inApp });
      markBusy(b, !timerOn);
    }
  }

  function paint() {
    const base = page.base();
    setText(name, instance.name);
    setAttrs(name, { title: instance.name });
    const design = designName(instance.design);
    setText(designChip, design);
    designChip.hidden = !design;
    setText(caption, captionText(kind));
    caption.hidden = !base;
    offline.hidden = !!base;
    showValue(linkField, linkUrl());
    setAttrs(linkField, { placeholder: page.linkPending() ? LINK_PENDING : '' });
    setAttrs(copy, { disabled: !linkUrl() });
    setAttrs(test, { disabled: !base });
    if (launch) setAttrs(launch, { disabled: !inApp });
    setText(sizeText, cardSizeText(splitSize(size())));
    if (frame) {
      const s = size();
      resizeFrame(frame, s.w, s.h);
      if (frame.title !== `Aperçu ${instance.name}`) frame.title = `Aperçu ${instance.name}`;
      refit();
    }
    paintStatus();
  }

  async function copyLink() {
    const url = linkUrl();
    if (!url) return;
    const split = splitSize(size());
    if (split && split.mode === 'halves') {
      await linksDialog({
        name: instance.name,
        link: url,
        whole: sizeLabel(split.size),
        half: sizeLabel(split.half),
        note: "Seule la moitié du haut joue le son de l'overlay.",
      });
    } else {
      await copyText(url, 'Lien copié');
    }
  }

  async function runTest() {
    const wasLive = mode === 'live';
    page.requestLife(api);
    if (!wasLive && frame) {
      await loadedOrLate(frame, TEST_LOAD_WAIT_MS);
      await new Promise((r) => setTimeout(r, TEST_AFTER_LOAD_MS));
    }
    if (!page.alive()) return;
    try {
      const answer = await overlaysSimulate({ id: instance.id, kind: null, silent: false });
      if (answer === 'zeza')
        toast("Zeza en cours : le test reste dans l'aperçu (OBS et ZEZA Studio montrent le vrai live).", 'info');
    } catch (e) {
      errorToast(e);
    }
  }

  async function toggleGame() {
    if (toggleBusy) return;
    const t = gameToggle(kind, status);
    toggleBusy = true;
    paintStatus();
    try {
      await page.actions.gameControl(instance, t.action);
    } finally {
      toggleBusy = false;
      paintStatus();
    }
  }

  const a = page.actions;
  const resettable = RESETTABLE_KINDS.includes(kind);
  const round = () => kind === 'word_board' && instance.settings && instance.settings.round_enabled === true;
  const resetLabel = kind === 'timer' ? 'Remettre à la durée de départ' : 'Remettre à zéro';
  const timerOn = () => inApp && (status === 'running' || status === 'paused');

  function menuItems() {
    return [
      { id: 'edit', label: 'Modifier', icon: 'fa-pen', onSelect: () => page.edit(instance) },
      { id: 'duplicate', label: 'Dupliquer', icon: 'fa-clone', onSelect: () => a.duplicate(instance) },
      { id: 'export', label: 'Exporter', icon: 'fa-file-export', onSelect: () => a.exportFile(instance) },
      round()
        ? { id: 'round', label: 'Lancer la manche', icon: 'fa-stopwatch', onSelect: () => a.startRound(instance) }
        : null,
      resettable ? { id: 'reset', label: resetLabel, icon: 'fa-rotate-left', onSelect: () => a.reset(instance) } : null,
      kind === 'jar'
        ? { id: 'empty', label: 'Vider', icon: 'fa-trash-can-arrow-up', onSelect: () => a.emptyJar(instance) }
        : null,
      { id: 'delete', label: 'Supprimer', icon: 'fa-trash', danger: true, onSelect: () => a.remove(instance) },
    ];
  }

  function contextItems() {
    const t = isGame ? gameToggle(kind, status) : null;
    return [
      { id: 'edit', label: 'Modifier', icon: 'fa-pen', onSelect: () => page.edit(instance) },
      { id: 'rename', label: 'Renommer', icon: 'fa-i-cursor', onSelect: () => a.rename(instance) },
      { id: 'duplicate', label: 'Dupliquer', icon: 'fa-clone', onSelect: () => a.duplicate(instance) },
      { id: 'copy', label: 'Copier le lien', icon: 'fa-link', disabled: !linkUrl(), onSelect: copyLink },
      SEPARATOR,
      { id: 'test', label: 'Tester', icon: 'fa-play', disabled: !page.base(), onSelect: runTest },
      launch
        ? {
            id: 'launch',
            label: 'Lancer dans OBS',
            icon: 'fa-rocket',
            disabled: !inApp,
            onSelect: () => a.launch(instance),
          }
        : null,
      t ? { id: 'toggle', label: t.label, icon: t.icon, disabled: !inApp, onSelect: toggleGame } : null,
      ...(kind === 'timer'
        ? [
            {
              id: 'add1',
              label: 'Ajouter 1 min',
              icon: 'fa-plus',
              disabled: !timerOn(),
              onSelect: () => a.gameControl(instance, 'adjust:60000'),
            },
            {
              id: 'add5',
              label: 'Ajouter 5 min',
              icon: 'fa-plus',
              disabled: !timerOn(),
              onSelect: () => a.gameControl(instance, 'adjust:300000'),
            },
            {
              id: 'sub1',
              label: 'Retirer 1 min',
              icon: 'fa-minus',
              disabled: !timerOn(),
              onSelect: () => a.gameControl(instance, 'adjust:-60000'),
            },
            {
              id: 'time',
              label: 'Ajouter / retirer du temps…',
              icon: 'fa-clock',
              disabled: !timerOn(),
              onSelect: () => a.askTime(instance),
            },
            {
              id: 'end',
              label: 'Fin immédiate',
              icon: 'fa-stop',
              danger: true,
              disabled: !timerOn(),
              onSelect: () => a.endTimer(instance),
            },
          ]
        : []),
      round()
        ? { id: 'round', label: 'Lancer la manche', icon: 'fa-stopwatch', onSelect: () => a.startRound(instance) }
        : null,
      resettable ? { id: 'reset', label: resetLabel, icon: 'fa-rotate-left', onSelect: () => a.reset(instance) } : null,
      kind === 'jar'
        ? { id: 'empty', label: 'Vider', icon: 'fa-trash-can-arrow-up', onSelect: () => a.emptyJar(instance) }
        : null,
      SEPARATOR,
      { id: 'export', label: 'Exporter', icon: 'fa-file-export', onSelect: () => a.exportFile(instance) },
      SEPARATOR,
      { id: 'delete', label: 'Supprimer', icon: 'fa-trash', danger: true, onSelect: () => a.remove(instance) },
    ];
  }

  // The "⋯" button opens its menu; a second press on it closes the menu instead.
  let menuWasOpen = false;
  more.addEventListener('mousedown', () => {
    menuWasOpen = isMenuOpen();
  });
  more.addEventListener('click', () => {
    if (menuWasOpen) {
      menuWasOpen = false;
      return;
    }
    const r = more.getBoundingClientRect();
    openMenu(menuItems(), r.left, r.bottom + 4, true);
  });
  stops.push(registerMenuProvider(node, () => contextItems()));
  still.addEventListener('click', () => page.requestLife(api));
  test.addEventListener('click', runTest);
  test.addEventListener('mouseenter', () => {
    test.title = testTitle(kind, settings.get().tests_on_pages !== false);
  });
  test.title = testTitle(kind, settings.get().tests_on_pages !== false);
  copy.addEventListener('click', copyLink);
  if (launch) launch.addEventListener('click', () => a.launch(instance));
  if (toggle) toggle.addEventListener('click', toggleGame);
  paint();

  const api = {
    id: instance.id,
    el: node,
    get instance() {
      return instance;
    },
    get mode() {
      return mode;
    },
    get visible() {
      return visible;
    },
    setVisible(v) {
      visible = v;
    },
    setMode,
    update(next) {
      // The list comes whole at each change: a card whose overlay did not change is left as it is.
      if (JSON.stringify(next) === JSON.stringify(instance)) return;
      instance = next;
      const changed = lookText(next) !== look;
      look = lookText(next);
      paint();
      if (changed && mode === 'still') load();
    },
    setStatus(next) {
      status = next;
      paintStatus();
    },
    // The bases changed: the frame went off before (see the page), the texts follow.
    repaint: paint,
    dispose() {
      for (const stop of stops) stop();
      dropFrame(frame);
      frame = null;
      mode = 'off';
    },
  };
  return api;
}
