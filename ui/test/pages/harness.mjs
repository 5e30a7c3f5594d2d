// The page tests' harness: the interface and its test pages (built once per run, see served.mjs)
// served on 127.0.0.1 with the production content-security policy (read from the embedding tool),
// and a headless Chromium whose pages get a mock shell that records commands and emits events.
import { createServer } from 'node:http';
import { execFileSync } from 'node:child_process';
import { readFileSync, existsSync } from 'node:fs';
import { dirname, extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildServed } from './served.mjs';
import { emptyPage, launchBrowser, watchPage } from './tabs.mjs';
import { outsideSession } from '../session.mjs';
import { removeTempFolder, tempFolder } from '../temp-folders.mjs';
import { SERVE_DELAY_MS } from './late.mjs';

const uiDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const repoDir = join(uiDir, '..');
// Commands answer with their outside-app value unless a test says otherwise.
const FALLBACKS = Object.fromEntries(
  JSON.parse(readFileSync(join(uiDir, 'commands.json'), 'utf8'))
    .commands.filter((c) => 'fallback' in c)
    .map((c) => [c.name, c.fallback]),
);
// TROVALEN_UI_REPLY_DELAY_MS: the mock shell answers every command that much later, as a loaded
// machine may: a test that reads what the page drew before the answers came fails then.
const REPLY_DELAY_MS = Number(process.env.TROVALEN_UI_REPLY_DELAY_MS) || 0;
// The check of the page moving by itself (a shift no input caused), run in every window.
const LAYOUT_SHIFTS = readFileSync(join(uiDir, 'test', 'pages', 'layout-shifts.js'), 'utf8');
const TYPES = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.woff2': 'font/woff2',
  '.ttf': 'font/ttf',
  '.webp': 'image/webp',
  '.png': 'image/png',
};

function policy() {
  const tool = process.env.TROVALEN_EMBED_TOOL || join(repoDir, 'build', 'ci', 'shell', 'trovalen_embed_assets');
  if (!existsSync(tool))
    throw new Error(`the embedding tool is needed for the policy: ${tool} (build the ci preset first)`);
  return execFileSync(tool, ['--print-policy'], { encoding: 'utf8', env: outsideSession() }).trim();
}

// The mock shell: the in-app marker, a web channel whose `trovalen` object records every command
// in `__mock.calls` and answers from `__mock.answers` (a value, or {error}; {hold: true}: the
// call waits for `__mock.pending`'s release, {hold: 'every'}: every call of it does), and
// `__mock.emit` (and `__mock.emitByTheStreamer`, see below).
function mockShell(answers, delay = 0) {
  window.__TROVALEN_SHELL__ = true;
  // The shell's own timers, which no cause of the page's carries (see layout-shifts.js): an answer
  // is the streamer's doing only when what asked it was.
  const later = window.__layoutShifts?.untracked?.setTimeout ?? setTimeout;
  // The listeners the page registered (id -> event), and those whose answer the page has taken.
  const listeners = new Map();
  const held = new Set();
  const handlers = { reply: [], progress: [], pushed: [] };
  let nextListener = 1;
  // `pending`: the held commands' successes by name; `failing`: their failures (an error text).
  // `dialogs`: the options of every open dialog the page asked for.
  // `answered`: how many answers of each command reached the page (a page takes an answer in the
  // turn it arrives, so a test that saw the count grow reads what the answer drew).
  // `unanswered`: how many commands and shell operations the page sent have no answer there yet
  // (the held ones among them).
  const mock = (window.__mock = {
    calls: [],
    answers,
    pending: new Map(),
    failing: new Map(),
    dialogs: [],
    answered: {},
    unanswered: 0,
  });
  const waiting = new Set(); // the ids of the commands and operations without an answer
  const heldCalls = new Map(); // name -> the ids of the calls held with {hold: 'every'}
  const sent = (id) => {
    waiting.add(id);
    mock.unanswered = waiting.size;
  };
  const send = (id, ok, value, name, taken) =>
    later(() => {
      waiting.delete(id);
      mock.unanswered = waiting.size;
      handlers.reply.forEach((h) => h(id, ok, JSON.stringify(value === undefined ? null : value)));
      if (name) mock.answered[name] = (mock.answered[name] || 0) + 1;
      if (taken) taken();
    }, delay);
  mock.answer = (name, value) => {
    mock.answers[name] = value;
  };
  // As the shell does: one delivery per event to a page that listens to its name. The shell's
  // answers and events share one channel, in order: an event pushed once the page asked to listen
  // reaches it after that answer, when the page holds its listener. So an event waits here, in
  // the order emitted, until the page listens to it (registered, every answer of its listeners
  // taken), and the promise resolves once delivered (true). An event that the page listened to
  // and stopped is dropped (false), as the shell drops it; one that the page does not listen to
  // within EMIT_WAIT_MS fails the emit, naming the event, rather than being lost without a word.
  const EMIT_WAIT_MS = 10000;
  const queued = [];
  const listenedOnce = new Set();
  const fate = (event) => {
    const ids = [...listeners].filter(([, e]) => e === event).map(([id]) => id);
    if (!ids.length) return listenedOnce.has(event) ? 'dropped' : 'wait';
    return ids.every((id) => held.has(id)) ? 'delivered' : 'wait';
  };
  // (An event a streamer's own action set off, `emitByTheStreamer`, is delivered as their act: see
  // layout-shifts.js.)
  const push = (event, payload, streamer) => {
    const deliver = () => handlers.pushed.forEach((h) => h(event, JSON.stringify(payload)));
    if (streamer && window.__layoutShifts) window.__layoutShifts.act(deliver);
    else deliver();
  };
  const flush = () => {
    while (queued.length && fate(queued[0].event) !== 'wait') {
      const e = queued.shift();
      clearTimeout(e.timer);
      const delivered = fate(e.event) === 'delivered';
      if (delivered) push(e.event, e.payload, e.streamer);
      e.resolve(delivered);
    }
  };
  const emit = (event, payload, streamer) => {
    const now = queued.length ? 'wait' : fate(event);
    if (now === 'delivered') push(event, payload, streamer);
    if (now !== 'wait') return Promise.resolve(now === 'delivered');
    return new Promise((resolve, reject) => {
      const e = { event, payload, resolve, streamer };
      e.timer = later(() => {
        queued.splice(queued.indexOf(e), 1);
        reject(new Error(`the page did not listen to ${event} within ${EMIT_WAIT_MS} ms`));
        flush();
      }, EMIT_WAIT_MS);
      queued.push(e);
    });
  };
  // `emit`: the back end pushes by itself; `emitByTheStreamer`: what it pushes as a streamer's own
  // action elsewhere set it off (the floating dock locked from its window or its shortcut, a list
  // changed in another window).
  mock.emit = (event, payload) => emit(event, payload, false);
  mock.emitByTheStreamer = (event, payload) => emit(event, payload, true);
  mock.names = () => mock.calls.map((c) => c.name);
  const bridge = {
    reply: { connect: (h) => handlers.reply.push(h) },
    progress: { connect: (h) => handlers.progress.push(h) },
    pushed: { connect: (h) => handlers.pushed.push(h) },
    invoke(id, doc, name, argsText) {
      const args = JSON.parse(argsText);
      sent(id);
      mock.calls.push({ name, args });
      const a = Object.prototype.hasOwnProperty.call(mock.answers, name) ? mock.answers[name] : null;
      if (a && typeof a === 'object' && 'error' in a && Object.keys(a).length === 1) send(id, false, a.error, name);
      else if (a && a.hold === 'every') {
        // Every call held until the release, which answers them all in the order they came (a
        // command the frame also sends by itself, on its own time).
        const held = heldCalls.get(name) || [];
        held.push(id);
        heldCalls.set(name, held);
        const all = (ok) => (value) => {
          const ids = heldCalls.get(name) || [];
          heldCalls.delete(name);
          for (const each of ids) send(each, ok, value, name);
        };
        mock.pending.set(name, all(true));
        mock.failing.set(name, all(false));
      } else if (a && a.hold) {
        mock.pending.set(name, (value) => send(id, true, value, name));
        mock.failing.set(name, (error) => send(id, false, error, name));
      } else send(id, true, a, name);
    },
    shell(id, doc, op, argsText) {
      const args = JSON.parse(argsText);
      sent(id);
      if (op === 'event:listen') {
        const lid = nextListener++;
        listeners.set(lid, args.event);
        listenedOnce.add(args.event);
        // Counted as `listen:<event>`: the page hears the event once it has this answer.
        send(id, true, lid, `listen:${args.event}`, () => {
          if (!listeners.has(lid)) return;
          held.add(lid);
          // The page keeps its listener as it takes the answer, after this turn: the events
          // waiting for it go in a turn of their own.
          later(flush, 0);
        });
      } else if (op === 'event:unlisten') {
        listeners.delete(args.id);
        held.delete(args.id);
        later(flush, 0);
        send(id, true, null);
      } else if (op === 'app:version') {
        send(id, true, mock.answers['app:version'] || '1.0.94');
      } else if (op === 'dialog:save') {
        mock.calls.push({ name: 'dialog:save', args });
        send(id, true, mock.answers['dialog:save'] ?? null);
      } else if (op === 'updater:check') {
        const a = mock.answers['updater:check'];
        if (a && a.hold) mock.pending.set(op, (value) => send(id, true, value));
        else send(id, true, a || null);
      } else if (op === 'dialog:open' && 'dialog:open' in mock.answers) {
        mock.dialogs.push(args);
        send(id, true, mock.answers['dialog:open']);
      } else {
        send(id, false, 'non disponible');
      }
    },
  };
  window.qt = { webChannelTransport: {} };
  window.QWebChannel = function (transport, ready) {
    later(() => ready({ objects: { trovalen: bridge } }), 0);
  };
}

// The checks of the controls run in every document (see each file): a control marked unusable
// that looks usable or that Tab stops on, and a press released on another control than its own.
const CONTROL_CHECKS = ['marked-controls.js', 'press-lands.js'].map((name) =>
  readFileSync(new URL(`./${name}`, import.meta.url), 'utf8'),
);

// The harness's own scripts for a page, run before the page's in every document it loads: the
// policy violations collected, the one-time release notice kept closed unless a test looks at it,
// the clock set to `now`, and the mock shell answering with `answers`.
function initScripts({ inApp, answers, now, releaseNotice, shell, shellWindow }) {
  const call = (fn, arg) => `(${fn})(${arg === undefined ? '' : JSON.stringify(arg)});`;
  const scripts = [
    call(() => {
      // A list drawn anew instead of written in place, and a focus lost to a part made again, are
      // reported as console errors.
      window.__TROVALEN_KEY_CHECK__ = true;
      window.__violations = [];
      document.addEventListener('securitypolicyviolation', (e) =>
        window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`),
      );
    }),
    LAYOUT_SHIFTS,
    ...CONTROL_CHECKS,
  ];
  // Every toast the page shows, in `__toastsSeen` ({kind, text}): a toast goes by itself after
  // seconds, which a loaded machine can spend before a test looks at the page.
  scripts.push(
    call(() => {
      window.__toastsSeen = [];
      new MutationObserver((changes) =>
        changes.forEach((c) =>
          c.addedNodes.forEach((n) => {
            if (n.nodeType !== 1 || !n.classList.contains('toast')) return;
            const kind = [...n.classList].find((k) => k !== 'toast') || '';
            window.__toastsSeen.push({ kind, text: (n.querySelector('.toast-message') || n).textContent });
          }),
        ),
      ).observe(document, { subtree: true, childList: true });
    }),
  );
  // Only the interface's own document: an overlay server's page in a preview frame has no storage.
  if (!releaseNotice)
    scripts.push(
      call(
        () => window === window.top && localStorage.setItem('trovalen.releaseNotice', 'overlays-websocket-2026-11-11'),
      ),
    );
  // The shell's window around the page, 'hidden' (as the main page is in a start in the tray) or
  // 'shown': the engine says it through the document's visibility, which `__shellWindow.show()`
  // and `.hide()` change as the shell's window does, with the engine's event.
  if (shellWindow)
    scripts.push(
      call((shown) => {
        if (window !== window.top) return;
        let visible = shown;
        const state = () => (visible ? 'visible' : 'hidden');
        Object.defineProperty(Document.prototype, 'visibilityState', { configurable: true, get: state });
        Object.defineProperty(Document.prototype, 'hidden', { configurable: true, get: () => !visible });
        // The window shown or hidden is the streamer's own doing (the tray's entry, a click on a
        // notification): the page may take its new places then.
        const set = (v) => {
          if (visible === v) return;
          visible = v;
          window.__layoutShifts.act(() => document.dispatchEvent(new Event('visibilitychange')));
        };
        window.__shellWindow = { show: () => set(true), hide: () => set(false) };
      }, shellWindow === 'shown'),
    );
  if (now !== undefined)
    scripts.push(`{ const real = Date; const base = ${now}; const start = real.now();
      Date = class extends real { constructor(...a) { super(...(a.length ? a : [base + real.now() - start])); } static now() { return base + real.now() - start; } }; }`);
  if (inApp && !shell)
    scripts.push(`(${mockShell})(${JSON.stringify({ ...FALLBACKS, ...answers })}, ${REPLY_DELAY_MS});`);
  return scripts;
}

// A field a test fills or picks in with the browser library (`selectOption`, `fill`,
// `setInputFiles`) gets the library's own input and change events, not the engine's trusted ones
// (a list's choice, a slider's or a colour's value): the test stands for the streamer there, and
// says so to the check of the page moving by itself (layout-shifts.js) while it does; and so does
// its scroll to a part (`scrollIntoViewIfNeeded`).
const filled = new WeakSet();
const FILLS = ['selectOption', 'fill', 'setInputFiles'];
// Runs `fill` on `field` (a locator) with the field marked as the streamer's.
async function asTheStreamer(field, fill) {
  const mark = (on) => field.evaluate((n, o) => window.__layoutShifts?.choosing?.(n, o), on);
  await mark(true);
  try {
    return await fill();
  } finally {
    await mark(false).catch(() => {});
  }
}
function fillsAsTheStreamer(page) {
  if (filled.has(page)) return;
  filled.add(page);
  for (const name of FILLS) {
    const own = page[name].bind(page);
    page[name] = (selector, ...rest) => asTheStreamer(page.locator(selector).first(), () => own(selector, ...rest));
  }
  // And through a locator, once for every page (their class is the library's own).
  const Locator = Object.getPrototypeOf(page.locator('body'));
  if (filled.has(Locator)) return;
  filled.add(Locator);
  for (const name of FILLS) {
    const own = Locator[name];
    Locator[name] = function (...args) {
      return asTheStreamer(this.first(), () => own.apply(this, args));
    };
  }
  // The library's scroll to a part is the streamer's scroll (the wheel's, a scroll bar's), with what
  // it brings near: made in the page, as their act.
  Locator.scrollIntoViewIfNeeded = async function (options = {}) {
    await this.waitFor({ state: 'visible', timeout: options.timeout });
    return this.evaluate((n) => {
      const scroll = () => n.scrollIntoViewIfNeeded(true);
      return window.__layoutShifts ? window.__layoutShifts.act(scroll) : scroll();
    });
  };
}

export async function startHarness() {
  // The folder that scripts/test-ui built for the whole run, else one of this file's own.
  const shared = process.env.TROVALEN_UI_PAGES;
  const dist = shared || tempFolder('trovalen-ui-');
  if (!shared) await buildServed(dist);
  const csp = policy();
  // Every answer comes TROVALEN_UI_SERVE_DELAY_MS late (late.mjs), the stand-ins' documents too.
  const answer = (req, res) => {
    // A stand-in creation preview for the creations editor: it keeps the editor's messages in
    // `__drafts` and says it is ready (again on `__ready()`).
    if (req.url.startsWith('/o/w/creation-') && req.url.includes('apercu=1') && !req.url.includes('fige=1')) {
      res.writeHead(200, { 'content-type': 'text/html' });
      res.end(`<!doctype html><script>
        window.__drafts = [];
        addEventListener('message', (e) => { if (e.data && e.data.ns === 'trovalen-creation') window.__drafts.push(e.data); });
        window.__ready = () => parent.postMessage({ ns: 'trovalen-creation', v: 1, type: 'ready' }, '*');
        window.__ready();
      </script>`);
      return;
    }
    // A stand-in overlay page (also behind a link code) for the diagnostic's frame probe and the
    // floating dock's frame: it reports its steps to its parent.
    if (req.url.startsWith('/o/') || /^\/k\/[0-9a-f]{40}\/o\//.test(req.url)) {
      res.writeHead(200, { 'content-type': 'text/html' });
      res.end(`<!doctype html><script>
        for (const m of [{ step: 'script' }, { step: 'ping', ok: true }, { step: 'stream-open' }, { step: 'snapshot' }, { step: 'drawn', n: 3 }])
          parent.postMessage({ type: 'ov-diag', ...m }, '*');
      </script>`);
      return;
    }
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^(\.\.[/\\])+/, '');
    const file = join(dist, path === '/' ? 'index.html' : path);
    if (!file.startsWith(dist) || !existsSync(file)) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, {
      'content-type': TYPES[extname(file)] || 'application/octet-stream',
      'content-security-policy': csp,
      // The files do not change while the harness serves them: a page's scripts, styles, fonts
      // and pictures are read from the browser's cache after the first load, as the shell reads
      // them from the program's own files, instead of fetched and parsed again at each load
      // (about a third of a load's processor time). Documents are fetched each time, with their
      // policy.
      ...(extname(file) === '.html'
        ? { 'cache-control': 'no-store' }
        : { 'cache-control': 'max-age=86400, immutable' }),
    });
    res.end(readFileSync(file));
  };
  const server = createServer(SERVE_DELAY_MS > 0 ? (req, res) => setTimeout(answer, SERVE_DELAY_MS, req, res) : answer);
  // Idle connections stay open until the client closes them: with Node's five seconds, the
  // browser library's requests for a routed page (route.fetch) could go out on a connection the
  // server was closing at that moment, and fail with ECONNRESET.
  server.keepAliveTimeout = 0;
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${server.address().port}`;
  const browser = await launchBrowser();

  // A page of its own browser context, with a session to the browser for the harness's scripts.
  async function newTab(width, height) {
    const context = await browser.newContext({
      viewport: { width, height },
      locale: 'fr-FR',
      timezoneId: 'Europe/Paris',
    });
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    // The session runs the scripts it was given only with its page domain on.
    await cdp.send('Page.enable');
    const tab = { context, page, cdp, scripts: [] };
    watchPage(tab);
    return tab;
  }

  // The page a test closes is kept for the next (see tabs.mjs), without the harness's scripts (a
  // page with the real back end's shell is not: the binding that carries its calls stays).
  let spare = null;
  const dropScripts = async (tab) => {
    try {
      await Promise.all(
        tab.scripts.map((identifier) => tab.cdp.send('Page.removeScriptToEvaluateOnNewDocument', { identifier })),
      );
      tab.scripts = [];
      return true;
    } catch {
      return false;
    }
  };
  async function release(tab) {
    if (tab.keep && !spare && (await emptyPage(tab.page, base)) && (await dropScripts(tab)) && !spare) spare = tab;
    else await tab.context.close();
  }

  // Opens a page; `inApp` adds the mock shell answering with `answers`, or the shell that `shell`
  // gives the page (the real back end's). Every console error, page error and policy violation is
  // collected in `problems`. With `clock`, the page's timers and dates run on a clock that the test
  // can move on (`page.clock`), in a browser context of its own. `shellWindow` ('hidden' or 'shown')
  // puts the page in a window that the test shows and hides (`__shellWindow`).
  async function open(
    path = '/index.html',
    {
      inApp = true,
      answers = {},
      width = 1400,
      height = 900,
      now,
      releaseNotice = false,
      shell,
      clock = false,
      shellWindow,
    } = {},
  ) {
    let tab = clock ? null : spare;
    if (tab) {
      spare = null;
      const size = tab.page.viewportSize();
      if (size.width !== width || size.height !== height) await tab.page.setViewportSize({ width, height });
    } else {
      tab = await newTab(width, height);
    }
    tab.keep = !clock;
    if (clock) await tab.page.clock.install();
    const { page, context } = tab;
    fillsAsTheStreamer(page);
    const problems = [];
    page.on('console', (m) => {
      if (m.type() === 'error') problems.push(`console: ${m.text()}`);
    });
    page.on('pageerror', (e) => problems.push(`page: ${e.message}`));
    for (const source of initScripts({ inApp, answers, now, releaseNotice, shell, shellWindow })) {
      tab.scripts.push((await tab.cdp.send('Page.addScriptToEvaluateOnNewDocument', { source })).identifier);
    }
    if (inApp && shell) await shell(page);
    await page.goto(base + path);
    // Besides the problems collected, a value that reached the page as text where a part was meant
    // to be left out ("null", "undefined", "NaN", "[object Object]") counts as one; raw reports shown
    // as code (pre, code) are not read.
    const check = async () => {
      const { violations, leaked } = await page.evaluate(() => ({
        violations: window.__violations,
        leaked: [
          ...[...document.querySelectorAll('pre, code')]
            .reduce((text, n) => text.replace(n.innerText, ''), document.body.innerText)
            .matchAll(/\b(?:null|undefined|NaN)\b|\[object Object\]/g),
        ].map((m) => m.input.slice(Math.max(0, m.index - 30), m.index + m[0].length + 10).replace(/\s+/g, ' ')),
      }));
      return problems.concat(
        violations.map((v) => `policy: ${v}`),
        leaked.map((t) => `text: ${t}`),
      );
    };
    let closed;
    return { page, context, problems, check, close: () => (closed ??= release(tab)) };
  }

  async function stop() {
    await browser.close();
    server.close();
    if (!shared) removeTempFolder(dist);
  }
  return { open, stop, base, dist };
}
