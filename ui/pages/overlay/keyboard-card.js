// The fixed card of the live keyboard overlay: its preview, its link and its settings page, shown
// only on a base of the local server with the link code.
import { el, icon } from '../../runtime/dom.js';
import { LINK_PENDING, serverState, stoppedText } from '../../runtime/overlay-server.js';
import { modal } from '../../runtime/dialog.js';
import { toast } from '../../runtime/toast.js';
import { copyText } from '../../runtime/menu.js';
import { keyboardBase } from '../../components/overlay-editor/overlay-rules.js';
import { dropFrame, makeFrame, placeFrame, watchSize } from '../../components/overlay-editor/frames.js';

const W = 1280;
const H = 480;

export function createKeyboardCard(page) {
  let frame = null;
  let address = '';
  const box = el('div', { class: 'ov-preview' });
  const offline = el('div', { class: 'ov-offline' }, 'Aperçu indisponible');
  const field = el('input', {
    type: 'text',
    class: 'form-control ov-link-field',
    readonly: true,
    'aria-label': 'Lien pour OBS / TikTok ZEZA Studio',
    spellcheck: 'false',
  });
  const copy = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm ov-copy' },
    icon('fa-copy'),
    ' Copier le lien',
  );
  const settingsButton = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm' },
    icon('fa-sliders'),
    ' Réglages',
  );
  const node = el(
    'article',
    { class: 'card ov-card ov-kb-card', 'data-id': 'clavier-zeza', 'data-key': 'clavier-zeza' },
    el(
      'div',
      { class: 'ov-preview-wrap' },
      box,
      offline,
      el('span', { class: 'ov-badge' }, icon('fa-keyboard'), ' Clavier & souris'),
      el('span', { class: 'ov-caption' }, "Aperçu en direct · les touches s'allument quand la capture est active"),
    ),
    el(
      'div',
      { class: 'ov-card-body' },
      el(
        'div',
        { class: 'ov-card-head' },
        el('h3', { class: 'ov-card-name', title: 'Clavier ZEZA' }, 'Clavier ZEZA'),
        el('div', { class: 'ov-card-buttons' }, settingsButton),
      ),
      el(
        'div',
        { class: 'ov-link' },
        el('label', { class: 'ov-link-label' }, 'Lien pour OBS / TikTok ZEZA Studio'),
        el('div', { class: 'form-row' }, field, copy),
      ),
      el(
        'p',
        { class: 'hint ov-size' },
        icon('fa-ruler-combined'),
        ` Taille OBS / ZEZA Studio conseillée : ${W} × ${H}`,
      ),
      el(
        'p',
        { class: 'hint' },
        'Touches et clics du jeu en direct, fond transparent, 10 designs. La capture est désactivée par défaut : active-la et choisis les jeux autorisés dans « Réglages ».',
      ),
    ),
  );
  const refit = () => frame && placeFrame(frame, box, W, H);
  const stopFit = watchSize(box, refit);

  function update() {
    const base = keyboardBase(page.base());
    // No link while the links' host is not chosen: one copied then may die when it is.
    const linkBase = page.linkPending() ? '' : keyboardBase(page.linkBase()) || base;
    field.value = linkBase ? `${linkBase}/o/kb` : '';
    field.placeholder = page.linkPending() ? LINK_PENDING : '';
    copy.disabled = !field.value;
    offline.hidden = !!base;
    const next = base ? `${base}/o/kb` : '';
    if (next === address) return;
    address = next;
    dropFrame(frame);
    frame = null;
    if (address) {
      frame = makeFrame({ title: 'Aperçu Clavier ZEZA', src: address, w: W, h: H });
      box.appendChild(frame);
      refit();
    }
  }

  copy.addEventListener('click', () => field.value && copyText(field.value, 'Lien copié'));
  settingsButton.addEventListener('click', async () => {
    const base = keyboardBase(page.base());
    if (!base) {
      // Stopped for good, a new try in an instant changes nothing: its reason and what does.
      const s = page.status();
      toast(
        serverState(s) === 'stopped'
          ? stoppedText(s.error, s.stop_cause)
          : "Le serveur d'overlays ne répond pas : réessaie dans un instant.",
        'info',
      );
      return;
    }
    const dock = makeFrame({
      title: 'Réglages Clavier ZEZA',
      src: `${base}/o/kb/dock`,
      w: 800,
      h: 560,
      cls: 'ov-kb-dock',
    });
    dock.removeAttribute('tabindex');
    dock.removeAttribute('scrolling');
    dock.style.width = '100%';
    await modal({
      title: 'Clavier ZEZA · réglages',
      large: true,
      body: dock,
      buttons: [{ label: 'Fermer', value: 'close', class: 'btn-primary' }],
    });
    dropFrame(dock);
  });
  update();
  return {
    id: 'clavier-zeza',
    el: node,
    update,
    dispose() {
      stopFit();
      dropFrame(frame);
      frame = null;
    },
  };
}
