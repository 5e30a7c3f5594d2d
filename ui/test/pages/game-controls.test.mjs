// The game launch and mod controls in headless Chromium under the production policy, fed by the
// mock shell: the mod settings card's reads and writes, and the launch and install controls
// while the mods' back end launches but does not install yet.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withHarness, until } from './kit-page.mjs';

let h;
withHarness((started) => (h = started));

const XSS = '<img src=x onerror="window.__xss=1">';
const NOT_BUILT = 'Fonction pas encore disponible dans cette version.';

const ENTRY = {
  game: 'jeu-test',
  label: 'Jeu test',
  steam_app_id: 480,
  settings: {
    read_path: '/api/state',
    items: [
      {
        key: 'effets',
        label: 'Effets',
        kind: 'flags',
        read: true,
        choices: [
          { value: 0, label: 'Feu' },
          { value: 3, label: 'Glace' },
          { value: 31, label: 'Trop haut' },
          { value: 1.5, label: 'Demi' },
        ],
      },
      { key: 'vitesse', label: 'Vitesse', kind: 'float', min: 0, max: 10, read: true },
      { key: 'vies', label: XSS, kind: 'int', min: 1, max: 5, read: true, group: 'Partie' },
      {
        key: 'mode',
        label: 'Mode',
        kind: 'choice',
        choices: [
          { value: 'a', label: 'A' },
          { value: 'b', label: 'B' },
        ],
      },
    ],
  },
};

async function openKit(answers) {
  const o = await h.open('/kit/kit.html', { answers });
  await until(o.page, () => window.kitReady === true);
  return o;
}

async function mountCard(page, entry, running) {
  await page.evaluate(
    async ({ entry, running }) => {
      const card = window.kit.modSettings.modSettingsCard(entry);
      document.getElementById('main').appendChild(card.el);
      window.card = card;
      await card.refresh(running);
    },
    { entry, running },
  );
}

const sets = (page) =>
  page.evaluate(() => window.__mock.calls.filter((c) => c.name === 'mod_settings_set').map((c) => c.args));

test('the settings card sends flag bits, decimal commas and only valid numbers, and shows answers as text', async () => {
  const o = await openKit({
    mod_settings_get: { values: { effets: 0, vitesse: 4, vies: 9 }, remembered: ['mode'] },
    mod_settings_set: XSS,
  });
  const { page } = o;
  await mountCard(page, ENTRY, undefined);
  assert.equal(await page.isDisabled('.ms-item[data-key="vitesse"] input[type=range]'), false);
  assert.deepEqual(await page.$$eval('.ms-group h4', (n) => n.map((x) => x.textContent)), ['Réglages', 'Partie']);
  // A value above the maximum is shown clamped; the label of an outside text stays text.
  assert.equal(await page.inputValue('.ms-item[data-key="vies"] .ms-number'), '5');
  assert.equal(await page.textContent('.ms-item[data-key="vies"] label'), XSS);
  assert.equal(
    await page.textContent('.ms-item[data-key="mode"] .ms-note'),
    'Non lu dans le jeu : dernière valeur envoyée depuis Trovalen.',
  );
  // Flags: bits 2^0 and 2^3; a value over 30 or not whole cannot be ticked.
  assert.deepEqual(await page.$$eval('.ms-item[data-key="effets"] input', (n) => n.map((b) => b.disabled)), [
    false,
    false,
    true,
    true,
  ]);
  const boxes = await page.$$('.ms-item[data-key="effets"] input');
  await boxes[0].check();
  await until(page, () => window.__mock.calls.filter((c) => c.name === 'mod_settings_set').length === 1);
  await boxes[1].check();
  await until(page, () => window.__mock.calls.filter((c) => c.name === 'mod_settings_set').length === 2);
  // A float field takes a decimal comma.
  await page.fill('.ms-item[data-key="vitesse"] .ms-number', '2,5');
  await page.press('.ms-item[data-key="vitesse"] .ms-number', 'Tab');
  await until(page, () => window.__mock.calls.filter((c) => c.name === 'mod_settings_set').length === 3);
  // An int field refuses "2,5" with the warning and sends nothing.
  await page.fill('.ms-item[data-key="vies"] .ms-number', '2,5');
  await page.press('.ms-item[data-key="vies"] .ms-number', 'Tab');
  await page.waitForSelector('.toast.warning');
  assert.equal(await page.textContent('.toast.warning .toast-message'), `${XSS} : entre 1 et 5 (nombre entier)`);
  assert.equal(await page.inputValue('.ms-item[data-key="vies"] .ms-number'), '5');
  assert.deepEqual(await sets(page), [
    { game: 'jeu-test', key: 'effets', value: 1 },
    { game: 'jeu-test', key: 'effets', value: 9 },
    { game: 'jeu-test', key: 'vitesse', value: 2.5 },
  ]);
  // The mod's answer is shown as text in the success toast (the call is recorded before its answer
  // is shown: wait for the toast).
  await until(
    page,
    (text) => [...document.querySelectorAll('.toast.success .toast-message')].some((t) => t.textContent === text),
    `Vitesse : ${XSS}`,
  );
  assert.ok(
    (await page.$$eval('.toast.success .toast-message', (n) => n.map((t) => t.textContent))).includes(
      `Vitesse : ${XSS}`,
    ),
  );
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('a failed read disables a readable card with the failure as text; an unreadable one waits for the game', async () => {
  const o = await openKit({ mod_settings_get: { error: XSS } });
  const { page } = o;
  await mountCard(page, ENTRY, true);
  assert.equal(await page.textContent('.mod-settings-notice'), XSS);
  assert.equal(await page.isDisabled('.ms-item[data-key="vitesse"] .ms-number'), true);
  const unreadable = { game: 'autre', label: 'Autre', settings: { items: [{ key: 'k', label: 'K', kind: 'bool' }] } };
  await page.evaluate(() => (document.getElementById('main').textContent = ''));
  await page.evaluate(() => window.__mock.answer('mod_settings_get', { values: {}, remembered: [] }));
  await mountCard(page, unreadable, undefined);
  assert.equal(await page.textContent('.mod-settings-notice'), 'Lance le jeu pour régler.');
  assert.equal(await page.isDisabled('.ms-item[data-key="k"] input'), true);
  await page.evaluate(() => window.card.refresh(true));
  assert.equal(await page.isDisabled('.ms-item[data-key="k"] input'), false);
  assert.equal(
    await page.textContent('.ms-item[data-key="k"] .ms-note'),
    'Non lu dans le jeu : pas encore réglé depuis Trovalen.',
  );
  await page.check('.ms-item[data-key="k"] input');
  await until(page, () => window.__mock.names().includes('mod_settings_set'));
  assert.deepEqual((await sets(page))[0], { game: 'autre', key: 'k', value: true });
  await o.close();
});

test('the mods without installation in this version: the list read, the launch sent, no install control', async () => {
  const MOD = {
    id: ENTRY.game,
    label: ENTRY.label,
    installed: true,
    runs_as: 'game',
    game_running: false,
    can_launch: true,
    can_install: true,
    installed_version: '1.2',
    latest_version: '1.3',
    update_available: true,
  };
  const o = await openKit({ list_mods: [MOD], launch_mod_game: { message: XSS, refused: false } });
  const { page } = o;
  const seen = await page.evaluate(
    async ({ entry, mod }) => {
      const k = window.kit.launch;
      const control = k.launchControl(entry);
      document.getElementById('main').appendChild(control.el);
      const got = [];
      const stop = k.watchMods((m) => got.push([...m.keys()]));
      control.render(mod);
      const install = k.installButton(entry, { id: entry.game, installed: false, can_install: true });
      const update = k.updateButton(entry, mod);
      while (got.length === 0) await new Promise((r) => setTimeout(r, 10));
      stop();
      return {
        available: [
          k.modsAvailable(),
          k.installAvailable(),
          window.kit.available('list_mods'),
          window.kit.available('launch_mod_game'),
          window.kit.available('install_mod'),
          window.kit.available('nope'),
        ],
        got: got[0],
        install: install && [install.disabled, install.title],
        update: update && [update.disabled, update.title],
        menu: k.gameMenuEntries(entry, mod).map((i) => [i.label, i.disabled, i.hint]),
      };
    },
    { entry: ENTRY, mod: MOD },
  );
  assert.deepEqual(seen.available, [true, false, true, true, false, false]);
  assert.deepEqual(seen.got, [ENTRY.game]);
  assert.deepEqual(seen.menu, [
    ['Lancer le jeu', false, null],
    ['Mettre à jour (version 1.3)', true, NOT_BUILT],
  ]);
  // The install and update buttons, were a page to draw them, could not be pressed.
  assert.deepEqual(seen.install, [true, NOT_BUILT]);
  assert.deepEqual(seen.update, [true, NOT_BUILT]);
  assert.equal(await page.$$eval('.scene-launch .mod-install', (n) => n.length), 0);
  assert.equal(await page.getAttribute('.scene-launch .launch-btn', 'title'), 'Lancer le jeu : jeu-test');
  // The launch goes out; the back end's answer is shown as text.
  await page.click('.scene-launch .launch-btn');
  await page.waitForSelector('.toast.success');
  assert.equal(await page.textContent('.toast.success .toast-message'), XSS);
  assert.deepEqual(
    await page.evaluate(() => window.__mock.calls.filter((c) => c.name === 'launch_mod_game').map((c) => c.args)),
    [{ game: ENTRY.game }],
  );
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  await o.close();
});

test('launch actions follow the mod record: companion restart, server stop, disabled reasons', async () => {
  const o = await openKit({});
  const { page } = o;
  const rows = await page.evaluate(() => {
    const k = window.kit.launch;
    const show = (entry, mod) => k.launchActions(entry, mod).map((a) => [a.kind, a.label, a.disabled]);
    return {
      none: show({ game: 'g', label: 'G', steam_app_id: 1 }, null),
      notInstalled: show({ game: 'g', label: 'G', steam_app_id: 1 }, { id: 'g', installed: false }),
      server: show(
        { game: 's', label: 'S', transport: 'rcon', steam_app_id: 1 },
        { id: 's', installed: true, game_running: true },
      ),
      companion: show(
        { game: 'c', label: 'C', own_game: true, companion_exe: 'x.exe' },
        { id: 'c', installed: true, game_running: true, companion_running: false, companion_started_here: false },
      ),
      launchable: [
        k.isLaunchable({ game: 'custom-1', steam_app_id: 1 }),
        k.isLaunchable({ game: 'minecraft', steam_app_id: 1 }),
        k.isLaunchable({ game: 'g', own_game: true }),
      ],
      version: k.versionText({ installed_version: '1.2', latest_version: '1.3', update_available: true }),
    };
  });
  assert.deepEqual(rows.none, [['mod', 'Lancer le jeu', "Vérification de l'installation…"]]);
  assert.deepEqual(rows.notInstalled, [['mod', 'Lancer le jeu', 'Mod non installé']]);
  assert.deepEqual(rows.server, [
    ['mod', 'Lancer le serveur', 'Serveur déjà démarré'],
    ['stop_server', 'Arrêter le serveur', 'Aucun serveur lancé par Trovalen ZEZA'],
  ]);
  assert.deepEqual(rows.companion, [['companion', 'Relancer le compagnon', null]]);
  assert.deepEqual(rows.launchable, [false, false, true]);
  assert.equal(rows.version, '1.2 installée · 1.3 disponible');
  await o.close();
});

test('outside the application the settings card is disabled and sends nothing', async () => {
  const o = await h.open('/kit/kit.html', { inApp: false });
  const { page } = o;
  await until(page, () => window.kitReady === true);
  await mountCard(page, ENTRY, true);
  assert.equal(await page.textContent('.mod-settings-notice'), "Disponible dans l'application");
  assert.equal(await page.isDisabled('.ms-item[data-key="vitesse"] .ms-number'), true);
  await o.close();
});
