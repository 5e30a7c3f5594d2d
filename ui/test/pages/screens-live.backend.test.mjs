// The screens through the real program (the test bridge) with the fake live: a gift, likes, a
// chat command and a scene rule's launch of an "ecran-" target fire the media of one screen, which
// its page in headless Chromium plays one after another with the screen's pause; a test reaches
// the preview; the imported media are still there, and served, after a restart.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startBackend, until } from './backend.mjs';
import { launchBrowser } from './tabs.mjs';
import { removeTempFolders, tempFolder } from '../temp-folders.mjs';

// A one-pixel PNG.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);
const GAP_MS = 500;

const folder = tempFolder('trovalen-screens-live-');
let backend;
let browser;
let context;
before(async () => {
  backend = await startBackend({ env: { TROVALEN_UI_BRIDGE_FOLDER: folder } });
  browser = await launchBrowser();
  context = await browser.newContext({ viewport: { width: 800, height: 450 } });
  await context.addInitScript(() => {
    // Each media a play adds, with when it came: at most `at`, read by the observer at the end of
    // the task that added it, which a busy core may hold back well after the page armed its timers
    // in that task; and after `after`, the last tick of a clock of the test's own, which runs in
    // tasks of its own, so that one that ran before the media's task ended before the media came.
    window.__shown = [];
    let tick = performance.now();
    setInterval(() => (tick = performance.now()), 10);
    new MutationObserver((records) => {
      for (const r of records) {
        for (const n of r.addedNodes)
          if (n.nodeType === 1 && /sc-media/.test(n.className))
            window.__shown.push({ src: n.getAttribute('src'), at: performance.now(), after: tick });
      }
    }).observe(document, { childList: true, subtree: true });
  });
});
after(async () => {
  await context?.close();
  await browser?.close();
  await backend?.stop();
});
// Once what wrote there has stopped.
after(removeTempFolders);

async function open(path) {
  const { overlay_port: port, overlay_key: key } = backend.info;
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(`page: ${e.message}`));
  page.on(
    'response',
    (r) => r.status() >= 400 && !/\/favicon\.ico$/.test(r.url()) && problems.push(`answer ${r.status()}: ${r.url()}`),
  );
  await page.goto(`http://127.0.0.1:${port}/k/${key}${path}`);
  await until(page, () => document.body.dataset.settings === '1');
  return { page, problems };
}

// A scene whose one rule launches `target` on each follow, made active.
async function activateSceneLaunching(target) {
  const { id: game } = await backend.invoke('custom_game_create', { name: 'Mon Jeu' });
  const scene = await backend.invoke('create_preset', { game, name: 'Écran au follow' });
  await backend.invoke('save_preset_rules', {
    id: scene.id,
    rules: [
      {
        id: 'r-ecran',
        name: 'Écran',
        enabled: true,
        trigger: { kind: 'follow' },
        actions: [{ game: 'overlay', action_id: 'launch', params: { overlay_id: target } }],
        options: { cooldown_ms: 0, per_user_cooldown_ms: 0, count_mode: 'once' },
      },
    ],
  });
  await backend.invoke('set_active_preset', { id: scene.id });
}

test('live events and a scene rule fire media played in order with the pause; imports survive a restart', async () => {
  const [screen] = await backend.invoke('screens_list');
  const dir = tempFolder('trovalen-screens-media-');
  const names = ['cadeau', 'likes', 'commande', 'scene'];
  const paths = names.map((n) => join(dir, `${n}.png`));
  for (const p of paths) writeFileSync(p, PNG);
  const added = await backend.invoke('screens_add_files', { id: screen.id, paths });
  assert.deepEqual(added.refused, []);
  const items = added.screens.find((s) => s.id === screen.id).items;
  assert.equal(items.length, 4);
  const triggers = [
    { kind: 'cadeaux', gift_ids: [5655] },
    { kind: 'likes', every: 10 },
    { kind: 'commande', word: 'danse' },
    { kind: 'manuel' },
  ];
  for (const [i, item] of items.entries()) {
    await backend.invoke('screens_update_item', {
      screen: screen.id,
      item: { ...item, enabled: true, trigger: triggers[i], display: { ...item.display, duration_s: 1 } },
    });
  }
  await backend.invoke('screens_set_gap', { id: screen.id, gapMs: GAP_MS });
  await activateSceneLaunching(`ecran-${screen.id}-${items[3].id}`);

  const real = await open(`/o/w/ecran-${screen.id}`);
  const preview = await open(`/o/w/ecran-${screen.id}?apercu=1`);
  // The page whose timing is measured stays the one in front: a tab behind another has its
  // timers and frames held back.
  await real.page.bringToFront();
  try {
    const connected = backend.nextEvent('zeza_status', (s) => s && s.state === 'connected');
    await backend.invoke('connect_tiktok', { username: 'streamer' });
    await connected;
    await backend.live({ type: 'gift', user: 101, nick: 'Léa', gift: 'Rose', gift_id: 5655, count: 1, diamonds: 1 });
    // The room's first like count is where the counting starts; 10 likes further, it fires.
    await backend.live({ type: 'like', user: 102, nick: 'Max', count: 5 });
    await backend.live({ type: 'like', user: 102, nick: 'Max', count: 15 });
    await backend.live({ type: 'chat', user: 103, nick: 'Zoé', text: '!Danse maintenant' });
    await backend.live({ type: 'follow', user: 104, nick: 'Noé' });

    const shown = await until(real.page, () => (window.__shown.length >= 4 ? window.__shown : null), undefined, 60000);
    assert.deepEqual(
      shown.map((s) => s.src),
      items.map((i) => `/o/screen/${screen.id}/${i.file}`),
      'in the order of the live',
    );
    // Each waits for the one before (its second) and the pause: timers never fire early. The most
    // two can be apart, from the tick before the first to the second's reading, is never below
    // that for a page that waits, however late either reading came; over the whole run, a wait
    // cut short a little at each media adds up beyond what the readings' lateness hides.
    const apart = (first, last) => shown[last].at - shown[first].after;
    for (let i = 1; i < shown.length; i += 1) {
      assert.ok(
        apart(i - 1, i) >= 1000 + GAP_MS - 10,
        `${apart(i - 1, i)} ms apart at most (${JSON.stringify(shown.slice(i - 1, i + 1))})`,
      );
    }
    const last = shown.length - 1;
    assert.ok(apart(0, last) >= last * (1000 + GAP_MS) - 10, `${apart(0, last)} ms at most for ${last} waits`);
    assert.equal(await preview.page.evaluate(() => window.__shown.length), 0, 'a preview shows only tests');
    const view = await backend.invoke('screens_queue_view', { id: screen.id });
    assert.equal(view.pages, 1, 'the real page is counted, the preview is not');

    // A test goes at once to the preview (and to the real page).
    await backend.invoke('screens_test', { screen: screen.id, item: items[2].id });
    const tested = await until(preview.page, () => window.__shown[0]?.src);
    assert.equal(tested, `/o/screen/${screen.id}/${items[2].file}`);
    assert.deepEqual(real.problems, []);
    assert.deepEqual(preview.problems, []);
  } finally {
    await real.page.close();
    await preview.page.close();
  }
  await backend.invoke('disconnect_tiktok');

  // The same folders after a restart: the media and their settings are kept and served.
  await backend.stop();
  backend = await startBackend({ env: { TROVALEN_UI_BRIDGE_FOLDER: folder } });
  const again = (await backend.invoke('screens_list')).find((s) => s.id === screen.id);
  assert.deepEqual(
    again.items.map((i) => [i.file, i.trigger, i.display.duration_s]),
    items.map((i, n) => [i.file, triggers[n], 1]),
  );
  const { overlay_port: port, overlay_key: key } = backend.info;
  const served = await fetch(`http://127.0.0.1:${port}/k/${key}/o/screen/${screen.id}/${items[0].file}`);
  assert.equal(served.status, 200);
  assert.deepEqual(Buffer.from(await served.arrayBuffer()), PNG);
});
