// The main window's pages in headless Chromium under the production policy, with a mock shell.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { answeredAll, listening, pageShown, textIs, toastSeen, toastsSeen, until, withHarness } from './kit-page.mjs';
import { fastForward } from './page-clock.mjs';
import { pressSpot as spotOf } from './press-spot.mjs';

let h;
withHarness((started) => (h = started));

const XSS = '<img src=x onerror="window.__xss=1">';

async function noProblems(opened) {
  assert.deepEqual(await opened.check(), []);
}

test('the frame and the home page open in French, with the start-up warnings shown', async () => {
  const o = await h.open('/index.html', {
    answers: { get_startup_warnings: ['Fichier « settings.json » illisible : mis de côté.'] },
  });
  const { page } = o;
  await page.waitForSelector('.page h1');
  assert.equal(await page.textContent('.page h1'), 'Accueil');
  assert.equal(await page.getAttribute('.nav-item.active', 'data-page'), 'accueil');
  assert.equal(await page.textContent('.status-pill .status-text'), 'Déconnecté');
  assert.equal((await page.textContent('.topbar-connect-btn')).trim(), 'Connecter');
  assert.equal(await page.$$eval('#sidebar .nav-item', (n) => n.length), 16);
  await page.waitForSelector('.toast.warning');
  assert.match(await page.textContent('.toast.warning .toast-message'), /illisible : mis de côté/);
  await until(page, () => document.querySelector('.topbar-version').textContent === 'Version 1.0.94');
  assert.ok((await page.evaluate(() => window.__mock.names())).includes('get_startup_warnings'));
  await noProblems(o);
  await o.close();
});

// The start's warnings as the back end words them: the overlay links to copy again, a file set
// aside, and one that asks nothing.
const START_WARNINGS = [
  "Le fichier overlay-key.json était illisible : il a été mis de côté (overlay-key.json.bak-1767225600). Le code secret des liens d'overlay a changé : tes liens d'overlay (TikTok ZEZA Studio, OBS, dock) ne marchent plus, recopie-les depuis la page Overlay (« Copier le lien »).",
  'Classements cadeaux : le fichier gift-boards.json était illisible : sa version précédente a été reprise (le fichier abîmé est mis de côté).',
  'Voix hors ligne indisponibles : dossier des voix introuvable',
];
const shownWarnings = (page) =>
  page.$$eval('.toast.warning:not(.hiding) .toast-message', (n) => n.map((m) => m.textContent));
// Those whose time is not over: one whose time is over stays drawn, spent, until the streamer acts.
const liveWarnings = (page) =>
  page.$$eval('.toast.warning:not(.hiding):not(.spent) .toast-message', (n) => n.map((m) => m.textContent));
const warningsSeen = (page) =>
  page.evaluate(() => window.__toastsSeen.filter((t) => t.kind === 'warning').map((t) => t.text));

// A start in the tray (the session's autostart) loads the main page behind a hidden window, and the
// back end gives the start's warnings once: shown at once, they went by unseen. They wait until the
// window is shown, then come once; those that ask something of the streamer stay until closed.
// The page asks for them only then: taken behind the hidden window, a page loaded again before it
// is shown (its renderer ended) would have lost them.
test('the start’s warnings wait until the window is shown, once, and those that ask something stay until closed', async () => {
  const o = await h.open('/index.html', {
    shellWindow: 'hidden',
    clock: true,
    answers: { get_startup_warnings: START_WARNINGS },
  });
  const { page } = o;
  // A while in the tray: nothing is shown behind the hidden window, and the warnings stay with the
  // back end.
  // (The main page's script has run past the warnings: it listens to what it subscribes after.)
  await listening(page, 'zeza_warning');
  await answeredAll(page);
  await fastForward(page, 20000);
  await answeredAll(page);
  assert.deepEqual(await warningsSeen(page), []);
  assert.equal(await page.evaluate(() => window.__mock.names().filter((n) => n === 'get_startup_warnings').length), 0);

  await page.evaluate(() => window.__shellWindow.show());
  await until(page, () => document.querySelectorAll('.toast.warning').length === 3);
  assert.deepEqual(await shownWarnings(page), START_WARNINGS);
  // A minute later: the links to copy again and the file set aside are still there; the one that
  // asks nothing is spent, drawn still until the streamer acts.
  await fastForward(page, 60000);
  await until(page, () => document.querySelectorAll('.toast.warning:not(.spent)').length === 2);
  assert.deepEqual(await liveWarnings(page), START_WARNINGS.slice(0, 2));
  assert.deepEqual(await shownWarnings(page), START_WARNINGS);
  // Closed one after the other (the first close takes the spent one with it): the keyboard goes
  // from a toast that goes to the next one, then to the page, never lost to the page's body.
  await page.click('.toast.warning .toast-close');
  await until(page, () => document.querySelectorAll('.toast.warning').length === 1);
  assert.deepEqual(await shownWarnings(page), START_WARNINGS.slice(1, 2));
  assert.ok(
    await page.evaluate(() => document.activeElement === document.querySelector('.toast.warning .toast-close')),
  );
  await page.keyboard.press('Enter');
  await until(page, () => document.querySelectorAll('.toast.warning').length === 0);
  assert.equal(await page.evaluate(() => document.activeElement.localName), 'main');

  // Hidden and shown again: nothing comes twice.
  await page.evaluate(() => window.__shellWindow.hide());
  await page.evaluate(() => window.__shellWindow.show());
  await fastForward(page, 1000);
  assert.deepEqual(await warningsSeen(page), START_WARNINGS);
  assert.equal(await page.evaluate(() => window.__mock.names().filter((n) => n === 'get_startup_warnings').length), 1);
  await noProblems(o);
  await o.close();
});

// A data folder the program can read but not write: its warning, as the back end words it, says
// that nothing changed is kept until the folder can be written, and stays until it is closed,
// while a warning that asks nothing goes by itself.
test('the warning of a data folder that takes no write stays until it is closed', async () => {
  const unwritable =
    'Le dossier de données /home/streamer/.local/share/com.trovalen.zeza ne peut pas être écrit (plus de place sur le disque) : rien de ce que tu changes ne sera enregistré tant que Trovalen ZEZA ne pourra pas y écrire. Le live et les overlays marchent quand même. Libère de la place sur le disque qui le porte.';
  const o = await h.open('/index.html', {
    shellWindow: 'shown',
    clock: true,
    answers: { get_startup_warnings: [unwritable, START_WARNINGS[2]] },
  });
  const { page } = o;
  await until(page, () => document.querySelectorAll('.toast.warning').length === 2);
  await fastForward(page, 60000);
  await until(page, () => document.querySelectorAll('.toast.warning:not(.spent)').length === 1);
  assert.deepEqual(await liveWarnings(page), [unwritable]);
  await page.click('.toast.warning .toast-close');
  await until(page, () => document.querySelectorAll('.toast.warning').length === 0);
  await answeredAll(page);
  assert.ok(
    await page.evaluate(
      (text) => window.__mock.calls.some((c) => c.name === 'close_startup_warning' && c.args?.text === text),
      unwritable,
    ),
  );
  await noProblems(o);
  await o.close();
});

// A renewal that could neither replace the key file's backup nor note its code as replaced asks, at
// the next start, to delete that file before the start after: its warning went by itself after 12 s,
// unread by a streamer looking at the game. Every warning about the overlay links, as the back end
// words them, stays until it is closed; one that asks nothing goes.
test('every start-up warning about the overlay links stays until it is closed', async () => {
  const links = [
    "La copie de secours /home/lea/.local/share/com.trovalen.zeza/overlay-key.json.bak n'a pu être ni remplacée ni supprimée : elle garde l'ancien code secret des liens d'overlay. Il n'a pas pu être noté comme remplacé (accès refusé) : si overlay-key.json venait à manquer, l'ancien code et ses liens pourraient revenir, ou le code secret changer encore. Supprime ce fichier à la main avant de relancer Trovalen ZEZA (vérifie qu'aucun programme, de synchronisation ou antivirus, ne le bloque et que ton compte a le droit de le modifier).",
    "Le fichier overlay-key.json manquait : le code secret des liens d'overlay a été repris de sa copie de secours overlay-key.json.bak, tes liens d'overlay restent valables.",
    "Le fichier overlay-key-revoked.json était illisible : sa version précédente a été reprise (le fichier abîmé est mis de côté). Les codes secrets remplacés par « Nouveau code » (ceux des anciens liens d'overlay) restent refusés.",
  ];
  const o = await h.open('/index.html', {
    shellWindow: 'shown',
    clock: true,
    answers: { get_startup_warnings: [...links, START_WARNINGS[2]] },
  });
  const { page } = o;
  await until(page, () => document.querySelectorAll('.toast.warning').length === 4);
  await answeredAll(page);
  await fastForward(page, 60000);
  // (The one that asks nothing is spent, drawn still until the streamer acts.)
  await until(page, () => document.querySelectorAll('.toast.warning:not(.spent)').length === 3);
  assert.deepEqual(await liveWarnings(page), links);
  await noProblems(o);
  await o.close();
});

// A normal start: the window is shown when the warnings come, and they are shown once.
test('a start with the window shown shows the start’s warnings once, not again when the window comes back', async () => {
  const o = await h.open('/index.html', { shellWindow: 'shown', answers: { get_startup_warnings: START_WARNINGS } });
  const { page } = o;
  // The last one goes by itself, on the page's own clock.
  assert.deepEqual(await toastsSeen(page, 'warning', 3), START_WARNINGS);
  await page.evaluate(() => window.__shellWindow.hide());
  await page.evaluate(() => window.__shellWindow.show());
  assert.deepEqual(await warningsSeen(page), START_WARNINGS);
  await noProblems(o);
  await o.close();
});

// Fourteen warnings that stay until closed piled up over the pages' top-right controls (« Nouvelle
// scène », « Importer », Mes stats' « Période »...) and ran past the window's bottom with no scroll,
// the links' one 12th, out of view. They now sit above the page, which begins below them: no page's
// control is under one, and every one can be scrolled to.
test('many start-up warnings cover no control of any page, and each can be scrolled into view', async () => {
  const many = Array.from({ length: 14 }, (_, i) =>
    i === 11
      ? START_WARNINGS[0]
      : `Le fichier store-${i + 1}.json était illisible : il a été mis de côté (store-${i + 1}.json.bak-1767225600).`,
  );
  const o = await h.open('/index.html', { shellWindow: 'shown', answers: { get_startup_warnings: many } });
  const { page } = o;
  await until(page, () => document.querySelectorAll('.notice-stack .toast.warning').length === 14);
  // Every control of the page in view whose middle is under a warning, by the page's id.
  const covered = () =>
    page.evaluate(() => {
      const main = document.getElementById('main').getBoundingClientRect();
      const found = [];
      for (const c of document.querySelectorAll('#main button, #main select, #main input, #main a[href]')) {
        const r = c.getBoundingClientRect();
        const x = r.left + r.width / 2;
        const y = r.top + r.height / 2;
        if (!r.width || !r.height || y < 0 || y > innerHeight || x < 0 || x > innerWidth) continue;
        const on = document.elementFromPoint(x, y);
        if (on && on.closest('.notice-stack, .toast-container'))
          found.push(`${c.textContent.trim() || c.getAttribute('aria-label')} (main from ${main.top})`);
      }
      return found;
    });
  const pages = await page.$$eval('#sidebar .nav-item[data-page]', (n) => n.map((b) => b.dataset.page));
  for (const id of pages) {
    await page.click(`.nav-item[data-page="${id}"]`);
    await until(page, (want) => document.querySelector('.nav-item.active')?.dataset.page === want, id);
    await until(page, () => document.querySelector('#main').childElementCount > 0);
    await answeredAll(page);
    await pageShown(page);
    assert.deepEqual(await covered(), [], id);
  }
  // The scenes' two buttons at the top right are there, and under no warning.
  await page.click('.nav-item[data-page="presets"]');
  await pageShown(page);
  for (const label of ['Nouvelle scène', 'Importer']) {
    const button = page.locator('#main button', { hasText: label }).first();
    await button.waitFor();
    const box = await button.boundingBox();
    assert.ok(
      await page.evaluate(
        ([x, y, text]) => document.elementFromPoint(x, y)?.closest('button')?.textContent.includes(text),
        [box.x + box.width / 2, box.y + box.height / 2, label],
      ),
      label,
    );
  }
  // Longer than a third of the window, the stack scrolls, and each warning comes whole into view.
  const stack = await page.evaluate(() => {
    const s = document.querySelector('.notice-stack');
    return { scrolls: s.scrollHeight > s.clientHeight, bottom: s.getBoundingClientRect().bottom };
  });
  assert.ok(stack.scrolls);
  assert.ok(stack.bottom < 900 / 2, `the stack ends at ${stack.bottom}`);
  for (let i = 0; i < 14; i++) {
    const whole = await page.evaluate((n) => {
      const s = document.querySelector('.notice-stack');
      const t = s.querySelectorAll('.toast.warning')[n];
      t.scrollIntoView({ block: 'nearest' });
      const [a, b] = [t.getBoundingClientRect(), s.getBoundingClientRect()];
      const close = t.querySelector('.toast-close').getBoundingClientRect();
      const on = document.elementFromPoint(close.left + close.width / 2, close.top + close.height / 2);
      return a.top >= b.top - 0.5 && a.bottom <= b.bottom + 0.5 && !!on && on.closest('.toast') === t;
    }, i);
    assert.ok(whole, `warning ${i + 1}`);
  }
  assert.deepEqual(await shownWarnings(page), many);
  await noProblems(o);
  await o.close();
});

// A warning that goes by itself (the offline voices missing) left the band 12 s
// after it came, and the whole page jumped back up under the streamer's pointer: a click aimed at
// « Nouvelle scène » or a row landed 79 px off; then its room stayed an empty strip. Its time over,
// it now stays drawn, spent, until the streamer acts: closes a warning by its ×, goes to another
// page, or hides the window. From 2 s after the warning is drawn to 20 s, nothing of the page
// moves; then the streamer's act takes it out.
test('a start-up warning whose time is over moves nothing under the pointer: it stays until the streamer acts', async () => {
  const GOES = START_WARNINGS[2];
  const STAYS = START_WARNINGS[1];
  const SCENES = {
    version: 1,
    active: 'a',
    presets: [{ id: 'a', name: 'Scène 1', game: 'overlay', rules: [{ id: 'r1' }], overlay: null }],
  };
  // Where the page is in a rendering step (a resize observer's first call comes in one, after the
  // band's own has moved the page), once its own entrance is over, to the pixel: the band,
  // « Nouvelle scène », the first row, the page's title and its top.
  const places = (page) =>
    page.evaluate(async () => {
      const entering = document
        .getElementById('main')
        .getAnimations({ subtree: true })
        .filter((a) => a.effect.getComputedTiming().iterations !== Infinity);
      await Promise.all(entering.map((a) => a.finished.catch(() => null)));
      return new Promise((resolve) => {
        const seen = new ResizeObserver(() => {
          seen.disconnect();
          const at = (n) => {
            const r = n ? n.getBoundingClientRect() : null;
            return r ? [r.left, r.top] : null;
          };
          const button = [...document.querySelectorAll('#main button')].find((b) =>
            b.textContent.includes('Nouvelle scène'),
          );
          resolve({
            band: document.querySelector('.notice-stack')?.getBoundingClientRect().height ?? 0,
            button: at(button),
            row: at(document.querySelector('.scene-row')),
            title: at(document.querySelector('.page h1')),
            main: at(document.getElementById('main')),
          });
        });
        seen.observe(document.body);
      });
    });
  // The band empty: the page begins under the top bar and the line kept for the live's note.
  const bandEmpty = (page) =>
    until(page, () => {
      const band = document.querySelector('.notice-stack');
      const bar = document.getElementById('topbar').getBoundingClientRect().bottom;
      const note = parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--topbar-note-height'));
      return (
        band.childElementCount === 0 &&
        Math.abs(document.getElementById('main').getBoundingClientRect().top - bar - note) < 0.5
      );
    });
  const CASES = [
    {
      what: 'alone, then another page',
      warnings: [GOES],
      act: async (page) => {
        await page.click('.nav-item[data-page="accueil"]');
        await page.waitForSelector('.page h1');
      },
    },
    {
      what: 'above one that stays, that one closed by its ×',
      warnings: [GOES, STAYS],
      act: (page) => page.click('.notice-stack .toast.warning:not(.spent) .toast-close'),
      stays: STAYS,
    },
    {
      what: 'alone, then the window hidden and shown again',
      warnings: [GOES],
      act: async (page) => {
        await page.evaluate(() => window.__shellWindow.hide());
        await page.evaluate(() => window.__shellWindow.show());
      },
    },
  ];
  for (const c of CASES) {
    const o = await h.open('/index.html', {
      shellWindow: 'shown',
      clock: true,
      answers: { get_startup_warnings: c.warnings, get_presets: SCENES },
    });
    const { page } = o;
    await page.click('.nav-item[data-page="presets"]');
    await page.waitForSelector('.scene-row[data-id="a"]');
    await until(page, (n) => document.querySelectorAll('.notice-stack .toast.warning').length === n, c.warnings.length);
    await answeredAll(page);
    await fastForward(page, 2000);
    const first = await places(page);
    assert.ok(first.band > 0 && first.button && first.row, c.what);
    assert.ok(first.main[1] >= first.band, `${c.what}: the page begins below the band`);
    const stays = () =>
      page.evaluate(
        (text) =>
          [...document.querySelectorAll('.notice-stack .toast.warning')]
            .find((t) => t.textContent === text)
            ?.getBoundingClientRect().top ?? null,
        c.stays,
      );
    const stayingAt = c.stays ? await stays() : null;
    for (let at = 2500; at <= 20000; at += 500) {
      await fastForward(page, 500);
      assert.deepEqual(await places(page), first, `${c.what}, ${at} ms after the warning came`);
    }
    // The one that goes is spent, drawn still, and only it; the one that stays did not move either.
    assert.deepEqual(await liveWarnings(page), c.stays ? [c.stays] : [], c.what);
    assert.deepEqual(await shownWarnings(page), c.warnings, c.what);
    assert.equal(await page.evaluate(() => document.querySelectorAll('.notice-stack .toast.spent').length), 1);
    if (c.stays) assert.equal(await stays(), stayingAt, c.what);

    // The streamer acts: the band takes the spent one out, and the page begins under the top bar.
    await c.act(page);
    await fastForward(page, 400);
    await bandEmpty(page);
    assert.deepEqual(await shownWarnings(page), [], c.what);
    assert.deepEqual(await warningsSeen(page), c.warnings, `${c.what}: nothing came twice`);
    await noProblems(o);
    await o.close();
  }
});

test('connecting from the top bar sends the name, follows the status and shows the live events', async () => {
  const o = await h.open('/index.html', { answers: { connect_tiktok: 'streamer_1' } });
  const { page } = o;
  await page.waitForSelector('.home-activity', { state: 'attached' });
  await page.fill('.topbar-username input', '  @Streamer_1 ');
  await page.click('.topbar-connect-btn');
  await until(page, () => window.__mock.names().includes('connect_tiktok'));
  const call = await page.evaluate(() => window.__mock.calls.find((c) => c.name === 'connect_tiktok'));
  assert.deepEqual(call.args, { username: '@Streamer_1' });
  await page.evaluate(() =>
    window.__mock.emit('zeza_status', { state: 'connecting', username: 'streamer_1', attempt: 1 }),
  );
  await until(page, () => document.querySelector('.topbar .status-pill').classList.contains('connecting'));
  assert.equal(await page.isDisabled('.topbar-username input'), true);
  await page.evaluate(() => window.__mock.emit('zeza_status', { state: 'connected', username: 'streamer_1' }));
  await until(page, () => document.querySelector('.topbar .status-text').textContent === 'En live');
  assert.equal((await page.textContent('.topbar-connect-btn')).trim(), 'Déconnecter');
  await page.evaluate(() =>
    window.__mock.emit('zeza_event', {
      ts: 1,
      user: { id: '7', nick: 'Lina' },
      kind: {
        type: 'gift',
        gift_id: 5655,
        gift_name: 'Rose',
        count: 3,
        diamonds: 1,
        streak_finished: true,
        streakable: true,
      },
    }),
  );
  await page.waitForSelector('.home-activity-item.kind-gift');
  assert.equal(
    await page.textContent('.home-activity-item.kind-gift .home-activity-text'),
    'Lina a envoyé 3 × Rose (3 diamants)',
  );
  await page.evaluate(() => window.__mock.emit('zeza_warning', { message: '12 événements du live perdus' }));
  await toastSeen(page, 'warning', '12 événements du live perdus');
  await page.click('.topbar-connect-btn');
  await until(page, () => window.__mock.names().includes('disconnect_tiktok'));
  await noProblems(o);
  await o.close();
});

test('viewer, gift and news texts are shown as text, never as markup', async () => {
  const o = await h.open('/index.html', {
    answers: {
      get_presets: { version: 1, active: 'a', presets: [{ id: 'a', name: XSS, game: XSS, rules: [] }] },
    },
  });
  const { page } = o;
  // The news arrive as the back end pushes them (their command is not in this version).
  await until(page, () => document.querySelector('.home-news') !== null);
  await listening(page, 'news_updated');
  await page.evaluate((x) => window.__mock.emit('news_updated', [{ kind: x, date: x, title: x, body: x }]), XSS);
  await page.waitForSelector('.news-body');
  await page.evaluate((x) => {
    window.__mock.emit('zeza_event', {
      ts: 1,
      user: { id: '1', nick: x },
      kind: { type: 'gift', gift_id: 1, gift_name: x, count: 1, diamonds: 1 },
    });
    window.__mock.emit('zeza_warning', { message: x });
  }, XSS);
  await page.waitForSelector('.home-activity-item.kind-gift');
  await page.waitForTimeout(100);
  assert.equal(await page.textContent('.news-body'), XSS);
  assert.match(await page.textContent('.home-activity-item.kind-gift'), /<img src=x onerror=/);
  assert.equal(await page.textContent('.home-scene-name'), XSS);
  assert.equal(await page.$$eval('img[src="x"]', (n) => n.length), 0);
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  await noProblems(o);
  await o.close();
});

test('the settings page reads the settings and saves each switch at once', async () => {
  const settings = {
    tiktok_username: 'lina',
    sounds_muted: false,
    sound_output_device: 'gone',
    auto_connect: false,
    close_to_tray: true,
    tests_on_pages: true,
  };
  const o = await h.open('/index.html', {
    answers: {
      get_settings: settings,
      set_auto_connect: { ...settings, auto_connect: true },
      sounds_output_devices: [
        { id: 'a', name: 'Casque  USB', default: true },
        { id: 'b', name: 'Casque USB' },
        { id: 'c', name: '  ' },
      ],
      get_gifts_status: { count: 1234, images_cached: 999, images_total: 1000, updated_at_ms: null, updating: false },
      tiktok_account_status: { enabled: true, account: null },
    },
  });
  const { page } = o;
  await page.click('.nav-item[data-page="parametres"]');
  await page.waitForSelector('#set-audio-out option:nth-child(5)', { state: 'attached' });
  assert.deepEqual(await page.$$eval('#set-audio-out option', (n) => n.map((o) => o.textContent)), [
    'Sortie par défaut de Windows (Casque  USB)',
    'Casque USB',
    'Casque USB (2)',
    'Sortie sans nom',
    'Sortie choisie introuvable (débranchée ?)',
  ]);
  assert.equal(await page.inputValue('#set-user'), 'lina');
  await until(page, () => document.querySelector('.progress-bar').getAttribute('aria-valuenow') === '99');
  await page.click('label.toggle:has(#set-auto-connect)');
  await until(page, () => window.__mock.names().includes('set_auto_connect'));
  assert.deepEqual(await page.evaluate(() => window.__mock.calls.find((c) => c.name === 'set_auto_connect').args), {
    on: true,
  });
  await toastSeen(page, 'success', 'Connexion automatique activée.');
  assert.ok(await page.isVisible('text=Se connecter avec TikTok'));
  await noProblems(o);
  await o.close();
});

// The default @ saved on Enter: what is typed on before the save answers stays in the field for the
// next Enter (the answer and the settings it pushes show the stored name only in a field nobody is
// typing in), and a name the program tidied is shown as stored.
test('the default @ typed on while its save answers keeps what was typed', async () => {
  const settings = { tiktok_username: 'lina', auto_connect: false, close_to_tray: true, tests_on_pages: true };
  const o = await h.open('/index.html', {
    answers: { get_settings: settings, set_tiktok_username: { hold: true } },
  });
  const { page } = o;
  const release = (value) => page.evaluate((v) => window.__mock.pending.get('set_tiktok_username')(v), value);
  const sent = () =>
    page.evaluate(() =>
      window.__mock.calls.filter((c) => c.name === 'set_tiktok_username').map((c) => c.args.username),
    );
  const field = () =>
    page.evaluate(() => [document.activeElement === document.querySelector('#set-user'), document.activeElement.value]);
  try {
    await page.click('.nav-item[data-page="parametres"]');
    await until(page, () => document.querySelector('#set-user').value === 'lina');
    await page.click('#set-user');
    await page.keyboard.press('End');
    await page.keyboard.type('_2');
    await page.keyboard.press('Enter');
    await until(page, () => window.__mock.pending.has('set_tiktok_username'));
    await page.keyboard.type('02');
    await release({ ...settings, tiktok_username: 'lina_2' });
    await toastSeen(page, 'success', '@lina_2 enregistré.');
    assert.deepEqual(await field(), [true, 'lina_202']);
    assert.deepEqual(await sent(), ['lina_2']);
    await page.keyboard.press('Enter');
    await until(page, (n) => window.__mock.calls.filter((c) => c.name === 'set_tiktok_username').length === n, 2);
    assert.deepEqual(await sent(), ['lina_2', 'lina_202']);
    // Nothing typed since Enter: the field shows the name as the program stored it.
    await release({ ...settings, tiktok_username: 'lina_20' });
    await until(page, () => document.querySelector('#set-user').value === 'lina_20');
    assert.deepEqual(await field(), [true, 'lina_20']);
    // The name stored is what the field shows: a later answer that brings another (a switch's,
    // flipped by its keyboard shortcut while the field keeps the focus) shows in it at once.
    await page.evaluate(
      (s) => (window.__mock.answers.set_auto_connect = { ...s, tiktok_username: 'lina_autre', auto_connect: true }),
      settings,
    );
    await page.evaluate(() => {
      window.__layoutShifts?.acting?.();
      const box = document.querySelector('#set-auto-connect');
      box.checked = !box.checked;
      box.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await until(page, () => document.querySelector('#set-user').value === 'lina_autre');
    assert.deepEqual(await field(), [true, 'lina_autre']);
    await noProblems(o);
  } finally {
    await o.close();
  }
});

test('a failing command shows its French sentence, and a failing switch goes back', async () => {
  const o = await h.open('/index.html', {
    answers: { set_close_to_tray: { error: "Impossible d'enregistrer les réglages : disque plein" } },
  });
  const { page } = o;
  await page.click('.nav-item[data-page="parametres"]');
  await page.waitForSelector('#set-close-tray', { state: 'attached' });
  assert.equal(await page.isChecked('#set-close-tray'), true);
  await page.click('label.toggle:has(#set-close-tray)');
  await toastSeen(page, 'error', "Impossible d'enregistrer les réglages : disque plein");
  await until(
    page,
    () =>
      document.querySelector('#set-close-tray').checked === true &&
      !document.querySelector('#set-close-tray').matches(':disabled, [aria-disabled="true"]'),
  );
  await noProblems(o);
  await o.close();
});

// The settings commands answer a refused save with its cause alone (« accès refusé »): each place
// of the cards « Compte TikTok » and « Sortie audio » and of the top bar says what it could not
// save, and shows what is still stored.
test('a save of the settings that their file refuses says what was not saved', async () => {
  const settings = {
    tiktok_username: 'lina',
    sounds_muted: false,
    auto_connect: false,
    close_to_tray: true,
    tests_on_pages: true,
  };
  const refused = { error: 'accès refusé' };
  const o = await h.open('/index.html', {
    answers: {
      get_settings: settings,
      set_tiktok_username: refused,
      set_auto_connect: refused,
      set_close_to_tray: refused,
      set_tests_on_pages: refused,
      connect_tiktok: refused,
      sounds_set_muted: refused,
      sounds_set_output_device: refused,
      sounds_output_devices: [{ id: 'a', name: 'Casque', default: true }],
    },
  });
  const { page } = o;
  const toasts = () => page.$$eval('.toast.error .toast-message', (n) => n.map((m) => m.textContent));
  const seen = (text) =>
    until(
      page,
      (t) => [...document.querySelectorAll('.toast.error .toast-message')].some((m) => m.textContent === t),
      text,
    );
  try {
    await page.click('.nav-item[data-page="parametres"]');
    await until(page, () => document.querySelector('#set-user').value === 'lina');
    await page.fill('#set-user', 'lina_2');
    await page.press('#set-user', 'Enter');
    await seen('@TikTok par défaut non enregistré : accès refusé');
    assert.equal(await page.inputValue('#set-user'), 'lina_2', 'what was typed stays, for another try');
    const switches = [
      ['#set-auto-connect', false, 'Connexion automatique non enregistrée : accès refusé'],
      [
        '#set-close-tray',
        true,
        'Réglage « Fermer = réduire dans la zone de notification » non enregistré : accès refusé',
      ],
      [
        '#set-tests-on-pages',
        true,
        'Réglage « Afficher les tests aussi dans OBS / ZEZA Studio » non enregistré : accès refusé',
      ],
    ];
    for (const [box, stored, text] of switches) {
      await page.click(`label.toggle:has(${box})`);
      await seen(text);
      // Back to the stored state once its answer is in, and usable again.
      await until(
        page,
        ({ box, stored }) =>
          document.querySelector(box).checked === stored &&
          !document.querySelector(box).matches(':disabled, [aria-disabled="true"]'),
        { box, stored },
      );
    }
    // The card « Sortie audio ».
    await page.waitForSelector('#set-audio-out option[value="a"]', { state: 'attached' });
    await page.selectOption('#set-audio-out', 'a');
    await seen('Sortie audio non enregistrée : accès refusé');
    // The top bar: a typed @ saved before connecting, and the sound switch.
    await page.fill('input[aria-label="@TikTok du live"]', 'lina_3');
    await page.click('.topbar-connect-btn');
    await seen('@lina_3 non enregistré, connexion non lancée : accès refusé');
    await page.click('.topbar-mute');
    await seen('Sons non coupés : accès refusé');
    assert.equal(await page.getAttribute('.topbar-mute', 'aria-pressed'), 'false');
    assert.ok(!(await toasts()).includes('accès refusé'), 'no refusal is shown bare');
    await noProblems(o);
  } finally {
    await o.close();
  }
});

test('outside the application the pages still draw and explain what needs it', async () => {
  const o = await h.open('/index.html', { inApp: false });
  const { page } = o;
  await page.waitForSelector('.news-list, .home-news .hint');
  assert.equal(await page.textContent('.topbar-version'), '');
  await page.click('.topbar-connect-btn');
  await toastSeen(page, 'error', "Disponible uniquement dans l'application Trovalen ZEZA.");
  await page.click('.nav-item[data-page="parametres"]');
  await page.waitForSelector('#set-auto-connect', { state: 'attached' });
  assert.equal(await page.isDisabled('#set-auto-connect'), true);
  assert.match(await page.textContent('#updates-card'), /Disponible dans l'application\./);
  await noProblems(o);
  await o.close();
});

test('the sidebar shows icons only at 1250 pixels and labels above', async () => {
  for (const [width, expected] of [
    [1250, 68],
    [1251, 238],
  ]) {
    const o = await h.open('/index.html', { width });
    await o.page.waitForSelector('.sidenav');
    const box = await o.page.$eval('#sidebar', (n) => n.getBoundingClientRect().width);
    assert.equal(Math.round(box), expected, `at ${width} px`);
    await o.close();
  }
});

test('the overlay diagnostic follows only its own frame and reports without the link code', async () => {
  const check = { ok: true, ms: 3, detail: '' };
  const o = await h.open('/index.html', {
    answers: {
      get_overlay_status: {
        addr: '127.0.0.1',
        port: 0,
        base_url: h.base,
        link_base_url: `${h.base}/k/0123456789abcdef`,
        link_blocked: false,
        error: null,
      },
      overlay_diag: {
        status: { base_url: `${h.base}/k/secretcode`, link_base_url: '', port: 4321, link_blocked: false, error: null },
        port_open: check,
        ping: check,
        page_path: '/o/top/gifteur',
        page: check,
        stream: check,
        links: [{ host: 'overlays.localhost', ips: ['127.0.0.1'], loopback: true, ping: check }],
        streams_open: 0,
        streams_max: 0,
        zeza_pages: [],
        refusals: [],
      },
    },
  });
  const { page } = o;
  await page.click('.nav-item[data-page="parametres"]');
  await page.waitForSelector('#overlay-diag');
  // A message of the right form that the page posts itself must not count as the frame's.
  await page.evaluate(() => {
    setInterval(() => window.postMessage({ type: 'ov-diag', step: 'ping', ok: false }, '*'), 5);
  });
  await page.click('#overlay-diag .btn-secondary');
  await page.waitForSelector('.diag-report:not([hidden])', { timeout: 15000 });
  const report = await page.textContent('.diag-report');
  assert.match(report, /^Diagnostic overlays Trovalen ZEZA\n/);
  assert.doesNotMatch(report, /secretcode/);
  assert.match(report, /\/k\/…/);
  const data = JSON.parse(report.slice(report.indexOf('\n') + 1));
  assert.equal(data.webview.ping, true);
  assert.equal(data.webview.elements_dessines, 3);
  assert.equal(await page.textContent('.diag-conclusion b'), "Tout fonctionne depuis l'app");
  assert.deepEqual(await page.evaluate(() => window.__mock.calls.find((c) => c.name === 'overlay_diag').args), {
    pageId: null,
  });
  await noProblems(o);
  await o.close();
});

// On a busy PC the preview frame's first load took longer than the probe's 3.5 s, and the
// diagnostic then said the app's web engine blocked the local network, a cause it had not seen.
// The frame's page answered late: the probe waits for it. It never answers: the probe says it ran
// out of time, and names no cause.
test('a preview frame that answers late is waited for, and one that never answers is said to be late', async () => {
  const check = { ok: true, ms: 3, detail: '' };
  const answers = {
    get_overlay_status: { addr: '127.0.0.1', port: 0, base_url: h.base, link_base_url: '', error: null },
    overlay_diag: {
      status: { base_url: h.base, link_base_url: '', port: 4321, link_blocked: false, error: null },
      port_open: check,
      ping: check,
      page_path: '/o/top/gifteur',
      page: check,
      stream: { ok: true, ms: 3, detail: 'snapshot reçu' },
      links: [{ host: 'overlays.localhost', ips: ['127.0.0.1'], loopback: true, ping: check }],
      streams_open: 0,
      streams_max: 0,
      zeza_pages: [],
      refusals: [],
    },
  };
  for (const [what, waited, released] of [
    ['late', 5000, true],
    ['never', 16000, false],
  ]) {
    const o = await h.open('/index.html', { answers, clock: true });
    const { page } = o;
    // The framed page is held until the page's clock has gone past `waited`.
    let release;
    const held = new Promise((resolve) => (release = resolve));
    let asked = false;
    await page.route(/diag=1/, async (route) => {
      asked = true;
      // Never answered: an empty page once the probe has given up on it.
      if (await held) await route.continue();
      else await route.fulfill({ status: 200, contentType: 'text/html', body: '' });
    });
    await page.click('.nav-item[data-page="parametres"]');
    await page.waitForSelector('#overlay-diag');
    await page.click('#overlay-diag .btn-secondary');
    await until(page, () => !!document.querySelector('iframe.diag-frame'));
    while (!asked) await new Promise((r) => setTimeout(r, 20));
    await fastForward(page, waited);
    release(released);
    await page.waitForSelector('.diag-report:not([hidden])', { timeout: 30000 });
    const report = await page.textContent('.diag-report');
    const data = JSON.parse(report.slice(report.indexOf('\n') + 1));
    const titles = await page.$$eval('.diag-conclusion b', (b) => b.map((n) => n.textContent));
    const failed = await page.$$eval('.diag-check.failed', (l) => l.map((n) => n.textContent.trim()));
    if (released) {
      assert.equal(data.webview.elements_dessines, 3, what);
      assert.equal(data.webview.delai_depasse, false, what);
      assert.deepEqual(titles, ["Tout fonctionne depuis l'app"], what);
      assert.deepEqual(failed, [], what);
    } else {
      assert.equal(data.webview.delai_depasse, true, what);
      assert.equal(data.webview.script, false, what);
      assert.deepEqual(titles, ["L'aperçu dans l'app ne s'est pas chargé en 15 s : le test a manqué de temps"], what);
      assert.deepEqual(failed, ["Aperçu dans l'app : la page se charge — pas de réponse en 15 s"], what);
    }
    // The server's stream check is said in the streamer's words.
    const streamLine = await page.$$eval('.diag-check', (l) =>
      l.map((n) => n.textContent.trim()).find((t) => t.startsWith("Flux d'aperçu")),
    );
    assert.equal(streamLine, "Flux d'aperçu : données reçues en moins de 3 s — données reçues", what);
    await page.unroute(/diag=1/);
    await noProblems(o);
    await o.close();
  }
});

// Another program holds the overlay server's port: the diagnostic frames none of its pages there
// (the link code would reach that program), and its report says why the server does not serve.
test('while the overlay server does not serve, the diagnostic frames none of its pages', async () => {
  const held = "Port 4321 occupé — fermez l'autre application qui l'utilise.";
  const skipped = { ok: false, ms: 0, detail: "non testé : le serveur d'overlays ne sert pas" };
  const o = await h.open('/index.html', {
    answers: {
      get_overlay_status: {
        addr: '127.0.0.1:4321',
        port: 4321,
        base_url: `${h.base}/k/0123456789abcdef`,
        link_base_url: `${h.base}/k/0123456789abcdef`,
        link_blocked: false,
        error: held,
      },
      overlay_diag: {
        status: { base_url: `${h.base}/k/…`, link_base_url: '', port: 4321, link_blocked: false, error: held },
        port_open: { ok: true, ms: 1, detail: 'en écoute' },
        ping: skipped,
        page_path: '/o/top/gifteur',
        page: skipped,
        stream: skipped,
        links: [],
        streams_open: 0,
        streams_max: 0,
        zeza_pages: [],
        refusals: [],
      },
    },
  });
  const { page } = o;
  const framed = [];
  page.on('request', (r) => {
    if (r.url().includes('diag=1')) framed.push(r.url());
  });
  await page.click('.nav-item[data-page="parametres"]');
  await page.waitForSelector('#overlay-diag');
  await page.click('#overlay-diag .btn-secondary');
  await page.waitForSelector('.diag-report:not([hidden])', { timeout: 15000 });
  const report = await page.textContent('.diag-report');
  const data = JSON.parse(report.slice(report.indexOf('\n') + 1));
  assert.equal(data.webview.page, null);
  assert.equal(data.serveur.erreur, held);
  assert.deepEqual(framed, []);
  await noProblems(o);
  await o.close();
});

// On Linux the settings, speech and overlay pages spoke of Windows ("au démarrage de Windows",
// "Sortie par défaut de Windows", "une voix Windows", "fichier hosts de Windows", "WebView2"): the
// settings answer names the system, and every page words its texts for it.
test('on Linux no page names Windows: each words its texts for the system the settings name', async () => {
  const linux = {
    tiktok_username: null,
    sounds_muted: false,
    sound_output_device: null,
    auto_connect: false,
    close_to_tray: true,
    tests_on_pages: true,
    system: 'linux',
  };
  const check = { ok: true, ms: 3, detail: '' };
  const local = (id, name) => ({
    id: `windows:${id}`,
    engine: 'windows',
    name,
    lang: 'fr-FR',
    gender: 'male',
    available: true,
  });
  const o = await h.open('/index.html', {
    answers: {
      get_settings: linux,
      set_autostart: true,
      sounds_output_devices: [{ id: 'a', name: 'Casque', default: true }],
      get_overlay_status: {
        addr: '127.0.0.1',
        port: 0,
        base_url: h.base,
        link_base_url: '',
        link_blocked: true,
        error: null,
      },
      overlay_diag: {
        status: { base_url: h.base, link_base_url: '', port: 4321, link_blocked: true, error: null },
        port_open: check,
        ping: check,
        page_path: '/o/top/gifteur',
        page: check,
        stream: check,
        links: [{ host: 'localtest.me', ips: [], loopback: false, ping: null }],
        streams_open: 0,
        streams_max: 0,
        zeza_pages: [],
        refusals: [],
      },
      tts_get_config: {
        enabled: false,
        default_voice: 'supertonic:F1',
        rate: 100,
        pitch: 0,
        volume: 80,
        groups: Object.fromEntries(
          ['everyone', 'followers', 'team', 'super_fans', 'subscribers', 'moderators'].map((g) => [
            g,
            { enabled: g === 'everyone', voice: null, min_level: 1 },
          ]),
        ),
        allow: [],
        block: [],
        read_name: true,
        max_chars: 150,
        strip_links: true,
        banned_words: [],
        skip_emojis_only: true,
        skip_commands: true,
        supertonic_terms_accepted: false,
      },
      tts_voices: [
        local('a', 'French (France)'),
        local('b', 'English'),
        {
          id: 'supertonic:F1',
          engine: 'supertonic',
          name: 'Supertonic Femme 1',
          lang: 'fr-FR',
          gender: 'female',
          available: false,
        },
      ],
      tts_status: { pending: 0, speaking: false },
    },
  });
  const { page } = o;
  const windowsWords = async () =>
    (await page.evaluate(() => document.body.innerText)).match(/Windows|WebView2|Microsoft/g);
  const cases = [
    {
      page: 'parametres',
      shows: async () => {
        // The list's first drawing has the default output without its name: the devices' answer names it.
        await textIs(page, '#set-audio-out option', 'Sortie par défaut du système (Casque)');
        assert.equal(
          await page.textContent('label[for="set-autostart"]'),
          "Lancer Trovalen ZEZA à l'ouverture de la session",
        );
        await page.click('label.toggle:has(#set-autostart)');
        await toastSeen(
          page,
          'success',
          "Trovalen ZEZA se lancera à l'ouverture de la session (caché dans la zone de notification).",
        );
        await page.click('#overlay-diag .btn-secondary');
        await page.waitForSelector('.diag-report:not([hidden])', { timeout: 15000 });
        assert.match(
          await page.textContent('.diag-conclusion p'),
          /« 127\.0\.0\.1 localtest\.me » au fichier \/etc\/hosts\.$/,
        );
        assert.match(await page.textContent('.diag-results > p.hint'), /^Version 1\.0\.94 · Linux · moteur web \d/);
      },
    },
    {
      page: 'tts',
      shows: async () => {
        await page.waitForSelector('.tts-engines .tts-chip');
        assert.deepEqual(await page.$$eval('.tts-engines .tts-chip', (n) => n.map((x) => x.textContent)), [
          'Linux · 2',
          'Supertonic 3 · 1',
        ]);
        await until(page, () =>
          [...document.querySelectorAll('.tts-banner-text')].some((n) =>
            n.textContent.endsWith(': une voix Linux lit ces messages.'),
          ),
        );
        assert.match(
          await page.textContent('.tts-voices .card-body'),
          /les voix Linux, Supertonic et Piper appliquent les deux/,
        );
      },
    },
    {
      page: 'overlay',
      shows: async () => {
        await page.waitForSelector('.ov-help');
        assert.match(
          await page.textContent('.ov-help'),
          /active « Lancer Trovalen ZEZA à l'ouverture de la session » dans Paramètres/,
        );
      },
    },
  ];
  for (const c of cases) {
    await page.click(`.nav-item[data-page="${c.page}"]`);
    await c.shows();
    assert.equal(await windowsWords(), null, c.page);
  }
  await noProblems(o);
  await o.close();
});

// The harness hands the page a test closes to the next one: the next test must find it as a new
// page would be, whatever the last one did to it.
test('a page handed to the next test keeps nothing of the last one', async () => {
  const first = await h.open('/index.html', {
    width: 1300,
    height: 700,
    answers: { get_startup_warnings: ['Avertissement'] },
  });
  let heard = 0;
  first.page.on('request', () => heard++);
  await first.page.waitForSelector('.nav-item[data-page="parametres"]');
  assert.equal(await first.page.evaluate(() => window.__mock.names().includes('get_startup_warnings')), true);
  await first.page.evaluate(() => {
    localStorage.setItem('trovalen.left', '1');
    console.error('an error of the first test');
  });
  await first.page.hover('.nav-item[data-page="parametres"]');
  assert.ok(await first.page.evaluate(() => document.querySelectorAll(':hover').length > 0));
  await first.close();

  // Outside the application, at another size and another date.
  const now = Date.parse('2030-01-02T03:04:05Z');
  const second = await h.open('/index.html', { inApp: false, now });
  const { page } = second;
  assert.equal(page, first.page, 'the page is handed on');
  await page.waitForSelector('.nav-item[data-page="parametres"]');
  const seen = await page.evaluate(() => ({
    mock: typeof window.__mock,
    shell: typeof window.__TROVALEN_SHELL__,
    left: localStorage.getItem('trovalen.left'),
    notice: localStorage.getItem('trovalen.releaseNotice'),
    hovered: document.querySelectorAll(':hover').length,
    size: [innerWidth, innerHeight],
    year: new Date().getUTCFullYear(),
    violations: window.__violations,
  }));
  assert.deepEqual(seen, {
    mock: 'undefined',
    shell: 'undefined',
    left: null,
    notice: 'overlays-websocket-2026-11-11',
    hovered: 0,
    size: [1400, 900],
    year: 2030,
    violations: [],
  });
  assert.equal(heard, 0, "the last test's listeners hear nothing");
  assert.deepEqual(second.problems, []);
  await page.reload();
  assert.equal(await page.evaluate(() => new Date().getUTCFullYear()), 2030, 'the scripts stay for the whole test');
  await second.close();

  const third = await h.open('/index.html', { releaseNotice: true });
  await until(third.page, () => window.__mock && window.__mock.names().includes('get_startup_warnings'));
  assert.deepEqual(
    await third.page.evaluate(() => [
      localStorage.getItem('trovalen.releaseNotice'),
      new Date().getUTCFullYear() < 2030,
    ]),
    [null, true],
  );
  // A script the test gave the page itself cannot be taken back from it: that page is not handed on.
  await third.page.addInitScript(() => {
    window.__left = true;
  });
  await third.close();
  const fourth = await h.open('/index.html');
  assert.notEqual(fourth.page, third.page);
  assert.equal(await fourth.page.evaluate(() => window.__left), undefined);
  await fourth.close();
});

// The home page's active scene, drawn again as the scenes are pushed: « Ouvrir la scène » pressed
// on its text or its padding, another scene made active between the press and the release or not,
// clicks once and opens the scene active at the release; focused, it keeps the focus through a
// push.
test('the home page’s scene button clicks once across a pushed change of the scenes, and opens the scene then active', async () => {
  const scene = (id, name, rules) => ({ id, name, game: 'course', rules, overlay: null });
  const FILE = { version: 1, active: 'a', presets: [scene('a', 'Jeu', []), scene('b', 'Soirée', [{ id: 'r1' }])] };
  const button = '.home-scene button';
  for (const where of ['text', 'padding']) {
    for (const pushed of [false, true]) {
      const what = `pressed on the ${where}, ${pushed ? 'the scenes pushed' : 'nothing'} before the release`;
      const o = await h.open('/index.html', {
        answers: {
          get_presets: FILE,
          get_catalogs: [{ game: 'course', label: 'Course', transport: 'none', actions: [] }],
        },
      });
      const { page } = o;
      try {
        await textIs(page, '.home-scene-name', 'Jeu');
        const at = await spotOf(page, button, where);
        await page.evaluate((s) => {
          const b = document.querySelector(s);
          b.__tagged = true;
          window.__clicks = 0;
          document.addEventListener('click', (e) => b.contains(e.target) && window.__clicks++, true);
        }, button);
        await page.mouse.move(at.x, at.y);
        await page.mouse.down();
        if (pushed) {
          await page.evaluate((f) => window.__mock.emitByTheStreamer('presets_changed', { ...f, active: 'b' }), FILE);
          await textIs(page, '.home-scene-name', 'Soirée');
          assert.equal(await page.evaluate((s) => document.querySelector(s).__tagged, button), true, what);
        }
        await page.mouse.up();
        await until(page, (n) => document.querySelector('.scene-name-input')?.value === n, pushed ? 'Soirée' : 'Jeu');
        assert.equal(await page.evaluate(() => window.__clicks), 1, `${what}: one click`);
        // Leaving the home page for the scene takes the button pressed (and focused) with it.
        const left = /the focused <button[^>]*> was taken out of the page, the focus lost \(« Ouvrir la scène »\)/;
        assert.deepEqual(
          (await o.check()).filter((p) => !left.test(p)),
          [],
          what,
        );
      } finally {
        await o.close();
      }
    }
  }

  const o = await h.open('/index.html', { answers: { get_presets: FILE } });
  const { page } = o;
  try {
    await textIs(page, '.home-scene-name', 'Jeu');
    await page.focus(button);
    await page.evaluate(() => (document.activeElement.__tagged = true));
    await page.evaluate(
      (f) =>
        window.__mock.emitByTheStreamer('presets_changed', {
          ...f,
          presets: [{ ...f.presets[0], name: 'Jeu 2', rules: [{ id: 'r9' }] }],
        }),
      FILE,
    );
    await textIs(page, '.home-scene-name', 'Jeu 2');
    assert.equal(await page.textContent('.home-scene .badge:not(.badge-gold)'), '1 règle');
    assert.equal(await page.evaluate(() => document.activeElement.__tagged), true);
    await new Promise((r) => setTimeout(r, 200));
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// The certified account's box through a sign-in and a sign-out: each state's parts made once, its
// buttons there for the keyboard, which is never left on the page's body as the box changes state.
test('the certified account: sign-in with its code, the account linked with its figures, sign-out', async () => {
  const account = {
    display_name: 'Lina',
    username: 'lina_1',
    avatar: null,
    linked_at_ms: Date.UTC(2026, 0, 10, 11),
    stats: { followers: 12345, following: 12, likes: 2500000 },
  };
  const o = await h.open('/index.html', {
    answers: {
      tiktok_account_status: { enabled: true, account: null },
      tiktok_login_start: { hold: true },
      tiktok_login_poll: { status: 'ok', account },
      tiktok_logout: null,
    },
  });
  const { page } = o;
  const box = () =>
    page.evaluate(() => {
      const b = document.querySelector('.cert-account');
      return {
        text: b.innerText.replace(/\s+/g, ' ').trim(),
        focus:
          document.activeElement === document.body ? 'body' : b.contains(document.activeElement) ? 'box' : 'elsewhere',
      };
    });
  try {
    await page.click('.nav-item[data-page="parametres"]');
    await page.waitForSelector('.cert-account button');
    await page.focus('.cert-account button');
    await page.keyboard.press('Enter');
    await until(page, () => window.__mock.pending.has('tiktok_login_start'));
    await page.evaluate(() => window.__mock.pending.get('tiktok_login_start')({ code: 'K7Q2' }));
    await textIs(page, '.cert-code', 'K7Q2');
    assert.deepEqual(await box(), {
      text: 'Compte TikTok certifié En attente de TikTok dans votre navigateur… Vérifiez que la page affiche le même code, puis acceptez sur TikTok : K7Q2Annuler',
      focus: 'box',
    });
    await toastSeen(page, 'success', 'Compte TikTok connecté : Lina.');
    await textIs(page, '.cert-id b', 'Lina');
    assert.deepEqual(await box(), {
      text: "Compte TikTok certifié L Lina @lina_1 Connecté le 10/01/2026 Compte certifié 12,3 k Abonnés 12 Abonnements 2,5 M J'aime Se déconnecter",
      focus: 'box',
    });
    await page.click('.cert-account button:has-text("Se déconnecter")');
    await page.click('.modal-footer .btn-danger');
    await toastSeen(page, 'success', 'Compte TikTok déconnecté de cet ordinateur.');
    await until(page, () => !!document.querySelector('.cert-account .btn-primary'));
    assert.match((await box()).text, /^Compte TikTok certifié Se connecter avec TikTok /);
    await new Promise((r) => setTimeout(r, 200));
    await noProblems(o);
  } finally {
    await o.close();
  }
});
