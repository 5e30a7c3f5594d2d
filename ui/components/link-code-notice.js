// The notice that overlay links now carry a secret code, shown by the overlay, dock and
// creations pages until the streamer has read it once; its button hides every such notice. Only
// an install that lived the change gets it (and the release notice of the same version): the back
// end tells so from the data folder at the first start after it, and the interface remembers it.
import { el, icon } from '../runtime/dom.js';
import { readLocal, writeLocal } from '../runtime/storage.js';
import { pageSeen } from '../runtime/page.js';
import { overlayOlderInstall } from '../runtime/commands.gen.js';

const KEY = 'trovalen.linkCodeNotice';
const OLDER_KEY = 'trovalen.olderInstall';
const notices = new Set();
let older = null;

// Whether this install existed before the overlay links carried their code (a failure counts as no).
export function olderInstall() {
  if (!older) {
    older =
      readLocal(OLDER_KEY) === '1'
        ? Promise.resolve(true)
        : overlayOlderInstall().then(
            (answer) => {
              if (answer === true) writeLocal(OLDER_KEY, '1');
              return answer === true;
            },
            () => false,
          );
  }
  return older;
}

export function linkCodeNotice() {
  const button = el('button', { type: 'button', class: 'btn btn-secondary btn-sm' }, "J'ai compris");
  const node = el(
    'div',
    { class: 'link-code-notice', role: 'note', hidden: true },
    icon('fa-key'),
    el(
      'span',
      null,
      "Nouveau : tes liens d'overlay contiennent maintenant un code secret. Recopie-les une fois dans TikTok ZEZA Studio et OBS (les anciens liens ne s'affichent plus).",
    ),
    button,
  );
  notices.add(node);
  // Shown only when its page is drawn: an answer that comes once the page is seen leaves it for
  // the page's next drawing (it would push the page down under the streamer's pointer).
  if (readLocal(KEY) !== '1') {
    olderInstall().then((lived) => {
      if (lived && readLocal(KEY) !== '1' && !pageSeen(node)) node.hidden = false;
    });
  }
  button.addEventListener('click', () => {
    writeLocal(KEY, '1');
    for (const n of notices) {
      if (n.isConnected) n.hidden = true;
      else notices.delete(n);
    }
  });
  return node;
}
