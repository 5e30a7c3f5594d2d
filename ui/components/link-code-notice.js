// The notice that overlay links now carry a secret code, shown by the overlay, dock and
// creations pages until the streamer has read it once; its button hides every such notice.
import { el, icon } from '../runtime/dom.js';
import { readLocal, writeLocal } from '../runtime/storage.js';

const KEY = 'trovalen.linkCodeNotice';
const notices = new Set();

export function linkCodeNotice() {
  const button = el('button', { type: 'button', class: 'btn btn-secondary btn-sm' }, "J'ai compris");
  const node = el(
    'div',
    { class: 'link-code-notice', role: 'note', hidden: readLocal(KEY) === '1' },
    icon('fa-key'),
    el(
      'span',
      null,
      "Nouveau : tes liens d'overlay contiennent maintenant un code secret. Recopie-les une fois dans TikTok ZEZA Studio et OBS (les anciens liens ne s'affichent plus).",
    ),
    button,
  );
  notices.add(node);
  button.addEventListener('click', () => {
    writeLocal(KEY, '1');
    for (const n of notices) {
      if (n.isConnected) n.hidden = true;
      else notices.delete(n);
    }
  });
  return node;
}
