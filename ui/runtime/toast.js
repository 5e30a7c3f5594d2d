// Toasts: short messages in one container below the top bar, closing by themselves (or, for what
// the streamer must not miss, when closed).
//
// A toast comes by itself, over whatever the page has there (its main buttons at the top right, a
// search field, a row's actions), while the streamer may be aiming at it: its words take no press,
// which goes to what is under them; only its own controls (« Fermer », its action) take one. While
// the pointer is over its words, the toast is drawn see-through, so that what a press there reaches
// is what the streamer sees; over its controls, or away, it is drawn whole, to be read and closed.
import { el, icon } from './dom.js';
import { errorText } from './errors.js';
import { focusShown, isBusy, markBusy } from './focus.js';

const ICONS = { success: 'fa-check', error: 'fa-xmark', warning: 'fa-triangle-exclamation', info: 'fa-circle-info' };
let container = null;
// Where the keyboard was before it came into the toasts (a Tab, a click on one).
let cameFrom = null;

// A holder of toasts notes where the keyboard was before it came into one of them.
const watched = new WeakSet();
function watch(holder) {
  if (!watched.has(holder)) {
    watched.add(holder);
    holder.addEventListener('focusin', (e) => {
      if (e.relatedTarget instanceof Element && !holder.contains(e.relatedTarget)) cameFrom = e.relatedTarget;
    });
  }
  return holder;
}

function box() {
  if (!container || !container.isConnected) {
    container = el('div', { class: 'toast-container', role: 'status', 'aria-live': 'polite' });
    document.body.appendChild(container);
  }
  return watch(container);
}

// Where the pointer last was in the window (null once it has left it).
let pointer = null;
const CONTROLS = 'button, a[href], input, select, textarea, summary';
const inside = (r, p) => p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;

// Draws each floating toast see-through while the pointer is over its words (not its controls).
function showWhatIsUnder() {
  if (!container || !container.firstElementChild) return;
  for (const node of container.children) {
    if (!node.classList.contains('toast')) continue;
    const over =
      !!pointer &&
      inside(node.getBoundingClientRect(), pointer) &&
      ![...node.querySelectorAll(CONTROLS)].some((c) => inside(c.getBoundingClientRect(), pointer));
    node.classList.toggle('see-through', over);
  }
}

if (globalThis.document) {
  document.addEventListener(
    'pointermove',
    (e) => {
      pointer = { x: e.clientX, y: e.clientY };
      showWhatIsUnder();
    },
    { capture: true, passive: true },
  );
  document.documentElement.addEventListener('pointerleave', () => {
    pointer = null;
    showWhatIsUnder();
  });
}

// A toast that goes while it holds the keyboard hands it on: to the next toast still there, else
// the one before, else back where it came from, else to the page's content.
function handOnKeyboard(node) {
  if (!node.contains(document.activeElement)) return;
  const others = [...node.parentNode.children].filter(
    (t) => t !== node && t.classList.contains('toast') && !t.classList.contains('hiding'),
  );
  const next = others.find((t) => node.compareDocumentPosition(t) & Node.DOCUMENT_POSITION_FOLLOWING);
  const toast = next || others[others.length - 1];
  let target = toast && toast.querySelector('.toast-close');
  if (!target && cameFrom && cameFrom.isConnected) target = cameFrom;
  if (!target) {
    target = document.querySelector('main');
    if (target && !target.hasAttribute('tabindex')) target.setAttribute('tabindex', '-1');
  }
  if (target) focusShown(target);
}

// The room a toast that went leaves in its holder while a toast after it is still there: its
// height, nothing to read or reach, see-through to the page, so that none of the toasts after it
// moves up under the pointer. Rooms with no toast after them go at once (nothing follows them).
function roomOf(node) {
  const room = el('div', { class: 'toast-room', 'aria-hidden': 'true' });
  room.style.height = `${node.getBoundingClientRect().height}px`;
  return room;
}

function trimRooms(holder) {
  for (
    let last = holder.lastElementChild;
    last && last.classList.contains('toast-room');
    last = holder.lastElementChild
  )
    last.remove();
}

// Takes out of `holder` (one that keeps its spent toasts, see `keepSpent`) the toasts whose time
// is over: what follows them moves up. Called at the streamer's own doing (a change of page).
export function dropSpent(holder) {
  for (const spent of holder.querySelectorAll(':scope > .toast.spent')) {
    handOnKeyboard(spent);
    spent.remove();
  }
}

// Shows `message` (a text or an element) for `duration` ms (Infinity: until it is closed); returns
// a function that closes it. `action` is {label, onClick}. `place`: `holder`, the element that holds
// it in place of the floating stack; `keepSpent`, for a holder that the page's content follows: a
// toast whose time is over stays there as it is, marked spent, so that nothing below it moves then
// and no empty place is left (the spent ones go with the next toast closed in that holder, or by
// `dropSpent`); `onClose`, called once when it goes or is spent (closed or its time over).
export function toast(message, level = 'info', duration, action, place = {}) {
  const kind = ICONS[level] ? level : 'info';
  const ms = typeof duration === 'number' ? duration : kind === 'error' || kind === 'warning' ? 8000 : 4000;
  let timer = null;
  let told = false;
  const node = el('div', { class: `toast ${kind}` });
  const tell = () => {
    if (told) return;
    told = true;
    if (place.onClose) place.onClose();
  };
  // Once it has faded out: one whose time is over leaves its room while a toast follows it; one
  // the streamer closed goes with the rooms of its holder (and, in a holder that keeps them, its
  // spent toasts): what follows moves up at the streamer's own doing.
  const leave = (timeOver) => {
    const holder = node.parentNode;
    if (!holder) return;
    if (timeOver) {
      node.replaceWith(roomOf(node));
      trimRooms(holder);
      return;
    }
    node.remove();
    for (const room of holder.querySelectorAll(':scope > .toast-room')) room.remove();
    if (place.keepSpent) dropSpent(holder);
  };
  const close = (timeOver = false) => {
    if (node.classList.contains('hiding')) return;
    clearTimeout(timer);
    if (timeOver && place.keepSpent) {
      node.classList.add('spent');
      tell();
      return;
    }
    if (node.parentNode) handOnKeyboard(node);
    node.classList.add('hiding');
    setTimeout(() => leave(timeOver), 300);
    tell();
  };
  node.append(el('span', { class: 'toast-icon' }, icon(ICONS[kind])), el('div', { class: 'toast-message' }, message));
  if (action) {
    const button = el('button', { type: 'button', class: 'toast-action' }, action.label);
    button.addEventListener('click', async () => {
      if (isBusy(button)) return;
      markBusy(button, true);
      close();
      try {
        await action.onClick();
      } catch (e) {
        errorToast(e);
      }
    });
    node.append(button);
  }
  node.append(
    el(
      'button',
      { type: 'button', class: 'toast-close', title: 'Fermer', 'aria-label': 'Fermer', onclick: () => close() },
      icon('fa-xmark'),
    ),
  );
  (place.holder ? watch(place.holder) : box()).appendChild(node);
  // One that comes under the pointer resting on the page shows at once what a press there reaches.
  if (!place.holder) showWhatIsUnder();
  if (Number.isFinite(ms)) timer = setTimeout(() => close(true), ms);
  return () => close();
}

export function errorToast(e) {
  return toast(errorText(e), 'error');
}
