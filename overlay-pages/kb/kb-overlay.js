// The keyboard overlay: draws the profile its stream names, lights the keys held now, replays
// short taps, and shows the settings page's test keys apart; in the smart mode a key used outside
// the view shows as the profile's behaviour says; keys held together show as a combination, and
// the keys next to a pressed one glow faintly. In the interface's preview it plays a short
// demonstration instead of opening a stream.
import { keyedRows, place, setText } from '../shared/drawing.js';
import { openStream } from '../shared/watchdog.js';
import { applyKeys, createKeyState, simulatedKeys } from './kb-state.js';
import { keyLabel, keyPlace, shownKeys } from './kb-board.js';
import { cleanProfile, defaultProfile } from './kb-doc.js';
import { lookOf, mouseKeysShown } from './kb-look.js';
import { AT_PLACE, byPlace, comboKeys, createSmart, nearKeys, smartStep } from './kb-smart.js';

const body = document.body;
const root = document.getElementById('kb');
const preview = body.dataset.apercu === '1';
const PIN = /^[a-z0-9-]{1,40}$/;

let profile = defaultProfile();
let keyState = createKeyState();
let simulated = new Set();
let look = lookOf(profile);
const elements = new Map();
const tapTimers = new Map();
// The smart mode's keys taken outside the view, and when the next one lapses.
let smart = createSmart();
let taken = [];
let smartTimer = null;
// The keys the view shows by itself (the profile's), as last drawn.
let baseKeys = new Set();
// The order in which each key held now went down (the combination reads in that order).
const downAt = new Map();
let downs = 0;
// Delays from the input to the item received and to the next painted frame, kept in the page.
const latency = (window.__kbLatency = { item: null, paint: null });

// The keys of a part of the view (`kind`: its classes), kept per key code and written in place,
// so that a key lit or tapping goes on through a new profile or a key the smart mode takes.
function keyRows(kind) {
  return {
    key: (k) => k.code,
    build: (row) => {
      const key = document.createElement('div');
      key.className = `key ${kind}`;
      key.dataset.code = row.key;
      row.label = document.createElement('span');
      row.label.className = 'label';
      key.append(row.label);
      return key;
    },
    update: (row, k) => {
      setText(row.label, keyLabel(k.code, profile.layout));
      row.node.classList.toggle('taken', k.taken === true);
      if (!k.place) return;
      row.node.style.left = `${k.place.x * look.unit}px`;
      row.node.style.top = `${k.place.y * look.unit}px`;
      row.node.style.width = `${k.place.w * look.unit - look.gapPx}px`;
      row.node.style.height = `${k.place.h * look.unit - look.gapPx}px`;
    },
  };
}
const boardRows = keyRows('board-key');
const mouseRows = keyRows('mouse-key');
const sideRows = keyRows('side-key');
const noteRows = {
  key: (code) => code,
  build: (row) => {
    const note = document.createElement('span');
    note.className = 'note';
    note.dataset.code = row.key;
    return note;
  },
  update: (row, code) => setText(row.node, keyLabel(code, profile.layout)),
};

// The view's parts, made once.
const part = (cls) => {
  const node = document.createElement('div');
  node.className = cls;
  return node;
};
const board = part('board');
const mouseBox = part('mouse');
const side = part('side');
const notes = part('notes');
const comboLabel = part('combo-label');
const badge = part('test-badge');
badge.textContent = 'TEST';

// The profile's finer look goes through custom properties and classes of the root, each value
// checked again by lookOf.
function applyLook() {
  look = lookOf(profile);
  root.className = `kb ${look.classes.join(' ')}`;
  for (const name of ['--rest', '--press', '--ink']) root.style.removeProperty(name);
  for (const [name, value] of look.vars) root.style.setProperty(name, value);
  root.style.opacity = String(look.opacity);
}

function smartBehavior() {
  return profile.mode === 'smart' ? profile.smart.behavior : 'none';
}

function draw() {
  const shown = shownKeys(profile);
  const behavior = smartBehavior();
  const keys = AT_PLACE.includes(behavior) ? byPlace([...new Set([...shown.keys, ...taken])]) : shown.keys;
  applyLook();
  root.dataset.smart = behavior;
  const unit = look.unit;
  let right = 0;
  let bottom = 0;
  let left = Infinity;
  let top = Infinity;
  for (const code of keys) {
    const at = keyPlace(code);
    left = Math.min(left, at.x);
    top = Math.min(top, at.y);
    right = Math.max(right, at.x + at.w);
    bottom = Math.max(bottom, at.y + at.h);
  }
  const base = new Set(shown.keys);
  baseKeys = base;
  const boardKeys = keys.map((code) => {
    const at = keyPlace(code);
    return { code, place: { ...at, x: at.x - left, y: at.y - top }, taken: !base.has(code) };
  });
  elements.clear();
  const keep = (nodes) => nodes.forEach((n) => elements.set(n.dataset.code, n));
  keep(keyedRows(board, boardKeys, boardRows));
  board.style.width = keys.length ? `${(right - left) * unit}px` : '0px';
  board.style.height = keys.length ? `${(bottom - top) * unit}px` : '0px';
  keep(
    keyedRows(
      mouseBox,
      mouseKeysShown(profile.mouse, shown.mouse).map((code) => ({ code })),
      mouseRows,
    ),
  );
  // The strip of the keys taken beside the board, or the notices that name them.
  const strip = behavior === 'secondary' && taken.length > 0;
  const noted = behavior === 'notify' && taken.length > 0;
  keep(keyedRows(side, strip ? taken.map((code) => ({ code, taken: true })) : [], sideRows));
  keyedRows(notes, noted ? taken : [], noteRows);
  place(root, board, mouseBox, strip && side, noted && notes, comboLabel, badge);
  refresh();
}

// The keys held now: pressed on the keyboard or tested from the settings page.
function heldNow() {
  return new Set([...keyState.held, ...simulated]);
}

// Every key's look from the held and simulated sets, the combination and the keys near.
function refresh() {
  const held = heldNow();
  for (const [code, element] of elements) {
    element.classList.toggle('pressed', keyState.held.has(code));
    element.classList.toggle('simulated', simulated.has(code));
  }
  root.classList.toggle('testing', simulated.size > 0);
  const shown = new Set(elements.keys());
  const combo = look.classes.includes('fx-combo') ? comboKeys(held, shown, downAt) : [];
  const inCombo = new Set(combo);
  const near = look.classes.includes('fx-near')
    ? nearKeys(new Set([...held].filter((k) => shown.has(k))), shown)
    : new Set();
  for (const [code, element] of elements) {
    element.classList.toggle('combo', inCombo.has(code));
    element.classList.toggle('near', near.has(code));
  }
  setText(comboLabel, combo.map((code) => keyLabel(code, profile.layout)).join(' + '));
  comboLabel.classList.toggle('on', combo.length > 0);
}

// The smart mode's step after the keys changed (`used`: the keys pressed or tapped), or when a
// taken key lapses; the board is drawn again only when the keys taken changed.
function smartUpdate(used = []) {
  clearTimeout(smartTimer);
  smartTimer = null;
  const behavior = smartBehavior();
  const step = smartStep(smart, {
    base: baseKeys,
    held: heldNow(),
    used,
    behavior,
    returnMs: profile.smart.returnMs,
    now: Date.now(),
  });
  if (step.next !== null) smartTimer = setTimeout(() => smartUpdate(), Math.max(0, step.next - Date.now()));
  if (step.keys.join(' ') === taken.join(' ')) return false;
  taken = step.keys;
  draw();
  return true;
}

function tap(code) {
  const element = elements.get(code);
  if (!element) return;
  element.classList.remove('tap');
  void element.offsetWidth; // restarts the animation
  element.classList.add('tap');
  clearTimeout(tapTimers.get(code));
  tapTimers.set(
    code,
    setTimeout(() => element.classList.remove('tap'), look.releaseMs),
  );
}

function onKeys(data) {
  const effects = applyKeys(keyState, data);
  for (const effect of effects) {
    if (effect.type === 'press') downAt.set(effect.key, ++downs);
    else if (effect.type === 'release') downAt.delete(effect.key);
  }
  const used = effects.filter((e) => e.type === 'press' || e.type === 'tap').map((e) => e.key);
  // A key just taken by the smart mode is drawn before its tap plays.
  if (!smartUpdate(used)) refresh();
  for (const effect of effects) if (effect.type === 'tap') tap(effect.key);
  if (typeof data.t === 'number' && data.t > 0) {
    latency.item = Date.now() - data.t;
    requestAnimationFrame(() => {
      latency.paint = Date.now() - data.t;
    });
  }
  body.dataset.q = String(keyState.lastQ ?? '');
}

function onEvent(name, text) {
  let data;
  try {
    data = JSON.parse(text);
  } catch {
    return;
  }
  if (!data || typeof data !== 'object') return;
  if (name === 'profile') {
    profile = data.profile && typeof data.profile === 'object' ? cleanProfile(data.profile) : defaultProfile();
    body.dataset.profile = typeof data.id === 'string' ? data.id : '';
    smart = createSmart();
    taken = [];
    draw();
    smartUpdate();
  } else if (name === 'sim') {
    const before = simulated;
    simulated = simulatedKeys(data);
    for (const key of simulated) if (!before.has(key) && !downAt.has(key)) downAt.set(key, ++downs);
    for (const key of before) if (!simulated.has(key) && !keyState.held.has(key)) downAt.delete(key);
    if (!smartUpdate([...simulated].filter((k) => !before.has(k)))) refresh();
  } else if (name === 'keys') {
    onKeys(data);
  }
  body.dataset.last = name;
}

function onLost() {
  // Nothing stays lit while the stream is away; the next one starts from a whole state.
  keyState = createKeyState();
  simulated = new Set();
  downAt.clear();
  if (!smartUpdate()) refresh();
  body.dataset.last = 'lost';
}

function demo() {
  const steps = ['KeyW', 'KeyA', 'KeyS', 'KeyD', 'Space', 'ShiftLeft', 'MouseLeft'];
  let i = 0;
  setInterval(() => {
    simulated = new Set([steps[i % steps.length]]);
    i += 1;
    refresh();
  }, 600);
}

draw();
if (preview) {
  demo();
} else {
  const pin = new URLSearchParams(window.location.search).get('profil');
  const query = pin !== null && PIN.test(pin) ? `?profil=${pin}` : '';
  openStream(`/o/kb/events${query}`, ['profile', 'sim', 'keys'], onEvent, onLost);
}
