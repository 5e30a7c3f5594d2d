// The win counter: two columns of gifts, those that add wins and those that take wins away, each
// with what it is worth, and the counter itself when the instance shows one. The last move makes
// the moved gift and the counter jump once per move number.
import { el, h, setText } from '../shared/dom.js';
import { useSheet } from '../event-kit/event-kit.js';
import { formatCount, mountView, patchList, picture, playOnce, replay, setPicture } from '../games/game-view.js';
import { hexColor, pctFactor, pixels, winAlign, winBump, winLook, winValueText } from '../games/counters-model.js';

if (document.body.dataset.kind === 'win') useSheet('/o/assets/counters/counters.css');

function giftRow(side) {
  const img = picture(null, { class: 'win-gift', ...el('gift_img') });
  const value = h('span', { class: `win-value win-${side}-value`, ...el('value') });
  const name = h('span', { class: 'win-name', ...el('text') });
  const node = h('div', { class: `win-row win-row-${side}` }, img, h('span', { class: 'win-texts' }, value, name));
  return {
    node,
    update(entry, _index, snap) {
      const gift = entry.gift && typeof entry.gift === 'object' ? entry.gift : {};
      setPicture(img, gift.image || (Number.isFinite(gift.id) ? `/o/gift/${gift.id}` : null));
      setText(value, winValueText(side, entry.value, snap.mot));
      setText(name, typeof gift.name === 'string' ? gift.name : '');
      name.hidden = snap.show_name !== true;
      node.dataset.gift = String(gift.id);
    },
  };
}

function column(side) {
  return { node: h('div', { class: `win-col win-col-${side}` }), memo: new Map() };
}

function winView() {
  const plus = column('plus');
  const minus = column('minus');
  const total = h('div', { class: 'win-total', ...el('title') });
  const node = h(
    'div',
    { class: 'win-page' },
    h('div', { class: 'win-board', ...el('card') }, plus.node, total, minus.node),
  );
  // The snapshot being drawn: kept rows read its word and settings when they update.
  let drawn = null;
  return {
    node,
    update(snap, context) {
      drawn = snap;
      const set = (name, value) => node.style.setProperty(name, value);
      set('--win-plus', hexColor(snap.plus_color, '#1e7bff'));
      set('--win-minus', hexColor(snap.minus_color, '#ff1f1f'));
      set('--win-outline', hexColor(snap.outline, '#000000'));
      set('--win-gap', `${pixels(snap.gap_px, 400)}px`);
      set('--win-margin', `${pixels(snap.margin_px, 400)}px`);
      set('--win-img', String(pctFactor(snap.image_pct, 20, 400)));
      set('--win-text', String(pctFactor(snap.text_pct, 20, 400)));
      set('--win-align', winAlign(snap.valign));
      node.dataset.look = String(winLook(snap.look));
      node.classList.toggle('win-tight', snap.valign === 'serre');
      for (const [col, list, side] of [
        [plus, snap.plus, 'plus'],
        [minus, snap.minus, 'minus'],
      ]) {
        const items = Array.isArray(list)
          ? list.filter((e) => e && typeof e === 'object' && e.gift && typeof e.gift === 'object')
          : [];
        patchList(
          col.node,
          col.memo,
          items,
          (e) => e.gift.id,
          () => {
            const row = giftRow(side);
            return { node: row.node, update: (e, i) => row.update(e, i, drawn) };
          },
        );
        col.node.hidden = items.length === 0;
      }
      const shown = Number.isFinite(snap.total);
      total.hidden = !shown;
      setText(total, shown ? formatCount(snap.total) : '');
      total.classList.toggle('win-negative', shown && snap.total < 0);
      const bump = winBump(snap.bump);
      if (bump && snap.animate !== false) {
        playOnce(context.state, 'bump', bump.seq, () => {
          for (const col of [plus, minus]) {
            const row = col.memo.get(String(bump.giftId));
            if (row) replay(row.node, 'win-bumped');
          }
          if (shown) replay(total, 'win-bumped');
        });
      }
    },
  };
}

mountView('win', winView);
