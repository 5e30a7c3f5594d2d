// A control turned off (disabled) loses the keyboard to the page's body: the engine takes the focus
// from it, and a dialog opened from it cannot give the focus back to it while it is still off; Tab
// then starts again from the page's top. So a control that cannot act now, busy while the work it
// started runs (« Connexion au serveur » while its dialog is open) or at its end (« Ajouter une
// couleur » at the most colours, « Monter » on the first row), is marked unusable instead
// (markBusy, aria-disabled): it looks off, a press on it reaches none of its listeners, and it
// keeps the keyboard, from where Tab goes on. As a native toolkit skips its disabled controls, Tab
// does not stop on a control marked unusable unless the keyboard was on it as it was marked (until
// it leaves it). (Under the page tests, a focused control turned off is reported: see
// overlay-pages/shared/drawing.js.)
//
// Wherever the program gives the keyboard by itself, it shows it there (focusShown: the focus ring
// drawn whatever the last input was, a click as well as a key), and a key held as it moves presses
// nothing more until pressed anew. Where the streamer's own key or pointer moves it (an arrow
// through a list), focusFollows. No page calls an element's focus() itself.
import { focusFollows, focusShown, markUnusable } from './drawing.js';
import { keyboardMoved } from '../../overlay-pages/shared/held-keys.js';

export { focusFollows, focusShown, keyboardMoved };

// The element with the focus, or null when it is the page's body.
export function focusedNow() {
  const active = document.activeElement;
  return active && active !== document.body ? active : null;
}

// Gives the keyboard to the first heading of `root` (a page just shown: made focusable by script
// only), else to its first control, shown there; says whether one took it.
const CONTROL =
  'button:not([disabled]):not([aria-disabled="true"]), a[href], input:not([disabled]):not([aria-disabled="true"]), select:not([disabled]):not([aria-disabled="true"]), textarea:not([disabled]):not([aria-disabled="true"])';
export function focusFirst(root) {
  const heading = root.querySelector('h1, h2');
  if (heading && heading.getClientRects().length) {
    if (!heading.hasAttribute('tabindex')) heading.setAttribute('tabindex', '-1');
    if (focusShown(heading)) return true;
  }
  const control = [...root.querySelectorAll(CONTROL)].find((n) => n.getClientRects().length);
  return !!control && focusShown(control);
}

// Marks `control` unusable (busy, or unable to act now) or usable again. Unusable, it looks off and
// a press on it does nothing (isBusy), but it keeps the keyboard; Tab passes it by unless the
// keyboard is on it as it is marked, and then once the keyboard has left it (markUnusable).
export const markBusy = (control, busy) => markUnusable(control, busy);

export const isBusy = (control) => control.getAttribute('aria-disabled') === 'true';

// How the streamer's last press came: the element the pointer pressed last, until a key is pressed
// (a control the pointer pressed was not pressed from the keyboard); whether the pointer is
// pressed now, and what waits for its release.
let pointerPressed = null;
let pointerDown = false;
let afterRelease = [];
function released() {
  pointerDown = false;
  const waiting = afterRelease;
  afterRelease = [];
  // After the release's click, which the engine sends in the release's own task.
  if (waiting.length) setTimeout(() => waiting.forEach((run) => run()), 0);
}
if (globalThis.document) {
  window.addEventListener(
    'pointerdown',
    (e) => {
      pointerPressed = e.target instanceof Element ? e.target : null;
      pointerDown = true;
    },
    true,
  );
  window.addEventListener('keydown', () => (pointerPressed = null), true);
  window.addEventListener('pointerup', released, true);
  window.addEventListener('pointercancel', released, true);
  // (A release outside the window, after it lost the focus, may never come.)
  window.addEventListener('blur', (e) => e.target === window && released(), true);
}

// Whether the pointer, not a key, pressed `control` last: its press is not the keyboard's.
export const pressedByPointer = (control) => !!pointerPressed && control.contains(pointerPressed);

// Runs `then` now, or, while the pointer is pressed, once it is released: a part that a press
// elsewhere moves would move the control under the pointer before its release, which would land
// on another control or on nothing.
function onceReleased(then) {
  if (pointerDown) afterRelease.push(then);
  else then();
}

// Runs `then` once the keyboard has left `control` for good (not when the window alone is left,
// which keeps it there), and the pointer's press that took it, if any, is released.
const leaving = new WeakSet();
export function whenLeft(control, then) {
  if (leaving.has(control)) return;
  leaving.add(control);
  let done = false;
  const left = () =>
    setTimeout(() => {
      if (document.activeElement === control) return;
      onceReleased(() => {
        // (Back on it meanwhile: it waits for the keyboard to leave again.)
        if (done || document.activeElement === control) return;
        done = true;
        control.removeEventListener('focusout', left);
        leaving.delete(control);
        then();
      });
    }, 0);
  control.addEventListener('focusout', left);
}

// Lets the keyboard go from `control` that the pointer pressed, before the control goes (hidden or
// taken out): the streamer's keyboard was never on it, and nothing holds the focus, as after a
// click on the page's background.
export function letGo(control) {
  if (document.activeElement === control) control.blur();
}

// Hides `control` (hidden) or shows it again. A control hidden while it has the keyboard would drop
// it on the page's body (Tab then starts again from the page's top): one that its own press makes
// useless (« Annuler les changements » once undone, « Afficher plus » at the last page) stays
// drawn while it was pressed from the keyboard, marked unusable, so that a press more does nothing
// and Tab goes on from it; it hides once the keyboard leaves it (after the release of the pointer's
// press that took it), unless shown again meanwhile. Pressed with the pointer, it goes at once: kept
// drawn, it would go under the streamer's next press, and the page would move before that press's
// release.
const hiding = new WeakSet();
export function hideKept(control, hide) {
  if (!hide) {
    if (hiding.delete(control)) markBusy(control, false);
    if (control.hidden) control.hidden = false;
    return;
  }
  if (control.hidden) return;
  // (Marked again: the drawing that asks may have marked it usable just before.)
  if (hiding.has(control)) {
    markBusy(control, true);
    return;
  }
  if (document.activeElement !== control || pressedByPointer(control)) {
    letGo(control);
    control.hidden = true;
    return;
  }
  hiding.add(control);
  markBusy(control, true);
  whenLeft(control, () => {
    if (!hiding.delete(control)) return;
    markBusy(control, false);
    control.hidden = true;
  });
}

// A part that goes as a whole with the keyboard in it (a banner closed, or no longer needed) gives
// it back to the control it came from into the part, if that is still drawn, else to the page's
// first heading or control: never to the page's body, from where Tab would start again at the
// window's top. returnsKeyboard(part) follows where the keyboard comes from into it (not a dialog
// the part opened, which gives it back to the part as it closes); partGoes(part, go) runs `go`,
// which hides the part or takes it out, and hands the keyboard on.
const cameFrom = new WeakMap();
export function returnsKeyboard(part) {
  part.addEventListener('focusin', (e) => {
    const from = e.relatedTarget;
    if (from instanceof Element && !part.contains(from) && !from.closest('[aria-modal="true"]'))
      cameFrom.set(part, from);
  });
  return part;
}

export function partGoes(part, go) {
  const held = part.contains(document.activeElement);
  go();
  if (!held) return;
  const back = cameFrom.get(part);
  if (back && back.isConnected && back.getClientRects().length && focusShown(back)) return;
  focusFirst(document.getElementById('main') || document.body);
}

// Runs `work` with `control` marked busy until it is done, and says what it gave; a press while it
// is busy (or unusable) starts nothing and gives undefined.
export async function whileBusy(control, work) {
  if (isBusy(control)) return undefined;
  markBusy(control, true);
  try {
    return await work();
  } finally {
    markBusy(control, false);
  }
}

// A control marked unusable does nothing, whatever its kind: a press (a click, Enter, Space) on it,
// or on what it holds, reaches none of the page's listeners and changes nothing (a box or a
// switch stays as it is); a field, a list or a slider marked so takes no key that would change it
// and nothing typed or pasted, and a list or a slider no press of the pointer. The keys that move
// the keyboard away (Tab, Escape) and the window's shortcuts go on. First of all the listeners.
const unusable = (target) => target instanceof Element && !!target.closest('[aria-disabled="true"]');
const isField = (n) =>
  n instanceof HTMLInputElement || n instanceof HTMLSelectElement || n instanceof HTMLTextAreaElement;
const PASSING_KEYS = new Set([
  'Tab',
  'Escape',
  'Shift',
  'Control',
  'Alt',
  'Meta',
  'AltGraph',
  'CapsLock',
  'ContextMenu',
]);
const passes = (e) => PASSING_KEYS.has(e.key) || /^F\d+$/.test(e.key) || ((e.ctrlKey || e.metaKey) && !e.altKey);
if (globalThis.document) {
  const stop = (e) => {
    e.preventDefault();
    e.stopImmediatePropagation();
  };
  window.addEventListener('click', (e) => unusable(e.target) && stop(e), true);
  window.addEventListener('keydown', (e) => isField(e.target) && unusable(e.target) && !passes(e) && stop(e), true);
  window.addEventListener('beforeinput', (e) => isField(e.target) && unusable(e.target) && stop(e), true);
  window.addEventListener(
    'mousedown',
    (e) =>
      (e.target instanceof HTMLSelectElement || (e.target instanceof HTMLInputElement && e.target.type === 'range')) &&
      unusable(e.target) &&
      stop(e),
    true,
  );
}
