// The jar: a glass that fills with one coin per gift, each coin showing its gift's picture. New
// coins fall in from the top; the pile is placed by the jar's physics so that every page shows
// the same one; an emptying shakes the glass.
import { el, h, setText } from '../shared/dom.js';
import { formatCount, patchList, picture, playOnce, replay, titleView } from '../games/game-view.js';
import { coinPlace, fallHeight, fillShare } from './jar-physics.js';

const FALL_MS = 900;

// One coin: a disc with the gift's picture, served by the overlay server by gift id.
export function coinView(giftId) {
  const img = picture(`/o/gift/${encodeURIComponent(String(giftId))}`, { class: 'coin-img' });
  const node = h('div', { class: 'coin' }, h('span', { class: 'coin-rim' }), img);
  return { node, img };
}

const coinSizeOf = (value) => Math.min(120, Math.max(12, Number.isFinite(value) && value > 0 ? value : 40));

export function jarView() {
  const title = titleView('jar-title');
  const coins = h('div', { class: 'jar-coins' });
  const level = h('div', { class: 'jar-level' });
  const glass = h('div', { class: 'jar-glass', ...el('glass') }, level, coins, h('div', { class: 'jar-shine' }));
  const diamonds = h('span', { class: 'jar-diamonds', ...el('value') });
  const gifts = h('span', { class: 'jar-gifts', ...el('value') });
  const totals = h(
    'div',
    { class: 'jar-totals' },
    h('span', { class: 'jar-icon', ...el('icon') }, '💎'),
    diamonds,
    h('span', { class: 'jar-sep' }, '·'),
    gifts,
    h('span', { class: 'jar-label', ...el('label') }, 'cadeaux'),
  );
  const node = h('div', { class: 'jar card', ...el('card') }, title, glass, totals);
  const memo = new Map();
  let fresh = new Set();

  return {
    node,
    update(snap, context) {
      const state = context.state;
      setText(title, snap.titre);
      title.hidden = !snap.titre;
      totals.hidden = snap.show_total === false;
      setText(diamonds, formatCount(snap.total_diamonds));
      setText(gifts, formatCount(snap.total_gifts));
      const list = Array.isArray(snap.coins) ? snap.coins.filter((c) => c && Number.isFinite(c.s)) : [];
      const size = coinSizeOf(snap.coin_size);
      glass.style.setProperty('--coin', `${size}px`);
      level.style.setProperty('--fill', String(fillShare(list.length, snap.capacity)));

      playOnce(state, 'empty', snap.empty_seq, () => replay(glass, 'emptied'));
      // The first snapshot shows the pile as it is; later ones drop only the coins they add.
      const known = state.drawnOnce === true;
      fresh = new Set();
      patchList(
        coins,
        memo,
        list,
        (c) => c.s,
        (c) => {
          const view = coinView(c.g);
          if (known) fresh.add(c.s);
          return { node: view.node, update() {} };
        },
      );

      const width = glass.clientWidth || 200;
      const height = glass.clientHeight || 300;
      const k = context.animScale > 0 ? context.animScale : 1;
      list.forEach((c, index) => {
        const entry = memo.get(String(c.s));
        if (!entry) return;
        const place = coinPlace(index, c.s, width, size);
        const at = (y) => `translate(${place.x - size / 2}px, ${-(y - size / 2)}px) rotate(${place.tilt}deg)`;
        entry.node.style.setProperty('width', `${size}px`);
        entry.node.style.setProperty('height', `${size}px`);
        entry.node.style.setProperty('transform', at(place.y));
        if (fresh.has(c.s) && typeof entry.node.animate === 'function') {
          const from = height + size;
          const frames = [];
          for (let i = 0; i <= 12; i++) frames.push({ transform: at(fallHeight(from, place.y, i / 12)) });
          entry.node.animate(frames, { duration: FALL_MS * k, easing: 'linear' });
        }
      });
    },
  };
}
