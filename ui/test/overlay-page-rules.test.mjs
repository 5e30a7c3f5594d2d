// The overlay page's rules, under node: recommended sizes and the ZEZA Studio halves, the fit of a
// page into a box, addresses, filters, the live-preview limit, export names and the "Temps…" text.
import { test } from 'node:test';
import assert from 'node:assert/strict';

globalThis.window ??= globalThis;
const r = await import('../components/overlay-editor/overlay-rules.js');

test('recommended sizes by kind, settings and the style scale', () => {
  const cases = [
    ['alerts', {}, { scale: 150 }, [750, 690]],
    ['leaderboard', { lignes: 10, metric: 'likes' }, { scale: 200 }, [1000, 1360]],
    ['leaderboard', { lignes: 2.5, metric: 'likes' }, {}, [500, 430]],
    ['leaderboard', { vue: 'piece', piece: { taille: 500 } }, {}, [640, 700]],
    ['leaderboard', { vue: 'piece', piece: { taille: 100 } }, {}, [420, 400]],
    ['leaderboard', { metric: 'top_combo' }, {}, [600, 440]],
    ['chat', {}, { scale: 200 }, [920, 1280]],
    ['events', { layout: 'ticker' }, {}, [1280, 90]],
    ['events', { max_entries: 40 }, {}, [480, 1150]],
    ['viewers', { compact: true }, {}, [300, 110]],
    ['goal_bar', { celebration: true }, { scale: 200 }, [1920, 1080]],
    ['goal_bar', { look: 47 }, {}, [560, 180]],
    ['goal_bar', { look: 30 }, {}, [380, 460]],
    ['goal_bar', { look: 3 }, {}, [620, 180]],
    ['word_board', { lignes: 5, word_size: 180, show_word: true, round_enabled: true }, {}, [500, 210 + 250 + 13 + 41]],
    ['word_board', { show_word: false }, {}, [500, 460]],
    ['wheel', { shape: 'vertical', size: 2000 }, {}, [420, 1200]],
    ['loup_louve', {}, {}, [680, 680]],
    ['slots', { size: 60 }, {}, [300, 400]],
    ['race', {}, {}, [1100, 820]],
    ['throne', { challengers: 0 }, {}, [560, 360]],
    ['throne', { challengers: 5 }, {}, [560, 425]],
    ['auction', { rows: 10 }, {}, [600, 710]],
    ['timer', { look: 20 }, {}, [400, 140]],
    ['timer', { show_bar: false }, {}, [640, 330]],
    ['timer', {}, {}, [640, 360]],
    ['action_feed', {}, {}, [520, 500]],
    ['win', {}, { scale: 50 }, [1920, 1080]],
    ['valorant', { look: 6, scale_pct: 200 }, { scale: 200 }, [1520, 2560]],
    ['valorant', { look: 9 }, { scale: 'x' }, [1240, 150]],
    ['mystery', {}, { scale: 300 }, [1000, 800]],
  ];
  for (const [kind, settings, style, [w, h]] of cases)
    assert.deepEqual(r.recommendedSize(kind, settings, style), { w, h }, `${kind} ${JSON.stringify(settings)}`);
});

test('ZEZA Studio takes 960 px: whole, two halves, or too tall; the size texts', () => {
  const whole = r.splitSize({ w: 750, h: 690 });
  assert.equal(whole.mode, 'whole');
  assert.equal(r.cardSizeText(whole), 'Taille conseillée : 750 × 690 (OBS et ZEZA Studio)');
  const halves = r.splitSize({ w: 1000, h: 1360 });
  assert.deepEqual(halves.half, { w: 1000, h: 680 });
  assert.equal(r.sizeText(halves), 'OBS : 1000 × 1360 · ZEZA Studio : deux liens « haut » et « bas » de 1000 × 680');
  assert.equal(r.cardSizeText(halves), r.sizeText(halves));
  assert.deepEqual(r.splitSize({ w: 920, h: 1280 }).half, { w: 920, h: 640 });
  assert.deepEqual(r.splitSize({ w: 1920, h: 1080 }).half, { w: 1920, h: 540 });
  const tall = r.splitSize({ w: 1520, h: 2560 });
  assert.equal(tall.mode, 'tall');
  assert.equal(
    r.sizeText(tall),
    'OBS : 1520 × 2560 · trop haut pour ZEZA Studio (960 px au plus) : baisse sa « Taille » ou son nombre de lignes',
  );
  assert.equal(r.splitSize({ w: 1921, h: 1921 }).mode, 'tall');
  assert.equal(r.splitSize({ w: 0, h: 10 }), null);
  assert.equal(r.splitSize({ w: 10, h: 960.4 }).mode, 'whole');
});

test('a page fits its box without being enlarged, centred', () => {
  assert.deepEqual(r.fitBox(1000, 500, 500, 500), { scale: 0.5, x: 0, y: 125 });
  assert.deepEqual(r.fitBox(100, 100, 500, 300), { scale: 1, x: 200, y: 100 });
  assert.deepEqual(r.fitBox(0, 100, 500, 300), { scale: 0, x: 0, y: 0 });
  assert.deepEqual(r.fitBox(100, 100, 500, -1), { scale: 0, x: 0, y: 0 });
});

test('preview addresses, link bases and the keyboard card’s accepted base', () => {
  const base = 'http://127.0.0.1:17910/k/' + 'a'.repeat(40) + '//';
  assert.equal(
    r.previewUrl(base, 'demo-lb-top-gift', 'still'),
    `http://127.0.0.1:17910/k/${'a'.repeat(40)}/o/w/demo-lb-top-gift?apercu=1&fige=1`,
  );
  assert.equal(
    r.previewUrl(base, 'a b', 'edit'),
    `http://127.0.0.1:17910/k/${'a'.repeat(40)}/o/w/a%20b?apercu=1&edit=1`,
  );
  assert.equal(r.previewUrl(base, 'x', 'live').endsWith('/o/w/x?apercu=1'), true);
  assert.equal(r.previewUrl(base, 'x').endsWith('/o/w/x'), true);
  assert.equal(r.previewUrl('', 'x', 'live'), '');
  assert.equal(r.demoPageId('lb-top_gift'), 'demo-lb-top-gift');
  assert.equal(r.templatePageId('al-neon', 'abc'), 'm--al-neon--abc');
  const status = { base_url: 'http://127.0.0.1:1/k/x', link_base_url: 'http://localtest.me:1/k/x' };
  assert.equal(r.previewBase(status), status.base_url);
  assert.equal(r.linkBaseOf(status), status.link_base_url);
  assert.equal(r.linkBaseOf({ ...status, link_base_url: '' }), status.base_url);
  assert.equal(r.previewBase({ ...status, error: 'arrêté' }), '');
  assert.equal(r.linkBaseOf({ ...status, error: 'arrêté' }), '');
  const key = 'b'.repeat(40);
  assert.equal(r.keyboardBase(`http://localtest.me:17910/k/${key}/`), `http://localtest.me:17910/k/${key}`);
  for (const bad of [
    `https://127.0.0.1:1/k/${key}`,
    `http://127.0.0.1:123456/k/${key}`,
    `http://127.0.0.1:1/k/${key.toUpperCase()}`,
    `http://EVIL:1/k/${key}`,
    'javascript:alert(1)',
  ])
    assert.equal(r.keyboardBase(bad), '', bad);
});

test('filters: category, folded search in the name or kind label, and the keyboard card', () => {
  const chat = { kind: 'chat', name: 'Mon Tchat' };
  const lb = { kind: 'leaderboard', name: 'Élite' };
  assert.equal(r.instanceMatches(chat, 'tous', ''), true);
  assert.equal(r.instanceMatches(chat, 'chat', ' tchat '), true);
  assert.equal(r.instanceMatches(chat, 'chat', 'écran'), true);
  assert.equal(r.instanceMatches(chat, 'jeux', ''), false);
  assert.equal(r.instanceMatches(lb, 'tous', 'elite'), true);
  assert.equal(r.instanceMatches(lb, 'tous', 'CLASSEMENT'), true);
  assert.equal(r.keyboardMatches('tous', ''), true);
  assert.equal(r.keyboardMatches('jeux', ''), false);
  assert.equal(r.keyboardMatches('tous', 'clavier'), true);
  assert.equal(r.keyboardMatches('tous', 'trovalen live'), true);
  assert.equal(r.keyboardMatches('tous', 'clavier roue'), false);
  assert.deepEqual(
    r.shownCategories().map((c) => c.id),
    ['tous', 'alertes', 'chat', 'classements', 'objectifs', 'animations', 'media', 'roues', 'jeux'],
  );
});

test('live previews: at most the limit, the asked card last, the oldest dropped', () => {
  const six = ['a', 'b', 'c', 'd', 'e', 'f'];
  const first = r.nextLive([], six, 4);
  assert.deepEqual(first, ['a', 'b', 'c', 'd']);
  assert.deepEqual(r.nextLive(first, six, 4, 'f'), ['b', 'c', 'd', 'f']);
  // With a dialog open the limit is 2: the latest entries stay.
  assert.deepEqual(r.nextLive(['b', 'c', 'd', 'f'], six, 2), ['d', 'f']);
  // Cards out of view leave the list; visible ones fill it in grid order.
  assert.deepEqual(r.nextLive(['b', 'c', 'd', 'f'], ['d', 'e', 'f'], 4), ['d', 'f', 'e']);
  assert.deepEqual(r.nextLive(['a'], [], 4), []);
});

test('the creation catalogue: 31 entries, demo ids, names and settings of the presets', () => {
  assert.equal(r.CREATION_CATALOGUE.length, 31);
  assert.equal(
    r.CREATION_CATALOGUE.some((e) => e.kind === 'win'),
    false,
  );
  const byId = (id) => r.CREATION_CATALOGUE.find((e) => e.id === id);
  assert.deepEqual(r.creationRequest(byId('lb-diamonds')), {
    create: { kind: 'leaderboard', name: null, metric: 'diamonds' },
    patch: null,
  });
  assert.deepEqual(r.creationRequest(byId('lb-coin-top_gift')), {
    create: { kind: 'leaderboard', name: 'Top cadeau animé', metric: 'top_gift' },
    patch: { vue: 'piece' },
  });
  assert.deepEqual(r.creationRequest(byId('lb-alt-likes')).patch, { alterner: 'diamonds', alterner_s: 3 });
  const goal = r.creationRequest(byId('goal-gifts'));
  assert.deepEqual(goal.create, { kind: 'goal_bar', name: 'Objectif de cadeaux', metric: null });
  assert.equal(goal.patch.metric, 'gift:5655');
  assert.deepEqual(r.creationRequest(byId('timer')).create, { kind: 'timer', name: null, metric: null });
  assert.equal(r.kindInfo('nouveau').icon, 'fa-tv');
});

test('export names: forbidden characters, dots, length and reserved device names', () => {
  const cases = [
    ['con', '_con.overlay.json'],
    ['LPT9', '_LPT9.overlay.json'],
    ['...', 'overlay.overlay.json'],
    ['', 'overlay.overlay.json'],
    [' <>:"/\\|?* ', 'overlay.overlay.json'],
    ['Mes  alertes: top\u0001!', 'Mes alertes top !.overlay.json'],
    ['.Top.', 'Top.overlay.json'],
    ['console', 'console.overlay.json'],
    ['é'.repeat(100), `${'é'.repeat(80)}.overlay.json`],
    [`${'a'.repeat(79)} b`, `${'a'.repeat(79)}.overlay.json`],
  ];
  for (const [name, want] of cases) assert.equal(r.exportFileName(name), want, JSON.stringify(name));
});

test('"Temps…": durations in several forms, signed; others refused', () => {
  const cases = [
    ['90 s', 90000],
    ['2:30', 150000],
    ['1 h 30', 5400000],
    ['-5 min', -300000],
    ['+45', 45000],
    ['− 1:00:05', -3605000],
    ['1h30', 5400000],
    ['2 minutes 10', 130000],
    ['1,5 h', 5400000],
    ['  +5   MIN ', 300000],
    ['2:75', null],
    ['0', null],
    ['abc', null],
    ['5 jours', null],
    ['', null],
    ['-', null],
    ['5 ms', null],
    ['1:60:00', null],
    ['999999999999 h', null],
  ];
  for (const [text, want] of cases) assert.equal(r.parseTimeAdjust(text), want, text);
});

test('card texts: captions, game statuses and toggles, round lengths, scene warnings', () => {
  assert.equal(r.captionText('slots'), 'Aperçu · ▷ Tester pour simuler (sans exécuter les scènes) · Lancer = OBS');
  assert.equal(r.captionText('media'), 'Aperçu · ▷ Tester pour simuler · Lancer = OBS');
  assert.equal(r.captionText('race'), 'Aperçu · ▷ Tester pour simuler (sans exécuter les scènes)');
  assert.equal(r.captionText('chat'), 'Aperçu · ▷ Tester pour simuler');
  assert.equal(r.statusWord('timer', r.statusOf({ t: 'finished' }, 't')), 'Terminé');
  assert.equal(r.statusWord('race', r.statusOf({}, 't')), 'Prête');
  assert.deepEqual(r.gameToggle('timer', 'running'), {
    action: 'stop',
    label: 'Pause',
    icon: 'fa-pause',
    aria: 'Pause le timer',
  });
  assert.deepEqual(r.gameToggle('battle', 'finished'), {
    action: 'start',
    label: 'Nouvelle partie',
    icon: 'fa-flag-checkered',
    aria: 'Nouvelle partie la partie',
  });
  assert.equal(r.roundLength(150), '2:30');
  assert.equal(r.roundLength(undefined), '2:00');
  const file = {
    presets: [
      {
        name: 'Boss',
        rules: [
          { actions: [{ game: 'overlay', action_id: 'launch', params: { overlay_id: 'x' } }] },
          { actions: [{ game: 'overlay', params: { overlay_id: 'x' } }] },
        ],
      },
      { name: 'Calme', rules: [{ actions: [{ game: 'mc', params: { overlay_id: 'x' } }] }] },
      { name: 'Fête', rules: [{ actions: [{ game: 'overlay', params: { overlay_id: 'x' } }] }] },
    ],
  };
  assert.deepEqual(r.launchingScenes(file, 'x'), ['Boss', 'Fête']);
  assert.equal(
    r.sceneWarning(['Boss']),
    "La scène « Boss » lance cet overlay : son action « Lancer l'overlay » ne fera plus rien (signalée dans la scène).",
  );
  assert.equal(
    r.sceneWarning(['Boss', 'Fête']),
    "Les scènes « Boss », « Fête » lancent cet overlay : leur action « Lancer l'overlay » ne fera plus rien (signalée dans chaque scène).",
  );
  assert.equal(r.sceneWarning([]), '');
});
