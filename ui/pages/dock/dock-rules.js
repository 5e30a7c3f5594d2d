// The Dock page's rules that hold no page: the dock's address from the overlay server's, the
// editing state's words, the export file's proposed name and the profiles list's reading.
import { designOf, isProfileId, normalizeProfile, sameSettings } from '../../../overlay-pages/shared/dock-profile.js';
import { unavailableText } from '../../runtime/overlay-state.js';

const BASE = /^http:\/\/(127\.0\.0\.1|localhost):\d{1,5}\/k\/[0-9a-f]{40}$/;

// The dock link "{base}/o/dock" when `baseUrl` is a local overlay server's address with its
// 40-digit code (trailing slashes dropped), else the empty text.
export function dockLink(baseUrl) {
  if (typeof baseUrl !== 'string') return '';
  const base = baseUrl.replace(/\/+$/, '');
  return BASE.test(base) ? `${base}/o/dock` : '';
}

// Why the preview has no dock, as the server's status says it; '' while it serves or before its
// state is known.
export function offlineText(status) {
  const why = unavailableText(status, "Aperçu indisponible : serveur d'overlays arrêté.");
  return why && ` ${why}`;
}

export const previewLink = (link) => (link ? `${link}?apercu=1` : '');
export const thumbnailLink = (link, design) =>
  link ? `${link}?apercu=1&mini=1&design=${encodeURIComponent(design)}` : '';

// The profiles file as the page reads it: a missing or odd answer is an empty file.
export function readProfilesFile(answer) {
  const a = answer && typeof answer === 'object' && !Array.isArray(answer) ? answer : {};
  const profiles = Array.isArray(a.profiles)
    ? a.profiles.map((p) => normalizeProfile(p)).filter((p) => isProfileId(p.id))
    : [];
  const id = (v) => (isProfileId(v) && profiles.some((p) => p.id === v) ? v : null);
  return {
    version: typeof a.version === 'number' ? a.version : 1,
    rev: typeof a.rev === 'number' ? a.rev : 0,
    obs: id(a.obs),
    float: id(a.float),
    profiles,
  };
}

export const profileById = (file, id) => file.profiles.find((p) => p.id === id) || null;

// Whether the edited profile differs from its saved copy (none: a new profile, always changed).
export function isChanged(edited, saved) {
  return !saved || edited.name !== saved.name || !sameSettings(edited, saved);
}

// The footer's status: its text and whether it marks unsaved changes.
export function footerStatus(edited, saved, obs) {
  if (!saved) return { text: ' Nouveau profil, pas encore enregistré', dirty: true };
  if (isChanged(edited, saved)) return { text: ' Modifications non enregistrées', dirty: true };
  return {
    text: saved.id === obs ? ' Enregistré et appliqué au dock OBS' : ' Enregistré (pas appliqué)',
    dirty: false,
  };
}

// The file name the export proposes: the name with the characters that file names refuse on
// some systems replaced by "_", then ".json".
export function exportFileName(name) {
  return `${String(name).replace(/[\\/:*?"<>|]/g, '_')}.json`;
}

export const designName = (id) => designOf(id).name;

// The floating dock's hint under its profile choice.
export function floatHint(file) {
  if (file.float) return 'Le Dock flottant suit ce profil ; tes docks OBS gardent le leur.';
  const obs = profileById(file, file.obs);
  if (obs) return `Le Dock flottant suit le profil du dock OBS (« ${obs.name} »).`;
  return 'Aucun profil appliqué : le Dock flottant garde son apparence actuelle.';
}

// The applied line of the OBS card.
export function appliedLine(file) {
  const obs = profileById(file, file.obs);
  return obs
    ? ` Tes docks OBS affichent le profil « ${obs.name} ».`
    : " Aucun profil appliqué : tes docks OBS gardent leurs réglages actuels tant que tu n'as pas cliqué sur « Appliquer ».";
}

// The preview's size from local storage: within its bounds, else 340 × 640.
export function previewSize(stored) {
  let s = null;
  try {
    s = JSON.parse(stored);
  } catch {
    s = null;
  }
  const within = (v, min, max, step, fallback) =>
    typeof v === 'number' && Number.isFinite(v) ? Math.min(max, Math.max(min, Math.round(v / step) * step)) : fallback;
  return { w: within(s && s.w, 240, 640, 10, 340), h: within(s && s.h, 300, 1000, 20, 640) };
}

// The zones' order with `id` moved by `by` places (or onto the place of `onto`).
export function movedOrder(order, id, { by, onto } = {}) {
  const out = order.filter((z) => z !== id);
  const from = order.indexOf(id);
  if (from < 0) return order.slice();
  const to = onto !== undefined ? order.indexOf(onto) : Math.min(order.length - 1, Math.max(0, from + by));
  if (to < 0) return order.slice();
  out.splice(to, 0, id);
  return out;
}

// The floating tab's subtitle by what the system can do with captures (null: not known yet): it
// promises that the streamer alone sees the window only where the window can be hidden.
export function floatSubtitle(captureSupported) {
  if (captureSupported === true) return 'Le même dock dans une fenêtre au-dessus du jeu, que toi seul vois.';
  if (captureSupported === false) {
    return 'Le même dock dans une fenêtre au-dessus du jeu. Linux ne permet pas de la cacher aux captures.';
  }
  return 'Le même dock dans une fenêtre au-dessus du jeu.';
}
