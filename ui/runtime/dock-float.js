// The floating dock's helpers, shared by the dock window's page and the main window's dock page:
// bounds of its looks, the frame's zoom layout, the check of the dock's address, the texts of its
// state, and the reading of a shortcut from a key press.

export const OPACITY = { min: 0, max: 100, def: 100 };
export const ZOOM = { min: 80, max: 150, def: 100 };
export const DEFAULT_SHORTCUT = 'Ctrl+Shift+D';

// The input as a rounded number held within `bounds`; not a finite number gives the default.
export function bounded(value, bounds) {
  const n = Math.round(Number(value));
  if (!Number.isFinite(n)) return bounds.def;
  return Math.min(bounds.max, Math.max(bounds.min, n));
}

// The frame's size (percent of the window) and scale for a zoom, so that it fills the window.
export function zoomLayout(zoom) {
  const scale = bounded(zoom, ZOOM) / 100;
  const size = `${Math.round((100 / scale) * 1000) / 1000}%`;
  return { width: size, height: size, scale };
}

const DOCK_ADDRESS = /^http:\/\/(127\.0\.0\.1|localhost):[0-9]{1,5}\/k\/[0-9a-f]{40}\/o\/dock(\?flottant=1)?$/;

// The dock page's address when it is the local overlay server's dock, else ''.
export function checkDockUrl(url) {
  return typeof url === 'string' && DOCK_ADDRESS.test(url) ? url : '';
}

// Said on the Dock page once the window's page stopped for good and the window closed.
export const PAGE_STOPPED =
  "Le dock par-dessus le jeu s'est arrêté : sa page a cessé de fonctionner plusieurs fois de suite. « Ouvrir » en ouvre un nouveau.";

export function statusText(state) {
  if (!state || !state.open) return { text: 'Fermé', kind: 'off' };
  if (state.locked) return { text: 'Verrouillé', kind: 'locked' };
  return { text: 'Ouvert', kind: 'on' };
}

export function lockButton(locked) {
  return locked
    ? {
        label: 'Déverrouiller',
        icon: 'fa-lock-open',
        hint: 'Les clics reviennent au dock (barre de la fenêtre visible).',
      }
    : { label: 'Verrouiller', icon: 'fa-lock', hint: 'Les clics passent au jeu à travers le dock.' };
}

export function unlockHint(state) {
  const shortcut = (state && state.shortcut) || DEFAULT_SHORTCUT;
  return `Pour déverrouiller : ${shortcut}, le bouton ci-dessus, ou clic droit sur l'icône près de l'horloge › « Déverrouiller le dock ».`;
}

// What the system cannot do, where it cannot: nothing fails, so it is said as a fact.
export const CAPTURE_UNSUPPORTED =
  "Linux ne permet pas de cacher une fenêtre aux captures : si OBS capture tout l'écran, ce dock apparaît sur le live.";

// Whether the system can hide the window from captures, as the back end reports it; null while
// nothing says (no state yet, outside the app).
export function captureSupported(state) {
  return state && typeof state.capture_supported === 'boolean' ? state.capture_supported : null;
}

export function captureText(state) {
  if (captureSupported(state) === false) return { kind: 'warn', text: CAPTURE_UNSUPPORTED };
  if (!state || !state.open) {
    return state && state.hide_from_capture === false
      ? { kind: 'warn', text: '« Cacher aux captures » est désactivé : la fenêtre sera visible sur le live.' }
      : { kind: 'info', text: 'Cette fenêtre est invisible pour OBS et ZEZA Studio : toi seul la vois.' };
  }
  if (state.capture === 'hidden') return { kind: 'ok', text: 'Invisible pour OBS et ZEZA Studio : toi seul la vois.' };
  if (state.capture === 'visible') {
    return { kind: 'warn', text: '« Cacher aux captures » est désactivé : la fenêtre est visible sur le live.' };
  }
  return {
    kind: 'error',
    text: state.capture_error || "La fenêtre n'a pas pu être cachée aux captures : elle peut apparaître sur le live.",
  };
}

// The card's last word on captures: the promise where the system keeps it, the way around where
// it cannot, nothing while it is not known.
export function captureNote(state) {
  const supported = captureSupported(state);
  if (supported === true) return 'Cette fenêtre est invisible pour OBS et ZEZA Studio : toi seul la vois.';
  if (supported === false)
    return "Dans OBS, capture la fenêtre du jeu plutôt que tout l'écran : ce dock n'y apparaît pas.";
  return null;
}

export const FULLSCREEN_NOTICE =
  'Les jeux en plein écran exclusif peuvent passer par-dessus : mets ton jeu en « Fenêtré sans bordure ».';

const MODIFIER_KEYS = new Set(['Control', 'Shift', 'Alt', 'Meta', 'OS', 'AltGraph']);
const NAMED = new Set(['Space', 'Tab', 'Enter', 'Home', 'End', 'PageUp', 'PageDown', 'Insert', 'Delete']);
const ARROWS = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight']);

function keyName(code, key) {
  for (const k of [code, key]) {
    if (typeof k !== 'string' || !k) continue;
    let m;
    if ((m = /^Key([A-Z])$/.exec(k))) return m[1];
    if ((m = /^Digit([0-9])$/.exec(k))) return m[1];
    if ((m = /^Numpad([0-9])$/.exec(k))) return `Numpad${m[1]}`;
    if ((m = /^F([1-9]|1[0-9]|2[0-4])$/.exec(k))) return `F${m[1]}`;
    if (k === ' ' || k === 'Spacebar') return 'Space';
    if (NAMED.has(k) || ARROWS.has(k)) return k;
    if (/^[a-zA-Z]$/.test(k)) return k.toUpperCase();
    if (/^[0-9]$/.test(k)) return k;
  }
  return null;
}

// The shortcut of a key press ({key, code, ctrlKey, altKey, shiftKey, metaKey}): {shortcut}, {error},
// or null for a modifier alone (keep waiting).
export function shortcutFromKey(e) {
  if (MODIFIER_KEYS.has(e.key)) return null;
  const name = keyName(e.code, e.key);
  if (!name) return { error: 'Touche non prise en charge : choisis une lettre, un chiffre ou une touche F1 à F24.' };
  if (!e.ctrlKey && !e.altKey && !e.metaKey) {
    return { error: 'Le raccourci doit utiliser Ctrl, Alt ou Win (par exemple Ctrl+Shift+D).' };
  }
  const parts = [];
  if (e.ctrlKey) parts.push('Ctrl');
  if (e.altKey) parts.push('Alt');
  if (e.shiftKey) parts.push('Shift');
  if (e.metaKey) parts.push('Win');
  parts.push(name);
  return { shortcut: parts.join('+') };
}
