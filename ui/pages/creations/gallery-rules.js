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

// ----- adding library images -------------------------------------------------------------------

export const LIBRARY_NAME_MAX = 60;
export const LIBRARY_WEBP_QUALITIES = Object.freeze([1, 0.97, 0.94, 0.92, 0.9, 0.88, 0.86]);
// The game a new library image starts on when the library shows every game.
export const LIBRARY_PREFERRED_GAME = 'minecraft';

const s = (n) => (n >= 2 ? 's' : '');

// An image's default name: its file name without folders and without a picture extension,
// underscores as spaces, spaces collapsed, at most 60 characters.
export function libraryDefaultName(path) {
  const base = String(path ?? '')
    .split(/[\\/]/)
    .pop();
  return base
    .replace(/\.(png|jpe?g|webp|gif)$/i, '')
    .replace(/_/g, ' ')
    .replace(/\s+/g, ' ')
    .trim()
    .slice(0, LIBRARY_NAME_MAX);
}

// A size in bytes as "12 Ko" (at least 1) or "1,4 Mo".
export function sizeText(bytes) {
  const n = Math.max(0, Number(bytes) || 0);
  if (n < 1000000) return `${Math.max(1, Math.round(n / 1000))} Ko`;
  return `${(n / 1000000).toFixed(1).replace('.', ',')} Mo`;
}

// The longer sides tried for a picture of w × h: its own (at most 2048), then 87.5 % and 75 %.
export function librarySides(w, h) {
  const n = Math.min(Math.max(Math.round(w) || 0, Math.round(h) || 0), LIBRARY_SIDE_MAX);
  return [n, Math.round(n * 0.875), Math.round(n * 0.75)];
}

// The Base64 text of a data address made URL-safe: "-" and "_" for "+" and "/", no padding.
export function urlSafeBase64(dataUrl) {
  const text = String(dataUrl ?? '');
  return text
    .slice(text.indexOf(',') + 1)
    .replace(/\+/g, '-')
    .replace(/\//g, '_')
    .replace(/=+$/, '');
}

// The game an added image starts on: the library's current filter, else the preferred game when
// listed, else the first game.
export function startGame(games, current) {
  const ids = (games || []).map((g) => g.game);
  if (current && ids.includes(current)) return current;
  if (ids.includes(LIBRARY_PREFERRED_GAME)) return LIBRARY_PREFERRED_GAME;
  return ids[0] || '';
}

// The batch dialog's line once its images are prepared.
export function batchReadyText(ready, failed, chosen) {
  let text = `${ready} ${ready >= 2 ? 'images prêtes' : 'image prête'} à ajouter.`;
  if (failed > 0)
    text += ` ${failed} ${failed >= 2 ? "images n'ont pas pu être préparées" : "image n'a pas pu être préparée"}.`;
  if (chosen > LIBRARY_BATCH_MAX) text += ` Seules les ${LIBRARY_BATCH_MAX} premières images choisies sont prises.`;
  return text;
}

// The batch dialog's lines after some sends failed: {progress, error}.
export function batchSentTexts(added, failed) {
  return {
    progress: `${added} ${added >= 2 ? 'images ajoutées' : 'image ajoutée'}.`,
    error: `${failed} ${
      failed >= 2 ? "images n'ont pas pu être ajoutées" : "image n'a pas pu être ajoutée"
    } : corrige son nom et clique à nouveau sur « Tout ajouter ».`,
  };
}

// The toast once images were added.
export const addedToast = (n) => `${n} ${n >= 2 ? 'images ajoutées' : 'image ajoutée'} à la bibliothèque`;

// The confirmation of deleting the selection: [title, text].
export function deleteSelectionTexts(n) {
  return [
    `Supprimer ${n} image${s(n)}`,
    `${n >= 2 ? `Ces ${n} images seront retirées` : 'Cette image sera retirée'} de la bibliothèque ; les overlays qui les utilisent ne les afficheront plus.`,
  ];
}

export const deletedToast = (n) => `${n} image${s(n)} supprimée${s(n)}`;
