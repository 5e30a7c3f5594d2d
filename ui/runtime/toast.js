// Toasts: short messages in one container below the top bar, closing by themselves (or, for what
// the streamer must not miss, when closed).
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

// The empty room a toast gone by itself leaves in a holder that keeps it: its height, nothing to
// read or reach.
function roomOf(node) {
  const room = el('div', { class: 'toast-room', 'aria-hidden': 'true' });
  room.style.height = `${node.getBoundingClientRect().height}px`;
  return room;
}

// Takes out of `holder` the rooms its toasts gone by themselves left there: what follows them
// moves up.
export function freeRooms(holder) {
  for (const room of holder.querySelectorAll(':scope > .toast-room')) room.remove();
}

// Shows `message` (a text or an element) for `duration` ms (Infinity: until it is closed); returns
// a function that closes it. `action` is {label, onClick}. `place`: `holder`, the element that holds
// it in place of the floating stack; `keepRoom`, for a holder that the page's content follows: a
// toast whose time is over leaves its room there empty, so that nothing below it moves then (the
// rooms go with the next toast closed in that holder, or by `freeRooms`); `onClose`, called once
// when it goes (closed or its time over).
export function toast(message, level = 'info', duration, action, place = {}) {
  const kind = ICONS[level] ? level : 'info';
  const ms = typeof duration === 'number' ? duration : kind === 'error' || kind === 'warning' ? 8000 : 4000;
  let timer = null;
  const node = el('div', { class: `toast ${kind}` });
  // Once it has faded out: a toast closed takes the holder's rooms with it, one gone by itself
  // becomes a room where the holder keeps them.
  const leave = (timeOver) => {
    const holder = node.parentNode;
    if (!holder || !place.keepRoom) node.remove();
    else if (timeOver) node.replaceWith(roomOf(node));
    else {
      node.remove();
      freeRooms(holder);
    }
  };
  const close = (timeOver = false) => {
    if (node.classList.contains('hiding')) return;
    if (node.parentNode) handOnKeyboard(node);
    node.classList.add('hiding');
    clearTimeout(timer);
    setTimeout(() => leave(timeOver), 300);
    if (place.onClose) place.onClose();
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
  if (Number.isFinite(ms)) timer = setTimeout(() => close(true), ms);
  return () => close();
}

export function errorToast(e) {
  return toast(errorText(e), 'error');
}
