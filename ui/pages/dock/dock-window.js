// The Dock page's control of the floating dock window: its state (open, locked, hidden from
// captures), opening and closing it, locking it so that clicks go to the game, putting it back
// at its default place, and its settings (zoom, opacity, stacking, captures, the lock's
// shortcut). The card follows the window's state events; one command runs at a time. Its nodes,
// its buttons too, are made once and written in place, so that a slider being moved, the shortcut
// field being typed in or a button pressed or focused stays as it is when a state arrives, and a
// button acts on the latest state.
import { el, icon, wordsRoom } from '../../runtime/dom.js';
import { setAttrs, setText, showChecked, showValue } from '../../runtime/drawing.js';
import { inApp } from '../../runtime/client.js';
import { errorText } from '../../runtime/errors.js';
import { errorToast, toast } from '../../runtime/toast.js';
import {
  dockFloatClose,
  dockFloatOpen,
  dockFloatResetPosition,
  dockFloatSetLocked,
  dockFloatSetSettings,
  dockFloatStatus,
} from '../../runtime/commands.gen.js';
import { onDockFloatState } from '../../runtime/events.gen.js';
import {
  DEFAULT_SHORTCUT,
  FULLSCREEN_NOTICE,
  OPACITY,
  PAGE_STOPPED,
  ZOOM,
  bounded,
  captureNote,
  captureSupported,
  captureText,
  lockButton,
  shortcutFromKey,
  statusText,
  unlockHint,
} from '../../runtime/dock-float.js';
import { markBusy } from '../../runtime/focus.js';

const BADGES = { off: 'badge-muted', locked: 'badge-warning', on: 'badge-success' };
const CAPTURE_FAILED = "La fenêtre du dock n'a pas pu être cachée aux captures : elle peut apparaître sur le live.";
const SHORTCUT_WAITING = 'Appuie sur ta combinaison…';
// Slider and switch changes sent together at most this often.
const SETTINGS_EVERY_MS = 150;

// The card; `onState` is told every state taken; `dispose` stops following the window's state
// and sends the settings still pending.
export function dockWindowCard({ onState } = {}) {
  let alive = true;
  let state = null;
  let busy = false;
  let warnedCapture = false;
  let shortcutError = '';
  let pending = null;
  let timer = 0;

  const badge = el('span', { class: 'badge dock-window-status' });
  const captureLine = el('p', { class: 'hint dock-window-capture' });
  const stoppedLine = el('p', { class: 'hint dock-window-stopped', hidden: true }, PAGE_STOPPED);
  const unlock = el('p', { class: 'hint dock-window-unlock' });
  const note = el('p', { class: 'hint dock-window-note' });

  // ---- The settings ----------------------------------------------------------------------------

  function slider(label, key, bounds) {
    const input = el('input', {
      type: 'range',
      min: bounds.min,
      max: bounds.max,
      step: 5,
      'aria-label': label,
      'data-setting': key,
    });
    const out = el('span', { class: 'dock-slider-value' });
    const say = () => setText(out, `${input.value} %`);
    // A value that came while the slider was moved shows once it is left.
    input.addEventListener('blur', say);
    input.addEventListener('input', () => {
      say();
      change({ [key]: bounded(input.value, bounds) });
    });
    const node = el(
      'div',
      { class: 'form-group dock-field' },
      el('label', null, label),
      el('div', { class: 'dock-slider' }, input, out),
    );
    return {
      node,
      show(s) {
        input.disabled = !inApp || !s;
        if (showValue(input, String(bounded(s ? s[key] : bounds.def, bounds)))) say();
      },
    };
  }

  function toggle(label, key, hint, onOff) {
    const input = el('input', { type: 'checkbox', 'aria-label': label, 'data-setting': key });
    const hintNode = el('p', { class: 'hint' }, hint);
    input.addEventListener('change', () => {
      change({ [key]: input.checked });
      if (onOff && !input.checked) onOff();
    });
    const node = el(
      'div',
      { class: 'setting-row' },
      el('div', { class: 'setting-text' }, el('label', null, label), hintNode),
      el('label', { class: 'toggle' }, input, el('span', { class: 'toggle-slider' })),
    );
    return { node, input, hintNode };
  }

  const zoom = slider('Zoom du contenu', 'zoom', ZOOM);
  const opacity = slider('Opacité', 'opacity', OPACITY);
  const onTop = toggle(
    'Toujours au premier plan',
    'always_on_top',
    'La fenêtre reste au-dessus du jeu et des autres fenêtres.',
  );
  const HIDE_HINT =
    "Activé : ni OBS (capture d'écran ou de fenêtre), ni TikTok ZEZA Studio, ni les enregistreurs ne voient la fenêtre.";
  const hide = toggle('Cacher aux captures (OBS / ZEZA Studio)', 'hide_from_capture', HIDE_HINT, () =>
    toast('Attention : la fenêtre du dock sera visible dans OBS et sur le live.', 'warning', 8000),
  );

  const shortcutField = el('input', {
    type: 'text',
    class: 'form-control dock-shortcut',
    readonly: true,
    'aria-label': 'Raccourci verrouiller / déverrouiller',
    'data-setting': 'shortcut',
    title: 'Clique ici puis appuie sur la combinaison voulue (Échap pour annuler).',
  });
  const shortcutErrorLine = el('p', { class: 'hint dock-window-shortcut-error is-error' });
  const defaultButton = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-secondary btn-sm',
      'data-action': 'shortcut-default',
      onclick: () => sendShortcut((state && state.default_shortcut) || DEFAULT_SHORTCUT),
    },
    'Par défaut',
  );
  const shownShortcut = () => (state && state.shortcut) || DEFAULT_SHORTCUT;
  // Waiting for keys counts as typing in it (focusin reaches the field after the page's own record
  // of what it showed), so that a pushed state leaves the waiting text until the field is left.
  shortcutField.addEventListener('focusin', () => (shortcutField.value = SHORTCUT_WAITING));
  shortcutField.addEventListener('blur', () => (shortcutField.value = shownShortcut()));
  shortcutField.addEventListener('keydown', (e) => {
    if (e.key === 'Tab' && !e.ctrlKey && !e.altKey && !e.metaKey) return;
    e.preventDefault();
    if (e.key === 'Escape') {
      shortcutField.blur();
      return;
    }
    const read = shortcutFromKey(e);
    if (!read) return;
    if (read.error) {
      shortcutError = read.error;
      drawShortcutError();
      return;
    }
    shortcutField.blur();
    shortcutField.value = read.shortcut;
    sendShortcut(read.shortcut);
  });

  const settings = el(
    'div',
    { class: 'dock-window-settings' },
    zoom.node,
    opacity.node,
    onTop.node,
    hide.node,
    el(
      'div',
      { class: 'form-group dock-field' },
      el('label', null, 'Raccourci verrouiller / déverrouiller'),
      el('div', { class: 'dock-number-row' }, shortcutField, defaultButton),
      el(
        'p',
        { class: 'hint' },
        'Marche même dans le jeu, tant que la fenêtre est ouverte. Clique dans la case puis appuie sur ta combinaison.',
      ),
      shortcutErrorLine,
    ),
  );

  // « Ouvrir » and « Fermer » are one button: it does what the latest state calls for.
  const openButton = button(
    () => run(async () => take(await (state && state.open ? dockFloatClose() : dockFloatOpen()))),
    undefined,
    ['Ouvrir', 'Fermer'],
  );
  const lockButtonPart = button(
    () => run(async () => take(await dockFloatSetLocked({ locked: !state.locked }))),
    undefined,
    [lockButton(true).label, lockButton(false).label],
  );
  const resetButton = button(
    () =>
      run(async () => {
        const wasOpen = !!(state && state.open);
        take(await dockFloatResetPosition());
        if (alive) {
          toast(
            wasOpen
              ? "Dock remis en haut à droite de l'écran principal."
              : 'Position par défaut au prochain affichage.',
            'success',
          );
        }
      }),
    "La fenêtre revient en haut à droite de l'écran principal, à sa taille d'origine.",
  );
  const actions = el('div', { class: 'dock-window-actions' }, openButton.node, lockButtonPart.node, resetButton.node);

  const body = el(
    'div',
    { class: 'card-body' },
    el(
      'p',
      null,
      'Le dock (cadeaux en haut, chat en bas, animations des cadeaux) dans une petite fenêtre posée sur ton jeu. ' +
        'Déplace-la par sa barre, redimensionne-la par ses bords, puis verrouille-la : les clics passent au jeu.',
    ),
    captureLine,
    stoppedLine,
    actions,
    unlock,
    settings,
    el('p', { class: 'hint' }, FULLSCREEN_NOTICE),
    note,
  );
  const node = el(
    'div',
    { class: 'card dock-float-card dock-window-card' },
    el('div', { class: 'card-header' }, el('h3', null, icon('fa-window-restore'), ' Dock par-dessus le jeu'), badge),
    body,
  );

  function take(next) {
    if (!alive || !next || typeof next !== 'object') return;
    state = next;
    if (!state.open) warnedCapture = false;
    // Where the system cannot hide the window, the card says so for good: no warning each time.
    else if (state.capture === 'failed' && captureSupported(state) !== false && !warnedCapture) {
      warnedCapture = true;
      toast(state.capture_error || CAPTURE_FAILED, 'warning', 12000);
    }
    draw();
    if (onState) onState(state);
  }

  // Slider and switch changes: the first is sent at once, later ones are gathered and sent
  // together when the interval ends, until none is left.
  function change(settingsPart) {
    pending = { ...(pending || {}), ...settingsPart };
    if (!timer) flushSettings();
  }

  function flushSettings() {
    timer = 0;
    if (!pending || !inApp) return;
    const sent = pending;
    pending = null;
    dockFloatSetSettings({ settings: sent }).then(
      (s) => take(s),
      (e) => alive && errorToast(e),
    );
    if (alive) timer = setTimeout(flushSettings, SETTINGS_EVERY_MS);
  }

  function sendShortcut(shortcut) {
    return run(async () => {
      let answer;
      try {
        answer = await dockFloatSetSettings({ settings: { shortcut } });
      } catch (e) {
        if (!alive) return;
        shortcutError = errorText(e);
        shortcutField.value = shownShortcut();
        drawShortcutError();
        return;
      }
      if (!alive) return;
      shortcutError = '';
      take(answer);
      if (!answer || !answer.shortcut_error) toast(`Raccourci : ${answer ? answer.shortcut : shortcut}`, 'success');
    });
  }

  // The card's buttons are busy while a command runs: marked unusable, they keep the keyboard.
  async function run(work) {
    if (busy || !inApp || !state) return;
    busy = true;
    draw();
    try {
      await work();
    } catch (e) {
      if (alive) errorToast(e);
    } finally {
      busy = false;
      if (alive) draw();
    }
  }

  // A button made once: its icon, its label and its state are written at each draw.
  // `words`: all it may say, whose longest it keeps the room of (a state that comes by itself, the
  // window closed as its page stopped, moves nothing beside it).
  function button(onclick, title, words = []) {
    const glyph = icon('fa-window-restore');
    const label = el('span', { class: 'btn-label' });
    if (words.length) wordsRoom(label, words);
    const node = el('button', { type: 'button', class: 'btn btn-secondary', title, onclick }, glyph, label);
    return {
      node,
      show({ label: text, icon: iconName, action, disabled, title: hint }) {
        setAttrs(glyph, { class: `fa-solid ${iconName}` });
        setText(label, ` ${text}`);
        // Off outside the application or before the window's state is known; busy, or unable to
        // act now (« Verrouiller » with the window closed), marked unusable.
        const usable = inApp && !!state;
        setAttrs(node, { 'data-action': action, disabled: !usable });
        markBusy(node, usable && disabled === true);
        if (hint !== undefined) setAttrs(node, { title: hint });
      },
    };
  }

  function drawShortcutError() {
    // The key just refused, else what the window's registration reports.
    const text = shortcutError || (state && state.open && state.shortcut_error) || '';
    setText(shortcutErrorLine, text);
    shortcutErrorLine.hidden = text === '';
  }

  function draw() {
    const status = statusText(state);
    setAttrs(badge, { class: `badge dock-window-status ${BADGES[status.kind]}` });
    setText(badge, status.text);
    const open = !!(state && state.open);
    const lock = lockButton(!!(state && state.locked));
    const capture = captureText(state);
    setAttrs(captureLine, { class: `hint dock-window-capture is-${capture.kind}` });
    setText(captureLine, capture.text);
    captureLine.hidden = capture.kind === 'info';
    stoppedLine.hidden = !(state && state.page_stopped && !state.open);

    const idle = !busy && inApp && !!state;
    openButton.show(
      open
        ? { label: 'Fermer', icon: 'fa-xmark', action: 'window-close', disabled: !idle }
        : { label: 'Ouvrir', icon: 'fa-window-restore', action: 'window-open', disabled: !idle },
    );
    lockButtonPart.show({
      label: lock.label,
      icon: lock.icon,
      action: 'window-lock',
      disabled: !idle || !open,
      title: lock.hint,
    });
    resetButton.show({
      label: 'Remettre à la position par défaut',
      icon: 'fa-arrows-to-dot',
      action: 'window-reset',
      disabled: !idle,
    });
    setText(unlock, open ? unlockHint(state) : '');
    unlock.hidden = !open;

    const usable = inApp && !!state;
    zoom.show(state);
    opacity.show(state);
    onTop.input.disabled = !usable;
    showChecked(onTop.input, state ? state.always_on_top !== false : true);
    // A switch that the system cannot honour stays off and says why.
    const supported = captureSupported(state) !== false;
    hide.input.disabled = !usable || !supported;
    showChecked(hide.input, supported && (state ? state.hide_from_capture !== false : true));
    setText(hide.hintNode, supported ? HIDE_HINT : 'Linux ne permet pas de cacher une fenêtre aux captures.');
    shortcutField.disabled = !usable;
    showValue(shortcutField, shownShortcut());
    defaultButton.disabled = !usable;
    markBusy(defaultButton, busy);
    drawShortcutError();

    const last = captureNote(state);
    setText(note, last || '');
    note.hidden = !last;
  }

  const stop = onDockFloatState((s) => take(s));
  draw();
  if (inApp) {
    dockFloatStatus().then(
      (s) => take(s),
      (e) => alive && errorToast(e),
    );
  }

  return {
    node,
    dispose() {
      if (timer) clearTimeout(timer);
      timer = 0;
      // What was moved last still reaches the window.
      if (pending && inApp) dockFloatSetSettings({ settings: pending }).catch(() => {});
      pending = null;
      alive = false;
      stop();
    },
  };
}
