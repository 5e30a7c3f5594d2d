// The page list and the switching between pages.
import { el, clear } from '../runtime/dom.js';
import { errorToast } from '../runtime/toast.js';
import { mayLeave } from '../runtime/page.js';
import { closeMenu } from '../runtime/menu.js';
import { focusFirst, focusedNow } from '../runtime/focus.js';

// Switches pages in `main`; `sidebar.setActive` marks the entry, and `onSwitch` is called once the
// page left, before the next one is drawn. Returns `go(id, arg)`.
export function createNavigator(pages, main, sidebar, onSwitch = () => {}) {
  let current = null; // {id, unmount}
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
    onSwitch();
    // A button of the page that goes (a shortcut to another page) takes the keyboard with it: the
    // new page's first heading takes it, shown, so that Tab goes on in that page rather than from
    // the window's top. (From the sidebar, the keyboard stays on its entry.)
    const handOn = main.contains(document.activeElement);
    const root = el('div', { class: 'page-root' });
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
    return true;
  }
  return { go, current: () => current && current.id };
}
