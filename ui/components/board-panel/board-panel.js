// The board panel: "Overlay de la scène" (a scene's board, opened from the scene editor) or
// "Légende de l'écran" (a screen's legend, opened from the screens page). It edits its own copy of
// the board settings, saves every change by itself (a short pause folds close changes into one
// save; saves run one after another) and shows the real overlay page as a preview. Texts from the
// back end (names, card texts) are only ever inserted as text.
//
// The panel's state is one object handed to each part: the saving (saving.js), the form
// (form.js), the rows (rows.js) and their case editor (case-editor.js, second-gift.js), the WIN
// overlay of a scene (win.js). Each part is made once and written in place from the settings and
// the back end's answers; a part draws another through the state's draw functions.
import { el, icon } from '../../runtime/dom.js';
import { changed, place, setAttrs, setText } from '../../runtime/drawing.js';
import { errorToast } from '../../runtime/toast.js';
import { copyText } from '../../runtime/menu.js';
import { sceneBoard, sceneBoardSave, screenLegend, screenLegendSave } from '../../runtime/commands.gen.js';
import { followOverlayStatus, unavailableText } from '../../runtime/overlay-server.js';
import { boardLinks, boardPageId } from './board-rules.js';
import { step } from './controls.js';
import { drawForm } from './form.js';
import { drawRows } from './rows.js';
import { flush, takeRows } from './saving.js';
import { drawWin, loadOverlays } from './win.js';

const NO_PREVIEW = "Aperçu indisponible (serveur d'overlays arrêté).";

const pageId = (p) => boardPageId(p.legend, p.legend ? p.id : p.settings && p.settings.key);

// The link, and the preview's frame, made again only when its address changes (a frame given
// the same address would load the page again).
function drawLinks(p) {
  const { link, preview } = boardLinks(p.status, p.settings ? pageId(p) : null, p.realSize);
  p.linkField.value = link || '';
  p.copy.disabled = !link;
  setText(p.sizeToggle, p.realSize ? 'Ajusté' : 'Taille réelle');
  setAttrs(p.sizeToggle, {
    title: p.realSize ? "Réduire l'overlay pour le voir en entier" : "Voir l'overlay à sa taille réelle (défilement)",
  });
  p.previewAddress = preview;
  if (p.galleryButton) setAttrs(p.galleryButton, { disabled: !preview });
  if (changed(p, 'preview', preview || null)) {
    p.previewFrame = preview
      ? el('iframe', {
          class: 'bp-frame',
          src: preview,
          title: p.legend ? 'Aperçu de la légende' : "Aperçu de l'overlay de la scène",
        })
      : null;
    place(p.previewHolder, p.previewFrame || p.previewNone);
  }
  setText(p.previewNone, unavailableText(p.status, NO_PREVIEW));
  const portrait = !!p.settings && p.settings.format === 'portrait';
  for (const n of [p.previewFrame, p.previewNone]) if (n) n.classList.toggle('portrait', portrait);
}

export function createBoardPanel({ id, onClose = () => {}, legend = false, full = false }) {
  const p = {
    id,
    legend,
    // The settings as edited (null until loaded) and the rows the back end last gave.
    settings: null,
    rows: [],
    status: null,
    dead: false,
    realSize: false,
    // The pending save: when its first change was made, its timer, and the saves in flight.
    firstChangeAt: null,
    timer: null,
    chain: Promise.resolve(),
    previewAddress: undefined,
    previewFrame: null,
    // (In the frame's own box: the server stopping or coming back moves nothing under it.)
    previewNone: el('p', { class: 'hint bp-none' }),
    // The form's steps and the style gallery's button, made once the settings are read.
    formParts: null,
    galleryButton: null,
    sceneName: '',
    // The scene's WIN: the overlays known, and the parts that show it (win.js).
    overlays: null,
    win: null,
    load: legend ? () => screenLegend({ id }) : () => sceneBoard({ id }),
    store: legend ? (s) => screenLegendSave({ id, settings: s }) : (s) => sceneBoardSave({ id, settings: s }),
    linkField: el('input', {
      type: 'text',
      class: 'form-control',
      readonly: true,
      'aria-label': 'Lien pour TikTok ZEZA Studio / OBS',
    }),
    copy: el('button', { type: 'button', class: 'btn btn-secondary btn-sm', disabled: true }, 'Copier'),
    previewHolder: el('div', { class: 'bp-preview' }),
    sizeToggle: el('button', { type: 'button', class: 'btn btn-secondary btn-sm bp-size' }),
    form: el('div', { class: 'bp-form' }, el('p', { class: 'hint' }, 'Chargement…')),
    winHolder: el('div', { class: 'bp-win' }),
    rowsHolder: el('div', { class: 'bp-rows' }),
    rowsEmpty: el(
      'p',
      { class: 'hint bp-rows-empty', hidden: true },
      legend
        ? 'Aucun média avec un déclencheur du live : choisis un cadeau (ou follow, likes, commande…) sur un média, il apparaîtra ici (l’aperçu montre un exemple en attendant).'
        : 'Aucun déclencheur activé : ajoute-en un, il apparaîtra ici (l’aperçu montre un exemple en attendant).',
    ),
    drawForm: () => drawForm(p),
    drawRows: () => drawRows(p),
    drawLinks: () => drawLinks(p),
    drawWin: () => drawWin(p),
  };
  p.copy.addEventListener('click', () => p.linkField.value && copyText(p.linkField.value, 'Lien copié'));
  p.sizeToggle.addEventListener('click', () => {
    p.realSize = !p.realSize;
    drawLinks(p);
  });

  const close = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm bp-close', title: 'Fermer', 'aria-label': 'Fermer le panneau' },
    icon('fa-xmark'),
  );
  close.addEventListener('click', () => onClose());
  const element = el(
    'div',
    { class: `card board-panel${full ? ' full' : ''}`, 'data-legend': p.legend ? '1' : '0' },
    el(
      'div',
      { class: 'bp-head' },
      el(
        'h3',
        null,
        icon(p.legend ? 'fa-list-check' : 'fa-table-list'),
        p.legend ? " Légende de l'écran" : ' Overlay de la scène',
      ),
      close,
    ),
    step(
      1,
      'Lien',
      el(
        'p',
        { class: 'hint' },
        p.legend
          ? 'Ajoute ce lien comme source navigateur dans TikTok ZEZA Studio ou OBS. La légende suit les médias de l’écran toute seule.'
          : 'Ajoute ce lien comme source navigateur dans TikTok ZEZA Studio ou OBS. L’overlay suit ta scène tout seul.',
      ),
      el(
        'label',
        { class: 'bp-field' },
        el('span', null, 'Lien pour TikTok ZEZA Studio / OBS'),
        el('div', { class: 'bp-link' }, p.linkField, p.copy),
      ),
    ),
    step(2, 'Aperçu', p.previewHolder, p.sizeToggle, p.legend ? null : p.winHolder),
    p.form,
    step(
      6,
      'Éléments',
      el(
        'p',
        { class: 'hint' },
        p.legend
          ? 'Le texte de chaque média (vide : son nom), ou le masquer de la légende.'
          : 'Le texte sous chaque cadeau (vide : le texte automatique), et une image à toi si tu veux.',
      ),
      p.rowsEmpty,
      p.rowsHolder,
    ),
  );

  // The server's state at once; the links check that follows only chooses the links' host.
  const stopStatus = followOverlayStatus((s) => {
    if (p.dead) return;
    p.status = s;
    drawLinks(p);
    p.drawWin();
  });
  p.load()
    .then((view) => {
      if (p.dead || !view) return;
      p.settings = structuredClone(view.settings || {});
      p.sceneName = typeof view.name === 'string' ? view.name : '';
      p.rows = Array.isArray(view.items) ? view.items : [];
      p.drawForm();
      drawLinks(p);
      p.drawWin();
      p.drawRows();
    })
    .catch((e) => {
      if (!p.dead) errorToast(e);
    });
  drawLinks(p);
  p.drawWin();
  loadOverlays(p);

  return {
    element,
    refresh() {
      if (p.dead || p.firstChangeAt !== null) return;
      p.load()
        .then((view) => {
          if (!p.dead && view && p.firstChangeAt === null) takeRows(p, view);
        })
        .catch(() => {});
    },
    destroy() {
      if (typeof stopStatus === 'function') stopStatus();
      flush(p);
      p.dead = true;
    },
  };
}
