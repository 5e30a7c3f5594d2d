// The page side shared by the event and card overlays: their sheets, viewers' pictures, filled-in
// templates, one card at a time with its own end, and lists keyed by sequence numbers whose nodes
// are kept from one snapshot to the next.
import { el, h } from '../shared/dom.js';
import { pictureMissing, watchPicture } from '../shared/missing-pictures.js';
import { cardExpired, cardStep, imageUrl, listStep, textParts } from './event-model.js';

// Links a kind's sheet once; a page of that kind links it as its script loads, before the first
// snapshot, so the first card is drawn in its look.
export function useSheet(href) {
  const doc = document;
  for (const link of doc.querySelectorAll('link[rel=stylesheet]')) if (link.getAttribute('href') === href) return;
  doc.head.appendChild(h('link', { rel: 'stylesheet', href }));
}

export function sheetFor(kinds, href) {
  if (!kinds.includes(document.body.dataset.kind)) return;
  useSheet('/o/assets/event-kit/event-kit.css');
  useSheet(href);
}

// A picture that hides itself when its address does not answer, so a missing gift or badge
// leaves no broken icon.
export function picture(src, attrs) {
  const url = imageUrl(src);
  if (!url || pictureMissing(url)) return null;
  const img = watchPicture(h('img', { ...attrs, src: url, alt: '', decoding: 'async', draggable: 'false' }));
  img.addEventListener('error', () => img.classList.add('ev-broken'), { once: true });
  return img;
}

// A viewer's photo, or the first letter of the nick on a disc when there is none.
export function avatar(user, id = 'avatar') {
  const nick = user && typeof user.nick === 'string' ? user.nick : '';
  const img = picture(user && user.avatar, { class: 'ev-av-img' });
  const initial = Array.from(nick.trim())[0] || '?';
  return h('span', { class: 'ev-avatar', ...el(id) }, img || h('span', { class: 'ev-initial' }, initial.toUpperCase()));
}

const PART_ELEMENTS = { pseudo: 'nick', cadeau: 'gift_name', nombre: 'count', pieces: 'value' };

// A filled-in template: the literal text plain, the named values each in its own span that the
// style and the element overrides reach (`hl` is the element of all named values of the kind).
export function templateNodes(parts, named = (k) => (k === 'text' ? null : 'hl')) {
  return textParts(parts).map((p) => {
    if (p.k === 'text') return p.v;
    const id = named(p.k, PART_ELEMENTS[p.k]);
    return h('span', { class: `ev-part ev-part-${p.k}`, ...(id ? el(id) : {}) }, p.v);
  });
}

// Takes a node away after its exit animation (or at once when the style has none); the node is
// gone for good whatever the animation does.
export function dropNode(node, context) {
  if (!node || !node.parentNode || node.classList.contains('ov-leave')) return;
  node.classList.remove('ov-enter');
  node.classList.add('ov-leave');
  const k = context && context.animScale > 0 ? context.animScale : 1;
  const done = () => node.remove();
  node.addEventListener('animationend', (e) => e.target === node && done());
  setTimeout(done, Math.round(600 * k) + 50);
}

// One card at a time under `stage` (alerts, score, tap and identity cards, media): a new sequence
// number replaces the card with an entry, the same one is updated in place, and a card leaves on
// its own a moment after its time is up. `make(current)` builds the card, `update(node, current)`
// refreshes it.
export function oneCard(stage, context, current, make, update) {
  const memo = context.state.card || (context.state.card = {});
  const step = cardStep(memo, current, Date.now());
  if (step.leave && memo.node) {
    dropNode(memo.node, context);
    memo.node = null;
  }
  if (step.enter) {
    const node = make(current);
    node.classList.add('ov-enter');
    memo.node = node;
    stage.appendChild(node);
  } else if (step.update && memo.node) {
    update(memo.node, current);
  }
  if (step.deadline !== null) {
    clearTimeout(memo.timer);
    const seq = current.seq;
    memo.timer = setTimeout(() => {
      if (memo.shown !== seq) return;
      cardExpired(memo, seq);
      dropNode(memo.node, context);
      memo.node = null;
    }, step.deadline - Date.now());
  }
  return memo.node;
}

// The remaining time of a card as a bar that empties by itself: it starts at the part of the time
// still left and runs out with it.
export function timeBar(current) {
  const bar = h('div', { class: 'ev-timebar' }, h('div', { class: 'ev-timebar-fill' }));
  setTimeBar(bar, current);
  return bar;
}

export function setTimeBar(bar, current) {
  const whole = Number(current.duration_ms) || 0;
  const left = Math.min(whole, Number(current.remaining_ms) || 0);
  const fill = bar.firstChild;
  fill.style.setProperty('--left', whole > 0 ? String(left / whole) : '0');
  fill.style.setProperty('--left-ms', `${left}ms`);
  // Restarts the emptying from the new point.
  fill.classList.remove('run');
  void fill.offsetWidth;
  fill.classList.add('run');
}

// A list keyed by sequence numbers: nodes of known items are kept (and updated), new ones made
// (with an entry the first time they show), gone ones removed, all in the snapshot's order.
export function keyedList(container, context, name, items, make, update) {
  const memo = context.state[name] || (context.state[name] = { nodes: new Map() });
  const { keep, enter } = listStep(memo, items);
  const wanted = new Set(keep.map((it) => it.seq));
  for (const [seq, node] of memo.nodes) {
    if (!wanted.has(seq)) {
      node.remove();
      memo.nodes.delete(seq);
    }
  }
  let previous = null;
  for (const item of keep) {
    let node = memo.nodes.get(item.seq);
    if (!node) {
      node = make(item);
      if (enter.has(item.seq)) node.classList.add('ov-enter');
      memo.nodes.set(item.seq, node);
    } else if (update) {
      update(node, item);
    }
    const at = previous ? previous.nextSibling : container.firstChild;
    if (at !== node) container.insertBefore(node, at);
    previous = node;
  }
  return memo.nodes;
}
