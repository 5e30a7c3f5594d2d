// A rule card's actions and sound in headless Chromium under the production policy, fed by the
// mock shell: one rule card built from the components with a context the test controls and
// watches (its `changed` records the rule as the editor would save it).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withHarness, until, toastSeen, KEYS_AFTER_DELETION } from './kit-page.mjs';

let h;
withHarness((started) => (h = started));

const XSS = '<img src=x onerror="window.__xss=1">';
const NOT_BUILT = 'Fonction pas encore disponible dans cette version.';
const OVERLAY_COMMANDS = ['overlays_list', 'screens_list', 'overlays_launch', 'sounds_test'];

const CATALOG = {
  game: 'jeu',
  label: 'Jeu',
  transport: 'webhook',
  actions: [
    {
      id: 'pluie',
      label: 'Pluie de pièces',
      category: 'Aider',
      description: 'Fait pleuvoir des pièces. Dans le jeu : 10 par seconde',
      binding: null,
      params: [
        { name: 'count', label: 'Quantité', kind: 'int', default: 5, min: 1, max: 100 },
        { name: 'nom', label: 'Nom', kind: 'string' },
        {
          name: 'bloc',
          label: 'Bloc',
          kind: 'choice',
          choices: Array.from({ length: 12 }, (_, i) => ({
            value: `b${i}`,
            label: `Bloc ${i}`,
            group: i < 6 ? 'Terre' : 'Pierre',
          })),
        },
      ],
    },
    {
      id: 'bombe',
      label: 'Bombe',
      category: 'Chaos',
      dangerous: true,
      binding: null,
      params: [{ name: 'rayon', label: 'Rayon (m)', kind: 'float', default: 2 }],
    },
    { id: 'vieux', label: 'Vieux', category: 'Aider', hidden: true, binding: null, params: [] },
  ],
};

async function openKit(answers = {}) {
  const o = await h.open('/kit/kit.html', { answers: { sounds_list: [], ...answers } });
  await until(o.page, () => window.kitReady === true);
  return o;
}

// Mounts a rule card as the editor makes it: its parts made once (head: chips, add buttons; body:
// rows, sound control) and written in place at each draw. `saves` holds a copy of the rule at each
// change; `draws` counts the draws asked for.
async function mountCard(page, rule, catalog = CATALOG, extra = {}) {
  await page.evaluate(
    async ({ rule, catalog, extra }) => {
      const k = window.kit.ruleActions;
      const { place } = window.kit.drawing;
      const main = document.getElementById('main');
      // A card mounted again by the test: the one before goes with the keyboard off it.
      if (window.sound) window.sound.destroy();
      if (document.activeElement) document.activeElement.blur();
      await new Promise((r) => setTimeout(r, 0));
      const scene = { id: 's1', name: 'Scène', game: 'jeu', rules: [rule] };
      window.saves = [];
      window.draws = 0;
      const ctx = {
        rule,
        scene,
        catalog,
        catalogsLoaded: true,
        personal: false,
        gameExists: !!catalog,
        overlays: [],
        screens: [],
        overlaysLoaded: false,
        changed: () => window.saves.push(JSON.parse(JSON.stringify(rule))),
        draw: () => {
          window.draws++;
          draw();
        },
        refreshCatalogs: () => Promise.resolve(),
        ...extra,
      };
      window.ctx = ctx;
      const part = k.actionsPart(ctx);
      const sound = k.soundControl({ rule, changed: ctx.changed, alive: () => true, usedSounds: new Map() });
      window.sound = sound;
      const card = document.createElement('div');
      card.className = 'rule-card';
      const head = document.createElement('div');
      head.className = 'rule-head';
      const chips = document.createElement('span');
      chips.className = 'rule-summary';
      const body = document.createElement('div');
      body.className = 'rule-body';
      card.append(head, body);
      main.replaceChildren(card);
      window.card = card;
      function draw() {
        part.draw();
        part.drawChips(chips);
        place(head, chips, part.adds);
        place(body, part.rows, sound.element);
      }
      draw();
    },
    { rule, catalog, extra },
  );
}

const lastSave = (page) => page.evaluate(() => window.saves[window.saves.length - 1]);
const names = (page) => page.evaluate(() => window.__mock.names());

test('a number above its maximum warns for 12 s and is saved as typed; fields keep the keys they do not know', async () => {
  const o = await openKit();
  const { page } = o;
  const rule = {
    id: 'r1',
    trigger: { kind: 'follow' },
    actions: [{ game: 'jeu', action_id: 'pluie', params: { count: 5, secret: 'gardé' } }],
  };
  await mountCard(page, rule);
  const row = '.ra-row[data-index="0"]';
  assert.equal(await page.textContent(`${row} .ra-param[data-param="count"] .ra-param-label`), 'Quantité (1 – 100)');
  assert.equal(await page.getAttribute(`${row} .ra-number`, 'placeholder'), '5');
  await page.evaluate(() => {
    // Records the delays the page asks for, to read the warning's duration.
    window.__delays = [];
    const real = window.setTimeout;
    window.setTimeout = (fn, ms, ...a) => {
      window.__delays.push(ms);
      return real(fn, ms, ...a);
    };
  });
  await page.fill(`${row} .ra-number`, '150.7');
  await page.press(`${row} .ra-number`, 'Tab');
  await toastSeen(
    page,
    'warning',
    'Quantité : La fiche du jeu annonce 100 au maximum : 150 est envoyé tel quel, mais le jeu peut le limiter.',
  );
  assert.ok((await page.evaluate(() => window.__delays)).includes(12000));
  assert.deepEqual((await lastSave(page)).actions[0].params, { count: 150, secret: 'gardé' });
  // The chip, drawn again, shows the value, capped, with its message in the title.
  await page.evaluate(() => window.ctx.draw());
  assert.equal(await page.getAttribute('.rule-chip', 'class'), 'rule-chip fam-aide rule-chip-capped');
  assert.equal(await page.textContent('.rule-chip b'), '×150');
  assert.match(
    await page.getAttribute('.rule-chip', 'title'),
    /^Aider : Pluie de pièces ×150\nQuantité : La fiche du jeu annonce 100 au maximum/,
  );
  // An emptied number and text remove only their own key.
  await page.fill(`${row} .ra-number`, '');
  await page.fill(`${row} .ra-text`, 'x');
  await page.fill(`${row} .ra-text`, '');
  assert.deepEqual((await lastSave(page)).actions[0].params, { secret: 'gardé' });
  // Texts hold 200 characters, an emoji counting as one.
  await page.fill(`${row} .ra-text`, '😀'.repeat(205));
  assert.equal((await lastSave(page)).actions[0].params.nom, '😀'.repeat(200));
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('a choice list of 12 gets a search that keeps the current choice; 11 get none', async () => {
  const o = await openKit();
  const { page } = o;
  const rule = {
    id: 'r1',
    trigger: { kind: 'follow' },
    actions: [{ game: 'jeu', action_id: 'pluie', params: { bloc: 'b1' } }],
  };
  await mountCard(page, rule);
  assert.equal(await page.getAttribute('.ra-choice-search', 'placeholder'), 'Rechercher parmi 12…');
  assert.equal(await page.getAttribute('.ra-choice-search', 'aria-label'), 'Rechercher : Bloc');
  assert.equal(await page.textContent('.ra-choice-count'), '12 choix');
  assert.deepEqual(await page.$$eval('.ra-choice optgroup', (n) => n.map((g) => g.label)), ['Terre', 'Pierre']);
  await page.fill('.ra-choice-search', 'bloc 7');
  assert.equal(await page.textContent('.ra-choice-count'), '1 résultat');
  assert.deepEqual(await page.$$eval('.ra-choice option', (n) => n.map((x) => [x.value, x.textContent, x.title])), [
    ['b1', 'Bloc 1', 'b1'],
    ['b7', 'Bloc 7', 'b7'],
  ]);
  assert.equal(await page.inputValue('.ra-choice'), 'b1');
  await page.selectOption('.ra-choice', 'b7');
  assert.equal((await lastSave(page)).actions[0].params.bloc, 'b7');

  const eleven = structuredClone(CATALOG);
  eleven.actions[0].params[2].choices.pop();
  await mountCard(
    page,
    { id: 'r2', trigger: { kind: 'follow' }, actions: [{ game: 'jeu', action_id: 'pluie', params: {} }] },
    eleven,
  );
  assert.equal(await page.$$eval('.ra-choice-search', (n) => n.length), 0);
  assert.deepEqual(await page.$eval('.ra-choice option', (x) => [x.textContent, x.disabled]), ['Choisir…', true]);
  await o.close();
});

test('parameters that are not an object show no fields and stay until the action changes', async () => {
  const o = await openKit();
  const { page } = o;
  const rule = {
    id: 'r1',
    trigger: { kind: 'follow' },
    actions: [
      { game: 'jeu', action_id: 'pluie', params: [1, 'deux'] },
      { game: 'jeu', action_id: 'bombe', params: 'brut' },
    ],
  };
  await mountCard(page, rule);
  assert.equal(await page.$$eval('.ra-param', (n) => n.length), 0);
  // Removing the first action leaves the second's parameters as they are.
  await page.click('.ra-row[data-index="0"] .ra-remove');
  assert.deepEqual((await lastSave(page)).actions, [{ game: 'jeu', action_id: 'bombe', params: 'brut' }]);
  // Choosing another action through the picker gives it its defaults.
  await page.click('.ra-row[data-index="0"] .apk-btn');
  await page.waitForSelector('.apk-tile');
  assert.equal(await page.evaluate(() => document.activeElement.className), 'form-control apk-search');
  assert.deepEqual(await page.$$eval('.apk-family', (n) => n.map((x) => x.textContent.replace(/\s+/g, ' ').trim())), [
    'Tout 5',
    'Aider 1',
    'Chaos 1',
    'Overlays 3',
  ]);
  assert.equal(await page.getAttribute('.apk-tile[data-value="bombe"] .apk-danger', 'title'), 'Action destructrice');
  assert.equal(await page.$$eval('.apk-tile.current', (n) => n.map((x) => x.dataset.value).join()), 'bombe');
  assert.equal(await page.textContent('.apk-tile[data-value="pluie"] .apk-tile-desc'), 'Fait pleuvoir des pièces');
  await page.fill('.apk-search', 'XYZ');
  assert.equal(await page.textContent('.apk-empty'), 'Aucune action ne correspond à cette recherche.');
  await page.fill('.apk-search', 'pieces');
  await page.click('.apk-tile[data-value="pluie"]');
  await until(page, () => !document.querySelector('.apk-tile'));
  assert.deepEqual((await lastSave(page)).actions, [{ game: 'jeu', action_id: 'pluie', params: { count: 5 } }]);
  assert.equal(await page.textContent('.ra-row .apk-label'), 'Pluie de pièces');
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('no overlay made yet: the overlay options ask for one first, no "Ajouter du temps", and no overlay command is sent', async () => {
  const o = await openKit();
  const { page } = o;
  const rule = {
    id: 'r1',
    trigger: { kind: 'follow' },
    actions: [
      { game: 'jeu', action_id: 'pluie', params: {} },
      { game: 'overlay', action_id: 'launch', params: { overlay_id: 'ov1' } },
    ],
  };
  await mountCard(page, rule);
  // Without a timer overlay there is nothing to add time to.
  assert.equal(await page.$$eval('.ra-add-time', (n) => n.length), 0);
  const options = await page.$$eval(
    '.ra-row[data-index="0"] .ra-action-select optgroup[label="Overlays"] option',
    (n) => n.map((x) => [x.textContent, x.disabled, x.title]),
  );
  assert.deepEqual(options, [
    ["Lancer l'overlay…", true, "Créez d'abord un overlay à lancer (média, roue, machine à sous)"],
    ['Ajouter / enlever du temps au timer…', true, "Créez d'abord un overlay Timer"],
    ['Relancer le timer…', true, "Créez d'abord un overlay Timer"],
  ]);
  // The hidden select stands behind the picker button; the catalogue's hidden action is not offered.
  assert.equal(await page.isVisible('.ra-row[data-index="0"] .ra-action-select'), false);
  assert.deepEqual(
    await page.$$eval('.ra-row[data-index="0"] .ra-action-select option', (n) => n.map((x) => x.value)),
    ['pluie', 'bombe', '__overlay__', '__timer__', '__timer_reset__'],
  );
  assert.equal(
    await page.$eval('.ra-row[data-index="0"] .ra-action-select option[value="bombe"]', (x) => x.textContent),
    'Bombe ⚠',
  );
  // A stored launch keeps its row, named "…" while overlays are not loaded, and its chip.
  assert.equal(await page.$eval('.ra-row[data-index="1"] .ra-target option', (x) => x.textContent), '…');
  assert.deepEqual(await page.$$eval('.rule-chip', (n) => n.map((x) => x.textContent)), [
    'Pluie de pièces',
    "Lancer l'overlay",
  ]);
  await page.click('.ra-row[data-index="0"] .apk-btn');
  await page.waitForSelector('.apk-tile');
  assert.equal(await page.isDisabled('.apk-tile[data-value="__timer__"]'), true);
  await page.click('.modal-footer .btn-ghost');
  // The overlays arrive: the rows are written in place (the picker button is the same element),
  // the overlay options are offered, the launch finds its overlay and « Ajouter du temps » shows.
  await page.focus('.ra-row[data-index="1"] .ra-target');
  await page.evaluate(() => {
    document.querySelector('.ra-row[data-index="0"] .apk-btn').__kept = true;
    window.ctx.overlays = [
      { id: 'ov1', kind: 'media', name: 'Pluie' },
      { id: 't1', kind: 'timer', name: 'Chrono' },
    ];
    window.ctx.overlaysLoaded = true;
    window.ctx.draw();
  });
  assert.equal(await page.evaluate(() => document.querySelector('.ra-row[data-index="0"] .apk-btn').__kept), true);
  assert.deepEqual(
    await page.$$eval('.ra-row[data-index="0"] .ra-action-select optgroup[label="Overlays"] option', (n) =>
      n.map((x) => x.disabled),
    ),
    [false, false, false],
  );
  // The launch's select kept the keyboard and its choice, now named after its overlay.
  assert.equal(await page.inputValue('.ra-row[data-index="1"] .ra-target'), 'ov1');
  assert.deepEqual(
    await page.evaluate(() => {
      const select = document.querySelector('.ra-row[data-index="1"] .ra-target');
      const option = select.querySelector('option[value="ov1"]');
      return [document.activeElement === select, option.textContent];
    }),
    [true, 'Afficher un média · Pluie'],
  );
  assert.equal(await page.$$eval('.ra-row[data-index="1"] .ra-problem', (n) => n.length), 0);
  assert.equal(await page.$$eval('.ra-add-time', (n) => n.length), 1);
  // A game without catalogue actions: "Ajouter une action" has nothing to append.
  await mountCard(page, { id: 'r2', trigger: { kind: 'follow' }, actions: [] }, null);
  assert.equal(await page.textContent('.ra-empty'), 'Aucune action : ce déclencheur ne fait rien.');
  assert.equal(await page.isDisabled('.ra-add'), true);
  assert.equal(
    await page.getAttribute('.ra-add', 'title'),
    "Créez d'abord un overlay à lancer (média, roue, machine à sous)",
  );
  const sent = await names(page);
  for (const n of OVERLAY_COMMANDS) assert.ok(!sent.includes(n), n);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('catalogue texts and action labels with markup stay text; missing actions say so', async () => {
  const o = await openKit();
  const { page } = o;
  const evil = structuredClone(CATALOG);
  evil.actions[0].label = XSS;
  evil.actions[0].category = XSS;
  evil.actions[0].description = XSS;
  evil.actions[0].params[0].label = XSS;
  const rule = {
    id: 'r1',
    trigger: { kind: 'follow' },
    actions: [
      { game: 'jeu', action_id: 'pluie', params: { count: 500 } },
      { game: 'jeu', action_id: 'parti', params: {} },
      { game: 'jeu', action_id: 'vieux', params: {} },
    ],
  };
  await mountCard(page, rule, evil);
  assert.equal(await page.textContent('.ra-row[data-index="0"] .apk-label'), XSS);
  assert.equal(await page.textContent('.ra-row[data-index="0"] .apk-group'), XSS);
  assert.equal((await page.textContent('.rule-chip')).trim(), `${XSS} ×500`);
  assert.equal(await page.getAttribute('.ra-row[data-index="0"] .ra-info', 'title'), XSS);
  assert.equal(
    await page.$eval('.ra-row[data-index="1"] .ra-action-select option', (x) => x.textContent),
    'Action supprimée : parti',
  );
  assert.equal(
    await page.textContent('.ra-row[data-index="1"] .ra-hint'),
    " Cette action n'existe plus : elle ne fera rien pendant le live. Choisissez-en une autre ou retirez-la.",
  );
  assert.match(
    await page.textContent('.ra-row[data-index="2"] .ra-hint'),
    /^ Ancienne action, gardée pour cette scène/,
  );
  await page.click('.ra-row[data-index="0"] .apk-btn');
  await page.waitForSelector('.apk-tile');
  assert.equal(await page.textContent('.apk-tile[data-value="pluie"] .apk-tile-label'), XSS);
  assert.equal(await page.textContent('.apk-group-name'), XSS);
  await page.click('.modal-footer .btn-ghost');
  await page.fill('.ra-row[data-index="0"] .ra-number', '900');
  await page.press('.ra-row[data-index="0"] .ra-number', 'Tab');
  await page.waitForSelector('.toast.warning');
  assert.match(
    await page.textContent('.toast.warning .toast-message'),
    /^<img src=x onerror="window.__xss=1"> : La fiche/,
  );
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  assert.equal(await page.$$eval('img', (n) => n.length), 0);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

const BIP = { file: 's-0123456789abcdef.mp3', name: 'Bip', duration_ms: 3000, size: 10 };
const BOP = { file: 's-fedcba9876543210.mp3', name: XSS, duration_ms: 720000, size: 10 };
const SOUND_OF = (s) => ({ file: s.file, start_ms: 0, end_ms: null, volume: 80 });

// The trim fields typed into while the library is pushed again (the sound control draws itself
// anew): the field keeps its focus, its text and its caret, the half-typed time is not saved, and
// Enter or Tab then saves the whole time.
const TRIM_FIELDS = [
  { field: '.ra-trim-start-field', part: '0:01', rest: '.5', end: 'Enter', stored: { start_ms: 1500, end_ms: null } },
  { field: '.ra-trim-end-field', part: '0:02', rest: '.5', end: 'Tab', stored: { start_ms: 0, end_ms: 2500 } },
];
for (const { field, part, rest, end, stored } of TRIM_FIELDS) {
  test(`${field}: typing goes on while the sound library is pushed again`, async () => {
    const o = await openKit({ sounds_list: [BIP, BOP] });
    const { page } = o;
    const rule = { id: 'r1', trigger: { kind: 'follow' }, actions: [], sound: { ...SOUND_OF(BIP), volume: 40 } };
    await mountCard(page, rule);
    await page.waitForSelector(field);
    await page.click(field);
    await page.keyboard.press('Control+A');
    await page.keyboard.type(part);
    await page.evaluate(
      (list) => window.__mock.emitByTheStreamer('sounds_changed', list),
      [BIP, BOP, { ...BOP, file: 's-00000000000000aa.mp3' }],
    );
    const seen = await page.evaluate((s) => {
      const n = document.querySelector(s);
      return {
        focused: document.activeElement === n,
        value: n.value,
        caret: n.selectionStart,
        saves: window.saves.length,
      };
    }, field);
    assert.deepEqual(seen, { focused: true, value: part, caret: part.length, saves: 0 });
    await page.keyboard.type(rest);
    await page.keyboard.press(end);
    await until(page, () => window.saves.length === 1);
    assert.deepEqual((await lastSave(page)).sound, { file: BIP.file, volume: 40, ...stored });
    assert.deepEqual(await o.check(), []);
    await o.close();
  });
}

test('a picked sound is saved and trimmed; when its file leaves the library the rule loses it', async () => {
  const o = await openKit({ sounds_list: [BIP, BOP], sounds_preview: 7 });
  const { page } = o;
  const rule = { id: 'r1', trigger: { kind: 'follow' }, actions: [] };
  await mountCard(page, rule);
  await page.waitForSelector('.ra-sound-choose');
  assert.equal(await page.textContent('.ra-sound-none'), ' Aucun son. Choisir un son…');
  await page.click('.ra-sound-choose');
  await page.click(`.snd-pick[data-file="${BOP.file}"]`);
  await page.click('.modal-footer .btn-primary');
  await page.waitForSelector('.ra-sound-head');
  // A 12-minute sound: trimmed within its first 10 minutes.
  assert.deepEqual((await lastSave(page)).sound, { file: BOP.file, start_ms: 0, end_ms: 600000, volume: 80 });
  assert.equal(await page.textContent('.ra-sound-name'), XSS);
  assert.equal(await page.textContent('.ra-sound-duration'), 'Durée 12:00.0');
  assert.equal(await page.textContent('.ra-trim-scale'), '0:00.010:00.0');
  assert.equal(await page.isDisabled('.ra-sound-test'), true);
  assert.equal(await page.getAttribute('.ra-sound-test', 'title'), NOT_BUILT);

  // Changing to a 3 s sound keeps the volume and stores the end as null.
  await page.fill('.ra-volume', '40');
  await page.dispatchEvent('.ra-volume', 'change');
  await page.click('.ra-sound-change');
  await page.click(`.snd-pick[data-file="${BIP.file}"]`);
  await page.click('.modal-footer .btn-primary');
  await until(page, () => document.querySelector('.ra-sound-name').textContent === 'Bip');
  assert.deepEqual((await lastSave(page)).sound, { file: BIP.file, start_ms: 0, end_ms: null, volume: 40 });

  // Typed times: a start past the end pushes the end; a bad time is refused and restored.
  await page.fill('.ra-trim-start-field', '0:02.95');
  await page.press('.ra-trim-start-field', 'Enter');
  assert.deepEqual((await lastSave(page)).sound, { file: BIP.file, start_ms: 2900, end_ms: null, volume: 40 });
  assert.equal(await page.inputValue('.ra-trim-start-field'), '0:02.9');
  assert.equal(await page.textContent('.ra-trim-played'), 'Joué : 0:00.1');
  const count = await page.evaluate(() => window.saves.length);
  await page.fill('.ra-trim-end-field', '1:75');
  await page.press('.ra-trim-end-field', 'Enter');
  await toastSeen(page, 'error', 'Écrivez un temps comme 1:05.4 (minutes:secondes).');
  assert.equal(await page.inputValue('.ra-trim-end-field'), '0:03.0');
  assert.equal(await page.evaluate(() => window.saves.length), count);
  // Keys on a handle: Home takes the start to 0.
  await page.focus('.ra-trim-start');
  await page.evaluate(() => (document.activeElement.__kept = true));
  await page.keyboard.press('Home');
  assert.equal((await lastSave(page)).sound.start_ms, 0);
  assert.equal(await page.getAttribute('.ra-trim-start', 'aria-valuetext'), 'Début : 0:00.0');
  await page.keyboard.press('Shift+ArrowRight');
  assert.equal((await lastSave(page)).sound.start_ms, 1000);
  // Each key saved and drew the control again: the handle is the same element, still focused.
  assert.equal(await page.evaluate(() => document.activeElement.__kept), true);

  // Listening sends the chosen part; the button clicked is the same element when it says it plays.
  await page.evaluate(() => (document.querySelector('.ra-sound-listen').__kept = true));
  await page.click('.ra-sound-listen');
  await until(page, () => window.__mock.names().includes('sounds_preview'));
  await until(page, () => document.querySelector('.ra-sound-listen').textContent.includes('Arrêter'));
  assert.equal(await page.evaluate(() => document.querySelector('.ra-sound-listen').__kept), true);
  assert.deepEqual(await page.evaluate(() => window.__mock.calls.find((c) => c.name === 'sounds_preview').args), {
    sound: { file: BIP.file, start_ms: 1000, end_ms: null, volume: 40 },
  });

  // The file leaves the library (deleted elsewhere by the streamer): the control says so, and the
  // rule loses its sound.
  await page.evaluate((list) => window.__mock.emitByTheStreamer('sounds_changed', list), [BOP]);
  await page.waitForSelector('.ra-sound-missing');
  assert.equal(await page.textContent('.ra-sound-name'), 'Son introuvable');
  assert.equal(
    await page.textContent('.ra-sound-missing'),
    "Ce son n'est plus dans la bibliothèque : choisissez-en un autre ou retirez-le.",
  );
  assert.equal(await page.$$eval('.ra-trim, .ra-sound-listen', (n) => n.length), 0);
  assert.equal(await page.evaluate(() => window.kit.ruleActions.dropMissingSounds(window.ctx.scene.rules)), true);
  assert.equal(await page.evaluate(() => 'sound' in window.ctx.rule), false);
  // A sound that was never in the library is not one that left it: it stays until removed.
  await page.evaluate(() => {
    window.ctx.rule.sound = { file: 's-0000000000000000.mp3', start_ms: 0, end_ms: null, volume: 80 };
    window.sound.refresh();
  });
  assert.equal(await page.evaluate(() => window.kit.ruleActions.dropMissingSounds(window.ctx.scene.rules)), false);
  await page.click('.ra-sound-remove');
  assert.equal('sound' in (await lastSave(page)), false);
  assert.ok(!(await names(page)).includes('sounds_test'));
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

// « Retirer cette action » asks nothing: clicked once, then Enter, Space or Enter held (its
// repeats), one action is removed, no more: the keyboard is on the card's list of actions, or on the
// line saying it is empty once the last one goes, never on a button that acts.
test('« Retirer cette action » clicked, then Enter, Space or Enter held: one action removed, no more', async () => {
  const o = await openKit();
  const { page } = o;
  const action = (count) => ({ game: 'jeu', action_id: 'pluie', params: { count } });
  for (const [keys, press] of Object.entries(KEYS_AFTER_DELETION)) {
    for (const actions of [[1, 2, 3], [1]]) {
      const what = `${keys}, ${actions.length} action(s)`;
      await mountCard(page, { id: 'r1', trigger: { kind: 'follow' }, actions: actions.map(action) });
      await page.click('.ra-row[data-index="0"] .ra-remove');
      await press(page);
      await press(page);
      assert.deepEqual(
        await page.evaluate(() => window.saves.map((r) => r.actions.map((a) => a.params.count))),
        [actions.slice(1)],
        `${what}: one removed, no more`,
      );
      assert.equal(
        await page.evaluate(
          () => document.activeElement.getAttribute('aria-label') || document.activeElement.className,
        ),
        actions.length > 1 ? 'Actions' : 'ra-rows ra-empty',
        `${what}: where the keyboard is`,
      );
      assert.equal(await page.evaluate(() => document.querySelectorAll('.modal').length), 0, `${what}: no picker`);
    }
  }
  assert.deepEqual(await o.check(), []);
  await o.close();
});
