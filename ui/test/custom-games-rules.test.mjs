// The personal games' checks and texts, and the dispatch answer words, under node.
import { test } from 'node:test';
import assert from 'node:assert/strict';

globalThis.window ??= globalThis;
const r = await import('../components/custom-games/rules.js');
const { dispatchText, GAME_PAGE_WORDS } = await import('../runtime/dispatch.js');
const { flagBit, shownValue, checkNumber } = await import('../components/games/mod-settings.js');

test('names count code points and are trimmed', () => {
  assert.deepEqual(r.checkName('  Mon jeu ', 'vide'), { name: 'Mon jeu' });
  assert.deepEqual(r.checkName('   ', 'vide'), { error: 'vide' });
  assert.deepEqual(r.checkName('🎮'.repeat(60), 'vide'), { name: '🎮'.repeat(60) });
  assert.deepEqual(r.checkName('🎮'.repeat(61), 'vide'), { error: r.NAME_TOO_LONG });
});

test('web-hook addresses: the first failure wins', () => {
  const cases = [
    ['', 'Adresse du webhook vide.'],
    [`https://a.b/${'x'.repeat(2040)}`, 'Adresse trop longue (2048 caractères max).'],
    ['https://a.b/x y', "L'adresse ne doit pas contenir d'espace ni de saut de ligne."],
    ['ftp://a.b', "L'adresse doit commencer par http ou https."],
    ['HTTPS://', 'Adresse du webhook invalide.'],
    ['http://\\x', 'Adresse du webhook invalide.'],
    ['http://{pseudo}.example/x', 'Les variables ne sont pas permises dans le nom du serveur.'],
    [
      'http://h/x?{joueur}',
      "Variable inconnue dans l'adresse : {joueur} (variables : {pseudo} {username} {quantite} {cadeau} {message} {avatar} {diamants}).",
    ],
    [' HTTP://127.0.0.1:8080/x?u={pseudo}&n={quantite} ', null],
  ];
  for (const [url, want] of cases) assert.equal(r.checkAddress(url), want, url);
});

test('bodies: placeholders filled before the JSON check, bare numbers allowed', () => {
  assert.equal(r.checkBody('{"n": {quantite}, "d": {diamants}}'), null);
  assert.equal(r.checkBody('{"p": "{pseudo}", "m": "{message}", "a": "{avatar}"}'), null);
  assert.equal(
    r.checkBody('{"p": {pseudo}}'),
    'Le corps doit être du JSON valide (mettez {pseudo} et {cadeau} entre guillemets)',
  );
  assert.equal(
    r.checkBody('{"p": "{nope}"}'),
    'Variable inconnue dans le corps : {nope} (variables : {pseudo} {username} {quantite} {cadeau} {message} {avatar} {diamants}).',
  );
  assert.equal(r.checkBody('   '), null);
  // Web hooks know their placeholders whatever the case; server commands only as written.
  assert.equal(r.checkBody('{"n": {Quantite}, "p": "{PSEUDO}"}'), null);
  assert.equal(r.checkAddress('http://h/x?u={Pseudo}'), null);
  assert.equal(
    r.checkCommand('say {Pseudo}'),
    'Variable inconnue : {Pseudo} (variables : {pseudo} {quantite} {cadeau})',
  );
});

test('server commands: names, placeholders and length once filled', () => {
  const NAME = 'Une variable ne peut pas remplacer le nom de la commande';
  const cases = [
    ['{pseudo} kill', NAME],
    ['execute as @a run {cadeau}', NAME],
    ['say {message}', 'Variable inconnue : {message} (variables : {pseudo} {quantite} {cadeau})'],
    ['summon arrow ~ ~ ~ {Motion:[0.0,-1.0,0.0]}', null],
    [
      `say ${'{pseudo}'.repeat(32)}`,
      'Commande trop longue une fois les variables remplacées (1000 caractères max, en comptant 32 caractères pour {pseudo} et {cadeau})',
    ],
    [
      `say ${'é'.repeat(700)}`,
      'Commande trop longue une fois les variables remplacées (1000 caractères max, en comptant 32 caractères pour {pseudo} et {cadeau})',
    ],
    ['x'.repeat(1001), 'Commande trop longue (1000 caractères max)'],
  ];
  for (const [line, want] of cases) assert.equal(r.checkCommand(line), want, line);
  assert.deepEqual(r.commandLines(' a \r\n\r\nb\rc\u2028 d '), ['a', 'b', 'c', 'd']);
  assert.equal(
    r.rewriteAliases('{Nickname} {GIFT_NAME} {qty} {other} {diamondCount}'),
    '{pseudo} {cadeau} {quantite} {other} {diamants}',
  );
});

test('key names, summaries, hues and loopback hosts', () => {
  assert.equal(r.bindingNames('ControlLeft+ShiftLeft+KeyA'), 'Ctrl+Shift+A');
  assert.equal(r.bindingNames('AltRight+NumpadEnter'), 'AltDroit+NumEntrée');
  assert.equal(r.typedBinding(' Ctrl + Shift +1 '), 'Ctrl+Shift+1');
  assert.equal(r.typedBinding('KEY_A   +  KEY_B'), 'KEY_A + KEY_B');
  assert.equal(
    r.actionSummary({ kind: { type: 'key', binding: 'F5', hold_ms: 1250 } }),
    'Touche F5 · maintenue 1,25 s',
  );
  assert.equal(
    r.actionSummary({ kind: { type: 'rcon', commands: ['say a', 'say b', 'say c'], delay_ms: 500 } }),
    'RCON say a (+2) · pause 0,5 s',
  );
  for (const id of ['custom-1', 'custom-abc', '']) {
    const hue = r.gameHue(id);
    assert.ok(Number.isInteger(hue) && hue >= 0 && hue < 360 && !(hue >= 250 && hue < 321), `${id}: ${hue}`);
  }
});

test('dispatch answers: each page its words, one set of levels', () => {
  assert.deepEqual(dispatchText('Saut', { ok: true, status: 'queued', message: '' }, GAME_PAGE_WORDS), {
    text: 'Saut : En cours',
    level: 'info',
  });
  assert.deepEqual(dispatchText('Saut', { ok: true, status: 'queued' }, { ...GAME_PAGE_WORDS, queued: 'En file' }), {
    text: 'Saut : En file',
    level: 'info',
  });
  assert.deepEqual(dispatchText('Saut', { ok: false, status: 'not_ready', message: 'jeu fermé' }, GAME_PAGE_WORDS), {
    text: 'Saut : Pas prêt — jeu fermé',
    level: 'warning',
  });
  assert.deepEqual(dispatchText('Saut', { ok: true, status: 'autre' }, GAME_PAGE_WORDS), {
    text: 'Saut : autre',
    level: 'success',
  });
  assert.deepEqual(dispatchText('Saut', { ok: false, status: 'constructor' }, GAME_PAGE_WORDS), {
    text: 'Saut : constructor',
    level: 'error',
  });
});

test('a test answer gives its word, level and message', () => {
  for (const [answer, expected] of [
    [
      { ok: true, status: 'applied', message: '' },
      { text: 'TNT : Appliqué', level: 'success' },
    ],
    [
      { ok: true, status: 'queued', message: 'envoyée' },
      { text: 'TNT : En cours — envoyée', level: 'info' },
    ],
    [
      { ok: false, status: 'rejected', message: 'Unknown command' },
      { text: 'TNT : Rejeté — Unknown command', level: 'error' },
    ],
    [
      { ok: false, status: 'unsupported' },
      { text: 'TNT : Non supporté', level: 'error' },
    ],
    [
      { ok: false, status: 'not_ready', message: 'Minecraft non configuré' },
      { text: 'TNT : Pas prêt — Minecraft non configuré', level: 'warning' },
    ],
    [
      { ok: true, status: 'later' },
      { text: 'TNT : later', level: 'success' },
    ],
    [
      { ok: false, status: 'later' },
      { text: 'TNT : later', level: 'error' },
    ],
  ]) {
    assert.deepEqual(dispatchText('TNT', answer, GAME_PAGE_WORDS), expected, JSON.stringify(answer));
  }
});

test('mod settings: flag bits 0 to 30 only, shown values clamped, typed numbers checked', () => {
  assert.deepEqual([0, 3, 30, 31, -1, 1.5, '3'].map(flagBit), [1, 8, 2 ** 30, null, null, null, null]);
  assert.equal(shownValue({ kind: 'int', min: 1, max: 5 }, 9), 5);
  assert.equal(shownValue({ kind: 'float', min: 2, max: 5 }, 'abc'), 2);
  assert.equal(shownValue({ kind: 'bool' }, '1'), true);
  assert.equal(shownValue({ kind: 'flags' }, -3), 0);
  assert.equal(shownValue({ kind: 'choice', choices: [{ value: 'a' }, { value: 'b' }] }, 'z'), 'a');
  assert.deepEqual(checkNumber({ kind: 'float', label: 'V', min: 0, max: 10 }, '2,5'), { value: 2.5 });
  assert.deepEqual(checkNumber({ kind: 'int', label: 'V', min: 0, max: 10 }, '2,5'), {
    error: 'V : entre 0 et 10 (nombre entier)',
  });
  assert.deepEqual(checkNumber({ kind: 'float', label: 'V', min: 0.5, max: 10 }, '11'), {
    error: 'V : entre 0,5 et 10',
  });
});
