// The page list and the switching between pages.
import { el, clear } from '../runtime/dom.js';
import { errorToast } from '../runtime/toast.js';
import { mayLeave, pagePainted } from '../runtime/page.js';
import { closeMenu } from '../runtime/menu.js';
import { focusFirst, focusedNow } from '../runtime/focus.js';

// How long the window's first page waits at most for the frame's own parts above it (the start's
// warnings): a back end that never answers leaves no window blank.
const HOLD_MAX_MS = 1500;

// Switches pages in `main`; `sidebar.setActive` marks the entry, and `onSwitch(id)` is called once
// the page left, before the next one is drawn. A page is drawn at once, in the task of the press: what
// its answers bring takes a room the page keeps for it, so that nothing moves when they come, and
// nothing waits for them (a request can take seconds where a name server does not answer). Only
// the frame's own parts above every page hold the page see-through (`first-drawing`):
// `hold(promise)` keeps the page shown now unseen until the promise settles (the start's warnings,
// put in the band above the page, so that the window's first page is seen below them), at most
// HOLD_MAX_MS. `onShown(id)` is told once the page can be seen. Returns {go(id, arg), current,
// hold}.
export function createNavigator(pages, main, sidebar, onSwitch = () => {}, onShown = () => {}) {
  let current = null; // {id, unmount}
  let root = null;
  let shown = null; // the root last told to onShown
  let holds = 0;
  const draw = () => {
    main.classList.toggle('first-drawing', holds > 0);
    if (!root || holds > 0 || shown === root) return;
    shown = root;
    try {
      onShown(current.id);
    } catch (e) {
      console.error(`shown ${current.id}:`, e);
    }
  };
  const hold = (promise) => {
    holds += 1;
    draw();
    let done = false;
    const release = () => {
      if (done) return;
      done = true;
      holds -= 1;
      draw();
    };
    Promise.resolve(promise).then(release, release);
    setTimeout(release, HOLD_MAX_MS);
  };
  async function go(id, arg) {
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
    try {
      const unmount = page.mount(root, { go, arg });
      current.unmount = typeof unmount === 'function' ? unmount : null;
    } catch (e) {
      console.error(`mount ${page.id}:`, e);
      errorToast(e);
    }
    if (handOn && !focusedNow()) focusFirst(root);
    pagePainted(root);
    draw();
    return true;
  }
  return { go, current: () => current && current.id, hold };
}
