// Texts holding every control character, the line and paragraph separators and non-characters
// against the real back end (the test bridge): a screen item's name kept in `screens.json` (as an
// older version or a hand edit left it) comes back in a command's answer, and a simulated gift's
// name in the pushed live event, both intact; the window keeps answering after them. (One review
// saw the main window stop answering after such an answer.)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { closeLinksPrompt, startBackend, until } from './backend.mjs';
import { launchBrowser } from './tabs.mjs';
import { withHarness } from './kit-page.mjs';
import { tempFolder } from '../temp-folders.mjs';

let h;
withHarness((started) => (h = started));

const INTERFACE = 'http://trovalen.localhost';

// U+0000 to U+001F, U+007F to U+009F, U+2028, U+2029, U+FFFE and U+FFFF, between letters.
const CODES = [
  ...Array.from({ length: 32 }, (_, i) => i),
  ...Array.from({ length: 33 }, (_, i) => 0x7f + i),
  0x2028,
  0x2029,
  0xfffe,
  0xffff,
];
const HOSTILE = `a${CODES.map((c) => String.fromCharCode(c)).join('')}z`;

test('texts holding control characters reach the page intact in an answer and an event, and the window keeps answering', async () => {
  const folder = tempFolder('trovalen-controls-');
  const data = join(folder, 'Roaming', 'com.trovalen.zeza');
  mkdirSync(data, { recursive: true });
  writeFileSync(
    join(data, 'screens.json'),
    JSON.stringify({
      screens: [
        {
          id: '0a1b2c3d',
          name: `Écran ${HOSTILE}`,
          simultaneous: false,
          gap_ms: 300,
          items: [
            {
              id: 'f-0123456789abcdef',
              name: HOSTILE,
              file: 'f-0123456789abcdef.png',
              kind: 'image',
              bytes: 10,
              enabled: true,
            },
          ],
        },
      ],
    }),
  );
  const b = await startBackend({ env: { TROVALEN_UI_BRIDGE_FOLDER: folder } });
  const browser = await launchBrowser();
  try {
    const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, locale: 'fr-FR' });
    const page = await context.newPage();
    await b.attach(page);
    await page.route(`${INTERFACE}/**`, async (route) => {
      const url = new URL(route.request().url());
      await route.fulfill({ response: await route.fetch({ url: h.base + url.pathname + url.search }) });
    });
    // The release notice taken as read, and the links prompt (it comes seconds after the start,
    // in the middle of the test on a loaded machine) closed: no dialog covers the clicks below.
    await context.addInitScript(() => localStorage.setItem('trovalen.releaseNotice', 'overlays-websocket-2026-11-11'));
    await page.goto(`${INTERFACE}/index.html`);
    await until(page, () => !!document.querySelector('.page h1'));
    await closeLinksPrompt(page);

    const seen = await page.evaluate(async (hostile) => {
      const api = window.__TROVALEN__;
      const events = [];
      await api.listen('zeza_event', (e) => events.push(e.payload));
      const screens = await api.invoke('screens_list', {});
      await api.invoke('simulate_zeza', {
        viewerId: null,
        viewerNick: null,
        giftName: hostile,
        giftId: 5655,
        groupId: null,
        gapMs: 0,
        diamonds: 1,
        countEach: 1,
        events: 1,
        streakable: false,
        finishedEach: true,
      });
      const end = Date.now() + 20000;
      while (!events.some((e) => e.kind && e.kind.type === 'gift') && Date.now() < end) {
        await new Promise((r) => setTimeout(r, 50));
      }
      const gift = events.find((e) => e.kind && e.kind.type === 'gift');
      const codes = (text) => Array.from(String(text), (c) => c.charCodeAt(0));
      return {
        screen: codes(screens[0].name),
        item: codes(screens[0].items[0].name),
        gift: gift ? codes(gift.kind.gift_name) : null,
        after: (await api.invoke('screens_list', {})).length,
      };
    }, HOSTILE);
    const codes = (text) => Array.from(text, (c) => c.charCodeAt(0));
    assert.deepEqual(seen.item, codes(HOSTILE));
    assert.deepEqual(seen.screen, codes(`Écran ${HOSTILE}`));
    assert.deepEqual(seen.gift, codes(HOSTILE));
    assert.equal(seen.after, 1, 'the window answers after them');

    // The screens page draws them as text, and the window still answers a click.
    await page.click('.nav-item[data-page="ecrans"]');
    await until(page, () => document.body.textContent.includes('Écran a'));
    await page.click('.nav-item[data-page="accueil"]');
    await until(page, () => !!document.querySelector('.page h1'));
  } finally {
    await browser.close();
    await b.stop();
    rmSync(folder, { recursive: true, force: true });
  }
});
