// The keyboard overlay: draws the profile its stream names, lights the keys held now, replays
// short taps, and shows the settings page's test keys apart; in the smart mode a key used outside
// the view shows as the profile's behaviour says; keys held together show as a combination, and
// the keys next to a pressed one glow faintly. In the interface's preview it plays a short
// demonstration instead of opening a stream.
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
let comboLabel = null;
// Delays from the input to the item received and to the next painted frame, kept in the page.
const latency = (window.__kbLatency = { item: null, paint: null });

function keyElement(code, place, unit, kind) {
  const key = document.createElement('div');
  key.className = `key ${kind}`;
  key.dataset.code = code;
  if (place) {
    key.style.left = `${place.x * unit}px`;
    key.style.top = `${place.y * unit}px`;
    key.style.width = `${place.w * unit - look.gapPx}px`;
    key.style.height = `${place.h * unit - look.gapPx}px`;
  }
  const label = document.createElement('span');
  label.className = 'label';
  label.textContent = keyLabel(code, profile.layout);
  key.append(label);
  return key;
}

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
  elements.clear();
  const board = document.createElement('div');
  board.className = 'board';
  let right = 0;
  let bottom = 0;
  let left = Infinity;
  let top = Infinity;
  for (const code of keys) {
    const place = keyPlace(code);
    left = Math.min(left, place.x);
    top = Math.min(top, place.y);
    right = Math.max(right, place.x + place.w);
    bottom = Math.max(bottom, place.y + place.h);
  }
  const base = new Set(shown.keys);
  baseKeys = base;
  for (const code of keys) {
    const place = keyPlace(code);
    const element = keyElement(
      code,
      { ...place, x: place.x - left, y: place.y - top },
      unit,
      base.has(code) ? 'board-key' : 'board-key taken',
    );
    board.append(element);
    elements.set(code, element);
  }
  board.style.width = keys.length ? `${(right - left) * unit}px` : '0px';
  board.style.height = keys.length ? `${(bottom - top) * unit}px` : '0px';
  const mouseBox = document.createElement('div');
  mouseBox.className = 'mouse';
  for (const code of mouseKeysShown(profile.mouse, shown.mouse)) {
    const element = keyElement(code, null, unit, 'mouse-key');
    mouseBox.append(element);
    elements.set(code, element);
  }
  const parts = [board, mouseBox];
  // The strip of the keys taken beside the board, or the notices that name them.
  if (behavior === 'secondary' && taken.length) {
    const side = document.createElement('div');
    side.className = 'side';
    for (const code of taken) {
      const element = keyElement(code, null, unit, 'side-key taken');
      side.append(element);
      elements.set(code, element);
    }
    parts.push(side);
  } else if (behavior === 'notify' && taken.length) {
    const notes = document.createElement('div');
    notes.className = 'notes';
    for (const code of taken) {
      const note = document.createElement('span');
      note.className = 'note';
      note.dataset.code = code;
      note.textContent = keyLabel(code, profile.layout);
      notes.append(note);
    }
    parts.push(notes);
  }
  comboLabel = document.createElement('div');
  comboLabel.className = 'combo-label';
  const badge = document.createElement('div');
  badge.className = 'test-badge';
  badge.textContent = 'TEST';
  root.replaceChildren(...parts, comboLabel, badge);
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
  if (comboLabel) {
    comboLabel.textContent = combo.map((code) => keyLabel(code, profile.layout)).join(' + ');
    comboLabel.classList.toggle('on', combo.length > 0);
  }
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
