// The games page's mod controls against the real back end (the test bridge), the mods server on a
// local fake over TLS, the installer scripted, the game server a stand-in behind a local fake
// RCON server: a signed mod installs with its progress and keeps its version across a restart,
// a tampered or older package is refused, the mod updates and uninstalls; where the system's
// installer runner is used, Linux refuses the install; the server starts, takes a mod setting and
// an action over RCON, stops, and is stopped at exit; the folder card chooses and forgets the
// folder of one of the maker's own games.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { startBackend, until, closeLinksPrompt } from './backend.mjs';
import { withHarness } from './kit-page.mjs';
import { tempFolder } from '../temp-folders.mjs';

let h;
withHarness((started) => (h = started));

async function openSheet(b, game) {
  const o = await h.open('/index.html', { shell: (page) => b.attach(page) });
  const { page } = o;
  // The links prompt comes seconds after the start: on a loaded machine, before the first click.
  await closeLinksPrompt(page);
  await page.click('.nav-item[data-page="jeux"]');
  await page.waitForSelector(`.game-tile[data-game="${game}"]`, { timeout: 20000 });
  await page.click(`.game-tile[data-game="${game}"] .game-tile-button`);
  await page.waitForSelector(`.game-sheet[data-game="${game}"]`, { timeout: 20000 });
  return o;
}

// Waits for a toast of `kind` whose text is `text` among those the page showed since the toast
// the previous wait took (a toast goes by itself after seconds, which a loaded machine can spend
// before the test looks), then closes every toast still shown.
async function toastSaid(page, kind, text, limit = 30000) {
  await until(
    page,
    ([k, t]) => {
      const seen = window.__toastsSeen;
      const from = window.__toastsTaken || 0;
      const at = seen.findIndex((s, i) => i >= from && s.kind === k && s.text === t);
      if (at < 0) return false;
      window.__toastsTaken = at + 1;
      return true;
    },
    [kind, text],
    limit,
  ).catch(async (e) => {
    throw new Error(`${e.message}\ntoasts shown: ${JSON.stringify(await page.evaluate(() => window.__toastsSeen))}`);
  });
  await page.evaluate(() => document.querySelectorAll('.toast').forEach((n) => n.remove()));
}

const buttonText = (page, selector) =>
  page.evaluate((s) => (document.querySelector(s) || {}).textContent?.trim() ?? null, selector);

// The text of the state card's detail `name` (or null).
const detail = (page, name) =>
  page.evaluate((n) => {
    const dt = [...document.querySelectorAll('.gs-details dt')].find((d) => d.textContent === n);
    return dt ? dt.nextElementSibling.textContent : null;
  }, name);

async function waitButton(page, selector, text) {
  await until(
    page,
    ([s, t]) => {
      const b = document.querySelector(s);
      return b && b.textContent.trim() === t && !b.matches(':disabled, [aria-disabled="true"]');
    },
    [selector, text],
    20000,
  );
}

// Waits until the fake RCON server received a command that `test` accepts.
async function rconReceived(b, test, limit = 20000) {
  const end = Date.now() + limit;
  for (;;) {
    const seen = await b.mods('rcon');
    if (seen.some(test)) return seen;
    if (Date.now() > end) throw new Error(`the RCON server received only: ${seen.join(' | ')}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

async function confirmModal(page) {
  await page.waitForSelector('.modal-overlay');
  await page.click('.modal-footer .btn-primary, .modal-footer .btn-danger');
}

test('a signed mod installs with its progress, keeps its version across a restart, refuses a tampered and an older package, updates and uninstalls', async () => {
  const folder = tempFolder('trovalen-mods-');
  const env = { TROVALEN_UI_BRIDGE_FOLDER: folder };
  let b = await startBackend({ env });
  let o;
  try {
    o = await openSheet(b, 'mod-test');
    let { page } = o;
    await waitButton(page, '.gs-install .mod-install', 'Installer le mod');
    // Every text the install button shows while it runs.
    await page.evaluate(() => {
      window.__installTexts = [];
      new MutationObserver(() => {
        const n = document.querySelector('.gs-install .mod-install');
        const text = n && n.textContent.trim();
        if (text && window.__installTexts.at(-1) !== text) window.__installTexts.push(text);
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    await page.click('.gs-install .mod-install');
    await toastSaid(page, 'success', 'Jeu moddé : mod installé (version 1.2.0).');
    const phases = b.events
      .filter((e) => e.name === 'mod_install_progress' && e.payload.game === 'mod-test')
      .map((e) => e.payload.phase);
    assert.deepEqual([...new Set(phases)], ['download', 'install', 'check', 'done']);
    const percents = b.events
      .filter((e) => e.name === 'mod_install_progress' && e.payload.phase === 'download')
      .map((e) => e.payload.percent);
    assert.equal(percents[0], 0);
    assert.equal(percents.at(-1), 100);
    assert.deepEqual(
      percents,
      [...percents].sort((x, y) => x - y),
    );
    const shown = await page.evaluate(() => window.__installTexts);
    assert.ok(
      shown.some((t) => /^Téléchargement… \d+ %$/.test(t)),
      shown.join(' | '),
    );
    assert.ok(shown.includes('Vérification…'), shown.join(' | '));
    await waitButton(page, '.gs-install .mod-install', 'Désinstaller le mod');
    await until(page, () => document.querySelector('.gs-details') !== null, undefined, 20000);
    assert.equal(await detail(page, 'Version du mod'), '1.2.0 (à jour)');
    await o.close();
    o = null;
    await b.stop();

    // Another run on the same folders: the version read back; a newer one is published, but
    // tampered after its signing.
    b = await startBackend({ env });
    await b.mods({ publish: { version: '1.3.0', tampered: true } });
    o = await openSheet(b, 'mod-test');
    page = o.page;
    await waitButton(page, '.gs-install .mod-update', 'Mettre à jour (version 1.3.0)');
    assert.equal(await detail(page, 'Version du mod'), '1.2.0 installée · 1.3.0 disponible');
    const refusals = [
      [
        { version: '1.3.0', tampered: true },
        'Signature du paquet invalide : il ne vient pas de PEMBLOR, installation refusée.',
      ],
      // Signed, but for an older version than the one installed (the list still says 1.3.0).
      [
        { version: '1.1.0', latest: '1.3.0' },
        'Paquet plus ancien que le mod installé (version 1.1.0 < 1.2.0) : installation refusée.',
      ],
    ];
    for (const [publish, refusal] of refusals) {
      await b.mods({ publish });
      await waitButton(page, '.gs-install .mod-update', 'Mettre à jour (version 1.3.0)');
      await page.click('.gs-install .mod-update');
      await toastSaid(page, 'error', refusal);
      assert.deepEqual(await b.mods('installer'), [], `${refusal}: nothing ran`);
    }
    assert.equal(await detail(page, 'Version du mod'), '1.2.0 installée · 1.3.0 disponible');

    await b.mods({ publish: { version: '1.3.0' } });
    await waitButton(page, '.gs-install .mod-update', 'Mettre à jour (version 1.3.0)');
    await page.click('.gs-install .mod-update');
    await toastSaid(page, 'success', 'Jeu moddé : mod installé (version 1.3.0).');
    await until(
      page,
      () => [...document.querySelectorAll('.gs-details dd')].some((n) => n.textContent === '1.3.0 (à jour)'),
      undefined,
      20000,
    );
    const saved = JSON.parse(readFileSync(join(b.info.data_dir, 'settings.json'), 'utf8'));
    assert.equal(saved.mod_versions['mod-test'], '1.3.0');

    await waitButton(page, '.gs-install .mod-install', 'Désinstaller le mod');
    await page.click('.gs-install .mod-install');
    await confirmModal(page);
    await toastSaid(page, 'success', 'Jeu moddé : mod désinstallé.');
    await waitButton(page, '.gs-install .mod-install', 'Installer le mod');
    assert.deepEqual(await b.mods('installer'), ['setup.exe', 'unins000.exe']);
    assert.deepEqual(await o.check(), []);
  } finally {
    if (o) await o.close();
    await b.stop();
    rmSync(folder, { recursive: true, force: true });
  }
});

test("with the system's installer runner Linux refuses the install before anything is downloaded", async () => {
  const b = await startBackend({ env: { TROVALEN_UI_BRIDGE_MODS_SYSTEM_INSTALLER: '1' } });
  let o;
  try {
    o = await openSheet(b, 'mod-test');
    const { page } = o;
    await waitButton(page, '.gs-install .mod-install', 'Installer le mod');
    await page.click('.gs-install .mod-install');
    await toastSaid(page, 'error', 'Les installateurs de mods ne fonctionnent pas sous Linux.');
    await waitButton(page, '.gs-install .mod-install', 'Installer le mod');
    assert.deepEqual(
      b.events.filter((e) => e.name === 'mod_install_progress').map((e) => e.payload.phase),
      [],
      'no phase began',
    );
    assert.deepEqual(await o.check(), []);
  } finally {
    if (o) await o.close();
    await b.stop();
  }
});

test('a game server starts, takes a mod setting and an action over RCON, stops on request and at exit', async () => {
  const b = await startBackend();
  let o;
  try {
    o = await openSheet(b, 'serveur-test');
    const { page } = o;
    const launch = '.gs-launch-btn[data-kind="mod"]';
    const stop = '.gs-launch-btn[data-kind="stop_server"]';
    await waitButton(page, launch, 'Lancer le serveur');
    assert.equal(await page.$eval(stop, (n) => n.matches(':disabled, [aria-disabled="true"]')), true);
    await page.click(launch);
    await toastSaid(page, 'success', 'Serveur RCON : serveur en cours de démarrage');
    await waitButton(page, stop, 'Arrêter le serveur');
    await page.click(stop);
    await confirmModal(page);
    await toastSaid(page, 'success', 'Serveur RCON : serveur arrêté proprement');
    assert.deepEqual(await b.mods('rcon'), ['stop']);

    // Started again: the mod setting changed on the page and an action reach the server.
    await waitButton(page, launch, 'Lancer le serveur');
    await page.click(launch);
    await toastSaid(page, 'success', 'Serveur RCON : serveur en cours de démarrage');
    await waitButton(page, stop, 'Arrêter le serveur');
    await page.click('.gs-tab[data-tab="settings"]');
    await until(page, () => {
      const s = document.querySelector('.gs-settings-tab select[data-key="difficulty"]');
      return s && !s.matches(':disabled, [aria-disabled="true"]');
    });
    await page.selectOption('.gs-settings-tab select[data-key="difficulty"]', { label: 'Difficile' });
    await rconReceived(b, (c) => c === 'difficulty hard');
    const outcome = await b.invoke('test_action', { game: 'serveur-test', action: 'annonce', count: 1 });
    assert.equal(outcome.ok, true, JSON.stringify(outcome));
    await rconReceived(b, (c) => c.startsWith('say merci '));
    assert.deepEqual(await o.check(), []);
    await o.close();
    o = null;
  } finally {
    if (o) await o.close();
    await b.stop();
  }
  // The exit stopped the server it had started, over RCON.
  assert.equal(b.ended.mods.rcon.at(-1), 'stop');
  assert.equal(b.ended.mods.server_running, false);
});

test("the folder card chooses and forgets the folder of one of the maker's own games", async () => {
  const b = await startBackend();
  let o;
  try {
    const own = b.info.mods.own_folder;
    o = await openSheet(b, 'maison-test');
    const { page } = o;
    await waitButton(page, '.gs-folder .gs-choose', 'Choisir le dossier…');
    assert.equal(await buttonText(page, '.gs-folder .gs-chosen'), 'Aucun dossier choisi');
    // A folder the dialog never returned is refused, whatever the page says.
    await assert.rejects(
      b.invoke('set_game_folder', { game: 'maison-test', folder: b.info.mods.server_folder }),
      (e) => e === `Dossier non choisi dans la fenêtre de sélection : « ${b.info.mods.server_folder} ».`,
    );

    b.answerDialog(own);
    await page.click('.gs-folder .gs-choose');
    await toastSaid(page, 'success', `Dossier du jeu : ${own}`);
    assert.equal(b.dialogs.at(-1).options.directory, true);
    await until(page, (f) => document.querySelector('.gs-folder .gs-chosen').textContent === f, own, 20000);
    await until(page, () => document.querySelector('.gs-folder .gs-folder-status') !== null, undefined, 20000);
    assert.equal(await detail(page, 'Dossier'), own);
    let saved = JSON.parse(readFileSync(join(b.info.data_dir, 'settings.json'), 'utf8'));
    assert.deepEqual(saved.game_folders, { 'maison-test': own });

    // The game's companion is not in the folder: the launch says which file is missing.
    await waitButton(page, '.gs-launch-btn[data-kind="own"]', 'Lancer le jeu');
    await page.click('.gs-launch-btn[data-kind="own"]');
    await toastSaid(
      page,
      'error',
      'Jeu maison : logiciel compagnon introuvable dans le dossier du jeu (Compagnon.exe)',
    );

    await waitButton(page, '.gs-folder .gs-forget', 'Oublier');
    await page.click('.gs-folder .gs-forget');
    await toastSaid(page, 'success', 'Dossier du jeu oublié.');
    await until(
      page,
      () => document.querySelector('.gs-folder .gs-chosen').textContent === 'Aucun dossier choisi',
      undefined,
      20000,
    );
    saved = JSON.parse(readFileSync(join(b.info.data_dir, 'settings.json'), 'utf8'));
    assert.equal(saved.game_folders?.['maison-test'], undefined);
    assert.deepEqual(await o.check(), []);
  } finally {
    if (o) await o.close();
    await b.stop();
  }
});
