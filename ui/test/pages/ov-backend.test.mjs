// Every overlay kind's page in headless Chromium against the real back end (the test bridge):
// one overlay of each kind made by the application's own command, its page opened by the links
// the interface gives (a frozen miniature, the animated preview, the page given to the broadcast
// software), then fed by the fake live. Any console error, page error, failed answer or policy
// violation fails the page; with OV_BACKEND_DEBUG set, one screenshot per kind and mode goes to a
// temporary folder named at the end (a screenshot costs a frame's capture and its encoding: only
// the debugging eye needs them).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startBackend, until } from './backend.mjs';
import { emptyPage, launchBrowser } from './tabs.mjs';
import { removeTempFolders, tempFolder } from '../temp-folders.mjs';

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
  {
    kind: 'wheel',
    demo: '.wheel[data-kind="wheel"] svg, .wheel[data-kind="wheel"] canvas, .wheel[data-kind="wheel"] .seg-label',
  },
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
const VALORANT_MEDIA_HOST = 'media.valorant-api.com';

let backend;
let browser;
let context;
let base;
const shots = process.env.OV_BACKEND_DEBUG ? mkdtempSync(join(tmpdir(), 'trovalen-ov-backend-')) : null;
const ids = new Map(); // kind -> overlay id
const overlays = new Map(); // kind -> the overlay as the create command answered it

before(async () => {
  backend = await startBackend();
  const { overlay_port: port, overlay_key: key } = backend.info;
  assert.ok(port > 0 && /^[0-9a-f]{40}$/.test(key), JSON.stringify(backend.info));
  base = `http://127.0.0.1:${port}/k/${key}`;
  for (const { kind } of KINDS) {
    const made = await backend.invoke('overlays_create', { kind });
    assert.equal(made.kind, kind);
    ids.set(kind, made.id);
    overlays.set(kind, made);
  }
  browser = await launchBrowser();
  context = await browser.newContext({ viewport: { width: 960, height: 640 } });
  // The Valorant pages load rank icons and agent portraits from the assets service's media host,
  // which the tests cannot reach: a picture stands in for its answers.
  await context.route(`https://${VALORANT_MEDIA_HOST}/**`, (route) =>
    route.fulfill({ status: 200, contentType: 'image/png', body: PNG }),
  );
  await context.addInitScript(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) =>
      window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`),
    );
  });
});

after(async () => {
  if (browser) await browser.close();
  if (backend) await backend.stop();
  if (process.env.OV_BACKEND_DEBUG) console.log(`screenshots: ${shots}`);
});
// Once what wrote there has stopped.
after(removeTempFolders);

// Pages closed by a case, emptied and kept for the next: loading a document into a page that
// exists costs about half the processor time of a new page's. Each case still gets a fresh
// document; what a case added to its page (listeners, its own script) goes with it.
const spares = [];
const SPARES = 8;

// A page of the context, with a session that adds and removes the scripts of each case.
async function takePage() {
  const spare = spares.pop();
  if (spare) return spare;
  const page = await context.newPage();
  // Four overlay pages load at once beside other test files: on one busy core a page's load
  // (its styles, fonts and pictures from the program under test) has taken more than the
  // default half minute.
  page.setDefaultNavigationTimeout(90000);
  const cdp = await context.newCDPSession(page);
  // The session runs the scripts it was given only with its page domain on.
  await cdp.send('Page.enable');
  return { page, cdp };
}

async function releasePage(tab, script) {
  try {
    if (script) await tab.cdp.send('Page.removeScriptToEvaluateOnNewDocument', { identifier: script });
    if (spares.length < SPARES && (await emptyPage(tab.page))) {
      spares.push(tab);
      return;
    }
  } catch {
    // Not emptied: closed below instead of handed on.
  }
  await tab.page.close().catch(() => {});
}

// Opens the page of `kind`'s overlay with `query`: `init` ([function, argument]) runs in its
// document before the page's own scripts, `prepare(page)` before it loads. `check()` lists its
// problems; `close()` ends the case's page.
async function openKind(kind, query, { init = null, prepare = null } = {}) {
  const tab = await takePage();
  const { page } = tab;
  let script = null;
  if (init) {
    const [fn, arg] = init;
    const source = `(${fn})(${arg === undefined ? '' : JSON.stringify(arg)});`;
    script = (await tab.cdp.send('Page.addScriptToEvaluateOnNewDocument', { source })).identifier;
  }
  const problems = [];
  page.on('console', (m) => {
    if (m.type() !== 'error') return;
    if (/^Failed to load resource/.test(m.text()) && GIFT_PICTURE.test(m.location().url || '')) return;
    problems.push(`console: ${m.text()}`);
  });
  page.on('pageerror', (e) => problems.push(`page: ${e.message}`));
  page.on('response', (r) => {
    const path = new URL(r.url()).pathname;
    if (r.status() >= 400 && !(r.status() === 404 && GIFT_PICTURE.test(path)))
      problems.push(`answer ${r.status()}: ${path.replace(/[0-9a-f]{40}/, 'KEY')}`);
  });
  if (prepare) await prepare(page);
  await page.goto(`${base}/o/w/${ids.get(kind)}${query}`);
  const check = async () =>
    problems.concat((await page.evaluate(() => window.__violations)).map((v) => `policy: ${v}`));
  let closed;
  return { page, check, close: () => (closed ??= releasePage(tab, script)) };
}

// Screenshots one page at a time, brought to the front first: a page in the background draws no
// frame to capture.
let shooting = Promise.resolve();
function screenshot(page, name) {
  if (!shots) return Promise.resolve();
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

// Notes in the page whether an element matching `selector` was ever attached (`__seen`): a heart
// or a shot of a demonstration leaves within moments, and a page slowed down may be polled only
// after it left.
function noteSeen(selector) {
  window.__seen = false;
  new MutationObserver((records) => {
    for (const r of records) {
      for (const n of r.addedNodes)
        if (n.nodeType === 1 && (n.matches(selector) || n.querySelector(selector))) window.__seen = true;
    }
  }).observe(document, { childList: true, subtree: true });
}

// Each kind's preview in `query` form draws its demonstration, cleanly (a few pages at a time:
// the parent test's concurrency).
function previewEveryKind(t, query, mode) {
  return Promise.all(
    KINDS.map(({ kind, demo }) =>
      t.test(kind, async () => {
        const { page, check, close } = await openKind(kind, query, { init: demo ? [noteSeen, demo] : null });
        try {
          assert.equal(await page.getAttribute('body', 'data-kind'), kind);
          // The snapshot arrives first; a demonstration is drawn from it at once, except an animated
          // card's, which comes back after the gap between two cards (a second and a half).
          await until(page, () => document.getElementById('root').dataset.snapshot !== undefined, undefined, 10000);
          if (demo)
            await until(page, (selector) => window.__seen || document.querySelector(selector) !== null, demo, 10000);
          await assertCleanText(page, kind);
          await screenshot(page, `${kind}-${mode}`);
          assert.deepEqual(await check(), [], kind);
        } finally {
          await close();
        }
      }),
    ),
  );
}

test('the frozen miniature of every kind draws its demonstration', { concurrency: 4 }, async (t) => {
  await previewEveryKind(t, '?apercu=1&fige=1', 'fige');
});

// The server ends a frozen stream after its one snapshot; the page kept opening it again, one
// engine run every two seconds per miniature, past the watchdog's first retry.
test('a frozen miniature opens its stream once and keeps its drawing', async () => {
  const streams = [];
  const { page, check, close } = await openKind('viewers', '?apercu=1&fige=1', {
    prepare: (p) => {
      p.on('websocket', (w) => streams.push(w.url()));
      p.on('request', (r) => /\/events(\?|$)/.test(r.url()) && streams.push(r.url()));
    },
  });
  try {
    await page.waitForSelector('.vw-value', { state: 'attached' });
    await page.waitForTimeout(4500); // past the watchdog's first retry
    assert.equal(streams.length, 1, streams.join(' '));
    assert.ok(await page.$('.vw-value'));
    assert.deepEqual(await check(), []);
  } finally {
    await close();
  }
});

test('the animated preview of every kind draws its demonstration', { concurrency: 4 }, async (t) => {
  await previewEveryKind(t, '?apercu=1', 'anime');
});

// The settings page's overlay diagnostic loads one preview with "apercu=1&diag=1" in a hidden
// frame of the interface and waits for the steps the page posts; no page posted them (only the
// tests' stand-in did), so the diagnostic failed on every install. Each kind's page, and the top
// board's tested when no overlay exists, framed as the diagnostic frames it (a 1 px hidden frame
// of an interface origin), posts them to its parent: its script ran, it reached the server, its
// stream opened, a first snapshot came, and what it drew (a media overlay shows nothing until one
// is chosen).
const INTERFACE = 'http://trovalen.localhost';

function diagParent() {
  return `<!doctype html><html><body><script>
    window.__steps = [];
    const frame = document.createElement('iframe');
    frame.style.cssText = 'position:absolute;width:1px;height:1px;left:-10px;top:-10px;border:0;visibility:hidden';
    addEventListener('message', (e) => {
      if (e.source === frame.contentWindow) window.__steps.push({ origin: e.origin, ...e.data });
    });
    frame.src = new URLSearchParams(location.search).get('src');
    document.body.appendChild(frame);
  </script></body></html>`;
}

test('every page framed for the diagnostic posts its steps to the interface', { concurrency: 4 }, async (t) => {
  const cases = [
    ...KINDS.map(({ kind, demo }) => ({ name: kind, path: `/o/w/${ids.get(kind)}`, draws: demo !== null })),
    { name: 'top', path: '/o/top/gifteur', draws: true },
  ];
  await Promise.all(
    cases.map(({ name, path, draws }) =>
      t.test(name, async () => {
        const tab = await takePage();
        const { page } = tab;
        const problems = [];
        page.on('pageerror', (e) => problems.push(`page: ${e.message}`));
        await page.route(`${INTERFACE}/**`, (route) => route.fulfill({ contentType: 'text/html', body: diagParent() }));
        try {
          await page.goto(`${INTERFACE}/diag?src=${encodeURIComponent(`${base}${path}?apercu=1&diag=1`)}`);
          const steps = await until(
            page,
            (want) => {
              const s = window.__steps;
              const has = (step) => s.some((m) => m.step === step);
              const drawn = s.filter((m) => m.step === 'drawn');
              return has('script') &&
                has('ping') &&
                has('stream-open') &&
                has('snapshot') &&
                drawn.length > 0 &&
                (!want || drawn.some((m) => m.n > 0))
                ? s
                : null;
            },
            draws,
            15000,
          ).catch(async (e) => {
            throw new Error(`${name}: ${e.message}\n${JSON.stringify(await page.evaluate(() => window.__steps))}`);
          });
          const origin = new URL(base).origin;
          assert.ok(
            steps.every((m) => m.type === 'ov-diag' && m.origin === origin),
            JSON.stringify(steps),
          );
          assert.deepEqual(
            steps.filter((m) => m.step === 'ping').map((m) => m.ok),
            [true],
          );
          assert.ok(!steps.some((m) => m.step === 'stream-error'), JSON.stringify(steps));
          assert.deepEqual(problems, []);
        } finally {
          await releasePage(tab, null);
        }
      }),
    ),
  );
});

// The live kinds on the page given to the broadcast software, fed by the fake live. Each kind may
// first be set up as the streamer would (`settings`: changes to its stored settings; `media`: a
// picture of the library chosen; `scene`: a scene whose rule sends a game action made active), then started by the command the interface runs (`start`: a
// game's start, a launch by hand, a word board's round) once its page is open; `show` is what its
// page must draw once the live's messages below have arrived (the gifts, likes, chat lines and
// viewer count). A result, card or picture shown for a time stays half a minute, so that a slowed
// page still finds it; a cannon's volley and a batch of hearts leave within seconds whatever the
// settings: every element added to a page is noted from its start (`window.__added`).
const GIFT = { type: 'gift', nick: 'Léa', gift: 'Rose', gift_id: 5655, count: 3, diamonds: 1 };
const CHAT = { type: 'chat', nick: 'Noé', text: 'Salut le live' };
const LIVE_KINDS = [
  {
    kind: 'alerts',
    show: () => /Léa.*Rose.*×\s*3/.test((document.querySelector('.alert')?.textContent || '').replace(/\s+/g, ' ')),
  },
  {
    kind: 'chat',
    show: () =>
      [...document.querySelectorAll('.chat-msg')].some(
        (m) => /Noé/.test(m.innerText) && /Salut le live/.test(m.innerText),
      ),
  },
  { kind: 'events', show: () => [...document.querySelectorAll('.evt-row')].some((r) => /Léa/.test(r.innerText)) },
  // A battle started from the interface's command: the Roses go to the team of the Rose.
  // (3 + 1 of them, a diamond each), Léa first of its givers.
  {
    kind: 'battle',
    start: 'game',
    show: () =>
      document.querySelector('.battle')?.dataset.status === 'running' &&
      /Rouge 4 L Léa VS Bleu 0/.test(document.querySelector('.battle').innerText.replace(/\s+/g, ' ')),
  },
  { kind: 'jar', show: () => document.querySelectorAll('.jar .coin').length > 0 },
  // A new goal counts likes from zero: the 40 likes of the live.
  {
    kind: 'goal_bar',
    show: () =>
      /^40 \/ 1\s?000$/.test(
        (document.querySelector('.goal .goal-numbers')?.textContent || '').replace(/\s+/g, ' ').trim(),
      ),
  },
  // The room's count of viewers, which is also the peak so far.
  {
    kind: 'viewers',
    show: () =>
      /^57$/.test(document.querySelector('.vw-value')?.textContent.trim()) &&
      /57/.test(document.querySelector('.vw-peak')?.textContent || ''),
  },
  // Each card asked for in the chat by its command shows the viewer who asked.
  ...['score', 'tap_card', 'id_card'].map((kind) => ({
    kind,
    settings: { duration_s: 30 },
    show: () => [...document.querySelectorAll('.vc-card')].some((c) => /Zoé/.test(c.textContent)),
  })),
  // The live statistics' board of the live's givers: Léa's three Roses first, Tom's one after.
  {
    kind: 'leaderboard',
    show: () => {
      const rows = [...document.querySelectorAll('.lb-row')].map((r) => r.innerText.replace(/\s+/g, ' '));
      return rows.length === 2 && /Léa/.test(rows[0]) && /\b3\b/.test(rows[0]) && /Tom/.test(rows[1]);
    },
  },
  // Léa's three Roses (3 diamonds, at least the 1 asked) fire a volley of three under her banner,
  // Tom's one Rose a shot under his.
  {
    kind: 'cannon',
    show: () =>
      ['Léa', 'Tom'].every((nick) =>
        window.__added.some((a) => /cn-banner/.test(a.cls) && a.text.includes(nick) && /Rose/.test(a.text)),
      ) && window.__added.filter((a) => /cn-shot/.test(a.cls)).length === 4,
  },
  // 40 likes at 5 a heart: 8 hearts, and Léa's card from 40 likes on.
  {
    kind: 'hearts',
    settings: { nick_from: 40 },
    show: () =>
      (window.__added || []).filter((a) => /ht-heart/.test(a.cls)).length === 8 &&
      (window.__added || []).some((a) => /ht-card/.test(a.cls) && /Léa/.test(a.text) && /40/.test(a.text)),
  },
  // The library's picture launched by hand, loaded from the media route, under the launcher's name.
  {
    kind: 'media',
    media: true,
    settings: { duration_s: 60 },
    start: 'launch',
    show: () =>
      document.querySelector('.media-box img.media-item')?.naturalWidth > 0 &&
      window.__text('.media-caption') === 'streamer',
  },
  // A spin launched by hand shows its result, the landed case's, and who launched it.
  ...['wheel', 'loup_louve', 'slots'].map((kind) => ({
    kind,
    settings: { result_s: 30 },
    start: 'launch',
    show: () => {
      const current = JSON.parse(document.getElementById('root').dataset.snapshot || '{}').current;
      const banner = document.querySelector('.spin-banner');
      const launcher = document.querySelector('.spin-launcher');
      return (
        Boolean(current && banner && !banner.hidden && launcher && !launcher.hidden) &&
        current.revealed === true &&
        current.text.map((p) => p.v).join('') !== '' &&
        banner.querySelector('.spin-text').textContent === current.text.map((p) => p.v).join('') &&
        launcher.querySelector('.nick').textContent === 'streamer'
      );
    },
  })),
  // Games started from the interface's command: Léa's 3 coins lead Tom's 1 (each under their
  // initial, their picture being unknown).
  { kind: 'race', start: 'game', show: () => /\b1 Léa L 3 2 Tom T 1$/.test(window.__text('.race')) },
  {
    kind: 'throne',
    start: 'game',
    show: () => window.__text('.throne-king .throne-nick') === 'Léa' && /\b3\b/.test(window.__text('.throne-coins')),
  },
  {
    kind: 'auction',
    start: 'game',
    show: () => /^🔨 Enchère \d\d:\d\d 1 L Léa 3 2 T Tom 1$/.test(window.__text('.auction')),
  },
  // A timer started runs down from its start on its page.
  {
    kind: 'timer',
    start: 'game',
    show: () =>
      JSON.parse(document.getElementById('root').dataset.snapshot || '{}').running === true &&
      /^\d+:\d\d(:\d\d)?$/.test(window.__text('.timer-clock')),
  },
  // A win counter given the Rose for one win each by hand: the 4 Roses of the live.
  {
    kind: 'win',
    settings: { counter: true, manual: [{ gift_id: 5655, side: 'plus', value: 1 }] },
    show: () => /^4$/.test(window.__text('.win-total')),
  },
  // A word board's round started by hand: Noé's "Salut" plays its word once.
  {
    kind: 'word_board',
    settings: { words: 'salut', round_enabled: true },
    start: 'round',
    show: () =>
      [...document.querySelectorAll('.wb .lb-row')].some(
        (r) => /Noé/.test(r.textContent) && /\b1\b/.test(r.textContent),
      ) && /^\d+:\d\d$/.test(window.__text('.wb-clock')),
  },
  // The active scene's rule sends a custom game's console command on each Rose: no console is set
  // here, so the game refuses it and the row says why, under the viewer whose Rose sent it.
  {
    kind: 'action_feed',
    scene: true,
    show: () =>
      [...document.querySelectorAll('.feed-row.feed-failed')].some(
        (r) =>
          r.querySelector('.feed-action').textContent === 'Dire' &&
          r.querySelector('.feed-game').textContent === 'Mon Jeu' &&
          r.querySelector('.feed-nick').textContent === 'Léa' &&
          !r.querySelector('.feed-meta').hidden &&
          r.querySelector('.feed-meta').textContent !== '',
      ),
  },
  // No Riot ID is set: the card says where to enter one.
  { kind: 'valorant', show: () => window.__text('.vl-notice') === 'Entre ton Riot ID (Pseudo#TAG) dans les réglages.' },
];

// The picture the media overlay shows: a 1×1 PNG.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);

// In each page under the live: `__text(selector)`, the drawn text of an element with its spaces
// made plain; `__added`, every element added to the page (its class and text), so that what only passes
// by is seen.
function liveHelpers() {
  window.__text = (selector) => (document.querySelector(selector)?.innerText || '').replace(/\s+/g, ' ').trim();
  window.__added = [];
  new MutationObserver((records) => {
    for (const r of records) {
      for (const n of r.addedNodes) {
        if (n.nodeType === 1 && n.className && window.__added.length < 1000)
          window.__added.push({ cls: String(n.className), text: n.textContent });
      }
    }
  }).observe(document, { childList: true, subtree: true });
}

// A custom game with one console command, made from the interface's commands, and the active scene
// whose one rule sends it on each Rose.
async function activateSceneSendingAnAction() {
  const { id: game } = await backend.invoke('custom_game_create', { name: 'Mon Jeu' });
  const action = { id: 'dire', name: 'Dire', kind: { type: 'rcon', commands: ['say {pseudo}'], delay_ms: 0 } };
  await backend.invoke('custom_game_update', { game: { id: game, name: 'Mon Jeu', actions: [action] } });
  const scene = await backend.invoke('create_preset', { game, name: 'Flux' });
  const trigger = { kind: 'gift_exact', gift_id: GIFT.gift_id, gift_name: null };
  const options = { cooldown_ms: 0, per_user_cooldown_ms: 0, count_mode: 'repeat' };
  await backend.invoke('save_preset_rules', {
    id: scene.id,
    rules: [
      {
        id: 'r-dire',
        name: 'Dire',
        enabled: true,
        trigger,
        actions: [{ game, action_id: 'dire', params: {} }],
        options,
      },
    ],
  });
  await backend.invoke('set_active_preset', { id: scene.id });
}

// The command that starts each kind as the interface does.
const START = {
  game: (id) => backend.invoke('overlays_game_control', { id, action: 'start', apercu: false }),
  launch: (id) => backend.invoke('overlays_launch', { id }),
  round: (id) => backend.invoke('overlays_word_board_start_round', { id }),
};

test('under a live, every kind shows its live content', async () => {
  assert.deepEqual(LIVE_KINDS.map((k) => k.kind).sort(), KINDS.map((k) => k.kind).sort());
  for (const { kind, settings, media } of LIVE_KINDS.filter((k) => k.settings || k.media)) {
    const overlay = overlays.get(kind);
    const changes = { ...settings };
    if (media) {
      const file = join(tempFolder('trovalen-ov-media-'), 'image.png');
      writeFileSync(file, PNG);
      changes.media = (await backend.invoke('media_import', { path: file })).file;
    }
    const updated = await backend.invoke('overlays_update', {
      instance: { ...overlay, settings: { ...overlay.settings, ...changes } },
    });
    for (const [key, value] of Object.entries(changes))
      assert.deepEqual(updated.settings[key], value, `${kind}: ${key}`);
  }
  if (LIVE_KINDS.some((k) => k.scene)) await activateSceneSendingAnAction();
  const connected = backend.nextEvent('zeza_status', (s) => s.state === 'connected');
  await backend.invoke('connect_tiktok', { username: 'streamer' });
  await connected;
  const opened = [];
  try {
    // Opened a few at a time, as the previews are, each waiting on its first snapshot.
    for (let at = 0; at < LIVE_KINDS.length; at += 4) {
      await Promise.all(
        LIVE_KINDS.slice(at, at + 4).map(async ({ kind }, j) => {
          const o = await openKind(kind, '', { init: [liveHelpers] });
          opened[at + j] = { kind, ...o };
          await until(o.page, () => document.getElementById('root').dataset.snapshot !== undefined, undefined, 10000);
        }),
      );
    }
    // Each page notes when its result showed, at the change that drew it: an alert shows for a while
    // only, which a look at a page on a busy core can miss.
    await Promise.all(
      LIVE_KINDS.map(({ show }, i) =>
        opened[i].page.evaluate(
          // Built here from the case's own test, to run in the page (no text is evaluated there).
          new Function(`const show = ${show.toString()};
            const note = () => { if (!window.__shown && show()) window.__shown = true; };
            new MutationObserver(note).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
            note();`),
        ),
      ),
    );
    for (const { kind, start } of LIVE_KINDS.filter((k) => k.start)) await START[start](ids.get(kind));
    await backend.live(GIFT);
    await backend.live({ type: 'like', nick: 'Léa', count: 40 });
    await backend.live(CHAT);
    await backend.live({ ...GIFT, nick: 'Tom', count: 1 });
    await backend.live({ type: 'viewers', count: 57, total: 120 });
    for (const command of ['!score', '!tap', '!carte'])
      await backend.live({ type: 'chat', nick: 'Zoé', text: command });
    // Every page is watched at once: a result shown for a while is not missed behind a slow one.
    const shown = await Promise.allSettled(
      LIVE_KINDS.map(({ kind }, i) =>
        until(opened[i].page, () => window.__shown === true, undefined, 20000).catch(async (e) => {
          const seen = await opened[i].page.evaluate(() => [
            document.getElementById('root').innerText,
            document.getElementById('root').dataset.snapshot,
          ]);
          throw new Error(`${kind}: ${e.message}\n${seen.join('\n')}`);
        }),
      ),
    );
    assert.deepEqual(
      shown.filter((r) => r.status === 'rejected').map((r) => r.reason.message),
      [],
    );
    for (const { kind, page, check } of opened) {
      await assertCleanText(page, kind);
      await screenshot(page, `${kind}-live`);
      assert.deepEqual(await check(), [], kind);
    }
  } finally {
    for (const o of opened) if (o) await o.close();
    await backend.invoke('disconnect_tiktok');
  }
});
