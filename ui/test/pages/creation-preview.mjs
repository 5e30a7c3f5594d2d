// What the creations editor's page tests read: the mock shell's calls of a command, and the
// messages the stand-in preview of creation `key` got (every one, the last draft, a wait for a
// draft whose creation matches).
export const calls = (page, name) =>
  page.evaluate((n) => window.__mock.calls.filter((c) => c.name === n).map((c) => c.args), name);

export function creationPreview(key) {
  const preview = (page) => page.frames().find((f) => f.url().endsWith(`/o/w/creation-${key}?apercu=1`));
  const drafts = async (page) => {
    const f = preview(page);
    return f ? f.evaluate(() => window.__drafts || []).catch(() => []) : [];
  };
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
