// The creations page's rules, without the page: projects (a main creation and its WIN page) and
// tiles of projects rebuilt from the store's list, the cards' texts, the links of a page and the
// blur warning of a view report.
import { blurText } from '../../frame/blur.js';
import { cardPicture } from '../../components/games/rules.js';
import { linkBase } from '../../runtime/overlay-state.js';

export const MAX_PAGES = 20;
export const NO_GAME = '__sans__';
export const FILTER_KEY = 'trovalen.creations.gameFilter';

const collator = new Intl.Collator('fr');

// The projects of `list` in list order: each creation without `win_of` is a main creation with
// the first creation whose `win_of` names it; a WIN page whose main creation is not in the list
// stands as a project of its own.
export function buildProjects(list) {
  const items = Array.isArray(list) ? list.filter((c) => c && typeof c.key === 'string') : [];
  const mains = new Set(items.filter((c) => !c.win_of).map((c) => c.key));
  const wins = new Map();
  for (const c of items) if (c.win_of && mains.has(c.win_of) && !wins.has(c.win_of)) wins.set(c.win_of, c);
  const out = [];
  for (const c of items) {
    if (!c.win_of) out.push({ main: c, win: wins.get(c.key) || null });
    else if (!mains.has(c.win_of)) out.push({ main: c, win: null });
    // a WIN page of a main creation, or a second one (kept out of the list view)
  }
  return out;
}

// The tiles of `list`: each an ordered list of projects. A project joins the tile headed by the
// main creation its `tile_of` names when that one heads a tile (no `tile_of`, not a WIN page);
// the head first, the others in list order.
export function buildTiles(list) {
  const projects = buildProjects(list);
  const heads = new Map();
  for (const p of projects) if (!p.main.tile_of && !p.main.win_of) heads.set(p.main.key, p);
  const tiles = [];
  const byHead = new Map();
  for (const p of projects) {
    const joins = p.main.tile_of && !p.main.win_of && heads.has(p.main.tile_of) && p.main.tile_of !== p.main.key;
    if (joins) continue;
    const tile = { key: p.main.key, pages: [p] };
    tiles.push(tile);
    byHead.set(p.main.key, tile);
  }
  for (const p of projects) {
    const joins = p.main.tile_of && !p.main.win_of && heads.has(p.main.tile_of) && p.main.tile_of !== p.main.key;
    if (joins) byHead.get(p.main.tile_of).pages.push(p);
  }
  for (const t of tiles) t.game = t.pages[0].main.game || '';
  return tiles;
}

// The index of the page a tile shows: the remembered key (main or WIN key), else the first.
export function shownIndex(tile, remembered) {
  const at = tile.pages.findIndex((p) => p.main.key === remembered || (p.win && p.win.key === remembered));
  return at < 0 ? 0 : at;
}

export function countText(n, capital = true) {
  if (!n) return capital ? 'Aucun élément' : 'aucun élément';
  return n === 1 ? '1 élément' : `${n} éléments`;
}

export const formatLabel = (format) => (format === 'portrait' ? 'Portrait 1080×1920' : 'Paysage 1920×1080');

const elementCount = (c) => (Array.isArray(c.elements) ? c.elements.length : 0);

// The card's subtitle of a project.
export function subtitle(project) {
  const n = elementCount(project.main);
  const head = project.win ? `2 pages · ${countText(n, false)} sur Principal` : countText(n);
  return `${head} · ${formatLabel(project.main.format)}`;
}

// The age of the last change of a project at `nowMs`.
export function ageText(project, nowMs) {
  const at = Math.max(Number(project.main.updated_ms) || 0, project.win ? Number(project.win.updated_ms) || 0 : 0);
  if (!at) return 'Jamais modifiée';
  const s = Math.max(0, Math.floor((nowMs - at) / 1000));
  if (s < 60) return "Modifiée à l'instant";
  if (s < 3600) return `Modifiée il y a ${Math.floor(s / 60)} min`;
  if (s < 86400) return `Modifiée il y a ${Math.floor(s / 3600)} h`;
  return `Modifiée il y a ${Math.floor(s / 86400)} j`;
}

// The delete confirmation's {content} of a creation.
export function contentText(c) {
  const n = elementCount(c);
  return n ? `ses ${countText(n).toLowerCase()}` : 'son contenu';
}

export const SHARE_TEXTS = Object.freeze({
  signale: 'Signalé : masqué en attendant la modération',
  masque: 'Masqué par la modération',
  supprime: 'Retiré par la modération',
});
export const shareText = (entry) => SHARE_TEXTS[entry && entry.status] || 'Partagé';
export const shareStatus = (entry) => (entry && SHARE_TEXTS[entry.status] ? entry.status : 'ok');

const trimSlash = (s) => String(s || '').replace(/\/+$/, '');
const usable = (status) => status && typeof status === 'object' && !status.error && status.base_url;

// The links of the creation `key` from the server status: the link for the broadcasting
// software, the live preview and the still preview (all empty without a usable status).
export function creationLinks(status, key) {
  return pageLinks(status, `creation-${key}`);
}

// The same links for the overlay server's page `id`.
export function pageLinks(status, id) {
  if (!usable(status)) return { link: '', live: '', still: '' };
  const base = trimSlash(status.base_url);
  const live = `${base}/o/w/${id}?apercu=1`;
  const links = linkBase(status);
  return { link: links ? `${links}/o/w/${id}` : '', live, still: `${live}&fige=1` };
}

// The blur warning of one view report at `nowS` (Unix seconds), or null.
export const blurWarning = (report, nowS) => (report && typeof report === 'object' ? blurText(report, nowS) : null);

// The first warning of a project's pages ("creation-{main}", then "creation-{WIN}").
export function projectWarning(project, reports, nowS) {
  for (const c of [project.main, project.win]) {
    if (!c) continue;
    const w = blurWarning(reports.get(`creation-${c.key}`), nowS);
    if (w) return w;
  }
  return null;
}

// The game list from the catalogues: one entry per game with its label and, when its catalogue
// gives one as an inline WebP picture, its card picture (`art`); plus "Timer" when no catalogue
// has it (unless `timer` is false), sorted by label.
export function gameList(catalogs, timer = true) {
  const out = [];
  const seen = new Set();
  for (const c of Array.isArray(catalogs) ? catalogs : []) {
    if (!c || typeof c.game !== 'string' || !c.game || seen.has(c.game)) continue;
    seen.add(c.game);
    const entry = { game: c.game, label: typeof c.label === 'string' && c.label ? c.label : c.game };
    const art = cardPicture(c);
    if (art) entry.art = art;
    out.push(entry);
  }
  if (timer && !seen.has('timer')) out.push({ game: 'timer', label: 'Timer' });
  return out.sort((a, b) => collator.compare(a.label, b.label));
}

export const gameLabel = (games, id) => (games.find((g) => g.game === id) || {}).label || id;

// The filter's options: all games, the distinct games of the tiles by label, then no game.
export function filterOptions(tiles, games) {
  const ids = [...new Set(tiles.map((t) => t.game).filter(Boolean))];
  const found = ids.map((id) => [id, gameLabel(games, id)]).sort((a, b) => collator.compare(a[1], b[1]));
  return [['', 'Tous les jeux'], ...found, [NO_GAME, 'Sans jeu']];
}

// The filter in force: a stored value that is no option counts as all games.
export function effectiveFilter(stored, options) {
  return options.some(([v]) => v === stored) ? stored : '';
}

export function tilePasses(tile, filter) {
  if (!filter) return true;
  if (filter === NO_GAME) return !tile.game;
  return tile.game === filter;
}

export const emptyFilterHint = (filter) =>
  filter === NO_GAME ? 'Toutes tes créations sont rangées dans un jeu.' : 'Aucune création pour ce jeu.';

// The delete-tile confirmation's text.
export function tileDeleteText(tile) {
  const t = tile.pages.length;
  const w = tile.pages.filter((p) => p.win).length;
  const wins = !w ? '' : ` (avec ${w === 1 ? 'sa page WIN' : `leurs ${w} pages WIN`})`;
  return `La tuile « ${tile.pages[0].main.name} » et ses ${t} pages${wins} seront supprimées de ce PC. Ses ${t + w} liens ne montreront plus rien.`;
}

// The page a tile shows once page `index` of `count` pages is deleted: the next one (which takes
// its place) for the first page, else the one before.
export const indexAfterDelete = (index) => (index === 0 ? 0 : index - 1);

// The main creation and the WIN page of the project holding `key` in `list`.
export function projectOf(list, key) {
  const all = Array.isArray(list) ? list.filter((c) => c && typeof c.key === 'string') : [];
  const found = all.find((c) => c.key === key);
  if (!found) return null;
  const main = found.win_of ? all.find((c) => c.key === found.win_of) || found : found;
  const win = main === found && found.win_of ? null : all.find((c) => c.win_of === main.key) || null;
  return { main, win, start: found === win ? 'win' : 'principal' };
}
