// The scene rule editor in headless Chromium under the production policy, mounted through the
// components' test page with a small scenes file and fed by the mock shell: the saving chain, the
// trigger picker, a failed save, leaving right after an edit, the rule tests, and outside texts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withHarness, until, ringShown, toastSeen, KEYS_AFTER_DELETION } from './kit-page.mjs';
import { pressSpot as spot } from './press-spot.mjs';

let h;
withHarness((started) => (h = started));

const XSS = '<img src=x onerror="window.__xss=1">';
const SAVE_FAILED = 'Son de « Rose » introuvable : importez-le à nouveau.';
const KEPT_NOTE =
  "Ce déclencheur est gardé tel qu'il a été lu : cette version peut seulement le déplacer ou le supprimer.";
const SOUND_DROPPED = 'Son retiré : seuls les déclencheurs « cadeau précis » et « follow » jouent un son.';

const CATALOGS = [
  {
    game: 'jeu',
    label: 'Jeu test',
    steam_app_id: 480,
    settings: { items: [{ key: 'vies', label: 'Vies', kind: 'int', min: 1, max: 5, read: true }] },
    actions: [
      { id: 'old', label: 'Ancienne', hidden: true },
      {
        id: 'spawn',
        label: 'Faire apparaître',
        category: 'Aider',
        params: [{ name: 'count', label: 'Nombre', kind: 'int', min: 1, max: 10, default: 2 }],
      },
      { id: 'boom', label: XSS, category: 'Chaos', dangerous: true },
    ],
  },
  {
    game: 'custom-1',
    label: 'Mon jeu',
    actions: [
      { id: 'a-key', label: 'Sauter' },
      { id: 'a-hook', label: 'Lumière' },
    ],
  },
];
const GIFTS = [
  { id: 5655, name: 'Rose', diamonds: 1, source: 'zeza' },
  { id: 77, name: XSS, diamonds: 5, source: 'zeza' },
];
const OPTIONS = { cooldown_ms: 0, per_user_cooldown_ms: 0, count_mode: 'repeat' };
const SOUND = { file: 's-0123456789abcdef.mp3', start_ms: 0, end_ms: null, volume: 80 };
const GIFT_RULE = {
  id: 'r-gift',
  name: 'Rose',
  enabled: true,
  trigger: { kind: 'gift_exact', gift_id: 5655, gift_name: 'Rose' },
  actions: [
    { game: 'jeu', action_id: 'spawn', params: { count: 3, extra: { keep: [1] } } },
    { game: 'jeu', action_id: 'boom', params: {} },
  ],
  options: OPTIONS,
  sound: SOUND,
};
const KEY_RULE = {
  id: 'r-key',
  name: '',
  enabled: true,
  trigger: { kind: 'follow' },
  actions: [{ game: 'custom-1', action_id: 'a-key', params: {} }],
  options: OPTIONS,
};
// Kept disabled by the back end because its action left the catalogue: it still saves as it is.
const GONE_RULE = {
  id: 'r-gone',
  name: '',
  enabled: false,
  trigger: { kind: 'share' },
  actions: [{ game: 'jeu', action_id: 'gone', params: [1, 'x'] }],
  options: OPTIONS,
};
const FILE = {
  version: 1,
  active: 's2',
  presets: [
    { id: 's1', name: 'Vide', game: 'jeu', rules: [], created_at_ms: 1 },
    {
      id: 's2',
      name: 'Cadeaux',
      game: 'jeu',
      rules: [
        GIFT_RULE,
        { ...GIFT_RULE, id: 'r-xss', trigger: { kind: 'gift_exact', gift_id: 77, gift_name: null }, sound: undefined },
        GONE_RULE,
      ],
      created_at_ms: 2,
    },
    { id: 's3', name: 'Perso', game: 'custom-1', rules: [KEY_RULE], created_at_ms: 3 },
  ],
};
const PERSONAL = [
  {
    id: 'custom-1',
    name: 'Mon jeu',
    exe: 'Jeu.exe',
    actions: [{ id: 'a-key', name: 'Sauter', kind: { type: 'key', binding: 'Space', hold_ms: 0 } }],
    rcon: null,
  },
];

// Opens the test page and mounts the editor of `id`; its `back` does what the scenes list does:
// unmount the editor, wait for the pending rule save, read the scenes.
async function openEditor(id, answers = {}, file = FILE, catalogs = CATALOGS) {
  const o = await h.open('/kit/kit.html', { answers: { get_gifts: GIFTS, get_presets: file, ...answers } });
  const { page } = o;
  o.requests = [];
  page.on('request', (r) => o.requests.push(r.url()));
  await until(page, () => window.kitReady === true);
  await page.evaluate(
    ({ file, id, catalogs }) => {
      window.kit.installContextMenus();
      window.kit.catalogues.set(catalogs);
      window.went = [];
      const view = document.getElementById('main').appendChild(document.createElement('div'));
      view.className = 'scenes-view';
      const unmount = window.kit.sceneEditor.mountSceneEditor(view, {
        id,
        file,
        back: () => {
          window.went.push('back');
          unmount();
          window.kit.sceneEditor.pendingRuleSave().then(() => window.kit.commands.getPresets());
        },
      });
    },
    { file, id, catalogs },
  );
  await until(page, () => window.__mock.calls.some((c) => c.name === 'get_gifts'));
  return o;
}

const calls = (page, name) =>
  page.evaluate((name) => window.__mock.calls.filter((c) => c.name === name).map((c) => c.args), name);
const saves = (page) => calls(page, 'save_preset_rules');
const toastText = (page, level) => page.textContent(`.toast.${level}:not(.hiding) .toast-message`);

// Chooses a tab of the open trigger picker and validates it.
async function pickTab(page, tab) {
  await page.click(`.trigger-tab[data-tab="${tab}"]`);
  await page.click('.modal-footer .btn-primary');
}

test('a new rule and a second edit within 400 ms go out as one save of a follow rule', async () => {
  const o = await openEditor('s1', {
    list_mods: [{ id: 'jeu', installed: true, runs_as: 'game', game_running: false, can_launch: true }],
  });
  const { page } = o;
  assert.equal(await page.textContent('.rules-empty h4'), 'Aucun déclencheur.');
  // All in the page, so that the edits surely fall within the delay.
  await page.evaluate(async () => {
    window.__layoutShifts.acting();
    document.querySelector('.scene-add-rule').click();
    document.querySelector('.trigger-tab[data-tab="follow"]').click();
    document.querySelector('.modal-footer .btn-primary').click();
    await new Promise((r) => setTimeout(r, 30));
    document.querySelector('.rule-follow-once').click();
    document.querySelector('.rule-follow-once').click();
  });
  await until(page, () => window.__mock.calls.some((c) => c.name === 'save_preset_rules'));
  await new Promise((r) => setTimeout(r, 600));
  const sent = await saves(page);
  assert.equal(sent.length, 1);
  assert.equal(sent[0].id, 's1');
  assert.equal(sent[0].rules.length, 1);
  const [rule] = sent[0].rules;
  assert.match(rule.id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  assert.deepEqual(rule, {
    id: rule.id,
    name: '',
    enabled: true,
    trigger: { kind: 'follow' },
    actions: [{ game: 'jeu', action_id: 'spawn', params: { count: 2 } }],
    options: OPTIONS,
  });
  assert.equal(await page.textContent('.rule-card .trig-label'), 'Follow');
  assert.equal(await page.textContent('.rule-card .rule-count'), '1 action');
  assert.equal(await page.$$eval('.rules-toolbar:not([hidden])', (n) => n.length), 0);
  // The header's game tools: the launch control follows the game's mod record; the mod settings
  // open in a dialog that reads them.
  await until(
    page,
    () => !document.querySelector('.scene-tools .launch-btn').matches(':disabled, [aria-disabled="true"]'),
  );
  assert.equal(await page.getAttribute('.scene-tools .launch-btn', 'title'), 'Lancer le jeu : Jeu test');
  assert.equal(await page.getAttribute('.scene-settings', 'title'), 'Réglages du mod de Jeu test');
  await page.click('.scene-settings');
  await page.waitForSelector('.modal .mod-settings');
  assert.equal(await page.textContent('.modal h3'), 'Réglages de Jeu test');
  await until(page, () => window.__mock.calls.some((c) => c.name === 'mod_settings_get'));
  await page.click('.modal-footer .btn-secondary');
  assert.equal(await page.$$eval('.scene-connection', (n) => n.length), 0);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('the trigger picker: likes 0 refused, a sound dropped for a share, a chat command written as its pattern', async () => {
  const o = await openEditor('s2');
  const { page } = o;
  assert.equal(await page.textContent('.rules-count'), '3 déclencheurs');
  assert.equal(await page.textContent('.rule-card[data-id="r-gone"].off .rule-off'), ' Désactivé');
  // The scene board's toggle opens its panel (tested on its own) and closes it again.
  assert.equal(await page.isDisabled('.scene-board'), false);
  assert.equal(await page.inputValue('.scene-name-input'), 'Cadeaux');
  assert.equal(await page.textContent('.scene-active'), ' Scène active');
  await page.waitForSelector('.rule-card[data-id="r-xss"] .trig-label');
  // Rules start folded: the trigger button opens the card, a second click the picker.
  await page.click('.rule-card[data-id="r-gift"] .trig-btn');
  await page.waitForSelector('.rule-card[data-id="r-gift"]:not(.collapsed)');
  await page.click('.rule-card[data-id="r-gift"] .trig-btn');
  await page.waitForSelector('.trigger-picker');
  assert.equal(await page.textContent('.trigger-gift-line'), 'Cadeau choisi : Rose');
  await page.click('.trigger-tab[data-tab="likes"]');
  await page.fill('.trigger-likes', '0');
  await page.click('.modal-footer .btn-primary');
  assert.equal(await page.textContent('.trigger-error'), 'Indiquez un nombre entier de likes entre 1 et 1 000 000.');
  assert.equal(await page.$$eval('.trigger-picker', (n) => n.length), 1);
  await pickTab(page, 'share');
  await toastSeen(page, 'info', SOUND_DROPPED);
  await until(page, () => window.__mock.calls.some((c) => c.name === 'save_preset_rules'));
  let sent = await saves(page);
  assert.equal(sent.length, 1);
  assert.deepEqual(sent[0].rules[0].trigger, { kind: 'share' });
  assert.equal('sound' in sent[0].rules[0], false);
  // The other rule keeps its gift, shown by name as text.
  assert.deepEqual(sent[0].rules[1].trigger, { kind: 'gift_exact', gift_id: 77, gift_name: null });
  assert.equal(await page.textContent('.rule-card[data-id="r-xss"] .trig-label'), XSS);
  assert.deepEqual(sent[0].rules[2], GONE_RULE);

  await page.click('.rule-card[data-id="r-gift"] .trig-btn');
  await page.click('.trigger-tab[data-tab="chat"]');
  await page.fill('.trigger-command', '!Super-Saut encore');
  assert.equal(await page.isChecked('.trigger-chat-word'), true);
  await page.click('.modal-footer .btn-primary');
  await until(page, () => window.__mock.calls.filter((c) => c.name === 'save_preset_rules').length === 2);
  sent = await saves(page);
  assert.deepEqual(sent[1].rules[0].trigger, { kind: 'comment_command', pattern: '(?i)^\\s*!super\\-saut(\\s|$)' });
  assert.equal(await page.textContent('.rule-card[data-id="r-gift"] .trig-label'), 'Commande !super-saut');

  // The picker of the other gift rule warns when the same gift is chosen twice, as text.
  await page.click('.rule-card[data-id="r-xss"] .trig-btn');
  await page.click('.rule-card[data-id="r-xss"] .trig-btn');
  await page.waitForSelector('.trigger-picker');
  assert.equal(await page.textContent('.trigger-gift-line'), `Cadeau choisi : ${XSS}`);
  await page.click('.modal-footer .btn-ghost');
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  assert.deepEqual(
    o.requests.filter((u) => /\/x$/.test(u)),
    [],
  );
  // The overlays and the screens are listed once for the launch actions; the board only once opened.
  assert.deepEqual(
    (await page.evaluate(() => window.__mock.names())).filter((n) => /^(overlays_|screens_|scene_board)/.test(n)),
    ['overlays_list', 'screens_list'],
  );
  await page.click('.scene-board');
  await page.waitForSelector('.scene-editor .board-panel');
  await until(page, () => window.__mock.calls.some((c) => c.name === 'scene_board' && c.args.id === 's2'));
  await page.click('.scene-board');
  await until(page, () => !document.querySelector('.board-panel'));
  assert.deepEqual(await o.check(), []);
  await o.close();
});

// The keyboard in the header and the trigger picker: « Ajouter un déclencheur » opens « Quand ? »
// with the keyboard in it (on « Valider » for the new rule's follow, whose tab has no field; in
// the gift search for a gift rule), never behind it, and the dialog gives it back as it closes; the
// scene's name renamed with Enter (the answer held) or given back with Escape keeps the keyboard,
// and what is typed next goes into it.
test('« Quand ? » opens with the keyboard in it, and the scene’s name keeps it through Enter and Escape', async () => {
  const o = await openEditor('s2', { rename_preset: { hold: true } });
  const { page } = o;
  const keyboard = () =>
    page.evaluate(() => {
      const a = document.activeElement;
      return `${a.closest('.modal') ? 'dialog' : 'page'}: ${a.getAttribute('aria-label') || a.textContent.trim()}`;
    });
  try {
    await page.waitForSelector('.rule-card[data-id="r-gift"] .trig-btn');
    for (const [how, open, want] of [
      ['a new rule', () => page.click('.scene-add-rule'), 'dialog: Valider'],
      [
        'a gift rule',
        async () => {
          await page.click('.rule-card[data-id="r-gift"] .trig-btn');
          await page.waitForSelector('.rule-card[data-id="r-gift"]:not(.collapsed)');
          await page.click('.rule-card[data-id="r-gift"] .trig-btn');
        },
        'dialog: Rechercher un cadeau par nom ou ID',
      ],
    ]) {
      await open();
      await page.waitForSelector('.trigger-picker');
      assert.equal(await keyboard(), want, how);
      await page.keyboard.press('Escape');
      await until(page, () => !document.querySelector('.modal'));
      assert.match(await keyboard(), /^page: /, `${how}: given back`);
    }

    await page.click('.scene-name-input');
    await page.keyboard.press('End');
    await page.keyboard.type(' du soir');
    await page.keyboard.press('Enter');
    await until(page, () => window.__mock.pending.has('rename_preset'));
    assert.deepEqual((await calls(page, 'rename_preset')).at(-1), { id: 's2', name: 'Cadeaux du soir' });
    assert.equal(await keyboard(), 'page: Nom de la scène', 'kept while the rename runs');
    const renamed = {
      ...FILE,
      presets: FILE.presets.map((p) => (p.id === 's2' ? { ...p, name: 'Cadeaux du soir' } : p)),
    };
    await page.evaluate((file) => (window.__mock.answers.get_presets = file), renamed);
    await page.evaluate(() => window.__mock.pending.get('rename_preset')(null));
    await until(page, () => !document.querySelector('.scene-name-input').readOnly);
    assert.equal(await keyboard(), 'page: Nom de la scène', 'kept once renamed');
    await page.keyboard.type(' 2');
    assert.equal(await page.inputValue('.scene-name-input'), 'Cadeaux du soir 2');
    await page.keyboard.press('Escape');
    assert.equal(await page.inputValue('.scene-name-input'), 'Cadeaux du soir');
    assert.equal(await keyboard(), 'page: Nom de la scène', 'kept through Escape');
    assert.equal((await calls(page, 'rename_preset')).length, 1);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('leaving 100 ms after an edit saves it before the list reads the scenes', async () => {
  const o = await openEditor('s3');
  const { page } = o;
  // A single rule is always open.
  await page.waitForSelector('.rule-card:not(.collapsed) .rule-follow-once');
  await page.click('.rule-follow-once');
  await new Promise((r) => setTimeout(r, 100));
  await page.click('.scene-back');
  await until(page, () => window.__mock.calls.some((c) => c.name === 'get_presets'));
  assert.deepEqual(await page.evaluate(() => window.went), ['back']);
  const names = (await page.evaluate(() => window.__mock.names())).filter(
    (n) => n === 'save_preset_rules' || n === 'get_presets',
  );
  assert.deepEqual(names, ['save_preset_rules', 'get_presets']);
  assert.deepEqual((await saves(page))[0].rules[0].options, { ...OPTIONS, follow_once_per_zeza: true });
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('a failed save shows its error, reads the scenes and draws the stored rules; names are checked in script', async () => {
  // The save is held until the edit was read: its failure puts the stored rule back, and the save
  // goes out by itself a moment after the edit (sooner than a loaded machine reads the page).
  const o = await openEditor('s2', { save_preset_rules: { hold: true } });
  const { page } = o;
  await page.click('.rule-card[data-id="r-gift"] .trig-btn');
  await page.click('.rule-card[data-id="r-gift"] .trig-btn');
  await pickTab(page, 'follow');
  assert.equal(await page.textContent('.rule-card[data-id="r-gift"] .trig-label'), 'Follow');
  await until(page, () => window.__mock.failing.has('save_preset_rules'));
  await page.evaluate((e) => window.__mock.failing.get('save_preset_rules')(e), SAVE_FAILED);
  await toastSeen(page, 'error', SAVE_FAILED);
  await until(page, () => window.__mock.calls.some((c) => c.name === 'get_presets'));
  await until(page, () => document.querySelector('.rule-card[data-id="r-gift"] .trig-label').textContent === 'Rose');
  assert.equal((await saves(page)).length, 1);

  // 61 characters are refused without a request; 60 emoji (120 UTF-16 units) are sent.
  await page.fill('.scene-name-input', 'a'.repeat(61));
  await page.press('.scene-name-input', 'Enter');
  await toastSeen(page, 'error', 'Le nom de la scène doit contenir de 1 à 60 caractères.');
  assert.equal(await page.inputValue('.scene-name-input'), 'Cadeaux');
  await page.fill('.scene-name-input', ` ${'😀'.repeat(60)} `);
  await page.press('.scene-name-input', 'Enter');
  await until(page, () => window.__mock.calls.some((c) => c.name === 'rename_preset'));
  assert.deepEqual(await calls(page, 'rename_preset'), [{ id: 's2', name: '😀'.repeat(60) }]);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

// The fields of an open rule typed into while the game catalogues change, which draws every rule
// card anew, and while the overlays change: the field stays the same element, with its text, caret
// and selection; a trim time saved when it is left is not saved half-typed; the whole value is
// what the scene then keeps. A row may give the Rose rule other actions (`actions`), the
// catalogues their own list, and the answers the editor reads before the typing (`ready`).
const SAY = { id: 'say', label: 'Dire', category: 'Aider', params: [{ name: 'text', label: 'Texte', kind: 'string' }] };
const SAY_CATALOGS = CATALOGS.map((c) => (c.game === 'jeu' ? { ...c, actions: [...c.actions, SAY] } : c));
const CARD_FIELDS = [
  {
    field: '.ra-number',
    part: '1',
    rest: '0',
    end: 'Tab',
    caret: null,
    kept: (rule) => rule.actions[0].params.count === 10,
  },
  {
    field: '.ra-trim-start-field',
    part: '0:01',
    rest: '.5',
    end: 'Enter',
    caret: 4,
    kept: (rule) => rule.sound.start_ms === 1500,
  },
  {
    field: '.ra-text',
    part: 'Sa',
    rest: 'lut',
    end: 'Tab',
    caret: 2,
    actions: [{ game: 'jeu', action_id: 'say', params: { text: 'Bonjour' } }],
    catalogs: SAY_CATALOGS,
    kept: (rule) => rule.actions[0].params.text === 'Salut',
  },
  {
    field: '.ra-seconds',
    part: '4',
    rest: '5',
    end: 'Tab',
    caret: 1,
    actions: [{ game: 'overlay', action_id: 'timer_add', params: { overlay_id: 't1', seconds: 30 } }],
    answers: { overlays_list: [{ id: 't1', kind: 'timer', name: 'Chrono' }] },
    ready: ['overlays_list'],
    kept: (rule) => rule.actions[0].params.seconds === 45,
  },
];
const withGiftActions = (actions) => ({
  ...FILE,
  presets: FILE.presets.map((p) =>
    p.id === 's2' ? { ...p, rules: p.rules.map((r) => (r.id === 'r-gift' ? { ...r, actions } : r)) } : p,
  ),
});
for (const { field, part, rest, end, caret, kept, actions, catalogs = CATALOGS, answers, ready = [] } of CARD_FIELDS) {
  test(`${field} of a rule: typing goes on while the catalogues and the overlays change`, async () => {
    const o = await openEditor(
      's2',
      { sounds_list: [{ file: SOUND.file, name: 'Bip', duration_ms: 3000, size: 10 }], ...answers },
      actions ? withGiftActions(actions) : FILE,
      catalogs,
    );
    const { page } = o;
    for (const name of ready) await until(page, (n) => window.__mock.answered[n] > 0, name);
    const target = `.rule-card[data-id="r-gift"] ${field}`;
    await page.click('.rule-card[data-id="r-gift"] .rule-fold');
    await page.waitForSelector(target);
    await page.click(target);
    await page.keyboard.press('Control+A');
    await page.keyboard.type(part);
    const before = (await saves(page)).length;
    await page.evaluate(() => (document.activeElement.__typedIn = true));
    const seen = async () =>
      page.evaluate((s) => {
        const n = document.querySelector(s);
        const a = document.activeElement;
        return {
          same: a === n && a.__typedIn === true,
          value: n.value,
          caret: n.selectionStart,
          end: n.selectionEnd,
        };
      }, target);
    const want = { same: true, value: part, caret, end: caret };
    // Every card built anew (the catalogues), then the cards that launch overlays (another rule's
    // change): the field is the same element, with its text, caret and selection.
    const cards = () => window.__draws;
    await page.evaluate(() => {
      window.__draws = 0;
      new MutationObserver(() => window.__draws++).observe(document.querySelector('.rules-list'), {
        childList: true,
        subtree: true,
      });
    });
    const more = catalogs.map((c) =>
      c.game === 'jeu' ? { ...c, actions: [...c.actions, { id: 'extra', label: 'Autre', category: 'Aider' }] } : c,
    );
    await page.evaluate((list) => window.kit.catalogues.set(list), more);
    await until(page, cards);
    assert.deepEqual(await seen(), want, 'catalogues pushed');
    const draws = await page.evaluate(cards);
    // (A timer made elsewhere by the streamer, another window.)
    await page.evaluate(() =>
      window.__mock.emitByTheStreamer('overlays_changed', [{ id: 't1', kind: 'timer', name: 'Autre' }]),
    );
    await until(page, (n) => window.__draws > n, draws);
    assert.deepEqual(await seen(), want, 'overlays pushed');
    // Another rule dropped before it (the streamer's drag, by script): the list is drawn in its new
    // order around the card in use.
    await page.evaluate(() =>
      window.__layoutShifts.act(() => {
        const card = (id) => document.querySelector(`.rule-card[data-id="${id}"]`);
        const data = new DataTransfer();
        card('r-gone')
          .querySelector('.rule-drag')
          .dispatchEvent(new DragEvent('dragstart', { bubbles: true, dataTransfer: data }));
        card('r-gift').dispatchEvent(
          new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: data }),
        );
        card('r-gift').dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: data }));
      }),
    );
    await until(page, () => document.querySelector('.rules-list').firstElementChild.dataset.id === 'r-gone');
    assert.deepEqual(await seen(), want, 'rules reordered');
    await page.keyboard.type(rest);
    await page.keyboard.press(end);
    await until(page, (n) => window.__mock.calls.filter((c) => c.name === 'save_preset_rules').length > n, before);
    const rule = (r) => r.rules.find((x) => x.id === 'r-gift');
    // A field that saves as it is typed may send its first digits before the whole value.
    const last = async () => rule((await saves(page)).at(-1));
    for (let t = Date.now(); !kept(await last()) && Date.now() - t < 5000; )
      await new Promise((r) => setTimeout(r, 25));
    assert.ok(kept(await last()), JSON.stringify(await last()));
    assert.ok(
      (await saves(page)).every((r) => rule(r).sound.start_ms !== 1000),
      'the half-typed start is never saved',
    );
    assert.deepEqual(await o.check(), []);
    await o.close();
  });
}

// The buttons of a rule card, where each is pressed, and what one click of it does (`state` reads
// what it changes; `once` says whether it changed it once from `before`; `reset` puts it back).
const GIFT_CARD = '.rule-card[data-id="r-gift"]';
const CARD_BUTTONS = [
  {
    button: `${GIFT_CARD} .ra-add`,
    spots: ['icon', 'text', 'padding'],
    text: 'span',
    state: () => document.querySelectorAll('.rule-card[data-id="r-gift"] .rule-chip').length,
    once: (before, after) => after === before + 1,
  },
  {
    button: `${GIFT_CARD} .trig-btn`,
    spots: ['icon', 'text', 'padding'],
    text: '.trig-label',
    // Folded, the trigger opens the card; a second click would open the trigger picker.
    state: () => [
      document.querySelector('.rule-card[data-id="r-gift"]').classList.contains('collapsed'),
      !!document.querySelector('.modal'),
    ],
    once: (before, after) => before[0] && !after[0] && !after[1],
    reset: () => document.querySelector('.rule-card[data-id="r-gift"] .rule-fold').click(),
  },
  {
    button: `${GIFT_CARD} .rule-fold`,
    spots: ['icon', 'padding'],
    state: () => document.querySelector('.rule-card[data-id="r-gift"]').classList.contains('collapsed'),
    once: (before, after) => before !== after,
  },
];

test('a button of a rule card pressed on its icon, its text or its padding clicks once, across a push that writes the cards again or none', async () => {
  const o = await openEditor('s2');
  const { page } = o;
  await page.waitForSelector(`${GIFT_CARD} .ra-add`);
  // Each push moves the rule's first action to another family in the catalogues: every card is
  // written again, the pressed one's chip in the family's colour (its text, and so every button
  // under the pointer, where they were).
  let moved = false;
  for (const { button, spots, text, state, once, reset } of CARD_BUTTONS) {
    for (const where of spots) {
      for (const push of [false, true]) {
        const what = `${button} pressed on its ${where}, ${push ? 'a push' : 'no push'} before the release`;
        const at = await spot(page, button, where, text);
        const before = await page.evaluate(state);
        await page.mouse.move(at.x, at.y);
        await page.mouse.down();
        if (push) {
          moved = !moved;
          const category = moved ? 'Chaos' : 'Aider';
          await page.evaluate(
            ([list, category]) =>
              window.kit.catalogues.set(
                list.map((c) =>
                  c.game === 'jeu'
                    ? { ...c, actions: c.actions.map((x) => (x.id === 'spawn' ? { ...x, category } : x)) }
                    : c,
                ),
              ),
            [CATALOGS, category],
          );
          await until(
            page,
            (cls) => document.querySelector('.rule-card[data-id="r-gift"] .rule-chip').classList.contains(cls),
            moved ? 'fam-chaos' : 'fam-aide',
          );
        }
        await page.mouse.up();
        // The click acts as its event is handled: what it changed is there once the release is.
        const after = await page.evaluate(state);
        assert.ok(once(before, after), `${what}: ${JSON.stringify([before, after])}`);
        await page.mouse.move(0, 0);
        if (reset) await page.evaluate(reset);
      }
    }
  }
  // A click of « Ajouter une action » per case, each appending one action, saved as one rule.
  await until(page, () =>
    window.__mock.calls
      .filter((c) => c.name === 'save_preset_rules')
      .some((c) => c.args.rules[0].actions.length === 2 + 6),
  );
  assert.deepEqual(await o.check(), []);
  await o.close();
});

// A rule card taken out by a read of the stored rules (another rule's save failed, and the stored
// file no longer holds this rule) while its trim time is typed in: the half-typed time is never
// saved, whatever key then leaves the field, and the keyboard stays in the list.
const GONE_FILE = {
  ...FILE,
  presets: FILE.presets.map((p) => (p.id === 's2' ? { ...p, rules: p.rules.filter((r) => r.id !== 'r-gift') } : p)),
};
for (const leave of ['Enter', 'Tab', 'click']) {
  test(`a rule card deleted elsewhere while its trim time is typed in sends nothing (left by ${leave})`, async () => {
    const o = await openEditor('s2', {
      sounds_list: [{ file: SOUND.file, name: 'Bip', duration_ms: 3000, size: 10 }],
      save_preset_rules: { hold: true },
      get_presets: GONE_FILE,
    });
    const { page } = o;
    const field = `${GIFT_CARD} .ra-trim-start-field`;
    await page.click(`${GIFT_CARD} .rule-fold`);
    await page.waitForSelector(field);
    await page.click(field);
    await page.keyboard.press('Control+A');
    await page.keyboard.type('0:01');
    // Another rule's edit, made without taking the keyboard away; its save fails.
    await page.evaluate(() =>
      window.__layoutShifts.act(() => document.querySelector('.rule-card[data-id="r-xss"] .ra-add').click()),
    );
    await until(page, () => window.__mock.failing.has('save_preset_rules'));
    await page.evaluate((e) => window.__mock.failing.get('save_preset_rules')(e), SAVE_FAILED);
    await until(page, () => !document.querySelector('.rule-card[data-id="r-gift"]'));
    const where = await page.evaluate(() => ({
      inList: document.querySelector('.rules-list').contains(document.activeElement),
      field: document.activeElement.matches('input'),
    }));
    assert.deepEqual(where, { inList: true, field: false });
    if (leave === 'click') await page.click('.scene-editor-head');
    else await page.keyboard.press(leave);
    // Whatever a save would be made of is sent within the editor's delay: none comes.
    await new Promise((r) => setTimeout(r, 800));
    assert.equal((await saves(page)).length, 1);
    assert.deepEqual(await o.check(), []);
    await o.close();
  });
}

// The rules reordered elsewhere (another window, a command) while the editor is open: the editor
// took the stored rules only after a failed save, and each save sent its own order back. Now the
// pushed order is drawn (the cards moved, not made again), a rule changed or added there is taken,
// and a trigger changed here is saved in that order; rules sorted here keep their order through a
// change made elsewhere before that sort is stored.
const cardsAre = (page, ids) =>
  until(
    page,
    (want) =>
      JSON.stringify([...document.querySelectorAll('.rules-list .rule-card')].map((c) => c.dataset.id)) === want,
    JSON.stringify(ids),
  );
test('rules reordered elsewhere: an edit saved here keeps that order, and what changed there', async () => {
  const o = await openEditor('s2');
  const { page } = o;
  const [gift, xss, gone] = FILE.presets[1].rules;
  const push = (rules) =>
    page.evaluate(
      ([file, rules]) =>
        window.__mock.emitByTheStreamer('presets_changed', {
          ...file,
          presets: file.presets.map((p) => (p.id === 's2' ? { ...p, rules } : p)),
        }),
      [FILE, rules],
    );
  await cardsAre(page, ['r-gift', 'r-xss', 'r-gone']);
  await page.evaluate(() => document.querySelectorAll('.rules-list .rule-card').forEach((c) => (c.__kept = true)));

  const added = { ...GIFT_RULE, id: 'r-new', name: 'Ajoutée ailleurs', trigger: { kind: 'share' }, sound: undefined };
  const renamed = { ...xss, name: 'Renommée ailleurs' };
  await push([gone, renamed, added, gift]);
  await cardsAre(page, ['r-gone', 'r-xss', 'r-new', 'r-gift']);
  assert.deepEqual(
    await page.evaluate(() => [...document.querySelectorAll('.rules-list .rule-card')].map((c) => !!c.__kept)),
    [true, true, false, true],
  );
  assert.equal(await page.textContent('.rule-card[data-id="r-gift"] .rule-num'), '#4');
  assert.equal((await saves(page)).length, 0, 'what came from elsewhere is not saved back');

  await page.click(`${GIFT_CARD} .trig-btn`);
  await page.click(`${GIFT_CARD} .trig-btn`);
  await pickTab(page, 'follow');
  await until(page, () => window.__mock.calls.some((c) => c.name === 'save_preset_rules'));
  let sent = (await saves(page))[0].rules;
  assert.deepEqual(
    sent.map((r) => r.id),
    ['r-gone', 'r-xss', 'r-new', 'r-gift'],
  );
  assert.deepEqual(sent[0], gone);
  assert.equal(sent[1].name, 'Renommée ailleurs');
  assert.deepEqual(sent[2], JSON.parse(JSON.stringify(added)));
  assert.deepEqual(sent[3].trigger, { kind: 'follow' });

  // Sorted here by price (the one gift rule left first), its save not answered yet, when a rule
  // is renamed elsewhere in another order: the sort holds, the name is taken.
  await until(page, () => window.__mock.answered.save_preset_rules === 1);
  await page.evaluate(() => window.__mock.answer('save_preset_rules', { hold: true }));
  await page.click('.rules-sort');
  await until(page, () => window.__mock.pending.has('save_preset_rules'));
  const sorted = (await saves(page))[1].rules;
  assert.deepEqual(
    sorted.map((r) => r.id),
    ['r-xss', 'r-gone', 'r-new', 'r-gift'],
  );
  await push(sent.map((r) => (r.id === 'r-new' ? { ...r, name: 'Encore ailleurs' } : r)).reverse());
  await page.evaluate(() => {
    window.__mock.answer('save_preset_rules', null);
    window.__mock.pending.get('save_preset_rules')(null);
  });
  await until(page, () => window.__mock.answered.save_preset_rules === 2);
  await page.click('.rule-card[data-id="r-gone"] .rule-delete');
  await page.click('.modal .btn-danger');
  await until(page, () => window.__mock.calls.filter((c) => c.name === 'save_preset_rules').length === 3);
  sent = (await saves(page))[2].rules;
  assert.deepEqual(
    sent.map((r) => [r.id, r.name]),
    [
      ['r-xss', 'Renommée ailleurs'],
      ['r-new', 'Encore ailleurs'],
      ['r-gift', 'Rose'],
    ],
  );
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('"Tester" sends each action in turn, asks before a dangerous one and counts down before a key', async () => {
  const ack = { ok: true, id: 'd1', status: 'applied', message: XSS };
  const o = await openEditor('s2', { test_action: ack });
  const { page } = o;
  await page.click('.rule-card[data-id="r-gift"] .rule-test');
  await toastSeen(page, 'success', `Faire apparaître : Appliqué · ${XSS}`);
  await page.waitForSelector('.modal .btn-danger');
  assert.equal(await page.textContent('.modal h3'), 'Action destructrice');
  assert.equal(
    await page.textContent('.modal-body p'),
    `« ${XSS} » peut détruire des éléments dans le jeu. L'envoyer quand même ?`,
  );
  await page.click('.modal .btn-ghost');
  await until(
    page,
    () =>
      !document.querySelector('.rule-card[data-id="r-gift"] .rule-test').matches(':disabled, [aria-disabled="true"]'),
  );
  assert.deepEqual(await calls(page, 'test_action'), [
    { game: 'jeu', action: 'spawn', count: 1, params: { count: 3, extra: { keep: [1] } } },
  ]);
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  assert.deepEqual(await o.check(), []);
  await o.close();

  const p = await openEditor('s3', { custom_games_list: PERSONAL, custom_game_test_action: { hold: true } });
  await p.page.click('.rule-test');
  await p.page.waitForSelector('.countdown-layer');
  assert.equal(
    await p.page.textContent('.countdown-box .hint'),
    'La touche sera envoyée seulement si Jeu.exe est au premier plan.',
  );
  await until(p.page, () => window.__mock.pending.has('custom_game_test_action'));
  assert.deepEqual(await calls(p.page, 'custom_game_test_action'), [
    { gameId: 'custom-1', actionId: 'a-key', delayMs: 3000 },
  ]);
  assert.equal(await p.page.isDisabled('.rule-test'), true);
  await p.page.evaluate(() =>
    window.__mock.pending.get('custom_game_test_action')({
      ok: false,
      id: '',
      status: 'not_ready',
      message: 'Jeu absent',
    }),
  );
  await until(p.page, () => !document.querySelector('.countdown-layer'));
  await p.page.waitForSelector('.toast.error');
  assert.equal(await toastText(p.page, 'error'), 'Sauter : Pas prêt · Jeu absent');
  assert.deepEqual(await calls(p.page, 'test_action'), []);
  // A personal game's server connection opens from the header.
  await p.page.click('.scene-connection');
  await p.page.waitForSelector('.modal h3');
  assert.equal(await p.page.textContent('.modal h3'), 'Connexion au serveur · Mon jeu');
  await p.page.click('.modal-footer .btn-secondary');
  assert.deepEqual(await p.check(), []);
  await p.close();
});

// One rule on a Rose that spawns, alone in its scene (so always open).
const ROSE_FILE = {
  version: 1,
  active: null,
  presets: [
    {
      id: 's5',
      name: 'Roue',
      game: 'jeu',
      created_at_ms: 5,
      rules: [
        {
          ...GIFT_RULE,
          id: 'r-rose',
          sound: undefined,
          actions: [{ game: 'jeu', action_id: 'spawn', params: { count: 2 } }],
        },
      ],
    },
  ],
};
const WHEEL = { id: 'w1', kind: 'wheel', name: XSS };
const ALERTS = { id: 'a1', kind: 'alerts', name: 'Alertes' };
const TIMER = { id: 't1', kind: 'timer', name: 'Chrono' };

// Tiles of the open action picker: [value, disabled, description].
const overlayTiles = (page) =>
  page.$$eval('.apk-list .apk-group', (groups) => {
    const group = groups.find((g) => g.querySelector('.apk-group-name').textContent === 'Overlays');
    return [...group.querySelectorAll('.apk-tile')].map((t) => [
      t.dataset.value,
      t.disabled,
      (t.querySelector('.apk-tile-desc') || {}).textContent || null,
    ]);
  });
const groupNote = (page) => page.$$eval('.apk-group-note', (n) => n.map((x) => x.textContent.trim()));

// The scene editor set `overlays: []` for good: "Lancer l'overlay…" and both timer actions stayed
// greyed, their reason only in a tooltip, although the overlays could be listed and launched.
test('overlay actions fault: the editor lists the overlays, follows their changes and writes why an action is greyed', async () => {
  const o = await openEditor('s5', { overlays_list: { hold: true } }, ROSE_FILE);
  const { page } = o;
  await page.waitForSelector('.rule-card[data-id="r-rose"] .ra-row');
  await until(page, () => window.__mock.pending.has('overlays_list'));
  assert.deepEqual(await calls(page, 'overlays_list'), [{ legacy: null }]);

  // No overlay yet: the reason is written on each greyed tile.
  await page.click('.ra-row[data-index="0"] .apk-btn');
  await page.waitForSelector('.apk-tile');
  assert.deepEqual(await overlayTiles(page), [
    ['__overlay__', true, "Créez d'abord un overlay à lancer (média, roue, machine à sous)"],
    ['__timer__', true, "Créez d'abord un overlay Timer"],
    ['__timer_reset__', true, "Créez d'abord un overlay Timer"],
  ]);
  assert.equal(
    await page.getAttribute('.apk-tile[data-value="__overlay__"] .apk-tile-desc', 'class'),
    'apk-tile-desc apk-tile-reason',
  );
  assert.deepEqual(await groupNote(page), []);
  await page.click('.modal-footer .btn-ghost');
  // The focus goes back to the picker's button, in the card: it leaves the card here.
  await page.evaluate(() => document.activeElement.blur());

  // A change arrives before the first list's answer (overlays the streamer made elsewhere, as are
  // the changes below); that older answer, empty, is dropped.
  await until(
    page,
    (list) => {
      window.__mock.emitByTheStreamer('overlays_changed', list);
      return !!document.querySelector('.rule-card[data-id="r-rose"] .ra-add-time');
    },
    [WHEEL, ALERTS, TIMER],
  );
  await page.evaluate(() => window.__mock.pending.get('overlays_list')([]));
  await page.evaluate(() => window.kit.commands.getPresets());
  assert.equal(await page.isVisible('.rule-card[data-id="r-rose"] .ra-add-time'), true);

  // The picker now offers the three, and says that the alerts overlay needs no rule.
  await page.click('.ra-row[data-index="0"] .apk-btn');
  await page.waitForSelector('.apk-tile');
  assert.deepEqual(await overlayTiles(page), [
    ['__overlay__', false, 'Lance un overlay (média, roue, machine à sous) dans OBS (jamais un jeu)'],
    ['__timer__', false, 'Ajoute X secondes à un timer'],
    ['__timer_reset__', false, 'Remet le timer à sa durée de départ et le relance'],
  ]);
  assert.deepEqual(await groupNote(page), [
    "Ton overlay d'alertes « Alertes » réagit déjà tout seul aux cadeaux : pas besoin d'action pour l'afficher.",
  ]);
  await page.click('.apk-tile[data-value="__overlay__"]');
  await until(page, () => window.__mock.calls.some((c) => c.name === 'save_preset_rules'));
  assert.deepEqual((await saves(page))[0].rules[0].actions, [
    { game: 'overlay', action_id: 'launch', params: { overlay_id: 'w1' } },
  ]);
  assert.deepEqual(
    await page.$$eval('.ra-row[data-index="0"] .ra-target option', (n) => n.map((x) => [x.value, x.textContent])),
    [['w1', `Roue · ${XSS}`]],
  );
  assert.equal(await page.textContent('.rule-card[data-id="r-rose"] .rule-chip'), `Overlay « ${XSS} »`);

  // The wheel deleted: the row says so. With the focus on the row's list of overlays, the card
  // is drawn again at once, and the focused list stays the same element.
  await page.evaluate(() => window.__mock.emitByTheStreamer('overlays_changed', []));
  await page.waitForSelector('.ra-row[data-index="0"] .ra-problem');
  assert.equal(
    await page.textContent('.ra-row[data-index="0"] .ra-problem'),
    " L'overlay à lancer a été supprimé : choisissez-en un autre ou retirez l'action.",
  );
  await page.focus('.ra-row[data-index="0"] .ra-target');
  await page.evaluate(() => (document.activeElement.__tag = 'kept'));
  await page.evaluate((list) => window.__mock.emitByTheStreamer('overlays_changed', list), [WHEEL]);
  await until(page, () => !document.querySelector('.ra-row[data-index="0"] .ra-problem'));
  assert.equal(await page.evaluate(() => document.activeElement.__tag), 'kept');
  assert.deepEqual(
    await page.$$eval('.ra-row[data-index="0"] .ra-target option', (n) => n.map((x) => [x.value, x.textContent])),
    [['w1', `Roue · ${XSS}`]],
  );
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

// Rules the back end keeps aside as they were read come marked with the reason: one of a newer
// version (its trigger kind unknown here) and one that only lacked its switch (its trigger known
// here, so that nothing in the rule itself tells it apart from a rule switched off). The editor
// shows both as kept aside, offers no way to switch them on, and hands them back, mark and
// unknown members included, when another rule is saved.
test('kept-aside fault: rules kept aside are shown as such and saved back with their mark', async () => {
  const newer = {
    id: 'r-new',
    name: 'Combo',
    enabled: false,
    trigger: { kind: 'gift_combo', combo: 3 },
    actions: [{ game: 'jeu', action_id: 'spawn', params: {} }],
    options: OPTIONS,
    sound: SOUND,
    kept_aside: 'trigger.kind : valeur inconnue "gift_combo"',
  };
  const unswitched = {
    id: 'r-old',
    name: 'Partage',
    couleur: '#ff8800',
    trigger: { kind: 'share' },
    actions: [{ game: 'jeu', action_id: 'spawn', params: { count: 1 } }],
    options: OPTIONS,
    poids: 2.5,
    reglages: { b: [1, { c: null }], a: 'z' },
    enabled: false,
    kept_aside: 'enabled : clé manquante',
  };
  const rose = ROSE_FILE.presets[0].rules[0];
  const file = { ...ROSE_FILE, presets: [{ ...ROSE_FILE.presets[0], rules: [newer, unswitched, rose] }] };
  const o = await openEditor('s5', { sounds_list: [] }, file);
  const { page } = o;
  for (const [id, why] of [
    ['r-new', 'trigger.kind : valeur inconnue "gift_combo"'],
    ['r-old', 'enabled : clé manquante'],
  ]) {
    const badge = `.rule-card[data-id="${id}"] .rule-unread`;
    await page.waitForSelector(badge);
    assert.equal((await page.textContent(badge)).trim(), 'Mis de côté');
    const title = await page.getAttribute(badge, 'title');
    assert.match(title, /^Ce déclencheur vient d'une version plus récente/);
    assert.ok(title.endsWith(`(${why})`), title);
    assert.equal(await page.$(`.rule-card[data-id="${id}"] .rule-off`), null);
    await page.click(badge);
    await page.click(`.rule-card[data-id="${id}"] .rule-num`, { button: 'right' });
    await page.waitForSelector('.ctx-menu');
    assert.equal(
      await page.evaluate(() =>
        [...document.querySelectorAll('.ctx-menu .ctx-item')]
          .find((b) => b.textContent.includes('Activer'))
          .getAttribute('aria-disabled'),
      ),
      'true',
    );
    await page.keyboard.press('Escape');
    await until(page, () => !document.querySelector('.ctx-menu'));
  }
  await page.click('.rule-card[data-id="r-rose"] .rule-fold');
  await page.click('.rule-card[data-id="r-rose"] .trig-btn');
  await pickTab(page, 'follow');
  await until(page, () => window.__mock.calls.some((c) => c.name === 'save_preset_rules'));
  const sent = await saves(page);
  assert.equal(sent.length, 1);
  assert.deepEqual(sent[0].rules[0], newer);
  assert.deepEqual(sent[0].rules[1], unswitched);
  assert.deepEqual(sent[0].rules[2].trigger, { kind: 'follow' });
  assert.deepEqual(await o.check(), []);
  await o.close();
});

// A kept rule could be copied and edited as any other: « Dupliquer » sent a copy without the mark
// (for a rule without options or of a newer trigger kind the back end then refused the whole
// scene's save, for the others the copy lost what the newer version wrote), and « Modifier le
// déclencheur » or « Ajouter une action » made it an ordinary rule switched off, its unknown
// members gone. A kept rule's card now offers only its move and its delete, and says why; each save
// after those hands every kept rule back as it was received.
test('kept-aside fault: a kept rule offers only its move and its delete, and each save hands it back as received', async () => {
  const kept = [
    {
      id: 'r-new',
      name: 'Combo',
      enabled: false,
      trigger: { kind: 'gift_combo', combo: 3 },
      actions: [{ game: 'jeu', action_id: 'spawn', params: {} }],
      options: OPTIONS,
      sound: SOUND,
      kept_aside: 'trigger.kind : valeur inconnue "gift_combo"',
    },
    {
      id: 'r-old',
      name: 'Partage',
      couleur: '#ff8800',
      trigger: { kind: 'share' },
      actions: [{ game: 'jeu', action_id: 'spawn', params: { count: 1 } }],
      options: OPTIONS,
      enabled: false,
      kept_aside: 'enabled : clé manquante',
    },
    {
      id: 'r-bare',
      name: 'Sans options',
      enabled: false,
      trigger: { kind: 'follow' },
      actions: [{ game: 'jeu', action_id: 'spawn', params: {} }],
      couleur: 'bleu',
      kept_aside: 'options : clé manquante',
    },
  ];
  const [newer, unswitched, bare] = kept;
  const rose = ROSE_FILE.presets[0].rules[0];
  const file = { ...ROSE_FILE, presets: [{ ...ROSE_FILE.presets[0], rules: [...kept, rose] }] };
  const o = await openEditor('s5', { sounds_list: [] }, file);
  const { page } = o;
  await page.click('.rules-fold');
  await page.waitForSelector('.rule-card[data-id="r-rose"] .ra-row');
  assert.ok(await page.$('.rule-card[data-id="r-rose"] .ra-add'), 'the ordinary rule keeps its edits');

  // What would change a rule, by its control in the card, and the menu's items that would.
  const breaking = [
    ['the trigger', '.trig-btn:not([disabled])'],
    ['adding an action', '.ra-add'],
    ['adding time', '.ra-add-time'],
    ["an action's row (its action, its parameters)", '.ra-row'],
    ['the sound', '.ra-sound'],
    ['once per viewer', '.rule-follow-once'],
    ['the switch', '.rule-off'],
  ];
  const menuBreaking = ['Modifier le déclencheur', 'Dupliquer', 'Activer'];
  for (const { id } of kept) {
    const card = `.rule-card[data-id="${id}"]`;
    for (const [what, selector] of breaking) {
      assert.equal(await page.locator(`${card} ${selector}`).count(), 0, `${id}: ${what}`);
    }
    assert.equal((await page.textContent(`${card} .rule-kept-note`)).trim(), KEPT_NOTE);
    assert.equal(await page.getAttribute(`${card} .trig-btn`, 'title'), KEPT_NOTE);
    await page.click(`${card} .rule-num`, { button: 'right' });
    await page.waitForSelector('.ctx-menu');
    const items = await page.$$eval('.ctx-menu .ctx-item', (n) =>
      n.map((b) => [b.textContent.trim(), b.getAttribute('aria-disabled') === 'true']),
    );
    for (const label of menuBreaking) {
      assert.deepEqual(
        items.find(([text]) => text === label),
        [label, true],
        `${id}: ${label}`,
      );
    }
    assert.deepEqual(
      items.find(([text]) => text === 'Supprimer'),
      ['Supprimer', false],
    );
    // Clicked all the same, none acts (the saves below would carry what it did).
    for (const label of menuBreaking) await page.click(`.ctx-menu .ctx-item:has-text("${label}")`, { force: true });
    await page.keyboard.press('Escape');
    await until(page, () => !document.querySelector('.ctx-menu'));
  }
  assert.equal(await page.$('.trigger-tab'), null);

  // What keeps a kept rule: its move (by drag, by the sort) and the delete of another.
  const allowed = [
    [
      'dragged below the ordinary rule',
      () => page.dragAndDrop('.rule-card[data-id="r-new"] .rule-drag', '.rule-card[data-id="r-rose"]'),
      [unswitched, bare, rose, newer],
    ],
    ['sorted by price', () => page.click('.rules-sort'), [rose, unswitched, bare, newer]],
    [
      'another kept rule deleted',
      async () => {
        await page.click('.rule-card[data-id="r-bare"] .rule-delete');
        await page.waitForSelector('.modal .btn-danger');
        await page.click('.modal .btn-danger');
      },
      [rose, unswitched, newer],
    ],
  ];
  for (const [i, [what, act, rules]] of allowed.entries()) {
    await act();
    await until(page, (n) => window.__mock.calls.filter((c) => c.name === 'save_preset_rules').length === n, i + 1);
    const sent = await saves(page);
    assert.equal(sent.length, i + 1, what);
    assert.deepEqual(sent[i].rules, JSON.parse(JSON.stringify(rules)), what);
  }
  assert.deepEqual(await o.check(), []);
  await o.close();
});

// « Supprimer ce déclencheur » asks first, the keyboard on « Annuler »: a key pressed on the
// question, again or held, deletes nothing; confirmed with a click, the keys that follow (Enter,
// Space, Enter held) delete no other rule: the keyboard is on the list of rules.
test('« Supprimer ce déclencheur » asks with the keyboard on « Annuler », and the keys after a deletion delete no other rule', async () => {
  for (const [keys, press] of Object.entries(KEYS_AFTER_DELETION)) {
    const o = await openEditor('s2');
    const { page } = o;
    try {
      const remove = '.rule-card[data-id="r-gift"] .rule-delete';
      await page.click(remove);
      await page.waitForSelector('.modal .btn-danger');
      assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Annuler', keys);
      await press(page);
      if (await page.evaluate(() => !!document.querySelector('.modal'))) await page.keyboard.press('Escape');
      await until(page, () => !document.querySelector('.modal'));
      assert.equal(await page.evaluate(() => document.querySelectorAll('.rule-card').length), 3, `${keys}: kept`);
      await page.click(remove);
      await page.click('.modal .btn-danger');
      await until(page, () => document.querySelectorAll('.rule-card').length === 2);
      await press(page);
      await press(page);
      await until(page, () => window.__mock.calls.some((c) => c.name === 'save_preset_rules'));
      await new Promise((r) => setTimeout(r, 600));
      assert.deepEqual(
        (await saves(page)).map((s) => s.rules.map((r) => r.id)),
        [['r-xss', 'r-gone']],
        `${keys}: one rule deleted`,
      );
      assert.equal(
        await page.evaluate(() => document.activeElement.getAttribute('aria-label')),
        'Déclencheurs',
        `${keys}: the keyboard on the list`,
      );
      assert.equal(await page.evaluate(() => document.querySelectorAll('.modal').length), 0, `${keys}: no question`);
      assert.deepEqual(await o.check(), []);
    } finally {
      await o.close();
    }
  }
});

// The last rule deleted with clicks: the keyboard goes to the card that says the list is empty,
// shown there, and Tab reaches its « Ajouter » button.
test('the last rule deleted by clicks leaves the keyboard shown on the empty list’s card', async () => {
  const o = await openEditor('s3');
  const { page } = o;
  try {
    await page.click('.rule-card[data-id="r-key"] .rule-delete');
    await page.click('.modal .btn-danger');
    await until(page, () => !document.querySelector('.rule-card') && !document.querySelector('.modal'));
    await page.mouse.move(1, 1);
    assert.equal((await ringShown(page))[1], true, 'the keyboard shown');
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('rules-empty')), true);
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('rules-empty-add')), true);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// « Quand ? », its tab « Cadeau » clicked: the keyboard goes to the gift search, so that a name
// typed at once searches.
test('the gift tab of « Quand ? » clicked hands the keyboard to its gift search', async () => {
  const o = await openEditor('s1');
  const { page } = o;
  try {
    await page.click('.scene-add-rule');
    await page.waitForSelector('.trigger-tab[data-tab="gift"]');
    await page.click('.trigger-tab[data-tab="follow"]');
    await page.click('.trigger-tab[data-tab="gift"]');
    await page.keyboard.type('Rose');
    assert.equal(await page.inputValue('[aria-label="Rechercher un cadeau par nom ou ID"]'), 'Rose');
    await page.keyboard.press('Escape');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});
