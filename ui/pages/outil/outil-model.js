// What the tool page computes from a live's minute timeline: the minute series, the figures of a
// window of it, the rise of viewers a boost makes, and the boost time the streamer types.
export const MINUTE_MS = 60000;
export const WINDOW_MIN = 30;
export const COUNTS = ['diamonds', 'gifts', 'likes', 'follows', 'shares', 'comments', 'joins'];
const RISE_FACTOR = 1.5;
const RISE_MIN = 10;
const RISE_BASE_MINUTES = 5;
const RISE_BASE_KNOWN = 3;
const WALK_BACK = 1.2;

const num = (v) => typeof v === 'number' && Number.isFinite(v);

// One minute per 60 s from the first entry to the last: each takes the counts of the entry of
// that minute (0 without one) and the last viewer count met so far (null before the first).
export function minuteSeries(timeline) {
  const entries = (Array.isArray(timeline) ? timeline : [])
    .filter((e) => e && num(e.at_ms))
    .sort((a, b) => a.at_ms - b.at_ms);
  if (!entries.length) return [];
  const byMinute = new Map(entries.map((e) => [e.at_ms, e]));
  const series = [];
  let viewers = null;
  const last = entries[entries.length - 1].at_ms;
  for (let at = entries[0].at_ms; at <= last; at += MINUTE_MS) {
    const e = byMinute.get(at);
    if (e && num(e.viewers)) viewers = e.viewers;
    const minute = { at_ms: at, viewers };
    for (const key of COUNTS) minute[key] = e && num(e[key]) ? e[key] : 0;
    series.push(minute);
  }
  return series;
}

// The figures of the minutes in [from, to): their number, the mean and the peak of their known
// viewer counts, the sum of each count; null when no minute falls in it.
export function windowSummary(series, from, to) {
  const inside = series.filter((m) => m.at_ms >= from && m.at_ms < to);
  if (!inside.length) return null;
  const known = inside.map((m) => m.viewers).filter(num);
  const summary = {
    minutes: inside.length,
    avgViewers: known.length ? Math.round(known.reduce((a, b) => a + b, 0) / known.length) : null,
    peakViewers: known.length ? Math.max(...known) : null,
  };
  for (const key of COUNTS) summary[key] = inside.reduce((a, m) => a + m[key], 0);
  return summary;
}

function median(values) {
  const sorted = values.slice().sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

// The instant the viewers rose the most (at least 1.5 times the median of the 5 minutes before,
// and 10 more), walked back while the minutes before were already above 1.2 times that median;
// null without such a rise.
export function detectRise(series) {
  let best = null;
  for (let i = 3; i < series.length; i++) {
    const count = series[i].viewers;
    if (!num(count)) continue;
    const before = series
      .slice(Math.max(0, i - RISE_BASE_MINUTES), i)
      .map((m) => m.viewers)
      .filter(num);
    if (before.length < RISE_BASE_KNOWN) continue;
    const base = median(before);
    const rise = count - base;
    if (count >= RISE_FACTOR * base && rise >= RISE_MIN && (!best || rise > best.rise)) best = { i, base, rise };
  }
  if (!best) return null;
  let start = best.i;
  while (start > 0 && num(series[start - 1].viewers) && series[start - 1].viewers > WALK_BACK * best.base) start--;
  return series[start].at_ms;
}

// H:MM or HH:MM, hours up to 23: {hours, minutes}, or null.
export function parseBoostTime(text) {
  const m = /^(\d{1,2}):(\d{2})$/.exec(String(text).trim());
  if (!m) return null;
  const hours = Number(m[1]);
  const minutes = Number(m[2]);
  if (hours > 23 || minutes > 59) return null;
  return { hours, minutes };
}

// The instant of a time typed for a live: that time on the local day the live started, a day
// later when it would fall more than 6 hours before the start (a live that crossed midnight).
export function boostInstant(startedMs, { hours, minutes }) {
  const start = new Date(startedMs);
  const at = new Date(start.getFullYear(), start.getMonth(), start.getDate(), hours, minutes, 0, 0);
  if (at.getTime() < startedMs - 6 * 3600000) at.setDate(at.getDate() + 1);
  return at.getTime();
}

// The change from `old` to `now` in percent, rounded; null when one is missing or old is 0.
export function change(now, old) {
  if (!num(now) || !num(old) || old === 0) return null;
  return Math.round(((now - old) / old) * 100);
}

export function perMinute(summary, key) {
  return summary && summary.minutes ? summary[key] / summary.minutes : null;
}

// The three windows around a boost: before, during and after its start's minute.
export function boostWindows(series, boostMs) {
  const s = Math.floor(boostMs / MINUTE_MS) * MINUTE_MS;
  const w = WINDOW_MIN * MINUTE_MS;
  return {
    start: s,
    before: windowSummary(series, s - w, s),
    during: windowSummary(series, s, s + w),
    after: windowSummary(series, s + w, s + 2 * w),
  };
}

// The after window's average viewers over the during window's peak, in percent, rounded.
export function retention(windows) {
  const after = windows.after && windows.after.avgViewers;
  const peak = windows.during && windows.during.peakViewers;
  if (!num(after) || !num(peak) || peak === 0) return null;
  return Math.round((after / peak) * 100);
}
