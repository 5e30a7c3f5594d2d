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

// ----- sharing a creation --------------------------------------------------------------------------

export const TITLE_MIN = 3;
export const TITLE_MAX = 60;
export const GAMES_MAX = 10;
export const AUTHOR_MAX = 25;
export const SHARE_PICTURE_MAX = 2097152;
export const SHARE_SIDE_MAX = 4096;

// The chosen games once each; "tous" alone when it is among them.
export function normaliseGames(values) {
  const out = [...new Set((Array.isArray(values) ? values : []).filter((v) => typeof v === 'string' && v))];
  return out.includes('tous') ? ['tous'] : out;
}

// What is wrong with a share's title and games, or '' when they can be sent.
export function shareCheck(title, games) {
  const t = String(title ?? '').trim();
  if (t.length < TITLE_MIN || t.length > TITLE_MAX)
    return `Donne un titre à l'overlay (${TITLE_MIN} à ${TITLE_MAX} caractères).`;
  if (!games.length) return 'Choisis pour quels jeux il a été fait (ou « Tous les jeux »).';
  if (games.length > GAMES_MAX) return `${GAMES_MAX} jeux au plus (ou « Tous les jeux »).`;
  return '';
}

// The game picker's count line.
export function gamesCountText(values) {
  const games = normaliseGames(values);
  if (games.includes('tous')) return 'Tous les jeux';
  if (!games.length) return 'Aucun jeu choisi';
  return `${games.length} jeu${games.length >= 2 ? 'x' : ''} choisi${games.length >= 2 ? 's' : ''}`;
}

// A game's label on its card: a leading "PEMBLOR" and a trailing "Zeza" left out.
export function shortGameLabel(label) {
  const text = String(label ?? '');
  const short = text
    .replace(/^pemblor\s+/i, '')
    .replace(/(^|\s+)zeza$/i, '')
    .trim();
  return short || text;
}

// The author as sent: trimmed, without its leading at sign.
export const authorSent = (text) =>
  String(text ?? '')
    .trim()
    .replace(/^@/, '');

// The longer side to try after `side` when an encoding is still too big: 80 %, rounded.
export const smallerSide = (side) => Math.round(side * 0.8);

// A moderator edit's date (Unix milliseconds) in the French short date and time form.
export function moderationDate(ms) {
  const d = new Date(Number(ms) || 0);
  return new Intl.DateTimeFormat('fr-FR', { dateStyle: 'short', timeStyle: 'short' }).format(d);
}
