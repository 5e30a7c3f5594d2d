// A collaborator's game pack from the game sheet against the real back end (the test bridge), its
// services on local fakes: the signed catalogue brings the game with its author, the pack installs
// paced during a live and resumes after the program was killed, updates, refuses a tampered pack,
// uninstalls; the game takes a web-hook action and leaves with the next catalogue.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { startBackend, until, closeLinksPrompt } from './backend.mjs';
import { withHarness } from './kit-page.mjs';
import { tempFolder } from '../temp-folders.mjs';

let h;
withHarness((started) => (h = started));

const XSS = '<img src=x onerror="window.__xss=1">';
const BYTES = 2_000_000;

function catalogue(version, games) {
  return { catalogue: { version, games } };
}
function amis(packVersion, extra = {}) {
  return { game: 'amis', label: 'Jeu des amis', author: XSS, pack: { version: packVersion, bytes: BYTES, ...extra } };
}

async function openSheet(b) {
  const o = await h.open('/index.html', { shell: (page) => b.attach(page) });
  const { page } = o;
  // The links prompt comes seconds after the start: on a loaded machine, before the first click.
  await closeLinksPrompt(page);
  await page.click('.nav-item[data-page="jeux"]');
  await page.waitForSelector('.game-tile[data-game="amis"]', { timeout: 20000 });
  await page.click('.game-tile[data-game="amis"] .game-tile-button');
  await page.waitForSelector('.gs-pack-btn', { timeout: 20000 });
  return o;
}

// The live still runs: an install asks before it goes on, paced.
async function acceptDuringLive(page, title) {
  await page.waitForSelector('.modal-overlay');
  assert.equal(await page.textContent('.modal-header h3'), title);
  await page.click('.modal-footer .btn-primary');
}
const showing = (page, pattern, limit = 30000) =>
  until(
    page,
    (p) => new RegExp(p).test((document.querySelector('.gs-pack-text') || {}).textContent || ''),
    pattern.source,
    limit,
  );

// Every text the pack line shows from now on: a download's progress lasts only as long as the
// download, which a look at the page could miss on a loaded machine.
const recordTexts = (page) =>
  page.evaluate(() => {
    window.__packTexts = [];
    new MutationObserver(() => {
      const text = (document.querySelector('.gs-pack-text') || {}).textContent || '';
      if (text && window.__packTexts.at(-1) !== text) window.__packTexts.push(text);
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
const shown = (page, pattern, limit = 30000) =>
  until(page, (p) => window.__packTexts.some((t) => new RegExp(p).test(t)), pattern.source, limit);

test('a collaborator pack installs paced during a live, resumes after a kill, updates, refuses a tampered pack and uninstalls', async () => {
  const folder = tempFolder('trovalen-packs-');
  const env = { TROVALEN_UI_BRIDGE_FOLDER: folder, TROVALEN_UI_BRIDGE_PACK_RATE: '400000' };
  let b = await startBackend({ env });
  let o;
  try {
    await b.packs(catalogue(1, [amis(1)]));
    o = await openSheet(b);
    let { page } = o;
    assert.equal(await page.textContent('.gs-line'), `par ${XSS} · v1.0 · Webhook local`);
    await showing(page, /^Version 1 disponible\. Le jeu sera installé dans .*amis\.$/);

    // During a live the install asks first, then goes paced.
    await page.fill('.topbar-username input', 'streamer');
    await page.click('.topbar-connect-btn');
    await until(page, () => document.querySelector('.topbar .status-text').textContent === 'En live', undefined, 20000);
    await recordTexts(page);
    await page.click('.gs-pack-btn');
    await acceptDuringLive(page, 'Installer le jeu pendant le live ?');
    await shown(page, /^Téléchargement \(ralenti pendant le live\) : \d/);
    const paced = await b.nextEvent('game_pack_progress', (s) => s.phase === 'downloading' && s.done_bytes > 300_000);
    assert.equal(paced.during_zeza, true);
    await b.kill();
    await o.close();

    // Another run on the same folders: the part file resumes with a Range request.
    b = await startBackend({ env });
    await b.packs(catalogue(1, [amis(1)]));
    o = await openSheet(b);
    page = o.page;
    await showing(page, /^Version 1 disponible\. /);
    // The saved account connects again by itself: the install asks again.
    await until(page, () => document.querySelector('.topbar .status-text').textContent === 'En live', undefined, 20000);
    await page.click('.gs-pack-btn');
    await acceptDuringLive(page, 'Installer le jeu pendant le live ?');
    await until(
      page,
      () =>
        [...document.querySelectorAll('.toast.success .toast-message')].some(
          (n) => n.textContent === 'Jeu des amis installé (version 1) : « Lancer le jeu » est prêt.',
        ),
      undefined,
      30000,
    );
    await showing(page, /^Version 1 installée/);
    const requests = await b.packs({ requests: '/amis/' });
    assert.match(requests[0].range, /^bytes=\d+-$/, 'the first request of this run resumes');
    assert.ok(Number(requests[0].range.slice(6, -1)) > 300_000);

    // A newer pack in the next catalogue: an update.
    const updated = b.nextEvent('collab_games_changed');
    await b.packs(catalogue(2, [amis(2)]));
    await updated;
    await page.click('.gs-pack-btn.btn-secondary');
    await until(
      page,
      () =>
        [...document.querySelectorAll('.gs-pack-btn')].some(
          (n) => n.textContent.trim() === 'Mettre à jour (version 2)',
        ),
      undefined,
      20000,
    );
    await page.click('.gs-pack-btn.btn-primary');
    await acceptDuringLive(page, 'Mettre à jour (version 2) pendant le live ?');
    await until(
      page,
      () =>
        [...document.querySelectorAll('.toast.success .toast-message')].some(
          (n) => n.textContent === 'Jeu des amis mis à jour (version 2).',
        ),
      undefined,
      30000,
    );

    // A tampered pack installs nothing: the installed version stays.
    const tampered = b.nextEvent('collab_games_changed');
    await b.packs(catalogue(3, [amis(3, { tampered: true })]));
    await tampered;
    await page.click('.gs-pack-btn.btn-secondary');
    await until(
      page,
      () =>
        [...document.querySelectorAll('.gs-pack-btn')].some(
          (n) => n.textContent.trim() === 'Mettre à jour (version 3)',
        ),
      undefined,
      20000,
    );
    await page.click('.gs-pack-btn.btn-primary');
    await acceptDuringLive(page, 'Mettre à jour (version 3) pendant le live ?');
    await showing(page, /^Échec : fichier reçu différent de la version en ligne \(sha256\) : refusé$/);
    assert.equal((await b.invoke('game_pack_status', { game: 'amis' })).installed_version, 2);

    // Uninstall.
    await page.click('.gs-pack-btn.btn-danger');
    await page.waitForSelector('.modal-overlay');
    await page.click('.modal-footer .btn-danger');
    await until(
      page,
      () =>
        [...document.querySelectorAll('.toast.success .toast-message')].some(
          (n) => n.textContent === 'Jeu des amis désinstallé, tes classements et réglages sont conservés.',
        ),
      undefined,
      20000,
    );
    await showing(page, /^Version 3 disponible\. Le jeu sera installé dans /);
    assert.equal(await page.evaluate(() => window.__xss), undefined);
    assert.deepEqual(await o.check(), []);
  } finally {
    if (o) await o.close();
    await b.stop();
    rmSync(folder, { recursive: true, force: true });
  }
});

test("a collaborator's game takes a web-hook action and leaves with the next catalogue", async () => {
  const b = await startBackend();
  let o;
  try {
    await b.packs(catalogue(1, [{ game: 'amis', label: 'Jeu des amis', author: XSS }]));
    o = await h.open('/index.html', { shell: (page) => b.attach(page) });
    const { page } = o;
    await page.click('.nav-item[data-page="jeux"]');
    await page.waitForSelector('.game-tile[data-game="amis"]', { timeout: 20000 });
    assert.equal(await page.textContent('.game-tile[data-game="amis"] .game-tile-author'), `par ${XSS}`);
    const outcome = await b.invoke('test_action', { game: 'amis', action: 'saut', count: 1 });
    assert.equal(outcome.ok, true, JSON.stringify(outcome));
    assert.deepEqual(await b.packs({ mod_requests: true }), ['/saut']);

    const emptied = b.nextEvent('collab_games_changed');
    await b.packs(catalogue(2, []));
    await emptied;
    await until(page, () => !document.querySelector('.game-tile[data-game="amis"]'), undefined, 20000);
    await assert.rejects(
      b.invoke('game_pack_status', { game: 'amis' }),
      /Le jeu « amis » ne s'installe pas depuis Trovalen ZEZA\./,
    );
    assert.equal(await page.evaluate(() => window.__xss), undefined);
    assert.deepEqual(await o.check(), []);
  } finally {
    if (o) await o.close();
    await b.stop();
  }
});
