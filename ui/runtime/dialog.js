// Modal dialogs, stacked in opening order; Escape closes the newest.
import { el, icon, onEnter } from './dom.js';

const stack = [];

let escapeInstalled = false;

// Escape, listened to on the whole document before other listeners, closes the newest dialog.
function installEscape() {
  if (escapeInstalled) return;
  escapeInstalled = true;
  document.addEventListener(
    'keydown',
    (e) => {
      if (e.key !== 'Escape' || !stack.length) return;
      e.stopImmediatePropagation();
      e.preventDefault();
      stack[stack.length - 1].close(null);
    },
    true,
  );
}

// Opens a dialog: {title, body, buttons: [{label, value, class, title, disabled, onClick}], large,
// onOpen}. Resolves with the value of the button that closed it, or null when dismissed.
export function modal({ title, body, buttons = [], large = false, onOpen } = {}) {
  installEscape();
  return new Promise((resolve) => {
    const before = document.activeElement;
    let closed = false;
    const items = (Array.isArray(body) ? body : [body]).map((item) =>
      item === null || item === undefined || item === false ? null : item instanceof Node ? item : el('p', null, String(item)),
    );
    const footer = el('div', { class: 'modal-footer' });
    const dialog = el(
      'div',
      { class: large ? 'modal modal-large' : 'modal', role: 'dialog', 'aria-modal': 'true' },
      el(
        'div',
        { class: 'modal-header' },
        el('h3', null, title || ''),
        el('button', { type: 'button', class: 'modal-close', title: 'Fermer', 'aria-label': 'Fermer', onclick: () => close(null) }, icon('fa-xmark')),
      ),
      el('div', { class: 'modal-body' }, items),
      footer,
    );
    const overlay = el('div', { class: 'modal-overlay' }, dialog);
    overlay.addEventListener('mousedown', (e) => {
      if (e.target === overlay) close(null);
    });
    const entry = { close: (v) => close(v) };
    function close(value) {
      if (closed) return;
      closed = true;
      const at = stack.indexOf(entry);
      if (at >= 0) stack.splice(at, 1);
      overlay.remove();
      if (before && typeof before.focus === 'function') before.focus();
      resolve(value);
    }
    for (const b of buttons) {
      const button = el(
        'button',
        { type: 'button', class: `btn ${b.class || 'btn-secondary'}`, title: b.title, disabled: !!b.disabled, 'aria-disabled': b.disabled ? 'true' : null },
        b.label,
      );
      button.addEventListener('click', async () => {
        if (!b.onClick) return close(b.value);
        button.disabled = true;
        try {
          const result = await b.onClick();
          if (result !== false) close(b.value);
        } finally {
          button.disabled = false;
        }
      });
      footer.appendChild(button);
    }
    stack.push(entry);
    document.body.appendChild(overlay);
    const field = dialog.querySelector('.modal-body input, .modal-body select, .modal-body textarea');
    const focus = field || footer.lastElementChild;
    if (focus) focus.focus();
    if (onOpen) onOpen(close);
  });
}

export async function confirmPrompt(title, body, confirmLabel = 'Confirmer', danger = false) {
  const value = await modal({
    title,
    body,
    buttons: [
      { label: 'Annuler', value: 'cancel', class: 'btn-ghost' },
      { label: confirmLabel, value: 'ok', class: danger ? 'btn-danger' : 'btn-primary' },
    ],
  });
  return value === 'ok';
}

export async function textPrompt(title, label, initial = '', acceptLabel = 'Valider') {
  const input = el('input', { type: 'text', class: 'form-control', spellcheck: 'false' });
  input.value = initial;
  const body = el('div', { class: 'form-group' }, el('label', null, label), input);
  const value = await modal({
    title,
    body,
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
