// The rules of scenes by share code: the code shown, the confirmation requests, the lines naming
// web-hook hosts (this PC's own named as such), the export's warnings and the attachable pages.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  codeShown,
  confirmationAsked,
  creationChoices,
  exportWarnings,
  isLoopbackHost,
  webhookLines,
} from '../components/share-rules.js';

test('the code is shown as two groups of four', () => {
  assert.equal(codeShown('7K4MQ2XA'), '7K4M-Q2XA');
  assert.equal(codeShown(undefined), '');
});

test('a confirmation request is a prefix and a JSON array of texts', () => {
  const cases = [
    ['CONFIRMER_WEBHOOKS:["a.fr","b.fr"]', ['a.fr', 'b.fr']],
    ['CONFIRMER_WEBHOOKS:[1]', null],
    ['CONFIRMER_WEBHOOKS:{', null],
    ['Jeu inconnu : x', null],
  ];
  for (const [text, hosts] of cases) assert.deepEqual(confirmationAsked(text, 'CONFIRMER_WEBHOOKS:'), hosts, text);
});

test('loopback hosts are this PC, every other host is outside it', () => {
  const cases = [
    ['127.0.0.1:8080', true],
    ['127.1.2.3', true],
    ['localhost', true],
    ['LOCALHOST:80', true],
    ['[::1]:9000', true],
    ['::1', true],
    ['hook.example', false],
    ['127.0.0.1.example', false],
    ['10.0.0.2:80', false],
  ];
  for (const [host, local] of cases) assert.equal(isLoopbackHost(host), local, host);
});

test('the web hooks confirmation never calls a host of this PC a server outside it', () => {
  const only = webhookLines(['127.0.0.1:8080']);
  assert.equal(
    only[0],
    'Cette scène ajoute un jeu personnalisé dont les actions envoient des requêtes à des programmes de ce PC :',
  );
  assert.equal(only[1], '• 127.0.0.1:8080 (sur ce PC)');
  assert.ok(!only.join('\n').includes('hors de ce PC'));
  const outside = webhookLines(['hook.example']);
  assert.equal(
    outside[0],
    'Cette scène ajoute un jeu personnalisé dont les actions envoient des requêtes à des serveurs hors de ce PC :',
  );
  assert.equal(outside[1], '• hook.example');
});

test('export warnings follow the game: web hooks, console connection', () => {
  const hooks = exportWarnings({ name: 'Jeu', actions: [{ kind: { type: 'webhook' } }], rcon: { host: 'h' } });
  assert.equal(hooks.hooks, true);
  assert.equal(hooks.lines.length, 3);
  assert.deepEqual(exportWarnings({ name: 'Jeu', actions: [{ kind: { type: 'key' } }] }), { lines: [], hooks: false });
});

test('attachable pages: WIN pages never, further pages after their first, numbered', () => {
  const list = [
    { key: 'a', name: 'A', win_of: '', tile_of: '' },
    { key: 'b', name: 'B', win_of: '', tile_of: '' },
    { key: 'a2', name: 'A', win_of: '', tile_of: 'a' },
    { key: 'w', name: 'W', win_of: 'a', tile_of: '' },
    { key: 'o', name: 'Orphelin', win_of: 'gone', tile_of: '' },
  ];
  assert.deepEqual(creationChoices(list), [
    { key: 'a', label: 'A — page 1' },
    { key: 'a2', label: 'A — page 2' },
    { key: 'b', label: 'B' },
    { key: 'o', label: 'Orphelin' },
  ]);
  assert.deepEqual(creationChoices(null), []);
});
