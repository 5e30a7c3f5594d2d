// What the wheels and the slot machine share: a frame loop that follows a spin from the time it
// had run when its snapshot was built, the result banner with its filled-in text, and the card of
// the viewer who launched it.
import { el, h, setText } from '../shared/dom.js';
import { avatarView, noteView, playOnce, replay, setNote, setParts } from './game-view.js';

// Runs `frame(elapsedMs)` on each frame from `elapsedMs` on, until `frame` answers false or the
// node leaves the page. Answers a stop function.
export function runFrames(node, elapsedMs, frame) {
  const start = performance.now() - (Number.isFinite(elapsedMs) ? elapsedMs : 0);
  let id = 0;
  let stopped = false;
  const step = () => {
    if (stopped || !node.isConnected) return;
    if (frame(performance.now() - start) === false) return;
    id = requestAnimationFrame(step);
  };
  step();
  return () => {
    stopped = true;
    cancelAnimationFrame(id);
  };
}

// The banner of a spin's result and the launcher's card.
export function resultView() {
  const text = h('div', { class: 'spin-text', ...el('text') });
  const note = noteView();
  const banner = h('div', { class: 'banner spin-banner', ...el('banner') }, text, note);
  const face = avatarView();
  const nick = h('span', { class: 'nick', 'data-fit': 'line', ...el('nick') });
  const launcher = h('div', { class: 'spin-launcher', ...el('launcher') }, face.node, nick);
  banner.hidden = true;
  launcher.hidden = true;
  return {
    banner,
    launcher,
    // `current` is the spin (or null), `revealed` whether its result shows now.
    update(current, revealed, showLauncher, state) {
      launcher.hidden = !current || showLauncher === false;
      if (current) {
        face.update(current.user);
        setText(nick, current.user ? current.user.nick : '');
      }
      const show = Boolean(current && revealed);
      if (show) {
        setParts(text, current.text);
        setNote(note, current.test_note);
        if (banner.hidden) {
          banner.hidden = false;
          playOnce(state, 'reveal', current.seq, () => replay(banner, 'ov-enter'), true);
        }
      } else {
        banner.hidden = true;
      }
    },
  };
}

// A colour of a case: a hexadecimal colour only.
export function caseColor(value, index) {
  if (typeof value === 'string' && /^#([0-9a-f]{3}|[0-9a-f]{6}|[0-9a-f]{8})$/i.test(value)) return value;
  const fallback = ['#f94144', '#f3722c', '#f9c74f', '#90be6d', '#43aa8b', '#577590', '#9b5de5', '#f15bb5'];
  return fallback[index % fallback.length];
}
