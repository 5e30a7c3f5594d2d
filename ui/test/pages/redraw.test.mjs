// The runtime's redraw in headless Chromium, on the components' test page: a part drawn again
// while a field is typed in keeps that field (its focus, text and caret go to the field drawn in
// its place, and the old one's removal saves nothing), a part kept across the draw is never taken
// out of the page, and a kept field shows a stored value only while nobody types in it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withHarness, until, menuChoose } from './kit-page.mjs';

let h;
withHarness((started) => (h = started));

// The test part: one row per stored key, each with its field (as a page builds them, from the
// store, with a change listener that saves). `window.draw()` draws the rows again into #main.
function mountRows([kind, store]) {
  const { el } = window.kit.dom;
  const { redraw } = window.kit.redraw;
  const main = document.getElementById('main');
  window.store = store;
  window.saved = [];
  window.blurs = [];
  window.draws = 0;
  window.draw = () => {
    window.draws += 1;
    const rows = Object.keys(window.store).map((key) => {
      const field =
        kind === 'textarea'
          ? el('textarea', { 'aria-label': 'Texte', rows: 3 })
          : el('input', { type: kind, 'aria-label': 'Texte' });
      field.value = window.store[key];
      field.dataset.draw = String(window.draws);
      field.addEventListener('change', () => window.saved.push([key, field.value]));
      field.addEventListener('blur', () => window.blurs.push(key));
      const note = el('span', { class: 'note' }, `tiré ${window.draws}`);
      return el('div', { class: 'row', 'data-key': key }, el('label', null, key, ' ', field), note);
    });
    redraw(main, ...rows);
  };
  window.draw();
}

const field = (key) => `#main .row[data-key="${key}"] [aria-label="Texte"]`;
const seen = (page) =>
  page.evaluate(() => {
    const f = document.activeElement;
    return {
      draw: f && f.dataset ? f.dataset.draw || null : null,
      row: f && f.closest ? f.closest('.row')?.dataset.key || null : null,
      value: f ? f.value : null,
      caret: f && typeof f.selectionStart === 'number' ? f.selectionStart : null,
      saved: window.saved,
      blurs: window.blurs,
    };
  });

// Each kind of typed field: what is typed at the end of the second row's value, the keys pressed
// after (the caret moved back for the fields that have one), the commit key, and what is stored.
const CASES = [
  {
    kind: 'text',
    store: { a: 'alpha', b: 'beta' },
    typed: 'XY',
    back: 1,
    more: 'Z',
    commit: 'Enter',
    whole: 'betaXZY',
  },
  {
    kind: 'search',
    store: { a: 'un', b: 'deux' },
    typed: ' trois',
    back: 0,
    more: '!',
    commit: 'Tab',
    whole: 'deux trois!',
  },
  { kind: 'number', store: { a: '12', b: '3' }, typed: '4', back: 0, more: '5', commit: 'Tab', whole: '345' },
  { kind: 'number', store: { a: '12', b: '' }, typed: '1', back: 0, more: '5', commit: 'Enter', whole: '15' },
  {
    kind: 'textarea',
    store: { a: 'x', b: 'ligne' },
    typed: ' une',
    back: 2,
    more: '-',
    commit: 'Tab',
    whole: 'ligne u-ne',
  },
];

test('a row drawn again while its field is typed in: the new field has the focus, text and caret; Enter or Tab stores it whole', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    for (const c of CASES) {
      const what = `${c.kind} ${JSON.stringify(c.store)}`;
      await page.evaluate(mountRows, [c.kind, c.store]);
      await page.click(field('b'));
      await page.press(field('b'), 'End');
      await page.keyboard.type(c.typed);
      for (let i = 0; i < c.back; i++) await page.keyboard.press('ArrowLeft');
      // Another row's value changes (as an answer or a pushed change brings it), and the whole part
      // is drawn again.
      await page.evaluate(() => {
        window.store = { ...window.store, a: `${window.store.a}9` };
        window.draw();
      });
      const typed = c.store.b + c.typed;
      const after = await seen(page);
      assert.equal(after.draw, '2', `${what}: the field drawn anew has the focus`);
      assert.equal(after.row, 'b', what);
      assert.equal(after.value, typed, `${what}: with the text typed`);
      if (c.kind !== 'number') assert.equal(after.caret, typed.length - c.back, `${what}: and the caret`);
      assert.deepEqual(after.saved, [], `${what}: nothing half-typed is saved`);
      assert.deepEqual(after.blurs, [], `${what}: the old field is not told it was left`);
      assert.equal(await page.inputValue(field('a')), `${c.store.a}9`, `${what}: the other row shows the new value`);

      await page.keyboard.type(c.more);
      await page.keyboard.press(c.commit);
      await until(page, () => window.saved.length > 0);
      assert.deepEqual(await page.evaluate(() => window.saved), [['b', c.whole]], `${what}: ${c.commit} stores it`);
    }
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('a field only focused takes the stored value drawn anew; a field that goes saves nothing', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    await page.evaluate(mountRows, ['text', { a: 'alpha', b: 'beta' }]);
    await page.click(field('b'));
    await page.evaluate(() => {
      window.store = { a: 'alpha', b: 'bêta' };
      window.draw();
    });
    let after = await seen(page);
    assert.deepEqual([after.draw, after.row, after.value], ['2', 'b', 'bêta']);
    await page.keyboard.press('Tab');
    assert.deepEqual((await seen(page)).saved, [], 'leaving it unchanged stores nothing');

    // The row of the field being typed in is gone from the store.
    await page.click(field('b'));
    await page.keyboard.type('!');
    await page.evaluate(() => {
      window.blurs = [];
      window.store = { a: 'alpha' };
      window.draw();
    });
    after = await seen(page);
    assert.deepEqual([after.saved, after.blurs], [[], []]);
    assert.equal(await page.evaluate(() => document.activeElement === document.body), true);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('parts kept across a draw stay in the page, the focused one never moved; a field in a closed group is opened', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    await page.evaluate(() => {
      const { el } = window.kit.dom;
      const { redraw } = window.kit.redraw;
      const main = document.getElementById('main');
      window.blurs = [];
      window.saved = [];
      window.parts = ['a', 'b', 'c'].map((key) => {
        const input = el('input', { type: 'text', 'aria-label': key });
        input.addEventListener('blur', () => window.blurs.push(key));
        input.addEventListener('change', () => window.saved.push([key, input.value]));
        return el('div', { class: 'part', 'data-part': key }, input);
      });
      window.order = (keys, ...extra) =>
        redraw(main, ...keys.map((k) => window.parts.find((p) => p.dataset.part === k)), ...extra);
      window.order(['a', 'b', 'c']);
    });
    await page.click('[aria-label="b"]');
    await page.keyboard.type('bé');
    await page.evaluate(() => window.order(['c', 'b', 'a'], 'fin'));
    await page.evaluate(() => window.order(['b', 'c']));
    const state = await page.evaluate(() => ({
      order: [...document.getElementById('main').childNodes].map((n) => n.dataset?.part || n.textContent),
      focused: document.activeElement.getAttribute('aria-label'),
      value: document.activeElement.value,
      blurs: window.blurs,
      saved: window.saved,
    }));
    assert.deepEqual(state, { order: ['b', 'c'], focused: 'b', value: 'bé', blurs: [], saved: [] });

    // Two fields of one name in a part drawn anew, told apart by their keys: the second stays the
    // second, and the group it is drawn in stays open.
    await page.evaluate(() => {
      const { el } = window.kit.dom;
      const { redraw } = window.kit.redraw;
      window.group = (open) => {
        const details = el(
          'details',
          null,
          el('summary', null, 'Réglages'),
          [1, 2].map((n) => el('input', { name: 'x', 'data-key': `x${n}`, 'data-n': n })),
        );
        details.open = open;
        return redraw(document.getElementById('main'), details);
      };
      window.group(true);
    });
    await page.click('input[data-n="2"]');
    await page.keyboard.type('2');
    await page.evaluate(() => window.group(false));
    assert.deepEqual(
      await page.evaluate(() => [
        document.activeElement.dataset.n,
        document.activeElement.value,
        document.querySelector('details').open,
      ]),
      ['2', '2', true],
    );

    // A box known by its label's text alone.
    await page.evaluate(() => {
      const { el } = window.kit.dom;
      window.boxes = () =>
        window.kit.redraw.redraw(
          document.getElementById('main'),
          ['Chat', 'Avatars'].map((text) => el('label', null, el('input', { type: 'checkbox' }), ` ${text}`)),
        );
      window.boxes();
    });
    await page.focus('label:nth-child(2) input');
    await page.evaluate(() => (document.activeElement.dataset.old = '1') && window.boxes());
    assert.deepEqual(
      await page.evaluate(() => [document.activeElement.parentNode.textContent, !!document.activeElement.dataset.old]),
      [' Avatars', false],
    );
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('a kept field shows the stored value unless it is being typed in', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    await page.evaluate(() => {
      const { el } = window.kit.dom;
      window.kept = el('input', { type: 'number', 'aria-label': 'Lignes' });
      window.kept.value = '10';
      window.shown = [];
      window.show = (v) => window.shown.push(window.kit.redraw.showValue(window.kept, v));
      document.getElementById('main').append(window.kept, el('input', { 'aria-label': 'Après' }));
    });
    await page.click('[aria-label="Lignes"]');
    await page.evaluate(() => window.show(20));
    assert.equal(await page.inputValue('[aria-label="Lignes"]'), '20', 'focused, nothing typed: shown');
    await page.keyboard.press('Control+A');
    await page.keyboard.type('1');
    await page.evaluate(() => window.show(30));
    assert.equal(await page.inputValue('[aria-label="Lignes"]'), '1', 'typed in: kept');
    await page.keyboard.type('5');
    await page.keyboard.press('Enter');
    await page.evaluate(() => window.show(50));
    assert.equal(await page.inputValue('[aria-label="Lignes"]'), '50', 'once changed: the stored value is shown');
    await page.keyboard.press('Tab');
    await page.evaluate(() => window.show(60));
    assert.equal(await page.inputValue('[aria-label="Lignes"]'), '60');
    assert.deepEqual(await page.evaluate(() => window.shown), [true, false, true, true]);

    // Reached by Tab (its text selected), a stored value that comes replaces it selected: the next
    // digits replace it, never go after it; a text selected whole stays selected whole.
    await page.keyboard.press('Shift+Tab');
    await page.evaluate(() => window.show(5));
    await page.keyboard.type('78');
    assert.equal(await page.inputValue('[aria-label="Lignes"]'), '78');
    await page.evaluate(() => (document.querySelector('[aria-label="Après"]').value = 'xyz'));
    await page.keyboard.press('Tab');
    await page.keyboard.press('Control+A');
    await page.evaluate(() => window.kit.redraw.showValue(document.querySelector('[aria-label="Après"]'), 'alpha'));
    await page.keyboard.type('b');
    assert.equal(await page.inputValue('[aria-label="Après"]'), 'b');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// The rows of a store, each with the fields a page has, drawn again whole from each draw's store
// (as a page does on an answer or a pushed change); every listener saves what its row and draw
// were, so that a save shows which draw's listener ran.
function mountForm(store) {
  const { el } = window.kit.dom;
  const { redraw } = window.kit.redraw;
  const main = document.getElementById('main');
  document.activeElement.blur();
  main.replaceChildren();
  window.store = store;
  window.saved = [];
  window.blurs = [];
  window.draws = 0;
  window.draw = () => {
    window.draws += 1;
    const draw = window.draws;
    const rows = Object.entries(window.store).map(([key, row]) => {
      const make = (tag, attrs, name) => {
        const f = el(tag, { ...attrs, 'aria-label': name });
        if (tag === 'select') for (const v of ['un', 'deux', 'trois']) f.append(el('option', { value: v }, v));
        f.value = row[name];
        f.addEventListener('change', () => window.saved.push([key, name, f.value, draw]));
        f.addEventListener('blur', () => window.blurs.push([key, name]));
        return f;
      };
      return el(
        'div',
        { class: 'row', 'data-key': key },
        make('input', { type: 'text' }, 'Nom'),
        make('input', { type: 'number', min: 0 }, 'Pièces'),
        make('input', { type: 'date' }, 'Jour'),
        make('select', null, 'Choix'),
        make('textarea', { rows: 2 }, 'Note'),
        el('button', { type: 'button', onclick: () => window.saved.push([key, 'clic', draw]) }, 'Supprimer'),
      );
    });
    redraw(main, ...rows);
  };
  window.draw();
}

const formField = (key, name) => `#main .row[data-key="${key}"] [aria-label="${name}"]`;
const ROWS = () => ({
  a: { Nom: 'alpha', Pièces: '12', Jour: '2027-01-01', Choix: 'un', Note: 'a' },
  b: { Nom: 'beta', Pièces: '100', Jour: '2027-05-01', Choix: 'un', Note: 'ligne' },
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
const EVENTS = ['another row saved', 'its own row pushed', 'rows reordered'];
function change(event) {
  const s = window.store;
  if (event === 'another row saved') window.store = { ...s, a: { ...s.a, Nom: `${s.a.Nom}9` } };
  if (event === 'its own row pushed') window.store = { ...s, b: { ...s.b, Jour: '2027-06-01', Choix: 'trois' } };
  if (event === 'rows reordered') window.store = { b: s.b, a: s.a };
  window.draw();
}

test('the field being used is never replaced: caret, selection and typing go on in the same element, whose listeners are the latest draw’s', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    for (const use of USES) {
      for (const event of EVENTS) {
        const what = `${use.name} (${use.how}), ${event}`;
        await page.evaluate(mountForm, ROWS());
        const target = formField('b', use.name);
        if (use.dblclick) await page.dblclick(target);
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
          [['b', use.name, use.whole, 2]],
          `${what}: stored whole by the latest listener`,
        );
      }
    }
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('a row deleted elsewhere takes its field with it, saving nothing; unkeyed rows never hand a field to another row', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    // Keyed rows: the row in use is deleted, then the key that would have committed it is pressed.
    for (const commit of ['Enter', 'Tab', 'click']) {
      await page.evaluate(mountForm, ROWS());
      await page.click(formField('b', 'Nom'));
      await page.keyboard.type('XY');
      await page.evaluate(() => {
        window.store = { a: window.store.a };
        window.draw();
      });
      if (commit === 'click') await page.click(formField('a', 'Note'));
      else await page.keyboard.press(commit);
      assert.deepEqual(
        await page.evaluate(() => [window.saved, window.blurs, document.querySelectorAll('#main .row').length]),
        [[], [], 1],
        `deleted, then ${commit}: nothing saved`,
      );
    }
    // Rows without keys, alike: the first is deleted while typed in; its text goes nowhere.
    await page.evaluate(() => {
      const { el } = window.kit.dom;
      const main = document.getElementById('main');
      main.replaceChildren();
      window.saved = [];
      window.list = ['un', 'deux'];
      window.draw = () =>
        window.kit.redraw.redraw(
          main,
          window.list.map((v) => {
            const f = el('input', { 'aria-label': 'Commande' });
            f.value = v;
            f.addEventListener('change', () => window.saved.push([v, f.value]));
            return el('div', { class: 'plain' }, f);
          }),
        );
      window.draw();
    });
    await page.click('#main .plain:first-child input');
    await page.keyboard.type('!');
    await page.evaluate(() => {
      window.list = ['deux'];
      window.draw();
    });
    await page.keyboard.press('Enter');
    assert.deepEqual(
      await page.evaluate(() => [
        window.saved,
        document.activeElement === document.body,
        document.querySelector('#main input').value,
      ]),
      [[], true, 'deux'],
    );
    const problems = await o.check();
    assert.ok(
      problems.length > 0 && problems.every((p) => /rows without data-key/.test(p)),
      'unkeyed rows are reported',
    );
  } finally {
    await o.close();
  }
});

test('a control pressed while its part is drawn again is the one released: the click runs the latest listener', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    await page.evaluate(mountForm, ROWS());
    const box = await page
      .locator(formField('b', 'Supprimer').replace('[aria-label="Supprimer"]', 'button'))
      .boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.evaluate(() => {
      document.querySelector('#main .row[data-key="b"] button').__mark = 'kept';
      window.draw();
      window.draw();
    });
    await page.mouse.up();
    assert.deepEqual(
      await page.evaluate(() => [window.saved, document.querySelector('#main .row[data-key="b"] button').__mark]),
      [[['b', 'clic', 3]], 'kept'],
    );
    assert.deepEqual(await o.check(), []);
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
      const { showValue, settle, typing } = window.kit.redraw;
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
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('keyed rows are built again only when what they show changed', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    const result = await page.evaluate(() => {
      const { el } = window.kit.dom;
      const { redraw, keyedRows } = window.kit.redraw;
      const main = document.getElementById('main');
      main.replaceChildren();
      let built = 0;
      const draw = (items, extra) =>
        redraw(
          main,
          ...keyedRows(main, items, {
            key: (i) => i.id,
            deps: (i) => [i, extra],
            build: (i) => {
              built += 1;
              return el('div', { class: 'r' }, el('input', { 'aria-label': 'Nom', value: i.name }));
            },
          }),
        );
      const items = Array.from({ length: 200 }, (_, n) => ({ id: `m${n}`, name: `média ${n}` }));
      draw(items, 1);
      const first = [...main.children];
      built = 0;
      draw(
        items.map((i) => (i.id === 'm7' ? { ...i, name: 'renommé' } : i)),
        1,
      );
      const oneChanged = built;
      const same = [...main.children].filter((n, i) => n === first[i]).length;
      built = 0;
      draw(items, 2);
      return { oneChanged, same, allAgain: built, keys: main.children[7].dataset.key };
    });
    assert.deepEqual(result, { oneChanged: 1, same: 199, allAgain: 200, keys: 'm7' });
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('a focused select kept across a draw takes the options of the one drawn for it, in their groups', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    const result = await page.evaluate(() => {
      const { el } = window.kit.dom;
      const { redraw } = window.kit.redraw;
      const main = document.getElementById('main');
      const build = (names) => {
        const select = el('select', { 'aria-label': 'Cible' });
        if (!names.length) select.append(el('option', { value: 'w1' }, 'Supprimé'));
        const group = el(
          'optgroup',
          { label: 'Overlays' },
          names.map(([v, t]) => el('option', { value: v }, t)),
        );
        select.append(group);
        select.value = 'w1';
        return el('div', { 'data-key': 'r' }, select);
      };
      redraw(main, build([]));
      const kept = main.querySelector('select');
      kept.focus();
      redraw(
        main,
        build([
          ['w1', 'Roue'],
          ['w2', 'Jauge'],
        ]),
      );
      const now = main.querySelector('select');
      return {
        same: now === kept && document.activeElement === kept,
        options: [...now.querySelectorAll('optgroup > option')].map((x) => [x.value, x.textContent]),
        value: now.value,
      };
    });
    assert.deepEqual(result, {
      same: true,
      options: [
        ['w1', 'Roue'],
        ['w2', 'Jauge'],
      ],
      value: 'w1',
    });
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('a focused select kept across a draw keeps its choice while its plain options are drawn anew', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    const result = await page.evaluate(() => {
      const { el } = window.kit.dom;
      const { redraw } = window.kit.redraw;
      const main = document.getElementById('main');
      const build = (value) => {
        const select = el(
          'select',
          { 'aria-label': 'Effet' },
          ['fondu', 'pop', 'glissement', 'aucun'].map((v) => el('option', { value: v }, v)),
        );
        select.value = value;
        return el('div', { 'data-key': 'r' }, select);
      };
      redraw(main, build('fondu'));
      const kept = main.querySelector('select');
      kept.focus();
      kept.value = 'pop';
      kept.dispatchEvent(new Event('change', { bubbles: true }));
      redraw(main, build('pop'));
      const afterAnswer = [main.querySelector('select') === kept, kept.value];
      redraw(main, build('glissement'));
      return { afterAnswer, afterPush: [main.querySelector('select') === kept, kept.value] };
    });
    assert.deepEqual(result, { afterAnswer: [true, 'pop'], afterPush: [true, 'glissement'] });
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('showValue and typing on a field left out of a draw answer for the field kept in its place', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    await page.evaluate(() => {
      const { el } = window.kit.dom;
      const { redraw } = window.kit.redraw;
      const main = document.getElementById('main');
      window.build = () => {
        window.latest = el('input', { type: 'text', 'aria-label': 'Couleur', value: '#ffffff' });
        return el('div', { 'data-key': 'r' }, window.latest);
      };
      redraw(main, window.build());
    });
    await page.click('#main input');
    await page.keyboard.press('Control+A');
    await page.keyboard.type('#ab');
    const seen = await page.evaluate(() => {
      const { redraw, showValue, typing } = window.kit.redraw;
      const main = document.getElementById('main');
      const kept = main.querySelector('input');
      redraw(main, window.build());
      // The page's own code still holds the field it built last, left out for the kept one.
      const shownNow = showValue(window.latest, '#ffffff');
      return {
        same: main.querySelector('input') === kept && document.activeElement === kept,
        typing: typing(window.latest),
        shownNow,
        value: kept.value,
      };
    });
    assert.deepEqual(seen, { same: true, typing: true, shownNow: false, value: '#ab' });
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.querySelector('#main input').value), '#ab');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('a keyed row whose field is used is built again from each answer, so a value stored otherwise shows, and not while typed in', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    await page.evaluate(() => {
      const { el } = window.kit.dom;
      const { redraw, keyedRows } = window.kit.redraw;
      const main = document.getElementById('main');
      main.replaceChildren();
      window.draw = (items) =>
        redraw(
          main,
          ...keyedRows(main, items, {
            key: (i) => i.id,
            deps: (i) => [i],
            build: (i) => {
              window.built = (window.built || 0) + 1;
              const input = el('input', { type: 'number', 'aria-label': 'X %', min: 0, max: 100 });
              input.value = String(i.x);
              return el('div', null, input);
            },
          }),
        );
      window.draw([
        { id: 'a', x: 100 },
        { id: 'b', x: 5 },
      ]);
    });
    await page.click('[data-key="a"] input');
    await page.evaluate(() => (document.activeElement.__used = true));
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
      return [document.activeElement === n, n.__used === true, n.value];
    });
    assert.deepEqual(seen, [true, true, '100']);
    // Typed in again: a draw with the same items leaves the row as it is.
    await page.keyboard.press('End');
    await page.keyboard.type('7');
    const typed = await page.evaluate(() => {
      window.built = 0;
      window.draw([
        { id: 'a', x: 100 },
        { id: 'b', x: 5 },
      ]);
      return [window.built, document.activeElement.__used === true, document.activeElement.value];
    });
    assert.deepEqual(typed, [0, true, '1007']);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('an element kept in the page takes the menu of the element drawn in its place', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    await page.evaluate(mountForm, ROWS());
    await page.evaluate(() => {
      window.kit.installContextMenus();
      const draw = window.draw;
      // Each draw gives the rows' buttons a menu that names the draw.
      window.draw = () => {
        draw();
        for (const b of document.querySelectorAll('#main .row button')) {
          const row = b.closest('.row').dataset.key;
          const at = window.draws;
          window.kit.registerMenuProvider(b, () => [
            { id: 'nommer', label: 'Nommer', onSelect: () => window.saved.push([row, 'menu', at]) },
          ]);
        }
      };
      window.draw();
    });
    await page.click(formField('b', 'Nom'));
    await page.focus('#main .row[data-key="b"] button');
    await page.evaluate(() => window.draw());
    await menuChoose(page, '#main .row[data-key="b"] button', 'Nommer');
    await until(page, () => window.saved.length > 0);
    assert.deepEqual(await page.evaluate(() => window.saved), [['b', 'menu', 3]]);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('a part that draws into a container left out of an earlier draw draws into the one kept in the page', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    await page.evaluate(() => {
      const { el } = window.kit.dom;
      const { redraw } = window.kit.redraw;
      const main = document.getElementById('main');
      main.replaceChildren();
      // A card holding a part made by a control of its own, each card built anew from the store.
      window.card = () => {
        const part = el('div', { class: 'part' });
        const draw = (v) => {
          const f = el('input', { 'aria-label': 'Début' });
          f.value = v;
          redraw(part, el('label', null, f));
        };
        draw('0:00');
        window.drawPart = draw;
        return el('div', { class: 'card', 'data-key': 'r1' }, part);
      };
      redraw(main, window.card());
    });
    await page.click('[aria-label="Début"]');
    await page.keyboard.press('Control+A');
    await page.keyboard.type('0:01');
    await page.evaluate(() => (document.activeElement.__mark = 'kept'));
    // The card built again: its new part is left out, the one in the page kept; then the new
    // part's control draws again (its list of sounds came).
    await page.evaluate(() => window.kit.redraw.redraw(document.getElementById('main'), window.card()));
    await page.evaluate(() => window.drawPart('0:00'));
    assert.deepEqual(await page.evaluate(() => [document.activeElement.__mark, document.activeElement.value]), [
      'kept',
      '0:01',
    ]);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});
