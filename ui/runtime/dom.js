// The element builder: every page builds its markup here. Texts are always inserted as text,
// never as markup, so a viewer's nickname or a server's message cannot become part of the page.
// (This file is the one place where the lint would accept markup from a text; it writes none.)

// el('div', {class: 'card', onclick: fn}, child, 'text', null): attributes whose value is false,
// null or absent are skipped; `on...` functions listen to the event named by the rest of the
// key; true gives an empty attribute; anything else is written as text. Children that are null,
// absent or false are skipped, nodes are appended, anything else is appended as text.
export function el(tag, attrs, ...children) {
  const node = document.createElement(tag);
  if (attrs) {
    for (const [key, value] of Object.entries(attrs)) {
      if (value === false || value === null || value === undefined) continue;
      if (key.startsWith('on') && typeof value === 'function') {
        node.addEventListener(key.slice(2), value);
      } else if (value === true) {
        node.setAttribute(key, '');
      } else {
        node.setAttribute(key, String(value));
      }
    }
  }
  append(node, children);
  return node;
}

function append(node, children) {
  for (const child of children) {
    if (child === null || child === undefined || child === false) continue;
    if (Array.isArray(child)) append(node, child);
    else if (child instanceof Node) node.appendChild(child);
    else node.appendChild(document.createTextNode(String(child)));
  }
}

// An icon of the icon font: icon('fa-house'), icon('fa-tiktok', 'fa-brands').
export function icon(name, family = 'fa-solid') {
  return el('i', { class: `${family} ${name}`, 'aria-hidden': 'true' });
}

// Enter in a field runs `action` (as its form's button would).
export function onEnter(field, action) {
  field.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      action();
    }
  });
}

// A part whose words change with a state (a button's « Enregistrer », « Enregistrement… »,
// « Enregistré ») keeps the room of the longest of `words` whatever it says, so that nothing beside
// it moves when its state changes by itself (an answer, a push, a timer). Its words stay its only
// text; the two longest are drawn under it, unseen and of no height (`.words-room`), so that it is
// as wide as the widest of them. Returns `node`.
// (Written only where it changes: a drawing may give the words again each time.)
export function wordsRoom(node, words) {
  const longest = [...words].map((w) => String(w).trim()).sort((a, b) => b.length - a.length);
  const [a = '', b = ''] = longest;
  node.classList.add('words-room');
  if (node.dataset.wordsA !== a) node.dataset.wordsA = a;
  if (node.dataset.wordsB !== b) node.dataset.wordsB = b;
  return node;
}

// Adds `children` to `node`, or puts them in place of its children, taken as el() takes them
// (null, undefined and false left out, arrays flattened): a part left out never shows as the text
// "null", as it would through the DOM's own append and replaceChildren.
export function addChildren(node, ...children) {
  append(node, children);
  return node;
}
export function setChildren(node, ...children) {
  clear(node);
  return addChildren(node, ...children);
}

export function clear(node) {
  while (node.firstChild) node.removeChild(node.firstChild);
}

function two(n) {
  return String(n).padStart(2, '0');
}

// HH:MM:SS of a date (local time).
export function clockTime(date) {
  return `${two(date.getHours())}:${two(date.getMinutes())}:${two(date.getSeconds())}`;
}

// DD/MM/YYYY of a date (local time).
export function dayText(date) {
  return `${two(date.getDate())}/${two(date.getMonth() + 1)}/${date.getFullYear()}`;
}

// "2026-12-10" written as "10/12/2026", as every date of the interface; any other text unchanged.
export function isoDayText(text) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(text));
  return m ? `${m[3]}/${m[2]}/${m[1]}` : text;
}

// "DD/MM/YYYY à HH:MM" (local time), or "jamais" without a time.
export function dayAndTime(ms) {
  if (typeof ms !== 'number' || !(ms > 0)) return 'jamais';
  const d = new Date(ms);
  return `${dayText(d)} à ${two(d.getHours())}:${two(d.getMinutes())}`;
}

// A colour that comes from a store reaches a style only when it is "#rrggbb".
export function isHexColour(value) {
  return typeof value === 'string' && /^#[0-9a-fA-F]{6}$/.test(value);
}

export function setColour(node, property, value) {
  if (isHexColour(value)) node.style.setProperty(property, value);
  else node.style.removeProperty(property);
}

// An inline picture given by a store or a server: only a base64 data address of the listed
// picture types is shown.
export function isInlineImage(value, types = ['png', 'webp', 'jpeg', 'gif']) {
  if (typeof value !== 'string') return false;
  const m = /^data:image\/([a-z]+);base64,([A-Za-z0-9+/]+={0,2})$/.exec(value);
  return !!m && types.includes(m[1]);
}

const frNumber = new Intl.NumberFormat('fr-FR');
// French digit grouping: 12 345.
export function frInt(n) {
  return frNumber.format(n);
}
