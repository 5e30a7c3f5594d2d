// What the creations editor's page tests make and read: a case element, the mock shell's calls of
// a command, and the messages the stand-in preview of creation `key` got (every one, the last
// draft, a wait for a draft whose creation matches).
import { reach } from './reach.mjs';

// A case element of a creation, 400 × 200 at (x, y), `extra` over its defaults.
export const box = (id, x, y, extra = {}) => ({
  id,
  name: `Case ${id}`,
  kind: { type: 'case', look: { kind: 'forme', shape: 'rect' }, text: '' },
  x,
  y,
  w: 400,
  h: 200,
  rotation: 0,
  opacity: 100,
  visible: true,
  locked: false,
  style: {},
  ...extra,
});

export const calls = (page, name) =>
  page.evaluate((n) => window.__mock.calls.filter((c) => c.name === n).map((c) => c.args), name);

export function creationPreview(key) {
  const preview = (page) => reach(page, (url) => url.endsWith(`/o/w/creation-${key}?apercu=1`));
  const drafts = async (page) => (await preview(page)).evaluate(() => window.__drafts || []).catch(() => []);
  const lastDraft = async (page) => (await drafts(page)).filter((m) => m.type === 'draft').at(-1);
  // The creation of the first draft for which `fn` holds, within ten seconds.
  const waitDraft = async (page, fn) => {
    const deadline = Date.now() + 10000;
    for (;;) {
      const d = await lastDraft(page);
      if (d && fn(d.creation)) return d.creation;
      if (Date.now() > deadline) throw new Error(`no draft matched: ${fn}`);
      await new Promise((r) => setTimeout(r, 25));
    }
  };
  return { preview, drafts, lastDraft, waitDraft };
}
