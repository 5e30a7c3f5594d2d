// What the statistics page decides without the page: the periods and their storage, the range
// and audience texts, the order of the scene table, and the texts of the analytics import.
import { dayKey, formatDay, formatInt } from '../../components/stats/format.js';

export const PERIODS = [
  ['dernier_zeza', 'Dernier live'],
  ['7j', '7 derniers jours'],
  ['30j', '30 derniers jours'],
  ['mois', 'Ce mois-ci'],
  ['3m', '3 derniers mois'],
  ['tout', 'Tout'],
  ['perso', 'Personnalisée'],
];
export const TABS = ['overview', 'lives', 'donors'];
export const PERIOD_KEY = 'trovalen.stats.period';
export const TAB_KEY = 'trovalen.stats.tab';
export const DEFAULT_PERIOD = Object.freeze({ kind: '30j' });

const DAY_RE = /^(\d{4})-(\d{2})-(\d{2})$/;

// Whether a text is a calendar date written YYYY-MM-DD.
export function isDay(text) {
  const m = DAY_RE.exec(typeof text === 'string' ? text : '');
  if (!m) return false;
  const d = new Date(Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3])));
  return d.getUTCFullYear() === Number(m[1]) && d.getUTCMonth() === Number(m[2]) - 1 && d.getUTCDate() === Number(m[3]);
}

// A period as the back end takes it, or null when the value is none.
export function validPeriod(value) {
  if (!value || typeof value !== 'object' || typeof value.kind !== 'string') return null;
  if (!PERIODS.some(([kind]) => kind === value.kind)) return null;
  if (value.kind !== 'perso') return { kind: value.kind };
  if (!isDay(value.du) || !isDay(value.au) || value.du > value.au) return null;
  return { kind: 'perso', du: value.du, au: value.au };
}

// The stored period (its JSON text), else the last 30 days.
export function storedPeriod(text) {
  try {
    return validPeriod(JSON.parse(text)) || { ...DEFAULT_PERIOD };
  } catch {
    return { ...DEFAULT_PERIOD };
  }
}

export function storedTab(text) {
  return TABS.includes(text) ? text : 'overview';
}

// The first values of the two custom dates: the stored ones, else 29 days before today and today.
export function customDates(period, now = new Date()) {
  if (period && period.kind === 'perso') return { du: period.du, au: period.au };
  const start = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 29);
  return { du: dayKey(start), au: dayKey(now) };
}

// Why two custom dates cannot be used, or null.
export function customError(du, au) {
  if (!isDay(du) || !isDay(au)) return 'Choisissez deux dates.';
  if (du > au) return 'La date de début doit précéder la date de fin.';
  return null;
}

// The range line of the header.
export function rangeText(period, range, lives) {
  if (!Array.isArray(range) || range.length !== 2) return '';
  if (period.kind === 'dernier_zeza' && !lives) return '';
  if (range[0] === range[1]) return `Le ${formatDay(range[0])}`;
  return `Du ${formatDay(range[0])} au ${formatDay(range[1])}`;
}

// "1 zeza", "3 lives": the count of lives with its word.
export function livesWord(n) {
  return `${formatInt(n)} ${n > 1 ? 'lives' : 'zeza'}`;
}

const num = (v) => typeof v === 'number' && Number.isFinite(v);

// The audience tiles of a period, in order: views (else seen viewers), average viewers,
// impressions and, with them, the conversion.
export function audienceTiles(k) {
  const tiles = [];
  if (num(k.views)) tiles.push('views');
  else if (num(k.seen_viewers)) tiles.push('seen');
  if (num(k.avg_viewers)) tiles.push('avg_viewers');
  if (num(k.impressions)) {
    tiles.push('impressions');
    if (num(k.conversion)) tiles.push('conversion');
  }
  return tiles;
}

// The note under the audience title.
export function audienceNote(k) {
  const parts = [];
  if (!num(k.views) && !num(k.avg_viewers)) {
    parts.push(
      'Vues TikTok et spectateurs moyens : enregistrés pendant vos lives depuis la dernière mise à jour, ils apparaîtront après votre prochain live.',
    );
  }
  const lives = k.lives || 0;
  const partial = [];
  if (num(k.views) && k.views_lives < lives) partial.push(`vues sur ${livesWord(k.views_lives)}`);
  else if (!num(k.views) && num(k.seen_viewers) && k.seen_viewers_lives < lives) {
    partial.push(`spectateurs vus sur ${livesWord(k.seen_viewers_lives)}`);
  }
  if (num(k.avg_viewers) && k.avg_viewers_lives < lives)
    partial.push(`spectateurs moyens sur ${livesWord(k.avg_viewers_lives)}`);
  if (partial.length)
    parts.push(`Sur ${livesWord(lives)} : ${partial.join(', ')} (les plus anciens n'ont pas ces chiffres).`);
  if (num(k.impressions) && k.impressions_lives > 0) {
    parts.push(
      `Impressions importées pour ${livesWord(k.impressions_lives)} · moyenne ${formatInt(k.impressions / k.impressions_lives)} par live.`,
    );
  }
  return parts.join(' ');
}

const collator = new Intl.Collator('fr', { sensitivity: 'base', numeric: true });

// The scene table's order for a column and a direction ("asc" or "desc"): a missing value first
// ascending (last descending), numbers by value, texts in French order ignoring case and accents;
// equal rows keep their order.
export function sortScenes(rows, key, dir) {
  const sign = dir === 'asc' ? 1 : -1;
  const value = (row) => (key === 'scene_name' ? row.scene_name || null : row[key]);
  return rows
    .map((row, i) => ({ row, i }))
    .sort((a, b) => {
      const x = value(a.row);
      const y = value(b.row);
      const missingX = x === null || x === undefined;
      const missingY = y === null || y === undefined;
      let c = 0;
      if (missingX || missingY) c = missingX === missingY ? 0 : missingX ? -1 : 1;
      else if (typeof x === 'number' && typeof y === 'number') c = x - y;
      else c = collator.compare(String(x), String(y));
      return c * sign || a.i - b.i;
    })
    .map((e) => e.row);
}

// The rank badge's class: r1, r2, r3, then r4 for every rank after.
export function rankClass(rank) {
  return rank >= 1 && rank <= 3 ? `r${rank}` : 'r4';
}

const plural = (n, one, many) => (n > 1 ? many : one);

// The line under the import dialog's columns.
export function backstageSummary(p) {
  const parts = [`${formatInt(p.matched)} ${plural(p.matched, 'zeza associé', 'lives associés')}`];
  if (p.unmatched)
    parts.push(`${formatInt(p.unmatched)} ${plural(p.unmatched, 'ligne sans live', 'lignes sans live')}`);
  if (p.conflicts) {
    parts.push(
      `${formatInt(p.conflicts)} ${plural(p.conflicts, 'valeur différente déjà saisie', 'valeurs différentes déjà saisies')}`,
    );
  }
  return parts.join(' · ');
}

// The question before replacing values already there.
export function conflictQuestion(n) {
  return `${formatInt(n)} live${n > 1 ? 's ont' : ' a'} déjà des impressions ou des vues Backstage différentes. Les remplacer par celles du fichier ?`;
}

// The toast after an import.
export function importedText(r) {
  if (!r.lives && !r.kept) return 'Aucune valeur nouvelle : vos lives étaient déjà à jour.';
  const parts = [];
  if (r.impressions) parts.push(`impressions de ${livesWord(r.impressions)}`);
  if (r.views) parts.push(`vues Backstage de ${livesWord(r.views)}`);
  let text = parts.length ? `Importé : ${parts.join(', ')}.` : 'Rien de nouveau importé.';
  if (r.kept) text += ` ${livesWord(r.kept)} ${r.kept > 1 ? 'gardent' : 'garde'} les valeurs déjà saisies.`;
  return text;
}

// A column's title in the import dialog: its header, or "Colonne n" for an empty one.
export function columnTitle(headers, i) {
  const h = headers[i];
  return typeof h === 'string' && h.trim() ? h : `Colonne ${i + 1}`;
}
