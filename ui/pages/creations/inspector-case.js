// The style sections of cases, for one case or for several: the look ("Case"), the ring frame,
// border, background ("Fond") and the picture inside for a shape look, the colours of a design or
// of a cadre look, and the text style. They read the first case and write through a target, so
// that one change goes on every selected case, each from its own record.
import { el, icon } from '../../runtime/dom.js';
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

// A picture chosen on the PC (`t.importPicture()` answers its name in the creation, or null).
const chooser = (f, t, label, has, set) => [
  f.action('fa-image', label, label, async () => {
    const file = await t.importPicture();
    if (file) set(file);
  }),
  has ? f.action('fa-xmark', 'Retirer', 'Retirer', () => set('')) : null,
];

// The case background: its kind, then the colour, the gradient or the picture.
function backgroundSection(f, t) {
  const first = t.first();
  const bg = backgroundOf(first);
  const setBg = (field, change) =>
    t.write(field, (e) => ({ ...e, kind: { ...kindOf(e), background: change(backgroundOf(e)) } }));
  const stepBg = (change) => t.step((e) => ({ ...e, kind: { ...kindOf(e), background: change(backgroundOf(e)) } }));
  const read = () => backgroundOf(t.first());
  const setStyle = styleSetter(t);
  const rows = [
    f.segmentRow(
      'Type',
      [
        ['couleur', 'Couleur'],
        ['degrade', 'Dégradé'],
        ['image', 'Image'],
      ],
      () => read().kind || 'couleur',
      (kind) => t.step((e) => withBackgroundKind(e, kind)),
    ),
  ];
  if (bg.kind === 'degrade') {
    const colours = Array.isArray(bg.colors) ? bg.colors : [];
    colours.forEach((_, i) => {
      rows.push(
        f.colourRow(
          `Couleur ${i + 1}`,
          () => (read().colors || [])[i] || '#000000',
          (c) => setBg(`grad${i}`, (b) => ({ ...b, colors: (b.colors || []).map((x, j) => (j === i ? c : x)) })),
        ),
      );
      if (i === 2)
        rows.push(
          f.action('fa-xmark', null, 'Retirer la 3ᵉ couleur', () =>
            stepBg((b) => ({ ...b, colors: (b.colors || []).slice(0, 2) })),
          ),
        );
    });
    if (colours.length === 2)
      rows.push(
        f.action('fa-plus', '3ᵉ couleur', '3ᵉ couleur', () =>
          stepBg((b) => ({ ...b, colors: [...(b.colors || []).slice(0, 2), '#f5c542'] })),
        ),
      );
    rows.push(
      f.numberRow(
        'Angle',
        '°',
        0,
        359,
        () => read().angle ?? 135,
        (v) => setBg('angle', (b) => ({ ...b, angle: v })),
      ),
    );
  } else if (bg.kind === 'image') {
    rows.push(
      ...chooser(f, t, 'Choisir une image', !!bg.file, (file) => stepBg((b) => ({ ...b, file }))),
      f.sliderRow(
        'Flou',
        'px',
        0,
        40,
        () => read().blur ?? 0,
        (v) => setBg('blur', (b) => ({ ...b, blur: v })),
      ),
      f.segmentRow(
        'Cadrage',
        FITS,
        () => read().fit || 'remplir',
        (fit) => stepBg((b) => ({ ...b, fit })),
      ),
    );
    if (bg.file) {
      rows.push(
        f.sliderRow(
          'Zoom',
          '%',
          100,
          400,
          () => read().zoom ?? 100,
          (v) => setBg('bg-zoom', (b) => ({ ...b, zoom: v })),
        ),
        f.sliderRow(
          'Horizontal',
          '%',
          0,
          100,
          () => read().x ?? 50,
          (v) => setBg('bg-x', (b) => ({ ...b, x: v })),
        ),
        f.sliderRow(
          'Vertical',
          '%',
          0,
          100,
          () => read().y ?? 50,
          (v) => setBg('bg-y', (b) => ({ ...b, y: v })),
        ),
      );
      if (!t.many) {
        const move = el('button', {
          type: 'button',
          class: 'btn btn-secondary btn-sm crt-bg-move',
          onclick: () => t.setBackgroundMove(!t.backgroundMove()),
        });
        f.live(() => {
          const on = t.backgroundMove();
          const label = on ? 'Terminer' : "Déplacer l'image à la souris";
          if (move.textContent !== ` ${label}`) move.replaceChildren(icon('fa-up-down-left-right'), ` ${label}`);
          move.classList.toggle('btn-primary', on);
          move.classList.toggle('btn-secondary', !on);
          move.setAttribute('aria-pressed', String(on));
        });
        rows.push(move, f.note("Ou double-clic sur la case : glissez l'image, la molette zoome."));
      }
      rows.push(
        f.action('fa-rotate-left', "Recentrer l'image", "Recentrer l'image", () =>
          stepBg((b) => ({ ...b, zoom: 100, x: 50, y: 50 })),
        ),
      );
    }
  } else {
    rows.push(
      f.colourRow('Couleur', () => styleOf(t.first()).fill || '#000000', setStyle('fill')),
      f.sliderRow('Opacité', '%', 0, 100, () => styleOf(t.first()).fill_alpha ?? 0, setStyle('fill_alpha')),
    );
  }
  return f.section('Fond', ...rows);
}

// "Image dedans": a picture shown inside the case.
export function pictureSection(f, t) {
  const k = kindOf(t.first());
  const set = (field) => (value) => t.step((e) => ({ ...e, kind: { ...kindOf(e), [field]: value } }));
  return f.section(
    'Image dedans',
    ...chooser(f, t, 'Choisir une image', !!k.picture, set('picture')),
    k.picture
      ? f.segmentRow('Cadrage', FITS, () => kindOf(t.first()).picture_fit || 'remplir', set('picture_fit'))
      : null,
  );
}

// The look of the case (section "Case"; a grid's is "Apparence des cases").
export function lookSection(f, t, title = 'Case') {
  const first = t.first();
  const look = lookOf(first);
  const s = () => styleOf(t.first());
  const stepLook = (change) => t.step((e) => ({ ...e, kind: { ...kindOf(e), look: change(lookOf(e)) } }));
  const rows = [
    f.segmentRow(
      'Apparence',
      [
        ['forme', 'Forme'],
        ['design', 'Design'],
        ['cadre', 'Cadre perso'],
      ],
      () => lookOf(t.first()).kind,
      (kind) => t.step((e) => switchedLook(e, kind)),
    ),
  ];
  if (look.kind === 'forme') {
    rows.push(
      f.selectRow(
        'Forme',
        SHAPES,
        () => lookOf(t.first()).shape || 'arrondi',
        (shape) => stepLook((l) => ({ ...l, shape })),
      ),
    );
    if (look.shape === 'rectangle' || look.shape === 'arrondi' || !look.shape)
      rows.push(
        f.numberRow(
          'Coins arrondis',
          'px',
          0,
          radiusMax(first),
          () => s().radius ?? 0,
          (v) => t.write('radius', (e) => ({ ...e, style: { ...styleOf(e), radius: Math.min(v, radiusMax(e)) } })),
        ),
      );
  } else if (look.kind === 'design') {
    rows.push(
      f.selectRow(
        'Design',
        STYLE_GROUPS,
        () => lookOf(t.first()).style || 'cartes-arrondies',
        (style) => stepLook((l) => ({ ...l, style })),
      ),
      f.note("Les cases des designs de l'« Overlay de la scène ». Leur accent suit la couleur ci-dessous."),
    );
  } else if (look.kind === 'cadre') {
    rows.push(
      f.action('fa-image', look.file ? 'Remplacer le cadre' : 'Importer un cadre', 'Image du cadre', async () => {
        const file = await t.importPicture();
        if (file) stepLook((l) => ({ ...l, file }));
      }),
      look.file ? null : f.note('Une image (PNG transparent conseillé) étirée sur toute la case.'),
    );
  }
  return f.section(title, ...rows);
}

const fillRows = (f, t) => {
  const s = () => styleOf(t.first());
  const setStyle = styleSetter(t);
  return [
    f.colourRow('Fond', () => s().fill || '#000000', setStyle('fill')),
    f.sliderRow('Opacité du fond', '%', 0, 100, () => s().fill_alpha ?? 0, setStyle('fill_alpha')),
  ];
};

// The colours of a grid's cases: a design's accent, else their fill and border.
export function gridColourSection(f, t) {
  if (lookOf(t.first()).kind === 'design') return shapeSections(f, t)[0];
  const s = () => styleOf(t.first());
  const setStyle = styleSetter(t);
  return f.section(
    'Couleurs des cases',
    ...fillRows(f, t),
    f.colourRow('Contour', () => s().border || '#f5c542', setStyle('border')),
    f.numberRow('Épaisseur', 'px', 0, 20, () => s().border_px ?? 0, setStyle('border_px')),
  );
}

// What follows the library frame section: for a shape look its ring frame, border, shadow,
// background, picture inside (one case only) and animation; a design's accent; a cadre look's
// fill, border and shadow.
export function shapeSections(f, t) {
  const first = t.first();
  const look = lookOf(first);
  const k = kindOf(first);
  const s = () => styleOf(t.first());
  const setStyle = styleSetter(t);
  const shadow = f.checkRow('Ombre', () => s().shadow, setStyle('shadow'));
  if (look.kind === 'design')
    return [
      f.section(
        'Couleurs du design',
        f.colourRow('Accent', () => s().border || '#f5c542', setStyle('border')),
      ),
    ];
  if (look.kind === 'cadre')
    return [
      f.section(
        'Fond, contour et ombre',
        ...fillRows(f, t),
        f.colourRow('Contour', () => s().border || '#f5c542', setStyle('border')),
        f.numberRow('Épaisseur', 'px', 0, 20, () => s().border_px ?? 0, setStyle('border_px')),
        shadow,
      ),
    ];
  if (look.kind !== 'forme') return [];
  const shape = look.shape || 'arrondi';
  const frame = ringFrame(k.frame).id;
  const hexagon = shape === 'hexagone';
  const picker = ringFramePicker({
    read: () => ({ frame: kindOf(t.first()).frame, shape: lookOf(t.first()).shape, border: s().border }),
    choose: (id) => t.step((e) => ({ ...e, kind: { ...kindOf(e), frame: id } })),
  });
  f.live(picker.draw);
  const out = [
    f.section('Design du cadre', picker.node, hexagon ? f.note("Pas de design pour l'hexagone") : null),
    f.section(
      'Cadre',
      ownColours(frame, shape)
        ? f.note(`Le design « ${ringFrame(frame).label} » garde ses propres couleurs.`)
        : f.colourRow('Couleur du cadre', () => s().border || '#f5c542', setStyle('border')),
      frame === 'aucun' || hexagon
        ? f.numberRow('Épaisseur', 'px', 0, 20, () => s().border_px ?? 0, setStyle('border_px'))
        : null,
      shadow,
    ),
    backgroundSection(f, t),
  ];
  if (!t.many) out.push(pictureSection(f, t));
  if (ringAnimates(frame, shape))
    out.push(
      f.section(
        'Animation',
        f.checkRow(
          'Animer le cadre',
          () => !!kindOf(t.first()).animate,
          (on) => t.step((e) => ({ ...e, kind: { ...kindOf(e), animate: on } })),
        ),
      ),
    );
  return out;
}
