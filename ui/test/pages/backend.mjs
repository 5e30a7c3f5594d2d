// The real back end for page tests: the test-only program `trovalen_ui_bridge` (built by the ci
// preset, never shipped) builds the application's state in a throw-away folder, with the live on
// a local fake of the webcast service, the MyInstants search on a local fake of the site and SDL's
// "disk" audio driver, and speaks the bridge's commands and events as JSON lines. Pages get a web
// channel whose `trovalen` object carries their calls to it, as the shell's bridge would: the
// shell's own operations (event listening, version, file dialogs) are answered here, and a folder
// the folder dialog answers (a file the save dialog answers) is recorded by the program as one the
// pages may then name (have written).
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { createServer } from 'node:net';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { outsideSession } from '../session.mjs';
import { endWhenStopped, removeTempFolder, tempFolder } from '../temp-folders.mjs';
import { serveLate } from './late.mjs';

// How long a message to the test bridge may wait for its answer (a file dialog it holds included).
const ANSWER_LIMIT_MS = 120000;

const repoDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
// TROVALEN_UI_REPLY_DELAY_MS: the pages get the program's answers that much later, as on a loaded
// machine (see harness.mjs).
const REPLY_DELAY_MS = Number(process.env.TROVALEN_UI_REPLY_DELAY_MS) || 0;

function program() {
  const path = process.env.TROVALEN_UI_BRIDGE || join(repoDir, 'build', 'ci', 'shell', 'trovalen_ui_bridge');
  if (!existsSync(path)) throw new Error(`the test bridge is needed: ${path} (build the ci preset first)`);
  return path;
}

// In the page: the in-app marker and a web channel whose object hands every call to the test.
function realShell() {
  window.__TROVALEN_SHELL__ = true;
  const handlers = { reply: [], progress: [], pushed: [] };
  window.__bridgeDeliver = (kind, ...args) => handlers[kind].forEach((h) => h(...args));
  const bridge = {
    reply: { connect: (h) => handlers.reply.push(h) },
    progress: { connect: (h) => handlers.progress.push(h) },
    pushed: { connect: (h) => handlers.pushed.push(h) },
    invoke: (id, doc, name, args) => window.__bridgeSend(JSON.stringify({ kind: 'invoke', id, name, args })),
    shell: (id, doc, op, args) => window.__bridgeSend(JSON.stringify({ kind: 'shell', id, op, args })),
  };
  window.qt = { webChannelTransport: {} };
  // (On a timer that no cause of the page's carries: see layout-shifts.js.)
  const later = window.__layoutShifts?.untracked?.setTimeout ?? setTimeout;
  window.QWebChannel = function (transport, ready) {
    later(() => ready({ objects: { trovalen: bridge } }), 0);
  };
}

// Polls `fn` in the page until it returns a true value (the page's policy forbids the string
// evaluation that the browser library's own polling uses); fails after `limit` ms. The looks come
// quickly at first, for the many states that come within moments, then every 100 ms, so that a
// long wait does not keep the browser busy answering.
export async function until(page, fn, arg, limit = 30000) {
  const end = Date.now() + limit;
  for (let pause = 10; ; pause = Math.min(100, pause * 2)) {
    const value = await page.evaluate(fn, arg);
    if (value) return value;
    if (Date.now() > end) throw new Error(`not reached in ${limit} ms: ${fn}`);
    await new Promise((r) => setTimeout(r, pause));
  }
}

// What went wrong in a page and its frames: script errors, console errors (but those of the
// requests `skip` matches) and, with `answers`, every answer of 400 or more to a request `skip`
// does not match. A WebSocket failure with no reason is left out: the browser names the reason of
// every refusal, failed or closed handshake the server gives, so an empty one is a handshake the
// browser dropped on its side (seen on a loaded machine); the page's watchdog opens it again.
export function watchProblems(page, { skip = /\/favicon\.ico$/, answers = false } = {}) {
  const problems = [];
  page.on('pageerror', (e) => problems.push(`page: ${e.message}`));
  page.on('console', (m) => {
    const url = m.location().url || '';
    if (m.type() !== 'error' || skip.test(url) || /^WebSocket connection to '[^']*' failed: $/.test(m.text())) return;
    problems.push(`console: ${m.text()} ${url}`);
  });
  if (answers) {
    page.on(
      'response',
      (r) =>
        r.status() >= 400 && !skip.test(r.url()) && problems.push(`answer ${r.status()}: ${new URL(r.url()).pathname}`),
    );
  }
  return problems;
}

// A loopback port that was free a moment ago, for the program's overlay server
// (TROVALEN_UI_BRIDGE_OVERLAY_PORT): the server's status carries the port it is given, which the
// pages' previews and links follow.
// It is taken below the system's range of ephemeral ports: a port of that range that a probe let
// go can be given to any connection the machine opens before the program binds it (seen on a
// loaded machine running other tests: "the overlay server did not listen").
export async function freePort() {
  let low = 32768;
  try {
    low = Number(readFileSync('/proc/sys/net/ipv4/ip_local_port_range', 'utf8').trim().split(/\s+/)[0]) || low;
  } catch {
    // Not Linux: the usual start of the range.
  }
  const first = Math.max(1024, Math.min(20000, low - 4000));
  for (;;) {
    const port = first + Math.floor(Math.random() * (low - first));
    const free = await new Promise((resolve) => {
      const probe = createServer();
      probe.once('error', () => resolve(false));
      probe.listen(port, '127.0.0.1', () => probe.close(() => resolve(true)));
    });
    if (free) return port;
  }
}

// Four seconds after start the frame checks whether this machine's network blocks the overlay
// links' local alias; blocked, it offers the repair in the band above the page: that notice is
// closed here (« Fermer ») so that the page begins where it does without it. The frame notes that
// nothing is blocked (an empty warning) as the check answers, so the wait ends on what the frame
// did, not after a time that a loaded machine can outrun.
export async function closeLinksPrompt(page, limit = 30000) {
  const end = Date.now() + limit;
  while (Date.now() < end) {
    const { shown, warned } = await page.evaluate(() => ({
      shown: [...document.querySelectorAll('.notice-stack .band-notice-title')].some(
        (n) => n.textContent === "Liens d'overlay bloqués par ton réseau",
      ),
      warned: localStorage.getItem('trovalen.blockedLinks.warned'),
    }));
    if (shown) {
      await page
        .locator('.notice-stack .toast', { hasText: "Liens d'overlay bloqués par ton réseau" })
        .locator('.toast-close')
        .click();
      return;
    }
    // Checked, and nothing is blocked: no prompt comes.
    if (warned === '') return;
    await new Promise((r) => setTimeout(r, 100));
  }
}

// A sanitizer's options for the program: the harness's, then those the run was given
// (`ASAN_OPTIONS=handle_abort=1`), which the sanitizer reads last, so that they win where both name
// an option.
const sanitizerOptions = (name, own) => [own, process.env[name]].filter(Boolean).join(':');

// `env`: further variables of the program (TROVALEN_UI_BRIDGE_UNREACHABLE_LIVE=1: the live's
// platform cannot be reached, as without internet). Nothing of the desktop session the test was
// started in reaches it (session.mjs): its runtime folder is its home.
export async function startBackend({ env = {} } = {}) {
  const home = tempFolder('trovalen-ui-bridge-');
  // The program's own temporary folders go in its home, which goes with it even when it is killed.
  mkdirSync(join(home, 'tmp'));
  const child = spawn(program(), [], {
    stdio: ['pipe', 'pipe', 'pipe'],
    env: {
      ...outsideSession(process.env, home),
      ...env,
      HOME: home,
      XDG_DATA_HOME: join(home, 'data'),
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_CACHE_HOME: join(home, 'cache'),
      TMPDIR: join(home, 'tmp'),
      SPDLOG_LEVEL: '',
      // The leak checker's suppressions are built into the program (cmake/Modules.cmake).
      ASAN_OPTIONS: sanitizerOptions('ASAN_OPTIONS', 'detect_leaks=1:abort_on_error=0'),
    },
  });
  let stderr = '';
  child.stderr.on('data', (d) => {
    stderr += d;
  });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  // A run stopped before the test stopped the program kills it before its home goes.
  const forgetKill = endWhenStopped(() => child.kill('SIGKILL'));

  let nextId = 1;
  const waiting = new Map(); // id -> {resolve, reject}
  const eventHandlers = new Set();
  const events = []; // every pushed event {name, payload}
  const calls = []; // every command the pages sent {name, args}
  let unanswered = 0; // the pages' commands and shell operations whose answer the page has not had
  // The listeners the pages hold, their answer taken ("page:listener id" -> event).
  const held = new Map();
  let pagesAttached = 0;
  // While the test holds the program's answers (`holdAnswers`): the deliveries waiting, in order.
  let heldAnswers = null;
  // What waits for the pages' answers and listeners (`answered`, `listening`) looks again at each
  // change of them.
  const watchers = new Set();
  const changed = () => watchers.forEach((look) => look());
  const whenSo = (done, limit, fault) =>
    new Promise((resolve, reject) => {
      if (done()) return resolve();
      const look = () => {
        if (!done()) return;
        watchers.delete(look);
        clearTimeout(timer);
        resolve();
      };
      const timer = setTimeout(() => {
        watchers.delete(look);
        reject(new Error(fault()));
      }, limit);
      watchers.add(look);
    });
  let readyInfo;
  let ended = null; // what the program told after its exit sequence
  const ready = new Promise((resolve, reject) => {
    readyInfo = { resolve, reject };
    exited.then(({ code }) => reject(new Error(`the test bridge ended (${code}) before it was ready:\n${stderr}`)));
  });

  const lines = createInterface({ input: child.stdout });
  const outputEnded = new Promise((resolve) => lines.on('close', resolve));
  lines.on('line', (line) => {
    let m;
    try {
      m = JSON.parse(line);
    } catch {
      return;
    }
    if (m.ready) readyInfo.resolve(m.ready);
    else if (m.ended) ended = m.ended;
    else if (m.fatal) readyInfo.reject(new Error(`${m.fatal}:\n${stderr.split('\n').slice(-20).join('\n')}`));
    else if ('event' in m) {
      events.push({ name: m.event, payload: m.payload });
      // (Told while a command the test gives as the streamer's runs: what it pushes is theirs.)
      const streamer = streamerCommands > 0;
      for (const h of Array.from(eventHandlers)) h(m.event, m.payload, streamer);
    } else if ('reply' in m) {
      const w = waiting.get(m.reply);
      if (!w) return;
      waiting.delete(m.reply);
      if (m.ok) w.resolve(m.value);
      else w.reject(m.value);
    }
  });

  // A message the program does not answer within ANSWER_LIMIT_MS fails the test, naming it, rather
  // than holding the run until its end (a command left waiting is a fault of its own).
  function send(message) {
    const id = nextId++;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        waiting.delete(id);
        reject(
          new Error(
            `the test bridge did not answer ${JSON.stringify(message).slice(0, 200)} within ${ANSWER_LIMIT_MS} ms`,
          ),
        );
      }, ANSWER_LIMIT_MS);
      // A message left without an answer by a program that was killed (a test's crash) must not
      // keep the file's process alive until its limit once its tests have ended.
      timer.unref();
      const done = (settle) => (value) => {
        clearTimeout(timer);
        settle(value);
      };
      waiting.set(id, { resolve: done(resolve), reject: done(reject) });
      child.stdin.write(JSON.stringify({ id, ...message }) + '\n');
    });
  }

  let streamerCommands = 0; // the commands the test gives as the streamer's own, running
  const info = await ready;
  const dialogAnswers = [];
  const dialogs = [];

  const backend = {
    info,
    // The program's process id.
    pid: child.pid,
    events,
    calls,
    // Runs a command as a page would; rejects with the French text.
    invoke: (name, args = {}) => send({ invoke: name, args }),
    // Runs a command as the streamer's own doing elsewhere (another window saving its change): the
    // events the program pushes while it runs reach the pages as that doing's (see layout-shifts.js).
    invokeByTheStreamer: async (name, args = {}) => {
      streamerCommands++;
      try {
        return await send({ invoke: name, args });
      } finally {
        streamerCommands--;
      }
    },
    // Has the fake live push one message to the connected client (gift, chat or like).
    live: (spec) => send({ live: spec }),
    // Scripts the mods' fakes or reads what they received (see the program's header).
    mods: (spec) => send({ mods: spec }),
    // What the program told after its exit sequence (once `stop` resolved).
    get ended() {
      return ended;
    },
    // 'stop': the fake Valorant services stop answering.
    valorant: (action) => send({ valorant: action }),
    // 'release': the voices' content server answers the requests it held
    // (TROVALEN_UI_BRIDGE_VOICES_HELD=1).
    voices: (action) => send({ voices: action }),
    // 'answer': the silent name server answers, every link name leading to 127.0.0.1
    // (TROVALEN_UI_BRIDGE_SILENT_NAMES=1).
    names: (action) => send({ names: action }),
    // Scripts the fakes of the game-pack and catalogue services (see the program's header).
    packs: (spec) => send({ packs: spec }),
    // What the next file dialog answers (a path, or null for a cancelled dialog).
    answerDialog: (value) => dialogAnswers.push(value),
    // Has the main window's save dialog return `path`, as when the streamer chooses it there: the
    // writing commands may then write it (for a test that calls them without a page).
    chooseSaveFile: (path) => send({ saved: path }),
    dialogs,
    // Holds the answers of every command the pages send from now on (of those `names` lists, when
    // given), however long (the program answers them; the pages get them later), until the
    // function it returns is called: then they go to the pages in the order they came, and those
    // after them at once.
    holdAnswers(names = null) {
      if (!heldAnswers) heldAnswers = [];
      const held = heldAnswers;
      held.holds = (name) => !names || names.includes(name);
      const release = () => {
        if (heldAnswers === held) heldAnswers = null;
        for (const go of held.splice(0)) go();
      };
      // One answer only, the first held (a promise of its delivery; null when none is held).
      release.one = () => {
        const go = held.shift();
        return go ? go() : null;
      };
      return release;
    },
    // How many answers of the pages' commands the test holds now (`holdAnswers`), the program's
    // already in.
    get answersHeld() {
      return heldAnswers ? heldAnswers.length : 0;
    },
    // Resolves once every command and shell operation the pages sent has had its answer taken by
    // the page, but the answers the test holds (the program has given them).
    answeredButHeld(limit = 30000) {
      return whenSo(
        () => unanswered === (heldAnswers ? heldAnswers.length : 0),
        limit,
        () =>
          `${unanswered} answers still on their way after ${limit} ms, ${heldAnswers ? heldAnswers.length : 0} held`,
      );
    },
    // Resolves once every command and shell operation the pages sent has had its answer taken by
    // the page: what a page draws from its first reads is there (it may send more after).
    answered(limit = 30000) {
      return whenSo(
        () => unanswered === 0,
        limit,
        () => `${unanswered} answers still on their way after ${limit} ms`,
      );
    },
    // Resolves once a page has a listener of `event` (the answer that registered it taken): what
    // the program pushes from then on reaches the page.
    listening(event, limit = 30000) {
      return whenSo(
        () => Array.from(held.values()).includes(event),
        limit,
        () => `no page listens to ${event} after ${limit} ms`,
      );
    },
    // Resolves with the first event named `name` (after those seen already) that `test` accepts.
    nextEvent(name, test = () => true) {
      return new Promise((resolve) => {
        const h = (event, payload) => {
          if (event === name && test(payload)) {
            eventHandlers.delete(h);
            resolve(payload);
          }
        };
        eventHandlers.add(h);
      });
    },
    // Gives an opened page the real shell (pass as the harness's `shell` option).
    async attach(page) {
      const attached = ++pagesAttached;
      const listeners = new Map(); // listener id -> event name
      // Listener id -> {taken, promise}: whether the page has taken the answer that gave it the
      // id, and what resolves once it has.
      const listenAnswers = new Map();
      let nextListener = 1;
      const listener = (id) => `${attached}:${id}`;
      let queue = Promise.resolve();
      const deliver = (kind, ...args) => {
        queue = queue.then(() =>
          page.evaluate(([k, a]) => window.__bridgeDeliver(k, ...a), [kind, args]).catch(() => {}),
        );
        return queue;
      };
      // An event a streamer's doing set off, delivered as their act.
      const deliverTheirs = (...args) => {
        queue = queue.then(() =>
          page
            .evaluate((a) => window.__layoutShifts.act(() => window.__bridgeDeliver('pushed', ...a)), args)
            .catch(() => {}),
        );
        return queue;
      };
      // Resolves once the page has taken the answer. A command's answer waits while the test
      // holds the answers (the shell's own operations are answered by the shell itself).
      const reply = (id, ok, value, command = null) => {
        const text = JSON.stringify(value === undefined ? null : value);
        const delivered = () =>
          deliver('reply', id, ok, text).then(() => {
            unanswered--;
            changed();
          });
        const late = () =>
          REPLY_DELAY_MS > 0 ? new Promise((r) => setTimeout(() => r(delivered()), REPLY_DELAY_MS)) : delivered();
        if (command && heldAnswers && heldAnswers.holds(command)) {
          const waiting = new Promise((r) =>
            heldAnswers.push(() => {
              const delivery = late();
              r(delivery);
              return delivery;
            }),
          );
          changed();
          return waiting;
        }
        return late();
      };
      // The shell's answers and events share one channel, in order: an event pushed once a
      // listener of it is registered reaches the page after that listener's answer, however late
      // the answer comes. Such an event waits for it, and the events after it wait with it; any
      // other goes to the page at once, in its place among the answers.
      let pushes = Promise.resolve();
      let waitingPushes = 0;
      const onEvent = (name, payload, streamer) => {
        const ids = Array.from(listeners.keys()).filter((id) => listeners.get(id) === name);
        if (!ids.length) return;
        const text = JSON.stringify(payload);
        const push = () => (streamer ? deliverTheirs(name, text) : deliver('pushed', name, text));
        const answers = ids.map((id) => listenAnswers.get(id)).filter((a) => !a.taken);
        if (!answers.length && !waitingPushes) {
          push();
          return;
        }
        waitingPushes++;
        pushes = pushes
          .then(() => Promise.all(answers.map((a) => a.promise)))
          .then(() => {
            waitingPushes--;
            push();
          });
      };
      eventHandlers.add(onEvent);
      page.on('close', () => {
        eventHandlers.delete(onEvent);
        for (const id of listeners.keys()) held.delete(listener(id));
        changed();
      });
      await page.exposeBinding('__bridgeSend', (source, text) => {
        const m = JSON.parse(text);
        const args = JSON.parse(m.args);
        unanswered++;
        if (m.kind === 'invoke') {
          calls.push({ name: m.name, args });
          send({ invoke: m.name, args }).then(
            (v) => reply(m.id, true, v, m.name),
            (e) => reply(m.id, false, e, m.name),
          );
          return;
        }
        if (m.op === 'event:listen') {
          const id = nextListener++;
          listeners.set(id, args.event);
          const answer = { taken: false };
          answer.promise = reply(m.id, true, id).then(() => {
            answer.taken = true;
            if (listeners.has(id)) held.set(listener(id), args.event);
            changed();
          });
          listenAnswers.set(id, answer);
        } else if (m.op === 'event:unlisten') {
          listeners.delete(args.id);
          listenAnswers.delete(args.id);
          held.delete(listener(args.id));
          changed();
          reply(m.id, true, null);
        } else if (m.op === 'app:version') {
          reply(m.id, true, '1.0.94');
        } else if (m.op === 'updater:check') {
          reply(m.id, true, null);
        } else if (m.op === 'dialog:open' || m.op === 'dialog:save') {
          dialogs.push({ op: m.op, options: args });
          const answer = dialogAnswers.length ? dialogAnswers.shift() : null;
          // A folder the shell's folder dialog returns is one the window's pages may then name, a
          // file its save dialog returns one they may then have written: the program records it
          // before the page has the answer, as the shell does.
          const folder = m.op === 'dialog:open' && args && args.directory === true;
          const record = folder ? 'picked' : m.op === 'dialog:save' ? 'saved' : null;
          if (record && typeof answer === 'string') {
            send({ [record]: answer }).then(
              () => reply(m.id, true, answer),
              (e) => reply(m.id, false, e),
            );
          } else {
            reply(m.id, true, answer);
          }
        } else {
          reply(m.id, false, 'non disponible');
        }
      });
      // What the program's overlay server gives the page (its previews' frames and their
      // streams) comes TROVALEN_UI_SERVE_DELAY_MS late (late.mjs), as what the harness serves.
      await serveLate(page, new RegExp(`^\\w+://[^/]+:${info.overlay_port}/`));
      await page.addInitScript(realShell);
      // A list drawn anew instead of written in place, and a focus lost to a part made again, are
      // reported as console errors.
      await page.addInitScript(() => (window.__TROVALEN_KEY_CHECK__ = true));
    },
    // Kills the program at once, as a crash or a power cut would: no exit sequence runs (its
    // folders, when kept with TROVALEN_UI_BRIDGE_FOLDER, stay as they were).
    async kill() {
      child.kill('SIGKILL');
      await exited;
      forgetKill();
      removeTempFolder(home);
    },
    // Ends the program through its exit sequence; rejects when it did not end cleanly.
    async stop() {
      child.stdin.end();
      const timer = setTimeout(() => child.kill('SIGKILL'), 30000);
      const { code, signal } = await exited;
      // Its last lines may still be on their way; a program it started that kept the output
      // open must not hold the test.
      let bound;
      await Promise.race([outputEnded, new Promise((r) => (bound = setTimeout(r, 5000)))]);
      clearTimeout(bound);
      clearTimeout(timer);
      forgetKill();
      removeTempFolder(home);
      if (process.env.BRIDGE_DEBUG) console.log(stderr);
      if (code !== 0) throw new Error(`the test bridge ended with ${code ?? signal}:\n${stderr}`);
    },
  };
  return backend;
}
