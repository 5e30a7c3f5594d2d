// The IRL display page's rules, kept apart from the page so that they are tested alone.

export const STICKER_MIN_S = 3;
export const STICKER_MAX_S = 120;
export const STICKERS_MAX = 200;

const clamp = (n, lo, hi) => Math.min(hi, Math.max(lo, n));

// "Écran 1 (principal) — 1920 × 1080".
export function monitorLabel(m) {
  const index = Number(m && m.index) || 0;
  const primary = m && m.primary ? ' (principal)' : '';
  return `Écran ${index + 1}${primary} — ${Number(m && m.width) || 0} × ${Number(m && m.height) || 0}`;
}

// The duplicate warning: the IRL screen shown by another page than the display window.
export function showsTwice(status) {
  const pages = Number(status && status.screen_pages) || 0;
  return status && status.open ? pages > 1 : pages >= 1;
}

// Said once the display window's page stopped for good and the window closed.
export const PAGE_STOPPED =
  "L'affichage IRL s'est arrêté : sa page a cessé de fonctionner plusieurs fois de suite. Rallume « Afficher par-dessus le jeu » pour en ouvrir un nouveau.";

// A sticker's stay on its slider: 4 s when absent or 0, else kept within 3–120 s.
export function stickerSeconds(value) {
  const n = Number(value);
  if (!Number.isFinite(n) || n <= 0) return 4;
  return clamp(Math.round(n), STICKER_MIN_S, STICKER_MAX_S);
}

// The sticker count as stored: truncated, 1 to 200, 1 for what is not a number.
export function stickerCount(text) {
  const n = Math.trunc(Number(text));
  if (!Number.isFinite(n) || String(text).trim() === '') return 1;
  return clamp(n, 1, STICKERS_MAX);
}
