// Every overlay kind's page in headless Chromium against the real back end (the test bridge):
// one overlay of each kind made by the application's own command, its page opened by the links
// the interface gives (a frozen miniature, the animated preview, the page given to the broadcast
// software), then fed by the fake live. Any console error, page error, failed answer or policy
// violation fails the page; one screenshot per kind and mode goes to the test's temporary folder.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startBackend, until } from './backend.mjs';
import { launchBrowser } from './tabs.mjs';

// Each kind and what its page draws: `demo`, an element only that kind's demonstration shows (none
// for a media overlay: it shows nothing until a media is chosen and launched). A cannon's shots
// land and leave within moments, so a page slowed down may find none in flight: its volley's
// banner stays while the snapshot holds the volley.
const KINDS = [
  { kind: 'alerts', demo: '.alert .alert-who' },
  { kind: 'chat', demo: '.chat-msg .chat-nick' },
  { kind: 'events', demo: '.evt-row' },
  { kind: 'viewers', demo: '.vw-value' },
  { kind: 'score', demo: '.vc-value' },
  { kind: 'tap_card', demo: '.vc-value' },
  { kind: 'id_card', demo: '.vc-value' },
  { kind: 'leaderboard', demo: '.lb-row' },
  { kind: 'goal_bar', demo: '.goal .goal-value' },
  { kind: 'jar', demo: '.jar .coin' },
  { kind: 'cannon', demo: '.cn-banner, .cn-sky > *' },
  { kind: 'hearts', demo: '.ht-sky > *' },
  { kind: 'media', demo: null },
  { kind: 'wheel', demo: '.wheel[data-kind="wheel"] svg, .wheel[data-kind="wheel"] canvas, .wheel[data-kind="wheel"] .seg-label' },
  { kind: 'loup_louve', demo: '.wheel[data-kind="loup_louve"]' },
  { kind: 'slots', demo: '.slots' },
  { kind: 'battle', demo: '.battle .contest-tags' },
  { kind: 'race', demo: '.race .race-round' },
  { kind: 'throne', demo: '.throne-king' },
  { kind: 'auction', demo: '.auction-head' },
  { kind: 'timer', demo: '.timer-title' },
  { kind: 'action_feed', demo: '.feed-head' },
  { kind: 'win', demo: '.win-board .win-row' },
  { kind: 'valorant', demo: '.vl-card' },
  { kind: 'word_board', demo: '.wb .lb-row' },
];

// The test bridge never reaches the platform, so no gift picture is cached and every gift picture
// is answered 404 (as for a gift whose picture the catalogue lacks); the pages fall back to their
// icon: those answers, and only those, are not faults of the page.
const GIFT_PICTURE = /\/o\/gift\/\d+$/;

let backend;
let browser;
let context;
let base;
const shots = mkdtempSync(join(tmpdir(), 'trovalen-ov-backend-'));
const ids = new Map(); // kind -> overlay id

before(async () => {
  backend = await startBackend();
  const { overlay_port: port, overlay_key: key } = backend.info;
  assert.ok(port > 0 && /^[0-9a-f]{40}$/.test(key), JSON.stringify(backend.info));
  base = `http://127.0.0.1:${port}/k/${key}`;
  for (const { kind } of KINDS) {
    const made = await backend.invoke('overlays_create', { kind });
    assert.equal(made.kind, kind);
    ids.set(kind, made.id);
  }
  browser = await launchBrowser();
  context = await browser.newContext({ viewport: { width: 960, height: 640 } });
  await context.addInitScript(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`));
  });
});

after(async () => {
  if (browser) await browser.close();
  if (backend) await backend.stop();
  if (process.env.OV_BACKEND_DEBUG) console.log(`screenshots: ${shots}`);
});

// Opens the page of `kind`'s overlay with `query` (`prepare(page)` runs before it loads);
// `check()` lists its problems.
async function openKind(kind, query, prepare = null) {
  const page = await context.newPage();
  const problems = [];
  page.on('console', (m) => {
    if (m.type() !== 'error') return;
    if (/^Failed to load resource/.test(m.text()) && GIFT_PICTURE.test(m.location().url || '')) return;
    problems.push(`console: ${m.text()}`);
  });
  page.on('pageerror', (e) => problems.push(`page: ${e.message}`));
  page.on('response', (r) => {
    const path = new URL(r.url()).pathname;
    if (r.status() >= 400 && !(r.status() === 404 && GIFT_PICTURE.test(path))) problems.push(`answer ${r.status()}: ${path.replace(/[0-9a-f]{40}/, 'KEY')}`);
  });
  if (prepare) prepare(page);
  await page.goto(`${base}/o/w/${ids.get(kind)}${query}`);
  const check = async () => problems.concat((await page.evaluate(() => window.__violations)).map((v) => `policy: ${v}`));
  return { page, check };
}

// Screenshots one page at a time, brought to the front first: a page in the background draws no
// frame to capture.
let shooting = Promise.resolve();
function screenshot(page, name) {
  const shot = shooting.then(async () => {
    await page.bringToFront();
    await page.screenshot({ path: join(shots, `${name}.png`) });
  });
  shooting = shot.catch(() => {});
  return shot;
}

// The drawn text of the page: no value may show as "null", "undefined" or "NaN".
async function assertCleanText(page, kind) {
  const text = await page.evaluate(() => document.getElementById('root').innerText);
  assert.doesNotMatch(text, /\b(null|undefined|NaN)\b/, `${kind}: ${text}`);
}

// Each kind's preview in `query` form draws its demonstration, cleanly (a few pages at a time:
// the parent test's concurrency).
function previewEveryKind(t, query, mode) {
  return Promise.all(KINDS.map(({ kind, demo }) =>
    t.test(kind, async () => {
      const { page, check } = await openKind(kind, query);
      try {
        assert.equal(await page.getAttribute('body', 'data-kind'), kind);
        // The snapshot arrives first; a demonstration is drawn from it at once, except an animated
        // card's, which comes back after the gap between two cards (a second and a half).
        await until(page, () => document.getElementById('root').dataset.snapshot !== undefined, undefined, 10000);
        if (demo) await page.waitForSelector(demo, { state: 'attached', timeout: 10000 });
        await assertCleanText(page, kind);
        await screenshot(page, `${kind}-${mode}`);
        assert.deepEqual(await check(), [], kind);
      } finally {
        await page.close();
      }
    }),
  ));
}

test('the frozen miniature of every kind draws its demonstration', { concurrency: 4 }, async (t) => {
  await previewEveryKind(t, '?apercu=1&fige=1', 'fige');
});

// The server ends a frozen stream after its one snapshot; the page kept opening it again, one
// engine run every two seconds per miniature, past the watchdog's first retry.
test('a frozen miniature opens its stream once and keeps its drawing', async () => {
  const streams = [];
  const { page, check } = await openKind('viewers', '?apercu=1&fige=1', (p) => {
    p.on('websocket', (w) => streams.push(w.url()));
    p.on('request', (r) => /\/events(\?|$)/.test(r.url()) && streams.push(r.url()));
  });
  try {
    await page.waitForSelector('.vw-value', { state: 'attached' });
    await page.waitForTimeout(4500); // past the watchdog's first retry
    assert.equal(streams.length, 1, streams.join(' '));
    assert.ok(await page.$('.vw-value'));
    assert.deepEqual(await check(), []);
  } finally {
    await page.close();
  }
});

test('the animated preview of every kind draws its demonstration', { concurrency: 4 }, async (t) => {
  await previewEveryKind(t, '?apercu=1', 'anime');
});

// The live kinds on the page given to the broadcast software, fed by the fake live: `show` is
// what each must draw once the gifts, likes and chat line below have arrived.
const GIFT = { type: 'gift', nick: 'Léa', gift: 'Rose', gift_id: 5655, count: 3, diamonds: 1 };
const CHAT = { type: 'chat', nick: 'Noé', text: 'Salut le live' };
const LIVE_KINDS = [
  { kind: 'alerts', show: () => /Léa.*Rose.*×\s*3/.test((document.querySelector('.alert')?.textContent || '').replace(/\s+/g, ' ')) },
  { kind: 'chat', show: () => [...document.querySelectorAll('.chat-msg')].some((m) => /Noé/.test(m.innerText) && /Salut le live/.test(m.innerText)) },
  { kind: 'events', show: () => [...document.querySelectorAll('.evt-row')].some((r) => /Léa/.test(r.innerText)) },
  // A battle started from the interface's command: the Roses go to the team of the Rose.
  // (3 + 1 of them, a diamond each), Léa first of its givers.
  { kind: 'battle', start: true, show: () => document.querySelector('.battle')?.dataset.status === 'running' && /Rouge 4 L Léa VS Bleu 0/.test(document.querySelector('.battle').innerText.replace(/\s+/g, ' ')) },
  { kind: 'jar', show: () => document.querySelectorAll('.jar .coin').length > 0 },
  // A new goal counts likes from zero: the 40 likes of the live.
  { kind: 'goal_bar', show: () => /^40 \/ 1\s?000$/.test((document.querySelector('.goal .goal-numbers')?.textContent || '').replace(/\s+/g, ' ').trim()) },
];

test('under a live, the live kinds show its gifts, likes and chat', async () => {
  const connected = backend.nextEvent('zeza_status', (s) => s.state === 'connected');
  await backend.invoke('connect_tiktok', { username: 'streamer' });
  await connected;
  const opened = [];
  try {
    for (const { kind } of LIVE_KINDS) {
      const o = await openKind(kind, '');
      await until(o.page, () => document.getElementById('root').dataset.snapshot !== undefined, undefined, 10000);
      opened.push({ kind, ...o });
    }
    for (const { kind } of LIVE_KINDS.filter((k) => k.start)) {
      await backend.invoke('overlays_game_control', { id: ids.get(kind), action: 'start', apercu: false });
    }
    await backend.live(GIFT);
    await backend.live({ type: 'like', nick: 'Léa', count: 40 });
    await backend.live(CHAT);
    await backend.live({ ...GIFT, nick: 'Tom', count: 1 });
    for (const [i, { kind, show }] of LIVE_KINDS.entries()) {
      const { page, check } = opened[i];
      await until(page, show, undefined, 15000).catch((e) => {
        throw new Error(`${kind}: ${e.message}`);
      });
      await assertCleanText(page, kind);
      await screenshot(page, `${kind}-live`);
      assert.deepEqual(await check(), [], kind);
    }
  } finally {
    for (const { page } of opened) await page.close();
    await backend.invoke('disconnect_tiktok');
  }
});
