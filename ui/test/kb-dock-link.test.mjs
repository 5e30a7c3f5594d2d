// The settings page's channel in its pure parts: id, socket address, frames, status, send pace
// and reconnection delays.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  cleanStatus,
  dockSocketUrl,
  nextDelay,
  pageId,
  readFrame,
  throttle,
} from '../../overlay-pages/kb/kb-dock-link.js';

test('the id survives the application filter; the socket only under the link code', () => {
  for (const r of [0, 0.5, 0.999999999999])
    assert.match(
      pageId(() => r),
      /^[a-z0-9]{1,10}$/,
    );
  const code = 'b'.repeat(40);
  const at = (pathname, protocol = 'http:') => ({ pathname, protocol, host: '127.0.0.1:8421' });
  assert.equal(dockSocketUrl(at(`/k/${code}/o/kb/dock`)), `ws://127.0.0.1:8421/k/${code}/o/kb/dock/ws`);
  assert.equal(dockSocketUrl(at(`/k/${code}/o/kb/dock`, 'https:')), `wss://127.0.0.1:8421/k/${code}/o/kb/dock/ws`);
  for (const path of ['/o/kb/dock', `/k/${code.toUpperCase()}/o/kb/dock`, `/k/${code.slice(1)}/o/kb/dock`]) {
    assert.equal(dockSocketUrl(at(path)), null, path);
  }
});

test('frames and status items are read defensively', () => {
  const frames = [
    ['{"data":"{}","event":"doc"}', { event: 'doc', data: '{}' }],
    ['{"data":1,"event":"doc"}', null],
    ['{"data":"1"}', null],
    ['null', null],
    ['nope', null],
  ];
  for (const [text, frame] of frames) assert.deepEqual(readFrame(text), frame, text);
  const statuses = [
    [
      { capture: 'on', fg: 'game.exe', error: null, allowed: true, profile: 'jeu' },
      { capture: 'on', fg: 'game.exe', error: '', allowed: true, profile: 'jeu' },
    ],
    [
      { capture: 'ON', allowed: 1, fg: 'x'.repeat(150), error: 'e'.repeat(250) },
      { capture: 'off', fg: 'x'.repeat(100), error: 'e'.repeat(200), allowed: false, profile: '' },
    ],
    [null, { capture: 'off', fg: '', error: '', allowed: false, profile: '' }],
  ];
  for (const [data, shown] of statuses) assert.deepEqual(cleanStatus(data), shown, JSON.stringify(data));
});

test('reconnection waits one second, half again each failure, at most five', () => {
  const delays = [1000];
  while (delays.length < 7) delays.push(nextDelay(delays[delays.length - 1]));
  assert.deepEqual(delays, [1000, 1500, 2250, 3375, 5000, 5000, 5000]);
});

test('sends leave at once, then at most one every gap with the latest value', () => {
  const queue = [];
  const timers = { setTimeout: (fn, ms) => queue.push([fn, ms]) };
  const sent = [];
  let value = 0;
  const send = throttle(() => sent.push(value), 60, timers);
  value = 1;
  send();
  value = 2;
  send();
  value = 3;
  send();
  assert.deepEqual(sent, [1]);
  assert.equal(queue[0][1], 60);
  queue.shift()[0]();
  assert.deepEqual(sent, [1, 3]);
  queue.shift()[0](); // nothing came in meanwhile
  assert.deepEqual(sent, [1, 3]);
  assert.equal(queue.length, 0);
  value = 4;
  send();
  assert.deepEqual(sent, [1, 3, 4]);
});
