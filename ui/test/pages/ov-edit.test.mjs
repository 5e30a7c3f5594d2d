// The editable preview in headless Chromium, served by the real overlay server (the scripted page
// server of tests/fakes) and framed by a stand-in for the settings dialog at the interface's
// origin: the page says it is ready and which design it shows, answers `watch`, `measure` and
// `elements` with the boxes of its named elements, and ignores the same messages from any other
// window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { until } from './kit-page.mjs';
import { usePageServer } from './page-server.mjs';
import { launchBrowser } from './tabs.mjs';

const repoDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const SERVER =
  process.env.TROVALEN_WIDGET_PAGE_SERVER ||
  join(repoDir, 'build', 'ci', 'tests', 'fakes', 'trovalen_widget_page_server');
const INTERFACE = 'http://trovalen.localhost';
const FORGER = 'http://forger.localhost';

const server = usePageServer(SERVER);

// The dialog: it frames the preview and a forger's page, keeps what the preview sends, and sends
// its own messages to the preview's origin.
function dialogPage(previewUrl) {
  const origin = new URL(previewUrl).origin;
  return `<!doctype html><html><body style="margin:0">
<iframe id="preview" src="${previewUrl}" width="800" height="600" style="border:0"></iframe>
<iframe id="forger" src="${FORGER}/forge.html"></iframe>
<script>
window.__got = [];
window.__forger = false;
const preview = document.getElementById('preview');
addEventListener('message', (e) => {
  if (e.origin === ${JSON.stringify(FORGER)}) window.__forger = true;
  else if (e.source === preview.contentWindow) window.__got.push(e.data);
});
window.__send = (message) => preview.contentWindow.postMessage(message, ${JSON.stringify(origin)});
</script></body></html>`;
}

// The forger, a sibling frame: told to go, it sends the preview a hostile move, a watch and a
// measure, then tells the dialog it did.
const FORGER_PAGE = `<script>
addEventListener('message', (e) => {
  if (e.data !== 'go') return;
  const target = parent.frames[0];
  target.postMessage({ ns: 'trovalen-edit', v: 1, type: 'elements', elements: { nick: { x: 200 } } }, '*');
  target.postMessage({ ns: 'trovalen-edit', v: 1, type: 'watch', on: true }, '*');
  target.postMessage({ ns: 'trovalen-edit', v: 1, type: 'measure' }, '*');
  parent.postMessage('sent', '*');
});
</script>`;

test('the editable preview answers its dialog with the boxes of its elements and ignores other windows', async () => {
  await server.send(
    `put e1 alerts ${JSON.stringify({ kind: 'alerts', id: 'e1', design: 6, style: {}, nick: 'Luna' })}`,
  );
  // A page at the interface's origin frames the loopback server: the browser's local-network
  // checks, which the interface's engine lacks, are off (see tabs.mjs).
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage({ viewport: { width: 1000, height: 700 } });
    const previewUrl = `${server.base}/o/w/e1?apercu=1&edit=1`;
    await page.route(`${INTERFACE}/**`, (route) =>
      route.fulfill({ contentType: 'text/html', body: dialogPage(previewUrl) }),
    );
    await page.route(`${FORGER}/**`, (route) => route.fulfill({ contentType: 'text/html', body: FORGER_PAGE }));
    await page.goto(`${INTERFACE}/dialog.html`);
    const frame = await (await page.waitForSelector('#preview')).contentFrame();
    // The instance page's renderers draw named elements; a small alerts renderer stands for them.
    await until(frame, () => document.body && document.body.dataset.id === 'e1');
    await frame.evaluate(async () => {
      const { registerRenderer } = await import('/o/assets/render.js');
      const { el, h, setText } = await import('/o/assets/dom.js');
      registerRenderer('alerts', (root, snapshot, context) => {
        if (!context.state.nick) {
          context.state.nick = h('div', { class: 'nick', ...el('nick') });
          root.replaceChildren(
            h('div', { class: 'card', ...el('card') }, context.state.nick, h('span', { ...el('value') }, '×3')),
          );
        }
        setText(context.state.nick, snapshot.nick);
      });
    });
    await frame.waitForSelector('[data-el="nick"]');
    await until(page, () => window.__got.some((m) => m.type === 'shown'));
    // The preview listens now: the forger sends, and the preview gets two frames to answer it.
    await page.evaluate(() => document.getElementById('forger').contentWindow.postMessage('go', '*'));
    await until(page, () => window.__forger);
    await frame.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

    const got = () => page.evaluate(() => window.__got);
    const first = await got();
    assert.deepEqual(first[0], { ns: 'trovalen-edit', v: 1, type: 'ready' });
    assert.deepEqual(
      first.filter((m) => m.type === 'shown'),
      [{ ns: 'trovalen-edit', v: 1, type: 'shown', design: 6 }],
    );
    // The forger's watch and measure brought no boxes, and its move was not applied.
    assert.equal(first.filter((m) => m.type === 'boxes').length, 0);
    assert.equal(await frame.$eval('body', (b) => b.classList.contains('ov-editing')), false);

    const boxesAfter = async (message) => {
      const count = (await got()).filter((m) => m.type === 'boxes').length;
      await page.evaluate((m) => window.__send(m), message);
      await until(page, (n) => window.__got.filter((m) => m.type === 'boxes').length > n, count);
      return (await got()).filter((m) => m.type === 'boxes').pop();
    };
    const watched = await boxesAfter({ ns: 'trovalen-edit', v: 1, type: 'watch', on: true });
    assert.equal(await frame.$eval('body', (b) => b.classList.contains('ov-editing')), true);
    assert.deepEqual([watched.w, watched.h], [800, 600]);
    assert.deepEqual(
      watched.boxes.map((b) => [b.el, b.z]),
      [
        ['card', 0],
        ['nick', 1],
        ['value', 2],
      ],
    );
    const nick = watched.boxes.find((b) => b.el === 'nick');
    assert.ok(nick.w > 0 && nick.h > 0 && nick.zoom === 1 && nick.k === 1, JSON.stringify(nick));

    // A move and a zoom shown at once; the hostile value beside them is dropped.
    const moved = await boxesAfter({
      ns: 'trovalen-edit',
      v: 1,
      type: 'elements',
      elements: { nick: { x: 30, size: 200, color: 'red;background:url(x)' }, wheel: { x: 5 } },
    });
    const nick2 = moved.boxes.find((b) => b.el === 'nick');
    assert.equal(nick2.zoom, 2);
    assert.equal(nick2.k, 2);
    assert.ok(nick2.x > nick.x + 29, `${nick.x} -> ${nick2.x}`);
    assert.equal(await frame.$eval('[data-el="nick"]', (n) => getComputedStyle(n).backgroundImage), 'none');

    const measured = await boxesAfter({ ns: 'trovalen-edit', v: 1, type: 'measure' });
    assert.deepEqual(measured.boxes, moved.boxes);
    await page.evaluate(() => window.__send({ ns: 'trovalen-edit', v: 1, type: 'watch', on: false }));
    await until(frame, () => !document.body.classList.contains('ov-editing'));
  } finally {
    await browser.close();
  }
});
