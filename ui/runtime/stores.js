// The stores that pages share: the live status, the general settings, the game catalogues and
// (through its own module) the live's activity.
import { createStore } from './store.js';
import { onCollabGamesChanged, onCustomGamesChanged, onMinecraftChanged, onZezaStatus } from './events.gen.js';
import { getCatalogs, getSettings } from './commands.gen.js';
import { startLiveActivity } from './live-activity.js';

export const DEFAULT_SETTINGS = Object.freeze({
  tiktok_username: null,
  sounds_muted: false,
  sound_output_device: null,
  auto_connect: true,
  close_to_tray: true,
  tests_on_pages: true,
});

export const zezaStatus = createStore({ state: 'idle' });
export const settings = createStore({ ...DEFAULT_SETTINGS });
export const catalogues = createStore([]);
export let cataloguesLoaded = false;

// A status as the store keeps it: a wait before the next try (`retry_in_ms`) also gets the
// instant of that try, `retry_at_ms`, from the time the status arrived.
export function stampZezaStatus(status, now = Date.now()) {
  if (!status || typeof status !== 'object') return status;
  const wait = Number(status.retry_in_ms);
  if (!Number.isFinite(wait) || wait < 0 || (status.state !== 'reconnecting' && status.state !== 'waiting'))
    return status;
  return { ...status, retry_at_ms: now + wait };
}

// The status that follows `previous`: stamped (above), and a new attempt after a failed one keeps
// that failure as `last_failure` ({error, failure, connected_before}), so that the pages still
// say why while it runs.
export function nextZezaStatus(previous, status, now = Date.now()) {
  const next = stampZezaStatus(status, now);
  if (
    !next ||
    next.state !== 'connecting' ||
    !(Number(next.attempt) > 1) ||
    !previous ||
    previous.username !== next.username
  )
    return next;
  if (previous.state === 'reconnecting') {
    const { error = null, failure = null, connected_before = false } = previous;
    return { ...next, last_failure: { error, failure, connected_before } };
  }
  return previous.state === 'connecting' && previous.last_failure
    ? { ...next, last_failure: previous.last_failure }
    : next;
}

// Puts a status from the back end into the live status store.
export function setZezaStatus(status) {
  zezaStatus.set(nextZezaStatus(zezaStatus.get(), status));
}

// A live counts as running while it is connected, connecting or reconnecting.
export function liveRunning(status = zezaStatus.get()) {
  return ['connected', 'reconnecting', 'connecting'].includes(status && status.state);
}

// Calls `load` when a live ends and every `everyMs` while one is connected (a page whose figures
// follow the live); returns what stops it.
export function reloadWithLive(load, everyMs) {
  let lastState = zezaStatus.get() && zezaStatus.get().state;
  const stopStatus = zezaStatus.subscribe((s) => {
    const state = s && s.state;
    if (state === 'idle' && lastState && lastState !== 'idle') load();
    lastState = state;
  });
  const timer = setInterval(() => {
    const s = zezaStatus.get();
    if (s && s.state === 'connected') load();
  }, everyMs);
  return () => {
    clearInterval(timer);
    stopStatus();
  };
}

export function reloadCatalogues() {
  return getCatalogs().then((list) => {
    cataloguesLoaded = true;
    catalogues.set(Array.isArray(list) ? list : []);
  });
}

// Merges changed fields into the settings store (pages write back what their commands changed).
export function patchSettings(fields) {
  settings.set({ ...settings.get(), ...fields });
}

export function startStores(onError) {
  onZezaStatus(setZezaStatus);
  startLiveActivity();
  getSettings().then((s) => settings.set({ ...DEFAULT_SETTINGS, ...s }), onError);
  reloadCatalogues().catch(onError);
  for (const onChanged of [onMinecraftChanged, onCustomGamesChanged, onCollabGamesChanged]) {
    onChanged(() => reloadCatalogues().catch((e) => console.warn('get_catalogs:', e)));
  }
}

// A label that begins with the maker's handle loses it ("Pemblor - Jeu" gives "Jeu").
export function stripMakerPrefix(label) {
  if (typeof label !== 'string') return label;
  const m = /^\s*pemblor\s*[-\u2013\u2014:]?\s+(?=\S)/i.exec(label);
  if (!m) return label;
  const rest = label.slice(m[0].length);
  return rest.trim() ? rest : label;
}

export function gameLabel(gameId, list = catalogues.get()) {
  if (!gameId) return '?';
  if (gameId === 'overlay') return 'Overlay';
  const entry = (list || []).find((c) => c && c.game === gameId);
  return entry ? stripMakerPrefix(entry.label) : gameId;
}

const OVERLAY_ACTIONS = {
  launch: "Lancer l'overlay",
  timer_add: 'Ajouter / enlever du temps au timer',
  timer_reset: 'Relancer le timer',
};

export function actionLabel(gameId, actionId, list = catalogues.get()) {
  if (!actionId) return '?';
  if (gameId === 'overlay') return OVERLAY_ACTIONS[actionId] || actionId;
  const entry = (list || []).find((c) => c && c.game === gameId);
  const action = entry && Array.isArray(entry.actions) ? entry.actions.find((a) => a && a.id === actionId) : null;
  return action && action.label ? action.label : actionId;
}
