// The look gallery's drawing in headless Chromium: one category of 30 designs drawn by the page's
// own module (target: under 500 ms), and a gallery page opened until its tiles are drawn, served
// by the real overlay server (the ci build's scripted page server).
//   node bench/pages/gallery.mjs [--short] [--filter=REGEX] [rounds]
// Environment: TROVALEN_WIDGET_PAGE_SERVER (default build/ci/tests/fakes/trovalen_widget_page_server),
// TROVALEN_CHROMIUM (default /usr/bin/chromium).
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from '../../ui/node_modules/playwright-core/index.mjs';

const repoDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const SERVER = process.env.TROVALEN_WIDGET_PAGE_SERVER || join(repoDir, 'build', 'ci', 'tests', 'fakes', 'trovalen_widget_page_server');
const args = process.argv.slice(2);
// --filter picks by name, as scripts/bench passes it: "PageApply/gallery".
const filterArg = args.find((a) => a.startsWith('--filter='));
if (filterArg && !new RegExp(filterArg.slice('--filter='.length)).test('PageApply/gallery')) process.exit(0);
const ROUNDS = args.includes('--short') ? 2 : Number(args.find((a) => /^[0-9]+$/.test(a))) || 20;
const TARGET_MS = 500;

function stats(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { median: at(0.5), p95: at(0.95), max: sorted[sorted.length - 1] };
}

function report(name, samples, target) {
  const s = stats(samples);
  const verdict = target === undefined ? '' : s.p95 <= target ? `  (target ${target} ms: met)` : `  (target ${target} ms: MISSED)`;
  console.log(`${name.padEnd(40)} median ${s.median.toFixed(1)} ms  p95 ${s.p95.toFixed(1)} ms  max ${s.max.toFixed(1)} ms  n=${samples.length}${verdict}`);
  return target === undefined || s.p95 <= target;
}

async function main() {
  if (!existsSync(SERVER)) throw new Error(`the page server is needed: ${SERVER} (build the ci preset first)`);
  const server = spawn(SERVER, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: server.stdout })[Symbol.asyncIterator]();
  const next = async () => (await lines.next()).value;
  const [word, port, code] = (await next()).split(' ');
  if (word !== 'ready') throw new Error(`unexpected page server answer: ${word}`);
  const base = `http://127.0.0.1:${port}/k/${code}`;
  const put = async (id, kind) => {
    server.stdin.write(`put ${id} ${kind} ${JSON.stringify({ kind, id, design: 3, style: { accent: '#ff3366' } })}\n`);
    if ((await next()) !== 'ok') throw new Error('the page server refused a command');
  };
  const browser = await chromium.launch({ executablePath: process.env.TROVALEN_CHROMIUM || '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
  let ok = true;
  try {
    await put('bench', 'alerts');
    const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });

    // Opening the page until its 30 tiles are there (the server's fill, the modules, the drawing).
    const opens = [];
    for (let i = 0; i < Math.max(5, Math.floor(ROUNDS / 4)); i++) {
      const t = performance.now();
      await page.goto(`${base}/o/w/bench/looks?cat=${i % 2 ? 'cyber' : 'premium'}`);
      await page.waitForFunction(() => document.body.dataset.tiles === '30');
      opens.push(performance.now() - t);
    }
    report('gallery page opened, 30 tiles', opens);

    // Drawing one category of 30 designs again, laid out and painted style included.
    const draws = await page.evaluate(async (rounds) => {
      const { drawGallery } = await import('/o/assets/look-gallery.js');
      const root = document.getElementById('root');
      const cats = ['premium', 'cartoon', 'comics', 'manga', 'cyber', 'epure', 'gaming', 'fantasy', 'saisons', 'retro'];
      const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
      const out = [];
      for (let i = 0; i < rounds; i++) {
        await frame();
        const t = performance.now();
        drawGallery(window, root, 'chat', { cat: cats[i % cats.length], q: '', type: 'gift' });
        root.getBoundingClientRect();
        for (const card of root.querySelectorAll('.g-card')) getComputedStyle(card).boxShadow;
        await frame();
        out.push(performance.now() - t);
      }
      return out;
    }, ROUNDS);
    ok = report('gallery of 30 designs drawn', draws, TARGET_MS) && ok;
  } finally {
    await browser.close();
    server.stdin.end('quit\n');
  }
  process.exitCode = ok ? 0 : 1;
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 2;
});
