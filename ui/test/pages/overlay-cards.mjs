// The overlay page tests' shared step: a card's "⋯" menu.

// Opens the "⋯" menu of card `id` (and chooses `item` when given). The card is scrolled into view
// first, and the press made again if needed: a scroll that the click itself made closes the menu
// as it opens.
export async function cardMenu(page, id, item = null) {
  const more = `.ov-card[data-id="${id}"] .ov-more`;
  await page.$eval(more, (b) => b.scrollIntoView({ block: 'center' }));
  for (let i = 0; i < 5 && !(await page.$('.ctx-menu')); i++) {
    await page.click(more);
    await page.waitForSelector('.ctx-menu', { timeout: 2000 }).catch(() => {});
  }
  if (item) await page.click(`.ctx-menu .ctx-item[data-id="${item}"]`);
}
