// The figures, durations and dates of the statistics pages, in French. Every format takes any
// value and gives a text: a value that is not what it expects falls back to a neutral text
// instead of "NaN" or "undefined" on the streamer's screen.

const NNBSP = '\u202f';
const grouped = new Intl.NumberFormat('fr-FR', { maximumFractionDigits: 0 });
const oneDecimal = new Intl.NumberFormat('fr-FR', { maximumFractionDigits: 1 });

function finite(v) {
  return typeof v === 'number' && Number.isFinite(v);
}

function round1(v) {
  return Math.round(v * 10) / 10;
}

// Minus zero would be written "-0".
function noMinusZero(v) {
  return v === 0 ? 0 : v;
}

// 1 235 (rounded, French grouping); "0" for anything that is not a finite number.
export function formatInt(v) {
  if (!finite(v)) return '0';
  return grouped.format(noMinusZero(Math.round(v)));
}

// The integer format, or "—" when there is no figure.
export function formatFigure(v) {
  return finite(v) ? formatInt(v) : '—';
}

function atMostOneDecimal(v) {
  return oneDecimal.format(noMinusZero(round1(v)));
}

// Axis labels: 950, 1,5 k, 12 k, 1 M.
export function formatCompact(v) {
  if (!finite(v)) return '0';
  const abs = Math.abs(v);
  let text;
  if (abs < 1000) {
    text = Number.isInteger(abs) ? formatInt(abs) : atMostOneDecimal(abs);
  } else {
    const thousands = round1(abs / 1000);
    text = thousands < 1000 ? `${atMostOneDecimal(thousands)}${NNBSP}k` : `${atMostOneDecimal(abs / 1e6)}${NNBSP}M`;
  }
  return v < 0 && text !== '0' ? `-${text}` : text;
}

// A rate per hour: one decimal below 10, whole above.
export function formatPerHour(v) {
  if (!finite(v)) return '0';
  if (Math.abs(round1(v)) >= 10) return formatInt(v);
  return atMostOneDecimal(v);
}

// 0m, 45m, 2h, 1h 30m (whole minutes, rounded down).
export function formatDuration(ms) {
  if (!(typeof ms === 'number' && ms > 0)) return '0m';
  const minutes = Number.isFinite(ms) ? Math.floor(ms / 60000) : 0;
  if (minutes < 60) return `${minutes}m`;
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  return rest === 0 ? `${formatInt(hours)}h` : `${formatInt(hours)}h ${rest}m`;
}

// +12%, -3%, 0%; empty when there is no change to show.
export function formatChange(v) {
  if (!finite(v)) return '';
  const r = Math.round(v);
  if (r === 0) return '0%';
  return `${r > 0 ? '+' : '-'}${formatInt(Math.abs(r))}%`;
}

// The direction class of a change: up, down or flat.
export function changeDirection(v) {
  if (!finite(v)) return 'flat';
  const r = Math.round(v);
  return r > 0 ? 'up' : r < 0 ? 'down' : 'flat';
}

// 42 %, 3,5 %; "—" for no share.
export function formatShare(v) {
  if (!finite(v) || v < 0) return '—';
  const r = round1(v);
  return `${r >= 10 ? formatInt(r) : atMostOneDecimal(r)}${NNBSP}%`;
}

const DAY_RE = /^(\d{4})-(\d{2})-(\d{2})$/;

// "2026-11-03" -> "03/11/2026"; any other text unchanged.
export function formatDay(text) {
  const m = DAY_RE.exec(String(text));
  return m ? `${m[3]}/${m[2]}/${m[1]}` : text;
}

// "2026-11-03" -> "03/11"; any other text unchanged.
export function formatShortDay(text) {
  const m = DAY_RE.exec(String(text));
  return m ? `${m[3]}/${m[2]}` : text;
}

function two(n) {
  return String(n).padStart(2, '0');
}

function asDate(v) {
  return v instanceof Date ? v : new Date(v);
}

// The local day of a date or an instant, as YYYY-MM-DD.
export function dayKey(v = new Date()) {
  const d = asDate(v);
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
}

// HH:MM of a Unix-millisecond instant (local time).
export function formatTime(ms) {
  const d = asDate(ms);
  return `${two(d.getHours())}:${two(d.getMinutes())}`;
}

const shortDateFormat = new Intl.DateTimeFormat('fr-FR', { weekday: 'short', day: 'numeric', month: 'short' });
const longDateFormat = new Intl.DateTimeFormat('fr-FR', {
  weekday: 'long',
  day: 'numeric',
  month: 'long',
  year: 'numeric',
});

// "lun. 3 nov."
export function formatShortDate(v) {
  const d = asDate(v);
  return Number.isNaN(d.getTime()) ? '' : shortDateFormat.format(d);
}

// "lundi 3 novembre 2026"
export function formatLongDate(v) {
  const d = asDate(v);
  return Number.isNaN(d.getTime()) ? '' : longDateFormat.format(d);
}
