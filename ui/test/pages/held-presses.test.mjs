// One press, one action. Each control below takes Enter and Space held 1.5 s (every repeat with the
// system's repeat flag; every repeat a release and a new press, as X slips some into a hold; the
// mix the system gives), a key pressed once too often, and a press of its own after a hold: a
// control that makes, sends, saves, tests, copies or toggles acts once per press of the
// streamer's, however long the key is held; a move repeats while held, up to its end, and stays
// there; a field takes every repeat of what it types.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { isDeepStrictEqual } from 'node:util';
import { answeredAll, until, withHarness } from './kit-page.mjs';
import { holdKey, pressKey } from './held-keys.mjs';
import { mountKind } from './kind-editor.mjs';
import { box } from './creation-preview.mjs';
import { designProfile } from '../../../overlay-pages/shared/dock-profile.js';

let h;
withHarness((started) => (h = started));

const STATUS = () => ({
  addr: '127.0.0.1',
  port: 9,
  base_url: `http://127.0.0.1:9/k/${'c'.repeat(40)}`,
  link_base_url: `http://localtest.me:9/k/${'c'.repeat(40)}`,
  link_blocked: false,
  link_repair: false,
  error: null,
});

// ----- what a control did --------------------------------------------------------------------------

// Counts, from now on, the events of `type` that reach the element `selector` (a click, or Enter's
// press for a field): the presses that reached it, which the engine gives at once, where what they
// start (a command, a copy) may come later.
const watch = async (page, selector, type) =>
  (await page.$(selector)).evaluate((control, t) => {
    if (window.__watching) document.removeEventListener(window.__watching.type, window.__watching.count, true);
    window.__reached = 0;
    const count = (e) => {
      if (e.target instanceof Node && control.contains(e.target) && (t !== 'keydown' || e.key === 'Enter'))
        window.__reached += 1;
    };
    document.addEventListener(t, count, true);
    window.__watching = { type: t, count };
  }, type);
// How many times the command `name` was sent.
const sent = (name) => (page) => page.evaluate((n) => window.__mock.calls.filter((c) => c.name === n).length, name);
// How many links were copied (the page's clipboard answers at once).
const copied = (page) => page.evaluate(() => window.copied.length);

// A control whose press starts a work counted by `done` (on the page opened by `open`): what it
// read is the works started and the presses that reached the control since the start of a way.
function action(name, { open, control, done, reach = 'click', keys = ['Enter', 'Space'] }) {
  let base = 0;
  const read = async (page) => ({
    done: (await done(page)) - base,
    reached: await page.evaluate(() => window.__reached),
  });
  // The work of the `n` presses so far started and answered, the control free again.
  const between = async (page, n) => {
    const end = Date.now() + 10000;
    while ((await read(page)).done < n && Date.now() < end) await new Promise((r) => setTimeout(r, 25));
    await answeredAll(page);
  };
  return {
    name,
    keys,
    open,
    start: async (page) => {
      await page.focus(control);
      await watch(page, control, reach);
      base = await done(page);
    },
    read,
    between,
    settle: (page, want) => between(page, want.done),
    presses: 2,
    then: [],
    want: { held: { done: 1, reached: 1 }, tooMany: { done: 2, reached: 2 }, after: { done: 2, reached: 2 } },
  };
}

// ----- the pages -----------------------------------------------------------------------------------

const creation = { key: '0000000e', name: 'Ma création', format: 'paysage', elements: [], updated_ms: 0 };
async function openCreations() {
  const o = await h.open('/index.html', {
    answers: {
      creations_list: [{ ...creation, win_of: '', tile_of: '', game: '' }],
      overlay_check_links: { ...STATUS(), base_url: `${h.base}/` },
      get_catalogs: [],
      overlay_view_reports: [],
      creations_duplicate: null,
    },
  });
  await o.page.click('.nav-item[data-page="creations"]');
  await o.page.waitForSelector('.crt-card[data-key="0000000e"] button[aria-label="Dupliquer"]');
  return o;
}

const SCREENS = [{ id: '0000000a', name: 'Jeu', simultaneous: false, gap_ms: 300, items: [] }];
async function openScreens() {
  const o = await h.open('/index.html', {
    answers: {
      screens_list: SCREENS,
      get_overlay_status: { ...STATUS(), base_url: h.base },
      overlay_check_links: { ...STATUS(), base_url: h.base },
      screens_queue_view: { screen: '0000000a', current: null, pending: [], total: 0, dropped: 0, pages: 0 },
      screens_create: [...SCREENS, { id: '0000000b', name: 'Écran 2', simultaneous: false, gap_ms: 300, items: [] }],
    },
  });
  await o.page.click('.nav-item[data-page="ecrans"]');
  await until(
    o.page,
    () => document.querySelectorAll('.sc-tab').length === 1 && !document.querySelector('.sc-new').hidden,
  );
  return o;
}

const CHAT = { id: 'o1', kind: 'chat', name: 'Chat', design: 1, style: {}, settings: {}, created_ms: 1 };
async function openOverlays() {
  const o = await h.open('/index.html', {
    answers: { overlay_check_links: STATUS(), overlays_list: [CHAT], overlays_simulate: 'pages' },
  });
  await o.page.route('http://127.0.0.1:9/**', (route) =>
    route.fulfill({ contentType: 'text/html', body: '<!doctype html><title>x</title>' }),
  );
  await o.page.evaluate(() => {
    window.copied = [];
    Object.defineProperty(navigator.clipboard, 'writeText', {
      configurable: true,
      value: async (text) => window.copied.push(text),
    });
  });
  await o.page.click('.nav-item[data-page="overlay"]');
  await until(
    o.page,
    () =>
      document.querySelector('.ov-card[data-id="o1"] .ov-test')?.disabled === false &&
      document.querySelector('.ov-card[data-id="o1"] .ov-copy')?.disabled === false,
  );
  return o;
}

// Paramètres, a pseudo typed in « Compte TikTok ».
async function openSettings() {
  const o = await h.open('/index.html', {
    answers: { set_tiktok_username: { tiktok_username: 'lina_live' }, sounds_output_test: null },
  });
  await o.page.click('.nav-item[data-page="parametres"]');
  await o.page.waitForSelector('#set-user');
  await o.page.fill('#set-user', 'lina_live');
  return o;
}

async function openKit() {
  const o = await h.open('/kit/kit.html', {
    answers: {
      get_gifts: [],
      get_presets: {
        version: 1,
        active: 's1',
        presets: [
          {
            id: 's1',
            name: 'Boss',
            game: 'mc',
            rules: [{ id: 'r1', name: 'Gagné', enabled: true, trigger: { kind: 'follow' }, actions: [], options: {} }],
          },
        ],
      },
    },
  });
  await until(o.page, () => window.kitReady === true);
  return o;
}

// The Dock page on its « Disposition », a profile of the file the back end holds.
async function openDockZones() {
  const profile = designProfile('modern', { id: 'p-0000000a', name: 'Mon dock' });
  const o = await h.open('/index.html', {
    answers: {
      dock_profiles_get: { version: 1, rev: 1, obs: null, float: null, profiles: [profile] },
      get_overlay_status: STATUS(),
    },
  });
  await o.page.evaluate(() => localStorage.setItem('trovalen.dockPage.part', 'obs'));
  await o.page.click('.nav-item[data-page="dock"]');
  await until(o.page, () => document.querySelector('.dock-profile-name')?.textContent === 'Mon dock');
  await o.page.click('.dock-sections [data-section="disposition"]');
  await o.page.waitForSelector('.dock-zones > li [aria-label="Monter"]');
  return o;
}

// The creations editor's frame library on its « Fond », a gradient of four colours, for a case of a
// creation.
async function openFrameColours() {
  const creation = {
    key: '0000c0de',
    name: 'Mon overlay',
    format: 'paysage',
    elements: [
      box('00000001', 100, 100, { kind: { type: 'case', look: { kind: 'forme', shape: 'cercle' }, text: 'Un' } }),
    ],
    updated_ms: 1,
    win_of: '',
    tile_of: '',
    game: '',
  };
  const o = await h.open('/index.html', {
    answers: {
      creations_list: [creation],
      overlay_check_links: { base_url: h.base, link_base_url: 'http://localtest.me:9/k/abc', error: null },
    },
  });
  const { page } = o;
  await page.click('.nav-item[data-page="creations"]');
  await page.click('.crt-card .crt-open');
  await page.waitForSelector('.crt-editor .crt-overlay .crt-box[data-id="00000001"]');
  const b = await page.locator('.crt-box[data-id="00000001"]').boundingBox();
  await page.mouse.click(b.x + b.width / 2, b.y + b.height / 2);
  await page.click('.crt-frames-open');
  await page.click('.modal .crt-fd-tab[data-tab="fond"]');
  await page.click('.modal .crt-fd-fond .crt-seg[aria-label="Type de fond"] button:has-text("Dégradé")');
  await until(page, () => document.querySelectorAll('.modal .crt-fd-gcolour').length === 2);
  for (let n = 3; n <= 4; n++) {
    await page.click('.modal .crt-fd-gadd');
    await until(page, (k) => document.querySelectorAll('.modal .crt-fd-gcolour').length === k, n);
  }
  return o;
}

// ----- the controls --------------------------------------------------------------------------------

const SIX = ['A', 'B', 'C', 'D', 'E', 'F'];
// The wheel's cases as the editor would save them, and the case and button that have the keyboard.
const wheelRead = (page) =>
  page.evaluate(() => {
    const a = document.activeElement;
    const row = a.closest('.ovk-case');
    return {
      saved: window.__editor.read().settings.segments.map((g) => g.text),
      keyboard: row ? `${row.querySelector('input').value} ${a.getAttribute('aria-label')}` : a.localName,
    };
  });

// Fields of their own in the kit page, the keyboard in `selector`.
const mountFields = (page, selector) =>
  page.evaluate(async (s) => {
    window.__editor?.close?.();
    document.activeElement.blur();
    await new Promise((r) => setTimeout(r, 0));
    const { el } = window.kit.dom;
    document
      .getElementById('main')
      .replaceChildren(
        el('input', { type: 'text', id: 'line', 'aria-label': 'Ligne' }),
        el('textarea', { id: 'lines', 'aria-label': 'Lignes' }),
      );
    document.querySelector(s).focus();
  }, selector);
// A field where `keys` type: each press and each repeat of a hold (1 + 25) types one blank.
const typing = (name, field, keys) => ({
  name,
  keys,
  open: openKit,
  start: (page) => mountFields(page, field),
  read: (page) => page.$eval(field, (f) => ({ length: f.value.length, blank: !f.value.trim() })),
  presses: 2,
  then: [],
  want: {
    held: { length: 26, blank: true },
    tooMany: { length: 2, blank: true },
    after: { length: 27, blank: true },
  },
});

// « Monter » of the fourth and last of four rows (`row`: their selector; `named`: the attribute
// naming their buttons): it climbs to the first place and stays there.
const lastOfFour = (name, { open, row, named }) => ({
  name,
  keys: ['Enter', 'Space'],
  open,
  start: (page) => page.locator(row).nth(3).locator(`button[${named}="Monter"]`).focus(),
  read: (page) =>
    page.evaluate(
      ([r, n]) => {
        const a = document.activeElement;
        return { place: [...document.querySelectorAll(r)].indexOf(a.closest(r)), on: a.getAttribute(n) };
      },
      [row, named],
    ),
  presses: 5,
  then: ['Tab'],
  want: {
    held: { place: 0, on: 'Monter' },
    // Space presses a button at its release, never at a flagged repeat: one move.
    'Space flagged': { place: 2, on: 'Monter' },
    tooMany: { place: 0, on: 'Monter' },
    after: { place: 1, on: 'Descendre' },
  },
});

const CONTROLS = [
  action("a creation's « Dupliquer »", {
    open: openCreations,
    control: '.crt-card[data-key="0000000e"] button[aria-label="Dupliquer"]',
    done: sent('creations_duplicate'),
  }),
  action('« Nouvel écran »', { open: openScreens, control: '.sc-new', done: sent('screens_create') }),
  action("an overlay card's « Tester »", {
    open: openOverlays,
    control: '.ov-card[data-id="o1"] .ov-test',
    done: sent('overlays_simulate'),
  }),
  action("an overlay card's « Copier le lien »", {
    open: openOverlays,
    control: '.ov-card[data-id="o1"] .ov-copy',
    done: copied,
  }),
  action('Paramètres « Compte TikTok » « Enregistrer », a pseudo typed', {
    open: openSettings,
    control: '.card:has(#set-user) button:has-text("Enregistrer")',
    done: sent('set_tiktok_username'),
  }),
  action('Enter in Paramètres’ pseudo field, which saves it', {
    open: openSettings,
    control: '#set-user',
    done: sent('set_tiktok_username'),
    reach: 'keydown',
    keys: ['Enter'],
  }),
  action('« Sortie audio » « Tester »', {
    open: openSettings,
    control: '[title="Joue un court bip sur cette sortie"]',
    done: sent('sounds_output_test'),
  }),
  {
    // Space turns a switch; Enter does not.
    name: 'a switch (the jar’s « Afficher le total »)',
    keys: ['Space'],
    open: openKit,
    start: async (page) => {
      await mountKind(page, 'jar', {});
      const box = '.ovf-check:has-text("Afficher le total") input';
      await page.focus(box);
      await watch(page, box, 'click');
    },
    read: (page) =>
      page.evaluate(() => ({ total: window.__editor.read().settings.show_total, reached: window.__reached })),
    presses: 2,
    then: [],
    want: {
      held: { total: false, reached: 1 },
      tooMany: { total: true, reached: 2 },
      after: { total: true, reached: 2 },
    },
  },
  {
    name: '« Règle liée « gagnant » » of the race editor, which opens its list',
    keys: ['Enter', 'Space'],
    open: openKit,
    start: async (page) => {
      // Linked to a rule: Enter on the open list picks it again, which closes the list.
      await mountKind(page, 'race', { link: { scene_id: 's1', rule_id: 'r1' } });
      // (Once the scenes are read: the list then holds the linked rule.)
      await answeredAll(page);
      await until(page, () => document.querySelector('.ovf-link-rule')?.disabled === false);
      await page.focus('.ovf-link-rule');
      await page.evaluate(() => {
        window.__lists = 0;
        window.__listsWatch?.disconnect();
        window.__listsWatch = new MutationObserver((changes) =>
          changes.forEach((c) =>
            c.addedNodes.forEach((n) => n.nodeType === 1 && n.matches('.ovf-link-list') && (window.__lists += 1)),
          ),
        );
        window.__listsWatch.observe(document.body, { childList: true });
      });
    },
    read: (page) =>
      page.evaluate(() => ({
        open: document.querySelector('.ovf-link-rule').getAttribute('aria-expanded'),
        lists: window.__lists,
      })),
    presses: 2,
    then: [],
    want: {
      held: { open: 'true', lists: 1 },
      tooMany: { open: 'false', lists: 1 },
      after: { open: 'false', lists: 1 },
    },
  },
  {
    // From the sixth case: five moves make it the first; the sixth and on do nothing.
    name: '« Monter » of the wheel’s sixth case',
    keys: ['Enter', 'Space'],
    open: openKit,
    start: async (page) => {
      await mountKind(page, 'wheel', {
        segments: SIX.map((text) => ({ text, color: '#ff0000', weight: 10, team: 'mixte' })),
      });
      await page.focus('.ovk-case:nth-child(6) [aria-label="Monter"]');
    },
    read: wheelRead,
    presses: 7,
    then: ['Tab'],
    want: {
      held: { saved: ['F', 'A', 'B', 'C', 'D', 'E'], keyboard: 'F Monter' },
      // Space presses a button at its release, never at a flagged repeat: one move.
      'Space flagged': { saved: ['A', 'B', 'C', 'D', 'F', 'E'], keyboard: 'F Monter' },
      tooMany: { saved: ['F', 'A', 'B', 'C', 'D', 'E'], keyboard: 'F Monter' },
      after: { saved: ['A', 'F', 'B', 'C', 'D', 'E'], keyboard: 'F Descendre' },
    },
  },
  lastOfFour('« Monter » of the Dock’s last zone', {
    open: openDockZones,
    row: '.dock-zones > li',
    named: 'aria-label',
  }),
  lastOfFour('« Monter » of the frame library’s last gradient colour', {
    open: openFrameColours,
    row: '.modal .crt-fd-gcolour',
    named: 'title',
  }),
  typing('Space in a text field', '#line', ['Space']),
  typing('a textarea', '#lines', ['Enter', 'Space']),
];

// The ways of each key: [what, its name, what is done]. A control reads after it what its `want`
// names by the way's key and name ('Space flagged'), else by the outcome: 'held' after the three
// holds, 'tooMany' after `presses` presses, 'after' after a hold and a press of its own.
const ways = (key) => [
  [`${key} held, every repeat flagged`, 'flagged', (page) => holdKey(page, key, { as: 'repeats' })],
  [`${key} held, every repeat a release and a press`, 'pairs', (page) => holdKey(page, key, { as: 'pairs' })],
  [`${key} held as the system gives it`, 'system', (page) => holdKey(page, key)],
  [
    `${key} pressed once too often`,
    'tooMany',
    async (page, c) => {
      for (let n = 1; n <= c.presses; n++) {
        await pressKey(page, key);
        if (n < c.presses && c.between) await c.between(page, n);
      }
    },
  ],
  [
    `${key} held, then pressed anew`,
    'after',
    async (page, c) => {
      await holdKey(page, key);
      if (c.between) await c.between(page, 1);
      for (const k of c.then) await page.keyboard.press(k);
      await pressKey(page, key);
    },
  ],
];
const OUTCOME = { flagged: 'held', pairs: 'held', system: 'held', tooMany: 'tooMany', after: 'after' };
const wanted = (c, key, way) => c.want[`${key} ${way}`] ?? c.want[OUTCOME[way]];

test('Enter or Space held acts once on a control that acts, a move goes to its end and stays, a field types every repeat; each new press acts', async () => {
  // Every case is tried, each mismatch kept: what the streamer would meet, control by control.
  const wrong = [];
  for (const c of CONTROLS) {
    const o = await c.open();
    const { page } = o;
    try {
      for (const key of c.keys) {
        for (const [how, way, run] of ways(key)) {
          await c.start(page);
          await run(page, c);
          const want = wanted(c, key, way);
          // What the presses started has been done (the works answered; the page's tasks run).
          if (c.settle) await c.settle(page, want);
          else await answeredAll(page);
          const seen = await c.read(page);
          if (!isDeepStrictEqual(seen, want)) wrong.push({ case: `${c.name}: ${how}`, seen, want });
        }
      }
      assert.deepEqual(await o.check(), [], c.name);
    } finally {
      await o.close();
    }
  }
  assert.deepEqual(wrong, []);
});
