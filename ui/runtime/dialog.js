// Modal dialogs. One at a time: a dialog asked for while another is open waits its turn (two
// notices at start-up never cover each other), unless it is a step of the open one (`over`: a
// prompt that the open dialog's own controls ask), which is shown above it. Escape closes the
// newest; Tab stays inside it; the focus goes back where it was when a dialog closes, shown there.
import { el, icon, onEnter } from './dom.js';
import { focusFollows, focusShown, isBusy, keyboardMoved, whileBusy } from './focus.js';

const stack = []; // the dialogs shown, oldest first: {close, dialog}
const waiting = []; // dialogs asked for while one was shown, in order: functions that open them

let keysInstalled = false;

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

// The controls of a dialog that Tab goes through, in document order (not one marked unusable that
// Tab passes by, unless it has the keyboard: Tab goes on from it).
function focusables(dialog) {
  return Array.from(dialog.querySelectorAll(FOCUSABLE)).filter(
    (n) => n.getClientRects().length > 0 && (n.tabIndex >= 0 || n === document.activeElement),
  );
}

// Tab and Shift+Tab go round the newest dialog's controls, never out of it.
function keepTabInside(e, dialog) {
  const list = focusables(dialog);
  e.preventDefault();
  if (!list.length) {
    focusFollows(dialog);
    return;
  }
  const at = list.indexOf(document.activeElement);
  const next = e.shiftKey ? (at <= 0 ? list.length - 1 : at - 1) : at < 0 || at === list.length - 1 ? 0 : at + 1;
  focusFollows(list[next]);
}

// Escape and Tab, listened to on the whole document before other listeners.
function installKeys() {
  if (keysInstalled) return;
  keysInstalled = true;
  document.addEventListener(
    'keydown',
    (e) => {
      if (!stack.length) return;
      const top = stack[stack.length - 1];
      if (e.key === 'Escape') {
        e.stopImmediatePropagation();
        e.preventDefault();
        top.close(null);
      } else if (e.key === 'Tab' && !e.defaultPrevented && !e.altKey && !e.ctrlKey && !e.metaKey) {
        keepTabInside(e, top.dialog);
      }
    },
    true,
  );
}

// The body says while a dialog is shown: the toasts, which stand above the dialogs, then move to
// the bottom corner away from the dialog's close button.
function markOpen() {
  document.body.classList.toggle('dialog-open', stack.length > 0);
}

// Opens the next waiting dialog once none is shown.
function openNext() {
  if (!stack.length && waiting.length) waiting.shift()();
}

// Whether the keyboard is in a field the streamer types or picks in (a box or a button only
// clicked does not count: nothing typed there would go astray).
const NOT_TYPED = new Set(['checkbox', 'radio', 'button', 'submit', 'reset', 'range', 'color', 'file', 'image']);
function inField() {
  const a = document.activeElement;
  if (!a || a === document.body) return false;
  if (a instanceof HTMLInputElement) return !NOT_TYPED.has(a.type);
  return a instanceof HTMLTextAreaElement || a instanceof HTMLSelectElement || a.isContentEditable;
}

// Runs `go` once the keyboard has left the fields (the next focus move that lands outside one).
function onceOutOfFields(go) {
  const left = () =>
    setTimeout(() => {
      if (inField()) return;
      document.removeEventListener('focusout', left, true);
      go();
    }, 0);
  document.addEventListener('focusout', left, true);
}

// Whether the streamer is pressing (a pointer down whose click has not gone by yet), and what waits
// for the press to end: a notice opened then would take the release, and the click aimed at the
// page would land on it.
let pressing = false;
const afterPress = [];
if (globalThis.document) {
  document.addEventListener('pointerdown', (e) => e.isTrusted && (pressing = true), true);
  const released = () => {
    if (!pressing) return;
    // A task later: the click of that release has gone by.
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      pressing = false;
      for (const go of afterPress.splice(0)) go();
    };
    channel.port2.postMessage(null);
  };
  document.addEventListener('pointerup', released, true);
  document.addEventListener('pointercancel', released, true);
  document.addEventListener('dragend', released, true);
  // (A release outside the window is never told: the window left ends the press too.)
  window.addEventListener('blur', released);
}

// Opens a dialog: {title, body, buttons: [{label, value, class, title, disabled, onClick}], large,
// onOpen, over, unasked}. Resolves with the value of the button that closed it, or null when
// dismissed. A notice the program opens by itself (`unasked`: nobody clicked for it) waits while
// the streamer is in a field, and opens once the keyboard has left it: opening would take the
// focus, and the keys typed next would go to its buttons instead of the field; and it waits while
// the streamer is pressing, until the press's click has gone by.
export function modal(options = {}) {
  installKeys();
  if (options.unasked && pressing) {
    return new Promise((resolve) => afterPress.push(() => modal(options).then(resolve)));
  }
  if (options.unasked && inField()) {
    return new Promise((resolve) => onceOutOfFields(() => modal(options).then(resolve)));
  }
  if (stack.length && !options.over) {
    return new Promise((resolve) =>
      waiting.push(() => (options.unasked ? modal(options) : show(options)).then(resolve)),
    );
  }
  return show(options);
}

// Calls `seen(at)` once the frame that drew the dialog has been painted, `at` the time of the frame
// after it: a press that began after `at` came once the dialog could be seen.
function oncePainted(seen) {
  requestAnimationFrame(() => requestAnimationFrame((at) => seen(at)));
}

function show({ title, body, buttons = [], large = false, onOpen, unasked = false } = {}) {
  return new Promise((resolve) => {
    const before = document.activeElement;
    let closed = false;
    const items = (Array.isArray(body) ? body : [body]).map((item) =>
      item === null || item === undefined || item === false
        ? null
        : item instanceof Node
          ? item
          : el('p', null, String(item)),
    );
    const footer = el('div', { class: 'modal-footer' });
    const dialog = el(
      'div',
      { class: large ? 'modal modal-large' : 'modal', role: 'dialog', 'aria-modal': 'true', tabindex: '-1' },
      el(
        'div',
        { class: 'modal-header' },
        el('h3', null, title || ''),
        el(
          'button',
          { type: 'button', class: 'modal-close', title: 'Fermer', 'aria-label': 'Fermer', onclick: () => close(null) },
          icon('fa-xmark'),
        ),
      ),
      el('div', { class: 'modal-body' }, items),
      footer,
    );
    // A notice the program opens by itself takes no press until it has been painted: a press under
    // way or begun as it opens goes to what is under it, which is what the streamer aimed at.
    const overlay = el('div', { class: unasked ? 'modal-overlay unseen' : 'modal-overlay' }, dialog);
    // The veil closes the dialog only at a press begun once the dialog was painted: not one that
    // was on its way to the page as it opened (the streamer never saw what it closed).
    let paintedAt = null;
    oncePainted((at) => {
      paintedAt = at;
      overlay.classList.remove('unseen');
    });
    overlay.addEventListener('mousedown', (e) => {
      if (e.target === overlay && paintedAt !== null && e.timeStamp > paintedAt) close(null);
    });
    const entry = { close: (v) => close(v), dialog };
    function close(value) {
      if (closed) return;
      closed = true;
      const at = stack.indexOf(entry);
      if (at >= 0) stack.splice(at, 1);
      overlay.remove();
      markOpen();
      // A key held as the dialog goes presses nothing more (its opener given the keyboard back).
      keyboardMoved();
      if (before && before.isConnected) focusShown(before, { preventScroll: false });
      resolve(value);
      openNext();
    }
    for (const b of buttons) {
      const button = el(
        'button',
        {
          type: 'button',
          class: `btn ${b.class || 'btn-secondary'}`,
          title: b.title,
          disabled: !!b.disabled,
          'aria-disabled': b.disabled ? 'true' : null,
        },
        b.label,
      );
      // Busy while its work runs (a save), the button keeps the keyboard, and a press meanwhile
      // starts nothing.
      button.addEventListener('click', async () => {
        if (!b.onClick) return close(b.value);
        if (isBusy(button)) return;
        const result = await whileBusy(button, b.onClick);
        if (result !== false) close(b.value);
      });
      footer.appendChild(button);
    }
    stack.push(entry);
    document.body.appendChild(overlay);
    markOpen();
    // A key held as the dialog opens presses nothing in it (see held-keys.js).
    keyboardMoved();
    // The keyboard opens on the dialog's first field shown, else its last button, unless that
    // button deletes or cannot be undone (a danger): then on « Annuler », so that a key pressed
    // twice or held on the button that asked the question does nothing more; such a question opens
    // on a field only to type or pick in, never on a choice (a radio button, a box) that the key
    // would change. Whatever cannot take the keyboard, the dialog takes it: it never stays behind.
    // The button it opens on is the default, what Enter presses: it looks so (a danger button
    // beside it does not).
    const last = footer.lastElementChild;
    const danger = !!last && last.classList.contains('btn-danger');
    const field = [...dialog.querySelectorAll('.modal-body input, .modal-body select, .modal-body textarea')].find(
      (n) =>
        !n.disabled &&
        n.getClientRects().length > 0 &&
        (!danger || !(n instanceof HTMLInputElement) || !NOT_TYPED.has(n.type)),
    );
    const cancel = [...footer.children].find((n) => n.textContent === 'Annuler') || footer.firstElementChild;
    for (const n of [field, danger ? cancel : last, dialog]) {
      if (!n || n.disabled || !focusShown(n, { preventScroll: false })) continue;
      if (n !== field && n !== dialog) n.setAttribute('data-default', '');
      break;
    }
    if (onOpen) onOpen(close);
  });
}

// `over`: the prompt is a step of the dialog that is open (see modal).
export async function confirmPrompt(title, body, confirmLabel = 'Confirmer', danger = false, { over = false } = {}) {
  const value = await modal({
    title,
    body,
    over,
    buttons: [
      { label: 'Annuler', value: 'cancel', class: 'btn-ghost' },
      { label: confirmLabel, value: 'ok', class: danger ? 'btn-danger' : 'btn-primary' },
    ],
  });
  return value === 'ok';
}

export async function textPrompt(title, label, initial = '', acceptLabel = 'Valider', { over = false } = {}) {
  const input = el('input', { type: 'text', class: 'form-control', spellcheck: 'false' });
  input.value = initial;
  const body = el('div', { class: 'form-group' }, el('label', null, label), input);
  const value = await modal({
    title,
    body,
    over,
    buttons: [
      { label: 'Annuler', value: 'cancel', class: 'btn-ghost' },
      { label: acceptLabel, value: 'ok', class: 'btn-primary' },
    ],
    onOpen: (close) => {
      input.select();
      onEnter(input, () => close('ok'));
    },
  });
  return value === 'ok' ? input.value : null;
}

// Enter in any of `fields` (inside an open dialog) presses that dialog's primary button, as in a
// form, unless the button is busy.
export function enterPressesPrimary(fields) {
  for (const field of fields) {
    field.addEventListener('keydown', (e) => {
      if (e.key !== 'Enter') return;
      e.preventDefault();
      const dialog = field.closest('.modal');
      const button = dialog && dialog.querySelector('.modal-footer .btn-primary');
      if (button && !button.disabled && !isBusy(button)) button.click();
    });
  }
}
