// The page list and the switching between pages.
import { el, clear } from '../runtime/dom.js';
import { errorToast } from '../runtime/toast.js';
import { mayLeave } from '../runtime/page.js';
import { closeMenu } from '../runtime/menu.js';
import { focusFirst, focusedNow } from '../runtime/focus.js';
import { answeredSince, requestMark } from '../runtime/shell.js';

// How long a page waits at most to be shown for what it asked as it was drawn.
const SETTLE_MAX_MS = 1500;

// Resolves once the page as it is now has been drawn (unseen): what came to it takes its place in
// a drawing of its own, before the one that shows it, so that showing it moves nothing. Told by a
// size observer, at the rendering after the next one (no timer: a test's clock may hold them).
function afterDrawing() {
  return new Promise((resolve) => {
    const probe = el('div', { 'aria-hidden': 'true' });
    // (Of a size from the start: an observer is not told of a box that keeps no size at all.)
    probe.style.cssText = 'position: fixed; left: 0; top: 0; width: 1px; height: 1px; visibility: hidden;';
    let seen = 0;
    const watch = new ResizeObserver(() => {
      seen += 1;
      if (seen === 1) {
        // Changed in a task of its own, it is told again at the next rendering.
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
          channel.port1.close();
          probe.style.width = '2px';
        };
        channel.port2.postMessage(null);
        return;
      }
      watch.disconnect();
      probe.remove();
      resolve();
    });
    document.body.append(probe);
    watch.observe(probe);
  });
}

// Switches pages in `main`; `sidebar.setActive` marks the entry, and `onSwitch(id)` is called once
// the page left, before the next one is drawn. A page is shown once what it asked as it was drawn has
// come (at most SETTLE_MAX_MS): its lists and notes take their places before the streamer sees
// it, and nothing moves under a click aimed at it when they come (until then it is drawn see-
// through, and takes no click). `hold(promise)` keeps the page shown now see-through until the
// promise settles too (the start's warnings, put above the page). `onShown(id)` is told once the
// page is seen. Returns {go(id, arg), current, hold}.
export function createNavigator(pages, main, sidebar, onSwitch = () => {}, onShown = () => {}) {
  let current = null; // {id, unmount}
  let root = null;
  let shown = null; // the root last seen, told to onShown
  // What the page shown waits for: its own first answers (held for its root only) and the frame's
  // (held for whichever page is shown).
  const holds = new Set();
  const draw = () => {
    if (!root) return;
    const mine = [...holds].some((h) => h.root === root);
    const frames = [...holds].some((h) => h.root === null);
    const waits = mine || frames;
    main.classList.toggle('settling', mine && !frames);
    main.classList.toggle('first-drawing', frames);
    if (waits || shown === root) return;
    shown = root;
    try {
      onShown(current.id);
    } catch (e) {
      console.error(`shown ${current.id}:`, e);
    }
  };
  function holdFor(at, promise) {
    const token = { root: at };
    holds.add(token);
    draw();
    const release = () => {
      holds.delete(token);
      draw();
    };
    Promise.race([promise, new Promise((r) => setTimeout(r, SETTLE_MAX_MS))])
      .then(afterDrawing, afterDrawing)
      .then(release);
  }
  const hold = (promise) => holdFor(null, promise);
  async function go(id, arg) {
    // What is asked from the call on (the start's own reads too) is waited for.
    const mark = requestMark();
    if (!(await mayLeave())) return false;
    const page = pages.find((p) => p.id === id) || pages[0];
    closeMenu(false);
    if (current && typeof current.unmount === 'function') {
      try {
        current.unmount();
      } catch (e) {
        console.error(`unmount ${current.id}:`, e);
      }
    }
    current = { id: page.id, unmount: null };
    sidebar.setActive(page.id);
    onSwitch(page.id);
    // A button of the page that goes (a shortcut to another page) takes the keyboard with it: the
    // new page's first heading takes it, shown, so that Tab goes on in that page rather than from
    // the window's top. (From the sidebar, the keyboard stays on its entry.)
    const handOn = main.contains(document.activeElement);
    root = el('div', { class: 'page-root' });
    clear(main);
    main.appendChild(root);
    main.scrollTop = 0;
    holdFor(root, answeredSince(mark, SETTLE_MAX_MS));
    try {
      const unmount = page.mount(root, { go, arg });
      current.unmount = typeof unmount === 'function' ? unmount : null;
    } catch (e) {
      console.error(`mount ${page.id}:`, e);
      errorToast(e);
    }
    if (handOn && !focusedNow()) focusFirst(root);
    return true;
  }
  return { go, current: () => current && current.id, hold };
}
