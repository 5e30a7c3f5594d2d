// The creations editor keeps the streamer's keyboard, in headless Chromium with a mock shell and
// the stand-in preview page: it takes it on its own title as it opens (never on a toggle), and the
// layers list, the frame library dialog and the inspector keep the focused control, its caret and
// its selection through their own edits (a rename, a reorder, a value typed and committed, a
// choice that changes what a section shows).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withHarness, until, ringShown } from './kit-page.mjs';
import { creationPreview, box } from './creation-preview.mjs';

let h;
withHarness((started) => (h = started));

const KEY = '0000c0de';
const { drafts, lastDraft, waitDraft } = creationPreview(KEY);
const CREATION = {
  key: KEY,
  name: 'Mon overlay',
  format: 'paysage',
  elements: [box('00000001', 100, 100), box('00000002', 1000, 500), box('00000003', 600, 300)],
  updated_ms: 1,
  win_of: '',
  tile_of: '',
  game: '',
};
const status = () => ({ base_url: h.base, link_base_url: 'http://localtest.me:9/k/abc', error: null });

async function openList(answers = {}) {
  const o = await h.open('/index.html', {
    answers: { creations_list: [CREATION], overlay_check_links: status(), ...answers },
  });
  await o.page.click('.nav-item[data-page="creations"]');
  await o.page.waitForSelector('.crt-card .crt-open');
  return o;
}
// Waits until the editor shows the creation and its preview has its first draft.
async function editorReady(page) {
  await page.waitForSelector('.crt-editor .crt-overlay .crt-box');
  const deadline = Date.now() + 10000;
  while (!((await drafts(page)).length > 0)) {
    if (Date.now() > deadline) throw new Error('no draft reached the preview');
    await new Promise((r) => setTimeout(r, 25));
  }
}
async function openEditor(answers = {}) {
  const o = await openList(answers);
  await o.page.click('.crt-card .crt-open');
  await editorReady(o.page);
  return o;
}
// What has the keyboard: its tag, label (or title) and, for a field, its value and selection.
const focused = (page) =>
  page.evaluate(() => {
    const a = document.activeElement;
    return {
      tag: a.localName,
      label: a.getAttribute('aria-label') || a.getAttribute('title') || '',
      value: 'value' in a && a.localName !== 'button' ? a.value : null,
      selection: typeof a.selectionStart === 'number' ? [a.selectionStart, a.selectionEnd] : null,
    };
  });
// Marks the focused element, so that a later look can tell whether it is still the same element.
const markFocused = (page) => page.evaluate(() => (window.__marked = document.activeElement));
const sameFocused = (page) => page.evaluate(() => document.activeElement === window.__marked);

test('the editor opened from « Ouvrir », Enter on it or the card’s preview takes the keyboard on its title; Space and Enter switch nothing', async () => {
  const o = await openList();
  const { page } = o;
  const ways = {
    click: () => page.click('.crt-card .crt-open'),
    Enter: async () => {
      await page.focus('.crt-card .crt-open');
      await page.keyboard.press('Enter');
    },
    preview: () => page.click('.crt-card .crt-thumb-open'),
  };
  const toggles = () =>
    page.$$eval('.crt-editor .crt-toggle', (n) => n.map((b) => [b.getAttribute('aria-label'), b.ariaPressed]));
  try {
    for (const [way, open] of Object.entries(ways)) {
      await open();
      await editorReady(page);
      assert.deepEqual(
        await focused(page),
        { tag: 'span', label: 'Éditeur de « Mon overlay »', value: null, selection: null },
        `${way}: the editor's title has the keyboard`,
      );
      assert.deepEqual(await ringShown(page), ['Éditeur de « Mon overlay »', true], `${way}: and shows it`);
      const before = await toggles();
      assert.deepEqual(before, [
        ['Grille magnétique', 'true'],
        ['Guides', 'true'],
      ]);
      await page.keyboard.press('Space');
      await page.keyboard.press('Enter');
      assert.deepEqual(await toggles(), before, `${way}: no toggle switched`);
      assert.doesNotMatch(await page.getAttribute('.crt-title', 'class'), /dirty/);
      // Tab goes on to the editor's controls after the title.
      await page.keyboard.press('Tab');
      assert.equal((await focused(page)).label, 'Les liens de cette page pour TikTok ZEZA Studio / OBS');
      await page.click('.crt-editor button[title="Fermer l\'éditeur"]');
      await page.waitForSelector('.crt-card .crt-open');
      await until(page, () => !document.querySelector('.crt-editor'));
      assert.deepEqual(await ringShown(page), ['Ouvrir', true], `${way}, closed by a click: back on its card, shown`);
    }
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// Marks every row of the layers list, so that a later look can tell which rows were made again.
const markRows = (page) =>
  page.evaluate(
    () => (window.__rows = new Map([...document.querySelectorAll('.crt-layer')].map((r) => [r.dataset.id, r]))),
  );
const rowsKept = (page) =>
  page.evaluate(() => [...document.querySelectorAll('.crt-layer')].every((r) => window.__rows.get(r.dataset.id) === r));
const layerIds = (page) => page.$$eval('.crt-layer', (n) => n.map((r) => r.dataset.id));
const row = (id) => `.crt-layer[data-id="${id}"]`;

test('the layers list keeps the keyboard through its own edits: rename (Enter, Escape, Tab away), eye and lock, a reorder and its undo', async () => {
  const o = await openEditor();
  const { page } = o;
  try {
    assert.deepEqual(await layerIds(page), ['00000003', '00000002', '00000001']);
    await markRows(page);

    // A rename committed with Enter, or given up with Escape: the keyboard back on its row.
    for (const [key, name, was, want] of [
      ['Enter', 'Fond', 'Case 00000001', 'Fond'],
      ['Escape', 'Autre', 'Fond', 'Fond'],
    ]) {
      await page.focus(row('00000001'));
      await page.keyboard.press('F2');
      await page.waitForSelector(`${row('00000001')} .crt-layer-rename`);
      assert.deepEqual(await focused(page), { tag: 'input', label: '', value: was, selection: [0, was.length] });
      if (key === 'Escape') await page.keyboard.type(name);
      else await page.keyboard.type(`  ${name}  `);
      await page.keyboard.press(key);
      await until(
        page,
        (n) => document.querySelector('.crt-layer[data-id="00000001"] .crt-layer-name')?.textContent === n,
        want,
      );
      if (key === 'Enter') await waitDraft(page, (c) => c.elements[0].name === 'Fond');
      assert.equal(await page.evaluate(() => document.activeElement.dataset.id), '00000001', `${key}: on its row`);
      assert.equal(await rowsKept(page), true, `${key}: no row made again`);
    }
    // A name typed then left with Tab is kept; the keyboard goes on from the row.
    await page.dblclick(`${row('00000002')} .crt-layer-name`);
    await page.keyboard.type('Titre');
    await page.keyboard.press('Tab');
    await waitDraft(page, (c) => c.elements[1].name === 'Titre');
    assert.equal(await rowsKept(page), true);

    // The eye and the lock pressed with the keyboard keep it, their label following.
    await page.focus(`${row('00000002')} button[title="Masquer"]`);
    await markFocused(page);
    await page.keyboard.press('Enter');
    await waitDraft(page, (c) => c.elements[1].visible === false);
    await until(page, () => document.activeElement.getAttribute('aria-label') === 'Afficher Titre');
    assert.equal(await sameFocused(page), true, 'the eye kept');
    await page.keyboard.press('Tab');
    assert.equal((await focused(page)).label, 'Verrouiller Titre');
    await markFocused(page);
    await page.keyboard.press('Space');
    await waitDraft(page, (c) => c.elements[1].locked === true);
    await until(page, () => document.activeElement.getAttribute('aria-label') === 'Déverrouiller Titre');
    assert.equal(await sameFocused(page), true, 'the lock kept');

    // A row dragged to the top takes the keyboard with it (pressed, it has it); Ctrl+Z puts it
    // back, the keyboard still on it.
    const back = await page.locator(row('00000001')).boundingBox();
    const front = await page.locator(row('00000003')).boundingBox();
    await page.mouse.move(back.x + 10, back.y + back.height / 2);
    await page.mouse.down();
    await page.mouse.move(back.x + 10, front.y + 2, { steps: 5 });
    await page.mouse.up();
    await waitDraft(page, (c) => c.elements[2].id === '00000001');
    assert.deepEqual(await layerIds(page), ['00000001', '00000003', '00000002']);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.id), '00000001');
    await page.keyboard.press('Control+z');
    await waitDraft(page, (c) => c.elements[0].id === '00000001');
    assert.deepEqual(await layerIds(page), ['00000003', '00000002', '00000001']);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.id), '00000001');
    assert.equal(await rowsKept(page), true, 'no row made again by the reorder');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

const centre = async (page, id) => {
  const b = await page.locator(`.crt-box[data-id="${id}"]`).boundingBox();
  return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
};
// Presses `key` on the control `selector` (given the keyboard first) and waits until `done` holds
// in the page; answers whether the same control still has the keyboard.
async function pressKept(page, selector, key, done, arg) {
  await page.focus(selector);
  await markFocused(page);
  await page.keyboard.press(key);
  await until(page, done, arg);
  return sameFocused(page);
}

test('the frame library dialog keeps the keyboard through its own edits: the tint, the size, the background, the gradient’s colours', async () => {
  const o = await openEditor();
  const { page } = o;
  const fond = '.modal .crt-fd-fond';
  try {
    const { x, y } = await centre(page, '00000001');
    await page.mouse.click(x, y);
    await page.focus('.crt-frames-open');
    await page.evaluate(() => (window.__opener = document.activeElement));
    await page.keyboard.press('Enter');
    await page.waitForSelector('.crt-fd-tile');
    await page.click('.crt-fd-tile[data-frame="cartoon-gonfle"]');
    await page.waitForSelector('.modal .crt-fd-side input[type="color"]');

    // The tint chosen in the palette: the palette keeps the keyboard; « Couleurs d'origine »
    // keeps it too once pressed, marked unusable, so that a press more does nothing.
    await page.focus('.modal .crt-fd-side input[type="color"]');
    await markFocused(page);
    await page.$eval('.modal .crt-fd-side input[type="color"]', (n) => {
      n.value = '#00ff88';
      n.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await waitDraft(page, (c) => c.elements[0].kind.lib && c.elements[0].kind.lib.tint === '#00ff88');
    assert.equal(await sameFocused(page), true, 'the palette kept');
    await page.focus('.modal .crt-fd-origin');
    await page.keyboard.press('Enter');
    await waitDraft(page, (c) => c.elements[0].kind.lib && !c.elements[0].kind.lib.tint);
    assert.deepEqual(
      await page.evaluate(() => [document.activeElement.textContent.trim(), document.activeElement.ariaDisabled]),
      ["Couleurs d'origine", 'true'],
    );
    assert.equal(
      await pressKept(page, '.modal .crt-fd-grow', 'Enter', () =>
        document.querySelector('.modal .crt-fd-grow')?.textContent.endsWith('Réduire'),
      ),
      true,
      'the size button kept',
    );

    // FOND: a type chosen with the keyboard keeps it.
    await page.click('.modal .crt-fd-tab[data-tab="fond"]');
    const typeButton = (label) => `${fond} .crt-seg[aria-label="Type de fond"] button:has-text("${label}")`;
    assert.equal(
      await pressKept(page, typeButton('Dégradé'), 'Space', () => !!document.querySelector('.modal .crt-fd-gcolour')),
      true,
      'the type kept',
    );
    // « Ajouter une couleur » keeps the keyboard, at eight colours too, marked unusable: Enter once
    // too often adds none and reverses nothing; Tab then goes on to « Inverser ».
    await page.focus(`${fond} .crt-fd-gadd`);
    await markFocused(page);
    for (let n = 3; n <= 8; n += 1) {
      await page.keyboard.press('Enter');
      await until(page, (k) => document.querySelectorAll('.modal .crt-fd-gcolour').length === k, n);
      assert.equal(await sameFocused(page), true, `${n} colours: the add button kept`);
    }
    // The preview hears the eighth colour some time after the dialog draws it.
    const eight = (
      await waitDraft(page, (c) => c.elements[0].kind.background?.colors?.length === 8)
    ).elements[0].kind.background.colors.join();
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-disabled')), 'true');
    await page.keyboard.press('Enter');
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50))));
    assert.equal(await page.$$eval('.modal .crt-fd-gcolour', (n) => n.length), 8);
    assert.equal((await lastDraft(page)).creation.elements[0].kind.background.colors.join(), eight);
    assert.equal(await sameFocused(page), true, 'the add button kept after a press too many');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), ' Inverser');

    // A colour moved down twice with the keyboard: the button follows its colour, and keeps the
    // keyboard at the bottom, marked unusable.
    await page.click(`${fond} .crt-fd-palette[data-palette="emeraude"]`);
    await waitDraft(page, (c) => c.elements[0].kind.background?.colors?.length === 3);
    await page.focus(`${fond} .crt-fd-gcolour[data-index="0"] button[title="Descendre"]`);
    await markFocused(page);
    for (const [at, colours] of [
      [1, ['#2fd17a', '#0b6b4a', '#b8ffd9']],
      [2, ['#2fd17a', '#b8ffd9', '#0b6b4a']],
    ]) {
      await page.keyboard.press('Enter');
      await waitDraft(page, (c) => c.elements[0].kind.background?.colors?.join() === colours.join());
      const now = await page.evaluate(() => [
        document.activeElement.closest('.crt-fd-gcolour').dataset.index,
        document.activeElement.getAttribute('aria-label'),
      ]);
      assert.deepEqual(now, [String(at), 'Descendre'], `moved to ${at}`);
    }
    // A colour removed with the keyboard: the keyboard on the list of colours, named, and Tab goes
    // on at the colour after it.
    await page.focus(`${fond} .crt-fd-gcolour[data-index="1"] button[title="Supprimer cette couleur"]`);
    await page.keyboard.press('Enter');
    await waitDraft(page, (c) => c.elements[0].kind.background?.colors?.join() === '#2fd17a,#0b6b4a');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Couleurs du dégradé');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Couleur 2');
    await page.click(`${fond} .crt-fd-palette[data-palette="emeraude"]`);
    await waitDraft(page, (c) => c.elements[0].kind.background?.colors?.length === 3);
    // The palette chosen and the gradient made radial keep the keyboard.
    assert.equal(
      await pressKept(
        page,
        `${fond} .crt-fd-palette[data-palette="rose-cyan"]`,
        'Enter',
        () => document.querySelectorAll('.modal .crt-fd-gcolour').length === 2,
      ),
      true,
      'the palette kept',
    );
    assert.equal(
      await pressKept(
        page,
        `${fond} .crt-seg[aria-label="Type"] button:has-text("Radial")`,
        'Enter',
        () => !document.querySelector('.modal .crt-fd-angle'),
      ),
      true,
      'Radial kept',
    );

    // A value typed and committed: the field keeps the keyboard, its text and its caret.
    await page.click(typeButton('Couleur unie'));
    for (const [field, typed, selection] of [
      [`${fond} .crt-fd-opacity`, '55', null],
      [`${fond} .crt-fd-colour`, '#aabbcc', [7, 7]],
    ]) {
      await page.click(field, { clickCount: 3 });
      await markFocused(page);
      await page.keyboard.type(typed);
      await page.keyboard.press('Enter');
      await waitDraft(page, (c) =>
        field.endsWith('opacity') ? c.elements[0].kind.lib.bg_alpha === 55 : c.elements[0].style.fill === '#aabbcc',
      );
      assert.equal(await sameFocused(page), true, `${field}: kept`);
      const now = await focused(page);
      assert.deepEqual([now.value, now.selection], [typed, selection], `${field}: its text and caret`);
    }
    // Applied: the library's button, which the dialog gives the keyboard back to, stays the same
    // element as the section turns to the frame applied.
    await page.click('.modal-footer .btn-primary');
    await until(page, () => !document.querySelector('.modal'));
    await waitDraft(page, (c) => c.elements[0].kind.lib && c.elements[0].kind.lib.frame === 'cartoon-gonfle');
    await until(page, () => document.activeElement.textContent === 'Changer de cadre ou de fond…');
    assert.equal(await page.evaluate(() => document.activeElement === window.__opener), true, 'the same button');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// The inspector's own edits, each from the control that has the keyboard: after each, that
// control (or, for a button that goes with what it did, its stand-in) has it, and the sections the
// edit did not touch are the same elements. `press`: the key that makes the edit, or a function;
// `done(element)`: what the draft then holds for the first case; `then`: the control that has the
// keyboard afterwards (its label), the same element unless `moved`.
const INSPECTOR_EDITS = [
  {
    edit: 'X typed over its bound and committed',
    control: 'input[aria-label="X"]',
    press: async (page) => {
      await page.keyboard.press('Control+A');
      await page.keyboard.type('5000');
      await page.keyboard.press('Enter');
    },
    done: (e) => e.x === 1880,
    then: { label: 'X', value: '1880' },
  },
  {
    edit: 'the frame colour typed and committed',
    control: 'input[aria-label="Couleur du cadre"]',
    press: async (page) => {
      await page.keyboard.press('Control+A');
      await page.keyboard.type('#123456');
      await page.keyboard.press('Enter');
    },
    done: (e) => e.style.border === '#123456',
    then: { label: 'Couleur du cadre', value: '#123456', selection: [7, 7] },
  },
  {
    edit: 'the look made a design',
    control: '.crt-segments[aria-label="Apparence"] button[data-value="design"]',
    press: 'Enter',
    done: (e) => e.kind.look.kind === 'design',
    then: { label: 'Design' },
  },
  {
    edit: 'the look made a shape again',
    control: '.crt-segments[aria-label="Apparence"] button[data-value="forme"]',
    press: 'Space',
    done: (e) => e.kind.look.kind === 'forme',
    then: { label: 'Forme' },
  },
  {
    edit: 'a circle chosen (its corners go)',
    control: 'select[aria-label="Forme"]',
    press: (page) => page.selectOption('.crt-inspector select[aria-label="Forme"]', 'cercle'),
    done: (e) => e.kind.look.shape === 'cercle',
    then: { label: 'Forme', value: 'cercle' },
  },
  {
    edit: 'a ring frame chosen',
    control: '.crt-ring-picker .crt-frame-tile:nth-child(2)',
    press: 'Enter',
    done: (e) => !!e.kind.frame && e.kind.frame !== 'aucun',
    then: {},
  },
  {
    edit: 'a gradient background',
    control: '.crt-segments[aria-label="Type"] button[data-value="degrade"]',
    press: 'Enter',
    done: (e) => e.kind.background?.kind === 'degrade',
    then: { label: 'Dégradé' },
  },
  {
    edit: 'a third colour added: the keyboard on it',
    control: 'button[title="3ᵉ couleur"]',
    press: 'Enter',
    done: (e) => e.kind.background?.colors?.length === 3,
    then: { label: 'Couleur 3', moved: true },
  },
  {
    // Kept in its place, marked unusable, until the keyboard leaves it: Enter once too often adds
    // no third colour again.
    edit: 'the third colour taken away: the keyboard on its button, marked unusable',
    control: 'button[title="Retirer la 3ᵉ couleur"]',
    press: 'Enter',
    done: (e) => e.kind.background?.colors?.length === 2,
    then: { label: 'Retirer la 3ᵉ couleur' },
  },
];

test('the inspector keeps the keyboard, the caret and the selection through its own edits, and makes no other section again', async () => {
  const o = await openEditor();
  const { page } = o;
  const inspector = (s) => `.crt-inspector ${s}`;
  try {
    const { x, y } = await centre(page, '00000001');
    await page.mouse.click(x, y);
    await page.waitForSelector(inspector('input[aria-label="X"]'));
    await page.evaluate(
      () =>
        (window.__placeSection = document
          .querySelector('.crt-inspector input[aria-label="X"]')
          .closest('.crt-section')),
    );
    for (const c of INSPECTOR_EDITS) {
      await page.focus(inspector(c.control));
      await markFocused(page);
      if (typeof c.press === 'function') await c.press(page);
      else await page.keyboard.press(c.press);
      await waitDraft(page, (d) => c.done(d.elements.find((e) => e.id === '00000001'))).catch(async (err) => {
        throw new Error(`${c.edit}: ${err.message} ${JSON.stringify((await lastDraft(page)).creation.elements[0])}`);
      });
      const now = await focused(page);
      assert.equal(await sameFocused(page), !c.then.moved, `${c.edit}: the same control`);
      assert.equal(
        await page.evaluate(() => !!document.activeElement.closest('.crt-inspector')),
        true,
        `${c.edit}: in the inspector`,
      );
      if (c.then.label !== undefined) assert.equal(now.label, c.then.label, c.edit);
      if (c.then.value !== undefined) assert.equal(now.value, c.then.value, c.edit);
      if (c.then.selection !== undefined) assert.deepEqual(now.selection, c.then.selection, c.edit);
      assert.equal(
        await page.evaluate(
          () =>
            document.querySelector('.crt-inspector input[aria-label="X"]').closest('.crt-section') ===
            window.__placeSection,
        ),
        true,
        `${c.edit}: « Position et taille » kept`,
      );
    }

    // Several: « Grouper » and « Verrouiller » keep the keyboard as they turn into their opposite.
    await page.locator('.crt-overlay').focus();
    await page.keyboard.press('Control+a');
    await page.waitForSelector(inspector('.crt-many-box'));
    for (const [from, to, done] of [
      ['Grouper', 'Dégrouper', (c) => c.elements.every((e) => e.group && e.group === c.elements[0].group)],
      ['Dégrouper', 'Grouper', (c) => c.elements.every((e) => !e.group)],
      ['Verrouiller', 'Déverrouiller', (c) => c.elements.every((e) => e.locked)],
    ]) {
      await page.focus(inspector(`button:has-text("${from}")`));
      await markFocused(page);
      await page.keyboard.press('Enter');
      await waitDraft(page, done);
      await until(page, (t) => document.activeElement.textContent === ` ${t}`, to);
      assert.equal(await sameFocused(page), true, `${from}: the same button`);
    }

    // Nothing selected: the page's name typed and committed keeps the keyboard and its caret.
    await page.locator('.crt-overlay').focus();
    await page.keyboard.press('Escape');
    await page.waitForSelector(inspector('input[aria-label="Nom"]'));
    await page.focus(inspector('input[aria-label="Nom"]'));
    await markFocused(page);
    await page.keyboard.press('End');
    await page.keyboard.type(' 2');
    await page.keyboard.press('Enter');
    await waitDraft(page, (c) => c.name === 'Mon overlay 2');
    assert.equal(await sameFocused(page), true, 'the name kept');
    assert.deepEqual((await focused(page)).selection, [13, 13]);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});
