// The Dock page in headless Chromium under the production policy, with a mock shell: typing that
// no drawing loses. The editor's sections are written again when the profiles file arrives and
// when a command ends, the preview's side when the overlay server's address is pushed, the
// floating tab when its file arrives: a field typed in meanwhile stays the same element with its
// focus, text and caret, and what it holds in the end is what the profile gets.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withHarness, until, toastSeen, answeredAll, layoutPlaces } from './kit-page.mjs';
import { pressAcross, pressSpot } from './press-spot.mjs';
import { designProfile } from '../../../overlay-pages/shared/dock-profile.js';

let h;
withHarness((started) => (h = started));

const ID = 'p-0000000a';
// The stored profile differs from the one the page edits before the file comes.
const STORED = designProfile('modern', { id: ID, name: 'Mon dock' });
STORED.gifts.bigAt = 2000;
STORED.fx.min = 50;
STORED.stats.earnRate = 0.01;
const FILE = { version: 1, rev: 1, obs: null, float: null, profiles: [STORED] };
const STATUS = {
  addr: '127.0.0.1:21201',
  port: 21201,
  base_url: `http://127.0.0.1:21201/k/${'a'.repeat(40)}`,
  link_base_url: '',
  link_blocked: false,
  link_repair: false,
  error: null,
};
const FLOAT = {
  open: false,
  locked: false,
  opacity: 100,
  zoom: 100,
  always_on_top: true,
  hide_from_capture: true,
  shortcut: 'Ctrl+Alt+K',
  default_shortcut: 'Ctrl+Shift+D',
  shortcut_active: false,
  shortcut_error: null,
  capture: 'closed',
  capture_error: null,
  dock_url: '',
  capture_supported: true,
};

const calls = (page, name) =>
  page.evaluate((n) => window.__mock.calls.filter((c) => c.name === n).map((c) => c.args), name);
const release = (page, name, value) => page.evaluate(([n, v]) => window.__mock.pending.get(n)(v), [name, value]);

async function openDock(part, answers = {}) {
  const o = await h.open('/index.html', {
    answers: {
      dock_profiles_get: { hold: true },
      get_overlay_status: STATUS,
      dock_float_status: FLOAT,
      ...answers,
    },
  });
  await o.page.evaluate((p) => localStorage.setItem('trovalen.dockPage.part', p), part);
  await o.page.click('.nav-item[data-page="dock"]');
  await until(o.page, () => window.__mock.pending.has('dock_profiles_get'));
  return o;
}

// Marks the field, which the drawing keeps; then reads the focused field: whether it is the field
// marked, its value and its caret.
const mark = (page, selector) => page.evaluate((s) => (document.querySelector(s).__kept = true), selector);
const focused = (page, selector) =>
  page.evaluate((s) => {
    const f = document.activeElement;
    return {
      kept: f === document.querySelector(s) && f.__kept === true,
      value: f.value,
      caret: f.type === 'number' ? null : f.selectionStart,
    };
  }, selector);

// The number fields of the editor: their section (and closed group), what they show before the
// file comes, what is typed before it, before the push and after, the key that ends the typing,
// and what the profile gets.
const NUMBERS = [
  {
    section: 'contenu',
    field: 'input[data-path="gifts.bigAt"]',
    shown: '1000',
    typed: ['5', '0', ''],
    commit: 'Enter',
    stored: (p) => p.gifts.bigAt,
    whole: 100050,
  },
  {
    section: 'contenu',
    group: 'Statistiques',
    field: 'input[data-path="stats.earnRate"]',
    shown: '0.005',
    typed: ['2', '', ''],
    commit: 'Tab',
    stored: (p) => p.stats.earnRate,
    whole: 0.0052,
  },
  {
    section: 'animations',
    field: 'input[data-path="fx.min"]',
    shown: '99',
    typed: ['9', '', '9'],
    commit: 'Enter',
    stored: (p) => p.fx.min,
    whole: 9999,
  },
];

// The profiles file read late changes the footer's words (a new profile, then the one stored):
// its buttons stay where they were drawn.
test('the profiles file read late moves none of the footer’s buttons', async () => {
  const o = await openDock('obs');
  const { page } = o;
  const where = () => layoutPlaces(page, '.dock-footer-buttons button');
  try {
    await until(page, () => document.querySelectorAll('.dock-footer-buttons button').length > 0);
    const before = await where();
    await release(page, 'dock_profiles_get', FILE);
    await until(page, () => document.querySelector('.dock-profile-name').textContent === 'Mon dock');
    assert.deepEqual(await where(), before);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('an editor field typed in while the profiles file comes and the address is pushed keeps what it holds', async () => {
  for (const f of NUMBERS) {
    const o = await openDock('obs', { dock_profile_save: { hold: true } });
    const { page } = o;
    try {
      await page.click(`.dock-sections [data-section="${f.section}"]`);
      if (f.group) await page.click(`.dock-group summary:text("${f.group}")`);
      assert.equal(await page.inputValue(f.field), f.shown, f.field);
      await page.click(f.field);
      await page.press(f.field, 'End');
      let text = f.shown + f.typed[0];
      await page.keyboard.type(f.typed[0]);
      await mark(page, f.field);
      await release(page, 'dock_profiles_get', FILE);
      await until(page, () => document.querySelector('.dock-profile-name').textContent === 'Mon dock');
      assert.deepEqual(await focused(page, f.field), { kept: true, value: text, caret: null }, f.field);

      text += f.typed[1];
      await page.keyboard.type(f.typed[1]);
      await page.evaluate((s) => window.__mock.emit('overlay_status', s), {
        ...STATUS,
        base_url: `http://127.0.0.1:21202/k/${'a'.repeat(40)}`,
      });
      await until(page, () =>
        document.querySelector('.dock-side input[aria-label="Lien du dock OBS"]').value.includes('21202'),
      );
      assert.deepEqual(
        await focused(page, f.field),
        { kept: true, value: text, caret: null },
        `${f.field} after the push`,
      );

      await page.keyboard.type(f.typed[2]);
      await page.keyboard.press(f.commit);
      await page.click('[data-action="save"]');
      await until(page, () => window.__mock.pending.has('dock_profile_save'));
      const [{ profile }] = await calls(page, 'dock_profile_save');
      assert.equal(f.stored(profile), f.whole, `${f.field}: ${f.commit} gives the profile the whole value`);
      assert.equal(profile.id, ID, 'the stored profile, opened meanwhile, gets it');
      assert.deepEqual(await o.check(), []);
    } finally {
      await o.close();
    }
  }
});

// The server stops serving: the link, its buttons and the preview go (the link code would reach
// another program on its port), the preview's place says why, and all come back once it serves.
// While another program holds the port the place said « serveur d'overlays arrêté »: it names the
// port held and that the preview comes back by itself; before the page knows the state (its first
// read unanswered) it says nothing of the server.
const HELD_REASON = "Port 21201 occupé — fermez l'autre application qui l'utilise.";
const NOT_SERVING = [
  // [what, the status pushed, the preview's words]
  [
    'port held',
    { ...STATUS, error: HELD_REASON, port_held: true },
    ` Aperçu indisponible : ${HELD_REASON} Il revient tout seul dès que le port se libère.`,
  ],
  [
    'stopped',
    { ...STATUS, error: 'Serveur arrêté', port_held: false },
    " Aperçu indisponible : serveur d'overlays arrêté.",
  ],
];
test('the link and the preview go while the overlay server does not serve, say why, and come back', async () => {
  const o = await openDock('obs', { get_overlay_status: { hold: true } });
  const { page } = o;
  const LINK = '.dock-side input[aria-label="Lien du dock OBS"]';
  const shows = () =>
    page.evaluate((l) => {
      const copy = document.querySelector('[data-action="copy-link"]');
      const offline = document.querySelector('.dock-preview-box .dock-offline');
      return {
        link: document.querySelector(l).value,
        copy: !copy.disabled,
        preview: !!document.querySelector('.dock-preview-box iframe'),
        offline: offline && !offline.hidden ? offline.textContent : null,
        // What comes below the preview stays where it is drawn, whatever the box shows.
        testAt: (() => {
          let y = 0;
          for (let n = document.querySelector('[data-action="test"]'); n; n = n.offsetParent) y += n.offsetTop;
          return y;
        })(),
      };
    }, LINK);
  const serving = {
    link: `http://127.0.0.1:21201/k/${'a'.repeat(40)}/o/dock`,
    copy: true,
    preview: true,
    offline: null,
  };
  try {
    await release(page, 'dock_profiles_get', FILE);
    await until(page, () => !!document.querySelector('.dock-profile-name'));
    const first = await shows();
    const testAt = first.testAt;
    serving.testAt = testAt;
    assert.deepEqual(first, { link: '', copy: false, preview: false, offline: null, testAt }, 'not known yet');
    await release(page, 'get_overlay_status', STATUS);
    await until(page, (l) => !!document.querySelector(l)?.value.includes('21201'), LINK);
    assert.deepEqual(await shows(), serving);
    for (const [what, status, words] of NOT_SERVING) {
      await page.evaluate((s) => window.__mock.emit('overlay_status', s), status);
      await until(page, (l) => document.querySelector(l)?.value === '', LINK);
      assert.deepEqual(await shows(), { link: '', copy: false, preview: false, offline: words, testAt }, what);
      await page.evaluate((s) => window.__mock.emit('overlay_status', s), STATUS);
      await until(page, (l) => !!document.querySelector(l)?.value.includes('21201'), LINK);
      assert.deepEqual(await shows(), serving, `${what}, then serving`);
    }
    // From one reason to the other, the link staying empty: the words follow.
    await page.evaluate((s) => window.__mock.emit('overlay_status', s), NOT_SERVING[0][1]);
    await until(
      page,
      (w) => document.querySelector('.dock-preview-box .dock-offline')?.textContent === w,
      NOT_SERVING[0][2],
    );
    await page.evaluate((s) => window.__mock.emit('overlay_status', s), NOT_SERVING[1][1]);
    await until(
      page,
      (w) => document.querySelector('.dock-preview-box .dock-offline')?.textContent === w,
      NOT_SERVING[1][2],
    );
    assert.equal((await shows()).testAt, testAt, 'from one reason to the other');
    // The line that says why starts where it did: a longer or shorter reason moves nothing.
    const lineAt = () =>
      page.evaluate(() => {
        const n = document.querySelector('.dock-preview-box .dock-offline');
        return [n.offsetLeft, n.offsetTop];
      });
    const secondAt = await lineAt();
    await page.evaluate((s) => window.__mock.emit('overlay_status', s), NOT_SERVING[0][1]);
    await until(
      page,
      (w) => document.querySelector('.dock-preview-box .dock-offline')?.textContent === w,
      NOT_SERVING[0][2],
    );
    assert.deepEqual(await lineAt(), secondAt, 'the line that says why');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('the old dock settings typed in while a command ends and draws the profiles section again', async () => {
  const o = await openDock('obs', {
    dock_profile_save: { hold: true },
    dock_profile_apply: { ...FILE, obs: ID },
  });
  const { page } = o;
  try {
    await release(page, 'dock_profiles_get', FILE);
    await until(page, () => document.querySelector('.dock-profile-name').textContent === 'Mon dock');
    await page.click('.dock-sections [data-section="profils"]');
    await page.click('.dock-group summary:text("Importer les réglages d\'un ancien dock")');
    await page.click('[data-action="apply"]');
    await until(page, () => window.__mock.pending.has('dock_profile_save'));
    const area = 'textarea.dock-old';
    await page.click(area);
    const first = '{"kind":"trovalen-dock-v1",';
    await page.keyboard.type(first);
    await page.keyboard.press('ArrowLeft');
    await mark(page, area);
    await release(page, 'dock_profile_save', [FILE, ID]);
    await toastSeen(page, 'success', '« Mon dock » est appliqué : tes docks OBS changent tout de suite.');
    assert.deepEqual(await focused(page, area), { kept: true, value: first, caret: first.length - 1 });
    await page.keyboard.press('End');
    await page.keyboard.type('"settings":{"bigAt":777}}');
    await page.click('[data-action="old-dock"]');
    await toastSeen(page, 'success', "Profil créé à partir de ton ancien dock : vérifie l'aperçu, puis enregistre-le.");
    await page.click('.dock-sections [data-section="contenu"]');
    assert.equal(await page.inputValue('input[data-path="gifts.bigAt"]'), '777', 'the whole text was read');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('the floating tab’s shortcut field and profile list keep the focus when the file comes', async () => {
  const o = await openDock('flottant', { dock_float_set_settings: { ...FLOAT, shortcut: 'Ctrl+Alt+F7' } });
  const { page } = o;
  try {
    const shortcut = 'input[data-setting="shortcut"]';
    await until(page, (s) => document.querySelector(s)?.value === 'Ctrl+Alt+K', shortcut);
    await page.click(shortcut);
    assert.equal(await page.inputValue(shortcut), 'Appuie sur ta combinaison…');
    await release(page, 'dock_profiles_get', FILE);
    await until(page, () => document.querySelectorAll('select[data-action="float"] option').length === 2);
    await page.evaluate((s) => window.__mock.emit('dock_float_state', s), { ...FLOAT, zoom: 80 });
    await until(page, () => document.querySelector('input[data-setting="zoom"]').value === '80');
    assert.deepEqual(
      await page.evaluate(() => [document.activeElement.dataset.setting, document.activeElement.value]),
      ['shortcut', 'Appuie sur ta combinaison…'],
    );
    await page.keyboard.press('Control+Alt+F7');
    await until(page, () => window.__mock.calls.some((c) => c.name === 'dock_float_set_settings'));
    assert.deepEqual(await calls(page, 'dock_float_set_settings'), [{ settings: { shortcut: 'Ctrl+Alt+F7' } }]);

    // The profile list drawn again from the file, read again as the tab is opened, keeps the
    // keyboard's focus.
    await page.click('.dock-parts [data-part="obs"]');
    await page.click('.dock-parts [data-part="flottant"]');
    await until(page, () => window.__mock.pending.has('dock_profiles_get'));
    await page.focus('select[data-action="float"]');
    await mark(page, 'select[data-action="float"]');
    const answered = await page.evaluate(() => window.__mock.answered.dock_profiles_get || 0);
    await release(page, 'dock_profiles_get', { ...FILE, rev: 2, profiles: [{ ...STORED, name: 'Mon dock 2' }] });
    await until(page, (n) => (window.__mock.answered.dock_profiles_get || 0) > n, answered);
    await until(
      page,
      () => document.querySelectorAll('select[data-action="float"] option')[1].textContent === 'Mon dock 2',
    );
    const { kept, value } = await focused(page, 'select[data-action="float"]');
    assert.deepEqual({ kept, value }, { kept: true, value: '' });
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('a switch that changes its section keeps the keyboard on it, its group open', async () => {
  const o = await openDock('obs');
  const { page } = o;
  try {
    await release(page, 'dock_profiles_get', FILE);
    await until(page, () => document.querySelector('.dock-profile-name').textContent === 'Mon dock');
    await page.click('.dock-sections [data-section="contenu"]');
    await page.click('.dock-group summary:text("Chat")');
    const box = 'input[data-path="chat.avatars"]';
    const was = await page.isChecked(box);
    await page.focus(box);
    await mark(page, box);
    // The slider of the avatars' size shows with the avatars only.
    const sized = '.dock-field:has(input[data-path="chat.avatar"])';
    const sizeShown = () => page.$eval(sized, (n) => !n.hidden);
    assert.equal(await sizeShown(), was);
    await page.keyboard.press('Space');
    await until(page, ([s, v]) => document.querySelector(s).hidden === v, [sized, was]);
    assert.deepEqual(
      await page.evaluate(
        (s) => [
          document.activeElement === document.querySelector(s) && document.activeElement.__kept === true,
          document.activeElement.checked,
          document.activeElement.closest('details').open,
        ],
        box,
      ),
      [true, !was, true],
    );
    await page.keyboard.press('Space');
    await until(page, ([s, v]) => document.querySelector(s).checked === v, [box, was]);
    assert.equal(await page.evaluate((s) => document.activeElement === document.querySelector(s), box), true);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// A stored profile's row in the profiles section pressed on its name or its padding, with the
// section written again from a command's answer between the press and the release (an « Appliquer »
// whose save was held, its file renaming the row) or none: one click, opening the row's latest
// profile.
test('a profile row pressed across a command’s answer opens the row’s latest profile', async () => {
  const OTHER_ID = 'p-0000000b';
  const other = (name) => designProfile('focus', { id: OTHER_ID, name });
  const two = (name) => ({ ...FILE, profiles: [STORED, other(name)] });
  const o = await openDock('obs', { dock_profile_save: { hold: true } });
  const { page } = o;
  const head = () => page.textContent('.dock-section-head .dock-profile-name');
  try {
    await release(page, 'dock_profiles_get', two('Autre'));
    await until(page, () => document.querySelector('.dock-profile-name').textContent === 'Mon dock');
    await page.click('.dock-sections [data-section="profils"]');
    let n = 0;
    let stored = 'Autre';
    for (const where of ['text', 'padding']) {
      for (const push of [false, true]) {
        const what = `pressed on its ${where}${push ? ', a command answered before the release' : ''}`;
        // Back on the first profile.
        await page.click(`.dock-profile-list [data-id="${ID}"] button`);
        await until(
          page,
          () => document.querySelector('.dock-section-head .dock-profile-name').textContent === 'Mon dock',
        );
        const name = `Autre ${(n += 1)}`;
        const row = `.dock-profile-list [data-id="${OTHER_ID}"] button`;
        let answer = null;
        if (push) {
          // (The file keeps no profile applied, so that « Appliquer » stays offered.)
          await page.evaluate((f) => window.__mock.answer('dock_profile_apply', f), two(name));
          await page.click('[data-action="apply"]');
          await until(page, () => window.__mock.pending.has('dock_profile_save'));
          answer = async () => {
            const answered = await page.evaluate(() => window.__mock.answered.dock_profile_apply || 0);
            await release(page, 'dock_profile_save', [two(name), ID]);
            await page.evaluate(() => window.__mock.pending.delete('dock_profile_save'));
            await until(page, (k) => (window.__mock.answered.dock_profile_apply || 0) > k, answered);
            await until(page, ([r, t]) => document.querySelector(`${r} .dock-profile-name`).textContent === t, [
              row,
              name,
            ]);
          };
        }
        const at = await pressSpot(page, row, where, '.dock-profile-name');
        await pressAcross(page, at, answer);
        await until(
          page,
          () => document.querySelector('.dock-section-head .dock-profile-name').textContent !== 'Mon dock',
        );
        await answeredAll(page);
        if (push) stored = name;
        assert.equal(await head(), stored, what);
        assert.equal(await page.getAttribute(`.dock-profile-list li.on`, 'data-id'), OTHER_ID, what);
      }
    }
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});
