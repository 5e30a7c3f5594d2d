// A test page holding the shared components, under the real style sheet and content policy:
// the page tests mount them through `window.kit`. (The test runner also loads this file under
// node, where there is no page: it then does nothing.)
if (globalThis.document) {
  const stats = await import('../../../components/stats/index.js');
  window.kit = { stats };
  window.kitReady = true;
}
