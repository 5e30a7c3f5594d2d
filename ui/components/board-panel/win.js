// The WIN overlay of a scene (gains, losses and a counter read from the scene's gifts): added,
// tuned, shown and removed from the scene's board panel.
import { el, icon } from '../../runtime/dom.js';
import { changed, place, setAttrs, setText } from '../../runtime/drawing.js';
import { errorToast, toast } from '../../runtime/toast.js';
import { copyText } from '../../runtime/menu.js';
import { inApp } from '../../runtime/shell.js';
import { confirmPrompt } from '../../runtime/dialog.js';
import { openInstanceEditor } from '../overlay-editor/editor/editor.js';
import { overlaysCreate, overlaysDelete, overlaysList } from '../../runtime/commands.gen.js';
import { unavailableText } from '../../runtime/overlay-server.js';
import { boardLinks, winOverlay } from './board-rules.js';
import { button } from './controls.js';
import { saveNow } from './saving.js';
import { focusShown, markBusy } from '../../runtime/focus.js';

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

async function addWin(p) {
  const w = p.win;
  // Busy while the WIN is made, the button keeps the keyboard; once made, the WIN shown in its
  // place takes it from the part it went to with the button.
  if (w.busy) return;
  const held = document.activeElement === w.add;
  const giveKeyboard = (to) => {
    const now = document.activeElement;
    if ((!now || now === document.body || now === p.winHolder) && to.isConnected) focusShown(to);
  };
  w.busy = true;
  markBusy(w.add, true);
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
    w.busy = false;
    drawWin(p);
    if (held) giveKeyboard(w.tune);
    toast('Overlay WIN ajouté : son lien est juste en dessous, à mettre dans OBS ou ZEZA Studio.', 'success');
  } catch (e) {
    errorToast(e);
    w.busy = false;
    drawWin(p);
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

// The two faces of the block, made once: the button that adds a WIN, and the WIN shown with its
// preview, link and buttons, written in place. The buttons act on the WIN as last read.
function makeWin(p) {
  const w = { busy: false };
  w.add = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm bp-win-add', onclick: () => addWin(p) },
    icon('fa-trophy'),
    " + Ajouter l'overlay WIN",
  );
  w.adding = [
    el(
      'p',
      { class: 'hint' },
      'Le WIN de cette scène (gains en bleu à gauche, pertes en rouge à droite, compteur) : il lit tout seul les cadeaux de la scène.',
    ),
    w.add,
  ];
  const current = () => (p.settings ? winOverlay(p.overlays, p.settings.win_id) : null);
  w.name = el('span', { class: 'bp-win-name' });
  w.frameBox = el('div', { class: 'bp-win-preview' });
  // (In the frame's own box: the server stopping or coming back moves nothing under it.)
  w.none = el('p', { class: 'hint bp-none' });
  w.link = el('input', {
    type: 'text',
    class: 'form-control',
    readonly: true,
    'aria-label': 'Lien du WIN pour TikTok ZEZA Studio / OBS',
  });
  w.copy = el('button', { type: 'button', class: 'btn btn-secondary btn-sm' }, 'Copier');
  w.copy.addEventListener('click', () => w.link.value && copyText(w.link.value, 'Lien copié'));
  w.tune = button('Régler le WIN…', () => current() && tuneWin(p, current()), {
    class: 'btn btn-secondary btn-sm bp-win-tune',
  });
  w.remove = button('Supprimer l’overlay WIN', () => current() && removeWin(p, current()), {
    class: 'btn btn-danger btn-sm bp-win-delete',
  });
  w.shown = [
    el('div', { class: 'bp-win-head' }, icon('fa-trophy'), w.name, w.tune),
    w.frameBox,
    el(
      'label',
      { class: 'bp-field' },
      el('span', null, 'Lien du WIN pour TikTok ZEZA Studio / OBS'),
      el('div', { class: 'bp-link' }, w.link, w.copy),
    ),
    w.remove,
  ];
  return w;
}

export function drawWin(p) {
  if (p.legend) return;
  if (!p.win) p.win = makeWin(p);
  const w = p.win;
  const win = p.settings ? winOverlay(p.overlays, p.settings.win_id) : null;
  const active = document.activeElement;
  const had = p.winHolder.contains(active) ? active : null;
  if (!win) {
    setAttrs(w.add, { disabled: !inApp || !p.settings });
    markBusy(w.add, w.busy);
    // The WIN just deleted: the keyboard stays on the WIN's part (place gives it there), from where
    // Tab reaches the button that adds one again; never on that button, which the next Enter
    // would press.
    place(p.winHolder, w.adding);
    return;
  }
  const { link } = boardLinks(p.status, win.id);
  const preview =
    p.status && !p.status.error && p.status.base_url
      ? `${p.status.base_url.replace(/\/+$/, '')}/o/w/${encodeURIComponent(win.id)}?apercu=1`
      : null;
  setText(w.name, ` ${win.name || ''}`);
  w.link.value = link || '';
  w.copy.disabled = !link;
  // The preview's frame is made again only when another WIN or address is shown.
  if (changed(w, 'preview', [win.id, preview])) {
    w.frame = preview
      ? el('iframe', { class: 'bp-frame bp-win-frame', src: preview, title: "Aperçu de l'overlay WIN" })
      : null;
    place(w.frameBox, w.frame || w.none);
  }
  setText(w.none, unavailableText(p.status, "Aperçu indisponible (serveur d'overlays arrêté)."));
  for (const n of [w.frame, w.none]) if (n) n.classList.toggle('portrait', p.settings.format === 'portrait');
  place(p.winHolder, w.shown);
  // The WIN just added: the keyboard goes to its first button.
  if (had && !had.isConnected) focusShown(w.tune);
}
