// What the program raises by itself never takes a click the streamer aimed at the page. At an
// offline start the gift check's toast came over Scènes' « Nouvelle scène », « Importer » and the
// search field for 12 s (TTS' « Passer » and « Tester » sit there too), and a click on them was heard
// by its words; the notice of blocked links opened as the Overlay page was shown, and the click aimed
// at « Créer » half a second later pressed its veil, which closed it unseen, marked as shown for
// good. Each case here is a real press of the pointer aimed at the page: it reaches what it was
// aimed at, and what the program raised stays readable and closable.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { answeredAll, listening, pageShown, toastSeen, until, withHarness } from './kit-page.mjs';
import { fastForward } from './page-clock.mjs';

let h;
withHarness((started) => (h = started));

const OFFLINE = 'Liste TikTok indisponible (pas de connexion à internet) : cadeaux en cache / intégrés conservés.';
const GIFT_CHECK = `Vérification des cadeaux TikTok : ${OFFLINE}`;

// The floating toast saying `said`, once it has come in (its entrance over).
const toastIn = (page, said) =>
  until(
    page,
    (t) => {
      const node = [...document.querySelectorAll('.toast-container .toast:not(.hiding)')].find((n) =>
        n.textContent.includes(t),
      );
      return !!node && node.getAnimations().every((a) => a.playState !== 'running');
    },
    said,
  );

// A point of the page's control named `name` (its text, label or placeholder) that the words of the
// toast saying `said` stand over, away from the toast's own buttons; null where none does.
const underToast = (page, name, said) =>
  page.evaluate(
    ([want, text]) => {
      const toast = [...document.querySelectorAll('.toast-container .toast:not(.hiding)')].find((n) =>
        n.textContent.includes(text),
      );
      const named = (n) =>
        [n.getAttribute('aria-label'), n.placeholder, n.textContent].some((s) => s && s.trim() === want);
      const control = [...document.querySelectorAll('#main button, #main input')].find(named);
      if (!toast || !control) return null;
      const t = toast.getBoundingClientRect();
      const c = control.getBoundingClientRect();
      const own = [...toast.querySelectorAll('button')].map((b) => b.getBoundingClientRect());
      const near = (x, y) => own.some((r) => x > r.left - 6 && x < r.right + 6 && y > r.top - 6 && y < r.bottom + 6);
      for (let y = Math.max(c.top, t.top) + 3; y < Math.min(c.bottom, t.bottom) - 2; y += 3) {
        for (let x = Math.max(c.left, t.left) + 3; x < Math.min(c.right, t.right) - 2; x += 3) {
          if (!near(x, y)) {
            control.setAttribute('data-aimed', '');
            return { x, y };
          }
        }
      }
      return null;
    },
    [name, said],
  );

// Notes where the next press of the pointer goes down and is let go; `reached()` says whether both
// are on the control aimed at (`data-aimed`), which then has the click. (Its own listeners may hear
// none: a control marked unusable keeps a click to itself.)
const watchClick = (page) =>
  page.evaluate(() => {
    window.__reached = [];
    for (const type of ['pointerdown', 'pointerup']) {
      window.addEventListener(type, (e) => window.__reached.push(e.target), { capture: true, once: true });
    }
  });
const reached = (page) =>
  page.evaluate(() => {
    const aimed = window.__aimed || document.querySelector('[data-aimed]');
    aimed.removeAttribute('data-aimed');
    window.__aimed = null;
    return window.__reached.length === 2 && window.__reached.every((n) => aimed.contains(n));
  });

const seeThrough = (page, said) =>
  page.evaluate(
    (t) =>
      [...document.querySelectorAll('.toast-container .toast')]
        .find((n) => n.textContent.includes(t))
        ?.classList.contains('see-through'),
    said,
  );

// The pages whose controls at the top right the gift check's toast stands over, at two window sizes:
// each control is clicked where the toast's words cover it.
const UNDER_THE_TOAST = [
  { page: 'presets', controls: ['Nouvelle scène', 'Importer', 'Rechercher une scène'] },
  { page: 'tts', controls: ['Passer', 'Tester'] },
];
const SIZES = [
  [1400, 900],
  [1600, 1000],
];

test('a toast that comes over a page’s controls lets the press aimed at them through; its own buttons take theirs', async () => {
  const missed = [];
  for (const [width, height] of SIZES) {
    const o = await h.open('/index.html', { width, height });
    const { page } = o;
    try {
      await listening(page, 'gifts_updated');
      for (const c of UNDER_THE_TOAST) {
        await page.click(`.nav-item[data-page="${c.page}"]`);
        await until(page, (p) => document.querySelector('.nav-item.active')?.dataset.page === p, c.page);
        await answeredAll(page);
        await pageShown(page);
        for (const name of c.controls) {
          const where = `${width} × ${height}, ${c.page}, « ${name} »`;
          await page.evaluate(
            (m) => window.__mock.emit('gifts_updated', { reason: 'refresh', ok: false, partial: false, message: m }),
            OFFLINE,
          );
          await toastSeen(page, 'warning', GIFT_CHECK);
          await toastIn(page, GIFT_CHECK);
          const at = await underToast(page, name, GIFT_CHECK);
          if (!at) {
            missed.push(`${where}: not under the toast`);
          } else {
            // Over its words the toast is see-through: what the press reaches is what is seen.
            await page.mouse.move(at.x, at.y);
            await until(
              page,
              (t) => {
                const n = [...document.querySelectorAll('.toast-container .toast')].find((x) =>
                  x.textContent.includes(t),
                );
                return n && n.classList.contains('see-through');
              },
              GIFT_CHECK,
            );
            await watchClick(page);
            await page.mouse.down();
            await page.mouse.up();
            if (!(await reached(page))) missed.push(`${where}: the click did not reach it`);
            // What the click opened is closed again (a dialog, a file picked).
            await page.keyboard.press('Escape');
            await until(page, () => !document.querySelector('.modal-overlay'));
          }
          // The toast is still there, drawn whole once the pointer is on its own button, and closes.
          const close = page
            .locator('.toast-container .toast:not(.hiding)', { hasText: GIFT_CHECK })
            .locator('.toast-close');
          const box = await close.boundingBox();
          await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
          if (await seeThrough(page, GIFT_CHECK)) missed.push(`${where}: see-through over its « Fermer »`);
          await page.mouse.down();
          await page.mouse.up();
          await until(page, () => !document.querySelector('.toast-container .toast'));
        }
      }
      assert.deepEqual(await o.check(), []);
    } finally {
      await o.close();
    }
  }
  assert.deepEqual(missed, []);
});

// A toast's action takes its press, and a toast that comes under a pointer resting over a page's
// control is see-through at once: the press that follows reaches the control.
test('a toast that comes under the resting pointer is see-through at once; its action takes its press', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    await page.evaluate(() => {
      const { el } = window.kit.dom;
      window.pressed = [];
      const target = el('button', { type: 'button', id: 'target', class: 'btn btn-secondary' }, 'Cible');
      target.addEventListener('click', () => window.pressed.push('target'));
      // At the top right, where the toasts stand.
      target.style.cssText = 'position: fixed; top: 90px; right: 120px; width: 200px; height: 40px;';
      document.body.append(target);
    });
    const box = await page.locator('#target').boundingBox();
    await page.mouse.move(box.x + 20, box.y + box.height / 2);
    await page.evaluate(() =>
      window.kit.toast('Un message qui passe', 'info', 60000, {
        label: 'Annuler',
        onClick: () => window.pressed.push('action'),
      }),
    );
    await toastIn(page, 'Un message qui passe');
    assert.equal(
      await page.evaluate(() => {
        const t = document.querySelector('.toast-container .toast').getBoundingClientRect();
        const b = document.getElementById('target').getBoundingClientRect();
        return t.left < b.left + 20 && t.right > b.left + 20 && t.top < b.bottom && t.bottom > b.top;
      }),
      true,
      'the toast stands over the button',
    );
    assert.equal(await seeThrough(page, 'Un message qui passe'), true);
    await page.mouse.down();
    await page.mouse.up();
    assert.deepEqual(await page.evaluate(() => window.pressed), ['target']);
    // Away from it, it is drawn whole.
    await page.mouse.move(5, 5);
    await until(page, () => !document.querySelector('.toast-container .toast.see-through'));
    await page.click('.toast-container .toast-action');
    assert.deepEqual(await page.evaluate(() => window.pressed), ['target', 'action']);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// (At a port where nothing answers: the keyboard card's preview loads nothing.)
const BLOCKED = {
  addr: '127.0.0.1:9',
  port: 9,
  base_url: 'http://127.0.0.1:9',
  link_base_url: 'http://127.0.0.1:9',
  link_blocked: true,
  link_repair: false,
  error: null,
};
const LINKS_NOTICE = "Liens d'overlay bloqués par ton réseau";
const RELEASE_NOTICE = "Overlays noirs ou sans images : c'est corrigé";
const inBand = (page, title) =>
  page.evaluate(
    (t) =>
      [...document.querySelectorAll('.notice-stack .toast:not(.hiding) .band-notice-title')].some(
        (n) => n.textContent === t,
      ),
    title,
  );

// The control of `#main` that `selector` and its text name, marked `data-aimed`; its centre.
const aimAt = (page, [selector, text]) =>
  page.evaluate(
    async ([s, t]) => {
      // Once the page's entrance is over: its parts slide a few pixels into place.
      const entering = document
        .getElementById('main')
        .getAnimations({ subtree: true })
        .filter((a) => a.effect.getComputedTiming().iterations !== Infinity);
      await Promise.all(entering.map((a) => a.finished.catch(() => null)));
      const b = [...document.querySelectorAll(s)].find((n) => n.textContent.trim().startsWith(t));
      b.setAttribute('data-aimed', '');
      // (Kept, for a click that takes the page away.)
      window.__aimed = b;
      // (Below the window's bottom, the streamer would scroll to it first.)
      b.scrollIntoView({ block: 'nearest', behavior: 'instant' });
      const r = b.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    },
    [selector, text],
  );
const PAGE_DRAWN = '#main .home-tiles, #main .ov-toolbar';

// A notice due as a page is shown, and the streamer's next click aimed at that page: the release
// notice above the window's first page (Accueil's « Scènes »), the blocked links' as the Overlay page
// is opened (« Créer »). The click reaches what it was aimed at; the notice waits in the band,
// counted as shown only once the streamer has closed it, so that a stop before brings it back.
const NOTICES = [
  {
    name: 'the release notice above the window’s first page',
    options: { releaseNotice: true, answers: { overlay_older_install: true } },
    title: RELEASE_NOTICE,
    open: async () => {},
    target: ['#main .home-tile', 'Scènes'],
    reachedIt: (page) => until(page, () => document.querySelector('.nav-item.active')?.dataset.page === 'presets'),
    remembered: (page) => page.evaluate(() => localStorage.getItem('trovalen.releaseNotice')),
    read: 'overlays-websocket-2026-11-11',
  },
  {
    name: 'the blocked links’ notice as the Overlay page is opened',
    options: { answers: { overlay_check_links: BLOCKED }, clock: true },
    title: LINKS_NOTICE,
    open: async (page) => {
      await fastForward(page, 4000);
      await until(page, () => (window.__mock.answered.overlay_check_links || 0) > 0, undefined, 8000);
      await page.click('.nav-item[data-page="overlay"]');
    },
    target: ['#main .ov-toolbar button', 'Créer'],
    reachedIt: (page) =>
      until(page, () => document.querySelector('.modal-overlay h3')?.textContent === 'Créer un overlay'),
    remembered: (page) => page.evaluate(() => localStorage.getItem('trovalen.blockedLinks.warned')),
    read: 'blocked',
  },
];

test('a notice due as a page is shown takes a place of its own: the click aimed at the page reaches it', async () => {
  for (const c of NOTICES) {
    const o = await h.open('/index.html', c.options);
    const { page } = o;
    try {
      for (const start of ['first start', 'after a stop while it waited']) {
        await c.open(page);
        await until(page, (s) => !!document.querySelector(s), PAGE_DRAWN);
        await pageShown(page);
        assert.equal(await inBand(page, c.title), true, `${c.name}, ${start}: in the band`);
        const at = await aimAt(page, c.target);
        await watchClick(page);
        await page.mouse.click(at.x, at.y);
        assert.equal(await reached(page), true, `${c.name}, ${start}: the click reached « ${c.target[1]} »`);
        await c.reachedIt(page);
        assert.equal(await inBand(page, c.title), true, `${c.name}, ${start}: still waiting`);
        assert.notEqual(await c.remembered(page), c.read, `${c.name}, ${start}: not counted as read`);
        await page.keyboard.press('Escape');
        await until(page, () => !document.querySelector('.modal-overlay'));
        if (start === 'first start') await page.reload();
      }
      // Closed by the streamer: counted as read, and not shown at the next start.
      await page
        .locator('.notice-stack .toast:not(.hiding)', { hasText: c.title })
        .locator('.band-notice-buttons button')
        .first()
        .click();
      await until(
        page,
        (t) => ![...document.querySelectorAll('.band-notice-title')].some((n) => n.textContent === t),
        c.title,
      );
      assert.equal(await c.remembered(page), c.read, c.name);
      assert.deepEqual(await o.check(), [], c.name);
      await page.reload();
      await c.open(page);
      await until(page, (s) => !!document.querySelector(s), PAGE_DRAWN);
      await pageShown(page);
      await answeredAll(page);
      assert.equal(await inBand(page, c.title), false, `${c.name}: not shown again`);
    } finally {
      await o.close();
    }
  }
});
