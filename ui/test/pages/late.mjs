// TROVALEN_UI_SERVE_DELAY_MS: what the page tests are served comes that much later, as on a
// loaded machine: the harness's documents, scripts, styles, fonts and pictures (harness.mjs), and
// through `serveLate` what the program serves them (its overlay server's pages, and the first
// message of each of their streams). A test that reads a frame, a page or a stream before it
// came fails then (see reach.mjs for the wait that holds).
export const SERVE_DELAY_MS = Number(process.env.TROVALEN_UI_SERVE_DELAY_MS) || 0;

const pause = (ms) => new Promise((r) => setTimeout(r, Math.max(0, ms)));

// Holds, in `where` (a page or a browser context), every answer to a request whose address
// matches `address` (a glob or a regular expression, as the browser library's routes take) for
// `delay` ms, and the messages that a WebSocket of such an address receives until `delay` ms
// after it opened (in their order, its closing after them). Nothing is held when `delay` is 0.
// The routes of the page or of the test registered before stay in force: a request they answer
// themselves is not held, the others go on to them.
export async function serveLate(where, address = '**', { delay = SERVE_DELAY_MS } = {}) {
  if (!(delay > 0)) return;
  await where.route(address, async (route) => {
    await pause(delay);
    await route.fallback().catch(() => {}); // a page closed meanwhile
  });
  await where.routeWebSocket(address, (ws) => {
    const server = ws.connectToServer();
    const at = Date.now() + delay;
    let queue = Promise.resolve();
    const inTurn = (fn) => {
      queue = queue
        .then(() => pause(at - Date.now()))
        .then(fn)
        .catch(() => {});
    };
    server.onMessage((message) => inTurn(() => ws.send(message)));
    server.onClose((code, reason) => inTurn(() => ws.close({ code, reason }).catch(() => ws.close().catch(() => {}))));
    ws.onClose((code, reason) => server.close({ code, reason }).catch(() => server.close().catch(() => {})));
  });
}
