// The overlay server's port held by another program (a listener of the test on 127.0.0.1), against
// the real back end (the test bridge): every page names that state (the port held, the server
// trying again) and none says « arrêté » or « ne répond pas » (Overlay, Écrans, ZEZA Fest, Dock,
// the Creations editor, the gift boards, IRL, the diagnostic); nothing reaches the other program;
// once the port is free the pages show what the server serves.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:net';
import { freePort, startBackend, until } from './backend.mjs';
import { withHarness } from './kit-page.mjs';

let h;
withHarness((started) => (h = started));

// A listener that takes the port and keeps every byte it is sent.
async function holdPort(port) {
  const received = [];
  const sockets = new Set();
  const server = createServer((socket) => {
    sockets.add(socket);
    socket.on('data', (d) => received.push(String(d)));
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  return {
    received,
    release: () =>
      new Promise((resolve) => {
        for (const s of sockets) s.destroy();
        server.close(() => resolve());
      }),
  };
}

const COMES_BACK = 'Il revient tout seul dès que le port se libère.';
const WRONG = /arrêté|ne répond pas/;

test('with the overlay port held by another program every page says so, and shows the overlays once it is free', async () => {
  const port = await freePort();
  const holder = await holdPort(port);
  let held = true;
  const b = await startBackend({ env: { TROVALEN_UI_BRIDGE_OVERLAY_PORT: String(port) } });
  let o;
  try {
    assert.equal(b.info.overlay_held, true);
    const status = await b.invoke('get_overlay_status');
    assert.equal(status.port_held, true);
    const reason = `Serveur d'overlays 127.0.0.1:${port} en attente : un autre programme occupe ce port. Ferme-le, ou lance Trovalen ZEZA avec un autre port (variable d'environnement TROVALEN_OVERLAY_PORT, par exemple 17911), puis recopie tes liens d'overlay.`;
    assert.equal(status.error, reason);
    const heldWords = `${reason} ${COMES_BACK}`;

    // A creation and a gift board, whose previews the server would serve.
    await b.invoke('creations_create', { name: 'Ma page', format: 'paysage' });
    await b.invoke('gift_boards_add', { giftId: 5655, giftName: 'Rose' });

    o = await h.open('/index.html', { shell: (page) => b.attach(page) });
    const { page } = o;
    const text = (selector) => page.$eval(selector, (n) => n.textContent);
    // The window's start has read the server's status, from which the pages are drawn at once (a
    // page opened before its status came says it in a toast, its line coming with its next
    // drawing, since the line would push the page down under the pointer).
    await until(page, () => !!document.querySelector('#main .page-root h1'));
    await b.answered();

    // Overlay: the server's own words (they name it), and that it comes back by itself.
    await page.click('.nav-item[data-page="overlay"]');
    await until(
      page,
      () => document.querySelector('.ov-server-error') && !document.querySelector('.ov-server-error').hidden,
    );
    assert.equal(await text('.ov-server-error'), ` ${heldWords}`);

    // Screens: no link, and the preview's place names the port held.
    await page.click('.nav-item[data-page="ecrans"]');
    await until(
      page,
      (w) => document.querySelector('.sc-preview')?.textContent === w,
      `Aperçu indisponible : ${heldWords}`,
    );
    assert.equal(await page.inputValue('input[aria-label="Lien pour TikTok ZEZA Studio / OBS"]'), '');

    // ZEZA Fest: each preview in few words.
    await page.click('.nav-item[data-page="livefest"]');
    await page.waitForSelector('.livefest-page .lf-templates');
    const festWords = `Aperçu indisponible : Port ${port} occupé par un autre programme. ${COMES_BACK}`;
    await until(
      page,
      (w) => {
        const all = [...document.querySelectorAll('.livefest-page .lf-no-preview')].map((n) => n.textContent);
        return all.length === 4 && all.every((t) => t === w);
      },
      festWords,
    );

    // Dock: the preview's place, and the floating dock's state the window draws.
    await page.click('.nav-item[data-page="dock"]');
    await until(
      page,
      (w) => document.querySelector('.dock-preview-box .dock-offline')?.textContent === w,
      ` Aperçu indisponible : ${heldWords}`,
    );
    const float = await b.invoke('dock_float_status');
    assert.deepEqual([float.dock_url, float.overlay_held], ['', reason]);

    // Creations: the editor's preview names the port held.
    await page.click('.nav-item[data-page="creations"]');
    await page.click('.crt-card .crt-open');
    await until(
      page,
      (w) => document.querySelector('.crt-editor .crt-surface')?.textContent === w,
      ` Aperçu indisponible : ${heldWords}`,
    );
    await page.click('.crt-editor button[aria-label="Fermer l\'éditeur"]');

    // Gift boards: the board's preview names it too.
    await page.click('.nav-item[data-page="points"]');
    await page.click('.pt-tab[data-tab="gifts"]');
    await until(
      page,
      (w) => document.querySelector('.gb-card .gb-preview')?.textContent === w,
      `Aperçu indisponible : ${heldWords}`,
    );

    // IRL display: switched on, it waits for the server; « Tester » says so and sends nothing.
    await page.click('.nav-item[data-page="irl"]');
    await page.waitForSelector('.irl-body');
    await page.$eval('input[aria-label="Afficher par-dessus le jeu"]', (n) =>
      window.__layoutShifts.act(() => n.click()),
    );
    await until(page, () => document.querySelector('.irl-state')?.textContent === "En attente du serveur d'overlays");
    const tests = b.calls.filter((c) => c.name === 'screens_test').length;
    await page.click('.irl-body button:has-text("Tester")');
    await until(page, () =>
      window.__toastsSeen.some(
        (t) =>
          t.text ===
          "L'affichage IRL attend le serveur d'overlays : il s'ouvrira sur ton écran dès qu'il tournera, teste-le à ce moment-là.",
      ),
    );
    assert.equal(b.calls.filter((c) => c.name === 'screens_test').length, tests);

    // The overlay diagnostic: the port is not the server's (its line says the server does not
    // listen there), and the advice asks for no restart.
    await page.click('.nav-item[data-page="parametres"]');
    await until(page, () => !!document.querySelector('#overlay-diag .btn-secondary'));
    await page.evaluate(() =>
      window.__layoutShifts.act(() => document.querySelector('#overlay-diag .btn-secondary').click()),
    );
    await until(page, () => !document.querySelector('.diag-report').hidden, undefined, 60000);
    const diag = await page.evaluate(() => ({
      port: [...document.querySelectorAll('.diag-check')]
        .map((l) => ({ ok: l.classList.contains('ok'), text: l.textContent.trim() }))
        .find((c) => c.text.includes('écoute')),
      advice: [...document.querySelectorAll('.diag-conclusion')].map((c) => c.textContent.trim())[0],
    }));
    assert.deepEqual(diag.port, {
      ok: false,
      text: `Le serveur d'overlays n'écoute pas sur le port ${port} — un autre programme l'occupe : le serveur d'overlays réessaie jusqu'à ce qu'il se libère`,
    });
    assert.match(diag.advice, /réessaie tout seul/);
    assert.doesNotMatch(diag.advice, /relance Trovalen/);

    // What every page said: never « arrêté » nor « ne répond pas », and no blocked-links word at
    // the start (no link is served).
    await b.answered();
    const said = await page.evaluate(() => window.__toastsSeen.map((t) => t.text));
    for (const t of said) assert.doesNotMatch(t, WRONG, t);
    assert.equal(
      await page.evaluate(() => [...document.querySelectorAll('.modal-overlay h3')].map((n) => n.textContent).join()),
      '',
    );
    assert.deepEqual(
      holder.received.filter((r) => r.includes(b.info.overlay_key)),
      [],
      'the link code never goes to the other program',
    );

    assert.deepEqual(await o.check(), []);

    // The port free: the server serves, and the pages show it (their frames' addresses: the
    // server refuses its pages to this test's origin, which is not the interface's).
    await holder.release();
    held = false;
    for (const end = Date.now() + 30000; !b.events.some((e) => e.name === 'overlay_status' && !e.payload.error); ) {
      assert.ok(Date.now() < end, 'the server did not serve once the port was free');
      await new Promise((r) => setTimeout(r, 50));
    }
    assert.equal(b.events.findLast((e) => e.name === 'overlay_status').payload.port_held, false);
    await page.click('.nav-item[data-page="ecrans"]');
    await until(page, () => !!document.querySelector('.sc-preview .sc-frame'));
    assert.match(await page.inputValue('input[aria-label="Lien pour TikTok ZEZA Studio / OBS"]'), /\/o\/w\/ecran-/);
    await page.click('.nav-item[data-page="livefest"]');
    await until(page, () => document.querySelectorAll('.livefest-page .lf-templates .lf-frame').length === 4);
    assert.deepEqual(await page.$$eval('.livefest-page .lf-no-preview', (n) => n.length), 0);
    await page.click('.nav-item[data-page="points"]');
    await page.click('.pt-tab[data-tab="gifts"]');
    await until(page, () => !!document.querySelector('.gb-card .gb-preview .gb-frame'));
    await page.click('.nav-item[data-page="creations"]');
    await page.click('.crt-card .crt-open');
    await until(page, () => !!document.querySelector('.crt-editor .crt-surface .crt-preview'));
  } finally {
    if (o) await o.close();
    await b.stop();
    if (held) await holder.release();
  }
});
