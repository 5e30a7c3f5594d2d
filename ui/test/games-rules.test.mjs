// The games page's decisions, under node: the seen list, card colours and pictures, the banner,
// the sheet's line, state chips and last dispatch.
import { test } from 'node:test';
import assert from 'node:assert/strict';

globalThis.window ??= globalThis;
const {
  bannerTexts,
  cardHue,
  cardPicture,
  firstSeen,
  lastDispatchText,
  moddedGames,
  parseSeen,
  sheetLine,
  stateChips,
} = await import('../components/games/rules.js');

test('the seen list counts only as a JSON list of texts', () => {
  const cases = [
    ['["a","b"]', ['a', 'b']],
    ['[]', []],
    [null, null],
    ['', null],
    ['{"a":1}', null],
    ['[1]', null],
    ['["a",null]', null],
    ['"a"', null],
    ['[', null],
  ];
  for (const [text, want] of cases) assert.deepEqual(parseSeen(text), want, String(text));
  assert.deepEqual(firstSeen(['a', 'b']), ['a', 'b']);
});

test('card hue, pictures and which catalogue entries are listed', () => {
  // 5381 * 33 + 97 = 177670; 177670 % 360 = 190.
  assert.equal(cardHue('a'), 190);
  // Long ids stay within 32 bits.
  assert.ok(cardHue('x'.repeat(200)) >= 0 && cardHue('x'.repeat(200)) < 360);
  const webp = 'data:image/webp;base64,UklGRg==';
  for (const [art, want] of [
    [webp, webp],
    ['games/a.webp', null],
    ['data:image/png;base64,iVBORw0KGgo=', null],
    ['data:image/webp;base64,UklGRg==" onload="x', null],
    ['data:image/webp,UklGRg==', null],
    [42, null],
  ])
    assert.equal(cardPicture({ art }), want, String(art));
  const list = [
    { game: 'a' },
    { game: 'minecraft' },
    { game: 'custom-1' },
    { game: 'overlay' },
    null,
    { game: '' },
    { game: 'b' },
  ];
  assert.deepEqual(
    moddedGames(list).map((e) => e.game),
    ['a', 'b'],
  );
});

test('banner texts and the sheet line', () => {
  assert.deepEqual(bannerTexts(['A']), { kicker: 'Nouveau jeu !', line: 'A' });
  assert.deepEqual(bannerTexts(['A', 'B']), { kicker: '2 nouveaux jeux !', line: 'A + 1 autre' });
  assert.deepEqual(bannerTexts(['A', 'B', 'C']), { kicker: '3 nouveaux jeux !', line: 'A + 2 autres' });
  assert.equal(
    sheetLine({ author: 'Bob', tag: 'Unity', mod_version: '1.2', transport: 'rcon', endpoint: { port: 25575 } }),
    'par Bob · Unity · v1.2 · RCON · port 25575',
  );
  assert.equal(sheetLine({ transport: 'rcon' }), 'RCON · port ?');
  assert.equal(sheetLine({ transport: 'webhook' }), 'Webhook local');
});

test('state chips follow the mod record', () => {
  const text = (entry, mod) => stateChips(entry, mod, 'Appli').map((c) => [c.text, c.level]);
  assert.deepEqual(text({}, { installed: true, install_source: 'steam' }), [
    ['Installé · Steam', 'ok'],
    ['Jeu : état inconnu', 'neutral'],
  ]);
  assert.deepEqual(text({ own_game: true }, { installed: false }), [
    ['Dossier du jeu à choisir', 'ko'],
    ['Jeu : état inconnu', 'neutral'],
  ]);
  assert.deepEqual(text({ own_game: true }, { installed: false, install_dir: 'C:\\x' }), [
    ['Jeu absent de ce dossier', 'warn'],
    ['Jeu : état inconnu', 'neutral'],
  ]);
  assert.deepEqual(text({}, { installed: false, install_dir: 'C:\\x', game_running: false }), [
    ['Jeu trouvé, mod absent', 'warn'],
    ['Jeu non lancé', 'ko'],
  ]);
  assert.deepEqual(text({ transport: 'rcon' }, { installed: false, game_running: true, reachable: false }), [
    ['Non installé', 'ko'],
    ['Serveur démarré', 'ok'],
    ['Mod injoignable', 'ko'],
  ]);
  assert.deepEqual(
    text(
      {},
      {
        installed: true,
        install_source: 'folder',
        runs_as: 'app',
        game_running: true,
        has_companion: true,
        companion_running: false,
        companion_required: true,
        build_check: 'unverified',
      },
    ),
    [
      ['Installé · dossier choisi', 'ok'],
      ['Mis à jour par Steam', 'warn'],
      ['Appli en cours', 'ok'],
      ['Compagnon arrêté (requis)', 'ko'],
    ],
  );
  assert.deepEqual(
    text(
      { companion_exe: 'c.exe' },
      { installed: true, companion_running: true, companion_started_here: true, game_running: false },
    ).slice(2),
    [['Compagnon lancé par Trovalen ZEZA', 'ok']],
  );
});

test('the last dispatch reads as the games page words it', () => {
  const at = Date.UTC(2026, 11, 18, 10, 30, 0) / 1000;
  const local = new Date(at * 1000).toLocaleString('fr-FR');
  assert.deepEqual(lastDispatchText({ status: 'queued', at, message: '' }), { text: `En file · ${local}`, ok: true });
  assert.deepEqual(lastDispatchText({ status: 'rejected', at, message: 'non' }), {
    text: `Rejeté · ${local} · non`,
    ok: false,
  });
  assert.deepEqual(lastDispatchText({ status: 'autre', at }), { text: `autre · ${local}`, ok: false });
  assert.equal(lastDispatchText(null), null);
});
