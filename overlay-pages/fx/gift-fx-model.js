// The gift animation page's pure rules: which plays are new, the bounded waiting line, how long
// an animation may stay at most, the box it is shown in, and its caption's parts.

export const PAGE_QUEUE_CAP = 500;
export const SEEN_LIMIT = 1000;

// Whether `seq` is shown for the first time (0 or absent: always), remembering it in `seen`.
export function firstSeen(seen, seq) {
  const n = Number(seq);
  if (!Number.isFinite(n) || n === 0) return true;
  if (seen.includes(n)) return false;
  seen.push(n);
  while (seen.length > SEEN_LIMIT) seen.shift();
  return true;
}

// Appends `play` to `line`, then drops the oldest beyond the cap (1 to 500, 500 when not a number).
export function pushCapped(line, play, max) {
  const m = Number(max);
  const cap = Number.isFinite(m) ? Math.min(PAGE_QUEUE_CAP, Math.max(1, Math.trunc(m))) : PAGE_QUEUE_CAP;
  line.push(play);
  while (line.length > cap) line.shift();
  return line;
}

// The longest an animation stays: 6 s without video; its frames at 24 per second and 3 s, or
// 15 s without a frame count; always between 4 and 30 s.
export function safetyMs(play) {
  let ms = 6000;
  if (play && play.video && play.config) {
    const frames = Number(play.config.frames);
    ms = frames > 0 ? Math.round((frames * 1000) / 24) + 3000 : 15000;
  }
  return Math.min(30000, Math.max(4000, ms));
}

// The largest box of the animation's ratio inside the page, at most twice its size.
export function fxFitBox(w, h, pageW, pageH) {
  if (!(w > 0) || !(h > 0) || !(pageW > 0) || !(pageH > 0)) return { width: 0, height: 0 };
  const k = Math.min(pageW / w, pageH / h, 2);
  return { width: Math.round(w * k), height: Math.round(h * k) };
}

// The caption: the viewer and the gift (" ×<count>" above 1), each trimmed to 40 characters;
// null when both are empty.
export function fxCaptionParts(play) {
  const cut = (v) => (typeof v === 'string' ? [...v.trim()].slice(0, 40).join('') : '');
  const user = cut(play && play.user);
  let gift = cut(play && play.gift_name);
  const count = Number(play && play.count);
  if (gift && count > 1) gift += ` ×${count}`;
  if (!user && !gift) return null;
  return { user, gift };
}
