// The floating dock window's page: the overlay server's dock in a frame, under a thin bar to move
// the window, set its opacity, lock it and close it. While locked the bar goes and clicks pass
// through to the game; unlocking comes from outside (the shortcut, the tray, the dock page).
import { inApp } from './runtime/shell.js';
import { el } from './runtime/dom.js';
import { removeQuietly, setAttrs, showValue } from './runtime/drawing.js';
import { heldText, stoppedText } from './runtime/overlay-server.js';
import { dockFloatClose, dockFloatSetLocked, dockFloatSetSettings, dockFloatStatus } from './runtime/commands.gen.js';
import { onDockFloatReload, onDockFloatState, onOverlayStatus } from './runtime/events.gen.js';
import { OPACITY, bounded, checkDockUrl, zoomLayout } from './runtime/dock-float.js';
import { focusFollows } from './runtime/focus.js';

const SVG = 'http://www.w3.org/2000/svg';
const SHAPES = {
  grip: ['M8 5h3v3H8zM13 5h3v3h-3zM8 10.5h3v3H8zM13 10.5h3v3h-3zM8 16h3v3H8zM13 16h3v3h-3z'],
  lock: ['M7 10V7a5 5 0 0 1 10 0v3h1v11H6V10zm2 0h6V7a3 3 0 0 0-6 0z'],
  close: ['M6.4 5 12 10.6 17.6 5 19 6.4 13.4 12 19 17.6 17.6 19 12 13.4 6.4 19 5 17.6 10.6 12 5 6.4z'],
  sun: ['M12 8a4 4 0 1 1 0 8 4 4 0 0 1 0-8zM11 1h2v4h-2zM11 19h2v4h-2zM1 11h4v2H1zM19 11h4v2h-4z'],
  warn: ['M12 2 23 21H1zm-1 7v6h2V9zm0 8v2h2v-2z'],
};

function shape(name) {
  const svg = document.createElementNS(SVG, 'svg');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('width', '14');
  svg.setAttribute('height', '14');
  svg.setAttribute('aria-hidden', 'true');
  svg.setAttribute('class', `ficon ficon-${name}`);
  for (const d of SHAPES[name]) {
    const path = document.createElementNS(SVG, 'path');
    path.setAttribute('d', d);
    path.setAttribute('fill', 'currentColor');
    svg.appendChild(path);
  }
  return svg;
}

const fail = (e) => console.error('dock par-dessus le jeu :', e);

const root = document.getElementById('float');
const grip = el('div', { class: 'fgrip', title: 'Glisser pour déplacer' }, shape('grip'), el('span', null, 'Dock'));
const warn = el('span', { class: 'fwarn', hidden: true }, shape('warn'), 'Visible sur le live');
const range = el('input', {
  type: 'range',
  min: 0,
  max: 100,
  step: 5,
  title: 'Opacité du dock',
  'aria-label': 'Opacité du dock',
});
const opacity = el('label', { class: 'fop' }, shape('sun'), range);
const lockBtn = el(
  'button',
  { class: 'fbtn', type: 'button', title: 'Verrouiller : les clics passent au jeu', 'aria-label': 'Verrouiller' },
  shape('lock'),
);
const closeBtn = el(
  'button',
  { class: 'fbtn close', type: 'button', title: 'Fermer le dock par-dessus le jeu', 'aria-label': 'Fermer' },
  shape('close'),
);
const bar = el('div', { class: 'fbar' }, grip, warn, opacity, lockBtn, closeBtn);
const NO_ANSWER = "Dock indisponible : le serveur d'overlays de Trovalen ZEZA ne répond pas. Il revient tout seul.";
const reason = (text) => (typeof text === 'string' && text.trim() ? text.trim() : '');
// Why there is no dock, once the window's state says it: another program holds the overlay
// server's port (the server's reason; it comes back by itself), the server stopped for good (its
// reason, and what to do about its cause), or it does not answer yet.
const off = el('div', { class: 'foff' }, inApp ? '' : "Disponible uniquement dans l'application Trovalen ZEZA.");
function offText(s) {
  if (reason(s?.overlay_held)) return `Dock indisponible : ${heldText(s.overlay_held)}`;
  const stopped = reason(s?.overlay_stopped);
  if (stopped) return `Dock indisponible : ${stoppedText(stopped, s.overlay_stop_cause)}`;
  return NO_ANSWER;
}
// The frame's address on a link code that the overlay server's status no longer gives: the
// server refuses the dock's page and its feed, and what the frame still shows stops counting.
const REFUSED =
  "Dock refusé par le serveur d'overlays : il est encore sur l'ancien code des liens et ne compte plus. Ferme-le puis rouvre-le depuis la page Dock.";
const refused = el('div', { class: 'foff frefused', hidden: true }, REFUSED);
const LINK_CODE = /\/k\/([0-9a-f]{40})(?:[/?#]|$)/;
const codeOf = (url) => (typeof url === 'string' && LINK_CODE.exec(url)?.[1]) || '';
let inForce = '';
const badge = el('div', { class: 'flock', hidden: true }, shape('lock'));
const stage = el('div', { class: 'fstage' }, off, refused, badge);
root.append(bar, stage);
// Unseen until the window's state first comes: the bar, shown or gone (locked) as that state says,
// takes its place before the streamer sees the window, so the dock does not move up once it is
// drawn.
if (inApp) root.classList.add('unstated');

let state = null;
let address = '';
let frame = null;

function sizeFrame() {
  if (!frame) return;
  const layout = zoomLayout(state ? state.zoom : undefined);
  frame.style.width = layout.width;
  frame.style.height = layout.height;
  frame.style.transform = layout.scale === 1 ? 'none' : `scale(${layout.scale})`;
  frame.style.opacity = String(bounded(state ? state.opacity : undefined, OPACITY) / 100);
}

// Gives the keyboard to what the window shows: the dock's frame, else the stage (the window's whole
// content: no ring around it; what the frame shows draws its own), never to the page's body.
function keyboardToStage() {
  if (frame && focusFollows(frame)) return;
  setAttrs(stage, { tabindex: '-1' });
  focusFollows(stage);
}

// The dock's frame for `url` (a new one: a reload or another address), none without one. The
// keyboard in the frame that goes stays in the window: it goes to the new frame, else the stage.
function setAddress(url) {
  const held = !!frame && document.activeElement === frame;
  if (frame) {
    frame.src = 'about:blank';
    removeQuietly(frame);
    frame = null;
  }
  address = url;
  off.hidden = Boolean(url);
  drawRefused();
  if (url) {
    frame = el('iframe', { title: 'Dock chat et cadeaux', sandbox: 'allow-scripts allow-same-origin', src: url });
    stage.prepend(frame);
    sizeFrame();
  }
  if (held) keyboardToStage();
}

function drawRefused() {
  const shown = codeOf(address);
  refused.hidden = !(shown && inForce && shown !== inForce);
}

function apply(next) {
  if (!next || typeof next !== 'object') return;
  root.classList.remove('unstated');
  state = next;
  const locked = Boolean(state.locked);
  document.body.classList.toggle('locked', locked);
  const held = bar.contains(document.activeElement);
  bar.hidden = locked;
  badge.hidden = !locked;
  const captureWarning = state.capture === 'failed' || state.capture === 'visible';
  badge.classList.toggle('warn', captureWarning);
  warn.hidden = !captureWarning;
  warn.title =
    state.capture_error || '« Cacher aux captures » est désactivé : OBS et ZEZA Studio voient cette fenêtre.';
  // A slider being moved keeps where the streamer holds it; the stored value shows once it is left.
  showValue(range, String(bounded(state.opacity, OPACITY)));
  const url = checkDockUrl(state.dock_url);
  if (url !== address) setAddress(url);
  // Locked, the bar goes with the keyboard it held (« Verrouiller » pressed): the keyboard goes to
  // what the window shows now, the address the same state gives drawn first.
  if (locked && held) keyboardToStage();
  // Another reason is another message, drawn anew in the window's middle (the same words stay).
  if (inApp && off.textContent !== offText(state)) off.replaceChildren(offText(state));
  sizeFrame();
}

// Opacity: applied at once, sent at most once every 150 ms (the first at once, the last always).
let pending = null;
let throttle = null;
function sendOpacity() {
  if (pending === null) {
    throttle = null;
    return;
  }
  const value = pending;
  pending = null;
  dockFloatSetSettings({ settings: { opacity: value } }).then(apply, fail);
  throttle = setTimeout(sendOpacity, 150);
}

range.addEventListener('input', () => {
  const value = bounded(range.value, OPACITY);
  if (state) state = { ...state, opacity: value };
  sizeFrame();
  pending = value;
  if (!throttle) sendOpacity();
});

document.addEventListener('contextmenu', (e) => e.preventDefault());

if (inApp) {
  lockBtn.addEventListener('click', () => dockFloatSetLocked({ locked: true }).then(apply, fail));
  closeBtn.addEventListener('click', () => dockFloatClose().catch(fail));
  grip.addEventListener('mousedown', (e) => {
    if (e.button !== 0) return;
    e.preventDefault();
    window.__TROVALEN__.startDragging().catch(fail);
  });
  onDockFloatState(apply);
  onOverlayStatus((s) => {
    const code = s && !s.error ? codeOf(s.base_url) : '';
    if (!code) return;
    inForce = code;
    drawRefused();
  });
  onDockFloatReload(() => {
    if (address) setAddress(address);
  });
  dockFloatStatus().then(apply, (e) => {
    root.classList.remove('unstated');
    fail(e);
  });
}
