// The creations editor keeps the streamer's keyboard, in headless Chromium with a mock shell and
// the stand-in preview page: it takes it on its own title as it opens (never on a toggle), and the
// layers list, the frame library dialog and the inspector keep the focused control, its caret and
// its selection through their own edits (a rename, a reorder, a value typed and committed, a
// choice that changes what a section shows).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withHarness, until } from './kit-page.mjs';
import { creationPreview } from './creation-preview.mjs';

let h;
withHarness((started) => (h = started));

const KEY = '0000c0de';
const { drafts, waitDraft } = creationPreview(KEY);
const box = (id, x, y, extra = {}) => ({
  id,
  name: `Case ${id}`,
  kind: { type: 'case', look: { kind: 'forme', shape: 'rect' }, text: '' },
  x,
  y,
  w: 400,
  h: 200,
  rotation: 0,
  opacity: 100,
  visible: true,
  locked: false,
  style: {},
  ...extra,
});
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
