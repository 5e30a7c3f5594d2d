// The instance page's time to apply a snapshot, in headless Chromium (Debian's chromium, through
// the interface's playwright-core). The ci build's scripted page server (the real overlay server)
// streams snapshots the benchmark writes one after the other to an open instance page; a hook put
// on the page before its scripts run times, inside the page, each snapshot from its arrival (the
// stream's message handler) to the end of its application: "apply" is the page's own work (reading
// the message, the style, the renderer, the texts' fitting), "apply+layout" adds the style and
// layout the browser then runs for what changed (forced at once, so that it is counted).
//
// "apply+layout_cpu" is the same span in the renderer thread's own time, read from the browser's
// trace: on a machine shared with other work the wall times also count the waits for a core.
//
//   node bench/pages/apply-snapshot.mjs [--short] [--filter=REGEX]
//
// scripts/bench runs it after the C++ benchmarks. --short: a few snapshots per case, to check that
// the benchmark still runs (figures mean nothing). It is no CTest test: starting Chromium and
// loading three pages take longer than CTest's short benchmark runs allow (12–20 s under a build
// load). --filter picks cases by name ("PageApply/chat/30_messages").
// TROVALEN_WIDGET_PAGE_SERVER names the page server (default: build/ci/tests/fakes/…), and
// TROVALEN_CHROMIUM the browser (default: /usr/bin/chromium).
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import { cpus } from 'node:os';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const repoDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const { chromium } = createRequire(join(repoDir, 'ui', 'package.json'))('playwright-core');
const SERVER = process.env.TROVALEN_WIDGET_PAGE_SERVER || join(repoDir, 'build', 'ci', 'tests', 'fakes', 'trovalen_widget_page_server');
const CHROMIUM = process.env.TROVALEN_CHROMIUM || '/usr/bin/chromium';

const args = process.argv.slice(2);
const short = args.includes('--short');
const filterArg = args.find((a) => a.startsWith('--filter='));
const filter = filterArg ? new RegExp(filterArg.slice('--filter='.length)) : null;
// Snapshots applied before the measured ones (the page's first drawing, the code's warm-up), then
// the measured ones.
const WARM_UP = short ? 3 : 30;
const MEASURED = short ? 10 : 400;
// A 1×1 picture for the avatars and gift pictures, which the scripted server does not hold.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg==', 'base64');

// A streamer's customised look: an accent, a card opacity and an element rule, as most overlays
// carry; the page applies it with every snapshot.
const STYLE = { accent: '#ff3366', card_opacity: 80, elements: { nick: { color: '#ffcc00' } } };
const WORDS = ['salut', 'gg', 'trop bien', 'le live est top', 'bonjour à tous', 'on y va', 'incroyable', 'merci pour le cadeau', '😂😂', 'allez'];
const user = (n) => ({ nick: `spectateur_${n}`, avatar: `/o/media/av${n % 40}.png` });

// Chat: 30 messages on screen; each snapshot adds one and drops the oldest.
function chatSnapshot(i) {
  const messages = Array.from({ length: 30 }, (_, k) => {
    const seq = i + k + 1;
    const text = Array.from({ length: 1 + (seq % 4) }, (_, w) => WORDS[(seq * 7 + w) % WORDS.length]).join(' ');
    return { seq, user: user(seq), hue: (seq * 37) % 360, moderator: seq % 11 === 0, subscriber: seq % 5 === 0, text };
  });
  return { direction: 'bottom_up', show_avatars: true, chat_design: 0, messages };
}

// Leaderboard: 10 rows out of 14 viewers; each snapshot the last one (or one below the board)
// jumps to the first place, so that every row changes.
function leaderboardSnapshot(i) {
  const viewers = Array.from({ length: 14 }, (_, v) => ({ v, score: 1000 + v * 10 }));
  for (let step = 0; step <= i; step++) {
    const last = viewers.reduce((low, x) => (x.score < low.score ? x : low));
    last.score = Math.max(...viewers.map((x) => x.score)) + 1 + (step % 7) * 13;
  }
  viewers.sort((a, b) => b.score - a.score || a.v - b.v);
  const rows = viewers.slice(0, 10).map((x, r) => ({ rank: r + 1, user: user(x.v), value: x.score, gift: null }));
  return { titre: 'Classement', periode: 'zeza', lignes: 10, vue: 'classique', piece: {}, alterner_s: 10, boards: [{ metric: 'diamonds', titre: 'Top donateurs', rows }] };
}

// Alerts: one alert on screen; its time left runs down from one snapshot to the next (the pacing's
// 100 ms) and a new alert, a gift or a follow, replaces it every tenth snapshot.
function alertsSnapshot(i) {
  const seq = Math.floor(i / 10) + 1;
  const who = user(seq);
  const gift = seq % 2 === 0;
  const current = {
    seq, what: gift ? 'gift' : 'follow', user: who, gift: gift ? { id: 5655, name: 'Rose', image: null, diamonds: 1 } : null,
    count: gift ? 5 : 0, diamonds: gift ? 5 : 0, duration_ms: 5000, remaining_ms: 5000 - (i % 10) * 100,
    text: gift
      ? [{ k: 'pseudo', v: who.nick }, { k: 'text', v: ' a envoyé ' }, { k: 'cadeau', v: 'Rose' }, { k: 'text', v: ' ×' }, { k: 'nombre', v: '5' }]
      : [{ k: 'pseudo', v: who.nick }, { k: 'text', v: ' vous suit !' }],
  };
  return { current, pending: 0, dropped: 0, alert_design: 0 };
}

const CASES = [
  { name: 'chat/30_messages', kind: 'chat', snapshot: chatSnapshot, target: 4 },
  { name: 'leaderboard/10_rows', kind: 'leaderboard', snapshot: leaderboardSnapshot, target: 4 },
  { name: 'alerts/1_alert', kind: 'alerts', snapshot: alertsSnapshot, target: null },
];

// Runs in the page before its scripts: times each stream message that led the page to apply a
// snapshot (the page tells it has done so with its "overlay-snapshot" event, sent at the end of the
// application). Both stream forms are covered: the page's socket handler and its server-sent events.
function installHook() {
  const bench = (window.__pageBench = { apply: [], layout: [], waiters: [] });
  let applied = false;
  document.addEventListener('overlay-snapshot', () => {
    applied = true;
  });
  const timed = (handler) =>
    function pageBenchMessage(event) {
      applied = false;
      const start = performance.now();
      const result = handler.call(this, event);
      if (applied) {
        const done = performance.now();
        void document.documentElement.offsetHeight;
        const laidOut = performance.now();
        bench.apply.push(done - start);
        bench.layout.push(laidOut - start);
        bench.waiters = bench.waiters.filter(([n, resolve]) => (bench.apply.length >= n ? (resolve(), false) : true));
      }
      return result;
    };
  const onMessage = Object.getOwnPropertyDescriptor(WebSocket.prototype, 'onmessage');
  Object.defineProperty(WebSocket.prototype, 'onmessage', {
    ...onMessage,
    set(handler) {
      onMessage.set.call(this, typeof handler === 'function' ? timed(handler) : handler);
    },
  });
  const listen = EventSource.prototype.addEventListener;
  EventSource.prototype.addEventListener = function (type, handler, options) {
    return listen.call(this, type, type === 'snapshot' && typeof handler === 'function' ? timed(handler) : handler, options);
  };
}

// The page server: "ready <port> <code>", then "ok" per command line. Pacing 1 ms: the benchmark
// waits for each snapshot's application before it writes the next.
async function startServer() {
  if (!existsSync(SERVER)) throw new Error(`the page server is needed: ${SERVER} (cmake --build --preset ci --target trovalen_widget_page_server)`);
  const server = spawn(SERVER, ['1'], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: server.stdout })[Symbol.asyncIterator]();
  const next = async () => {
    const { value, done } = await lines.next();
    if (done) throw new Error('the page server stopped');
    return value;
  };
  const [word, port, code] = (await next()).split(' ');
  if (word !== 'ready') throw new Error(`the page server said: ${word}`);
  return {
    base: `http://127.0.0.1:${port}/k/${code}`,
    async send(command) {
      server.stdin.write(`${command}\n`);
      const answer = await next();
      if (answer !== 'ok') throw new Error(`the page server answered: ${answer}`);
    },
    async stop() {
      server.stdin.end('quit\n');
      await new Promise((resolve) => server.once('exit', resolve));
    },
  };
}

// Nearest-rank percentile of sorted values.
const percentile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(q * sorted.length) - 1))];

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return { n: sorted.length, mean: sorted.reduce((s, v) => s + v, 0) / sorted.length, p50: percentile(sorted, 0.5), p99: percentile(sorted, 0.99), max: sorted[sorted.length - 1] };
}

// The renderer thread's own time (CPU, not wall) of each timed application, from the browser's
// trace: the hook's calls that sent the page's "overlay-snapshot" event. On a machine shared with
// other work the wall times also hold the waits for a core; these do not.
function threadTimes(trace) {
  const events = (Array.isArray(trace) ? trace : trace.traceEvents).filter((e) => e.ph === 'X');
  const applied = events.filter((e) => e.name === 'EventDispatch' && e.args?.data?.type === 'overlay-snapshot');
  return events
    .filter((e) => e.name === 'FunctionCall' && e.args?.data?.functionName === 'pageBenchMessage')
    .filter((call) => applied.some((d) => d.tid === call.tid && d.ts >= call.ts && d.ts <= call.ts + call.dur))
    .map((call) => call.tdur / 1000);
}

async function runCase(browser, server, c, id) {
  const put = (i) => server.send(`put ${id} ${c.kind} ${JSON.stringify({ kind: c.kind, id, design: 1, style: STYLE, ...c.snapshot(i) })}`);
  await put(0);
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  const page = await context.newPage();
  const problems = [];
  page.on('console', (m) => m.type() === 'error' && problems.push(`console: ${m.text()}`));
  page.on('pageerror', (e) => problems.push(`page: ${e.message}`));
  await page.route(/\/o\/(gift|media)\//, (route) => route.fulfill({ status: 200, contentType: 'image/png', body: PNG }));
  await page.addInitScript(installHook);
  await page.goto(`${server.base}/o/w/${id}`, { waitUntil: 'commit' });
  const applied = (n) =>
    page.evaluate(
      (count) =>
        new Promise((resolve, reject) => {
          const bench = window.__pageBench;
          if (bench.apply.length >= count) return resolve();
          bench.waiters.push([count, resolve]);
          setTimeout(() => reject(new Error(`snapshot ${count} was not applied`)), 10000);
        }),
      n,
    );
  await applied(1);
  const step = async (i) => {
    await put(i);
    await applied(i + 1);
  };
  for (let i = 1; i <= WARM_UP; i++) await step(i);
  await browser.startTracing(page, { categories: ['devtools.timeline'] });
  for (let i = WARM_UP + 1; i <= WARM_UP + MEASURED; i++) await step(i);
  const cpu = threadTimes(JSON.parse(String(await browser.stopTracing())));
  const times = await page.evaluate((from) => ({ apply: window.__pageBench.apply.slice(from), layout: window.__pageBench.layout.slice(from) }), 1 + WARM_UP);
  await context.close();
  if (problems.length) throw new Error(`${c.name}: ${problems.join('; ')}`);
  if (cpu.length !== MEASURED) throw new Error(`${c.name}: ${cpu.length} timed applications in the trace, ${MEASURED} expected`);
  return { apply: summary(times.apply), layout: summary(times.layout), cpu: summary(cpu) };
}

const ms = (v) => `${v.toFixed(3)} ms`;
const pad = (s, n) => String(s).padEnd(n);
const padLeft = (s, n) => String(s).padStart(n);

const cases = CASES.filter((c) => !filter || filter.test(`PageApply/${c.name}`));
// A filter that picks none of them (one meant for the C++ benchmarks) runs nothing.
if (cases.length === 0) process.exit(0);
const server = await startServer();
const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox', '--disable-gpu'] });
let failed = false;
try {
  const version = browser.version();
  console.log(`Page benchmark: snapshot application in headless Chromium ${version}, ${cpus().length} × ${cpus()[0]?.model ?? '?'}${short ? ' (short run: figures mean nothing)' : ''}`);
  console.log('-'.repeat(110));
  console.log(`${pad('Benchmark', 46)}${padLeft('Iterations', 11)}${padLeft('Mean', 12)}${padLeft('p50', 12)}${padLeft('p99', 12)}${padLeft('Max', 12)}  Target p99`);
  console.log('-'.repeat(110));
  let n = 0;
  for (const c of cases) {
    const r = await runCase(browser, server, c, `pb${++n}`);
    for (const [part, s] of [['apply', r.apply], ['apply+layout', r.layout], ['apply+layout_cpu', r.cpu]]) {
      const target = c.target === null ? '-' : `${c.target} ms${s.p99 > c.target && !short ? ' (over)' : ''}`;
      console.log(`${pad(`PageApply/${c.name}/${part}`, 46)}${padLeft(s.n, 11)}${padLeft(ms(s.mean), 12)}${padLeft(ms(s.p50), 12)}${padLeft(ms(s.p99), 12)}${padLeft(ms(s.max), 12)}  ${target}`);
    }
  }
} catch (e) {
  console.error(e.message);
  failed = true;
} finally {
  await browser.close();
  await server.stop();
}
process.exitCode = failed ? 1 : 0;
