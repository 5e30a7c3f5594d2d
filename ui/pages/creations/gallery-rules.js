// The shared overlays' gallery and the image library's rules, without the page: the links of a
// shared page, a scene code as shown, the games line of a card and its age, the library's game
// choices.
import { ageText, pageLinks } from './creations-rules.js';
import LIMITS from './share-limits.json' with { type: 'json' };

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

// The share limits: one table that the back end is built from too (share-limits.json).
export const TITLE_MIN = LIMITS.title_min;
export const TITLE_MAX = LIMITS.title_max;
export const GAMES_MAX = LIMITS.games_max;
export const AUTHOR_MAX = LIMITS.author_max;
export const REPORT_REASON_MAX = LIMITS.report_reason_max;
export const SHARE_PICTURE_MAX = LIMITS.share_picture_bytes;
export const SHARE_SIDE_MAX = LIMITS.share_picture_side;
export const LIBRARY_PICTURE_MAX = LIMITS.library_picture_bytes;
export const LIBRARY_SIDE_MAX = LIMITS.library_picture_side;
export const LIBRARY_BATCH_MAX = LIMITS.library_batch_max;

// Characters as both sides count them: code points, so that an emoji counts once.
const chars = (text) => [...String(text ?? '')];

// The chosen games once each; "tous" alone when it is among them.
export function normaliseGames(values) {
  const out = [...new Set((Array.isArray(values) ? values : []).filter((v) => typeof v === 'string' && v))];
  return out.includes('tous') ? ['tous'] : out;
}

// What is wrong with a share's title and games, or '' when they can be sent.
export function shareCheck(title, games) {
  const length = chars(String(title ?? '').trim()).length;
  if (length < TITLE_MIN || length > TITLE_MAX)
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

// What is wrong with the author's handle as it is sent, or ''.
export const authorCheck = (sent) =>
  chars(sent).length > AUTHOR_MAX ? `Ton @TikTok : ${AUTHOR_MAX} caractères au plus.` : '';

// The part of a report's reason that is sent.
export const reportReasonSent = (text) => chars(text).slice(0, REPORT_REASON_MAX).join('');

// Whether a picture of `bytes` bytes and of width × height (null: a size not known, judged by
// its bytes alone) is over the limits of the pictures sent with a share.
export const overShareLimits = (bytes, width, height) =>
  bytes > SHARE_PICTURE_MAX || (width != null && height != null && Math.max(width, height) > SHARE_SIDE_MAX);

// What is wrong with a picture prepared for the library, or ''.
export function libraryPictureCheck(bytes, width, height) {
  if (bytes > LIBRARY_PICTURE_MAX) {
    const mb = `${Math.floor(LIBRARY_PICTURE_MAX / 1e6)},${Math.floor(LIBRARY_PICTURE_MAX / 1e5) % 10}`;
    return `Image trop lourde même en haute qualité (${mb} Mo au plus) : réduis-la ou exporte-la en WebP.`;
  }
  if (width != null && height != null && Math.max(width, height) > LIBRARY_SIDE_MAX)
    return `Image trop grande pour la bibliothèque (${LIBRARY_SIDE_MAX} px par côté au plus).`;
  return '';
}

// The longer side to try after `side` when an encoding is still too big: 80 %, rounded.
export const smallerSide = (side) => Math.round(side * 0.8);

// A moderator edit's date (Unix milliseconds) in the French short date and time form.
export function moderationDate(ms) {
  const d = new Date(Number(ms) || 0);
  return new Intl.DateTimeFormat('fr-FR', { dateStyle: 'short', timeStyle: 'short' }).format(d);
}
