// The application's own context menu (the browser's is never shown in the main window), the
// menu providers of pages, the text-field menu and the copy helper.
import { el, icon } from './dom.js';
import { focusFollows, focusShown } from './focus.js';
import { toast } from './toast.js';

export const SEPARATOR = Object.freeze({ separator: true });
const MARGIN = 8;

// Drops absent entries, leading and repeated separators, and trailing ones.
export function normaliseItems(items) {
  const out = [];
  for (const item of items || []) {
    if (!item) continue;
    if (item.separator) {
      if (!out.length || out[out.length - 1].separator) continue;
    }
    out.push(item);
  }
  while (out.length && out[out.length - 1].separator) out.pop();
  return out;
}

// Where a menu of w × h opens for a pointer at (x, y) in a window of W × H.
export function placeMenu(x, y, w, h, W, H) {
  const usable = Math.max(0, H - 2 * MARGIN);
  const used = Math.min(h, usable);
  let left = x + w > W - MARGIN ? x - w : x;
  let top = y + used > H - MARGIN ? y - used : y;
  left = Math.min(Math.max(left, MARGIN), W - MARGIN - w);
  top = Math.min(Math.max(top, MARGIN), H - MARGIN - used);
  return { left: Math.round(left), top: Math.round(top), maxHeight: h > usable ? usable : null };
}

let open = null; // {node, items, buttons, restore}
let keyboardOpenedAt = 0;

export function isMenuOpen() {
  return !!open;
}

// The keyboard goes back where it was before the menu leaves the page, while the page's style is
// still as last drawn, and without scrolling (the menu closes at any scroll, so that place is still
// in view): a focus given once the menu is out, or one that scrolls, has the engine restyle or lay
// out the page in the task that closes the menu, which then goes on with the chosen entry's work.
// The page's body needs none: it has the keyboard once the menu is gone.
export function closeMenu(giveFocusBack = false) {
  if (!open) return;
  const { node, restore } = open;
  open = null;
  if (
    giveFocusBack &&
    restore &&
    restore !== document.body &&
    restore.isConnected &&
    typeof restore.focus === 'function'
  )
    focusShown(restore);
  node.remove();
}

function enabledButtons() {
  return open ? open.buttons.filter((b) => b.getAttribute('aria-disabled') !== 'true') : [];
}

function choose(button) {
  const item = open && open.byButton.get(button);
  if (!item || item.disabled) return;
  closeMenu(true);
  try {
    Promise.resolve(item.onSelect && item.onSelect()).catch((e) => console.error('menu:', e));
  } catch (e) {
    console.error('menu:', e);
  }
}

export function openMenu(items, x, y, fromKeyboard = false) {
  closeMenu(false);
  const list = normaliseItems(items);
  if (!list.length) return;
  const restore = document.activeElement;
  const node = el('div', { class: 'ctx-menu', role: 'menu', 'aria-orientation': 'vertical', tabindex: '-1' });
  const buttons = [];
  const byButton = new Map();
  for (const item of list) {
    if (item.separator) {
      node.appendChild(el('div', { class: 'ctx-sep', role: 'separator' }));
      continue;
    }
    const button = el(
      'button',
      {
        type: 'button',
        class: item.danger ? 'ctx-item danger' : 'ctx-item',
        role: 'menuitem',
        tabindex: '-1',
        'aria-disabled': item.disabled ? 'true' : null,
        'data-id': item.id,
      },
      el('span', { class: 'ctx-ico' }, item.icon ? icon(item.icon) : null),
      el('span', { class: 'ctx-label' }, item.label),
      item.hint ? el('span', { class: 'ctx-hint' }, item.hint) : null,
    );
    button.addEventListener('mousedown', (e) => e.preventDefault());
    button.addEventListener('mousemove', () => {
      if (!item.disabled) focusFollows(button);
    });
    button.addEventListener('click', () => choose(button));
    buttons.push(button);
    byButton.set(button, item);
    node.appendChild(button);
  }
  document.body.appendChild(node);
  open = { node, buttons, byButton, restore };
  // The keyboard first, then the menu's size: the engine styles the page once for both, then lays
  // it out once; the menu's place is written last, for the next frame.
  const first = enabledButtons()[0];
  // A key held as the menu opens runs none of its entries (the keyboard handed to it).
  if (fromKeyboard && first) focusShown(first);
  else focusShown(node);
  const rect = node.getBoundingClientRect();
  const place = placeMenu(x, y, rect.width, rect.height, window.innerWidth, window.innerHeight);
  node.style.left = `${place.left}px`;
  node.style.top = `${place.top}px`;
  if (place.maxHeight !== null) node.style.maxHeight = `${place.maxHeight}px`;
}

function onMenuKey(e) {
  if (!open) return;
  const enabled = enabledButtons();
  const at = enabled.indexOf(document.activeElement);
  const move = (i) => {
    if (enabled.length) focusFollows(enabled[i]);
  };
  let handled = true;
  if (e.key === 'ArrowDown') move(at < 0 || at + 1 >= enabled.length ? 0 : at + 1);
  else if (e.key === 'ArrowUp') move(at <= 0 ? enabled.length - 1 : at - 1);
  else if (e.key === 'Home') move(0);
  else if (e.key === 'End') move(enabled.length - 1);
  else if (e.key === 'Enter' || e.key === ' ' || e.key === 'Spacebar') {
    if (at >= 0) choose(enabled[at]);
  } else if (e.key === 'Escape' || e.key === 'ContextMenu' || (e.key === 'F10' && e.shiftKey)) closeMenu(true);
  else if (e.key === 'Tab') {
    // Tab goes on from where the menu was opened (its « ⋯ » button): the keyboard is put back there
    // before the menu goes, and the key's own move takes it on from there (Shift+Tab: back).
    const { restore } = open;
    if (restore && restore !== document.body && restore.isConnected) focusFollows(restore, { preventScroll: true });
    closeMenu(false);
    return;
  } else if (e.key.length === 1 && !e.ctrlKey && !e.altKey && !e.metaKey) {
    const ch = e.key.toLocaleLowerCase('fr');
    const order = enabled.slice(at + 1).concat(enabled.slice(0, at + 1));
    const hit = order.find((b) => open.byButton.get(b).label.toLocaleLowerCase('fr').startsWith(ch));
    if (hit) focusFollows(hit);
  } else handled = false;
  if (handled) {
    e.preventDefault();
    e.stopImmediatePropagation();
  }
}

// Menu providers: at most one per element, registered once when the element is made; a provider
// reads the part's current data when the menu opens.
const providers = new WeakMap();

export function registerMenuProvider(element, provider) {
  providers.set(element, provider);
  return () => {
    if (providers.get(element) === provider) providers.delete(element);
  };
}

const NOT_TEXT = new Set([
  'button',
  'checkbox',
  'color',
  'file',
  'hidden',
  'image',
  'radio',
  'range',
  'reset',
  'submit',
]);

export function editableField(target) {
  for (let n = target; n && n.nodeType === 1; n = n.parentElement) {
    if (n.tagName === 'TEXTAREA') return n;
    if (n.tagName === 'INPUT' && !NOT_TEXT.has((n.getAttribute('type') || 'text').toLowerCase())) return n;
    if (n.isContentEditable) {
      let top = n;
      while (top.parentElement && top.parentElement.isContentEditable) top = top.parentElement;
      return top;
    }
  }
  return null;
}

async function writeClipboard(text) {
  await navigator.clipboard.writeText(text);
}

// The copy helper.
export async function copyText(text, message = 'Copié') {
  try {
    await writeClipboard(text);
    toast(message, 'success');
  } catch {
    toast('Copie impossible.', 'error');
  }
}

function fieldMenu(field) {
  const isInput = field.tagName === 'INPUT' || field.tagName === 'TEXTAREA';
  const editable = isInput ? !field.readOnly && !field.disabled : true;
  const password = field.tagName === 'INPUT' && (field.getAttribute('type') || '').toLowerCase() === 'password';
  const start = isInput ? field.selectionStart : null;
  const end = isInput ? field.selectionEnd : null;
  const selected = isInput
    ? start !== null && end > start
      ? field.value.slice(start, end)
      : ''
    : String(window.getSelection() || '');
  const empty = isInput ? field.value === '' : field.textContent === '';
  const restore = () => {
    focusShown(field, { preventScroll: false });
    if (isInput && start !== null) field.setSelectionRange(start, end);
  };
  return [
    {
      id: 'cut',
      label: 'Couper',
      icon: 'fa-scissors',
      hint: 'Ctrl+X',
      disabled: !editable || !selected || password,
      onSelect: async () => {
        restore();
        if (document.execCommand('cut')) return;
        try {
          await writeClipboard(selected);
          document.execCommand('delete');
        } catch {
          toast('Couper impossible ici.', 'warning');
        }
      },
    },
    {
      id: 'copy',
      label: 'Copier',
      icon: 'fa-copy',
      hint: 'Ctrl+C',
      disabled: !selected || password,
      onSelect: async () => {
        restore();
        if (document.execCommand('copy')) return;
        try {
          await writeClipboard(selected);
        } catch {
          toast('Copie impossible ici.', 'warning');
        }
      },
    },
    {
      id: 'paste',
      label: 'Coller',
      icon: 'fa-paste',
      hint: 'Ctrl+V',
      disabled: !editable,
      onSelect: async () => {
        let text;
        try {
          text = await navigator.clipboard.readText();
        } catch {
          restore();
          toast('Coller impossible : utilise Ctrl+V.', 'warning');
          return;
        }
        restore();
        if (document.execCommand('insertText', false, text)) return;
        if (isInput) {
          const a = start === null ? field.value.length : start;
          const b = end === null ? field.value.length : end;
          field.value = field.value.slice(0, a) + text + field.value.slice(b);
          field.setSelectionRange(a + text.length, a + text.length);
          field.dispatchEvent(new Event('input', { bubbles: true }));
        }
      },
    },
    SEPARATOR,
    {
      id: 'selectAll',
      label: 'Tout sélectionner',
      icon: 'fa-i-cursor',
      hint: 'Ctrl+A',
      disabled: empty,
      onSelect: () => {
        focusShown(field, { preventScroll: false });
        if (isInput) field.select();
        else document.execCommand('selectAll');
      },
    },
  ];
}

function itemsFor(target) {
  const field = editableField(target);
  if (field) return fieldMenu(field);
  for (let n = target; n; n = n.parentElement) {
    const provider = providers.get(n);
    if (provider) {
      const items = normaliseItems(provider(target));
      if (items.length) return items;
    }
  }
  const selection = String(window.getSelection() || '');
  if (selection.trim()) {
    return [{ id: 'copy', label: 'Copier', icon: 'fa-copy', hint: 'Ctrl+C', onSelect: () => copySelection(selection) }];
  }
  return [];
}

async function copySelection(text) {
  try {
    await writeClipboard(text);
  } catch {
    document.execCommand('copy');
  }
}

function anchorOf(element) {
  if (!element) return { x: window.innerWidth / 2, y: window.innerHeight / 2 };
  const r = element.getBoundingClientRect();
  return {
    x: Math.max(0, r.left + Math.min(24, r.width / 2)),
    y: Math.min(r.top + Math.min(r.height, 40), window.innerHeight),
  };
}

export function installContextMenus() {
  window.addEventListener('keydown', onMenuKey, true);
  window.addEventListener(
    'contextmenu',
    (e) => {
      e.preventDefault();
      if (open && Date.now() - keyboardOpenedAt < 600) return;
      if (open && open.node.contains(e.target)) return;
      const items = itemsFor(e.target);
      if (!items.length) return closeMenu(false);
      if (e.button === 2) openMenu(items, e.clientX, e.clientY, false);
      else {
        const a = anchorOf(e.target);
        openMenu(items, a.x, a.y, true);
      }
    },
    true,
  );
  window.addEventListener(
    'keydown',
    (e) => {
      if (open || !(e.key === 'ContextMenu' || (e.key === 'F10' && e.shiftKey))) return;
      e.preventDefault();
      const target = document.activeElement === document.body ? null : document.activeElement;
      const items = target ? itemsFor(target) : [];
      if (!items.length || !target) return;
      e.stopImmediatePropagation();
      keyboardOpenedAt = Date.now();
      const a = anchorOf(target);
      openMenu(items, a.x, a.y, true);
    },
    true,
  );
  // A press outside the menu gives the keyboard where it presses. A menu that closes by itself (a
  // scroll, the window resized or left for another window) gives the keyboard it holds back to
  // where the menu was opened from, never to the page's body.
  const holdsKeyboard = () => !!open && open.node.contains(document.activeElement);
  window.addEventListener('mousedown', (e) => open && !open.node.contains(e.target) && closeMenu(false), true);
  const closes = (e) => {
    if (open && !open.node.contains(e.target)) closeMenu(holdsKeyboard());
  };
  window.addEventListener('wheel', closes, true);
  window.addEventListener('scroll', closes, true);
  window.addEventListener('resize', () => closeMenu(holdsKeyboard()));
  window.addEventListener('blur', (e) => e.target === window && closeMenu(holdsKeyboard()));
}
