// The overlay page tests' shared step: a card's "⋯" menu.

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
