// The cannon overlay: each gift volley fires its gift's picture across the page from its side, and
// a banner names the viewer and the gift while the volley is recent. Shots and banners are keyed
// on the volleys' sequence numbers: a volley already fired is not fired again by a later snapshot.
import { el, h } from '../shared/dom.js';
import { avatar, keyedList, picture, sheetFor, templateNodes, useSheet } from '../event-kit/event-kit.js';
import { cannonTiming, giftPicture, listStep, volleyShots } from '../event-kit/event-model.js';
import { registerRenderer } from '../shared/render.js';

sheetFor(['cannon'], '/o/assets/effects/effects.css');

// Shots in the air at most, whatever the volleys ask: the page stays light.
const MAX_SHOTS_IN_AIR = 120;
// Banners on screen at most, the newest ones.
const MAX_BANNERS = 3;

function fire(sky, volley, timing) {
  const right = volley.side === 'right';
  const src = giftPicture(volley.gift_id);
  for (const shot of volleyShots(volley, timing)) {
    if (sky.childElementCount >= MAX_SHOTS_IN_AIR) return;
    const node = h(
      'span',
      { class: 'cn-shot', ...el('shot') },
      picture(src, { class: 'cn-shot-img' }) || h('span', { class: 'cn-shot-dot' }, '●'),
    );
    const endX = 30 + shot.arc * 1.2;
    const set = (name, value) => node.style.setProperty(name, value);
    set('--x0', right ? '104' : '-4');
    set('--x1', String(right ? 100 - endX : endX));
    set('--y0', shot.fromY.toFixed(1));
    set('--y1', shot.toY.toFixed(1));
    set('--arc', shot.arc.toFixed(1));
    set('--flight', `${timing.flightMs}ms`);
    node.style.animationDelay = `${shot.delayMs - shot.skipMs}ms`;
    node.dataset.volley = String(volley.seq);
    const done = () => node.remove();
    node.addEventListener('animationend', (e) => e.target === node && done());
    setTimeout(done, shot.delayMs + timing.flightMs + 200);
    sky.appendChild(node);
  }
}

function banner(volley, snapshot) {
  const src = giftPicture(volley.gift_id);
  const parts = templateNodes(volley.text, (k) => (k === 'text' ? null : 'hl'));
  return h(
    'div',
    { class: `ev-card cn-banner cn-${volley.side === 'right' ? 'right' : 'left'}`, ...el('card') },
    snapshot.show_avatar ? avatar(volley.user) : null,
    picture(src, { class: 'cn-gift', ...el('gift_img') }),
    h('span', { class: 'cn-text', ...el('text') }, parts),
  );
}

registerRenderer('cannon', (root, snapshot, context) => {
  useSheet('/o/assets/event-kit/event-kit.css');
  useSheet('/o/assets/effects/effects.css');
  let s = context.state.page;
  if (!s) {
    const sky = h('div', { class: 'cn-sky' });
    const banners = h('div', { class: 'cn-banners' });
    s = context.state.page = { sky, banners, fired: {} };
    root.replaceChildren(h('div', { class: 'cn-page' }, sky, banners));
  }
  const timing = cannonTiming(snapshot.speed, context.animScale);
  const { keep, enter } = listStep(s.fired, snapshot.volleys);
  for (const volley of keep) if (enter.has(volley.seq)) fire(s.sky, volley, timing);
  const shown = snapshot.banner === true ? keep.slice(-MAX_BANNERS) : [];
  keyedList(s.banners, context, 'banners', shown, (volley) => banner(volley, snapshot), null);
});
