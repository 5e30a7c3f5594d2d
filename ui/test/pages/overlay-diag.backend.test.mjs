// The overlay diagnostic of a fresh install against the real back end (the test bridge), after the
// interface's previews have asked their gift pictures: the Fest page's previews asked them
// without the link code (their pictures went without a referrer), so the diagnostic concluded that
// an old link was still in use and the previews lost their gift pictures. A request from outside
// without the code is still refused and counted.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { closeLinksPrompt, freePort, startBackend, until } from './backend.mjs';
import { launchBrowser } from './tabs.mjs';
import { withHarness } from './kit-page.mjs';
import { reach } from './reach.mjs';

let h;
withHarness((started) => (h = started));

// The interface at one of its own origins, as the overlay server's framed pages expect their
// parent to be: the harness's files under that name.
const INTERFACE = 'http://trovalen.localhost';
const NO_REFUSAL = 'Aucune demande refusée par le serveur';
const OLD_LINK = "Un ancien lien d'overlay (sans le code secret) est encore utilisé";

// The diagnostic's report; run again (up to three times) while its ping to the program's own
// server missed its 3 s, which a loaded machine can make it do: this test reads the refusals.
async function runDiagnostic(page) {
  for (let tries = 1; ; tries++) {
    const report = await runDiagnosticOnce(page);
    const slow = report.checks.some((c) => !c.ok && c.text === 'Le serveur répond (/o/ping) — délai dépassé');
    if (!slow || tries === 3) return report;
  }
}

async function runDiagnosticOnce(page) {
  await page.evaluate(() => {
    window.__layoutShifts?.acting();
    const report = document.querySelector('.diag-report');
    if (report) report.hidden = true;
    document.querySelector('#overlay-diag .btn-secondary').click();
  });
  await until(page, () => !document.querySelector('.diag-report').hidden, undefined, 60000);
  return page.evaluate(() => ({
    checks: [...document.querySelectorAll('.diag-check')].map((l) => ({
      ok: l.classList.contains('ok'),
      text: l.textContent.trim(),
    })),
    conclusions: [...document.querySelectorAll('.diag-conclusion b')].map((b) => b.textContent),
    refusals: (() => {
      const r = document.querySelector('.diag-report').textContent;
      return JSON.parse(r.slice(r.indexOf('\n') + 1)).serveur.refus;
    })(),
  }));
}

test("a fresh install's diagnostic counts no refusal of the program's own previews, and still counts one from outside", async () => {
  const port = await freePort();
  const b = await startBackend({ env: { TROVALEN_UI_BRIDGE_OVERLAY_PORT: String(port) } });
  const browser = await launchBrowser();
  try {
    const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, locale: 'fr-FR' });
    const page = await context.newPage();
    await b.attach(page);
    await page.route(`${INTERFACE}/**`, async (route) => {
      const url = new URL(route.request().url());
      await route.fulfill({ response: await route.fetch({ url: h.base + url.pathname + url.search }) });
    });
    await page.addInitScript(
      () => window === window.top && localStorage.setItem('trovalen.releaseNotice', 'overlays-websocket-2026-11-11'),
    );
    await page.goto(`${INTERFACE}/index.html`);
    await closeLinksPrompt(page);

    // The Fest page's previews draw the Fest gifts, each picture asked of the overlay server.
    await page.click('.nav-item[data-page="livefest"]');
    await until(page, () => document.querySelectorAll('.lf-templates iframe.lf-frame').length === 4);
    await until(page, () =>
      [...document.querySelectorAll('iframe.lf-frame')].some((f) => f.src.includes('livefest-0000000c')),
    );
    // The gift guide's preview (its demonstration holds the Fest gifts), each of its gifts'
    // pictures asked: loaded or failed, or drawn as missing (a picture that failed in another frame
    // of the window is not asked again for a minute; the bridge has none of these pictures, so a
    // frame made after the first ones draws them all as missing). The page makes its previews
    // again as its answers arrive: the frame is looked up at each try.
    await reach(page, '/o/w/livefest-0000000c?', {
      ready: () => {
        const pictures = [...document.querySelectorAll('.guide-gift .gift-image')];
        return pictures.length > 0 && pictures.every((p) => (p.tagName === 'IMG' ? p.complete : p.matches('.none')));
      },
    });

    await page.click('.nav-item[data-page="parametres"]');
    await until(page, () => !!document.querySelector('#overlay-diag .btn-secondary'));
    const fresh = await runDiagnostic(page);
    assert.deepEqual(fresh.refusals, []);
    assert.ok(
      fresh.checks.some((c) => c.ok && c.text === NO_REFUSAL),
      JSON.stringify(fresh.checks),
    );
    assert.equal(fresh.conclusions.includes(OLD_LINK), false, JSON.stringify(fresh));

    // The broadcasting software with a link of before the code: refused, and the diagnostic says so.
    const outside = await fetch(`http://127.0.0.1:${port}/o/gift/1444192`);
    assert.equal(outside.status, 404);
    const after = await runDiagnostic(page);
    assert.deepEqual(
      after.refusals.map((r) => [r.page, r.raison]),
      [['/o/gift/1444192', 'code']],
    );
    assert.ok(
      after.checks.some((c) => !c.ok && c.text === `${NO_REFUSAL} — 1 refus`),
      JSON.stringify(after.checks),
    );
    assert.ok(after.conclusions.includes(OLD_LINK), JSON.stringify(after));
  } finally {
    await browser.close();
    await b.stop();
  }
});
