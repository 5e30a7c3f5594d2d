// The overlay instance editor in headless Chromium with the mock shell, over a stand-in of the
// editable preview page (at the overlay server's origin, talking as the real page does): pushes
// of the unsaved look, undo and redo with their merging, saving and its errors, messages from
// other windows dropped, dragging an element on the preview, and the reload watchdog.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withHarness, until, toastSeen } from './kit-page.mjs';
import { cardMenu } from './overlay-cards.mjs';
import { runClockFor } from './page-clock.mjs';

let h;
withHarness((started) => (h = started));

const KEY = 'd'.repeat(40);
const BASE = `http://127.0.0.1:9/k/${KEY}`;
const STATUS = {
  addr: '127.0.0.1',
  port: 9,
  base_url: BASE,
  link_base_url: '',
  link_blocked: false,
  link_repair: false,
  error: null,
};
const ALERT_TYPES = Object.fromEntries(
  ['gift', 'follow', 'subscribe', 'share'].map((t) => [
    t,
    { enabled: true, text: '{pseudo} !', sound: null, duration_s: 5 },
  ]),
);
const ALERTS = {
  id: 'a1',
  kind: 'alerts',
  name: 'Mes alertes',
  design: 6,
  style: {},
  settings: { min_diamonds: 0, ...ALERT_TYPES },
  created_ms: 1,
};

// The editable preview: it says it is ready, shows the design it is told (window.__design), and
// answers watch and measure with one box per element; it keeps what it receives.
const PREVIEW = `<!doctype html><script>
window.__got = [];
window.__design = 6;
const send = (m) => parent.postMessage({ ns: 'trovalen-edit', v: 1, ...m }, '*');
const boxes = () => send({ type: 'boxes', w: 500, h: 460, boxes: [
  { el: 'card', x: 0, y: 0, w: 500, h: 460, z: 0, zoom: 1, k: 1 },
  { el: 'nick', x: 200, y: 100, w: 100, h: 40, z: 1, zoom: 1, k: 1 },
] });
addEventListener('message', (e) => {
  window.__got.push(e.data);
  if (e.data.type === 'watch' || e.data.type === 'measure') boxes();
});
send({ type: 'ready' });
setTimeout(() => send({ type: 'shown', design: window.__design }), 50);
</script>`;

async function openEditor(answers = {}, instance = ALERTS, options = {}) {
  const o = await h.open('/index.html', {
    width: 1500,
    height: 950,
    ...options,
    answers: { overlay_check_links: STATUS, overlays_list: [instance], overlays_update: instance, ...answers },
  });
  o.previews = 0;
  await o.page.route('http://127.0.0.1:9/**', (route) => {
    if (route.request().url().includes('edit=1')) o.previews++;
    return route.fulfill({ contentType: 'text/html', body: PREVIEW });
  });
  await o.page.click('.nav-item[data-page="overlay"]');
  await o.page.waitForSelector(`.ov-card[data-id="${instance.id}"]`);
  await cardMenu(o.page, instance.id, 'edit');
  await o.page.waitForSelector('.ove-editor');
  return o;
}

const calls = (page, name) =>
  page.evaluate((name) => window.__mock.calls.filter((c) => c.name === name).map((c) => c.args), name);

test('the editor pushes the unsaved look, merges quick changes, undoes and redoes, and stores nothing on cancel', async () => {
  const o = await openEditor();
  const { page } = o;
  assert.equal(await page.textContent('.modal-header h3'), 'Réglages · Mes alertes');
  assert.deepEqual(await page.$$eval('.ove-tab-btn', (n) => n.map((b) => b.textContent.trim())), [
    'Réglages',
    'Style',
    'Éléments',
  ]);
  assert.equal(await page.textContent('.ove-size'), ' Taille conseillée dans OBS (source navigateur) : 500 × 460.');
  await until(page, () => !!document.querySelector('.ovl-frame'));
  assert.equal(await page.$eval('.ovl-frame', (f) => f.src), `${BASE}/o/w/a1?apercu=1&edit=1`);
  await page.click('.ove-tab-btn[data-tab="style"]');
  // Three quick moves of the size slider are one step of the history.
  const slider = '.ovs-row[data-key="scale"] input';
  // The moves come in one task of the page, so that a busy machine cannot space them out beyond
  // the history's merging time.
  await page.$eval(slider, (s) => {
    s.focus();
    for (const v of ['150', '160', '170']) {
      s.value = v;
      s.dispatchEvent(new Event('input', { bubbles: true }));
    }
  });
  assert.equal(await page.textContent('.ove-size'), ' Taille conseillée dans OBS (source navigateur) : 850 × 782.');
  await until(page, () =>
    window.__mock.calls.some((c) => c.name === 'overlays_preview_look' && c.args.style && c.args.style.scale === 170),
  );
  const pushes = await calls(page, 'overlays_preview_look');
  assert.deepEqual(
    [pushes.at(-1).id, pushes.at(-1).design, pushes.at(-1).style, pushes.at(-1).focus],
    ['a1', 6, { scale: 170 }, null],
  );
  // A design chosen from the grid, then Ctrl+Z twice: the design, then the sizes.
  await page.click('.ovs-design[data-n="11"]');
  await page.keyboard.press('Control+z');
  assert.equal(await page.$eval('.ovs-design[aria-checked="true"]', (t) => t.dataset.n), '6');
  await page.keyboard.press('Control+z');
  assert.equal(await page.textContent('.ove-size'), ' Taille conseillée dans OBS (source navigateur) : 500 × 460.');
  await page.keyboard.press('Control+y');
  assert.equal(await page.textContent('.ove-size'), ' Taille conseillée dans OBS (source navigateur) : 850 × 782.');
  // Ctrl+Z in the name field is the field's own.
  await page.click('.ove-tab-btn[data-tab="settings"]');
  await page.fill('.ove-pane[data-tab="settings"] input[aria-label="Nom"]', 'Nouveau nom');
  await page.focus('.ove-pane[data-tab="settings"] input[aria-label="Nom"]');
  await page.keyboard.press('Control+z');
  assert.equal(await page.textContent('.ove-size'), ' Taille conseillée dans OBS (source navigateur) : 850 × 782.');
  await page.click('.modal-footer .btn-ghost');
  await until(page, () =>
    window.__mock.calls.some((c) => c.name === 'overlays_preview_look' && c.args.design === null),
  );
  assert.deepEqual(await calls(page, 'overlays_update'), []);
  assert.equal(await page.$$eval('.ovl-frame', (n) => n.length), 0);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('saving: a missing name and a refused save keep the dialog and every edit', async () => {
  const o = await openEditor({ overlays_update: { error: "Impossible d'enregistrer les overlays : disque plein" } });
  const { page } = o;
  await page.fill('.ove-pane[data-tab="settings"] input[aria-label="Nom"]', '   ');
  await page.click('.ove-tab-btn[data-tab="style"]');
  await page.click('.modal-footer .btn-primary');
  assert.equal(await page.textContent('.ove-error'), 'Nom requis.');
  assert.equal(await page.getAttribute('.ove-tab-btn[data-tab="settings"]', 'aria-selected'), 'true');
  assert.equal(
    await page.getAttribute('.ove-pane[data-tab="settings"] input[aria-label="Nom"]', 'aria-invalid'),
    'true',
  );
  await page.fill('.ove-pane[data-tab="settings"] input[aria-label="Nom"]', ' Alertes 😀 ');
  await page.click('.modal-footer .btn-primary');
  await page.waitForSelector('.toast.error');
  assert.equal(
    await page.textContent('.ove-error'),
    "Pas enregistré : Impossible d'enregistrer les overlays : disque plein",
  );
  assert.equal(
    await page.textContent('.toast.error .toast-message'),
    "L'overlay n'a pas été enregistré : Impossible d'enregistrer les overlays : disque plein",
  );
  assert.equal(await page.$$eval('.ove-editor', (n) => n.length), 1);
  assert.equal((await calls(page, 'overlays_update'))[0].instance.name, 'Alertes 😀');
  // Once the back end accepts it the dialog closes and the page says so.
  await page.evaluate((i) => window.__mock.answer('overlays_update', { ...i, name: 'Alertes 😀' }), ALERTS);
  await page.click('.modal-footer .btn-primary');
  await until(page, () => !document.querySelector('.ove-editor'));
  await toastSeen(page, 'success', 'Réglages enregistrés.');
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('on the preview: an element is picked and dragged; messages of other windows are dropped', async () => {
  const o = await openEditor();
  const { page } = o;
  const frame = await (await page.waitForSelector('.ovl-frame')).contentFrame();
  await frame.waitForURL(/edit=1/);
  // The page is told to hold still, and answers with its boxes.
  await until(page, () => document.querySelector('.ovp-status').textContent.startsWith('Cliquez un élément'));
  await until(frame, () => window.__got.some((m) => m.type === 'watch' && m.on === true));
  // A forged box list from the interface's own window is dropped: its element never shows.
  await page.evaluate(() =>
    window.postMessage(
      {
        ns: 'trovalen-edit',
        v: 1,
        type: 'boxes',
        w: 500,
        h: 460,
        boxes: [{ el: 'value', x: 0, y: 0, w: 500, h: 460, z: 5, zoom: 1, k: 1 }],
      },
      '*',
    ),
  );
  const box = await page.$eval('.ovp-layer', (l) => {
    const r = l.getBoundingClientRect();
    return { x: r.left, y: r.top };
  });
  const fit = await page.$eval('.ovl-frame', (f) => f.style.transform);
  const m = /translate\(([-\d.]+)px, ([-\d.]+)px\) scale\(([\d.]+)\)/.exec(fit);
  const [fx, fy, scale] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const at = (px, py) => ({ x: box.x + fx + px * scale, y: box.y + fy + py * scale });
  const nick = at(250, 120);
  await page.mouse.move(nick.x, nick.y);
  await page.mouse.down();
  assert.equal(await page.getAttribute('.ove-tab-btn[data-tab="elements"]', 'aria-selected'), 'true');
  assert.equal(await page.textContent('.ovp-selected .ovp-chip'), 'Pseudo');
  // 20 screen pixels with Alt (no magnet) move by 20 / scale page pixels.
  await page.keyboard.down('Alt');
  await page.mouse.move(nick.x + 10, nick.y, { steps: 2 });
  await page.mouse.move(nick.x + 20, nick.y, { steps: 2 });
  await until(frame, () => window.__got.some((m) => m.type === 'elements'));
  await page.mouse.up();
  await page.keyboard.up('Alt');
  const want = Math.round(20 / scale);
  await until(page, (want) => document.querySelector('.ovp-status').textContent.includes(`X ${want} px`), want);
  // The drop's look goes to the preview after the frame that draws it.
  await until(
    page,
    (want) =>
      window.__mock.calls.some(
        (c) => c.name === 'overlays_preview_look' && c.args.style.elements && c.args.style.elements.nick.x === want,
      ),
    want,
  );
  const pushed = await calls(page, 'overlays_preview_look');
  assert.ok(pushed.length > 0);
  await until(frame, () => window.__got.some((m) => m.type === 'measure'));
  // The arrow keys nudge it; Escape deselects without closing the dialog.
  await page.keyboard.press('ArrowRight');
  await until(page, (want) => document.querySelector('.ovp-status').textContent.includes(`X ${want + 1} px`), want);
  await page.keyboard.press('Escape');
  assert.equal(await page.$$eval('.ove-editor', (n) => n.length), 1);
  assert.equal(
    await page.textContent('.ovp-status'),
    "Cliquez un élément de l'aperçu · glisser : déplacer · coins : taille · flèches : 1 px (Maj : 10 px) · Alt : sans aimant",
  );
  // Undo twice: the nudge, then the drag.
  await page.click('.ovp-undo');
  await page.click('.ovp-undo');
  await until(
    page,
    () =>
      window.__mock.calls.filter((c) => c.name === 'overlays_preview_look').at(-1).args.style.elements === undefined,
  );
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('the watchdog reloads a preview that never shows the design it was sent', async () => {
  const o = await openEditor({}, ALERTS, { clock: true });
  const { page } = o;
  await runClockFor(page, 500);
  await until(page, () => !!document.querySelector('.ovl-frame'));
  await runClockFor(page, 500);
  const first = o.previews;
  assert.equal(first, 1);
  // The preview keeps showing design 6; design 11 is pushed.
  await page.click('.ove-tab-btn[data-tab="style"]');
  await page.click('.ovs-design[data-n="11"]');
  await runClockFor(page, 3000);
  assert.equal(o.previews, 1);
  await runClockFor(page, 1500);
  await until(page, () => document.querySelectorAll('.ovl-frame').length === 1);
  for (let i = 0; i < 50 && o.previews < 2; i++) await new Promise((r) => setTimeout(r, 50));
  assert.equal(o.previews, 2);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('the style tab: saved styles with their limit and replacement, templates read only when opened, the elements tab', async () => {
  const styles = Array.from({ length: 50 }, (_, i) => ({
    id: `s${i}`,
    name: `Style ${i}`,
    design: 3,
    style: { accent: '#123456' },
    created_ms: 1,
  }));
  const goal = {
    id: 'g1',
    kind: 'goal_bar',
    name: 'Objectif',
    design: 2,
    style: { nick_size: 200 },
    settings: {},
    created_ms: 1,
  };
  const o = await openEditor({ overlay_styles_list: styles, overlay_styles_save: styles[3] }, goal);
  const { page } = o;
  await page.click('.ove-tab-btn[data-tab="style"]');
  await until(page, () => document.querySelectorAll('.ovs-group:nth-child(2) select option').length === 51);
  assert.equal(await page.$eval('.ovs-group:nth-child(2)', (d) => d.open), true);
  assert.equal(
    await page.$eval('.ovs-group:nth-child(2) select option:nth-child(2)', (o) => o.textContent),
    'Style 0 · 3 · Verre fumé',
  );
  // A 51st style is refused and asked again; an existing name asks to replace it.
  const save = () => page.click('.ovs-group:nth-child(2) .ovs-buttons button:nth-child(2)');
  const top = () => page.locator('.modal').last();
  await save();
  await top().locator('input').fill('Tout neuf');
  await top().locator('.modal-footer .btn-primary').click();
  await toastSeen(page, 'warning', '50 styles au maximum.');
  assert.equal(await top().locator('input').inputValue(), 'Tout neuf');
  await top().locator('input').fill('style  3');
  await top().locator('.modal-footer .btn-primary').click();
  await until(page, () =>
    [...document.querySelectorAll('.modal-footer .btn-primary')].some((b) => b.textContent === 'Remplacer'),
  );
  assert.equal(
    await top().locator('.modal-body p').textContent(),
    '« Style 3 » existe déjà. Le remplacer par le style actuel ?',
  );
  await top().locator('.modal-footer .btn-primary').click();
  await until(page, () => window.__mock.calls.some((c) => c.name === 'overlay_styles_save'));
  // The goal bar's effective style leaves out the nickname size.
  assert.deepEqual(await calls(page, 'overlay_styles_save'), [{ name: 'style 3', design: 2, style: {} }]);
  // Once stored and read again, the keyboard is back on the button it left for the dialogs.
  await toastSeen(page, 'success', 'Style enregistré.');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Enregistrer ce style…');
  assert.deepEqual(await calls(page, 'overlay_templates_list'), []);
  // Opening "Modèles" reads them.
  await page.click('.ovs-group:nth-child(1) summary');
  await until(page, () => window.__mock.calls.some((c) => c.name === 'overlay_templates_list'));
  await page.waitForSelector('.ovs-group:nth-child(1) p:has-text("Aucun modèle pour ce type.")');

  // The elements tab: the goal bar's elements; the fill only takes its colour and corners.
  await page.click('.ove-tab-btn[data-tab="elements"]');
  assert.deepEqual(await page.$$eval('.ove-item', (n) => n.map((i) => i.dataset.id)), [
    'card',
    'gift_img',
    'title',
    'value',
    'meta',
    'bar',
    'fill',
    'pct',
  ]);
  await page.click('.ove-item[data-id="fill"]');
  assert.deepEqual(await page.$$eval('.ove-panel .ovs-row', (n) => n.map((r) => r.dataset.prop)), ['color', 'radius']);
  assert.equal(await page.textContent('.ove-line'), 'Remplissage · apparence du design');
  await page.click('.ove-item[data-id="title"]');
  await page.click('.ove-panel .ovs-row[data-prop="visible"] input');
  assert.equal(await page.textContent('.ove-line'), 'Texte · 1 réglage');
  assert.equal(await page.$eval('.ove-panel .ovf-note', (n) => n.hidden), false);
  assert.deepEqual(
    await page.$$eval('.ove-panel .ove-group', (n) => n.filter((g) => !g.hidden).map((g) => g.dataset.group)),
    ['Affichage'],
  );
  await until(page, () =>
    window.__mock.calls.some(
      (c) =>
        c.name === 'overlays_preview_look' && c.args.style.elements && c.args.style.elements.title.visible === false,
    ),
  );
  assert.deepEqual(await o.check(), []);
  await o.close();
});

// Typing that no redraw loses in the editor's settings: each field is half typed while a game
// action chosen in a linked-rule field is saved (its save held until then) and the scenes are
// read again, then while the scenes and the overlays are pushed (the page under the dialog draws
// its cards again): the field stays focused with what it holds; Tab then "Enregistrer" stores the
// whole value.
test('the settings being typed keep their focus and text while a linked rule’s save answers and the scenes or overlays are pushed', async () => {
  const GIFTS = [
    { id: 5655, name: 'Rose', diamonds: 1 },
    { id: 7934, name: 'Cœur', diamonds: 5 },
  ];
  const CATALOGS = [
    {
      game: 'mc',
      label: 'Minecraft',
      actions: [
        { id: 'tnt', label: 'TNT' },
        { id: 'jump', label: 'Saut' },
      ],
    },
  ];
  const boum = { id: 'r1', name: 'Boum', enabled: true, trigger: { kind: 'follow' }, actions: [], options: {} };
  const SCENES = { version: 1, active: 's1', presets: [{ id: 's1', name: 'Boss', game: 'mc', rules: [boum] }] };
  const linked = {
    id: 'r9',
    name: 'Liée · Saut',
    enabled: false,
    trigger: { kind: 'follow' },
    actions: [{ game: 'mc', action_id: 'jump', params: {} }],
    options: {},
  };
  const SAVED = { ...SCENES, presets: [{ ...SCENES.presets[0], rules: [boum, linked] }] };
  const PUSHED = { ...SAVED, presets: [{ ...SAVED.presets[0], name: 'Boss 2' }] };
  const made = (id, kind, name, settings) => ({ id, kind, name, design: 1, style: {}, settings, created_ms: 1 });
  const BATTLE = made('b1', 'battle', 'Ma battle', {
    title: 'BATTLE',
    mode: 'goal',
    goal: 1000,
    teams: [
      { name: 'Rouges', color: '#ff0000', gift_id: 5655 },
      { name: 'Bleus', color: '#0000ff', gift_id: 7934 },
    ],
  });
  const WHEEL = made('w1', 'wheel', 'Ma roue', {
    segments: [
      { text: 'Gage', color: '#ff0000', weight: 10 },
      { text: 'Rien', color: '#00ff00', weight: 30 },
    ],
  });
  const TIMER = made('t1', 'timer', 'Mon timer', {
    start_s: 60,
    end_text: 'FINI',
    gift_times: [{ gift_id: 5655, seconds: 5 }],
    links: [{ scene_id: 's1', rule_id: 'r1' }],
  });
  const end = (page) => page.keyboard.press('End');
  const all = (page) => page.keyboard.press('Control+A');
  // The field (by its aria-label, else its label's text), the keys before and after the answer
  // and the pushes, and where its value goes in the stored overlay.
  const FIELDS = [
    [BATTLE, 'Nom', end, ' A', 'B', (i) => i.name, 'Ma battle AB'],
    [BATTLE, 'Équipe 1 : nom', end, 'Ro', 'ses', (i) => i.settings.teams[0].name, 'RougesRoses'],
    [BATTLE, 'Titre', end, ' R', 'OYALE', (i) => i.settings.title, 'BATTLE ROYALE'],
    [BATTLE, 'Objectif (points)', all, '2', '5', (i) => i.settings.goal, 25],
    [WHEEL, 'Case 1 : texte', end, ' d', 'ouble', (i) => i.settings.segments[0].text, 'Gage double'],
    [WHEEL, 'Case 2 : poids', all, '4', '5', (i) => i.settings.segments[1].weight, 45],
    [TIMER, 'Secondes', all, '1', '2', (i) => i.settings.gift_times[0].seconds, 12],
    [TIMER, 'Texte de fin', end, ' !', '!', (i) => i.settings.end_text, 'FINI !!'],
  ];
  for (const [instance, label, before, first, then, stored, whole] of FIELDS) {
    const where = `${instance.kind} « ${label} »`;
    const o = await openEditor(
      {
        overlays_list: [instance],
        overlays_update: instance,
        get_gifts: GIFTS,
        get_catalogs: CATALOGS,
        get_presets: SCENES,
        save_preset_rules: { hold: true },
      },
      instance,
    );
    const { page } = o;
    const pane = '.ove-pane[data-tab="settings"]';
    const field = `${pane} [data-probe="1"]`;
    const state = () =>
      page.evaluate((s) => {
        const f = document.activeElement;
        return { same: f === document.querySelector(s), value: f.value };
      }, field);
    try {
      await until(page, () => document.querySelector('.ovf-link-scene option[value="s1"]') !== null);
      await page.evaluate(
        ([p, text]) => {
          const root = document.querySelector(p);
          let f = root.querySelector(`[aria-label="${CSS.escape(text)}"]`);
          if (!f) {
            const caption = [...root.querySelectorAll('label')].find((l) => l.textContent === text);
            f = caption && document.getElementById(caption.htmlFor);
          }
          f.dataset.probe = '1';
        },
        [pane, label],
      );
      // A game action in the first linked-rule field: its rule is saved once this field is half typed.
      await page.selectOption(`${pane} .ovf-link-scene >> nth=0`, 's1');
      // Its list is opened and its last entry taken in one task: a scroll or a blur that came
      // later would close the list under the keys.
      await until(page, () => (window.__mock.answered.get_catalogs || 0) > 0);
      const taken = await page.evaluate((p) => {
        window.__layoutShifts?.acting?.();
        const button = document.querySelector(`${p} .ovf-link-rule`);
        button.focus();
        button.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true }));
        const last = document.querySelector('.ovf-link-list .ovf-link-item:last-child').textContent;
        for (const key of ['End', 'Enter']) button.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
        return last;
      }, pane);
      assert.equal(taken, ' Saut', where);
      await until(page, () => window.__mock.calls.some((c) => c.name === 'save_preset_rules'));
      await page.evaluate((file) => window.__mock.answer('get_presets', file), SAVED);
      await page.click(field);
      await before(page);
      await page.keyboard.type(first);
      const half = await page.inputValue(field);
      await page.evaluate(() => window.__mock.pending.get('save_preset_rules')(null));
      await until(page, (p) => document.querySelector(`${p} .ovf-link-rule`).textContent.includes('→ Saut'), pane);
      assert.deepEqual(await state(), { same: true, value: half }, `${where} after the save`);

      await page.evaluate((file) => window.__mock.emitByTheStreamer('presets_changed', file), PUSHED);
      await until(page, () => document.querySelector('.ovf-link-scene option[value="s1"]').textContent === 'Boss 2');
      await page.evaluate(
        (list) => window.__mock.emitByTheStreamer('overlays_changed', list),
        [{ ...instance, name: 'Renommé ailleurs' }],
      );
      await until(
        page,
        (id) => document.querySelector(`.ov-card[data-id="${id}"] .ov-card-name`).textContent === 'Renommé ailleurs',
        instance.id,
      );
      assert.deepEqual(await state(), { same: true, value: half }, `${where} after the pushes`);

      await page.keyboard.type(then);
      await page.keyboard.press('Tab');
      await page.click('.modal-footer .btn-primary');
      await until(page, () => window.__mock.calls.some((c) => c.name === 'overlays_update'));
      const [saved] = await calls(page, 'overlays_update');
      assert.equal(stored(saved.instance), whole, where);
      assert.deepEqual(await o.check(), []);
    } finally {
      await o.close();
    }
  }
});

// A style slider moved with the keyboard keeps the focus while the streamer undoes and redoes:
// the slider, the same element, shows each value the history gives back (a focused slider was
// left showing the undone value), and the next key moves on from it.
test('a focused style slider shows the values given back by undo and redo', async () => {
  const o = await openEditor();
  const { page } = o;
  await page.click('.ove-tab-btn[data-tab="style"]');
  const slider = '.ovs-row[data-key="scale"] input';
  await page.focus(slider);
  await page.evaluate(() => (document.activeElement.__kept = true));
  const start = await page.$eval(slider, (s) => s.value);
  await page.keyboard.press('ArrowRight');
  const moved = await page.$eval(slider, (s) => s.value);
  assert.notEqual(moved, start);
  await until(
    page,
    (v) =>
      window.__mock.calls.some(
        (c) => c.name === 'overlays_preview_look' && c.args.style && String(c.args.style.scale) === v,
      ),
    moved,
  );
  const seen = () =>
    page.evaluate((s) => {
      const n = document.querySelector(s);
      return { kept: document.activeElement === n && n.__kept === true, value: n.value };
    }, slider);
  await page.keyboard.press('Control+z');
  assert.deepEqual(await seen(), { kept: true, value: start });
  await page.keyboard.press('Control+y');
  assert.deepEqual(await seen(), { kept: true, value: moved });
  await page.keyboard.press('Control+z');
  await page.keyboard.press('ArrowRight');
  assert.deepEqual(await seen(), { kept: true, value: moved });
  assert.deepEqual(await o.check(), []);
  await o.close();
});

// What a change of the dialog sends the preview comes after the frame that draws the change: the
// page counts its frames, and notes at each `input` and at each push of the look the frame it is
// in. A push in the frame of the input that asked for it (the same task) would hold that frame
// back with the preview's work; two in one frame would be one too many.
const RECORD_ORDER = () => {
  const log = (window.__order = []);
  let frames = 0;
  const tick = () => {
    frames += 1;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  document.addEventListener(
    'input',
    (e) => log.push({ what: 'input', frame: frames, field: e.target, value: e.target.value }),
    true,
  );
  const calls = window.__mock.calls;
  const record = calls.push.bind(calls);
  calls.push = (c) => {
    if (c.name === 'overlays_preview_look') log.push({ what: 'push', frame: frames, args: c.args });
    return record(c);
  };
};

// The pushes out of order in `__order`: one in the frame of the last input before it, or in the
// frame of the push before it.
const pushesOutOfOrder = (page) =>
  page.evaluate(() => {
    const wrong = [];
    let input = null;
    let push = null;
    for (const [i, e] of window.__order.entries()) {
      if (e.what === 'input') input = e;
      else {
        if (input && e.frame <= input.frame) wrong.push(`push ${i} in the frame of the input « ${input.value} »`);
        if (push && e.frame <= push.frame) wrong.push(`push ${i} in the frame of the push before it`);
        push = e;
      }
    }
    return wrong;
  });

const lastPush = (page) =>
  page.evaluate(() => {
    const pushes = window.__order.filter((e) => e.what === 'push');
    return pushes.length ? pushes.at(-1).args : null;
  });

// Waits for the push that carries `want` (a function of the push's arguments) and answers the
// pushes before it.
const pushesUntil = async (page, want, arg) => {
  await until(
    page,
    ([w, a]) => window.__order.some((e) => e.what === 'push' && new Function('args', 'arg', `return ${w}`)(e.args, a)),
    [want, arg],
  );
  return page.evaluate(
    ([w, a]) => {
      const at = window.__order.findIndex(
        (e) => e.what === 'push' && new Function('args', 'arg', `return ${w}`)(e.args, a),
      );
      return window.__order
        .slice(0, at)
        .filter((e) => e.what === 'push')
        .map((e) => e.args);
    },
    [want, arg],
  );
};

const CHAT = { id: 'c1', kind: 'chat', name: 'Mon chat', design: 1, style: {}, settings: {}, created_ms: 1 };

test('a key typed is drawn before the preview hears of it: the preview follows once a frame at most and ends on the last text; the name reaches no preview', async () => {
  const o = await openEditor();
  const { page } = o;
  // The preview loaded and shown, its first pushes over.
  const frame = await (await page.waitForSelector('.ovl-frame')).contentFrame();
  await frame.waitForURL(/edit=1/);
  await until(page, () => document.querySelector('.ovp-status').textContent.startsWith('Cliquez un élément'));
  await page.evaluate(RECORD_ORDER);

  // The name: each letter in the same field, the caret after it, nothing stored while it is typed.
  const nameField = '.ove-pane[data-tab="settings"] input[aria-label="Nom"]';
  await page.$eval(nameField, (f) => f.classList.add('typed-name'));
  await page.click(nameField);
  await page.keyboard.press('End');
  await page.keyboard.type(' du soir', { delay: 20 });
  assert.deepEqual(
    await page.$eval(nameField, (f) => [
      f.value,
      f.classList.contains('typed-name'),
      document.activeElement === f,
      f.selectionStart,
      f.selectionEnd,
    ]),
    ['Mes alertes du soir', true, true, 19, 19],
  );

  // The preview does not show the name: nothing is pushed. A timer the page sets now runs after
  // the settings' wait that the last letter started (150 ms), and the push it would ask for
  // (after a frame, or 100 ms, and 60 ms after the last push at most) had its time by then.
  await page.evaluate(() => new Promise((r) => setTimeout(() => requestAnimationFrame(() => setTimeout(r, 0)), 400)));
  assert.deepEqual(await page.evaluate(() => window.__order.filter((e) => e.what === 'push').length), 0);
  assert.deepEqual(await calls(page, 'overlays_update'), []);

  // A text the preview shows (the gift alert's): the preview follows the letters, after them, and
  // shows the last one once the typing stops.
  const giftText = '.ovf-box[data-type="gift"] input[type="text"]';
  await page.click(giftText);
  await page.keyboard.press('End');
  await page.keyboard.type('abc', { delay: 30 });
  await pushesUntil(page, "args.settings && args.settings.gift.text === '{pseudo} !abc'");
  assert.equal(await page.$eval(giftText, (f) => document.activeElement === f && f.value), '{pseudo} !abc');

  // A slider of the style tab moved by its keys, quicker than frames: one push a frame at most,
  // each after the frame of the step that asked for it, the last with the last value.
  await page.click('.ove-tab-btn[data-tab="style"]');
  const slider = '.ovs-row[data-key="scale"] input';
  await page.focus(slider);
  for (let i = 0; i < 6; i++) await page.keyboard.press('ArrowRight');
  const value = Number(await page.$eval(slider, (s) => s.value));
  await pushesUntil(page, 'args.style.scale === arg', value);
  assert.equal(await page.$eval(slider, (s) => document.activeElement === s), true);
  assert.deepEqual(await pushesOutOfOrder(page), []);
  assert.equal((await lastPush(page)).style.scale, value);
  assert.deepEqual(await calls(page, 'overlays_update'), []);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

// Every field of the dialog's « Réglages » and « Style » tabs that a key changes (a text, a
// number, a slider, a list), found by itself in the dialog of each kind here: a key in it, then
// the pushes that follow come after the key's frame.
test('no field of the settings and style tabs pushes the preview in the frame of its key, and each is in a form', async () => {
  for (const instance of [ALERTS, CHAT]) {
    const o = await openEditor({ overlays_list: [instance], overlays_update: instance }, instance);
    const { page } = o;
    const frame = await (await page.waitForSelector('.ovl-frame')).contentFrame();
    await frame.waitForURL(/edit=1/);
    await until(page, () => document.querySelector('.ovp-status').textContent.startsWith('Cliquez un élément'));
    await page.evaluate(RECORD_ORDER);
    const usable = (f) =>
      f.getClientRects().length > 0 && !f.disabled && f.type !== 'checkbox' && f.type !== 'color' && f.type !== 'radio';
    let typedIn = 0;
    for (const tab of ['settings', 'style']) {
      await page.click(`.ove-tab-btn[data-tab="${tab}"]`);
      // The style tab's groups open, so that their fields are there to be typed in.
      await page.$$eval('.ove-pane[data-tab="style"] details', (d) => d.forEach((n) => (n.open = true)));
      const ids = await page.$$eval(
        `.ove-pane[data-tab="${tab}"] :is(input, textarea, select)`,
        (fields, [test, tab]) => {
          const ok = new Function('f', `return (${test})(f)`);
          return fields
            .map((f, i) => {
              f.dataset.typedIn = `${tab}-${i}`;
              return ok(f) ? [f.dataset.typedIn, f.localName === 'input' ? f.type : f.localName] : null;
            })
            .filter(Boolean);
        },
        [usable.toString(), tab],
      );
      assert.ok(ids.length > 0, `no field in the ${tab} tab`);
      for (const [id, type] of ids) {
        const field = `[data-typed-in="${id}"]`;
        // A key before may have hidden it (a list's choice).
        if (!(await page.$eval(field, (f) => f.getClientRects().length > 0 && !f.disabled))) continue;
        await page.$eval(field, (f) => window.__layoutShifts.act(() => f.scrollIntoView({ block: 'center' })));
        await page.focus(field);
        const key = type === 'range' || type === 'select' ? 'ArrowDown' : type === 'number' ? 'ArrowUp' : 'x';
        await page.keyboard.press(key);
        typedIn += 1;
      }
    }
    assert.ok(typedIn > 3, `only ${typedIn} fields typed in`);
    // Each field of the dialog's tabs is in a form (outside one, each letter has the engine go over
    // the whole page first), the name in one of its own, and no form has a button Enter presses.
    assert.deepEqual(
      await page.$$eval('.ove-panes :is(input, textarea, select)', (fields) =>
        fields.filter((f) => !f.form).map((f) => f.outerHTML.slice(0, 120)),
      ),
      [],
      instance.kind,
    );
    assert.equal(await page.$eval('.ove-pane input[aria-label="Nom"]', (f) => f.form.elements.length), 1);
    assert.deepEqual(
      await page.$$eval('.ove-editor form button', (b) =>
        b.filter((n) => n.type === 'submit').map((n) => n.outerHTML.slice(0, 120)),
      ),
      [],
      instance.kind,
    );
    // A last step of the size slider: once its push came, the pushes every key before it asked
    // for have come too (a push sends the look as it is when it goes).
    await page.click('.ove-tab-btn[data-tab="style"]');
    const slider = '.ovs-row[data-key="scale"] input';
    await page.focus(slider);
    await page.keyboard.press('ArrowRight');
    const value = Number(await page.$eval(slider, (s) => s.value));
    // 100 % is the default, which the style leaves out.
    await pushesUntil(page, '(args.style.scale ?? 100) === arg', value);
    assert.deepEqual(await pushesOutOfOrder(page), [], instance.kind);
    await page.click('.modal-footer .btn-ghost');
    await until(page, () => !document.querySelector('.ove-editor'));
    assert.deepEqual(await calls(page, 'overlays_update'), []);
    await o.close();
  }
});
