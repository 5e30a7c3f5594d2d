// The stores that pages share: the live status, the general settings and the game catalogues.
import { createStore } from './store.js';
import { onCollabGamesChanged, onCustomGamesChanged, onMinecraftChanged, onZezaStatus } from './events.gen.js';
import { getCatalogs, getSettings } from './commands.gen.js';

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

// A live counts as running while it is connected, connecting or reconnecting.
export function liveRunning(status = zezaStatus.get()) {
  return ['connected', 'reconnecting', 'connecting'].includes(status && status.state);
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
  onZezaStatus((status) => zezaStatus.set(status));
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
