// The Minecraft page in headless Chromium under the production policy, with a mock shell.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withHarness, until, pageShown, toastSeen, KEYS_AFTER_DELETION } from './kit-page.mjs';
import { SPOTS, clicks, countClicks, pressAcross, spotOf } from './games-spots.mjs';

let h;
withHarness((started) => (h = started));

const XSS = '<img src=x onerror="window.__xss=1">';
const LINK = {
  method: 'rcon',
  host: '127.0.0.1',
  port: 25575,
  player: 'Steve',
  secret_set: true,
  configured: true,
  problem: null,
  warning: null,
};
const arrow = (at) => `execute at {joueur} run summon arrow ${at} {Motion:[0.0,-1.0,0.0]}`;
const ARROWS = {
  id: 'pluie-fleches',
  name: 'Pluie de flèches',
  icon: 'fa-location-arrow',
  description: '',
  commands: ['~1 ~10 ~', '~-1 ~10 ~', '~ ~10 ~1', '~ ~10 ~-1', '~ ~10 ~'].map(arrow),
  delay_ms: 200,
};
const TNT = {
  id: 'tnt',
  name: 'TNT',
  icon: 'fa-bomb',
  description: '',
  commands: ['execute at {joueur} run summon tnt ~ ~1 ~'],
  delay_ms: 0,
};

// Opens the window on the Minecraft page; `requests` collects every address the page asks for.
async function openPage(answers, options = {}) {
  const o = await h.open('/index.html', {
    answers: { minecraft_get_config: LINK, minecraft_list_actions: [TNT, ARROWS], ...answers },
    ...options,
  });
  o.requests = [];
  o.page.on('request', (r) => o.requests.push(r.url()));
  await o.page.click('.nav-item[data-page="minecraft"]');
  await o.page.waitForSelector('.minecraft .mc-pill');
  return o;
}

const calls = (page, name) =>
  page.evaluate((n) => window.__mock.calls.filter((c) => c.name === n).map((c) => c.args), name);

async function noProblems(o) {
  assert.deepEqual(await o.check(), []);
  assert.equal(await o.page.evaluate(() => window.__xss), undefined);
  assert.deepEqual(
    o.requests.filter((u) => /\/x$/.test(u)),
    [],
  );
}

async function openEditor(page, which) {
  if (which) await page.click(`.mc-action[data-id="${which}"] .mc-edit-action`);
  else await page.click('.mc-actions-card .btn-primary');
  await page.waitForSelector('#mca-name');
}

// The link read after the page is drawn (a slow back end): the badge of a stored secret comes into
// a line that kept its height, and the fields below stay where they are drawn.
test('the link read late moves nothing: the secret line keeps the badge’s height', async () => {
  const o = await openPage({ minecraft_get_config: { hold: true } });
  const { page } = o;
  const where = () =>
    page.$$eval('.mc-form input, .mc-form button', (n) =>
      n.map((e) => [e.id || e.title || e.textContent.trim(), e.getBoundingClientRect().top]),
    );
  try {
    await until(page, () => window.__mock.pending.has('minecraft_get_config'));
    await pageShown(page);
    // (Its fonts in: one that comes moves the texts it lays out again, as the check allows.)
    await page.evaluate(() => document.fonts.ready.then(() => null));
    const before = await where();
    await page.evaluate((l) => window.__mock.pending.get('minecraft_get_config')(l), LINK);
    await until(page, () => !document.querySelector('.mc-secret-badge').hidden);
    // (As the check of the page moving by itself counts: a control 3 px away or more moved.)
    const after = await where();
    const moved = after.filter(([, top], i) => Math.abs(top - before[i][1]) >= 3);
    assert.deepEqual(moved, [], JSON.stringify({ before, after }));
    await noProblems(o);
  } finally {
    await o.close();
  }
});

test('the link is read into the form, saved with its checks and the secret sent apart', async () => {
  const saved = { ...LINK, host: '192.168.1.20', port: 25575, player: 'Alex' };
  const o = await openPage({ minecraft_set_config: { ...saved, secret_set: false }, minecraft_set_secret: saved });
  const { page } = o;
  await until(page, () => document.querySelector('.mc-pill-text').textContent === 'Configuré · non testé');
  assert.equal(await page.inputValue('#mc-host'), '127.0.0.1');
  assert.equal(await page.inputValue('#mc-port'), '');
  assert.equal(await page.getAttribute('#mc-port', 'placeholder'), '25575');
  assert.equal(await page.inputValue('#mc-player'), 'Steve');
  assert.equal(await page.getAttribute('#mc-secret', 'placeholder'), '•••••••• (enregistré)');
  assert.equal(await page.isVisible('.mc-secret-badge'), true);
  assert.equal(await page.isHidden('.mc-clear-text'), true);

  // A player name with an accent is refused before anything is sent.
  await page.fill('#mc-player', 'Stève');
  await page.click('.mc-connection .btn-primary');
  await toastSeen(page, 'error', 'Pseudo Minecraft invalide : 1 à 16 caractères, lettres sans accent, chiffres et _.');
  assert.deepEqual(await calls(page, 'minecraft_set_config'), []);

  // A host beyond this computer: the password would travel in clear.
  await page.fill('#mc-host', ' 192.168.1.20 ');
  assert.equal(
    await page.textContent('.mc-clear-text'),
    'RCON envoie le mot de passe en clair : à réserver à un réseau de confiance.',
  );
  await page.fill('#mc-port', '25575');
  await page.fill('#mc-player', 'Alex');
  await page.fill('#mc-secret', 'hunter2');
  await page.press('#mc-player', 'Enter');
  await toastSeen(page, 'success', 'Connexion Minecraft enregistrée.');
  assert.deepEqual(await calls(page, 'minecraft_set_config'), [
    { method: 'rcon', host: '192.168.1.20', port: 25575, player: 'Alex' },
  ]);
  assert.deepEqual(await calls(page, 'minecraft_set_secret'), [{ secret: 'hunter2' }]);
  assert.equal(await page.inputValue('#mc-secret'), '');
  assert.equal(await page.inputValue('#mc-port'), '');

  // ServerTap over https is not flagged; over http it is.
  await page.check('#mc-method-servertap');
  assert.equal(await page.textContent('label[for="mc-secret"]'), 'Clé ServerTap (facultative)');
  await page.fill('#mc-host', 'https://mc.example.com');
  assert.equal(await page.isHidden('.mc-clear-text'), true);
  await page.fill('#mc-host', 'http://mc.example.com');
  assert.match(await page.textContent('.mc-clear-text'), /^ServerTap sans https envoie la clé en clair/);
  await noProblems(o);
  await o.close();
});

test('testing saves the edited form first, then shows the server reply as text', async () => {
  const o = await openPage({
    minecraft_set_config: LINK,
    minecraft_test: `${XSS}\nThere are 0 of a max of 20 players online`,
  });
  const { page } = o;
  await until(page, () => document.querySelector('.mc-pill-text').textContent === 'Configuré · non testé');
  await page.click('text=Tester la connexion');
  await until(page, () => document.querySelector('.mc-pill-text').textContent === 'Connecté');
  assert.deepEqual(await calls(page, 'minecraft_set_config'), []);
  assert.equal(await page.textContent('.mc-answer.ok'), `${XSS}\nThere are 0 of a max of 20 players online`);
  assert.match(await page.textContent('.mc-test-when'), /^Test du \d\d\/\d\d\/\d{4} à \d\d:\d\d:\d\d$/);
  assert.equal(await page.$$eval('.minecraft img', (n) => n.length), 0);

  // An edited player is saved before the test; a failure is shown in place of the reply.
  await page.evaluate(() => window.__mock.answer('minecraft_test', { error: 'Connexion refusée par 127.0.0.1:25575' }));
  await page.fill('#mc-player', 'Alex');
  await page.click('text=Tester la connexion');
  await until(page, () => document.querySelector('.mc-pill-text').textContent === 'Échec de connexion');
  assert.deepEqual(await calls(page, 'minecraft_set_config'), [
    { method: 'rcon', host: '127.0.0.1', port: null, player: 'Alex' },
  ]);
  assert.equal(await page.textContent('.mc-answer.error'), 'Connexion refusée par 127.0.0.1:25575');
  await noProblems(o);
  await o.close();
});

test('a link not configured shows its problem and a clear of the secret asks first', async () => {
  const bare = { ...LINK, method: 'servertap', port: 4567, secret_set: true, configured: false, problem: XSS };
  const o = await openPage({ minecraft_get_config: bare, minecraft_set_secret: { ...bare, secret_set: false } });
  const { page } = o;
  await until(page, () => document.querySelector('.mc-pill-text').textContent === 'Non configuré');
  assert.equal(await page.textContent('.mc-problem'), XSS);
  assert.equal(await page.isChecked('#mc-method-servertap'), true);
  await page.click('.mc-connection .form-row .btn-ghost');
  await page.waitForSelector('.modal');
  assert.equal(await page.textContent('.modal-body'), 'La clé servertap enregistrée sera supprimée de cet ordinateur.');
  await page.click('.modal .btn-danger');
  await toastSeen(page, 'success', 'Secret effacé.');
  assert.deepEqual(await calls(page, 'minecraft_set_secret'), [{ secret: null }]);
  assert.equal(await page.isDisabled('.mc-connection .form-row .btn-ghost'), true);
  assert.equal(await page.getAttribute('#mc-secret', 'placeholder'), "Laissez vide si ServerTap n'a pas de clé");
  await noProblems(o);
  await o.close();
});

test('a new action is saved without "/", an unknown variable is refused and nothing is sent', async () => {
  const gift = {
    id: 'give-joueur-diamond',
    name: 'Diamant',
    icon: '',
    description: '',
    commands: ['give {joueur} diamond 1'],
    delay_ms: 0,
  };
  const o = await openPage({ minecraft_save_action: gift });
  const { page } = o;
  await page.waitForSelector('.mc-action[data-id="tnt"]');
  await openEditor(page, null);
  assert.equal(await page.textContent('.modal-header h3'), 'Nouvelle action Minecraft');
  await page.fill('#mca-name', ' Diamant ');
  await page.fill('#mca-commands', 'say {username}');
  await page.click('.modal .btn-primary');
  assert.equal(
    await page.textContent('.mc-editor-problem'),
    'Commande 1 : variable inconnue {username} (variables : {joueur} {pseudo} {quantite} {cadeau}).',
  );
  await page.fill('#mca-name', '😀'.repeat(61));
  await page.click('.modal .btn-primary');
  assert.equal(await page.textContent('.mc-editor-problem'), 'Nom trop long (60 caractères max).');
  assert.deepEqual(await calls(page, 'minecraft_save_action'), []);

  // The chips insert at the caret, in place of the selection.
  await page.fill('#mca-name', ' Diamant ');
  await page.fill('#mca-commands', '/give PLAYER diamond 1');
  await page.evaluate(() => document.querySelector('#mca-commands').setSelectionRange(6, 12));
  await page.click('.mc-chip:text("{joueur}")');
  assert.equal(await page.inputValue('#mca-commands'), '/give {joueur} diamond 1');
  await page.click('.modal .btn-primary');
  await page.waitForSelector('.modal', { state: 'detached' });
  assert.deepEqual(await calls(page, 'minecraft_save_action'), [
    {
      action: {
        id: '',
        name: 'Diamant',
        icon: '',
        description: '',
        commands: ['give {joueur} diamond 1'],
        delay_ms: 0,
      },
    },
  ]);
  assert.equal(await page.textContent('.toast.success .toast-message'), 'Action « Diamant » créée.');
  await page.waitForSelector('.mc-action[data-id="give-joueur-diamond"] .fa-cube');
  assert.equal(await page.textContent('.mc-count'), '3');
  await noProblems(o);
  await o.close();
});

test('the built-in "Pluie de flèches" is saved as it is, and a 60-emoji name goes through', async () => {
  const o = await openPage({ minecraft_save_action: ARROWS });
  const { page } = o;
  await page.waitForSelector('.mc-action[data-id="pluie-fleches"]');
  assert.equal(
    await page.textContent('.mc-action[data-id="pluie-fleches"] .mc-action-line'),
    '5 commandes · pause 200 ms',
  );
  await openEditor(page, 'pluie-fleches');
  assert.equal(await page.textContent('.modal-header h3'), 'Modifier « Pluie de flèches »');
  assert.equal(await page.inputValue('#mca-delay'), '200');
  await page.click('.modal .btn-primary');
  await page.waitForSelector('.modal', { state: 'detached' });
  assert.deepEqual(await calls(page, 'minecraft_save_action'), [{ action: ARROWS }]);
  assert.equal(await page.textContent('.toast.success .toast-message'), 'Action « Pluie de flèches » enregistrée.');

  const emoji = '😀'.repeat(60);
  await page.evaluate((a) => window.__mock.answer('minecraft_save_action', a), { ...TNT, name: emoji });
  await openEditor(page, 'tnt');
  await page.fill('#mca-name', emoji);
  await page.click('.modal .btn-primary');
  await page.waitForSelector('.modal', { state: 'detached' });
  assert.equal((await calls(page, 'minecraft_save_action'))[1].action.name, emoji);
  await page.waitForSelector(`.mc-action[data-id="tnt"] .mc-action-name:text("${emoji}")`);
  assert.equal(await page.$$eval('.mc-action', (n) => n.map((r) => r.dataset.id).join()), 'tnt,pluie-fleches');
  await noProblems(o);
  await o.close();
});

test('names, icons, descriptions and test answers from the store and the server are text only', async () => {
  const evil = {
    id: 'evil',
    name: XSS,
    icon: 'fa-bomb x" onmouseover="window.__xss=1',
    description: XSS,
    commands: ['say a', 'say b'],
    delay_ms: 0,
  };
  const o = await openPage({
    minecraft_list_actions: [evil, TNT],
    minecraft_test_action: { ok: false, id: 'd1', status: 'rejected', message: XSS },
  });
  const { page } = o;
  await page.waitForSelector('.mc-action[data-id="evil"]');
  assert.equal(await page.textContent('.mc-action[data-id="evil"] .mc-action-name'), XSS);
  assert.equal(await page.textContent('.mc-action[data-id="evil"] .mc-action-line'), `2 commandes · ${XSS}`);
  assert.equal(await page.getAttribute('.mc-action[data-id="evil"] .mc-action-icon i', 'class'), 'fa-solid fa-cube');
  assert.equal(await page.getAttribute('.mc-action[data-id="tnt"] .mc-action-icon i', 'class'), 'fa-solid fa-bomb');
  await page.click('.mc-action[data-id="evil"] .mc-test-action');
  await toastSeen(page, 'error', `${XSS} : Rejeté — ${XSS}`);
  assert.deepEqual(await calls(page, 'minecraft_test_action'), [{ id: 'evil' }]);
  await page.hover('.mc-action[data-id="evil"] .mc-action-icon');
  assert.equal(await page.$$eval('img', (n) => n.filter((i) => i.getAttribute('src') === 'x').length), 0);
  await noProblems(o);
  await o.close();
});

test('deleting asks first, restoring counts what came back, and pushed changes replace the page', async () => {
  const o = await openPage({ minecraft_delete_action: [ARROWS], minecraft_restore_defaults: [ARROWS, TNT] });
  const { page } = o;
  await page.waitForSelector('.mc-action[data-id="tnt"]');
  await page.click('.mc-action[data-id="tnt"] .mc-delete-action');
  await page.waitForSelector('.modal');
  assert.equal(
    await page.textContent('.modal-body'),
    "« TNT » sera retirée de la bibliothèque. Les règles des Scènes qui l'utilisent ne feront plus rien.",
  );
  await page.click('.modal .btn-danger');
  await page.waitForSelector('.mc-action[data-id="tnt"]', { state: 'detached' });
  assert.deepEqual(await calls(page, 'minecraft_delete_action'), [{ id: 'tnt' }]);
  assert.equal(await page.textContent('.toast.success .toast-message'), 'Action « TNT » supprimée.');

  await page.click('text=Restaurer les actions de base');
  await toastSeen(page, 'success', '1 action de base restaurée.');
  await page.click('text=Restaurer les actions de base');
  await toastSeen(page, 'success', 'Toutes les actions de base sont déjà là.');

  // A change pushed by the back end (the streamer's own, made in another window): the list and the
  // untouched form follow it.
  await page.evaluate(
    (link) =>
      window.__mock.emitByTheStreamer('minecraft_changed', {
        config: { ...link, host: 'mc.local', port: 25580 },
        actions: [],
      }),
    LINK,
  );
  await page.waitForSelector('.mc-empty');
  assert.equal(await page.textContent('.mc-empty'), 'Aucune action. Créez-en une ou restaurez les actions de base.');
  assert.equal(await page.inputValue('#mc-host'), 'mc.local');
  assert.equal(await page.inputValue('#mc-port'), '25580');
  // With an edit not saved yet, the fields keep what the streamer typed.
  await page.fill('#mc-player', 'Alex');
  // The emit resolves once the page has taken the change.
  assert.equal(
    await page.evaluate(
      (link) =>
        window.__mock.emitByTheStreamer('minecraft_changed', { config: { ...link, host: 'other.local' }, actions: [] }),
      LINK,
    ),
    true,
  );
  assert.equal(await page.inputValue('#mc-host'), 'mc.local');
  assert.equal(await page.inputValue('#mc-player'), 'Alex');
  await noProblems(o);
  await o.close();
});

// A field of the link typed in before the page's read of the link answers, the answer or a pushed
// change then filling the form: the field keeps its focus, its text and its caret, the others
// show the link, and Enter saves the whole value.
const LINK_FIELDS = [
  { field: '#mc-host', part: '192.168.', rest: '1.20', saved: { host: '192.168.1.20' } },
  { field: '#mc-port', part: '255', rest: '80', saved: { port: 25580 } },
  { field: '#mc-player', part: 'Al', rest: 'ex', saved: { player: 'Alex' } },
];
const BY_ANSWER = (page) => page.evaluate((link) => window.__mock.pending.get('minecraft_get_config')(link), LINK);
const BY_PUSH = (page) =>
  page.evaluate((link) => window.__mock.emitByTheStreamer('minecraft_changed', { config: link, actions: [] }), LINK);
for (const { field, part, rest, saved } of LINK_FIELDS) {
  for (const [cause, fill] of [
    ['the read of the link answers', BY_ANSWER],
    ['the link is pushed', BY_PUSH],
  ]) {
    test(`${field} typed in while ${cause} keeps its focus and text and is saved whole`, async () => {
      const o = await openPage({ minecraft_get_config: { hold: true }, minecraft_set_config: LINK });
      const { page } = o;
      await until(page, () => window.__mock.pending.has('minecraft_get_config'));
      await page.click(field);
      await page.keyboard.press('Control+A');
      await page.keyboard.type(part);
      await fill(page);
      await until(page, () => document.querySelector('.mc-pill-text').textContent === 'Configuré · non testé');
      assert.deepEqual(
        await page.evaluate((s) => {
          const n = document.querySelector(s);
          return [document.activeElement === n, n.value, n.selectionStart];
        }, field),
        [true, part, part.length],
      );
      const shown = { '#mc-host': '127.0.0.1', '#mc-port': '', '#mc-player': 'Steve' };
      for (const [other, value] of Object.entries(shown))
        if (other !== field) assert.equal(await page.inputValue(other), value, other);
      await page.keyboard.type(rest);
      await page.keyboard.press('Enter');
      await toastSeen(page, 'success', 'Connexion Minecraft enregistrée.');
      assert.deepEqual(await calls(page, 'minecraft_set_config'), [
        { method: 'rcon', host: '127.0.0.1', port: null, player: 'Steve', ...saved },
      ]);
      await noProblems(o);
      await o.close();
    });
  }
}

// An action row's buttons pressed on their icon, their text or their padding, with a rename of that
// action pushed between the press and the release or none (then pushed before the press): the
// engine sends one click to the same button, which acts on the action as the latest push has it.
const ACTION_BUTTONS = [
  {
    button: 'mc-test-action',
    spots: SPOTS,
    async acted(page, name, n) {
      await toastSeen(page, 'error', `${name} : Rejeté — refusé`);
      assert.equal((await calls(page, 'minecraft_test_action')).length, n);
      assert.deepEqual((await calls(page, 'minecraft_test_action')).at(-1), { id: 'tnt' });
    },
  },
  {
    button: 'mc-edit-action',
    spots: SPOTS,
    async acted(page, name) {
      await page.waitForSelector('#mca-name');
      assert.equal(await page.textContent('.modal-header h3'), `Modifier « ${name} »`);
      assert.equal(await page.inputValue('#mca-name'), name);
      await page.keyboard.press('Escape');
    },
  },
  {
    // An icon alone: no text to press.
    button: 'mc-delete-action',
    spots: ['icon', 'padding'],
    async acted(page, name) {
      await page.waitForSelector('.modal .btn-danger');
      assert.equal(
        await page.textContent('.modal-body'),
        `« ${name} » sera retirée de la bibliothèque. Les règles des Scènes qui l'utilisent ne feront plus rien.`,
      );
      await page.click('.modal .btn-ghost');
    },
  },
];

test('an action row’s buttons pressed on the icon, the text or the padding click once, with the latest action, across a pushed rename or none', async () => {
  const o = await openPage({ minecraft_test_action: { ok: false, id: '', status: 'rejected', message: 'refusé' } });
  const { page } = o;
  await page.waitForSelector('.mc-action[data-id="tnt"]');
  const rename = async (name) => {
    await page.evaluate(
      (actions) => window.__mock.emitByTheStreamer('minecraft_changed', { actions }),
      [{ ...TNT, name }, ARROWS],
    );
    await until(
      page,
      (n) => document.querySelector('.mc-action[data-id="tnt"] .mc-action-name').textContent === n,
      name,
    );
  };
  let n = 0;
  let tests = 0;
  for (const { button, spots, acted } of ACTION_BUTTONS) {
    for (const where of spots) {
      for (const pushed of [false, true]) {
        n += 1;
        const name = `TNT ${n}`;
        const what = `${button} pressed on its ${where}, ${pushed ? 'a rename pushed before its release' : 'nothing pushed'}`;
        if (!pushed) await rename(name);
        const selector = `.mc-action[data-id="tnt"] .${button}`;
        const at = await spotOf(page, selector, where);
        await page.evaluate((s) => (document.querySelector(s).__kept = true), selector);
        await countClicks(page, '.mc-action button');
        await pressAcross(page, at, pushed ? () => rename(name) : null);
        assert.deepEqual(await clicks(page), ['tnt'], what);
        if (button === 'mc-test-action') tests += 1;
        await acted(page, name, tests);
        // The buttons are back on once the action is done, the focus on the button pressed.
        await until(
          page,
          (s) => {
            const b = document.querySelector(s);
            return !b.disabled && b.getAttribute('aria-disabled') !== 'true' && !document.querySelector('.modal');
          },
          selector,
        );
        assert.equal(await page.evaluate(() => document.activeElement.__kept), true, what);
      }
    }
  }
  assert.deepEqual(await calls(page, 'minecraft_delete_action'), []);
  assert.deepEqual(await calls(page, 'minecraft_save_action'), []);
  await noProblems(o);
  await o.close();
});

// An action deleted with a click on its « Supprimer » and the question's « Supprimer »: while the
// deletion runs its buttons are off but keep the keyboard, so that the row, gone by its answer or by
// the change pushed before it, hands it to « Actions Minecraft »; the keys pressed next delete
// nothing more, and Tab goes on at the action after it.
test('an action deleted by a click leaves the keyboard on « Actions Minecraft », whether its answer or a push takes the row away', async () => {
  const WOOD = { ...TNT, id: 'bois', name: 'Bois' };
  const o = await openPage({ minecraft_list_actions: [TNT, ARROWS, WOOD], minecraft_delete_action: { hold: true } });
  const { page } = o;
  try {
    for (const first of ['answer', 'push']) {
      for (const [keys, press] of Object.entries(KEYS_AFTER_DELETION)) {
        const what = `${first} first, then ${keys}`;
        // (The lists pushed are the streamer's doing: the actions put back elsewhere before each try,
        // and the change their deletion here sets off.)
        await page.evaluate(
          (actions) => window.__mock.emitByTheStreamer('minecraft_changed', { actions }),
          [TNT, ARROWS, WOOD],
        );
        await until(page, () => document.querySelectorAll('.mc-action').length === 3);
        const before = (await calls(page, 'minecraft_delete_action')).length;
        await page.click('.mc-action[data-id="pluie-fleches"] .mc-delete-action');
        await page.click('.modal-footer .btn-danger');
        await until(
          page,
          (n) => window.__mock.calls.filter((c) => c.name === 'minecraft_delete_action').length > n,
          before,
        );
        assert.equal(
          await page.evaluate(() => document.activeElement.closest('.mc-action')?.dataset.id),
          'pluie-fleches',
          `${what}: the keyboard stays on the row while its deletion runs`,
        );
        if (first === 'push')
          await page.evaluate(
            (actions) => window.__mock.emitByTheStreamer('minecraft_changed', { actions }),
            [TNT, WOOD],
          );
        await page.evaluate((v) => window.__mock.pending.get('minecraft_delete_action')(v), [TNT, WOOD]);
        await until(page, () => !document.querySelector('.mc-action[data-id="pluie-fleches"]'));
        await until(page, () => !document.querySelector('.mc-delete-action[aria-disabled="true"]'));
        assert.equal(
          await page.evaluate(() => document.activeElement.getAttribute('aria-label')),
          'Actions Minecraft',
          `${what}: the keyboard on the list`,
        );
        await press(page);
        assert.equal(await page.evaluate(() => document.querySelectorAll('.modal').length), 0, `${what}: no question`);
        assert.equal((await calls(page, 'minecraft_delete_action')).length, before + 1, `${what}: one deletion`);
        await page.keyboard.press('Tab');
        assert.equal(
          await page.evaluate(() => document.activeElement.closest('.mc-action')?.dataset.id),
          'bois',
          `${what}: Tab goes on at the action after it`,
        );
      }
    }
    await noProblems(o);
  } finally {
    await o.close();
  }
});

test('outside the application the page draws, sends nothing and says why', async () => {
  const o = await h.open('/index.html', { inApp: false });
  const { page } = o;
  o.requests = [];
  page.on('request', (r) => o.requests.push(r.url()));
  await page.click('.nav-item[data-page="minecraft"]');
  await page.waitForSelector('.minecraft .mc-outside');
  assert.equal(await page.textContent('.mc-outside'), "Disponible uniquement dans l'application Trovalen ZEZA.");
  assert.equal(await page.textContent('.minecraft h1'), 'Minecraft');
  assert.equal(await page.isHidden('.mc-pill'), true);
  assert.equal(await page.isDisabled('.mc-connection .btn-primary'), true);
  assert.equal(await page.isDisabled('.mc-actions-card .btn-primary'), true);
  assert.equal(await page.textContent('.mc-empty'), 'Aucune action. Créez-en une ou restaurez les actions de base.');
  assert.equal(await page.$$eval('.toast.error', (n) => n.length), 0);
  assert.equal(await page.evaluate(() => typeof window.__mock), 'undefined');
  await noProblems(o);
  await o.close();
});
