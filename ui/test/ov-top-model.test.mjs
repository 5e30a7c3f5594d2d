// The top boards' page model: what a snapshot becomes on the page, checked and bounded.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { formatCount, pictureUrl, topModel } from '../../overlay-pages/top/top-model.js';

const row = (rank, nick) => ({ rank, user: { nick, avatar: null }, likes: 100 - rank });
const board = (name, extra = {}) => ({
  board: name,
  periode: 'zeza',
  gifteur: null,
  combo: null,
  tapoteurs: [],
  ...extra,
});

test('data that is not a board is not drawn', () => {
  for (const data of [null, 'x', 3, [], {}, { board: 'top' }, { board: 'Gifteur' }]) {
    assert.equal(topModel(data, 5), null, JSON.stringify(data));
  }
});

test('the tappers are bounded by the rows asked and never more than ten', () => {
  const many = board('tapoteurs', { tapoteurs: Array.from({ length: 14 }, (_, i) => row(i + 1, `V${i + 1}`)) });
  for (const [lignes, count] of [
    [3, 3],
    [5, 5],
    [10, 10],
    [40, 10],
    [0, 5],
    [undefined, 5],
  ]) {
    assert.equal(topModel(many, lignes).rows.length, count, String(lignes));
  }
  const odd = board('tapoteurs', { tapoteurs: [null, 'x', row(1, 'A')] });
  assert.deepEqual(
    topModel(odd, 5).rows.map((r) => r.user.nick),
    ['A'],
  );
});

test('cards keep their board only, pictures only from allowed addresses', () => {
  const gift = { id: 1, name: 'Rose', image: 'javascript:alert(1)', diamonds: 1 };
  const data = board('combo', {
    gifteur: { user: { nick: 'G', avatar: null }, gift },
    combo: { user: { nick: 'C', avatar: 'http://evil.example/a.png' }, gift, count: 300 },
  });
  const model = topModel(data, 5);
  assert.equal(model.title, 'Meilleur combo');
  assert.equal(model.card.user.nick, 'C');
  assert.equal(model.card.count, 300);
  assert.equal(model.card.user.avatar, null);
  assert.equal(model.card.gift.image, null);
  assert.equal(topModel(board('gifteur'), 5).card, null);
  assert.equal(topModel({ ...board('gifteur'), periode: 'semaine' }, 5).period, 'cette semaine');
  assert.equal(topModel({ ...board('gifteur'), periode: 'mois' }, 5).period, 'ce live');
  for (const [url, kept] of [
    ['https://p16-sign.tiktokcdn.com/a.png', true],
    ['data:image/png;base64,AA==', true],
    ['data:text/html,<b>', false],
    ['http://x/a.png', false],
    [42, false],
  ]) {
    assert.equal(pictureUrl(url), kept ? url : null, String(url));
  }
  assert.equal(formatCount(1234567), '1\u202f234\u202f567');
  assert.equal(formatCount(-3), '0');
});
