// A click always lands where it was aimed. A control that its own press hides is kept drawn for
// the keyboard only: clicked, it goes at once; pressed from the keyboard, it stays until the
// keyboard leaves it, and when a press of the pointer elsewhere takes the keyboard, it goes only
// after that press's release, so that the release lands on the control pressed. The page tests'
// check of a press and its release; and the keyboard kept off the page's body by a menu that
// closes by itself and by the floating dock locked from its own window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { answeredAll, tasksRun, until, withHarness } from './kit-page.mjs';
import { mountKind } from './kind-editor.mjs';
import { designProfile } from '../../../overlay-pages/shared/dock-profile.js';

let h;
withHarness((started) => (h = started));

const onPage = async (page, id) => {
  await page.click(`.nav-item[data-page="${id}"]`);
  await until(page, (p) => document.querySelector('.nav-item.active')?.dataset.page === p, id);
  await answeredAll(page);
};
const frame = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));

const DOCK_PROFILE = designProfile('modern', { id: 'p-0000000a', name: 'Mon dock' });
const BOARD_ROW = (rank) => ({
  rank,
  value: 1000 - rank,
  viewer: { id: String(rank), nick: `viewer${rank}`, avatar: null },
  lives: null,
  first_seen_ms: null,
  last_seen_ms: null,
});
const GRID = {
  id: '000000a1',
  name: "Grille d'actions",
  kind: {
    type: 'grid',
    scene: 's1',
    per_row: 6,
    tile: 220,
    look: { kind: 'design', style: 'cartes-arrondies' },
    show_gift: true,
    show_text: true,
    show_coins: false,
    cases: { r1: { fill: '#aabbcc' } },
    gift_anim: false,
    react: true,
  },
  x: 160,
  y: 700,
  w: 1600,
  h: 320,
  rotation: 0,
  opacity: 100,
  visible: true,
  locked: false,
  style: { fill: '#000000', fill_alpha: 0, border: '#f5c542', border_px: 4, font_size: 32, color: '#ffffff' },
};
const CREATIONS = () => ({
  creations_list: [
    {
      key: '0000c0de',
      name: 'Mon overlay',
      format: 'paysage',
      elements: [GRID],
      updated_ms: 1,
      win_of: '',
      tile_of: '',
      game: '',
    },
  ],
  overlay_check_links: { base_url: h.base, link_base_url: 'http://localtest.me:9/k/abc', error: null },
  get_presets: { version: 1, active: 's1', presets: [{ id: 's1', name: 'Ma scène', game: 'minecraft', rules: [] }] },
  get_gifts: [{ id: 5655, name: 'Rose', diamond_count: 1, image: '' }],
  creations_grid_cases: [
    { rule: 'r1', icon: 'gift', gift_id: 5655, name: 'Nom r1', coins: 1, text: 'Texte r1', custom: '', hidden: false },
  ],
});
const MEDIA = {
  file: 'clip.webm',
  name: 'Clip',
  kind: 'video',
  size: 1000,
  duration_ms: 4000,
  width: 640,
  height: 360,
};

// The controls that their own press hides, each: where it is (`path`, `open`), the control, and the
// next control the streamer clicks (`next`), drawn near it, and the key that leaves it (`leave`:
// Tab unless said).
const KEPT = [
  {
    name: 'Dock › Designs’ « Annuler les changements », a design changed',
    answers: () => ({ dock_profiles_get: { version: 1, rev: 1, obs: null, float: null, profiles: [DOCK_PROFILE] } }),
    open: async (page) => {
      await page.evaluate(() => localStorage.setItem('trovalen.dockPage.part', 'designs'));
      await onPage(page, 'dock');
      await page.click('.dock-sections [data-section="designs"]');
      await page.click('.dock-design-card:not(.on)');
    },
    control: '.dock-footer button:has-text("Annuler les changements")',
    next: '.dock-footer button:has-text("Réinitialiser")',
  },
  {
    name: 'Classement spectateurs’ « Afficher plus » loading the last page',
    answers: () => ({ classement_board: Array.from({ length: 100 }, (_, i) => BOARD_ROW(i + 1)) }),
    open: async (page) => {
      await onPage(page, 'points');
      await until(page, () => document.querySelectorAll('.pt-row').length === 100);
    },
    control: '.pt-more',
    next: '.pt-row:last-child',
    // (The last control of the page.)
    leave: 'Shift+Tab',
  },
  {
    name: 'a grid cell’s colour « par défaut »',
    answers: CREATIONS,
    open: async (page) => {
      await onPage(page, 'creations');
      await page.click('.crt-card .crt-open');
      await page.waitForSelector('.crt-editor .crt-overlay .crt-box');
      await answeredAll(page);
      const b = await page.locator(`.crt-box[data-id="${GRID.id}"]`).boundingBox();
      await page.mouse.click(b.x + b.width / 2, b.y + b.height / 2);
      await page.click('.crt-inspector .crt-cell[data-rule="r1"]');
    },
    control: '.crt-cell-colour:has(input[aria-label="Fond"]) .crt-cell-default',
    next: '.crt-cell-back',
  },
  {
    name: 'the Valorant key’s « Retirer »',
    path: '/kit/kit.html',
    answers: () => ({ valorant_key_status: true, valorant_key_set: null }),
    open: async (page) => {
      await mountKind(page, 'valorant', {});
      await until(page, () => /Clé enregistrée/.test(document.querySelector('.ovk-key-status').textContent));
    },
    control: '.ovk-form button:text-is("Retirer")',
    next: '.ovk-form input[type="password"]',
  },
  {
    name: 'a media’s « Retirer »',
    path: '/kit/kit.html',
    answers: () => ({ media_list: [MEDIA] }),
    open: async (page) => {
      await mountKind(page, 'media', { media: MEDIA.file });
      await until(page, () => document.querySelector('.ovk-media-name')?.textContent === 'Clip');
    },
    control: '.ovk-form button:text-is("Retirer")',
    next: '.ovk-form input[aria-label="En haut"]',
  },
];

// Opens the case's page at its control, marked `data-kept`.
async function openAt(c) {
  const o = await h.open(c.path || '/index.html', { answers: c.answers() });
  const { page } = o;
  if (c.path) await until(page, () => window.kitReady === true);
  await answeredAll(page);
  await c.open(page);
  await answeredAll(page);
  await page.waitForSelector(c.control);
  await page.locator(c.control).evaluate((n) => n.setAttribute('data-kept', ''));
  await page.locator('[data-kept]').scrollIntoViewIfNeeded();
  await frame(page);
  return o;
}

// A press of the pointer at the middle of `selector` where it is drawn now, held `ms`, then its
// release at the same place; says whether a click reached that control.
async function pressAndRelease(page, selector, ms) {
  const at = page.locator(selector).first();
  await at.scrollIntoViewIfNeeded();
  await at.evaluate((n) => {
    window.__clicked = 0;
    window.addEventListener('click', (e) => n.contains(e.target) && (window.__clicked += 1), { capture: true });
  });
  const b = await at.boundingBox();
  await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
  await page.mouse.down();
  await new Promise((r) => setTimeout(r, ms));
  await page.mouse.up();
  await tasksRun(page);
  return page.evaluate(() => window.__clicked === 1);
}

const drawn = (page) =>
  page.evaluate(() => {
    const n = document.querySelector('[data-kept]');
    return !!n && n.isConnected && n.getClientRects().length > 0;
  });
const keyboardOnKept = (page) => page.evaluate(() => document.activeElement === document.querySelector('[data-kept]'));

test('a control its own press hides: clicked, it goes at once and the next click lands; pressed from the keyboard, it stays until left, and a click elsewhere lands', async () => {
  const wrong = [];
  for (const c of KEPT) {
    for (const way of [
      'a click, then a click on the next control',
      'Enter, then Tab',
      'Enter, then a click on the next control',
    ]) {
      const o = await openAt(c);
      const { page } = o;
      const seen = (what, value, want) => {
        if (JSON.stringify(value) !== JSON.stringify(want))
          wrong.push(`${c.name}, ${way}: ${what}: ${JSON.stringify(value)} (not ${JSON.stringify(want)})`);
      };
      try {
        if (way.startsWith('a click')) {
          await pressAndRelease(page, '[data-kept]', 0);
          await answeredAll(page);
          await frame(page);
          seen('drawn after its own click', await drawn(page), false);
          seen('the next click lands', await pressAndRelease(page, c.next, 120), true);
        } else {
          await page.focus('[data-kept]');
          await page.keyboard.press('Enter');
          await answeredAll(page);
          await frame(page);
          seen('drawn after its press', await drawn(page), true);
          seen('the keyboard on it', await keyboardOnKept(page), true);
          seen(
            'marked unusable',
            await page.evaluate(() => document.querySelector('[data-kept]').getAttribute('aria-disabled')),
            'true',
          );
          if (way.endsWith('Tab')) {
            await page.keyboard.press(c.leave || 'Tab');
            seen(
              'the keyboard on a control after Tab',
              await page.evaluate(() => document.activeElement !== document.body),
              true,
            );
          } else {
            seen('the next click lands', await pressAndRelease(page, c.next, 120), true);
          }
          await until(page, () => !document.querySelector('[data-kept]')?.getClientRects().length);
        }
        const problems = await o.check();
        if (problems.length) wrong.push(`${c.name}, ${way}: ${problems.join(' ; ')}`);
      } finally {
        await o.close();
      }
    }
  }
  assert.deepEqual(wrong, []);
});

// The problems the page reported, once one has come and a little more time has passed for others.
async function reported(o, timeout = 10000) {
  const end = Date.now() + timeout;
  while (!(await o.check()).length && Date.now() < end) await new Promise((r) => setTimeout(r, 50));
  await new Promise((r) => setTimeout(r, 200));
  return o.check();
}

// The page tests' check: a press whose release a part set off by the press sent elsewhere is
// reported; a click that lands, a press dragged away (a slider, a move) and a part that moves
// after the release are not.
test('the page tests report a press released on another control than its own', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    await page.evaluate(() => {
      const { el } = window.kit.dom;
      const note = el('p', { id: 'note' }, 'Une note');
      const aimed = el('button', { type: 'button', class: 'btn btn-secondary', id: 'aimed' }, 'Visé');
      const other = el('button', { type: 'button', class: 'btn btn-secondary', id: 'other' }, 'Autre');
      document.getElementById('main').replaceChildren(note, aimed, el('br'), other);
      window.moves = 'never';
      // The note goes at the press (the keyboard leaving a control, as hideKept did), or after its release.
      window.addEventListener('pointerdown', () => {
        if (window.moves === 'at the press') setTimeout(() => (note.hidden = !note.hidden), 0);
      });
      window.addEventListener('click', () => {
        if (window.moves === 'after the release') setTimeout(() => (note.hidden = !note.hidden), 0);
      });
    });
    const press = async (moves, drag = 0) => {
      await page.evaluate((m) => (window.moves = m), moves);
      const b = await page.locator('#aimed').boundingBox();
      await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
      await page.mouse.down();
      await new Promise((r) => setTimeout(r, 120));
      if (drag) await page.mouse.move(b.x + b.width / 2 + drag, b.y + b.height / 2);
      await page.mouse.up();
      await tasksRun(page);
    };
    await press('never');
    await press('after the release');
    await press('at the press', 40);
    await frame(page);
    assert.deepEqual(await o.check(), []);
    await press('at the press');
    const problems = await reported(o);
    assert.equal(problems.length, 1, String(problems));
    assert.match(
      problems[0],
      /press: a press on <button\.btn\.btn-secondary> « Visé » was released on .* at the same place: something moved it from under the pointer before the release/,
    );
  } finally {
    await o.close();
  }
});

// A « ⋯ » button between two others, whose menu opens on its first entry from the keyboard, with
// a part below that scrolls.
async function mountMenu() {
  // (The keyboard let go first: the parts it is on are taken out.)
  document.activeElement.blur();
  await new Promise((r) => setTimeout(r, 0));
  const k = window.kit;
  if (!window.menusInstalled) k.installContextMenus();
  window.menusInstalled = true;
  const { el } = k.dom;
  const more = el('button', { type: 'button', class: 'btn btn-secondary', id: 'more' }, '⋯');
  more.addEventListener('click', () => {
    const r = more.getBoundingClientRect();
    k.openMenu(
      ['Réglages', 'Dupliquer'].map((label) => ({ label, onSelect: () => {} })),
      r.left,
      r.bottom + 4,
      true,
    );
  });
  const scroller = el(
    'div',
    { id: 'scroller', style: 'height: 80px; overflow: auto' },
    el('div', { style: 'height: 400px' }, 'Une longue part'),
  );
  document
    .getElementById('main')
    .replaceChildren(
      el('button', { type: 'button', class: 'btn btn-secondary', id: 'before' }, 'Avant'),
      more,
      el('button', { type: 'button', class: 'btn btn-secondary', id: 'after' }, 'Après'),
      scroller,
    );
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
}

// A menu opened from the keyboard that closes by itself gives the keyboard back to its button,
// shown there, as Escape and Tab do: Tab then goes on from the button.
const CLOSES = [
  ['a turn of the wheel over the page', (page) => page.mouse.wheel(0, 120)],
  ['a part of the page scrolled', (page) => page.evaluate(() => document.getElementById('scroller').scrollBy(0, 60))],
  [
    'the window left for another window',
    (page) =>
      page.evaluate(() => {
        window.__layoutShifts?.acting?.();
        window.dispatchEvent(new FocusEvent('blur'));
      }),
  ],
  ['the window resized', (page) => page.setViewportSize({ width: 1300, height: 880 })],
];

test('a menu opened from the keyboard that closes by itself gives the keyboard back to its button', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    for (const [name, close] of CLOSES) {
      await page.evaluate(mountMenu);
      await page.focus('#more');
      await page.keyboard.press('Enter');
      await until(page, () => document.activeElement.classList.contains('ctx-item'));
      const b = await page.locator('#after').boundingBox();
      await page.mouse.move(b.x + b.width / 2, b.y + 200);
      await close(page);
      await until(page, () => !document.querySelector('.ctx-menu'));
      assert.deepEqual(
        await page.evaluate(() => [document.activeElement.id, document.activeElement.hasAttribute('data-focus-shown')]),
        ['more', true],
        name,
      );
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'after', `${name}: Tab`);
    }
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// The floating dock's window locked from itself: its bar goes with the keyboard it held, which goes
// to what the window shows (the dock's frame, else the stage), never to the page's body; so does
// the keyboard of a frame that goes with no other (the dock no longer given).
const KEY = 'ab'.repeat(20);
const FLOAT = {
  open: true,
  locked: false,
  opacity: 100,
  zoom: 100,
  always_on_top: true,
  hide_from_capture: true,
  shortcut: 'Ctrl+Shift+D',
  default_shortcut: 'Ctrl+Shift+D',
  shortcut_active: true,
  shortcut_error: null,
  capture: 'hidden',
  capture_error: null,
  dock_url: '',
};
const LOCKS = [
  { name: '« Verrouiller » pressed with the dock shown', dock: true, from: 'button', lock: 'answer', to: 'iframe' },
  { name: '« Verrouiller » pressed with no dock', dock: false, from: 'button', lock: 'answer', to: 'fstage' },
  { name: 'the shortcut with the keyboard on the opacity', dock: true, from: 'range', lock: 'event', to: 'iframe' },
  {
    name: '« Verrouiller » pressed as the dock goes',
    dock: true,
    from: 'button',
    lock: 'answer',
    gone: true,
    to: 'fstage',
  },
  {
    name: 'the dock gone while locked, the keyboard in it',
    dock: true,
    from: 'frame',
    lock: 'event',
    gone: true,
    to: 'fstage',
  },
];

test('the floating dock locked from its own window gives the keyboard to what it shows, never the page’s body', async () => {
  const wrong = [];
  for (const c of LOCKS) {
    const url = c.dock ? `${h.base}/k/${KEY}/o/dock?flottant=1` : '';
    const locked = { ...FLOAT, dock_url: c.gone ? '' : url, locked: true };
    const o = await h.open('/float.html', {
      answers: {
        dock_float_status: { ...FLOAT, dock_url: url, locked: c.from === 'frame' },
        dock_float_set_locked: locked,
      },
    });
    const { page } = o;
    try {
      await until(page, () => window.__mock.names().includes('dock_float_status'));
      await answeredAll(page);
      if (c.dock) await page.waitForSelector('.fstage iframe');
      if (c.from === 'frame') await page.evaluate(() => document.querySelector('.fstage iframe').focus());
      else await page.focus(c.from === 'button' ? '.fbtn:not(.close)' : '.fop input');
      if (c.lock === 'answer') await page.keyboard.press('Enter');
      // (Locked from outside, by the streamer's shortcut or the tray: their own doing.)
      else await page.evaluate((s) => window.__mock.emitByTheStreamer('dock_float_state', s), locked);
      await until(page, () => document.body.classList.contains('locked'));
      await answeredAll(page);
      await frame(page);
      const on = await page.evaluate(() => {
        const a = document.activeElement;
        return a === document.body ? 'body' : a.localName === 'iframe' ? 'iframe' : a.className;
      });
      if (on !== c.to) wrong.push(`${c.name}: the keyboard on ${on} (not ${c.to})`);
      const problems = await o.check();
      if (problems.length) wrong.push(`${c.name}: ${problems.join(' ; ')}`);
    } finally {
      await o.close();
    }
  }
  assert.deepEqual(wrong, []);
});
