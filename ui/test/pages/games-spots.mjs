// Where the games pages' tests press a button: the centre of its icon, the middle of its text, its
// padding (inside the button, beside both), and a press whose release may straddle a push.
import assert from 'node:assert/strict';
import { pressSpot } from './press-spot.mjs';

export { SPOTS, pressAcross } from './press-spot.mjs';

// The spot `where` of the button `selector` (pressSpot), checked to be the part meant, so that a
// press never lands elsewhere unseen; the toasts of earlier cases, which stand above the page, are
// taken away first (the harness keeps what they said).
export async function spotOf(page, selector, where) {
  await page.evaluate(() => document.querySelectorAll('.toast').forEach((t) => t.remove()));
  const at = await pressSpot(page, selector, where);
  assert.equal(at.hit, true, `${selector}: the ${where} is at (${at.x}, ${at.y})`);
  return at;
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

// Whether the keyboard is still on the very element `selector` named when it was marked `__kept`
// (not on one made again in its place).
export const focusKept = (page, selector) =>
  page.evaluate(
    (s) => document.activeElement === document.querySelector(s) && document.activeElement.__kept === true,
    selector,
  );
