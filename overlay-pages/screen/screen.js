// The screen page: the plays of one screen, sent by its stream as "play" events, shown one after
// another with the screen's pause (or all together on a simultaneous screen). A play already
// shown (the same `seq`, as after a reconnection) is skipped; only the three kinds of source the
// application sends are loaded; lengths are bounded here whatever the play says. A bottom half
// plays no sound (the top half does). A TikTok gift animation is drawn on a canvas with its
// transparency mask. Texts (the screen's name) go in as text, never as markup.
import { h } from '../shared/dom.js';
import { drawFrames, drawSize, fitBox, painterFor, validLayout } from '../shared/gift-canvas.js';
import { halfOf, mutedPage, showHalf } from '../shared/half-page.js';
import { openStream, previewQuery } from '../shared/watchdog.js';

const MEDIA_SRC = /^\/o\/screen\/[0-9a-f]{8}\/f-[0-9a-f]{16}\.(png|jpg|webp|gif|mp4|webm|mp3|ogg|wav)$/;
const ANIMATION_SRC = /^\/o\/fx\/v\/[0-9]+\.mp4$/;
const GIFT_SRC = /^\/o\/gift\/[0-9]+$/;
const EXIT_MS = 420;
const SEEN_LIMIT = 2048;

const clamp = (v, lo, hi, fallback) => {
  const n = Number(v);
  return Number.isFinite(n) ? Math.min(hi, Math.max(lo, n)) : fallback;
};

// Whether the page may load `src` for a play of `kind`.
export function acceptedSource(kind, src) {
  if (typeof src !== 'string') return false;
  if (kind === 'tiktok') return ANIMATION_SRC.test(src);
  if (kind === 'sticker') return GIFT_SRC.test(src);
  return MEDIA_SRC.test(src);
}

// How long a play stays, bounded by its kind.
export function playLength(play) {
  const ms = Number(play.duration_ms) || 0;
  if (play.kind === 'tiktok') return clamp(ms, 1000, 60000, 20000);
  if (play.kind === 'sticker') return clamp(ms, 0, 120000, 4000);
  return clamp(ms, 500, 300000, 5000);
}

// The play's own random sequence, the same on every page (seeded by its number).
export function drawsOf(seq) {
  let a = (Number(seq) >>> 0) ^ 0x9e3779b9;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Where a picture or video goes: its width in percent of the page, its centre, and whether it
// is mirrored. `aspect` is the page's width divided by its height.
export function placeOf(display, seq, aspect) {
  const d = display || {};
  const size = clamp(d.size || 50, 5, 100, 50);
  const half = clamp(size / 2, 0, 50, 25);
  switch (d.place) {
    case 'haut':
      return { width: size, left: 50, top: Math.min(50, half * 0.56 + 2), mirror: false };
    case 'bas':
      return { width: size, left: 50, top: Math.max(50, 100 - half * 0.56 - 2), mirror: false };
    case 'gauche':
      return { width: size, left: half + 2, top: 50, mirror: false };
    case 'droite':
      return { width: size, left: 100 - half - 2, top: 50, mirror: false };
    case 'libre':
      return { width: size, left: clamp(d.x, 0, 100, 50), top: clamp(d.y, 0, 100, 50), mirror: false };
    case 'hasard': {
      const r = drawsOf(seq);
      const width = clamp((d.size || 20) * (0.9 + 0.2 * r()), 5, 100, 20);
      const hw = width / 2;
      const hh = Math.min(50, (width * aspect) / 2);
      const r2 = r();
      const r3 = r();
      const left = hw >= 50 ? 50 : hw + (100 - 2 * hw) * r2;
      const top = hh >= 50 ? 50 : hh + (100 - 2 * hh) * r3;
      return { width, left, top, mirror: r() < 0.5 };
    }
    default:
      return { width: size, left: 50, top: 50, mirror: false };
  }
}

function start() {
  const body = document.body;
  const root = document.getElementById('root');
  const screenId = body.dataset.screen;
  const preview = body.dataset.apercu === '1';
  const muted = mutedPage(location.search);
  const seen = new Set();
  const waiting = [];
  let settings = { simultaneous: false, gap_ms: 300, name: '' };
  let busy = false;
  let label = null;
  body.dataset.played = '0';

  const volumeOf = (display) => (muted ? 0 : clamp((display || {}).volume ?? 80, 0, 100, 80) / 100);

  const showLabel = () => {
    if (!preview) return;
    if (!label) {
      label = h('div', { class: 'sc-preview' });
      root.appendChild(label);
    }
    label.textContent = `Écran « ${settings.name || ''} » : les tests s'affichent ici.`;
  };

  const leave = (node, effect) => {
    if (!node.isConnected) return;
    if (!effect || effect === 'aucun') {
      node.remove();
      return;
    }
    node.classList.remove(`sc-in-${effect}`);
    node.classList.add(`sc-out-${effect}`);
    setTimeout(() => node.remove(), EXIT_MS);
  };

  const showMedia = (play, length) => {
    const display = play.display || {};
    const effect = ['fondu', 'pop', 'glissement', 'aucun'].includes(display.effect) ? display.effect : 'fondu';
    let node;
    if (play.kind === 'audio') {
      node = h('audio', { src: play.src, autoplay: true, preload: 'auto' });
      node.volume = volumeOf(display);
      node.muted = node.volume === 0;
      root.appendChild(node);
      setTimeout(() => node.remove(), length);
      return;
    }
    if (play.kind === 'image') {
      node = h('img', { class: `sc-media sc-in-${effect}`, src: play.src, alt: '', decoding: 'async' });
    } else {
      node = h('video', {
        class: `sc-media sc-in-${effect}`,
        src: play.src,
        autoplay: true,
        playsinline: true,
        preload: 'auto',
      });
      node.volume = volumeOf(display);
      node.muted = node.volume === 0;
    }
    const aspect = (window.innerWidth || 1) / (window.innerHeight || 1);
    const place = placeOf(display, play.seq, aspect);
    node.style.setProperty('width', `${place.width}%`);
    node.style.setProperty('left', `${place.left}%`);
    node.style.setProperty('top', `${place.top}%`);
    if (place.mirror) node.classList.add('sc-mirror');
    if (display.hue_random)
      node.style.setProperty('filter', `hue-rotate(${Math.floor(drawsOf(play.seq + 1)() * 360)}deg)`);
    root.appendChild(node);
    setTimeout(() => leave(node, effect), length);
  };

  // A gift animation: its hidden video drawn frame by frame on a canvas that keeps the
  // animation's ratio inside a box of `size` percent of the page (0: the whole page), centred.
  const showAnimation = (play, length) => {
    const display = play.display || {};
    const config = play.config;
    const effect = ['fondu', 'pop', 'glissement', 'aucun'].includes(display.effect) ? display.effect : 'fondu';
    const share = clamp(display.size || 100, 5, 100, 100) / 100;
    const box = fitBox(config.w, config.h, (window.innerWidth || 1) * share, (window.innerHeight || 1) * share);
    const canvas = h('canvas', { class: `sc-media sc-gift sc-in-${effect}` });
    const size = drawSize(config.w, config.h, box.width, box.height, window.devicePixelRatio || 1);
    canvas.width = size.width;
    canvas.height = size.height;
    const painter = painterFor(canvas, config);
    if (!painter) return;
    canvas.dataset.painter = painter.kind;
    canvas.style.setProperty('width', `${box.width}px`);
    canvas.style.setProperty('height', `${box.height}px`);
    canvas.style.setProperty('left', '50%');
    canvas.style.setProperty('top', '50%');
    const video = h('video', { class: 'sc-gift-video', src: play.src, playsinline: true, preload: 'auto' });
    video.volume = volumeOf(display);
    video.muted = video.volume === 0 || config.has_audio === false;
    root.appendChild(video);
    root.appendChild(canvas);
    const started = video.play();
    if (started && typeof started.catch === 'function') {
      // A page that may not start sound on its own still shows the animation, quiet.
      started.catch(() => {
        video.muted = true;
        video.play().catch(() => {});
      });
    }
    drawFrames(video, painter, () => !canvas.isConnected);
    setTimeout(() => {
      video.pause();
      video.remove();
      leave(canvas, effect);
    }, length);
  };

  const showStickers = (play, length) => {
    const display = play.display || {};
    const n = clamp(display.copies || 1, 1, 200, 1);
    const step = n > 1 ? Math.round(Math.min(140, 2000 / (n - 1))) : 0;
    const r = drawsOf(play.seq);
    const size = display.size || 15;
    for (let i = 0; i < n; i += 1) {
      const width = size * (0.9 + 0.2 * r());
      const left = 5 + 90 * r();
      const top = 8 + 84 * r();
      const tilt = Math.round(-20 + 40 * r());
      setTimeout(() => {
        const node = h('img', { class: 'sc-sticker', src: play.src, alt: '', decoding: 'async' });
        node.style.setProperty('width', `${width}%`);
        node.style.setProperty('left', `${left}%`);
        node.style.setProperty('top', `${top}%`);
        node.style.setProperty('--sc-tilt', `${tilt}deg`);
        root.appendChild(node);
        setTimeout(
          () => {
            node.classList.add('sc-peel');
            setTimeout(() => node.remove(), EXIT_MS);
          },
          Math.max(0, length - i * step),
        );
      }, i * step);
    }
  };

  // Shows one play; `done` is called once its time is up.
  const show = (play, done) => {
    const length = playLength(play);
    // Without a drawable layout the animation's two pictures would show side by side: skipped.
    if (play.kind === 'tiktok' && !validLayout(play.config)) {
      done();
      return;
    }
    body.dataset.played = String(Number(body.dataset.played) + 1);
    body.dataset.lastItem = play.item;
    if (play.kind === 'sticker') showStickers(play, length);
    else if (play.kind === 'tiktok') showAnimation(play, length);
    else showMedia(play, length);
    setTimeout(done, length);
  };

  const next = () => {
    if (busy || waiting.length === 0) return;
    busy = true;
    show(waiting.shift(), () => {
      setTimeout(
        () => {
          busy = false;
          next();
        },
        clamp(settings.gap_ms, 0, 3000, 300),
      );
    });
  };

  const onPlay = (play) => {
    if (!play || play.screen !== screenId) return;
    const seq = Number(play.seq);
    if (seen.has(seq)) return;
    seen.add(seq);
    if (seen.size > SEEN_LIMIT) seen.delete(seen.values().next().value);
    if (!acceptedSource(play.kind, play.src)) return;
    if (settings.simultaneous) {
      show(play, () => {});
      return;
    }
    waiting.push(play);
    next();
  };

  showLabel();
  const stream = `/o/w/ecran-${screenId}/events${previewQuery(body, location.search)}`;
  openStream(stream, ['settings', 'play', 'zeza_open'], (name, data) => {
    let value;
    try {
      value = JSON.parse(data);
    } catch {
      return;
    }
    if (name === 'settings' && value && typeof value === 'object') {
      settings = { ...settings, ...value };
      body.dataset.settings = '1';
      showLabel();
    } else if (name === 'play') {
      onPlay(value);
    }
  });
}

if (typeof document !== 'undefined' && document.body && document.body.dataset.screen !== undefined) {
  const half = halfOf(location.search);
  if (half) showHalf(window, half);
  else start();
}
