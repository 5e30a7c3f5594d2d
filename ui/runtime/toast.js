// Toasts: short messages in one container below the top bar, closing by themselves.
import { el, icon } from './dom.js';
import { errorText } from './errors.js';

const ICONS = { success: 'fa-check', error: 'fa-xmark', warning: 'fa-triangle-exclamation', info: 'fa-circle-info' };
let container = null;

function box() {
  if (!container || !container.isConnected) {
    container = el('div', { class: 'toast-container', role: 'status', 'aria-live': 'polite' });
    document.body.appendChild(container);
  }
  return container;
}

// Shows `message` (a text or an element); returns a function that closes it. `action` is
// {label, onClick}.
export function toast(message, level = 'info', duration, action) {
  const kind = ICONS[level] ? level : 'info';
  const ms = typeof duration === 'number' ? duration : kind === 'error' || kind === 'warning' ? 8000 : 4000;
  let timer = null;
  const node = el('div', { class: `toast ${kind}` });
  const close = () => {
    if (node.classList.contains('hiding')) return;
    node.classList.add('hiding');
    clearTimeout(timer);
    setTimeout(() => node.remove(), 300);
  };
  node.append(el('span', { class: 'toast-icon' }, icon(ICONS[kind])), el('div', { class: 'toast-message' }, message));
  if (action) {
    const button = el('button', { type: 'button', class: 'toast-action' }, action.label);
    button.addEventListener('click', async () => {
      button.disabled = true;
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
      { type: 'button', class: 'toast-close', title: 'Fermer', 'aria-label': 'Fermer', onclick: close },
      icon('fa-xmark'),
    ),
  );
  box().appendChild(node);
  timer = setTimeout(close, ms);
  return close;
}

export function errorToast(e) {
  return toast(errorText(e), 'error');
}
