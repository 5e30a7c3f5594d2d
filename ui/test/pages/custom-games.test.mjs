// The personal games' sheet, name dialog, action editor, connection panel and countdown in
// headless Chromium under the production policy, fed by the mock shell.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withHarness, until, toastSeen, KEYS_AFTER_DELETION } from './kit-page.mjs';
import { SPOTS, clicks, countClicks, pressAcross, spotOf, focusKept } from './games-spots.mjs';

let h;
withHarness((started) => (h = started));

const XSS = '<img src=x onerror="window.__xss=1">';
const KEY = { id: 'a-key', name: 'Sauter', kind: { type: 'key', binding: 'Space', hold_ms: 0 } };
const HOOK = {
  id: 'a-hook',
  name: 'Lumière',
  kind: { type: 'webhook', method: 'GET', url: 'http://127.0.0.1:9/x?n={quantite}', body: null },
};
const GAME = {
  id: 'custom-1',
  name: 'Mon jeu',
  exe: null,
  actions: [KEY, HOOK],
  rcon: { method: 'rcon', host: '127.0.0.1', port: 25575, configured: true, problem: null, password_set: false },
};

async function openKit(answers, options = {}) {
  const o = await h.open('/kit/kit.html', { answers, ...options });
  await until(o.page, () => window.kitReady === true);
  return o;
}

async function mountSheet(page) {
  await page.evaluate(() => {
    window.went = [];
    window.kit.unmount = window.kit.mountCustomGameSheet(document.getElementById('main'), {
      gameId: 'custom-1',
      back: () => window.went.push('back'),
      go: (...a) => window.went.push(a),
    });
  });
}

const calls = (page, name) =>
  page.evaluate((name) => window.__mock.calls.filter((c) => c.name === name).map((c) => c.args), name);

// Opens what `window.opening` opens as the streamer does, from a button of the page (the dialog
// gives the focus back to it as it closes).
async function fromButton(page) {
  await page.evaluate(() => {
    if (document.getElementById('opener')) return;
    const b = window.kit.dom.el('button', { type: 'button', id: 'opener' }, 'Ouvrir');
    b.addEventListener('click', () => window.opening());
    document.getElementById('main').prepend(b);
  });
  await page.click('#opener');
}

// Opens the name dialog (rename when `game`), types `name`, presses Enter.
async function nameDialogWith(page, name, exe = '') {
  await page.evaluate(() => {
    window.dialogResult = undefined;
    window.opening = () => window.kit.customDialogs.nameDialog().then((g) => (window.dialogResult = g));
  });
  await fromButton(page);
  await page.fill('#cg-name', name);
  await page.fill('#cg-exe', exe);
  await page.press('#cg-name', 'Enter');
}

test('the name dialog trims, sends null for a blank executable and counts code points', async () => {
  const o = await openKit({ custom_game_create: GAME });
  const { page } = o;
  await nameDialogWith(page, ' Mon jeu ', '  ');
  await until(page, () => window.dialogResult !== undefined);
  assert.deepEqual(await calls(page, 'custom_game_create'), [{ name: 'Mon jeu', exe: null }]);
  // 60 emoji are 60 characters (120 UTF-16 units): accepted.
  await nameDialogWith(page, '😀'.repeat(60));
  await until(page, () => window.dialogResult !== undefined);
  assert.equal((await calls(page, 'custom_game_create')).length, 2);
  assert.equal((await calls(page, 'custom_game_create'))[1].name, '😀'.repeat(60));
  // 61 characters: refused in the dialog, nothing sent.
  await nameDialogWith(page, 'a'.repeat(61));
  await page.waitForSelector('.modal .problem:not([hidden])');
  assert.equal(await page.textContent('.modal .problem'), 'Nom trop long (60 caractères max).');
  await page.fill('#cg-name', '   ');
  await page.click('.modal-footer .btn-primary');
  assert.equal(await page.textContent('.modal .problem'), 'Donnez un nom au jeu.');
  assert.equal((await calls(page, 'custom_game_create')).length, 2);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('the sheet shows the game and its actions as text, and a key test runs under the countdown', async () => {
  const evil = { ...GAME, name: XSS, exe: 'Jeu.exe', actions: [{ ...KEY, name: XSS }, HOOK] };
  const o = await openKit({ custom_games_list: [evil], custom_game_test_action: { hold: true } });
  const { page } = o;
  await mountSheet(page);
  await page.waitForSelector('.cg-head h1');
  assert.equal(await page.textContent('.cg-head h1'), XSS);
  assert.equal(await page.textContent('.cg-sub'), 'Jeu personnalisé · 2 actions');
  assert.equal(await page.textContent('.cg-exe'), 'Exécutable : Jeu.exe');
  assert.equal(await page.textContent('.cg-action[data-id="a-key"] .cg-action-name'), XSS);
  assert.equal(await page.textContent('.cg-action[data-id="a-key"] .cg-action-summary'), 'Touche Espace');
  assert.equal(await page.textContent('.cg-action[data-id="a-hook"] .tag'), 'Appelé une fois avec la quantité');
  const hue = await page.evaluate(() =>
    document.querySelector('.game-block-large').style.getPropertyValue('--game-hue'),
  );
  assert.match(hue, /^\d+$/);

  // Key test: the countdown covers the window while the command runs with 3000 ms.
  await page.click('.cg-action[data-id="a-key"] .cg-test');
  await page.waitForSelector('.countdown-layer');
  assert.equal(await page.textContent('.countdown-live'), 'Envoi dans 3 s');
  assert.equal(
    await page.textContent('.countdown-box .hint'),
    'La touche sera envoyée seulement si Jeu.exe est au premier plan.',
  );
  await until(page, () => window.__mock.pending.has('custom_game_test_action'));
  assert.deepEqual(await calls(page, 'custom_game_test_action'), [
    { gameId: 'custom-1', actionId: 'a-key', delayMs: 3000 },
  ]);
  await page.evaluate(
    (x) => window.__mock.pending.get('custom_game_test_action')({ ok: true, id: 'd1', status: 'queued', message: x }),
    XSS,
  );
  await until(page, () => !document.querySelector('.countdown-layer'));
  await toastSeen(page, 'info', `${XSS} : En cours — ${XSS}`);

  // A web-hook test goes at once, without the countdown.
  await page.evaluate(() =>
    window.__mock.answer('custom_game_test_action', { ok: false, id: '', status: 'rejected', message: 'refusé' }),
  );
  await page.click('.cg-action[data-id="a-hook"] .cg-test');
  await until(page, () => window.__mock.calls.filter((c) => c.name === 'custom_game_test_action').length === 2);
  assert.deepEqual((await calls(page, 'custom_game_test_action'))[1], {
    gameId: 'custom-1',
    actionId: 'a-hook',
    delayMs: 0,
  });
  assert.equal(await page.$$eval('.countdown-layer', (n) => n.length), 0);
  await toastSeen(page, 'error', 'Lumière : Rejeté — refusé');

  await page.click('.cg-scenes');
  assert.deepEqual(await page.evaluate(() => window.went), [['presets', 'custom-1']]);
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

// Opens the editor on a new action of GAME (or `action`) and returns the page.
async function openEditor(page, action = null, game = GAME) {
  await page.evaluate(
    ({ action, game }) => {
      window.edited = undefined;
      window.opening = () => window.kit.editAction(() => game, action).then((g) => (window.edited = g));
    },
    { action, game },
  );
  await fromButton(page);
  await page.waitForSelector('#cga-name');
}

const saveEditor = (page) => page.click('.modal-footer .btn-primary');
const problem = (page) => page.textContent('.modal .problem[role=alert]');

test('the action editor rewrites aliases, checks bodies and commands, and sends the game without its connection', async () => {
  const o = await openKit({ custom_game_update: GAME });
  const { page } = o;
  await openEditor(page);
  await page.fill('#cga-name', 'Appel');
  await page.click('.cga-type[data-type="webhook"]');
  await page.fill('#cga-url', 'https://hooks.example/x?u={nickname}');
  // A bare {pseudo} in the body is not JSON once filled; a bare {quantite} is.
  await page.fill('#cga-body', '{"qui": {pseudo}}');
  await saveEditor(page);
  await page.waitForSelector('.modal .problem[role=alert]:not([hidden])');
  assert.equal(await problem(page), 'Le corps doit être du JSON valide (mettez {pseudo} et {cadeau} entre guillemets)');
  assert.equal((await calls(page, 'custom_game_update')).length, 0);
  await page.fill('#cga-body', '{"qui": "{pseudo}", "n": {quantite}}');
  await saveEditor(page);
  await until(page, () => window.edited !== undefined);
  const [sent] = await calls(page, 'custom_game_update');
  assert.equal('rcon' in sent.game, false);
  assert.deepEqual(sent.game.actions[2], {
    id: '',
    name: 'Appel',
    kind: {
      type: 'webhook',
      method: 'POST',
      url: 'https://hooks.example/x?u={pseudo}',
      body: '{"qui": "{pseudo}", "n": {quantite}}',
    },
  });

  // Server commands: a placeholder as the command's name is refused.
  await openEditor(page);
  await page.fill('#cga-name', 'Tuer');
  await page.click('.cga-type[data-type="rcon"]');
  for (const [text, message] of [
    ['{pseudo} kill', 'Commande 1 : Une variable ne peut pas remplacer le nom de la commande'],
    ['say ok\nexecute as @a run {pseudo}', 'Commande 2 : Une variable ne peut pas remplacer le nom de la commande'],
    [
      'give {joueur} 1',
      "Commande 1 : {joueur} n'existe pas pour un jeu personnalisé (variables : {pseudo} {quantite} {cadeau})",
    ],
  ]) {
    await page.fill('#cga-commands', text);
    await saveEditor(page);
    await until(page, (m) => document.querySelector('.modal .problem[role=alert]').textContent === m, message);
  }
  assert.equal((await calls(page, 'custom_game_update')).length, 1);
  await page.fill('#cga-commands', ' say Merci {user} \n\n give {pseudo} diamond {count} ');
  await saveEditor(page);
  await until(page, () => window.edited !== undefined);
  assert.deepEqual((await calls(page, 'custom_game_update'))[1].game.actions[2].kind, {
    type: 'rcon',
    commands: ['say Merci {pseudo}', 'give {pseudo} diamond {quantite}'],
    delay_ms: 0,
  });

  // A name of 61 characters is refused; 60 emoji are not.
  await openEditor(page);
  await page.fill('#cga-name', 'é'.repeat(61));
  await saveEditor(page);
  await page.waitForSelector('.modal .problem[role=alert]:not([hidden])');
  assert.equal(await problem(page), 'Nom trop long (60 caractères max).');
  await page.keyboard.press('Escape');
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('the key recorder records physical keys: Ctrl+Shift+A, and Alt alone', async () => {
  const o = await openKit({ custom_game_update: GAME });
  const { page } = o;
  await openEditor(page);
  await page.fill('#cga-name', 'Combo');
  // On another layout the key marked A sits where QWERTY has Q: the code is kept, the line says so.
  await page.click('.key-record');
  await page.evaluate(() => {
    window.__layoutShifts?.acting?.();
    window.dispatchEvent(new KeyboardEvent('keydown', { code: 'KeyQ', key: 'a', bubbles: true }));
  });
  await until(page, () => document.querySelector('.key-shown').textContent === 'Q');
  assert.equal(await page.textContent('.key-layout'), 'Sur votre clavier : A (touche Q physique)');
  await page.click('.key-record');
  assert.equal(await page.textContent('.key-shown'), '…');
  await page.keyboard.press('Control+Shift+KeyA');
  await until(page, () => document.querySelector('.key-shown').textContent === 'Ctrl+Shift+A');
  assert.equal(await page.inputValue('#cga-key-typed'), 'Ctrl+Shift+A');
  await saveEditor(page);
  await until(page, () => window.edited !== undefined);
  assert.deepEqual((await calls(page, 'custom_game_update'))[0].game.actions[2].kind, {
    type: 'key',
    binding: 'ControlLeft+ShiftLeft+KeyA',
    hold_ms: 0,
  });

  await openEditor(page);
  await page.fill('#cga-name', 'Alt');
  await page.click('.key-record');
  await page.keyboard.press('Alt');
  await until(page, () => document.querySelector('.key-shown').textContent === 'Alt');
  // Escape while recording cancels the recording, not the dialog.
  await page.click('.key-record');
  await page.keyboard.press('Escape');
  await until(page, () => document.querySelector('.key-status').textContent.startsWith('Enregistrement annulé.'));
  assert.equal(await page.textContent('.key-shown'), 'Alt');
  await page.fill('#cga-hold', '2001');
  await saveEditor(page);
  await page.waitForSelector('.modal .problem[role=alert]:not([hidden])');
  assert.equal(await problem(page), "Durée d'appui : un nombre entier de 0 à 2000 ms.");
  await page.fill('#cga-hold', '250');
  await saveEditor(page);
  await until(page, () => window.edited !== undefined);
  assert.deepEqual((await calls(page, 'custom_game_update'))[1].game.actions[2].kind, {
    type: 'key',
    binding: 'AltLeft',
    hold_ms: 250,
  });
  await o.close();
});

test('the connection panel saves a blank port as null, then the typed password, and shows replies as text', async () => {
  const configured = { ...GAME, rcon: { ...GAME.rcon, host: '10.0.0.5', password_set: true } };
  const o = await openKit({
    custom_game_set_rcon: configured,
    custom_game_set_rcon_password: configured,
    custom_game_test_rcon: XSS,
  });
  const { page } = o;
  await page.evaluate(
    (game) => {
      window.savedGames = [];
      const panel = window.kit.connectionPanel(game, (g) => window.savedGames.push(g));
      document.getElementById('main').appendChild(panel.el);
    },
    { ...GAME, rcon: null },
  );
  assert.equal(await page.textContent('.conn-pill'), ' Non configuré');
  // A host off this computer gets the clear-text notice; loopback does not.
  await page.fill('#conn-host', '127.0.0.1');
  assert.equal(await page.isVisible('.conn-clear-text'), false);
  await page.fill('#conn-host', ' 10.0.0.5 ');
  assert.equal(
    await page.textContent('.conn-clear-text'),
    'RCON envoie le mot de passe en clair : à réserver à un réseau de confiance.',
  );
  await page.click('.conn-method[data-method="servertap"]');
  assert.equal(
    await page.textContent('.conn-clear-text'),
    'ServerTap sans https envoie la clé en clair : à réserver à un réseau de confiance.',
  );
  assert.equal(await page.inputValue('#conn-command'), 'list');
  await page.fill('#conn-host', 'https://serveur.example');
  assert.equal(await page.isVisible('.conn-clear-text'), false);
  await page.click('.conn-method[data-method="rcon"]');
  await page.fill('#conn-host', ' 10.0.0.5 ');
  await page.fill('#conn-port', '70000');
  await page.press('#conn-port', 'Enter');
  await toastSeen(page, 'error', 'Le port doit être un nombre entre 1 et 65535.');
  await page.fill('#conn-port', '');
  await page.fill('#conn-secret', 'motdepasse');
  await page.click('.conn-save');
  await until(page, () => window.__mock.names().includes('custom_game_set_rcon_password'));
  assert.deepEqual(
    await page.evaluate(() =>
      window.__mock.calls.filter((c) => c.name.startsWith('custom_game_set_rcon')).map((c) => [c.name, c.args]),
    ),
    [
      ['custom_game_set_rcon', { gameId: 'custom-1', method: 'rcon', host: '10.0.0.5', port: null }],
      ['custom_game_set_rcon_password', { gameId: 'custom-1', password: 'motdepasse' }],
    ],
  );
  await until(page, () => !document.querySelector('.conn-saved').hidden);
  assert.equal(await page.inputValue('#conn-secret'), '');
  assert.equal(await page.getAttribute('#conn-secret', 'placeholder'), '•••••••• (enregistré)');
  // A test with nothing changed sends only the test command; the reply is text.
  await page.click('.conn-test');
  await until(page, () => window.__mock.names().includes('custom_game_test_rcon'));
  assert.deepEqual(await calls(page, 'custom_game_test_rcon'), [{ gameId: 'custom-1', command: 'status' }]);
  await until(page, (x) => document.querySelector('.conn-answer').textContent === x, XSS);
  assert.equal(await page.textContent('.conn-pill'), ' Connecté');
  assert.equal((await calls(page, 'custom_game_set_rcon')).length, 1);
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

// The connection panel's fields typed into on the game's sheet while a change of the game is pushed
// (renamed, its connection moved elsewhere): each keeps its focus and text, the fields not typed in
// show the pushed connection, and Enter then saves or tests the whole value with them. The test
// command emptied to type another is not filled with the default under the caret.
const MOVED = { ...GAME.rcon, host: '127.0.0.2', port: 25580 };
const CONNECTION_FIELDS = [
  {
    label: 'server address',
    field: '#conn-host',
    before: '10.0.0.',
    after: '9',
    sent: ['custom_game_set_rcon', { gameId: 'custom-1', method: 'rcon', host: '10.0.0.9', port: 25580 }],
  },
  {
    label: 'port',
    field: '#conn-port',
    before: '2557',
    after: '6',
    sent: ['custom_game_set_rcon', { gameId: 'custom-1', method: 'rcon', host: '127.0.0.2', port: 25576 }],
  },
  {
    label: 'test command',
    field: '#conn-command',
    before: '',
    after: 'list',
    sent: ['custom_game_test_rcon', { gameId: 'custom-1', command: 'list' }],
  },
];
for (const { label, field, before, after, sent } of CONNECTION_FIELDS) {
  test(`the connection panel's ${label} being typed survives a pushed change of the game, and saves with it`, async () => {
    const o = await openKit({
      custom_games_list: [GAME],
      custom_game_set_rcon: GAME,
      custom_game_test_rcon: 'ok',
    });
    const { page } = o;
    await mountSheet(page);
    await page.waitForSelector('.conn-panel');
    await page.click(field);
    await page.keyboard.press('Control+A');
    if (before) await page.keyboard.type(before);
    else await page.keyboard.press('Backspace');
    await page.evaluate((game) => window.__mock.emitByTheStreamer('custom_games_changed', [game]), {
      ...GAME,
      name: 'Mon jeu 2',
      rcon: MOVED,
    });
    await until(page, () => document.querySelector('.cg-head h1').textContent === 'Mon jeu 2');
    const seen = await page.$eval(field, (n) => ({ focused: document.activeElement === n, value: n.value }));
    assert.deepEqual(seen, { focused: true, value: before });
    const shown = { '#conn-host': '127.0.0.2', '#conn-port': '25580' };
    for (const [other, value] of Object.entries(shown))
      if (other !== field) assert.equal(await page.inputValue(other), value, other);
    assert.deepEqual(await page.evaluate(() => window.__mock.names().filter((n) => n.includes('rcon'))), []);
    await page.keyboard.type(after);
    await page.keyboard.press('Enter');
    const [name, args] = sent;
    await until(page, (n) => window.__mock.names().includes(n), name);
    assert.deepEqual(await calls(page, name), [args]);
    assert.deepEqual(
      await page.evaluate(() => window.__mock.names().filter((n) => n.includes('rcon'))),
      [name],
      'nothing else sent',
    );
    assert.deepEqual(await o.check(), []);
    await o.close();
  });
}

test('deleting an action and the game: confirmations with the counts, then back; a game gone from outside goes back', async () => {
  const full = {
    ...GAME,
    actions: Array.from({ length: 100 }, (_, i) => ({ ...KEY, id: `k${i}`, name: `Touche ${i}` })),
  };
  const presets = {
    version: 1,
    active: null,
    presets: [
      { id: 'p1', game: 'custom-1' },
      { id: 'p2', game: 'custom-1' },
      { id: 'p3', game: 'autre' },
    ],
  };
  const o = await openKit({
    custom_games_list: [full],
    get_presets: presets,
    custom_game_update: { ...full, actions: full.actions.slice(1) },
    custom_game_delete: [],
  });
  const { page } = o;
  await mountSheet(page);
  await page.waitForSelector('.cg-action[data-id="k0"]');
  // From 100 actions on, no new one.
  assert.equal(await page.isDisabled('.cg-new-action'), true);
  await page.click('.cg-action[data-id="k0"] .cg-remove');
  await page.waitForSelector('.modal');
  assert.deepEqual(await page.$$eval('.modal-body p', (n) => n.map((p) => p.textContent)), [
    "L'action « Touche 0 » sera supprimée de ce jeu.",
    "Les scènes qui l'utilisent la garderont, marquée « Action supprimée » : elle ne fera plus rien pendant le live.",
  ]);
  await page.click('.modal-footer .btn-danger');
  await until(page, () => window.__mock.names().includes('custom_game_update'));
  const [sent] = await calls(page, 'custom_game_update');
  assert.equal(sent.game.actions.length, 99);
  assert.equal(
    sent.game.actions.some((a) => a.id === 'k0'),
    false,
  );
  await until(page, () => !document.querySelector('.cg-action[data-id="k0"]'));
  assert.equal(await page.isDisabled('.cg-new-action'), false);

  await page.click('.cg-delete');
  await page.waitForSelector('.modal');
  assert.deepEqual(await page.$$eval('.modal-body p', (n) => n.map((p) => p.textContent)), [
    'Le jeu « Mon jeu » et ses 99 actions seront supprimés.',
    'Ses 2 scènes restent, marquées « Jeu introuvable » : elles ne feront plus rien pendant le live.',
  ]);
  await page.click('.modal-footer .btn-danger');
  await until(page, () => window.went.includes('back'));
  assert.deepEqual(await calls(page, 'custom_game_delete'), [{ id: 'custom-1' }]);
  // Its own deletion's change event does not warn.
  await page.evaluate(() => window.__mock.emitByTheStreamer('custom_games_changed', []));
  await new Promise((r) => setTimeout(r, 100));
  assert.equal(await page.$$eval('.toast.warning', (n) => n.length), 0);
  // (« Supprimer le jeu » keeps the keyboard through its deletion: it leaves it, in a task of its
  // own, before the test takes the sheet out of the page, which its page's way back does itself.)
  await page.evaluate(async () => {
    document.activeElement.blur();
    await new Promise((r) => setTimeout(r, 0));
  });
  await page.evaluate(() => window.kit.unmount());

  // Another sheet whose game disappears from outside warns and goes back.
  await page.evaluate(() => (document.getElementById('main').textContent = ''));
  await mountSheet(page);
  await page.waitForSelector('.cg-head h1');
  await page.evaluate(() =>
    window.__mock.emitByTheStreamer('custom_games_changed', [
      { id: 'custom-2', name: 'Autre', exe: null, actions: [] },
    ]),
  );
  await toastSeen(page, 'warning', "Ce jeu personnalisé n'existe plus.");
  assert.deepEqual(await page.evaluate(() => window.went), ['back']);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

// An action row's buttons pressed on their icon, their text or their padding, with a rename of that
// action pushed between the press and the release or none (then pushed before the press): the
// engine sends one click to the same button, which acts on the action as the latest push has it.
const ROW_BUTTONS = [
  {
    button: 'cg-test',
    spots: SPOTS,
    async acted(page, name, n) {
      await toastSeen(page, 'error', `${name} : Rejeté — refusé`);
      assert.equal((await calls(page, 'custom_game_test_action')).length, n);
      assert.deepEqual((await calls(page, 'custom_game_test_action')).at(-1), {
        gameId: 'custom-1',
        actionId: 'a-hook',
        delayMs: 0,
      });
      await until(page, () => {
        const b = document.querySelector('.cg-action[data-id="a-hook"] .cg-test');
        return !b.disabled && b.getAttribute('aria-disabled') !== 'true';
      });
    },
  },
  {
    // An icon alone: no text to press.
    button: 'cg-remove',
    spots: ['icon', 'padding'],
    async acted(page, name) {
      await page.waitForSelector('.modal');
      assert.deepEqual(await page.$$eval('.modal-body p', (n) => n.map((p) => p.textContent).slice(0, 1)), [
        `L'action « ${name} » sera supprimée de ce jeu.`,
      ]);
      assert.equal(await page.$$eval('.modal', (n) => n.length), 1);
      await page.click('.modal-footer .btn-ghost');
      await until(page, () => !document.querySelector('.modal'));
      assert.equal(
        await page.evaluate(() => document.activeElement.matches('.cg-action[data-id="a-hook"] .cg-remove')),
        true,
        'the dialog gives the focus back to the same button',
      );
    },
  },
];

test('an action row’s « Tester » and « Supprimer » pressed on the icon, the text or the padding click once, with the latest action, across a pushed rename or none', async () => {
  const o = await openKit({
    custom_games_list: [GAME],
    custom_game_test_action: { ok: false, id: '', status: 'rejected', message: 'refusé' },
  });
  const { page } = o;
  await mountSheet(page);
  await page.waitForSelector('.cg-action[data-id="a-hook"]');
  const rename = async (name) => {
    await page.evaluate(
      ([game, hook]) => window.__mock.emitByTheStreamer('custom_games_changed', [game]),
      [{ ...GAME, actions: [KEY, { ...HOOK, name }] }],
    );
    await until(
      page,
      (n) => document.querySelector('.cg-action[data-id="a-hook"] .cg-action-name').textContent === n,
      name,
    );
  };
  let n = 0;
  let tests = 0;
  for (const { button, spots, acted } of ROW_BUTTONS) {
    for (const where of spots) {
      for (const pushed of [false, true]) {
        n += 1;
        const name = `Lumière ${n}`;
        const what = `${button} pressed on its ${where}, ${pushed ? 'a rename pushed before its release' : 'nothing pushed'}`;
        if (!pushed) await rename(name);
        const selector = `.cg-action[data-id="a-hook"] .${button}`;
        const at = await spotOf(page, selector, where);
        await page.evaluate((s) => (document.querySelector(s).__kept = true), selector);
        await countClicks(page, '.cg-action button');
        await pressAcross(page, at, pushed ? () => rename(name) : null);
        assert.deepEqual(await clicks(page), ['a-hook'], what);
        assert.equal(await page.evaluate((s) => document.querySelector(s).__kept, selector), true, what);
        if (button === 'cg-test') tests += 1;
        await acted(page, name, tests);
      }
    }
  }
  assert.deepEqual(await calls(page, 'custom_game_update'), []);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

// The sheet's buttons focused as a change of the game is pushed: the same buttons keep the focus,
// and Enter acts on the game as pushed.
test('the sheet’s buttons keep the focus through a pushed change of the game, and act on it as pushed', async () => {
  const o = await openKit({ custom_games_list: [GAME] });
  const { page } = o;
  await mountSheet(page);
  await page.waitForSelector('.cg-action[data-id="a-hook"]');
  let n = 0;
  for (const selector of ['.cg-rename', '.cg-delete', '.cg-new-action', '.cg-action[data-id="a-key"] .cg-edit']) {
    n += 1;
    await page.focus(selector);
    await page.evaluate((s) => (document.querySelector(s).__kept = true), selector);
    const name = `Mon jeu ${n}`;
    const pushed = { ...GAME, name, actions: [{ ...KEY, name: `Sauter ${n}` }, HOOK] };
    await page.evaluate((game) => window.__mock.emitByTheStreamer('custom_games_changed', [game]), pushed);
    await until(page, (t) => document.querySelector('.cg-head h1').textContent === t, name);
    assert.equal(await focusKept(page, selector), true, selector);
  }
  // Enter on the row's « Modifier » opens the editor of the action as pushed.
  await page.keyboard.press('Enter');
  await page.waitForSelector('#cga-name');
  assert.equal(await page.textContent('.modal-header h3'), `Modifier « Sauter ${n} »`);
  assert.equal(await page.inputValue('#cga-name'), `Sauter ${n}`);
  await page.keyboard.press('Escape');
  await until(page, () => !document.querySelector('.modal'));
  assert.equal(await page.evaluate(() => document.activeElement.__kept), true);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

// An action deleted with a click on its « Supprimer » and the question's « Supprimer »: while the
// deletion runs its buttons are off but keep the keyboard, so that the row, gone by the answer or by
// the change pushed before it, hands it to « Actions du jeu », also when it was the last one; the
// keys pressed next delete nothing more, and Tab goes on at the action after it.
test('an action deleted by a click leaves the keyboard on « Actions du jeu », whether its answer or a push takes the row away', async () => {
  const JUMP = { ...KEY, id: 'a-jump', name: 'Bondir' };
  const three = { ...GAME, actions: [KEY, HOOK, JUMP] };
  const o = await openKit({ custom_games_list: [three], custom_game_update: { hold: true } });
  const { page } = o;
  const cases = [
    // [the row deleted, the game as it was, the action Tab reaches next]
    ['a-hook', three, 'a-jump'],
    ['a-key', { ...GAME, actions: [KEY] }, null],
  ];
  try {
    await mountSheet(page);
    for (const [id, game, next] of cases) {
      for (const first of ['answer', 'push']) {
        for (const [keys, press] of Object.entries(KEYS_AFTER_DELETION)) {
          const what = `${id} deleted, ${first} first, then ${keys}`;
          const after = { ...game, actions: game.actions.filter((a) => a.id !== id) };
          // (The game as it was, put back as if by the streamer in another window.)
          await page.evaluate((g) => window.__mock.emitByTheStreamer('custom_games_changed', [g]), game);
          await until(page, (n) => document.querySelectorAll('.cg-action').length === n, game.actions.length);
          const before = (await calls(page, 'custom_game_update')).length;
          await page.click(`.cg-action[data-id="${id}"] .cg-remove`);
          await page.click('.modal-footer .btn-danger');
          await until(
            page,
            (n) => window.__mock.calls.filter((c) => c.name === 'custom_game_update').length > n,
            before,
          );
          assert.equal(
            await page.evaluate(() => document.activeElement.closest('.cg-action')?.dataset.id),
            id,
            `${what}: the keyboard stays on the row while its deletion runs`,
          );
          if (first === 'push')
            await page.evaluate((g) => window.__mock.emitByTheStreamer('custom_games_changed', [g]), after);
          const answered = await page.evaluate(() => window.__mock.answered.custom_game_update || 0);
          await page.evaluate((g) => window.__mock.pending.get('custom_game_update')(g), after);
          // The answer taken: the deletion is over.
          await until(page, (n) => window.__mock.answered.custom_game_update > n, answered);
          await until(page, (k) => !document.querySelector(`.cg-action[data-id="${k}"]`), id);
          assert.equal(
            await page.evaluate(() => document.activeElement.getAttribute('aria-label')),
            'Actions du jeu',
            `${what}: the keyboard on the list`,
          );
          await press(page);
          assert.equal(
            await page.evaluate(() => document.querySelectorAll('.modal').length),
            0,
            `${what}: no question`,
          );
          assert.equal((await calls(page, 'custom_game_update')).length, before + 1, `${what}: one deletion`);
          await page.keyboard.press('Tab');
          assert.equal(
            await page.evaluate(() => document.activeElement.closest('.cg-action')?.dataset.id ?? null),
            next,
            `${what}: Tab goes on after it`,
          );
        }
      }
    }
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('outside the application the sheet draws no game and sends nothing', async () => {
  const o = await openKit({}, { inApp: false });
  const { page } = o;
  await mountSheet(page);
  assert.equal(await page.textContent('.cg-sheet .notice'), "Disponible uniquement dans l'application Trovalen ZEZA.");
  assert.equal(await page.$$eval('.cg-action, .conn-panel', (n) => n.length), 0);
  assert.equal(await page.evaluate(() => window.__mock), undefined);
  await o.close();
});
