// The gift animation page: follows its stream, keeps a short waiting line and plays TikTok's gift
// animations one after another, transparent, centred and fitted to the page, with the viewer and
// the gift as a caption when chosen. Texts go in as text, never as markup.
import { h } from '../shared/dom.js';
import { drawFrames, drawSize, fitBox, painterFor, validLayout } from '../shared/gift-canvas.js';
import { postToParent } from '../shared/parent-origin.js';
import { pictureMissing, watchPicture } from '../shared/missing-pictures.js';
import { openStream } from '../shared/watchdog.js';
import {
  diagQuery,
  firstSeen,
  fpsOf,
  fxCaptionParts,
  fxFitBox,
  pushCapped,
  rendererKind,
  safetyMs,
  silentSoundUrl,
  PAGE_QUEUE_CAP,
} from './gift-fx-model.js';

const VIDEO_SRC = /^\/o\/fx\/v\/[0-9]{1,20}\.mp4$/;
const FADE_MS = 380;
const LOOP_PAUSE_MS = 700;
const NOTICE_MS = 1500;
const ZEZA_OPEN_MESSAGE = 'trovalen-live-open';

const unit = (v, fallback) => {
  const n = Number(v);
  return Number.isFinite(n) ? Math.min(1, Math.max(0, n / 100)) : fallback;
};

// The stream's query from the page's attributes.
export function fxStreamQuery(body) {
  const parts = [];
  const preview = body.dataset.apercu === '1';
  if (preview) parts.push('apercu=1');
  if (preview && /^[0-9]{1,20}$/.test(body.dataset.effet || '')) parts.push(`effet=${body.dataset.effet}`);
  if (/^[0-9a-f]{8}$/.test(body.dataset.ecran || '')) parts.push(`ecran=${body.dataset.ecran}`);
  return parts.length ? `?${parts.join('&')}` : '';
}

function start() {
  const body = document.body;
  const stage = document.getElementById('stage');
  const preview = body.dataset.apercu === '1';
  const silentPage = new URLSearchParams(location.search).get('cadre') === 'bas';
  let settings = { enabled: true, sound: true, volume: 80, caption: false };
  const line = [];
  const seen = [];
  let loop = null;
  let playing = false;
  let zezaOpen = false;
  const sounding = new Set();

  const caption = (play) => {
    if (!settings.caption) return null;
    const parts = fxCaptionParts(play);
    if (!parts) return null;
    const node = h('div', { class: 'fx-caption' });
    if (parts.user) node.appendChild(document.createTextNode(parts.user));
    if (parts.user && parts.gift) node.appendChild(document.createTextNode(' · '));
    if (parts.gift) node.appendChild(h('span', { class: 'fx-gift' }, parts.gift));
    return node;
  };

  // Plays one animation; resolves once it is over.
  const playOne = (play) =>
    new Promise((resolve) => {
      stage.querySelector('.fx-empty')?.remove();
      const item = h('div', { class: 'fx-item' });
      item.dataset.seq = String(play.seq || 0);
      const quiet = silentPage || (preview && zezaOpen && play.test === true);
      let done = false;
      let video = null;
      let blobUrl = null;
      let painter = null;
      let extra = null;
      const drawn = { frames: 0, first: 0, last: 0 };
      // The sound of an animation without its own, started once.
      const extraUrl = quiet ? null : silentSoundUrl(settings, play);
      const startExtra = () => {
        if (!extraUrl || extra || done) return;
        extra = new Audio(extraUrl);
        extra.volume = unit(settings.silent_volume ?? 80, 0.8);
        if (play.test === true) sounding.add(extra);
        extra.play().catch(() => {});
      };
      // After each animation a real page says how it was drawn; errors are ignored.
      const report = () => {
        if (preview || !painter || drawn.frames < 2) return;
        const quality =
          video && typeof video.getVideoPlaybackQuality === 'function' ? video.getVideoPlaybackQuality() : null;
        const query = diagQuery({
          kind: rendererKind(painter.kind, painter.gpu),
          fps: fpsOf(drawn.frames, drawn.first, drawn.last),
          dropped: quality ? quality.droppedVideoFrames : 0,
          frames: drawn.frames,
          gpu: painter.gpu,
          ua: navigator.userAgent,
        });
        fetch(`/o/fx/diag?${query}`, { cache: 'no-store' }).catch(() => {});
      };
      const finish = () => {
        if (done) return;
        done = true;
        clearTimeout(safety);
        report();
        if (extra) {
          sounding.delete(extra);
          extra.pause();
          extra.removeAttribute('src');
          extra.load();
        }
        if (video) sounding.delete(video);
        item.classList.add('fx-out');
        setTimeout(() => {
          if (video) {
            video.pause();
            video.removeAttribute('src');
            video.load();
          }
          if (blobUrl) URL.revokeObjectURL(blobUrl);
          if (painter && typeof painter.dispose === 'function') painter.dispose();
          item.remove();
          resolve();
        }, FADE_MS);
      };
      const safety = setTimeout(finish, safetyMs(play));
      const config = play.config;
      if (typeof play.video === 'string' && VIDEO_SRC.test(play.video) && validLayout(config)) {
        const box = fxFitBox(config.w, config.h, window.innerWidth || 1, window.innerHeight || 1);
        const canvas = h('canvas', { class: 'fx-canvas' });
        const size = drawSize(config.w, config.h, box.width, box.height, window.devicePixelRatio || 1);
        canvas.width = size.width;
        canvas.height = size.height;
        painter = painterFor(canvas, config);
        if (!painter) {
          finish();
          return;
        }
        canvas.dataset.painter = painter.kind;
        const paint = painter.draw.bind(painter);
        painter.draw = (source) => {
          paint(source);
          const at = performance.now();
          if (!drawn.frames) drawn.first = at;
          drawn.last = at;
          drawn.frames += 1;
        };
        canvas.style.width = `${box.width}px`;
        canvas.style.height = `${box.height}px`;
        video = h('video', { class: 'fx-video-hidden', playsinline: true, preload: 'auto' });
        video.muted = quiet || !settings.sound || config.has_audio !== true;
        video.volume = unit(settings.volume, 0.8);
        if (play.test === true && !video.muted) sounding.add(video);
        item.appendChild(video);
        item.appendChild(canvas);
        const label = caption(play);
        if (label) item.appendChild(label);
        stage.appendChild(item);
        video.addEventListener('ended', finish);
        video.addEventListener('error', finish);
        video.addEventListener('playing', startExtra);
        const run = () => {
          const started = video.play();
          if (started && typeof started.catch === 'function') {
            started.catch(() => {
              video.muted = true;
              video.play().catch(finish);
            });
          }
          drawFrames(video, painter, () => done);
        };
        fetch(play.video)
          .then((r) => (r.ok ? r.blob() : Promise.reject(new Error(String(r.status)))))
          .then((blob) => {
            blobUrl = URL.createObjectURL(blob);
            video.src = blobUrl;
          })
          .catch(() => {
            video.src = play.video;
          })
          .finally(() => {
            if (!done) run();
          });
        return;
      }
      const gift = Number(play.gift_id);
      if (Number.isInteger(gift) && gift > 0 && !pictureMissing(`/o/gift/${gift}`)) {
        const picture = watchPicture(h('img', { class: 'fx-pop', src: `/o/gift/${gift}`, alt: '' }));
        picture.addEventListener('animationend', finish);
        picture.addEventListener('error', finish);
        item.appendChild(picture);
        const label = caption(play);
        if (label) item.appendChild(label);
        stage.appendChild(item);
        startExtra();
        return;
      }
      finish();
    });

  const pump = async () => {
    if (playing) return;
    playing = true;
    for (;;) {
      const play = line.length ? line.shift() : loop;
      if (!play) break;
      await playOne(play);
      if (!line.length && loop) await new Promise((r) => setTimeout(r, LOOP_PAUSE_MS));
    }
    playing = false;
  };

  // The shown canvas keeps its drawing size and fits the window again.
  window.addEventListener('resize', () => {
    for (const canvas of stage.querySelectorAll('canvas.fx-canvas')) {
      const box = fitBox(canvas.width, canvas.height, window.innerWidth || 1, window.innerHeight || 1);
      canvas.style.width = `${Math.round(box.width)}px`;
      canvas.style.height = `${Math.round(box.height)}px`;
    }
  });

  if (preview) {
    setTimeout(() => {
      if (!loop && !playing && !line.length) {
        stage.replaceChildren(
          h('div', { class: 'fx-empty' }, 'Animations cadeaux : aucune animation téléchargée pour l\u2019instant.'),
        );
      }
    }, NOTICE_MS);
  }

  openStream(`/o/fx/events${fxStreamQuery(body)}`, ['settings', 'play', 'zeza_open', 'loop'], (name, data) => {
    let value;
    try {
      value = JSON.parse(data);
    } catch {
      return;
    }
    if (!value || typeof value !== 'object') return;
    if (name === 'settings') {
      settings = value;
    } else if (name === 'play') {
      if (settings.enabled === false && value.test !== true) return;
      if (!firstSeen(seen, value.seq)) return;
      pushCapped(line, value, PAGE_QUEUE_CAP);
      pump();
    } else if (name === 'zeza_open') {
      zezaOpen = value.open === true;
      if (zezaOpen) for (const media of sounding) media.muted = true;
      // The interface's preview says when the real page already plays the sound.
      postToParent(window, { type: ZEZA_OPEN_MESSAGE, open: zezaOpen });
    } else if (name === 'loop') {
      if (loop) return;
      loop = value;
      pump();
    }
  });
}

if (typeof document !== 'undefined' && document.body && document.body.dataset.page === 'fx') start();
