// The overlay designer in headless Chromium: the overlay page with a hundred overlays until it is
// interactive (target: under 1 s; the renderer's memory reported), with the mock shell; and, with
// the real back end (the test bridge) and its overlay pages, the time from a look change in the
// instance editor (30 changes a second, each a new design) to the editable preview saying it shows
// that design (target: p95 under 150 ms, the 60 ms pacing of the pushes included).
//   node bench/pages/overlay-designer.mjs [--short] [--filter=REGEX] [rounds]
// Environment: TROVALEN_EMBED_TOOL, TROVALEN_UI_BRIDGE (see ui/test/pages), TROVALEN_CHROMIUM.
import { chromium } from '../../ui/node_modules/playwright-core/index.mjs';
import { startHarness } from '../../ui/test/pages/harness.mjs';
import { freePort, startBackend, until } from '../../ui/test/pages/backend.mjs';

const args = process.argv.slice(2);
const filterArg = args.find((a) => a.startsWith('--filter='));
const wanted = (name) => !filterArg || new RegExp(filterArg.slice('--filter='.length)).test(name);
const SHORT = args.includes('--short');
const ROUNDS = SHORT ? 2 : Number(args.find((a) => /^[0-9]+$/.test(a))) || 10;
const CHROMIUM = process.env.TROVALEN_CHROMIUM || '/usr/bin/chromium';

function stats(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { median: at(0.5), p95: at(0.95), max: sorted[sorted.length - 1] };
}

function report(name, samples, target, extra = '') {
  const s = stats(samples);
  const verdict = target === undefined ? '' : s.p95 <= target ? `  (target ${target} ms: met)` : `  (target ${target} ms: MISSED)`;
  console.log(`${name.padEnd(44)} median ${s.median.toFixed(1)} ms  p95 ${s.p95.toFixed(1)} ms  max ${s.max.toFixed(1)} ms  n=${samples.length}${extra}${verdict}`);
}

const KINDS = ['alerts', 'chat', 'events', 'viewers', 'score', 'tap_card', 'id_card', 'leaderboard', 'word_board', 'goal_bar', 'jar', 'cannon', 'hearts', 'media', 'wheel', 'loup_louve', 'slots', 'battle', 'race', 'throne', 'auction', 'timer', 'action_feed', 'valorant', 'word_board'];

// ----- the overlay page with a hundred overlays -------------------------------------------------

async function pageWithHundred(h) {
  const key = 'c'.repeat(40);
  const status = { addr: '127.0.0.1', port: 9, base_url: `http://127.0.0.1:9/k/${key}`, link_base_url: '', link_blocked: false, link_repair: false, error: null };
  const hundred = Array.from({ length: 100 }, (_, i) => ({ id: `o${i}`, kind: KINDS[i % KINDS.length], name: `Overlay ${i}`, design: (i % 78) + 1, style: {}, settings: {}, created_ms: 1 }));
  const times = [];
  let metrics = null;
  for (let round = 0; round < ROUNDS; round++) {
    const o = await h.open('/index.html', { width: 1600, height: 1000, answers: { overlay_check_links: status, overlays_list: hundred } });
    await o.page.route('http://127.0.0.1:9/**', (route) => route.fulfill({ contentType: 'text/html', body: '<!doctype html><title>x</title>' }));
    await until(o.page, () => !!document.querySelector('.nav-item[data-page="overlay"]'));
    // From the press on the sidebar entry to the cards laid out, their first frames made and the
    // page answering the next frame.
    const ms = await o.page.evaluate(
      () =>
        new Promise((resolve) => {
          const t = performance.now();
          document.querySelector('.nav-item[data-page="overlay"]').click();
          const check = () => {
            const ready = document.querySelectorAll('.ov-grid > .ov-card').length === 101 && document.querySelector('.ov-card iframe');
            if (ready) requestAnimationFrame(() => resolve(performance.now() - t));
            else requestAnimationFrame(check);
          };
          check();
        }),
    );
    times.push(ms);
    if (round === ROUNDS - 1) {
      const cdp = await o.context.newCDPSession(o.page);
      await cdp.send('Performance.enable');
      const { metrics: m } = await cdp.send('Performance.getMetrics');
      metrics = Object.fromEntries(m.map((x) => [x.name, x.value]));
      await cdp.detach();
    }
    await o.page.unrouteAll();
    await o.close();
  }
  const mb = (v) => `${(v / 1048576).toFixed(1)} MB`;
  report('OverlayPage/100 overlays to interactive', times, 1000, `  JS heap ${mb(metrics.JSHeapUsedSize)} of ${mb(metrics.JSHeapTotalSize)}, ${metrics.Nodes} nodes, ${metrics.Frames} frames`);
}

// ----- look pushes to the preview's "shown" -----------------------------------------------------

async function pushToShown(h) {
  const backend = await startBackend({ env: { TROVALEN_UI_BRIDGE_OVERLAY_PORT: String(await freePort()) } });
  // The interface at one of its own origins, which the framed preview answers; Chromium's
  // local-network checks (absent from the application's engine) are off for it.
  const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox', '--disable-gpu', '--disable-features=LocalNetworkAccessChecks'] });
  try {
    const made = await backend.invoke('overlays_create', { kind: 'alerts' });
    const page = await (await browser.newContext({ viewport: { width: 1500, height: 950 } })).newPage();
    await backend.attach(page);
    await page.route('http://trovalen.localhost/**', async (route) => {
      const url = new URL(route.request().url());
      await route.fulfill({ response: await route.fetch({ url: h.base + url.pathname + url.search }) });
    });
    await page.goto('http://trovalen.localhost/index.html');
    await page.evaluate(() => {
      localStorage.setItem('trovalen.blockedLinks.warned', 'blocked');
      localStorage.setItem('trovalen.releaseNotice', 'overlays-websocket-2026-11-11');
    });
    await page.reload();
    await page.click('.nav-item[data-page="overlay"]');
    await until(page, () => document.querySelector('.ov-kb-card .ov-link-field').value !== '');
    await page.$eval(`.ov-card[data-id="${made.id}"] .ov-more`, (b) => b.click());
    await page.click('.ctx-menu .ctx-item[data-id="edit"]');
    await page.waitForSelector('.ovl-frame');
    await page.click('.ove-tab-btn[data-tab="style"]');
    // The preview has said it shows the stored design.
    await until(page, () => document.querySelector('.ovp-status').textContent !== '');
    await new Promise((r) => setTimeout(r, 1500));
    const inputs = SHORT ? 30 : 90 * Math.max(1, Math.floor(ROUNDS / 5));
    const result = await page.evaluate(
      (inputs) =>
        new Promise((resolve) => {
          const frame = document.querySelector('.ovl-frame');
          const sent = new Map(); // design -> input time
          const seen = new Map(); // design -> first shown time
          addEventListener('message', (e) => {
            if (e.source !== frame.contentWindow || !e.data || e.data.type !== 'shown') return;
            if (sent.has(e.data.design) && !seen.has(e.data.design)) seen.set(e.data.design, performance.now());
          });
          let n = 0;
          const designs = [...document.querySelectorAll('.ovs-design')].filter((t) => t.getAttribute('aria-checked') !== 'true');
          const timer = setInterval(() => {
            const tile = designs[n % designs.length];
            sent.set(Number(tile.dataset.n), performance.now());
            tile.click();
            if (++n >= Math.min(inputs, designs.length)) {
              clearInterval(timer);
              setTimeout(() => resolve({ sent: [...sent], seen: [...seen] }), 3000);
            }
          }, 1000 / 30);
        }),
      inputs,
    );
    const sent = new Map(result.sent);
    const latencies = result.seen.map(([design, at]) => at - sent.get(design));
    report('LookPush/30 Hz input to preview shown', latencies, 150, `  (${latencies.length} of ${sent.size} designs shown; the others superseded before their push)`);
  } finally {
    await browser.close();
    await backend.stop();
  }
}

const h = await startHarness();
try {
  if (wanted('OverlayPage/100')) await pageWithHundred(h);
  if (wanted('LookPush/30Hz')) await pushToShown(h);
} finally {
  await h.stop();
}
