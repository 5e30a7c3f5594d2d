// Where the games pages' tests press a button: the centre of its icon, the middle of its text, its
// padding (inside the button, beside both), and a press whose release may straddle a push.
import assert from 'node:assert/strict';

export const SPOTS = ['icon', 'text', 'padding'];

// The spot `where` of the button `selector` (scrolled into view first), read once the layout holds:
// the style and the icon font may still be arriving. The element found there is checked to be the
// part meant, so that a press never lands elsewhere unseen; the toasts of earlier cases, which stand
// above the page, are taken away first (the harness keeps what they said).
export async function spotOf(page, selector, where) {
  await page.evaluate((s) => {
    document.querySelectorAll('.toast').forEach((t) => t.remove());
    document.querySelector(s).scrollIntoView({ block: 'center' });
  }, selector);
  const read = () =>
    page.evaluate(
      ([s, w]) =>
        new Promise((resolve) =>
          requestAnimationFrame(() => {
            const button = document.querySelector(s);
            let part = button;
            let box;
            if (w === 'icon') {
              part = button.querySelector('i');
              box = part.getBoundingClientRect();
            } else if (w === 'text') {
              const walk = document.createTreeWalker(button, NodeFilter.SHOW_TEXT);
              let text = walk.nextNode();
              while (text && !text.data.trim()) text = walk.nextNode();
              part = text.parentElement;
              const range = document.createRange();
              range.selectNodeContents(text);
              box = range.getBoundingClientRect();
            }
            const whole = button.getBoundingClientRect();
            const at = box
              ? { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) }
              : { x: Math.round(whole.left + 3), y: Math.round(whole.top + whole.height / 2) };
            const hit = document.elementFromPoint(at.x, at.y);
            resolve({ ...at, hit: hit === part || (w !== 'padding' && part.contains(hit)) });
          }),
        ),
      [selector, where],
    );
  let at = await read();
  for (;;) {
    await new Promise((r) => setTimeout(r, 100));
    const again = await read();
    if (again.x === at.x && again.y === at.y) {
      assert.equal(again.hit, true, `${selector}: the ${where} is at (${again.x}, ${again.y})`);
      return again;
    }
    at = again;
  }
}

// Presses the button at `spot`, runs `between` (a push, or nothing) and releases.
export async function pressAcross(page, at, between) {
  await page.mouse.move(at.x, at.y);
  await page.mouse.down();
  if (between) await between();
  await page.mouse.up();
}

// Counts, from now on, the clicks the engine sends to the buttons matching `selector`, by the row
// (`data-key` of the nearest keyed parent) they land in; a click on a button other than the one
// marked `__kept` before the press says so.
export function countClicks(page, selector) {
  return page.evaluate((s) => {
    window.__clicks = [];
    window.__clickSelector = s;
    if (window.__clicksCounted) return;
    window.__clicksCounted = true;
    document.addEventListener(
      'click',
      (e) => {
        const b = e.target instanceof Element && e.target.closest(window.__clickSelector);
        const key = b && (b.closest('[data-key]')?.dataset.key ?? null);
        if (b) window.__clicks.push(b.__kept ? key : `${key} (another button)`);
      },
      true,
    );
  }, selector);
}

export const clicks = (page) => page.evaluate(() => window.__clicks);
