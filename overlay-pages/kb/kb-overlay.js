// The keyboard overlay: draws the profile its stream names, lights the keys held now, replays
// short taps, and shows the settings page's test keys apart. In the interface's preview it plays
// a short demonstration instead of opening a stream.
import { openStream } from "./watchdog.js";
import { applyKeys, createKeyState, simulatedKeys } from "./kb-state.js";
import { keyLabel, keyPlace, shownKeys } from "./kb-board.js";
import { cleanProfile, defaultProfile } from "./kb-doc.js";
import { lookOf, mouseKeysShown } from "./kb-look.js";

const body = document.body;
const root = document.getElementById("kb");
const preview = body.dataset.apercu === "1";
const PIN = /^[a-z0-9-]{1,40}$/;

let profile = defaultProfile();
let keyState = createKeyState();
let simulated = new Set();
let look = lookOf(profile);
const elements = new Map();
const tapTimers = new Map();
// Delays from the input to the item received and to the next painted frame, kept in the page.
const latency = (window.__kbLatency = { item: null, paint: null });

function keyElement(code, place, unit, kind) {
  const key = document.createElement("div");
  key.className = `key ${kind}`;
  key.dataset.code = code;
  if (place) {
    key.style.left = `${place.x * unit}px`;
    key.style.top = `${place.y * unit}px`;
    key.style.width = `${place.w * unit - look.gapPx}px`;
    key.style.height = `${place.h * unit - look.gapPx}px`;
  }
  const label = document.createElement("span");
  label.className = "label";
  label.textContent = keyLabel(code, profile.layout);
  key.append(label);
  return key;
}

// The profile's finer look goes through custom properties and classes of the root, each value
// checked again by lookOf.
function applyLook() {
  look = lookOf(profile);
  root.className = `kb ${look.classes.join(" ")}`;
  for (const name of ["--rest", "--press", "--ink"]) root.style.removeProperty(name);
  for (const [name, value] of look.vars) root.style.setProperty(name, value);
  root.style.opacity = String(look.opacity);
}

function draw() {
  const { keys, mouse } = shownKeys(profile);
  applyLook();
  const unit = look.unit;
  elements.clear();
  const board = document.createElement("div");
  board.className = "board";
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
  for (const code of keys) {
    const place = keyPlace(code);
    const element = keyElement(code, { ...place, x: place.x - left, y: place.y - top }, unit, "board-key");
    board.append(element);
    elements.set(code, element);
  }
  board.style.width = keys.length ? `${(right - left) * unit}px` : "0px";
  board.style.height = keys.length ? `${(bottom - top) * unit}px` : "0px";
  const mouseBox = document.createElement("div");
  mouseBox.className = "mouse";
  for (const code of mouseKeysShown(profile.mouse, mouse)) {
    const element = keyElement(code, null, unit, "mouse-key");
    mouseBox.append(element);
    elements.set(code, element);
  }
  const badge = document.createElement("div");
  badge.className = "test-badge";
  badge.textContent = "TEST";
  root.replaceChildren(board, mouseBox, badge);
  refresh();
}

// Every key's look from the held and simulated sets.
function refresh() {
  for (const [code, element] of elements) {
    element.classList.toggle("pressed", keyState.held.has(code));
    element.classList.toggle("simulated", simulated.has(code));
  }
  root.classList.toggle("testing", simulated.size > 0);
}

function tap(code) {
  const element = elements.get(code);
  if (!element) return;
  element.classList.remove("tap");
  void element.offsetWidth; // restarts the animation
  element.classList.add("tap");
  clearTimeout(tapTimers.get(code));
  tapTimers.set(code, setTimeout(() => element.classList.remove("tap"), look.releaseMs));
}

function onKeys(data) {
  const effects = applyKeys(keyState, data);
  for (const effect of effects) if (effect.type === "tap") tap(effect.key);
  refresh();
  if (typeof data.t === "number" && data.t > 0) {
    latency.item = Date.now() - data.t;
    requestAnimationFrame(() => {
      latency.paint = Date.now() - data.t;
    });
  }
  body.dataset.q = String(keyState.lastQ ?? "");
}

function onEvent(name, text) {
  let data;
  try {
    data = JSON.parse(text);
  } catch {
    return;
  }
  if (!data || typeof data !== "object") return;
  if (name === "profile") {
    profile = data.profile && typeof data.profile === "object" ? cleanProfile(data.profile) : defaultProfile();
    body.dataset.profile = typeof data.id === "string" ? data.id : "";
    draw();
  } else if (name === "sim") {
    simulated = simulatedKeys(data);
    refresh();
  } else if (name === "keys") {
    onKeys(data);
  }
  body.dataset.last = name;
}

function onLost() {
  // Nothing stays lit while the stream is away; the next one starts from a whole state.
  keyState = createKeyState();
  simulated = new Set();
  refresh();
  body.dataset.last = "lost";
}

function demo() {
  const steps = ["KeyW", "KeyA", "KeyS", "KeyD", "Space", "ShiftLeft", "MouseLeft"];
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
  const pin = new URLSearchParams(window.location.search).get("profil");
  const query = pin !== null && PIN.test(pin) ? `?profil=${pin}` : "";
  openStream(`/o/kb/events${query}`, ["profile", "sim", "keys"], onEvent, onLost);
}
