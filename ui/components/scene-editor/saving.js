// The scene editor's saving: an edit marks the rules, a short pause sends them, and the saves of
// every editor mounted in the page's life run one after another.
import { errorToast } from '../../runtime/toast.js';
import { getPresets, savePresetRules } from '../../runtime/commands.gen.js';
import { SAVE_DELAY_MS, copyJson } from './rules.js';

// The tail of the chain of rule saves, shared by every editor mounted in this page's life.
let saveTail = Promise.resolve();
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

export function markDirty(s) {
  s.dirty = true;
  clearTimeout(s.timer);
  s.timer = setTimeout(() => flush(s), SAVE_DELAY_MS);
}

export function flush(s) {
  clearTimeout(s.timer);
  s.timer = null;
  if (!s.dirty) return;
  s.dirty = false;
  const rules = copyJson(s.scene.rules);
  const sceneId = s.scene.id;
  const mine = s.epoch;
  saveTail = saveTail.then(() => {
    if (mine !== s.epoch) return undefined;
    return savePresetRules({ id: sceneId, rules }).then(
      () => undefined,
      (e) => saveFailed(s, e),
    );
  });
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
}

// Back to the scenes, the waiting edit sent first.
export function leave(s) {
  if (!s.alive) return;
  flush(s);
  s.back();
}
