// The rules of the ZEZA Fest page, without the DOM: the countdown, the templates, an overlay's
// links, the numbers and prizes a settings field sends, and the Fest gifts as the page lists them.
import { LEAGUES_END_MS } from '../../components/fest-calendar.js';
import { GIFT_TABS, giftPrice } from '../../components/gift-rules.js';
import { linkBase } from '../../runtime/overlay-state.js';

export const FEST_GIFT_IDS = GIFT_TABS.find((t) => t.key === 'fest').ids;

export const TEMPLATES = [
  {
    kind: 'rang',
    label: 'Rang du Fest',
    description: 'Ta place dans le ZEZA Fest et tes points (estimés tant que TikTok ne donne pas le rang)',
    demo: '0000000a',
  },
  {
    kind: 'records',
    label: 'Records du Fest',
    description: 'Le meilleur donateur de chaque cadeau du ZEZA Fest',
    demo: '0000000b',
  },
  {
    kind: 'guide',
    label: 'Guide des cadeaux du Fest',
    description: 'Les cadeaux qui comptent pendant le ZEZA Fest, avec leur prix',
    demo: '0000000c',
  },
  {
    kind: 'pop',
    label: 'POP FEST',
    description: 'Une boule chargée par les cadeaux du Fest : quand elle éclate, un spectateur gagne ton lot',
    demo: '0000000d',
  },
];

export function kindLabel(kind) {
  return TEMPLATES.find((t) => t.kind === kind)?.label ?? 'Overlay du Fest';
}

const two = (n) => String(n).padStart(2, '0');

// "Terminé" once the leagues are over; else HH:MM:SS, with "N j " first when a whole day remains.
export function countdownText(now, end = LEAGUES_END_MS) {
  if (!(end - now > 0)) return 'Terminé';
  const left = Math.floor((end - now) / 1000);
  const days = Math.floor(left / 86400);
  const rest = left % 86400;
  const clock = `${two(Math.floor(rest / 3600))}:${two(Math.floor((rest % 3600) / 60))}:${two(rest % 60)}`;
  return days > 0 ? `${days} j ${clock}` : clock;
}

// The header's words around the countdown: while the leagues run, "Ligues" and "fin dans"
// before it; once over, "Ligues terminées" alone.
export function leaguesLabel(now, end = LEAGUES_END_MS) {
  return end - now > 0 ? { label: 'Ligues', end: 'fin dans ' } : { label: 'Ligues terminées', end: null };
}

const GROUPING = new Intl.NumberFormat('fr-FR', { maximumFractionDigits: 0 });

// A point figure rounded, with French digit grouping; 0 for anything that is no number.
export function points(value) {
  const n = Number(value);
  return GROUPING.format(Number.isFinite(n) ? Math.round(n) : 0);
}

// An overlay page's link and preview address from the overlay server's status; none without one.
export function festLinks(status, key) {
  if (!status || status.error || !status.base_url) return { link: '', preview: '' };
  const page = `livefest-${key}`;
  const base = linkBase(status);
  return {
    link: base ? `${base}/o/w/${page}` : '',
    preview: `${String(status.base_url).replace(/\/+$/, '')}/o/w/${page}?apercu=1`,
  };
}

// The value a number field sends: a finite number within its bounds, rounded; else null.
export function boundedNumber(text, min, max) {
  if (String(text).trim() === '') return null;
  const n = Number(text);
  if (!Number.isFinite(n) || n < min || n > max) return null;
  return Math.round(n);
}

// The prizes of the text area: each line trimmed and cut to 60 characters, empty ones dropped,
// the first 12.
export function prizeLines(text) {
  return String(text ?? '')
    .split(/\r?\n/)
    .map((line) => Array.from(line.trim()).slice(0, 60).join(''))
    .filter((line) => line !== '')
    .slice(0, 12);
}

const collator = new Intl.Collator('fr');

// The Fest gifts of the gift list, by price then name.
export function festGifts(list) {
  const ids = new Set(FEST_GIFT_IDS);
  return (Array.isArray(list) ? list : [])
    .filter((g) => g && ids.has(Number(g.id)))
    .sort((a, b) => giftPrice(a) - giftPrice(b) || collator.compare(String(a.name ?? ''), String(b.name ?? '')));
}

// Whether two snapshots list the same overlays (compared as JSON).
export function sameOverlays(a, b) {
  return JSON.stringify(a?.overlays ?? []) === JSON.stringify(b?.overlays ?? []);
}

// The preview's scale: the smaller ratio of the box to the 640 × 400 page, 0.4 when that is 0.
export function previewScale(width, height) {
  const scale = Math.min(width / 640, height / 400);
  return scale > 0 && Number.isFinite(scale) ? scale : 0.4;
}
