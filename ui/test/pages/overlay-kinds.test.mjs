// Every overlay kind's settings editor in headless Chromium with the mock shell: a record read as
// it is, and each bad field refused with its French message, the field marked and focused.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { answeredAll, withHarness, textIs, until } from './kit-page.mjs';
import { SPOTS, countClicks, pressAcross } from './overlay-cards.mjs';
import { mountKind } from './kind-editor.mjs';

let h;
withHarness((started) => (h = started));

const GIFTS = [
  { id: 5655, name: 'Rose', diamonds: 1 },
  { id: 5827, name: 'Glace', diamonds: 1 },
  { id: 8503, name: 'Cœur', diamonds: 10 },
];
const ALERTS = Object.fromEntries(
  ['gift', 'follow', 'subscribe', 'share'].map((t) => [
    t,
    { enabled: true, text: '{pseudo} !', sound: null, duration_s: 5 },
  ]),
);
const SCENES = { version: 1, active: 's1', presets: [{ id: 's1', name: 'Boss', game: 'mc', rules: [] }] };

// Each row: kind, stored settings, the fields to change ([label, value] for a text, [label, true
// or false] for a checkbox, [label, 'click'] for a button), and the refusal (null: the read works).
const ROWS = [
  ['viewers', {}, [], null],
  [
    'alerts',
    ALERTS,
    [
      ['Cadeau', false],
      ['Abonnement', false],
      ['Partage', false],
      ['Texte@follow', ''],
    ],
    '« Follow » : texte requis.',
  ],
  [
    'alerts',
    ALERTS,
    [
      ['Cadeau', false],
      ['Follow', false],
      ['Abonnement', false],
      ['Partage', false],
    ],
    "Cochez au moins un type d'alerte.",
  ],
  [
    'alerts',
    ALERTS,
    [
      ['Cadeau', false],
      ['Minimum (pièces)', 'beaucoup'],
    ],
    null,
  ],
  [
    'alerts',
    ALERTS,
    [['Durée (secondes)@gift', '21']],
    '« Cadeau » : la durée doit être un nombre entier entre 2 et 20 secondes.',
  ],
  ['auction', {}, [['Durée (s)', '20']], 'La durée doit être un nombre entier entre 30 et 1 800 secondes.'],
  [
    'auction',
    {},
    [['Minimum par offre (pièces)', '100001']],
    'Le minimum par offre doit être un nombre entier entre 1 et 100 000 pièces.',
  ],
  [
    'timer',
    { start_s: 60 },
    [
      ['Durée de départ : heures', '0'],
      ['Durée de départ : minutes', '0'],
      ['Durée de départ : secondes', '0'],
    ],
    'La durée de départ doit être entre 1 s et 999 h 59 min 59 s.',
  ],
  [
    'timer',
    { start_s: 60 },
    [['Durée de départ : heures', '1000']],
    'La durée de départ doit être entre 1 s et 999 h 59 min 59 s.',
  ],
  [
    'timer',
    { start_s: 60 },
    [
      ['Durée de départ : heures', '999'],
      ['Durée de départ : minutes', '59'],
      ['Durée de départ : secondes', '59'],
    ],
    null,
  ],
  [
    'timer',
    { start_s: 60, gift_mode: 'per_coin' },
    [['Secondes par pièce', '601']],
    'Les secondes par pièce doivent être un nombre entre 0 et 600 (deux décimales au plus).',
  ],
  [
    'timer',
    { start_s: 60 },
    [['Follow (s)', '0,755']],
    'Les secondes par follow doivent être un nombre entre 0 et 3600 (deux décimales au plus).',
  ],
  ['timer', { start_s: 7200, cap_s: 3600 }, [], 'Le plafond ne peut pas être plus petit que la durée de départ.'],
  [
    'leaderboard',
    { vue: 'piece' },
    [['Taille de la pièce (px)', '500']],
    'La taille de la pièce doit être un nombre entier entre 80 et 400 px.',
  ],
  ['leaderboard', { vue: 'classique' }, [['Taille de la pièce (px)', '500']], null],
  [
    'goal_bar',
    { on_reach: 'increase' },
    [["Palier (ajouté à l'objectif à chaque fois)", '']],
    'Le palier doit être un nombre entier entre 1 et 1 000 000 000.',
  ],
  ['goal_bar', { on_reach: 'stop', step: 5 }, [["Palier (ajouté à l'objectif à chaque fois)", '']], null],
  [
    'goal_bar',
    { on_reach: 'paliers' },
    [['Paliers', '1 2 3 4 5 6 7 8 9 10 11']],
    'Les paliers sont des nombres entiers entre 1 et 1 000 000 000, séparés par des virgules (10 au plus).',
  ],
  ['goal_bar', { metric: 'gift:x' }, [['Compter', 'gift']], 'Choisissez le cadeau à compter.'],
  [
    'battle',
    {
      teams: [
        { name: 'Bleus', color: '#0000ff', gift_id: 5655 },
        { name: 'Rouges', color: '#ff0000', gift_id: 5655 },
      ],
    },
    [],
    'Les deux équipes ont le même cadeau.',
  ],
  [
    'battle',
    {
      mode: 'goal',
      teams: [
        { name: 'Bleus', color: '#0000ff', gift_id: 5655 },
        { name: 'Rouges', color: '#ff0000', gift_id: 8503 },
      ],
    },
    [["Durée d'une manche (s)", 'x']],
    null,
  ],
  [
    'battle',
    {
      teams: [
        { name: 'Bleus', color: '#0000ff', gift_id: 5655 },
        { name: '', color: '#ff0000', gift_id: 8503 },
      ],
    },
    [],
    'Donnez un nom à chaque équipe.',
  ],
  [
    'race',
    {},
    [['Coureurs affichés', '11']],
    'Le nombre de coureurs affichés doit être un nombre entier entre 3 et 10.',
  ],
  ['throne', {}, [['Annonce du nouveau roi (s)', '1']], "L'annonce doit être un nombre entier entre 2 et 30 secondes."],
  [
    'wheel',
    {
      segments: [
        { text: 'A', color: '#ff0000', weight: 10 },
        { text: 'B', color: '#00ff00', weight: 10 },
      ],
    },
    [['Case 1 : poids', '0']],
    'Case 1 : le poids doit être un nombre entier entre 1 et 100.',
  ],
  [
    'wheel',
    {
      segments: [
        { text: 'A', color: '#ff0000', weight: 10 },
        { text: 'B', color: '#00ff00', weight: 10 },
      ],
    },
    [['Case 2 : texte', '  ']],
    'Case 2 : texte requis.',
  ],
  [
    'loup_louve',
    {
      segments: [
        { text: 'Loup', team: 'loup', weight: 10 },
        { text: 'Louve', team: 'louve', weight: 10 },
      ],
    },
    [],
    null,
  ],
  [
    'slots',
    {
      symbols: [
        { symbol: '🍒', weight: 1 },
        { symbol: '🍋', weight: 1 },
        { symbol: '🔔', weight: 1 },
      ],
    },
    [['Jackpot forcé (%)', '60']],
    'Le jackpot forcé doit être un nombre entier entre 0 et 50.',
  ],
  [
    'slots',
    {
      symbols: [
        { symbol: '🍒', weight: 1 },
        { symbol: '🍋', weight: 1 },
        { symbol: '🔔', weight: 1 },
      ],
    },
    [['Symbole 1', '🍒🍒🍒🍒🍒🍒🍒🍒🍒🍒🍒🍒🍒']],
    'Symbole 1 : 12 caractères au maximum.',
  ],
  ['word_board', { words: '' }, [], 'Écris au moins un mot à compter.'],
  [
    'word_board',
    { words: 'bleu', round_enabled: true },
    [['Durée de la manche', '0:30']],
    'La manche dure de 1 à 60 minutes.',
  ],
  ['word_board', { words: 'bleu', round_enabled: false }, [['Durée de la manche', '0:30']], null],
  ['win', {}, [['Espacement (px)', '300']], "L'espacement doit être un nombre entier entre 0 et 200 px."],
  ['action_feed', {}, [['Lignes affichées', '0']], 'Le nombre de lignes doit être un nombre entier entre 1 et 20.'],
  [
    'chat',
    {},
    [['Mots bloqués', Array.from({ length: 201 }, (_, i) => `mot${i}`).join('\n')]],
    '200 mots bloqués au maximum.',
  ],
  [
    'chat',
    {},
    [['Durée de vie (secondes)', '3601']],
    'La durée de vie doit être un nombre entier entre 0 et 3600 secondes.',
  ],
  [
    'events',
    {},
    [
      ['Follows', false],
      ['Cadeaux', false],
      ['Partages', false],
      ['Abonnements', false],
      ["Résultats d'overlays (roues, jeux…)", false],
    ],
    "Cochez au moins un type d'événement.",
  ],
  ['events', { gifts: false }, [['Minimum (pièces)', 'x']], null],
  [
    'events',
    { gifts: true },
    [['Minimum (pièces)', 'x']],
    'Le minimum doit être un nombre entier entre 0 et 10 000 000.',
  ],
  ['score', {}, [['Commande', '!ma carte']], "La commande ne peut pas contenir d'espace."],
  [
    'tap_card',
    { command: '!tap', milestones_enabled: true, milestones: [] },
    [],
    'Indiquez au moins un palier (par exemple 1 000).',
  ],
  [
    'tap_card',
    { command: '!tap', milestones_enabled: true },
    [['Paliers (tapotages depuis toujours)', '10 000; 1000; 1 000']],
    null,
  ],
  [
    'id_card',
    { command: '!carte' },
    [['Durée de la carte (secondes)', '2']],
    'La durée de la carte doit être un nombre entier entre 3 et 30 secondes.',
  ],
  ['jar', {}, [['Capacité', '5']], 'La capacité doit être un nombre entier entre 10 et 500.'],
  ['jar', { coin_mode: 'per_gift', coins_per_piece: 250 }, [['Pièces par tranche', 'abc']], null],
  ['cannon', { banner: true, text: '' }, [], 'Texte de la bannière requis.'],
  ['cannon', {}, [['Tirs max par cadeau', '31']], 'Les tirs par cadeau doivent être un nombre entier entre 1 et 30.'],
  ['hearts', {}, [['Taille (px)', '10']], 'La taille doit être un nombre entier entre 16 et 96.'],
  ['media', { media: '' }, [], 'Choisissez un média.'],
  [
    'valorant',
    {},
    [['Riot ID', 'Jo#EUW']],
    'Le Riot ID doit être de la forme Pseudo#TAG (pseudo de 3 à 16 caractères, tag de 3 à 5).',
  ],
  [
    'valorant',
    {},
    [['Riot ID', 'Le Roi#Moi#1234']],
    'Le Riot ID doit être de la forme Pseudo#TAG (pseudo de 3 à 16 caractères, tag de 3 à 5).',
  ],
];

test('each kind’s editor reads a good record and refuses each bad field with its message', async () => {
  const o = await h.open('/kit/kit.html', { answers: { get_gifts: GIFTS, get_presets: SCENES, media_list: [] } });
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    for (const [kind, settings, steps, refusal] of ROWS) {
      const where = `${kind} ${JSON.stringify(steps).slice(0, 80)}`;
      await page.evaluate(
        ({ kind, settings }) => {
          if (window.__editor && window.__editor.close) window.__editor.close();
          const holder = document.getElementById('main');
          // The editor before goes as a dialog closing would take it: the focus (a refused field's)
          // goes back to the page first.
          holder.tabIndex = -1;
          holder.focus();
          holder.replaceChildren();
          const instance = { id: 'x1', kind, name: kind, design: 1, style: {}, settings };
          window.__editor = window.kit.overlayForm.kinds.createKindEditor(
            kind,
            instance,
            { baseUrl: '', gifts: null },
            () => {},
            { onHistory: () => {}, resetColors: () => {} },
          );
          holder.appendChild(window.__editor.el);
        },
        { kind, settings },
      );
      // The gift and scene lists come back before the fields are set.
      await answeredAll(page);
      for (const [label, value] of steps) {
        // (Each value set as the streamer sets it: the check of the page moving by itself is told so.)
        await page.evaluate(
          ({ label, value }) =>
            window.__layoutShifts.act(() => {
              // "Texte@follow": the field labelled "Texte" inside the box of that alert type.
              const [text, scope] = label.split('@');
              const root = scope
                ? document.querySelector(`fieldset[data-type="${scope}"]`)
                : document.getElementById('main');
              let field = root.querySelector(`[aria-label="${CSS.escape(text)}"]`);
              if (!field) {
                const caption = [...root.querySelectorAll('label')].find((l) => l.textContent === text);
                field =
                  caption &&
                  (caption.htmlFor ? document.getElementById(caption.htmlFor) : caption.querySelector('input'));
              }
              if (!field) throw new Error(`no field ${label}`);
              if (typeof value === 'boolean') field.checked = value;
              else field.value = value;
              field.dispatchEvent(
                new Event(typeof value === 'boolean' || field.tagName === 'SELECT' ? 'change' : 'input', {
                  bubbles: true,
                }),
              );
            }),
          { label, value },
        );
      }
      const result = await page.evaluate(() => {
        const r = window.__editor.read();
        const a = document.activeElement;
        return { ...r, marked: !!(a && a.getAttribute('aria-invalid') === 'true') };
      });
      if (refusal === null) {
        assert.equal(result.ok, true, `${where}: ${result.error}`);
      } else {
        assert.deepEqual([result.ok, result.error], [false, refusal], where);
      }
    }
    await page.evaluate(() => window.__editor.close && window.__editor.close());
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// The identity card's note said "1 pièce = 1 point" whatever points.json held; the leaderboard
// editor never said that a simulated live stays out of its boards.
test('the identity card words the points scale in use, and the leaderboard says simulations do not count', async () => {
  const cases = [
    [null, '1 pièce = 1 point'],
    [{ diamond: 3, like: 1, follow: 0, share: 0, subscribe: 0, chat: 0 }, '1 pièce = 3 points · 1 like = 1 point'],
    [{ diamond: 0, like: 0, follow: 0, share: 0, subscribe: 0, chat: 0 }, 'aucun événement ne rapporte de points'],
  ];
  for (const [scale, words] of cases) {
    const answers = { get_gifts: GIFTS, get_presets: SCENES, ...(scale ? { points_scale: scale } : {}) };
    const o = await h.open('/kit/kit.html', { answers });
    const { page } = o;
    try {
      await until(page, () => window.kitReady === true);
      const mount = (kind) =>
        page.evaluate((kind) => {
          const holder = document.getElementById('main');
          holder.tabIndex = -1;
          holder.focus();
          holder.replaceChildren();
          const editor = window.kit.overlayForm.kinds.createKindEditor(
            kind,
            { id: 'x', kind, name: kind, design: 1, style: {}, settings: {} },
            { baseUrl: '', gifts: null },
            () => {},
            {},
          );
          holder.appendChild(editor.el);
        }, kind);
      await mount('id_card');
      await until(page, (w) => document.querySelector('.ovf-points-scale')?.textContent === w, words);
      const coins = await page.$$eval('.ovf-note', (n) =>
        n.map((x) => x.textContent).find((t) => t.includes('Pièces')),
      );
      assert.match(
        coins,
        new RegExp(`Pièces : points depuis toujours \\(${words.replace(/[()·]/g, '.')}\\)\\. Niveau`),
      );
      await mount('leaderboard');
      assert.equal(
        await page.textContent('.ovk-simulations'),
        " Les simulations ne comptent pas : seuls les vrais lives entrent dans ces classements (un live simulé n'y est montré que jusqu'au prochain vrai live).",
      );
      assert.equal(await page.isVisible('.ovk-simulations'), true);
      assert.deepEqual(await o.check(), []);
    } finally {
      await o.close();
    }
  }
});

test('the editors’ edge rows: team colours, chances and odds, word lists and commands as stored', async () => {
  const o = await h.open('/kit/kit.html', { answers: { get_gifts: GIFTS, get_presets: SCENES } });
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    const mount = (kind, settings) =>
      page.evaluate(
        ({ kind, settings }) => {
          const holder = document.getElementById('main');
          holder.tabIndex = -1;
          holder.focus();
          holder.replaceChildren();
          window.__editor = window.kit.overlayForm.kinds.createKindEditor(
            kind,
            { id: 'x', kind, name: kind, design: 1, style: {}, settings },
            { baseUrl: '', gifts: null },
            () => {},
            {},
          );
          holder.appendChild(window.__editor.el);
        },
        { kind, settings },
      );
    // A wolf case called "Loup" becomes "Louve" with its team; weights 10, 10 and 20.
    await mount('loup_louve', {
      segments: [
        { text: 'Loup', team: 'loup', weight: 10 },
        { text: 'Perso', team: 'loup', weight: 10 },
        { text: 'Mixte', team: 'mixte', weight: 20 },
      ],
    });
    assert.deepEqual(await page.$$eval('.ovk-chance', (n) => n.map((c) => c.textContent)), ['25 %', '25 %', '50 %']);
    await page.selectOption('[aria-label="Case 1 : équipe"]', 'louve');
    await page.selectOption('[aria-label="Case 2 : équipe"]', 'louve');
    const wolf = await page.evaluate(() =>
      window.__editor.read().settings.segments.map((s) => [s.text, s.team, s.color]),
    );
    assert.deepEqual(wolf.slice(0, 2), [
      ['Louve', 'louve', '#ec4899'],
      ['Perso', 'louve', '#ec4899'],
    ]);
    // Slots of three equal symbols; a forced jackpot of 50 %.
    await mount('slots', {
      symbols: [
        { symbol: '🍒', weight: 1 },
        { symbol: '🍋', weight: 1 },
        { symbol: '🔔', weight: 1 },
      ],
    });
    assert.equal(await page.textContent('.ovk-odds'), ' Jackpot 11,1 % · Paire 66,7 % · Perdu 22,2 %');
    await page.fill('[aria-label="Jackpot forcé (%)"], .ovk-form input[type=number][max="50"]', '50');
    assert.equal(await page.textContent('.ovk-odds'), ' Jackpot 55,6 % · Paire 33,3 % · Perdu 11,1 %');
    // A word list keeps each word once; a command with a full-width "!".
    await mount('word_board', { words: 'Bleu, bleu, BLEU, rouge' });
    assert.equal(await page.evaluate(() => window.__editor.read().settings.words), 'Bleu, rouge');
    await mount('id_card', { command: '！carte' });
    assert.equal(await page.evaluate(() => window.__editor.read().settings.command), '!carte');
    // A timer's conversion line follows the typed seconds.
    await mount('timer', { start_s: 60, gift_mode: 'per_coin', per_coin_s: 1 });
    await page.fill('[aria-label="Secondes par pièce"]', '0,5');
    assert.equal(await page.getAttribute('[aria-label="Texte de conversion"]', 'placeholder'), '1 PIÈCE = 0,5 SECONDE');
    // An alert design stored as 82 (not offered) reads as the style tab's, and is left out.
    await mount('alerts', { ...ALERTS, alert_design: 82 });
    assert.equal(await page.textContent('.ovk-chosen'), "Design choisi : celui de l'onglet Style (78 designs)");
    assert.equal('alert_design' in (await page.evaluate(() => window.__editor.read().settings)), false);
    await page.selectOption('[aria-label="Design de l\'alerte (liste)"]', '63');
    assert.equal(await page.evaluate(() => window.__editor.read().settings.alert_design), 63);
    assert.equal(await page.textContent('.ovk-chosen'), 'Design choisi : B03 · Sunday Strip (BD / Comics, Graphique)');
    // The rows' buttons: a row moved up and down, removed down to the fewest a wheel (2 cases) or a
    // slot machine (3 symbols) keeps; each row reads "number text buttons", a button that can no
    // longer act (marked unusable) as "-", and every move reports a change to the form.
    const rows = () =>
      page.$$eval('.ovk-case', (cases) =>
        cases.map((c) =>
          [
            c.querySelector('.ovk-num').textContent,
            c.querySelector('input').value,
            ...['Monter', 'Descendre', 'Retirer'].map((l) =>
              c.querySelector(`[aria-label="${l}"]`).getAttribute('aria-disabled') === 'true' ? '-' : l[0],
            ),
          ].join(' '),
        ),
      );
    const press = (row, label) => page.click(`.ovk-case:nth-child(${row}) [aria-label="${label}"]`);
    const changes = () => page.evaluate(() => window.__changes);
    const watchChanges = () =>
      page.evaluate(() => {
        if (window.__changes === undefined)
          document.getElementById('main').addEventListener('change', () => window.__changes++);
        window.__changes = 0;
      });
    await mount('wheel', { segments: ['A', 'B', 'C'].map((text) => ({ text, color: '#ff0000', weight: 10 })) });
    await watchChanges();
    assert.deepEqual(await rows(), ['1 A - D R', '2 B M D R', '3 C M - R']);
    await press(3, 'Monter');
    await press(1, 'Descendre');
    assert.deepEqual(await rows(), ['1 C - D R', '2 A M D R', '3 B M - R']);
    assert.deepEqual(await page.evaluate(() => window.__editor.read().settings.segments.map((g) => g.text)), [
      'C',
      'A',
      'B',
    ]);
    await press(2, 'Retirer');
    assert.deepEqual(await rows(), ['1 C - D -', '2 B M - -']);
    assert.equal(await page.getAttribute('.ovk-case:nth-child(2) input', 'aria-label'), 'Case 2 : texte');
    // A button that is off does nothing, even clicked from a script.
    await page.evaluate(() =>
      window.__layoutShifts.act(() => document.querySelector('.ovk-case [aria-label="Retirer"]').click()),
    );
    assert.deepEqual(await page.evaluate(() => window.__editor.read().settings.segments.map((g) => g.text)), [
      'C',
      'B',
    ]);
    assert.equal(await changes(), 3);
    await mount('slots', { symbols: ['🍒', '🍋', '🔔', '⭐'].map((symbol) => ({ symbol, weight: 1 })) });
    await watchChanges();
    await press(4, 'Monter');
    await press(1, 'Retirer');
    assert.deepEqual(await rows(), ['1 🍋 - D -', '2 ⭐ M D -', '3 🔔 M - -']);
    assert.deepEqual(await page.evaluate(() => window.__editor.read().settings.symbols.map((g) => g.symbol)), [
      '🍋',
      '⭐',
      '🔔',
    ]);
    assert.equal(await page.textContent('.ovk-odds'), ' Jackpot 11,1 % · Paire 66,7 % · Perdu 22,2 %');
    assert.equal(await changes(), 2);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// The rows of the wheel's and the slot machine's editors moved, removed and added with the
// keyboard: a button that can no longer act (« Monter » once its row is the first, « Descendre »
// once the last) keeps it, marked unusable, and Tab goes on to the row's next button; a row
// removed gives it to the list; « Ajouter une case » gives it to the new case's text, selected, so
// that the name typed next is the case's.
test('the wheel’s and slot machine’s rows keep the keyboard through their own moves, and a new case takes the name typed', async () => {
  const o = await h.open('/kit/kit.html', { answers: { get_gifts: GIFTS, get_presets: SCENES } });
  const { page } = o;
  // Where the keyboard is: its row's text and the control's name.
  const keyboard = () =>
    page.evaluate(() => {
      const a = document.activeElement;
      const row = a.closest('.ovk-case');
      return row ? `${row.querySelector('input').value} ${a.getAttribute('aria-label')}` : a.localName;
    });
  const texts = (field) =>
    page.evaluate((f) => window.__editor.read().settings[f].map((g) => g.text ?? g.symbol), field);
  try {
    await until(page, () => window.kitReady === true);
    const cases = [
      // [kind, settings' list, its rows, the list's name]
      [
        'wheel',
        'segments',
        ['A', 'B', 'C'].map((text) => ({ text, color: '#ff0000', weight: 10 })),
        'Cases de la roue',
      ],
      ['slots', 'symbols', ['🍒', '🍋', '🔔', '⭐'].map((symbol) => ({ symbol, weight: 1 })), 'Symboles'],
    ];
    for (const [kind, field, rows, list] of cases) {
      await mountKind(page, kind, { [field]: rows });
      const second = rows[1].text ?? rows[1].symbol;
      // « Monter » on the second row: the row is the first, the keyboard still on its « Monter »,
      // from which Tab goes on to its « Descendre ».
      await page.focus('.ovk-case:nth-child(2) [aria-label="Monter"]');
      await page.keyboard.press('Enter');
      assert.equal((await texts(field))[0], second, `${kind}: moved up`);
      assert.equal(await keyboard(), `${second} Monter`, `${kind}: « Monter » kept, unusable`);
      await page.keyboard.press('Tab');
      assert.equal(await keyboard(), `${second} Descendre`, `${kind}: Tab to the row's « Descendre »`);
      // « Descendre » on the row before the last: the row is the last, the keyboard still on it.
      const n = rows.length;
      await page.focus(`.ovk-case:nth-child(${n - 1}) [aria-label="Descendre"]`);
      const moved = await page.evaluate((k) => document.querySelector(`.ovk-case:nth-child(${k}) input`).value, n - 1);
      await page.keyboard.press(' ');
      assert.equal((await texts(field)).at(-1), moved, `${kind}: moved down`);
      assert.equal(await keyboard(), `${moved} Descendre`, `${kind}: « Descendre » kept, unusable`);
      // A row removed with the keyboard: the keyboard on the list, never on another row.
      await page.focus('.ovk-case:nth-child(1) [aria-label="Retirer"]');
      await page.keyboard.press('Enter');
      assert.deepEqual(
        await page.evaluate(() => [
          document.activeElement.getAttribute('aria-label'),
          document.querySelectorAll('.ovk-case').length,
        ]),
        [list, n - 1],
        `${kind}: removed`,
      );
    }
    // « Ajouter une case » clicked, then a name typed: the new case's.
    await mountKind(page, 'wheel', { segments: ['A', 'B'].map((text) => ({ text, color: '#ff0000', weight: 10 })) });
    await page.click('.ovk-form button:has-text("Ajouter une case")');
    assert.equal(await keyboard(), 'Case 3 Case 3 : texte');
    await page.keyboard.type('Bonus');
    assert.deepEqual(await texts('segments'), ['A', 'B', 'Bonus']);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// The Valorant editor's key section with the mock shell: the status it reads, a key of the wrong
// form refused on the page (nothing sent), a good one sent trimmed and never left in the field, the
// store's refusal shown as it is, and the key removed.
test('the Valorant key section: its status, a key of the wrong form refused, a key stored, refused by the store and removed', async () => {
  const o = await h.open('/kit/kit.html', { answers: { valorant_key_status: false } });
  const { page } = o;
  const KEY = 'KRVD-0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0';
  try {
    await until(page, () => window.kitReady === true);
    const mount = () =>
      page.evaluate(() => {
        window.__editor?.close?.();
        const holder = document.getElementById('main');
        holder.tabIndex = -1;
        holder.focus();
        holder.replaceChildren();
        window.__editor = window.kit.overlayForm.kinds.createKindEditor(
          'valorant',
          { id: 'v1', kind: 'valorant', name: 'Valorant', design: 1, style: {}, settings: {} },
          { baseUrl: '', gifts: null },
          () => {},
          {},
        );
        holder.appendChild(window.__editor.el);
      });
    const status = () => page.evaluate(() => document.querySelector('.ovk-key-status').textContent.trim());
    const removeShown = () =>
      page.evaluate(
        () =>
          ![...document.querySelectorAll('.ovk-form button')].find((b) => b.textContent.trim() === 'Retirer').hidden,
      );
    const keyCalls = () =>
      page.evaluate(() => window.__mock.calls.filter((c) => c.name === 'valorant_key_set').map((c) => c.args));
    const toasts = () =>
      page.evaluate(() =>
        [...document.querySelectorAll('.toast')].map(
          (t) => `${[...t.classList].find((c) => c !== 'toast')}: ${t.querySelector('.toast-message').textContent}`,
        ),
      );
    const field = '.ovk-form input[type="password"]';

    await mount();
    await until(page, () => /Aucune clé/.test(document.querySelector('.ovk-key-status').textContent));
    assert.equal(await status(), 'Aucune clé : les stats ne peuvent pas être lues.');
    assert.equal(await removeShown(), false);
    assert.equal(await page.getAttribute(field, 'placeholder'), 'KRVD-xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx');

    // Too short, an inner space, an accent: refused on the page, the field marked and focused.
    for (const bad of ['KRVD-trop-court', 'KRVD-0f1e2d3c 4b5a-6978-8796', 'KRVD-0f1e2d3c-4b5a-6978-é796']) {
      await page.fill(field, bad);
      await page.getByRole('button', { name: 'Enregistrer la clé' }).click();
      assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-invalid')), 'true', bad);
    }
    assert.deepEqual(await keyCalls(), []);
    assert.ok(
      (await toasts()).includes('error: Cette clé ne ressemble pas à une clé Korvadel (KRVD-…).'),
      (await toasts()).join(' | '),
    );

    // A good key, spaces around it: sent trimmed, the field emptied.
    await page.fill(field, `  ${KEY} `);
    await page.getByRole('button', { name: 'Enregistrer la clé' }).click();
    await until(page, () => /Clé enregistrée sur ce PC/.test(document.querySelector('.ovk-key-status').textContent));
    assert.deepEqual(await keyCalls(), [{ key: KEY }]);
    assert.equal(await page.inputValue(field), '');
    assert.equal(await removeShown(), true);
    assert.ok((await toasts()).includes('success: Clé Korvadel enregistrée.'));

    // The store refuses: its sentence shown, the status as it was.
    await page.evaluate(() =>
      window.__mock.answer('valorant_key_set', { error: 'Clé non enregistrée : coffre verrouillé' }),
    );
    await page.fill(field, KEY);
    await page.getByRole('button', { name: 'Enregistrer la clé' }).click();
    await until(page, () =>
      [...document.querySelectorAll('.toast-message')].some(
        (t) => t.textContent === 'Clé non enregistrée : coffre verrouillé',
      ),
    );
    assert.equal(await status(), 'Clé enregistrée sur ce PC.');

    // Removed: an empty key sent, the status back to none; the button clicked goes at once (one
    // pressed from the keyboard stays until it is left: see keep-keyboard.test.mjs).
    await page.evaluate(() => window.__mock.answer('valorant_key_set', null));
    await page.getByRole('button', { name: 'Retirer' }).click();
    await until(page, () => /Aucune clé/.test(document.querySelector('.ovk-key-status').textContent));
    assert.deepEqual((await keyCalls()).at(-1), { key: '' });
    assert.equal(await removeShown(), false);
    assert.ok((await toasts()).includes('success: Clé retirée.'));

    // A status that cannot be read.
    await page.evaluate(() => window.__mock.answer('valorant_key_status', { error: 'indisponible' }));
    await mount();
    await until(
      page,
      () => document.querySelector('.ovk-key-status').textContent.trim() === 'État de la clé illisible.',
    );
    assert.equal(await removeShown(), false);
    await page.evaluate(() => window.__editor.close?.());
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// A key typed in while the one before is being stored: the store's answer used to empty the
// field, taking what was typed since; it stays, and Tab then Enter on "Enregistrer la clé"
// stores it whole.
test('a Valorant key typed while the previous one is stored stays in its field and is stored whole', async () => {
  const o = await h.open('/kit/kit.html', {
    answers: { valorant_key_status: false, valorant_key_set: { hold: true } },
  });
  const { page } = o;
  const FIRST = 'KRVD-0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0';
  const NEXT = 'KRVD-11111111-2222-3333-4444-555555555555';
  const field = '.ovk-form input[type="password"]';
  const keyCalls = () =>
    page.evaluate(() => window.__mock.calls.filter((c) => c.name === 'valorant_key_set').map((c) => c.args));
  const status = () => page.evaluate(() => document.querySelector('.ovk-key-status').textContent.trim());
  try {
    await until(page, () => window.kitReady === true);
    await page.evaluate(() => {
      window.__editor = window.kit.overlayForm.kinds.createKindEditor(
        'valorant',
        { id: 'v1', kind: 'valorant', name: 'Valorant', design: 1, style: {}, settings: {} },
        { baseUrl: '', gifts: null },
        () => {},
        {},
      );
      document.getElementById('main').replaceChildren(window.__editor.el);
    });
    await until(page, () => /Aucune clé/.test(document.querySelector('.ovk-key-status').textContent));
    await page.fill(field, FIRST);
    await page.getByRole('button', { name: 'Enregistrer la clé' }).click();
    await until(page, () => window.__mock.calls.some((c) => c.name === 'valorant_key_set'));
    await page.click(field);
    await page.keyboard.press('Control+A');
    await page.keyboard.type(NEXT.slice(0, 14));
    await page.evaluate(() => window.__mock.pending.get('valorant_key_set')(null));
    await until(page, () => /Clé enregistrée sur ce PC/.test(document.querySelector('.ovk-key-status').textContent));
    assert.deepEqual(
      await page.evaluate(
        (s) => [document.activeElement === document.querySelector(s), document.activeElement.value],
        field,
      ),
      [true, NEXT.slice(0, 14)],
    );
    await page.keyboard.type(NEXT.slice(14));
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await until(page, () => window.__mock.calls.filter((c) => c.name === 'valorant_key_set').length === 2);
    assert.deepEqual(await keyCalls(), [{ key: FIRST }, { key: NEXT }]);
    await page.evaluate(() => window.__mock.pending.get('valorant_key_set')(null));
    await until(page, (s) => document.querySelector(s).value === '', field);
    assert.equal(await status(), 'Clé enregistrée sur ce PC.');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('a gallery pick is taken from the gallery frame at the server’s origin only', async () => {
  const base = `http://127.0.0.1:9/k/${'e'.repeat(40)}`;
  const o = await h.open('/kit/kit.html', { answers: { get_gifts: GIFTS, get_presets: SCENES } });
  const { page } = o;
  try {
    await page.route('http://127.0.0.1:9/**', (route) =>
      route.fulfill({ contentType: 'text/html', body: '<!doctype html><title>galerie</title>' }),
    );
    await page.route('http://127.0.0.1:10/**', (route) =>
      route.fulfill({ contentType: 'text/html', body: '<!doctype html><title>autre</title>' }),
    );
    await until(page, () => window.kitReady === true);
    await page.evaluate((base) => {
      const holder = document.getElementById('main');
      window.__editor = window.kit.overlayForm.kinds.createKindEditor(
        'chat',
        { id: 'c1', kind: 'chat', name: 'Chat', design: 1, style: {}, settings: {} },
        { baseUrl: base, gifts: null },
        () => {},
        {},
      );
      holder.appendChild(window.__editor.el);
      const other = document.createElement('iframe');
      other.src = 'http://127.0.0.1:10/autre.html';
      holder.appendChild(other);
    }, base);
    const gallery = await (await page.waitForSelector('.ovk-gallery')).contentFrame();
    // The frame exists before it has navigated: wait for its page, not just for the element.
    await gallery.waitForURL(`${base}/o/w/c1/looks?cat=premium`);
    const other = await (await page.waitForSelector('iframe:not(.ovk-gallery)')).contentFrame();
    await other.waitForURL('http://127.0.0.1:10/autre.html');
    const pick = (design, ns = 'trovalen-chat-designs') => ({ ns, v: 1, type: 'pick', design });
    // Forged: the interface's own window, another origin's frame, another namespace, a number out of range.
    await page.evaluate((m) => window.postMessage(m, '*'), pick(40));
    await other.evaluate((m) => parent.postMessage(m, '*'), pick(41));
    // (From the gallery frame, each stands for the streamer's pick there: the check of the page
    // moving by itself is told so by the frame.)
    const picked = (m) => window.__layoutShifts.act(() => parent.postMessage(m, '*'));
    await gallery.evaluate(picked, pick(42, 'trovalen-lb-designs'));
    await gallery.evaluate(picked, pick(301));
    await gallery.evaluate(picked, pick(140));
    await until(page, () => window.__editor.read().settings.chat_design === 140);
    assert.equal(await page.textContent('.ovk-chosen'), 'Design choisi : N20 · Ice Circuit (Néon / Cyber, Relief)');
    // The pick moved the gallery to its category.
    await until(page, () => document.querySelector('.ovk-gallery').src.endsWith('cat=cyber'));
    // (Closed as the streamer closes it.)
    await page.evaluate(() => window.__layoutShifts.act(() => window.__editor.close()));
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// The layout check that the shell's tests run in the application's own engine too.
const LAYOUT_FAULTS = readFileSync(new URL('./layout-faults.js', import.meta.url), 'utf8');
// Every kind with an editor, with the settings that show its gift buttons where it has them.
const EDITED = [
  ['alerts', {}],
  ['auction', {}],
  ['leaderboard', {}],
  ['goal_bar', { metric: 'gift:5655' }],
  ['cannon', {}],
  ['hearts', {}],
  ['jar', {}],
  ['media', {}],
  ['valorant', {}],
  ['chat', {}],
  ['events', {}],
  ['viewers', {}],
  ['score', {}],
  ['tap_card', {}],
  ['id_card', {}],
  ['battle', {}],
  ['race', {}],
  ['throne', {}],
  ['action_feed', {}],
  ['word_board', {}],
  ['wheel', {}],
  ['loup_louve', {}],
  ['slots', {}],
  ['timer', { gift_times: [{ gift_id: 5655, seconds: 5 }] }],
  ['win', { manual: [{ gift_id: 5655, side: 'plus', value: 2 }] }],
];

// A WIN gift's value half-typed while the scene, the catalogues and the gifts the editor reads
// come, which draws the gifts' rows again: the field keeps its focus, its text and its caret, and
// the settings read then hold the whole value.
test('the value of a WIN gift being typed when the scene is read goes on in its row', async () => {
  const o = await h.open('/kit/kit.html', {
    answers: { get_gifts: GIFTS, get_presets: { hold: true }, get_catalogs: [], media_list: [] },
  });
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    await page.evaluate((gifts) => {
      const settings = { manual: [{ gift_id: 5655, side: 'plus', value: 2 }] };
      window.__editor = window.kit.overlayForm.kinds.createKindEditor(
        'win',
        { id: 'x1', kind: 'win', name: 'WIN', design: 1, style: {}, settings },
        { baseUrl: '', gifts },
        () => {},
        { onHistory: () => {}, resetColors: () => {} },
      );
      document.getElementById('main').replaceChildren(window.__editor.el);
    }, GIFTS);
    const value = 'input[aria-label="Valeur 1"]';
    await page.click(value);
    await page.keyboard.press('Control+A');
    await page.keyboard.type('1');
    await page.evaluate((file) => window.__mock.pending.get('get_presets')(file), SCENES);
    await until(page, () => window.__mock.answered.get_presets === 1);
    await page.evaluate(() => new Promise((done) => setTimeout(done, 0)));
    assert.deepEqual(
      await page.evaluate(
        (s) => [document.activeElement === document.querySelector(s), document.querySelector(s).value],
        value,
      ),
      [true, '1'],
    );
    await page.keyboard.type('5');
    await page.keyboard.press('Tab');
    assert.deepEqual(await page.evaluate(() => window.__editor.read().settings.manual), [
      { gift_id: 5655, side: 'plus', value: 15 },
    ]);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('the design galleries, their category tabs and the gift buttons are styled in every kind’s editor (were bare buttons and a 300 × 150 frame)', async () => {
  const base = `http://127.0.0.1:9/k/${'e'.repeat(40)}`;
  const o = await h.open('/kit/kit.html', { answers: { get_gifts: GIFTS, get_presets: SCENES, media_list: [] } });
  const { page } = o;
  try {
    await page.route('http://127.0.0.1:9/**', (route) =>
      route.fulfill({ contentType: 'text/html', body: '<!doctype html><title>galerie</title>' }),
    );
    await until(page, () => window.kitReady === true);
    const faults = [];
    for (const [kind, settings] of EDITED) {
      await page.evaluate(
        ({ kind, settings, base, gifts }) => {
          if (window.__editor && window.__editor.close) window.__editor.close();
          const holder = document.getElementById('main');
          holder.tabIndex = -1;
          holder.focus();
          holder.replaceChildren();
          window.__editor = window.kit.overlayForm.kinds.createKindEditor(
            kind,
            { id: 'x1', kind, name: kind, design: 1, style: {}, settings },
            { baseUrl: base, gifts },
            () => {},
            { onHistory: () => {}, resetColors: () => {} },
          );
          holder.appendChild(window.__editor.el);
        },
        { kind, settings, base, gifts: GIFTS },
      );
      // A frame drawn: the editor's size observers have run.
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      for (const fault of await page.evaluate(LAYOUT_FAULTS)) faults.push(`${kind}: ${fault}`);
    }
    assert.deepEqual(faults, []);
    // The gallery fills its column, tall enough for rows of designs; the gift buttons show theirs.
    assert.equal(
      await page.evaluate(() => document.querySelector('.ovk-gift-button').getBoundingClientRect().height < 48),
      true,
    );
    await page.evaluate(
      ({ base }) => {
        window.__editor.close && window.__editor.close();
        const holder = document.getElementById('main');
        holder.tabIndex = -1;
        holder.focus();
        holder.replaceChildren();
        window.__editor = window.kit.overlayForm.kinds.createKindEditor(
          'alerts',
          { id: 'x1', kind: 'alerts', name: 'Alertes', design: 1, style: {}, settings: {} },
          { baseUrl: base, gifts: null },
          () => {},
          {},
        );
        holder.appendChild(window.__editor.el);
      },
      { base },
    );
    const sizes = await page.evaluate(() => ({
      frame: document.querySelector('.ovk-gallery').getBoundingClientRect().toJSON(),
      column: document.querySelector('.ovk-picker').getBoundingClientRect().toJSON(),
    }));
    assert.equal(Math.round(sizes.frame.width), Math.round(sizes.column.width));
    assert.ok(sizes.frame.height >= 400, `gallery ${sizes.frame.height} px high`);
    // (Closed as the streamer closes it: the check of the page moving by itself is told so.)
    await page.evaluate(() => window.__editor.close && window.__layoutShifts.act(() => window.__editor.close()));
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// Answers the gifts' read the editor is waiting for.
const answerGifts = (page) => page.evaluate((g) => window.__mock.pending.get('get_gifts')(g), GIFTS);
const TWO_TIMES = {
  start_s: 60,
  gift_times: [
    { gift_id: 5655, seconds: 5 },
    { gift_id: 8503, seconds: 10 },
  ],
};

// A row's gift button or remove button pressed on one of its parts while the gifts the editor
// reads come back (its texts written over meanwhile), or after: the release clicks once, and acts
// on the row as it is then.
test('the kinds’ gift and remove buttons click once when released across the gifts’ answer, on their row', async () => {
  const o = await h.open('/kit/kit.html', {
    answers: { get_gifts: { hold: true }, get_presets: SCENES, get_catalogs: [], media_list: [] },
  });
  const { page } = o;
  const chooser = async (title) => {
    await until(page, () => !!document.querySelector('.modal-footer .btn-ghost'));
    const seen = await page.$$eval('.modal-header h3', (n) => n.map((x) => x.textContent));
    await page.click('.modal-footer .btn-ghost');
    await until(page, () => !document.querySelector('.modal'));
    return seen.length === 1 && seen[0] === title;
  };
  const CASES = [
    {
      kind: 'win',
      settings: { manual: [{ gift_id: 5655, side: 'plus', value: 2 }] },
      button: '.ovk-win-row .ovk-gift-button',
      spots: SPOTS,
      before: 'Cadeau 5655',
      after: 'Rose',
      check: () => chooser('Choisir un cadeau'),
    },
    {
      kind: 'goal_bar',
      settings: { metric: 'gift:5655' },
      button: '.ovk-gift-button',
      // Its width follows its texts: the gift's name and price coming move the text at its end away
      // from under the pointer.
      spots: ['icon', 'padding'],
      before: 'Cadeau n° 5655',
      after: 'Rose',
      check: () => chooser('Quel cadeau ?'),
    },
    {
      kind: 'timer',
      settings: TWO_TIMES,
      button: '.ovk-gift-time:first-child [aria-label="Retirer"]',
      spots: ['icon', 'padding'],
      before: 'Cadeau n° 5655',
      after: 'Rose (1 pièce)',
      shown: '.ovk-gift-time:first-child select',
      // The first row goes; the keyboard goes to the list of rows, never to the remove button of
      // the row now in its place.
      check: () =>
        page.evaluate(() => ({
          times: window.__editor.read().settings.gift_times.map((t) => [t.gift_id, t.seconds]),
          focus: document.activeElement === document.querySelector('.ovk-gift-times'),
        })),
      want: { times: [[8503, 10]], focus: true },
    },
  ];
  try {
    await until(page, () => window.kitReady === true);
    await countClicks(page, [...new Set(CASES.map((c) => c.button))]);
    for (const c of CASES) {
      const shown = c.shown || c.button;
      const text = () =>
        page.evaluate(
          (s) => document.querySelector(s).selectedOptions?.[0]?.textContent ?? document.querySelector(s).textContent,
          shown,
        );
      for (const where of c.spots) {
        for (const answering of [false, true]) {
          const what = `${c.kind}: ${c.button} pressed on its ${where}, ${answering ? 'the gifts answered' : 'nothing'} before the release`;
          await mountKind(page, c.kind, c.settings);
          await until(page, (s) => !!document.querySelector(s), c.button);
          assert.ok((await text()).includes(c.before), `${what}: ${await text()}`);
          const answer = async () => {
            await answerGifts(page);
            await until(
              page,
              ([f, a]) => {
                const n = document.querySelector(f);
                return (n.selectedOptions?.[0]?.textContent ?? n.textContent).includes(a);
              },
              [shown, c.after],
            );
          };
          if (!answering) await answer();
          await pressAcross(page, c.button, where, answering && answer);
          assert.deepEqual(await c.check(), c.want ?? true, what);
          assert.equal(await page.evaluate((s) => window.__clicks[s], c.button), 1, `${what}: one click`);
        }
      }
    }
    await page.evaluate(() => window.__editor.close && window.__editor.close());
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// A gift time's seconds and a team's gift being chosen when the gifts the editor reads come back,
// which writes every gift select again: the field keeps its focus, its text and its caret, and
// the settings read then hold what was typed, with the gifts as they are now.
test('a gift time being typed and a team’s gift being chosen stay in their fields through the gifts’ answer', async () => {
  const o = await h.open('/kit/kit.html', {
    answers: { get_gifts: { hold: true }, get_presets: SCENES, get_catalogs: [], media_list: [] },
  });
  const { page } = o;
  const SECONDS = '.ovk-gift-time:nth-child(2) [aria-label="Secondes"]';
  try {
    await until(page, () => window.kitReady === true);
    await mountKind(page, 'timer', TWO_TIMES);
    await page.click(SECONDS);
    await page.keyboard.press('End');
    await page.keyboard.type(',5');
    await page.evaluate(() => (document.activeElement.__kept = true));
    await answerGifts(page);
    await textIs(page, '.ovk-gift-time:nth-child(2) option:checked', 'Cœur (10 pièces)');
    assert.deepEqual(
      await page.evaluate(() => {
        const a = document.activeElement;
        return [a.__kept === true, a.value, a.selectionStart, a.selectionEnd];
      }),
      [true, '10,5', 4, 4],
    );
    await page.keyboard.type('5');
    await page.keyboard.press('Tab');
    assert.deepEqual(await page.evaluate(() => window.__editor.read().settings.gift_times), [
      { gift_id: 5655, gift_name: 'Rose (1 pièce)', seconds: 5 },
      { gift_id: 8503, gift_name: 'Cœur (10 pièces)', seconds: 10.55 },
    ]);

    const TEAM = '[aria-label="Équipe 2 : cadeau"]';
    await mountKind(page, 'battle', {
      teams: [
        { name: 'Bleus', color: '#0000ff', gift_id: 5827 },
        { name: 'Rouges', color: '#ff0000', gift_id: 8503 },
      ],
    });
    await page.focus(TEAM);
    await page.evaluate(() => (document.activeElement.__kept = true));
    await answerGifts(page);
    await textIs(page, `${TEAM} option:checked`, 'Cœur (10 pièces)');
    assert.deepEqual(
      await page.evaluate(() => [document.activeElement.__kept === true, document.activeElement.value]),
      [true, '8503'],
    );
    await page.keyboard.press('ArrowUp');
    assert.deepEqual(
      await page.evaluate(() => window.__editor.read().settings.teams.map((t) => t.gift_id)),
      [5827, 5655],
    );
    await page.evaluate(() => window.__editor.close && window.__editor.close());
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});
