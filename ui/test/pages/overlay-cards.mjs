// The overlay tests' shared steps: a card's "⋯" menu, and a button pressed on one of its parts
// with something happening before the release.

// Two frames of the page: a scroll's event comes at the next frame, and closes any menu open then.
const frames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

// Opens the "⋯" menu of card `id` (and chooses `item` when given). The card is scrolled into view
// first and its scroll let pass; the press is made again while no menu stays open: a scroll that
// came later (the press itself bringing the button into view, the grid growing) closes the menu
// as it opens.
export async function cardMenu(page, id, item = null) {
  const more = `.ov-card[data-id="${id}"] .ov-more`;
  await page.$eval(more, (b) => b.scrollIntoView({ block: 'center' }));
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

// Where a button is pressed: its icon's centre, its text's centre, its padding (inside the
// button, left of what it holds).
export const SPOTS = ['icon', 'text', 'padding'];

// The spot `where` of the first `selector`, read once the layout holds (the style sheet and the
// icon font may still be arriving), the button scrolled into view first.
async function spot(page, selector, where) {
  await page.$eval(selector, (b) => b.scrollIntoView({ block: 'center' }));
  const read = () =>
    page.evaluate(
      ([s, w]) =>
        new Promise((resolve) =>
          requestAnimationFrame(() => {
            const button = document.querySelector(s);
            let r = button.getBoundingClientRect();
            if (w === 'padding') return resolve({ x: r.left + 3, y: r.top + r.height / 2 });
            if (w === 'icon') r = button.querySelector('i').getBoundingClientRect();
            else {
              const walker = document.createTreeWalker(button, NodeFilter.SHOW_TEXT);
              let text = null;
              for (let n = walker.nextNode(); n; n = walker.nextNode()) if (n.data.trim()) text = n;
              const range = document.createRange();
              range.selectNodeContents(text);
              r = range.getBoundingClientRect();
            }
            resolve({ x: r.left + r.width / 2, y: r.top + r.height / 2 });
          }),
        ),
      [selector, where],
    );
  let at = await read();
  for (;;) {
    await new Promise((r) => setTimeout(r, 100));
    const again = await read();
    if (again.x === at.x && again.y === at.y) return at;
    at = again;
  }
}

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
