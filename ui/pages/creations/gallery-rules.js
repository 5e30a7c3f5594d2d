// The shared overlays' gallery and the image library's rules, without the page: the links of a
// shared page, a scene code as shown, the games line of a card and its age, the library's game
// choices.
import { ageText, pageLinks } from './creations-rules.js';

const CODE_LETTERS = /^[23456789ABCDEFGHJKMNPQRSTUVWXYZ]{8}$/;

// The links of the shared overlay `id` ("partage-{id}") from the overlay server's status.
export const sharePageLinks = (status, id) => pageLinks(status, `partage-${id}`);

// A share code as "XXXX-XXXX" (spaces and dashes dropped, upper-cased); anything else as empty.
export function shareCodeShown(code) {
  const text = String(code ?? '')
    .replace(/[\s-]/g, '')
    .toUpperCase();
  return CODE_LETTERS.test(text) ? `${text.slice(0, 4)}-${text.slice(4)}` : '';
}

// The games line of a shared overlay: "Tous les jeux" for none or "tous", else the labels
// (`known`: the games {game, label}).
export function shareGamesText(games, known) {
  const list = Array.isArray(games) ? games.filter((g) => typeof g === 'string') : [];
  if (!list.length || list.includes('tous')) return 'Tous les jeux';
  const labels = new Map((known || []).map((g) => [g.game, g.label]));
  return list.map((g) => (g === 'evenements-tiktok' ? 'Événements TikTok' : labels.get(g) || g)).join(', ');
}

// How long ago the shared overlay changed, in the creations' own words.
export const shareAge = (updated, nowMs) => ageText({ main: { updated_ms: Number(updated) || 0 } }, nowMs);

const collator = new Intl.Collator('fr');

// The library's game choices: "Tous les jeux", then the games of the last answer ({game, n}),
// each with its label and its count, by label. [[value, text]]
export function libraryGameOptions(counts, known) {
  const labels = new Map((known || []).map((g) => [g.game, g.label]));
  const found = (Array.isArray(counts) ? counts : [])
    .filter((c) => c && typeof c.game === 'string' && c.game)
    .map((c) => [c.game, labels.get(c.game) || c.game, Number(c.n) || 0])
    .sort((a, b) => collator.compare(a[1], b[1]));
  return [['', 'Tous les jeux'], ...found.map(([game, label, n]) => [game, `${label} (${n})`])];
}
