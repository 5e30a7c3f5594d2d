// The browser of the page tests, and pages handed from one test to the next. Making a page (and
// its browser context) and loading a document into it costs about twice the processor time of
// loading the document into a page that exists, so a page a test closes is emptied and kept for
// the next one.
import { chromium } from 'playwright-core';
import { outsideSession } from '../session.mjs';
import { tempFolder } from '../temp-folders.mjs';

// Debian's headless Chromium (TROVALEN_CHROMIUM: another one), or the one that scripts/test-ui
// started for every test file when it names its address in TROVALEN_CHROMIUM_WS: a browser takes
// several seconds of processor time to start. Closing what this resolves to closes only the
// contexts this file made. Today's Chromium keeps a page of one origin from framing the loopback
// overlay server (its local-network checks); the interface's engine has no such checks, so they
// are off here, as there, for the tests that frame the server from the interface's origin.
const OPTIONS = {
  executablePath: process.env.TROVALEN_CHROMIUM || '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-features=LocalNetworkAccessChecks'],
};

// The browser's environment. Its TMPDIR, where it makes its socket (108 bytes at most for the
// path), is the run's place for sockets (scripts/run-folder), short when the run's folder is long.
// Its home is a folder of the file's in the run's folder, so that what it keeps there (its crash
// reports under .config/chromium, the sound server's runtime link under .config/pulse, dconf's
// cache) goes with the run and the user's home stays as it was; the XDG folders follow that home.
// Nothing of the desktop session it was started in: no display, no bus, no sound server of the
// developer's, and a runtime folder of the test file's own (session.mjs).
function browserEnvironment() {
  const home = tempFolder('trovalen-browser-home-');
  const env = outsideSession({ ...process.env, HOME: home });
  for (const name of ['XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_DATA_HOME', 'XDG_STATE_HOME']) delete env[name];
  if (process.env.TROVALEN_RUN_SOCKETS) env.TMPDIR = process.env.TROVALEN_RUN_SOCKETS;
  return env;
}

export function launchBrowser() {
  const shared = process.env.TROVALEN_CHROMIUM_WS;
  return shared ? chromium.connect(shared) : chromium.launch({ ...OPTIONS, env: browserEnvironment() });
}

// A browser of its own, served at its address (`wsEndpoint()`), its process known (`process()`).
export function launchBrowserServer() {
  return chromium.launchServer({ ...OPTIONS, env: browserEnvironment() });
}

// For scripts/test-ui: starts the browser of every test file, prints its address and closes it
// when the standard input ends.
export async function serveBrowser() {
  const server = await launchBrowserServer();
  console.log(server.wsEndpoint());
  process.stdin.on('end', () => server.close()).resume();
}

// The page events that the harnesses and the tests listen to.
const PAGE_EVENTS = [
  'console',
  'pageerror',
  'request',
  'requestfinished',
  'requestfailed',
  'response',
  'dialog',
  'websocket',
  'framenavigated',
  'load',
  'domcontentloaded',
];

// Watches `tab.page` for what cannot be taken back from a page, scripts run in each new document
// and functions bound to it: a test that gives it one sets `tab.keep` false, and the page is then
// closed after it instead of handed on.
export function watchPage(tab) {
  for (const name of ['addInitScript', 'exposeBinding', 'exposeFunction']) {
    const own = tab.page[name].bind(tab.page);
    tab.page[name] = (...args) => {
      tab.keep = false;
      return own(...args);
    };
  }
}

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
