// Where the program moves the keyboard by itself, a key held as it moves presses nothing more until
// it is pressed anew, and the keyboard shows where it went, after a click too. Each hand-over is
// tried with a key pressed once too often, held with the system's repeats, and pressed anew after.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { isDeepStrictEqual } from 'node:util';
import { ringShown, withHarness, until } from './kit-page.mjs';
import { holdKey, pressKey } from './held-keys.mjs';
import { mountKind } from './kind-editor.mjs';

let h;
withHarness((started) => (h = started));

const ANSWERS = { get_gifts: [], get_presets: { version: 1, active: null, presets: [] } };

const SIX = ['A', 'B', 'C', 'D', 'E', 'F'];
const wheel = (kind) => ({
  kind,
  settings:
    kind === 'slots'
      ? { symbols: SIX.map((symbol) => ({ symbol, weight: 1 })) }
      : { segments: SIX.map((text) => ({ text, color: '#ff0000', weight: 10, team: 'mixte' })) },
});
// The rows' texts as the editor would save them.
const saved = (page) =>
  page.evaluate(() => {
    const r = window.__editor.read();
    if (!r.ok) return r.error;
    const s = r.settings;
    return (s.segments || s.symbols).map((g) => g.text ?? g.symbol);
  });
// The row and the button that have the keyboard.
const keyboard = (page) =>
  page.evaluate(() => {
    const a = document.activeElement;
    const row = a.closest('.ovk-case');
    return row ? `${row.querySelector('input').value} ${a.getAttribute('aria-label')}` : a.localName;
  });

// A « ⋯ » button whose menu's entries say when they are run, as an overlay's card has. (Once what
// was there before is gone and the page has drawn: the scroll of a page made shorter would close
// the menu, as any scroll does.)
async function mountMenu() {
  // (Left first, in a task of its own: a focused button taken out of the page would be a focus
  // lost.)
  document.activeElement.blur();
  await new Promise((r) => setTimeout(r, 0));
  const k = window.kit;
  if (!window.menusInstalled) k.installContextMenus();
  window.menusInstalled = true;
  window.chosen = [];
  const more = k.dom.el('button', { type: 'button', id: 'more', class: 'btn btn-ghost btn-sm' }, '⋯');
  more.addEventListener('click', () => {
    const r = more.getBoundingClientRect();
    k.openMenu(
      ['Réglages', 'Dupliquer'].map((label) => ({ label, onSelect: () => window.chosen.push(label) })),
      r.left,
      r.bottom + 4,
      true,
    );
  });
  document.getElementById('main').replaceChildren(more);
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  more.focus();
}
const menuState = (page) =>
  page.evaluate(() => ({ open: !!document.querySelector('.ctx-menu'), chosen: window.chosen }));

// Three toasts kept until closed, the keyboard on the first's « Fermer » (`focused`), else
// nowhere (a click gives it).
async function mountToasts(focused = true) {
  document.activeElement.blur();
  await new Promise((r) => setTimeout(r, 0));
  document.querySelectorAll('.toast').forEach((t) => t.remove());
  for (const text of ['Un', 'Deux', 'Trois']) window.kit.toast(text, 'info', Infinity);
  if (focused) document.querySelector('.toast .toast-close').focus();
}
const toastsLeft = (page) =>
  page.evaluate(() => [...document.querySelectorAll('.toast:not(.hiding) .toast-message')].map((n) => n.textContent));

// A button that asks to delete something; the question opens on « Annuler ».
async function mountAsker() {
  document.activeElement.blur();
  await new Promise((r) => setTimeout(r, 0));
  window.asked = 0;
  window.answers = [];
  const b = window.kit.dom.el('button', { type: 'button', id: 'opener', class: 'btn btn-secondary' }, 'Supprimer');
  b.addEventListener('click', () => {
    window.asked += 1;
    window.kit
      .confirmPrompt('Supprimer « Cadeau » ?', 'Définitif.', 'Supprimer', true)
      .then((v) => window.answers.push(v));
  });
  document.getElementById('main').replaceChildren(b);
  b.focus();
}
const askState = (page) =>
  page.evaluate(() => ({
    asked: window.asked,
    open: document.querySelectorAll('.modal-overlay').length,
    answers: window.answers,
  }));

// Each hand-over: how it is set up, what is read, then what it reads after the key pressed once too
// often (`tooMany`: that many presses from the start), after it is held, and after a new press once
// held (`then`: the keys, sent before that new press, that take the keyboard where it acts).
const HANDOVERS = [
  ...['wheel', 'loup_louve', 'slots'].map((kind) => ({
    name: `« Monter » of the ${kind} editor's sixth row, until it is the first`,
    mount: (page) => mountKind(page, kind, wheel(kind).settings),
    start: (page) => page.focus('.ovk-case:nth-child(6) [aria-label="Monter"]'),
    read: async (page) => ({ saved: await saved(page), keyboard: await keyboard(page) }),
    tooMany: 7,
    afterTooMany: { saved: ['F', 'A', 'B', 'C', 'D', 'E'], keyboard: 'F Monter' },
    held: { saved: ['F', 'A', 'B', 'C', 'D', 'E'], keyboard: 'F Monter' },
    then: ['Tab'],
    after: { saved: ['A', 'F', 'B', 'C', 'D', 'E'], keyboard: 'F Descendre' },
  })),
  {
    name: '« Descendre » of the wheel editor’s first row, until it is the last',
    mount: (page) => mountKind(page, 'wheel', wheel('wheel').settings),
    start: (page) => page.focus('.ovk-case:nth-child(1) [aria-label="Descendre"]'),
    read: async (page) => ({ saved: await saved(page), keyboard: await keyboard(page) }),
    tooMany: 7,
    afterTooMany: { saved: ['B', 'C', 'D', 'E', 'F', 'A'], keyboard: 'A Descendre' },
    held: { saved: ['B', 'C', 'D', 'E', 'F', 'A'], keyboard: 'A Descendre' },
    then: ['Shift+Tab'],
    after: { saved: ['B', 'C', 'D', 'E', 'A', 'F'], keyboard: 'A Monter' },
  },
  {
    name: 'a « ⋯ » button that opens its menu on its first entry',
    mount: (page) => page.evaluate(mountMenu),
    start: () => {},
    read: menuState,
    held: { open: true, chosen: [] },
    then: [],
    after: { open: false, chosen: ['Réglages'] },
  },
  {
    name: '« Retirer » of the wheel editor’s first row, the row gone',
    mount: (page) => mountKind(page, 'wheel', wheel('wheel').settings),
    start: (page) => page.focus('.ovk-case:nth-child(1) [aria-label="Retirer"]'),
    read: async (page) => ({
      saved: await saved(page),
      keyboard: await page.evaluate(() => document.activeElement.getAttribute('aria-label')),
    }),
    tooMany: 2,
    afterTooMany: { saved: ['B', 'C', 'D', 'E', 'F'], keyboard: 'Cases de la roue' },
    held: { saved: ['B', 'C', 'D', 'E', 'F'], keyboard: 'Cases de la roue' },
    then: [],
    after: { saved: ['B', 'C', 'D', 'E', 'F'], keyboard: 'Cases de la roue' },
  },
  {
    name: 'a row gone (a toast closed) that hands the keyboard to the next row’s button',
    mount: (page) => page.evaluate(mountToasts, true),
    start: () => {},
    read: toastsLeft,
    held: ['Deux', 'Trois'],
    then: [],
    after: ['Trois'],
  },
  {
    name: 'a button that asks a question, which opens on « Annuler »',
    mount: (page) => page.evaluate(mountAsker),
    start: () => {},
    read: askState,
    held: { asked: 1, open: 1, answers: [] },
    then: [],
    after: { asked: 1, open: 0, answers: [false] },
  },
];

test('a key held as the program hands the keyboard on presses nothing more, one pressed once too often nothing either, and a new press acts', async () => {
  const o = await h.open('/kit/kit.html', { answers: ANSWERS });
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    // Every case is tried, each mismatch kept: what the streamer would meet, case by case.
    const wrong = [];
    const expect = async (c, want, what) => {
      const seen = await c.read(page);
      if (!isDeepStrictEqual(seen, want)) wrong.push({ case: `${c.name}: ${what}`, seen, want });
    };
    for (const c of HANDOVERS) {
      if (c.tooMany) {
        await c.mount(page);
        await c.start(page);
        for (let n = 0; n < c.tooMany; n++) await pressKey(page, 'Enter');
        await expect(c, c.afterTooMany, `Enter ×${c.tooMany}`);
      }
      for (const key of ['Enter', 'Space']) {
        await c.mount(page);
        await c.start(page);
        await holdKey(page, key);
        // (What a held key would still do comes with its repeats: the page's tasks run meanwhile.)
        await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
        await expect(c, c.held, `${key} held`);
        for (const k of c.then) await page.keyboard.press(k);
        await pressKey(page, key);
        await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
        await expect(c, c.after, `${key} pressed anew`);
      }
    }
    assert.deepEqual(wrong, []);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// Held keys that move the keyboard by themselves keep doing so: the arrows through a menu's
// entries, and Backspace held in a field.
test('arrows held in a menu go on through its entries, and Backspace held in a field goes on erasing', async () => {
  const o = await h.open('/kit/kit.html', { answers: ANSWERS });
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    await page.evaluate(mountMenu);
    await pressKey(page, 'Enter');
    await until(page, () => !!document.querySelector('.ctx-menu'));
    // (A key sent down again before its release comes as its repeat.)
    for (let n = 0; n < 3; n++) await page.keyboard.down('ArrowDown');
    await page.keyboard.up('ArrowDown');
    // Two entries: down, round to the first, down again.
    assert.equal(await page.evaluate(() => document.activeElement.textContent.trim()), 'Dupliquer');
    await page.keyboard.press('Escape');
    await page.evaluate(async () => {
      document.activeElement.blur();
      await new Promise((r) => setTimeout(r, 0));
      const field = window.kit.dom.el('input', { type: 'text', id: 'field' });
      field.value = 'Galaxie';
      document.getElementById('main').replaceChildren(field);
    });
    await page.focus('#field');
    await page.keyboard.press('End');
    for (let n = 0; n < 4; n++) await page.keyboard.down('Backspace');
    await page.keyboard.up('Backspace');
    assert.equal(await page.inputValue('#field'), 'Gal');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('a toast closed by a click hands the keyboard to the next one, shown', async () => {
  const o = await h.open('/kit/kit.html', { answers: ANSWERS });
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    await page.evaluate(mountToasts, false);
    await page.click('.toast .toast-close');
    // The first one closed, and only it.
    await until(
      page,
      () =>
        [...document.querySelectorAll('.toast:not(.hiding) .toast-message')].map((n) => n.textContent).join() ===
        'Deux,Trois',
    );
    await page.mouse.move(1, 1);
    assert.deepEqual(await ringShown(page), ['Fermer', true]);
    assert.equal(await page.evaluate(() => document.activeElement.closest('.toast').textContent), 'Deux');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// « Ajouter un symbole » then a symbol typed at once: the new row's field has the keyboard with
// the symbol it suggests selected, so that what is typed replaces it.
test('a new slot machine symbol takes what is typed at once in place of the one it suggests', async () => {
  const o = await h.open('/kit/kit.html', { answers: ANSWERS });
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    await mountKind(page, 'slots', { symbols: ['🍒', '🍋', '🔔'].map((symbol) => ({ symbol, weight: 1 })) });
    await page.click('.ovk-form button:has-text("Ajouter un symbole")');
    await page.keyboard.type('Bonus Allee');
    assert.deepEqual(await saved(page), ['🍒', '🍋', '🔔', 'Bonus Allee']);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});
