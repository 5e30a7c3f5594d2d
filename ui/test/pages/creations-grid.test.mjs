// The action grids of the creations canvas editor in headless Chromium with a mock shell and the
// stand-in preview page: a double click opens the editor of the cell under the pointer, whose
// text, gift, own picture and colours become the grid's overrides (and go again); the list of
// cells hides and opens cells; a grid ungrouped into linked cases in its place, and those cases
// brought up to date from their scene; the scene edited in a dialog, its rows read again after;
// and the look, colours and text style of the grid's cases.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withHarness, until } from './kit-page.mjs';
import { calls, creationPreview } from './creation-preview.mjs';

let h;
withHarness((started) => (h = started));

const KEY = '0000c0de';
const { lastDraft, waitDraft } = creationPreview(KEY);
const SCENES = { version: 1, active: 's1', presets: [{ id: 's1', name: 'Ma scène', game: 'minecraft', rules: [] }] };
const row = (rule, extra = {}) => ({
  rule,
  icon: 'gift',
  gift_id: 5655,
  name: `Nom ${rule}`,
  coins: 1,
  text: `Texte ${rule}`,
  custom: '',
  hidden: false,
  ...extra,
});
const element = (id, x, y, kind, extra = {}) => ({
  id,
  name: `El ${id}`,
  kind,
  x,
  y,
  w: 300,
  h: 200,
  rotation: 0,
  opacity: 100,
  visible: true,
  locked: false,
  style: { fill: '#000000', fill_alpha: 0, border: '#f5c542', border_px: 4, font_size: 32, color: '#ffffff' },
  ...extra,
});
const gridKind = (extra = {}) => ({
  type: 'grid',
  scene: 's1',
  per_row: 6,
  tile: 220,
  look: { kind: 'design', style: 'cartes-arrondies' },
  show_gift: true,
  show_text: true,
  show_coins: false,
  cases: {},
  gift_anim: false,
  react: true,
  ...extra,
});
const GRID = element('000000a1', 160, 700, gridKind(), { w: 1600, h: 320, name: "Grille d'actions" });
const creation = (elements) => ({
  key: KEY,
  name: 'Mon overlay',
  format: 'paysage',
  elements,
  updated_ms: 1,
  win_of: '',
  tile_of: '',
  game: '',
});
const status = () => ({ base_url: h.base, link_base_url: 'http://localtest.me:9/k/abc', error: null });

const gridIn = (c, id = GRID.id) => c.elements.find((e) => e.id === id);
const toastShown = (page, text, kind = '') =>
  until(
    page,
    ([t, k]) =>
      [...document.querySelectorAll(`.toast${k ? `.${k}` : ''} .toast-message`)].some((n) => n.textContent === t),
    [text, kind],
  );

async function openEditor(elements, answers = {}) {
  const o = await h.open('/index.html', {
    answers: {
      creations_list: [creation(elements)],
      overlay_check_links: status(),
      get_presets: SCENES,
      get_gifts: [{ id: 5655, name: 'Rose', diamond_count: 1, image: '' }],
      ...answers,
    },
  });
  const { page } = o;
  await page.click('.nav-item[data-page="creations"]');
  await page.click('.crt-card .crt-open');
  await page.waitForSelector('.crt-editor .crt-overlay .crt-box');
  await until(page, () => !!document.querySelector('.crt-preview'));
  const deadline = Date.now() + 10000;
  while (!(await lastDraft(page))) {
    if (Date.now() > deadline) throw new Error('no draft reached the preview');
    await new Promise((r) => setTimeout(r, 25));
  }
  return o;
}
// The screen point of a page point, through the box the editor draws over an element.
async function screenPoint(page, id, px, py) {
  await page.locator(`.crt-box[data-id="${id}"]`).scrollIntoViewIfNeeded();
  const b = await page.locator(`.crt-box[data-id="${id}"]`).boundingBox();
  const scale = await page.evaluate(() => document.querySelector('.crt-surface').clientWidth / 1920);
  const e = (await lastDraft(page)).creation.elements.find((x) => x.id === id);
  return { x: b.x + (px - e.x) * scale, y: b.y + (py - e.y) * scale };
}
async function pick(page, id) {
  const c = (await lastDraft(page)).creation.elements.find((x) => x.id === id);
  const p = await screenPoint(page, id, c.x + c.w / 2, c.y + c.h / 2);
  await page.mouse.click(p.x, p.y);
}

test('a double click opens the cell under the pointer: its text, gift, picture and colours as overrides, each undone', async () => {
  const rows = ['r1', 'r2', 'r3', 'r4', 'r5', 'r6', 'r7'].map((r) => row(r));
  const picture = 'f-0123456789abcdef.png';
  const o = await openEditor([GRID], {
    creations_grid_cases: rows,
    'dialog:open': '/home/lea/case.png',
    creations_add_image: picture,
  });
  const { page } = o;
  try {
    await pick(page, GRID.id);
    await page.waitForSelector('.crt-inspector .crt-cell[data-rule="r7"]');
    // Seven cells, 6 per row in 1600 × 320: side 110, the seventh alone and centred on row two.
    const gy = (320 - 2 * 110) / 3;
    const seventh = await screenPoint(page, GRID.id, 160 + (1600 - 110) / 2 + 55, 700 + 2 * gy + 110 + 55);
    await page.mouse.dblclick(seventh.x, seventh.y);
    await until(page, () => (document.querySelector('.crt-cell-title') || {}).textContent === 'Case : Texte r7');
    assert.equal(await page.$('.crt-inspector input[aria-label="Actions par ligne"]'), null, 'only the cell');

    // The text: typed as one step, shown in the heading; emptied, the override goes.
    await page.click('.crt-inspector textarea[aria-label="Texte"]');
    await page.keyboard.type('Saut');
    await waitDraft(page, (c) => (gridIn(c).kind.cases.r7 || {}).text === 'Saut');
    await until(page, () => document.querySelector('.crt-cell-title').textContent === 'Case : Saut');
    assert.equal(await page.getAttribute('.crt-inspector textarea[aria-label="Texte"]', 'placeholder'), 'Texte r7');
    await page.locator('.crt-overlay').focus();
    await page.keyboard.press('Control+z');
    await waitDraft(page, (c) => !gridIn(c).kind.cases.r7);

    // A colour: doubled from three digits; "par défaut" shown only while it is overridden.
    const fillDefault = '.crt-cell-colour:has(input[aria-label="Fond"]) .crt-cell-default';
    assert.equal(await page.isHidden(fillDefault), true);
    assert.equal(await page.inputValue('.crt-inspector input[aria-label="Fond"]'), '#000000');
    await page.fill('.crt-inspector input[aria-label="Fond"]', '#abc');
    await waitDraft(page, (c) => (gridIn(c).kind.cases.r7 || {}).fill === '#aabbcc');
    await page.click(fillDefault);
    await waitDraft(page, (c) => !gridIn(c).kind.cases.r7);

    // The gift: chosen in the picker, then back to the scene's.
    await page.click('.crt-inspector button:has-text("Changer de cadeau")');
    await page.click('.modal .gift-tile-extra:has-text("Follow")');
    await waitDraft(page, (c) => (gridIn(c).kind.cases.r7 || {}).gift_id === 9000000002);
    await until(page, () => (document.querySelector('.crt-cell-gift') || {}).textContent === ' Follow');
    await page.click('.crt-inspector button[title="Le cadeau de la scène"]');
    await waitDraft(page, (c) => !gridIn(c).kind.cases.r7);
    await until(page, () => (document.querySelector('.crt-cell-gift') || {}).textContent === ' Rose');

    // An own picture from the PC, copied into the creation, then taken away.
    await page.click('.crt-inspector button:has-text("Importer une image")');
    await waitDraft(page, (c) => (gridIn(c).kind.cases.r7 || {}).image === picture);
    assert.deepEqual((await calls(page, 'creations_add_image')).at(-1), { key: KEY, path: '/home/lea/case.png' });
    await page.click('.crt-inspector button:has-text("Retirer l\'image perso")');
    await waitDraft(page, (c) => !gridIn(c).kind.cases.r7);

    // Several overrides at once go with "Réinitialiser la case".
    const reset = '.crt-inspector button:has-text("Réinitialiser la case")';
    assert.equal(await page.isDisabled(reset), true);
    await page.fill('.crt-inspector input[aria-label="Contour"]', '#00ff00');
    await page.fill('.crt-inspector input[aria-label="Texte"]', '#ff0000');
    await waitDraft(page, (c) => (gridIn(c).kind.cases.r7 || {}).color === '#ff0000');
    assert.deepEqual((await lastDraft(page)).creation.elements[0].kind.cases.r7, {
      border: '#00ff00',
      color: '#ff0000',
    });
    await page.click(reset);
    await waitDraft(page, (c) => !gridIn(c).kind.cases.r7);

    // Back to the grid: the list of cells; a click on one opens it, the eye hides it.
    await page.click('.crt-cell-back');
    await page.waitForSelector('.crt-inspector input[aria-label="Actions par ligne"]');
    assert.deepEqual(
      await page.$$eval('.crt-cell .crt-cell-text', (n) => n.map((x) => x.textContent)),
      rows.map((r) => r.text),
    );
    await page.click('.crt-cell[data-rule="r2"] .crt-cell-eye');
    await waitDraft(page, (c) => (gridIn(c).kind.cases.r2 || {}).hidden === true);
    await until(page, () => document.querySelector('.crt-cell[data-rule="r2"]').classList.contains('hidden-el'));
    await page.click('.crt-cell[data-rule="r3"] .crt-cell-text');
    await until(page, () => (document.querySelector('.crt-cell-title') || {}).textContent === 'Case : Texte r3');
    await page.fill('.crt-inspector textarea[aria-label="Texte"]', 'Trois');
    await waitDraft(page, (c) => (gridIn(c).kind.cases.r3 || {}).text === 'Trois');
    await page.click('.crt-cell-back');
    await until(page, () => !!document.querySelector('.crt-cell[data-rule="r3"] [title="Modifiée"]'));
    assert.equal(await page.$('.crt-cell[data-rule="r2"] [title="Modifiée"]'), null, 'hiding is no change');
    // A double click between cells opens none.
    await page.mouse.dblclick(
      (await screenPoint(page, GRID.id, 161, 701)).x,
      (await screenPoint(page, GRID.id, 161, 701)).y,
    );
    assert.equal(await page.$('.crt-cell-title'), null);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('a cell editor closes when the rule leaves the scene, or another element is selected', async () => {
  const other = element('000000b1', 100, 100, { type: 'text', text: 'Salut' });
  const o = await openEditor([GRID, other], { creations_grid_cases: [row('r1'), row('r2')] });
  const { page } = o;
  try {
    await pick(page, GRID.id);
    await page.click('.crt-inspector .crt-cell[data-rule="r2"]');
    await page.waitForSelector('.crt-cell-title');
    await pick(page, other.id);
    await page.waitForSelector('.crt-inspector textarea[aria-label="Texte"]');
    await pick(page, GRID.id);
    await page.waitForSelector('.crt-inspector input[aria-label="Actions par ligne"]');
    assert.equal(await page.$('.crt-cell-title'), null, 'selected again, the grid shows its own sections');
    // The scene changes and loses r2: the open cell closes.
    await page.click('.crt-inspector .crt-cell[data-rule="r2"]');
    await page.waitForSelector('.crt-cell-title');
    await page.evaluate((r) => window.__mock.answer('creations_grid_cases', r), [row('r1')]);
    await page.evaluate(() => window.__mock.emitByTheStreamer('presets_changed', null));
    await page.waitForSelector('.crt-inspector input[aria-label="Actions par ligne"]');
    assert.deepEqual(await page.$$eval('.crt-cell', (n) => n.map((x) => x.dataset.rule)), ['r1']);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('ungrouping a grid: a linked case per shown trigger in its place; cases brought up to date from the scene', async () => {
  const before = element('000000b1', 100, 100, { type: 'text', text: 'Avant' });
  const after = element('000000b2', 1500, 100, { type: 'text', text: 'Après' });
  const grid = { ...GRID, kind: gridKind({ per_row: 3, cases: { r2: { hidden: true }, r3: { fill: '#112233' } } }) };
  const empty = element('000000a2', 100, 400, gridKind({ scene: '' }), { w: 600, h: 200 });
  const o = await openEditor([before, grid, after, empty], {
    creations_grid_cases: [row('r1'), row('r2'), row('r3', { gift_id: null, name: 'Follow', text: '' })],
  });
  const { page } = o;
  try {
    // A grid without a scene has nothing to ungroup (from the canvas menu).
    await pick(page, empty.id);
    const p = await screenPoint(page, empty.id, 300, 500);
    await page.mouse.click(p.x, p.y, { button: 'right' });
    await page.click('.ctx-menu .ctx-item:has-text("Dégrouper la grille (une case par déclencheur)")');
    await toastShown(page, "Cette grille n'a pas encore de cases à dégrouper (choisis sa scène).", 'info');

    await pick(page, grid.id);
    await page.waitForSelector('.crt-inspector .crt-cell[data-rule="r3"]');
    await page.click('.crt-inspector button:has-text("Dégrouper la grille")');
    const split = await waitDraft(page, (c) => !gridIn(c));
    await toastShown(page, 'Grille dégroupée : 2 cases, chacune se déplace et se redimensionne seule.', 'success');
    assert.equal(split.elements.length, 5);
    const [b1, c1, c3, b2] = split.elements;
    assert.deepEqual([b1.id, b2.id], [before.id, after.id], 'the cases take the grid’s place in the stack');
    assert.deepEqual(
      [c1, c3].map((c) => [c.kind.type, c.name, c.kind.link, c.kind.gift_id, c.kind.text, c.style.fill]),
      [
        ['case', 'Nom r1', { scene: 's1', rule: 'r1' }, 5655, 'Texte r1', '#000000'],
        ['case', 'Follow', { scene: 's1', rule: 'r3' }, null, 'Follow', '#112233'],
      ],
    );
    assert.equal(c3.style.fill_alpha, 100);
    assert.equal(c1.w, c1.h);
    assert.equal(await page.textContent('.crt-inspector-head'), ' Plusieurs éléments (2)');

    // One linked case: its section names the scene; the update takes the scene's triggers again
    // and adds the new ones under the others.
    await pick(page, c1.id);
    await page
      .locator(
        '.crt-inspector .crt-section:has(h4:text-is("Liée à la scène")) p:has-text("Case du déclencheur de « Ma scène »")',
      )
      .waitFor();
    await page.evaluate(
      (r) => window.__mock.answer('creations_grid_cases', r),
      [row('r1', { text: 'Nouveau' }), row('r3', { gift_id: null, name: 'Follow', text: '' }), row('r4')],
    );
    await page.click('.crt-inspector button:has-text("Mettre à jour les cases")');
    const updated = await waitDraft(page, (c) => c.elements.length === 6);
    await toastShown(page, '2 cases à jour · 1 ajoutée sous les autres', 'success');
    assert.equal(updated.elements.find((e) => e.id === c1.id).kind.text, 'Nouveau');
    const added = updated.elements[5];
    assert.deepEqual(
      [added.name, added.kind.link, added.kind.text],
      ['Nom r4', { scene: 's1', rule: 'r4' }, 'Texte r4'],
    );
    assert.ok(added.y > c1.y, 'the new case goes under the others');
    // The canvas menu of a linked case runs the same update.
    await page.evaluate(
      (r) => window.__mock.answer('creations_grid_cases', r),
      [row('r1', { text: 'Encore' }), row('r3', { gift_id: null, name: 'Follow', text: '' }), row('r4')],
    );
    const q = await screenPoint(page, c1.id, c1.x + 10, c1.y + 10);
    await page.mouse.click(q.x, q.y, { button: 'right' });
    await page.click('.ctx-menu .ctx-item:has-text("Mettre à jour les cases de la scène")');
    await waitDraft(page, (c) => c.elements.find((e) => e.id === c1.id).kind.text === 'Encore');
    await toastShown(page, '3 cases à jour', 'success');
    // Each is a single step: three undos bring the grid back.
    await page.locator('.crt-overlay').focus();
    await page.keyboard.press('Control+z');
    await waitDraft(page, (c) => c.elements.find((e) => e.id === c1.id).kind.text === 'Nouveau');
    await page.keyboard.press('Control+z');
    await waitDraft(page, (c) => c.elements.length === 5);
    await page.keyboard.press('Control+z');
    const back = await waitDraft(page, (c) => !!gridIn(c));
    assert.deepEqual(gridIn(back), grid);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('"Modifier la scène": the scene editor in a dialog; its rows are read again when it closes', async () => {
  const gone = element('000000a3', 100, 100, gridKind({ scene: 'gone' }), { w: 600, h: 200 });
  const o = await openEditor([GRID, gone], { creations_grid_cases: [row('r1')] });
  const { page } = o;
  try {
    await pick(page, gone.id);
    await page.waitForSelector('.crt-inspector select[aria-label="Scène"]');
    const edit = '.crt-inspector button:has-text("Modifier la scène (cadeaux, actions, ordre)")';
    assert.equal(await page.isDisabled(edit), true, 'a scene that is gone cannot be edited');

    await pick(page, GRID.id);
    await page.waitForSelector('.crt-inspector .crt-cell[data-rule="r1"]');
    // The look of the grid's cases is chosen as a case's.
    await page.click('.crt-inspector [aria-label="Apparence"] button:has-text("Forme")');
    await waitDraft(page, (c) => gridIn(c).kind.look.kind === 'forme');
    assert.deepEqual(gridIn((await lastDraft(page)).creation).kind.look, { kind: 'forme', shape: 'arrondi' });
    await page.waitForSelector('.crt-inspector select[aria-label="Forme"]');
    // A shape look: the cases' fill and border, then their text style, typed within bounds.
    const inGrid = (title) => page.locator(`.crt-inspector .crt-section:has(h4:text-is("${title}"))`);
    await inGrid('Couleurs des cases').locator('input[aria-label="Fond"][type="text"]').fill('#abc');
    await waitDraft(page, (c) => gridIn(c).style.fill === '#aabbcc');
    await inGrid('Couleurs des cases').locator('input[aria-label="Épaisseur"]').fill('35');
    await waitDraft(page, (c) => gridIn(c).style.border_px === 20);
    await inGrid('Texte des cases').locator('input[aria-label="Taille"]').fill('1000');
    await waitDraft(page, (c) => gridIn(c).style.font_size === 400);
    const reads = (await calls(page, 'creations_grid_cases')).length;
    await page.evaluate(() =>
      window.__mock.answer('creations_grid_cases', [
        { rule: 'r1', icon: 'gift', gift_id: 5655, name: 'Rose', coins: 1, text: 'Texte r1', custom: '' },
        { rule: 'r9', icon: 'follow', gift_id: null, name: 'Follow', coins: 0, text: 'Merci', custom: '' },
      ]),
    );
    await page.click(edit);
    await page.waitForSelector('.modal .crt-scene-dialog');
    assert.equal(await page.textContent('.modal-header h3'), 'Scène : Ma scène');
    assert.ok((await calls(page, 'get_presets')).length >= 2, 'the scenes are read before the dialog');
    await page.click('.modal-footer button:has-text("Terminé")');
    await until(page, () => !document.querySelector('.modal'));
    await page.waitForSelector('.crt-inspector .crt-cell[data-rule="r9"]');
    assert.ok((await calls(page, 'creations_grid_cases')).length > reads);
    // The preview gets the new rows too.
    const deadline = Date.now() + 10000;
    while (JSON.stringify(((await lastDraft(page)).grids.s1 || []).map((r) => r.rule)) !== '["r1","r9"]') {
      if (Date.now() > deadline) throw new Error('the preview did not get the new rows');
      await new Promise((r) => setTimeout(r, 25));
    }
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});
