// The speech page in headless Chromium under the production policy, with a mock shell: the
// header and its banners, the saves chained so that a slow answer never undoes a newer edit, the
// viewer lists and fields, and the voice picker with its filters and the Supertonic terms.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  withHarness,
  until,
  KEYS_AFTER_DELETION,
  toastSeen,
  toastsSeen,
  layoutPlaces,
  drawingsDone,
} from './kit-page.mjs';
import { pressSpot as spotOf } from './press-spot.mjs';

let h;
withHarness((started) => (h = started));

const XSS = '<img src=x onerror="window.__xss=1">';
const group = (enabled = false, voice = null) => ({ enabled, voice });
const CONFIG = {
  enabled: false,
  default_voice: 'google:fr',
  rate: 100,
  pitch: 0,
  volume: 80,
  groups: {
    everyone: group(true),
    followers: group(),
    team: { enabled: false, voice: null, min_level: 1 },
    super_fans: group(),
    subscribers: group(),
    moderators: group(),
  },
  allow: [],
  block: [],
  read_name: true,
  max_chars: 150,
  strip_links: true,
  banned_words: [],
  skip_emojis_only: true,
  skip_commands: true,
  supertonic_terms_accepted: false,
};
const voice = (id, engine, name, lang, gender, available = true) => ({ id, engine, name, lang, gender, available });
const VOICES = [
  voice('google:fr', 'google', 'Google Français', 'fr', 'female'),
  voice('google:en', 'google', 'Google Anglais', 'en', 'female'),
  voice('supertonic:F1', 'supertonic', 'Supertonic Femme 1', 'fr-FR', 'female', false),
  voice('supertonic:M1', 'supertonic', 'Supertonic Homme 1', 'fr-FR', 'male', false),
  voice('windows:French_(France)', 'windows', 'French (France)', 'fr-FR', 'male'),
  voice('windows:English_(America)', 'windows', 'English (America)', 'en-US', 'male'),
];

const calls = (page, name) =>
  page.evaluate((n) => window.__mock.calls.filter((c) => c.name === n).map((c) => c.args), name);
const toastTexts = (page, level) =>
  page.evaluate(
    (l) => Array.from(document.querySelectorAll(`.toast.${l} .toast-message`)).map((n) => n.textContent),
    level,
  );

// Opens the window on the speech page. Unless a test answers it otherwise, a save answers with the
// record it was sent, as the back end does with a record already in range.
async function openPage(answers = {}) {
  const o = await h.open('/index.html', {
    answers: { tts_get_config: CONFIG, tts_voices: VOICES, tts_status: { pending: 0, speaking: false }, ...answers },
  });
  if (!('tts_set_config' in answers)) {
    await o.page.evaluate(() =>
      Object.defineProperty(window.__mock.answers, 'tts_set_config', {
        configurable: true,
        get: () => window.__mock.calls.filter((c) => c.name === 'tts_set_config').pop().args.config,
        set(value) {
          Object.defineProperty(window.__mock.answers, 'tts_set_config', { configurable: true, writable: true, value });
        },
      }),
    );
  }
  await o.page.click('.nav-item[data-page="tts"]');
  await o.page.waitForSelector('.tts-grid');
  return o;
}

test('the header, the queue and the banners follow the settings and the events, a warning shown as text', async () => {
  const o = await openPage({
    tts_get_config: {
      ...CONFIG,
      enabled: true,
      default_voice: 'supertonic:F1',
      groups: { ...CONFIG.groups, everyone: group(false) },
    },
    get_settings: {
      tiktok_username: null,
      sounds_muted: true,
      sound_output_device: null,
      auto_connect: false,
      close_to_tray: true,
      tests_on_pages: true,
    },
  });
  const { page } = o;
  const banners = () => page.$$eval('.tts-banner .tts-banner-text', (n) => n.map((x) => x.textContent));
  await until(page, () => document.querySelectorAll('.tts-banner').length === 3);
  assert.deepEqual(await banners(), [
    "Les sons sont coupés (bouton en haut) : rien n'est lu tant qu'ils le sont.",
    "Aucun groupe coché et personne dans « Toujours lus » : aucun message n'est lu.",
    "Une voix Supertonic est choisie mais ses conditions d'utilisation ne sont pas encore acceptées : une voix Windows lit ces messages.",
  ]);
  assert.equal(await page.textContent('.tts-enabled-text'), 'Activé');
  assert.equal(await page.textContent('.tts-queue-text'), 'Aucun message en attente');
  assert.equal(await page.isDisabled('.tts-skip'), true);

  await page.evaluate(() => window.__mock.emit('tts_status', { pending: 2, speaking: true }));
  await until(
    page,
    () => document.querySelector('.tts-queue-text').textContent === 'Lecture en cours · 2 messages en attente',
  );
  assert.equal(await page.isDisabled('.tts-skip'), false);
  await page.evaluate(() => window.__mock.answer('tts_skip', false));
  await page.click('.tts-skip');
  await until(page, () => document.querySelector('.toast.info'));
  assert.deepEqual(await toastTexts(page, 'info'), ['Aucun message en cours de lecture.']);

  // A warning of the engine, which comes by itself while the page is seen: said in a toast over the
  // page, its banner not put above the cards (everything below went 50 px down).
  await page.evaluate((m) => window.__mock.emit('tts_warning', { message: m }), `La voix ${XSS} ne répond pas`);
  await toastSeen(page, 'warning', `La voix ${XSS} ne répond pas`);
  assert.equal(await page.$('.tts-warning-banner'), null);
  assert.equal(
    await page.evaluate(() => String(window.__xss) + document.querySelectorAll('img[src=x]').length),
    'undefined0',
  );

  // Adding someone to "Toujours lus" turns the banner into the one for the groups alone.
  await page.fill('.tts-list-allow input', 'zoe');
  await page.click('.tts-list-allow .tts-add');
  await until(page, () =>
    [...document.querySelectorAll('.tts-banner-text')].some(
      (n) => n.textContent === 'Aucun groupe coché : seuls les viewers « Toujours lus » sont lus.',
    ),
  );

  // The engines: the offline one without available voice marked.
  assert.deepEqual(
    await page.$$eval('.tts-engines .tts-chip', (n) => n.map((x) => [x.textContent, x.classList.contains('ko')])),
    [
      ['Google · 2', false],
      ['Supertonic 3 · 2', true],
      ['Windows · 2', false],
    ],
  );
  // A group switched on shows so at once, before its save.
  const greyed = () =>
    page.$$eval('.tts-group', (n) =>
      n
        .filter((g) => g.classList.contains('off'))
        .map((g) => g.dataset.group)
        .sort(),
    );
  assert.deepEqual(await greyed(), ['everyone', 'followers', 'moderators', 'subscribers', 'super_fans', 'team']);
  await page.click('.tts-group[data-group="followers"] .toggle-slider');
  assert.deepEqual(await greyed(), ['everyone', 'moderators', 'subscribers', 'super_fans', 'team']);
  // A test sentence: the pending change is sent first.
  await page.click('.tts-test');
  await until(page, () => document.querySelector('.toast.success'));
  assert.deepEqual(await toastTexts(page, 'success'), ['Phrase de test ajoutée à la file.']);
  const names = await page.evaluate(() =>
    window.__mock.names().filter((n) => n === 'tts_set_config' || n === 'tts_test'),
  );
  assert.deepEqual(names.slice(-2), ['tts_set_config', 'tts_test']);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('saves are chained and a slow answer never undoes a newer edit', async () => {
  const o = await openPage({ tts_set_config: { hold: true } });
  const { page } = o;
  await page.click('.tts-filter[data-key="strip_links"] .toggle-slider');
  await until(page, () => window.__mock.pending.has('tts_set_config'));
  const first = await calls(page, 'tts_set_config');
  assert.equal(first.length, 1);
  assert.equal(first[0].config.strip_links, false);

  // A second edit while the first save waits; the first answer then arrives with its own record.
  await page.click('.tts-filter[data-key="skip_commands"] .toggle-slider');
  await page.evaluate(() => {
    const release = window.__mock.pending.get('tts_set_config');
    window.__mock.pending.delete('tts_set_config');
    release(window.__mock.calls.filter((c) => c.name === 'tts_set_config')[0].args.config);
  });
  await until(page, () => window.__mock.calls.filter((c) => c.name === 'tts_set_config').length === 2);
  assert.equal(await page.isChecked('.tts-filter[data-key="skip_commands"] input'), false, 'the newer edit stays');
  const second = (await calls(page, 'tts_set_config'))[1].config;
  assert.equal(second.strip_links, false);
  assert.equal(second.skip_commands, false);

  // The newest answer replaces the copy: the back end normalised the rate.
  await until(page, () => window.__mock.pending.has('tts_set_config'));
  await page.evaluate((c) => {
    window.__mock.answer('tts_set_config', c);
    const release = window.__mock.pending.get('tts_set_config');
    window.__mock.pending.delete('tts_set_config');
    release({ ...window.__mock.calls.filter((x) => x.name === 'tts_set_config')[1].args.config, max_chars: 480 });
  });
  await until(page, () => document.querySelector('.tts-max-chars').value === '480');

  // A failed save: an error toast and the settings read again.
  await page.evaluate(() =>
    window.__mock.answer('tts_set_config', { error: "Impossible d'enregistrer les réglages TTS : disque plein" }),
  );
  const reads = (await calls(page, 'tts_get_config')).length;
  await page.click('.tts-filter[data-key="read_name"] .toggle-slider');
  await until(page, () => document.querySelector('.toast.error'));
  assert.deepEqual(await toastTexts(page, 'error'), ["Impossible d'enregistrer les réglages TTS : disque plein"]);
  await until(page, (n) => window.__mock.calls.filter((c) => c.name === 'tts_get_config').length === n, reads + 1);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('the viewer lists refuse folded twins, the number fields and banned words keep what is stored', async () => {
  const o = await openPage({
    tts_get_config: { ...CONFIG, block: ['ÉLodie'], allow: [{ user: 'Max', voice: 'windows:French_(France)' }] },
  });
  const { page } = o;
  const add = async (list, text) => {
    await page.fill(`.tts-list-${list} input`, text);
    await page.click(`.tts-list-${list} .tts-add`);
  };
  // Each refusal is a warning that goes by itself: the first may have gone when the fourth comes.
  const warnings = (n) => toastsSeen(page, 'warning', n);
  await add('allow', '  @@elodie ');
  assert.deepEqual(await warnings(1), ["« elodie » est dans « Jamais lus » : retirez-le d'abord."]);
  await add('block', 'MAX');
  assert.deepEqual((await warnings(2))[1], "« MAX » est dans « Toujours lus » : retirez-le d'abord.");
  await add('block', 'élodie');
  assert.deepEqual((await warnings(3))[2], '« élodie » est déjà dans « Jamais lus ».');
  await add('block', '  @ ');
  assert.deepEqual((await warnings(4))[3], 'Écrivez un pseudo.');
  await add('block', '@@Zoé');
  await until(page, () => document.querySelectorAll('.tts-block-chip').length === 2);
  assert.deepEqual(await page.$$eval('.tts-block-chip', (n) => n.map((x) => x.textContent)), ['@ÉLodie', '@Zoé']);
  assert.equal(await page.textContent('.tts-list-allow .tts-allow-row .tts-voice-name'), 'French (France)');

  await page.fill('.tts-max-chars', '600');
  await page.press('.tts-max-chars', 'Enter');
  assert.equal(await page.inputValue('.tts-max-chars'), '500');
  await page.fill('.tts-max-chars', 'abc');
  await page.press('.tts-max-chars', 'Enter');
  assert.equal(await page.inputValue('.tts-max-chars'), '500');
  await page.fill('.tts-min-level', '12,6');
  await page.press('.tts-min-level', 'Enter');
  assert.equal(await page.inputValue('.tts-min-level'), '13');

  await page.fill('.tts-banned', 'Gros mot, gros MOT;\n  va te \n\u0007');
  await page.click('.tts-header');
  assert.equal(await page.inputValue('.tts-banned'), 'Gros mot\nva te');
  await until(page, () => {
    const sent = window.__mock.calls.filter((c) => c.name === 'tts_set_config').pop();
    return sent && sent.args.config.banned_words.length === 2 && sent.args.config.max_chars === 500;
  });
  const sent = (await calls(page, 'tts_set_config')).pop().config;
  assert.deepEqual(sent.block, ['ÉLodie', 'Zoé']);
  assert.equal(sent.groups.team.min_level, 13);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

// Every typed field of the cards, reached by a click or by Tab (which selects its text, so that
// the next keys replace it), typed into and given a caret inside or a selection, while the save of
// another setting answers with a record the back end changed (that field's stored value too),
// which draws the cards again: the field stays the same element with its text, caret and
// selection, nothing half-typed is sent, and Enter or Tab then stores the whole value.
const TYPED_FIELDS = [
  {
    field: '.tts-list-allow input',
    part: 'Lé',
    rest: 'a',
    end: 'Enter',
    stored: (c) => c.allow.map((e) => e.user).join() === 'Max,Léa',
    pushed: { allow: [{ user: 'Max', voice: null }] },
  },
  {
    field: '.tts-list-block input',
    part: 'Zo',
    rest: 'é',
    end: 'Enter',
    stored: (c) => c.block.join() === 'Max,Zoé',
    pushed: { block: ['Max'] },
  },
  {
    field: '.tts-max-chars',
    part: '4',
    rest: '50',
    end: 'Enter',
    stored: (c) => c.max_chars === 450,
    pushed: { max_chars: 300 },
  },
  {
    field: '.tts-min-level',
    part: '1',
    rest: '2',
    end: 'Tab',
    stored: (c) => c.groups.team.min_level === 12,
    pushed: { groups: { ...CONFIG.groups, team: { ...CONFIG.groups.team, min_level: 7 } } },
  },
  {
    field: '.tts-min-level',
    tabFrom: '.tts-group[data-group="team"] .toggle input',
    part: '3',
    rest: '1',
    end: 'Enter',
    stored: (c) => c.groups.team.min_level === 31,
  },
  {
    field: '.tts-max-chars',
    tabFrom: '.tts-filter[data-key="skip_commands"] .toggle input',
    part: '2',
    rest: '40',
    end: 'Tab',
    stored: (c) => c.max_chars === 240,
    pushed: { max_chars: 300 },
  },
  {
    field: '.tts-banned',
    part: 'gros',
    rest: ' mot',
    end: 'Tab',
    stored: (c) => c.banned_words.join() === 'gros mot',
    pushed: { banned_words: ['autre'] },
  },
];
for (const { field, tabFrom, part, rest, end, stored, pushed = {} } of TYPED_FIELDS) {
  for (const hold of ['caret', 'selection']) {
    test(`${field}${tabFrom ? ' reached by Tab' : ''}, ${hold} inside: typing goes on while another save's answer draws the cards again`, async () => {
      const o = await openPage({ tts_set_config: { hold: true } });
      const { page } = o;
      await page.click('.tts-filter[data-key="strip_links"] .toggle-slider');
      await until(page, () => window.__mock.pending.has('tts_set_config'));
      if (tabFrom) {
        await page.focus(tabFrom);
        await page.keyboard.press('Tab');
        const selected = await page.evaluate((s) => {
          const f = document.querySelector(s);
          return document.activeElement === f && f.selectionStart === 0 && f.selectionEnd === f.value.length;
        }, field);
        assert.ok(selected, 'Tab selects the text it reaches');
      } else {
        await page.click(field);
        await page.keyboard.press('Control+A');
      }
      await page.keyboard.type(part + 'x');
      await page.keyboard.press(hold === 'caret' ? 'ArrowLeft' : 'Shift+ArrowLeft');
      const [start, stop] = hold === 'caret' ? [part.length, part.length] : [part.length, part.length + 1];
      await page.evaluate((s) => (document.querySelector(s).__tagged = true), field);
      await page.evaluate((changed) => {
        const release = window.__mock.pending.get('tts_set_config');
        window.__mock.pending.delete('tts_set_config');
        const sent = window.__mock.calls.filter((c) => c.name === 'tts_set_config')[0].args.config;
        release({ ...sent, rate: 120, ...changed });
      }, pushed);
      await until(page, () => window.__mock.answered.tts_set_config === 1);
      // The answer is drawn: the speed it changed shows.
      await until(page, () => document.querySelector('.tts-slider[aria-label="Vitesse"]').value === '120');
      const seen = await page.evaluate(
        (s) => ({
          same: document.activeElement.__tagged === true && document.activeElement === document.querySelector(s),
          value: document.activeElement.value,
          selection: [document.activeElement.selectionStart, document.activeElement.selectionEnd],
          saves: window.__mock.calls.filter((c) => c.name === 'tts_set_config').length,
        }),
        field,
      );
      assert.deepEqual(seen, { same: true, value: `${part}x`, selection: [start, stop], saves: 1 });
      await page.keyboard.press(hold === 'caret' ? 'Delete' : 'Backspace');
      await page.keyboard.type(rest);
      await page.keyboard.press(end);
      await until(page, () => window.__mock.calls.filter((c) => c.name === 'tts_set_config').length === 2);
      const sent = (await calls(page, 'tts_set_config'))[1].config;
      assert.ok(stored(sent), JSON.stringify(sent));
      assert.equal(sent.rate, 120, 'the answer drawn is the copy the next save starts from');
      assert.deepEqual(await o.check(), []);
      await o.close();
    });
  }
}

// A number stored, its own save answering with the value the back end kept while the field still
// has the focus: the field shows what was stored, the same element, and keeps the focus.
test("a number's own save answering shows the stored value in the field still focused", async () => {
  const o = await openPage({ tts_set_config: { hold: true } });
  const { page } = o;
  await page.click('.tts-max-chars');
  await page.keyboard.press('Control+A');
  await page.keyboard.type('455');
  await page.keyboard.press('Enter');
  await until(page, () => window.__mock.pending.has('tts_set_config'));
  await page.evaluate(() => (document.activeElement.__tagged = true));
  await page.evaluate(() => {
    const release = window.__mock.pending.get('tts_set_config');
    window.__mock.pending.delete('tts_set_config');
    release({ ...window.__mock.calls.filter((c) => c.name === 'tts_set_config')[0].args.config, max_chars: 460 });
  });
  await until(page, () => document.querySelector('.tts-max-chars').value === '460');
  assert.equal(await page.evaluate(() => document.activeElement.__tagged === true), true);
  assert.equal((await calls(page, 'tts_set_config'))[0].config.max_chars, 455);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

// 1,500 viewers in each list: a save's answer that takes one away and changes the voice of
// another, while « Longueur maximale lue » is typed in, shows the lists as stored, every row left
// the same element as before (the changed voice written into its row), the field typed in kept;
// a viewer's « Retirer » then sends the list without that viewer (known by name, whatever was
// removed before it) and the number left.
test('long viewer lists: an answer writes only the viewers it changed and removed names go, a field typed in kept', async () => {
  const names = Array.from({ length: 1500 }, (_, i) => `viewer${i}`);
  const o = await openPage({
    tts_get_config: {
      ...CONFIG,
      allow: names.map((user) => ({ user, voice: null })),
      block: names.map((n) => `b${n}`),
    },
    tts_set_config: { hold: true },
  });
  const { page } = o;
  await until(page, () => document.querySelectorAll('.tts-block-chip').length === 1500);
  // The blocks out of sight take the list's width, never a width of their own: the card does not
  // grow sideways.
  assert.deepEqual(
    await page.evaluate(() => {
      const body = document.querySelector('.tts-exceptions .card-body');
      return [...document.querySelectorAll('.tts-list')].map(
        (n) => n.getBoundingClientRect().right <= body.getBoundingClientRect().right,
      );
    }),
    [true, true],
  );
  await page.evaluate(() => {
    for (const n of document.querySelectorAll('.tts-allow-row, .tts-block-chip')) n.__tagged = true;
  });
  await page.click('.tts-filter[data-key="strip_links"] .toggle-slider');
  await until(page, () => window.__mock.pending.has('tts_set_config'));
  await page.click('.tts-max-chars');
  await page.keyboard.press('Control+A');
  await page.keyboard.type('32');
  await page.evaluate(() => {
    const release = window.__mock.pending.get('tts_set_config');
    window.__mock.pending.delete('tts_set_config');
    const c = window.__mock.calls.filter((x) => x.name === 'tts_set_config')[0].args.config;
    release({
      ...c,
      allow: c.allow
        .filter((e) => e.user !== 'viewer10')
        .map((e) => (e.user === 'viewer20' ? { ...e, voice: 'google:en' } : e)),
      block: c.block.filter((u) => u !== 'bviewer30'),
    });
  });
  await until(page, () => document.querySelectorAll('.tts-block-chip').length === 1499);
  const seen = await page.evaluate(() => {
    const rows = [...document.querySelectorAll('.tts-allow-row')];
    const chips = [...document.querySelectorAll('.tts-block-chip')];
    return {
      allow: rows.length,
      gone: !document.querySelector('[data-user="viewer10"]') && !document.querySelector('[data-user="bviewer30"]'),
      rebuilt: [...rows, ...chips].filter((n) => !n.__tagged).map((n) => n.dataset.user),
      voice: document.querySelector('[data-user="viewer20"] .tts-voice-name').textContent,
      counts: [...document.querySelectorAll('.tts-count')].map((n) => n.textContent),
      typed: document.activeElement.value,
      focused: document.activeElement === document.querySelector('.tts-max-chars'),
    };
  });
  assert.deepEqual(seen, {
    allow: 1499,
    gone: true,
    rebuilt: [],
    voice: 'Google Anglais',
    counts: ['1499', '1499'],
    typed: '32',
    focused: true,
  });
  await page.evaluate(() => {
    window.__mock.answers.tts_set_config = window.__mock.calls.filter(
      (x) => x.name === 'tts_set_config',
    )[0].args.config;
  });
  await page.click('[data-user="bviewer31"] .tts-remove');
  await until(page, () => window.__mock.calls.filter((c) => c.name === 'tts_set_config').length === 2);
  const sent = (await calls(page, 'tts_set_config'))[1].config;
  assert.equal(sent.block.length, 1498);
  assert.ok(sent.block.includes('bviewer32') && !sent.block.includes('bviewer31'));
  assert.equal(sent.max_chars, 32, 'the field left for the click stores what it holds');
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('the voice picker filters, chooses, asks for the Supertonic terms and refuses an empty choice', async () => {
  const o = await openPage();
  const { page } = o;
  const open = () => page.click('.tts-voices .tts-voice-button');
  const rows = () =>
    page.$$eval('.modal .tts-picker-row .tts-picker-name', (n) => n.map((x) => x.childNodes[0].textContent));
  await open();
  await page.waitForSelector('.modal .tts-picker-list');
  assert.equal(await page.textContent('.modal h3'), 'Voix par défaut');
  assert.equal(await page.inputValue('.modal .tts-picker-language'), 'fr', 'French first when it has voices');
  assert.deepEqual(await rows(), ['Google Français', 'Supertonic Femme 1', 'Supertonic Homme 1', 'French (France)']);
  assert.equal(await page.textContent('.modal .tts-picker-count'), '4 / 6');
  await page.click('.modal .tts-picker-genders .tts-chip:has-text("Homme")');
  assert.deepEqual(await rows(), ['Supertonic Homme 1', 'French (France)']);
  await page.click('.modal .tts-picker-genders .tts-chip:has-text("Toutes")');
  await page.selectOption('.modal .tts-picker-language', '');
  await page.fill('.modal .tts-picker-search', 'ANGLAIS');
  assert.deepEqual(await rows(), ['Google Anglais', 'English (America)']);
  await page.fill('.modal .tts-picker-search', '');
  await page.click('.modal .tts-picker-engines .tts-chip:has-text("Windows")');
  assert.deepEqual(await rows(), ['French (France)', 'English (America)']);
  await page.click('.modal .tts-picker-row[data-voice="windows:English_(America)"] .tts-pick');
  await page.click('.modal .btn-primary');
  await until(page, () => document.querySelector('.tts-voices .tts-voice-name').textContent === 'English (America)');
  await until(page, () =>
    window.__mock.calls.some(
      (c) => c.name === 'tts_set_config' && c.args.config.default_voice === 'windows:English_(America)',
    ),
  );

  // A Supertonic voice: the terms first; refusing them keeps the previous voice.
  await open();
  await page.click('.modal .tts-picker-engines .tts-chip:has-text("Tous")');
  await page.dblclick('.modal .tts-picker-row[data-voice="supertonic:F1"] .tts-picker-text');
  await until(
    page,
    () =>
      document.querySelector('.modal h3') &&
      document.querySelector('.modal h3').textContent === "Voix Supertonic : conditions d'utilisation",
  );
  assert.equal(await page.$$eval('.modal .tts-restrictions li', (n) => n.length), 13);
  await page.click('.modal .btn-ghost:has-text("Refuser")');
  await until(page, () => !document.querySelector('.modal'));
  assert.equal(await page.textContent('.tts-voices .tts-voice-name'), 'English (America)');
  assert.deepEqual(await calls(page, 'tts_accept_supertonic_terms'), []);

  // Without voices: the empty list, and "Choisir" refuses.
  await page.evaluate(() => window.__mock.answer('tts_voices', []));
  await page.click('.tts-refresh');
  await until(page, () => document.querySelector('.tts-no-voices'));
  await open();
  await page.waitForSelector('.modal .tts-picker-empty');
  assert.equal(await page.textContent('.modal .tts-picker-empty h4'), "Aucune voix pour l'instant.");
  await page.click('.modal .btn-primary');
  assert.equal(await page.textContent('.modal .tts-picker-error'), 'Choisissez une voix dans la liste.');
  await page.click('.modal .btn-ghost:has-text("Annuler")');
  assert.deepEqual(await o.check(), []);
  await o.close();
});

// The offline voices' card by download state: a failure the next attempt may mend offers its
// retry; a build without the voices says so once, with nothing to retry or to wait for.
test('the offline voices card offers a retry after a failure and says once that a build has no voices', async () => {
  const PACKS = [
    {
      id: 'supertonic-3',
      name: 'Supertonic 3',
      summary: 'Voix',
      licence: 'OpenRAIL-M',
      installed: false,
      installed_bytes: 0,
    },
    {
      id: 'piper-fr-mls',
      name: 'Voix Piper (français)',
      summary: 'Voix',
      licence: 'MIT',
      installed: false,
      installed_bytes: 0,
    },
  ];
  const download = (state, error = null) => ({
    state,
    version: 0,
    done_bytes: 0,
    total_bytes: 0,
    missing_files: 0,
    error,
    during_zeza: false,
  });
  const cases = [
    {
      name: 'a passing failure',
      status: download('error', 'connexion impossible (Internet ?)'),
      text: "Téléchargement impossible pour l'instant : connexion impossible (Internet ?). Nouvel essai automatique dans quelques minutes.",
      buttons: ['Réessayer'],
      promise: true,
    },
    {
      name: 'a build without the voices',
      status: download('not_in_build'),
      text: /^Les voix hors ligne ne font pas partie de cette version de l'app : une voix (Windows|Linux) lit à leur place\.$/,
      buttons: [],
      promise: false,
    },
  ];
  for (const c of cases) {
    const o = await openPage({ tts_packs: PACKS, tts_voice_download_status: c.status });
    const { page } = o;
    try {
      const card = '.tts-offline';
      await until(
        page,
        () => document.querySelector('.tts-offline .tts-download-text').textContent !== 'Vérification des voix…',
      );
      // An event of the same state (a start asked anyway) changes nothing.
      await page.evaluate((s) => window.__mock.emit('tts_voice_download', s), c.status);
      await until(page, () => document.querySelectorAll('.tts-offline .tts-pack').length > 0);
      const seen = await page.evaluate((sel) => {
        const root = document.querySelector(sel);
        const shown = (n) => !!n && !n.closest('[hidden]');
        return {
          text: root.querySelector('.tts-download-text').textContent,
          buttons: [...root.querySelectorAll('.tts-download-line button')].map((b) => b.textContent.trim()),
          bar: !!root.querySelector('.tts-progress:not(.idle)'),
          promise: shown(root.querySelector('.tts-offline-hint')),
          packs: shown(root.querySelector('.tts-pack')),
          terms: shown(root.querySelector('.tts-terms-line button')),
          body: root.querySelector('.card-body').innerText,
        };
      }, card);
      if (typeof c.text === 'string') assert.equal(seen.text, c.text, c.name);
      else assert.match(seen.text, c.text, c.name);
      assert.deepEqual(seen.buttons, c.buttons, c.name);
      assert.equal(seen.promise, c.promise, c.name);
      assert.equal(seen.packs, c.promise, c.name);
      assert.equal(seen.terms, c.promise, c.name);
      if (!c.promise) {
        assert.equal(seen.bar, false, c.name);
        assert.equal(seen.body.trim(), seen.text, `${c.name}: the one sentence and nothing else`);
        // The engine chips say the same, not that the voices are on their way.
        const title = await page.getAttribute('.tts-engines .tts-chip[data-engine="supertonic"]', 'title');
        assert.match(title, /^Pas dans cette version : /, c.name);
      }
      assert.deepEqual(await o.check(), [], c.name);
    } finally {
      await o.close();
    }
  }
});

// Counts the clicks that reach `selector` (the element there when the test starts counting).
const countClicks = (page, selector) =>
  page.evaluate((s) => {
    const button = document.querySelector(s);
    window.__clicks = 0;
    document.addEventListener(
      'click',
      (e) => e.target instanceof Node && button.contains(e.target) && window.__clicks++,
      true,
    );
  }, selector);

// The first held save's answer, as sent or with `changed` over it.
const releaseFirst = (page, changed) =>
  page.evaluate((c) => {
    const release = window.__mock.pending.get('tts_set_config');
    window.__mock.pending.delete('tts_set_config');
    release({ ...window.__mock.calls.filter((x) => x.name === 'tts_set_config')[0].args.config, ...c });
  }, changed);

// The buttons of the viewers' rows pressed on each spot, with the answer of another save that
// changes the lists between the press and the release, or none: one click, which acts on the row
// as the latest answer has it. (The answer changes the row pressed, or a name after it into
// another: a name taken away would move the rows, and the page's end, from under the pointer.)
const ROW_BUTTONS = [
  {
    name: '« Retirer » of a « Jamais lus » name',
    button: '.tts-block-chip[data-user="bb"] .tts-remove',
    spots: ['icon', 'padding'],
    pushed: { block: ['ba', 'bb', 'bd'] },
    sent: (c, pushed) => [c.block.join(), pushed ? 'ba,bd' : 'ba,bc'],
  },
  {
    name: '« Retirer » of a « Toujours lus » name',
    button: '.tts-allow-row[data-user="b"] .tts-remove',
    spots: ['icon', 'padding'],
    pushed: {
      allow: [
        { user: 'a', voice: null },
        { user: 'b', voice: 'windows:French_(France)' },
        { user: 'd', voice: null },
      ],
    },
    sent: (c, pushed) => [c.allow.map((e) => e.user).join(), pushed ? 'a,d' : 'a,c'],
  },
  {
    name: 'the voice of a « Toujours lus » name',
    button: '.tts-allow-row[data-user="b"] .tts-voice-button',
    spots: ['icon', 'text', 'padding'],
    pushed: {
      allow: [
        { user: 'a', voice: null },
        { user: 'b', voice: 'windows:French_(France)' },
        { user: 'd', voice: null },
      ],
    },
    picked: true,
    sent: (c, pushed) => [
      JSON.stringify(c.allow),
      JSON.stringify([
        { user: 'a', voice: null },
        { user: 'b', voice: 'google:fr' },
        { user: pushed ? 'd' : 'c', voice: null },
      ]),
    ],
  },
];
test('a viewer row’s button pressed on its icon, text or padding clicks once across an answer or none, with the latest row', async () => {
  for (const c of ROW_BUTTONS) {
    for (const where of c.spots) {
      for (const pushed of [false, true]) {
        const what = `${c.name}, pressed on the ${where}, ${pushed ? 'an answer' : 'nothing'} before the release`;
        const o = await openPage({
          tts_get_config: {
            ...CONFIG,
            allow: ['a', 'b', 'c'].map((user) => ({ user, voice: null })),
            block: ['ba', 'bb', 'bc'],
          },
          tts_set_config: { hold: true },
        });
        const { page } = o;
        try {
          await page.click('.tts-filter[data-key="strip_links"] .toggle-slider');
          await until(page, () => window.__mock.pending.has('tts_set_config'));
          await page.locator(c.button).scrollIntoViewIfNeeded();
          const at = await spotOf(page, c.button, where);
          await countClicks(page, c.button);
          await page.mouse.move(at.x, at.y);
          await page.mouse.down();
          if (pushed) {
            await releaseFirst(page, c.pushed);
            await until(page, () => window.__mock.answered.tts_set_config === 1);
            // The answer is drawn: the name after it gone, or the row's voice shown.
            await until(
              page,
              () =>
                document.querySelector('.tts-allow-row[data-user="b"] .tts-voice-name').textContent ===
                  'French (France)' || !document.querySelector('[data-user="bc"]'),
            );
          }
          await page.mouse.up();
          if (c.picked) {
            await page.waitForSelector('.modal .tts-picker-list');
            assert.equal(await page.textContent('.modal h3'), 'Voix de @b', what);
            assert.equal(
              await page.getAttribute('.modal .tts-picker-row.chosen', 'data-voice'),
              pushed ? 'windows:French_(France)' : '',
              `${what}: the picker shows the row's voice as last answered`,
            );
            await page.dblclick('.modal .tts-picker-row[data-voice="google:fr"] .tts-picker-text');
          }
          if (!pushed) await releaseFirst(page, {});
          await until(page, () => window.__mock.calls.filter((x) => x.name === 'tts_set_config').length === 2);
          const [sent, want] = c.sent((await calls(page, 'tts_set_config'))[1].config, pushed);
          assert.equal(sent, want, what);
          assert.equal(await page.evaluate(() => window.__clicks), 1, `${what}: one click`);
          assert.deepEqual(await o.check(), [], what);
        } finally {
          await o.close();
        }
      }
    }
  }
});

// A name taken away by an answer while a control of its row has the focus: the keyboard goes to
// its list (sixty names a block in « Jamais lus », twenty-five in « Toujours lus »), where Enter and
// Space remove nothing more, and Tab goes on at the name after it, wherever that name's block (out
// of the list after the last one); nothing is lost to the page's body.
const FOCUS_CASES = [
  { name: 'a « Jamais lus » name', focus: 'b5', gone: ['b5'], tab: 'b6', control: '.tts-remove' },
  { name: 'the last name of a block', focus: 'b59', gone: ['b59'], tab: 'b60', control: '.tts-remove' },
  { name: 'the last « Jamais lus » name', focus: 'b149', gone: ['b149'], tab: null, control: '.tts-remove' },
  { name: 'with the names after it', focus: 'b5', gone: ['b5', 'b6', 'b7'], tab: 'b8', control: '.tts-remove' },
  {
    name: 'the last « Toujours lus » name of a block',
    focus: 'a24',
    gone: ['a24'],
    tab: 'a25',
    control: '.tts-remove',
  },
  { name: 'its voice button', focus: 'a3', gone: ['a3'], tab: 'a4', control: '.tts-voice-button' },
  {
    name: 'the whole « Jamais lus » list replaced',
    focus: 'b5',
    gone: Array.from({ length: 150 }, (_, i) => `b${i}`),
    replaced: Array.from({ length: 150 }, (_, i) => `c${i}`),
    tab: 'c0',
    control: '.tts-remove',
  },
];
test('a name removed by an answer while its row has the focus: the keyboard on its list, the next keys remove nothing, Tab goes on at the next name', async () => {
  const allow = Array.from({ length: 60 }, (_, i) => ({ user: `a${i}`, voice: null }));
  const block = Array.from({ length: 150 }, (_, i) => `b${i}`);
  for (const c of FOCUS_CASES) {
    const o = await openPage({ tts_get_config: { ...CONFIG, allow, block }, tts_set_config: { hold: true } });
    const { page } = o;
    try {
      await page.click('.tts-filter[data-key="strip_links"] .toggle-slider');
      await until(page, () => window.__mock.pending.has('tts_set_config'));
      await page.focus(`[data-user="${c.focus}"] ${c.control}`);
      await releaseFirst(page, {
        allow: allow.filter((e) => !c.gone.includes(e.user)),
        block: c.replaced || block.filter((u) => !c.gone.includes(u)),
      });
      await until(page, (n) => !document.querySelector(`[data-user="${n}"]`), c.focus);
      const list = c.focus.startsWith('a') ? 'Liste Toujours lus' : 'Liste Jamais lus';
      assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), list, c.name);
      const sent = (await calls(page, 'tts_set_config')).length;
      await page.keyboard.press('Enter');
      await page.keyboard.press(' ');
      assert.equal(
        await page.evaluate(() => document.querySelectorAll('[data-user]').length),
        210 - c.gone.length + (c.replaced || []).length,
      );
      assert.equal((await calls(page, 'tts_set_config')).length, sent, `${c.name}: nothing more sent`);
      await page.keyboard.press('Tab');
      const at = await page.evaluate(() => [
        document.activeElement.closest('[data-user]')?.dataset.user ?? null,
        document.activeElement.closest('.tts-list') ? 'list' : 'out',
      ]);
      assert.deepEqual(at, c.tab ? [c.tab, 'list'] : [null, 'out'], `${c.name}: Tab`);
      // The page's console reaches the test a moment later.
      await new Promise((r) => setTimeout(r, 200));
      assert.deepEqual(await o.check(), [], c.name);
    } finally {
      await o.close();
    }
  }
});

// The download's state pushed several times a second: « Télécharger quand même » and « Réessayer »
// stay the elements a click is made on, pressed on their icon, their text or their padding, a
// push coming between the press and the release or none: one click.
const DOWNLOAD_LINE = [
  { state: 'waiting_zeza', button: 'Télécharger quand même', opens: 'Télécharger les voix pendant le live ?' },
  { state: 'error', button: 'Réessayer' },
];
test('the download line’s button stays the element clicked through the state pushes, pressed anywhere on it', async () => {
  const status = (state, done) => ({
    state,
    version: 0,
    done_bytes: done,
    total_bytes: 10000,
    missing_files: 2,
    error: state === 'error' ? 'connexion impossible' : null,
    during_zeza: false,
  });
  for (const c of DOWNLOAD_LINE) {
    for (const where of ['icon', 'text', 'padding']) {
      for (const pushed of [false, true]) {
        const what = `« ${c.button} » pressed on the ${where}, ${pushed ? 'a push' : 'nothing'} before the release`;
        const o = await openPage({
          tts_packs: [],
          tts_voice_download_status: status(c.state, 0),
          tts_voice_download_start: status('downloading', 0),
        });
        const { page } = o;
        const button = '.tts-offline .tts-download-line button';
        try {
          await until(
            page,
            (t) => document.querySelector('.tts-offline .tts-download-line button')?.textContent.trim() === t,
            c.button,
          );
          await page.evaluate((s) => (document.querySelector(s).__tagged = true), button);
          for (const done of [1000, 2000, 3000])
            await page.evaluate((s) => window.__mock.emit('tts_voice_download', s), status(c.state, done));
          await until(page, () => document.querySelector('.tts-progress-bar').style.width === '30%');
          await page.locator(button).scrollIntoViewIfNeeded();
          const at = await spotOf(page, button, where);
          await countClicks(page, button);
          await page.mouse.move(at.x, at.y);
          await page.mouse.down();
          if (pushed) {
            await page.evaluate((s) => window.__mock.emit('tts_voice_download', s), status(c.state, 4000));
            await until(page, () => document.querySelector('.tts-progress-bar').style.width === '40%');
          }
          await page.mouse.up();
          if (c.opens) {
            await page.waitForSelector('.modal h3');
            assert.equal(await page.textContent('.modal h3'), c.opens, what);
            assert.equal(await page.evaluate((s) => document.querySelector(s).__tagged === true, button), true, what);
          } else {
            // The retry's answer (a download under way) takes the button away.
            await until(page, () => !document.querySelector('.tts-offline .tts-download-line button'));
            assert.equal((await calls(page, 'tts_voice_download_start')).length, 1, what);
          }
          assert.equal(await page.evaluate(() => window.__clicks), 1, `${what}: one click`);
          assert.deepEqual(await o.check(), [], what);
        } finally {
          await o.close();
        }
      }
    }
  }
});

// A push keeps the control that has the focus: the terms' banner, its button focused, as a
// warning is pushed and said in a toast over the page.
test('the terms banner’s button keeps the focus as a warning is pushed', async () => {
  const o = await openPage({ tts_get_config: { ...CONFIG, enabled: true, default_voice: 'supertonic:F1' } });
  const { page } = o;
  try {
    await page.waitForSelector('.tts-terms-banner button');
    await page.focus('.tts-terms-banner button');
    await page.evaluate(() => (document.activeElement.__tagged = true));
    await page.evaluate(() => window.__mock.emit('tts_warning', { message: 'La voix google ne répond pas' }));
    await toastSeen(page, 'warning', 'La voix google ne répond pas');
    assert.equal(await page.evaluate(() => document.activeElement.__tagged === true), true);
    await page.keyboard.press('Enter');
    await page.waitForSelector('.modal h3');
    assert.equal(await page.textContent('.modal h3'), "Voix Supertonic : conditions d'utilisation");
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// A name's « Retirer » asks nothing: clicked once, then Enter, Space or Enter held (its repeats),
// one name is gone from the list and from what is stored, no more, in « Toujours lus » as in
// « Jamais lus ».
test('a name’s « Retirer » clicked, then Enter, Space or Enter held: one name removed, no more', async () => {
  const allow = ['a1', 'a2', 'a3'].map((user) => ({ user, voice: null }));
  const block = ['b1', 'b2', 'b3'];
  for (const [keys, press] of Object.entries(KEYS_AFTER_DELETION)) {
    for (const list of ['allow', 'block']) {
      const what = `${keys}, ${list}`;
      const o = await openPage({ tts_get_config: { ...CONFIG, allow, block } });
      const { page } = o;
      try {
        const first = list === 'allow' ? 'a1' : 'b1';
        await page.waitForSelector(`[data-user="${first}"] .tts-remove`);
        await page.click(`[data-user="${first}"] .tts-remove`);
        await press(page);
        await press(page);
        await until(page, () => window.__mock.calls.some((c) => c.name === 'tts_set_config'));
        await until(page, () => window.__mock.unanswered === 0);
        const stored = (await calls(page, 'tts_set_config')).pop().config;
        assert.deepEqual(
          [stored.allow.map((e) => e.user), stored.block],
          list === 'allow'
            ? [['a2', 'a3'], block]
            : [
                ['a1', 'a2', 'a3'],
                ['b2', 'b3'],
              ],
          `${what}: one name removed, no more`,
        );
        assert.equal(await page.evaluate(() => document.querySelectorAll('[data-user]').length), 5, what);
        assert.equal(await page.evaluate(() => document.querySelectorAll('.modal').length), 0, `${what}: no picker`);
        assert.deepEqual(await o.check(), [], what);
      } finally {
        await o.close();
      }
    }
  }
});

// The lists' names far down the page: each list's first block is laid out with the page, at its
// own size, so that the offline voices' card after lists of a few names is where it stays (sized by
// their estimates, such blocks would hold it hundreds of pixels lower until the engine finds them
// near, which a loaded engine may do a drawing or more after what brought them); a « Jamais lus »
// block after the first one is laid out by the engine only once near the screen, sized by an
// estimate meanwhile: the wheel that brings it near finds each « Retirer » where it was laid out
// while out of sight, and nothing of the list jumps then.
test('the never-read names and the card after the lists keep their places as the wheel brings the lists near', async () => {
  const allow = ['a1', 'a2', 'a3'].map((user) => ({ user, voice: null }));
  const cases = [
    { what: 'the card after the lists', block: ['b1', 'b2', 'b3'], watched: '.tts-offline button', far: null },
    {
      what: 'a second block of names',
      block: Array.from({ length: 63 }, (_, i) => `b${i + 1}`),
      watched: '.tts-block-names:nth-child(2) .tts-remove',
      far: '.tts-block-names:nth-child(2)',
    },
  ];
  for (const { what, block, watched, far } of cases) {
    const o = await openPage({ tts_get_config: { ...CONFIG, allow, block } });
    const { page } = o;
    const laidOut = () =>
      page.$$eval(
        '.tts-block-names .tts-remove, .tts-allow-block .tts-remove',
        (n, count) => n.length === count && n.every((x) => x.checkVisibility({ contentVisibilityAuto: true })),
        allow.length + block.length,
      );
    try {
      await page.waitForSelector(watched);
      await page.waitForSelector('.tts-block-names .tts-remove');
      if (far)
        await until(
          page,
          (s) => !document.querySelector(s).checkVisibility({ contentVisibilityAuto: true }),
          `${far} .tts-remove`,
        );
      const before = await layoutPlaces(page, watched);
      assert.ok(before.length > 0, what);
      await page.mouse.move(700, 450);
      for (let n = 0; n < 30 && !(await laidOut()); n++) {
        await page.mouse.wheel(0, 400);
        await drawingsDone(page);
      }
      assert.equal(await laidOut(), true, `${what}: the wheel brought the names near`);
      assert.deepEqual(await layoutPlaces(page, watched), before, what);
      assert.deepEqual(await o.check(), [], what);
    } finally {
      await o.close();
    }
  }
});
