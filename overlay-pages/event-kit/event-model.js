// The arithmetic of the event and card overlays, apart from the page: which card or item is new,
// when a card leaves on its own, how numbers and times read, where hearts and shots fly. No DOM
// here, so the rules are tested under node.

// A card leaves on its own this long after the time left that its last snapshot gave, when no
// later snapshot has taken it away (a page cut from the application does not keep a card forever).
export const CARD_GRACE_MS = 2000;

const isCount = (v) => typeof v === 'number' && Number.isFinite(v) && v >= 0;
const count = (v) => (isCount(v) ? Math.floor(v) : 0);

// One step of a one-card overlay. `memo` (the renderer's memory) holds the card on screen and the
// last card played; answers whether the shown card leaves, a new one enters, or the shown one is
// only updated, and when the card still on screen leaves by itself.
export function cardStep(memo, current, now) {
  const seq = current && typeof current === 'object' && isCount(current.seq) ? current.seq : null;
  const shown = memo.shown ?? null;
  const out = { leave: false, enter: false, update: false, deadline: null };
  if (seq === null) {
    out.leave = shown !== null;
    memo.shown = null;
    return out;
  }
  if (seq === memo.played) {
    // The same card: updated while it is on screen, never played again once it went.
    if (shown === seq) {
      out.update = true;
      out.deadline = now + count(current.remaining_ms) + CARD_GRACE_MS;
    }
    return out;
  }
  out.leave = shown !== null;
  out.enter = true;
  out.deadline = now + count(current.remaining_ms) + CARD_GRACE_MS;
  memo.shown = seq;
  memo.played = seq;
  return out;
}

// The card on screen went by itself (its deadline passed): it is not shown again.
export function cardExpired(memo, seq) {
  if (memo.shown === seq) memo.shown = null;
}

// One step of a list keyed by sequence numbers: the items to keep in the snapshot's order, and
// which of them enter for the first time. An item is played once: one that went and comes back
// (a filter changed) is shown without its entry again.
export function listStep(memo, items) {
  const list = Array.isArray(items) ? items.filter((it) => it && typeof it === 'object' && isCount(it.seq)) : [];
  const seen = new Set();
  const keep = [];
  const enter = new Set();
  const before = isCount(memo.maxSeq) ? memo.maxSeq : -1;
  let max = before;
  for (const item of list) {
    if (seen.has(item.seq)) continue;
    seen.add(item.seq);
    keep.push(item);
    if (item.seq > before) enter.add(item.seq);
    if (item.seq > max) max = item.seq;
  }
  memo.maxSeq = max;
  return { keep, enter };
}

// The named values of a filled-in template, as the page styles them; anything else is plain text.
const PART_KINDS = new Set(['text', 'pseudo', 'cadeau', 'nombre', 'pieces']);
export function textParts(parts) {
  if (!Array.isArray(parts)) return [];
  const out = [];
  for (const p of parts) {
    if (!p || typeof p !== 'object' || typeof p.v !== 'string' || p.v === '') continue;
    out.push({ k: PART_KINDS.has(p.k) ? p.k : 'text', v: p.v });
  }
  return out;
}

// A whole number with its thousands apart ("15 420"), a narrow no-break space between them.
export function groupDigits(value) {
  if (!isCount(value)) return '0';
  return String(Math.floor(value)).replace(/\B(?=(\d{3})+(?!\d))/g, '\u202f');
}

// A short count for tight places: 950, "12,3 k", "4,5 M".
export function shortCount(value) {
  const n = count(value);
  const cut = (x) => String(Math.floor(x * 10) / 10).replace('.', ',');
  if (n < 10000) return groupDigits(n);
  if (n < 1e6) return `${cut(n / 1e3)} k`;
  if (n < 1e9) return `${cut(n / 1e6)} M`;
  return `${cut(n / 1e9)} Md`;
}

// Time watching the lives: "3 h 05 min", "12 min", "moins d'une minute".
export function watchText(seconds) {
  const minutes = Math.floor(count(seconds) / 60);
  if (minutes === 0) return "moins d'une minute";
  const hours = Math.floor(minutes / 60);
  if (hours === 0) return `${minutes} min`;
  return `${groupDigits(hours)} h ${String(minutes % 60).padStart(2, '0')} min`;
}

// How long a viewer has followed: null when the date is unknown.
export function followText(days) {
  if (!isCount(days)) return null;
  const d = Math.floor(days);
  if (d === 0) return "aujourd'hui";
  return d === 1 ? '1 jour' : `${groupDigits(d)} jours`;
}

// The period of a score card as the card names it.
export const PERIOD_LABELS = Object.freeze({
  zeza: 'ce live',
  jour: "aujourd'hui",
  semaine: 'cette semaine',
  toujours: 'depuis toujours',
});

// The rarity of a card from the viewer's team level: a tier from 1 to 5 and its name; null
// without a level.
const RARITIES = [
  [40, 5, 'Mythique'],
  [30, 4, 'Légendaire'],
  [20, 3, 'Épique'],
  [10, 2, 'Rare'],
  [0, 1, 'Commune'],
];
export function rarityOf(level) {
  if (!isCount(level)) return null;
  for (const [from, tier, name] of RARITIES) if (level >= from) return { tier, name };
  return null;
}

// A chat nick's colour from the viewer's hue.
export function hueColor(hue) {
  const h = isCount(hue) ? Math.floor(hue) % 360 : 0;
  return `hsl(${h}, 85%, 68%)`;
}

// A picture address a page may load: the server's own routes, data pictures and secure addresses
// (the page's policy narrows the hosts); anything else shows no picture.
export function imageUrl(url) {
  if (typeof url !== 'string' || url.length > 100000) return null;
  if (/^\/o\/[A-Za-z0-9._~%/-]+$/.test(url) || /^data:image\/(png|jpeg|gif|webp);base64,[A-Za-z0-9+/=]+$/.test(url))
    return url;
  if (/^https:\/\/[^\s"'<>\\]+$/.test(url)) return url;
  return null;
}

// The gift picture route for a gift id, and the team badge route for a level (1 to 50).
export const giftPicture = (id) => (isCount(id) ? `/o/gift/${Math.floor(id)}` : null);
export const teamBadge = (level) =>
  isCount(level) && level >= 1 ? `/o/team-badge/${Math.min(50, Math.floor(level))}` : null;

// A media of the library: only the media route is played.
export const mediaUrl = (url) => (typeof url === 'string' && /^\/o\/media\/[^/?#\\]+$/.test(url) ? url : null);

export const MEDIA_POSITIONS = [
  'top_left',
  'top',
  'top_right',
  'left',
  'center',
  'right',
  'bottom_left',
  'bottom',
  'bottom_right',
];
export const mediaPosition = (p) => (MEDIA_POSITIONS.includes(p) ? p : 'center');
export const clampNumber = (v, lo, hi, fallback) =>
  typeof v === 'number' && Number.isFinite(v) ? Math.min(hi, Math.max(lo, v)) : fallback;

// One loop of the events ticker: it scrolls 40 + 20 × speed pixels a second (speed 1 to 10) and
// a loop lasts at least 4 s.
export function tickerMs(width, speed) {
  const s = clampNumber(speed, 1, 10, 5);
  const pxPerS = 40 + 20 * Math.round(s);
  return Math.max(4000, Math.round((count(width) / pxPerS) * 1000));
}

// A volley's timing: a shot's flight and the gap between two shots at the setting's speed (in
// percent, 50 to 200), both stretched by the style's animation factor.
export function cannonTiming(speed, animScale) {
  const s = clampNumber(speed, 50, 200, 100);
  const k = typeof animScale === 'number' && animScale > 0 && Number.isFinite(animScale) ? animScale : 1;
  return { flightMs: Math.round(((1800 * 100) / s) * k), gapMs: Math.round(((120 * 100) / s) * k) };
}

// A small generator of numbers in [0, 1) fixed by a seed: the same item flies the same way on
// every page and in every test.
export function seeded(seed) {
  let a = (Math.floor(seed) >>> 0) ^ 0x9e3779b9;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// The shots of a volley still to fire, when the snapshot says it is `age_ms` old: each with its
// delay from now, its start and end height in percent of the page and its arc. Shots already
// landed are not fired again; at most `cap` shots.
export function volleyShots(volley, timing, cap = 40) {
  const shots = Math.min(count(volley.shots), cap);
  const age = count(volley.age_ms);
  const random = seeded(count(volley.seq) * 7919 + 1);
  const out = [];
  for (let i = 0; i < shots; i++) {
    const start = i * timing.gapMs;
    const r1 = random();
    const r2 = random();
    const r3 = random();
    if (start + timing.flightMs <= age) continue;
    out.push({
      index: i,
      delayMs: Math.max(0, start - age),
      skipMs: Math.max(0, age - start),
      fromY: 70 + r1 * 20,
      toY: 20 + r2 * 50,
      arc: 10 + r3 * 25,
    });
  }
  return out;
}

const HEART_PALETTES = {
  tiktok: ['#fe2c55', '#ff5c8a', '#25f4ee', '#ffffff', '#ff9fbf'],
  design: ['var(--c-acc)', 'var(--c-sec)', 'var(--c-text)'],
  rainbow: ['#ff3b30', '#ff9500', '#ffcc00', '#34c759', '#00c7be', '#007aff', '#af52de'],
};

// The colours of the hearts: the palette of the setting, the streamer's own "#rrggbb" colours for
// "custom" (the platform's when none is valid).
export function heartColors(palette, colors) {
  if (palette === 'custom') {
    const own = Array.isArray(colors) ? colors.filter((c) => typeof c === 'string' && /^#[0-9a-fA-F]{6}$/.test(c)) : [];
    return own.length ? own : HEART_PALETTES.tiktok;
  }
  return HEART_PALETTES[palette] || HEART_PALETTES.tiktok;
}

export const HEART_FLIGHT_MS = 2600;
// A burst older than this when a page first sees it has mostly flown: it is not released late.
export const BURST_FRESH_MS = 3000;
const ORIGINS = { left: 15, center: 50, right: 85 };

// The hearts to release for the bursts of a snapshot that are new to the page, with no more than
// `max_on_screen` alive (`alive` are on screen already): each with its colour, start across the
// page in percent, drift, rise in percent of the page height, delay and duration.
export function heartsPlan(memo, snapshot, alive) {
  const { keep, enter } = listStep(memo, snapshot.bursts);
  const colors = heartColors(snapshot.palette, snapshot.colors);
  const limit = clampNumber(snapshot.max_on_screen, 1, 500, 80);
  const rise = clampNumber(snapshot.height, 20, 100, 80);
  const size = clampNumber(snapshot.size, 16, 96, 40);
  const origin = ORIGINS[snapshot.origin] ?? 50;
  let room = Math.max(0, limit - count(alive));
  const hearts = [];
  const nicks = [];
  for (const burst of keep) {
    if (!enter.has(burst.seq) || count(burst.age_ms) > BURST_FRESH_MS) continue;
    if (typeof burst.nick === 'string' && burst.nick !== '')
      nicks.push({ seq: burst.seq, nick: burst.nick, likes: count(burst.likes) });
    const random = seeded(burst.seq * 104729 + 3);
    const n = Math.min(count(burst.hearts), room);
    room -= n;
    for (let i = 0; i < n; i++) {
      hearts.push({
        color: colors[Math.floor(random() * colors.length)],
        x: Math.min(98, Math.max(2, origin + (random() - 0.5) * 16)),
        drift: (random() - 0.5) * 24,
        rise: rise * (0.7 + random() * 0.3),
        size: Math.round(size * (0.75 + random() * 0.5)),
        delayMs: Math.round(i * (500 / Math.max(1, n)) + random() * 120),
        flightMs: Math.round(HEART_FLIGHT_MS * (0.85 + random() * 0.3)),
      });
    }
  }
  return { hearts, nicks };
}
