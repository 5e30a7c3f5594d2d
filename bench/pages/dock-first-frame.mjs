// The dock page's time to apply a first frame of 900 rows (the most a page holds), in headless
// Chromium (Debian's chromium, through the interface's playwright-core). The page and its scripts
// are served from overlay-pages/ as the overlay server embeds them, on an address the browser
// answers itself; its stream answers a batch of reset frames, each a whole first frame (every
// row, the board, the counters) that replaces what the page shows. A hook put on the page before
// its scripts run hands the frames to the page one after the other and times, inside the page,
// each frame from the stream's handler to the end of its application ("apply"), then with the
// style and layout it causes, forced at once ("apply+layout"); the page draws the newest rows at
// once and the older ones in slices of their own tasks, so the hook also times the frame until
// its last row is in ("all_rows", no target: the page stays free between slices) and the
// longest of those tasks ("longest_slice").
//
//   node bench/pages/dock-first-frame.mjs [--short] [--filter=REGEX]
//
// scripts/bench runs it after the C++ benchmarks. --short: a few frames, to check that the
// benchmark still runs (figures mean nothing). --filter picks by name ("PageApply/dock/...").
// TROVALEN_CHROMIUM names the browser (default: /usr/bin/chromium).
import { existsSync, readFileSync, readdirSync, statSync } from 'node:fs';
import { createRequire } from 'node:module';
import { cpus } from 'node:os';
import { dirname, extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';

const repoDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const pagesDir = join(repoDir, 'overlay-pages');
const { chromium } = createRequire(join(repoDir, 'ui', 'package.json'))('playwright-core');
const CHROMIUM = process.env.TROVALEN_CHROMIUM || '/usr/bin/chromium';
const NAME = 'PageApply/dock/first_frame_900_rows';
const TARGET_MS = 16;

const args = process.argv.slice(2);
const short = args.includes('--short');
const filterArg = args.find((a) => a.startsWith('--filter='));
if (filterArg && !new RegExp(filterArg.slice('--filter='.length)).test(NAME)) process.exit(0);
const WARM_UP = short ? 2 : 10;
const MEASURED = short ? 3 : 60;

const WORDS = ['salut', 'gg', 'trop bien', 'le live est top', 'bonjour à tous', 'on y va', 'incroyable', 'merci pour le cadeau', '😂😂', 'allez'];
const viewer = (n) => ({ nick: `spectateur_${n}`, avatar: null, hue: (n * 37) % 360, ...(n % 7 === 0 ? { team: 1 + (n % 20) } : {}), ...(n % 9 === 0 ? { gl: 1 + (n % 40) } : {}) });

// 300 chat lines, 300 gifts and 300 other rows, as the dock data holds at most.
function firstFrame(epoch) {
  const rows = [];
  for (let id = 1; id <= 900; id++) {
    const u = 1 + (id % 150);
    const base = { id, at: 1_700_000_000_000 + id * 1000, u, user: viewer(u) };
    if (id % 3 === 0) rows.push({ ...base, t: 'chat', text: Array.from({ length: 1 + (id % 4) }, (_, w) => WORDS[(id + w) % WORDS.length]).join(' ') });
    else if (id % 3 === 1) rows.push({ ...base, t: 'gift', gift: { id: 5655 + (id % 5), name: 'Rose', diamonds: 1 + (id % 50) * 20 }, count: 1 + (id % 30), done: id % 2 === 0 });
    else rows.push({ ...base, ...[{ t: 'likes', count: 15 }, { t: 'follow' }, { t: 'share' }, { t: 'sub', months: 3 }][id % 4] });
  }
  const board = {
    donors: Array.from({ length: 10 }, (_, i) => ({ u: i + 1, user: viewer(i + 1), diamonds: 5000 - i * 300, gifts: 40 - i })),
    likers: Array.from({ length: 10 }, (_, i) => ({ u: i + 11, user: viewer(i + 11), likes: 9000 - i * 500 })),
  };
  const totals = { viewers: 1234, peak: 1500, likes: 98765, diamonds: 45678, gifts: 3210, follows: 321, shares: 45, joins: 2345, messages: 300 };
  return { reset: true, epoch, now: 1_700_000_900_000, rows, totals, status: 'connected', started: 1_700_000_000_000, board };
}

// Every file of overlay-pages/ by its folder and path, as "/o/assets/<folder>/<path>" serves it,
// or by its path inside its folder alone, as the server still answers it.
const TYPES = { '.js': 'text/javascript', '.css': 'text/css', '.html': 'text/html', '.woff2': 'font/woff2', '.png': 'image/png', '.svg': 'image/svg+xml' };
function asset(rel) {
  const clean = normalize(rel);
  if (clean.startsWith('..')) return null;
  const own = join(pagesDir, clean);
  if (existsSync(own) && statSync(own).isFile()) return { body: readFileSync(own), contentType: TYPES[extname(own)] || 'application/octet-stream' };
  for (const dir of readdirSync(pagesDir)) {
    const path = join(pagesDir, dir, clean);
    if (existsSync(path)) return { body: readFileSync(path), contentType: TYPES[extname(path)] || 'application/octet-stream' };
  }
  return null;
}

// Runs in the page before its scripts: times each "dock" event's handling, and, the frames
// handled one after the other, the time until its last rows are in (the page builds the older
// rows of a first frame in slices of their own tasks) and the longest of those tasks.
function installHook() {
  const bench = (window.__pageBench = { apply: [], layout: [], complete: [], task: [] });
  const plainTimeout = window.setTimeout.bind(window);
  let longest = 0;
  window.setTimeout = function (fn, ms, ...rest) {
    if (typeof fn !== 'function') return plainTimeout(fn, ms, ...rest);
    return plainTimeout(function pageBenchTask() {
      const start = performance.now();
      try {
        return fn.apply(this, rest);
      } finally {
        longest = Math.max(longest, performance.now() - start);
      }
    }, ms);
  };
  const listen = EventSource.prototype.addEventListener;
  EventSource.prototype.addEventListener = function (type, handler, options) {
    if (type !== 'dock' || typeof handler !== 'function') return listen.call(this, type, handler, options);
    const source = this;
    const queue = [];
    let busy = false;
    const run = () => {
      if (busy || queue.length === 0) return;
      busy = true;
      const event = queue.shift();
      longest = 0;
      const start = performance.now();
      handler.call(source, event);
      const done = performance.now();
      void document.documentElement.offsetHeight;
      bench.apply.push(done - start);
      bench.layout.push(performance.now() - start);
      const settle = () => {
        if (document.querySelector('.dock-rows[data-building]')) return plainTimeout(settle, 0);
        bench.complete.push(performance.now() - start);
        bench.task.push(longest);
        busy = false;
        run();
      };
      plainTimeout(settle, 0);
    };
    return listen.call(this, type, function pageBenchFrame(event) {
      queue.push(event);
      run();
    }, options);
  };
}

const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg==', 'base64');

const percentile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(q * sorted.length) - 1))];
function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return { n: sorted.length, mean: sorted.reduce((s, v) => s + v, 0) / sorted.length, p50: percentile(sorted, 0.5), p99: percentile(sorted, 0.99), max: sorted[sorted.length - 1] };
}

const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox', '--disable-gpu'] });
let failed = false;
try {
  const context = await browser.newContext({ viewport: { width: 420, height: 900 } });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(`page: ${e.message}`));
  // One answer of the stream: the frames one after the other, then a long reconnection delay.
  const frames = Array.from({ length: WARM_UP + MEASURED }, (_, i) => `event: dock\ndata: ${JSON.stringify(firstFrame(i + 1))}\n\n`);
  const stream = `retry: 600000\n\n${frames.join('')}`;
  await page.route('http://dock.bench/**', (route) => {
    const path = new URL(route.request().url()).pathname;
    if (path === '/o/dock') {
      const html = readFileSync(join(pagesDir, 'dock', 'dock.html'), 'utf8').replaceAll('{{APERCU}}', '0');
      return route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: html });
    }
    if (path === '/o/dock/events') return route.fulfill({ status: 200, contentType: 'text/event-stream', body: stream });
    // Gift pictures as the server answers them: a picture the browser keeps for ten minutes.
    if (path.startsWith('/o/gift/')) return route.fulfill({ status: 200, contentType: 'image/png', headers: { 'cache-control': 'private, max-age=600' }, body: PNG });
    const file = path.startsWith('/o/assets/') ? asset(path.slice('/o/assets/'.length)) : null;
    return file ? route.fulfill({ status: 200, ...file }) : route.fulfill({ status: 404, body: '' });
  });
  await page.addInitScript(installHook);
  await page.goto('http://dock.bench/o/dock');
  const end = Date.now() + 60000;
  while ((await page.evaluate(() => window.__pageBench.complete.length)) < WARM_UP + MEASURED) {
    if (Date.now() > end) throw new Error('the frames were not all applied');
    await new Promise((r) => setTimeout(r, 100));
  }
  const rows = await page.evaluate(() => document.querySelectorAll('.dock-row').length);
  if (rows !== 900) problems.push(`${rows} rows drawn, 900 expected`);
  const times = await page.evaluate((from) => Object.fromEntries(Object.entries(window.__pageBench).map(([k, v]) => [k, v.slice(from)])), WARM_UP);
  if (problems.length) throw new Error(problems.join('; '));
  const ms = (v) => `${v.toFixed(3)} ms`.padStart(12);
  console.log(`Page benchmark: dock first frame in headless Chromium ${browser.version()}, ${cpus().length} × ${cpus()[0]?.model ?? '?'}${short ? ' (short run: figures mean nothing)' : ''}`);
  console.log('-'.repeat(110));
  console.log(`${'Benchmark'.padEnd(46)}${'Iterations'.padStart(11)}${'Mean'.padStart(12)}${'p50'.padStart(12)}${'p99'.padStart(12)}${'Max'.padStart(12)}  Target p99`);
  console.log('-'.repeat(110));
  for (const [part, values, aim] of [['apply', times.apply, true], ['apply+layout', times.layout, true], ['all_rows', times.complete, false], ['longest_slice', times.task, true]]) {
    const s = summary(values);
    const target = aim ? `${TARGET_MS} ms${s.p99 > TARGET_MS && !short ? ' (over)' : ''}` : '-';
    console.log(`${`${NAME}/${part}`.padEnd(46)}${String(s.n).padStart(11)}${ms(s.mean)}${ms(s.p50)}${ms(s.p99)}${ms(s.max)}  ${target}`);
  }
} catch (e) {
  console.error(e.message);
  failed = true;
} finally {
  await browser.close();
}
process.exitCode = failed ? 1 : 0;
