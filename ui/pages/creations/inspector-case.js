// The style sections of cases, for one case or for several: the look ("Case"), the ring frame,
// border, background ("Fond") and the picture inside for a shape look, the colours of a design or
// of a cadre look, and the text style. They read the first case and write through a target, so
// that one change goes on every selected case, each from its own record. Each section is made once
// with every row it may show and puts in place the rows the case's look calls for, so that a
// choice that changes them (a look, a background kind, a picture) leaves the keyboard where it is.
import { el, icon } from '../../runtime/dom.js';
import { setText } from '../../runtime/drawing.js';
import { fontPicker } from './inspector-font.js';
import { ringAnimates, ringFrame } from '../../../overlay-pages/shared/creation-model.js';
import { ringFramePicker } from './ring-picker.js';
import { STYLE_GROUPS } from '../../components/board-panel/board-rules.js';
import { ownColours, radiusMax, switchedLook, withBackgroundKind } from './inspector-rules.js';

const SHAPES = [
  ['rectangle', 'Rectangle'],
  ['arrondi', 'Arrondi'],
  ['cercle', 'Cercle'],
  ['hexagone', 'Hexagone'],
];
export const FITS = [
  ['remplir', 'Remplir'],
  ['ajuster', 'Ajuster'],
];
const ALIGNS = [
  ['gauche', null, 'fa-align-left', 'Aligner à gauche'],
  ['centre', null, 'fa-align-center', 'Centrer'],
  ['droite', null, 'fa-align-right', 'Aligner à droite'],
];

const styleOf = (e) => (e && e.style) || {};
const kindOf = (e) => (e && e.kind) || {};
const lookOf = (e) => kindOf(e).look || {};
const backgroundOf = (e) => kindOf(e).background || { kind: 'couleur' };
// A writer of a style field on the target's cases, under the tag of the field.
const styleSetter = (t) => (field) => (value) =>
  t.write(field, (e) => ({ ...e, style: { ...styleOf(e), [field]: value } }));

// The text style of an element (`design`: its look is a design, whose font, weight and alignment
// are the design's own unless set).
export function textStyleRows(f, t, design) {
  const s = () => styleOf(t.first());
  const setStyle = styleSetter(t);
  const font = fontPicker('Police', design, () => s().font || '', setStyle('font'), f.onReset);
  f.live(font.show);
  const bold = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-secondary btn-sm crt-bold',
      title: 'Gras',
      'aria-label': 'Gras',
      onclick: () => setStyle('bold')(!s().bold),
    },
    icon('fa-bold'),
  );
  f.live(() => {
    bold.classList.toggle('active', !!s().bold);
    bold.setAttribute('aria-pressed', String(!!s().bold));
  });
  return [
    font.node,
    f.numberRow('Taille', 'px', 8, 400, () => s().font_size ?? 48, setStyle('font_size')),
    f.colourRow('Couleur', () => s().color || '#ffffff', setStyle('color')),
    design
      ? f.note('Gras et alignement : ceux du design choisi.')
      : el(
          'div',
          { class: 'crt-field crt-segments', role: 'group', 'aria-label': 'Style' },
          el('span', null, 'Style'),
          el(
            'div',
            { class: 'crt-button-row' },
            bold,
            f.segmentRow('Alignement', ALIGNS, () => s().align || 'centre', setStyle('align')).lastChild,
          ),
        ),
    f.colourRow('Contour du texte', () => s().outline || '#000000', setStyle('outline')),
    f.numberRow('Épaisseur', 'px', 0, 20, () => s().outline_px ?? 0, setStyle('outline_px')),
  ];
}

// A picture chosen on the PC (`t.importPicture()` answers its name in the creation, or null), and
// the button that takes it away.
const chooser = (f, t, label, set) => ({
  choose: f.action('fa-image', label, label, async () => {
    const file = await t.importPicture();
    if (file) set(file);
  }),
  remove: f.action('fa-xmark', 'Retirer', 'Retirer', () => set('')),
});

// The case background: its kind, then the colour, the gradient (its colours, a third one added or
// taken away, its angle) or the picture (chosen, blurred, fitted, zoomed and moved).
function backgroundSection(f, t) {
  const setBg = (field, change) =>
    t.write(field, (e) => ({ ...e, kind: { ...kindOf(e), background: change(backgroundOf(e)) } }));
  const stepBg = (change) => t.step((e) => ({ ...e, kind: { ...kindOf(e), background: change(backgroundOf(e)) } }));
  const read = () => backgroundOf(t.first());
  const setStyle = styleSetter(t);
  const type = f.segmentRow(
    'Type',
    [
      ['couleur', 'Couleur'],
      ['degrade', 'Dégradé'],
      ['image', 'Image'],
    ],
    () => read().kind || 'couleur',
    (kind) => t.step((e) => withBackgroundKind(e, kind)),
  );
  // A gradient has up to eight colours (the frame library's); the inspector adds or takes the third.
  const colourRows = Array.from({ length: 8 }, (_, i) =>
    f.colourRow(
      `Couleur ${i + 1}`,
      () => (read().colors || [])[i] || '#000000',
      (c) => setBg(`grad${i}`, (b) => ({ ...b, colors: (b.colors || []).map((x, j) => (j === i ? c : x)) })),
    ),
  );
  const dropThird = f.action('fa-xmark', null, 'Retirer la 3ᵉ couleur', () =>
    stepBg((b) => ({ ...b, colors: (b.colors || []).slice(0, 2) })),
  );
  const addThird = f.action('fa-plus', '3ᵉ couleur', '3ᵉ couleur', () =>
    stepBg((b) => ({ ...b, colors: [...(b.colors || []).slice(0, 2), '#f5c542'] })),
  );
  const angle = f.numberRow(
    'Angle',
    '°',
    0,
    359,
    () => read().angle ?? 135,
    (v) => setBg('angle', (b) => ({ ...b, angle: v })),
  );
  const picture = chooser(f, t, 'Choisir une image', (file) => stepBg((b) => ({ ...b, file })));
  const blur = f.sliderRow(
    'Flou',
    'px',
    0,
    40,
    () => read().blur ?? 0,
    (v) => setBg('blur', (b) => ({ ...b, blur: v })),
  );
  const fit = f.segmentRow(
    'Cadrage',
    FITS,
    () => read().fit || 'remplir',
    (value) => stepBg((b) => ({ ...b, fit: value })),
  );
  const zoom = f.sliderRow(
    'Zoom',
    '%',
    100,
    400,
    () => read().zoom ?? 100,
    (v) => setBg('bg-zoom', (b) => ({ ...b, zoom: v })),
  );
  const across = f.sliderRow(
    'Horizontal',
    '%',
    0,
    100,
    () => read().x ?? 50,
    (v) => setBg('bg-x', (b) => ({ ...b, x: v })),
  );
  const down = f.sliderRow(
    'Vertical',
    '%',
    0,
    100,
    () => read().y ?? 50,
    (v) => setBg('bg-y', (b) => ({ ...b, y: v })),
  );
  let move = null;
  let moveNote = null;
  if (!t.many) {
    const moveIcon = icon('fa-up-down-left-right');
    const moveText = el('span');
    move = el(
      'button',
      {
        type: 'button',
        class: 'btn btn-secondary btn-sm crt-bg-move',
        onclick: () => t.setBackgroundMove(!t.backgroundMove()),
      },
      moveIcon,
      moveText,
    );
    f.live(() => {
      const on = t.backgroundMove();
      setText(moveText, on ? ' Terminer' : " Déplacer l'image à la souris");
      move.classList.toggle('btn-primary', on);
      move.classList.toggle('btn-secondary', !on);
      move.setAttribute('aria-pressed', String(on));
    });
    moveNote = f.note("Ou double-clic sur la case : glissez l'image, la molette zoome.");
  }
  const recentre = f.action('fa-rotate-left', "Recentrer l'image", "Recentrer l'image", () =>
    stepBg((b) => ({ ...b, zoom: 100, x: 50, y: 50 })),
  );
  const fill = f.colourRow('Couleur', () => styleOf(t.first()).fill || '#000000', setStyle('fill'));
  const alpha = f.sliderRow('Opacité', '%', 0, 100, () => styleOf(t.first()).fill_alpha ?? 0, setStyle('fill_alpha'));
  const node = f.section('Fond');
  f.live(() => {
    const bg = read();
    let rows;
    if (bg.kind === 'degrade') {
      const n = Array.isArray(bg.colors) ? Math.min(8, bg.colors.length) : 0;
      // The button taking the third colour away sits after it.
      rows = [
        ...colourRows.slice(0, Math.min(n, 3)),
        n >= 3 && dropThird,
        ...colourRows.slice(3, n),
        n === 2 && addThird,
        angle,
      ];
    } else if (bg.kind === 'image') {
      const file = !!bg.file;
      rows = [picture.choose, file && picture.remove, blur, fit];
      if (file) rows.push(zoom, across, down, move, moveNote, recentre);
    } else rows = [fill, alpha];
    f.placeRows(node, [type, rows], {
      ends: [dropThird, picture.remove],
      instead: [[addThird, colourRows[2].querySelector('input[type="text"]')]],
    });
  });
  return node;
}

// "Image dedans": a picture shown inside the case, and how it fills the case once there.
export function pictureSection(f, t) {
  const set = (field) => (value) => t.step((e) => ({ ...e, kind: { ...kindOf(e), [field]: value } }));
  const picture = chooser(f, t, 'Choisir une image', set('picture'));
  const fit = f.segmentRow('Cadrage', FITS, () => kindOf(t.first()).picture_fit || 'remplir', set('picture_fit'));
  const node = f.section('Image dedans');
  f.live(() => {
    const has = !!kindOf(t.first()).picture;
    f.placeRows(node, [picture.choose, has && picture.remove, has && fit], { ends: [picture.remove] });
  });
  return node;
}

const roundable = (shape) => shape === 'rectangle' || shape === 'arrondi' || !shape;

// The look of the case (section "Case"; a grid's is "Apparence des cases"): the kind of look, then
// a shape and its corners, a design, or a frame picture of the streamer's.
export function lookSection(f, t, title = 'Case') {
  const s = () => styleOf(t.first());
  const look = () => lookOf(t.first());
  const stepLook = (change) => t.step((e) => ({ ...e, kind: { ...kindOf(e), look: change(lookOf(e)) } }));
  const kind = f.segmentRow(
    'Apparence',
    [
      ['forme', 'Forme'],
      ['design', 'Design'],
      ['cadre', 'Cadre perso'],
    ],
    () => look().kind,
    (value) => t.step((e) => switchedLook(e, value)),
  );
  const shape = f.selectRow(
    'Forme',
    SHAPES,
    () => look().shape || 'arrondi',
    (value) => stepLook((l) => ({ ...l, shape: value })),
  );
  const corners = f.numberRow(
    'Coins arrondis',
    'px',
    0,
    () => radiusMax(t.first()),
    () => s().radius ?? 0,
    (v) => t.write('radius', (e) => ({ ...e, style: { ...styleOf(e), radius: Math.min(v, radiusMax(e)) } })),
  );
  const design = f.selectRow(
    'Design',
    STYLE_GROUPS,
    () => look().style || 'cartes-arrondies',
    (style) => stepLook((l) => ({ ...l, style })),
  );
  const designNote = f.note(
    "Les cases des designs de l'« Overlay de la scène ». Leur accent suit la couleur ci-dessous.",
  );
  const frame = f.action('fa-image', 'Importer un cadre', 'Image du cadre', async () => {
    const file = await t.importPicture();
    if (file) stepLook((l) => ({ ...l, file }));
  });
  const frameNote = f.note('Une image (PNG transparent conseillé) étirée sur toute la case.');
  const node = f.section(title);
  f.live(() => {
    const l = look();
    const label = l.file ? ' Remplacer le cadre' : ' Importer un cadre';
    if (frame.lastChild.data !== label) frame.lastChild.data = label;
    f.placeRows(node, [
      kind,
      l.kind === 'forme' && shape,
      l.kind === 'forme' && roundable(l.shape) && corners,
      l.kind === 'design' && [design, designNote],
      l.kind === 'cadre' && [frame, !l.file && frameNote],
    ]);
  });
  return node;
}

const fillRows = (f, t) => {
  const s = () => styleOf(t.first());
  const setStyle = styleSetter(t);
  return [
    f.colourRow('Fond', () => s().fill || '#000000', setStyle('fill')),
    f.sliderRow('Opacité du fond', '%', 0, 100, () => s().fill_alpha ?? 0, setStyle('fill_alpha')),
  ];
};

// The colours of a grid's cases: a design's accent, else their fill and border; as [name, make].
export function gridColourSection(f, t) {
  if (lookOf(t.first()).kind === 'design') return designColours(f, t);
  const s = () => styleOf(t.first());
  const setStyle = styleSetter(t);
  return [
    'grid-colours',
    () =>
      f.section(
        'Couleurs des cases',
        ...fillRows(f, t),
        f.colourRow('Contour', () => s().border || '#f5c542', setStyle('border')),
        f.numberRow('Épaisseur', 'px', 0, 20, () => s().border_px ?? 0, setStyle('border_px')),
      ),
  ];
}

const designColours = (f, t) => [
  'design-colours',
  () =>
    f.section(
      'Couleurs du design',
      f.colourRow('Accent', () => styleOf(t.first()).border || '#f5c542', styleSetter(t)('border')),
    ),
];

// "Cadre": the ring frame's colour (unless the design keeps its own), its width for no design or
// an hexagon, and the shadow.
function ringSection(f, t) {
  const s = () => styleOf(t.first());
  const setStyle = styleSetter(t);
  const own = f.note('');
  const colour = f.colourRow('Couleur du cadre', () => s().border || '#f5c542', setStyle('border'));
  const width = f.numberRow('Épaisseur', 'px', 0, 20, () => s().border_px ?? 0, setStyle('border_px'));
  const shadow = f.checkRow('Ombre', () => s().shadow, setStyle('shadow'));
  const node = f.section('Cadre');
  f.live(() => {
    const shape = lookOf(t.first()).shape || 'arrondi';
    const frame = ringFrame(kindOf(t.first()).frame).id;
    const keeps = ownColours(frame, shape);
    if (keeps) setText(own, `Le design « ${ringFrame(frame).label} » garde ses propres couleurs.`);
    f.placeRows(node, [keeps ? own : colour, (frame === 'aucun' || shape === 'hexagone') && width, shadow]);
  });
  return node;
}

// What follows the library frame section, as [name, make] pairs: for a shape look its ring frame,
// border, shadow, background, picture inside (one case only) and animation; a design's accent; a
// cadre look's fill, border and shadow.
export function shapeSections(f, t) {
  const first = t.first();
  const look = lookOf(first);
  const s = () => styleOf(t.first());
  const setStyle = styleSetter(t);
  if (look.kind === 'design') return [designColours(f, t)];
  if (look.kind === 'cadre')
    return [
      [
        'cadre-fill',
        () =>
          f.section(
            'Fond, contour et ombre',
            ...fillRows(f, t),
            f.colourRow('Contour', () => s().border || '#f5c542', setStyle('border')),
            f.numberRow('Épaisseur', 'px', 0, 20, () => s().border_px ?? 0, setStyle('border_px')),
            f.checkRow('Ombre', () => s().shadow, setStyle('shadow')),
          ),
      ],
    ];
  if (look.kind !== 'forme') return [];
  const out = [
    [
      'ring-design',
      () => {
        const picker = ringFramePicker({
          read: () => ({ frame: kindOf(t.first()).frame, shape: lookOf(t.first()).shape, border: s().border }),
          choose: (id) => t.step((e) => ({ ...e, kind: { ...kindOf(e), frame: id } })),
        });
        f.live(picker.draw);
        const note = f.note("Pas de design pour l'hexagone");
        f.live(() => (note.hidden = lookOf(t.first()).shape !== 'hexagone'));
        return f.section('Design du cadre', picker.node, note);
      },
    ],
    ['ring', () => ringSection(f, t)],
    ['background', () => backgroundSection(f, t)],
  ];
  if (!t.many) out.push(['picture', () => pictureSection(f, t)]);
  if (ringAnimates(ringFrame(kindOf(first).frame).id, look.shape || 'arrondi'))
    out.push([
      'animation',
      () =>
        f.section(
          'Animation',
          f.checkRow(
            'Animer le cadre',
            () => !!kindOf(t.first()).animate,
            (on) => t.step((e) => ({ ...e, kind: { ...kindOf(e), animate: on } })),
          ),
        ),
    ]);
  return out;
}
