// The hearts overlay: each batch of likes releases its hearts from the chosen side, rising and
// drifting in the palette's colours, and a big batch shows its viewer on a small card. Bursts are
// keyed on their sequence numbers: a burst already released is not released again.
import { el, h } from '../shared/dom.js';
import { sheetFor, useSheet } from '../event-kit/event-kit.js';
import { groupDigits, heartsPlan } from '../event-kit/event-model.js';
import { registerRenderer } from '../shared/render.js';

sheetFor(['hearts'], '/o/assets/effects/effects.css');

// Name cards on screen at most, and how long one stays.
const MAX_NICKS = 3;
const NICK_MS = 3000;

function release(sky, heart, context) {
  const node = h('span', { class: 'ht-heart', ...el('icon') }, '❤');
  const set = (name, value) => node.style.setProperty(name, value);
  set('--hc', heart.color);
  set('--x', heart.x.toFixed(1));
  set('--drift', heart.drift.toFixed(1));
  set('--rise', heart.rise.toFixed(1));
  set('--size', `${heart.size}px`);
  const k = context.animScale > 0 ? context.animScale : 1;
  const flight = Math.round(heart.flightMs * k);
  set('--flight', `${flight}ms`);
  node.style.animationDelay = `${heart.delayMs}ms`;
  const done = () => node.remove();
  node.addEventListener('animationend', (e) => e.target === node && done());
  setTimeout(done, heart.delayMs + flight + 200);
  sky.appendChild(node);
}

function nickCard(cards, item, context) {
  const node = h(
    'div',
    { class: 'ev-card ht-card ov-enter', ...el('card') },
    h('span', { class: 'ht-nick', ...el('nick') }, item.nick),
    h('span', { class: 'ht-likes', ...el('value') }, `❤ ${groupDigits(item.likes)}`),
  );
  while (cards.childElementCount >= MAX_NICKS) cards.firstChild.remove();
  cards.appendChild(node);
  const k = context.animScale > 0 ? context.animScale : 1;
  setTimeout(() => node.remove(), Math.round(NICK_MS * k));
}

registerRenderer('hearts', (root, snapshot, context) => {
  useSheet('/o/assets/event-kit/event-kit.css');
  useSheet('/o/assets/effects/effects.css');
  let s = context.state.page;
  if (!s) {
    const sky = h('div', { class: 'ht-sky' });
    const cards = h('div', { class: 'ht-cards' });
    s = context.state.page = { sky, cards, released: {} };
    root.replaceChildren(h('div', { class: 'ht-page' }, sky, cards));
  }
  const plan = heartsPlan(s.released, snapshot, s.sky.childElementCount);
  for (const heart of plan.hearts) release(s.sky, heart, context);
  for (const item of plan.nicks) nickCard(s.cards, item, context);
});
