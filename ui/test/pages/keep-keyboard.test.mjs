// No control drops the keyboard by turning itself off: a control that cannot act now (busy while
// its work runs, or at its end) keeps the keyboard, marked unusable, a press more does nothing and
// Tab goes on from it; Tab in an open menu goes on from its button; a button that opens another
// page gives that page's heading the keyboard, shown; the keyboard's place stays in view; and a
// sweep of every page's buttons pressed with Enter, the keyboard never left on the page's body.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { answeredAll, ringShown, tasksRun, until, withHarness } from './kit-page.mjs';
import { mountKind } from './kind-editor.mjs';
import { DEFAULT_FX_SETTINGS } from '../../pages/animations/animations-rules.js';
import { designProfile } from '../../../overlay-pages/shared/dock-profile.js';

let h;
withHarness((started) => (h = started));

const calls = (page, name) => page.evaluate((n) => window.__mock.calls.filter((c) => c.name === n).length, name);
const release = (page, name, value) => page.evaluate(([n, v]) => window.__mock.pending.get(n)(v), [name, value]);
const onPage = async (page, id) => {
  await page.click(`.nav-item[data-page="${id}"]`);
  await answeredAll(page);
};
// What has the keyboard: 'body', or the control `selector` names ('control'), or what else.
const keyboardOn = (page, selector) =>
  page.evaluate((s) => {
    const a = document.activeElement;
    if (!a || a === document.body) return 'body';
    if (a === document.querySelector(s)) return 'control';
    return `${a.localName}.${a.className} « ${(a.getAttribute('aria-label') || a.textContent || '').trim().slice(0, 40)} »`;
  }, selector);
const unusable = (page, selector) =>
  page.evaluate((s) => document.querySelector(s).getAttribute('aria-disabled') === 'true', selector);
// Marks what Tab reaches after `selector` in the page's order (inside the dialog it is in).
const markNext = (page, selector) =>
  page.evaluate((s) => {
    const control = document.querySelector(s);
    const root = control.closest('[aria-modal="true"]') || document;
    const all = [
      ...root.querySelectorAll('a[href], button, input, select, textarea, [tabindex]:not([tabindex="-1"])'),
    ].filter((n) => !n.disabled && n.tabIndex >= 0 && n.getClientRects().length > 0);
    window.__next = all[all.indexOf(control) + 1] || null;
    return !!window.__next;
  }, selector);

const FX_GIFTS = [1, 2, 3].map((id) => ({
  id,
  name: `Cadeau ${id}`,
  diamonds: id,
  image: null,
  effect_id: id,
  enabled: id === 1,
  downloaded: true,
  audio: false,
  same: [],
}));
const BOARD = {
  key: 'abcdef12',
  gift_id: 5655,
  gift_name: 'Rose',
  command: '!rose',
  always: false,
};
const SCREEN = { id: '0000000b', name: 'Jeu', simultaneous: false, gap_ms: 0, items: [] };
const IRL_CATALOG = {
  categories: [{ id: 'projectiles', name: 'Projectiles' }],
  items: [{ id: 'tomate', name: 'Tomate', category: 'projectiles', duration_s: 3, preview: '' }],
};
// The settings and the gift boards' settings as the back end gives them by default.
const FALLBACKS = Object.fromEntries(
  JSON.parse(readFileSync(new URL('../../commands.json', import.meta.url), 'utf8'))
    .commands.filter((c) => 'fallback' in c)
    .map((c) => [c.name, c.fallback]),
);
const SETTINGS_RECORD = FALLBACKS.get_settings;
const BOARD_SETTINGS = FALLBACKS.gift_boards_get.settings;
const SWITCHES = [
  ['#set-auto-connect', 'set_auto_connect'],
  ['#set-autostart', 'set_autostart'],
  ['#set-close-tray', 'set_close_to_tray'],
  ['#set-tests-on-pages', 'set_tests_on_pages'],
];

// The controls named, each: the page it is on and how it is reached, the key that presses it, the
// command its press sends (held until `done` answers it, when given), and whether it stays
// unusable after (it has nothing left to do). Pressed once, the control keeps the keyboard,
// marked unusable while it cannot act; pressed again then, it sends nothing more; and Tab goes on
// from it to what follows it.
const CONTROLS = [
  {
    name: '« Mettre à jour les cadeaux » while the update runs',
    answers: { refresh_gifts: { started: true } },
    open: async (page) => {
      await onPage(page, 'parametres');
      // From the press on, the status says an update runs.
      await page.evaluate(() =>
        window.__mock.answer('get_gifts_status', {
          count: 1,
          images_cached: 0,
          images_total: 1,
          updated_at_ms: null,
          updating: true,
        }),
      );
    },
    find: 'Mettre à jour les cadeaux',
    key: 'Enter',
    command: 'refresh_gifts',
    stays: true,
  },
  ...SWITCHES.map(([control, command]) => ({
    name: `Paramètres' switch ${control} pressed with Space while its change is sent`,
    answers: { [command]: { hold: true } },
    open: (page) => onPage(page, 'parametres'),
    control,
    key: 'Space',
    command,
    done: command === 'set_autostart' ? true : { ...SETTINGS_RECORD },
    stays: false,
  })),
  {
    name: '« Lancer TIK360 en mode lecture » while TIK360 opens',
    answers: { classement_board: [], tik360_launch_reader: { hold: true } },
    open: (page) => onPage(page, 'points'),
    control: '.pt-launch-reader',
    key: 'Enter',
    command: 'tik360_launch_reader',
    done: 'TIK360 est ouvert en mode lecture.',
    stays: false,
  },
  {
    name: '« Tout activer » once every gift is on',
    answers: {
      gift_fx_list: { settings: DEFAULT_FX_SETTINGS, gifts: FX_GIFTS, unknown: 0, message: null },
      gift_fx_set_all: null,
    },
    open: async (page) => {
      await onPage(page, 'animations');
      await until(page, () => document.querySelectorAll('.fx-tile').length === 3);
    },
    find: 'Tout activer',
    key: 'Enter',
    command: 'gift_fx_set_all',
    stays: true,
  },
  {
    name: 'Enter in a gift board’s « Commande » saving it',
    answers: {
      gift_boards_get: { settings: BOARD_SETTINGS, boards: [BOARD] },
      gift_boards_update: { settings: BOARD_SETTINGS, boards: [{ ...BOARD, command: '!fleur' }] },
      get_gifts: [],
    },
    open: async (page) => {
      await onPage(page, 'points');
      await page.click('.pt-tab[data-tab="gifts"]');
      await page.waitForSelector('.gb-command');
      await page.fill('.gb-command', '!fleur');
    },
    control: '.gb-command',
    key: 'Enter',
    command: 'gift_boards_update',
    field: true,
  },
  {
    name: 'a tile’s « Ajouter » of « Ajouter une animation IRL » while the animation is added',
    answers: { screens_list: [SCREEN], irl_catalog: IRL_CATALOG, screens_add_irl: { hold: true } },
    open: async (page) => {
      await onPage(page, 'ecrans');
      await page.click('.sc-card button:has-text("Ajouter une animation IRL")');
      await page.waitForSelector('.modal .sc-irl-tile');
    },
    control: '.modal [data-anim="tomate"] button',
    key: 'Enter',
    command: 'screens_add_irl',
    done: [SCREEN],
    stays: false,
  },
];
test('a control that cannot act now keeps the keyboard, marked unusable: a press more sends nothing, and Tab goes on from it', async () => {
  const wrong = [];
  for (const c of CONTROLS) {
    const o = await h.open('/index.html', { answers: typeof c.answers === 'function' ? c.answers() : c.answers });
    const { page } = o;
    const seen = (what, value, want) => {
      if (value !== want) wrong.push(`${c.name}: ${what}: ${value} (not ${want})`);
    };
    try {
      await c.open(page);
      if (c.find)
        await page.evaluate((t) => {
          const b = [...document.querySelectorAll('#main button')].find((n) => n.textContent.trim() === t);
          b.setAttribute('data-pressed-here', '');
        }, c.find);
      const control = c.find ? '[data-pressed-here]' : c.control;
      await until(page, (s) => document.querySelector(s) && !document.querySelector(s).matches(':disabled'), control);
      await page.focus(control);
      await page.keyboard.press(c.key);
      if (c.done !== undefined) await until(page, (n) => window.__mock.pending.has(n), c.command);
      else {
        await until(page, (n) => window.__mock.calls.some((x) => x.name === n), c.command);
        await answeredAll(page);
      }
      seen('the keyboard after the press', await keyboardOn(page, control), 'control');
      if (!c.field && (c.done !== undefined || c.stays)) {
        await until(page, (s) => document.querySelector(s).getAttribute('aria-disabled') === 'true', control);
      }
      // A press more: nothing more is sent.
      await page.keyboard.press(c.key);
      await tasksRun(page);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50))));
      seen('the commands after a press more', await calls(page, c.command), 1);
      if (c.done !== undefined) {
        await release(page, c.command, c.done);
        await answeredAll(page);
      }
      if (!c.field) seen('unusable once done', await unusable(page, control), !!c.stays);
      seen('the keyboard once done', await keyboardOn(page, control), 'control');
      if (await markNext(page, control)) {
        await page.keyboard.press('Tab');
        seen('Tab from it', await page.evaluate(() => document.activeElement === window.__next), true);
      }
      const problems = await o.check();
      if (problems.length) wrong.push(`${c.name}: ${problems.join(' ; ')}`);
    } finally {
      await o.close();
    }
  }
  assert.deepEqual(wrong, []);
});

// A « ⋯ » button between two others, whose menu opens on its first entry.
async function mountMenu() {
  document.activeElement.blur();
  await new Promise((r) => setTimeout(r, 0));
  const k = window.kit;
  if (!window.menusInstalled) k.installContextMenus();
  window.menusInstalled = true;
  window.chosen = [];
  const { el } = k.dom;
  const more = el('button', { type: 'button', id: 'more' }, '⋯');
  more.addEventListener('click', () => {
    const r = more.getBoundingClientRect();
    k.openMenu(
      ['Réglages', 'Dupliquer'].map((label) => ({ label, onSelect: () => window.chosen.push(label) })),
      r.left,
      r.bottom + 4,
      true,
    );
  });
  document
    .getElementById('main')
    .replaceChildren(
      el('button', { type: 'button', id: 'before' }, 'Avant'),
      more,
      el('button', { type: 'button', id: 'after' }, 'Après'),
    );
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
}

test('Tab or Shift+Tab in an open menu closes it and goes on from its button', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    for (const [key, to] of [
      ['Tab', 'after'],
      ['Shift+Tab', 'before'],
    ]) {
      await page.evaluate(mountMenu);
      await page.focus('#more');
      await page.keyboard.press('Enter');
      await until(page, () => document.activeElement.classList.contains('ctx-item'));
      // An arrow first: Tab goes on from the menu's button wherever the menu's keyboard is.
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press(key);
      assert.deepEqual(
        await page.evaluate(() => [!!document.querySelector('.ctx-menu'), document.activeElement.id, window.chosen]),
        [false, to, []],
        key,
      );
    }
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// The buttons that open another page: the page's heading takes the keyboard, shown, and Tab goes
// on in that page.
const SHORTCUTS = [
  {
    name: 'an Accueil shortcut',
    from: 'accueil',
    button: '.home-tile',
    find: 'Jeux',
    to: 'jeux',
    heading: 'Jeux',
  },
  {
    name: '« Ouvrir l’onglet Minecraft »',
    from: 'jeux',
    button: '.game-tile-button[data-game="minecraft"]',
    to: 'minecraft',
    heading: 'Minecraft',
  },
];

test('a button that opens another page gives that page’s heading the keyboard, shown, and Tab goes on in it', async () => {
  const o = await h.open('/index.html');
  const { page } = o;
  try {
    for (const c of SHORTCUTS) {
      await onPage(page, c.from);
      const button = c.find ? `${c.button}:has-text("${c.find}")` : c.button;
      await page.waitForSelector(button);
      await page.focus(button);
      await page.keyboard.press('Enter');
      await until(page, (id) => document.querySelector('.nav-item.active')?.dataset.page === id, c.to);
      await answeredAll(page);
      assert.deepEqual(
        await page.evaluate(() => [document.activeElement.localName, document.activeElement.textContent.trim()]),
        ['h1', c.heading],
        c.name,
      );
      assert.deepEqual(await ringShown(page), [c.heading, true], c.name);
      await page.keyboard.press('Tab');
      assert.equal(
        await page.evaluate(() => document.getElementById('main').contains(document.activeElement)),
        true,
        `${c.name}: Tab`,
      );
    }
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('« Descendre » pressed down to the bottom of the wheel editor keeps its button in view', async () => {
  const o = await h.open('/kit/kit.html', { answers: { get_gifts: [] }, height: 900 });
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    const segments = Array.from({ length: 24 }, (_, i) => ({
      text: `Case ${i + 1}`,
      color: '#ff0000',
      weight: 10,
      team: 'mixte',
    }));
    await mountKind(page, 'wheel', { segments });
    await page.focus('.ovk-case:nth-child(1) [aria-label="Descendre"]');
    for (let n = 1; n < 24; n++) await page.keyboard.press('Enter');
    const place = await page.evaluate(() => {
      const a = document.activeElement;
      const r = a.getBoundingClientRect();
      return {
        row: a.closest('.ovk-case').querySelector('input').value,
        last: a.closest('.ovk-case') === a.closest('.ovk-case').parentElement.lastElementChild,
        // (Within the window, to the half pixel the scrolling area's edge may fall on.)
        shown: r.top >= 0 && r.bottom <= window.innerHeight + 1,
      };
    });
    assert.deepEqual(place, { row: 'Case 1', last: true, shown: true });
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// Every page's buttons, each pressed with Enter (and a dialog it opens closed with Escape): the
// keyboard is never left on the page's body after.
test('each page’s buttons pressed with Enter leave the keyboard on a control, never on the page’s body', async () => {
  const o = await h.open('/index.html');
  const { page } = o;
  const lost = [];
  try {
    await answeredAll(page);
    const pages = await page.$$eval('#sidebar .nav-item[data-page]', (n) => n.map((x) => x.dataset.page));
    for (const id of pages) {
      for (let i = 0; ; i++) {
        if ((await page.evaluate(() => document.querySelector('.nav-item.active')?.dataset.page)) !== id)
          await onPage(page, id);
        // The page's buttons that can act, in order.
        const label = await page.evaluate((at) => {
          document.querySelectorAll('[data-swept]').forEach((n) => n.removeAttribute('data-swept'));
          const buttons = [...document.querySelectorAll('#main button')].filter(
            (b) => !b.disabled && b.getAttribute('aria-disabled') !== 'true' && b.getClientRects().length > 0,
          );
          const b = buttons[at];
          if (!b) return null;
          b.setAttribute('data-swept', '');
          return (b.getAttribute('aria-label') || b.title || b.textContent || '').trim().slice(0, 50);
        }, i);
        if (label === null) break;
        await page.focus('[data-swept]');
        await page.keyboard.press('Enter');
        await answeredAll(page);
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
        for (let n = 0; n < 3 && (await page.$('.modal-overlay, .ctx-menu')); n++) {
          await page.keyboard.press('Escape');
          await answeredAll(page);
        }
        if (await page.evaluate(() => document.activeElement === document.body)) lost.push(`${id}: « ${label} »`);
      }
    }
    assert.deepEqual(lost, []);
  } finally {
    await o.close();
  }
});

const BOARD_ROW = (rank) => ({
  rank,
  value: 1000 - rank,
  viewer: { id: String(rank), nick: `viewer${rank}`, avatar: null },
  lives: null,
  first_seen_ms: null,
  last_seen_ms: null,
});
const DOCK_PROFILE = designProfile('modern', { id: 'p-0000000a', name: 'Mon dock' });
// A creation holding an action grid whose first cell has its own fill colour, and its WIN page.
const CREATION_KEY = '0000c0de';
const creation = (extra) => ({
  key: CREATION_KEY,
  name: 'Mon overlay',
  format: 'paysage',
  elements: [],
  updated_ms: 1,
  win_of: '',
  tile_of: '',
  game: '',
  ...extra,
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
    creation({ elements: [GRID] }),
    creation({ key: '0000beef', name: 'WIN de Mon overlay', win_of: CREATION_KEY }),
  ],
  overlay_check_links: { base_url: h.base, link_base_url: 'http://localtest.me:9/k/abc', error: null },
  get_presets: { version: 1, active: 's1', presets: [{ id: 's1', name: 'Ma scène', game: 'minecraft', rules: [] }] },
  get_gifts: [{ id: 5655, name: 'Rose', diamond_count: 1, image: '' }],
  creations_grid_cases: [
    { rule: 'r1', icon: 'gift', gift_id: 5655, name: 'Nom r1', coins: 1, text: 'Texte r1', custom: '', hidden: false },
  ],
});
const openCreation = async (page) => {
  await onPage(page, 'creations');
  await page.click('.crt-card .crt-open');
  await page.waitForSelector('.crt-editor .crt-overlay .crt-box');
  await answeredAll(page);
};
// The controls their own press hides or takes away, each: the page it is on and how it is reached
// (`open`), the control (`control`), the command its press sends (if any), and where the keyboard
// goes (`to`: a selector; none: it stays on the control, marked unusable, until it is left, and
// then it hides). Pressed with Enter, the keyboard is never on the page's body; a press more does
// nothing; Tab goes on from there.
const HIDING = [
  {
    name: 'the Dock page’s « Annuler les changements »',
    answers: {
      dock_profiles_get: { version: 1, rev: 1, obs: null, float: null, profiles: [DOCK_PROFILE] },
    },
    open: async (page) => {
      await page.evaluate(() => localStorage.setItem('trovalen.dockPage.part', 'apparence'));
      await onPage(page, 'dock');
      await page.click('.dock-sections [data-section="apparence"]');
      await page.click('[data-theme="rouge"]');
    },
    control: '.dock-footer button:has-text("Annuler les changements")',
  },
  {
    name: 'the points board’s « Afficher plus » loading the last page',
    answers: { classement_board: Array.from({ length: 100 }, (_, i) => BOARD_ROW(i + 1)) },
    open: async (page) => {
      await onPage(page, 'points');
      await until(page, () => document.querySelectorAll('.pt-row').length === 100);
    },
    control: '.pt-more',
    command: 'classement_board',
  },
  {
    name: 'a grid cell’s colour « par défaut »',
    answers: CREATIONS,
    open: async (page) => {
      await openCreation(page);
      // (The canvas takes the pointer over the boxes it draws.)
      const b = await page.locator(`.crt-box[data-id="${GRID.id}"]`).boundingBox();
      await page.mouse.click(b.x + b.width / 2, b.y + b.height / 2);
      await page.click('.crt-inspector .crt-cell[data-rule="r1"]');
    },
    control: '.crt-cell-colour:has(input[aria-label="Fond"]) .crt-cell-default',
  },
  {
    name: 'the creation’s « WIN » tab, hiding the page it is on',
    answers: CREATIONS,
    open: openCreation,
    control: '.crt-project-page:not([hidden]) .crt-page-tab[data-page="win"]',
    to: '.crt-project-page:not([hidden]) .crt-page-tab[data-page="win"]',
  },
  {
    name: 'the update banner’s « Plus tard »',
    answers: { 'updater:check': { version: '99.0.0', notes: 'Des nouveautés.' } },
    open: async (page) => {
      // Offered, not installed by itself.
      await page.evaluate(() => localStorage.setItem('trovalen.updates.autoInstall', '0'));
      await page.reload();
      await page.waitForSelector('.update-banner');
      await page.focus('.nav-item[data-page="accueil"]');
    },
    control: '.update-banner button:has-text("Plus tard")',
    to: '.nav-item[data-page="accueil"]',
  },
];

test('a control its own press hides keeps the keyboard, marked unusable, until it is left; one whose part goes hands it on; never the page’s body', async () => {
  const wrong = [];
  for (const c of HIDING) {
    const o = await h.open('/index.html', { answers: typeof c.answers === 'function' ? c.answers() : c.answers });
    const { page } = o;
    const seen = (what, value, want) => {
      if (JSON.stringify(value) !== JSON.stringify(want))
        wrong.push(`${c.name}: ${what}: ${JSON.stringify(value)} (not ${JSON.stringify(want)})`);
    };
    try {
      await answeredAll(page);
      await c.open(page);
      await page.waitForSelector(c.control);
      await page.locator(c.control).evaluate((n) => n.setAttribute('data-pressed-here', ''));
      const control = '[data-pressed-here]';
      const before = c.command ? await calls(page, c.command) : 0;
      await page.focus(control);
      await page.keyboard.press('Enter');
      await answeredAll(page);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50))));
      const to = c.to || control;
      seen('the keyboard after the press', await keyboardOn(page, to), 'control');
      if (!c.to) {
        seen(
          'unusable, still drawn',
          await page.evaluate((s) => {
            const n = document.querySelector(s);
            return [n.getAttribute('aria-disabled'), n.getClientRects().length > 0];
          }, control),
          ['true', true],
        );
        if (c.command) seen('the commands after the press', await calls(page, c.command), before + 1);
        // A press more does nothing.
        await page.keyboard.press('Enter');
        await answeredAll(page);
        if (c.command) seen('the commands after a press more', await calls(page, c.command), before + 1);
        seen('the keyboard after a press more', await keyboardOn(page, control), 'control');
      } else {
        seen('the part gone', await page.$(control), null);
        seen(
          'the ring shown',
          await page.evaluate((s) => document.querySelector(s).hasAttribute('data-focus-shown'), to),
          true,
        );
      }
      if (await markNext(page, to)) {
        await page.keyboard.press('Tab');
        seen('Tab from there', await page.evaluate(() => document.activeElement === window.__next), true);
      }
      if (!c.to) {
        // (The last control of the page: Shift+Tab leaves it.)
        if (await page.evaluate((s) => document.activeElement.matches(s), control))
          await page.keyboard.press('Shift+Tab');
        await until(page, (s) => document.querySelector(s).hidden || document.activeElement.matches(s), control);
        seen('hidden once left', await page.evaluate((s) => document.querySelector(s).hidden, control), true);
        seen('usable again once hidden', await unusable(page, control), false);
      }
      const problems = await o.check();
      if (problems.length) wrong.push(`${c.name}: ${problems.join(' ; ')}`);
    } finally {
      await o.close();
    }
  }
  assert.deepEqual(wrong, []);
});
