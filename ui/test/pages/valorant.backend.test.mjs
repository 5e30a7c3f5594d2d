// The Valorant overlay in headless Chromium against the real back end (the test bridge), whose
// statistics, agents and pictures come from local fakes of their services: the page asks for a key,
// says when the key is refused, draws the player's rank, day and matches once a good key is given,
// and shows the agents' icons from the overlay server, still after the services went away; the
// editor lists the agents with their pictures and stores a key.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBackend, until } from './backend.mjs';
import { startHarness } from './harness.mjs';
import { launchBrowser } from './tabs.mjs';

const JETT = 'add6443a-41bd-e414-f6ad-e58d267f4e95';
const GOOD_KEY = 'KRVD-bridge-key-0123456789';
// The media host of the rank icons and portraits cannot be reached from the tests: a picture
// stands in for its answers.
const MEDIA_HOST = 'media.valorant-api.com';
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);

let backend;
let browser;
before(async () => {
  backend = await startBackend();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await backend?.stop();
});

// The overlay page as the broadcasting software opens it, in a browser context of its own (no
// picture kept from another page), with its problems collected.
async function openOverlay(id) {
  const { overlay_port: port, overlay_key: key } = backend.info;
  const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
  const media = [];
  await context.route(`https://${MEDIA_HOST}/**`, (route) => {
    media.push(new URL(route.request().url()).pathname);
    return route.fulfill({ status: 200, contentType: 'image/png', body: PNG });
  });
  const page = await context.newPage();
  const problems = [];
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push(`console: ${m.text()}`);
  });
  page.on('pageerror', (e) => problems.push(`page: ${e.message}`));
  page.on('response', (r) => {
    if (r.status() >= 400) problems.push(`answer ${r.status()}: ${new URL(r.url()).pathname}`);
  });
  await page.goto(`http://127.0.0.1:${port}/k/${key}/o/w/${id}`);
  const text = (selector) =>
    page.evaluate((s) => (document.querySelector(s)?.innerText || '').replace(/\s+/g, ' ').trim(), selector);
  return { page, problems, media, text, close: () => context.close() };
}

// The agent icons the page drew: their addresses, once loaded.
const loadedIcons = () =>
  [...document.querySelectorAll('.vl-agent-icon')]
    .filter((i) => i.complete && i.naturalWidth > 0)
    .map((i) => new URL(i.src).pathname);

test('the editor lists the agents with their pictures and stores the key it is given', async () => {
  const h = await startHarness();
  const o = await h.open('/kit/kit.html', { shell: (page) => backend.attach(page) });
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    const timer = await backend.invoke('overlays_create', { kind: 'timer' });
    const valorant = await backend.invoke('overlays_create', { kind: 'valorant' });
    await page.evaluate(
      ({ timer, valorant }) => {
        const { kinds } = window.kit.overlayForm;
        const holder = document.getElementById('main');
        holder.replaceChildren();
        for (const instance of [timer, valorant]) {
          const editor = kinds.createKindEditor(instance.kind, instance, { baseUrl: '', gifts: null }, () => {}, {
            onHistory: () => {},
            resetColors: () => {},
          });
          editor.el.dataset.kind = instance.kind;
          holder.appendChild(editor.el);
        }
      },
      { timer, valorant },
    );

    await page.getByRole('button', { name: 'Agent Valorant' }).click();
    await until(page, () => document.querySelectorAll('.ovk-agents .ovk-agent').length === 2, undefined, 20000);
    const agents = await page.$$eval('.ovk-agents .ovk-agent', (buttons) =>
      buttons.map((b) => ({ name: b.innerText.trim(), picture: b.querySelector('img')?.src.slice(0, 22) })),
    );
    assert.deepEqual(agents, [
      { name: 'Jett', picture: 'data:image/png;base64,' },
      { name: 'Reyna', picture: 'data:image/png;base64,' },
    ]);
    await until(page, () =>
      [...document.querySelectorAll('.ovk-agents img')].every((i) => i.complete && i.naturalWidth > 0),
    );

    const form = page.locator('[data-kind="valorant"]');
    await form.locator('input[type="password"]').fill(GOOD_KEY);
    await form.getByRole('button', { name: 'Enregistrer la clé' }).click();
    await until(page, () =>
      /Clé enregistrée sur ce PC/.test(document.querySelector('.ovk-key-status')?.textContent || ''),
    );
    assert.equal(await backend.invoke('valorant_key_status'), true);
    assert.deepEqual(await o.check(), []);
    // The next test begins without a key.
    await backend.invoke('valorant_key_set', { key: '' });
  } finally {
    await o.close();
    await h.stop();
  }
});

test('the overlay draws the player once a good key is given, and keeps its agent icons', async () => {
  const made = await backend.invoke('overlays_create', { kind: 'valorant' });
  const overlay = await backend.invoke('overlays_update', {
    instance: { ...made, settings: { ...made.settings, name: 'Pemblor', tag: 'EUW' } },
  });
  assert.equal(overlay.settings.name, 'Pemblor');
  const o = await openOverlay(overlay.id);
  try {
    await until(
      o.page,
      () => document.querySelector('.vl-notice')?.textContent === 'Colle ta clé Korvadel (gratuite) dans les réglages.',
    );
    assert.equal(await o.page.evaluate(() => document.querySelector('.vl-notice').hidden), false);

    await backend.invoke('valorant_key_set', { key: 'KRVD-not-the-right-key-0123' });
    await until(
      o.page,
      () =>
        document.querySelector('.vl-notice')?.textContent === 'Clé Korvadel refusée : vérifie-la dans les réglages.',
      undefined,
      20000,
    );
    assert.equal(await backend.invoke('valorant_key_status'), true);

    await backend.invoke('valorant_key_set', { key: ` ${GOOD_KEY} ` });
    await until(o.page, () => document.querySelector('.vl-rank-name')?.textContent === 'Ascendant 2', undefined, 20000);
    assert.equal(await o.text('.vl-rr'), '78 RR');
    assert.equal(await o.page.evaluate(() => document.querySelector('.vl-player').textContent), 'Pemblor#EUW');
    assert.equal(await o.page.evaluate(() => document.querySelector('.vl-notice').hidden), true);
    assert.equal(await o.page.evaluate(() => document.querySelectorAll('.vl-match').length), 3);
    await until(
      o.page,
      () =>
        [...document.querySelectorAll('.vl-agent-icon')].filter((i) => i.complete && i.naturalWidth > 0).length === 3,
    );
    assert.deepEqual(await o.page.evaluate(loadedIcons), [
      `/o/agent/${JETT}.png`,
      `/o/agent/${JETT}.png`,
      '/o/agent/a3bfb853-43b2-7238-a4f1-ad90e9e46bcc.png',
    ]);
    // The rank's icon and the day's agent portrait come from the media host.
    await until(
      o.page,
      () =>
        document.querySelector('.vl-rank-icon')?.naturalWidth > 0 &&
        document.querySelector('.vl-agent-portrait')?.naturalWidth > 0,
    );
    assert.ok(
      o.media.includes('/competitivetiers/03621f52-342b-cf4e-4f86-9350a49c6d04/22/largeicon.png'),
      o.media.join(' '),
    );
    assert.ok(o.media.includes(`/agents/${JETT}/fullportrait.png`), o.media.join(' '));
    assert.deepEqual(o.problems, []);
  } finally {
    await o.close();
  }

  // Without the services, a page opened afresh still shows the icons kept on this PC.
  await backend.valorant('stop');
  const again = await openOverlay(overlay.id);
  try {
    await until(
      again.page,
      () =>
        [...document.querySelectorAll('.vl-agent-icon')].filter((i) => i.complete && i.naturalWidth > 0).length === 3,
    );
    assert.equal(await again.text('.vl-rank-name'), 'Ascendant 2');
    assert.deepEqual(again.problems, []);
  } finally {
    await again.close();
  }
});
