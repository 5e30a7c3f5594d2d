// The scene editor against the real back end (the test bridge): a rule's action is changed, from
// the action picker, into the launch of a wheel overlay made by the application's own command;
// a simulated live's Rose then fires the rule, and the wheel's page, opened as the broadcast
// software opens it, spins and shows the simulated viewer as its launcher. Then a rule kept aside
// at load, shown as such, survives the editor's save of its scene and a linked action added to it;
// kept rules moved and deleted in the editor are saved, and a rule the load switched off keeps the
// streamer's switch through an edit of its trigger.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startBackend, until } from './backend.mjs';
import { withHarness } from './kit-page.mjs';
import { tempFolder } from '../temp-folders.mjs';

let h;
withHarness((started) => (h = started));

const ROSE = { kind: 'gift_exact', gift_id: 5655, gift_name: 'Rose' };
const OPTIONS = { cooldown_ms: 0, per_user_cooldown_ms: 0, count_mode: 'repeat' };

// The scene editor could not launch an overlay: it never listed them, so "Lancer l'overlay…" stayed
// greyed whatever the streamer had made.

// Opens the scene editor of scene `sceneId` on the components' page, as the scenes page does, with
// the catalogues and the presets read from the program and the context menus installed.
async function openEditor(page, sceneId) {
  await until(page, () => window.kitReady === true);
  await page.evaluate(async (id) => {
    window.kit.installContextMenus();
    window.kit.catalogues.set(await window.kit.commands.getCatalogs());
    const file = await window.kit.commands.getPresets();
    const view = document.getElementById('main').appendChild(document.createElement('div'));
    view.className = 'scenes-view';
    window.kit.sceneEditor.mountSceneEditor(view, { id, file, back: () => {} });
  }, sceneId);
}

test('overlay actions fault: a rule made in the editor to launch a wheel on a Rose spins it under a simulated gift', async () => {
  const b = await startBackend();
  const o = await h.open('/kit/kit.html', { shell: (page) => b.attach(page) });
  const { page } = o;
  let wheelPage = null;
  try {
    // A personal game with one console command, the active scene of that game with one rule on the
    // Rose sending it, and a wheel whose result stays half a minute.
    const { id: game } = await b.invoke('custom_game_create', { name: 'Mon Jeu' });
    const dire = { id: 'dire', name: 'Dire', kind: { type: 'rcon', commands: ['say {pseudo}'], delay_ms: 0 } };
    await b.invoke('custom_game_update', { game: { id: game, name: 'Mon Jeu', actions: [dire] } });
    const scene = await b.invoke('create_preset', { game, name: 'Roue' });
    await b.invoke('save_preset_rules', {
      id: scene.id,
      rules: [
        {
          id: 'r-rose',
          name: 'Rose',
          enabled: true,
          trigger: ROSE,
          actions: [{ game, action_id: 'dire', params: {} }],
          options: OPTIONS,
        },
      ],
    });
    await b.invoke('set_active_preset', { id: scene.id });
    const wheel = await b.invoke('overlays_create', { kind: 'wheel' });
    const updated = await b.invoke('overlays_update', {
      instance: { ...wheel, settings: { ...wheel.settings, result_s: 30 } },
    });
    assert.equal(updated.settings.result_s, 30);

    await openEditor(page, scene.id);
    await page.waitForSelector('.rule-card[data-id="r-rose"] .ra-row');

    // The picker offers the launch once the overlays are listed; its first target is the wheel.
    await until(
      page,
      () =>
        document.querySelector('.ra-row[data-index="0"] .ra-action-select option[value="__overlay__"]')?.disabled ===
        false,
    );
    const launches = (file) =>
      file.presets.some((p) => p.id === scene.id && p.rules[0].actions.some((a) => a.game === 'overlay'));
    const changed = b.nextEvent('presets_changed', launches);
    await page.click('.ra-row[data-index="0"] .apk-btn');
    await page.click('.apk-tile[data-value="__overlay__"]');
    await until(page, () => document.querySelector('.ra-row[data-index="0"]')?.dataset.action === 'launch');
    assert.equal(await page.inputValue('.ra-row[data-index="0"] .ra-target'), wheel.id);
    await changed;
    const stored = await b.invoke('get_presets');
    const rule = stored.presets.find((p) => p.id === scene.id).rules[0];
    assert.deepEqual(rule.actions, [{ game: 'overlay', action_id: 'launch', params: { overlay_id: wheel.id } }]);

    // The wheel's page as the broadcast software opens it, then one simulated Rose.
    const { overlay_port: port, overlay_key: key } = b.info;
    wheelPage = await page.context().newPage();
    await wheelPage.goto(`http://127.0.0.1:${port}/k/${key}/o/w/${wheel.id}`);
    await until(wheelPage, () => document.getElementById('root').dataset.snapshot !== undefined);
    await b.invoke('simulate_zeza', { giftName: 'Rose', giftId: 5655, events: 1, gapMs: 0 });
    await until(wheelPage, () => {
      const current = JSON.parse(document.getElementById('root').dataset.snapshot || '{}').current;
      const launcher = document.querySelector('.spin-launcher');
      return Boolean(
        current &&
          current.revealed === true &&
          launcher &&
          !launcher.hidden &&
          launcher.querySelector('.nick').textContent === 'SimViewer',
      );
    });
    assert.deepEqual(await o.check(), []);
  } finally {
    if (wheelPage) await wheelPage.close();
    await o.close();
    await b.stop();
  }
});

const folders = [];
after(() => {
  for (const f of folders) rmSync(f, { recursive: true, force: true });
});

// A rule kept aside at load (it has no `enabled`) came back from the editor as an ordinary rule
// switched off: the members this version does not know were gone from presets.json, and the next
// start said nothing about it.
test('kept-aside fault: a rule kept aside at load is shown as such and stays in presets.json as it was read', async () => {
  const folder = tempFolder('trovalen-kept-aside-');
  folders.push(folder);
  const env = { TROVALEN_UI_BRIDGE_FOLDER: folder };
  const neighbour = {
    id: 'r-voisin',
    name: 'Voisin',
    enabled: true,
    trigger: { kind: 'share' },
    actions: [],
    options: OPTIONS,
  };
  // A first run makes the personal game and its scene; presets.json then gets the rule a newer
  // version would have left, written by hand for its 20-digit number.
  let b = await startBackend({ env });
  let game;
  let scene;
  let path;
  try {
    path = join(b.info.data_dir, 'presets.json');
    ({ id: game } = await b.invoke('custom_game_create', { name: 'Mon Jeu' }));
    const dire = { id: 'dire', name: 'Dire', kind: { type: 'rcon', commands: ['say {pseudo}'], delay_ms: 0 } };
    await b.invoke('custom_game_update', { game: { id: game, name: 'Mon Jeu', actions: [dire] } });
    scene = await b.invoke('create_preset', { game, name: 'Gardées' });
    neighbour.actions = [{ game, action_id: 'dire', params: {} }];
    await b.invoke('save_preset_rules', { id: scene.id, rules: [neighbour] });
  } finally {
    await b.stop();
  }
  const kept =
    `{"id": "r-kept", "name": "Gardée", "couleur": "#ff8800", "trigger": {"kind": "follow"}, ` +
    `"actions": [{"game": "${game}", "action_id": "dire", "params": {}}], "options": ${JSON.stringify(OPTIONS)}, ` +
    `"poids": 2.5, "grand": 18446744073709551615, "reglages": {"b": [1, {"c": null}], "a": "z"}}`;
  const stored = JSON.parse(readFileSync(path, 'utf8'));
  const own = stored.presets.find((p) => p.id === scene.id);
  assert.ok(own, readFileSync(path, 'utf8'));
  writeFileSync(
    path,
    `{"version": 1, "active": null, "presets": [{"id": "${scene.id}", "name": "Gardées", "game": "${game}", ` +
      `"rules": [${kept}, ${JSON.stringify(own.rules[0])}], "created_at_ms": ${own.created_at_ms}}]}`,
  );
  const keptAsRead = (text) => {
    assert.ok(text.includes('"grand": 18446744073709551615'), text);
    assert.equal(text.includes('kept_aside'), false, text);
    const rule = JSON.parse(text).presets[0].rules.find((r) => r.id === 'r-kept');
    assert.deepEqual(rule, JSON.parse(kept));
  };
  const warnsAboutIt = (warnings) =>
    assert.ok(
      warnings.some((w) => w.includes('« Gardée » (enabled : clé manquante)')),
      JSON.stringify(warnings),
    );

  b = await startBackend({ env });
  const o = await h.open('/kit/kit.html', { shell: (page) => b.attach(page) });
  const { page } = o;
  try {
    warnsAboutIt(await b.invoke('get_startup_warnings'));
    await openEditor(page, scene.id);
    const badge = '.rule-card[data-id="r-kept"] .rule-unread';
    await page.waitForSelector(badge);
    assert.equal((await page.textContent(badge)).trim(), 'Mis de côté');
    assert.ok((await page.getAttribute(badge, 'title')).endsWith('(enabled : clé manquante)'));

    // An unrelated edit: the neighbour's trigger.
    const followed = b.nextEvent('presets_changed', (file) =>
      file.presets.some((p) => p.rules.some((r) => r.id === 'r-voisin' && r.trigger.kind === 'follow')),
    );
    await page.click('.rule-card[data-id="r-voisin"] .rule-fold');
    await page.click('.rule-card[data-id="r-voisin"] .trig-btn');
    await page.click('.trigger-tab[data-tab="follow"]');
    await page.click('.modal-footer .btn-primary');
    await followed;
    keptAsRead(readFileSync(path, 'utf8'));

    // What the overlay form's rule picker sends when it links an action: the scene's rules as it
    // got them, and the linked action rule.
    const got = await b.invoke('get_presets');
    const linked = {
      id: '',
      name: 'Liée · Dire',
      enabled: false,
      trigger: { kind: 'follow' },
      actions: [{ game, action_id: 'dire', params: {} }],
      options: OPTIONS,
    };
    await b.invoke('save_preset_rules', { id: scene.id, rules: [...got.presets[0].rules, linked] });
    const text = readFileSync(path, 'utf8');
    keptAsRead(text);
    assert.equal(JSON.parse(text).presets[0].rules.length, 3);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
    await b.stop();
  }
  b = await startBackend({ env });
  try {
    warnsAboutIt(await b.invoke('get_startup_warnings'));
  } finally {
    await b.stop();
  }
});

// Until `holds()` is true of the file at `path`, read again every 50 ms; fails with its text.
async function fileShows(holds, path, limit = 30000) {
  const started = Date.now();
  while (!holds()) {
    if (Date.now() - started > limit) throw new Error(`not seen in ${path}: ${readFileSync(path, 'utf8')}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Two faults of the editor's saves of rules the load could not take as they were: an edit of a
// rule the load switched off (its action gone from its game) wrote it to presets.json switched
// off, so that the next start had lost the streamer's switch; and the kept rules' cards offered
// edits the back end could not take. Here every save the editor makes of such a scene is taken:
// the kept rules stay in the file as they were read, in their new place, and the switched-off
// rule's trigger changes while its switch stays on in the file.
test('kept-aside fault: kept rules moved and deleted are saved as read, and an edited rule the load switched off keeps its switch', async () => {
  const folder = tempFolder('trovalen-kept-moves-');
  folders.push(folder);
  const env = { TROVALEN_UI_BRIDGE_FOLDER: folder };
  let b = await startBackend({ env });
  let game;
  let scene;
  let path;
  try {
    path = join(b.info.data_dir, 'presets.json');
    ({ id: game } = await b.invoke('custom_game_create', { name: 'Mon Jeu' }));
    const dire = { id: 'dire', name: 'Dire', kind: { type: 'rcon', commands: ['say {pseudo}'], delay_ms: 0 } };
    await b.invoke('custom_game_update', { game: { id: game, name: 'Mon Jeu', actions: [dire] } });
    scene = await b.invoke('create_preset', { game, name: 'Gardées' });
  } finally {
    await b.stop();
  }
  const action = (id) => ({ game, action_id: id, params: {} });
  const rules = [
    {
      id: 'r-combo',
      name: 'Combo',
      enabled: false,
      trigger: { kind: 'gift_combo', combo: 3 },
      actions: [action('dire')],
      options: OPTIONS,
      poids: 2.5,
    },
    {
      id: 'r-nu',
      name: 'Sans options',
      enabled: true,
      trigger: { kind: 'follow' },
      actions: [action('dire')],
      couleur: 'bleu',
    },
    {
      id: 'r-parti',
      name: 'Partie',
      enabled: true,
      trigger: { kind: 'follow' },
      actions: [action('parti')],
      options: OPTIONS,
    },
    {
      id: 'r-voisin',
      name: 'Voisin',
      enabled: true,
      trigger: { kind: 'share' },
      actions: [action('dire')],
      options: OPTIONS,
    },
  ];
  const created = JSON.parse(readFileSync(path, 'utf8')).presets.find((p) => p.id === scene.id).created_at_ms;
  writeFileSync(
    path,
    JSON.stringify({
      version: 1,
      active: null,
      presets: [{ id: scene.id, name: 'Gardées', game, rules, created_at_ms: created }],
    }),
  );
  const [combo, bare] = rules;
  const stored = () => JSON.parse(readFileSync(path, 'utf8')).presets[0].rules;
  const ids = () => stored().map((r) => r.id);

  b = await startBackend({ env });
  const o = await h.open('/kit/kit.html', { shell: (page) => b.attach(page) });
  const { page } = o;
  try {
    await openEditor(page, scene.id);
    await page.waitForSelector('.rule-card[data-id="r-combo"] .rule-unread');
    await page.waitForSelector('.rule-card[data-id="r-nu"] .rule-unread');
    await page.waitForSelector('.rule-card[data-id="r-parti"] .rule-off');

    // The rule the load switched off: its trigger becomes a share.
    await page.click('.rule-card[data-id="r-parti"] .rule-fold');
    await page.click('.rule-card[data-id="r-parti"] .trig-btn');
    await page.click('.trigger-tab[data-tab="share"]');
    await page.click('.modal-footer .btn-primary');
    await until(
      page,
      () => document.querySelector('.rule-card[data-id="r-parti"] .trig-label')?.textContent === 'Partage',
    );
    const parti = () => stored().find((r) => r.id === 'r-parti');
    await fileShows(() => parti().trigger.kind === 'share', path);
    assert.equal(parti().enabled, true, readFileSync(path, 'utf8'));
    // In this run it stays off, as the page shows it.
    assert.ok(await page.$('.rule-card[data-id="r-parti"] .rule-off'));
    const got = await b.invoke('get_presets');
    assert.equal(got.presets[0].rules.find((r) => r.id === 'r-parti').enabled, false);

    // The kept rules: one dragged below the neighbour, the other deleted.
    const steps = [
      [
        () => page.dragAndDrop('.rule-card[data-id="r-combo"] .rule-drag', '.rule-card[data-id="r-voisin"]'),
        ['r-nu', 'r-parti', 'r-voisin', 'r-combo'],
      ],
      [
        async () => {
          await page.click('.rule-card[data-id="r-nu"] .rule-delete');
          await page.waitForSelector('.modal .btn-danger');
          await page.click('.modal .btn-danger');
        },
        ['r-parti', 'r-voisin', 'r-combo'],
      ],
    ];
    for (const [act, order] of steps) {
      await act();
      await fileShows(() => JSON.stringify(ids()) === JSON.stringify(order), path);
      const now = stored();
      assert.deepEqual(
        now.find((r) => r.id === 'r-combo'),
        combo,
      );
      if (order.includes('r-nu'))
        assert.deepEqual(
          now.find((r) => r.id === 'r-nu'),
          bare,
        );
      assert.equal(parti().enabled, true);
      assert.equal(parti().trigger.kind, 'share');
    }
    assert.equal(await page.$('.toast.error'), null);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
    await b.stop();
  }
});

// The editor saved its own order back over rules reordered elsewhere (another window, a command).
test('rules reordered elsewhere: a trigger changed in the open editor is stored in that order', async () => {
  const b = await startBackend();
  const o = await h.open('/kit/kit.html', { shell: (page) => b.attach(page) });
  const { page } = o;
  try {
    const { id: game } = await b.invoke('custom_game_create', { name: 'Mon Jeu' });
    const dire = { id: 'dire', name: 'Dire', kind: { type: 'rcon', commands: ['say {pseudo}'], delay_ms: 0 } };
    await b.invoke('custom_game_update', { game: { id: game, name: 'Mon Jeu', actions: [dire] } });
    const scene = await b.invoke('create_preset', { game, name: 'Ordre' });
    const rule = (id, kind) => ({
      id,
      name: id,
      enabled: true,
      trigger: { kind },
      actions: [{ game, action_id: 'dire', params: {} }],
      options: OPTIONS,
    });
    await b.invoke('save_preset_rules', {
      id: scene.id,
      rules: [rule('r-un', 'follow'), rule('r-deux', 'follow'), rule('r-trois', 'subscribe')],
    });
    await openEditor(page, scene.id);
    const cards = (want) =>
      until(
        page,
        (ids) =>
          JSON.stringify([...document.querySelectorAll('.rules-list .rule-card')].map((c) => c.dataset.id)) === ids,
        JSON.stringify(want),
      );
    await cards(['r-un', 'r-deux', 'r-trois']);

    // Elsewhere: the rules saved in the other order, as another window saves them (the streamer's
    // own doing there).
    const elsewhere = ['r-trois', 'r-deux', 'r-un'];
    const stored = await b.invoke('get_presets');
    await b.invokeByTheStreamer('save_preset_rules', {
      id: scene.id,
      rules: [...stored.presets.find((p) => p.id === scene.id).rules].reverse(),
    });
    await cards(elsewhere);

    const card = '.rule-card[data-id="r-deux"]';
    const changed = b.nextEvent('presets_changed', (file) =>
      file.presets.some(
        (p) => p.id === scene.id && p.rules.some((r) => r.id === 'r-deux' && r.trigger.kind === 'share'),
      ),
    );
    await page.click(`${card} .rule-fold`);
    await page.click(`${card} .trig-btn`);
    await page.click('.trigger-tab[data-tab="share"]');
    await page.click('.modal-footer .btn-primary');
    const file = await changed;
    const rules = file.presets.find((p) => p.id === scene.id).rules;
    assert.deepEqual(
      rules.map((r) => [r.id, r.trigger.kind]),
      [
        ['r-trois', 'subscribe'],
        ['r-deux', 'share'],
        ['r-un', 'follow'],
      ],
    );
    assert.deepEqual(
      (await b.invoke('get_presets')).presets.find((p) => p.id === scene.id).rules.map((r) => r.id),
      elsewhere,
    );
    await cards(elsewhere);
    assert.equal(await page.$('.toast.error'), null);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
    await b.stop();
  }
});

// A pasted name was stored cleaned (its control characters and line breaks gone) while the field
// kept the paste, line separators and all, until the editor was left: the field now shows the
// name as stored once the rename is answered.
test('pasted name fault: the name field shows the name as the back end stored it', async () => {
  const b = await startBackend();
  const o = await h.open('/kit/kit.html', { shell: (page) => b.attach(page) });
  const { page } = o;
  try {
    const scene = await b.invoke('create_preset', { game: 'minecraft', name: 'Soirée' });
    await until(page, () => window.kitReady === true);
    await page.evaluate(async (sceneId) => {
      window.kit.catalogues.set(await window.kit.commands.getCatalogs());
      const file = await window.kit.commands.getPresets();
      const view = document.getElementById('main').appendChild(document.createElement('div'));
      view.className = 'scenes-view';
      window.kit.sceneEditor.mountSceneEditor(view, { id: sceneId, file, back: () => {} });
    }, scene.id);
    await until(page, () => document.querySelector('.scene-name-input')?.value === 'Soirée');

    // A name copied from a chat or a document: line and paragraph separators, an escape
    // sequence, a next-line control, a zero-width space and a tab.
    const pasted = ' Soirée\u2028Rose\u2029 \u001b[1m\u200bfin\u0085\tdu soir ';
    const cleaned = 'SoiréeRose [1mfindu soir';
    await page.focus('.scene-name-input');
    await page.fill('.scene-name-input', pasted);
    assert.equal(await page.inputValue('.scene-name-input'), pasted, 'the field holds the paste as it came');
    const stored = b.nextEvent('presets_changed', (file) =>
      file.presets.some((p) => p.id === scene.id && p.name !== 'Soirée'),
    );
    await page.press('.scene-name-input', 'Enter');
    const file = await stored;
    assert.equal(file.presets.find((p) => p.id === scene.id).name, cleaned);
    // The rename is over once the field takes typing again, the keyboard still in it.
    await until(page, () => {
      const field = document.querySelector('.scene-name-input');
      return !field.readOnly && !field.disabled && document.activeElement === field;
    });
    assert.equal(await page.inputValue('.scene-name-input'), cleaned);
    assert.equal((await b.invoke('get_presets')).presets.find((p) => p.id === scene.id).name, cleaned);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
    await b.stop();
  }
});
