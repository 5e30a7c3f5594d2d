// The goal overlay: the goal's title and gift, the count reached over the target on a bar, laps,
// and a celebration played once per palier reached.
import { el, h, setText } from '../shared/dom.js';
import { formatCount, giftPicture, mountView, playOnce, replay, setPicture } from '../games/game-view.js';
import { ratio } from '../games/game-math.js';
import { wearDesign } from '../shared/design-look.js';

function goalView() {
  const giftImg = giftPicture(null);
  const title = h('div', { class: 'ov-title goal-title dk-title', 'data-fit': 'line', ...el('title') });
  const value = h('span', { class: 'goal-value value', ...el('value') });
  const laps = h('span', { class: 'goal-laps', ...el('meta') });
  const fill = h('div', { class: 'goal-fill', ...el('fill') });
  const pct = h('span', { class: 'goal-pct', ...el('pct') });
  const bar = h('div', { class: 'goal-bar', ...el('bar') }, fill, pct);
  const head = h('div', { class: 'goal-head' }, giftImg, title, h('span', { class: 'goal-numbers' }, value, laps));
  const nick = h('span', { class: 'nick', ...el('nick') });
  const banner = h('div', { class: 'banner goal-banner' }, h('span', { class: 'goal-banner-text' }), nick);
  const node = h('div', { class: 'goal card', ...el('card') }, head, bar, banner);
  banner.hidden = true;
  let hideTimer = null;
  return {
    node,
    update(snap, context) {
      // The goal wears its own look when the settings name one: a bar, a gift card or a band.
      wearDesign(node, context.design);
      const gift = snap.gift && typeof snap.gift === 'object' ? snap.gift : null;
      setPicture(giftImg, gift && gift.image);
      giftImg.hidden = !gift || !gift.image;
      setText(title, snap.titre || (gift ? gift.name : ''));
      setText(value, `${formatCount(snap.current)} / ${formatCount(snap.target)}`);
      setText(laps, snap.laps > 0 ? `Tour ${snap.laps + 1}` : '');
      laps.hidden = !(snap.laps > 0);
      const share = ratio(snap.current, snap.target);
      fill.style.setProperty('--share', String(share));
      setText(pct, `${Math.floor(share * 100)} %`);
      node.classList.toggle('reached', snap.reached === true);
      node.classList.toggle('bar-top', snap.bar_pos === 'haut');
      const c = snap.celebrate && typeof snap.celebrate === 'object' ? snap.celebrate : null;
      if (c && snap.celebration !== false) {
        playOnce(context.state, 'celebrate', c.seq, () => {
          setText(banner.firstChild, `Objectif ${formatCount(c.target)} atteint !`);
          setText(nick, c.nick ? `Merci ${c.nick} (${formatCount(c.count)})` : '');
          banner.hidden = false;
          replay(banner, 'ov-enter');
          if (hideTimer !== null) clearTimeout(hideTimer);
          hideTimer = setTimeout(
            () => {
              banner.hidden = true;
              hideTimer = null;
            },
            6000 * (context.animScale > 0 ? context.animScale : 1),
          );
        });
      }
    },
  };
}

mountView('goal_bar', goalView);
