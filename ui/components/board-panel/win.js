// The WIN overlay of a scene (gains, losses and a counter read from the scene's gifts): added,
// tuned, shown and removed from the scene's board panel.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { errorToast, toast } from '../../runtime/toast.js';
import { copyText } from '../../runtime/menu.js';
import { inApp } from '../../runtime/shell.js';
import { confirmPrompt } from '../../runtime/dialog.js';
import { openInstanceEditor } from '../overlay-editor/editor/editor.js';
import { overlaysCreate, overlaysDelete, overlaysList } from '../../runtime/commands.gen.js';
import { boardLinks, winOverlay } from './board-rules.js';
import { button } from './controls.js';
import { saveNow } from './saving.js';

export function loadOverlays(p) {
  if (p.legend || !inApp) return;
  overlaysList()
    .then((list) => {
      if (p.dead) return;
      p.overlays = Array.isArray(list) ? list : [];
      drawWin(p);
    })
    .catch(() => {
      if (p.dead) return;
      p.overlays = [];
      drawWin(p);
    });
}

async function addWin(p, add) {
  add.disabled = true;
  try {
    const created = await overlaysCreate({
      kind: 'win',
      name: `WIN — ${p.sceneName || 'Scène'}`,
      metric: null,
    });
    if (p.dead) return;
    p.overlays = [...(p.overlays || []).filter((o) => o.id !== created.id), created];
    p.settings.win_id = created.id;
    await saveNow(p);
    drawWin(p);
    toast('Overlay WIN ajouté : son lien est juste en dessous, à mettre dans OBS ou ZEZA Studio.', 'success');
  } catch (e) {
    errorToast(e);
    add.disabled = false;
  }
}

async function removeWin(p, win) {
  const ok = await confirmPrompt(
    'Supprimer l’overlay WIN',
    `« ${win.name} » sera supprimé. Son lien dans OBS ou ZEZA Studio n’affichera plus rien (tu peux retirer la source). Tu pourras en ajouter un nouveau.`,
    'Supprimer',
    true,
  );
  if (!ok || p.dead) return;
  try {
    await overlaysDelete({ id: win.id });
    if (p.dead) return;
    p.overlays = (p.overlays || []).filter((o) => o.id !== win.id);
    p.settings.win_id = '';
    await saveNow(p);
    drawWin(p);
    toast('Overlay WIN supprimé.', 'success');
  } catch (e) {
    errorToast(e);
  }
}

async function tuneWin(p, win) {
  const saved = await openInstanceEditor(win, { baseUrl: p.status && !p.status.error ? p.status.base_url : '' });
  if (!saved || p.dead) return;
  p.overlays = (p.overlays || []).map((o) => (o.id === saved.id ? saved : o));
  drawWin(p);
}

export function drawWin(p) {
  if (p.legend) return;
  const win = p.settings ? winOverlay(p.overlays, p.settings.win_id) : null;
  if (!win) {
    p.winPreview = undefined;
    p.winParts = null;
    const add = el(
      'button',
      { type: 'button', class: 'btn btn-secondary btn-sm bp-win-add', disabled: !inApp || !p.settings },
      icon('fa-trophy'),
      " + Ajouter l'overlay WIN",
    );
    add.addEventListener('click', () => addWin(p, add));
    setChildren(
      p.winHolder,
      el(
        'p',
        { class: 'hint' },
        'Le WIN de cette scène (gains en bleu à gauche, pertes en rouge à droite, compteur) : il lit tout seul les cadeaux de la scène.',
      ),
      add,
    );
    return;
  }
  const { link } = boardLinks(p.status, win.id);
  const preview =
    p.status && !p.status.error && p.status.base_url
      ? `${p.status.base_url.replace(/\/+$/, '')}/o/w/${encodeURIComponent(win.id)}?apercu=1`
      : null;
  // The parts stay while the same overlay is shown, so that its preview is not reloaded.
  if (!p.winParts || p.winParts.id !== win.id || !p.winHolder.contains(p.winParts.frame)) {
    p.winPreview = undefined;
    const parts = { id: win.id };
    parts.name = el('span', { class: 'bp-win-name' });
    parts.frame = el('div', { class: 'bp-win-preview' });
    parts.link = el('input', {
      type: 'text',
      class: 'form-control',
      readonly: true,
      'aria-label': 'Lien du WIN pour TikTok ZEZA Studio / OBS',
    });
    parts.copy = el('button', { type: 'button', class: 'btn btn-secondary btn-sm' }, 'Copier');
    parts.copy.addEventListener('click', () => parts.link.value && copyText(parts.link.value, 'Lien copié'));
    setChildren(
      p.winHolder,
      el(
        'div',
        { class: 'bp-win-head' },
        icon('fa-trophy'),
        parts.name,
        button('Régler le WIN…', () => tuneWin(p, winOverlay(p.overlays, parts.id) || win), {
          class: 'btn btn-secondary btn-sm bp-win-tune',
        }),
      ),
      parts.frame,
      el(
        'label',
        { class: 'bp-field' },
        el('span', null, 'Lien du WIN pour TikTok ZEZA Studio / OBS'),
        el('div', { class: 'bp-link' }, parts.link, parts.copy),
      ),
      button('Supprimer l’overlay WIN', () => removeWin(p, winOverlay(p.overlays, parts.id) || win), {
        class: 'btn btn-danger btn-sm bp-win-delete',
      }),
    );
    p.winParts = parts;
  }
  setChildren(p.winParts.name, ` ${win.name || ''}`);
  p.winParts.link.value = link || '';
  p.winParts.copy.disabled = !link;
  const portrait = p.settings.format === 'portrait';
  if (preview !== p.winPreview) {
    p.winPreview = preview;
    setChildren(
      p.winParts.frame,
      preview
        ? el('iframe', { class: 'bp-frame bp-win-frame', src: preview, title: "Aperçu de l'overlay WIN" })
        : el('p', { class: 'hint' }, "Aperçu indisponible (serveur d'overlays arrêté)."),
    );
  }
  const frame = p.winParts.frame.querySelector('iframe');
  if (frame) frame.classList.toggle('portrait', portrait);
}
