// The drawing in place, in headless Chromium on the components' test page: rows made once per key
// and written in place, so that the element being used (focused, typed in, pressed) is the same
// element through any number of draws, its listeners act on the latest row, and a row deleted
// elsewhere takes its field with it without saving anything.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withHarness, until, ringShown, tasksRun } from './kit-page.mjs';
import { SPOTS, pressSpot } from './press-spot.mjs';

let h;
withHarness((started) => (h = started));

// The test list: one row per stored key, as a page makes them (keyedRows: built once, then
// written from each draw's store through the one rule), with a field of each kind, a box and a
// button with an icon; `window.shown`, when set, is the list's filter. Every listener records what
// its row's current item says, with the draw that brought it, so that a save shows whether it
// acted on the latest answer.
async function mountForm(store) {
  const { el, icon } = window.kit.dom;
  const { keyedRows, showValue, showChecked, setText } = window.kit.drawing;
  const main = document.getElementById('main');
  // Left first, in a task of its own: a focused field taken out of the page would be a focus lost.
  document.activeElement.blur();
  await new Promise((r) => setTimeout(r, 0));
  main.replaceChildren();
  main.setAttribute('aria-label', 'Lignes');
  window.store = store;
  window.shown = null;
  window.saved = [];
  window.blurs = [];
  window.draws = 0;
  window.built = 0;
  window.writes = 0;
  const NAMES = ['Nom', 'Pièces', 'Jour', 'Choix', 'Note'];
  window.draw = () => {
    window.draws += 1;
    const items = Object.entries(window.store)
      .map(([key, v]) => ({ key, ...v, draw: window.draws }))
      .filter((i) => !window.shown || window.shown(i));
    keyedRows(main, items, {
      key: (i) => i.key,
      build: (row) => {
        window.built += 1;
        const make = (tag, attrs, name) => {
          const f = el(tag, { ...attrs, 'aria-label': name });
          if (tag === 'select') for (const v of ['un', 'deux', 'trois']) f.append(el('option', { value: v }, v));
          f.addEventListener('change', () => window.saved.push([row.item.key, name, f.value, row.item.draw]));
          f.addEventListener('blur', () => window.blurs.push([row.item.key, name]));
          return f;
        };
        row.fields = {
          Nom: make('input', { type: 'text' }, 'Nom'),
          Pièces: make('input', { type: 'number', min: 0 }, 'Pièces'),
          Jour: make('input', { type: 'date' }, 'Jour'),
          Choix: make('select', null, 'Choix'),
          Note: make('textarea', { rows: 2 }, 'Note'),
        };
        row.box = el('input', { type: 'checkbox', 'aria-label': 'Actif' });
        row.box.addEventListener('change', () =>
          window.saved.push([row.item.key, 'Actif', row.box.checked, row.item.draw]),
        );
        row.label = el('span', { class: 'label' });
        row.button = el(
          'button',
          {
            type: 'button',
            class: 'btn btn-secondary',
            style: 'padding: 12px 24px',
            onclick: () => window.saved.push([row.item.key, 'clic', row.item.draw]),
          },
          icon('fa-trash'),
          ' ',
          row.label,
        );
        return el('div', { class: 'row' }, ...NAMES.map((n) => row.fields[n]), row.box, row.button);
      },
      update: (row, item) => {
        window.writes += 1;
        for (const n of NAMES) showValue(row.fields[n], item[n]);
        showChecked(row.box, item.Actif);
        setText(row.label, `Supprimer ${item.Nom}`);
      },
    });
  };
  window.draw();
}

// The problems the page reported, once one has come (the page's console reaches the test a moment
// later) and a little more time has passed for any other.
async function reported(o) {
  const end = Date.now() + 10000;
  while (!(await o.check()).length && Date.now() < end) await new Promise((r) => setTimeout(r, 50));
  await new Promise((r) => setTimeout(r, 200));
  return o.check();
}

const formField = (key, name) => `#main .row[data-key="${key}"] [aria-label="${name}"]`;
const ROWS = () => ({
  a: { Nom: 'alpha', Pièces: '12', Jour: '2027-01-01', Choix: 'un', Note: 'a', Actif: true },
  b: { Nom: 'beta', Pièces: '100', Jour: '2027-05-01', Choix: 'un', Note: 'ligne', Actif: false },
  c: { Nom: 'gamma', Pièces: '7', Jour: '2027-07-01', Choix: 'deux', Note: 'c', Actif: false },
});

// How each field is used before the draw, what is typed after it, the key that commits, and the
// value stored.
const USES = [
  { name: 'Nom', how: 'caret inside', keys: ['End', 'ArrowLeft'], type: 'Z', commit: 'Enter', whole: 'betZa' },
  { name: 'Nom', how: 'double-click', dblclick: true, type: 'gamma', commit: 'Tab', whole: 'gamma' },
  { name: 'Pièces', how: 'caret inside', keys: ['Home', 'ArrowRight'], type: '5', commit: 'Tab', whole: '1500' },
  { name: 'Pièces', how: 'entered by Tab', from: 'Nom', keys: ['Tab'], type: '54', commit: 'Tab', whole: '54' },
  { name: 'Pièces', how: 'Ctrl+A', keys: ['Control+A'], type: '123', commit: 'Enter', whole: '123' },
  {
    name: 'Note',
    how: 'caret inside',
    keys: ['End', 'ArrowLeft', 'ArrowLeft'],
    type: '-',
    commit: 'Tab',
    whole: 'lig-ne',
  },
];
// What happens while the field is in use: the page draws every row again from its store.
const EVENTS = ['another row saved', 'its own row pushed', 'rows reordered', 'a row added before it'];
function change(event) {
  const s = window.store;
  if (event === 'another row saved') window.store = { ...s, a: { ...s.a, Nom: `${s.a.Nom}9` } };
  if (event === 'its own row pushed') window.store = { ...s, b: { ...s.b, Jour: '2027-06-01', Choix: 'trois' } };
  if (event === 'rows reordered') window.store = { c: s.c, b: s.b, a: s.a };
  if (event === 'a row added before it') window.store = { z: { ...s.a, Nom: 'zêta' }, ...s };
  window.draw();
}

test('the field being used stays the same element through draws: caret, selection and typing go on, and its save is the latest row’s', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    for (const use of USES) {
      for (const event of EVENTS) {
        const what = `${use.name} (${use.how}), ${event}`;
        await page.evaluate(mountForm, ROWS());
        if (use.dblclick) await page.dblclick(formField('b', use.name));
        else await page.click(formField('b', use.from || use.name));
        for (const key of use.keys || []) await page.keyboard.press(key);
        const before = await page.evaluate(() => {
          const f = document.activeElement;
          f.__mark = 'kept';
          window.blurs = [];
          return [f.getAttribute('aria-label'), f.selectionStart, f.selectionEnd];
        });
        assert.equal(before[0], use.name, what);
        await page.evaluate(change, event);
        await page.evaluate(() => window.draw());
        const after = await page.evaluate(() => {
          const f = document.activeElement;
          return [
            f.__mark,
            f.selectionStart,
            f.selectionEnd,
            f.closest('.row').dataset.key,
            window.saved,
            window.blurs,
          ];
        });
        assert.deepEqual(after, ['kept', before[1], before[2], 'b', [], []], `${what}: same element, same selection`);
        await page.keyboard.type(use.type);
        await page.keyboard.press(use.commit);
        await until(page, () => window.saved.length > 0);
        assert.deepEqual(
          await page.evaluate(() => window.saved),
          [['b', use.name, use.whole, 3]],
          `${what}: stored whole, as the latest answer has its row`,
        );
      }
    }
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('an input method’s composition goes on across two draws of its row', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    await page.evaluate(mountForm, ROWS());
    await page.click(formField('b', 'Nom'));
    await page.keyboard.press('End');
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Input.imeSetComposition', { text: 'ka', selectionStart: 2, selectionEnd: 2 });
    await page.evaluate(() => {
      window.store = { ...window.store, b: { ...window.store.b, Choix: 'deux' } };
      window.draw();
      window.draw();
    });
    await cdp.send('Input.insertText', { text: 'か' });
    await page.keyboard.press('Enter');
    await until(page, () => window.saved.length > 0);
    assert.deepEqual(await page.evaluate(() => window.saved), [['b', 'Nom', 'betaか', 3]]);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// Where the button of row `key` is pressed: its icon's centre, its text, its padding.
const spot = (page, key, where) => pressSpot(page, `#main .row[data-key="${key}"] button`, where, '.label');

test('a button pressed on its icon, its text or its padding clicks once when released, across draws or none, with the latest row', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    for (const where of SPOTS) {
      for (const pushes of [0, 1, 3]) {
        const what = `pressed on the ${where}, ${pushes} draw(s) before the release`;
        await page.evaluate(mountForm, ROWS());
        const at = await spot(page, 'b', where);
        await page.mouse.move(at.x, at.y);
        await page.mouse.down();
        await page.evaluate((n) => {
          for (let i = 0; i < n; i++) {
            window.store = { ...window.store, b: { ...window.store.b, Nom: `beta${i}` } };
            window.draw();
          }
        }, pushes);
        await page.mouse.up();
        await until(page, () => window.saved.length > 0);
        assert.deepEqual(await page.evaluate(() => window.saved), [['b', 'clic', pushes + 1]], what);
      }
    }
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('a row written in place: unchanged rows untouched, nothing made again, and what a page or a helper put on an element stays', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    const seen = await page.evaluate(() => {
      window.__layoutShifts.acting();
      const { el, icon } = window.kit.dom;
      const { keyedRows, setText, setAttrs } = window.kit.drawing;
      const main = document.getElementById('main');
      main.replaceChildren();
      let built = 0;
      const clicks = [];
      const draw = (items) =>
        keyedRows(main, items, {
          key: (i) => i.id,
          build: (row) => {
            built += 1;
            row.name = el('span');
            row.button = el('button', { type: 'button' }, icon('fa-play'), row.name);
            return el('div', { class: 'r' }, row.button);
          },
          update: (row, item) => {
            setText(row.name, item.name);
            setAttrs(row.button, { title: `Tester ${item.name}`, disabled: item.off });
          },
        });
      const items = Array.from({ length: 200 }, (_, n) => ({ id: `m${n}`, name: `média ${n}`, off: false }));
      draw(items);
      const first = [...main.querySelectorAll('*')];
      // What code after the drawing puts on a row's button: a listener, a handler property, a
      // listener that runs once, properties of every kind and one under a symbol.
      const b = main.children[7].querySelector('button');
      const mark = Symbol('menu');
      b.addEventListener('click', () => clicks.push(`ajouté ${b.title}`));
      b.onclick = () => clicks.push('propriété');
      b.addEventListener('click', () => clicks.push('une fois'), { once: true });
      b.tabIndex = 3;
      b[mark] = 'gardé';
      const records = [];
      built = 0;
      const observer = new MutationObserver(() => {});
      observer.observe(main, { subtree: true, childList: true, attributes: true, characterData: true });
      for (let d = 0; d < 5; d++) draw(items.map((i) => (i.id === 'm7' ? { ...i, name: `renommé ${d}` } : i)));
      records.push(...observer.takeRecords());
      const touched = new Set(
        records.map(
          (r) => r.target.closest?.('[data-key]')?.dataset.key ?? r.target.parentNode.closest('[data-key]').dataset.key,
        ),
      );
      b.click();
      b.click();
      return {
        built,
        same: [...main.querySelectorAll('*')].every((n, i) => n === first[i]),
        touched: [...touched],
        clicks,
        tabIndex: b.tabIndex,
        symbol: b[mark],
      };
    });
    assert.deepEqual(seen, {
      built: 0,
      same: true,
      touched: ['m7'],
      clicks: ['ajouté Tester renommé 4', 'propriété', 'une fois', 'ajouté Tester renommé 4', 'propriété'],
      tabIndex: 3,
      symbol: 'gardé',
    });
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('rows moved, added and taken out: the row in use stays where it is while the others move around it', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    await page.evaluate(mountForm, ROWS());
    await page.click(formField('c', 'Nom'));
    await page.keyboard.type('!');
    const seen = await page.evaluate(() => {
      const s = window.store;
      window.store = { c: s.c, a: s.a, n: { ...s.a, Nom: 'nu' }, b: s.b };
      window.draw();
      return {
        order: [...document.querySelectorAll('#main .row')].map((r) => r.dataset.key),
        focused: document.activeElement.value,
      };
    });
    const moved = await page.evaluate(() => window.blurs);
    assert.deepEqual(seen, { order: ['c', 'a', 'n', 'b'], focused: 'gamma!' });
    assert.deepEqual(moved, [], 'the field in use was never taken out');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// What every row's controls show, by row key.
function rowsShown() {
  return Object.fromEntries(
    [...document.querySelectorAll('#main .row')].map((r) => [
      r.dataset.key,
      [...r.querySelectorAll('input, select, textarea')].map((f) => (f.type === 'checkbox' ? f.checked : f.value)),
    ]),
  );
}
// Where the keyboard is: its row's key and its label, or the element's id.
const keyboardAt = () => {
  const a = document.activeElement;
  const row = a.closest('.row');
  return row ? [row.dataset.key, a.getAttribute('aria-label')] : [a.id || a.localName];
};

// The ways a row leaves the list while one of its controls has the keyboard, each with the row
// whose first control Tab then reaches (the one after it; none kept around it: the list's first).
const GOES = [
  {
    how: 'deleted elsewhere',
    go: () => {
      const { b, ...rest } = window.store;
      window.store = rest;
    },
    tab: 'c',
  },
  { how: 'moved out by a filter', go: () => (window.shown = (i) => i.Nom !== 'beta'), tab: 'c' },
  {
    how: 'the whole list replaced',
    go: () => {
      const s = window.store;
      window.store = { x: { ...s.a, Nom: 'xi' }, y: { ...s.c, Nom: 'ypsilon' } };
    },
    tab: 'x',
  },
];
// Each kind of control in use as its row goes: how it is used before, and the keys pressed after,
// which would change the control they reached.
const HELD = [
  { kind: 'text', name: 'Nom', before: (page) => page.keyboard.type('Z'), keys: ['X', 'Y', 'Enter'] },
  { kind: 'number', name: 'Pièces', before: (page) => page.keyboard.type('9'), keys: ['5', 'ArrowUp', 'Enter'] },
  { kind: 'select', name: 'Choix', keys: ['ArrowDown', 'End'] },
  { kind: 'checkbox', name: 'Actif', keys: [' ', 'Enter'] },
];

test('a row that goes while one of its controls has the keyboard: nothing saved, the keyboard on the list, the next keys change no row, and Tab goes on at its place', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    for (const held of HELD) {
      for (const goes of GOES) {
        const what = `${held.kind} (${held.name}) in use, its row ${goes.how}`;
        await page.evaluate(mountForm, ROWS());
        await page.focus(formField('b', held.name));
        if (held.before) await held.before(page);
        await page.evaluate(goes.go);
        await page.evaluate(() => window.draw());
        assert.deepEqual(await page.evaluate(keyboardAt), ['main'], `${what}: the keyboard on the list`);
        const shown = await page.evaluate(rowsShown);
        for (const key of held.keys) await page.keyboard.press(key);
        assert.deepEqual(await page.evaluate(rowsShown), shown, `${what}: no row changed by the next keys`);
        await page.keyboard.press('Tab');
        assert.deepEqual(await page.evaluate(keyboardAt), [goes.tab, 'Nom'], `${what}: Tab goes on at its place`);
        assert.deepEqual(
          await page.evaluate(() => [window.saved, window.blurs.filter(([k]) => k === 'b')]),
          [[], []],
          `${what}: nothing saved`,
        );
      }
    }
    // Shift+Tab goes to the row before; the last row gone, Tab leaves the list; no row left: the
    // list keeps the keyboard.
    await page.evaluate(mountForm, ROWS());
    await page.focus(formField('b', 'Nom'));
    await page.evaluate(() => {
      const { b, ...rest } = window.store;
      window.store = rest;
      window.draw();
    });
    await page.keyboard.press('Shift+Tab');
    assert.deepEqual(await page.evaluate(keyboardAt), ['a', null], 'Shift+Tab: the row before’s last control');
    await page.focus(formField('c', 'Choix'));
    await page.evaluate(() => {
      const { c, ...rest } = window.store;
      window.store = rest;
      window.draw();
      document.body.append(window.kit.dom.el('button', { type: 'button', id: 'after' }, 'Après'));
    });
    await page.keyboard.press('Tab');
    assert.deepEqual(await page.evaluate(keyboardAt), ['after'], 'the last row gone: Tab leaves the list');
    await page.focus(formField('a', 'Nom'));
    await page.evaluate(() => {
      window.store = {};
      window.draw();
    });
    assert.deepEqual(await page.evaluate(keyboardAt), ['main'], 'no row left: the list');
    assert.deepEqual(await page.evaluate(() => window.saved), []);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('parts put in order by place: kept, the one in use never moved; unkeyed rows holding controls are reported', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    await page.evaluate(() => {
      const { el } = window.kit.dom;
      const { place } = window.kit.drawing;
      const main = document.getElementById('main');
      main.replaceChildren();
      window.blurs = [];
      window.parts = ['a', 'b', 'c'].map((key) => {
        const input = el('input', { type: 'text', 'aria-label': key });
        input.addEventListener('blur', () => window.blurs.push(key));
        return el('div', { class: `part part-${key}`, 'data-part': key }, input);
      });
      window.order = (keys) => place(main, ...keys.map((k) => window.parts.find((p) => p.dataset.part === k)));
      window.order(['a', 'b', 'c']);
    });
    await page.click('[aria-label="b"]');
    await page.keyboard.type('bé');
    await page.evaluate(() => window.order(['c', 'b', 'a']));
    await page.evaluate(() => window.order(['b', 'c']));
    assert.deepEqual(
      await page.evaluate(() => ({
        order: [...document.getElementById('main').children].map((n) => n.dataset.part),
        focused: document.activeElement.getAttribute('aria-label'),
        value: document.activeElement.value,
        blurs: window.blurs,
      })),
      { order: ['b', 'c'], focused: 'b', value: 'bé', blurs: [] },
    );
    assert.deepEqual(await o.check(), []);

    // A list whose rows are made again at each drawing and put in order, instead of kept by key:
    // the check says so (a toolbar of buttons made once and put in order is no such list).
    await page.evaluate(() => {
      const { el } = window.kit.dom;
      const { place } = window.kit.drawing;
      const main = document.getElementById('main');
      const tools = ['Remettre', 'Masquer'].map((t) => el('button', { type: 'button', class: 'btn' }, t));
      place(main, tools);
      place(main, tools[1], tools[0]);
      const rows = () => ['un', 'deux'].map((t) => el('div', { class: 'plain' }, el('button', { type: 'button' }, t)));
      place(main, rows());
      place(main, rows());
    });
    const problems = await reported(o);
    assert.ok(
      problems.length === 1 && /a list of rows drawn anew in <main#main[^>]*>: <div.plain>/.test(problems[0]),
      `rows made again are reported: ${problems}`,
    );
  } finally {
    await o.close();
  }
});

test('a value that comes while the field is typed in shows when it is left, unless the entry is saved then; a date saved by the page is settled', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    await page.evaluate(() => {
      const { el } = window.kit.dom;
      const { showValue, settle, typing } = window.kit.drawing;
      const main = document.getElementById('main');
      main.replaceChildren();
      window.saved = [];
      window.text = el('input', { 'aria-label': 'Texte' });
      window.day = el('input', { type: 'date', 'aria-label': 'Jour' });
      window.text.value = 'abc';
      window.day.value = '2027-05-01';
      window.text.addEventListener('change', () => window.saved.push(window.text.value));
      // The page saves a date when it is left; as the program answers, it is settled.
      window.day.addEventListener('blur', () => {
        if (typing(window.day)) return;
        window.saved.push(window.day.value);
      });
      window.show = (f, v) => showValue(window[f], v);
      window.settle = (f) => settle(window[f]);
      window.typingIn = (f) => typing(window[f]);
      main.append(window.text, window.day, el('input', { 'aria-label': 'Après' }));
    });
    // Typed, then back to what was shown: left with nothing of its own, the value that came shows.
    await page.click('[aria-label="Texte"]');
    await page.keyboard.press('End');
    await page.keyboard.type('d');
    assert.equal(await page.evaluate(() => window.show('text', 'stocké')), false);
    await page.keyboard.press('Backspace');
    await page.click('[aria-label="Après"]');
    assert.deepEqual(await page.evaluate(() => [window.text.value, window.saved]), ['stocké', []]);
    // Typed and left: the entry is saved, the value that came is dropped (the save's answer brings it).
    await page.click('[aria-label="Texte"]');
    await page.keyboard.type('!');
    await page.evaluate(() => window.show('text', 'autre'));
    await page.click('[aria-label="Après"]');
    assert.deepEqual(await page.evaluate(() => [window.text.value, window.saved]), ['stocké!', ['stocké!']]);
    // A date typed part by part stays typed in through the engine's change at each part.
    await page.click('[aria-label="Jour"]');
    await page.keyboard.press('ArrowUp');
    assert.equal(await page.evaluate(() => window.typingIn('day')), true, 'a part changed: still typed in');
    assert.equal(await page.evaluate(() => window.show('day', '2027-01-01')), false);
    // Picked (the page stored it): settled, so the value the program stored shows at once.
    await page.evaluate(() => window.settle('day'));
    assert.equal(await page.evaluate(() => window.show('day', '2027-02-02')), true);
    assert.equal(await page.evaluate(() => window.day.value), '2027-02-02');

    // Focused, nothing typed: a stored value shows at once; reached by Tab (selected whole), the
    // new value is selected whole, so that the next digits replace it.
    await page.evaluate(() => {
      window.num = window.kit.dom.el('input', { type: 'number', 'aria-label': 'Lignes' });
      window.num.value = '10';
      document.getElementById('main').prepend(window.num);
    });
    await page.click('[aria-label="Lignes"]');
    assert.equal(await page.evaluate(() => window.show('num', 20)), true);
    await page.keyboard.press('Control+A');
    await page.keyboard.type('1');
    assert.equal(await page.evaluate(() => window.show('num', 30)), false, 'typed in: kept');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => window.show('num', 50)), true, 'committed: the stored value shows');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Shift+Tab');
    await page.evaluate(() => window.show('num', 5));
    await page.keyboard.type('78');
    assert.equal(await page.inputValue('[aria-label="Lignes"]'), '78');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('a focused select whose options are keyed rows keeps its choice as they change', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    const result = await page.evaluate(() => {
      const { el } = window.kit.dom;
      const { keyedRows, setText, showValue } = window.kit.drawing;
      const main = document.getElementById('main');
      main.replaceChildren();
      const select = el('select', { 'aria-label': 'Cible' });
      main.append(select);
      const draw = (options, value) => {
        keyedRows(select, options, {
          key: ([v]) => v,
          build: (row) => el('option', { value: row.item[0] }),
          update: (row, [, label]) => setText(row.node, label),
        });
        showValue(select, value);
      };
      draw([['w1', 'Supprimé']], 'w1');
      select.focus();
      draw(
        [
          ['w0', 'Jauge'],
          ['w1', 'Roue'],
          ['w2', 'Minuteur'],
        ],
        'w1',
      );
      return {
        focused: document.activeElement === select,
        options: [...select.options].map((x) => [x.value, x.textContent]),
        value: select.value,
      };
    });
    assert.deepEqual(result, {
      focused: true,
      options: [
        ['w0', 'Jauge'],
        ['w1', 'Roue'],
        ['w2', 'Minuteur'],
      ],
      value: 'w1',
    });
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('under the check, a focus lost to a part cleared and made again is reported; one given to the list by the drawing is not', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    await page.evaluate(mountForm, ROWS());
    await page.click(formField('b', 'Nom'));
    // The click's task is over (the check marks its end by a timer, which a busy machine runs
    // after the test's next calls): what follows is the program's, not the streamer's.
    await tasksRun(page);
    await page.evaluate(() => {
      const { b, ...rest } = window.store;
      window.store = rest;
      window.draw();
    });
    assert.equal(await page.evaluate(() => document.activeElement.id), 'main');
    await page.evaluate(() => document.activeElement.blur());
    await page.evaluate(() => {
      const { el, setChildren } = window.kit.dom;
      const part = document.body.appendChild(el('div'));
      setChildren(part, el('div', { class: 'card' }, el('button', { type: 'button' }, 'Afficher')));
      part.querySelector('button').focus();
      setChildren(part, el('div', { class: 'card' }, el('button', { type: 'button' }, 'Afficher')));
    });
    const problems = await reported(o);
    assert.equal(problems.length, 1, String(problems));
    assert.match(problems[0], /the focused <button> was taken out of the page, the focus lost \(« Afficher »\)/);
  } finally {
    await o.close();
  }
});

test('a committed entry the program stored otherwise shows at once; a draw while it is typed in again leaves it as typed', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    await page.evaluate(() => {
      const { el } = window.kit.dom;
      const { keyedRows, showValue } = window.kit.drawing;
      const main = document.getElementById('main');
      main.replaceChildren();
      window.built = 0;
      window.draw = (items) =>
        keyedRows(main, items, {
          key: (i) => i.id,
          build: (row) => {
            window.built += 1;
            row.input = el('input', { type: 'number', 'aria-label': 'X %', min: 0, max: 100 });
            return el('div', null, row.input);
          },
          update: (row, item) => showValue(row.input, item.x),
        });
      window.draw([
        { id: 'a', x: 100 },
        { id: 'b', x: 5 },
      ]);
    });
    await page.click('[data-key="a"] input');
    await page.keyboard.press('Control+A');
    await page.keyboard.type('150');
    await page.keyboard.press('Enter');
    // The answer: stored at its bound, the item as it was.
    const seen = await page.evaluate(() => {
      window.draw([
        { id: 'a', x: 100 },
        { id: 'b', x: 5 },
      ]);
      const n = document.querySelector('[data-key="a"] input');
      return [document.activeElement === n, n.value];
    });
    assert.deepEqual(seen, [true, '100']);
    await page.keyboard.press('End');
    await page.keyboard.type('7');
    const typed = await page.evaluate(() => {
      window.draw([
        { id: 'a', x: 100 },
        { id: 'b', x: 6 },
      ]);
      return [window.built, document.activeElement.value, document.querySelector('[data-key="b"] input').value];
    });
    assert.deepEqual(typed, [2, '1007', '6']);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('a focused row that is itself the control, deleted elsewhere, gives the keyboard to the list, from where Tab reaches the row in its place', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    await page.evaluate(() => {
      const { el } = window.kit.dom;
      const { keyedRows, setText } = window.kit.drawing;
      const main = document.getElementById('main');
      main.replaceChildren();
      main.setAttribute('aria-label', 'Choix');
      window.draw = (names) =>
        keyedRows(main, names, {
          key: (n) => n,
          build: () => el('div', { class: 'pick', tabindex: '0', role: 'button' }),
          update: (row, n) => setText(row.node, n),
        });
      window.draw(['un', 'deux', 'trois']);
    });
    await page.focus('#main [data-key="deux"]');
    await page.evaluate(() => window.draw(['un', 'trois']));
    assert.equal(await page.evaluate(() => document.activeElement.id), 'main');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.key), 'trois');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// How the keyboard came to the control whose part then goes: the engine draws its own ring after a
// key only, so the list that takes the keyboard shows it whatever came last.
const CAME = [
  { how: 'a click on the button', came: (page, at) => page.click(`${at} button`), engine: false },
  { how: 'a click in the text field', came: (page, at) => page.click(`${at} [aria-label="Nom"]`), engine: true },
  {
    how: 'Tab to the button',
    came: async (page, at) => {
      await page.focus(`${at} [aria-label="Actif"]`);
      await page.keyboard.press('Tab');
    },
    engine: true,
  },
];
test('the keyboard a row or a part gives to its list as it goes is shown there, whatever came last, until it leaves', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    for (const { how, came, engine } of CAME) {
      await page.evaluate(mountForm, ROWS());
      await came(page, '#main .row[data-key="b"]');
      const [on, ring] = await ringShown(page);
      assert.equal(ring, engine, `${how}: the ring on « ${on} » as the engine draws it`);
      await page.evaluate(() => {
        const { b, ...rest } = window.store;
        window.store = rest;
        window.draw();
      });
      assert.deepEqual(await ringShown(page), ['Lignes', true], `${how}, its row gone: the ring on the list`);
    }
    // Left by a click, the list no longer shows it when the program gives it the keyboard otherwise
    // than by a row gone (a focus the engine alone decides on).
    await page.click(formField('a', 'Actif'));
    assert.equal(await page.evaluate(() => document.getElementById('main').hasAttribute('data-focus-shown')), false);
    await page.evaluate(() => document.getElementById('main').focus());
    assert.deepEqual(await ringShown(page), ['Lignes', false], 'left, then focused by script: no mark of before');

    // A part put in order that goes with the keyboard gives it to its container, shown there.
    await page.evaluate(() => {
      const { el } = window.kit.dom;
      const { place } = window.kit.drawing;
      const main = document.getElementById('main');
      main.replaceChildren();
      main.setAttribute('aria-label', 'Parties');
      window.parts = ['a', 'b'].map((k) => el('div', { 'data-part': k }, el('button', { type: 'button' }, k)));
      place(main, ...window.parts);
    });
    await page.click('[data-part="b"] button');
    await page.evaluate(() => window.kit.drawing.place(document.getElementById('main'), window.parts[0]));
    assert.deepEqual(await ringShown(page), ['Parties', true], 'a part gone: the ring on its container');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('under the check, a control put in a drawn list or part by other code is reported as it comes, and goes at their next drawing', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    await page.evaluate(() => {
      const { el } = window.kit.dom;
      const { keyedRows, place } = window.kit.drawing;
      const main = document.getElementById('main');
      main.replaceChildren();
      const list = el('div', { class: 'list', 'aria-label': 'Liste' });
      const part = el('div', { class: 'part' });
      main.append(list, part);
      window.drawList = (names) =>
        keyedRows(list, names, {
          key: (n) => n,
          build: (row) => el('div', { class: 'r' }, el('input', { type: 'text', 'aria-label': row.key })),
        });
      const [a, b] = ['A', 'B'].map((t) => el('button', { type: 'button', class: 'mine' }, t));
      window.drawPart = (back) => place(part, back ? [b, a] : [a, b]);
      window.drawList(['un', 'deux']);
      window.drawPart(false);
      window.shape = () => [
        [...list.children].map((n) => n.dataset.key || n.className),
        [...part.children].map((n) => n.className || n.textContent),
      ];
    });
    // Other code's: a button in the list, a part holding a field beside the drawn parts, and a
    // hint with no control (it goes too, unreported: no key is lost to it).
    await page.evaluate(() => {
      const { el } = window.kit.dom;
      document.querySelector('.list').append(el('button', { type: 'button', class: 'stray' }, 'Ajouté'));
      document.querySelector('.part').append(el('div', { class: 'stray' }, el('input', { 'aria-label': 'Champ' })));
      document.querySelector('.list').append(el('p', { class: 'hint' }, 'Rien'));
    });
    const problems = await reported(o);
    assert.equal(problems.length, 2, String(problems));
    assert.match(
      problems[0],
      /<button\.stray> \(« Ajouté »\) was put in <div\.list> by other code: a control of a drawn list without a keyed row/,
    );
    assert.match(problems[1], /<div\.stray> \(sans nom\) was put in <div\.part> by other code/);
    // The drawing's own rows and parts, put in by it, are not reported; what others put is gone.
    await page.evaluate(() => {
      window.drawList(['un', 'trois', 'deux']);
      window.drawPart(true);
    });
    assert.deepEqual(await page.evaluate(() => window.shape()), [
      ['un', 'trois', 'deux'],
      ['mine', 'mine'],
    ]);
    await new Promise((r) => setTimeout(r, 300));
    assert.deepEqual((await o.check()).slice(2), [], 'nothing more reported');
  } finally {
    await o.close();
  }
});

test('under the check, the keyboard of a row that went given to another row’s control is reported; the same row made in another list is not', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    // A page that hands the keyboard on by itself to the next row's same field, at once and once
    // what it awaited has come (in the same task).
    for (const later of [false, true]) {
      await page.evaluate(mountForm, ROWS());
      await page.focus(formField('b', 'Nom'));
      await page.evaluate((late) => {
        const { b, ...rest } = window.store;
        window.store = rest;
        window.draw();
        const next = () => document.querySelector('#main .row[data-key="c"] [aria-label="Nom"]').focus();
        if (late) Promise.resolve().then(next);
        else next();
      }, later);
      await until(page, () => document.activeElement.closest('.row')?.dataset.key === 'c');
    }
    const problems = await reported(o);
    assert.equal(problems.length, 2, String(problems));
    for (const p of problems)
      assert.match(p, /the keyboard of the row "b" that went was given to <input> of the row "c" \(« Nom »\)/);
    // A row taken to another list (a name moved to another block) keeps the keyboard on its control.
    await page.evaluate(() => {
      const { el } = window.kit.dom;
      const { keyedRows } = window.kit.drawing;
      document.activeElement.blur();
      const lists = ['un', 'deux'].map((n) => el('div', { class: n, 'aria-label': n }));
      document.body.append(...lists);
      const row = {
        build: (r) => el('div', null, el('button', { type: 'button', class: r.key }, r.key)),
        key: (n) => n,
      };
      keyedRows(lists[0], ['k', 'l'], row);
      keyedRows(lists[1], [], row);
      lists[0].querySelector('.k').focus();
      keyedRows(lists[0], ['l'], row);
      keyedRows(lists[1], ['k'], row);
      lists[1].querySelector('.k').focus();
    });
    await new Promise((r) => setTimeout(r, 300));
    assert.deepEqual((await o.check()).slice(2), [], 'the same row in another list is not reported');
  } finally {
    await o.close();
  }
});

test('a list of rows inside a list gives the keyboard to the nearest one with a name; under the check, a list without one is reported', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    const at = await page.evaluate(() => {
      const { el } = window.kit.dom;
      const { keyedRows } = window.kit.drawing;
      const main = document.getElementById('main');
      main.replaceChildren();
      const outer = el('div', { class: 'outer', 'aria-label': 'Blocs' });
      main.append(outer);
      const names = (r) => el('div', null, el('button', { type: 'button', class: `n-${r.key}` }, r.key));
      const draw = (blocks) =>
        keyedRows(outer, blocks, {
          key: (b) => b.id,
          build: () => el('div', { class: 'block' }),
          update: (row, b) => keyedRows(row.node, b.names, { key: (n) => n, build: names }),
        });
      draw([
        { id: 1, names: ['a', 'b'] },
        { id: 2, names: ['c'] },
      ]);
      outer.querySelector('.n-a').focus();
      draw([
        { id: 1, names: ['b'] },
        { id: 2, names: ['c'] },
      ]);
      return document.activeElement.className;
    });
    assert.equal(at, 'outer');
    assert.deepEqual(await o.check(), []);
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.className), 'n-b', 'Tab: the row after');
    await page.evaluate(() => {
      const { el } = window.kit.dom;
      const { keyedRows } = window.kit.drawing;
      const main = document.getElementById('main');
      main.replaceChildren();
      const list = el('div', { class: 'nameless' });
      main.append(list);
      const rows = { key: (n) => n, build: (r) => el('button', { type: 'button' }, r.key) };
      keyedRows(list, ['x', 'y'], rows);
      list.firstChild.focus();
      keyedRows(list, ['y'], rows);
    });
    const problems = await reported(o);
    assert.equal(problems.length, 1, String(problems));
    assert.match(problems[0], /the keyboard of a row that went is on <div\.nameless>, a list without a name/);
  } finally {
    await o.close();
  }
});

// A control turned off (disabled) while it, or a dialog it opened, has the keyboard drops it on
// the page's body, whoever turned it off; one marked unusable (markBusy) keeps it, its press does
// nothing and Tab goes on from it. Each case: what is done on the kit page with « Envoyer »
// focused between « Avant » and « Après », and what the check reports.
const TURNED_OFF = [
  {
    name: 'the focused button turned off',
    run: 'button off',
    reports:
      /the focused <button#send\.btn\.btn-secondary> was turned off \(disabled\), the keyboard dropped on the page's body \(« Envoyer »\)/,
  },
  {
    name: 'the group holding the focused button turned off',
    run: 'group off',
    reports: /the focused <button#send\.btn\.btn-secondary> was turned off \(disabled\)/,
  },
  {
    name: 'the button turned off while the dialog it opened has the keyboard, then the dialog closed',
    run: 'off under its dialog',
    reports:
      /the keyboard was given to <button#send\.btn\.btn-secondary>, turned off \(disabled\), and stays on the page's body \(« Envoyer »\)/,
  },
  { name: 'the focused button marked unusable', run: 'marked unusable', reports: null },
];

async function turnOff(run) {
  const send = document.getElementById('send');
  const kit = window.kit;
  if (run === 'button off') send.disabled = true;
  else if (run === 'group off') document.getElementById('group').disabled = true;
  else if (run === 'marked unusable') kit.focus.markBusy(send, true);
  else if (run === 'off under its dialog') {
    const closed = kit.modal({ title: 'Question', body: 'Sûr ?', buttons: [{ label: 'Fermer', value: null }] });
    send.disabled = true;
    document.querySelector('.modal-footer .btn').click();
    await closed;
  }
}

// The kit page with « Avant », « Envoyer » (which counts its presses in `window.pressed`) and
// « Après » in a part of `tag` (#group), the keyboard on « Envoyer ».
async function openThree(tag) {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await fill(page, tag);
  } catch (e) {
    await o.close();
    throw e;
  }
  return o;
}

async function fill(page, tag) {
  await until(page, () => window.kitReady === true);
  await page.evaluate((tag) => {
    const { el } = window.kit.dom;
    window.pressed = 0;
    const group = el(
      tag,
      { id: 'group' },
      // (Styled as the page's buttons, so that marked unusable or turned off, with their group, they
      // look it.)
      el('button', { type: 'button', id: 'before', class: 'btn btn-secondary' }, 'Avant'),
      el(
        'button',
        { type: 'button', id: 'send', class: 'btn btn-secondary', onclick: () => (window.pressed += 1) },
        'Envoyer',
      ),
      el('button', { type: 'button', id: 'after', class: 'btn btn-secondary' }, 'Après'),
    );
    document.getElementById('main').replaceChildren(group);
  }, tag);
  await page.focus('#send');
}

// The case `c` reported once, as it says, the keyboard on the page's body.
async function reportedOnce(o, c) {
  const problems = await reported(o);
  assert.equal(problems.length, 1, `${c.name}: ${problems}`);
  assert.match(problems[0], c.reports, c.name);
  assert.equal(await o.page.evaluate(() => document.activeElement === document.body), true, c.name);
}

test('under the check, a focused control turned off is reported, the keyboard lost; one marked unusable keeps it, a press doing nothing', async () => {
  for (const c of TURNED_OFF) {
    const o = await openThree('fieldset');
    const { page } = o;
    try {
      await page.evaluate(turnOff, c.run);
      if (c.reports) {
        await reportedOnce(o, c);
        continue;
      }
      assert.equal(await page.evaluate(() => document.activeElement.id), 'send', c.name);
      await page.keyboard.press('Enter');
      await page.keyboard.press('Space');
      await page.click('#send', { force: true });
      assert.equal(await page.evaluate(() => window.pressed), 0, `${c.name}: its presses`);
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'after', `${c.name}: Tab`);
      await tasksRun(page);
      assert.deepEqual(await o.check(), [], c.name);
    } finally {
      await o.close();
    }
  }
});

// A control hidden while it has the keyboard drops it on the page's body alike, whoever hid it;
// one hidden while the keyboard is elsewhere, as the page gives the keyboard on, or inside a
// dialog that closes (it gives the keyboard back itself), is not reported; one kept by hideKept stays drawn while it has the
// keyboard, marked unusable, its press doing nothing, Tab going on from it, and hides once left.
// Each case: what is done on the kit page with « Envoyer » focused between « Avant » and
// « Après », and what the check reports.
const HIDDEN = [
  {
    name: 'the focused button given hidden',
    run: 'button hidden',
    reports:
      /the focused <button#send\.btn\.btn-secondary> was hidden, the keyboard dropped on the page's body \(« Envoyer »\)/,
  },
  {
    name: 'the part holding the focused button hidden by a style',
    run: 'group hidden',
    reports: /the focused <button#send\.btn\.btn-secondary> was hidden, the keyboard dropped on the page's body/,
  },
  { name: 'the button hidden while « Avant » has the keyboard', run: 'hidden elsewhere', reports: null, on: 'before' },
  {
    name: 'the focused button hidden, the page giving the keyboard to « Après » in the same code',
    run: 'handed on',
    reports: null,
    on: 'after',
  },
  { name: 'a dialog’s button, hidden as its dialog closes', run: 'dialog closing', reports: null, on: 'send' },
  { name: 'the focused button kept by hideKept', run: 'kept', reports: null, on: 'send', kept: true },
];

// (Each change stands for a page's drawing at the streamer's doing, which the check of the page
// moving by itself is told: the cases are about the keyboard.)
function hide(run) {
  return window.__layoutShifts.act(async () => {
    const send = document.getElementById('send');
    const kit = window.kit;
    const drawn = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50)));
    if (run === 'button hidden') send.hidden = true;
    else if (run === 'group hidden') document.getElementById('group').style.display = 'none';
    else if (run === 'kept') kit.focus.hideKept(send, true);
    else if (run === 'handed on') {
      // Its place drawn first, as a page would, so that the engine lets the hidden button go as the
      // keyboard is given on.
      send.hidden = true;
      void send.getClientRects();
      kit.focus.focusShown(document.getElementById('after'));
    } else if (run === 'hidden elsewhere') {
      document.getElementById('before').focus();
      send.hidden = true;
    } else if (run === 'dialog closing') {
      // The dialog's button hidden with it, then the dialog closing: it gives the keyboard back to
      // « Envoyer ».
      const closed = kit.modal({ title: 'Question', body: 'Sûr ?', buttons: [{ label: 'Fermer', value: null }] });
      await drawn();
      const button = document.querySelector('.modal-footer .btn');
      button.focus();
      button.closest('.modal-overlay').style.display = 'none';
      await drawn();
      button.click();
      await closed;
    }
    await drawn();
  });
}

test('under the check, a focused control hidden is reported, the keyboard lost; one kept by hideKept keeps it until it is left', async () => {
  for (const c of HIDDEN) {
    const o = await openThree('div');
    const { page } = o;
    try {
      await page.evaluate(hide, c.run);
      if (c.reports) {
        await reportedOnce(o, c);
        continue;
      }
      assert.equal(await page.evaluate(() => document.activeElement.id), c.on, c.name);
      if (c.kept) {
        await page.keyboard.press('Enter');
        await page.keyboard.press('Space');
        await page.click('#send', { force: true });
        assert.deepEqual(
          await page.evaluate(() => [window.pressed, document.getElementById('send').hidden]),
          [0, false],
          `${c.name}: its presses`,
        );
        await page.keyboard.press('Tab');
        assert.equal(await page.evaluate(() => document.activeElement.id), 'after', `${c.name}: Tab`);
        await until(page, () => document.getElementById('send').hidden);
        assert.equal(await page.evaluate(() => document.getElementById('send').hasAttribute('aria-disabled')), false);
      }
      await tasksRun(page);
      assert.deepEqual(await o.check(), [], c.name);
    } finally {
      await o.close();
    }
  }
});
