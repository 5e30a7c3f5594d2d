// The Gift animations page's pure rules: the settings fields' ranges, the texts of the cache,
// the queue, the download progress and the last rendering report, the gift list's filter and the
// page's overlay link. No DOM here: the page draws what these return.
import { fold } from '../../runtime/fold.js';
import { linkBase } from '../../runtime/overlay-state.js';

export const DEFAULT_FX_SETTINGS = Object.freeze({
  enabled: true,
  min_coins: 0,
  sound: true,
  volume: 80,
  queue_limit: 0,
  caption: false,
  silent_sound: null,
  silent_volume: 80,
  screen: null,
  predownload: false,
});

// The settings' number fields: range and the value a non-number gives.
export const FIELDS = Object.freeze({
  volume: { lo: 0, hi: 100, fallback: 80 },
  silent_volume: { lo: 0, hi: 100, fallback: 80 },
  min_coins: { lo: 0, hi: 1000000, fallback: 0 },
  queue_limit: { lo: 1, hi: 500, fallback: 50 },
});

// A typed number truncated and clamped into its field's range; a non-number gives the field's
// default.
export function fieldValue(field, value) {
  const { lo, hi, fallback } = FIELDS[field];
  const text = typeof value === 'string' ? value.trim() : value;
  const n = text === '' || text === null || text === undefined ? NaN : Number(text);
  if (!Number.isFinite(n)) return fallback;
  return Math.min(hi, Math.max(lo, Math.trunc(n)));
}

const frDecimal = new Intl.NumberFormat('fr-FR', { maximumFractionDigits: 1 });
const frWhole = new Intl.NumberFormat('fr-FR', { maximumFractionDigits: 0 });

// Digits grouped by thousands with no-break spaces.
function grouped(n) {
  return frWhole.format(n).replace(/[\u202f\u00a0 ]/g, '\u00a0');
}

const MIB = 1048576;

// A cache size: mebibytes, one decimal below 10 MiB, none from there, then " Mo".
export function sizeText(bytes) {
  const b = Math.max(0, Number(bytes) || 0);
  const mb = b / MIB;
  const text = b < 10 * MIB ? frDecimal.format(mb) : frWhole.format(mb);
  return `${text.replace(/[\u202f ]/g, '\u00a0')} Mo`;
}

const plural = (n, word) => `${word}${n > 1 ? 's' : ''}`;
const count = (n) => Math.max(0, Math.trunc(Number(n) || 0));

// The cache line: how many animations and their size, or that there is none.
export function cacheText(info) {
  const n = count(info && info.count);
  if (!n) return "Aucune animation sur ton PC pour l'instant";
  return `${n} ${plural(n, 'animation')} sur ton PC (${sizeText(info.bytes)})`;
}

// The question asked before clearing: `info` is the cache just read, null when it could not be.
export function clearCacheQuestion(info, predownload) {
  const n = info ? count(info.count) : 0;
  const what = info ? `${n} ${plural(n, 'animation')} (${sizeText(info.bytes)})` : 'les animations';
  const after = predownload
    ? ' Elles se téléchargeront à nouveau en arrière-plan.'
    : " Chacune se téléchargera à nouveau la première fois qu'elle servira.";
  return `Supprimer ${what} de ton PC ?${after}`;
}

// The toast after clearing, from the answer's count and freed bytes.
export function clearedText(answer) {
  const n = count(answer && answer.count);
  return `${n} ${plural(n, 'animation')} ${plural(n, 'supprimée')} (${sizeText(answer && answer.bytes)} libérés).`;
}

// The queue line and whether it is busy.
export function queueView(status) {
  const pending = count(status && status.pending);
  const dropped = count(status && status.dropped);
  let text = `File d'attente : ${pending} en attente`;
  if (dropped > 0) text += ` · ${dropped} ignorée(s) (file pleine)`;
  return { text, busy: pending > 0, pending };
}

const megabytes = (bytes) => grouped(Math.round(count(bytes) / 1000000));

// The download progress: its text (empty: the card hides), the bar's percentage, whether it is
// complete, and the failure line (empty without failures).
export function progressView(progress) {
  const p = progress && typeof progress === 'object' ? progress : {};
  const total = count(p.total);
  const done = Math.min(count(p.done), total);
  const failed = count(p.failed);
  if (total === 0) {
    return { text: p.running ? 'Recherche des animations TikTok…' : '', percent: 0, complete: false, failure: '' };
  }
  if (done === total) {
    return { text: `Toutes les animations sont prêtes (${total}) ✓`, percent: 100, complete: true, failure: '' };
  }
  const about = p.estimated ? '≈\u00a0' : '';
  const text = `Téléchargement des animations : ${done} / ${total} (${megabytes(p.done_bytes)} / ${about}${megabytes(p.total_bytes)} Mo)`;
  let failure = '';
  if (failed === 1) failure = "1 animation n'a pas pu être téléchargée.";
  else if (failed > 1) failure = `${failed} animations n'ont pas pu être téléchargées.`;
  return { text, percent: Math.floor((done / total) * 100), complete: false, failure };
}

const RENDERERS = {
  webgl: 'WebGL (carte graphique)',
  'webgl-sw': 'WebGL sans carte graphique (lent)',
  '2d': 'Canvas 2D (lent)',
};

export const SLOW_HINT =
  "Animation saccadée : active l'accélération matérielle (GPU) dans les réglages de TikTok ZEZA Studio / OBS, puis relance-le.";

// The program that rendered, from its user agent.
export function hostOf(ua) {
  const text = String(ua ?? '').toLowerCase();
  if (text.includes('tiktok') || /zeza ?studio/.test(text)) return 'TikTok ZEZA Studio';
  if (text.includes('obs')) return 'OBS';
  return 'la source';
}

// How long ago `atMs` was, in whole minutes rounded.
export function ageText(atMs, nowMs) {
  const minutes = Math.round((Number(nowMs) - Number(atMs)) / 60000);
  if (!(minutes >= 1)) return "à l'instant";
  if (minutes < 60) return `il y a ${minutes} min`;
  return `il y a ${Math.round(minutes / 60)} h`;
}

// The rendering line of the last report: null unless its renderer is one of the three; `slow`
// when the renderer is not the graphics card's or the rate is below 20 frames per second.
export function renderView(report, nowMs) {
  if (!report || typeof report !== 'object' || !Object.prototype.hasOwnProperty.call(RENDERERS, report.renderer))
    return null;
  const fps = Math.max(0, Number(report.fps) || 0);
  const dropped = count(report.dropped);
  let text = `Dernier rendu dans ${hostOf(report.ua)} : ${RENDERERS[report.renderer]} · ${frWhole.format(fps)} i/s`;
  if (dropped > 0) text += ` · ${dropped} image(s) perdue(s)`;
  text += ` (${ageText(report.at_ms, nowMs)})`;
  const slow = report.renderer !== 'webgl' || fps < 20;
  return { text: slow ? `${text} ${SLOW_HINT}` : text, slow };
}

// The gifts the grid shows: the filter ("tous" or "actives") and the folded search over the
// name and the id.
export function shownGifts(gifts, search, filter) {
  const wanted = fold(String(search ?? '').trim());
  return (Array.isArray(gifts) ? gifts : []).filter(
    (g) =>
      g && (filter !== 'actives' || g.enabled) && (!wanted || fold(`${g.name ?? ''} ${g.id ?? ''}`).includes(wanted)),
  );
}

// A gift's shown name.
export function giftTitle(gift) {
  const name = gift && typeof gift.name === 'string' ? gift.name : '';
  return name || `Cadeau ${gift && gift.id}`;
}

// The page's overlay link: the link base of a usable status followed by the page's path.
export function pageLink(status) {
  const base = linkBase(status);
  return base ? `${base}/o/w/animations-cadeaux` : '';
}

// The address previews load from: the server's own base of a usable status.
export function previewBase(status) {
  if (!status || status.error) return '';
  return String(status.base_url || '').replace(/\/+$/, '');
}

// Whether a `gifts_updated` event reloads the list.
export function reloadsList(event) {
  return !!event && !event.partial && event.reason === 'refresh';
}
