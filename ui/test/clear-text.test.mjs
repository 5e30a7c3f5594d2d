// Whether an address stays on this computer, and the clear-text notice of the console forms
// (personal games and the Minecraft page), under node.
import { test } from 'node:test';
import assert from 'node:assert/strict';

const { isLoopbackHost, clearTextNotice, SERVERTAP_CLEAR_TEXT } = await import('../runtime/clear-text.js');

test('the clear-text notice shows for RCON beyond this computer and for ServerTap without https', () => {
  for (const host of [
    'localhost',
    'LOCALHOST.',
    '[::1]:25575',
    '127.1.2.3:80',
    '127.0.0.1',
    '127.5.6.7',
    '::1',
    '[::1]',
    '[0:0:0:0:0:0:0:1]',
    '::ffff:127.0.0.1',
    'http://127.0.0.1/',
  ]) {
    assert.equal(isLoopbackHost(host), true, host);
  }
  for (const host of [
    '192.168.1.20',
    'mc.example.com',
    '10.0.0.5',
    'mc.example:25575',
    '127.0.0.256',
    '128.0.0.1',
    '::2',
    '::ffff:10.0.0.1',
    'localhost.example',
    '127.0.0.1.example.com',
  ]) {
    assert.equal(isLoopbackHost(host), false, host);
  }
  assert.equal(
    clearTextNotice('rcon', '192.168.1.20'),
    'RCON envoie le mot de passe en clair : à réserver à un réseau de confiance.',
  );
  assert.equal(clearTextNotice('rcon', '127.0.0.1'), null);
  assert.equal(clearTextNotice('rcon', '  '), null);
  assert.equal(clearTextNotice('servertap', 'http://mc.example.com'), SERVERTAP_CLEAR_TEXT);
  assert.equal(clearTextNotice('servertap', 'mc.example.com'), SERVERTAP_CLEAR_TEXT);
  assert.equal(clearTextNotice('servertap', 'HTTPS://mc.example.com'), null);
  assert.equal(clearTextNotice('servertap', 'localhost'), null);
});
