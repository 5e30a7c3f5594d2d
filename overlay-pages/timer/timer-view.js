// The countdown: its title, the time left counting down by itself, the bar of the time left, the
// recent additions (each popping once), the conversion line and the end text.
import { el, h, setText } from '../shared/dom.js';
import {
  avatarView,
  clockView,
  giftPicture,
  noteView,
  patchList,
  picture,
  setNote,
  setPicture,
} from '../games/game-view.js';
import { addText, barShare, clockText, isUrgent } from './timer-model.js';
import { wearDesign } from '../shared/design-look.js';

const STATUS_TEXT = { idle: 'Prêt', paused: 'En pause', finished: '' };
const ADDS_SHOWN = 5;

function addView(add, fresh) {
  const face = avatarView();
  const nick = h('span', { class: 'nick', ...el('nick') });
  const amount = h('span', { class: 'timer-add-ms value', ...el('value') });
  const gift = giftPicture(add.gift);
  const node = h('div', { class: `timer-add${fresh ? ' ov-enter' : ''}` }, amount, face.node, nick, gift);
  return {
    node,
    update(a) {
      setText(amount, addText(a.ms));
      node.classList.toggle('minus', a.ms < 0);
      face.update(a.user);
      face.node.hidden = !a.user;
      setText(nick, a.user ? a.user.nick : '');
      setPicture(gift, a.gift && a.gift.image);
    },
  };
}

export function timerView() {
  const portrait = picture(null, { class: 'timer-portrait', ...el('portrait') });
  const title = h('div', { class: 'ov-title timer-title dk-title', 'data-fit': 'line', ...el('title') });
  const tag = h('span', { class: 'status-tag timer-status', ...el('tag') });
  const flag = h('span', { class: 'status-tag timer-cap', ...el('flag') }, 'MAX');
  const clock = h('div', { class: 'timer-clock value', ...el('clock') });
  const fill = h('div', { class: 'timer-fill', ...el('fill') });
  const bar = h('div', { class: 'timer-bar', ...el('bar') }, fill);
  const end = h('div', { class: 'banner timer-end', ...el('banner') }, h('span', { ...el('text') }));
  const rate = h('div', { class: 'timer-rate', ...el('rate') });
  const adds = h('div', { class: 'timer-adds' });
  const note = noteView();
  const node = h(
    'div',
    { class: 'timer card', ...el('card') },
    portrait,
    title,
    h('div', { class: 'timer-tags' }, tag, flag),
    clock,
    bar,
    end,
    rate,
    adds,
    note,
  );
  const memo = new Map();
  let total = 0;
  let format = 'auto';
  let running = false;
  const countdown = clockView(
    clock,
    (ms) => clockText(ms, format),
    (ms) => {
      fill.style.setProperty('--share', String(barShare(ms, total)));
      clock.classList.toggle('urgent', isUrgent(ms, running));
    },
  );
  return {
    node,
    update(snap, context) {
      // The timer wears its own look when the settings name one: a classic clock or a band.
      wearDesign(node, context.design);
      setText(title, snap.title);
      title.hidden = !snap.title;
      format = snap.format === 'hms' ? 'hms' : 'auto';
      total = Number(snap.bar_total_ms) || 0;
      running = snap.running === true && snap.status === 'running';
      bar.hidden = snap.show_bar === false;
      const status = typeof snap.status === 'string' ? snap.status : 'idle';
      node.dataset.status = status;
      setText(tag, STATUS_TEXT[status] || '');
      tag.hidden = !STATUS_TEXT[status];
      flag.hidden = snap.at_cap !== true;
      const finished = status === 'finished';
      end.hidden = !finished || !snap.end_text;
      setText(end.firstChild, snap.end_text);
      countdown.set(snap.left_ms, running);
      setText(rate, snap.rate);
      rate.hidden = !snap.rate;
      const p = snap.portrait && typeof snap.portrait === 'object' ? snap.portrait : {};
      setPicture(portrait, p.src);
      portrait.hidden = !p.src;
      if (p.src) {
        portrait.dataset.frame = typeof p.fit === 'string' ? p.fit : 'buste';
        portrait.style.setProperty('--p-size', `${Math.min(400, Math.max(20, Number(p.size) || 100))}px`);
        portrait.style.setProperty('--p-zoom', String(Math.min(4, Math.max(0.2, (Number(p.zoom) || 100) / 100))));
        portrait.style.setProperty('--p-x', `${Math.min(400, Math.max(-400, Number(p.x) || 0))}px`);
        portrait.style.setProperty('--p-y', `${Math.min(400, Math.max(-400, Number(p.y) || 0))}px`);
        portrait.style.setProperty('--p-opacity', String(Math.min(100, Math.max(0, Number(p.opacity ?? 100))) / 100));
      }
      node.classList.toggle('deco', snap.deco === true);
      // The newest additions, newest first; each pops when its number is new to the page.
      const list =
        snap.show_adds === false || !Array.isArray(snap.adds)
          ? []
          : snap.adds.filter((a) => a && Number.isFinite(a.seq));
      const shown = list.slice(-ADDS_SHOWN).reverse();
      const seenBefore = context.state.addsSeen;
      const newest = seenBefore === undefined ? Infinity : seenBefore;
      patchList(
        adds,
        memo,
        shown,
        (a) => a.seq,
        (a) => addView(a, a.seq > newest),
      );
      for (const a of list) context.state.addsSeen = Math.max(context.state.addsSeen ?? 0, a.seq);
      if (context.state.addsSeen === undefined) context.state.addsSeen = 0;
      adds.classList.toggle('no-who', snap.show_who === false);
      setNote(note, snap.test_note);
    },
  };
}
