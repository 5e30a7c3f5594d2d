// What the scenes list decides without a page: scene names, which scenes pass the search and the
// game filter, the sort cycle and order, dates, moves of the streamer's order, the games a new
// scene can use and the deletion question.
import { fold } from '../../runtime/fold.js';
import { gameLabel } from '../../runtime/stores.js';
import { isPersonalId } from '../../components/games/rules.js';
import { codePoints } from '../../components/custom-games/rules.js';

export const MAX_SCENE_NAME = 60;
export const SCENE_NAME_RANGE = 'Le nom de la scène doit contenir de 1 à 60 caractères.';
export const OTHER_GAME = '__other_game__';

// Catalogue games that cannot carry a scene (the catalogues that bring the others name them here).
const NO_SCENE = new Set(['overlay']);

// Unicode White_Space, the set the back end trims names with (JavaScript's trim also takes the
// byte-order mark, which is not white space there, and leaves the next-line character U+0085).
const WHITE = '\\u0009-\\u000d\\u0020\\u0085\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000';
const EDGES = new RegExp(`^[${WHITE}]+|[${WHITE}]+$`, 'g');

export function trimName(text) {
  return String(text ?? '').replace(EDGES, '');
}

// A scene name as typed: {name} trimmed, or {error}. Code points are counted, so an emoji is one
// character, and a field limit would not do (it counts UTF-16 units).
export function checkSceneName(text) {
  const name = trimName(text);
  const n = codePoints(name);
  return n >= 1 && n <= MAX_SCENE_NAME ? { name } : { error: SCENE_NAME_RANGE };
}

// The personal game's name of the new-scene dialog: {name} or {error}.
export function checkGameName(text) {
  const name = trimName(text);
  if (!name) return { error: 'Indiquez le nom du jeu.' };
  if (codePoints(name) > MAX_SCENE_NAME) return { error: `Nom du jeu trop long (${MAX_SCENE_NAME} caractères max).` };
  return { name };
}

export function defaultSceneName(count) {
  return `Scène ${count + 1}`;
}

// The scenes of a file, whatever its shape: records with a text id.
export function scenesOf(file) {
  const list = file && Array.isArray(file.presets) ? file.presets : [];
  return list.filter((p) => p && typeof p === 'object' && typeof p.id === 'string');
}

// The list is in the streamer's own order: no search, no sort, no game filter.
export function ownOrder({ query, sort, game }) {
  return !String(query ?? '').trim() && !sort && !game;
}

// The scenes that pass the game filter and the search (on the name or the game's label).
export function filterScenes(scenes, { query, game }, labelOf = (id) => gameLabel(id)) {
  const q = fold(String(query ?? '').trim());
  return scenes.filter((s) => {
    if (game && s.game !== game) return false;
    if (!q) return true;
    return fold(s.name).includes(q) || fold(labelOf(s.game)).includes(q);
  });
}

const collator = new Intl.Collator('fr', { sensitivity: 'base', numeric: true });

function created(s) {
  const ms = Number(s.created_at_ms);
  return Number.isFinite(ms) ? ms : 0;
}

// A sorted copy: sort is null or {key: "name" | "date", dir: "asc" | "desc"}.
export function sortScenes(scenes, sort) {
  if (!sort) return scenes.slice();
  const sign = sort.dir === 'desc' ? -1 : 1;
  const compare =
    sort.key === 'date'
      ? (a, b) => created(a) - created(b)
      : (a, b) => collator.compare(String(a.name ?? ''), String(b.name ?? ''));
  return scenes.slice().sort((a, b) => sign * compare(a, b));
}

// A click on the sort button of `key`: its column cycles none, ascending, descending, none; the
// other column starts at ascending.
export function nextSort(sort, key) {
  if (!sort || sort.key !== key) return { key, dir: 'asc' };
  return sort.dir === 'asc' ? { key, dir: 'desc' } : null;
}

// The look of a column's sort button: {title, icon, aria}.
export function sortLook(sort, key) {
  const dir = sort && sort.key === key ? sort.dir : null;
  if (dir === 'asc')
    return { title: 'Tri croissant (cliquer : décroissant)', icon: 'fa-arrow-up-short-wide', aria: 'ascending' };
  if (dir === 'desc')
    return {
      title: 'Tri décroissant (cliquer : ordre personnalisé)',
      icon: 'fa-arrow-down-wide-short',
      aria: 'descending',
    };
  return { title: 'Trier', icon: 'fa-sort', aria: 'none' };
}

const dayFormat = new Intl.DateTimeFormat('fr-FR', { day: '2-digit', month: 'short', year: 'numeric' });

// "05 janv. 2026", or "—" without a positive time.
export function createdText(ms) {
  const n = Number(ms);
  return typeof ms === 'number' && Number.isFinite(n) && n > 0 ? dayFormat.format(new Date(n)) : '—';
}

// The ids after moving `id` one place (delta -1 or +1), or null at either end.
export function moveId(ids, id, delta) {
  const at = ids.indexOf(id);
  const to = at + delta;
  if (at < 0 || to < 0 || to >= ids.length) return null;
  const out = ids.slice();
  out.splice(at, 1);
  out.splice(to, 0, id);
  return out;
}

// `ids` holds exactly the ids of `scenes`, once each.
export function sameIds(ids, scenes) {
  if (ids.length !== scenes.length) return false;
  const have = new Set(scenes.map((s) => s.id));
  return new Set(ids).size === ids.length && ids.every((id) => have.has(id));
}

// The games a new scene can use, in option groups: [{label, games: [{id, label}]}], only the
// groups that have games.
export function sceneGameGroups(list) {
  const groups = [
    { label: 'Jeux moddés', games: [] },
    { label: 'Minecraft', games: [] },
    { label: 'Jeux personnalisés', games: [] },
  ];
  for (const e of Array.isArray(list) ? list : []) {
    if (!e || typeof e.game !== 'string' || !e.game || NO_SCENE.has(e.game)) continue;
    const at = e.game === 'minecraft' ? 1 : isPersonalId(e.game) ? 2 : 0;
    groups[at].games.push({ id: e.game, label: gameLabel(e.game, list) });
  }
  return groups.filter((g) => g.games.length);
}

// The dialog's first choice: the filtered game when listed, else the first game, else "other".
export function initialGame(groups, filter) {
  const all = groups.flatMap((g) => g.games);
  if (filter && all.some((g) => g.id === filter)) return filter;
  return all.length ? all[0].id : OTHER_GAME;
}

// The lines of the deletion question.
export function deleteQuestion(scene, active) {
  const n = Array.isArray(scene.rules) ? scene.rules.length : 0;
  const what = n ? `ses ${n} déclencheur${n > 1 ? 's' : ''}` : 'son contenu';
  const lines = [`Supprimer « ${scene.name} » et ${what} ?`];
  if (active) lines.push("C'est la scène active : plus aucune scène ne sera active.");
  return lines;
}
