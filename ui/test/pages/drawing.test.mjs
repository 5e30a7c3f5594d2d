// The drawing in place, in headless Chromium on the components' test page: rows made once per key
// and written in place, so that the element being used (focused, typed in, pressed) is the same
// element through any number of draws, its listeners act on the latest row, and a row deleted
// elsewhere takes its field with it without saving anything.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withHarness, until } from './kit-page.mjs';
import { SPOTS, pressSpot } from './press-spot.mjs';

let h;
withHarness((started) => (h = started));

// The test list: one row per stored key, as a page makes them (keyedRows: built once, then
// written from each draw's store through the one rule), with a field of each kind and a button
// with an icon. Every listener records what its row's current item says, with the draw that
// brought it, so that a save shows whether it acted on the latest answer.
function mountForm(store) {
  const { el, icon } = window.kit.dom;
  const { keyedRows, showValue, setText } = window.kit.drawing;
  const main = document.getElementById('main');
  document.activeElement.blur();
  main.replaceChildren();
  window.store = store;
  window.saved = [];
  window.blurs = [];
  window.draws = 0;
  window.built = 0;
  window.writes = 0;
  const NAMES = ['Nom', 'Pièces', 'Jour', 'Choix', 'Note'];
  window.draw = () => {
    window.draws += 1;
    const items = Object.entries(window.store).map(([key, v]) => ({ key, ...v, draw: window.draws }));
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
        return el('div', { class: 'row' }, ...NAMES.map((n) => row.fields[n]), row.button);
      },
      update: (row, item) => {
        window.writes += 1;
        for (const n of NAMES) showValue(row.fields[n], item[n]);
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
  a: { Nom: 'alpha', Pièces: '12', Jour: '2027-01-01', Choix: 'un', Note: 'a' },
  b: { Nom: 'beta', Pièces: '100', Jour: '2027-05-01', Choix: 'un', Note: 'ligne' },
  c: { Nom: 'gamma', Pièces: '7', Jour: '2027-07-01', Choix: 'deux', Note: 'c' },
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

test('a row deleted elsewhere while typed in: nothing saved, and the focus goes to the same control of the row in its place', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    for (const commit of ['blur', 'Enter', 'Tab', 'click']) {
      await page.evaluate(mountForm, ROWS());
      await page.click(formField('b', 'Pièces'));
      await page.keyboard.type('9');
      await page.evaluate(() => {
        const { b, ...rest } = window.store;
        window.store = rest;
        window.draw();
      });
      const focus = await page.evaluate(() => [
        document.activeElement.closest('.row')?.dataset.key,
        document.activeElement.getAttribute('aria-label'),
      ]);
      assert.deepEqual(focus, ['c', 'Pièces'], `deleted while typed in (${commit}): the next row's same field`);
      if (commit === 'click') await page.click(formField('a', 'Note'));
      else if (commit === 'blur') await page.evaluate(() => document.activeElement.blur());
      else await page.keyboard.press(commit);
      assert.deepEqual(
        await page.evaluate(() => [window.saved, window.blurs.filter(([k]) => k === 'b')]),
        [[], []],
        `deleted, then ${commit}: nothing saved`,
      );
    }
    // The last row goes: the row before it; the only row goes: the list.
    await page.evaluate(mountForm, ROWS());
    await page.click(formField('c', 'Choix'));
    await page.evaluate(() => {
      const { c, ...rest } = window.store;
      window.store = rest;
      window.draw();
    });
    assert.deepEqual(
      await page.evaluate(() => [
        document.activeElement.closest('.row')?.dataset.key,
        document.activeElement.localName,
      ]),
      ['b', 'select'],
    );
    await page.evaluate(() => {
      window.store = {};
      window.draw();
    });
    assert.equal(await page.evaluate(() => document.activeElement.id), 'main', 'no row left: the list');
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

test('under the check, a focus lost to a part cleared and made again is reported; one moved on by the drawing is not', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    await page.evaluate(mountForm, ROWS());
    await page.click(formField('b', 'Nom'));
    await page.evaluate(() => {
      const { b, ...rest } = window.store;
      window.store = rest;
      window.draw();
    });
    assert.equal(await page.evaluate(() => document.activeElement.closest('.row')?.dataset.key), 'c');
    await page.evaluate(() => document.activeElement.blur());
    await page.evaluate(() => {
      const { el, setChildren } = window.kit.dom;
      const main = document.getElementById('main');
      setChildren(main, el('div', { class: 'card' }, el('button', { type: 'button' }, 'Afficher')));
      main.querySelector('button').focus();
      setChildren(main, el('div', { class: 'card' }, el('button', { type: 'button' }, 'Afficher')));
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

test('a focused row that is itself the control, deleted elsewhere, hands the focus to the row in its place', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    await page.evaluate(() => {
      const { el } = window.kit.dom;
      const { keyedRows, setText } = window.kit.drawing;
      const main = document.getElementById('main');
      main.replaceChildren();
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
    assert.equal(await page.evaluate(() => document.activeElement.dataset.key), 'trois');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});
