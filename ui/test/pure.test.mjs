// The interface's pure rules, under node.
import assert from 'node:assert/strict';
import { test } from 'node:test';

// The runtime reads `window` when it loads; under node there is no shell and no page.
globalThis.window ??= globalThis;
const { compareVersions, isNewRelease, longLabel, shortLabel } = await import('../runtime/version.js');
const { errorText, notSavedText } = await import('../runtime/errors.js');
const { createStore } = await import('../runtime/store.js');
const { isHexColour, isInlineImage } = await import('../runtime/dom.js');
const { stripMakerPrefix, gameLabel, actionLabel } = await import('../runtime/stores.js');
const { normaliseItems, placeMenu, SEPARATOR } = await import('../runtime/menu.js');
const { call, OUTSIDE_APP } = await import('../runtime/client.js');
const { getCatalogs, connectTiktok } = await import('../runtime/commands.gen.js');
const { blurText } = await import('../frame/blur.js');
const { statusTexts } = await import('../frame/status.js');
const { festDaysLeft, festEntryText } = await import('../components/fest-calendar.js');
const { notesSummary, progressText, cleanVersion } = await import('../frame/update-texts.js');
const { newGiftsText } = await import('../frame/notices.js');
const { festPhase, campaignCountdown, campaignOpen, newsDate } = await import('../pages/accueil/fest.js');
const { describeLiveEvent } = await import('../runtime/live-activity.js');
const { compactFigure, outputOptions, cachePercent } = await import('../pages/parametres/figures.js');

test('versions order, labels and the new-release marker', () => {
  const ordered = [
    '0.1.0',
    '1.0.0-beta.2',
    '1.0.0-beta.9',
    '1.0.0-beta.10',
    '1.0.0-beta.54',
    '1.0.0',
    '1.0.93',
    '1.0.94',
    'pas une version',
  ];
  for (let i = 0; i + 1 < ordered.length; i++)
    assert.ok(compareVersions(ordered[i], ordered[i + 1]) < 0, `${ordered[i]} < ${ordered[i + 1]}`);
  assert.equal(compareVersions('x', 'y'), 0);
  assert.ok(compareVersions('1.0.0-alpha', '1.0.0-alpha.1') < 0);
  assert.ok(compareVersions('1.0.0-1', '1.0.0-a') < 0);
  assert.equal(longLabel('1.0.0-beta.12'), 'Bêta 12');
  assert.equal(longLabel(' 1.0.94 '), 'Version 1.0.94');
  assert.equal(longLabel('dev'), 'dev');
  assert.equal(shortLabel('1.0.94'), 'version 1.0.94');
  assert.equal(isNewRelease('1.0.94', null), true);
  assert.equal(isNewRelease('1.0.94', '1.0.94'), false);
  assert.equal(isNewRelease('1.0.95', '1.0.94'), true);
  assert.equal(isNewRelease('dev', null), false);
});

test('the command client answers outside the application with the fallback or the outside-app message', async () => {
  assert.deepEqual(await getCatalogs(), []);
  await assert.rejects(connectTiktok({ username: 'a' }), (e) => e === OUTSIDE_APP);
  await assert.rejects(call('get_news'), (e) => e === "Disponible uniquement dans l'application Trovalen ZEZA.");
  const a = await call('x', {}, () => ({ list: [] }));
  a.list.push(1);
  assert.deepEqual(await call('x', {}, () => ({ list: [] })), { list: [] }, 'each fallback is a fresh value');
});

// A settings save the file refuses answers its cause alone: the page says what was not saved before
// it; a refusal that is a sentence of its own, or no text, shows as it is.
test('a refused save of a setting says what was not saved', () => {
  const what = 'Connexion automatique non enregistrée';
  for (const [e, shown] of [
    ['accès refusé', 'Connexion automatique non enregistrée : accès refusé'],
    [new Error('un dossier occupe la place du fichier'), `${what} : un dossier occupe la place du fichier`],
    ['écriture impossible', `${what} : écriture impossible`],
    [
      'Sortie audio introuvable : branchez-la puis réessayez.',
      'Sortie audio introuvable : branchez-la puis réessayez.',
    ],
    ["Le live n'est pas démarré", "Le live n'est pas démarré"],
    ['<img src=x>', '<img src=x>'],
    ['', ''],
    [{ code: 5 }, '{"code":5}'],
  ]) {
    assert.equal(notSavedText(what, e), shown, errorText(e));
  }
});

test('error texts, stores and outside values that reach the page', () => {
  assert.equal(errorText('Scène introuvable'), 'Scène introuvable');
  assert.equal(errorText(new Error('boum')), 'boum');
  assert.equal(errorText({ a: 1 }), '{"a":1}');
  const cyclic = {};
  cyclic.self = cyclic;
  assert.equal(errorText(cyclic), '[object Object]');
  const store = createStore(1);
  const seen = [];
  const stop = store.subscribe((v) => seen.push(v));
  store.set(1);
  stop();
  store.set(2);
  assert.deepEqual(seen, [1, 1]);
  for (const [value, ok] of [
    ['#a1B2c3', true],
    ['#abc', false],
    ['red', false],
    ['#a1b2c3;background:url(x)', false],
    [null, false],
  ]) {
    assert.equal(isHexColour(value), ok, String(value));
  }
  assert.equal(isInlineImage('data:image/png;base64,iVBORw0KGgo='), true);
  assert.equal(isInlineImage('data:image/svg+xml;base64,PHN2Zz4='), false);
  assert.equal(isInlineImage('https://p16.tiktokcdn.com/a.png'), false);
  assert.equal(isInlineImage('data:image/png;base64,abc"><img src=x>'), false);
});

test('game and action labels from the catalogues', () => {
  const list = [{ game: 'mc', label: 'Pemblor - Minecraft', actions: [{ id: 'tnt', label: 'TNT' }] }];
  assert.equal(stripMakerPrefix('PEMBLOR: Jeu'), 'Jeu');
  assert.equal(stripMakerPrefix('Pemblor   '), 'Pemblor   ');
  assert.equal(stripMakerPrefix('Pemblorette'), 'Pemblorette');
  assert.equal(stripMakerPrefix(42), 42);
  assert.equal(gameLabel('mc', list), 'Minecraft');
  assert.equal(gameLabel('', list), '?');
  assert.equal(gameLabel('overlay', list), 'Overlay');
  assert.equal(gameLabel('autre', list), 'autre');
  assert.equal(actionLabel('mc', 'tnt', list), 'TNT');
  assert.equal(actionLabel('overlay', 'timer_reset', list), 'Relancer le timer');
  assert.equal(actionLabel('mc', 'x', list), 'x');
});

test('context menu items and placement', () => {
  const a = { id: 'a', label: 'A' };
  const b = { id: 'b', label: 'B' };
  assert.deepEqual(normaliseItems([SEPARATOR, SEPARATOR]), []);
  assert.deepEqual(normaliseItems([a, SEPARATOR, SEPARATOR, null, b, SEPARATOR]), [a, SEPARATOR, b]);
  assert.deepEqual(placeMenu(100, 580, 200, 300, 800, 600), { left: 100, top: 280, maxHeight: null });
  assert.deepEqual(placeMenu(700, 10, 200, 700, 800, 600), { left: 500, top: 8, maxHeight: 584 });
});

test('status pill texts', () => {
  assert.deepEqual(statusTexts({ state: 'idle' }), { state: 'idle', text: 'Déconnecté', detail: '' });
  // A simulated live: still idle (the button connects), but the pill says that it runs.
  assert.equal(statusTexts({ state: 'idle', simulating: true }).text, 'Simulation en cours');
  assert.equal(statusTexts({ state: 'idle', simulating: true }).state, 'idle');
  assert.equal(statusTexts({ state: 'idle', simulating: false }).text, 'Déconnecté');
  assert.equal(statusTexts({ state: 'what' }).text, 'Déconnecté');
  assert.equal(statusTexts({ state: 'reconnecting', error: 'coupé' }).detail, 'coupé');
  assert.equal(
    statusTexts({ state: 'waiting', username: 'lina', ended: false }).detail,
    'En attente du live de @lina… (vérifié chaque minute)',
  );
  assert.equal(statusTexts({ state: 'waiting', username: 'lina', ended: true }).text, 'Zeza terminé');
});

test('blurred overlay advice', () => {
  const report = { page: 'p', vw: 540, vh: 960, dw: 1080, dh: 1920, dpr: 1, scale: 0.5, host: 'obs', at: 1000 };
  assert.equal(
    blurText(report, 1000),
    "Source 540 × 960 dans OBS : l'overlay est réduit à 50 % et devient flou une fois agrandi. Règle la source sur 1080 × 1920.",
  );
  assert.match(
    blurText({ ...report, host: 'studio' }, 1000),
    /^Source 540 × 960 dans ZEZA Studio : .* Colle plutôt ses deux liens/,
  );
  assert.match(
    blurText({ ...report, host: 'studio', vw: 1080, dpr: 1 }, 1000),
    /^ZEZA Studio a réduit la source à la hauteur de ton écran \(1080 × 960\)/,
  );
  assert.match(
    blurText({ ...report, host: 'autre' }, 1000),
    /dans la source navigateur .* Dans OBS, règle la source sur 1080 × 1920 ;/,
  );
  assert.equal(blurText(report, 1601), null);
  assert.equal(blurText({ ...report, scale: 0.95 }, 1000), null);
});

test('update texts', () => {
  assert.equal(progressText(12345678, 50000000), '12,3 Mo / 50,0 Mo (24 %)');
  assert.equal(progressText(5, null), '0,0 Mo');
  assert.equal(notesSummary('- a\nLigne\n- b'), 'Ligne');
  assert.equal(notesSummary('x'.repeat(100)), 'x'.repeat(89) + '…');
  assert.equal(cleanVersion('1.0.95<script>'), '1.0.95script');
  assert.equal(newGiftsText(1), '1 nouveau cadeau TikTok ajouté au catalogue.');
  assert.equal(newGiftsText(3), '3 nouveaux cadeaux TikTok ajoutés au catalogue.');
});

test('ZEZA Fest phases, the campaign and dates of the home page', () => {
  const at = (s) => Date.parse(s);
  assert.equal(festPhase(at('2026-11-19T12:00:00Z')).kicker, 'Power League dans 1 j');
  const between = festPhase(at('2026-12-07T12:00:00Z'));
  assert.equal(between.phase.label, 'Fandom et Talent League');
  assert.equal(between.running, false);
  assert.equal(festPhase(at('2026-12-21T12:00:00Z')).kicker, 'Finale mondiale en cours · 1 j restant');
  assert.equal(festPhase(at('2026-12-19T12:00:00Z')).kicker, 'Finale mondiale en cours · 3 j restants');
  assert.equal(festPhase(at('2026-12-22T00:00:00Z')), null);
  assert.equal(campaignCountdown(at('2026-11-30T22:00:00Z')), 'Dernier jour');
  assert.equal(campaignOpen(at('2026-11-30T23:00:00Z')), false);
  assert.equal(festDaysLeft(at('2026-12-14T23:00:00Z')), 1);
  assert.equal(festDaysLeft(at('2026-12-16T00:00:00Z')), 0);
  assert.equal(newsDate('2026-12-10'), '10/12/2026');
  assert.equal(newsDate('bientôt'), 'bientôt');
});

test('live activity lines', () => {
  const user = { id: '1', nick: 'Lina' };
  assert.equal(
    describeLiveEvent({ user, kind: { type: 'gift', gift_id: 1, gift_name: 'Rose', count: 1, diamonds: 1 } }).text,
    'Lina a envoyé 1 × Rose (1 diamant)',
  );
  assert.equal(describeLiveEvent({ user, kind: { type: 'follow' } }).text, 'Lina te suit');
  assert.equal(describeLiveEvent({ user: null, kind: { type: 'share' } }).text, 'Un spectateur a partagé le live');
  assert.equal(describeLiveEvent({ user, kind: { type: 'room_stats', viewers: 3 } }), null);
});

test('settings figures, output list and gift cache bar', () => {
  assert.equal(compactFigure(9999), '9\u202f999');
  assert.equal(compactFigure(12345), '12,3 k');
  assert.equal(compactFigure(1250000), '1,2 M');
  assert.equal(compactFigure(-1), '');
  assert.equal(compactFigure(Infinity), '');
  assert.deepEqual(
    outputOptions(
      [
        { id: 'a', name: 'Casque', default: true },
        { id: 'b', name: ' Casque ' },
        { id: '', name: 'vide' },
        { id: 'c', name: '   ' },
      ],
      'x',
    ).map((o) => o.label),
    [
      'Sortie par défaut de Windows (Casque)',
      'Casque',
      'Casque (2)',
      'Sortie sans nom',
      'Sortie choisie introuvable (débranchée ?)',
    ],
  );
  assert.equal(cachePercent(999, 1000), 99);
  assert.equal(cachePercent(1000, 1000), 100);
  assert.equal(cachePercent(0, 0), 0);
});

test('overlay diagnostic: the overlay tested, the report and the conclusions', async () => {
  const d = await import('../pages/parametres/diag-rules.js');
  assert.equal(
    d.pickOverlay([
      { id: 'Bad Id', kind: 'leaderboard' },
      { id: 'c1', kind: 'chat' },
      { id: 'g1', kind: 'goal_bar' },
    ]).id,
    'g1',
  );
  assert.equal(d.pickOverlay([]), null);
  assert.equal(d.previewPath(null), '/o/top/gifteur');
  assert.equal(d.hideLinkCode('http://127.0.0.1:8/k/abc123/o/w/x?y#z'), 'http://127.0.0.1:8/k/…/o/w/x?y#z');
  assert.equal(d.windowsText('15.0.0', ''), 'Windows 11 (15.0.0)');
  assert.equal(d.windowsText(null, 'Mozilla/5.0 (Windows NT 10.0; Win64)'), 'Windows 10 ou 11');
  assert.equal(d.webviewVersion('Chrome/120.0.1 Safari Edg/120.0.2210.61'), '120.0.2210.61');
  let probe = d.newProbe();
  for (const m of [
    { type: 'ov-diag', step: 'drawn', n: 2 },
    { type: 'ov-diag', step: 'drawn', n: 'x' },
    { type: 'autre', step: 'script' },
    { type: 'ov-diag', step: 'ping', ok: 'true' },
  ]) {
    probe = d.probeStep(probe, m);
  }
  assert.deepEqual([probe.drawn, probe.script, probe.ping], [2, false, false]);

  const ok = { ok: true, ms: 1, detail: '' };
  const diag = (extra = {}) => ({
    status: { base_url: 'http://127.0.0.1:1/k/zz', port: 1, error: null },
    port_open: ok,
    ping: ok,
    page: ok,
    stream: ok,
    links: [{ host: 'ov.localhost', ips: ['127.0.0.1'], loopback: true, ping: ok }],
    streams_open: 0,
    streams_max: 0,
    zeza_pages: [],
    refusals: [],
    ...extra,
  });
  const report = (x, probe = null, picked = null) =>
    d.buildReport({
      version: '1.0.94',
      windows: 'w',
      webview: 'v',
      userAgent: 'ua',
      diag: x,
      picked,
      path: d.previewPath(picked),
      probe,
    });
  const none = report(null);
  assert.deepEqual(none.serveur, { erreur: 'diagnostic du serveur impossible' });
  assert.equal(none.webview.type, 'top');
  assert.equal(d.conclusions(none, null, null)[0].title, "Le diagnostic du serveur n'a pas pu tourner");
  assert.deepEqual(d.checkLines(none, null)[0], { state: 'failed', label: 'Tests du serveur', detail: 'impossibles' });
  const refused = report(
    diag({ refusals: ['origin', 'host', 'origin'].map((reason) => ({ reason, path: '/k/secret/o/x' })) }),
  );
  assert.equal(refused.serveur.refus[0].page, '/k/…/o/x');
  assert.deepEqual(
    d.conclusions(refused, null, null).map((c) => c.title),
    ['Le serveur a refusé des demandes (vérification : origin, host)'],
  );
  const drawnNothing = { ...d.newProbe(), loaded: true, script: true, ping: true, snapshot: true, drawn: null };
  assert.deepEqual(
    d
      .conclusions(report(diag(), drawnNothing, { id: 'c', kind: 'chat' }), drawnNothing, { id: 'c', kind: 'chat' })
      .map((c) => c.grave),
    [false],
  );
  assert.equal(
    d.conclusions(report(diag(), drawnNothing), drawnNothing, null)[0].title,
    'La page se charge mais ne dessine rien',
  );
  const silent = { ...d.newProbe(), loaded: true };
  assert.match(d.conclusions(report(diag(), silent), silent, null)[0].title, /^WebView2 bloque/);
  // A probe that ran out of its time names no cause it did not see: it says which step it waited
  // for, and how long. What it did see fail is said as before.
  const late = (state) => ({ ...d.newProbe(), timed_out: true, ms: 15012, ...state });
  const LATE = [
    // [what, probe, picked, first conclusion, the framed lines that failed]
    [
      'nothing came',
      late({}),
      null,
      "L'aperçu dans l'app ne s'est pas chargé en 15 s : le test a manqué de temps",
      ["Aperçu dans l'app : la page se charge — pas de réponse en 15 s"],
    ],
    [
      'loaded, no script yet',
      late({ loaded: true }),
      null,
      "L'aperçu dans l'app ne s'est pas chargé en 15 s : le test a manqué de temps",
      ["Aperçu dans l'app : la page se charge — pas de réponse en 15 s"],
    ],
    [
      'no data yet',
      late({ loaded: true, script: true, ping: true, stream_open: true }),
      null,
      "L'aperçu dans l'app n'a pas reçu ses données en 15 s : le test a manqué de temps",
      ["Aperçu dans l'app : données reçues — pas de réponse en 15 s"],
    ],
    [
      'the stream failed',
      late({ loaded: true, script: true, ping: true, stream_error: true }),
      null,
      'Les aperçus ne reçoivent pas de données : flux bloqué dans la WebView',
      ["Aperçu dans l'app : données reçues — pas de réponse en 15 s"],
    ],
    [
      'the ping failed',
      late({ loaded: true, script: true, ping: false }),
      null,
      "La page d'aperçu se charge mais ne joint pas le serveur",
      ["Aperçu dans l'app : données reçues — pas de réponse en 15 s"],
    ],
    [
      'nothing drawn yet',
      late({ loaded: true, script: true, ping: true, snapshot: true }),
      null,
      "L'aperçu dans l'app n'a rien dessiné en 15 s : le test a manqué de temps",
      ["Aperçu dans l'app : quelque chose est dessiné — pas de réponse en 15 s"],
    ],
  ];
  for (const [what, probe, picked, title, failed] of LATE) {
    const r = report(diag(), probe, picked);
    assert.equal(r.webview.delai_depasse, true, what);
    const first = d.conclusions(r, probe, picked)[0];
    assert.equal(first.title, title, what);
    assert.doesNotMatch(first.title, /bloque l'accès/, what);
    const lines = d
      .checkLines(r, probe)
      .filter((l) => l.state === 'failed')
      .map((l) => (l.detail ? `${l.label} — ${l.detail}` : l.label));
    assert.deepEqual(lines, failed, what);
  }
  // The server's stream check in the streamer's words; the report keeps the server's own.
  const streamLine = (detail, ok) =>
    d.checkLines(report(diag({ stream: { ok, ms: 1, detail } })), null).find((l) => l.label.startsWith("Flux d'aperçu"))
      .detail;
  assert.equal(streamLine('snapshot reçu', true), 'données reçues');
  assert.equal(streamLine('aucun snapshot en 3 s', false), 'aucune donnée en 3 s');
  assert.equal(streamLine('flux fermé sans snapshot', false), 'flux fermé sans données');
  assert.equal(
    report(diag({ stream: { ok: true, ms: 1, detail: 'snapshot reçu' } })).serveur.flux_apercu.detail,
    'snapshot reçu',
  );
  const long = report(diag({ status: { base_url: 'x'.repeat(300), port: 1 } }));
  assert.equal(long.serveur.base_url.length, 120);
});

// While another program held the overlay port the diagnostic showed a green « Serveur en écoute »
// (that program was what listened) and advised a restart that the server's own retries make
// needless. Each state of the server: its port line and its first conclusion.
test('overlay diagnostic: the port line and the advice follow the server serving, its port held, stopped', async () => {
  const d = await import('../pages/parametres/diag-rules.js');
  const ok = { ok: true, ms: 1, detail: 'en écoute' };
  const notAsked = { ok: false, ms: 0, detail: "non testé : le serveur d'overlays ne sert pas" };
  const HELD =
    "Serveur d'overlays 127.0.0.1:9 en attente : un autre programme occupe ce port. Ferme-le, ou lance Trovalen ZEZA avec un autre port (variable d'environnement TROVALEN_OVERLAY_PORT, par exemple 17911), puis recopie tes liens d'overlay.";
  const STOPPED = "Serveur d'overlays 127.0.0.1:9 arrêté : refusé";
  const report = (status, portOpen, ping) =>
    d.buildReport({
      version: '1.0.94',
      windows: 'w',
      webview: 'v',
      userAgent: 'ua',
      diag: {
        status: { base_url: 'http://127.0.0.1:9/k/zz', port: 9, error: null, ...status },
        port_open: portOpen,
        ping,
        page: ping,
        stream: ping,
        links: [{ host: 'localtest.me', ips: ['127.0.0.1'], loopback: true, ping }],
        refusals: [],
      },
      picked: null,
      path: d.previewPath(null),
      probe: null,
    });
  const CASES = [
    // [what, status, port probe, ping, port line, first conclusion (title, and its action)]
    [
      'serving',
      {},
      ok,
      ok,
      { state: 'ok', label: 'Serveur en écoute sur le port 9', detail: '' },
      ["Tout fonctionne depuis l'app"],
    ],
    [
      'held',
      { error: HELD, port_held: true },
      ok,
      notAsked,
      {
        state: 'failed',
        label: "Le serveur d'overlays n'écoute pas sur le port 9",
        detail: "un autre programme l'occupe : le serveur d'overlays réessaie jusqu'à ce qu'il se libère",
      },
      // The headline says why in a whole sentence, the advice below it (the held words' own is
      // not said twice).
      [
        "Le serveur d'overlays ne tourne pas : un autre programme occupe son port 9.",
        "Ferme l'autre programme qui utilise le port 9 : Trovalen ZEZA réessaie tout seul et les overlays reviennent dès que le port se libère, sans relancer l'app.",
      ],
    ],
    [
      'stopped',
      { error: STOPPED },
      { ok: false, ms: 1, detail: 'Connection refused' },
      notAsked,
      { state: 'failed', label: "Le serveur d'overlays n'écoute pas sur le port 9", detail: 'Connection refused' },
      // Nobody else listens there: the advice is a new start, not closing another program.
      // The server's words name it: the headline is its reason, a whole sentence.
      [`${STOPPED}.`, 'Relance Trovalen ZEZA pour le retrouver.'],
    ],
  ];
  for (const [what, status, portOpen, ping, portLine, advice] of CASES) {
    const r = report(status, portOpen, ping);
    assert.equal(r.serveur.port_occupe, status.port_held === true, what);
    assert.deepEqual(d.checkLines(r, null)[0], portLine, what);
    const first = d.conclusions(r, null, null, 'linux')[0];
    assert.deepEqual([first.title, first.action].slice(0, advice.length), advice, what);
  }
});

// Stopped for good by a refused bind (a port the system forbids), the diagnostic advised closing
// another program on the port while its own line said nothing listened there, the previews that
// it comes back by itself. Each cause the status names: the diagnostic's headline (the server's
// reason in full, never cut in a word) and advice, and the previews' words.
test('a server stopped for good: the words of each cause, in the diagnostic and the previews', async () => {
  const d = await import('../pages/parametres/diag-rules.js');
  const o = await import('../runtime/overlay-server.js');
  const refusedPort = "Serveur d'overlays 127.0.0.1:80 arrêté : Linux interdit ce port à Trovalen ZEZA";
  const noAddress = "Serveur d'overlays 127.0.0.1:9 arrêté : l'adresse 127.0.0.1 n'existe pas sur ce PC";
  const other = "Serveur d'overlays 127.0.0.1:9 arrêté : trop de fichiers et de connexions ouverts sur le PC";
  const ANOTHER_PORT =
    "Relancer sur ce port n'y change rien : lance Trovalen ZEZA avec un autre port (variable d'environnement TROVALEN_OVERLAY_PORT, par exemple 17911), puis recopie tes liens d'overlay.";
  const LOOPBACK =
    "Relancer n'y change rien tant que 127.0.0.1 manque : réactive l'interface réseau locale (loopback) du PC, puis relance Trovalen ZEZA.";
  const RESTART = 'Relance Trovalen ZEZA pour le retrouver.';
  const OWN = "Aperçu indisponible (serveur d'overlays arrêté).";
  const CAUSES = [
    // [what, error, stop_cause, the diagnostic's advice, the previews' words]
    [
      'port refused',
      refusedPort,
      'port_refused',
      ANOTHER_PORT,
      `Aperçu indisponible : ${refusedPort}. ${ANOTHER_PORT}`,
    ],
    ['address missing', noAddress, 'address_missing', LOOPBACK, `Aperçu indisponible : ${noAddress}. ${LOOPBACK}`],
    ['another failure', other, 'failed', RESTART, `Aperçu indisponible : ${other}. ${RESTART}`],
    // A status that names no cause: a new start, and each page's own words for its previews.
    ['no cause named', other, null, RESTART, OWN],
    ['an unknown cause', other, 'autre', RESTART, OWN],
  ];
  const notAsked = { ok: false, ms: 0, detail: "non testé : le serveur d'overlays ne sert pas" };
  for (const [what, error, cause, advice, preview] of CAUSES) {
    const status = { base_url: '', port: 80, error, port_held: false, stop_cause: cause };
    const report = d.buildReport({
      version: '1.0.94',
      diag: {
        status,
        port_open: { ok: false, ms: 1, detail: 'connexion refusée' },
        ping: notAsked,
        page: notAsked,
        stream: notAsked,
        links: [],
        refusals: [],
      },
      picked: null,
      path: '/o/top/gifteur',
      probe: null,
    });
    assert.equal(report.serveur.cause_arret, cause, what);
    const all = d.conclusions(report, null, null, 'linux');
    assert.deepEqual(
      all.map((c) => [c.title, c.action]),
      [[`${error}.`, advice]],
      what,
    );
    assert.doesNotMatch(all[0].action, /Ferme l'autre programme/, what);
    assert.equal(o.serverState(status), 'stopped', what);
    assert.equal(o.unavailableText(status, OWN), preview, what);
  }
  // The floating dock's words: the reason, then what to do about its cause.
  assert.equal(o.stoppedText(`${refusedPort}. `, 'port_refused'), `${refusedPort}. ${ANOTHER_PORT}`);
  assert.equal(o.stoppedText(other, undefined), `${other}. ${RESTART}`);
  // The report cuts every text to 120 characters for support; the headline keeps the reason whole
  // (the held port's in its own words).
  const HELD =
    "Serveur d'overlays 127.0.0.1:17910 en attente : un autre programme occupe ce port. Ferme-le, ou lance Trovalen ZEZA avec un autre port (variable d'environnement TROVALEN_OVERLAY_PORT, par exemple 17911), puis recopie tes liens d'overlay.";
  const longReason = `${other} ${'x'.repeat(120)} fin`;
  for (const [status, headline] of [
    [
      { base_url: '', port: 17910, error: HELD, port_held: true },
      "Le serveur d'overlays ne tourne pas : un autre programme occupe son port 17910.",
    ],
    [{ base_url: '', port: 17910, error: longReason, stop_cause: 'failed' }, `${longReason}.`],
  ]) {
    const long = d.buildReport({
      version: '1',
      diag: { status, port_open: notAsked, ping: notAsked, links: [], refusals: [] },
      picked: null,
      path: '/o/top/gifteur',
      probe: null,
    });
    assert.equal(long.serveur.erreur, status.error.slice(0, 120));
    assert.equal(d.conclusions(long, null, null)[0].title, headline);
    assert.doesNotMatch(d.reportText(long), / fin"|liens d'overlay\./, 'the report itself stays cut');
  }
});

// With its links blocked the diagnostic advised « le lien https (« Copier le lien ») », which no
// copy button gives (each gives http://127.0.0.1…, and the hosted link is « non testé »): the
// advice names the links the buttons give.
test('the diagnostic names the links the copy buttons give', async () => {
  const d = await import('../pages/parametres/diag-rules.js');
  const ok = { ok: true, ms: 1, detail: '' };
  const fine = { ...d.newProbe(), loaded: true, script: true, ping: true, snapshot: true, drawn: 4 };
  const conclusionsOf = (links, status) =>
    d.conclusions(
      d.buildReport({
        version: '1',
        diag: {
          status: { base_url: 'http://127.0.0.1:9/k/zz', port: 9, error: null, ...status },
          port_open: ok,
          ping: ok,
          page: ok,
          stream: ok,
          links,
          refusals: [],
        },
        picked: null,
        path: '/o/top/gifteur',
        probe: fine,
      }),
      fine,
      null,
      'linux',
    );
  const blocked = conclusionsOf([{ host: 'localtest.me', ips: [], loopback: false, ping: null }], {
    link_blocked: true,
    link_base_url: 'http://127.0.0.1:9/k/zz',
  });
  assert.deepEqual(
    blocked.map((c) => [c.title, c.action]),
    [
      [
        'Le lien localtest.me est bloqué par ton réseau',
        'Les boutons « Copier le lien » donnent des liens en 127.0.0.1 : colle-les dans OBS et TikTok ZEZA Studio à la place des anciens. Pour garder localtest.me, ajoute la ligne « 127.0.0.1 localtest.me » au fichier /etc/hosts.',
      ],
    ],
  );
  const working = conclusionsOf([{ host: 'localtest.me', ips: ['127.0.0.1'], loopback: true, ping: ok }], {
    link_base_url: 'http://localtest.me:9/k/zz',
  });
  assert.equal(working[0].title, "Tout fonctionne depuis l'app");
  assert.match(working[0].action, /« Copier le lien » \(http:\/\/localtest\.me…\)/);
  for (const c of [...blocked, ...working]) assert.doesNotMatch(c.action, /https/, c.title);
});

// While the links' host is not chosen (a slow or silent name server), the status named the first
// candidate and « Copier » copied it; the check then settled on 127.0.0.1 and the pasted link was
// dead. While `link_pending`, no page's rule gives a link, and every preview still has its address.
test('no link while the links host is not chosen, the previews kept', async () => {
  const o = await import('../runtime/overlay-server.js');
  const { screenLinks } = await import('../components/screens/screens-rules.js');
  const { boardLinks: panelLinks } = await import('../components/board-panel/board-rules.js');
  const { festLinks } = await import('../pages/livefest/fest-rules.js');
  const { creationLinks } = await import('../pages/creations/creations-rules.js');
  const { boardLinks: giftLinks } = await import('../pages/points/gift-boards-rules.js');
  const { pageLink } = await import('../pages/animations/animations-rules.js');
  const { linkBaseOf } = await import('../components/overlay-editor/overlay-rules.js');
  const { linkBase: repairBase } = await import('../frame/link-repair.js');
  const base = 'http://127.0.0.1:9/k/zz';
  const pending = { base_url: base, link_base_url: '', link_blocked: false, link_pending: true, error: null };
  const chosen = { ...pending, link_base_url: 'http://localtest.me:9/k/zz/', link_pending: false };
  const links = (status) => ({
    base: o.linkBase(status),
    overlay: linkBaseOf(status),
    repair: repairBase(status),
    screen: screenLinks(status, 'ab12cd34').link,
    panel: panelLinks(status, 'scene-ab12cd34').link,
    fest: festLinks(status, 'k1').link,
    creation: creationLinks(status, '0000000e').link,
    gift: giftLinks(status, 'k2').link,
    animations: pageLink(status),
  });
  assert.deepEqual(links(pending), {
    base: '',
    overlay: '',
    repair: '',
    screen: null,
    panel: null,
    fest: '',
    creation: '',
    gift: '',
    animations: '',
  });
  assert.deepEqual(links(chosen), {
    base: 'http://localtest.me:9/k/zz',
    overlay: 'http://localtest.me:9/k/zz/',
    repair: 'http://localtest.me:9/k/zz/',
    screen: 'http://localtest.me:9/k/zz/o/w/ecran-ab12cd34',
    panel: 'http://localtest.me:9/k/zz/o/w/scene-ab12cd34',
    fest: 'http://localtest.me:9/k/zz/o/w/livefest-k1',
    creation: 'http://localtest.me:9/k/zz/o/w/creation-0000000e',
    gift: 'http://localtest.me:9/k/zz/o/w/classement-cadeau-k2',
    animations: 'http://localtest.me:9/k/zz/o/w/animations-cadeaux',
  });
  // Blocked: the links are the server's own address.
  assert.equal(o.linkBase({ ...chosen, link_base_url: base, link_blocked: true }), base);
  assert.equal(o.linkPending(pending), true);
  assert.equal(o.linkPending(chosen), false);
  assert.equal(o.linkPending({ ...pending, error: 'Serveur arrêté' }), false, 'a stopped server has no links at all');
  // The previews are on the server's own address meanwhile.
  assert.equal(screenLinks(pending, 'ab12cd34').preview, `${base}/o/w/ecran-ab12cd34?apercu=1`);
  assert.equal(creationLinks(pending, '0000000e').live, `${base}/o/w/creation-0000000e?apercu=1`);
  assert.equal(festLinks(pending, 'k1').preview, `${base}/o/w/livefest-k1?apercu=1`);
});

// The overlay server's state as the pages read it from its status.
test('the overlay server state: unknown before a status, serving, its port held, stopped', async () => {
  const o = await import('../runtime/overlay-server.js');
  for (const [status, state] of [
    [null, 'unknown'],
    [undefined, 'unknown'],
    [{ error: null, base_url: 'http://127.0.0.1:9/k/a' }, 'serving'],
    [{ error: null, port_held: false }, 'serving'],
    [{ error: 'Port 9 occupé', port_held: true }, 'held'],
    [{ error: 'Port 9 occupé', port_held: false }, 'stopped'],
    [{ error: "Serveur d'overlays indisponible hors de l'application." }, 'stopped'],
  ]) {
    assert.equal(o.serverState(status), state, JSON.stringify(status));
  }
  assert.equal(o.heldText(' Port 9 occupé. '), 'Port 9 occupé. Il revient tout seul dès que le port se libère.');
  assert.equal(
    o.heldShort({ port: 9, error: 'x', port_held: true }),
    'Port 9 occupé par un autre programme. Il revient tout seul dès que le port se libère.',
  );
});

// The Overlay page said « Serveur d'overlays : Serveur d'overlays 127.0.0.1:979 arrêté : … », its
// label doubled by the server's own words. What a page says of a server that does not serve, in
// full: the server's words (they name it), each a whole sentence, then what follows from its state.
test('what a page says of the server that does not serve: its own words, whole sentences, no label again', async () => {
  const o = await import('../runtime/overlay-server.js');
  const HELD =
    "Serveur d'overlays 127.0.0.1:9 en attente : un autre programme occupe ce port. Ferme-le, ou lance Trovalen ZEZA avec un autre port (variable d'environnement TROVALEN_OVERLAY_PORT, par exemple 17911), puis recopie tes liens d'overlay.";
  const REFUSED = "Serveur d'overlays 127.0.0.1:979 arrêté : Linux interdit ce port à Trovalen ZEZA";
  for (const [what, status, said] of [
    ['before any status', null, ''],
    ['serving', { error: null }, ''],
    ['its port held', { error: HELD, port_held: true }, `${HELD} Il revient tout seul dès que le port se libère.`],
    [
      'stopped for good, with its cause',
      { error: REFUSED, stop_cause: 'port_refused' },
      `${REFUSED}. Relancer sur ce port n'y change rien : lance Trovalen ZEZA avec un autre port (variable d'environnement TROVALEN_OVERLAY_PORT, par exemple 17911), puis recopie tes liens d'overlay.`,
    ],
    ['stopped, no cause named', { error: REFUSED }, `${REFUSED}.`],
    ['stopped, its words a sentence already', { error: ' Serveur indisponible. ' }, 'Serveur indisponible.'],
  ]) {
    assert.equal(o.serverText(status), said, what);
  }
  assert.equal(o.heldText('Port 9 occupé'), 'Port 9 occupé. Il revient tout seul dès que le port se libère.');
});

// On Linux the diagnostic's conclusions told the user to update Microsoft Edge WebView2 or to edit
// "le fichier hosts de Windows": every conclusion that names the system or its web engine is
// worded for the system given, Windows keeping its own words.
test('the diagnostic speaks of the system it runs on: no Windows component named on Linux', async () => {
  const d = await import('../pages/parametres/diag-rules.js');
  const ok = { ok: true, ms: 1, detail: '' };
  const link = (extra) => ({ host: 'localtest.me', ips: ['127.0.0.1'], loopback: true, ping: ok, ...extra });
  const diag = (links, status = {}) => ({
    status: { base_url: 'http://127.0.0.1:1/k/zz', port: 1, error: null, ...status },
    port_open: ok,
    ping: ok,
    page: ok,
    stream: ok,
    links,
    streams_open: 0,
    streams_max: 0,
    zeza_pages: [],
    refusals: [],
  });
  const probe = (extra) => ({ ...d.newProbe(), loaded: true, ...extra });
  const fine = probe({ script: true, ping: true, snapshot: true, drawn: 4 });
  // Each case: the server's answer and the frame's probe that lead to a conclusion naming the system.
  const cases = [
    {
      name: 'page never posts',
      diag: diag([link()]),
      probe: probe({}),
      windows: /^WebView2 bloque.*Microsoft Edge WebView2/,
    },
    {
      name: 'no snapshot',
      diag: diag([link()]),
      probe: probe({ script: true, ping: true }),
      windows: /flux bloqué dans la WebView/,
    },
    {
      name: 'nothing drawn',
      diag: diag([link()]),
      probe: probe({ script: true, ping: true, snapshot: true }),
      windows: /la version de WebView2/,
    },
    {
      name: 'links blocked',
      diag: diag([link({ ips: [], loopback: false, ping: null })], { link_blocked: true }),
      probe: fine,
      windows: /fichier hosts de Windows/,
    },
    {
      name: 'fallback name',
      diag: diag([link({ ips: ['1.2.3.4'], loopback: false, ping: null }), link({ host: 'lvh.me' })]),
      probe: fine,
      windows: /fichier hosts de Windows/,
    },
  ];
  for (const c of cases) {
    const report = d.buildReport({
      version: '1.0.94',
      windows: 'w',
      webview: 'v',
      userAgent: 'ua',
      diag: c.diag,
      picked: null,
      path: '/o/top/gifteur',
      probe: c.probe,
    });
    const text = (system) =>
      d
        .conclusions(report, c.probe, null, system)
        .map((x) => `${x.title} ${x.action}`)
        .join(' | ');
    assert.match(text('windows'), c.windows, c.name);
    assert.equal(text(), text('windows'), c.name);
    assert.doesNotMatch(text('linux'), /Windows|WebView|Microsoft|Edge/, c.name);
  }
  const linux = (probe) =>
    d.conclusions(
      d.buildReport({
        version: '1',
        windows: 'w',
        webview: 'v',
        userAgent: 'ua',
        diag: diag([link()]),
        picked: null,
        path: '/o/top/gifteur',
        probe,
      }),
      probe,
      null,
      'linux',
    );
  assert.equal(
    linux(probe({}))[0].title,
    "Le moteur web de l'app bloque l'accès au réseau local : l'aperçu ne se charge pas dans l'app",
  );
  assert.equal(
    linux(probe({ script: true, ping: true }))[0].title,
    "Les aperçus ne reçoivent pas de données : flux bloqué dans le moteur web de l'app",
  );
  const hosts = d.conclusions(
    d.buildReport({ version: '1', diag: cases[3].diag, picked: null, path: '/o/top/gifteur', probe: fine }),
    fine,
    null,
    'linux',
  );
  assert.match(hosts[0].action, /ajoute la ligne « 127\.0\.0\.1 localtest\.me » au fichier \/etc\/hosts\.$/);
  // The system's text of the report: the Windows version on Windows, the system's name elsewhere.
  assert.equal(d.windowsText('15.0.0', 'Mozilla/5.0 (Windows NT 10.0; Win64)', 'linux'), 'Linux');
  assert.equal(d.windowsText('15.0.0', '', 'windows'), 'Windows 11 (15.0.0)');
  assert.deepEqual(outputOptions([{ id: 'a', name: 'Casque', default: true }], null, 'linux')[0], {
    value: '',
    label: 'Sortie par défaut du système (Casque)',
  });
  assert.equal(outputOptions([], null, 'linux')[0].label, 'Sortie par défaut du système');
});

test('an automatic update installs by itself only when nothing holds it back', async () => {
  const { installsByItself } = await import('../frame/updates.js');
  const offered = { version: '1.0.95', notes: '' };
  let asked = 0;
  const leave = (answer) => () => {
    asked++;
    return Promise.resolve(answer);
  };
  const base = { offered, manual: false, autoInstall: true, live: false };
  assert.equal(await installsByItself({ ...base, mayLeave: leave(true) }), true);
  assert.equal(
    await installsByItself({ ...base, mayLeave: leave(false) }),
    false,
    'unsaved work in a page keeps the application running',
  );
  asked = 0;
  for (const change of [{ live: true }, { manual: true }, { autoInstall: false }, { offered: null }]) {
    assert.equal(await installsByItself({ ...base, ...change, mayLeave: leave(true) }), false, JSON.stringify(change));
  }
  assert.equal(asked, 0, 'the page is not asked when no installation would follow');
});

test('a failed connection is worded from its kind, with the next try; "Reconnexion" only after a live', async () => {
  const { statusNote, failureText } = await import('../frame/status.js');
  const { stampZezaStatus, nextZezaStatus } = await import('../runtime/stores.js');
  const at = Date.parse('2026-12-17T21:36:00');
  const failing = {
    state: 'reconnecting',
    username: 'lina',
    retry_in_ms: 12000,
    error: 'connexion à TikTok impossible pour @lina : pas de réponse de TikTok',
    connected_before: false,
    failure: 'offline',
  };
  const stamped = stampZezaStatus(failing, at);
  assert.equal(stamped.retry_at_ms, at + 12000);
  assert.equal(statusTexts(stamped).text, 'Connexion impossible');
  assert.equal(statusNote(stamped), 'Pas de connexion à internet : TikTok est injoignable. Nouvel essai à 21:36:12.');
  for (const [failure, start] of [
    ['unreachable', 'TikTok est injoignable'],
    ['timeout', 'TikTok ne répond pas'],
    ['tls', 'Connexion sécurisée à TikTok impossible'],
  ]) {
    assert.ok(failureText({ ...failing, failure }).startsWith(start), failure);
  }
  // Without a kind, the back end's own French sentence; without either, a cut live says so.
  assert.equal(
    statusNote({ ...failing, failure: null }),
    'Connexion à TikTok impossible pour @lina : pas de réponse de TikTok.',
  );
  assert.equal(statusTexts({ ...failing, connected_before: true }).text, 'Reconnexion…');
  assert.equal(
    statusNote({ state: 'reconnecting', username: 'lina', connected_before: true, error: null, failure: null }),
    'Le live a été coupé.',
  );
  assert.equal(statusNote({ state: 'connected', username: 'lina' }), '');
  assert.equal(stampZezaStatus({ state: 'waiting', username: 'lina', retry_in_ms: 60000 }, at).retry_at_ms, at + 60000);
  assert.deepEqual(stampZezaStatus({ state: 'connected', username: 'lina' }, at), {
    state: 'connected',
    username: 'lina',
  });

  // The attempts that follow a failure keep it, for the same account only.
  const again = nextZezaStatus(stamped, { state: 'connecting', username: 'lina', attempt: 2 }, at);
  assert.deepEqual(again.last_failure, { error: failing.error, failure: 'offline', connected_before: false });
  assert.equal(statusNote(again), 'Pas de connexion à internet : TikTok est injoignable. Nouvel essai en cours…');
  assert.deepEqual(
    nextZezaStatus(again, { state: 'connecting', username: 'lina', attempt: 3 }, at).last_failure,
    again.last_failure,
  );
  assert.equal(
    nextZezaStatus(stamped, { state: 'connecting', username: 'zoe', attempt: 2 }, at).last_failure,
    undefined,
  );
  assert.equal(
    nextZezaStatus(stamped, { state: 'connecting', username: 'lina', attempt: 1 }, at).last_failure,
    undefined,
  );
});

test('the handle rule', async () => {
  const { checkHandle } = await import('../runtime/tiktok-handle.js');
  assert.deepEqual(checkHandle('  @@lina.live_2 '), { handle: 'lina.live_2', error: null });
  assert.deepEqual(checkHandle(' @ '), { handle: null, error: null });
  assert.equal(checkHandle('ab').handle, 'ab');
  assert.equal(checkHandle('x'.repeat(24)).handle, 'x'.repeat(24));
  for (const bad of ['a', 'x'.repeat(25), 'lina live', 'lina.', 'élodie', 'li-na', 'lina!']) {
    assert.match(checkHandle(bad).error || '', /n'est pas un @TikTok valable/, bad);
  }
});

test('one calendar gives the ZEZA Fest dates to the sidebar and the banner', () => {
  const at = (s) => Date.parse(s);
  assert.equal(festEntryText(at('2026-12-14T23:00:00Z')), 'Ligues · fin dans 1 j');
  assert.equal(festEntryText(at('2026-12-15T23:00:00Z')), 'Finale mondiale dans 2 j');
  assert.equal(festEntryText(at('2026-12-17T00:00:00Z')), 'Finale mondiale en cours');
  assert.equal(festEntryText(at('2026-12-21T23:59:59Z')), 'Finale mondiale en cours');
  assert.equal(festEntryText(at('2026-12-22T00:00:00Z')), 'Terminé');
  // The end of the leagues is the end of their phase in the calendar.
  assert.equal(festPhase(at('2026-12-15T22:59:59Z')).phase.label, 'Fandom et Talent League');
  assert.equal(festPhase(at('2026-12-15T23:00:01Z')).phase.label, 'Finale mondiale');
});

test('the live activity keeps its newest lines for the window', async () => {
  const { liveActivity, addActivity, ACTIVITY_LIMIT } = await import('../runtime/live-activity.js');
  for (let i = 0; i < ACTIVITY_LIMIT + 5; i++) addActivity({ kind: 'like', icon: 'fa-heart', text: `l${i}` }, 1000 + i);
  const list = liveActivity.get();
  assert.equal(list.length, ACTIVITY_LIMIT);
  assert.deepEqual([list[0].text, list[0].at_ms], [`l${ACTIVITY_LIMIT + 4}`, 1000 + ACTIVITY_LIMIT + 4]);
  assert.equal(list[ACTIVITY_LIMIT - 1].text, 'l5');
});
