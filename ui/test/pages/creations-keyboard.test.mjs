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
