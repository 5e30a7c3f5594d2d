// The overlay settings forms' controls in headless Chromium, under the production policy, fed by
// the mock shell: the integer check and quiet reads, code-point lengths, the linked-rule picker
// (its list and keys, a game action reached through one linked action rule, a deleted rule) and
// the links dialog.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withHarness, until, textIs, toastSeen } from './kit-page.mjs';
import { SPOTS, countClicks, pressAcross } from './overlay-cards.mjs';

let h;
withHarness((started) => (h = started));

const CATALOGS = [
  {
    game: 'mc',
    label: 'Minecraft',
    actions: [
      { id: 'tnt', label: 'TNT', params: [{ name: 'n', default: 3 }] },
      { id: 'jump', label: 'Saut' },
      { id: 'old', label: 'Vieux', hidden: true },
    ],
  },
];
const GIFTS = [{ id: 5655, name: 'Rose', diamonds: 1 }];
const rule = (id, name, trigger, actions = []) => ({ id, name, enabled: true, trigger, actions, options: {} });
const SCENES = {
  version: 1,
  active: 's1',
  presets: [
    {
      id: 's1',
      name: 'Boss',
      game: 'mc',
      rules: [
        rule('r1', 'Boum', { kind: 'gift_exact', gift_id: 5655 }, [{ game: 'mc', action_id: 'tnt', params: {} }]),
        rule('r2', '', { kind: 'follow' }),
      ],
    },
    { id: 's2', name: 'Vide', game: 'mc', rules: [] },
  ],
};

async function openKit(answers = {}) {
  const o = await h.open('/kit/kit.html', {
    answers: { get_catalogs: CATALOGS, get_gifts: GIFTS, get_presets: SCENES, ...answers },
  });
  await until(o.page, () => window.kitReady === true);
  return o;
}

test('the integer check marks and focuses its field, except in a quiet read; texts keep whole emoji', async () => {
  const o = await openKit();
  const { page } = o;
  try {
    const result = await page.evaluate(() => {
      const { controls } = window.kit.overlayForm;
      const field = controls.numberField(5, 30, 1800);
      const name = controls.textField('', 3);
      document.getElementById('main').append(field, name, document.createElement('button'));
      field.value = '12.5';
      const quiet = controls.quietRead(() => controls.integerCheck(field, 30, 1800, 'La durée', 'secondes'));
      const quietMarked = field.getAttribute('aria-invalid');
      const loud = controls.integerCheck(field, 30, 1800, 'La durée', 'secondes');
      field.value = '-0';
      const zero = controls.integerCheck(field, 0, 10, 'X');
      const optional = controls.optionalIntegerCheck(false, field, 5, 10, 'X', null, 7);
      window.__name = name;
      return {
        quiet,
        quietMarked,
        loud,
        marked: field.getAttribute('aria-invalid'),
        focused: document.activeElement === field,
        zero,
        optional,
      };
    });
    assert.deepEqual(result.quiet, {
      ok: false,
      error: 'La durée doit être un nombre entier entre 30 et 1 800 secondes.',
    });
    assert.equal(result.quietMarked, null);
    assert.deepEqual(result.loud, result.quiet);
    assert.equal(result.marked, 'true');
    assert.equal(result.focused, true);
    assert.deepEqual(result.zero, { ok: true, value: 0 });
    assert.deepEqual(result.optional, { ok: true, value: 7 });
    // Typing a fourth emoji into a field of three code points keeps the three whole.
    await page.evaluate(() => window.__name.focus());
    await page.keyboard.type('😀😀😀😀');
    assert.equal(await page.evaluate(() => window.__name.value), '😀😀😀');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// Mounts a linked-rule field inside a dialog (as the instance editor holds it).
async function mountPicker(page, link) {
  await page.evaluate((link) => {
    const { rules } = window.kit.overlayForm;
    const field = rules.linkedRuleField('Règle liée « gagnant »', link, 'Gagnant');
    window.__picker = field.picker;
    window.__changes = 0;
    field.el.addEventListener('change', () => window.__changes++);
    window.kit.modal({ title: 'Réglages', body: field.el, buttons: [{ label: 'Fermer', value: 'x' }] });
  }, link);
  await until(page, () => document.querySelectorAll('.ovf-link-scene option').length >= 3);
}

const listTexts = (page) => page.$$eval('.ovf-link-list > *', (n) => n.map((x) => x.textContent));
const state = (page) =>
  page.evaluate(() => ({
    link: window.__picker.get(),
    problem: window.__picker.problem(),
    shown: document.querySelector('.ovf-link-rule').textContent,
    warning: document.querySelector('.ovf-warning').hidden
      ? ''
      : document.querySelector('.ovf-warning').textContent.trim(),
  }));

test('the picker lists the scene’s rules and game actions; keys move, pick and close without closing the dialog', async () => {
  const o = await openKit();
  const { page } = o;
  try {
    await mountPicker(page, null);
    assert.deepEqual(await page.$$eval('.ovf-link-scene option', (n) => n.map((x) => x.textContent)), [
      '— Aucune —',
      'Boss',
      'Vide',
    ]);
    assert.equal(await page.$eval('.ovf-link-rule', (b) => b.disabled), true);
    await page.selectOption('.ovf-link-scene', 's1');
    assert.deepEqual(await state(page), {
      link: null,
      problem: 'Choisissez la règle.',
      shown: '— Choisir une règle ou une action —',
      warning: '',
    });
    await page.click('.ovf-link-rule');
    assert.deepEqual(await listTexts(page), [
      '— Choisir une règle ou une action —',
      '#1 Rose « Boum » → TNT',
      '#2 ',
      'Toutes les actions du jeu',
      ' TNT',
      ' Saut',
    ]);
    // The follow trigger shows its picture, the gift rule its name (the gift has no picture).
    assert.equal(
      await page.$eval('.ovf-link-item:nth-child(3) img', (i) => i.getAttribute('src')),
      '/img/triggers/follow.webp',
    );
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('End');
    assert.equal(await page.$eval('.ovf-link-item.active', (n) => n.textContent), ' Saut');
    await page.keyboard.press('Home');
    await page.keyboard.type('f');
    assert.equal(await page.$eval('.ovf-link-item.active', (n) => n.textContent), '#2 ');
    // Escape closes the list only: the dialog around it stays.
    await page.keyboard.press('Escape');
    assert.equal(await page.$('.ovf-link-list'), null);
    assert.equal(await page.$$eval('.modal', (n) => n.length), 1);
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('ovf-link-rule')), true);
    await page.keyboard.press('ArrowDown');
    await page.waitForSelector('.ovf-link-list');
    // From nothing, Down goes to the first entry, then to the first rule.
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    const changes = await page.evaluate(() => window.__changes);
    await page.keyboard.press('Enter');
    assert.deepEqual((await state(page)).link, { scene_id: 's1', rule_id: 'r1' });
    assert.equal((await state(page)).problem, null);
    assert.equal(await page.evaluate(() => window.__changes), changes + 1);
    // A scene without rules says so.
    await page.selectOption('.ovf-link-scene', 's2');
    assert.equal(
      (await state(page)).problem,
      "Cette scène n'a aucune règle : choisissez-en une autre (ou « Aucune »).",
    );
    // (The list takes the keyboard as it is used: the button turned off without a scene has it
    // no longer.)
    await page.focus('.ovf-link-scene');
    await page.selectOption('.ovf-link-scene', '');
    assert.deepEqual(await state(page), { link: null, problem: null, shown: '—', warning: '' });
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// The scenes changed in the scenes page while the picker's button or one of its list's rules is
// pressed: the release clicks once, on the same entry as it is now (a rule added before it moves
// it down the list), and what it shows is the latest scenes'.
test('the linked rule’s button and its list’s rules click once when released across a push of the scenes', async () => {
  const o = await openKit();
  const { page } = o;
  const BUTTON = '.ovf-link-rule';
  const RULE2 = '.ovf-link-item:nth-child(3)';
  // The same scenes with both rules renamed.
  const pushed = structuredClone(SCENES);
  pushed.presets[0].rules[0].name = 'Bim';
  pushed.presets[0].rules[1].name = 'Merci';
  const push = (file) => page.evaluate((f) => window.__mock.emitByTheStreamer('presets_changed', f), file);
  try {
    await mountPicker(page, { scene_id: 's1', rule_id: 'r1' });
    await textIs(page, BUTTON, '#1 Rose « Boum » → TNT');
    await countClicks(page, [BUTTON, '.ovf-link-item']);
    const CASES = [
      {
        button: BUTTON,
        spots: SPOTS,
        between: async () => {
          await push(pushed);
          await textIs(page, BUTTON, '#1 Rose « Bim » → TNT');
        },
        // The list opens on the scenes as they are now; Escape closes it.
        check: async () => {
          await page.waitForSelector('.ovf-link-list');
          const texts = await listTexts(page);
          await page.keyboard.press('Escape');
          await until(page, () => !document.querySelector('.ovf-link-list'));
          return texts[1];
        },
        want: (p) => (p ? '#1 Rose « Bim » → TNT' : '#1 Rose « Boum » → TNT'),
        shown: '#1 Rose « Boum » → TNT',
      },
      {
        button: RULE2,
        spots: ['text', 'padding'],
        open: async () => {
          await page.click(BUTTON);
          await page.waitForSelector(RULE2);
        },
        between: async () => {
          await push(pushed);
          await until(page, (s) => document.querySelector(s).textContent.includes('Merci'), RULE2);
        },
        check: async () => {
          await until(page, () => !document.querySelector('.ovf-link-list'));
          return [await page.evaluate(() => window.__picker.get()), (await state(page)).shown];
        },
        want: (p) => [{ scene_id: 's1', rule_id: 'r2' }, p ? '#2  « Merci »' : '#2 '],
        shown: '#2 ',
      },
    ];
    for (const c of CASES) {
      for (const where of c.spots) {
        for (const pushing of [false, true]) {
          const what = `${c.button} pressed on its ${where}, ${pushing ? 'the scenes pushed' : 'nothing'} before the release`;
          if (c.open) await c.open();
          await pressAcross(page, c.button, where, pushing && c.between);
          assert.deepEqual(await c.check(), c.want(pushing), what);
          assert.equal(
            await page.evaluate((s) => window.__clicks[s], c.button === BUTTON ? BUTTON : '.ovf-link-item'),
            1,
            `${what}: one click`,
          );
          await push(SCENES);
          await textIs(page, BUTTON, c.shown);
        }
      }
    }
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('a game action is reached through one linked action rule, made once and then reused', async () => {
  const withLinked = structuredClone(SCENES);
  withLinked.presets[0].rules.push({
    id: 'r9',
    name: 'Liée · TNT',
    enabled: false,
    trigger: { kind: 'follow' },
    actions: [{ game: 'mc', action_id: 'tnt', params: { n: 3 } }],
    options: {},
  });
  const o = await openKit();
  const { page } = o;
  try {
    await mountPicker(page, null);
    await page.selectOption('.ovf-link-scene', 's1');
    // The back end answers the new scene once the rules are saved.
    await page.evaluate((file) => window.__mock.answer('get_presets', file), withLinked);
    await page.click('.ovf-link-rule');
    await page.click('.ovf-link-item:nth-last-child(2)');
    await until(page, () => window.__picker.get() !== null);
    const saves = await page.evaluate(() =>
      window.__mock.calls.filter((c) => c.name === 'save_preset_rules').map((c) => c.args),
    );
    assert.equal(saves.length, 1);
    assert.equal(saves[0].id, 's1');
    assert.deepEqual(saves[0].rules.at(-1), {
      id: '',
      name: 'Liée · TNT',
      enabled: false,
      trigger: { kind: 'follow' },
      actions: [{ game: 'mc', action_id: 'tnt', params: { n: 3 } }],
      options: { cooldown_ms: 0, per_user_cooldown_ms: 0, count_mode: 'repeat' },
    });
    assert.deepEqual(await page.evaluate(() => window.__picker.get()), { scene_id: 's1', rule_id: 'r9' });
    assert.equal((await state(page)).shown, '#3 → TNT');
    // The same action again: the rule made before, no second save.
    await page.focus('.ovf-link-scene');
    await page.selectOption('.ovf-link-scene', '');
    await page.selectOption('.ovf-link-scene', 's1');
    await page.click('.ovf-link-rule');
    await page.click('.ovf-link-item:nth-last-child(2)');
    await until(page, () => window.__picker.get() !== null);
    assert.deepEqual(await page.evaluate(() => window.__picker.get()), { scene_id: 's1', rule_id: 'r9' });
    assert.equal(
      await page.evaluate(() => window.__mock.calls.filter((c) => c.name === 'save_preset_rules').length),
      1,
    );
    // A failing save shows its error and leaves no rule chosen.
    await page.evaluate(() =>
      window.__mock.answer('save_preset_rules', { error: "Impossible d'enregistrer les scènes : disque plein" }),
    );
    await page.click('.ovf-link-rule');
    await page.click('.ovf-link-item:last-child');
    await toastSeen(page, 'error', "Impossible d'enregistrer les scènes : disque plein");
    assert.equal(await page.evaluate(() => window.__picker.get()), null);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('a link to a deleted rule or scene says so and has a problem until another is chosen', async () => {
  const o = await openKit();
  const { page } = o;
  try {
    await mountPicker(page, { scene_id: 's1', rule_id: 'gone' });
    assert.deepEqual(await state(page), {
      link: { scene_id: 's1', rule_id: 'gone' },
      problem: 'Règle supprimée : choisissez-en une autre.',
      shown: 'Règle supprimée',
      warning: 'Règle supprimée : choisissez-en une autre.',
    });
    await page.click('.ovf-link-rule');
    assert.equal((await listTexts(page)).includes('Règle supprimée'), true);
    await page.click('.ovf-link-item:nth-child(3)');
    assert.deepEqual(await state(page), {
      link: { scene_id: 's1', rule_id: 'r2' },
      problem: null,
      shown: '#2 ',
      warning: '',
    });
    // The scene is deleted in the scenes page meanwhile.
    await page.evaluate(
      (file) => window.__mock.emitByTheStreamer('presets_changed', { ...file, presets: file.presets.slice(1) }),
      SCENES,
    );
    await until(page, () => !document.querySelector('.ovf-warning').hidden);
    assert.equal((await state(page)).problem, 'Scène supprimée : choisissez une autre règle.');
    assert.equal(await page.$eval('.ovf-link-scene', (s) => s.selectedOptions[0].textContent), 'Scène supprimée');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('the links dialog gives the two halves and the whole page', async () => {
  const o = await openKit();
  const { page } = o;
  try {
    await page.evaluate(() => {
      window.kit.overlayForm.links.linksDialog({
        name: 'Top',
        link: 'http://127.0.0.1:1/k/x/o/w/a',
        whole: '1000 × 1360',
        half: '1000 × 680',
        note: "Seule la moitié du haut joue le son de l'overlay.",
      });
    });
    await page.waitForSelector('.links-dialog');
    assert.equal(await page.textContent('.modal-header h3'), 'Liens de « Top »');
    assert.deepEqual(await page.$$eval('.links-row input', (n) => n.map((i) => i.value)), [
      'http://127.0.0.1:1/k/x/o/w/a?moitie=haut',
      'http://127.0.0.1:1/k/x/o/w/a?moitie=bas',
      'http://127.0.0.1:1/k/x/o/w/a',
    ]);
    assert.deepEqual(await page.$$eval('.links-label .hint', (n) => n.map((i) => i.textContent)), [
      'source 1000 × 680',
      'source 1000 × 680',
      'source 1000 × 1360',
    ]);
    assert.equal(
      await page.textContent('.links-dialog > p:last-child'),
      "Seule la moitié du haut joue le son de l'overlay.",
    );
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});
