// The desktop shell client: the pages' one road to the back end and to the shell's own services.
// Inside the application the shell marks its own pages and offers a web channel; this module
// then publishes `window.__TROVALEN__`. In a plain browser neither exists and the pages fall back.

const CHANNEL_OBJECT = 'trovalen';

function detectInApp() {
  try {
    return (
      window.__TROVALEN_SHELL__ === true &&
      typeof window.QWebChannel === 'function' &&
      !!(window.qt && window.qt.webChannelTransport)
    );
  } catch (e) {
    return false;
  }
}

export const inApp = detectInApp();

// Names this document to the shell: replies and events meant for an earlier page load are dropped.
const DOCUMENT = window.crypto && crypto.randomUUID ? crypto.randomUUID() : String(Math.random()).slice(2);

let bridgePromise = null;
let nextRequest = 1;
const pending = new Map(); // request id -> {resolve, reject, progress}
const listeners = new Map(); // listener id -> {event, handler}

function parse(text) {
  return text === '' ? null : JSON.parse(text);
}

function onReply(id, ok, text) {
  const p = pending.get(id);
  if (!p) return;
  pending.delete(id);
  let value;
  try {
    value = parse(text);
  } catch (e) {
    p.reject(String(e));
    return;
  }
  if (ok) p.resolve(value);
  else p.reject(value);
}

function onProgress(id, text) {
  const p = pending.get(id);
  if (!p || !p.progress) return;
  try {
    p.progress(parse(text));
  } catch (e) {
    console.warn('progress:', e);
  }
}

// Under the tests' check of the page moving by itself: the progress of what an input asked is the
// input's doing too, as its answer is.
function progressOf(n, progress) {
  const layout = globalThis.__layoutShifts;
  if (!progress || !layout?.progressed) return progress;
  return (value) => {
    layout.progressed(n);
    progress(value);
  };
}

function onEvent(name, text) {
  let payload;
  try {
    payload = parse(text);
  } catch (e) {
    console.warn('event ' + name + ':', e);
    return;
  }
  // Under the tests' check of the page moving by itself: a push heard while a request runs.
  globalThis.__layoutShifts?.pushed?.();
  for (const [id, l] of Array.from(listeners)) {
    if (l.event !== name) continue;
    try {
      l.handler({ event: name, id, payload });
    } catch (e) {
      console.warn('event ' + name + ':', e);
    }
  }
}

function bridge() {
  if (!bridgePromise) {
    bridgePromise = new Promise((resolve) => {
      new window.QWebChannel(window.qt.webChannelTransport, (channel) => {
        const b = channel.objects[CHANNEL_OBJECT];
        b.reply.connect(onReply);
        b.progress.connect(onProgress);
        b.pushed.connect(onEvent);
        resolve(b);
      });
    });
  }
  return bridgePromise;
}

// The requests sent so far, numbered (the tests' check of the page moving by itself follows them).
let asked = 0;

async function send(method, name, args, progress) {
  const n = ++asked;
  // Under the tests' check of the page moving by itself: what an input asked, and its answer.
  globalThis.__layoutShifts?.asked?.(n);
  try {
    const b = await bridge();
    const id = nextRequest++;
    return await new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject, progress: progressOf(n, progress) });
      b[method](id, DOCUMENT, name, JSON.stringify(args === undefined ? {} : args));
    });
  } finally {
    globalThis.__layoutShifts?.answered?.(n);
  }
}

// Runs a back-end command; resolves with its JSON result, rejects with its French error text.
export function invoke(name, args) {
  return send('invoke', name, args);
}

// Calls one of the shell's own operations ("app:version", "dialog:open", ...).
function shell(operation, args, progress) {
  return send('shell', operation, args, progress);
}

// Subscribes to a pushed event; resolves with a stop function. The handler receives
// {event, id, payload}.
export async function listen(event, handler) {
  const id = await shell('event:listen', { event });
  listeners.set(id, { event, handler });
  return async () => {
    if (!listeners.delete(id)) return;
    await shell('event:unlisten', { id });
  };
}

if (inApp) {
  Object.defineProperty(window, '__TROVALEN__', {
    value: Object.freeze({
      invoke,
      listen,
      version: () => shell('app:version'),
      openDialog: (options) => shell('dialog:open', options || {}),
      saveDialog: (options) => shell('dialog:save', options || {}),
      restart: () => shell('process:restart'),
      checkUpdate: () => shell('updater:check', { timeoutMs: 30000 }),
      downloadAndInstall: (onEvent) => shell('updater:download_and_install', {}, onEvent),
      startDragging: () => shell('window:start_dragging'),
    }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
}
