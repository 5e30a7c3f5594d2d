// The throne: the king and their coins, the challengers under them, and the banner of a new king
// played once per number while it shows.
import { el, h, setText } from '../shared/dom.js';
import {
  avatarView,
  formatCount,
  mountView,
  noteView,
  playOnce,
  replay,
  setNote,
  titleView,
} from '../games/game-view.js';
import { showStatus, showTitle, statusTag, tallyList } from '../games/contest-view.js';

function throneView() {
  const title = titleView('throne-title');
  const tag = statusTag();
  const crown = h('span', { class: 'throne-crown', ...el('crown') }, '\u{1F451}');
  const face = avatarView('king_avatar');
  const nick = h('div', { class: 'throne-nick nick', 'data-fit': 'line', ...el('king_nick') });
  const coins = h('div', { class: 'throne-coins value', ...el('value') });
  const empty = h('div', { class: 'throne-empty', ...el('text') }, 'Le trône est libre');
  const king = h('div', { class: 'throne-king', ...el('king') }, crown, face.node, nick, coins);
  const challengers = tallyList('throne-challengers');
  const newKing = h('span', { class: 'nick', ...el('nick') });
  const oldKing = h('span', { class: 'nick', ...el('nick') });
  const dethroned = h('span', { class: 'throne-old' }, ' détrône ', oldKing);
  const banner = h(
    'div',
    { class: 'banner throne-banner', ...el('banner') },
    h('span', { class: 'announce-text', ...el('text') }, newKing, ' prend le trône', dethroned, ' !'),
  );
  const note = noteView();
  const node = h(
    'div',
    { class: 'throne card', ...el('card') },
    title,
    h('div', { class: 'contest-tags' }, tag.node),
    king,
    empty,
    banner,
    challengers.node,
    note,
  );
  let hideTimer = null;
  return {
    node,
    update(snap, context) {
      showTitle(title, snap.title);
      showStatus(node, tag, snap);
      const k = snap.king && typeof snap.king === 'object' ? snap.king : null;
      king.hidden = !k;
      empty.hidden = Boolean(k);
      face.update(k && k.user);
      setText(nick, k && k.user ? k.user.nick : '');
      setText(coins, k ? formatCount(k.total) : '');
      challengers.update(snap.challengers, 1);
      // The banner shows while the snapshot holds it, at most its time left; a new number plays
      // its entry and makes the king's card pop.
      const a = snap.announce && typeof snap.announce === 'object' ? snap.announce : null;
      if (!a) {
        banner.hidden = true;
        return setNote(note, snap.test_note);
      }
      setText(newKing, a.new ? a.new.nick : '');
      setText(oldKing, a.old ? a.old.nick : '');
      dethroned.hidden = !a.old;
      banner.hidden = false;
      if (hideTimer !== null) clearTimeout(hideTimer);
      const left = Number.isFinite(a.remaining_ms) ? Math.max(0, a.remaining_ms) : 0;
      hideTimer = setTimeout(() => {
        banner.hidden = true;
        hideTimer = null;
      }, left + 2000);
      playOnce(context.state, 'announce', a.seq, () => {
        replay(banner, 'ov-enter');
        replay(king, 'pop');
      });
      setNote(note, snap.test_note);
    },
  };
}

mountView('throne', throneView);
