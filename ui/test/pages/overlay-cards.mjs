// The overlay tests' shared steps: a card's "⋯" menu, and a button pressed on one of its parts
// with something happening before the release.

import { pressSpot as spot } from './press-spot.mjs';

// Two frames of the page: a scroll's event comes at the next frame, and closes any menu open then.
const frames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

// Opens the "⋯" menu of card `id` (and chooses `item` when given). The card is scrolled into view
// first and its scroll let pass; the press is made again while no menu stays open: a scroll that
// came later (the press itself bringing the button into view, the grid growing) closes the menu
// as it opens.
export async function cardMenu(page, id, item = null) {
  const more = `.ov-card[data-id="${id}"] .ov-more`;
  // (The streamer's scroll, given by script: the check of the page moving by itself, where it runs, is
  // told so.)
  await page.$eval(more, (b) => {
    const scroll = () => b.scrollIntoView({ block: 'center' });
    return window.__layoutShifts ? window.__layoutShifts.act(scroll) : scroll();
  });
  await frames(page);
  for (let i = 0; i < 5; i++) {
    if (!(await page.$('.ctx-menu'))) {
      await page.click(more);
      await page.waitForSelector('.ctx-menu', { timeout: 2000 }).catch(() => {});
    }
    await frames(page);
    if (await page.$('.ctx-menu')) break;
  }
  if (item) await page.click(`.ctx-menu .ctx-item[data-id="${item}"]`);
}

// Where a button is pressed: its icon's centre, its text's centre, its padding.
export { SPOTS } from './press-spot.mjs';

// Counts the clicks that reach the document inside each of `selectors`, in `__clicks` (set back
// to 0 at each press of pressAcross).
export const countClicks = (page, selectors) =>
  page.evaluate((list) => {
    window.__clicks = Object.fromEntries(list.map((s) => [s, 0]));
    document.addEventListener(
      'click',
      (e) => {
        for (const s of list) if (e.target instanceof Element && e.target.closest(s)) window.__clicks[s] += 1;
      },
      true,
    );
  }, selectors);

// Presses the first `selector` on its spot `where`, runs `between` (when given) and releases.
export async function pressAcross(page, selector, where, between) {
  const at = await spot(page, selector, where);
  await page.evaluate(() => window.__clicks && Object.keys(window.__clicks).forEach((k) => (window.__clicks[k] = 0)));
  await page.mouse.move(at.x, at.y);
  await page.mouse.down();
  if (between) await between();
  await page.mouse.up();
}
