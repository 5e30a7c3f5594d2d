// The stream client of every overlay page: the WebSocket form of a stream when the page's own
// address carries the link code (six server-sent event streams would fill the browser's
// connections to the server), server-sent events otherwise; and the watchdog that reopens a
// silent stream, or reloads the page when the application was restarted. A page opened for the
// overlay diagnostic reports each of these steps to the interface (diag-steps.js).
import { pageDiag } from './diag-steps.js';

const LINK_PREFIX = /^\/k\/[0-9a-f]{40}\//;
const SOCKET_OPEN_LIMIT_MS = 8000;
const SILENCE_LIMIT_MS = 32000;
const SILENCE_CHECK_MS = 4000;
const PING_FIRST_MS = 2000;
const PING_MAX_MS = 5000;

// The WebSocket address of a stream path ("/o/.../events"), or nothing when the page's address
// carries no link code.
export function socketUrl(location, streamPath) {
  const match = LINK_PREFIX.exec(location.pathname);
  if (!match || !streamPath.startsWith('/o/')) return null;
  const [path, query] = streamPath.split('?');
  if (!path.endsWith('/events')) return null;
  const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
  const wsPath = match[0].slice(0, -1) + path.slice(0, -'/events'.length) + '/ws';
  return `${scheme}//${location.host}${wsPath}${query !== undefined ? '?' + query : ''}`;
}

// The preview flags of the page's own address for its stream: "apercu=1" when the body says the
// page is a preview, and "fige=1" besides when the address asks for a still miniature (the
// server counts `fige` only with `apercu`).
export function previewQuery(body, search) {
  if (body.dataset.apercu !== '1') return '';
  return new URLSearchParams(search).get('fige') === '1' ? '?apercu=1&fige=1' : '?apercu=1';
}

// One message of the socket as (event, data), or nothing when it is not one.
export function socketMessage(text) {
  if (typeof text !== 'string') return null;
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!value || typeof value.event !== 'string' || typeof value.data !== 'string') return null;
  return { event: value.event, data: value.data };
}

// Opens a stream and keeps it alive; `onEvent(name, data)` receives every event but "hb", and
// `onLost()`, when given, hears that the stream was lost (it is opened again by itself). The
// result's `stop()` closes the stream for good (a still page needs no more than its first event).
export function openStream(streamPath, eventNames, onEvent, onLost) {
  const diag = pageDiag();
  diag.script();
  let stopped = false;
  let boot = null;
  let lastSign = Date.now();
  let closed = false;
  let current = null;

  const sign = () => {
    lastSign = Date.now();
  };
  const deliver = (name, data) => {
    sign();
    if (name === 'hb' || stopped) return;
    onEvent(name, data);
    if (name !== 'gone') diag.snapshot();
  };

  const openSse = () => {
    const source = new EventSource(streamPath);
    for (const name of [...eventNames, 'hb']) {
      source.addEventListener(name, (e) => deliver(name, e.data));
    }
    source.onopen = () => diag.streamOpen();
    source.onerror = () => {
      diag.streamError();
      if (source.readyState === EventSource.CLOSED) lost();
    };
    current = { close: () => source.close() };
  };

  const open = () => {
    const url = socketUrl(window.location, streamPath);
    if (!url) return openSse();
    let gotMessage = false;
    const socket = new WebSocket(url);
    const fallback = () => {
      clearTimeout(timer);
      socket.onclose = socket.onerror = socket.onmessage = null;
      try {
        socket.close();
      } catch {}
      openSse();
    };
    const timer = setTimeout(() => {
      if (socket.readyState !== WebSocket.OPEN) fallback();
    }, SOCKET_OPEN_LIMIT_MS);
    socket.onopen = () => diag.streamOpen();
    socket.onmessage = (e) => {
      const message = socketMessage(e.data);
      if (!message) return;
      gotMessage = true;
      clearTimeout(timer);
      deliver(message.event, message.data);
    };
    socket.onerror = socket.onclose = () => {
      if (!gotMessage) fallback();
      else lost();
    };
    current = { close: () => socket.close() };
  };

  const lost = () => {
    if (closed || stopped) return;
    diag.streamError();
    closed = true;
    if (current) current.close();
    if (onLost) onLost();
    pingUntilBack(PING_FIRST_MS);
  };

  const pingUntilBack = (wait) => {
    setTimeout(async () => {
      try {
        const response = await fetch('/o/ping', { cache: 'no-store' });
        const answer = await response.json();
        if (stopped) return;
        if (answer && answer.ok) {
          if (boot !== null && answer.boot !== boot) {
            window.location.reload();
            return;
          }
          boot = answer.boot;
          closed = false;
          sign();
          open();
          return;
        }
      } catch {}
      pingUntilBack(Math.min(wait * 1.5, PING_MAX_MS));
    }, wait);
  };

  fetch('/o/ping', { cache: 'no-store' })
    .then((r) => r.json())
    .then((answer) => {
      diag.ping(!!answer && answer.ok === true);
      if (answer && boot === null) boot = answer.boot;
    })
    .catch(() => diag.ping(false));
  const silence = setInterval(() => {
    if (!closed && Date.now() - lastSign > SILENCE_LIMIT_MS) lost();
  }, SILENCE_CHECK_MS);
  open();
  return {
    stop() {
      stopped = true;
      clearInterval(silence);
      if (current) current.close();
    },
  };
}
