// The parts the boards and games pages are made of: viewers, gifts, filled-in texts, lists kept
// in step with a snapshot, clocks that count down by themselves and animations played once per
// number. Every text of a snapshot goes in as text; pictures only from addresses a page may load.
import { el, h, setText } from '../shared/dom.js';
import { registerRenderer } from '../shared/render.js';
import { pictureMissing, watchPicture } from '../shared/missing-pictures.js';
import { formatCount, leftAt } from './game-math.js';

export { formatCount };

// A picture address a page loads: the overlay server's own routes, web pictures and inline images.
export function pictureUrl(value) {
  if (typeof value !== 'string' || value.length > 2048) return null;
  return /^(\/o\/|https?:\/\/|data:image\/)/i.test(value) ? value : null;
}

// A picture that hides itself when it does not load, rather than showing a broken frame.
export function picture(url, attrs) {
  const img = watchPicture(h('img', { alt: '', draggable: 'false', decoding: 'async', ...attrs }));
  img.addEventListener('error', () => img.classList.add('broken'));
  setPicture(img, url);
  return img;
}

export function setPicture(img, url) {
  const src = pictureUrl(url);
  if (src && pictureMissing(src) && img.getAttribute('src') !== src) {
    // Failed a moment ago: shown as it failed, without asking again.
    img.removeAttribute('src');
    img.classList.add('broken');
    img.hidden = false;
  } else if (src) {
    if (img.getAttribute('src') !== src) {
      img.classList.remove('broken');
      img.setAttribute('src', src);
    }
    img.hidden = false;
  } else {
    img.removeAttribute('src');
    img.hidden = true;
  }
}

const initialOf = (nick) => (typeof nick === 'string' && nick.length ? Array.from(nick)[0].toUpperCase() : '?');

// A viewer's picture, or the initial of their name when they have none.
export function avatarView(id = 'avatar') {
  const img = picture(null, {});
  const letter = h('span', { class: 'initial' });
  const node = h('span', { class: 'avatar', ...el(id) }, img, letter);
  return {
    node,
    update(user) {
      const url = pictureUrl(user && user.avatar);
      setPicture(img, url);
      setText(letter, url ? '' : initialOf(user && user.nick));
      node.classList.toggle('has-img', Boolean(url));
    },
  };
}

// A viewer as the lists show them: picture then name.
export function userView({ avatar = 'avatar', nick = 'nick' } = {}) {
  const face = avatarView(avatar);
  const name = h('span', { class: 'nick', 'data-fit': 'line', ...el(nick) });
  return {
    face,
    name,
    nodes: [face.node, name],
    update(user) {
      face.update(user);
      setText(name, user ? user.nick : '');
    },
  };
}

// A gift's picture from its snapshot record.
export function giftPicture(gift, id = 'gift_img') {
  const img = picture(null, { class: 'gift-img', ...el(id) });
  setPicture(img, gift && gift.image);
  return img;
}

// Fills `node` with a text of the streamer's template: each named value (viewer, gift, count,
// coins) in a span of its own that designs bring forward.
export function setParts(node, parts) {
  const list = Array.isArray(parts) ? parts : [];
  const key = JSON.stringify(list);
  if (node.dataset.parts === key) return;
  node.dataset.parts = key;
  node.replaceChildren(
    ...list.map((part) => {
      const value = part && typeof part.v === 'string' ? part.v : '';
      if (!part || part.k === 'text') return value;
      return h('span', { class: `part-${String(part.k).replace(/[^a-z]/g, '')}`, ...el('hl') }, value);
    }),
  );
}

// Keeps the children of `container` in step with `items`: one node per key, made by `create`
// (which answers `{ node, update }`) the first time the key shows, updated each time, put in the
// items' order; the nodes of keys no longer there are removed, so the page stays bounded.
export function patchList(container, memo, items, keyOf, create) {
  const seen = new Set();
  let previous = null;
  items.forEach((item, index) => {
    const key = String(keyOf(item, index));
    if (seen.has(key)) return;
    seen.add(key);
    let entry = memo.get(key);
    if (!entry) {
      entry = create(item, index);
      memo.set(key, entry);
    }
    entry.update(item, index);
    const want = previous ? previous.nextSibling : container.firstChild;
    if (want !== entry.node) container.insertBefore(entry.node, want);
    previous = entry.node;
  });
  for (const [key, entry] of memo) {
    if (!seen.has(key)) {
      entry.node.remove();
      memo.delete(key);
    }
  }
}

// Plays `play` once for each new number: a number already played (or older than the newest
// played) is not played again when the next snapshot still holds it. What the page's first
// snapshot holds is only recorded, as it was played before the page opened, unless `playFirst`.
export function playOnce(state, name, seq, play, playFirst = false) {
  if (!Number.isFinite(seq)) return false;
  const key = `played_${name}`;
  const last = state[key];
  if (last !== undefined && seq <= last) return false;
  state[key] = seq;
  if (!state.drawnOnce && !playFirst) return false;
  play();
  return true;
}

// Registers the renderer of `kind` as one view made by `make()` on the kind's first snapshot and
// updated by each one after; the view's `update(snapshot, context)` draws.
export function mountView(kind, make) {
  registerRenderer(kind, (root, snapshot, context) => {
    if (!context.state.view) {
      context.state.view = make(snapshot);
      root.replaceChildren(context.state.view.node);
    }
    context.state.view.update(snapshot, context);
    context.state.drawnOnce = true;
  });
}

// Restarts a class-driven animation on a node.
export function replay(node, cls) {
  node.classList.remove(cls);
  void node.offsetWidth;
  node.classList.add(cls);
}

// A clock shown from the time left a snapshot sent: counts down by itself each quarter second
// while it runs, from the moment the snapshot arrived. `text(ms)` makes the shown text; `onTick`
// is told each new time. The clock stops itself once its node leaves the page.
export function clockView(node, text, onTick) {
  let since = 0;
  let left = 0;
  let running = false;
  let timer = null;
  const show = () => {
    const now = leftAt(left, since, performance.now(), running);
    setText(node, text(now));
    if (onTick) onTick(now);
    return now;
  };
  const stop = () => {
    if (timer !== null) clearInterval(timer);
    timer = null;
  };
  return {
    set(leftMs, isRunning) {
      since = performance.now();
      left = Number.isFinite(leftMs) ? leftMs : 0;
      running = Boolean(isRunning);
      const now = show();
      if (running && now > 0 && timer === null) {
        timer = setInterval(() => {
          if (!node.isConnected || show() <= 0 || !running) stop();
        }, 250);
      } else if (!running || now <= 0) {
        stop();
      }
    },
    stop,
  };
}

// A title line of a card.
export function titleView(cls = 'title') {
  return h('div', { class: `ov-title ${cls}`, 'data-fit': 'line', ...el('title') });
}

// The note shown with a test or preview result.
export function noteView() {
  return h('div', { class: 'test-note', ...el('meta') });
}

export function setNote(node, note) {
  setText(node, typeof note === 'string' ? note : '');
  node.hidden = typeof note !== 'string' || note.length === 0;
}

// A value that is a count.
export function setCount(node, value) {
  setText(node, formatCount(value));
}
