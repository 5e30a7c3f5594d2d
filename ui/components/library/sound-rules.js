// The pure rules of the sound components: clip bounds, durations, the MyInstants
// search text and its pages, the lines of a sound's users, and a small most-recently-used cache.
import { frInt } from '../../runtime/dom.js';

export const MAX_CLIP_MS = 600000;

// The usable length of a sound, the shortest clip, and a rule sound's start and end held within
// them. `moving` names the side that gives way first when the clip is too short ("end" unless
// the end is the side being edited).
export function clipBounds(sound, durationMs, moving = 'end') {
  const usable =
    typeof durationMs === 'number' && durationMs > 0 ? Math.min(Math.round(durationMs), MAX_CLIP_MS) : MAX_CLIP_MS;
  const shortest = Math.min(100, usable);
  const clamp = (v, lo, hi) => Math.min(Math.max(v, lo), hi);
  const s = sound || {};
  let start = clamp(typeof s.start_ms === 'number' ? s.start_ms : 0, 0, usable - shortest);
  let end = typeof s.end_ms === 'number' ? clamp(s.end_ms, shortest, usable) : usable;
  if (end - start < shortest) {
    if (moving === 'start') start = Math.max(0, end - shortest);
    else end = Math.min(usable, start + shortest);
    if (end - start < shortest) {
      if (moving === 'start') end = Math.min(usable, start + shortest);
      else start = Math.max(0, end - shortest);
    }
  }
  return { start, end, usable, shortest };
}

// How long the player waits for a PC preview of a rule sound before it counts it as ended.
export function previewLimit(sound, durationMs) {
  const known = typeof durationMs === 'number' && durationMs > 0;
  if ((!sound || sound.end_ms === null || sound.end_ms === undefined) && !known) return 30000;
  const b = clipBounds(sound, durationMs);
  return b.end - b.start;
}

// 65300 gives "1:05.3"; an unknown duration "durée inconnue".
export function durationText(ms) {
  if (typeof ms !== 'number' || !Number.isFinite(ms) || ms < 0) return 'durée inconnue';
  const tenths = Math.round(ms / 100);
  const minutes = Math.floor(tenths / 600);
  const seconds = Math.floor((tenths % 600) / 10);
  return `${minutes}:${String(seconds).padStart(2, '0')}.${tenths % 10}`;
}

// The MyInstants search text: blank runs become one space, trimmed; accepted when not empty and
// at most 100 characters.
export function cleanQuery(text) {
  return String(text || '')
    .replace(/\s+/g, ' ')
    .trim();
}
export function queryAccepted(text) {
  return text.length > 0 && Array.from(text).length <= 100;
}

// "1 son", "12 sons", "1 234 sons"; nothing for none.
export function soundCountText(n) {
  if (!(n > 0)) return '';
  return n === 1 ? '1 son' : `${frInt(n)} sons`;
}

// The results of a new page after those listed, without a sound listed already.
export function mergeResults(listed, page) {
  const seen = new Set(listed.map((r) => r.mp3_url_path));
  const added = [];
  for (const r of Array.isArray(page) ? page : []) {
    if (!r || typeof r.mp3_url_path !== 'string' || seen.has(r.mp3_url_path)) continue;
    seen.add(r.mp3_url_path);
    added.push(r);
  }
  return { list: listed.concat(added), added: added.length };
}

// More pages while the last page is at least 1 and below 50 and added at least one result.
export function moreOffered(lastPage, added) {
  return lastPage >= 1 && lastPage < 50 && added > 0;
}

// One use of a sound, as the deletion prompt lists it.
export function useLineText(use) {
  const u = use || {};
  if (u.kind === 'overlay') return `Overlay « ${u.overlay || 'sans nom'} » · alerte « ${u.alert || ''} »`;
  return `Scène « ${u.scene || 'sans nom'} » · déclencheur « ${u.rule || 'sans nom'} »`;
}

// A cache of at most `limit` entries; a hit makes its entry the newest, the oldest go first.
export function createRecentCache(limit) {
  const entries = new Map();
  return {
    get(key) {
      if (!entries.has(key)) return undefined;
      const value = entries.get(key);
      entries.delete(key);
      entries.set(key, value);
      return value;
    },
    set(key, value) {
      entries.delete(key);
      entries.set(key, value);
      while (entries.size > limit) entries.delete(entries.keys().next().value);
    },
    delete: (key) => entries.delete(key),
    keys: () => Array.from(entries.keys()),
  };
}
