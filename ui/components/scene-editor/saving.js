// The scene editor's saving: an edit marks the rules, a short pause sends them, and the saves of
// every editor mounted in the page's life run one after another. The editor notes what the
// streamer changed (which rules, whether their order) until the save that holds it is answered:
// the rules stored meanwhile by another window or a command are taken in around those changes
// (`takeStored`), so that a save never puts back what was changed elsewhere.
import { errorToast } from '../../runtime/toast.js';
import { getPresets, savePresetRules } from '../../runtime/commands.gen.js';
import { SAVE_DELAY_MS, copyJson, mergeRules } from './rules.js';

// The tail of the chain of rule saves, shared by every editor mounted in this page's life, and
// how many of its steps have not ended.
let saveTail = Promise.resolve();
let queued = 0;
// Sends the mounted editor's waiting edit at once.
let flushMounted = null;

export function pendingRuleSave() {
  if (flushMounted) flushMounted();
  return saveTail;
}

// The editor whose waiting edit `pendingRuleSave` sends; a closed editor gives its place up.
export function mountFlush(send) {
  flushMounted = send;
}

export function unmountFlush(send) {
  if (flushMounted === send) flushMounted = null;
}

// What the streamer changed since the last save was sent: the rules (objects) and whether the
// order.
export const noEdits = () => ({ rules: new Set(), moved: false });

// An edit of the rules: `rule` the one changed (none: only the list), `moved` when the rules were
// put in another order.
export function markDirty(s, rule = null, moved = false) {
  if (rule) s.edits.rules.add(rule);
  if (moved) s.edits.moved = true;
  s.dirty = true;
  clearTimeout(s.timer);
  s.timer = setTimeout(() => flush(s), SAVE_DELAY_MS);
}

export function flush(s) {
  clearTimeout(s.timer);
  s.timer = null;
  if (!s.dirty) return;
  s.dirty = false;
  const sceneId = s.scene.id;
  const mine = s.epoch;
  // The edits it holds stay the streamer's until it is answered.
  const sent = s.edits;
  s.edits = noEdits();
  s.sending.add(sent);
  const save = (rules) => {
    if (mine !== s.epoch) {
      s.sending.delete(sent);
      return undefined;
    }
    return savePresetRules({ id: sceneId, rules }).then(
      () => {
        s.sending.delete(sent);
      },
      (e) => {
        s.sending.delete(sent);
        return saveFailed(s, e);
      },
    );
  };
  const ended = () => {
    queued -= 1;
  };
  queued += 1;
  // With no save before it, the rules go as they are: the command's text is written in this turn,
  // before any other edit can come. Behind another save, a copy of them waits its turn.
  if (queued === 1) saveTail = Promise.resolve(save(s.scene.rules)).finally(ended);
  else {
    const rules = copyJson(s.scene.rules);
    saveTail = saveTail.then(() => save(rules)).finally(ended);
  }
}

// The edit is lost: the streamer is told even after leaving, and an editor still mounted shows
// the rules as stored.
function saveFailed(s, e) {
  errorToast(e);
  s.epoch += 1;
  if (!s.alive) return undefined;
  return getPresets().then(
    (f) => s.alive && s.follow(f, true),
    (err) => s.alive && errorToast(err),
  );
}

export function dropEdits(s) {
  s.dirty = false;
  clearTimeout(s.timer);
  s.timer = null;
  s.edits = noEdits();
  s.sending.clear();
}

// The scene's rules as stored now (a pushed change, read only: the editor copies what it takes):
// what changed elsewhere since the editor last heard of them is taken into its rules, around the
// streamer's own changes not yet answered. Says whether the editor's rules changed.
export function takeStored(s, theirs) {
  const all = [s.edits, ...s.sending];
  const edited = new Set();
  for (const edits of all) for (const rule of edits.rules) edited.add(rule.id);
  const merged = mergeRules({
    base: s.stored,
    mine: s.scene.rules,
    theirs,
    edited,
    moved: all.some((edits) => edits.moved),
  });
  s.stored = theirs;
  if (!merged) return false;
  let changed = merged.length !== s.scene.rules.length;
  const rules = merged.map((entry, i) => {
    let rule = entry.mine;
    if (entry.theirs && rule) {
      // Changed elsewhere: written into the rule its card shows.
      for (const key of Object.keys(rule)) delete rule[key];
      Object.assign(rule, copyJson(entry.theirs));
      s.stale.add(rule);
      changed = true;
    } else if (entry.theirs) {
      rule = copyJson(entry.theirs);
    }
    if (rule !== s.scene.rules[i]) changed = true;
    return rule;
  });
  if (!changed) return false;
  const kept = new Set(rules);
  for (const rule of s.open) if (!kept.has(rule)) s.open.delete(rule);
  s.scene.rules = rules;
  return true;
}

// Back to the scenes, the waiting edit sent first.
export function leave(s) {
  if (!s.alive) return;
  flush(s);
  s.back();
}
