// The creations canvas editor in headless Chromium with a mock shell and a stand-in preview page
// (served by the harness): drafts sent to the preview's window and origin, drag and resize with
// undo and redo, twenty arrow presses as one step, save clean and dirty, the leave guard on a
// page change, a creation deleted elsewhere, and messages forged by other windows ignored.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { withHarness, until, textIs, toastSeen } from './kit-page.mjs';
import { calls, creationPreview, box } from './creation-preview.mjs';
import { reach } from './reach.mjs';

let h;
withHarness((started) => (h = started));

const KEY = '0000c0de';
const { preview, drafts, lastDraft, waitDraft } = creationPreview(KEY);
const CREATION = {
  key: KEY,
  name: 'Mon overlay',
  format: 'paysage',
  elements: [box('00000001', 100, 100), box('00000002', 1000, 500)],
  updated_ms: 1,
  win_of: '',
  tile_of: '',
  game: '',
};
const status = () => ({ base_url: h.base, link_base_url: 'http://localtest.me:9/k/abc', error: null });

const texts = (page, sel) => page.$$eval(sel, (n) => n.map((x) => x.textContent));
const element = async (page, id) => (await lastDraft(page)).creation.elements.find((e) => e.id === id);

async function openEditor(answers = {}) {
  const o = await h.open('/index.html', {
    answers: { creations_list: [CREATION], overlay_check_links: status(), ...answers },
  });
  const { page } = o;
  await page.click('.nav-item[data-page="creations"]');
  await page.click('.crt-card .crt-open');
  await page.waitForSelector('.crt-editor .crt-overlay .crt-box');
  await until(page, () => !!document.querySelector('.crt-preview'));
  // The preview said it was ready and got the working copy.
  const deadline = Date.now() + 10000;
  while (!((await drafts(page)).length > 0)) {
    if (Date.now() > deadline) throw new Error('no draft reached the preview');
    await new Promise((r) => setTimeout(r, 25));
  }
  return o;
}
const centre = async (page, id) => {
  const b = await page.locator(`.crt-box[data-id="${id}"]`).boundingBox();
  return { x: b.x + b.width / 2, y: b.y + b.height / 2, box: b };
};

test('drafts go to the preview; drag, resize, undo and redo; twenty arrows are one step', async () => {
  const o = await openEditor();
  const { page } = o;
  try {
    assert.equal(await page.getAttribute('.crt-preview', 'src'), `${h.base}/o/w/creation-${KEY}?apercu=1`);
    const first = await lastDraft(page);
    assert.equal(first.type, 'draft');
    assert.equal(first.v, 1);
    assert.deepEqual(first.creation.elements, CREATION.elements);
    assert.equal(await page.textContent('.crt-title'), 'Mon overlay');
    assert.equal(await page.textContent('.crt-save'), 'Enregistré');

    // Drag the first case by about 200 page pixels to the right.
    const { x, y } = await centre(page, '00000001');
    const { scale } = await page.evaluate(() => {
      const s = document.querySelector('.crt-surface');
      return { scale: s.clientWidth / 1920 };
    });
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + 100 * scale, y, { steps: 3 });
    await page.mouse.move(x + 200 * scale, y, { steps: 3 });
    await page.mouse.up();
    const moved = await waitDraft(page, (c) => Math.abs(c.elements[0].x - 300) <= 2);
    assert.ok(Math.abs(moved.elements[0].x - 300) <= 2, `moved to ${moved.elements[0].x}`);
    assert.equal(moved.elements[0].y, 100);
    assert.match(await page.getAttribute('.crt-title', 'class'), /dirty/);
    assert.equal(await page.getAttribute('.crt-title', 'title'), 'Mon overlay (modifications non enregistrées)');

    // Resize from the south-east corner: a case keeps its proportions.
    const se = await page.locator('.crt-box.sel .crt-h-se').boundingBox();
    await page.mouse.move(se.x + se.width / 2, se.y + se.height / 2);
    await page.mouse.down();
    await page.mouse.move(se.x + 200 * scale, se.y + 5, { steps: 4 });
    await page.mouse.up();
    // A draft goes at each frame the drag draws: the first ones are of its way, not of its end.
    const grown = await waitDraft(page, (c) => c.elements[0].w > 500);
    assert.ok(grown.elements[0].w > 500, `width ${grown.elements[0].w}`);
    assert.equal(Math.round(grown.elements[0].w / 2), grown.elements[0].h, 'the ratio 2:1 stays');

    // Undo twice: back to the stored copy; redo once: the move again.
    await page.click('button[title="Annuler (Ctrl+Z)"]');
    await page.click('button[title="Annuler (Ctrl+Z)"]');
    await waitDraft(page, (c) => c.elements[0].x === 100 && c.elements[0].w === 400);
    assert.equal(await page.isDisabled('button[title="Annuler (Ctrl+Z)"]'), true);
    assert.equal(await page.getAttribute('.crt-title', 'title'), 'Mon overlay');
    await page.keyboard.press('Control+y');
    await waitDraft(page, (c) => c.elements[0].x !== 100 && c.elements[0].w === 400);
    await page.keyboard.press('Control+z');
    await waitDraft(page, (c) => c.elements[0].x === 100);

    // Twenty arrow presses in a burst: x + 20, and one undo step takes them all back. They are sent
    // in one task: pressed one at a time through the browser library, each waits for the one
    // before to be taken, and on a busy machine two of them came further apart than the history
    // joins (600 ms), which the keys of a burst never are, even to a page that is slow to take them.
    await page.locator('.crt-overlay').focus();
    // (The streamer's keys: the check of the page moving by itself is told so.)
    await page.evaluate(() =>
      window.__layoutShifts.act(() => {
        const at = document.activeElement;
        for (let i = 0; i < 20; i++) {
          for (const type of ['keydown', 'keyup']) {
            at.dispatchEvent(new KeyboardEvent(type, { key: 'ArrowRight', code: 'ArrowRight', bubbles: true }));
          }
        }
      }),
    );
    await waitDraft(page, (c) => c.elements[0].x === 120);
    await page.keyboard.press('Control+z');
    await waitDraft(page, (c) => c.elements[0].x === 100);
    assert.equal(await page.isDisabled('button[title="Annuler (Ctrl+Z)"]'), true);

    // A move stops with 40 pixels left inside the page.
    for (let i = 0; i < 50; i++) await page.keyboard.press('Shift+ArrowLeft');
    await waitDraft(page, (c) => c.elements[0].x === 40 - 400);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// In the application the preview frame is on the overlay server, another origin than the editor's:
// a draft sent while the frame still holds its first, empty document has no window to reach and
// is refused with a logged error. Here the frame comes from a second local server that holds its
// answer until the editor has had edits to send.
test('no draft goes to the preview before its frame has loaded; the first one follows the load', async () => {
  let answer;
  const held = new Promise((r) => (answer = r));
  let asked;
  const requested = new Promise((r) => (asked = r));
  const server = createServer(async (req, res) => {
    asked();
    await held;
    res.writeHead(200, { 'content-type': 'text/html' });
    res.end(`<!doctype html><script>
      window.__drafts = [];
      addEventListener('message', (e) => { if (e.data && e.data.ns === 'trovalen-creation') window.__drafts.push(e.data); });
      parent.postMessage({ ns: 'trovalen-creation', v: 1, type: 'ready' }, '*');
    </script>`);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const other = `http://127.0.0.1:${server.address().port}`;
  const o = await h.open('/index.html', {
    answers: {
      creations_list: [CREATION],
      overlay_check_links: { base_url: other, link_base_url: other, error: null },
    },
  });
  const { page } = o;
  // Chromium words the refused message as a warning, which the harness does not count.
  const refused = [];
  page.on('console', (m) => {
    if (/postMessage/.test(m.text())) refused.push(m.text());
  });
  try {
    await page.click('.nav-item[data-page="creations"]');
    await page.click('.crt-card .crt-open');
    await page.waitForSelector('.crt-editor .crt-overlay .crt-box');
    await requested;
    // Edits while the frame waits: each asks for a draft at the next animation frame.
    const { x, y } = await centre(page, '00000001');
    await page.mouse.click(x, y);
    await page.locator('.crt-overlay').focus();
    for (let k = 0; k < 5; k++) await page.keyboard.press('ArrowRight');
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    answer();
    const moved = await waitDraft(page, (c) => c.elements[0].x === CREATION.elements[0].x + 5);
    assert.equal(moved.elements[1].x, CREATION.elements[1].x);
    assert.deepEqual(refused, []);
    assert.deepEqual(await o.check(), []);
  } finally {
    answer();
    await o.close();
    server.closeAllConnections();
    await new Promise((r) => server.close(r));
  }
});

test('save sends the working copy; a dirty editor holds the page until the streamer decides', async () => {
  const o = await openEditor();
  const { page } = o;
  // The places of the save button and of the buttons beside it: its words follow the save, which
  // may end by itself (an answer), and move nothing of the toolbar.
  const toolbar = () =>
    page.$$eval('.crt-tool-end > button', (n) =>
      JSON.stringify(n.map((b) => [b.title, Math.round(b.getBoundingClientRect().left), b.offsetWidth])),
    );
  try {
    const clean = await toolbar();
    await page.locator('.crt-overlay').focus();
    await page.click('button[title^="Ajouter un texte"]');
    const added = await waitDraft(page, (c) => c.elements.length === 3);
    assert.equal(added.elements[2].kind.type, 'text');
    assert.equal(await page.textContent('.crt-save'), 'Enregistrer');
    assert.equal(await toolbar(), clean, '« Enregistrer » in the room of « Enregistré »');

    // Leaving the page asks; "Rester" keeps the editor.
    await page.click('.nav-item[data-page="accueil"]');
    await page.waitForSelector('.modal');
    assert.equal(await page.textContent('.modal-header h3'), 'Quitter sans enregistrer ?');
    assert.equal(
      await page.textContent('.modal-body p'),
      'Les modifications de « Mon overlay » ne sont pas enregistrées.',
    );
    await page.click('.modal-footer .btn-ghost');
    await until(page, () => !document.querySelector('.modal'));
    assert.ok(await page.$('.crt-editor'));

    // Save: the working copy goes whole; the answer becomes the saved copy.
    const savedCopy = { ...added, updated_ms: 2 };
    await page.evaluate((c) => window.__mock.answer('creations_save', c), savedCopy);
    await page.keyboard.press('Control+s');
    await until(page, () => document.querySelector('.crt-save').textContent === 'Enregistré');
    assert.equal(await toolbar(), clean, '« Enregistré » again in the same room');
    const sent = (await calls(page, 'creations_save'))[0].creation;
    assert.equal(sent.elements.length, 3);
    assert.equal(sent.key, KEY);
    // Saving clean sends nothing more; leaving now asks nothing.
    await page.keyboard.press('Control+s');
    await page.click('.nav-item[data-page="accueil"]');
    await until(page, () => document.querySelector('.nav-item.active').dataset.page === 'accueil');
    assert.equal((await calls(page, 'creations_save')).length, 1);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('a failed save keeps the work; "Quitter sans enregistrer" leaves; a deleted creation asks nothing', async () => {
  const o = await openEditor({ creations_save: { error: "Impossible d'enregistrer la création : disque plein." } });
  const { page } = o;
  try {
    await page.click('button[title^="Ajouter une case"]');
    await waitDraft(page, (c) => c.elements.length === 3);
    await page.click('.crt-save');
    await until(page, () => !!document.querySelector('.toast.error'));
    assert.equal(await page.textContent('.crt-save'), 'Enregistrer');
    await page.click('button[title="Fermer l\'éditeur"]');
    await page.waitForSelector('.modal');
    await page.click('.modal-footer .btn-danger');
    await page.waitForSelector('.crt-card');
    assert.equal(await page.$('.crt-editor'), null);

    // Opened again, then deleted elsewhere: the message, a warning, and leaving asks nothing.
    await page.click('.crt-card .crt-open');
    await page.waitForSelector('.crt-editor .crt-box');
    await page.click('button[title^="Ajouter un texte"]');
    await page.evaluate(() => window.__mock.emitByTheStreamer('creations_changed', []));
    await until(
      page,
      () => (document.querySelector('.crt-message') || {}).textContent === " Cette création n'existe plus.",
    );
    await until(page, () =>
      [...document.querySelectorAll('.toast .toast-message')].some(
        (n) => n.textContent === 'Cette création a été supprimée.',
      ),
    );
    await page.click('.nav-item[data-page="accueil"]');
    await until(page, () => document.querySelector('.nav-item.active').dataset.page === 'accueil');
    assert.equal(await page.$('.modal'), null);
  } finally {
    await o.close();
  }
});

test('messages forged by another window are ignored; the preview itself is answered', async () => {
  const o = await openEditor();
  const { page } = o;
  try {
    // What the preview reports after its first draft (its size, the pictures' sizes) may bring
    // another draft: the count is taken once no draft has come for half a second.
    let count = (await drafts(page)).length;
    for (let quiet = 0; quiet < 10; ) {
      await new Promise((r) => setTimeout(r, 50));
      const now = (await drafts(page)).length;
      quiet = now === count ? quiet + 1 : 0;
      count = now;
    }
    // The interface's own window and a second frame of the preview's origin say "ready".
    await page.evaluate(() => {
      window.postMessage({ ns: 'trovalen-creation', v: 1, type: 'ready' }, '*');
      const other = document.createElement('iframe');
      other.className = 'forger';
      other.src = '/o/w/creation-0000c0de?apercu=1&forger=1';
      document.body.appendChild(other);
    });
    const forger = await reach(page, 'forger=1', { ready: () => !!window.__ready });
    await forger.evaluate(() => window.__ready());
    // The genuine preview's "ready" is answered: one more draft, and only that one.
    await (await preview(page)).evaluate(() => window.__ready());
    const deadline = Date.now() + 10000;
    while ((await drafts(page)).length < count + 1) {
      if (Date.now() > deadline) throw new Error('the preview got no answer');
      await new Promise((r) => setTimeout(r, 25));
    }
    assert.equal((await drafts(page)).length, count + 1);
    assert.equal(await forger.evaluate(() => window.__drafts.length), 0);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('the inspector: fields at their bounds, typing as one step, colour fields, the name', async () => {
  const o = await openEditor({
    creations_list: [
      {
        ...CREATION,
        elements: [
          ...CREATION.elements,
          {
            ...box('00000003', 200, 700),
            kind: { type: 'text', text: 'Salut' },
            style: { color: '#ffffff' },
          },
        ],
      },
    ],
  });
  const { page } = o;
  try {
    // Nothing selected: the creation's name, renamed as one step.
    await page.fill('.crt-inspector input[aria-label="Nom"]', 'Nouveau nom');
    await until(page, () => document.querySelector('.crt-title').textContent === 'Nouveau nom');
    await waitDraft(page, (c) => c.name === 'Nouveau nom');
    await page.click('button[title="Annuler (Ctrl+Z)"]');
    await waitDraft(page, (c) => c.name === 'Mon overlay');

    // Select the text: its fields show its values.
    const { x, y } = await centre(page, '00000003');
    await page.mouse.click(x, y);
    await page.waitForSelector('.crt-inspector textarea[aria-label="Texte"]');
    assert.equal(await page.inputValue('.crt-inspector input[aria-label="X"]'), '200');
    assert.equal(await page.inputValue('.crt-inspector textarea[aria-label="Texte"]'), 'Salut');
    // Typing a number key by key is one history step; values beyond the bounds are held.
    await page.click('.crt-inspector input[aria-label="X"]', { clickCount: 3 });
    await page.keyboard.type('1500');
    await waitDraft(page, (c) => c.elements[2].x === 1500);
    await page.keyboard.press('Enter');
    await page.fill('.crt-inspector input[aria-label="Opacité"]', '250');
    await waitDraft(page, (c) => c.elements[2].opacity === 100);
    await page.fill('.crt-inspector input[aria-label="L"]', '1');
    await waitDraft(page, (c) => c.elements[2].w === 4);
    await page.fill('.crt-inspector input[aria-label="X"]', '9999');
    await waitDraft(page, (c) => c.elements[2].x === 1880);
    // Colours: "#abc" is doubled; a wrong text marks the field and changes nothing.
    await page.fill('.crt-inspector input[aria-label="Couleur"]', '#abc');
    await waitDraft(page, (c) => c.elements[2].style.color === '#aabbcc');
    await page.fill('.crt-inspector input[aria-label="Couleur"]', '#zz');
    assert.match(await page.getAttribute('.crt-inspector input[aria-label="Couleur"]', 'class'), /invalid/);
    await page.fill('.crt-inspector textarea[aria-label="Texte"]', '<b>gras</b>');
    const text = await waitDraft(page, (c) => c.elements[2].kind.text === '<b>gras</b>');
    assert.equal(text.elements[2].style.color, '#aabbcc');
    // Leaving the field shows the stored value again.
    await page.locator('.crt-overlay').focus();
    assert.equal(await page.inputValue('.crt-inspector input[aria-label="Couleur"]'), '#aabbcc');
    // Undo steps back field by field: the text, the colour, then x.
    await page.click('button[title="Annuler (Ctrl+Z)"]');
    await waitDraft(page, (c) => c.elements[2].kind.text === 'Salut');
    await page.click('button[title="Annuler (Ctrl+Z)"]');
    await waitDraft(page, (c) => c.elements[2].style.color === '#ffffff');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// A text's fields in the inspector typed into while the lists it offers change by a pushed change
// (a WIN overlay made elsewhere, a scene renamed), which draws the inspector again: the field stays
// the same element, with its text, caret and selection, and what follows is typed into the same
// value.
const INSPECTOR_FIELDS = [
  {
    field: 'textarea[aria-label="Texte"]',
    part: 'Sal',
    rest: 'ut !',
    caret: 3,
    done: (e) => e.kind.text === 'Salut !',
  },
  { field: 'input[aria-label="X"]', part: '3', rest: '50', caret: null, done: (e) => e.x === 350 },
  {
    field: 'input[aria-label="Couleur"]',
    part: '#ab',
    rest: 'cdef',
    caret: 3,
    done: (e) => e.style.color === '#abcdef',
  },
];
for (const { field, part, rest, caret, done } of INSPECTOR_FIELDS) {
  test(`the inspector's ${field}: typing goes on while the WIN overlays and the scenes change`, async () => {
    const text = { ...box('00000003', 200, 700), kind: { type: 'text', text: 'Salut' }, style: { color: '#ffffff' } };
    const o = await openEditor({
      creations_list: [{ ...CREATION, elements: [...CREATION.elements, text] }],
      overlays_list: [],
      get_presets: { version: 1, active: null, presets: [{ id: 'p1', name: 'Scène 1', game: '', rules: [] }] },
    });
    const { page } = o;
    const target = `.crt-inspector ${field}`;
    try {
      const { x, y } = await centre(page, '00000003');
      await page.mouse.click(x, y);
      await page.waitForSelector(target);
      await page.click(target);
      await page.keyboard.press('Control+A');
      await page.keyboard.type(part);
      await page.evaluate(() => (document.activeElement.__typedIn = true));
      const pushed = async (event, command, answer) => {
        const before = await page.evaluate((c) => window.__mock.answered[c] || 0, command);
        await page.evaluate(([c, a]) => window.__mock.answer(c, a), [command, answer]);
        await page.evaluate((e) => window.__mock.emit(e, null), event);
        await until(page, ([c, n]) => (window.__mock.answered[c] || 0) > n, [command, before]);
      };
      await pushed('overlays_changed', 'overlays_list', [{ id: 'w1', kind: 'win', name: 'WIN du live' }]);
      await pushed('presets_changed', 'get_presets', {
        version: 1,
        active: null,
        presets: [{ id: 'p1', name: 'Scène renommée', game: '', rules: [] }],
      });
      const seen = await page.evaluate((s) => {
        const n = document.querySelector(s);
        return {
          same: document.activeElement === n && n.__typedIn === true,
          value: n.value,
          caret: n.selectionStart,
          end: n.selectionEnd,
        };
      }, target);
      assert.deepEqual(seen, { same: true, value: part, caret, end: caret });
      await page.keyboard.type(rest);
      await page.keyboard.press('Tab');
      await waitDraft(page, (c) => done(c.elements[2]));
      assert.deepEqual(await o.check(), []);
    } finally {
      await o.close();
    }
  });
}

test('the frame library: every frame drawn at two sizes, filters, a tint, applied as one step', async () => {
  const o = await openEditor({
    creations_list: [
      {
        ...CREATION,
        elements: [
          box('00000001', 100, 100, {
            kind: {
              type: 'case',
              look: { kind: 'design', style: 'x' },
              text: '',
              lib: { frame: 'BAD ID', tint: 'red' },
            },
          }),
        ],
      },
    ],
  });
  const { page } = o;
  try {
    const { x, y } = await centre(page, '00000001');
    await page.mouse.click(x, y);
    await page.click('.crt-frames-open');
    await page.waitForSelector('.crt-fd-tile');
    assert.equal(await page.$$eval('.crt-fd-tile', (n) => n.length), 120);
    assert.equal(await page.textContent('.crt-fd-count'), '120 cadres');
    // A stored frame id of another shape counts as none: nothing to remove.
    assert.equal(await page.isDisabled('.modal-footer button:has-text("Retirer le cadre")'), true);
    // Scrolled through, every thumbnail is drawn; each frame chosen is drawn large too.
    // (Scrolled and chosen as the streamer would: the check of the page moving by itself is told so.)
    const drawnAll = await page.evaluate(() =>
      window.__layoutShifts.act(async () => {
        const grid = document.querySelector('.crt-fd-grid');
        for (let top = 0; top <= grid.scrollHeight; top += 200) {
          grid.scrollTop = top;
          await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        }
        const tiles = [...document.querySelectorAll('.crt-fd-tile')];
        let large = 0;
        for (const t of tiles) {
          t.click();
          if (document.querySelector(`.crt-fd-preview svg[data-frame="${t.dataset.frame}"] path`)) large += 1;
        }
        // Each thumbnail is its frame's artwork, its definitions its own: every reference resolves.
        const thumbs = [...document.querySelectorAll('.crt-fd-thumb svg.ce-lf-svg')];
        const unresolved = [...document.querySelectorAll('.crt-fd svg *')].flatMap((n) =>
          ['fill', 'stroke', 'filter', 'clip-path']
            .map((a) => /^url\(#(.+)\)$/.exec(n.getAttribute(a) || ''))
            .filter((m) => m && !document.getElementById(m[1]))
            .map((m) => m[1]),
        );
        return {
          thumbs: new Set(thumbs.map((n) => n.dataset.frame)).size,
          drawn: thumbs.filter((n) => n.querySelectorAll(':scope > :not(defs)').length > 0).length,
          unresolved,
          large,
        };
      }),
    );
    assert.deepEqual(drawnAll, { thumbs: 120, drawn: 120, unresolved: [], large: 120 });
    // Filters.
    await page.fill('.crt-fd-filters input[type="search"]', 'zzzz introuvable');
    assert.equal(
      await page.textContent('.crt-fd-count'),
      'Aucun cadre ne correspond : change la recherche, la catégorie ou la forme.',
    );
    await page.fill('.crt-fd-filters input[type="search"]', '');
    await page.selectOption('.crt-fd-filters select[aria-label="Catégorie"]', 'neon');
    const neon = await page.$$eval('.crt-fd-tile:not([hidden])', (n) => n.map((t) => t.dataset.frame));
    assert.ok(neon.length > 0 && neon.length < 120);
    assert.equal(await page.textContent('.crt-fd-count'), `${neon.length} cadre${neon.length >= 2 ? 's' : ''}`);
    // A recolourable frame with a tint, applied (chosen as the streamer would: the check of the page
    // moving by itself is told so).
    const frame = await page.evaluate(() =>
      window.__layoutShifts.act(() => {
        const tile = [...document.querySelectorAll('.crt-fd-tile:not([hidden])')].find((t) => {
          t.click();
          return !!document.querySelector('.crt-fd-side input[type="color"]');
        });
        return tile ? tile.dataset.frame : null;
      }),
    );
    assert.ok(frame, 'a recolourable neon frame');
    await page.$eval('.crt-fd-side input[type="color"]', (n) =>
      window.__layoutShifts.act(() => {
        n.value = '#00ff88';
        n.dispatchEvent(new Event('input', { bubbles: true }));
      }),
    );
    await page.click('.modal-footer .btn-primary');
    const after = await waitDraft(page, (c) => c.elements[0].kind.lib && c.elements[0].kind.lib.frame === frame);
    assert.deepEqual(after.elements[0].kind.lib, { frame, tint: '#00ff88', bg_alpha: 100 });
    assert.deepEqual(after.elements[0].kind.look, { kind: 'forme', shape: 'rectangle' });
    assert.match(await page.textContent('.crt-frame-name'), /\S/);
    await page.click('button[title="Annuler (Ctrl+Z)"]');
    await waitDraft(page, (c) => c.elements[0].kind.lib.frame === 'BAD ID');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('the frame library: FOND and its gradient editor tried on the case, nothing kept on "Annuler", one step on "Appliquer"', async () => {
  const picture = { kind: 'image', file: 'f-00000000000000aa.png' };
  const framed = box('00000001', 100, 100, {
    kind: { type: 'case', look: { kind: 'forme', shape: 'cercle' }, text: 'Un', background: picture },
    style: { fill: '#112233', fill_alpha: 70 },
  });
  const o = await openEditor({ creations_list: [{ ...CREATION, elements: [framed] }] });
  const { page } = o;
  const fond = '.modal .crt-fd-fond';
  const pressed = () =>
    page.$eval(`${fond} .crt-seg[aria-label="Type de fond"] [aria-pressed="true"]`, (b) => b.textContent);
  const type = (label) => page.click(`${fond} .crt-seg[aria-label="Type de fond"] button:has-text("${label}")`);
  try {
    const { x, y } = await centre(page, '00000001');
    await page.mouse.click(x, y);
    await page.click('.crt-frames-open');
    await page.waitForSelector('.crt-fd-tile');
    const frame = await page.$eval('.crt-fd-tile[data-frame="neon-rose"]', (t) =>
      window.__layoutShifts.act(() => {
        t.click();
        return t.dataset.frame;
      }),
    );
    // Chosen: the case wears it in the preview at once, with its own picture kept inside.
    let shown = await waitDraft(page, (c) => !!c.elements[0].kind.lib);
    assert.deepEqual(shown.elements[0].kind.lib, { frame, bg_alpha: 100 }, 'a picture background at full opacity');
    assert.deepEqual(shown.elements[0].kind.background, picture);
    assert.doesNotMatch(await page.getAttribute('.crt-title', 'class'), /dirty/, 'a try-on is not a change');
    // The preview at 190 pixels, 300 once enlarged.
    const side = () =>
      page.$eval('.modal .crt-fd-preview svg', (n) => [n.getAttribute('width'), n.getAttribute('height')]);
    assert.deepEqual(await side(), ['190', '190']);
    await page.click('.modal .crt-fd-grow');
    assert.deepEqual(await side(), ['300', '300']);
    assert.equal(await page.textContent('.modal .crt-fd-grow'), ' Réduire');
    await page.click('.modal .crt-fd-tab[data-tab="fond"]');
    assert.deepEqual(await texts(page, `${fond} .crt-seg[aria-label="Type de fond"] button`), [
      'Aucun fond',
      'Couleur unie',
      'Dégradé',
      'Image (gardée)',
    ]);
    assert.equal(await pressed(), 'Image (gardée)');
    assert.equal(await page.inputValue(`${fond} .crt-fd-opacity`), '100');

    // The gradient: up to 8 colours, a palette, the angle, radial.
    await type('Dégradé');
    shown = await waitDraft(page, (c) => c.elements[0].kind.background.kind === 'degrade');
    assert.deepEqual(shown.elements[0].kind.background, {
      kind: 'degrade',
      colors: ['#2f6bff', '#8a3dff'],
      angle: 135,
    });
    for (let i = 0; i < 6; i++) await page.click(`${fond} .crt-fd-gadd`);
    assert.equal(await page.$$eval(`${fond} .crt-fd-gcolour`, (n) => n.length), 8);
    assert.equal(await page.isDisabled(`${fond} .crt-fd-gadd`), true);
    await waitDraft(page, (c) => c.elements[0].kind.background.colors.length === 8);
    assert.equal(await page.isDisabled(`${fond} .crt-fd-gcolour[data-index="0"] button[title="Monter"]`), true);
    await page.click(`${fond} .crt-fd-palette[data-palette="emeraude"]`);
    shown = await waitDraft(page, (c) => c.elements[0].kind.background.colors.length === 3);
    assert.deepEqual(shown.elements[0].kind.background.colors, ['#0b6b4a', '#2fd17a', '#b8ffd9']);
    await page.fill(`${fond} .crt-fd-angle`, '200');
    await waitDraft(page, (c) => c.elements[0].kind.background.angle === 200);
    await page.click(`${fond} .crt-fd-gcolour[data-index="0"] button[title="Descendre"]`);
    await waitDraft(page, (c) => c.elements[0].kind.background.colors[0] === '#2fd17a');
    await page.click(`${fond} .crt-seg[aria-label="Type"] button:has-text("Radial")`);
    await waitDraft(page, (c) => c.elements[0].kind.background.radial === true);
    assert.equal(await page.$(`${fond} .crt-fd-angle`), null, 'no angle for a radial gradient');
    // The preview paints the gradient inside the frame's outline.
    assert.match(
      await page.$eval('.modal .crt-fd-bg', (n) => `${n.style.backgroundImage} | ${n.style.clipPath}`),
      /^radial-gradient\(.*\) \| path\("M/,
    );

    // Opacity 0, no background, then a plain colour: back to 100 %, "#abc" read as "#aabbcc".
    await page.fill(`${fond} .crt-fd-opacity`, '0');
    await waitDraft(page, (c) => c.elements[0].kind.lib.bg_alpha === 0);
    await type('Aucun fond');
    assert.equal(await page.$(`${fond} .crt-fd-opacity`), null);
    await type('Couleur unie');
    assert.equal(await page.inputValue(`${fond} .crt-fd-opacity`), '100');
    await page.fill(`${fond} .crt-fd-colour`, '#abc');
    await page.press(`${fond} .crt-fd-colour`, 'Tab');
    assert.equal(await page.inputValue(`${fond} .crt-fd-colour`), '#112233', 'a short text is not taken while typing');
    await page.fill(`${fond} .crt-fd-colour`, '#aabbcc');
    shown = await waitDraft(page, (c) => c.elements[0].style.fill === '#aabbcc');
    assert.deepEqual(shown.elements[0].kind.background, { kind: 'couleur' });
    await page.fill(`${fond} .crt-fd-colour`, 'zz');
    await page.press(`${fond} .crt-fd-colour`, 'Tab');
    assert.equal(await page.inputValue(`${fond} .crt-fd-colour`), '#aabbcc', 'put back');

    // "Annuler": the preview shows the case as it was, nothing recorded.
    await page.click('.modal-footer .btn-ghost');
    shown = await waitDraft(page, (c) => !c.elements[0].kind.lib);
    assert.deepEqual(shown.elements, [framed]);
    assert.equal(await page.isDisabled('button[title="Annuler (Ctrl+Z)"]'), true);

    // Again with no background: applied as one step.
    await page.click('.crt-frames-open');
    await page.click('.crt-fd-tile[data-frame="neon-rose"]');
    await page.click('.modal .crt-fd-tab[data-tab="fond"]');
    await type('Aucun fond');
    await page.click('.modal-footer .btn-primary');
    shown = await waitDraft(page, (c) => !!c.elements[0].kind.lib);
    assert.deepEqual(shown.elements[0].kind.lib, { frame, bg_alpha: 0 });
    assert.deepEqual(shown.elements[0].kind.background, { kind: 'couleur' });
    assert.deepEqual(shown.elements[0].kind.look, { kind: 'forme', shape: 'cercle' });
    assert.match(await page.getAttribute('.crt-title', 'class'), /dirty/);
    await page.click('button[title="Annuler (Ctrl+Z)"]');
    shown = await waitDraft(page, (c) => !c.elements[0].kind.lib);
    assert.deepEqual(shown.elements, [framed]);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('an applied library frame in the inspector: its colour, glow, background opacity, advised size and removal', async () => {
  const framed = (id, x, frame) =>
    box(id, x, 100, { kind: { type: 'case', look: { kind: 'forme', shape: 'arrondi' }, text: '', lib: { frame } } });
  const elements = [framed('00000001', 100, 'neon-rose'), framed('00000002', 1000, 'med-chateau')];
  const o = await openEditor({ creations_list: [{ ...CREATION, elements }] });
  const { page } = o;
  const field = (label) => `.crt-inspector input[aria-label="${label}"]`;
  const lib = async () => (await lastDraft(page)).creation.elements[0].kind.lib;
  try {
    // A frame without tint or glow shows neither.
    let p = await centre(page, '00000002');
    await page.mouse.click(p.x, p.y);
    await page.waitForSelector('.crt-inspector .crt-frame-size');
    assert.equal(await page.$(field('Couleur principale')), null);
    assert.equal(await page.$(field('Intensité lumineuse')), null);
    p = await centre(page, '00000001');
    await page.mouse.click(p.x, p.y);
    await until(page, () => document.querySelector('.crt-frame-name').textContent === ' Double néon rose');
    assert.equal(await page.inputValue(field('Couleur principale')), '#f5c542');
    assert.equal(await page.isDisabled('.crt-inspector .crt-frame-origin'), true);
    assert.equal(await page.inputValue(field('Intensité lumineuse')), '100');
    assert.equal(await page.inputValue(field('Opacité du fond')), '100');
    assert.equal(await page.textContent('.crt-inspector .crt-frame-size'), ' Taille conseillée (300 × 300)');
    await page.fill(field('Couleur principale'), '#00ff88');
    await waitDraft(page, (c) => c.elements[0].kind.lib.tint === '#00ff88');
    assert.equal(await page.isDisabled('.crt-inspector .crt-frame-origin'), false);
    await page.click('.crt-inspector .crt-frame-origin');
    await waitDraft(page, (c) => !('tint' in c.elements[0].kind.lib));
    await page.fill(field('Intensité lumineuse'), '450');
    await waitDraft(page, (c) => c.elements[0].kind.lib.glow === 300);
    await page.fill(field('Opacité du fond'), '40');
    await waitDraft(page, (c) => c.elements[0].kind.lib.bg_alpha === 40);
    assert.deepEqual(await lib(), { frame: 'neon-rose', glow: 300, bg_alpha: 40 });
    await page.click('.crt-inspector .crt-frame-size');
    const sized = await waitDraft(page, (c) => c.elements[0].w === 300);
    assert.deepEqual([sized.elements[0].w, sized.elements[0].h, sized.elements[0].x], [300, 300, 100]);
    await page.click('.crt-inspector .crt-frame-remove');
    await waitDraft(page, (c) => !c.elements[0].kind.lib);
    await page.waitForSelector('.crt-inspector .crt-frames-open');
    await page.click('button[title="Annuler (Ctrl+Z)"]');
    await waitDraft(page, (c) => !!c.elements[0].kind.lib);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('"Mettre dans un cadre…": an image of the creation becomes a framed case once applied; a picture of the PC cannot', async () => {
  const image = (id, x, file) => ({
    ...box(id, x, 100),
    name: 'Photo',
    kind: { type: 'image', file, fit: 'ajuster' },
    crop: { t: 1000, r: 0, b: 0, l: 0 },
  });
  const elements = [image('00000001', 100, 'f-00000000000000aa.png'), image('00000002', 1000, 'photo.png')];
  const o = await openEditor({ creations_list: [{ ...CREATION, elements }] });
  const { page } = o;
  try {
    let p = await centre(page, '00000002');
    await page.mouse.click(p.x, p.y);
    await page.waitForSelector('.crt-inspector .crt-put-in-frame');
    assert.equal(await page.isDisabled('.crt-inspector .crt-put-in-frame'), true);
    p = await centre(page, '00000001');
    await page.mouse.click(p.x, p.y);
    await until(page, () => !document.querySelector('.crt-inspector .crt-put-in-frame').disabled);
    await page.click('.crt-inspector .crt-put-in-frame');
    await page.waitForSelector('.crt-fd-tile');
    assert.equal(await page.isDisabled('.modal-footer button:has-text("Retirer le cadre")'), true);
    await page.click('.crt-fd-tile[data-frame="kawaii-coeurs"]');
    // Tried on: the image shows as a case in that frame; the other element stays.
    let shown = await waitDraft(page, (c) => c.elements[0].kind.type === 'case');
    assert.equal(shown.elements[0].kind.picture, 'f-00000000000000aa.png');
    assert.equal(shown.elements[0].kind.picture_fit, 'ajuster');
    assert.equal(shown.elements[0].kind.lib.frame, 'kawaii-coeurs');
    assert.deepEqual(shown.elements[1], elements[1]);
    await page.click('.modal-footer .btn-ghost');
    shown = await waitDraft(page, (c) => c.elements[0].kind.type === 'image');
    assert.deepEqual(shown.elements, elements);

    await page.click('.crt-inspector .crt-put-in-frame');
    await page.click('.crt-fd-tile[data-frame="kawaii-coeurs"]');
    await page.click('.modal-footer .btn-primary');
    shown = await waitDraft(page, (c) => c.elements[0].kind.type === 'case');
    const made = shown.elements[0];
    assert.deepEqual(
      [made.id, made.x, made.y, made.w, made.h, 'crop' in made],
      ['00000001', 100, 100, 400, 200, false],
    );
    assert.equal(made.kind.lib.frame, 'kawaii-coeurs');
    // The inspector now shows the case with its library frame.
    await page.waitForSelector('.crt-inspector .crt-frame-name');
    await page.click('button[title="Annuler (Ctrl+Z)"]');
    shown = await waitDraft(page, (c) => c.elements[0].kind.type === 'image');
    assert.deepEqual(shown.elements, elements);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('an image of the PC takes the proportions the preview reports; shapes from the menu; import errors', async () => {
  const file = 'f-0123456789abcdef.png';
  const o = await openEditor({ 'dialog:open': '/home/lea/photo.png', creations_add_image: file });
  const { page } = o;
  try {
    await page.click('button[title^="Ajouter une image du PC"]');
    const added = await waitDraft(page, (c) => c.elements.length === 3);
    assert.deepEqual((await calls(page, 'creations_add_image'))[0], { key: KEY, path: '/home/lea/photo.png' });
    const img = added.elements[2];
    assert.deepEqual([img.kind.type, img.kind.file, img.x, img.y, img.w, img.h], ['image', file, 660, 340, 600, 400]);
    // A picture size from another window changes nothing; the preview's own fits the image,
    // even when a large picture makes it report later than edits merge.
    await page.waitForTimeout(700);
    const picture = { ns: 'trovalen-creation', v: 1, type: 'picture', file, w: 1000, h: 500 };
    await page.evaluate((m) => window.postMessage(m, '*'), picture);
    // (The preview's report of the picture the streamer put in: their doing, which the box follows.)
    await (await preview(page)).evaluate((m) => window.__layoutShifts.act(() => parent.postMessage(m, '*')), picture);
    const fitted = await waitDraft(page, (c) => c.elements[2].h !== 400);
    assert.deepEqual(
      [fitted.elements[2].x, fitted.elements[2].y, fitted.elements[2].w, fitted.elements[2].h],
      [660, 390, 600, 300],
    );
    // Adding and fitting are one step.
    await page.click('button[title="Annuler (Ctrl+Z)"]');
    await waitDraft(page, (c) => c.elements.length === 2);
    // A second image of the same picture starts fitted at once.
    await page.click('button[title^="Ajouter une image du PC"]');
    const again = await waitDraft(page, (c) => c.elements.length === 3);
    assert.deepEqual([again.elements[2].w, again.elements[2].h], [600, 300]);

    await page.click('button[title^="Ajouter un élément décoratif"]');
    await page.waitForSelector('.ctx-menu');
    await page.click('.ctx-menu .ctx-item:has-text("Cœur")');
    const shaped = await waitDraft(page, (c) => c.elements.length === 4);
    assert.deepEqual(shaped.elements[3].kind, { type: 'deco', shape: 'coeur' });

    await page.evaluate(() =>
      window.__mock.answer('creations_add_image', { error: "Cette image n'a pas pu être copiée." }),
    );
    await page.click('button[title^="Ajouter une image du PC"]');
    await toastSeen(page, 'error', "Cette image n'a pas pu être copiée.");
    assert.equal((await lastDraft(page)).creation.elements.length, 4);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

const toastShown = (page, text, kind = '') =>
  until(
    page,
    ([t, k]) =>
      [...document.querySelectorAll(`.toast${k ? `.${k}` : ''} .toast-message`)].some((n) => n.textContent === t),
    [text, kind],
  );
// The toolbar brought into view and the scroll's events delivered before a menu opens: a page
// scroll closes an open menu.
const toolbarInView = (page) =>
  page.evaluate(
    () =>
      new Promise((resolve) => {
        window.__layoutShifts.act(() => document.querySelector('.crt-toolbar').scrollIntoView({ block: 'nearest' }));
        requestAnimationFrame(() => requestAnimationFrame(resolve));
      }),
  );
// How many times the page read the scenes; then waits until it read them again and has every
// answer (the top bar reads them too).
const scenesRead = (page) => page.evaluate(() => window.__mock.calls.filter((c) => c.name === 'get_presets').length);
const scenesReadAgain = (page, before) =>
  until(
    page,
    (n) => {
      const sent = window.__mock.calls.filter((c) => c.name === 'get_presets').length;
      return sent > n && window.__mock.answered.get_presets === sent;
    },
    before,
  );
const chooseMenu = async (page, label) => {
  await page.waitForSelector('.ctx-menu');
  await page.click(`.ctx-menu .ctx-item:has-text("${label}")`);
};

test('"+ Cadeau": the picker with the like and follow triggers; "+ Grille d\'actions" and "+ WIN" menus', async () => {
  const rowsS1 = [{ rule: 'r1', icon: 'gift', gift_id: 5655, name: 'Rose', coins: 1, text: 'Saut', custom: '' }];
  const o = await openEditor({
    get_gifts: [{ id: 5655, name: 'Rose', diamond_count: 1, image: '' }],
    get_presets: { version: 1, active: null, presets: [] },
    overlays_list: [
      { id: 'w1', kind: 'win', name: 'WIN du soir' },
      { id: 't1', kind: 'timer', name: 'Minuteur' },
    ],
    overlays_create: { id: 'w2', kind: 'win', name: 'WIN — Mon overlay' },
  });
  const { page } = o;
  try {
    // The gift picker: a known gift, then the follow trigger.
    await page.click('button[title="Ajouter un cadeau TikTok"]');
    await page.waitForSelector('.modal .gift-tile[data-id="5655"]');
    assert.equal(await page.textContent('.modal-header h3'), 'Choisir un cadeau');
    assert.deepEqual(await page.$$eval('.modal .gift-tile-extra .gift-tile-name', (n) => n.map((x) => x.textContent)), [
      'Tapotage',
      'Follow',
    ]);
    await page.click('.modal .gift-tile[data-id="5655"]');
    const rose = await waitDraft(page, (c) => c.elements.length === 3);
    assert.deepEqual([rose.elements[2].kind.type, rose.elements[2].kind.gift_id], ['gift', 5655]);
    await page.click('button[title="Ajouter un cadeau TikTok"]');
    await page.click('.modal .gift-tile-extra:has-text("Follow")');
    const follow = await waitDraft(page, (c) => c.elements.length === 4);
    assert.equal(follow.elements[3].kind.gift_id, 9000000002);
    // Cancelled: nothing added.
    await page.click('button[title="Ajouter un cadeau TikTok"]');
    await page.click('.modal-footer button:has-text("Annuler")');
    await until(page, () => !document.querySelector('.modal'));

    // No scene yet: the hint; then a scene, whose rows go with every draft.
    await page.click('button[title="Ajouter la grille des actions d\'une scène"]');
    await toastShown(page, "Crée d'abord une scène dans l'onglet Scènes.");
    let reads = await scenesRead(page);
    await page.evaluate((rows) => {
      window.__mock.answer('get_presets', { version: 1, active: null, presets: [{ id: 's1', name: 'Ma scène' }] });
      window.__mock.answer('creations_grid_cases', rows);
      window.__mock.emitByTheStreamer('presets_changed', {});
    }, rowsS1);
    await scenesReadAgain(page, reads);
    await toolbarInView(page);
    await page.click('button[title="Ajouter la grille des actions d\'une scène"]');
    await chooseMenu(page, 'Ma scène');
    const grid = await waitDraft(page, (c) => c.elements.length === 5);
    assert.equal(grid.elements[4].kind.type, 'grid');
    assert.equal(grid.elements[4].kind.scene, 's1');
    assert.deepEqual((await lastDraft(page)).grids, { s1: rowsS1 });
    assert.deepEqual((await calls(page, 'creations_grid_cases')).at(-1), { scene: 's1' });
    // The scenes file changes: the rows are read again and sent; a failed read is sent as null.
    reads = await scenesRead(page);
    await page.evaluate(() => {
      window.__mock.answer('creations_grid_cases', { error: 'Scène illisible.' });
      window.__mock.emitByTheStreamer('presets_changed', {});
    });
    const deadline = Date.now() + 10000;
    while ((await lastDraft(page)).grids.s1 !== null) {
      if (Date.now() > deadline) throw new Error('the failed read was not sent');
      await new Promise((r) => setTimeout(r, 25));
    }

    // WIN: only the WIN overlays are listed; "Nouveau WIN" makes one named after the creation.
    await scenesReadAgain(page, reads);
    await toolbarInView(page);
    await page.click('button[title^="Ajouter un WIN"]');
    await page.waitForSelector('.ctx-menu');
    const labels = await page.$$eval('.ctx-menu .ctx-item .ctx-label', (n) => n.map((x) => x.textContent));
    assert.deepEqual(labels, ['Nouveau WIN', 'WIN du soir']);
    await page.click('.ctx-menu .ctx-item:has-text("WIN du soir")');
    const win = await waitDraft(page, (c) => c.elements.length === 6);
    assert.deepEqual(win.elements[5].kind, { type: 'win', overlay: 'w1' });
    await toolbarInView(page);
    await page.click('button[title^="Ajouter un WIN"]');
    await chooseMenu(page, 'Nouveau WIN');
    const made = await waitDraft(page, (c) => c.elements.length === 7);
    assert.deepEqual(made.elements[6].kind, { type: 'win', overlay: 'w2' });
    assert.deepEqual((await calls(page, 'overlays_create'))[0], {
      kind: 'win',
      name: 'WIN — Mon overlay',
      metric: null,
    });
    // As before the other menus: the page's scrolls delivered first (a scroll closes a menu).
    await toolbarInView(page);
    await page.click('button[title^="Ajouter un WIN"]');
    await page.waitForSelector('.ctx-menu');
    assert.deepEqual(await page.$$eval('.ctx-menu .ctx-item .ctx-label', (n) => n.map((x) => x.textContent)), [
      'Nouveau WIN',
      'WIN du soir',
      'WIN — Mon overlay',
    ]);
    await page.keyboard.press('Escape');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('copy, duplicate and paste; a paste into another creation copies its own pictures', async () => {
  const own = 'f-00000000000000aa.png';
  const lib = 'b-0123456789ab.png';
  const other = {
    ...CREATION,
    key: '0000beef',
    name: 'Autre',
    elements: [
      box('00000009', 300, 300, {
        kind: { type: 'image', file: own, fit: 'remplir' },
        name: 'Photo',
        group: 'aaaa0001',
      }),
      box('0000000a', 800, 300, {
        kind: { type: 'image', file: lib, fit: 'remplir' },
        name: 'Logo',
        group: 'aaaa0001',
      }),
    ],
  };
  const o = await openEditor({
    creations_list: [CREATION, other],
    creations_copy_pictures: ['f-00000000000000bb.png'],
  });
  const { page } = o;
  try {
    // Duplicate: right above its source, 20 px further, named "(copie)".
    const { x, y } = await centre(page, '00000001');
    await page.mouse.click(x, y);
    await page.keyboard.press('Control+d');
    const dup = await waitDraft(page, (c) => c.elements.length === 3);
    assert.deepEqual(
      [dup.elements[1].name, dup.elements[1].x, dup.elements[1].y, dup.elements[2].id],
      ['Case 00000001 (copie)', 120, 120, '00000002'],
    );
    // Copy and paste in the same creation: on top, 20 px further.
    await page.keyboard.press('Control+c');
    await toastShown(page, '« Case 00000001 (copie) » copié');
    await page.keyboard.press('Control+v');
    const pasted = await waitDraft(page, (c) => c.elements.length === 4);
    assert.deepEqual([pasted.elements[3].x, pasted.elements[3].y], [140, 140]);
    assert.equal((await calls(page, 'creations_copy_pictures')).length, 0);
    await page.click('button[title="Fermer l\'éditeur"]');
    await page.click('.modal-footer .btn-danger');

    // The other creation: its grouped pictures copied, then pasted into the first one.
    await page.click('.crt-card[data-key="0000beef"] .crt-open');
    await page.waitForSelector('.crt-editor .crt-box');
    await page.locator('.crt-overlay').focus();
    // A click on one member of their group takes both.
    const p1 = await centre(page, '00000009');
    await page.mouse.click(p1.x, p1.y);
    await page.keyboard.press('Control+c');
    await toastShown(page, '2 éléments copiés');
    await page.click('button[title="Fermer l\'éditeur"]');
    await page.click(`.crt-card[data-key="${KEY}"] .crt-open`);
    await page.waitForSelector('.crt-editor .crt-box');
    await until(page, () => !!document.querySelector('.crt-preview'));
    await page.locator('.crt-overlay').focus();
    await page.keyboard.press('Control+v');
    const into = await waitDraft(page, (c) => c.elements.length === 4);
    assert.deepEqual((await calls(page, 'creations_copy_pictures'))[0], { from: '0000beef', to: KEY, files: [own] });
    const [a, b] = into.elements.slice(2);
    assert.deepEqual([a.kind.file, b.kind.file], ['f-00000000000000bb.png', lib]);
    assert.deepEqual([a.x, a.y, b.x, b.y], [300, 300, 800, 300], 'a paste from elsewhere keeps the places');
    assert.match(a.group, /^[0-9a-f]{8}$/);
    assert.equal(a.group, b.group, 'copies of one group stay one group');
    assert.ok(![...CREATION.elements.map((e) => e.id)].includes(a.id));

    // A failed copy: the warning, and the picture left empty.
    await page.evaluate(() => window.__mock.answer('creations_copy_pictures', { error: 'disque plein' }));
    await page.keyboard.press('Control+v');
    await toastShown(page, 'Images non copiées : disque plein', 'warning');
    const failed = await waitDraft(page, (c) => c.elements.length === 6);
    assert.deepEqual([failed.elements[4].kind.file, failed.elements[5].kind.file], ['', lib]);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('zoom: buttons, select and wheel, stored per creation; 400 % at most; back to "Ajuster"', async () => {
  const o = await openEditor();
  const { page } = o;
  try {
    const zoomValue = () => page.inputValue('.crt-zoom');
    assert.equal(await zoomValue(), 'fit');
    await page.selectOption('.crt-zoom', '1');
    await until(page, () => document.querySelector('.crt-surface').clientWidth === 1920);
    assert.deepEqual(
      await page.evaluate(() => [
        localStorage.getItem('trovalen.creations.zoom'),
        localStorage.getItem('trovalen.creations.zoom:0000c0de'),
      ]),
      ['1', '1'],
    );
    assert.match(await page.getAttribute('.crt-viewport', 'class'), /crt-zoomed/);
    // The boxes follow the zoom: the first case is 400 px wide at 100 %.
    await until(page, () => Math.round(document.querySelector('.crt-box[data-id="00000001"]').offsetWidth) === 400);
    await page.click('button[title^="Zoomer"]');
    assert.equal(await page.textContent('.crt-zoom option[value="other"]'), '125 %');
    assert.equal(await zoomValue(), 'other');
    for (let i = 0; i < 12 && !(await page.isDisabled('button[title^="Zoomer"]')); i++)
      await page.click('button[title^="Zoomer"]');
    assert.equal(await zoomValue(), '4');
    assert.equal(await page.isDisabled('button[title^="Zoomer"]'), true);
    // The wheel at 400 % goes no further; turned out far, it snaps back to "Ajuster".
    const vp = await page.locator('.crt-viewport').boundingBox();
    await page.mouse.move(vp.x + vp.width / 2, vp.y + vp.height / 2);
    await page.mouse.wheel(0, -300);
    assert.equal(await zoomValue(), '4');
    for (let i = 0; i < 12 && (await zoomValue()) !== 'fit'; i++) await page.mouse.wheel(0, 300);
    assert.equal(await zoomValue(), 'fit');
    assert.doesNotMatch(await page.getAttribute('.crt-viewport', 'class'), /crt-zoomed/);
    // Stored: the editor opened again starts at the creation's own zoom.
    await page.selectOption('.crt-zoom', '2');
    await page.click('button[title="Fermer l\'éditeur"]');
    await page.click('.crt-card .crt-open');
    await page.waitForSelector('.crt-editor .crt-box');
    assert.equal(await zoomValue(), '2');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('the rulers: page pixels where the page is, the selection as a band, and they follow zoom and scrolling', async () => {
  const o = await openEditor();
  const { page } = o;
  try {
    // Screen places of the ticks labelled `text` on each ruler, and the bands.
    const ruler = () =>
      page.evaluate(() => {
        const read = (axis) => {
          const node = document.querySelector(`.crt-ruler-${axis}`);
          const ticks = {};
          for (const t of node.querySelectorAll('.crt-tick.major')) {
            if (t.textContent) ticks[t.textContent] = t.getBoundingClientRect()[axis === 'x' ? 'left' : 'top'];
          }
          const band = node.querySelector('.crt-ruler-band');
          const b = band.getBoundingClientRect();
          return { ticks, count: node.querySelectorAll('.crt-tick').length, band: band.hidden ? null : b };
        };
        return { x: read('x'), y: read('y') };
      });
    const near = (a, b, what) => assert.ok(Math.abs(a - b) <= 1.5, `${what}: ${a} vs ${b}`);
    assert.equal(await page.getAttribute('.crt-ruler-corner', 'title'), 'Règles en pixels du format');
    // Every label sits where its page pixel is: the first case is at (100, 100), 400 wide.
    const check = async () => {
      const one = (await centre(page, '00000001')).box;
      const scale = one.width / 400;
      const r = await ruler();
      for (const [axis, start] of [
        ['x', one.x - 100 * scale],
        ['y', one.y - 100 * scale],
      ]) {
        assert.ok(Object.keys(r[axis].ticks).length >= 2, `${axis}: labels`);
        for (const [label, at] of Object.entries(r[axis].ticks))
          near(at, start + Number(label) * scale, `${axis} ${label}`);
      }
      return { scale, r };
    };
    // The rulers are laid again at the viewport's scroll event, which comes with a later frame
    // than the scroll a zoom makes: checked once the frames have caught up.
    const settled = async () => {
      for (let tries = 0; ; tries++) {
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        try {
          return await check();
        } catch (e) {
          if (tries === 20) throw e;
        }
      }
    };
    const fit = await settled();
    assert.ok(fit.r.x.ticks['0'] !== undefined && fit.r.y.ticks['0'] !== undefined, 'the whole page is shown');
    assert.equal(fit.r.x.band, null, 'no band without a selection');
    // A selected element is a band on each ruler.
    const two = await centre(page, '00000002');
    await page.mouse.click(two.x, two.y);
    await until(page, () => !document.querySelector('.crt-ruler-x .crt-ruler-band').hidden);
    const banded = await ruler();
    near(banded.x.band.left, two.box.x, 'band left');
    near(banded.x.band.width, two.box.width, 'band width');
    near(banded.y.band.top, two.box.y, 'band top');
    near(banded.y.band.height, two.box.height, 'band height');
    // At 100 %: a tick every 10 pixels, a label every 100; scrolled, the ticks stay on the page.
    await page.selectOption('.crt-zoom', '1');
    await until(page, () => document.querySelector('.crt-surface').clientWidth === 1920);
    const full = await settled();
    assert.equal(full.scale, 1);
    const shown = Object.keys(full.r.x.ticks)
      .map(Number)
      .sort((a, b) => a - b);
    assert.ok(
      shown.slice(1).every((v, i) => v - shown[i] === 100),
      `labels every 100: ${shown}`,
    );
    assert.ok(full.r.x.count >= (shown.length - 1) * 10, `a tick every 10 pixels: ${full.r.x.count}`);
    // (The streamer's scroll, given by script: the check of the page moving by itself is told so.)
    await page.evaluate(() =>
      window.__layoutShifts.act(() => {
        document.querySelector('.crt-viewport').scrollLeft = 700;
      }),
    );
    await until(
      page,
      () => ![...document.querySelectorAll('.crt-ruler-x .crt-tick')].some((t) => t.textContent === '0'),
    );
    const scrolled = (await settled()).r;
    const moved = (await centre(page, '00000002')).box;
    near(
      scrolled.x.band.left,
      Math.max(moved.x, (await page.locator('.crt-ruler-x').boundingBox()).x),
      'band after scrolling',
    );
    assert.ok(scrolled.x.count < 200, `only the ticks on the ruler: ${scrolled.x.count}`);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('a box at the top of the page has its chip below it; a hidden element is marked as such', async () => {
  const o = await openEditor({
    creations_list: [
      {
        ...CREATION,
        elements: [box('00000001', 300, 0), box('00000002', 1000, 500), box('00000003', 100, 700, { visible: false })],
      },
    ],
  });
  const { page } = o;
  try {
    const chipSide = async (id) => {
      const { x, y } = await centre(page, id);
      await page.mouse.click(x, y);
      await page.waitForSelector(`.crt-box.sel[data-id="${id}"] .crt-chip`);
      return page.evaluate((i) => {
        const b = document.querySelector(`.crt-box[data-id="${i}"]`);
        const c = b.querySelector('.crt-chip').getBoundingClientRect();
        const r = b.getBoundingClientRect();
        return [b.classList.contains('crt-below'), c.top >= r.bottom ? 'below' : c.bottom <= r.top ? 'above' : 'on'];
      }, id);
    };
    assert.deepEqual(await chipSide('00000001'), [true, 'below']);
    assert.deepEqual(await chipSide('00000002'), [false, 'above']);
    // Not drawn, until it is chosen in the layers panel: then its box says it is hidden.
    assert.equal(await page.$('.crt-box[data-id="00000003"]'), null);
    await page.click('.crt-layer[data-id="00000003"] .crt-layer-name');
    await page.waitForSelector('.crt-box.sel[data-id="00000003"]');
    assert.match(await page.getAttribute('.crt-box[data-id="00000003"]', 'class'), /^crt-box sel hidden-el$/);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('marquee, groups, select all, align and the format switch; a deletion undone from its toast', async () => {
  const o = await openEditor({
    creations_list: [
      {
        ...CREATION,
        elements: [
          box('00000001', 100, 100, { w: 200, h: 100 }),
          box('00000002', 600, 130, { w: 200, h: 100 }),
          box('00000003', 1200, 700, { w: 200, h: 100, locked: true }),
          box('00000004', 1500, 700, { w: 200, h: 100, visible: false }),
          {
            ...box('00000005', 0, 0, { w: 1920, h: 1080 }),
            kind: { type: 'image', file: 'f-00000000000000aa.png', fit: 'ajuster' },
          },
        ].reverse(),
      },
    ],
  });
  const { page } = o;
  try {
    const scale = await page.evaluate(() => document.querySelector('.crt-surface').clientWidth / 1920);
    const surface = await page.locator('.crt-surface').boundingBox();
    const at = (x, y) => [surface.x + x * scale, surface.y + y * scale];
    const selected = () => page.$$eval('.crt-box.sel', (n) => n.map((b) => b.dataset.id).sort());
    // The full-page image at the back is deleted, and brought back from the toast.
    await page.mouse.click(...at(1800, 1000));
    assert.deepEqual(await selected(), ['00000005']);
    await page.keyboard.press('Delete');
    await waitDraft(page, (c) => c.elements.length === 4);
    await toastShown(page, '« Case 00000005 » supprimé');
    await page.click('.toast .toast-action:has-text("Annuler")');
    await waitDraft(page, (c) => c.elements.length === 5);
    await page.keyboard.press('Control+y');
    await waitDraft(page, (c) => c.elements.length === 4);

    // A marquee over the first two cases; the locked one is only counted.
    await page.mouse.move(...at(50, 50));
    await page.mouse.down();
    await page.mouse.move(...at(900, 400), { steps: 4 });
    await page.mouse.up();
    assert.deepEqual(await selected(), ['00000001', '00000002']);
    assert.equal(await page.isHidden('.crt-tool-group[aria-label="Aligner et répartir"]'), false);
    await page.click('button[title="Aligner en haut"]');
    await waitDraft(page, (c) => c.elements.find((e) => e.id === '00000002').y === 100);
    // Grouped: a click on one member takes both; a double click enters the group.
    await page.keyboard.press('Control+g');
    await toastShown(page, "Groupe de 2 éléments : il se déplace, se redimensionne et se duplique d'un seul geste.");
    const g = await waitDraft(page, (c) => !!c.elements.find((e) => e.id === '00000001').group);
    assert.equal(g.elements.find((e) => e.id === '00000002').group, g.elements.find((e) => e.id === '00000001').group);
    await page.keyboard.press('Escape');
    assert.deepEqual(await selected(), []);
    await page.mouse.click(...at(700, 150));
    assert.deepEqual(await selected(), ['00000001', '00000002']);
    await page.mouse.dblclick(...at(700, 150));
    assert.deepEqual(await selected(), ['00000002']);
    await page.keyboard.press('Escape');
    assert.deepEqual(await selected(), ['00000001', '00000002']);
    await page.keyboard.press('Control+Shift+G');
    await waitDraft(page, (c) => c.elements.every((e) => !e.group));

    // Select all: the visible ones, locked included, with the toast that says so.
    await page.keyboard.press('Control+a');
    assert.deepEqual(await selected(), ['00000001', '00000002', '00000003']);
    await toastShown(page, '3 sélectionnés · dont 1 verrouillé (ne bougent pas) · 1 masqué ignoré');

    // Portrait: the elements are clamped to the new page; one undo brings the landscape back.
    await page.click('button[title="Portrait 1080×1920"]');
    const portrait = await waitDraft(page, (c) => c.format === 'portrait');
    assert.equal(portrait.elements.find((e) => e.id === '00000003').x, 1040);
    await until(page, () => document.querySelector('.crt-surface').classList.contains('crt-surface-portrait'));
    await page.keyboard.press('Control+z');
    await waitDraft(page, (c) => c.format === 'paysage');
    await until(page, () => !document.querySelector('.crt-surface').classList.contains('crt-surface-portrait'));
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('a drag snaps to the grid and to the other elements; Alt moves freely; the toggles are kept', async () => {
  const o = await openEditor();
  const { page } = o;
  try {
    const scale = await page.evaluate(() => document.querySelector('.crt-surface').clientWidth / 1920);
    const drag = async (id, dx, dy, alt = false) => {
      const { x, y } = await centre(page, id);
      await page.mouse.move(x, y);
      await page.mouse.down();
      if (alt) await page.keyboard.down('Alt');
      await page.mouse.move(x + (dx * scale) / 2, y + (dy * scale) / 2, { steps: 3 });
      await page.mouse.move(x + dx * scale, y + dy * scale, { steps: 3 });
      await page.mouse.up();
      if (alt) await page.keyboard.up('Alt');
    };
    // The second case starts at x 1000: the first (x 100, w 400) dragged by about 503 ends at
    // 603, its end 1003 three pixels from that start: it lands on 600 and a guide was shown.
    // The drafts of the moves on the way come first: the one of the drag's end is waited for.
    await drag('00000001', 503, 37);
    const snapped = await waitDraft(page, (c) => c.elements[0].x === 600);
    assert.equal(snapped.elements[0].x, 600);
    assert.equal(snapped.elements[0].y % 10, 0, `y ${snapped.elements[0].y} on the grid`);
    await page.keyboard.press('Control+z');
    await waitDraft(page, (c) => c.elements[0].x === 100);
    // With Alt held nothing snaps.
    await drag('00000001', 503, 37, true);
    const loose = await waitDraft(page, (c) => Math.abs(c.elements[0].x - 603) <= 2);
    assert.ok(Math.abs(loose.elements[0].x - 603) <= 2 && loose.elements[0].x !== 600, `x ${loose.elements[0].x}`);
    await page.keyboard.press('Control+z');
    await waitDraft(page, (c) => c.elements[0].x === 100);
    // Resizing: the south-east corner (500, 300) pulled by about 497 ends 3 from the second case's
    // start (1000): the width becomes 900 (the case keeps its proportions); with Alt, no snap.
    const resize = async (dx, alt = false) => {
      const se = await page.locator('.crt-box.sel .crt-h-se').boundingBox();
      const [x, y] = [se.x + se.width / 2, se.y + se.height / 2];
      await page.mouse.move(x, y);
      await page.mouse.down();
      if (alt) await page.keyboard.down('Alt');
      await page.mouse.move(x + (dx * scale) / 2, y, { steps: 3 });
      await page.mouse.move(x + dx * scale, y, { steps: 3 });
      assert.equal((await page.$$eval('.crt-guide', (n) => n.length)) > 0, !alt, 'a guide while it snaps');
      await page.mouse.up();
      if (alt) await page.keyboard.up('Alt');
    };
    await resize(497);
    const wide = await waitDraft(page, (c) => c.elements[0].w === 900);
    assert.deepEqual([wide.elements[0].x, wide.elements[0].w, wide.elements[0].h], [100, 900, 450]);
    await page.keyboard.press('Control+z');
    await waitDraft(page, (c) => c.elements[0].w === 400);
    await resize(497, true);
    const unsnapped = await waitDraft(page, (c) => Math.abs(c.elements[0].w - 897) <= 2);
    assert.ok(
      Math.abs(unsnapped.elements[0].w - 897) <= 2 && unsnapped.elements[0].w !== 900,
      `w ${unsnapped.elements[0].w}`,
    );
    await page.keyboard.press('Control+z');
    await waitDraft(page, (c) => c.elements[0].w === 400);
    // Both toggles off (kept in local storage): a plain move.
    await page.click('button[title="Grille magnétique"]');
    await page.click('button[title="Guides"]');
    assert.deepEqual(
      await page.evaluate(() => [
        localStorage.getItem('trovalen.creations.grid'),
        localStorage.getItem('trovalen.creations.guides'),
      ]),
      ['0', '0'],
    );
    assert.equal(await page.getAttribute('button[title="Guides"]', 'aria-pressed'), 'false');
    await drag('00000001', 503, 37);
    const free = await waitDraft(page, (c) => Math.abs(c.elements[0].x - 603) <= 2);
    assert.ok(Math.abs(free.elements[0].x - 603) <= 2, `x ${free.elements[0].x}`);
    assert.notEqual(free.elements[0].x, 600);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('a move takes the gap between two others and marks the equal gaps while it moves', async () => {
  const o = await openEditor({
    creations_list: [
      {
        ...CREATION,
        elements: [
          box('00000001', 100, 100, { w: 200, h: 100 }),
          box('00000002', 505, 100, { w: 200, h: 100 }),
          box('00000003', 1300, 100, { w: 200, h: 100 }),
        ],
      },
    ],
  });
  const { page } = o;
  try {
    const scale = await page.evaluate(() => document.querySelector('.crt-surface').clientWidth / 1920);
    // The third case dragged to about x 918: the grid alone would put it at 920 (or 910); its gap
    // after the second (which ends at 705) becomes 205, the gap between the first two.
    const { x, y } = await centre(page, '00000003');
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x - (382 * scale) / 2, y, { steps: 3 });
    await page.mouse.move(x - 382 * scale, y, { steps: 3 });
    const marks = await page.$$eval('.crt-gap', (n) => n.map((g) => [g.textContent, g.classList.contains('equal')]));
    await page.mouse.up();
    assert.deepEqual(
      marks.filter(([, equal]) => equal).map(([label]) => label),
      ['205 px', '205 px'],
      JSON.stringify(marks),
    );
    const moved = await waitDraft(page, (c) => c.elements[2].x !== 1300);
    assert.equal(moved.elements[2].x, 910);
    assert.equal(await page.$('.crt-gap'), null, 'no marker once released');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('the status line names the selection; a locked box wears its badge; the hover box; the grid shows while a drag moves', async () => {
  const o = await openEditor({
    creations_list: [
      {
        ...CREATION,
        elements: [
          box('00000001', 100, 100, { rotation: 15 }),
          box('00000002', 1000, 500, { locked: true }),
          box('00000003', 100, 700, { visible: false }),
        ],
      },
    ],
  });
  const { page } = o;
  try {
    const status = () => page.evaluate(() => document.querySelector('.crt-status').textContent.trim());
    const icon = () => page.evaluate(() => document.querySelector('.crt-status i')?.className || '');
    assert.match(await status(), /^Cliquez un élément pour le régler/);
    await page.click('.crt-layer[data-id="00000001"] .crt-layer-name');
    await until(page, () => document.querySelector('.crt-status').textContent.includes('Case 00000001'));
    assert.equal(await status(), 'Case 00000001 · X 100 · Y 100 · L 400 · H 200 px · 15°');
    assert.match(await icon(), /fa-/);
    await page.click('.crt-layer[data-id="00000002"] .crt-layer-name');
    await until(page, () => document.querySelector('.crt-status').textContent.includes('Case 00000002'));
    assert.equal(await status(), 'Case 00000002 · X 1000 · Y 500 · L 400 · H 200 px · verrouillé');
    assert.equal(await page.getAttribute('.crt-box[data-id="00000002"] .crt-lock-badge', 'title'), 'Verrouillé');
    await page.click('.crt-layer[data-id="00000003"] .crt-layer-name');
    await until(page, () => document.querySelector('.crt-status').textContent.includes('Case 00000003'));
    assert.equal(await status(), 'Case 00000003 · X 100 · Y 700 · L 400 · H 200 px · masqué');
    await page.click('.crt-layer[data-id="00000002"] .crt-layer-name', { modifiers: ['Shift'] });
    await until(page, () => document.querySelector('.crt-status').textContent.startsWith('2 éléments'));
    assert.equal(await status(), '2 éléments · X 100 · Y 500 · L 1300 · H 400 px · 1 verrouillé');
    assert.equal(await icon(), '');
    // The element under the pointer shows its name while it is not selected.
    const { x, y } = await centre(page, '00000001');
    await page.mouse.move(x, y);
    await until(page, () => document.querySelector('.crt-box.hover[data-id="00000001"] .crt-chip') !== null);
    assert.equal(await page.textContent('.crt-box.hover .crt-chip'), 'Case 00000001');
    // The grid shows only while a drag moves.
    await page.mouse.click(x, y);
    assert.equal(await page.$('.crt-box.hover'), null, 'a selected element has no hover box');
    await page.mouse.down();
    await page.mouse.move(x + 40, y + 20, { steps: 3 });
    assert.equal(
      await page.evaluate(() => document.querySelector('.crt-overlay').classList.contains('crt-gridded')),
      true,
    );
    await page.mouse.up();
    await until(page, () => !document.querySelector('.crt-overlay').classList.contains('crt-gridded'));
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('background-move mode: a double click on a case with a picture, the drag moves it, the wheel zooms it, Enter ends; on another case, its text', async () => {
  const pictured = {
    ...box('00000001', 100, 100, { w: 400, h: 200 }),
    kind: {
      type: 'case',
      look: { kind: 'forme', shape: 'rect' },
      text: '',
      background: { kind: 'image', file: 'f-00000000000000aa.png', fit: 'remplir', zoom: 100, x: 50, y: 50 },
    },
  };
  const o = await openEditor({ creations_list: [{ ...CREATION, elements: [pictured, box('00000002', 1000, 500)] }] });
  const { page } = o;
  try {
    const scale = await page.evaluate(() => document.querySelector('.crt-surface').clientWidth / 1920);
    const { x, y } = await centre(page, '00000001');
    await page.mouse.click(x, y);
    await page.mouse.dblclick(x, y);
    await until(page, () => document.querySelector('.crt-box[data-id="00000001"]')?.classList.contains('bg-moving'));
    assert.equal(await page.textContent('.crt-box[data-id="00000001"] .crt-chip'), "Déplacer l'image");
    await until(page, () =>
      [...document.querySelectorAll('.toast-message')].some((m) =>
        m.textContent.startsWith("Déplacer l'image : glissez-la"),
      ),
    );
    // Dragged by 40 × 20 page pixels: the picture's place goes from 50 % to 40 % on each axis.
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + 20 * scale, y + 10 * scale, { steps: 2 });
    await page.mouse.move(x + 40 * scale, y + 20 * scale, { steps: 2 });
    await page.mouse.up();
    // The drafts of the drag's way come first: its end is 40 % on each axis.
    const moved = await waitDraft(page, (c) => {
      const { x: bx, y: by } = c.elements[0].kind.background;
      return Math.abs(bx - 40) <= 1 && Math.abs(by - 40) <= 1;
    });
    const bg = moved.elements[0].kind.background;
    assert.ok(Math.abs(bg.x - 40) <= 1 && Math.abs(bg.y - 40) <= 1, JSON.stringify(bg));
    assert.deepEqual([moved.elements[0].x, moved.elements[0].y], [100, 100], 'the case itself stays');
    // The wheel over it zooms the picture, not the canvas.
    await page.mouse.wheel(0, -100);
    await waitDraft(page, (c) => c.elements[0].kind.background.zoom === 110);
    assert.equal(await page.inputValue('.crt-zoom'), 'fit');
    await page.keyboard.press('Enter');
    await until(page, () => !document.querySelector('.crt-box.bg-moving'));
    // Undone in two steps: the zoom, then the move.
    await page.keyboard.press('Control+z');
    await waitDraft(page, (c) => c.elements[0].kind.background.zoom === 100);
    await page.keyboard.press('Control+z');
    await waitDraft(page, (c) => c.elements[0].kind.background.x === 50);
    // A case without a picture has no such mode: its text is to be written in the inspector.
    const other = await centre(page, '00000002');
    await page.mouse.click(other.x, other.y);
    await page.mouse.dblclick(other.x, other.y);
    assert.equal(await page.$('.crt-box.bg-moving'), null);
    await until(page, () => document.activeElement?.matches('.crt-inspector .crt-field-text textarea'));
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// The inspector's section titled `title` (the first of that title).
const inSection = (page, title) =>
  page
    .locator('.crt-inspector .crt-section')
    .filter({ has: page.locator(`h4:text-is("${title}")`) })
    .first();
const inspectorTitles = (page) => page.$$eval('.crt-inspector .crt-section h4', (n) => n.map((h) => h.textContent));

test('"Position et taille": a side typed keeps the proportions of the focus, stored only against the kind\'s rule; the lock button and its note', async () => {
  const text = { ...box('00000003', 200, 700, { w: 300, h: 100 }), kind: { type: 'text', text: 'Salut' } };
  const o = await openEditor({ creations_list: [{ ...CREATION, elements: [...CREATION.elements, text] }] });
  const { page } = o;
  try {
    const { x, y } = await centre(page, '00000001');
    await page.mouse.click(x, y);
    const keep = '.crt-inspector input[aria-label="Garder les proportions"]';
    await page.waitForSelector(keep);
    // A case keeps its proportions: the height follows the width at the ratio of the focus.
    assert.equal(await page.isChecked(keep), true);
    await page.click('.crt-inspector input[aria-label="L"]', { clickCount: 3 });
    await page.keyboard.type('800');
    await waitDraft(page, (c) => c.elements[0].w === 800 && c.elements[0].h === 400);
    await page.keyboard.press('Enter');
    await page.click('button[title="Annuler (Ctrl+Z)"]');
    await waitDraft(page, (c) => c.elements[0].w === 400 && c.elements[0].h === 200);
    // Unchecked: stored as false, and the height is typed alone; checked again: the kind's rule,
    // nothing stored.
    await page.click(keep);
    await waitDraft(page, (c) => c.elements[0].keep_ratio === false);
    await page.fill('.crt-inspector input[aria-label="H"]', '300');
    await waitDraft(page, (c) => c.elements[0].h === 300 && c.elements[0].w === 400);
    await page.click(keep);
    await waitDraft(page, (c) => !('keep_ratio' in c.elements[0]));
    // A text does not keep them unless asked: then true is stored.
    const t = await centre(page, '00000003');
    await page.mouse.click(t.x, t.y);
    await until(page, () => document.querySelector('.crt-inspector-name').textContent === 'Case 00000003');
    assert.equal(await page.isChecked(keep), false);
    await page.click(keep);
    await waitDraft(page, (c) => c.elements[2].keep_ratio === true);
    await page.fill('.crt-inspector input[aria-label="H"]', '200');
    await waitDraft(page, (c) => c.elements[2].w === 600 && c.elements[2].h === 200);

    // Shift with an arrow steps by ten, held within the bounds.
    const rotation = '.crt-inspector input[aria-label="Rotation"]';
    await page.fill(rotation, '165');
    await page.keyboard.press('Shift+ArrowUp');
    await waitDraft(page, (c) => c.elements[2].rotation === 175);
    await page.keyboard.press('Shift+ArrowUp');
    await waitDraft(page, (c) => c.elements[2].rotation === 180);
    await page.keyboard.press('Shift+ArrowDown');
    await waitDraft(page, (c) => c.elements[2].rotation === 170);
    await page.keyboard.press('Enter');

    // The lock: its button says what it will do, and the note stays while it is locked.
    const lock = '.crt-inspector .crt-lock';
    assert.equal((await page.textContent(lock)).trim(), 'Verrouiller');
    assert.equal(await page.isVisible('.crt-inspector .crt-lock-note'), false);
    await page.click(lock);
    await waitDraft(page, (c) => c.elements[2].locked === true);
    await until(page, () => document.querySelector('.crt-inspector .crt-lock').textContent.trim() === 'Déverrouiller');
    assert.equal(await page.locator(`${lock} i.fa-lock`).count(), 1);
    assert.equal(
      await page.textContent('.crt-inspector .crt-lock-note'),
      'Verrouillé : il ne bouge plus (souris, flèches, alignement) tant que vous ne le déverrouillez pas.',
    );
    assert.equal(await page.isVisible('.crt-inspector .crt-lock-note'), true);
    await page.click(lock);
    await waitDraft(page, (c) => c.elements[2].locked === false);
    await until(page, () => document.querySelector('.crt-inspector .crt-lock-note').hidden);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

const STYLED = {
  ...box('00000001', 100, 100, { w: 400, h: 200 }),
  kind: {
    type: 'case',
    look: { kind: 'forme', shape: 'arrondi' },
    gift_id: null,
    text: '',
    frame: 'aucun',
    background: { kind: 'couleur' },
    picture: '',
    picture_fit: 'remplir',
    animate: false,
  },
  style: { fill: '#112233', fill_alpha: 70, border: '#f5c542', border_px: 4, font: 'Orbitron', font_size: 48 },
};

test('the ring frame picker: the current theme shown and marked, previews in the border colour, a click sets the frame once', async () => {
  const ringCase = box('00000001', 100, 100, {
    kind: { type: 'case', look: { kind: 'forme', shape: 'cercle' }, text: '', frame: 'toon_bulle' },
    style: { border: '#00FF88', fill: '#112233' },
  });
  const o = await openEditor({ creations_list: [{ ...CREATION, elements: [ringCase] }] });
  const { page } = o;
  try {
    const { x, y } = await centre(page, '00000001');
    await page.mouse.click(x, y);
    const section = inSection(page, 'Design du cadre');
    await section.locator('.crt-frame-tile').first().waitFor();
    const shown = () =>
      page.$eval('.crt-ring-picker', (p) => ({
        label: p.getAttribute('aria-label'),
        tabs: [...p.querySelectorAll('[aria-label="Thème des cadres"] .crt-tab')].map(
          (t) =>
            `${t.textContent}${t.classList.contains('on') ? ' on' : ''}${t.classList.contains('has') ? ' has' : ''}`,
        ),
        tiles: [...p.querySelectorAll('.crt-frame-tile')].map((t) => t.dataset.frame),
        on: [...p.querySelectorAll('.crt-frame-tile.on')].map((t) => t.dataset.frame),
        shapes: [
          ...new Set([...p.querySelectorAll('.crt-frame-tile')].map((t) => t.className.match(/crt-ft-shape-\S+/)[0])),
        ],
        rings: Object.fromEntries(
          [...p.querySelectorAll('.crt-frame-tile')].map((t) => {
            const r = t.querySelector('.crt-ft-ring');
            return [
              t.dataset.frame,
              [r.className, r.style.getPropertyValue('--ce-ring'), r.style.getPropertyValue('--t')],
            ];
          }),
        ),
      }));
    const first = await shown();
    assert.equal(first.label, 'Design du cadre');
    assert.deepEqual(first.tabs, ['Classiques', 'Cartoon on has', 'BD', 'Fantasy', 'Jeu']);
    assert.deepEqual(first.tiles, [
      'toon_bonbon',
      'toon_gelee',
      'toon_bulle',
      'toon_pate',
      'toon_sticker',
      'toon_pop',
      'toon_nuage',
      'toon_biscuit',
      'toon_sorbet',
      'toon_bouton',
    ]);
    assert.deepEqual(first.on, ['toon_bulle']);
    assert.deepEqual(first.shapes, ['crt-ft-shape-cercle']);
    assert.deepEqual(first.rings.toon_bulle, [
      'crt-ft-ring crt-ft-real ce-fd-toon_bulle ce-shape-cercle ce-ring ce-ring-toon_bulle ce-nf',
      '#00ff88',
      '#00ff88',
    ]);
    // The current frame again: no change.
    await section.locator('.crt-frame-tile[data-frame="toon_bulle"]').click();
    assert.doesNotMatch(await page.getAttribute('.crt-title', 'class'), /dirty/);
    // Another theme shown: its own tiles, the mark stays on the current frame's theme.
    await section.locator('.crt-tab[data-theme="classique"]').click();
    const classics = await shown();
    assert.deepEqual(classics.tabs, ['Classiques on', 'Cartoon has', 'BD', 'Fantasy', 'Jeu']);
    assert.equal(classics.tiles.length, 35);
    assert.deepEqual(classics.on, []);
    assert.deepEqual(classics.rings.manga, ['crt-ft-ring crt-ft-manga', '#00ff88', '#00ff88']);
    assert.equal(
      classics.rings.double[0],
      'crt-ft-ring crt-ft-real ce-fd-double ce-shape-cercle ce-ring ce-ring-double',
    );
    await section.locator('.crt-frame-tile[data-frame="double"]').click();
    await waitDraft(page, (c) => c.elements[0].kind.frame === 'double');
    await until(page, () => document.querySelector('.crt-frame-tile.on')?.dataset.frame === 'double');
    assert.deepEqual((await shown()).tabs, ['Classiques on has', 'Cartoon', 'BD', 'Fantasy', 'Jeu']);
    // One step.
    await page.click('button[title="Annuler (Ctrl+Z)"]');
    await waitDraft(page, (c) => c.elements[0].kind.frame === 'toon_bulle');
    await until(page, () => document.querySelector('.crt-frame-tile.on')?.dataset.frame === 'toon_bulle');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('one case: its look switched with its font, the ring frame and border, the background kinds, its picture moved on the canvas, its text style', async () => {
  const file = 'f-00000000000000ab.png';
  const o = await openEditor({
    creations_list: [{ ...CREATION, elements: [STYLED, box('00000002', 1000, 500)] }],
    'dialog:open': '/home/lea/fond.png',
    creations_add_image: file,
  });
  const { page } = o;
  const first = (c) => c.elements[0];
  try {
    const { x, y } = await centre(page, '00000001');
    await page.mouse.click(x, y);
    await inSection(page, 'Case').waitFor();
    assert.deepEqual(await inspectorTitles(page), [
      'Position et taille',
      'Case',
      'Bibliothèque de cadres',
      'Design du cadre',
      'Cadre',
      'Fond',
      'Image dedans',
      'Contenu',
      'En live',
      'Texte de la case',
    ]);
    const look = (label) => inSection(page, 'Case').locator(`button[data-value]:text-is("${label}")`);

    // Looks: to a design the font becomes the design's own; back to another look, "Inter".
    await look('Design').click();
    await waitDraft(page, (c) => first(c).kind.look.kind === 'design' && first(c).style.font === '');
    await inSection(page, 'Couleurs du design').waitFor();
    assert.equal(await inSection(page, 'Couleurs du design').locator('input[aria-label="Accent"]').count(), 1);
    assert.deepEqual(await inspectorTitles(page), [
      'Position et taille',
      'Case',
      'Bibliothèque de cadres',
      'Couleurs du design',
      'Contenu',
      'En live',
      'Texte de la case',
    ]);
    const text = inSection(page, 'Texte de la case');
    assert.equal((await text.locator('button[aria-label="Police"]').textContent()).trim(), 'Police du design');
    assert.equal(await text.locator('p.hint').textContent(), 'Gras et alignement : ceux du design choisi.');
    await inSection(page, 'Case').locator('select[aria-label="Design"]').selectOption('neon');
    await waitDraft(page, (c) => first(c).kind.look.style === 'neon');
    await look('Cadre perso').click();
    await waitDraft(page, (c) => first(c).kind.look.kind === 'cadre' && first(c).style.font === 'Inter');
    await inSection(page, 'Fond, contour et ombre').waitFor();
    await inSection(page, 'Case').locator('button:has-text("Importer un cadre")').click();
    await waitDraft(page, (c) => first(c).kind.look.file === file);
    await inSection(page, 'Case').locator('button:has-text("Remplacer le cadre")').waitFor();
    // The picture of the look is a step of its own, after the look's.
    await page.click('button[title="Annuler (Ctrl+Z)"]');
    await waitDraft(page, (c) => first(c).kind.look.kind === 'cadre' && !first(c).kind.look.file);
    await look('Forme').click();
    await waitDraft(page, (c) => first(c).kind.look.kind === 'forme' && first(c).kind.look.shape === 'arrondi');

    // Ring frames: a recolourable one takes the border colour and has no width; one with its
    // own colours says so; an animated one can move; none for the hexagon.
    const ring = (id) => inSection(page, 'Design du cadre').locator(`.crt-frame-tile[data-frame="${id}"]`);
    await inSection(page, 'Design du cadre').waitFor();
    await ring('neon').click();
    await waitDraft(page, (c) => first(c).kind.frame === 'neon');
    await inSection(page, 'Animation').waitFor();
    assert.equal(await inSection(page, 'Cadre').locator('input[aria-label="Couleur du cadre"]').count(), 1);
    assert.equal(await inSection(page, 'Cadre').locator('input[aria-label="Épaisseur"]').count(), 0);
    await page.click('.crt-inspector input[aria-label="Animer le cadre"]');
    await waitDraft(page, (c) => first(c).kind.animate === true);
    await ring('chrome').click();
    await until(page, () =>
      [...document.querySelectorAll('.crt-inspector p.hint')].some(
        (p) => p.textContent === 'Le design « Chrome » garde ses propres couleurs.',
      ),
    );
    assert.equal(await page.locator('.crt-inspector h4:text-is("Animation")').count(), 0);
    // (The list takes the keyboard as it is used: the tile clicked before is turned off with the
    // others.)
    await inSection(page, 'Case').locator('select[aria-label="Forme"]').focus();
    await inSection(page, 'Case').locator('select[aria-label="Forme"]').selectOption('hexagone');
    await waitDraft(page, (c) => first(c).kind.look.shape === 'hexagone');
    await until(page, () =>
      [...document.querySelectorAll('.crt-inspector .crt-frame-tile')].every(
        (t) => t.disabled && !t.classList.contains('on'),
      ),
    );
    assert.equal(await inSection(page, 'Cadre').locator('input[aria-label="Épaisseur"]').count(), 1);
    assert.equal(await inSection(page, 'Case').locator('input[aria-label="Coins arrondis"]').count(), 0);
    await inSection(page, 'Cadre').locator('input[aria-label="Épaisseur"]').fill('35');
    await waitDraft(page, (c) => first(c).style.border_px === 20);

    // Backgrounds: a gradient from the fill colour, a third colour and its removal, the angle
    // held; a picture, placed and moved with the mouse.
    const fond = () => inSection(page, 'Fond');
    await fond().locator('button[data-value="degrade"]').click();
    await waitDraft(
      page,
      (c) =>
        JSON.stringify(first(c).kind.background) === '{"kind":"degrade","colors":["#112233","#ff5f9e"],"angle":135}',
    );
    await fond().locator('button:has-text("3ᵉ couleur")').click();
    await waitDraft(page, (c) => first(c).kind.background.colors[2] === '#f5c542');
    await fond().locator('input[aria-label="Couleur 3"]').fill('#abc');
    await waitDraft(page, (c) => first(c).kind.background.colors[2] === '#aabbcc');
    await fond().locator('button[title="Retirer la 3ᵉ couleur"]').click();
    await waitDraft(page, (c) => first(c).kind.background.colors.length === 2);
    await fond().locator('input[aria-label="Angle"]').fill('400');
    await waitDraft(page, (c) => first(c).kind.background.angle === 359);
    // Back to the same kind keeps it; "Image" starts empty.
    await fond().locator('button[data-value="degrade"]').click();
    await fond().locator('button[data-value="image"]').click();
    await waitDraft(
      page,
      (c) =>
        JSON.stringify(first(c).kind.background) ===
        '{"kind":"image","file":"","blur":0,"fit":"remplir","zoom":100,"x":50,"y":50}',
    );
    assert.equal(await fond().locator('input[aria-label="Zoom"]').count(), 0);
    await fond().locator('button:has-text("Choisir une image")').click();
    await waitDraft(page, (c) => first(c).kind.background.file === file);
    await fond().locator('input[aria-label="Zoom"]').fill('500');
    await waitDraft(page, (c) => first(c).kind.background.zoom === 400);
    await fond().locator('input[aria-label="Zoom"]').fill('50');
    await waitDraft(page, (c) => first(c).kind.background.zoom === 100);
    await fond().locator('input[aria-label="Zoom"]').fill('250');
    await fond().locator('input[aria-label="Horizontal"]').fill('20');
    await waitDraft(page, (c) => first(c).kind.background.zoom === 250 && first(c).kind.background.x === 20);
    const move = fond().locator('.crt-bg-move');
    assert.equal((await move.textContent()).trim(), "Déplacer l'image à la souris");
    await move.click();
    await until(page, () => document.querySelector('.crt-box[data-id="00000001"]').classList.contains('bg-moving'));
    assert.equal((await move.textContent()).trim(), 'Terminer');
    await move.click();
    await until(page, () => !document.querySelector('.crt-box.bg-moving'));
    await fond().locator('button:has-text("Recentrer l\'image")').click();
    await waitDraft(page, (c) => {
      const b = first(c).kind.background;
      return b.zoom === 100 && b.x === 50 && b.y === 50;
    });

    // The picture inside the case, then how it fills it.
    await inSection(page, 'Image dedans').locator('button:has-text("Choisir une image")').click();
    await waitDraft(page, (c) => first(c).kind.picture === file);
    await inSection(page, 'Image dedans').locator('[aria-label="Cadrage"]').waitFor();

    // The text style: its size held, bold and the alignment.
    const style = () => inSection(page, 'Texte de la case');
    await style().locator('input[aria-label="Taille"]').fill('1000');
    await waitDraft(page, (c) => first(c).style.font_size === 400);
    await style().locator('button[aria-label="Gras"]').click();
    await style().locator('button[aria-label="Aligner à droite"]').click();
    await waitDraft(page, (c) => first(c).style.bold === true && first(c).style.align === 'droite');
    await style().locator('button[aria-label="Police"]').click();
    await page.click('.crt-font-list .crt-font-row[data-value="Bangers"]');
    await waitDraft(page, (c) => first(c).style.font === 'Bangers');
    // Each change was a step of its own: undo takes the font back first.
    await page.click('button[title="Annuler (Ctrl+Z)"]');
    await waitDraft(page, (c) => first(c).style.font === 'Inter' && first(c).style.align === 'droite');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('several cases: one change of style goes on every case as one step, each keeping its place, text and gift', async () => {
  const second = {
    ...STYLED,
    id: '00000002',
    name: 'Case 00000002',
    x: 1000,
    y: 500,
    kind: {
      ...STYLED.kind,
      text: 'Deux',
      gift_id: 5655,
      background: { kind: 'degrade', colors: ['#000000', '#ffffff'], angle: 90 },
    },
    style: { ...STYLED.style, fill: '#445566' },
  };
  const o = await openEditor({ creations_list: [{ ...CREATION, elements: [STYLED, second] }] });
  const { page } = o;
  try {
    const { at } = await pageAt(page);
    await selectOnCanvas(page, at, [
      [300, 200],
      [1200, 600],
    ]);
    await until(page, () => document.querySelector('.crt-inspector-head').textContent === ' Plusieurs éléments (2)');
    // The first case's values, without the picture inside nor the move button.
    assert.equal(await inSection(page, 'Fond').locator('input[aria-label="Couleur"]').inputValue(), '#112233');
    assert.equal(await page.locator('.crt-inspector h4:text-is("Image dedans")').count(), 0);
    await inSection(page, 'Fond').locator('input[aria-label="Couleur"]').fill('#abcdef');
    const both = await waitDraft(page, (c) => c.elements.every((e) => e.style.fill === '#abcdef'));
    assert.deepEqual(
      both.elements.map((e) => [e.id, e.x, e.y, e.kind.text, e.kind.gift_id, e.kind.background.kind]),
      [
        ['00000001', 100, 100, '', null, 'couleur'],
        ['00000002', 1000, 500, 'Deux', 5655, 'degrade'],
      ],
    );
    await inSection(page, 'Texte de la case').locator('input[aria-label="Taille"]').fill('60');
    await waitDraft(page, (c) => c.elements.every((e) => e.style.font_size === 60));
    await inSection(page, 'Case').locator('button[data-value="design"]').click();
    await waitDraft(page, (c) => c.elements.every((e) => e.kind.look.kind === 'design' && e.style.font === ''));
    await inSection(page, 'Couleurs du design').waitFor();
    // Three steps: the look, the size, the fill, each undone on both cases at once.
    await page.click('button[title="Annuler (Ctrl+Z)"]');
    await waitDraft(page, (c) => c.elements.every((e) => e.kind.look.kind === 'forme'));
    await page.click('button[title="Annuler (Ctrl+Z)"]');
    await waitDraft(page, (c) => c.elements.every((e) => e.style.font_size === 48));
    await page.click('button[title="Annuler (Ctrl+Z)"]');
    await waitDraft(page, (c) => c.elements[0].style.fill === '#112233' && c.elements[1].style.fill === '#445566');
    assert.equal(await page.textContent('.crt-inspector-head'), ' Plusieurs éléments (2)');
    // A ring frame and a background kind go on each case from its own record: the first's gradient
    // starts from its own fill, the second keeps its gradient; a colour typed goes on both, each
    // keeping its other colours, as one step.
    await inSection(page, 'Design du cadre').locator('.crt-frame-tile[data-frame="neon"]').click();
    await waitDraft(page, (c) => c.elements.every((e) => e.kind.frame === 'neon'));
    await inSection(page, 'Fond').locator('button[data-value="degrade"]').click();
    const graded = await waitDraft(page, (c) => c.elements[0].kind.background.kind === 'degrade');
    assert.deepEqual(
      graded.elements.map((e) => e.kind.background),
      [{ kind: 'degrade', colors: ['#112233', '#ff5f9e'], angle: 135 }, second.kind.background],
    );
    await inSection(page, 'Fond').locator('input[aria-label="Couleur 1"]').fill('#123456');
    const typed = await waitDraft(page, (c) => c.elements.every((e) => e.kind.background.colors[0] === '#123456'));
    assert.deepEqual(typed.elements[1].kind.background.colors, ['#123456', '#ffffff']);
    await page.click('button[title="Annuler (Ctrl+Z)"]');
    await waitDraft(
      page,
      (c) =>
        c.elements[0].kind.background.colors[0] === '#112233' && c.elements[1].kind.background.colors[0] === '#000000',
    );
    // The second alone: its gift in "Contenu", removed; "En live" then only says how to get one.
    await page.mouse.click(...at(1200, 600));
    await until(page, () => document.querySelector('.crt-inspector-name')?.textContent === 'Case 00000002');
    const content = inSection(page, 'Contenu');
    assert.equal((await content.locator('.crt-gift-change').textContent()).trim(), 'Changer de cadeau');
    // (Pressed from the keyboard: one clicked goes at once.)
    await content.locator('button:has-text("Retirer le cadeau")').focus();
    await page.keyboard.press('Enter');
    await waitDraft(page, (c) => c.elements[1].kind.gift_id === null);
    await until(page, () =>
      [...document.querySelectorAll('.crt-inspector .crt-section p.hint')].some(
        (p) => p.textContent === "Choisissez un cadeau dans « Contenu » pour l'animer ou le faire réagir en live.",
      ),
    );
    assert.equal(
      (await inSection(page, 'Contenu').locator('.crt-gift-change').textContent()).trim(),
      'Ajouter un cadeau',
    );
    // « Retirer le cadeau » keeps the keyboard, marked unusable, until the keyboard leaves it: a
    // press more does nothing, and Tab goes on from there; then it goes.
    const removeGift = inSection(page, 'Contenu').locator('button:has-text("Retirer le cadeau")');
    assert.equal(await removeGift.getAttribute('aria-disabled'), 'true');
    assert.equal(await page.evaluate(() => document.activeElement.textContent.trim()), 'Retirer le cadeau');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Tab');
    await until(
      page,
      () =>
        ![...document.querySelectorAll('.crt-inspector button')].some((b) =>
          b.textContent.includes('Retirer le cadeau'),
        ),
    );
    assert.equal(await page.evaluate(() => document.activeElement === document.body), false);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('background removal with scripted answers: no engine, the model refused, cancelled, failed and installed, the mask applied to every image of the picture, failures', async () => {
  const file = 'f-00000000000000a1.png';
  const made = 'f-00000000000000b2.png';
  const image = (id, x, y, f) => ({
    ...box(id, x, y, { w: 200, h: 100 }),
    kind: { type: 'image', file: f, fit: 'remplir' },
  });
  const o = await openEditor({
    creations_list: [
      {
        ...CREATION,
        elements: [
          image('00000001', 100, 100, file),
          image('00000002', 600, 100, file),
          image('00000003', 1100, 100, 'b-0123456789ab.png'),
        ],
      },
    ],
    cutout_status: { engine: false, installed: false },
  });
  const { page } = o;
  const answer = (name, value) => page.evaluate(([n, v]) => window.__mock.answer(n, v), [name, value]);
  const toasts = () => page.$$eval('.toast-message', (n) => n.map((m) => m.textContent));
  const toastShown = (text) =>
    until(page, (t) => [...document.querySelectorAll('.toast-message')].some((m) => m.textContent === t), text);
  const cut = '.crt-inspector .crt-cutout';
  const ready = () =>
    until(
      page,
      () => !document.querySelector('.crt-inspector .crt-cutout').matches(':disabled, [aria-disabled="true"]'),
    );
  const confirm = async (label) => {
    await page.waitForSelector('.modal-footer');
    assert.equal(await page.textContent('.modal-header h3'), "Supprimer l'arrière-plan");
    await page.click(`.modal-footer button:has-text("${label}")`);
  };
  try {
    const { x, y } = await centre(page, '00000001');
    await page.mouse.click(x, y);
    await page.waitForSelector(cut);
    assert.equal(
      await page.getAttribute(cut, 'title'),
      "Garde le sujet et rend le fond transparent (IA sur ton PC, rien n'est envoyé)",
    );
    // No engine yet: the warning, and nothing else is asked.
    await page.click(cut);
    await toastShown(
      "Le moteur d'IA arrive avec les voix réalistes, encore en téléchargement : réessaie dans quelques minutes.",
    );
    await ready();
    // The engine without its model: the download is offered; refused, nothing is installed.
    await answer('cutout_status', { engine: true, installed: false });
    await answer('cutout_install', { hold: true });
    await page.click(cut);
    await confirm('Annuler');
    await ready();
    assert.deepEqual(await calls(page, 'cutout_install'), []);
    // Accepted: the install's dialog follows its pack's progress; cancelled, its failure is not
    // shown and the removal stops.
    await page.click(cut);
    await confirm("Télécharger l'IA");
    await until(
      page,
      () => document.querySelector('.modal-header h3')?.textContent === "Téléchargement de l'IA de détourage",
    );
    assert.equal(await page.textContent('.crt-cutout-status'), 'Préparation…');
    assert.deepEqual(await calls(page, 'cutout_install'), [{ duringZeza: false }]);
    // The dialog listens to the progress once the shell took its listener: each event is sent
    // until the status shows it.
    const progress = (p, text) =>
      until(
        page,
        ([e, t]) => {
          window.__mock.emit('game_pack_progress', e);
          return document.querySelector('.crt-cutout-status').textContent === t;
        },
        [p, text],
      );
    await progress(
      { game: 'ia-detourage', phase: 'downloading', done_bytes: 25, total_bytes: 100 },
      'Téléchargement… 25 %',
    );
    await page.evaluate(() => window.__mock.emit('game_pack_progress', { game: 'amis', phase: 'verifying' }));
    assert.equal(await page.textContent('.crt-cutout-status'), 'Téléchargement… 25 %');
    await progress({ game: 'ia-detourage', phase: 'installing' }, 'Installation…');
    await page.click('.modal-footer button:has-text("Annuler")');
    await until(page, () => window.__mock.calls.some((c) => c.name === 'game_pack_cancel'));
    await page.evaluate(() => window.__mock.failing.get('cutout_install')('Installation annulée.'));
    await ready();
    assert.ok(!(await toasts()).includes('Installation annulée.'));
    // A failed install is shown, and stops too.
    await page.click(cut);
    await confirm("Télécharger l'IA");
    await until(page, () => document.querySelectorAll('.crt-cutout-status').length === 1);
    await page.evaluate(() => window.__mock.failing.get('cutout_install')('Réseau coupé.'));
    await toastShown('Réseau coupé.');
    await ready();
    assert.equal(await page.$('.modal-overlay'), null);
    assert.deepEqual(await calls(page, 'creations_image_data'), []);

    // Installed, then removed: the picture (top half red, bottom half transparent) is laid over
    // white for the mask (left half kept), and the mask applied to the picture's own alpha.
    await page.evaluate(() => {
      const c = document.createElement('canvas');
      c.width = 40;
      c.height = 20;
      const g = c.getContext('2d');
      g.fillStyle = '#ff0000';
      g.fillRect(0, 0, 40, 10);
      window.__mock.answer('creations_image_data', c.toDataURL('image/png'));
      const mask = new Uint8Array(1024 * 1024);
      for (let i = 0; i < mask.length; i++) mask[i] = i % 1024 < 512 ? 255 : 0;
      let text = '';
      for (let i = 0; i < mask.length; i += 0x8000) text += String.fromCharCode(...mask.subarray(i, i + 0x8000));
      window.__mock.answer('cutout_mask', btoa(text));
    });
    await answer('creations_add_image_data', made);
    await page.click(cut);
    await confirm("Télécharger l'IA");
    await until(page, () => window.__mock.pending.has('cutout_install'));
    await page.evaluate(() => window.__mock.pending.get('cutout_install')(null));
    const replaced = await waitDraft(page, (c) => c.elements[0].kind.file === made);
    assert.deepEqual(
      replaced.elements.map((e) => e.kind.file),
      [made, made, 'b-0123456789ab.png'],
    );
    await toastShown("Arrière-plan supprimé. « Annuler » remet l'image d'origine.");
    assert.deepEqual((await calls(page, 'creations_image_data')).at(-1), { key: KEY, file });
    const sent = await page.evaluate(async () => {
      const call = (n) => window.__mock.calls.filter((c) => c.name === n).at(-1).args;
      const rgb = atob(call('cutout_mask').rgb);
      const at = (x, y) => [0, 1, 2].map((c) => rgb.charCodeAt((y * 1024 + x) * 3 + c));
      const { key, png } = call('creations_add_image_data');
      const bytes = Uint8Array.from(atob(png), (ch) => ch.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
      const c = document.createElement('canvas');
      c.width = bitmap.width;
      c.height = bitmap.height;
      const g = c.getContext('2d');
      g.drawImage(bitmap, 0, 0);
      const alpha = (x, y) => g.getImageData(x, y, 1, 1).data[3];
      return {
        length: rgb.length,
        top: at(100, 100),
        bottom: at(100, 900),
        key,
        size: [bitmap.width, bitmap.height],
        alpha: [alpha(5, 5), alpha(35, 5), alpha(5, 15)],
      };
    });
    assert.deepEqual(sent, {
      length: 1024 * 1024 * 3,
      top: [255, 0, 0],
      bottom: [255, 255, 255],
      key: KEY,
      size: [40, 20],
      alpha: [255, 0, 0],
    });
    // One step: undo gives both images their picture back.
    await page.click('button[title="Annuler (Ctrl+Z)"]');
    await waitDraft(page, (c) => c.elements[0].kind.file === file && c.elements[1].kind.file === file);

    // Installed already: a refused mask, then an unreadable picture, leave the images as they are.
    await answer('cutout_status', { engine: true, installed: true });
    await answer('cutout_mask', { error: "Le détourage n'est pas installé." });
    await ready();
    const before = (await calls(page, 'creations_add_image_data')).length;
    await page.click(cut);
    await toastShown("Le détourage n'est pas installé.");
    await ready();
    await answer('creations_image_data', 'data:image/png;base64,AAAA');
    await page.click(cut);
    await toastShown('Image illisible.');
    await ready();
    assert.equal((await calls(page, 'creations_add_image_data')).length, before);
    assert.equal((await lastDraft(page)).creation.elements[0].kind.file, file);
    // A library picture is no creation picture: no removal for it.
    const lib = await centre(page, '00000003');
    await page.mouse.click(lib.x, lib.y);
    await until(page, () => document.querySelector('.crt-inspector-name').textContent === 'Case 00000003');
    assert.equal(await page.isDisabled(cut), true);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('background removal in a build without its engine says so and offers no download', async () => {
  const file = 'f-00000000000000a1.png';
  const o = await openEditor({
    creations_list: [
      {
        ...CREATION,
        elements: [{ ...box('00000001', 100, 100, { w: 200, h: 100 }), kind: { type: 'image', file, fit: 'remplir' } }],
      },
    ],
    cutout_status: { installed: false, engine: false, in_build: false },
  });
  const { page } = o;
  const cut = '.crt-inspector .crt-cutout';
  const notInBuild = "La suppression de l'arrière-plan n'est pas disponible dans cette version de l'app.";
  try {
    const { x, y } = await centre(page, '00000001');
    await page.mouse.click(x, y);
    await page.waitForSelector(cut);
    // Asked twice: the same sentence each time, never the wait for the voices nor the download.
    for (let i = 0; i < 2; i++) {
      await until(
        page,
        () => !document.querySelector('.crt-inspector .crt-cutout').matches(':disabled, [aria-disabled="true"]'),
      );
      await page.click(cut);
      await until(
        page,
        (t) => [...document.querySelectorAll('.toast-message')].some((m) => m.textContent === t),
        notInBuild,
      );
      await until(
        page,
        () => !document.querySelector('.crt-inspector .crt-cutout').matches(':disabled, [aria-disabled="true"]'),
      );
      assert.equal(await page.$('.modal-overlay'), null, 'no download offered');
    }
    const toasts = await page.$$eval('.toast-message', (n) => n.map((m) => m.textContent));
    assert.ok(!toasts.some((t) => t.includes('réessaie')), toasts.join(' | '));
    assert.deepEqual(await calls(page, 'cutout_install'), []);
    assert.deepEqual(await calls(page, 'cutout_mask'), []);
    assert.equal((await calls(page, 'cutout_status')).length, 2);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('the font picker: the fonts by group in their own fonts, the current one ticked, the keyboard, the pointer, and what closes it', async () => {
  const texted = { ...box('00000003', 200, 700), kind: { type: 'text', text: 'Salut' }, style: { font: 'Poppins' } };
  const weird = {
    ...box('00000004', 1300, 100),
    kind: { type: 'text', text: 'Bizarre' },
    style: { font: 'Evil"; color: red' },
  };
  const o = await openEditor({
    creations_list: [{ ...CREATION, elements: [...CREATION.elements, texted, weird] }],
  });
  const { page } = o;
  const font = (c) => c.elements[2].style.font;
  const button = '.crt-inspector button[aria-label="Police"]';
  const activeRow = () => page.$eval('.crt-font-list .crt-font-row.active', (r) => r.dataset.value);
  const listOpen = () => page.evaluate(() => !!document.querySelector('.crt-font-list'));
  try {
    // A font name from elsewhere, with a quote and ";", is one family name and nothing more.
    const w = await centre(page, '00000004');
    await page.mouse.click(w.x, w.y);
    await until(page, () => document.querySelector('.crt-inspector-name').textContent === 'Case 00000004');
    const shown = await page.$eval(`${button} .crt-font-name`, (n) => [
      n.textContent,
      n.style.fontFamily,
      n.style.color,
    ]);
    assert.equal(shown[0], 'Evil"; color: red');
    assert.match(shown[1], /^"Evil\\"; color: red", Inter/);
    assert.equal(shown[2], '');
    const { x, y } = await centre(page, '00000003');
    await page.mouse.click(x, y);
    await page.waitForSelector(button);
    assert.equal((await page.textContent(button)).trim(), 'Poppins');
    assert.match(await page.$eval(`${button} .crt-font-name`, (n) => n.style.fontFamily), /^"?Poppins"?,/);
    await page.click(button);
    await page.waitForSelector('.crt-font-list');
    // The groups in order, each row in its font; the current one ticked and active.
    const groups = await page.$$eval('.crt-font-list .crt-font-group', (n) => n.map((g) => g.textContent));
    assert.deepEqual(groups.slice(0, 3), ['Sobres', 'Impact / titres', 'Gaming / rétro']);
    assert.equal(await page.locator('.crt-font-list .crt-font-row[aria-selected="true"] i.fa-check').count(), 1);
    assert.equal(await activeRow(), 'Poppins');
    assert.match(
      await page.$eval('.crt-font-row[data-value="Bangers"] span', (n) => n.style.fontFamily),
      /^"?Bangers"?,/,
    );
    // The list sits under the button, between 120 and 340 pixels high.
    const [b, l] = await Promise.all([
      page.locator(button).boundingBox(),
      page.locator('.crt-font-list').boundingBox(),
    ]);
    assert.ok(l.height >= 120 && l.height <= 340, JSON.stringify(l));
    assert.ok(Math.abs(l.y - (b.y + b.height)) <= 1 || Math.abs(l.y + l.height - b.y) <= 1, JSON.stringify([b, l]));
    // Keys: Home, End, a page of 8 rows, a letter (the next row starting with it), Enter picks.
    await page.keyboard.press('Home');
    assert.equal(await activeRow(), 'Inter');
    await page.keyboard.press('ArrowDown');
    assert.equal(await activeRow(), 'Montserrat');
    await page.keyboard.press('PageDown');
    const labels = await page.$$eval('.crt-font-list .crt-font-row', (n) => n.map((r) => r.dataset.value));
    assert.equal(await activeRow(), labels[9]);
    await page.keyboard.press('End');
    assert.equal(await activeRow(), labels.at(-1));
    await page.keyboard.press('b');
    const firstB = labels.find((v) => v.startsWith('B'));
    assert.equal(await activeRow(), firstB);
    await page.keyboard.press('Enter');
    await waitDraft(page, (c) => font(c) === firstB);
    assert.equal(await listOpen(), false);
    assert.equal((await page.textContent(button)).trim(), firstB);
    // The pointer makes a row active; a click picks it.
    await page.click(button);
    await page.hover('.crt-font-row[data-value="Lobster"]');
    assert.equal(await activeRow(), 'Lobster');
    await page.click('.crt-font-row[data-value="Lobster"]');
    await waitDraft(page, (c) => font(c) === 'Lobster');
    assert.equal((await lastDraft(page)).creation.elements[2].style.font, 'Lobster');
    // Escape closes with nothing changed; so do a press outside and a resize.
    const opened = async () => {
      await page.click(button);
      await page.waitForSelector('.crt-font-list');
    };
    await opened();
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Escape');
    assert.equal(await listOpen(), false);
    await opened();
    await page.mouse.click(5, 5);
    assert.equal(await listOpen(), false);
    await opened();
    await page.setViewportSize({ width: 1300, height: 800 });
    await until(page, () => !document.querySelector('.crt-font-list'));
    assert.equal(font((await lastDraft(page)).creation), 'Lobster');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('a case linked to a scene: its note names the scene, and "Mettre à jour les cases" brings every linked case up to it as one step', async () => {
  const linked = (id, x, rule, scene = 's1') => ({
    ...box(id, x, 100, { w: 200, h: 200 }),
    kind: {
      type: 'case',
      look: { kind: 'forme', shape: 'arrondi' },
      gift_id: 5655,
      text: 'Ancien',
      link: { scene, rule },
    },
  });
  const o = await openEditor({
    creations_list: [
      {
        ...CREATION,
        elements: [
          linked('00000001', 100, 'r1'),
          linked('00000002', 400, 'gone'),
          linked('00000003', 1200, 'r1', 'autre'),
        ],
      },
    ],
    get_presets: { version: 1, active: null, presets: [{ id: 's1', name: 'Ma scène' }] },
    creations_grid_cases: [
      { rule: 'r1', icon: 'gift', gift_id: 6064, name: 'Rose', coins: 1, text: 'Rose !', custom: '', hidden: false },
      { rule: 'r2', icon: 'gift', gift_id: 5269, name: 'Saut', coins: 1, text: '', custom: '', hidden: false },
    ],
  });
  const { page } = o;
  const note = () => inSection(page, 'Liée à la scène').locator('p.hint').textContent();
  try {
    const { x, y } = await centre(page, '00000001');
    await page.mouse.click(x, y);
    await inSection(page, 'Liée à la scène').waitFor();
    assert.equal((await inspectorTitles(page))[1], 'Liée à la scène');
    await until(page, () =>
      [...document.querySelectorAll('.crt-inspector p.hint')].some((p) =>
        p.textContent.startsWith('Case du déclencheur de « Ma scène »'),
      ),
    );
    assert.equal(
      await note(),
      'Case du déclencheur de « Ma scène ». Après un changement de la scène : ses cadeaux et ses textes reviennent, les places et les styles restent.',
    );
    await inSection(page, 'Liée à la scène').locator('button:has-text("Mettre à jour les cases")').click();
    const done = await waitDraft(page, (c) => c.elements.length === 4);
    assert.deepEqual(await calls(page, 'creations_grid_cases').then((c) => c.at(-1)), { scene: 's1' });
    assert.deepEqual(
      done.elements.map((e) => [e.id.length, e.name, e.x, e.y, e.kind.gift_id, e.kind.text, e.kind.link.rule]),
      [
        [8, 'Case 00000001', 100, 100, 6064, 'Rose !', 'r1'],
        [8, 'Case 00000002', 400, 100, 5655, 'Ancien', 'gone'],
        [8, 'Case 00000003', 1200, 100, 5655, 'Ancien', 'r1'],
        [8, 'Saut', 100, 330, 5269, 'Saut', 'r2'],
      ],
    );
    await until(page, () =>
      [...document.querySelectorAll('.toast-message')].some(
        (m) =>
          m.textContent === '1 case à jour · 1 ajoutée sous les autres · 1 sans déclencheur dans la scène (gardée)',
      ),
    );
    // One step.
    await page.click('button[title="Annuler (Ctrl+Z)"]');
    await waitDraft(page, (c) => c.elements.length === 3 && c.elements[0].kind.gift_id === 5655);
    // A case of a scene that is no longer there says so.
    const other = await centre(page, '00000003');
    await page.mouse.click(other.x, other.y);
    await until(page, () => document.querySelector('.crt-inspector-name').textContent === 'Case 00000003');
    assert.match(await note(), /^Case du déclencheur de « scène introuvable »\./);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('the layers panel: front first, select, hide and lock, rename in place, drag to reorder', async () => {
  const o = await openEditor();
  const { page } = o;
  try {
    const rows = () => page.$$eval('.crt-layer', (n) => n.map((r) => r.dataset.id));
    assert.deepEqual(await rows(), ['00000002', '00000001']);
    // A click selects; Shift adds.
    await page.click('.crt-layer[data-id="00000001"] .crt-layer-name');
    assert.deepEqual(await page.$$eval('.crt-box.sel', (n) => n.map((b) => b.dataset.id)), ['00000001']);
    await page.click('.crt-layer[data-id="00000002"] .crt-layer-name', { modifiers: ['Shift'] });
    assert.equal(await page.$$eval('.crt-layer.sel', (n) => n.length), 2);
    // Eye and lock.
    await page.click('.crt-layer[data-id="00000002"] button[title="Masquer"]');
    await waitDraft(page, (c) => c.elements[1].visible === false);
    assert.match(await page.getAttribute('.crt-layer[data-id="00000002"]', 'class'), /dim/);
    await page.click('.crt-layer[data-id="00000001"] button[title="Verrouiller"]');
    await waitDraft(page, (c) => c.elements[0].locked === true);
    // Rename: F2, a trimmed name; Escape cancels.
    await page.focus('.crt-layer[data-id="00000001"]');
    await page.keyboard.press('F2');
    await page.fill('.crt-layer-rename', '  Fond  ');
    await page.keyboard.press('Enter');
    await waitDraft(page, (c) => c.elements[0].name === 'Fond');
    await page.dblclick('.crt-layer[data-id="00000001"] .crt-layer-name');
    await page.fill('.crt-layer-rename', 'Autre');
    await page.keyboard.press('Escape');
    assert.equal(await page.textContent('.crt-layer[data-id="00000001"] .crt-layer-name'), 'Fond');
    // Drag the back row above the front one: it comes to the front, as one step.
    const back = await page.locator('.crt-layer[data-id="00000001"]').boundingBox();
    const front = await page.locator('.crt-layer[data-id="00000002"]').boundingBox();
    await page.mouse.move(back.x + 10, back.y + back.height / 2);
    await page.mouse.down();
    await page.mouse.move(back.x + 10, front.y + 2, { steps: 5 });
    await page.mouse.up();
    const moved = await waitDraft(page, (c) => c.elements[1].id === '00000001');
    assert.equal(moved.elements[0].id, '00000002');
    assert.deepEqual(await rows(), ['00000001', '00000002']);
    await page.keyboard.press('Control+z');
    await waitDraft(page, (c) => c.elements[0].id === '00000001');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('the canvas menu: add to the selection, align from its second menu, stacking, lock and delete', async () => {
  const o = await openEditor();
  const { page } = o;
  try {
    const menuAt = async (id) => {
      const { x, y } = await centre(page, id);
      await page.mouse.click(x, y, { button: 'right' });
      await page.waitForSelector('.ctx-menu');
      return page.$$eval('.ctx-menu .ctx-item .ctx-label', (n) => n.map((x) => x.textContent));
    };
    const choose = (label) => page.click(`.ctx-menu .ctx-item:has-text("${label}")`);
    const { x, y } = await centre(page, '00000001');
    await page.mouse.click(x, y);
    // Another element: it alone is selected, and the menu offers to add it to the selection.
    const first = await menuAt('00000002');
    assert.equal(first[0], 'Ajouter « Case 00000002 » à la sélection');
    assert.ok(first.includes('Premier plan') && !first.includes('Grouper'));
    await choose('Ajouter « Case 00000002 » à la sélection');
    assert.equal(await page.$$eval('.crt-box.sel', (n) => n.length), 2);
    const several = await menuAt('00000002');
    assert.deepEqual(several.slice(0, 2), [
      'Retirer « Case 00000002 » de la sélection',
      'Sélectionner seulement celui-ci',
    ]);
    assert.ok(several.includes('Grouper') && several.includes('Aligner…') && !several.includes('Premier plan'));
    assert.equal(
      await page.getAttribute('.ctx-menu .ctx-item:has-text("Répartir…")', 'aria-disabled'),
      'true',
      'three are needed to distribute',
    );
    await choose('Aligner…');
    await page.waitForSelector('.ctx-menu .ctx-item:has-text("Aligner à gauche")');
    await choose('Aligner à gauche');
    await waitDraft(page, (c) => c.elements[1].x === 100);
    // One element: to the back of the stack; locked; deleted from the menu.
    await menuAt('00000001');
    await choose('Sélectionner seulement celui-ci');
    await menuAt('00000002');
    await choose('Arrière-plan');
    await waitDraft(page, (c) => c.elements[0].id === '00000002');
    await menuAt('00000002');
    await choose('Verrouiller');
    await waitDraft(page, (c) => c.elements[0].locked === true);
    // A selection that is all locked is still deleted by the key.
    await page.keyboard.press('Delete');
    await waitDraft(page, (c) => c.elements.length === 1 && c.elements[0].id === '00000001');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('a right-button drag on empty space adds what it covers to the selection, with no menu after it; a right click keeps its menu', async () => {
  const o = await openEditor();
  const { page } = o;
  try {
    const settled = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
    const one = await centre(page, '00000001');
    const two = (await centre(page, '00000002')).box;
    await page.mouse.click(one.x, one.y);
    await page.mouse.move(two.x - 12, two.y - 12);
    await page.mouse.down({ button: 'right' });
    await page.mouse.move(two.x + two.width + 12, two.y + two.height + 12, { steps: 6 });
    assert.ok(await page.$('.crt-marquee'), 'the band is drawn');
    await page.mouse.up({ button: 'right' });
    await until(page, () => document.querySelectorAll('.crt-box.sel').length === 2);
    await settled();
    assert.equal(await page.$('.ctx-menu'), null, 'no menu after a marquee');
    // A right click on empty space that does not move: the menu of the selection.
    await page.mouse.click(two.x - 12, two.y - 12, { button: 'right' });
    await page.waitForSelector('.ctx-menu');
    const labels = await page.$$eval('.ctx-menu .ctx-item .ctx-label', (n) => n.map((x) => x.textContent));
    assert.ok(labels.includes('Grouper'), labels.join(' | '));
    assert.equal(await page.$$eval('.crt-box.sel', (n) => n.length), 2);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('crop: a side of an image crops it, a corner only in crop mode; undo brings the whole picture back', async () => {
  const file = 'f-0123456789abcdef.png';
  const o = await openEditor({
    creations_list: [
      {
        ...CREATION,
        elements: [box('00000007', 200, 200, { kind: { type: 'image', file, fit: 'remplir' }, w: 800, h: 400 })],
      },
    ],
  });
  const { page } = o;
  try {
    const scale = await page.evaluate(() => document.querySelector('.crt-surface').clientWidth / 1920);
    const { x, y } = await centre(page, '00000007');
    await page.mouse.click(x, y);
    const pull = async (handle, dx, dy) => {
      const b = await page.locator(`.crt-box.sel .crt-h-${handle}`).boundingBox();
      await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
      await page.mouse.down();
      await page.mouse.move(b.x + b.width / 2 + (dx * scale) / 2, b.y + b.height / 2 + (dy * scale) / 2, { steps: 2 });
      await page.mouse.move(b.x + b.width / 2 + dx * scale, b.y + b.height / 2 + dy * scale, { steps: 2 });
      await page.mouse.up();
    };
    // The east side pulled in by about 200: a quarter of the picture is cut on the right. A draft
    // goes at each frame the drag draws: those of its way (cut by 50, 100, 150) come before the
    // one of its end.
    await pull('e', -200, 0);
    const cut = await waitDraft(page, (c) => !!c.elements[0].crop && Math.abs(c.elements[0].w - 600) <= 3);
    const e = cut.elements[0];
    assert.equal(e.x, 200);
    assert.ok(Math.abs(e.w - 600) <= 3, `w ${e.w}`);
    assert.ok(Math.abs(e.crop.r - 2500) <= 40 && e.crop.l === 0 && e.crop.t === 0, JSON.stringify(e.crop));
    // A corner outside crop mode resizes (the proportions kept, the crop unchanged).
    await pull('se', 60, 0);
    const grown = await waitDraft(page, (c) => c.elements[0].w !== e.w);
    assert.deepEqual(grown.elements[0].crop, e.crop);
    await page.keyboard.press('Control+z');
    await waitDraft(page, (c) => c.elements[0].w === e.w);
    // Crop mode: a double click; the chip says so; a corner crops; Enter ends it.
    await page.mouse.dblclick(x - 50, y);
    await until(page, () => (document.querySelector('.crt-box.sel .crt-chip') || {}).textContent === 'Recadrer');
    assert.match(await page.getAttribute('.crt-box.sel', 'class'), /cropping/);
    assert.ok(await page.$('.crt-crop-ghost'));
    await pull('nw', 100, 100);
    const corner = await waitDraft(page, (c) => c.elements[0].crop && c.elements[0].crop.t > 0);
    assert.ok(corner.elements[0].crop.l > 0);
    await page.keyboard.press('Enter');
    await until(page, () => !document.querySelector('.crt-crop-ghost'));
    // Undo twice: no crop at all.
    await page.keyboard.press('Control+z');
    await page.keyboard.press('Control+z');
    const back = await waitDraft(page, (c) => !c.elements[0].crop);
    assert.deepEqual([back.elements[0].x, back.elements[0].w], [200, 800]);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('the project: PRINCIPAL and WIN tabs, unsaved work kept across them and marked, every page asked on leaving', async () => {
  const win = { ...CREATION, key: '0000beef', name: 'WIN de Mon overlay', win_of: KEY, elements: [] };
  const o = await openEditor({ creations_list: [CREATION, win] });
  const { page } = o;
  try {
    const tabs = () =>
      page.$$eval('.crt-project-page:not([hidden]) .crt-page-tab', (n) =>
        n.map((t) => [t.textContent, t.classList.contains('on'), t.classList.contains('dirty')]),
      );
    assert.deepEqual(await tabs(), [
      ['PRINCIPAL', true, false],
      ['WIN', false, false],
    ]);
    await page.click('.crt-project-page:not([hidden]) button[title^="Ajouter un texte"]');
    await waitDraft(page, (c) => c.elements.length === 3);
    await until(page, () =>
      document.querySelector('.crt-project-page:not([hidden]) .crt-page-tab[data-page="principal"].dirty'),
    );
    assert.equal(
      await page.getAttribute('.crt-project-page:not([hidden]) .crt-page-tab[data-page="principal"]', 'title'),
      'Modifications non enregistrées sur cette page',
    );
    // The WIN page in its own editor; PRINCIPAL kept with its work.
    await page.click('.crt-project-page:not([hidden]) .crt-page-tab[data-page="win"]');
    await until(
      page,
      () =>
        (document.querySelector('.crt-project-page:not([hidden]) .crt-title') || {}).textContent ===
        'WIN de Mon overlay',
    );
    assert.equal(await page.$$eval('.crt-project-page', (n) => n.length), 2);
    await page.click('.crt-project-page:not([hidden]) .crt-page-tab[data-page="principal"]');
    assert.equal(await page.textContent('.crt-project-page:not([hidden]) .crt-title'), 'Mon overlay');
    assert.equal(await page.$$eval('.crt-project-page:not([hidden]) .crt-box', (n) => n.length), 3);
    // Keys go to the page shown only: Ctrl+Z undoes on PRINCIPAL.
    await page.locator('.crt-project-page:not([hidden]) .crt-overlay').focus();
    await page.keyboard.press('Control+z');
    await waitDraft(page, (c) => c.elements.length === 2);
    await page.keyboard.press('Control+y');
    await waitDraft(page, (c) => c.elements.length === 3);
    // Leaving from the WIN tab: PRINCIPAL, dirty, is shown and asks.
    await page.click('.crt-project-page:not([hidden]) .crt-page-tab[data-page="win"]');
    await page.click('.nav-item[data-page="accueil"]');
    await page.waitForSelector('.modal');
    assert.equal(
      await page.textContent('.modal-body p'),
      'Les modifications de « Mon overlay » ne sont pas enregistrées.',
    );
    assert.equal(await page.textContent('.crt-project-page:not([hidden]) .crt-title'), 'Mon overlay');
    await page.click('.modal-footer .btn-ghost');
    await until(page, () => !document.querySelector('.modal'));
    // "Fermer" on the WIN page: it is clean; PRINCIPAL asks; leaving without saving closes both.
    await page.click('.crt-project-page:not([hidden]) .crt-page-tab[data-page="win"]');
    await page.click('.crt-project-page:not([hidden]) button[title="Fermer l\'éditeur"]');
    await page.waitForSelector('.modal');
    await page.click('.modal-footer .btn-danger');
    await page.waitForSelector('.crt-card');
    assert.equal(await page.$('.crt-project'), null);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('the toolbar keeps its places whatever its words: the name read late, renamed, the page marked unsaved, the page WIN come', async () => {
  const o = await h.open('/index.html', { answers: { creations_list: [CREATION], overlay_check_links: status() } });
  const { page } = o;
  // Every control of the toolbar and its title, by its words or title, with its box.
  const places = () =>
    page.evaluate(() =>
      [
        ...document.querySelectorAll('.crt-project-page:not([hidden]) .crt-toolbar :is(button, select, .crt-title)'),
      ].map((n) => {
        const r = n.getBoundingClientRect();
        // (A tab by its place in the strip: « + WIN » and « WIN » are one.)
        const tab = n.getAttribute('role') === 'tab' && `tab ${[...n.parentNode.children].indexOf(n)}`;
        const name = n.classList.contains('crt-title') ? 'title' : tab || n.ariaLabel || n.title;
        return [name, Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)];
      }),
    );
  const title = () => page.textContent('.crt-project-page:not([hidden]) .crt-title');
  try {
    await page.click('.nav-item[data-page="creations"]');
    await page.waitForSelector('.crt-card .crt-open');
    // The editor's own read of the creation waits: its toolbar is drawn without the name.
    await page.evaluate(() => window.__mock.answer('creations_list', { hold: true }));
    await page.click('.crt-card .crt-open');
    await until(page, () => window.__mock.pending.has('creations_list'));
    await page.waitForSelector('.crt-toolbar .crt-page-tab');
    assert.equal(await title(), '');
    const first = await places();
    assert.ok(first.length > 20, JSON.stringify(first));
    await page.evaluate((c) => window.__mock.pending.get('creations_list')([c]), CREATION);
    await textIs(page, '.crt-project-page:not([hidden]) .crt-title', 'Mon overlay');
    assert.deepEqual(await places(), first, 'the name came');
    // Renamed elsewhere, with its page WIN made there: a longer name, « + WIN » become « WIN ».
    const renamed = { ...CREATION, name: 'Mon overlay du samedi soir, pour le grand live de la rentrée' };
    const win = { ...CREATION, key: '0000beef', name: 'WIN de Mon overlay', win_of: KEY, elements: [] };
    await page.evaluate(([c, w]) => window.__mock.emitByTheStreamer('creations_changed', [c, w]), [renamed, win]);
    await textIs(page, '.crt-project-page:not([hidden]) .crt-title', renamed.name);
    await page.waitForSelector('.crt-project-page:not([hidden]) .crt-page-tab[data-page="win"]');
    assert.deepEqual(await places(), first, 'renamed, its page WIN come');
    // Unsaved work: the title's mark, the tab's (drawn by the strip's poll), « Enregistrer ».
    await page.click('.crt-project-page:not([hidden]) button[title^="Ajouter un texte"]');
    await until(page, () =>
      document.querySelector('.crt-project-page:not([hidden]) .crt-page-tab[data-page="principal"].dirty'),
    );
    await textIs(page, '.crt-project-page:not([hidden]) .crt-save', 'Enregistrer');
    assert.deepEqual(await places(), first, 'marked unsaved');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('the inspector of a gift, a grid and a WIN element; the reaction test goes to the preview', async () => {
  const rows = [
    { rule: 'r1', icon: 'gift', gift_id: 5655, name: 'Rose', coins: 1, text: 'Saut', custom: '' },
    { rule: 'r2', icon: 'follow', gift_id: null, name: 'Follow', coins: 0, text: 'Merci', custom: '' },
  ];
  const o = await openEditor({
    creations_list: [
      {
        ...CREATION,
        elements: [
          box('00000011', 100, 100, {
            kind: { type: 'gift', gift_id: 5655, gift_anim: false, react: true },
            w: 200,
            h: 200,
          }),
          box('00000012', 160, 700, {
            kind: { type: 'grid', scene: 's1', per_row: 6, tile: 220, cases: {}, react: true, gift_anim: false },
            w: 1600,
            h: 320,
          }),
          box('00000013', 1200, 100, { kind: { type: 'win', overlay: 'w1' }, w: 400, h: 300 }),
          box('00000014', 1300, 500, {
            kind: { type: 'grid', scene: 'gone', per_row: 6, tile: 220, cases: {} },
            w: 300,
            h: 100,
          }),
        ],
      },
    ],
    get_gifts: [
      {
        id: 5655,
        name: 'Rose',
        diamond_count: 1,
        image: 'data:image/webp;base64,UklGRhoAAABXRUJQVlA4TA0AAAAvAAAAEAcQERGIiP4HAA==',
      },
    ],
    get_presets: { version: 1, active: 's1', presets: [{ id: 's1', name: 'Ma scène', game: 'minecraft', rules: [] }] },
    creations_grid_cases: rows,
    overlays_list: [{ id: 'w1', kind: 'win', name: 'WIN du soir' }],
  });
  const { page } = o;
  try {
    // The grid's inspector is long: the canvas is brought back into view before each click.
    const pick = async (id) => {
      await page.locator(`.crt-box[data-id="${id}"]`).scrollIntoViewIfNeeded();
      const { x, y } = await centre(page, id);
      await page.mouse.click(x, y);
    };
    const hits = async () => (await drafts(page)).filter((m) => m.type === 'hit');
    // The gift: its name, changed through the picker as one step.
    await pick('00000011');
    await until(page, () => (document.querySelector('.crt-gift-name') || {}).textContent === ' Rose');
    // The chosen gift shows its picture; a trigger without one, the gift icon.
    assert.ok(await page.$('.crt-gift-name .gift-pic img[src^="data:image/webp"]'));
    await page.click('.crt-gift-change');
    await page.click('.modal .gift-tile-extra:has-text("Follow")');
    await waitDraft(page, (c) => c.elements[0].kind.gift_id === 9000000002);
    await until(page, () => (document.querySelector('.crt-gift-name') || {}).textContent === ' Follow');
    assert.equal(await page.$('.crt-gift-name img'), null);
    assert.ok(await page.$('.crt-gift-name .fa-gift'));
    await page.click('.crt-react-test');
    let deadline = Date.now() + 10000;
    while (!(await hits()).length) {
      if (Date.now() > deadline) throw new Error('no hit reached the preview');
      await new Promise((r) => setTimeout(r, 25));
    }
    assert.deepEqual((await hits())[0], {
      ns: 'trovalen-creation',
      v: 1,
      type: 'hit',
      targets: [{ el: '00000011' }],
      going: false,
    });
    // The grid: its scene and layout; its reaction test hits each row of its scene.
    await pick('00000012');
    await page.waitForSelector('.crt-inspector select[aria-label="Scène"]');
    assert.equal(await page.inputValue('.crt-inspector select[aria-label="Scène"]'), 's1');
    assert.deepEqual(
      await page.$$eval('.crt-inspector select[aria-label="Scène"] option', (n) => n.map((x) => x.textContent)),
      ['Aucune scène', 'Ma scène'],
    );
    await page.fill('.crt-inspector input[aria-label="Actions par ligne"]', '40');
    await waitDraft(page, (c) => c.elements[1].kind.per_row === 12);
    await page.click('.crt-react-test');
    deadline = Date.now() + 10000;
    while ((await hits()).length < 2) {
      if (Date.now() > deadline) throw new Error('no grid hit');
      await new Promise((r) => setTimeout(r, 25));
    }
    assert.deepEqual((await hits())[1].targets, [
      { el: '00000012', rule: 'r1' },
      { el: '00000012', rule: 'r2' },
    ]);
    // A grid whose scene is gone says so.
    await pick('00000014');
    await page.waitForSelector('.crt-inspector select[aria-label="Scène"]');
    assert.equal(
      await page.$eval('.crt-inspector select[aria-label="Scène"]', (s) => s.selectedOptions[0].textContent),
      'Scène introuvable',
    );
    // The WIN element: its overlay, changed to none as one step.
    await pick('00000013');
    await page.waitForSelector('.crt-inspector select[aria-label="Overlay WIN"]');
    assert.equal(await page.inputValue('.crt-inspector select[aria-label="Overlay WIN"]'), 'w1');
    await page.selectOption('.crt-inspector select[aria-label="Overlay WIN"]', '');
    await waitDraft(page, (c) => c.elements[2].kind.overlay === '');
    await page.click('button[title="Annuler (Ctrl+Z)"]');
    await waitDraft(page, (c) => c.elements[2].kind.overlay === 'w1');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('"Agrandir" hides the menu and the top bar, is kept, and leaves with the editor', async () => {
  const o = await openEditor();
  const { page } = o;
  try {
    const wide = () => page.evaluate(() => document.documentElement.classList.contains('crt-wide'));
    assert.equal(await wide(), false);
    await page.click('button[title^="Agrandir l\'espace de travail"]');
    assert.equal(await wide(), true);
    assert.equal(await page.isVisible('#sidebar'), false);
    assert.equal(await page.evaluate(() => localStorage.getItem('trovalen.creations.wide')), '1');
    assert.equal(
      await page.getAttribute('button[aria-pressed="true"][title^="Revenir"]', 'title'),
      'Revenir à la taille normale (menu et barre du haut)',
    );
    // Closed: the application's frame comes back; opened again: wide again.
    await page.click('button[title="Fermer l\'éditeur"]');
    await page.waitForSelector('.crt-card');
    assert.equal(await wide(), false);
    await page.click('.crt-card .crt-open');
    await page.waitForSelector('.crt-editor .crt-box');
    assert.equal(await wide(), true);
    await page.click('button[title^="Revenir à la taille normale"]');
    assert.equal(await wide(), false);
    assert.equal(await page.isVisible('#sidebar'), true);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// Two cases and a locked one; the first carries a style that scaling changes.
const SCALED = {
  ...CREATION,
  elements: [
    box('00000001', 100, 100, { w: 200, h: 100, style: { font_size: 48, border_px: 4 } }),
    box('00000002', 500, 300, { w: 100, h: 100 }),
    box('00000003', 1200, 700, { w: 200, h: 100, locked: true }),
  ],
};
const pageAt = async (page) => {
  const scale = await page.evaluate(() => document.querySelector('.crt-surface').clientWidth / 1920);
  const surface = await page.locator('.crt-surface').boundingBox();
  return { scale, at: (x, y) => [surface.x + x * scale, surface.y + y * scale] };
};
const selectOnCanvas = async (page, at, points) => {
  await page.mouse.click(...at(...points[0]));
  await page.keyboard.down('Shift');
  for (const p of points.slice(1)) await page.mouse.click(...at(...p));
  await page.keyboard.up('Shift');
};
const geometry = (c, id) => {
  const e = c.elements.find((x) => x.id === id);
  return { x: e.x, y: e.y, w: e.w, h: e.h };
};
const chip = (page) => page.textContent('.crt-group-box .crt-chip');

test('the group box: a corner scales the selection as one step, the chip shows the size, Escape cancels', async () => {
  const o = await openEditor({ creations_list: [SCALED] });
  const { page } = o;
  try {
    const { scale, at } = await pageAt(page);
    await selectOnCanvas(page, at, [
      [200, 150],
      [550, 350],
    ]);
    await page.waitForSelector('.crt-group-box');
    assert.equal(await chip(page), '2 éléments');
    assert.equal(await page.locator('.crt-group-box .crt-h:visible').count(), 4);
    // The group box is the selection's box.
    const g = await page.locator('.crt-group-box').boundingBox();
    assert.ok(Math.abs(g.width - 500 * scale) <= 2 && Math.abs(g.height - 300 * scale) <= 2, JSON.stringify(g));

    // The south-east corner pulled 250 page pixels right: half as large again, proportions kept.
    const se = await page.locator('.crt-group-box .crt-h-se').boundingBox();
    const from = [se.x + se.width / 2, se.y + se.height / 2];
    await page.mouse.move(...from);
    await page.mouse.down();
    await page.mouse.move(from[0] + 125 * scale, from[1], { steps: 3 });
    await page.mouse.move(from[0] + 250 * scale, from[1], { steps: 3 });
    await until(page, () => /^\d+×\d+$/.test(document.querySelector('.crt-group-box .crt-chip').textContent));
    const [cw, ch] = (await chip(page)).split('×').map(Number);
    assert.ok(Math.abs(cw - 750) <= 3 && Math.abs(ch - Math.round(cw * 0.6)) <= 1, `chip ${cw}×${ch}`);
    await page.mouse.up();
    const f = cw / 500;
    const grown = await waitDraft(page, (c) => Math.abs(c.elements[0].w - 200 * f) <= 1);
    const a = geometry(grown, '00000001');
    assert.deepEqual([a.x, a.y], [100, 100], 'the opposite corner stays');
    assert.ok(Math.abs(a.w - 200 * f) <= 1 && Math.abs(a.h - 100 * f) <= 1, JSON.stringify(a));
    assert.equal(grown.elements[0].style.font_size, Math.round(48 * f));
    assert.equal(grown.elements[0].style.border_px, Math.round(4 * f));
    const b = geometry(grown, '00000002');
    assert.ok(Math.abs(b.x - (100 + 400 * f)) <= 1 && Math.abs(b.y - (100 + 200 * f)) <= 1, JSON.stringify(b));
    assert.deepEqual(geometry(grown, '00000003'), { x: 1200, y: 700, w: 200, h: 100 }, 'not selected: unchanged');
    assert.equal(await chip(page), '2 éléments');
    // One step: one undo brings both back, and there is nothing before it.
    await page.click('button[title="Annuler (Ctrl+Z)"]');
    const back = await waitDraft(page, (c) => c.elements[0].w === 200);
    assert.deepEqual(back.elements, SCALED.elements);
    assert.equal(await page.isDisabled('button[title="Annuler (Ctrl+Z)"]'), true);

    // Escape during the drag puts everything back and records nothing.
    const nw = await page.locator('.crt-group-box .crt-h-nw').boundingBox();
    await page.mouse.move(nw.x + nw.width / 2, nw.y + nw.height / 2);
    await page.mouse.down();
    await page.mouse.move(nw.x + 60 * scale, nw.y + 60 * scale, { steps: 3 });
    await waitDraft(page, (c) => c.elements[0].x !== 100);
    await page.keyboard.press('Escape');
    await waitDraft(page, (c) => c.elements[0].x === 100 && c.elements[0].w === 200);
    await page.mouse.up();
    assert.equal(await page.isDisabled('button[title="Annuler (Ctrl+Z)"]'), true);

    // With the locked one: it is counted, and stays where it is while the others scale.
    await page.click('.crt-layer[data-id="00000003"] .crt-layer-name', { modifiers: ['Shift'] });
    await until(page, () => document.querySelectorAll('.crt-box.sel').length === 3);
    assert.equal(await chip(page), '3 éléments · 1 verrouillé');
    const corner = await page.locator('.crt-group-box .crt-h-ne').boundingBox();
    await page.mouse.move(corner.x + corner.width / 2, corner.y + corner.height / 2);
    await page.mouse.down();
    await page.mouse.move(corner.x - 200 * scale, corner.y, { steps: 4 });
    await page.mouse.up();
    const shrunk = await waitDraft(page, (c) => c.elements[0].w !== 200);
    assert.deepEqual(geometry(shrunk, '00000003'), { x: 1200, y: 700, w: 200, h: 100 }, 'the locked one stays');
    assert.ok(geometry(shrunk, '00000001').w < 200);
    // All locked: no handle is left to pull.
    await page.click('.crt-inspector button:has-text("Verrouiller")');
    await waitDraft(page, (c) => c.elements.every((e) => e.locked));
    await until(page, () => document.querySelector('.crt-group-box').classList.contains('locked'));
    assert.equal(await page.locator('.crt-group-box .crt-h:visible').count(), 0);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

const sectionTitles = (page) => page.$$eval('.crt-inspector .crt-section h4', (n) => n.map((h) => h.textContent));
const inspectorButton = (page, text) =>
  page.locator('.crt-inspector button').filter({ hasText: new RegExp(`^\\s*${text}$`) });

test('the inspector of several: the box, its size as a whole typed as one step, group, align, distribute, lock, duplicate and delete', async () => {
  const o = await openEditor({ creations_list: [SCALED] });
  const { page } = o;
  try {
    const { at } = await pageAt(page);
    await selectOnCanvas(page, at, [
      [200, 150],
      [550, 350],
    ]);
    await until(page, () => document.querySelector('.crt-inspector-head').textContent === ' Plusieurs éléments (2)');
    assert.equal(await page.locator('.crt-inspector-head i.fa-object-group').count(), 1);
    assert.deepEqual(await sectionTitles(page), [
      'Sélection',
      "Taille de l'ensemble",
      'Aligner',
      'Répartir',
      'Taille',
      'Verrouillage',
      // Both are cases of a shape look: their shared style sections follow.
      'Case',
      'Bibliothèque de cadres',
      'Design du cadre',
      'Cadre',
      'Fond',
      'Texte de la case',
    ]);
    assert.equal(await page.textContent('.crt-many-box'), 'X 100 · Y 100 · L 500 · H 300 px');
    assert.deepEqual(
      await page.$$eval('.crt-inspector button[data-align]', (n) => n.map((b) => [b.dataset.align, b.title])),
      [
        ['left', 'Aligner à gauche'],
        ['hcentre', 'Aligner au centre (horizontal)'],
        ['right', 'Aligner à droite'],
        ['top', 'Aligner en haut'],
        ['vmiddle', 'Aligner au milieu (vertical)'],
        ['bottom', 'Aligner en bas'],
      ],
    );
    // Two selected: nothing to distribute yet.
    for (const label of ['Horizontal', 'Vertical']) assert.equal(await inspectorButton(page, label).isDisabled(), true);
    assert.equal(
      await inspectorButton(page, 'Horizontal').getAttribute('title'),
      'Répartir horizontalement : le même écart entre chaque élément (3 ou plus)',
    );

    // "L" typed key by key: each key scales from the selection as it was when the field got the
    // focus (1 and 10 on the way lose nothing), the height follows, and it is one step however
    // slowly the keys come.
    const width = '.crt-inspector input[aria-label="L"]';
    await page.click(width, { clickCount: 3 });
    await page.keyboard.type('1000', { delay: 700 });
    const grown = await waitDraft(page, (c) => c.elements[0].w === 400);
    assert.deepEqual(geometry(grown, '00000001'), { x: 100, y: 100, w: 400, h: 200 });
    assert.deepEqual(geometry(grown, '00000002'), { x: 900, y: 500, w: 200, h: 200 });
    assert.equal(grown.elements[0].style.font_size, 96);
    assert.equal(await page.inputValue('.crt-inspector input[aria-label="H"]'), '600');
    assert.equal(await page.textContent('.crt-many-box'), 'X 100 · Y 100 · L 1000 · H 600 px');
    await page.keyboard.press('Enter');
    await page.click('button[title="Annuler (Ctrl+Z)"]');
    const back = await waitDraft(page, (c) => c.elements[0].w === 200);
    assert.deepEqual(back.elements, SCALED.elements);
    assert.equal(await page.isDisabled('button[title="Annuler (Ctrl+Z)"]'), true);
    // "H" beyond the bounds is held at 4000; the width follows the box's proportions, held too.
    await page.fill('.crt-inspector input[aria-label="H"]', '9000');
    const tall = await waitDraft(page, (c) => c.elements[0].h !== 100);
    assert.equal(geometry(tall, '00000001').h, Math.round((4000 / 300) * 100));
    await page.click('button[title="Annuler (Ctrl+Z)"]');
    await waitDraft(page, (c) => c.elements[0].h === 100);

    // Grouper: the section and the group box say "Groupe"; Dégrouper undoes it.
    await inspectorButton(page, 'Grouper').click();
    await waitDraft(page, (c) => !!c.elements[0].group && c.elements[0].group === c.elements[1].group);
    await until(page, () => document.querySelector('.crt-inspector .crt-section h4').textContent === 'Groupe');
    assert.equal(await inspectorButton(page, 'Dégrouper').getAttribute('title'), 'Ctrl+Maj+G');
    assert.equal(await chip(page), 'Groupe · 2 éléments');
    await inspectorButton(page, 'Dégrouper').click();
    await waitDraft(page, (c) => c.elements.every((e) => !e.group));
    await until(page, () => document.querySelector('.crt-inspector .crt-section h4').textContent === 'Sélection');

    // Aligner en bas: both bottoms on the box's bottom.
    await page.click('.crt-inspector button[data-align="bottom"]');
    const aligned = await waitDraft(page, (c) => c.elements[0].y === 300);
    assert.equal(geometry(aligned, '00000002').y, 300);

    // The locked one too: counted, ignored for distributing, which three allow.
    await page.click('.crt-layer[data-id="00000003"] .crt-layer-name', { modifiers: ['Shift'] });
    await until(page, () => document.querySelector('.crt-inspector-head').textContent === ' Plusieurs éléments (3)');
    assert.equal(
      await page.textContent('.crt-many-box'),
      'X 100 · Y 300 · L 1300 · H 500 px · 1 verrouillé (ignoré pour aligner et répartir)',
    );
    assert.equal(await inspectorButton(page, 'Horizontal').isDisabled(), false);
    await inspectorButton(page, 'Horizontal').click();
    await toastShown(page, 'Répartir : il faut au moins 3 éléments non verrouillés.');

    // Lock all, then unlock all.
    await inspectorButton(page, 'Verrouiller').click();
    await waitDraft(page, (c) => c.elements.every((e) => e.locked));
    await inspectorButton(page, 'Déverrouiller').click();
    await waitDraft(page, (c) => c.elements.every((e) => !e.locked));

    // The footer: duplicates become the selection; deleting them leaves the three.
    assert.equal(await inspectorButton(page, 'Dupliquer').getAttribute('title'), 'Dupliquer (Ctrl+D)');
    await inspectorButton(page, 'Dupliquer').click();
    await waitDraft(page, (c) => c.elements.length === 6);
    await until(page, () => document.querySelector('.crt-inspector-head').textContent === ' Plusieurs éléments (3)');
    assert.equal(await inspectorButton(page, 'Supprimer').getAttribute('title'), 'Supprimer (Suppr)');
    await inspectorButton(page, 'Supprimer').click();
    const left = await waitDraft(page, (c) => c.elements.length === 3);
    assert.deepEqual(
      left.elements.map((e) => e.id),
      SCALED.elements.map((e) => e.id),
    );
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('"Même taille" takes the size of the first selected in the order of the selection, not of the stack', async () => {
  const o = await openEditor({ creations_list: [SCALED] });
  const { page } = o;
  try {
    const { at } = await pageAt(page);
    // The second case first, then the first one, which lies below it in the stack.
    await selectOnCanvas(page, at, [
      [550, 350],
      [200, 150],
    ]);
    await until(page, () => document.querySelector('.crt-inspector-head').textContent === ' Plusieurs éléments (2)');
    assert.equal(
      await inspectorButton(page, 'Même taille').getAttribute('title'),
      'La largeur et la hauteur du premier sélectionné',
    );
    await inspectorButton(page, 'Même taille').click();
    const same = await waitDraft(page, (c) => c.elements[0].w !== 200);
    assert.deepEqual(geometry(same, '00000001'), { x: 100, y: 100, w: 100, h: 100 });
    assert.deepEqual(geometry(same, '00000002'), { x: 500, y: 300, w: 100, h: 100 });
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('several cases: the note, and a library frame chosen once goes on every case, each keeping its own look, gift and text', async () => {
  const caseKind = (look, text, extra = {}) => ({ type: 'case', look, text, gift_id: null, ...extra });
  const elements = [
    box('00000001', 100, 100, { kind: caseKind({ kind: 'forme', shape: 'arrondi' }, 'Un', { gift_id: 5655 }) }),
    box('00000002', 600, 100, { kind: caseKind({ kind: 'design', style: 'cartes-arrondies' }, 'Deux') }),
    { ...box('00000003', 100, 600), kind: { type: 'text', text: 'Salut' } },
  ];
  const o = await openEditor({ creations_list: [{ ...CREATION, elements }] });
  const { page } = o;
  try {
    await page.locator('.crt-overlay').focus();
    await page.keyboard.press('Control+a');
    await until(page, () => document.querySelector('.crt-inspector-head').textContent === ' Plusieurs éléments (3)');
    assert.equal(
      await page.textContent('.crt-many-cases'),
      " Style des 2 cadres : chaque réglage s'applique à tous (leurs places, tailles, cadeaux et textes restent). Valeurs affichées : celles du premier.",
    );
    await page.click('.crt-frames-open');
    await page.waitForSelector('.crt-fd-tile');
    const frame = await page.$eval('.crt-fd-tile', (t) => {
      t.click();
      return t.dataset.frame;
    });
    // Tried on every selected case while the dialog is open, the text left alone, nothing recorded.
    const tried = await waitDraft(page, (c) => c.elements.filter((e) => e.kind.lib?.frame === frame).length === 2);
    assert.deepEqual(tried.elements[2], elements[2]);
    assert.deepEqual(
      tried.elements.map((e) => e.kind.text),
      ['Un', 'Deux', 'Salut'],
    );
    assert.doesNotMatch(await page.getAttribute('.crt-title', 'class'), /dirty/, 'a try-on is not a change');
    await page.click('.modal-footer .btn-primary');
    const framed = await waitDraft(page, (c) => c.elements.every((e) => e.kind.type !== 'case' || e.kind.lib));
    const [one, two, text] = framed.elements;
    assert.equal(one.kind.lib.frame, frame);
    assert.deepEqual(two.kind.lib, one.kind.lib);
    assert.deepEqual(one.kind.look, { kind: 'forme', shape: 'arrondi' }, 'a shape stays');
    assert.deepEqual(two.kind.look, { kind: 'forme', shape: 'rectangle' }, 'a design becomes a shape to hold it');
    assert.deepEqual([one.kind.text, one.kind.gift_id, two.kind.text], ['Un', 5655, 'Deux']);
    assert.deepEqual(geometry(framed, '00000002'), { x: 600, y: 100, w: 400, h: 200 });
    assert.deepEqual(text, elements[2]);
    // The section now names the first case's frame; removing it removes it from both.
    await page.waitForSelector('.crt-inspector .crt-frame-name');
    await page.click('.crt-inspector button:has-text("Changer de cadre ou de fond…")');
    await page.click('.modal-footer button:has-text("Retirer le cadre")');
    await waitDraft(page, (c) => c.elements.every((e) => !e.kind.lib));
    // Each is one step.
    await page.click('button[title="Annuler (Ctrl+Z)"]');
    await waitDraft(page, (c) => c.elements[0].kind.lib && c.elements[1].kind.lib);
    await page.click('button[title="Annuler (Ctrl+Z)"]');
    const back = await waitDraft(page, (c) => !c.elements[0].kind.lib);
    assert.deepEqual(back.elements, elements);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test("an image's, a gift's and a decoration's sections: picture proportions once reported, flips, crop side by side and back, border, corners, shape and colour", async () => {
  const file = 'f-0123456789abcdef.png';
  const o = await openEditor({
    creations_list: [
      {
        ...CREATION,
        elements: [
          box('00000001', 100, 100, { name: 'Photo', kind: { type: 'image', file, fit: 'remplir' } }),
          box('00000002', 1000, 100, { name: 'Cadeau', kind: { type: 'gift', gift_id: 0 }, w: 200, h: 200 }),
          box('00000003', 1000, 600, { name: 'Étoile', kind: { type: 'deco', shape: 'etoile' }, w: 200, h: 200 }),
        ],
      },
    ],
  });
  const { page } = o;
  const undo = () => page.click('button[title="Annuler (Ctrl+Z)"]');
  const pick = async (id) => {
    await page.locator(`.crt-box[data-id="${id}"]`).scrollIntoViewIfNeeded();
    const { x, y } = await centre(page, id);
    await page.mouse.click(x, y);
    const name = { '00000001': 'Photo', '00000002': 'Cadeau', '00000003': 'Étoile' }[id];
    await until(page, (n) => (document.querySelector('.crt-inspector-name') || {}).textContent === n, name);
  };
  const field = (label) => `.crt-inspector [aria-label="${label}"]`;
  try {
    await pick('00000001');
    assert.deepEqual(await inspectorTitles(page), [
      'Position et taille',
      'Cadre',
      'Image',
      'Retourner',
      'Recadrage',
      'Contour et ombre',
    ]);
    // Flips: set, then removed (never false).
    await page.click('.crt-inspector .crt-flip_x');
    await waitDraft(page, (c) => c.elements[0].flip_x === true);
    assert.equal(await page.getAttribute('.crt-inspector .crt-flip_x', 'aria-pressed'), 'true');
    await page.click('.crt-inspector .crt-flip_x');
    await waitDraft(page, (c) => !('flip_x' in c.elements[0]));
    await page.click('.crt-inspector .crt-flip_y');
    await waitDraft(page, (c) => c.elements[0].flip_y === true);
    await undo();
    await waitDraft(page, (c) => !('flip_y' in c.elements[0]));

    // Crop mode from its button, ended by it again.
    await page.click('.crt-inspector .crt-crop-mode');
    await until(
      page,
      () => document.querySelector('.crt-inspector .crt-crop-mode').textContent === ' Terminer le recadrage',
    );
    await page.waitForSelector('.crt-box.cropping[data-id="00000001"]');
    await page.click('.crt-inspector .crt-crop-mode');
    await until(page, () => !document.querySelector('.crt-box.cropping'));
    // A side typed key by key is one step; the picture stays in place; beyond 90 % is held.
    assert.equal(await page.isDisabled('.crt-inspector .crt-crop-reset'), true);
    await page.click(field('Haut'), { clickCount: 3 });
    await page.keyboard.type('25');
    let c = await waitDraft(page, (x) => x.elements[0].crop && x.elements[0].crop.t === 2500);
    assert.deepEqual([c.elements[0].x, c.elements[0].y, c.elements[0].w, c.elements[0].h], [100, 150, 400, 150]);
    await page.keyboard.press('Enter');
    await page.fill(field('Gauche'), '95');
    c = await waitDraft(page, (x) => x.elements[0].crop && x.elements[0].crop.l === 9000);
    assert.deepEqual([c.elements[0].x, c.elements[0].w], [460, 40]);
    await page.locator('.crt-overlay').focus();
    assert.equal(await page.inputValue(field('Gauche')), '90');
    await undo();
    c = await waitDraft(page, (x) => x.elements[0].crop && x.elements[0].crop.l === 0);
    assert.equal(c.elements[0].crop.t, 2500);
    // "Annuler le recadrage": the whole picture again, one step.
    await until(
      page,
      () => !document.querySelector('.crt-inspector .crt-crop-reset').matches('[aria-disabled="true"]'),
    );
    await page.click('.crt-inspector .crt-crop-reset');
    c = await waitDraft(page, (x) => !('crop' in x.elements[0]));
    assert.deepEqual([c.elements[0].x, c.elements[0].y, c.elements[0].w, c.elements[0].h], [100, 100, 400, 200]);

    // "Proportions de l'image" waits for the preview to tell the picture's size.
    assert.equal(await page.isDisabled('.crt-inspector .crt-picture-ratio'), true);
    const shown = await preview(page);
    await shown.evaluate((m) => parent.postMessage(m, '*'), {
      ns: 'trovalen-creation',
      v: 1,
      type: 'picture',
      file,
      w: 1000,
      h: 250,
    });
    await until(page, () => !document.querySelector('.crt-inspector .crt-picture-ratio').disabled);
    await page.click('.crt-inspector .crt-picture-ratio');
    c = await waitDraft(page, (x) => x.elements[0].h === 100);
    assert.deepEqual([c.elements[0].x, c.elements[0].y, c.elements[0].w], [100, 100, 400]);

    // Border, its width held at 20, the shadow; corners held at half the smaller side.
    await page.fill(field('Épaisseur'), '25');
    await waitDraft(page, (x) => x.elements[0].style.border_px === 20);
    await page.fill(field('Contour'), '#abc');
    await waitDraft(page, (x) => x.elements[0].style.border === '#aabbcc');
    await page.check(field('Ombre'));
    await waitDraft(page, (x) => x.elements[0].style.shadow === true);
    await page.fill(field('Coins arrondis'), '500');
    await waitDraft(page, (x) => x.elements[0].style.radius === 50);

    // A gift: its frame, gift, flips, live and border.
    await pick('00000002');
    assert.deepEqual(await inspectorTitles(page), [
      'Position et taille',
      'Cadre',
      'Cadeau',
      'Retourner',
      'En live',
      'Contour et ombre',
    ]);
    await page.click('.crt-inspector .crt-flip_y');
    await waitDraft(page, (x) => x.elements[1].flip_y === true);
    await page.fill(field('Épaisseur'), '-3');
    await waitDraft(page, (x) => x.elements[1].style.border_px === 0);

    // A decoration: its shape (a step of its own) and colour.
    await pick('00000003');
    assert.deepEqual(await inspectorTitles(page), ['Position et taille', 'Élément', 'Contour et ombre']);
    assert.deepEqual(await texts(page, `${field('Forme')} option`), [
      'Étoile',
      'Cœur',
      'Badge',
      'Cercle',
      'Flèche',
      'Ligne',
    ]);
    await page.selectOption(field('Forme'), 'fleche');
    await waitDraft(page, (x) => x.elements[2].kind.shape === 'fleche');
    await page.fill(field('Couleur'), '#123456');
    await waitDraft(page, (x) => x.elements[2].style.color === '#123456');
    await undo();
    await waitDraft(page, (x) => x.elements[2].style.color === undefined && x.elements[2].kind.shape === 'fleche');
    await undo();
    await waitDraft(page, (x) => x.elements[2].kind.shape === 'etoile');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test("the page's sections: name, format, background blur and vignette as merged steps, the shortcuts", async () => {
  const o = await openEditor();
  const { page } = o;
  const undo = () => page.click('button[title="Annuler (Ctrl+Z)"]');
  const field = (label) => `.crt-inspector [aria-label="${label}"]`;
  const hidden = (sel) => page.$eval(sel, (n) => n.closest('[hidden]') !== null);
  try {
    assert.equal(await page.textContent('.crt-inspector-head'), ' Réglages');
    assert.deepEqual(await inspectorTitles(page), ['Création', 'Arrière-plan', 'Raccourcis']);
    assert.equal(await page.textContent('.crt-page-size'), '1920 × 1080 px · les positions sont en pixels du format.');
    // The format: the editor's switch, one step.
    await page.click('.crt-inspector [aria-label="Format"] button[data-value="portrait"]');
    await waitDraft(page, (c) => c.format === 'portrait');
    await until(
      page,
      () =>
        document.querySelector('.crt-page-size').textContent ===
        '1080 × 1920 px · les positions sont en pixels du format.',
    );
    await undo();
    await waitDraft(page, (c) => c.format === 'paysage');

    // The blur note while no image is at the back; the vignette's size hidden at 0.
    assert.equal(await hidden('.crt-inspector .crt-blur-note'), false);
    assert.equal(await hidden(field('Taille')), true);
    await page.click(field('Flou du fond'), { clickCount: 3 });
    await page.keyboard.type('12');
    await waitDraft(page, (c) => c.look && c.look.bg_blur === 12);
    await page.keyboard.press('Enter');
    await page.click(field('Vignettage'), { clickCount: 3 });
    await page.keyboard.type('300');
    const c = await waitDraft(page, (x) => x.look && x.look.vignette === 100);
    assert.deepEqual(c.look, { bg_blur: 12, vignette: 100, vignette_size: 50 });
    await page.keyboard.press('Enter');
    assert.equal(await hidden(field('Taille')), false);
    await page.fill(field('Taille'), '70');
    await waitDraft(page, (x) => x.look.vignette_size === 70);
    // The range moves the same value.
    await page.$eval(field('Flou du fond (curseur)'), (r) => {
      r.value = '30';
      r.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await waitDraft(page, (x) => x.look.bg_blur === 30);
    // One step per change of field: the blur moved again is a step of its own, then each back.
    await undo();
    await waitDraft(page, (x) => x.look.bg_blur === 12);
    await undo();
    await waitDraft(page, (x) => x.look.vignette_size === 50);
    await undo();
    await waitDraft(page, (x) => x.look && x.look.vignette === 0);
    assert.equal(await hidden(field('Taille')), true);
    // Back to the defaults: no look left.
    await undo();
    await waitDraft(page, (x) => !('look' in x));

    // The name: renamed as one step; Enter leaves the field and shows the stored name.
    await page.fill(field('Nom'), '   ');
    await page.keyboard.press('Enter');
    assert.equal(await page.inputValue(field('Nom')), 'Mon overlay');
    const rows = await page.$$eval('.crt-shortcuts dt', (n) =>
      n.map((dt) => [dt.textContent, dt.nextElementSibling.textContent]),
    );
    assert.equal(rows.length, 13);
    assert.deepEqual(rows[0], ['Flèches', '1 px']);
    assert.deepEqual(rows.at(-1), ['Échap', 'désélectionner']);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('a WIN element: the list while it loads, a deleted WIN, "Régler le WIN…" checked first, "Nouveau WIN" as one step', async () => {
  const o = await openEditor({
    creations_list: [
      {
        ...CREATION,
        elements: [box('00000013', 1200, 100, { name: 'WIN', kind: { type: 'win', overlay: 'gone' }, w: 400, h: 300 })],
      },
    ],
    overlays_list: { hold: true },
    overlays_create: { id: 'w2', kind: 'win', name: 'WIN — Mon overlay' },
  });
  const { page } = o;
  const select = '.crt-inspector select[aria-label="Overlay WIN"]';
  const options = () => texts(page, `${select} option`);
  try {
    const { x, y } = await centre(page, '00000013');
    await page.mouse.click(x, y);
    await page.waitForSelector(select);
    assert.deepEqual(await options(), ['Chargement…']);
    assert.equal(await page.isDisabled(select), true);
    const list = [{ id: 'w1', kind: 'win', name: 'WIN du soir' }];
    await page.evaluate((l) => {
      window.__mock.answer('overlays_list', l);
      window.__mock.pending.get('overlays_list')(l);
    }, list);
    await until(
      page,
      () => document.querySelectorAll('.crt-inspector select[aria-label="Overlay WIN"] option').length === 3,
    );
    assert.deepEqual(await options(), ['Choisir un WIN', 'WIN du soir', 'WIN supprimé']);
    assert.equal(await page.inputValue(select), 'gone');
    // The deleted WIN cannot be tuned.
    await page.click('.crt-inspector .crt-win-tune');
    await toastShown(page, "Ce WIN n'existe plus : choisis-en un autre ou crée-en un nouveau.", 'info');
    assert.equal(await page.locator('.modal').count(), 0);
    // "Nouveau WIN": created and made the element's overlay, one step.
    await page.click('.crt-inspector .crt-win-new');
    await waitDraft(page, (c) => c.elements[0].kind.overlay === 'w2');
    assert.deepEqual((await calls(page, 'overlays_create'))[0], {
      kind: 'win',
      name: 'WIN — Mon overlay',
      metric: null,
    });
    await until(page, () => document.querySelector('.crt-inspector select[aria-label="Overlay WIN"]').value === 'w2');
    assert.deepEqual(await options(), ['Choisir un WIN', 'WIN du soir', 'WIN — Mon overlay']);
    await page.click('button[title="Annuler (Ctrl+Z)"]');
    await waitDraft(page, (c) => c.elements[0].kind.overlay === 'gone');
    // An existing WIN opens its own editor.
    await page.selectOption(select, 'w1');
    await waitDraft(page, (c) => c.elements[0].kind.overlay === 'w1');
    await page.click('.crt-inspector .crt-win-tune');
    await page.waitForSelector('.modal input[aria-label="Nom"]');
    assert.equal(await page.inputValue('.modal input[aria-label="Nom"]'), 'WIN du soir');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});
