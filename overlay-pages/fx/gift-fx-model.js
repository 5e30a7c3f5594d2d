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

// The frames per second of a run: (frames drawn − 1) × 10,000 / (last − first draw in ms),
// rounded, then divided by 10; 0 when either is not positive.
export function fpsOf(frames, firstMs, lastMs) {
  const span = Number(lastMs) - Number(firstMs);
  const steps = Number(frames) - 1;
  if (!(span > 0) || !(steps > 0)) return 0;
  return Math.round((steps * 10000) / span) / 10;
}

const SOFTWARE = /swiftshader|llvmpipe|softpipe|basic render|microsoft basic|software/i;

// The report's renderer: a WebGL painter on a software renderer is "webgl-sw".
export function rendererKind(kind, gpu) {
  if (kind === 'webgl' && SOFTWARE.test(String(gpu ?? ''))) return 'webgl-sw';
  return kind;
}

// The render report's query, in its order: renderer, rate, dropped and drawn frames, the first
// 80 characters of the graphics renderer's name and 160 of the user agent.
export function diagQuery({ kind, fps, dropped, frames, gpu, ua }) {
  const pairs = [
    ['r', kind],
    ['fps', String(Number(fps) || 0)],
    ['dropped', String(Math.max(0, Math.trunc(Number(dropped) || 0)))],
    ['frames', String(Math.max(0, Math.trunc(Number(frames) || 0)))],
    ['gpu', String(gpu ?? '').slice(0, 80)],
    ['ua', String(ua ?? '').slice(0, 160)],
  ];
  return pairs.map(([k, v]) => `${k}=${encodeURIComponent(v)}`).join('&');
}

const SOUND_NAME = /^s-[0-9a-f]{16}\.(mp3|ogg|wav)$/;

// The sound played with an animation that has none of its own: the chosen library sound's
// address, or null (no valid choice, or the play's video has its own sound).
export function silentSoundUrl(settings, play) {
  const name = settings && settings.silent_sound;
  if (typeof name !== 'string' || !SOUND_NAME.test(name)) return null;
  if (play && play.video && play.config && play.config.has_audio === true) return null;
  return `/o/fx/son/${name}`;
}
