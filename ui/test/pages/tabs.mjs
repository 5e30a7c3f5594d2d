// Pages handed from one test to the next. Making a page (and its browser context) and loading a
// document into it costs about twice the processor time of loading the document into a page that
// exists, so a page a test closes is emptied and kept for the next one.

// The page events that the harnesses and the tests listen to.
const PAGE_EVENTS = ['console', 'pageerror', 'request', 'requestfinished', 'requestfailed', 'response', 'dialog', 'websocket', 'framenavigated', 'load', 'domcontentloaded'];

// Empties `page` of what a test left: its listeners, its routes, its document (and with it the
// document's timers and connections), the storage of `origin` when given, the pointer's place.
// Resolves false when the page could not be emptied: it must not be handed on.
export async function emptyPage(page, origin = null) {
  try {
    for (const name of PAGE_EVENTS) for (const listener of page.listeners(name)) page.off(name, listener);
    await page.unrouteAll({ behavior: 'ignoreErrors' });
    await page.goto('about:blank');
    if (origin) {
      const cdp = await page.context().newCDPSession(page);
      await cdp.send('Storage.clearDataForOrigin', { origin, storageTypes: 'all' });
      await cdp.detach();
    }
    // Out of the window, as in a new page: no element of the next document starts hovered.
    await page.mouse.move(-1, -1);
    return true;
  } catch {
    return false;
  }
}
