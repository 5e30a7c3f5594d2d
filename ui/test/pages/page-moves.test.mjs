// The page never moves by itself: the check every page test runs (layout-shifts.js: a shift of the
// page that no input caused, from the engine's record and the places of the page's controls, is an
// error of the page), tried on a small fixture; and the parts that came by themselves in the
// page's flow, each now in a place kept for it: the top bar's note of a failing connection (it
// pushed every page 34 px down and back up at each try), the top bar's own controls as the pill's
// words change, and the Overlay page's banner of blocked links, which came above its toolbar once
// a slow name server let the links' host be chosen (« Créer » and every card 76 px down).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { listening, pageShown, tasksRun, until, withHarness } from './kit-page.mjs';

let h;
withHarness((started) => (h = started));

// The places of the elements `selectors` name, as [left, top] each, once the entrances of the
// page's parts are over and a rendering has gone by.
const places = (page, selectors) =>
  page.evaluate(async (list) => {
    const entering = document.getAnimations().filter((a) => a.effect.getComputedTiming().iterations !== Infinity);
    await Promise.all(entering.map((a) => a.finished.catch(() => null)));
    return new Promise((resolve) =>
      requestAnimationFrame(() =>
        requestAnimationFrame(() =>
          resolve(
            list.map((s) => {
              const n = document.querySelector(s);
              const r = n ? n.getBoundingClientRect() : null;
              return r ? [s, Math.round(r.left), Math.round(r.top)] : [s, null];
            }),
          ),
        ),
      ),
    );
  }, selectors);

// The check itself, one fixture a case: « Viser » under a block that `grow()` makes 40 px taller,
// a field, and the shell client (`shell`), in a page root as the frame draws a page. Each case
// moves « Viser » as it says; the check says so, or not, by the cause of the move, however long it
// came after the streamer's last input.
const FRAME = 'http://127.0.0.1:9/probe-frame.html';
// A picture the test serves when it says so (`gate.release()`), at the interface's own address.
const PICTURE = '/probe-picture.svg';
const held = { hold: true };
const release = (page, name) => page.evaluate((n) => window.__mock.pending.get(n)(null), name);
const askedFor = (page, name) => until(page, (n) => window.__mock.pending.has(n), name);
const CASES = [
  // [what, answers, the page's part (run in the page), the steps (the test's), said]
  ['a move by the page’s own timer', {}, () => {}, (page) => page.evaluate(() => setTimeout(window.grow, 0)), true],
  ['the streamer’s click', {}, () => (window.aim.onclick = window.grow), (page) => page.click('#aim'), false],
  [
    'the answer to what the click asked, long after it',
    { probe_read: held },
    () => (window.aim.onclick = () => window.shell.invoke('probe_read').then(window.grow)),
    async (page) => {
      await page.click('#aim');
      await askedFor(page, 'probe_read');
      await page.evaluate(() => new Promise((r) => setTimeout(r, 1200)));
      await release(page, 'probe_read');
    },
    false,
  ],
  [
    'what that answer’s reader asks in turn, answered',
    { probe_read: held, probe_more: held },
    () =>
      (window.aim.onclick = () =>
        window.shell
          .invoke('probe_read')
          .then(() => window.shell.invoke('probe_more'))
          .then(window.grow)),
    async (page) => {
      await page.click('#aim');
      await askedFor(page, 'probe_read');
      await release(page, 'probe_read');
      await askedFor(page, 'probe_more');
      await release(page, 'probe_more');
    },
    false,
  ],
  [
    'the same answer, asked by the page’s own timer',
    { probe_read: held },
    () => (window.later = () => setTimeout(() => window.shell.invoke('probe_read').then(window.grow), 0)),
    async (page) => {
      await page.evaluate(() => window.later());
      await askedFor(page, 'probe_read');
      await release(page, 'probe_read');
    },
    true,
  ],
  [
    'a poll that the answer sets asks again by itself',
    { probe_read: { hold: 'every' } },
    () =>
      (window.aim.onclick = () =>
        window.shell
          .invoke('probe_read')
          .then(() => setTimeout(() => window.shell.invoke('probe_read').then(window.grow), 10))),
    async (page) => {
      await page.click('#aim');
      await askedFor(page, 'probe_read');
      await release(page, 'probe_read');
      await until(page, () => window.__mock.calls.filter((c) => c.name === 'probe_read').length === 2);
      // (The first answer's drawings done: the second answer comes in a drawing of its own.)
      await places(page, ['#aim']);
      await release(page, 'probe_read');
    },
    true,
  ],
  [
    'a push the page hears after the click',
    {},
    () => {
      window.shell.listen('probe_pushed', () => window.grow());
      window.aim.onclick = () => {};
    },
    async (page) => {
      await listening(page, 'probe_pushed');
      await page.click('#aim');
      // (The click's own drawing done: the push comes in a drawing of its own.)
      await places(page, ['#aim']);
      await page.evaluate(() => window.__mock.emit('probe_pushed', {}));
    },
    true,
  ],
  [
    'a push heard while what the click asked runs (a download’s progress)',
    { probe_read: held },
    () => {
      window.shell.listen('probe_pushed', () => window.grow());
      window.aim.onclick = () => window.shell.invoke('probe_read');
    },
    async (page) => {
      await listening(page, 'probe_pushed');
      await page.click('#aim');
      await askedFor(page, 'probe_read');
      await places(page, ['#aim']);
      await page.evaluate(() => window.__mock.emit('probe_pushed', {}));
    },
    false,
  ],
  [
    'the same push once that request is answered',
    { probe_read: held },
    () => {
      window.shell.listen('probe_pushed', () => window.grow());
      window.aim.onclick = () => window.shell.invoke('probe_read');
    },
    async (page) => {
      await listening(page, 'probe_pushed');
      await page.click('#aim');
      await askedFor(page, 'probe_read');
      await release(page, 'probe_read');
      await until(page, () => window.__mock.unanswered === 0);
      await places(page, ['#aim']);
      await page.evaluate(() => window.__mock.emit('probe_pushed', {}));
    },
    true,
  ],
  [
    'a push a streamer’s action elsewhere set off',
    {},
    () => window.shell.listen('probe_pushed', () => window.grow()),
    async (page) => {
      await listening(page, 'probe_pushed');
      await page.evaluate(() => window.__mock.emitByTheStreamer('probe_pushed', {}));
    },
    false,
  ],
  [
    'a search typed, asked once the typing stops',
    { probe_read: held },
    () => {
      let timer = 0;
      window.field.oninput = () => {
        clearTimeout(timer);
        timer = setTimeout(() => window.shell.invoke('probe_read').then(window.grow), 30);
      };
    },
    async (page) => {
      await page.type('#field', 'ab');
      await askedFor(page, 'probe_read');
      await release(page, 'probe_read');
    },
    false,
  ],
  [
    'what a timer the click set draws at its time',
    {},
    () => (window.aim.onclick = () => setTimeout(window.grow, 50)),
    (page) => page.click('#aim'),
    false,
  ],
  [
    'a script that stands for the streamer and says so',
    {},
    () => {},
    (page) => page.evaluate(() => window.__layoutShifts.act(window.grow)),
    false,
  ],
  ['a script that does not say so', {}, () => {}, (page) => page.evaluate(() => window.grow()), true],
  // (The block far down, its contents undrawn until a scroll brings it near, sized meanwhile by an
  // estimate ten times its height: « Viser » under it moves up once it is laid out.)
  [
    'a block laid out at its size once the streamer’s scroll brings it near',
    {},
    () => window.farBlock(),
    async (page) => {
      await page.locator('#aim').scrollIntoViewIfNeeded();
      // (A change of the page's own once it is laid out: read at a drawing of no cause.)
      await until(page, () => window.aim.offsetTop < 3400);
      await page.evaluate(() => (document.body.dataset.probe = 'lu'));
    },
    false,
  ],
  [
    'the same block told once the next frame has begun, as a loaded engine may tell it',
    {},
    () => {
      window.farBlock();
      // (The frame being drawn as the engine tells the block's new state began after the drawing that
      // laid it out.)
      const own = Object.getOwnPropertyDescriptor(Document.prototype, 'timeline').get;
      Object.defineProperty(document, 'timeline', {
        configurable: true,
        get() {
          const told = window.event && window.event.type === 'contentvisibilityautostatechange';
          return told ? { currentTime: performance.now() } : own.call(this);
        },
      });
    },
    async (page) => {
      await page.locator('#aim').scrollIntoViewIfNeeded();
      await until(page, () => window.aim.offsetTop < 3400);
      await page.evaluate(() => (document.body.dataset.probe = 'lu'));
    },
    false,
  ],
  [
    'the same block brought near by the page’s own scroll',
    {},
    () => window.farBlock(),
    async (page) => {
      // (Once a drawing of the page's own has gone by: a scroll right after one of the streamer's,
      // the block's own first state told as it was built, would be taken as theirs.)
      await page.evaluate(() => (document.body.dataset.probe = 'vu'));
      await places(page, ['#aim']);
      await page.evaluate(() => window.aim.scrollIntoView({ block: 'center' }));
    },
    true,
  ],
  [
    'a list picked by the browser library, as the streamer picks',
    {},
    () => (window.choice.onchange = window.grow),
    (page) => page.selectOption('#choice', 'b'),
    false,
  ],
  [
    'a page change: what the new page’s first request brings is its own',
    { probe_read: held },
    () =>
      (window.nav.onclick = () => {
        const root = document.createElement('div');
        root.className = 'page-root';
        document.getElementById('main').replaceChildren(root);
        window.build(root);
        window.shell.invoke('probe_read').then(window.grow);
      }),
    async (page) => {
      await page.click('#nav');
      await askedFor(page, 'probe_read');
      // (The new page's first drawing done: the answer comes in a drawing of its own.)
      await places(page, ['#aim']);
      await release(page, 'probe_read');
    },
    true,
  ],
  [
    'a picture the click put in, drawn once it is loaded',
    {},
    () =>
      (window.aim.onclick = () => {
        const img = document.createElement('img');
        img.src = window.PICTURE;
        window.block.append(img);
      }),
    async (page, gate) => {
      await page.click('#aim');
      await gate.asked;
      await places(page, ['#aim']);
      gate.release();
    },
    false,
  ],
  [
    'the same picture put in by the page’s own timer',
    {},
    () =>
      (window.later = () =>
        setTimeout(() => {
          const img = document.createElement('img');
          img.src = window.PICTURE;
          window.block.append(img);
        }, 0)),
    async (page, gate) => {
      await page.evaluate(() => window.later());
      await gate.asked;
      await places(page, ['#aim']);
      gate.release();
    },
    true,
  ],
  [
    'an animation of the layout the click started, while it runs',
    {},
    () => {
      window.block.style.height = '0px';
      window.block.style.transition = 'height 0.4s linear';
      window.aim.onclick = window.grow;
    },
    (page) => page.click('#aim'),
    false,
  ],
  [
    'the same animation started by the page’s own timer',
    {},
    () => {
      window.block.style.height = '0px';
      window.block.style.transition = 'height 0.4s linear';
    },
    (page) => page.evaluate(() => setTimeout(window.grow, 0)),
    true,
  ],
  [
    'a move of the page’s own while a press is held elsewhere, which its release’s landing judges',
    {},
    () => {},
    async (page) => {
      await page.mouse.move(5, 5);
      await page.mouse.down();
      // (The press's own drawing done: the move comes in a drawing of its own.)
      await places(page, ['#aim']);
      await page.evaluate(() => setTimeout(window.grow, 0));
      await until(page, () => window.aim.offsetTop > 0 && window.block.offsetHeight === 40);
      await places(page, ['#aim']);
      await page.mouse.up();
    },
    false,
  ],
  [
    'a click in a frame of the page, heard as its message',
    {},
    () => {
      addEventListener('message', (e) => e.data === 'probe' && window.grow());
      window.frameOf();
    },
    async (page) => {
      const frame = await (await page.waitForSelector('iframe')).contentFrame();
      await frame.waitForURL(FRAME);
      await frame.click('button');
    },
    false,
  ],
  [
    'the same message sent by the frame’s own script',
    {},
    () => {
      addEventListener('message', (e) => e.data === 'probe' && window.grow());
      window.frameOf();
    },
    async (page) => {
      const frame = await (await page.waitForSelector('iframe')).contentFrame();
      await frame.waitForURL(FRAME);
      await frame.evaluate(() => parent.postMessage('probe', '*'));
    },
    true,
  ],
];

// Serves `url` in `page` with `serve` once the test says so: {asked, release}, once routed.
async function servedWhenTold(page, url, serve) {
  let asked;
  let release;
  const told = new Promise((r) => (release = r));
  // (Asked within the ten seconds every wait of these tests gives, else the case fails.)
  const seen = new Promise((r, fail) => {
    asked = r;
    setTimeout(() => fail(new Error(`${url} not asked`)), 10000).unref();
  });
  seen.catch(() => {});
  await page.route(url, async (route) => {
    asked();
    await told;
    await serve(route);
  });
  return { asked: seen, release };
}

// The fixture, in the components' page's main area. The test builds it as a page change would
// (the streamer's act): a loaded machine may have drawn the components' page already, and what the
// building moves is no move of the page's.
const fixture = (page) =>
  page.evaluate(
    (picture) =>
      window.__layoutShifts.act(() => {
        window.PICTURE = picture;
        const main = document.getElementById('main');
        // Builds the page's parts in `root` (as a page draws itself in the frame's page root).
        window.build = (root) => {
          const block = document.createElement('div');
          const aim = document.createElement('button');
          aim.id = 'aim';
          aim.type = 'button';
          aim.className = 'btn btn-secondary';
          aim.textContent = 'Viser';
          const field = document.createElement('input');
          field.id = 'field';
          field.setAttribute('aria-label', 'Champ');
          const choice = document.createElement('select');
          choice.id = 'choice';
          choice.setAttribute('aria-label', 'Choix');
          for (const v of ['a', 'b']) choice.append(new Option(v, v));
          root.append(block, aim, field, choice);
          Object.assign(window, { block, aim, field, choice });
          window.grow = () => (block.style.height = `${block.offsetHeight + 40}px`);
        };
        const root = document.createElement('div');
        root.className = 'page-root';
        window.build(root);
        const nav = document.createElement('button');
        nav.id = 'nav';
        nav.type = 'button';
        nav.textContent = 'Une autre page';
        main.before(nav);
        main.replaceChildren(root);
        window.nav = nav;
        window.shell = window.__TROVALEN__;
        window.farBlock = () => {
          // (No scroll kept on what is seen as the block's size changes, as in the pages' scroll areas:
          // what follows it moves on screen.)
          document.documentElement.style.overflowAnchor = 'none';
          const spacer = document.createElement('div');
          spacer.style.height = '3000px';
          window.block.before(spacer);
          // (And room after « Viser »: the scroll stays where it is as the block shrinks.)
          window.choice.after(spacer.cloneNode());
          window.block.style.cssText = 'content-visibility: auto; contain-intrinsic-size: auto 400px;';
          window.block.textContent = 'Des noms';
        };
        window.frameOf = () => {
          const frame = document.createElement('iframe');
          frame.src = 'http://127.0.0.1:9/probe-frame.html';
          frame.style.cssText = 'width: 200px; height: 60px; border: 0;';
          document.body.prepend(frame);
        };
      }),
    PICTURE,
  );

// Where « Viser » is laid out now, once the page's animations are over and a drawing has gone by.
const aimAt = (page) =>
  places(page, ['#aim']).then(() => page.evaluate(() => [window.aim.offsetLeft, window.aim.offsetTop].join(',')));

test('the check tells a move the streamer caused from one no input caused, whatever the time between', async () => {
  for (const [what, answers, part, steps, said] of CASES) {
    const o = await h.open('/kit/kit.html', { answers });
    const { page } = o;
    const gate = servedWhenTold(page, `${h.base}${PICTURE}`, (route) =>
      route.fulfill({
        contentType: 'image/svg+xml',
        body: "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='40'/>",
      }),
    );
    try {
      await page.route(FRAME, (route) =>
        route.fulfill({
          contentType: 'text/html',
          body: `<!doctype html><button onclick="parent.postMessage('probe', '*')">Envoyer</button>`,
        }),
      );
      await until(page, () => window.kitReady === true);
      await fixture(page);
      // (The case's part of the page is built with it.)
      await page.evaluate(`window.__layoutShifts.act(${part})`);
      // Drawn once as it is, in its fonts: the move comes in a drawing after that.
      await until(page, () => window.__layoutShifts.drawn && document.fonts.status === 'loaded');
      const before = await aimAt(page);
      await steps(page, await gate);
      await until(page, (b) => [window.aim.offsetLeft, window.aim.offsetTop].join(',') !== b, before);
      if (said) {
        await until(page, () => window.__layoutShifts.lines.length > 0).catch((e) =>
          assert.fail(`${what}: nothing said (${e.message})`),
        );
        const lines = await page.evaluate(() => window.__layoutShifts.lines.join('\n'));
        assert.match(lines, /the page moved by itself/, what);
        assert.match(lines, /button#aim\.btn\.btn-secondary « Viser »/, what);
        assert.ok(
          (await o.check()).some((p) => p.startsWith('console: layout: the page moved by itself')),
          `${what}: an error of the page`,
        );
      } else {
        await aimAt(page);
        await page.evaluate(() => window.__layoutShifts.flush());
        assert.deepEqual(await page.evaluate(() => window.__layoutShifts.lines), [], what);
        assert.deepEqual(await o.check(), [], what);
      }
    } finally {
      await o.close();
    }
  }
});

test('a font that comes once the page is drawn moves what follows its words as it comes, and no later move is its', async () => {
  const o = await h.open('/kit/kit.html');
  const { page } = o;
  // Its file comes once the test says so, long after the words were put in it.
  const font = await servedWhenTold(page, /orbitron-latin-500-normal[^/]*\.woff2$/, (route) => route.continue());
  try {
    await until(page, () => window.kitReady === true);
    await fixture(page);
    // « Viser » after words in a font no text of the page used yet: its file is fetched once they
    // are put in it (the wordmark's Orbitron).
    await page.evaluate(() =>
      window.__layoutShifts.act(() => {
        const words = document.createElement('span');
        words.id = 'words';
        words.textContent = 'WWWWWWWW mmmm';
        window.aim.before(words);
      }),
    );
    await until(page, () => window.__layoutShifts.drawn && document.fonts.status === 'loaded');
    const before = await aimAt(page);
    await page.evaluate(() =>
      window.__layoutShifts.act(() => (document.getElementById('words').style.font = '500 16px Orbitron')),
    );
    await font.asked;
    // Drawn in a stand-in font meanwhile, « Viser » where that puts it.
    const standIn = await aimAt(page);
    font.release();
    await until(page, () => document.fonts.check('500 16px Orbitron') && document.fonts.status === 'loaded');
    // It moved « Viser » as its words came in it, and that is said nowhere.
    await until(page, (b) => [window.aim.offsetLeft, window.aim.offsetTop].join(',') !== b, standIn);
    assert.notEqual(standIn, before, 'the words drawn in a stand-in font first');
    await aimAt(page);
    await page.evaluate(() => window.__layoutShifts.flush());
    assert.deepEqual(await page.evaluate(() => window.__layoutShifts.lines), []);
    // A move after it is the page's own.
    await page.evaluate(() => setTimeout(window.grow, 0));
    await until(page, () => window.__layoutShifts.lines.length > 0);
    assert.match(await page.evaluate(() => window.__layoutShifts.lines.join('\n')), /button#aim.* « Viser »/);
  } finally {
    await o.close();
  }
});

test('the frame draws each page in a new page root, which the check tells a page change by', async () => {
  const o = await h.open('/index.html');
  const { page } = o;
  try {
    await page.waitForSelector('#main > .page-root .page');
    await page.evaluate(() => (document.querySelector('#main > .page-root').dataset.first = 'yes'));
    await page.click('.nav-item[data-page="presets"]');
    await page.waitForSelector('.scenes-new');
    assert.equal(
      await page.$$eval('#main > .page-root', (n) => n.map((r) => r.dataset.first || 'new')).then(String),
      'new',
    );
  } finally {
    await o.close();
  }
});

test('the note of a failing connection and the pill’s words move nothing: the page, « Déconnecter » and the scene selector stay', async () => {
  const o = await h.open('/index.html');
  const { page } = o;
  await page.click('.nav-item[data-page="presets"]');
  await page.waitForSelector('.scenes-new');
  await pageShown(page);
  await listening(page, 'zeza_status');
  const where = ['.scenes-new', '.topbar-username input', '.topbar-connect-btn', '.topbar-scene-select', '#main'];
  const first = await places(page, where);
  const failure = { failure: 'offline', error: 'connexion à TikTok impossible pour @lina : pas de réponse de TikTok' };
  const tries = [
    { state: 'connecting', username: 'lina', attempt: 1 },
    { state: 'reconnecting', username: 'lina', retry_in_ms: 4000, connected_before: false, ...failure },
    { state: 'connecting', username: 'lina', attempt: 2, last_failure: { connected_before: false, ...failure } },
    { state: 'reconnecting', username: 'lina', retry_in_ms: 8000, connected_before: false, ...failure },
    { state: 'connected', username: 'lina' },
    { state: 'reconnecting', username: 'lina', retry_in_ms: 1000, connected_before: true, failure: null, error: null },
    { state: 'waiting', username: 'lina' },
    { state: 'idle', simulating: true },
    { state: 'idle' },
  ];
  let noted = 0;
  for (const status of tries) {
    await page.evaluate((s) => window.__mock.emit('zeza_status', s), status);
    await until(page, (s) => document.querySelector('.topbar .status-pill').classList.contains(s), status.state);
    if (await page.isVisible('.topbar-note')) noted += 1;
    assert.deepEqual(
      await places(page, where),
      first,
      JSON.stringify({ status, now: await places(page, where), first }),
    );
  }
  assert.equal(noted, 4, 'the note came and went');
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('the Overlay page keeps the place of the links’ banner while their host is chosen: « Créer » and the cards stay', async () => {
  const KEY = 'c'.repeat(40);
  const STATUS = {
    addr: '127.0.0.1',
    port: 9,
    base_url: `http://127.0.0.1:9/k/${KEY}`,
    link_base_url: `http://127.0.0.1:9/k/${KEY}`,
    link_blocked: false,
    link_repair: false,
    error: null,
  };
  const PENDING = { ...STATUS, link_base_url: '', link_pending: true };
  const BLOCKED = { ...STATUS, link_blocked: true };
  const chat = { id: 'o1', kind: 'chat', name: 'Chat', design: 1, style: {}, settings: {}, created_ms: 1 };
  const o = await h.open('/index.html', {
    answers: {
      overlays_list: [chat],
      get_overlay_status: PENDING,
      // The links' check held, as a name server that never answers holds it.
      overlay_check_links: { hold: 'every' },
    },
  });
  const { page } = o;
  // The page opened once the window knows the server's status (read as the program starts), which
  // places the banner as it is drawn: a first status that comes once the page is seen leaves the
  // banner to the next drawing.
  await until(page, () => window.__mock.answered.get_overlay_status > 0);
  await tasksRun(page);
  await page.click('.nav-item[data-page="overlay"]');
  await page.waitForSelector('.ov-card[data-id="o1"]');
  await pageShown(page);
  await until(page, () => window.__mock.pending.has('overlay_check_links'));
  const where = ['.ov-toolbar .btn-primary', '.ov-search', '.ov-card[data-id="o1"] .ov-copy', '.ov-help summary'];
  const first = await places(page, where);
  assert.match(await page.textContent('.ov-page .link-fix-said'), /^Lien en préparation/);
  // Some seconds later the host is chosen: none qualified, the links stay in 127.0.0.1, blocked.
  await page.evaluate((s) => window.__mock.pending.get('overlay_check_links')(s), BLOCKED);
  await until(page, () => document.querySelector('.ov-page .link-fix-said').hidden);
  assert.match(await page.textContent('.ov-page .link-fix-text'), /^Le réseau de ce PC bloque les liens locaux/);
  assert.deepEqual(await places(page, where), first);
  // No notice opened by itself over the page: it waits for the streamer's next visit.
  assert.equal(await page.$$eval('.modal', (n) => n.length), 0);
  assert.deepEqual(await o.check(), []);
  await o.close();
});
