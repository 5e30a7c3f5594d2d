// The page tests' one way to a frame or a page by its address. An <iframe> element, or a page a
// test opened, is there before its document: until that document has answered, its frame is
// still about:blank (or the document it had before), and a lookup by address at that moment finds
// nothing, or a document that is about to go. `reach` waits until the frame (or page) holds a
// document of that address that has loaded, and fails after its limit naming what it waited for.

// A string is looked for in the address, a regular expression tested on it, a function called
// with it.
function matcher(address) {
  if (typeof address === 'function') return address;
  if (address instanceof RegExp) return (url) => address.test(url);
  return (url) => url.includes(address);
}

// What `where` holds, as frames: a frame itself, a page's frames (the page's own document among
// them), a browser context's pages or a browser's pages (their main frames, handed back as the
// page).
function candidates(where) {
  if (typeof where.childFrames === 'function') return [{ frame: where, value: where }];
  if (typeof where.frames === 'function') return where.frames().map((frame) => ({ frame, value: frame }));
  const contexts = typeof where.contexts === 'function' ? where.contexts() : [where];
  return contexts.flatMap((c) => c.pages().map((page) => ({ frame: page.mainFrame(), value: page })));
}

// Resolves with the frame of `where` (a page, or a frame for that frame alone; with a browser
// context or a browser, the page) whose address `address` matches, once its document has loaded
// (`document.readyState` is "complete": parsed, its scripts run, its pictures in or failed) and
// `ready` (a function run in the frame, when given) returns a true value. A frame that goes away
// or loads another address meanwhile is looked for again; a frame given alone that goes away
// fails at once. Fails after `limit` ms, naming the address and the frames seen.
// The failure is kept for whoever awaits the wait, however late: a test that starts the wait, then
// takes the step that makes it fail (the frame removed) and checks it after, must not find it
// reported as an unhandled rejection because a busy machine let the wait fail before the check.
export function reach(where, address, options = {}) {
  const waiting = waitFor(where, address, options);
  waiting.catch(() => {});
  return waiting;
}

async function waitFor(where, address, { ready = null, limit = 30000 }) {
  const fits = matcher(address);
  const end = Date.now() + limit;
  for (let pause = 10; ; pause = Math.min(100, pause * 2)) {
    if (typeof where.childFrames === 'function' && where.isDetached())
      throw new Error(`the frame waited for as ${address} went away (it held ${where.url()})`);
    for (const { frame, value } of candidates(where)) {
      // A frame just made has no address yet, then about:blank until its document answers.
      const url = frame.url();
      if (frame.isDetached() || !url || url === 'about:blank' || !fits(url)) continue;
      // A document going away while it is read (a frame made again, a navigation) is no answer.
      const loaded = await frame.evaluate(() => document.readyState === 'complete').catch(() => false);
      if (!loaded || frame.isDetached() || !fits(frame.url())) continue;
      if (!ready || (await frame.evaluate(ready).catch(() => false))) return value;
    }
    if (Date.now() > end) {
      const seen = candidates(where).map(({ frame }) => frame.url());
      throw new Error(
        `no frame of ${address} loaded${ready ? ` with ${ready}` : ''} within ${limit} ms (frames: ${seen.join(', ') || 'none'})`,
      );
    }
    await new Promise((r) => setTimeout(r, pause));
  }
}
