// The media overlay: the picture or video of the library that a trigger launched, at the place and
// width of the settings, with its filled-in caption; a video starts where the run stands and plays
// its sound only when the settings ask for it (and never in the bottom half of a half page).
import { el, h } from '../shared/dom.js';
import { oneCard, sheetFor, templateNodes, useSheet } from '../event-kit/event-kit.js';
import { clampNumber, mediaPosition, mediaUrl } from '../event-kit/event-model.js';
import { registerRenderer } from '../shared/render.js';

sheetFor(['media'], '/o/assets/media/media.css');

function startAt(video, current) {
  const elapsed = Math.max(0, (Number(current.duration_ms) || 0) - (Number(current.remaining_ms) || 0)) / 1000;
  if (elapsed > 0.5)
    video.addEventListener(
      'loadedmetadata',
      () => {
        if (elapsed < video.duration) video.currentTime = elapsed;
      },
      { once: true },
    );
}

function make(current) {
  const url = mediaUrl(current.url);
  let media = null;
  if (url && current.video === true) {
    // The whole page framed by a bottom half keeps quiet: the top half plays the sound.
    const muted = current.sound !== true || document.body.dataset.muet === '1';
    media = h('video', {
      class: 'media-item',
      ...el('media'),
      src: url,
      autoplay: true,
      playsinline: true,
      muted,
      preload: 'auto',
    });
    media.muted = muted;
    startAt(media, current);
  } else if (url) {
    media = h('img', { class: 'media-item', ...el('media'), src: url, alt: '', decoding: 'async' });
  }
  const caption = templateNodes(current.caption, (k) => (k === 'pseudo' ? 'nick' : null));
  return h(
    'div',
    { class: `media-box media-${mediaPosition(current.position)}`, ...el('card') },
    media,
    caption.length ? h('div', { class: 'media-caption', ...el('caption') }, ...caption) : null,
  );
}

function update(node, current) {
  node.style.setProperty('--media-w', `${clampNumber(current.size, 10, 100, 50)}%`);
}

registerRenderer('media', (root, snapshot, context) => {
  let stage = context.state.stage;
  if (!stage && !snapshot.current) return;
  if (!stage) {
    useSheet('/o/assets/media/media.css');
    stage = context.state.stage = h('div', { class: 'media-stage' });
    root.replaceChildren(stage);
  }
  oneCard(
    stage,
    context,
    snapshot.current,
    (current) => {
      const node = make(current);
      update(node, current);
      return node;
    },
    update,
  );
});
