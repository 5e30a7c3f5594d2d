// The page tests' shared steps: the harness started around a file's tests, waits that the pages'
// policy allows, the context menu. (The components' test page, /kit/kit.html, is built with the
// interface: see served.mjs.)
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness } from './harness.mjs';

// Starts the harness before the file's tests, hands it to `use`, and stops it after them.
export function withHarness(use) {
  let h;
  before(async () => {
    h = await startHarness();
    use(h);
  });
  after(async () => {
    await h?.stop();
  });
}

// The keys a streamer may press next when the keyboard was on a button that deleted its row: Enter,
// Space, and Enter held down (the key's repeats, then its release). A page's tests press each in
// turn and check that no other row was deleted.
export const KEYS_AFTER_DELETION = {
  Enter: (page) => page.keyboard.press('Enter'),
  Space: (page) => page.keyboard.press(' '),
  'Enter held': async (page) => {
    for (let n = 0; n < 12; n++) await page.keyboard.down('Enter');
    await page.keyboard.up('Enter');
  },
};

// Whether the element with the keyboard shows the focus ring as the style sheet draws it (a solid
// outline of 2 px, once its transitions are done), with its label: checked where the program moved
// the keyboard itself, after a click as well as after a key. (An animation cancelled meanwhile —
// the part it ran on gone — is done too: its `finished` is refused.)
export function ringShown(page) {
  return page.evaluate(async () => {
    await Promise.all(document.getAnimations().map((a) => a.finished.catch(() => null)));
    const a = document.activeElement;
    const s = getComputedStyle(a);
    const name = a.getAttribute('aria-label') || a.id || (a.textContent || '').trim().slice(0, 30);
    return [name, s.outlineStyle === 'solid' && parseFloat(s.outlineWidth) >= 2];
  });
}

// Waits until `fn` (run in the page) gives a true value. Playwright's own wait evaluates a text
// in the page after the first try, which the pages' policy (no eval) refuses.
export async function until(page, fn, arg, timeout = 10000) {
  const end = Date.now() + timeout;
  for (;;) {
    if (await page.evaluate(fn, arg)) return;
    if (Date.now() > end) throw new Error(`still false after ${timeout} ms: ${fn}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

// Waits until the text of the first `selector` is `want` (what a command's answer draws comes some
// time after the node is there); on a timeout it fails as an equality would, with the text seen.
export async function textIs(page, selector, want, timeout = 10000) {
  const end = Date.now() + timeout;
  for (;;) {
    const seen = await page.evaluate((s) => document.querySelector(s)?.textContent ?? null, selector);
    if (seen === want) return;
    if (Date.now() > end) assert.equal(seen, want, `${selector} after ${timeout} ms`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

// Waits until the page (with the mock shell) listens to `event`. The harness's `__mock.emit`
// waits for it as well, so that a test emits once the page hears: this is for a test that must
// know it before it acts otherwise.
export function listening(page, event) {
  return until(page, (e) => (window.__mock.answered[`listen:${e}`] || 0) > 0, event);
}

// Waits until every command and shell operation that the page (with the mock shell) sent has had
// its answer taken: what the page draws from its reads is there. A held answer keeps it waiting.
// Then the page's tasks already due have run (its timers are served in order, behind the test's
// calls on a busy machine): what a drawing left for the end of its task (the check that the
// keyboard of a row that went reaches no other row) is done before the test acts by script.
export async function answeredAll(page, timeout) {
  await until(page, () => window.__mock.unanswered === 0, undefined, timeout);
  await tasksRun(page);
}

// Waits until the main window shows its page: a page is drawn at once, but the window's first one
// is drawn unseen (taking no click) until the start's warnings are in above it; what is read of
// the screen (what a point hits) is read once it is shown, and its entrance (a slide of a few
// pixels, which a loaded machine draws late) is over.
export function pageShown(page, timeout) {
  return until(
    page,
    () => {
      const main = document.getElementById('main');
      return (
        !!main &&
        !main.matches('.first-drawing') &&
        !document.getAnimations().some((x) => x.animationName === 'page-in' && x.playState !== 'finished')
      );
    },
    undefined,
    timeout,
  );
}

// Waits until the page has drawn what it had to draw and a drawing has gone by after it: what the
// test does next comes in a drawing of its own.
export function drawingsDone(page) {
  return page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r()))));
}

// The layout places of the elements `selector` names, as the page-moves check reads them (up their
// offset parents: no scroll moves them): [the element's words, left, top] each.
export function layoutPlaces(page, selector) {
  return page.$$eval(selector, (n) =>
    n.map((x) => {
      let [left, top] = [0, 0];
      for (let p = x; p; p = p.offsetParent) [left, top] = [left + p.offsetLeft, top + p.offsetTop];
      return [x.textContent.trim(), left, top];
    }),
  );
}

// Waits until the timers the page had set for now have run.
export function tasksRun(page) {
  return page.evaluate(() => new Promise((r) => setTimeout(r, 0)));
}

// Waits until the page has shown a toast of `kind` saying `text`, even one gone since (see the
// harness's `__toastsSeen`).
export function toastSeen(page, kind, text, timeout) {
  return until(page, ([k, t]) => window.__toastsSeen.some((s) => s.kind === k && s.text === t), [kind, text], timeout);
}

// The texts of the toasts the page has shown (of `kind`, or of every kind when null), those gone
// since included, in the order they came, once it has shown `count` of them (the harness's
// `__toastsSeen`). A toast goes by itself after seconds: a test that makes several one after the
// other waits for each it made, never for them to be on the page together, which a loaded machine
// can make longer than one lives.
export async function toastsSeen(page, kind, count, timeout) {
  const seen = ([k, n]) => {
    const texts = window.__toastsSeen.filter((s) => k === null || s.kind === k).map((s) => s.text);
    return texts.length >= n && texts;
  };
  await until(page, seen, [kind, count], timeout);
  return page.evaluate(seen, [kind, 0]);
}

// Opens the context menu of `selector` with a right click and chooses the entry labelled `label`.
export async function menuChoose(page, selector, label) {
  await page.click(selector, { button: 'right' });
  await page.waitForSelector('.ctx-menu');
  const items = await page.$$('.ctx-menu .ctx-item');
  for (const item of items) {
    if ((await item.$eval('.ctx-label', (n) => n.textContent)) === label) return item.click();
  }
  throw new Error(`no menu entry ${label}`);
}
