// The canvas editor's layout: the toolbar (add, tools, align and distribute, the page tabs, the
// title, links, undo, redo, save and close), the rulers, the viewport with the surface the preview
// and the boxes are drawn on, the status line, and the layers panel and the inspector beside them.
// Its buttons call the other sections through the editor's state.
import { el, icon, setChildren, wordsRoom } from '../../runtime/dom.js';
import { idSource } from '../../../overlay-pages/shared/creation-model.js';
import { createInspector } from './inspector.js';
import { editScene, gridOperations } from './grid-editor.js';
import { createLayers } from './layers.js';
import { ALIGNMENTS, DISTRIBUTIONS, ZOOM_CHOICES, zoomStep } from './editor-rules.js';
import { store } from './editor-state.js';

const SHAPES = [
  ['etoile', 'fa-star', 'Étoile'],
  ['coeur', 'fa-heart', 'Cœur'],
  ['badge', 'fa-certificate', 'Badge'],
  ['cercle', 'fa-circle', 'Cercle'],
  ['fleche', 'fa-arrow-right-long', 'Flèche'],
  ['ligne', 'fa-minus', 'Ligne'],
];

// Builds the editor's nodes in `container`; answers them, with the layers panel, the inspector
// and the grids' operations.
export function editorLayout(ed, container) {
  const button = (ic, label, title, onclick, cls = 'btn btn-secondary btn-sm') =>
    el(
      'button',
      { type: 'button', class: cls, title, 'aria-label': title, onclick },
      icon(ic),
      label ? ` ${label}` : null,
    );
  const addCase = button('fa-square', '+ Case', 'Ajouter une case (forme, design existant ou cadre perso)', () =>
    ed.addElement('case'),
  );
  const addText = button('fa-font', '+ Texte', 'Ajouter un texte', () => ed.addElement('text'));
  const addGift = button('fa-gift', '+ Cadeau', 'Ajouter un cadeau TikTok', () => ed.pickGift());
  const addGrid = button('fa-table-cells', "+ Grille d'actions", "Ajouter la grille des actions d'une scène", () =>
    ed.gridMenu(),
  );
  const addWin = button('fa-trophy', '+ WIN', 'Ajouter un WIN (gains et pertes des cadeaux, compteur)', () =>
    ed.winMenu(),
  );
  const zoomOut = button('fa-magnifying-glass-minus', null, "Dézoomer (molette sur l'aperçu)", () =>
    ed.setZoom(zoomStep(ed.zoom, -1, ed.fittedZoom()), null),
  );
  const zoomIn = button('fa-magnifying-glass-plus', null, "Zoomer (molette sur l'aperçu, jusqu'à 400 %)", () =>
    ed.setZoom(zoomStep(ed.zoom, 1, ed.fittedZoom()), null),
  );
  // Steps of the zoom: they repeat while their key is held (see held-keys.js).
  for (const step of [zoomOut, zoomIn]) step.setAttribute('data-repeats', '');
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
    ed.setZoom(zoomSelect.value === 'fit' ? 'fit' : Number(zoomSelect.value), null);
  });
  const addImage = button('fa-image', '+ Image', 'Ajouter une image du PC (PNG, JPG, WebP, GIF)', () =>
    ed.importImage(),
  );
  const addShape = button('fa-shapes', '+ Élément', 'Ajouter un élément décoratif (étoile, cœur, flèche…)', () =>
    ed.menuUnder(
      addShape,
      SHAPES.map(([shape, ic, label]) => ({ label, icon: ic, onSelect: () => ed.addElement('deco', { shape }) })),
    ),
  );
  const addLibrary = button(
    'fa-images',
    '+ Bibliothèque',
    'Ajouter une image de la bibliothèque (classée par jeu)',
    () => ed.libraryImage(),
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
    () => ed.snapGrid,
    (v) => (ed.snapGrid = v),
  );
  const guidesToggle = toggle(
    'fa-ruler-combined',
    'Guides',
    'guides',
    () => ed.snapGuides,
    (v) => (ed.snapGuides = v),
  );
  // "Agrandir": the application's menu and top bar hidden while the editor is on screen.
  const wideButton = button('fa-expand', 'Agrandir', '', () => {
    ed.wide = !ed.wide;
    store('wide', ed.wide ? '1' : '0');
    applyWide();
  });
  function applyWide() {
    document.documentElement.classList.toggle('crt-wide', ed.wide && ed.isShown());
    const title = ed.wide
      ? 'Revenir à la taille normale (menu et barre du haut)'
      : "Agrandir l'espace de travail (masque le menu et la barre du haut)";
    wideButton.title = title;
    wideButton.setAttribute('aria-label', title);
    wideButton.setAttribute('aria-pressed', String(ed.wide));
    setChildren(wideButton, icon(ed.wide ? 'fa-compress' : 'fa-expand'), ' Agrandir');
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
        onclick: () => ed.setFormat(f),
      },
      el('span', { class: 'crt-format-shape' }),
    );
    return b;
  });
  const alignButtons = ALIGNMENTS.map(([how, ic, label]) => button(ic, null, label, () => ed.align(how)));
  const distributeButtons = DISTRIBUTIONS.map(([axis, ic, label]) =>
    button(ic, null, `${label} (3 éléments ou plus)`, () => ed.distribute(axis)),
  );
  const alignGroup = el(
    'div',
    { class: 'crt-tool-group crt-align', role: 'group', 'aria-label': 'Aligner et répartir' },
    alignButtons,
    distributeButtons,
  );
  // The editor's title, which takes the keyboard as the editor opens.
  const title = el('span', { class: 'crt-title', tabindex: '-1', 'aria-label': 'Éditeur de création' });
  const linkButton = button('fa-link', 'Lien OBS', 'Les liens de cette page pour TikTok ZEZA Studio / OBS', () =>
    ed.openLinks(),
  );
  const undoButton = button('fa-rotate-left', null, 'Annuler (Ctrl+Z)', () => ed.undo());
  const redoButton = button('fa-rotate-right', null, 'Rétablir (Ctrl+Y)', () => ed.redo());
  const saveButton = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-primary btn-sm crt-save',
      title: 'Enregistrer (Ctrl+S)',
      onclick: () => ed.save(),
    },
    icon('fa-floppy-disk'),
    // (Its words follow the save: the toolbar's other buttons stay where they are meanwhile.)
    wordsRoom(el('span', null, 'Enregistré'), ['Enregistrer', 'Enregistrement…', 'Enregistré']),
  );
  const closeButton = button('fa-xmark', 'Fermer', "Fermer l'éditeur", () => ed.close());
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
    ed.options.tabs || null,
    title,
    el(
      'div',
      { class: 'crt-tool-group crt-tool-end' },
      linkButton,
      undoButton,
      redoButton,
      saveButton,
      ed.options.extra ? ed.options.extra(() => ed.save()) : null,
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
    working: () => ed.working,
    selection: () => ed.selection,
    select: (ids) => {
      ed.selection = ids;
      ed.refresh();
    },
    setField: (id, field, value) =>
      ed.change(
        { ...ed.working, elements: ed.working.elements.map((e) => (e.id === id ? { ...e, [field]: value } : e)) },
        null,
      ),
    rename: (id, name) =>
      ed.change({ ...ed.working, elements: ed.working.elements.map((e) => (e.id === id ? { ...e, name } : e)) }, null),
    reorder: (elements) => ed.change({ ...ed.working, elements }, null),
  });
  const inspector = createInspector(panel, {
    working: () => ed.working,
    selected: () =>
      ed.working && ed.selection.length === 1
        ? ed.working.elements.find((e) => e.id === ed.selection[0]) || null
        : null,
    edit: (after, tag) => ed.change(after, tag),
    scenes: () => ed.scenes || [],
    wins: () => (Array.isArray(ed.wins) ? ed.wins : []),
    giftName: (id) => ed.giftName(id),
    pickGift: (current) => ed.chooseGift(current),
    testReaction: (e) => ed.testReaction(e),
    tryOn: (copy) => {
      ed.trial = copy;
      ed.scheduleDraft();
    },
    backgroundMove: () => ed.bgMoveId !== null,
    setBackgroundMove: (on) => ed.setBackgroundMove(on),
    selection: () => (ed.working ? ed.selectedElements() : []),
    group: () => ed.group(),
    ungroup: () => ed.ungroup(),
    align: (how) => ed.align(how),
    distribute: (axis) => ed.distribute(axis),
    sameSize: () => ed.sameSize(),
    lock: (on) => ed.setOnSelected('locked', on),
    duplicate: () => ed.duplicate(),
    remove: () => ed.removeSelection(),
    scaleTo: (base, axis, value) => ed.scaleTo(base, axis, value),
    gridRows: (scene) => (ed.rows.has(scene) ? ed.rows.get(scene) : undefined),
    readRows: (scene) => ed.readRows(scene),
    ungroupGrid: (id) => grids.ungroupGrid(id),
    editScene: (scene) => editScene(scene, ed.scenes, () => ed.alive && ed.readRows(scene)),
    importPicture: () => ed.importPicture(),
    gift: (id) => ed.giftById(id),
    pictureRatio: (file) => ed.ratios.get(file),
    cropping: () => ed.cropId !== null,
    setCrop: (on) => ed.setCrop(on),
    setFormat: (f) => ed.setFormat(f),
    winsLoading: () => ed.wins === 'loading' || ed.wins === null,
    createWin: () => ed.createWin(),
    overlayBase: () => (ed.status && !ed.status.error ? ed.status.base_url : ''),
  });
  const grids = gridOperations({
    working: () => ed.working,
    change: (after, tag) => ed.change(after, tag),
    select: (ids) => {
      ed.selection = ids;
      ed.refresh();
    },
    format: () => ed.format(),
    nextId: () => idSource(ed.working.elements.map((e) => e.id)),
    readRows: (scene) => ed.readRows(scene),
  });
  return {
    node,
    addGrid,
    addWin,
    zoomIn,
    zoomOther,
    zoomSelect,
    addButtons,
    applyWide,
    formatButtons,
    distributeButtons,
    alignGroup,
    title,
    linkButton,
    undoButton,
    redoButton,
    saveButton,
    overlay,
    surface,
    viewport,
    statusLine,
    rulers,
    panel,
    layers,
    inspector,
    grids,
  };
}
