// The canvas editor of one creation page: the page as the overlay server draws it, in a frame fed
// with the working copy by window messages, with selection boxes and handles drawn over it. It
// keeps an undo history of whole snapshots, saves the whole creation in one call, and holds the
// page leave guard so that neither a page change nor an automatic restart drops unsaved work.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { modal } from '../../runtime/dialog.js';
import { setLeaveGuard } from '../../runtime/page.js';
import { isMenuOpen, openMenu, registerMenuProvider, SEPARATOR } from '../../runtime/menu.js';
import { openFile } from '../../runtime/files.js';
import { linksDialog } from '../../components/links-dialog.js';
import { createGiftPicker } from '../../components/gift-picker.js';
import {
  creationsAddImage,
  creationsCopyPictures,
  creationsGridCases,
  creationsList,
  creationsSave,
  getGifts,
  getPresets,
  overlayCheckLinks,
  overlaysCreate,
  overlaysList,
} from '../../runtime/commands.gen.js';
import {
  onCreationsChanged,
  onGiftsUpdated,
  onOverlayStatus,
  onOverlaysChanged,
  onPresetsChanged,
} from '../../runtime/events.gen.js';
import { createHistory } from '../../components/overlay-editor/editor/edit-math.js';
import { idSource, newElement, pageSize } from '../../../overlay-pages/shared/creation-model.js';
import { creationLinks } from './creations-rules.js';
import { createInspector } from './inspector.js';
import { editScene, gridOperations } from './grid-editor.js';
import { cellAt } from './grid-rules.js';
import { createLayers, kindOf } from './layers.js';
import { pickLibraryImage } from './library.js';
import {
  FOLLOW_ID,
  LIKE_ID,
  ALIGNMENTS,
  DISTRIBUTIONS,
  NS,
  ZOOM_CHOICES,
  aligned,
  boundsOf,
  clampElement,
  copiesOf,
  cropped,
  distributed,
  draftGrids,
  foreignPictures,
  frameMapping,
  fullBox,
  gridScenes,
  grouped,
  limitedDelta,
  marqueeCatch,
  plural,
  previewAnswer,
  resized,
  rulerTicks,
  sameCreation,
  scaledElements,
  scaledSelection,
  sizedBox,
  gapMarkers,
  gapsAmong,
  movedBackground,
  snappedMove,
  snappedResize,
  spacingSnap,
  zoomedBackground,
  hasBackgroundPicture,
  storedZoom,
  switchedFormat,
  ungrouped,
  wheelPixels,
  wheelZoom,
  whatText,
  withGroups,
  withPictures,
  zoomStep,
} from './editor-rules.js';

const DRAG_THRESHOLD = 3;
// The room a box's chip takes above it, in screen pixels.
const CHIP_ROOM = 26;
const SNAP_PX = 6;
const HANDLES = ['nw', 'n', 'ne', 'e', 'se', 's', 'sw', 'w'];
const CORNERS = ['nw', 'ne', 'se', 'sw'];
const TEXT_TYPES = new Set(['', 'text', 'search', 'number', 'email', 'url', 'password', 'tel']);
const clone = (v) => JSON.parse(JSON.stringify(v));
const SHAPES = [
  ['etoile', 'fa-star', 'Étoile'],
  ['coeur', 'fa-heart', 'Cœur'],
  ['badge', 'fa-certificate', 'Badge'],
  ['cercle', 'fa-circle', 'Cercle'],
  ['fleche', 'fa-arrow-right-long', 'Flèche'],
  ['ligne', 'fa-minus', 'Ligne'],
];
const IMAGE_FILTERS = [{ name: 'Image', extensions: ['png', 'jpg', 'jpeg', 'webp', 'gif'] }];
const IMAGE_BOX = { w: 600, h: 400 };
const PASTE_OFFSET = 20;
const LIBRARY_FILE = /^b-[0-9a-f]{12}\.(png|jpg|webp)$/;
const COPY_BATCH = 20; // the back end copies at most this many pictures per request
const STORE = 'trovalen.creations.';
const GIFT_EMPTY =
  "Aucun cadeau connu pour l'instant : connectez-vous à votre live ou rafraîchissez les cadeaux dans Paramètres.";
const TRIGGER_GIFTS = [
  { id: LIKE_ID, name: 'Tapotage', image: '/img/triggers/like.webp' },
  { id: FOLLOW_ID, name: 'Follow', image: '/img/triggers/follow.webp' },
];

// Shared by every editor of the window and kept when one closes: deep copies of the copied
// elements in stacking order, and the key of the creation they came from.
let clipboard = null;

const stored = (name) => {
  try {
    return localStorage.getItem(STORE + name);
  } catch {
    return null;
  }
};
const store = (name, value) => {
  try {
    localStorage.setItem(STORE + name, value);
  } catch {
    // a full or refused storage only loses the view setting
  }
};

function inTextField(target) {
  if (!target || target.nodeType !== 1) return false;
  if (target.isContentEditable || target.tagName === 'TEXTAREA' || target.tagName === 'SELECT') return true;
  return target.tagName === 'INPUT' && TEXT_TYPES.has((target.getAttribute('type') || '').toLowerCase());
}

// Builds the editor of `key` in `container`; `onClose` is called once the streamer leaves.
// `options`: `tabs` (an element shown in the toolbar before the title), `extra(save)` (an extra
// toolbar button made with the save operation), `isShown()` (whether this editor is the one on
// screen), `ownGuard` (false when the host holds the page leave guard) and `onHandle(handle)`
// (receives {dirty, save, confirmLeave, shown}). Returns the destroy operation.
export function mountCreationEditor(container, key, onClose, options = {}) {
  const isShown = () => node.isConnected && (!options.isShown || options.isShown());
  let alive = true;
  let saved = null;
  let working = null;
  let gone = false;
  let saving = false;
  let status = null;
  let selection = [];
  let drag = null;
  let frame = null;
  let frameSrc = '';
  let origin = '';
  let pending = 0;
  let trial = null; // the frame library's try-on, shown in place of the working copy
  let asking = null;
  let gifts = null;
  let scenes = null;
  let wins = null;
  let zoom = storedZoom(stored(`zoom:${key}`), stored('zoom'));
  let spaceHeld = false;
  let snapGrid = stored('grid') !== '0';
  let snapGuides = stored('guides') !== '0';
  let entered = null; // the group whose members are clicked one by one
  let cropId = null; // the image in crop mode
  let bgMoveId = null; // the case whose background picture is being moved
  let guideLines = { x: null, y: null };
  // The gap markers of the move under way.
  let gapMarks = [];
  // The element under the pointer while nothing is dragged.
  let hoverId = null;
  let pan = null;
  const rows = new Map(); // scene id -> its grid rows, or null when the read failed
  const rowSeq = new Map(); // scene id -> the number of the latest read
  const ratios = new Map();
  const history = createHistory();
  const stops = [];
  const next = () => idSource((working ? working.elements : []).map((e) => e.id))();

  const format = () => (working && working.format === 'portrait' ? 'portrait' : 'paysage');
  const dirty = () => !!working && !!saved && !gone && !sameCreation(working, saved);

  // ----- layout --------------------------------------------------------------------------------
  const button = (ic, label, title, onclick, cls = 'btn btn-secondary btn-sm') =>
    el(
      'button',
      { type: 'button', class: cls, title, 'aria-label': title, onclick },
      icon(ic),
      label ? ` ${label}` : null,
    );
  const addCase = button('fa-square', '+ Case', 'Ajouter une case (forme, design existant ou cadre perso)', () =>
    addElement('case'),
  );
  const addText = button('fa-font', '+ Texte', 'Ajouter un texte', () => addElement('text'));
  const addGift = button('fa-gift', '+ Cadeau', 'Ajouter un cadeau TikTok', () => pickGift());
  const addGrid = button('fa-table-cells', "+ Grille d'actions", "Ajouter la grille des actions d'une scène", () =>
    gridMenu(),
  );
  const addWin = button('fa-trophy', '+ WIN', 'Ajouter un WIN (gains et pertes des cadeaux, compteur)', () =>
    winMenu(),
  );
  const zoomOut = button('fa-magnifying-glass-minus', null, "Dézoomer (molette sur l'aperçu)", () =>
    setZoom(zoomStep(zoom, -1, fittedZoom()), null),
  );
  const zoomIn = button('fa-magnifying-glass-plus', null, "Zoomer (molette sur l'aperçu, jusqu'à 400 %)", () =>
    setZoom(zoomStep(zoom, 1, fittedZoom()), null),
  );
  const zoomOther = el('option', { value: 'other', hidden: true });
  const zoomSelect = el(
    'select',
    {
      class: 'form-control crt-zoom',
      title: "Zoom de l'aperçu (molette sur l'aperçu ; Espace + glisser ou bouton du milieu pour se déplacer)",
      'aria-label': "Zoom de l'aperçu",
    },
    ZOOM_CHOICES.map((z) => el('option', { value: String(z) }, z === 'fit' ? 'Ajuster' : `${z * 100} %`)),
    zoomOther,
  );
  zoomSelect.addEventListener('change', () => {
    if (zoomSelect.value === 'other') return;
    setZoom(zoomSelect.value === 'fit' ? 'fit' : Number(zoomSelect.value), null);
  });
  const addImage = button('fa-image', '+ Image', 'Ajouter une image du PC (PNG, JPG, WebP, GIF)', () => importImage());
  const addShape = button('fa-shapes', '+ Élément', 'Ajouter un élément décoratif (étoile, cœur, flèche…)', () =>
    menuUnder(
      addShape,
      SHAPES.map(([shape, ic, label]) => ({ label, icon: ic, onSelect: () => addElement('deco', { shape }) })),
    ),
  );
  const addLibrary = button(
    'fa-images',
    '+ Bibliothèque',
    'Ajouter une image de la bibliothèque (classée par jeu)',
    () => libraryImage(),
  );
  const addButtons = [addGift, addImage, addLibrary, addCase, addText, addShape, addGrid, addWin];
  const toggle = (ic, label, setting, read, write) => {
    const b = button(ic, null, label, () => {
      write(!read());
      store(setting, read() ? '1' : '0');
      b.setAttribute('aria-pressed', String(read()));
    });
    b.classList.add('crt-toggle');
    b.setAttribute('aria-pressed', String(read()));
    return b;
  };
  const gridToggle = toggle(
    'fa-border-all',
    'Grille magnétique',
    'grid',
    () => snapGrid,
    (v) => (snapGrid = v),
  );
  const guidesToggle = toggle(
    'fa-ruler-combined',
    'Guides',
    'guides',
    () => snapGuides,
    (v) => (snapGuides = v),
  );
  // "Agrandir": the application's menu and top bar hidden while the editor is on screen.
  let wide = stored('wide') === '1';
  const wideButton = button('fa-expand', 'Agrandir', '', () => {
    wide = !wide;
    store('wide', wide ? '1' : '0');
    applyWide();
  });
  function applyWide() {
    document.documentElement.classList.toggle('crt-wide', wide && isShown());
    const title = wide
      ? 'Revenir à la taille normale (menu et barre du haut)'
      : "Agrandir l'espace de travail (masque le menu et la barre du haut)";
    wideButton.title = title;
    wideButton.setAttribute('aria-label', title);
    wideButton.setAttribute('aria-pressed', String(wide));
    setChildren(wideButton, icon(wide ? 'fa-compress' : 'fa-expand'), ' Agrandir');
  }
  const formatButtons = [
    ['paysage', 'Paysage 1920×1080'],
    ['portrait', 'Portrait 1080×1920'],
  ].map(([f, label]) => {
    const b = el(
      'button',
      {
        type: 'button',
        class: `btn btn-secondary btn-sm crt-format crt-format-${f}`,
        title: label,
        'aria-label': label,
        'data-format': f,
        onclick: () => setFormat(f),
      },
      el('span', { class: 'crt-format-shape' }),
    );
    return b;
  });
  const alignButtons = ALIGNMENTS.map(([how, ic, label]) => button(ic, null, label, () => align(how)));
  const distributeButtons = DISTRIBUTIONS.map(([axis, ic, label]) =>
    button(ic, null, `${label} (3 éléments ou plus)`, () => distribute(axis)),
  );
  const alignGroup = el(
    'div',
    { class: 'crt-tool-group crt-align', role: 'group', 'aria-label': 'Aligner et répartir' },
    alignButtons,
    distributeButtons,
  );
  const title = el('span', { class: 'crt-title' });
  const linkButton = button('fa-link', 'Lien OBS', 'Les liens de cette page pour TikTok ZEZA Studio / OBS', () =>
    openLinks(),
  );
  const undoButton = button('fa-rotate-left', null, 'Annuler (Ctrl+Z)', () => undo());
  const redoButton = button('fa-rotate-right', null, 'Rétablir (Ctrl+Y)', () => redo());
  const saveButton = el(
    'button',
    { type: 'button', class: 'btn btn-primary btn-sm crt-save', title: 'Enregistrer (Ctrl+S)', onclick: () => save() },
    icon('fa-floppy-disk'),
    el('span', null, 'Enregistré'),
  );
  const closeButton = button('fa-xmark', 'Fermer', "Fermer l'éditeur", () => close());
  const toolbar = el(
    'div',
    { class: 'crt-toolbar' },
    el('div', { class: 'crt-tool-group', role: 'group', 'aria-label': 'Ajouter' }, addButtons),
    el(
      'div',
      { class: 'crt-tool-group', role: 'group', 'aria-label': 'Outils' },
      gridToggle,
      guidesToggle,
      zoomOut,
      zoomSelect,
      zoomIn,
      wideButton,
      formatButtons,
    ),
    alignGroup,
    options.tabs || null,
    title,
    el(
      'div',
      { class: 'crt-tool-group crt-tool-end' },
      linkButton,
      undoButton,
      redoButton,
      saveButton,
      options.extra ? options.extra(() => save()) : null,
      closeButton,
    ),
  );
  const overlay = el('div', {
    class: 'crt-overlay',
    tabindex: '0',
    role: 'application',
    'aria-label':
      'Canevas : cliquez un élément pour le sélectionner (Maj ou Ctrl : plusieurs), glissez pour le déplacer, glissez sur le vide pour sélectionner une zone, flèches : 1 px (Maj : 10 px)',
  });
  const surface = el('div', { class: 'crt-surface' });
  const viewport = el('div', { class: 'crt-viewport', 'aria-label': 'Aperçu' }, surface);
  const statusLine = el('div', { class: 'crt-status hint', 'aria-live': 'polite' });
  // The rulers along the viewport, in page pixels; each holds its ticks and the selection's band.
  const ruler = (axis) => {
    const ticks = el('div', { class: 'crt-ticks' });
    const band = el('div', { class: 'crt-ruler-band', hidden: true });
    return {
      node: el('div', { class: `crt-ruler crt-ruler-${axis}`, 'aria-hidden': 'true' }, ticks, band),
      ticks,
      band,
      drawn: '',
    };
  };
  const rulers = { x: ruler('x'), y: ruler('y') };
  const stage = el(
    'div',
    { class: 'crt-stage' },
    el('div', { class: 'crt-ruler-corner', title: 'Règles en pixels du format' }, 'px'),
    rulers.x.node,
    rulers.y.node,
    viewport,
  );
  const panel = el('aside', { class: 'crt-inspector', 'aria-label': 'Inspecteur' });
  const layersColumn = el('div', { class: 'crt-layers-column' });
  const node = el(
    'div',
    { class: 'crt-editor' },
    toolbar,
    el('div', { class: 'crt-columns' }, layersColumn, el('div', { class: 'crt-canvas' }, stage, statusLine), panel),
  );
  container.appendChild(node);

  const layers = createLayers(layersColumn, {
    working: () => working,
    selection: () => selection,
    select: (ids) => {
      selection = ids;
      refresh();
    },
    setField: (id, field, value) =>
      change({ ...working, elements: working.elements.map((e) => (e.id === id ? { ...e, [field]: value } : e)) }, null),
    rename: (id, name) =>
      change({ ...working, elements: working.elements.map((e) => (e.id === id ? { ...e, name } : e)) }, null),
    reorder: (elements) => change({ ...working, elements }, null),
  });
  const inspector = createInspector(panel, {
    working: () => working,
    selected: () =>
      working && selection.length === 1 ? working.elements.find((e) => e.id === selection[0]) || null : null,
    edit: (after, tag) => change(after, tag),
    scenes: () => scenes || [],
    wins: () => (Array.isArray(wins) ? wins : []),
    giftName: (id) => giftName(id),
    pickGift: (current) => chooseGift(current),
    testReaction: (e) => testReaction(e),
    tryOn: (copy) => {
      trial = copy;
      scheduleDraft();
    },
    backgroundMove: () => bgMoveId !== null,
    setBackgroundMove: (on) => setBackgroundMove(on),
    selection: () => (working ? selectedElements() : []),
    group: () => group(),
    ungroup: () => ungroup(),
    align: (how) => align(how),
    distribute: (axis) => distribute(axis),
    sameSize: () => sameSize(),
    lock: (on) => setOnSelected('locked', on),
    duplicate: () => duplicate(),
    remove: () => removeSelection(),
    scaleTo: (base, axis, value) => scaleTo(base, axis, value),
    gridRows: (scene) => (rows.has(scene) ? rows.get(scene) : undefined),
    readRows: (scene) => readRows(scene),
    ungroupGrid: (id) => grids.ungroupGrid(id),
    editScene: (scene) => editScene(scene, scenes, () => alive && readRows(scene)),
    importPicture: () => importPicture(),
    gift: (id) => giftById(id),
    pictureRatio: (file) => ratios.get(file),
    cropping: () => cropId !== null,
    setCrop: (on) => setCrop(on),
    setFormat: (f) => setFormat(f),
    winsLoading: () => wins === 'loading' || wins === null,
    createWin: () => createWin(),
    overlayBase: () => (status && !status.error ? status.base_url : ''),
  });
  const grids = gridOperations({
    working: () => working,
    change: (after, tag) => change(after, tag),
    select: (ids) => {
      selection = ids;
      refresh();
    },
    format: () => format(),
    nextId: () => idSource(working.elements.map((e) => e.id)),
    readRows: (scene) => readRows(scene),
  });

  // ----- preview -------------------------------------------------------------------------------
  const sendDraft = () => {
    pending = 0;
    if (!frame || !frame.contentWindow || !working || !origin) return;
    // A try-on (the frame library's) shows its copy until it stops; nothing of it is recorded.
    const shown = trial || working;
    frame.contentWindow.postMessage(
      { ns: NS, v: 1, type: 'draft', creation: shown, grids: draftGrids(shown, rows) },
      origin,
    );
  };
  // The rows of every scene a grid of the working copy uses and that was not read yet.
  const readMissingRows = () => {
    if (working) for (const scene of gridScenes(working)) if (!rowSeq.has(scene)) readRows(scene);
  };
  // Only the answer of the latest read of a scene is kept; answers the scene's rows as they are
  // known once the read ends.
  async function readRows(scene) {
    const seq = (rowSeq.get(scene) || 0) + 1;
    rowSeq.set(scene, seq);
    let answer = null;
    try {
      const list = await creationsGridCases({ scene });
      answer = Array.isArray(list) ? list : null;
    } catch {
      answer = null;
    }
    if (!alive) return null;
    if (rowSeq.get(scene) === seq) {
      rows.set(scene, answer);
      scheduleDraft();
      refresh();
    }
    return rows.has(scene) ? rows.get(scene) : null;
  }
  const scheduleDraft = () => {
    readMissingRows();
    if (!pending) pending = requestAnimationFrame(sendDraft);
  };
  const onMessage = (e) => {
    if (!frame || e.source !== frame.contentWindow || e.origin !== origin) return;
    const m = previewAnswer(e.data);
    if (!m) return;
    if (m.type === 'ready') sendDraft();
    else {
      ratios.set(m.file, m.w / m.h);
      fitWaitingImages(m.file, m.w / m.h);
      // "Proportions de l'image" waits for the picture's size.
      refresh();
    }
  };
  window.addEventListener('message', onMessage);
  stops.push(() => window.removeEventListener('message', onMessage));

  function placeSurface() {
    const { w, h } = pageSize(format());
    surface.style.setProperty('aspect-ratio', `${w} / ${h}`);
    surface.classList.toggle('crt-surface-portrait', format() === 'portrait');
  }

  function buildFrame() {
    const { live } = working ? creationLinks(status, key) : { live: '' };
    if (live === frameSrc && (frame || !live)) return;
    if (frame) {
      frame.removeAttribute('src');
      frame.remove();
      frame = null;
    }
    frameSrc = live;
    origin = live ? new URL(live).origin : '';
    if (gone) return setChildren(surface, message('fa-circle-exclamation', "Cette création n'existe plus."));
    if (!working) return setChildren(surface, message('fa-spinner fa-spin', 'Chargement…'));
    if (!live)
      return setChildren(
        surface,
        message(
          'fa-plug-circle-xmark',
          "Aperçu indisponible : le serveur d'overlays de l'application est arrêté. Il revient tout seul dès qu'il redémarre.",
        ),
      );
    frame = el('iframe', { class: 'crt-preview', tabindex: '-1', 'aria-hidden': 'true', scrolling: 'no' });
    frame.src = live;
    setChildren(surface, frame, overlay);
  }
  const message = (ic, text) => el('div', { class: 'crt-message' }, el('i', { class: `fa-solid ${ic}` }), ` ${text}`);

  // ----- drawing -------------------------------------------------------------------------------
  // The surface's size is read once per drag: read at each pointer move, after the boxes changed,
  // it made the page lay itself out in the middle of every move. A zoom or a resize reads it again.
  let dragSize = null;
  const mapping = () => {
    if (!drag) return frameMapping(surface.clientWidth, surface.clientHeight, format());
    if (!dragSize || dragSize.drag !== drag) dragSize = { drag, w: surface.clientWidth, h: surface.clientHeight };
    return frameMapping(dragSize.w, dragSize.h, format());
  };
  // The boxes are kept per element and only their changed properties are set, so that a drag
  // over a page of many elements lays out only what moved; guides and the marquee band are drawn
  // in a layer of their own above them.
  const boxNodes = new Map(); // element id -> {node, deco, chip}
  const marks = el('div', { class: 'crt-marks' });
  // The values each node was given are kept here: reading them back from the node's style is a
  // call into the page's styles for every property of every box at each pointer move.
  const given = new WeakMap();
  const put = (node, prop, value) => {
    let props = given.get(node);
    if (!props) given.set(node, (props = new Map()));
    if (props.get(prop) !== value) {
      props.set(prop, value);
      node.style.setProperty(prop, value);
    }
  };
  function boxFor(e, chosen, single, scale, ox, oy) {
    let entry = boxNodes.get(e.id);
    if (!entry) {
      entry = { node: el('div', { 'data-id': e.id }), deco: '', chip: null };
      boxNodes.set(e.id, entry);
    }
    const box = entry.node;
    // A box near the surface's top has its chip below it, where the chip stays in sight.
    const below = oy + e.y * scale < CHIP_ROOM;
    const hovered = !chosen && !drag && hoverId === e.id;
    const cls = `crt-box${chosen ? ' sel' : ''}${hovered ? ' hover' : ''}${e.locked ? ' locked' : ''}${e.visible === false ? ' hidden-el' : ''}${cropId === e.id ? ' cropping' : ''}${bgMoveId === e.id ? ' bg-moving' : ''}${below ? ' crt-below' : ''}`;
    // A plain box (no chip, no handles) drawn last time from this same element at this same place
    // needs nothing more: a drag among many elements changes only the ones it moves.
    const plain = !chosen && !hovered && entry.deco === '';
    if (plain && entry.drawn === e && entry.at === `${scale} ${ox} ${oy}` && entry.cls === cls) return box;
    entry.drawn = e;
    entry.at = `${scale} ${ox} ${oy}`;
    entry.cls = cls;
    if (box.className !== cls) box.className = cls;
    put(box, 'left', `${ox + e.x * scale}px`);
    put(box, 'top', `${oy + e.y * scale}px`);
    put(box, 'width', `${e.w * scale}px`);
    put(box, 'height', `${e.h * scale}px`);
    put(box, 'transform', e.rotation ? `rotate(${e.rotation}deg)` : '');
    const deco = chosen && single ? (e.locked ? 'chip' : 'handles') : hovered ? 'hover' : '';
    if (entry.deco !== deco) {
      entry.deco = deco;
      entry.chip = deco ? el('span', { class: 'crt-chip' }) : null;
      setChildren(
        box,
        deco === 'handles' ? HANDLES.map((h) => el('span', { class: `crt-h crt-h-${h}`, 'data-h': h })) : [],
        deco === 'chip' ? el('span', { class: 'crt-lock-badge', title: 'Verrouillé' }, icon('fa-lock')) : null,
        entry.chip,
      );
    }
    if (entry.chip) {
      const text = chipText(e);
      if (entry.chip.textContent !== text) entry.chip.textContent = text;
    }
    return box;
  }
  // One ruler: its ticks, laid again only when the scale, the place of the page or the ruler's
  // length changed, and the band of the selection's extent on its axis.
  function drawRuler(r, axis, scale, origin, length, extent) {
    const key = `${scale} ${origin} ${length}`;
    if (r.drawn !== key) {
      r.drawn = key;
      const side = axis === 'x' ? 'left' : 'top';
      r.ticks.replaceChildren(
        ...rulerTicks(scale, origin, length).map((tick) => {
          const node = el('span', { class: tick.major ? 'crt-tick major' : 'crt-tick' }, tick.label ?? '');
          node.style.setProperty(side, `${tick.at}px`);
          return node;
        }),
      );
    }
    const start = extent ? Math.max(0, origin + extent.start * scale) : 0;
    const end = extent ? Math.min(length, origin + (extent.start + extent.size) * scale) : 0;
    r.band.hidden = !(end > start);
    if (end > start) {
      put(r.band, axis === 'x' ? 'left' : 'top', `${start}px`);
      put(r.band, axis === 'x' ? 'width' : 'height', `${end - start}px`);
    }
  }
  // The rulers follow the zoom and the viewport's scrolling: page 0 of each sits where the page's
  // own edge is on the screen.
  // The rulers read where the surface and they are on the screen: laid in the next animation
  // frame, so that a pointer move that has just changed the boxes does not make the page lay
  // itself out once for the rulers and once again for the frame.
  let rulersDue = false;
  function drawRulers() {
    if (rulersDue) return;
    rulersDue = true;
    requestAnimationFrame(() => {
      rulersDue = false;
      if (alive) layRulers();
    });
  }
  function layRulers() {
    if (!working || !overlay.isConnected) {
      for (const r of Object.values(rulers)) {
        r.ticks.replaceChildren();
        r.drawn = '';
        r.band.hidden = true;
      }
      return;
    }
    const { scale, ox, oy } = mapping();
    const s = surface.getBoundingClientRect();
    const rx = rulers.x.node.getBoundingClientRect();
    const ry = rulers.y.node.getBoundingClientRect();
    const chosen = working.elements.filter((e) => selection.includes(e.id));
    const b = boundsOf(chosen);
    drawRuler(rulers.x, 'x', scale, s.left + ox - rx.left, rx.width, b && { start: b.x, size: b.w });
    drawRuler(rulers.y, 'y', scale, s.top + oy - ry.top, ry.height, b && { start: b.y, size: b.h });
  }
  function drawBoxes() {
    drawRulers();
    if (!working || !overlay.isConnected) return;
    const { scale, ox, oy } = mapping();
    const single = selection.length === 1;
    const boxes = [];
    const shown = new Set();
    for (const e of working.elements) {
      // A hidden element has a box only while it is selected (from the layers panel).
      if (e.visible === false && !selection.includes(e.id)) continue;
      shown.add(e.id);
      boxes.push(boxFor(e, selection.includes(e.id), single, scale, ox, oy));
    }
    for (const id of [...boxNodes.keys()]) if (!shown.has(id)) boxNodes.delete(id);
    const chosen = selection.length > 1 ? selectedElements() : [];
    if (chosen.length > 1) boxes.push(drawGroupBox(chosen, scale, ox, oy));
    const wanted = [...boxes, marks];
    const now = overlay.childNodes;
    if (wanted.length !== now.length || wanted.some((n, i) => now[i] !== n)) setChildren(overlay, wanted);
    // The grid shows while a drag moves with the magnetic grid on.
    const gridded = !!(drag && drag.moved && snapGrid && drag.kind !== 'marquee');
    overlay.classList.toggle('crt-gridded', gridded);
    if (gridded) {
      put(overlay, '--crt-grid', `${50 * scale}px`);
      put(overlay, '--crt-grid-x', `${ox}px`);
      put(overlay, '--crt-grid-y', `${oy}px`);
    }
    const drawn = [];
    if (drag && (drag.kind === 'move' || drag.kind === 'resize') && drag.moved) {
      if (guideLines.x !== null) drawn.push(guide('x', ox + guideLines.x * scale));
      if (guideLines.y !== null) drawn.push(guide('y', oy + guideLines.y * scale));
      if (drag.kind === 'move') for (const g of gapMarks) drawn.push(gapMark(g, scale, ox, oy));
    }
    const cropping = cropId && working.elements.find((e) => e.id === cropId);
    if (cropping && !cropping.rotation) {
      const f = fullBox(cropping);
      const ghost = el('div', { class: 'crt-crop-ghost' });
      ghost.style.left = `${ox + f.x * scale}px`;
      ghost.style.top = `${oy + f.y * scale}px`;
      ghost.style.width = `${f.w * scale}px`;
      ghost.style.height = `${f.h * scale}px`;
      drawn.push(ghost);
    }
    if (drag && drag.kind === 'marquee' && drag.moved && drag.band) {
      const band = el('div', { class: 'crt-marquee' });
      band.style.left = `${ox + drag.band.x * scale}px`;
      band.style.top = `${oy + drag.band.y * scale}px`;
      band.style.width = `${drag.band.w * scale}px`;
      band.style.height = `${drag.band.h * scale}px`;
      drawn.push(band);
    }
    if (drawn.length || marks.firstChild) setChildren(marks, drawn);
  }
  // The box around a multi-selection, with its four corner handles (none when all are locked).
  const groupBox = {
    node: el(
      'div',
      { class: 'crt-box crt-group-box' },
      CORNERS.map((h) => el('span', { class: `crt-h crt-h-${h}`, 'data-h': h })),
    ),
  };
  groupBox.chip = el('span', { class: 'crt-chip' });
  groupBox.node.appendChild(groupBox.chip);
  function drawGroupBox(chosen, scale, ox, oy) {
    const b = boundsOf(chosen);
    const box = groupBox.node;
    const locked = chosen.filter((e) => e.locked).length;
    const allLocked = locked === chosen.length;
    box.classList.toggle('locked', allLocked);
    box.classList.toggle('crt-below', oy + b.y * scale < CHIP_ROOM);
    for (const h of box.querySelectorAll('.crt-h')) h.hidden = allLocked;
    put(box, 'left', `${ox + b.x * scale}px`);
    put(box, 'top', `${oy + b.y * scale}px`);
    put(box, 'width', `${b.w * scale}px`);
    put(box, 'height', `${b.h * scale}px`);
    let text;
    if (drag && drag.moved && drag.kind === 'scale' && drag.to) text = `${drag.to.w}×${drag.to.h}`;
    else if (drag && drag.moved && drag.kind === 'move') text = `X ${b.x} · Y ${b.y}`;
    else {
      const one = chosen.every((e) => e.group && e.group === chosen[0].group);
      text = `${one ? 'Groupe · ' : ''}${chosen.length} éléments`;
      if (locked) text += ` · ${locked} verrouillé${plural(locked)}`;
    }
    if (groupBox.chip.textContent !== text) groupBox.chip.textContent = text;
    return box;
  }
  // A gap marker: a line from one box's end to the next one's start, with its length.
  const gapMark = (g, scale, ox, oy) => {
    const node = el('div', { class: `crt-gap crt-gap-${g.axis}${g.equal ? ' equal' : ''}` }, el('span', null, g.label));
    const [along, at, size] = g.axis === 'x' ? ['left', 'top', 'width'] : ['top', 'left', 'height'];
    const [o1, o2] = g.axis === 'x' ? [ox, oy] : [oy, ox];
    node.style.setProperty(along, `${o1 + g.from * scale}px`);
    node.style.setProperty(at, `${o2 + g.at * scale}px`);
    node.style.setProperty(size, `${(g.to - g.from) * scale}px`);
    return node;
  };
  const guide = (axis, at) => {
    const line = el('div', { class: `crt-guide crt-guide-${axis}` });
    line.style.setProperty(axis === 'x' ? 'left' : 'top', `${at}px`);
    return line;
  };
  const chipText = (e) =>
    drag && drag.moved && drag.kind === 'resize'
      ? `${e.w}×${e.h}`
      : drag && drag.moved && drag.kind === 'crop'
        ? `Recadrer · ${e.w}×${e.h}`
        : cropId === e.id
          ? 'Recadrer'
          : bgMoveId === e.id
            ? "Déplacer l'image"
            : drag && drag.moved
              ? `X ${e.x} · Y ${e.y}`
              : e.name;

  let laidOut = '';
  // The status line: the one selected element (its kind's icon, name, geometry, rotation, lock and
  // visibility), or several (their count, the geometry of their box and the locked ones), or the
  // hint of what the canvas does.
  const geometry = (b) => `X ${b.x} · Y ${b.y} · L ${b.w} · H ${b.h} px`;
  function drawStatus(one) {
    let ic = null;
    let text;
    if (one) {
      ic = kindOf(one).icon;
      const parts = [one.name, geometry(one)];
      if (one.rotation) parts.push(`${one.rotation}°`);
      if (one.locked) parts.push('verrouillé');
      if (one.visible === false) parts.push('masqué');
      text = parts.join(' · ');
    } else if (selection.length > 1 && working) {
      const chosen = selectedElements();
      const locked = chosen.filter((e) => e.locked).length;
      const parts = [`${chosen.length} éléments`, geometry(boundsOf(chosen))];
      if (locked) parts.push(`${locked} verrouillé${plural(locked)}`);
      text = parts.join(' · ');
    } else {
      text =
        "Cliquez un élément pour le régler · Maj / Ctrl + clic ou zone : plusieurs · glisser : déplacer · coins : taille (Maj : proportions) · côtés d'une image : recadrer · Alt : sans aimant";
    }
    const key = `${ic} ${text}`;
    if (statusLine.dataset.shown === key) return;
    statusLine.dataset.shown = key;
    setChildren(statusLine, ic ? [icon(ic), ` ${text}`] : [text]);
  }
  function refresh() {
    if (!alive) return;
    if (cropId && !(selection.length === 1 && selection[0] === cropId && working)) cropId = null;
    if (bgMoveId && !(selection.length === 1 && selection[0] === bgMoveId && working)) bgMoveId = null;
    if (working && laidOut !== format()) {
      laidOut = format();
      placeSurface();
      layoutZoom();
    }
    const isDirty = dirty();
    const name = working ? working.name : '';
    title.textContent = name;
    title.classList.toggle('dirty', isDirty);
    title.title = isDirty ? `${name} (modifications non enregistrées)` : name;
    for (const b of addButtons) b.disabled = !working;
    for (const b of formatButtons) {
      b.disabled = !working;
      b.classList.toggle('active', !!working && b.dataset.format === format());
      b.setAttribute('aria-pressed', String(!!working && b.dataset.format === format()));
    }
    // Out of sight but in its place: the canvas below does not move when the selection changes.
    alignGroup.classList.toggle('crt-off', selection.length < 2);
    for (const b of alignGroup.querySelectorAll('button')) b.tabIndex = selection.length < 2 ? -1 : 0;
    for (const b of distributeButtons) b.disabled = selection.length < 3;
    linkButton.disabled = !creationLinks(status, key).link;
    undoButton.disabled = !history.canUndo() || !!drag;
    redoButton.disabled = !history.canRedo() || !!drag;
    saveButton.disabled = !isDirty || saving;
    saveButton.classList.toggle('pending', isDirty && !saving);
    saveButton.lastChild.textContent = saving ? 'Enregistrement…' : isDirty ? 'Enregistrer' : 'Enregistré';
    const one = selection.length === 1 && working ? working.elements.find((e) => e.id === selection[0]) : null;
    drawStatus(one);
    drawBoxes();
    // A move or a resize changes neither the rows of the layers nor the selection.
    if (!drag || drag.kind === 'marquee') layers.refresh();
    inspector.refresh();
  }

  // ----- changes -------------------------------------------------------------------------------
  function change(after, tag) {
    history.record(working, after, tag, Date.now());
    working = after;
    selection = selection.filter((id) => working.elements.some((e) => e.id === id));
    scheduleDraft();
    refresh();
  }
  function addElement(type, given = {}, box = null) {
    if (!working) return;
    const made = newElement(type, format(), { id: next(), ...given });
    if (!made) return;
    const e = box ? clampElement({ ...made, ...box }, format()) : made;
    change({ ...working, elements: [...working.elements, e] }, `add:${e.id}`);
    selection = [e.id];
    overlay.focus({ preventScroll: true });
    refresh();
  }
  // An image of the PC: copied into the creation's pictures by the back end, then placed at
  // 600 × 400 fitted to its proportions once known (now, or when the preview reports them).
  async function importImage() {
    const file = await importPicture();
    if (!file) return;
    const { w: W, h: H } = pageSize(format());
    const size = imageSize(ratios.get(file));
    addElement('image', { file }, { ...size, x: Math.round((W - size.w) / 2), y: Math.round((H - size.h) / 2) });
  }
  // A picture of the PC copied into the creation's pictures: its stored name, or null.
  async function importPicture() {
    let path;
    try {
      path = await openFile(IMAGE_FILTERS);
    } catch (e) {
      errorToast(e);
      return null;
    }
    if (!path || !alive || !working) return null;
    let file;
    try {
      file = await creationsAddImage({ key, path });
    } catch (e) {
      errorToast(e);
      return null;
    }
    return typeof file === 'string' && file && alive && working ? file : null;
  }
  // A library picture: its size is known, so it starts fitted to its proportions.
  async function libraryImage() {
    const item = await pickLibraryImage();
    if (!item || !alive || !working || !LIBRARY_FILE.test(item.file)) return;
    const ratio = Number(item.width) > 0 && Number(item.height) > 0 ? item.width / item.height : 0;
    const { w: W, h: H } = pageSize(format());
    const size = imageSize(ratio);
    addElement(
      'image',
      { file: item.file },
      { ...size, x: Math.round((W - size.w) / 2), y: Math.round((H - size.h) / 2) },
    );
  }
  const imageSize = (ratio) => {
    if (!(ratio > 0)) return { ...IMAGE_BOX };
    return ratio >= 1.5 ? { w: 600, h: Math.round(600 / ratio) } : { w: Math.round(400 * ratio), h: 400 };
  };
  // A new image still at its first size takes the proportions the preview reports, centred.
  function fitWaitingImages(file, ratio) {
    if (!working) return;
    const waiting = working.elements.filter(
      (e) => e.kind && e.kind.type === 'image' && e.kind.file === file && e.w === IMAGE_BOX.w && e.h === IMAGE_BOX.h,
    );
    if (!waiting.length) return;
    const fit = (e) => {
      const boxRatio = e.w / e.h;
      const w = ratio >= boxRatio ? e.w : Math.round(e.h * ratio);
      const h = ratio >= boxRatio ? Math.round(e.w / ratio) : e.h;
      return clampElement(
        { ...e, w, h, x: e.x + Math.round((e.w - w) / 2), y: e.y + Math.round((e.h - h) / 2) },
        format(),
      );
    };
    const ids = new Set(waiting.map((e) => e.id));
    change({ ...working, elements: working.elements.map((e) => (ids.has(e.id) ? fit(e) : e)) }, `add:${waiting[0].id}`);
  }

  // ----- gifts, grids and WIN pages --------------------------------------------------------------
  async function knownGifts() {
    if (Array.isArray(gifts) && gifts.length) return gifts;
    const list = await getGifts();
    gifts = Array.isArray(list) ? list : [];
    return gifts;
  }
  // The gift picker in a large dialog, with the two triggers that stand for likes and follows.
  async function chooseGift(selected = null) {
    let list;
    try {
      list = await knownGifts();
    } catch (e) {
      errorToast(e);
      return null;
    }
    if (!alive) return null;
    let close = () => {};
    let chosen = null;
    const take = (id) => {
      chosen = id;
      close('ok');
    };
    const picker = createGiftPicker({
      gifts: list,
      selected,
      emptyText: GIFT_EMPTY,
      onPick: (gift) => take(gift.id),
      extras: TRIGGER_GIFTS.map((t) => ({ name: t.name, image: t.image, onPick: () => take(t.id) })),
    });
    const value = await modal({
      title: 'Choisir un cadeau',
      large: true,
      over: true,
      body: [picker.el],
      buttons: [{ label: 'Annuler', value: 'cancel', class: 'btn-ghost' }],
      onOpen: (c) => {
        close = c;
      },
    });
    return value === 'ok' && Number.isInteger(chosen) && chosen > 0 ? chosen : null;
  }
  // A gift id's record: the like and follow triggers, else a known gift, else null.
  function giftById(id) {
    return TRIGGER_GIFTS.find((t) => t.id === id) || (gifts || []).find((g) => g && g.id === id) || null;
  }
  // A gift id's name: the like and follow triggers, a known gift, else its number.
  function giftName(id) {
    const trigger = TRIGGER_GIFTS.find((t) => t.id === id);
    if (trigger) return trigger.name;
    const gift = (gifts || []).find((g) => g && g.id === id);
    return gift && typeof gift.name === 'string' && gift.name ? gift.name : `Cadeau n° ${id}`;
  }
  // "Tester la réaction": the preview plays the element's reaction (a grid's: every row of its
  // scene, at most 50).
  function testReaction(e) {
    if (!frame || !frame.contentWindow || !origin || !e) return;
    const list = e.kind && e.kind.type === 'grid' ? rows.get(e.kind.scene) : null;
    const targets = Array.isArray(list)
      ? list
          .filter((r) => r && typeof r.rule === 'string')
          .slice(0, 50)
          .map((r) => ({ el: e.id, rule: r.rule }))
      : [{ el: e.id }];
    frame.contentWindow.postMessage({ ns: NS, v: 1, type: 'hit', targets, going: false }, origin);
  }
  async function pickGift() {
    const id = await chooseGift();
    if (id !== null && alive) addElement('gift', { gift_id: id });
  }
  // A menu under a toolbar button, opened once the scroll that focusing the button may cause has
  // been delivered: a page scroll closes an open menu.
  const menuUnder = (button, items) =>
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        if (!alive || !button.isConnected) return;
        const r = button.getBoundingClientRect();
        openMenu(items, r.left, r.bottom);
      }),
    );
  async function gridMenu() {
    if (!scenes) {
      try {
        await readScenes();
      } catch (e) {
        errorToast(e);
        return;
      }
    }
    if (!alive || !working) return;
    if (!scenes.length) {
      toast("Crée d'abord une scène dans l'onglet Scènes.", 'info');
      return;
    }
    menuUnder(
      addGrid,
      scenes.map((scene) => ({
        label: scene.name,
        icon: 'fa-layer-group',
        onSelect: async () => {
          await readRows(scene.id);
          if (alive) addElement('grid', { scene: scene.id });
        },
      })),
    );
  }
  async function readScenes() {
    const answer = await getPresets();
    const list = answer && Array.isArray(answer.presets) ? answer.presets : [];
    scenes = list
      .filter((p) => p && typeof p.id === 'string')
      .map((p) => ({ id: p.id, name: typeof p.name === 'string' ? p.name : p.id }));
    if (alive) refresh();
  }
  async function readWins() {
    wins = 'loading';
    try {
      const list = await overlaysList({ legacy: null });
      wins = (Array.isArray(list) ? list : [])
        .filter((o) => o && o.kind === 'win' && typeof o.id === 'string')
        .map((o) => ({ id: o.id, name: typeof o.name === 'string' ? o.name : o.id }));
    } catch {
      wins = [];
    }
    if (alive) refresh();
  }
  function winMenu() {
    const known = Array.isArray(wins) ? wins : [];
    const items = [{ label: 'Nouveau WIN', icon: 'fa-plus', onSelect: () => newWin() }];
    if (known.length) items.push({ separator: true });
    for (const w of known)
      items.push({ label: w.name, icon: 'fa-trophy', onSelect: () => addElement('win', { overlay: w.id }) });
    menuUnder(addWin, items);
  }
  // A new WIN overlay, added to the known ones: its entry, or null (refused with the error toast).
  async function createWin() {
    let made;
    try {
      made = await overlaysCreate({ kind: 'win', name: `WIN — ${working ? working.name : 'Création'}` });
    } catch (e) {
      errorToast(e);
      return null;
    }
    if (!alive || !made || typeof made.id !== 'string') return null;
    const entry = { id: made.id, name: typeof made.name === 'string' ? made.name : made.id };
    wins = [...(Array.isArray(wins) ? wins.filter((w) => w.id !== entry.id) : []), entry];
    return entry;
  }
  async function newWin() {
    const entry = await createWin();
    if (entry) addElement('win', { overlay: entry.id });
  }

  // ----- copy, paste, duplicate ------------------------------------------------------------------
  const selectedElements = () => working.elements.filter((e) => selection.includes(e.id));
  const groupSource = () => {
    const taken = working.elements.map((e) => e.group).filter((g) => typeof g === 'string');
    return idSource(taken);
  };
  function copy() {
    const chosen = selectedElements();
    if (!chosen.length) return;
    clipboard = { from: key, elements: clone(chosen) };
    toast(`${whatText(chosen)} copié${plural(chosen.length)}`, 'info', 1800);
  }
  function cut() {
    copy();
    removeSelection();
  }
  function placeOnTop(copies) {
    change({ ...working, elements: [...working.elements, ...copies] }, null);
    selection = copies.map((e) => e.id);
    overlay.focus({ preventScroll: true });
    refresh();
  }
  async function paste() {
    if (!clipboard || !clipboard.elements.length || !working) return;
    const { from, elements } = clipboard;
    if (from === key) {
      const nextId = idSource(working.elements.map((e) => e.id));
      placeOnTop(copiesOf(elements, { nextId, nextGroup: groupSource(), offset: PASTE_OFFSET, format: format() }));
      return;
    }
    // From another creation: its own pictures are copied into this one first.
    const files = foreignPictures(elements);
    const names = new Map();
    try {
      for (let i = 0; i < files.length; i += COPY_BATCH) {
        const part = files.slice(i, i + COPY_BATCH);
        const answer = await creationsCopyPictures({ from, to: key, files: part });
        part.forEach((f, j) => {
          if (Array.isArray(answer) && typeof answer[j] === 'string' && answer[j]) names.set(f, answer[j]);
        });
      }
    } catch (e) {
      names.clear();
      toast(`Images non copiées : ${e && e.message ? e.message : String(e)}`, 'warning');
    }
    if (!alive || !working) return;
    const nextId = idSource(working.elements.map((e) => e.id));
    const copies = copiesOf(withPictures(elements, names), {
      nextId,
      nextGroup: groupSource(),
      offset: 0,
      format: format(),
    });
    placeOnTop(copies);
  }
  function duplicate() {
    const chosen = selectedElements();
    if (!chosen.length) return;
    const copies = copiesOf(chosen, {
      nextId: idSource(working.elements.map((e) => e.id)),
      nextGroup: groupSource(),
      offset: PASTE_OFFSET,
      format: format(),
      rename: true,
    });
    const bySource = new Map(chosen.map((e, i) => [e.id, copies[i]]));
    const elements = [];
    for (const e of working.elements) {
      elements.push(e);
      if (bySource.has(e.id)) elements.push(bySource.get(e.id));
    }
    change({ ...working, elements }, null);
    selection = copies.map((e) => e.id);
    refresh();
  }

  // ----- zoom and panning ------------------------------------------------------------------------
  // The scale of the page in the viewport less 28 pixels each way.
  function fittedZoom() {
    const { w: W, h: H } = pageSize(format());
    const width = (viewport.clientWidth || W) - 28;
    const height = format() === 'portrait' ? window.innerHeight * 0.7 : Infinity;
    return Math.max(0.01, Math.min(width / W, height / H));
  }
  // Lays the surface out for the zoom: the fitted layout, or the page at `zoom` in a viewport
  // that scrolls.
  function layoutZoom() {
    const { w: W, h: H } = pageSize(format());
    const zoomed = zoom !== 'fit';
    viewport.classList.toggle('crt-zoomed', zoomed);
    overlay.classList.toggle('can-pan', zoomed && spaceHeld);
    if (zoomed) {
      viewport.style.setProperty('height', `${Math.round(fittedZoom() * H) + 28}px`);
      surface.style.setProperty('width', `${Math.round(W * zoom)}px`);
      surface.style.setProperty('height', `${Math.round(H * zoom)}px`);
    } else {
      for (const p of ['width', 'height']) surface.style.removeProperty(p);
      viewport.style.removeProperty('height');
    }
    const known = ZOOM_CHOICES.includes(zoom);
    zoomOther.hidden = known;
    zoomOther.textContent = known ? '' : `${Math.round(zoom * 100)} %`;
    zoomSelect.value = known ? String(zoom) : 'other';
    zoomIn.disabled = zoom === 4;
  }
  // A new zoom, stored for this creation and for all; the page point under `anchor` (a screen
  // point, else the viewport's centre) stays in place.
  function setZoom(value, anchor) {
    const r = viewport.getBoundingClientRect();
    const at = anchor || { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    const before = surface.getBoundingClientRect();
    const { w: W } = pageSize(format());
    const old = before.width / W || 1;
    const page = { x: (at.x - before.left) / old, y: (at.y - before.top) / old };
    dragSize = null;
    zoom = value;
    store('zoom', String(zoom));
    store(`zoom:${key}`, String(zoom));
    layoutZoom();
    if (zoom !== 'fit') {
      const after = surface.getBoundingClientRect();
      viewport.scrollLeft += after.left + page.x * zoom - at.x;
      viewport.scrollTop += after.top + page.y * zoom - at.y;
    }
    drawBoxes();
  }
  viewport.addEventListener(
    'wheel',
    (ev) => {
      if (!working) return;
      ev.preventDefault();
      // Over the case whose picture is being moved, the wheel zooms the picture.
      const moving = bgMoveId && working.elements.find((x) => x.id === bgMoveId);
      const p = moving ? toPage(ev) : null;
      if (p && p.x >= moving.x && p.x <= moving.x + moving.w && p.y >= moving.y && p.y <= moving.y + moving.h) {
        const after = zoomedBackground(moving, ev.deltaY < 0 ? 1 : -1);
        change({ ...working, elements: working.elements.map((x) => (x.id === after.id ? after : x)) }, 'bg-zoom');
        return;
      }
      setZoom(wheelZoom(zoom, wheelPixels(ev.deltaY, ev.deltaMode), fittedZoom()), { x: ev.clientX, y: ev.clientY });
    },
    { passive: false },
  );
  const startPan = (ev) => {
    pan = { x: ev.clientX, y: ev.clientY, left: viewport.scrollLeft, top: viewport.scrollTop };
    viewport.setPointerCapture(ev.pointerId);
    ev.preventDefault();
  };
  viewport.addEventListener('pointerdown', (ev) => {
    if (zoom !== 'fit' && ev.button === 1) startPan(ev);
  });
  viewport.addEventListener('pointermove', (ev) => {
    if (!pan) return;
    if (!ev.buttons) {
      pan = null;
      return;
    }
    viewport.scrollLeft = pan.left - (ev.clientX - pan.x);
    viewport.scrollTop = pan.top - (ev.clientY - pan.y);
  });
  viewport.addEventListener('pointerup', () => (pan = null));

  function undo() {
    if (drag) return;
    const state = history.undo();
    if (!state) return;
    working = state;
    selection = selection.filter((id) => working.elements.some((e) => e.id === id));
    scheduleDraft();
    refresh();
  }
  function redo() {
    if (drag) return;
    const state = history.redo();
    if (!state) return;
    working = state;
    selection = selection.filter((id) => working.elements.some((e) => e.id === id));
    scheduleDraft();
    refresh();
  }
  function moveSelection(dx, dy, tag, from = working) {
    const moving = from.elements.filter((e) => selection.includes(e.id) && !e.locked);
    const d = limitedDelta(moving, dx, dy, format());
    return {
      ...from,
      elements: from.elements.map((e) =>
        selection.includes(e.id) && !e.locked ? { ...e, x: e.x + d.dx, y: e.y + d.dy } : e,
      ),
      tag,
    };
  }
  const withoutTag = ({ tag, ...rest }) => rest;
  function nudge(dx, dy) {
    const ids = selection.slice().sort().join(',');
    change(withoutTag(moveSelection(dx, dy)), `nudge:${ids}`);
  }
  function removeSelection() {
    const chosen = working.elements.filter((e) => selection.includes(e.id));
    const unlocked = chosen.filter((e) => !e.locked);
    const removed = unlocked.length ? unlocked : chosen;
    const drop = new Set(removed.map((e) => e.id));
    if (!drop.size) return;
    change({ ...working, elements: working.elements.filter((e) => !drop.has(e.id)) }, null);
    const after = working;
    toast(`${whatText(removed)} supprimé${plural(removed.length)}`, 'info', 5000, {
      label: 'Annuler',
      onClick: () => {
        if (working === after) undo();
      },
    });
  }
  function selectAll() {
    if (!working) return;
    const shown = working.elements.filter((e) => e.visible !== false);
    const hidden = working.elements.length - shown.length;
    const locked = shown.filter((e) => e.locked).length;
    selection = shown.map((e) => e.id);
    if (locked || hidden) {
      let text = `${shown.length} sélectionné${plural(shown.length)}`;
      if (locked) text += ` · dont ${locked} verrouillé${plural(locked)} (ne bougent pas)`;
      if (hidden) text += ` · ${hidden} masqué${plural(hidden)} ignoré${plural(hidden)}`;
      toast(text, 'info', 3500);
    }
    refresh();
  }
  function group() {
    if (selection.length < 2) return;
    const chosen = selectedElements();
    if (chosen.every((e) => e.group && e.group === chosen[0].group)) return;
    const id = groupSource()();
    change({ ...working, elements: grouped(working.elements, selection, id) }, null);
    entered = null;
    toast(
      `Groupe de ${selection.length} éléments : il se déplace, se redimensionne et se duplique d'un seul geste.`,
      'success',
      3000,
    );
  }
  function ungroup() {
    if (!selectedElements().some((e) => e.group)) return;
    change({ ...working, elements: ungrouped(working.elements, selection) }, null);
    entered = null;
    toast('Groupe défait : chaque élément est de nouveau seul, à sa place.', 'info', 2500);
  }
  // Align, distribute: the unlocked selected elements, as one step.
  function arrange(least, message, placed) {
    if (selection.length < 2) return;
    const chosen = selectedElements();
    const free = chosen.filter((e) => !e.locked);
    if (free.length < least) {
      toast(message, 'info');
      return;
    }
    const moved = placed(free);
    change({ ...working, elements: working.elements.map((e) => moved.get(e.id) || e) }, null);
    const skipped = chosen.length - free.length;
    if (skipped)
      toast(`${skipped} élément${plural(skipped)} verrouillé${plural(skipped)} ignoré${plural(skipped)}`, 'info', 2500);
  }
  const align = (how) =>
    arrange(2, 'Aligner : il faut au moins 2 éléments non verrouillés.', (free) => aligned(free, how));
  const distribute = (axis) =>
    arrange(3, 'Répartir : il faut au moins 3 éléments non verrouillés.', (free) => distributed(free, axis));
  // "Taille de l'ensemble": the elements of `base` (as they were when the field got the focus)
  // still there and unlocked, scaled to the given side with the box's proportions kept.
  function scaleTo(base, axis, value) {
    if (!working) return;
    const now = new Map(working.elements.map((e) => [e.id, e]));
    const free = base.filter((e) => now.has(e.id) && !now.get(e.id).locked);
    const box = boundsOf(free);
    if (!box) return;
    const scaled = scaledElements(free, box, sizedBox(box, axis, value), format());
    const ids = selection.slice().sort().join(',');
    change({ ...working, elements: working.elements.map((e) => scaled.get(e.id) || e) }, `scale:${ids}`);
  }
  function setFormat(f) {
    if (!working || f === format()) return;
    const from = format();
    change({ ...working, format: f, elements: switchedFormat(working.elements, from, f) }, null);
  }

  // ----- pointer -------------------------------------------------------------------------------
  const toPage = (ev) => {
    const r = surface.getBoundingClientRect();
    const { scale, ox, oy } = mapping();
    return { x: (ev.clientX - r.left - ox) / scale, y: (ev.clientY - r.top - oy) / scale };
  };
  const hit = (p) => {
    const list = working.elements;
    for (let i = list.length - 1; i >= 0; i--) {
      const e = list[i];
      if (e.visible === false || e.locked) continue;
      if (p.x >= e.x && p.x <= e.x + e.w && p.y >= e.y && p.y <= e.y + e.h) return e;
    }
    return null;
  };
  // The element under a right press, for the context menu that follows it; after a right-button
  // marquee that moved, the menu that follows is not shown.
  let rightPress = null;
  let quietMenuUntil = 0;
  overlay.addEventListener('pointerdown', (ev) => {
    if (ev.button === 2 && working) {
      overlay.focus({ preventScroll: true });
      const p = toPage(ev);
      const under = hit(p);
      rightPress = { id: under ? under.id : null, at: Date.now() };
      if (!under && !drag) {
        // On empty space: a marquee from the current selection.
        drag = {
          kind: 'marquee',
          base: selection.slice(),
          sx: ev.clientX,
          sy: ev.clientY,
          p,
          moved: false,
          right: true,
        };
        overlay.setPointerCapture(ev.pointerId);
        refresh();
      }
      return;
    }
    if (ev.button !== 0 || !working) return;
    if (spaceHeld && zoom !== 'fit') {
      startPan(ev);
      return;
    }
    overlay.focus({ preventScroll: true });
    const handle = ev.target.dataset && ev.target.dataset.h;
    const p = toPage(ev);
    const moving = bgMoveId && !handle && working.elements.find((x) => x.id === bgMoveId);
    if (moving && p.x >= moving.x && p.x <= moving.x + moving.w && p.y >= moving.y && p.y <= moving.y + moving.h) {
      // The case's picture follows the pointer inside it.
      drag = { kind: 'bgmove', start: clone(moving), from: working, sx: ev.clientX, sy: ev.clientY, p, moved: false };
      overlay.setPointerCapture(ev.pointerId);
      refresh();
      return;
    }
    if (handle && selection.length === 1) {
      const e = working.elements.find((x) => x.id === selection[0]);
      // An image's sides crop it; its corners too in crop mode or with Alt.
      const crops = e.kind && e.kind.type === 'image' && (cropId === e.id || ev.altKey || handle.length === 1);
      drag = {
        kind: crops ? 'crop' : 'resize',
        handle,
        start: clone(e),
        from: working,
        sx: ev.clientX,
        sy: ev.clientY,
        p,
        moved: false,
      };
    } else if (handle && selection.length > 1) {
      // A corner of the group box scales the unlocked selected elements.
      const free = selectedElements().filter((e) => !e.locked);
      if (!free.length) return;
      drag = { kind: 'scale', handle, start: free, from: working, sx: ev.clientX, sy: ev.clientY, p, moved: false };
    } else {
      const e = hit(p);
      const adding = ev.shiftKey || ev.ctrlKey || ev.metaKey;
      if (!e) {
        // A marquee, from the current selection when adding to it.
        drag = {
          kind: 'marquee',
          base: adding ? selection.slice() : [],
          sx: ev.clientX,
          sy: ev.clientY,
          p,
          moved: false,
        };
        overlay.setPointerCapture(ev.pointerId);
        refresh();
        return;
      }
      const closed = e.group && e.group !== entered;
      const members = closed ? withGroups(working.elements, [e.id]) : [e.id];
      if (adding) {
        selection = selection.includes(e.id)
          ? selection.filter((id) => !members.includes(id))
          : [...selection, ...members.filter((id) => !selection.includes(id))];
        refresh();
        return;
      }
      let alone = null;
      if (selection.includes(e.id) && selection.length > 1) {
        if (!closed) alone = e.id;
      } else {
        if (entered && e.group !== entered) entered = null;
        selection = members;
      }
      drag = { kind: 'move', from: working, sx: ev.clientX, sy: ev.clientY, p, moved: false, alone };
    }
    overlay.setPointerCapture(ev.pointerId);
    refresh();
  });
  overlay.addEventListener('pointermove', (ev) => {
    if (!drag) {
      // The element under the pointer shows its name, unless it is selected.
      const under = working ? hit(toPage(ev)) : null;
      const id = under && !selection.includes(under.id) ? under.id : null;
      if (id !== hoverId) {
        hoverId = id;
        drawBoxes();
      }
      return;
    }
    if (!drag.moved && Math.hypot(ev.clientX - drag.sx, ev.clientY - drag.sy) < DRAG_THRESHOLD) return;
    drag.moved = true;
    const p = toPage(ev);
    const dx = p.x - drag.p.x;
    const dy = p.y - drag.p.y;
    if (drag.kind === 'bgmove') {
      const after = movedBackground(drag.start, drag.start.kind.background, dx, dy);
      working = { ...drag.from, elements: drag.from.elements.map((e) => (e.id === after.id ? after : e)) };
      scheduleDraft();
      refresh();
      return;
    }
    if (drag.kind === 'marquee') {
      const band = {
        x: Math.min(p.x, drag.p.x),
        y: Math.min(p.y, drag.p.y),
        w: Math.abs(p.x - drag.p.x),
        h: Math.abs(p.y - drag.p.y),
      };
      const { caught, locked } = marqueeCatch(working.elements, band, format());
      drag.band = band;
      drag.locked = locked;
      selection = withGroups(working.elements, [...drag.base, ...caught.filter((id) => !drag.base.includes(id))]);
    } else if (drag.kind === 'move') {
      let move = { dx, dy, guides: { x: null, y: null } };
      let equal = [];
      const moving = drag.from.elements.filter((e) => selection.includes(e.id) && !e.locked);
      const targets = drag.from.elements.filter((e) => e.visible !== false && !selection.includes(e.id));
      const box = boundsOf(moving);
      // The gaps between the others stay the same for the whole drag.
      drag.gaps ??= gapsAmong(targets);
      if (!ev.altKey && box) {
        const threshold = SNAP_PX / mapping().scale;
        move = snappedMove(moving, targets, dx, dy, { guides: snapGuides, grid: snapGrid, threshold }, format());
        // Equal spacing on the axes that took no guide.
        const spaced = spacingSnap({ ...box, x: box.x + move.dx, y: box.y + move.dy }, targets, threshold, drag.gaps);
        if (move.guides.x === null) move.dx += spaced.dx;
        if (move.guides.y === null) move.dy += spaced.dy;
        equal = spaced.equal.filter((g) => move.guides[g.axis] === null);
      }
      guideLines = move.guides;
      working = withoutTag(moveSelection(move.dx, move.dy, null, drag.from));
      const moved = boundsOf(working.elements.filter((e) => selection.includes(e.id) && !e.locked));
      gapMarks = moved ? gapMarkers(moved, targets, equal, drag.gaps) : [];
    } else if (drag.kind === 'scale') {
      const mods = { alt: ev.altKey, shift: ev.shiftKey };
      const scaled = scaledSelection(drag.start, drag.handle, dx, dy, mods, format());
      drag.to = scaled.to;
      working = { ...drag.from, elements: drag.from.elements.map((e) => scaled.elements.get(e.id) || e) };
    } else {
      let travel = { dx, dy, guides: { x: null, y: null } };
      if (drag.kind === 'resize' && !ev.altKey && !ev.shiftKey) {
        const targets = drag.from.elements.filter((e) => e.visible !== false && e.id !== drag.start.id);
        const threshold = SNAP_PX / mapping().scale;
        const options = { guides: snapGuides, grid: snapGrid, threshold };
        travel = snappedResize(drag.start, drag.handle, dx, dy, targets, options, format());
      }
      guideLines = travel.guides;
      const after =
        drag.kind === 'crop'
          ? cropped(drag.start, drag.handle, dx, dy)
          : resized(drag.start, drag.handle, travel.dx, travel.dy, ev.shiftKey, format());
      working = { ...drag.from, elements: drag.from.elements.map((e) => (e.id === after.id ? after : e)) };
    }
    scheduleDraft();
    refresh();
  });
  const endDrag = (cancel) => {
    if (!drag) return;
    const d = drag;
    drag = null;
    guideLines = { x: null, y: null };
    gapMarks = [];
    if (d.kind === 'marquee') {
      if (d.right && d.moved && !d.menuAsked) quietMenuUntil = Date.now() + 600;
      // Where the menu comes with the press (Linux), it waited for the release of a press that
      // did not move.
      if (d.right && !d.moved && d.menuAsked) setTimeout(() => openMenu(canvasMenu(), d.sx, d.sy), 0);
      if (cancel || !d.moved) selection = d.base;
      else if (d.locked) {
        const n = selection.length;
        toast(
          `${n} sélectionné${plural(n)} · ${d.locked} verrouillé${plural(d.locked)} ignoré${plural(d.locked)} (Ctrl+A les prend aussi)`,
          'info',
          3500,
        );
      }
      refresh();
      return;
    }
    if (cancel) working = d.from;
    else if (d.moved) history.record(d.from, working, d.kind === 'bgmove' ? 'bg-move' : null, Date.now());
    else if (d.alone) selection = [d.alone];
    scheduleDraft();
    refresh();
  };
  overlay.addEventListener('pointerup', () => endDrag(false));
  // Background-move mode of the one selected case with a background picture, on or off.
  function setBackgroundMove(on) {
    const one = selection.length === 1 ? working.elements.find((x) => x.id === selection[0]) : null;
    bgMoveId = on && one && hasBackgroundPicture(one) && !one.locked ? one.id : null;
    if (bgMoveId)
      toast("Déplacer l'image : glissez-la dans la case, la molette zoome. Échap ou Entrée pour finir.", 'info', 3000);
    refresh();
  }
  // Crop mode of the one selected unlocked image, on or off.
  function setCrop(on) {
    const one = selection.length === 1 ? working.elements.find((x) => x.id === selection[0]) : null;
    cropId = on && one && one.kind && one.kind.type === 'image' && !one.locked ? one.id : null;
    if (cropId) toast("Recadrer : tirez un côté (ou un coin) de l'image. Échap ou Entrée pour finir.", 'info', 3000);
    refresh();
  }
  overlay.addEventListener('dblclick', (ev) => {
    if (!working) return;
    const e = hit(toPage(ev));
    if (!e) return;
    if (!(e.group && e.group !== entered)) {
      // On the selected unlocked image: crop mode on or off.
      if (selection.length === 1 && selection[0] === e.id && e.kind && e.kind.type === 'image' && !e.locked) {
        setCrop(cropId !== e.id);
      } else if (selection.length === 1 && selection[0] === e.id && hasBackgroundPicture(e) && !e.locked) {
        setBackgroundMove(bgMoveId !== e.id);
      } else if (selection.length === 1 && selection[0] === e.id && e.kind && e.kind.type === 'grid') {
        // A grid: the editor of the cell under the pointer.
        const rule = cellAt(e, rows.get(e.kind.scene), toPage(ev));
        if (rule) inspector.openCase(rule);
      } else if (selection.length === 1 && selection[0] === e.id && ['text', 'case'].includes(e.kind && e.kind.type)) {
        // A text or a case: its words are written in the inspector.
        const area = panel.querySelector('.crt-field-text textarea');
        if (area) {
          area.focus();
          area.select();
        }
      }
      return;
    }
    entered = e.group;
    selection = [e.id];
    toast('Dans le groupe : un clic choisit un élément. Échap pour en sortir.', 'info', 2500);
    refresh();
  });
  overlay.addEventListener('pointercancel', () => endDrag(true));
  overlay.addEventListener('pointerleave', () => {
    if (hoverId === null) return;
    hoverId = null;
    drawBoxes();
  });
  // The browser may take a drag of the canvas for one of its own (seen with Alt held on a handle),
  // which cancels the pointer: the canvas has nothing to drag out.
  overlay.addEventListener('dragstart', (ev) => ev.preventDefault());

  // ----- context menu --------------------------------------------------------------------------
  const setOnSelected = (field, value) => {
    const ids = new Set(selection);
    change({ ...working, elements: working.elements.map((e) => (ids.has(e.id) ? { ...e, [field]: value } : e)) }, null);
  };
  // Moves the one selected element in the stack: to the top, one up, one down, to the bottom.
  const restack = (id, where) => {
    const list = working.elements.slice();
    const from = list.findIndex((e) => e.id === id);
    const [e] = list.splice(from, 1);
    const to = { front: list.length, up: from + 1, down: from - 1, back: 0 }[where];
    list.splice(Math.max(0, Math.min(list.length, to)), 0, e);
    change({ ...working, elements: list }, null);
  };
  // The image becomes the page's background: the whole page, at the back.
  const fillPage = (id) => {
    const { w, h } = pageSize(format());
    const e = working.elements.find((x) => x.id === id);
    const { crop, ...rest } = e;
    const filled = { ...rest, x: 0, y: 0, w, h, rotation: 0, kind: { ...e.kind, fit: 'remplir' } };
    change({ ...working, elements: [filled, ...working.elements.filter((x) => x.id !== id)] }, null);
  };
  const sameSize = () => {
    const chosen = selectedElements();
    const free = chosen.filter((e) => !e.locked);
    if (!free.length) return void toast('Même taille : il faut au moins 1 élément non verrouillé.', 'info');
    // The first selected, in the order of the selection (not of the stack).
    const first = working.elements.find((e) => e.id === selection[0]) || chosen[0];
    const resized = new Map(
      free
        .filter((e) => e.id !== first.id && (e.w !== first.w || e.h !== first.h))
        .map((e) => [e.id, clampElement({ ...e, w: first.w, h: first.h }, format())]),
    );
    if (resized.size) change({ ...working, elements: working.elements.map((e) => resized.get(e.id) || e) }, null);
  };
  function canvasMenu() {
    if (drag && drag.right && !drag.moved) drag.menuAsked = true;
    if (!working || drag) return [];
    if (Date.now() < quietMenuUntil) {
      quietMenuUntil = 0;
      return [];
    }
    const recent = rightPress && Date.now() - rightPress.at <= 1500 ? rightPress : null;
    rightPress = null;
    const under = recent && recent.id ? working.elements.find((e) => e.id === recent.id) : null;
    const before = selection.slice();
    const items = [];
    if (under) {
      const inside = before.includes(under.id);
      if (!inside) {
        selection = [under.id];
        refresh();
        if (before.length)
          items.push({
            label: `Ajouter « ${under.name} » à la sélection`,
            icon: 'fa-square-plus',
            hint: 'Maj+clic',
            onSelect: () => {
              selection = [...before, under.id];
              refresh();
            },
          });
      } else if (before.length > 1)
        items.push(
          {
            label: `Retirer « ${under.name} » de la sélection`,
            icon: 'fa-square-minus',
            onSelect: () => {
              selection = before.filter((id) => id !== under.id);
              refresh();
            },
          },
          {
            label: 'Sélectionner seulement celui-ci',
            icon: 'fa-arrow-pointer',
            onSelect: () => {
              selection = [under.id];
              refresh();
            },
          },
        );
    }
    const chosen = selectedElements();
    const n = chosen.length;
    const one = n === 1 ? chosen[0] : null;
    items.push(
      {
        label: 'Tout sélectionner',
        icon: 'fa-object-group',
        hint: 'Ctrl+A',
        disabled: !working.elements.some((e) => e.visible !== false && !e.locked),
        onSelect: selectAll,
      },
      {
        label: 'Désélectionner tout',
        icon: 'fa-object-ungroup',
        hint: 'Échap',
        disabled: !n,
        onSelect: () => {
          selection = [];
          refresh();
        },
      },
      SEPARATOR,
      { label: 'Copier', icon: 'fa-copy', hint: 'Ctrl+C', disabled: !n, onSelect: copy },
      { label: 'Couper', icon: 'fa-scissors', hint: 'Ctrl+X', disabled: !n, onSelect: cut },
      { label: 'Coller', icon: 'fa-paste', hint: 'Ctrl+V', disabled: !clipboard, onSelect: paste },
      { label: 'Dupliquer', icon: 'fa-clone', hint: 'Ctrl+D', disabled: !n, onSelect: duplicate },
    );
    if (n > 1 || (one && one.group))
      items.push(
        SEPARATOR,
        {
          label: 'Grouper',
          icon: 'fa-object-group',
          hint: 'Ctrl+G',
          disabled: n < 2 || chosen.every((e) => e.group && e.group === chosen[0].group),
          onSelect: group,
        },
        {
          label: 'Dégrouper',
          icon: 'fa-object-ungroup',
          hint: 'Ctrl+Maj+G',
          disabled: !chosen.some((e) => e.group),
          onSelect: ungroup,
        },
      );
    if (n > 1) {
      const r = overlay.getBoundingClientRect();
      const second = (list) => () => openMenu(list, r.left + r.width / 2, r.top + r.height / 2);
      items.push(
        SEPARATOR,
        {
          label: 'Aligner…',
          icon: 'fa-align-left',
          onSelect: second(ALIGNMENTS.map(([how, ic, label]) => ({ label, icon: ic, onSelect: () => align(how) }))),
        },
        {
          label: 'Répartir…',
          icon: 'fa-arrows-left-right-to-line',
          disabled: n < 3,
          onSelect: second(
            DISTRIBUTIONS.map(([axis, ic, label]) => ({ label, icon: ic, onSelect: () => distribute(axis) })),
          ),
        },
        { label: 'Même taille', icon: 'fa-up-right-and-down-left-from-center', onSelect: sameSize },
      );
    }
    if (one && one.kind && one.kind.type === 'grid')
      items.push(SEPARATOR, {
        label: 'Dégrouper la grille (une case par déclencheur)',
        icon: 'fa-object-ungroup',
        disabled: !!one.locked,
        onSelect: () => grids.ungroupGrid(one.id),
      });
    const link = one && one.kind && one.kind.type === 'case' && one.kind.link;
    if (link && typeof link.scene === 'string' && link.scene)
      items.push(SEPARATOR, {
        label: 'Mettre à jour les cases de la scène',
        icon: 'fa-rotate',
        onSelect: () => inspector.updateLinked(link.scene),
      });
    if (one && one.kind && one.kind.type === 'image')
      items.push(SEPARATOR, {
        label: "Remplir l'aperçu",
        icon: 'fa-expand',
        disabled: !!one.locked,
        onSelect: () => fillPage(one.id),
      });
    if (one)
      items.push(
        SEPARATOR,
        { label: 'Premier plan', icon: 'fa-angles-up', onSelect: () => restack(one.id, 'front') },
        { label: 'Avancer', icon: 'fa-angle-up', onSelect: () => restack(one.id, 'up') },
        { label: 'Reculer', icon: 'fa-angle-down', onSelect: () => restack(one.id, 'down') },
        { label: 'Arrière-plan', icon: 'fa-angles-down', onSelect: () => restack(one.id, 'back') },
      );
    if (n) {
      const allLocked = chosen.every((e) => e.locked);
      items.push(
        SEPARATOR,
        allLocked
          ? { label: 'Déverrouiller', icon: 'fa-lock-open', onSelect: () => setOnSelected('locked', false) }
          : { label: 'Verrouiller', icon: 'fa-lock', onSelect: () => setOnSelected('locked', true) },
        { label: 'Masquer', icon: 'fa-eye-slash', onSelect: () => setOnSelected('visible', false) },
        SEPARATOR,
        { label: 'Supprimer', icon: 'fa-trash', hint: 'Suppr', danger: true, onSelect: removeSelection },
      );
    }
    return items;
  }
  stops.push(registerMenuProvider(overlay, canvasMenu));

  // ----- keyboard ------------------------------------------------------------------------------
  const onKey = (e) => {
    if (!alive || !isShown() || e.defaultPrevented || isMenuOpen() || document.querySelector('.modal')) return;
    const ctrl = e.ctrlKey || e.metaKey;
    const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
    if (ctrl && !e.altKey && key === 's') {
      e.preventDefault();
      save();
      return;
    }
    if (ctrl && !e.altKey && key === 'a' && !inTextField(e.target)) {
      e.preventDefault();
      selectAll();
      return;
    }
    if (cropId && !drag && (key === 'Enter' || key === 'Escape') && !inTextField(e.target)) {
      e.preventDefault();
      cropId = null;
      refresh();
      return;
    }
    if (bgMoveId && !drag && (key === 'Enter' || key === 'Escape') && !inTextField(e.target)) {
      e.preventDefault();
      setBackgroundMove(false);
      return;
    }
    if (inTextField(e.target)) return;
    if (drag) {
      if (key === 'Escape') {
        e.preventDefault();
        endDrag(true);
      }
      return;
    }
    if (ctrl && !e.altKey) {
      if (key === 'z' && !e.shiftKey) undo();
      else if (key === 'y' || (key === 'z' && e.shiftKey)) redo();
      else if (key === 'v') paste();
      else if (key === 'g' && working) (e.shiftKey ? ungroup : group)();
      else if (!working || !selection.length) return;
      else if (key === 'c') copy();
      else if (key === 'x') cut();
      else if (key === 'd') duplicate();
      else return;
      e.preventDefault();
      return;
    }
    if (key === ' ' && zoom !== 'fit') {
      e.preventDefault();
      spaceHeld = true;
      overlay.classList.add('can-pan');
      return;
    }
    if (e.altKey || ctrl || !working) return;
    const step = e.shiftKey ? 10 : 1;
    const arrows = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step] };
    if (key === 'Escape' && entered) {
      selection = withGroups(working.elements, selection.length ? selection : []);
      if (!selection.length) selection = working.elements.filter((x) => x.group === entered).map((x) => x.id);
      entered = null;
    } else if (key === 'Escape') selection = [];
    else if (!selection.length) return;
    else if (arrows[key]) nudge(...arrows[key]);
    else if (key === 'Delete') removeSelection();
    else return;
    e.preventDefault();
    refresh();
  };
  window.addEventListener('keydown', onKey);
  stops.push(() => window.removeEventListener('keydown', onKey));
  const onKeyUp = (e) => {
    if (e.key !== ' ' || !spaceHeld) return;
    spaceHeld = false;
    overlay.classList.remove('can-pan');
  };
  window.addEventListener('keyup', onKeyUp);
  stops.push(() => window.removeEventListener('keyup', onKeyUp));
  const sized = new ResizeObserver(() => {
    dragSize = null;
    drawBoxes();
  });
  viewport.addEventListener('scroll', () => drawRulers(), { passive: true });
  sized.observe(surface);
  stops.push(() => sized.disconnect());

  // ----- store, save and leave -----------------------------------------------------------------
  function fromList(list) {
    if (!alive || !Array.isArray(list)) return;
    const stored = list.find((c) => c && c.key === key);
    if (!stored) {
      if (working && !gone) toast('Cette création a été supprimée.', 'warning');
      gone = true;
      saved = null;
      working = null;
      frameSrc = null;
      buildFrame();
      refresh();
      return;
    }
    const first = !working;
    const clean = !dirty();
    saved = clone(stored);
    if (first || clean) working = clone(stored);
    placeSurface();
    layoutZoom();
    buildFrame();
    scheduleDraft();
    refresh();
  }

  async function save() {
    if (saving || gone || !working) return !gone;
    if (!dirty()) return true;
    saving = true;
    refresh();
    const sent = working;
    try {
      const answer = await creationsSave({ creation: sent });
      saved = clone(answer);
      if (working === sent) working = clone(answer);
      toast('Création enregistrée', 'success', 2500);
      return true;
    } catch (e) {
      errorToast(e);
      return false;
    } finally {
      saving = false;
      scheduleDraft();
      refresh();
    }
  }

  // Whether the editor may be left: at once when clean, else the streamer decides.
  function confirmLeave() {
    if (!dirty()) return Promise.resolve(true);
    if (asking) return asking;
    asking = modal({
      title: 'Quitter sans enregistrer ?',
      body: `Les modifications de « ${working.name} » ne sont pas enregistrées.`,
      buttons: [
        { label: 'Rester', value: 'stay', class: 'btn-ghost' },
        { label: 'Quitter sans enregistrer', value: 'leave', class: 'btn-danger' },
        { label: 'Enregistrer et quitter', value: 'save', class: 'btn-primary' },
      ],
    })
      .then((v) => (v === 'save' ? save() : v === 'leave'))
      .finally(() => {
        asking = null;
      });
    return asking;
  }
  if (options.ownGuard !== false) stops.push(setLeaveGuard(confirmLeave));
  const onUnload = (e) => {
    if (dirty()) {
      e.preventDefault();
      e.returnValue = '';
    }
  };
  window.addEventListener('beforeunload', onUnload);
  stops.push(() => window.removeEventListener('beforeunload', onUnload));

  async function close() {
    if (await confirmLeave()) onClose();
  }

  function openLinks() {
    const { link } = creationLinks(status, key);
    if (!link) return;
    const portrait = format() === 'portrait';
    linksDialog({
      name: working ? working.name : 'cette page',
      link,
      whole: portrait ? '1080 × 1920' : '1920 × 1080',
      half: portrait ? '1080 × 960' : '1920 × 540',
    });
  }

  if (options.onHandle)
    options.onHandle({
      dirty,
      save,
      confirmLeave,
      // Shown again (a page tab came back): the layout and every mark drawn anew.
      shown: () => {
        wide = stored('wide') === '1';
        applyWide();
        laidOut = '';
        refresh();
      },
    });
  stops.push(onCreationsChanged(fromList));
  stops.push(
    onGiftsUpdated(() => {
      getGifts()
        .then((list) => (gifts = Array.isArray(list) ? list : []))
        .catch(() => {});
    }),
  );
  // The scenes file changed: its names, and the rows of every scene a grid uses, again.
  stops.push(
    onPresetsChanged(() => {
      readScenes().catch(() => {});
      for (const scene of [...rowSeq.keys()]) readRows(scene);
    }),
  );
  stops.push(onOverlaysChanged(() => readWins()));
  readWins();
  getGifts()
    .then((list) => (gifts = Array.isArray(list) ? list : []))
    .catch(() => {});
  readScenes().catch(() => {});
  stops.push(
    onOverlayStatus((s) => {
      status = s;
      buildFrame();
      refresh();
    }),
  );
  buildFrame();
  applyWide();
  refresh();
  creationsList().then(fromList).catch(errorToast);
  overlayCheckLinks()
    .then((s) => {
      status = s;
      buildFrame();
      refresh();
    })
    .catch(errorToast);

  return () => {
    alive = false;
    document.documentElement.classList.remove('crt-wide');
    if (pending) cancelAnimationFrame(pending);
    for (const stop of stops) if (typeof stop === 'function') stop();
    if (frame) frame.removeAttribute('src');
    node.remove();
  };
}
