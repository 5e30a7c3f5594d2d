// The Minecraft page's checks, under node.
import { test } from 'node:test';
import assert from 'node:assert/strict';

globalThis.window ??= globalThis;
const rules = await import('../pages/minecraft/rules.js');
const {
  checkActionForm,
  commandLines,
  placeholderNames,
  actionIcon,
  actionSummary,
  checkConnectionForm,
  portField,
  formDiffers,
} = rules;

const arrow = (at) => `execute at {joueur} run summon arrow ${at} {Motion:[0.0,-1.0,0.0]}`;
// Built-in actions whose commands hold braces that are not placeholders.
const BUILT_IN = [
  {
    name: 'Pluie de flèches',
    commands: ['~1 ~10 ~', '~-1 ~10 ~', '~ ~10 ~1', '~ ~10 ~-1', '~ ~10 ~'].map(arrow),
    delay_ms: 200,
  },
  {
    name: "Chute d'enclumes",
    commands: ['execute at {joueur} run summon falling_block ~1 ~12 ~ {BlockState:{Name:"minecraft:anvil"},Time:1}'],
    delay_ms: 300,
  },
  {
    name: "Feux d'artifice",
    commands: [
      'execute at {joueur} run summon firework_rocket ~1 ~1 ~ {LifeTime:20,FireworksItem:{id:"minecraft:firework_rocket",count:1,components:{"minecraft:fireworks":{explosions:[{shape:"large_ball",colors:[I;16766720]}],flight_duration:1}}}}',
    ],
    delay_ms: 250,
  },
  { name: "Titre à l'écran", commands: ['title {joueur} title {"text":"{pseudo}","color":"gold"}'], delay_ms: 0 },
  {
    name: 'Message dans le chat',
    commands: ['tellraw @a {"text":"{pseudo} a envoyé {cadeau} x{quantite} !","color":"yellow"}'],
    delay_ms: 0,
  },
];

test('the built-in actions pass the editor as they are, braces of their data included', () => {
  for (const a of BUILT_IN) {
    const checked = checkActionForm({
      name: a.name,
      description: '',
      commands: a.commands.join('\n'),
      delay: String(a.delay_ms),
    });
    assert.deepEqual(
      checked,
      { action: { name: a.name, description: '', commands: a.commands, delay_ms: a.delay_ms } },
      a.name,
    );
  }
});

test('placeholders are ASCII letters, digits and _ between braces, found as the back end finds them', () => {
  for (const [text, names] of [
    ['', []],
    ['{} { }', []],
    ['{pseudo', []],
    ['{{pseudo}}', ['pseudo']],
    ['{a-b} {a_1}', ['a_1']],
    ['{é} {Motion:[0.0]}', []],
    ['a{x}b{x}', ['x', 'x']],
    ['{a{b} {a b}{c}', ['b', 'c']],
  ]) {
    assert.deepEqual(placeholderNames(text), names, text);
  }
});

test('commands are the trimmed lines without leading "/", blank lines dropped', () => {
  assert.deepEqual(commandLines('  /give {joueur} diamond 1 \r\n\n //  say hi\r///\u2028time set day'), [
    'give {joueur} diamond 1',
    'say hi',
    'time set day',
  ]);
});

test('the editor checks in order and the first failure wins', () => {
  const ok = { name: 'TNT', description: '', commands: 'say hi', delay: '' };
  const emoji60 = '😀'.repeat(60);
  for (const [fields, expected] of [
    [{ name: '   ' }, "Donnez un nom à l'action."],
    [{ name: 'a'.repeat(61), commands: '' }, 'Nom trop long (60 caractères max).'],
    [{ description: 'é'.repeat(201) }, 'Description trop longue (200 caractères max).'],
    [{ commands: ' \n / \n' }, 'Ajoutez au moins une commande.'],
    [{ commands: Array(21).fill('say hi').join('\n') }, 'Trop de commandes (20 max).'],
    [
      { commands: 'say hi\nsay {username}\nsay {viewer}' },
      'Commande 2 : variable inconnue {username} (variables : {joueur} {pseudo} {quantite} {cadeau}).',
    ],
    [
      { commands: 'say {Pseudo}' },
      'Commande 1 : variable inconnue {Pseudo} (variables : {joueur} {pseudo} {quantite} {cadeau}).',
    ],
    [{ delay: '10001' }, 'La pause doit être un nombre entier entre 0 et 10000 ms.'],
    [{ delay: '2.5' }, 'La pause doit être un nombre entier entre 0 et 10000 ms.'],
    [{ delay: '-1' }, 'La pause doit être un nombre entier entre 0 et 10000 ms.'],
    [{ delayInvalid: true }, 'La pause doit être un nombre entier entre 0 et 10000 ms.'],
  ]) {
    assert.deepEqual(checkActionForm({ ...ok, ...fields }), { error: expected }, JSON.stringify(fields));
  }
  assert.equal(checkActionForm({ ...ok, name: emoji60 }).action.name, emoji60);
  assert.equal(checkActionForm({ ...ok, name: emoji60 + '😀' }).error, 'Nom trop long (60 caractères max).');
  assert.equal(checkActionForm({ ...ok, delay: ' 10000 ' }).action.delay_ms, 10000);
  assert.equal(checkActionForm({ ...ok, delay: '' }).action.delay_ms, 0);
});

test('an icon becomes a class name only in the icon font shape, else the cube', () => {
  for (const [given, cls] of [
    ['fa-bomb', 'fa-bomb'],
    ['fa-' + 'a'.repeat(37), 'fa-' + 'a'.repeat(37)],
    ['fa-' + 'a'.repeat(38), 'fa-cube'],
    ['', 'fa-cube'],
    [null, 'fa-cube'],
    ['fa-bomb x', 'fa-cube'],
    ['fa-Bomb', 'fa-cube'],
    ['bomb', 'fa-cube'],
    ['fa-bomb"><img src=x>', 'fa-cube'],
  ]) {
    assert.equal(actionIcon(given), cls, String(given));
  }
});

test('a row says how many commands, the pause only between several, then the description', () => {
  assert.equal(actionSummary({ commands: ['a'], delay_ms: 300, description: '' }), '1 commande');
  assert.equal(actionSummary({ commands: ['a', 'b'], delay_ms: 0, description: 'x' }), '2 commandes · x');
  assert.equal(
    actionSummary({ commands: ['a', 'b', 'c'], delay_ms: 200, description: 'Java 1.20' }),
    '3 commandes · pause 200 ms · Java 1.20',
  );
});

test('the connection form is checked before anything is sent', () => {
  const base = { method: 'rcon', host: ' 127.0.0.1 ', port: '', player: ' Steve_1 ' };
  assert.deepEqual(checkConnectionForm(base), {
    config: { method: 'rcon', host: '127.0.0.1', port: null, player: 'Steve_1' },
  });
  assert.deepEqual(checkConnectionForm({ ...base, port: '25575', player: '  ' }).config, {
    method: 'rcon',
    host: '127.0.0.1',
    port: 25575,
    player: null,
  });
  for (const [fields, expected] of [
    [{ host: '  ' }, "Indiquez l'adresse du serveur (par exemple 127.0.0.1)."],
    [{ port: '0' }, 'Le port doit être un nombre entre 1 et 65535.'],
    [{ port: '65536' }, 'Le port doit être un nombre entre 1 et 65535.'],
    [{ port: '123456' }, 'Le port doit être un nombre entre 1 et 65535.'],
    [{ port: '25 575' }, 'Le port doit être un nombre entre 1 et 65535.'],
    [{ player: 'Stève' }, 'Pseudo Minecraft invalide : 1 à 16 caractères, lettres sans accent, chiffres et _.'],
    [{ player: 'a'.repeat(17) }, 'Pseudo Minecraft invalide : 1 à 16 caractères, lettres sans accent, chiffres et _.'],
    [{ player: 'Steve 1' }, 'Pseudo Minecraft invalide : 1 à 16 caractères, lettres sans accent, chiffres et _.'],
  ]) {
    assert.deepEqual(checkConnectionForm({ ...base, ...fields }), { error: expected }, JSON.stringify(fields));
  }
});

test('the default port shows as blank and counts as blank when comparing with the stored link', () => {
  assert.equal(portField('rcon', 25575), '');
  assert.equal(portField('servertap', 25575), '25575');
  assert.equal(portField('servertap', 4567), '');
  const link = { method: 'rcon', host: 'mc.example', port: 25575, player: 'Steve' };
  const form = { method: 'rcon', host: ' mc.example ', port: '', player: 'Steve', secret: '' };
  assert.equal(formDiffers(form, link), false);
  assert.equal(formDiffers({ ...form, port: '25575' }, link), false);
  for (const change of [
    { secret: 'x' },
    { method: 'servertap' },
    { host: 'other' },
    { port: '25576' },
    { player: '' },
  ]) {
    assert.equal(formDiffers({ ...form, ...change }, link), true, JSON.stringify(change));
  }
});
