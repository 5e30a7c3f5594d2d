// The Dock page against the real back end (the test bridge): a profile made, edited in its
// preview, applied (two quick clicks make one profile) and followed at once by an open dock page;
// the floating dock's profile chosen; deleting the applied profile refused; one profile exported,
// imported here and in another data folder; and a damaged profiles file with a good backup that
// loses nothing across two restarts; the floating tab's settings and shortcut stored by the real
// window commands, its card worded by what the back end says Linux can do with captures.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { freePort, startBackend, until, watchProblems } from './backend.mjs';
import { launchBrowser } from './tabs.mjs';
import { withHarness } from './kit-page.mjs';
import { reach } from './reach.mjs';
import { tempFolder } from '../temp-folders.mjs';
import { createServer } from 'node:net';
import { LOAD_WAIT_MS, MAX_LOADS } from '../../pages/dock/dock-frame.js';

let h;
withHarness((started) => (h = started));

const HOSTILE = '<img src=x onerror="window.__xss=1">';
const toastIs = (text) => [...document.querySelectorAll('.toast .toast-message')].some((m) => m.textContent === text);
const footerIs = (text) => document.querySelector('.dock-footer .dock-status')?.textContent === text;

// The interface at one of its own origins, as the overlay server's framed pages (the preview,
// the thumbnails) expect their parent to be: the harness's files under that name.
const INTERFACE = 'http://trovalen.localhost';

// `prepare(page)` runs before the interface is loaded.
async function openDockPage(b, viewport = { width: 1500, height: 950 }, prepare = async () => {}) {
  const browser = await launchBrowser();
  const context = await browser.newContext({ viewport, locale: 'fr-FR' });
  const page = await context.newPage();
  await prepare(page);
  // The bridge never reaches the platform: gift pictures are answered 404, and the pages fall
  // back to their icon; those answers, and only those, are not faults.
  const problems = watchProblems(page, { skip: /\/o\/gift\/\d+$/ });
  await b.attach(page);
  await page.route(`${INTERFACE}/**`, async (route) => {
    const url = new URL(route.request().url());
    await route.fulfill({ response: await route.fetch({ url: h.base + url.pathname + url.search }) });
  });
  await page.goto(`${INTERFACE}/index.html`);
  const status = await b.invoke('overlay_check_links');
  await page.evaluate(
    (key) => {
      localStorage.setItem('trovalen.blockedLinks.warned', key);
      localStorage.setItem('trovalen.releaseNotice', 'overlays-websocket-2026-11-11');
    },
    status.link_repair ? 'blocked-repairable' : 'blocked',
  );
  await page.reload();
  await page.click('.nav-item[data-page="dock"]');
  await until(
    page,
    () =>
      document.querySelector('.dock-preview') !== null &&
      document.querySelector('.dock-section-head .dock-profile-name') !== null,
  );
  return { page, check: async () => problems, close: () => browser.close() };
}

// The preview frame's dock, as the page sent it, once the frame holds the dock's page.
async function previewDrawn(page, want) {
  const frame = await reach(page, (url) => url.includes('/o/dock?apercu=1') && !url.includes('mini=1'));
  await until(
    frame,
    (w) => {
      const dock = document.getElementById('dock');
      return dock !== null && `${dock.dataset.design} ${dock.style.getPropertyValue('--accent')}` === w;
    },
    want,
  ).catch(async () =>
    assert.equal(
      await frame.evaluate(
        () =>
          `${document.getElementById('dock').dataset.design} ${document.getElementById('dock').style.getPropertyValue('--accent')}`,
      ),
      want,
    ),
  );
}

test('the Dock page makes, applies, moves and protects dock profiles', async () => {
  const folder = tempFolder('trovalen-dock-');
  const other = tempFolder('trovalen-dock-other-');
  const env = { TROVALEN_UI_BRIDGE_FOLDER: folder, TROVALEN_UI_BRIDGE_OVERLAY_PORT: String(await freePort()) };
  let b = await startBackend({ env });
  let o;
  let dock;
  try {
    o = await openDockPage(b);
    const { page } = o;
    assert.equal(await page.textContent('.dock-section-head .dock-profile-name'), 'Mon Dock principal');
    assert.equal(await page.evaluate(footerIs, ' Nouveau profil, pas encore enregistré'), true);
    const link = await page.inputValue('.dock-side input[aria-label="Lien du dock OBS"]');
    assert.match(link, /^http:\/\/127\.0\.0\.1:\d+\/k\/[0-9a-f]{40}\/o\/dock$/);
    assert.equal(await page.evaluate(() => document.querySelectorAll('.dock-design-card iframe.dock-thumb').length), 5);

    // An OBS dock open before anything is applied keeps its own look.
    dock = await page.context().newPage();
    await dock.goto(link);
    await until(dock, () => Number(document.body.dataset.epoch) > 0);
    assert.equal(await dock.evaluate(() => document.body.dataset.profile || ''), '');
    // The interface stays the window in front (OBS shows the dock elsewhere): a tab behind another
    // gets one animation frame a second, and every click waits for two of them.
    await page.bringToFront();

    // A new profile named with markup, another design and theme: the preview follows.
    await page.click('.dock-sections [data-section="profils"]');
    await page.click('[data-action="create"]');
    await page.fill('.modal input.form-control', HOSTILE);
    await page.click('.modal-footer .btn-primary');
    await until(page, () => document.querySelector('.dock-sections .dock-tab.active')?.dataset.section === 'designs');
    await page.click('[data-design="focus"]');
    await page.click('.dock-sections [data-section="apparence"]');
    await page.click('[data-theme="bleu"]');
    await previewDrawn(page, 'focus #4f9dff');
    // Neither gifts nor chat: the gifts stay on.
    await page.click('.dock-sections [data-section="disposition"]');
    await page.uncheck('input[data-path="layout.gifts"]');
    await page.uncheck('input[data-path="layout.chat"]');
    assert.equal(await page.isChecked('input[data-path="layout.gifts"]'), true);
    await page.check('input[data-path="layout.chat"]');

    // Two quick clicks on "Appliquer": one profile, applied.
    await page.evaluate(() => {
      window.__layoutShifts?.acting();
      const apply = document.querySelector('[data-action="apply"]');
      apply.click();
      apply.click();
    });
    // The name is kept as typed, markup included, and shown as text.
    const applied = HOSTILE;
    await until(page, toastIs, `« ${applied} » est appliqué : tes docks OBS changent tout de suite.`);
    let file = await b.invoke('dock_profiles_get');
    assert.equal(file.profiles.length, 1);
    const id = file.profiles[0].id;
    assert.equal(file.obs, id);
    assert.equal(file.profiles[0].name, applied);
    assert.equal(await page.evaluate(footerIs, ' Enregistré et appliqué au dock OBS'), true);
    assert.equal(await page.isDisabled('[data-action="apply"]'), true);
    assert.equal(await page.textContent('.dock-section-head .badge'), 'Appliqué au dock OBS');
    // The open OBS dock follows at once.
    await until(
      dock,
      (want) =>
        `${document.body.dataset.profile} ${document.getElementById('dock').dataset.design} ${document.getElementById('dock').style.getPropertyValue('--accent')}` ===
        want,
      `${id} focus #4f9dff`,
      10000,
    );

    // A change, then back to the saved version.
    await page.click('.dock-sections [data-section="apparence"]');
    await page.click('[data-theme="rouge"]');
    assert.equal(await page.evaluate(footerIs, ' Modifications non enregistrées'), true);
    await page.click('.dock-footer button:has-text("Annuler les changements")');
    assert.equal(await page.evaluate(footerIs, ' Enregistré et appliqué au dock OBS'), true);
    await previewDrawn(page, 'focus #4f9dff');

    // The applied profile cannot be deleted.
    await page.click('.dock-sections [data-section="profils"]');
    await page.click('[data-action="delete"]');
    await until(page, toastIs, 'Ce profil est appliqué au dock OBS : applique un autre profil avant de le supprimer.');
    assert.equal((await b.invoke('dock_profiles_get')).profiles.length, 1);
    // The name stayed text everywhere.
    assert.equal(await page.textContent('.dock-profile-list .dock-profile-name'), applied);

    // Exported, then imported as a new profile and saved beside it.
    const exported = join(folder, 'export.json');
    b.answerDialog(exported);
    await page.click('[data-action="export"]');
    await until(page, toastIs, 'Profil exporté.');
    assert.equal(b.dialogs.at(-1).options.defaultPath, '_img src=x onerror=_window.__xss=1__.json');
    assert.deepEqual(
      Object.entries(JSON.parse(readFileSync(exported, 'utf8'))).map(([k, v]) => (k === 'profile' ? v.name : v)),
      ['trovalen-dock-profile', 1, applied],
    );
    b.answerDialog(exported);
    await page.click('[data-action="import"]');
    await until(page, toastIs, `« ${applied} » importé : vérifie l'aperçu, puis « Enregistrer le profil ».`);
    assert.equal(await page.evaluate(footerIs, ' Nouveau profil, pas encore enregistré'), true);
    await page.click('[data-action="save"]');
    await until(page, toastIs, `Profil « ${applied} » enregistré.`);
    file = await b.invoke('dock_profiles_get');
    assert.equal(file.profiles.length, 2);
    const copy = file.profiles.find((p) => p.id !== id).id;
    assert.equal(file.obs, id);

    // The floating dock shows the copy; the OBS dock keeps its own.
    await page.click('.dock-parts [data-part="flottant"]');
    // The tab is drawn again as its reads are answered (the window's status among them): the select
    // is used once they all are.
    await b.answered();
    await until(
      page,
      (id) => {
        const select = document.querySelector('select[data-action="float"]');
        return (
          !!select &&
          !select.matches(':disabled, [aria-disabled="true"]') &&
          [...select.options].some((o) => o.value === id)
        );
      },
      copy,
    );
    assert.equal(
      await page.textContent('.dock-float-hint'),
      `Le Dock flottant suit le profil du dock OBS (« ${applied} »).`,
    );
    await page.selectOption('select[data-action="float"]', copy);
    await until(page, toastIs, 'Profil du Dock flottant changé.');
    assert.equal((await b.invoke('dock_profiles_get')).float, copy);
    await until(
      page,
      () =>
        document.querySelector('.dock-float-hint')?.textContent ===
        'Le Dock flottant suit ce profil ; tes docks OBS gardent le leur.',
    );
    await page.selectOption('select[data-action="float"]', '');
    await until(page, () =>
      document
        .querySelector('.dock-float-hint')
        ?.textContent?.startsWith('Le Dock flottant suit le profil du dock OBS'),
    );
    assert.equal((await b.invoke('dock_profiles_get')).float, null);

    // The copy (not applied) is deleted after the confirmation.
    await page.click('.dock-parts [data-part="obs"]');
    await page.click('.dock-sections [data-section="profils"]');
    await page.click(`.dock-profile-list [data-id="${copy}"] button`);
    await page.click('[data-action="delete"]');
    await page.click('.modal-footer .btn-danger');
    await until(page, () => document.querySelectorAll('.dock-profile-list li').length === 1);
    assert.equal((await b.invoke('dock_profiles_get')).profiles.length, 1);
    assert.equal(await page.evaluate(() => window.__xss), undefined);
    assert.deepEqual(await o.check(), []);
    await o.close();
    o = null;
    await dock.close();
    dock = null;

    // Another computer reads the exported profile.
    const elsewhere = await startBackend({ env: { TROVALEN_UI_BRIDGE_FOLDER: other } });
    try {
      const read = await elsewhere.invoke('dock_profile_read_file', { path: exported });
      assert.deepEqual([read.id, read.name, read.design, read.look.accent], ['', applied, 'focus', '#4f9dff']);
    } finally {
      await elsewhere.stop();
    }

    // A damaged profiles file with a good backup: nothing lost, across two restarts.
    const data = b.info.data_dir;
    const path = join(data, 'dock-profiles.json');
    await b.invoke('dock_profile_save', { profile: { name: 'Deuxième', design: 'studio' } });
    await b.stop();
    assert.ok(existsSync(`${path}.bak`));
    writeFileSync(path, '{"version": 1, "profiles": [');
    for (let start = 0; start < 2; start++) {
      // A port of its own at each start: the one the last start let go may be taken by then.
      b = await startBackend({ env: { ...env, TROVALEN_UI_BRIDGE_OVERLAY_PORT: String(await freePort()) } });
      file = await b.invoke('dock_profiles_get');
      assert.equal(file.obs, id, `start ${start + 1}`);
      assert.ok(
        file.profiles.some((p) => p.id === id && p.name === applied),
        `start ${start + 1}: ${JSON.stringify(file.profiles.map((p) => p.name))}`,
      );
      if (start === 0) await b.stop();
    }
    o = await openDockPage(b);
    await until(
      o.page,
      (name) => document.querySelector('.dock-section-head .dock-profile-name')?.textContent === name,
      applied,
    );
    assert.deepEqual(await o.check(), []);
  } finally {
    if (dock) await dock.close();
    if (o) await o.close();
    await b.stop();
    rmSync(folder, { recursive: true, force: true });
    rmSync(other, { recursive: true, force: true });
  }
});

test('the floating tab stores the zoom, opacity and shortcut and says Linux cannot hide the window', async () => {
  const folder = tempFolder('trovalen-dock-float-');
  const b = await startBackend({
    env: { TROVALEN_UI_BRIDGE_FOLDER: folder, TROVALEN_UI_BRIDGE_OVERLAY_PORT: String(await freePort()) },
  });
  let o;
  try {
    o = await openDockPage(b);
    const { page } = o;
    await page.click('.dock-parts [data-part="flottant"]');
    await until(page, () => document.querySelector('.dock-window-status')?.textContent === 'Fermé');
    await until(
      page,
      () =>
        document.querySelector('.page-header .subtitle').textContent ===
        'Le même dock dans une fenêtre au-dessus du jeu. Linux ne permet pas de la cacher aux captures.',
    );
    assert.equal(
      await page.textContent('.dock-window-capture'),
      "Linux ne permet pas de cacher une fenêtre aux captures : si OBS capture tout l'écran, ce dock apparaît sur le live.",
    );
    assert.equal((await page.textContent('.dock-page')).includes('invisible'), false);
    assert.equal(await page.isDisabled('input[data-setting="hide_from_capture"]'), true);

    await page.evaluate(() => {
      window.__layoutShifts?.acting?.();
      const move = (key, v) => {
        const input = document.querySelector(`input[data-setting="${key}"]`);
        input.value = String(v);
        input.dispatchEvent(new Event('input', { bubbles: true }));
      };
      move('zoom', 125);
      move('opacity', 65);
    });
    await until(page, () => document.querySelector('input[data-setting="opacity"]').value === '65');
    // The preferences file as the window's commands wrote it (none before the first change).
    const file = join(b.info.data_dir, 'dock-float.json');
    const stored = () => (existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')) : {});
    for (let i = 0; i < 100 && stored().opacity !== 65; i++) await new Promise((r) => setTimeout(r, 50));
    assert.deepEqual([stored().zoom, stored().opacity], [125, 65]);

    // The settings' answers and the profiles file may still be coming: the tab drawn again keeps
    // the field in use.
    await page.click('input[data-setting="shortcut"]');
    await page.keyboard.press('Control+Alt+F7');
    await until(page, toastIs, 'Raccourci : Ctrl+Alt+F7');
    assert.equal(stored().shortcut, 'Ctrl+Alt+F7');
    assert.equal((await b.invoke('dock_float_status')).shortcut, 'Ctrl+Alt+F7');
    await page.click('[data-action="shortcut-default"]');
    await until(page, toastIs, 'Raccourci : Ctrl+Shift+D');
    assert.equal(stored().shortcut, 'Ctrl+Shift+D');
    assert.equal(await page.inputValue('input[data-setting="shortcut"]'), 'Ctrl+Shift+D');
    assert.deepEqual(await o.check(), []);
  } finally {
    if (o) await o.close();
    await b.stop();
    rmSync(folder, { recursive: true, force: true });
  }
});

// The Dock page's preview and thumbnails each show the demonstration's gifts, and each visit of
// the page makes them again: every visit asked the gifts' pictures (the rose, the finger heart,
// the lion) again, although the bridge answers 404 to each as an offline program does. A picture
// one frame of the window found missing is not asked by the frames made after it.
test('missing gift pictures fault: a visit of the Dock page after another does not ask them again', async () => {
  // The status's addresses, which the preview frames follow, carry the configured port.
  const b = await startBackend({ env: { TROVALEN_UI_BRIDGE_OVERLAY_PORT: String(await freePort()) } });
  let o;
  try {
    o = await openDockPage(b);
    const { page } = o;
    // Each frame of the Dock page, read by itself: its gift rows, the gift pictures it still holds
    // (one that fails leaves its row) and those it asked (its own resource timings, in step with
    // what it drew).
    const frames = async () => {
      const read = [];
      for (const frame of page.frames()) {
        if (!frame.url().includes('/o/dock?apercu=1')) continue;
        const seen = await frame
          .evaluate(() => {
            const gift = (name) => /^\/o\/gift\/\d+$/.test(new URL(name, location.href).pathname);
            return {
              drawn: Number(document.body.dataset.epoch) > 0 && document.querySelector('.dock-row.t-gift') !== null,
              held: [...document.querySelectorAll('img')].filter((img) => gift(img.getAttribute('src') || '')).length,
              asked: performance.getEntriesByType('resource').filter((e) => gift(e.name)).length,
            };
          })
          .catch(() => null); // a frame going away meanwhile
        if (seen) read.push({ preview: !frame.url().includes('mini=1'), ...seen });
      }
      return read;
    };
    // Until the preview has drawn the gifts and every frame that drew them holds no picture still
    // on its way.
    const settled = async () => {
      const end = Date.now() + 30000;
      for (;;) {
        const read = await frames();
        const drawn = read.filter((f) => f.drawn);
        if (drawn.some((f) => f.preview) && drawn.every((f) => f.held === 0)) return drawn;
        if (Date.now() > end) assert.fail(`the Dock page's frames did not settle: ${JSON.stringify(read)}`);
        await new Promise((r) => setTimeout(r, 50));
      }
    };
    const first = await settled();
    assert.ok(
      first.some((f) => f.asked > 0),
      JSON.stringify(first),
    );
    for (const visit of [2, 3]) {
      await page.click('.nav-item[data-page="accueil"]');
      await until(page, () => document.querySelector('.dock-preview') === null);
      await page.click('.nav-item[data-page="dock"]');
      await until(page, () => document.querySelector('.dock-preview') !== null);
      const again = await settled();
      assert.deepEqual(
        again.map((f) => f.asked),
        again.map(() => 0),
        `visit ${visit}: ${JSON.stringify(again)}`,
      );
    }
    assert.deepEqual(await o.check(), []);
  } finally {
    if (o) await o.close();
    await b.stop();
  }
});

// Mended: the Dock page made its preview frame once per address, so a first load that did not
// reach the dock's page (the server not answering yet: the connection refused) left the preview
// blank until the address changed, and the profile sent to the error page was refused. Now a load
// that ends without the page's word is made again: after two refused loads the third shows the
// edited profile, and no load comes after it; a preview whose every load is refused is given up
// after its bounded loads, with a line in its place.
test('preview fault: a preview whose first loads failed is loaded again, a bounded number of times', async () => {
  const b = await startBackend({ env: { TROVALEN_UI_BRIDGE_OVERLAY_PORT: String(await freePort()) } });
  const isPreview = (url) =>
    url.pathname.endsWith('/o/dock') && url.searchParams.get('apercu') === '1' && !url.searchParams.has('mini');
  // The dock page's loads of the preview that one window asked, the first `refused` refused.
  const refusing = (refused, asked) => (page) =>
    page.route(isPreview, (route) => (++asked.count <= refused ? route.abort('connectionrefused') : route.continue()));
  const recovered = { count: 0 };
  const refused = { count: 0 };
  let first;
  let second;
  try {
    first = await openDockPage(b, undefined, refusing(2, recovered));
    await first.page.click('[data-design="focus"]');
    await first.page.click('.dock-sections [data-section="apparence"]');
    await first.page.click('[data-theme="bleu"]');
    await previewDrawn(first.page, 'focus #4f9dff');
    assert.equal(recovered.count, 3);

    second = await openDockPage(b, undefined, refusing(Infinity, refused));
    await until(
      second.page,
      () =>
        document.querySelector('.dock-preview-box')?.textContent ===
        " Aperçu indisponible : la page du dock ne s'est pas chargée.",
      undefined,
      60000,
    );
    assert.equal(refused.count, MAX_LOADS);
    // Meanwhile (the waits of those loads) the recovered preview was not loaded again.
    assert.equal(recovered.count, 3);
    await previewDrawn(first.page, 'focus #4f9dff');
    assert.deepEqual(await first.check(), []);
    assert.deepEqual(await second.check(), []);
  } finally {
    if (first) await first.close();
    if (second) await second.close();
    await b.stop();
  }
});

// Mended: a preview whose first request the server took and never answered stayed blank (the
// loads were counted from their end, which never came). Now each load has its time to end: the
// first preview request goes to a server on 127.0.0.1 that takes connections and never answers, and
// once that time is up the preview is loaded again, from the overlay server, and shows the profile.
test('preview fault: a preview whose first request is taken and never answered is loaded again in its time', async () => {
  const b = await startBackend({ env: { TROVALEN_UI_BRIDGE_OVERLAY_PORT: String(await freePort()) } });
  const sockets = new Set();
  let accepted = 0;
  const silent = createServer((socket) => {
    accepted += 1;
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
    socket.on('error', () => {});
  });
  await new Promise((resolve) => silent.listen(0, '127.0.0.1', resolve));
  const isPreview = (url) =>
    url.pathname.endsWith('/o/dock') && url.searchParams.get('apercu') === '1' && !url.searchParams.has('mini');
  const asked = [];
  let o;
  try {
    o = await openDockPage(b, undefined, (page) =>
      page.route(isPreview, (route) => {
        const url = new URL(route.request().url());
        asked.push(Date.now());
        if (asked.length > 1) return route.continue();
        url.host = `127.0.0.1:${silent.address().port}`;
        return route.continue({ url: url.href });
      }),
    );
    await o.page.click('[data-design="focus"]');
    await o.page.click('.dock-sections [data-section="apparence"]');
    await o.page.click('[data-theme="bleu"]');
    await previewDrawn(o.page, 'focus #4f9dff');
    assert.equal(asked.length, 2, 'one load again');
    assert.ok(asked[1] - asked[0] >= LOAD_WAIT_MS - 500, `loaded again after its time: ${asked[1] - asked[0]} ms`);
    assert.ok(accepted > 0, 'the first request was taken by the silent server');
    assert.deepEqual(await o.check(), []);
  } finally {
    if (o) await o.close();
    for (const socket of sockets) socket.destroy();
    silent.close();
    await b.stop();
  }
});

// What moves in a document: each endless animation, and whether anything still runs.
const motion = () => {
  const all = document.getAnimations();
  return {
    endless: all
      .filter((a) => a.effect && a.effect.getComputedTiming().endTime === Infinity)
      .map((a) => `${a.animationName || a.transitionProperty || 'animation'} on ${a.effect.target?.className}`),
    running: all.some((a) => a.playState === 'running'),
  };
};

// The Dock page's six frames (its preview and the designs' thumbnails) follow the demonstration,
// but their stream also wakes for the live's own changes: each connection attempt of a live that
// cannot be reached sent every frame a frame that changed nothing in it, and every frame drew its
// clock and header again, each time having the application's window drawn again (about two
// processor-seconds an attempt, without a GPU). While the live waits to connect, the page and its
// frames are still: the frames hear of each attempt and draw nothing.
test('the Dock page and its previews are still while the live cannot be reached: an attempt to connect draws nothing in them', async () => {
  const b = await startBackend({
    env: { TROVALEN_UI_BRIDGE_UNREACHABLE_LIVE: '1', TROVALEN_UI_BRIDGE_OVERLAY_PORT: String(await freePort()) },
  });
  let o;
  try {
    o = await openDockPage(b, { width: 1920, height: 1080 });
    const { page } = o;
    const docks = () => page.frames().filter((f) => f.url().includes('/o/dock?apercu=1') && !f.isDetached());
    // The page makes its previews again as its answers arrive (its overlay link, its profiles): the
    // frames watched are the six of its last drawing, which no answer replaces any more.
    let watched = null;
    for (let round = 1; !watched; round++) {
      assert.ok(round <= 10, 'the previews were made again ten times');
      await until(page, () => document.querySelectorAll('iframe.dock-thumb, iframe.dock-preview').length === 6);
      const deadline = Date.now() + 30000;
      while (docks().length < 6 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
      const frames = docks();
      assert.equal(
        frames.length,
        6,
        page
          .frames()
          .map((f) => f.url())
          .join(', '),
      );
      try {
        // Each frame drawn whole and still before it is watched: its first frame in, its rows
        // built, every picture shown or, refused (the bridge has no gift pictures), dropped, and
        // no animation running.
        for (const frame of frames) {
          await reach(frame, '/o/dock?apercu=1');
          await until(
            frame,
            () =>
              Number(document.body.dataset.epoch) > 0 &&
              document.querySelector('.dock-time').textContent !== '' &&
              !document.querySelector('[data-building]') &&
              [...document.images].every((i) => i.complete && i.naturalWidth > 0) &&
              document.getAnimations().every((a) => a.playState !== 'running'),
          );
          // Every change of the frame's document from now on, but the stream's frames themselves
          // (each writes its epoch on the body): those are counted.
          await frame.evaluate(() => {
            window.__heard = 0;
            window.__drawn = [];
            window.__watchedAt = Date.now();
            new MutationObserver((records) => {
              for (const r of records) {
                if (r.type === 'attributes' && r.target === document.body && r.attributeName === 'data-epoch') {
                  window.__heard++;
                  continue;
                }
                const node = r.target.nodeType === 1 ? r.target : r.target.parentNode;
                window.__drawn.push(`${r.type} ${r.attributeName || ''} on ${node && node.className}`);
              }
            }).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
          });
        }
      } catch (e) {
        if (frames.some((f) => f.isDetached())) continue;
        throw e;
      }
      if (frames.every((f) => !f.isDetached())) watched = frames;
    }
    // A clock drawn again from now on reads another second.
    for (const frame of watched) await until(frame, () => Date.now() >= window.__watchedAt + 1100);
    // The window's own document (the page and the frame around it): a change of the live's state
    // writes what it changes, and builds again nothing that comes out as it was, but the pill's
    // dot (a fresh dot is how a state's one pulse is shown).
    await page.evaluate(() => {
      window.__rebuilt = [];
      const was = new WeakMap([...document.querySelectorAll('*')].map((e) => [e, e.innerHTML]));
      const name = (n) =>
        `${n.nodeName.toLowerCase()}${typeof n.className === 'string' && n.className ? '.' + n.className.trim().split(/\s+/).join('.') : ''}`;
      new MutationObserver((records) => {
        const targets = new Set();
        for (const r of records) {
          const nodes = [...r.addedNodes, ...r.removedNodes].filter((n) => n.nodeType === 1);
          if (
            nodes.length &&
            !nodes.every((n) => n.classList.contains('dot') && r.target.classList.contains('status-pill'))
          )
            targets.add(r.target);
        }
        for (const t of targets) {
          if (was.get(t) === t.innerHTML) window.__rebuilt.push(`${name(t)}: ${t.innerHTML}`);
          was.set(t, t.innerHTML);
        }
      }).observe(document, { subtree: true, childList: true });
    });

    // Attempts that fail (the platform unreachable), then the live stopped and tried once more:
    // each changes the live's state, and each change is a frame in every dock frame.
    const failed = () => b.nextEvent('zeza_status', (s) => s.state === 'reconnecting');
    let attempt = failed();
    await b.invoke('connect_tiktok', { username: 'streamer' });
    await attempt;
    await until(page, () => document.querySelector('.topbar .status-pill').classList.contains('reconnecting'));
    for (const frame of watched) await until(frame, () => window.__heard >= 1);
    const stopped = b.nextEvent('zeza_status', (s) => s.state === 'idle');
    await b.invoke('disconnect_tiktok');
    await stopped;
    for (const frame of watched) await until(frame, () => window.__heard >= 2);
    attempt = failed();
    await b.invoke('connect_tiktok', { username: 'streamer' });
    await attempt;
    for (const frame of watched) await until(frame, () => window.__heard >= 3);

    assert.deepEqual(await page.evaluate(() => window.__rebuilt), []);
    for (const frame of watched) {
      const seen = await frame.evaluate(() => ({ drawn: window.__drawn, animations: document.getAnimations().length }));
      assert.deepEqual(seen, { drawn: [], animations: 0 }, frame.url());
    }
    // The window itself: the status dot moved once at each change, nothing moves for ever, and
    // then nothing runs.
    assert.deepEqual((await page.evaluate(motion)).endless, []);
    await until(page, () => !document.getAnimations().some((a) => a.playState === 'running'));
    assert.deepEqual(await page.evaluate(motion), { endless: [], running: false });
    await b.invoke('disconnect_tiktok');
    assert.deepEqual(await o.check(), []);
  } finally {
    if (o) await o.close();
    await b.stop();
  }
});
