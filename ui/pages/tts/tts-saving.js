// The speech page's saving: every change applied to the page's copy at once and sent 150 ms after
// the last one, sends chained one after the other; only the answer to the newest change replaces
// the page's copy.
import { errorToast } from '../../runtime/toast.js';
import { ttsSetConfig } from '../../runtime/commands.gen.js';

const SAVE_DELAY_MS = 150;

// Answers the saving's operations.
export function ttsSaving(tp) {
  function send() {
    clearTimeout(tp.timer);
    tp.timer = null;
    const copy = structuredClone(tp.config);
    const sent = tp.version;
    tp.chain = tp.chain.then(() =>
      ttsSetConfig({ config: copy }).then(
        (answer) => {
          if (!tp.alive || sent !== tp.version || !answer) return;
          if (JSON.stringify(answer) !== JSON.stringify(tp.config)) {
            tp.config = answer;
            tp.drawAll();
          }
        },
        (e) => {
          if (!tp.alive) return;
          errorToast(e);
          if (sent === tp.version) tp.readConfig();
        },
      ),
    );
    return tp.chain;
  }

  // Applies a change to the page's copy at once; `full` redraws every card (lists, groups).
  function change(apply, full = false) {
    apply(tp.config);
    tp.version++;
    if (full) tp.drawAll();
    else tp.drawTop();
    clearTimeout(tp.timer);
    tp.timer = setTimeout(send, SAVE_DELAY_MS);
  }

  function flush() {
    if (tp.timer) return send();
    return tp.chain;
  }
  return { send, change, flush };
}
