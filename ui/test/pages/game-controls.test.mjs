// The game launch and mod controls in headless Chromium under the production policy, fed by the
// mock shell: the mod settings card's reads and writes, the launch controls, and the install,
// update and uninstall controls with the install progress the back end pushes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withHarness, until, toastSeen, drawingsDone } from './kit-page.mjs';

let h;
withHarness((started) => (h = started));

const XSS = '<img src=x onerror="window.__xss=1">';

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
  const box = (n) => `.ms-item[data-key="effets"] .ms-flag:nth-child(${n}) input`;
  await page.check(box(1));
  await until(page, () => window.__mock.calls.filter((c) => c.name === 'mod_settings_set').length === 1);
  await page.check(box(2));
  await until(page, () => window.__mock.calls.filter((c) => c.name === 'mod_settings_set').length === 2);
  // A float field takes a decimal comma.
  await page.fill('.ms-item[data-key="vitesse"] .ms-number', '2,5');
  await page.press('.ms-item[data-key="vitesse"] .ms-number', 'Tab');
  await until(page, () => window.__mock.calls.filter((c) => c.name === 'mod_settings_set').length === 3);
  // An int field refuses "2,5" with the warning and sends nothing.
  await page.fill('.ms-item[data-key="vies"] .ms-number', '2,5');
  await page.press('.ms-item[data-key="vies"] .ms-number', 'Tab');
  await toastSeen(page, 'warning', `${XSS} : entre 1 et 5 (nombre entier)`);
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

// A setting half-typed when the game stops (the card, drawn again, turns its fields off): nothing
// half-typed goes to the game, and once it runs again the field shows the value the game has.
const STOPPED_FIELDS = [
  { key: 'vitesse', field: '.ms-number', part: '7', shown: '4' },
  { key: 'nom', field: 'input[type=text]', part: 'Ro', shown: 'Léa' },
];
for (const { key, field, part, shown } of STOPPED_FIELDS) {
  test(`the ${key} setting half-typed when the game stops is not sent`, async () => {
    const entry = {
      game: 'autre',
      label: 'Autre',
      settings: {
        items: [
          { key: 'vitesse', label: 'Vitesse', kind: 'float', min: 0, max: 10 },
          { key: 'nom', label: 'Nom', kind: 'text' },
        ],
      },
    };
    const o = await openKit({ mod_settings_get: { values: { vitesse: 4, nom: 'Léa' }, remembered: [] } });
    const { page } = o;
    const target = `.ms-item[data-key="${key}"] ${field}`;
    await mountCard(page, entry, true);
    await page.click(target);
    await page.keyboard.press('Control+A');
    await page.keyboard.type(part);
    // The game stops by itself, in a drawing of its own: the card turned off moves nothing.
    await drawingsDone(page);
    await page.evaluate(() => window.card.refresh(false));
    assert.equal(await page.isDisabled(target), true);
    assert.deepEqual(await sets(page), []);
    await page.evaluate(() => window.card.refresh(true));
    assert.equal(await page.inputValue(target), shown);
    assert.deepEqual(await sets(page), []);
    assert.deepEqual(await o.check(), []);
    await o.close();
  });
}

// A setting typed in (a number with the caret inside, a number selected, a text) while another
// setting's send answers and while the game's values are read again (both draw the card again):
// the field stays the same element with its text, caret and selection, nothing half typed is sent,
// and Tab then sends the whole value.
const TYPED_SETTINGS = [
  { key: 'vitesse', field: '.ms-number', keys: ['ArrowLeft'], typed: '1,5', more: '2', sent: 1.25, selection: [2, 2] },
  { key: 'vitesse', field: '.ms-number', keys: ['Shift+Home'], typed: '1,5', more: '8', sent: 8, selection: [0, 3] },
  {
    key: 'nom',
    field: 'input[type=text]',
    keys: ['ArrowLeft'],
    typed: 'Ro',
    more: 'b',
    sent: 'Rbo',
    selection: [1, 1],
  },
];
for (const { key, field, keys, typed, more, sent, selection } of TYPED_SETTINGS) {
  for (const by of ['another send answering', 'the values read again']) {
    test(`the ${key} setting, ${keys[0]}, typed in while ${by}: same field, text and caret; Tab sends it whole`, async () => {
      const entry = {
        game: 'autre',
        label: 'Autre',
        settings: {
          items: [
            { key: 'vitesse', label: 'Vitesse', kind: 'float', min: 0, max: 10 },
            { key: 'nom', label: 'Nom', kind: 'text' },
            { key: 'actif', label: 'Actif', kind: 'bool' },
          ],
        },
      };
      const o = await openKit({
        mod_settings_get: { values: { vitesse: 4, nom: 'Léa', actif: false }, remembered: [] },
        mod_settings_set: { hold: true },
      });
      const { page } = o;
      const target = `.ms-item[data-key="${key}"] ${field}`;
      await mountCard(page, entry, true);
      if (by === 'another send answering') {
        await page.check('.ms-item[data-key="actif"] input');
        await until(page, () => window.__mock.pending.has('mod_settings_set'));
      }
      await page.click(target);
      await page.keyboard.press('Control+A');
      await page.keyboard.type(typed);
      for (const k of keys) await page.keyboard.press(k);
      await page.$eval(target, (n) => (n.__tagged = true));
      if (by === 'another send answering') {
        await page.evaluate(() => {
          window.__mock.pending.get('mod_settings_set')('ok');
          window.__mock.pending.delete('mod_settings_set');
        });
        await toastSeen(page, 'success', 'Actif : ok');
      } else {
        await page.evaluate(() => {
          window.__mock.answers.mod_settings_get = { values: { vitesse: 6, nom: 'Zoé', actif: true }, remembered: [] };
        });
        await page.evaluate(() => window.card.refresh(true));
        await until(page, () => document.querySelector('.ms-item[data-key="actif"] input').checked);
      }
      const seen = await page.$eval(target, (n) => ({
        same: document.activeElement === n && n.__tagged === true,
        value: n.value,
        selection: [n.selectionStart, n.selectionEnd],
      }));
      assert.deepEqual(seen, { same: true, value: typed, selection });
      const before = (await sets(page)).length;
      assert.equal(before, by === 'another send answering' ? 1 : 0, 'nothing half typed is sent');
      await page.evaluate(() => (window.__mock.answers.mod_settings_set = 'ok'));
      await page.keyboard.type(more);
      await page.keyboard.press('Tab');
      await until(
        page,
        (n) => window.__mock.calls.filter((c) => c.name === 'mod_settings_set').length === n,
        before + 1,
      );
      assert.deepEqual((await sets(page)).at(-1), { game: 'autre', key, value: sent });
      assert.deepEqual(await o.check(), []);
      await o.close();
    });
  }
}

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

test('the mods: the list read, the launch sent, the install and update controls live', async () => {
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
  assert.deepEqual(seen.available, [true, true, true, true, true, false]);
  assert.deepEqual(seen.got, [ENTRY.game]);
  assert.deepEqual(seen.menu, [
    ['Lancer le jeu', false, null],
    ['Mettre à jour (version 1.3)', false, null],
  ]);
  assert.deepEqual(seen.install, [false, '']);
  assert.deepEqual(seen.update, [
    false,
    "Télécharge la version 1.3 du mod jeu-test et l'installe à la place de la 1.2",
  ]);
  // An installed mod's launch control carries no install button.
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

test('one install at a time: its phases on its button, the others held, the answer shown as text', async () => {
  const o = await openKit({ install_mod: { hold: true }, list_mods: [] });
  const { page } = o;
  await page.evaluate((entry) => {
    const k = window.kit.launch;
    const other = { game: 'autre', label: 'Autre', steam_app_id: 481 };
    const first = k.launchControl(entry);
    const second = k.launchControl(other);
    first.el.id = 'first';
    second.el.id = 'second';
    document.getElementById('main').append(first.el, second.el);
    const draw = () => {
      first.render({ id: entry.game, installed: false, can_install: true });
      second.render({ id: 'autre', installed: false, can_install: true });
    };
    k.onInstallProgress(draw);
    draw();
    window.other = other;
  }, ENTRY);
  const state = () =>
    page.evaluate(() => {
      const first = document.querySelector('#first .mod-install');
      const second = document.querySelector('#second .mod-install');
      return [
        first.textContent.trim(),
        first.matches(':disabled, [aria-disabled="true"]'),
        second.matches(':disabled, [aria-disabled="true"]'),
        second.title,
      ];
    });
  assert.deepEqual(await state(), ['Installer le mod', false, false, '']);
  await page.click('#first .mod-install');
  await until(page, () => window.__mock.names().includes('install_mod'));
  assert.deepEqual(await state(), ['Téléchargement… 0 %', true, true, 'Une autre installation est en cours']);
  const phases = [
    [{ phase: 'download', percent: 40 }, 'Téléchargement… 40 %'],
    [{ phase: 'download', percent: null }, 'Téléchargement…'],
    [{ phase: 'check', percent: null }, 'Vérification…'],
  ];
  for (const [event, text] of phases) {
    await page.evaluate((e) => window.__mock.emit('mod_install_progress', { game: 'jeu-test', ...e }), event);
    await until(page, (t) => document.querySelector('#first .mod-install').textContent.trim() === t, text);
  }
  await page.evaluate(() =>
    window.__mock.emit('mod_install_progress', { game: 'jeu-test', phase: 'install', percent: null }),
  );
  await until(page, () => document.querySelector('#first .mod-install').textContent.trim().startsWith('Installation…'));
  // A second install is not sent while the first runs.
  await page.evaluate(() => window.kit.launch.runInstallAction(window.other, { kind: 'install', confirm: null }));
  await toastSeen(page, 'warning', "Une installation est déjà en cours : attends qu'elle se termine.");
  assert.equal(await page.evaluate(() => window.__mock.names().filter((n) => n === 'install_mod').length), 1);
  assert.deepEqual(
    await page.evaluate(() => window.__mock.calls.filter((c) => c.name === 'install_mod').map((c) => c.args)),
    [{ game: 'jeu-test' }],
  );
  // The back end's answer is shown as text, never read as markup.
  await page.evaluate((text) => window.__mock.pending.get('install_mod')(text), XSS);
  await page.waitForSelector('.toast.success');
  assert.equal(await page.textContent('.toast.success .toast-message'), XSS);
  await until(page, () => document.querySelector('#first .mod-install').textContent.trim() === 'Installer le mod');
  assert.deepEqual(await state(), ['Installer le mod', false, false, '']);
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  await o.close();
});

test('a refused install shows the back end text and frees the controls', async () => {
  const o = await openKit({ install_mod: { error: XSS }, list_mods: [] });
  const { page } = o;
  await page.evaluate((entry) => {
    const k = window.kit.launch;
    const control = k.launchControl(entry);
    document.getElementById('main').append(control.el);
    const draw = () => control.render({ id: entry.game, installed: false, can_install: true });
    k.onInstallProgress(draw);
    draw();
  }, ENTRY);
  await page.click('.scene-launch .mod-install');
  await page.waitForSelector('.toast.error');
  assert.equal(await page.textContent('.toast.error .toast-message'), XSS);
  await until(
    page,
    () => document.querySelector('.scene-launch .mod-install').textContent.trim() === 'Installer le mod',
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
