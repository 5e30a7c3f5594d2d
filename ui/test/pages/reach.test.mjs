// The harness's way to a frame or a page by its address (reach.mjs), with documents served late
// (late.mjs): what it hands back holds the document asked for, loaded, where a lookup at the
// moment the element is there finds nothing; and what it waited for is named when it fails.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { inspect } from 'node:util';
import { withHarness } from './kit-page.mjs';
import { reach } from './reach.mjs';
import { serveLate } from './late.mjs';

let h;
withHarness((started) => (h = started));

// The harness's stand-in overlay page (a document with a script of its own), served at once, in
// which the test frames another served `delay` ms late.
async function openHost(delay) {
  const o = await h.open('/o/w/hote', { inApp: false });
  await serveLate(o.page, '**/o/w/cadre*', { delay });
  return o;
}

// Resolves once `promise` has failed, its state read as Node prints it (no handler attached, which
// would mark it handled), and a turn of the event loop has gone by, where Node reports a rejection
// that nothing handles.
async function failedUnseen(promise) {
  while (!inspect(promise).includes('<rejected>')) await new Promise((r) => setTimeout(r, 10));
  await new Promise((r) => setImmediate(r));
}

// The framed document, as its own script left it: not the empty one a frame starts with.
const served = (frame) =>
  frame.evaluate(() => ({ path: location.pathname + location.search, script: !!document.querySelector('script') }));

test('a frame served late is reached once its document has loaded, whichever way its address is given', async () => {
  const ROWS = [
    ['a text in the address', 'cadre?n=1', '/o/w/cadre?n=1'],
    ['a regular expression', /cadre\?n=2$/, '/o/w/cadre?n=2'],
    ['a test of the address', (url) => new URL(url).searchParams.get('n') === '3', '/o/w/cadre?n=3'],
  ];
  const o = await openHost(800);
  try {
    for (const [name, address, path] of ROWS) {
      await o.page.evaluate((src) => {
        const frame = document.createElement('iframe');
        frame.src = src;
        document.body.appendChild(frame);
      }, path);
      // The element is there, its document not yet: a lookup at this moment finds no frame.
      assert.equal(
        o.page.frames().find((f) => f.url().endsWith(path)),
        undefined,
        `${name}: the frame was served late`,
      );
      const frame = await reach(o.page, address);
      assert.deepEqual(await served(frame), { path, script: true }, name);
      assert.equal(await frame.evaluate(() => document.readyState), 'complete', name);
    }
  } finally {
    await o.close();
  }
});

test("a page of the context is reached once its document has loaded; a frame's own wait holds until it has", async () => {
  const o = await openHost(800);
  const other = await o.context.newPage();
  try {
    await serveLate(other, '**/o/w/cadre*', { delay: 800 });
    const going = other.goto(`${h.base}/o/w/cadre?page=1`);
    const page = await reach(o.context, 'cadre?page=1');
    assert.equal(page, other);
    assert.deepEqual(await served(page.mainFrame()), { path: '/o/w/cadre?page=1', script: true });
    await going;

    // The frame given alone: reached as it holds its late document.
    await o.page.evaluate(() => {
      const f = document.createElement('iframe');
      f.src = '/o/w/cadre?seul=1';
      document.body.appendChild(f);
    });
    const framed = await (await o.page.$('iframe[src$="seul=1"]')).contentFrame();
    assert.equal(await reach(framed, 'seul=1'), framed);
    assert.deepEqual(await served(framed), { path: '/o/w/cadre?seul=1', script: true });
  } finally {
    await other.close();
    await o.close();
  }
});

test('a frame that never comes, or goes away, fails naming what was waited for', async () => {
  const o = await openHost(800);
  try {
    await assert.rejects(reach(o.page, 'absent=1', { limit: 300 }), (e) =>
      /^no frame of absent=1 loaded within 300 ms \(frames: .*\/o\/w\/hote\)$/.test(e.message),
    );
    await assert.rejects(reach(o.page, 'hote', { ready: () => window.__never === true, limit: 300 }), (e) =>
      e.message.startsWith('no frame of hote loaded with () => window.__never === true within 300 ms'),
    );
    await o.page.evaluate(() => {
      const f = document.createElement('iframe');
      f.src = '/o/w/cadre?parti=1';
      document.body.appendChild(f);
    });
    const framed = await (await o.page.$('iframe')).contentFrame();
    const waiting = reach(framed, 'parti=1');
    await o.page.evaluate(() => document.querySelector('iframe').remove());
    // As on a busy machine, the wait has failed before the test checks it: still no unhandled
    // rejection, the failure kept for the check.
    await failedUnseen(waiting);
    await assert.rejects(waiting, /^Error: the frame waited for as parti=1 went away/);
  } finally {
    await o.close();
  }
});
