// The stream address of an overlay page: the socket form under a link code, and the preview flags
// the page passes on to its stream.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { previewQuery, socketUrl } from '../../overlay-pages/shared/watchdog.js';
import { halfOf, mutedPage, wholeQuery } from '../../overlay-pages/shared/half-page.js';

test('a page passes on its preview flags, fige only with apercu', () => {
  const cases = [
    [undefined, '', ''],
    [undefined, '?fige=1', ''],
    ['1', '', '?apercu=1'],
    ['1', '?fige=1', '?apercu=1&fige=1'],
    ['1', '?fige=0', '?apercu=1'],
    ['1', '?apercu=1&fige=1&x=2', '?apercu=1&fige=1'],
    ['0', '?fige=1', ''],
  ];
  for (const [apercu, search, query] of cases) {
    const body = { dataset: apercu === undefined ? {} : { apercu } };
    assert.equal(previewQuery(body, search), query, `${apercu} ${search}`);
  }
});

test('the socket address keeps the preview flags under a link code only', () => {
  const key = 'a'.repeat(40);
  const at = (pathname) => ({ pathname, protocol: 'http:', host: '127.0.0.1:8421' });
  assert.equal(
    socketUrl(at(`/k/${key}/o/w/c1`), '/o/w/c1/events?apercu=1&fige=1'),
    `ws://127.0.0.1:8421/k/${key}/o/w/c1/ws?apercu=1&fige=1`,
  );
  assert.equal(socketUrl(at('/o/w/c1'), '/o/w/c1/events?apercu=1'), null);
});

test('a half page frames the whole page at its own address, the bottom half without sound', () => {
  const cases = [
    // query, half, query of the framed whole page
    ['?moitie=haut', 'haut', ''],
    ['?moitie=bas', 'bas', '?muet=1'],
    ['?apercu=1&moitie=bas&fige=1', 'bas', '?apercu=1&fige=1&muet=1'],
    ['?moitie=haut&muet=1', 'haut', ''],
    ['?moitie=Haut', null, null],
    ['?moitie=milieu', null, null],
    ['', null, null],
  ];
  for (const [search, half, whole] of cases) {
    assert.equal(halfOf(search), half, search);
    if (half) assert.equal(wholeQuery(search, half), whole, search);
  }
  assert.equal(mutedPage(wholeQuery('?moitie=bas', 'bas')), true);
  assert.equal(mutedPage(wholeQuery('?moitie=haut', 'haut')), false);
});
