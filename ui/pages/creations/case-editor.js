// The inspector's sections of one case: its look (a shape, a design of the scene board or a
// picture of its own), its ring frame and frame colours, its background (a colour, a gradient or
// a picture that can be moved and zoomed inside it), the picture inside it, and its content (a
// gift and a text). Every value is written through the inspector's edit helpers, so that a
// typed number or colour is one history step per field.
import { el, icon } from '../../runtime/dom.js';
import { STYLE_GROUPS } from '../../components/board-panel/board-rules.js';
import { RING_FRAMES, RING_THEMES, ringAnimates, ringFrame } from '../../../overlay-pages/shared/creation-model.js';
import { giftPicture } from '../../components/gift-picker.js';

const SHAPES = [
  ['rectangle', 'Rectangle'],
  ['arrondi', 'Arrondi'],
  ['cercle', 'Cercle'],
  ['hexagone', 'Hexagone'],
];
const LOOKS = [
  ['forme', 'Forme'],
  ['design', 'Design'],
  ['cadre', 'Cadre perso'],
];
const FITS = [
  ['remplir', 'Remplir'],
  ['ajuster', 'Ajuster'],
];
const NEW_LOOK = {
  forme: { kind: 'forme', shape: 'arrondi' },
  design: { kind: 'design', style: 'cartes-arrondies' },
  cadre: { kind: 'cadre', file: '' },
};
const NEW_PICTURE_BACKGROUND = { kind: 'image', file: '', blur: 0, fit: 'remplir', zoom: 100, x: 50, y: 50 };
const THIRD_COLOUR = '#f5c542';

const isCase = (e) => !!e && !!e.kind && e.kind.type === 'case';
// A grid's cases wear a look as a case does.
const hasLook = (e) => isCase(e) || (!!e && !!e.kind && e.kind.type === 'grid');
const lookOf = (e) => (e.kind.look && typeof e.kind.look === 'object' ? e.kind.look : NEW_LOOK.forme);
const backgroundOf = (e) =>
  e.kind.background && typeof e.kind.background === 'object' ? e.kind.background : { kind: 'couleur' };
const withColours = (e, colors) =>
  backgroundOf(e).kind === 'degrade' ? { ...e, kind: { ...e.kind, background: { ...backgroundOf(e), colors } } } : e;
const hasLibrary = (e) => !!(e.kind.lib && typeof e.kind.lib.frame === 'string' && e.kind.lib.frame);

// The case with the look of `kind`, and its font changed with it: a design's own font when the
// case takes a design it did not have, "Inter" for an empty font leaving the designs.
export function withLook(e, kind) {
  const was = lookOf(e).kind;
  if (was === kind || !NEW_LOOK[kind]) return e;
  const style = { ...(e.style || {}) };
  if (kind === 'design') style.font = '';
  else if (!style.font) style.font = 'Inter';
  return { ...e, style, kind: { ...e.kind, look: { ...NEW_LOOK[kind] } } };
}

// The case with a background of `kind`; one already of that kind stays as it is.
export function withBackground(e, kind) {
  if (backgroundOf(e).kind === kind) return e;
  const fill = (e.style && e.style.fill) || '';
  const background =
    kind === 'degrade'
      ? { kind, colors: [/^#[0-9a-f]{6}$/.test(fill) ? fill : '#6a5cff', '#ff5f9e'], angle: 135 }
      : kind === 'image'
        ? { ...NEW_PICTURE_BACKGROUND }
        : { kind: 'couleur' };
  return { ...e, kind: { ...e.kind, background } };
}

// `api` is the inspector's (working(), edit(after, tag), selected(), selection(), importPicture(),
// pickGift(current), giftName(id), gift(id), backgroundMove(on), backgroundMoving()); `kit` holds
// the inspector's field builders.
export function createCaseEditor(api, kit) {
  // Several cases at once: every change goes to each selected case, from its own record; the
  // fields show the first one's values.
  let many = false;
  const targets = () => {
    if (many) return (api.selection ? api.selection() : []).filter(isCase);
    return hasLook(api.selected()) ? [api.selected()] : [];
  };
  const current = () => targets()[0] || null;
  // `change` applied to every target as one step; a `tag` merges the typing of one field.
  const write = (change, tag) => {
    const list = targets();
    const c = api.working();
    if (!list.length || !c) return;
    const ids = new Set(list.map((x) => x.id));
    const merge = tag ? (many ? `cases:${[...ids].join(',')}:${tag}` : `prop:${list[0].id}:${tag}`) : null;
    api.edit({ ...c, elements: c.elements.map((x) => (ids.has(x.id) ? change(x) : x)) }, merge);
  };
  const whole = (change) => write(change, null);
  const tagged = (field, change) => write(change, field);
  const setStyle = (field) => (value) =>
    tagged(field, (e) => ({ ...e, style: { ...(e.style || {}), [field]: value } }));
  const setLook = (field, value) =>
    whole((e) => ({ ...e, kind: { ...e.kind, look: { ...lookOf(e), [field]: value } } }));
  const setBackground = (field, value, tag) => {
    const change = (e) => ({ ...e, kind: { ...e.kind, background: { ...backgroundOf(e), [field]: value } } });
    if (tag) tagged(tag, change);
    else whole(change);
  };
  const styleNumber = (label, unit, field, min, max, fallback) =>
    kit.numberRow(
      label,
      unit,
      min,
      max,
      () => (current() && current().style ? current().style[field] : fallback) ?? fallback,
      setStyle(field),
    );
  const styleColour = (label, field, fallback) =>
    kit.colourRow(label, () => (current() && current().style && current().style[field]) || fallback, setStyle(field));
  const shadowRow = () =>
    kit.checkRow(
      'Ombre',
      () => !!(current().style || {}).shadow,
      (v) => whole((e) => ({ ...e, style: { ...(e.style || {}), shadow: v } })),
    );
  const radiusRow = (e) =>
    styleNumber('Coins arrondis', 'px', 'radius', 0, Math.max(20, Math.round(Math.min(e.w, e.h) / 2)), 0);

  // Segmented buttons: one pressed, each a choice of its own.
  const segments = (label, options, value, write) =>
    el(
      'div',
      { class: 'crt-field crt-segments', role: 'group', 'aria-label': label },
      el('span', null, label),
      el(
        'div',
        { class: 'crt-button-row' },
        options.map(([v, text]) =>
          el(
            'button',
            {
              type: 'button',
              class: `btn btn-sm ${v === value ? 'btn-primary' : 'btn-secondary'}`,
              'aria-pressed': String(v === value),
              'data-value': v,
              onclick: () => v !== value && write(v),
            },
            text,
          ),
        ),
      ),
    );
  // A select with option groups: [[group label, [[value, text], …]], …].
  const groupedSelect = (label, groups, value, write) => {
    const select = el(
      'select',
      { class: 'form-control', 'aria-label': label },
      groups.map(([name, options]) =>
        el(
          'optgroup',
          { label: name },
          options.map(([v, text]) => el('option', { value: v }, text)),
        ),
      ),
    );
    select.value = value;
    select.addEventListener('change', () => write(select.value));
    return el('label', { class: 'crt-field crt-field-text' }, el('span', null, label), select);
  };
  const pictureButtons = (label, file, set) => [
    kit.action('fa-image', label, label, async () => {
      const picked = await api.importPicture();
      if (picked) set(picked);
    }),
    file ? kit.action('fa-xmark', 'Retirer', 'Retirer', () => set('')) : null,
  ];

  // What the case's sections are built on.
  function key(e) {
    if (hasLook(e) && !isCase(e)) return lookKey(lookOf(e));
    if (!isCase(e)) return '';
    const look = lookOf(e);
    const bg = backgroundOf(e);
    return JSON.stringify([
      look.kind,
      look.kind === 'forme' ? look.shape : look.kind === 'cadre' ? !!look.file : '',
      e.kind.gift_id != null,
      e.kind.frame || 'aucun',
      bg.kind,
      Array.isArray(bg.colors) ? bg.colors.length : 0,
      !!bg.file,
      !!e.kind.picture,
      api.backgroundMoving() === e.id,
    ]);
  }

  // The look of a case, or of a grid's cases (`title` "Apparence des cases").
  function lookSection(e, title = 'Case') {
    const look = lookOf(e);
    const rows = [segments('Apparence', LOOKS, look.kind, (kind) => whole((x) => withLook(x, kind)))];
    if (look.kind === 'forme') {
      const shape = SHAPES.some(([v]) => v === look.shape) ? look.shape : 'arrondi';
      rows.push(kit.selectRow('Forme', SHAPES, shape, (v) => setLook('shape', v)));
      if (shape === 'rectangle' || shape === 'arrondi') rows.push(radiusRow(e));
    } else if (look.kind === 'design') {
      rows.push(
        groupedSelect('Design', STYLE_GROUPS, look.style || 'cartes-arrondies', (v) => setLook('style', v)),
        el(
          'p',
          { class: 'hint' },
          "Les cases des designs de l'« Overlay de la scène ». Leur accent suit la couleur ci-dessous.",
        ),
      );
    } else {
      rows.push(
        ...pictureButtons(look.file ? 'Remplacer le cadre' : 'Importer un cadre', '', (f) => setLook('file', f)),
      );
      if (!look.file)
        rows.push(el('p', { class: 'hint' }, 'Une image (PNG transparent conseillé) étirée sur toute la case.'));
    }
    return kit.section(title, rows);
  }

  function backgroundSection(e) {
    const bg = backgroundOf(e);
    const rows = [
      segments(
        'Type',
        [
          ['couleur', 'Couleur'],
          ['degrade', 'Dégradé'],
          ['image', 'Image'],
        ],
        bg.kind,
        (kind) => whole((x) => withBackground(x, kind)),
      ),
    ];
    if (bg.kind === 'degrade') {
      const colours = Array.isArray(bg.colors) ? bg.colors : [];
      colours.forEach((_, i) => {
        const row = kit.colourRow(
          `Couleur ${i + 1}`,
          () => (backgroundOf(current()).colors || [])[i] || '#000000',
          (v) =>
            tagged(`grad${i}`, (x) => {
              const list = [...(backgroundOf(x).colors || [])];
              if (i >= list.length) return x;
              list[i] = v;
              return withColours(x, list);
            }),
        );
        rows.push(row);
        if (i === 2)
          rows.push(
            kit.action('fa-xmark', 'Retirer la 3ᵉ couleur', 'Retirer la 3ᵉ couleur', () =>
              whole((x) => withColours(x, (backgroundOf(x).colors || []).slice(0, 2))),
            ),
          );
      });
      if (colours.length === 2)
        rows.push(
          kit.action('fa-plus', '3ᵉ couleur', '3ᵉ couleur', () =>
            whole((x) => withColours(x, [...(backgroundOf(x).colors || []).slice(0, 2), THIRD_COLOUR])),
          ),
        );
      rows.push(
        kit.numberRow(
          'Angle',
          '°',
          0,
          359,
          () => backgroundOf(current()).angle ?? 135,
          (v) => setBackground('angle', v, 'angle'),
        ),
      );
    } else if (bg.kind === 'image') {
      rows.push(...pictureButtons('Choisir une image', bg.file, (f) => setBackground('file', f)));
      rows.push(
        kit.numberRow(
          'Flou',
          'px',
          0,
          40,
          () => backgroundOf(current()).blur ?? 0,
          (v) => setBackground('blur', v, 'blur'),
        ),
        segments('Cadrage', FITS, bg.fit === 'ajuster' ? 'ajuster' : 'remplir', (v) => setBackground('fit', v)),
      );
      if (bg.file) {
        rows.push(
          kit.numberRow(
            'Zoom',
            '%',
            100,
            400,
            () => backgroundOf(current()).zoom ?? 100,
            (v) => setBackground('zoom', v, 'bg-zoom'),
          ),
          kit.numberRow(
            'Horizontal',
            '%',
            0,
            100,
            () => backgroundOf(current()).x ?? 50,
            (v) => setBackground('x', v, 'bg-x'),
          ),
          kit.numberRow(
            'Vertical',
            '%',
            0,
            100,
            () => backgroundOf(current()).y ?? 50,
            (v) => setBackground('y', v, 'bg-y'),
          ),
        );
        if (!many) {
          const moving = api.backgroundMoving() === e.id;
          rows.push(
            kit.action(
              'fa-up-down-left-right',
              moving ? 'Terminer' : "Déplacer l'image à la souris",
              "Déplacer l'image à la souris",
              () => api.backgroundMove(!moving),
              `btn btn-sm ${moving ? 'btn-primary' : 'btn-secondary'}`,
            ),
            el('p', { class: 'hint' }, "Ou double-clic sur la case : glissez l'image, la molette zoome."),
          );
        }
        rows.push(
          kit.action('fa-rotate-left', "Recentrer l'image", "Recentrer l'image", () =>
            whole((x) => ({ ...x, kind: { ...x.kind, background: { ...backgroundOf(x), zoom: 100, x: 50, y: 50 } } })),
          ),
        );
      }
    } else {
      rows.push(styleColour('Couleur', 'fill', '#000000'), styleNumber('Opacité', '%', 'fill_alpha', 0, 100, 0));
    }
    return kit.section('Fond', rows);
  }

  function pictureSection(e) {
    const rows = pictureButtons('Choisir une image', e.kind.picture, (f) =>
      whole((x) => ({ ...x, kind: { ...x.kind, picture: f } })),
    );
    if (e.kind.picture)
      rows.push(
        segments('Cadrage', FITS, e.kind.picture_fit === 'ajuster' ? 'ajuster' : 'remplir', (v) =>
          whole((x) => ({ ...x, kind: { ...x.kind, picture_fit: v } })),
        ),
      );
    return kit.section('Image dedans', rows);
  }

  // The sections under the look of a shape: its ring frame, frame colours, background, picture
  // and animation.
  function shapeSections(e) {
    const look = lookOf(e);
    const hexagon = look.shape === 'hexagone';
    const frame = ringFrame(e.kind.frame);
    const rings = groupedSelectRings(e, hexagon);
    const frameRows = [];
    if (frame.id === 'aucun' || hexagon || frame.recolour)
      frameRows.push(styleColour('Couleur du cadre', 'border', '#f5c542'));
    else frameRows.push(el('p', { class: 'hint' }, `Le design « ${frame.label} » garde ses propres couleurs.`));
    if (frame.id === 'aucun' || hexagon) frameRows.push(styleNumber('Épaisseur', 'px', 'border_px', 0, 20, 0));
    frameRows.push(shadowRow());
    const out = [rings, kit.section('Cadre', frameRows), backgroundSection(e)];
    if (!many) out.push(pictureSection(e));
    if (!hexagon && ringAnimates(frame.id, look.shape === 'cercle' ? 'cercle' : look.shape))
      out.push(
        kit.section(
          'Animation',
          kit.checkRow(
            'Animer le cadre',
            () => !!current().kind.animate,
            (v) => whole((x) => ({ ...x, kind: { ...x.kind, animate: v } })),
          ),
        ),
      );
    return out;
  }
  function groupedSelectRings(e, hexagon) {
    const groups = RING_THEMES.map((t) => [
      t.label,
      RING_FRAMES.filter((f) => f.theme === t.id).map((f) => [f.id, f.label]),
    ]);
    const row = groupedSelect('Design du cadre', groups, ringFrame(e.kind.frame).id, (v) =>
      whole((x) => ({ ...x, kind: { ...x.kind, frame: v } })),
    );
    row.querySelector('select').disabled = hexagon;
    return kit.section(
      'Design du cadre',
      row,
      hexagon ? el('p', { class: 'hint' }, "Pas de design pour l'hexagone") : null,
    );
  }

  function contentSection(e) {
    const id = e.kind.gift_id;
    const gift = id != null ? api.gift(id) : null;
    return kit.section(
      'Contenu',
      el(
        'p',
        { class: 'crt-gift-name crt-case-gift' },
        gift && gift.image ? giftPicture(gift) : icon('fa-gift'),
        ` ${id != null ? api.giftName(id) : 'Aucun cadeau'}`,
      ),
      kit.action(
        id != null ? 'fa-arrows-rotate' : 'fa-plus',
        id != null ? 'Changer de cadeau' : 'Ajouter un cadeau',
        id != null ? 'Changer de cadeau' : 'Ajouter un cadeau',
        async () => {
          const picked = await api.pickGift(current() ? current().kind.gift_id : null);
          if (picked !== null) whole((x) => ({ ...x, kind: { ...x.kind, gift_id: picked } }));
        },
      ),
      id != null
        ? kit.action('fa-xmark', 'Retirer le cadeau', 'Retirer le cadeau', () =>
            whole((x) => ({ ...x, kind: { ...x.kind, gift_id: null } })),
          )
        : null,
      kit.textRow('Texte', 'Sans texte', () => current().kind.text || '', kit.setKind('text')),
    );
  }

  // The sections of one case, or with `several` those of the first of several cases, whose
  // changes go to all of them (no picture inside, no background move, no content); `library` is
  // the library frame section.
  function sections(e, library, several = false) {
    many = several;
    const look = lookOf(e);
    const out = [lookSection(e), library];
    if (hasLibrary(e)) {
      if (!many) out.push(pictureSection(e));
    } else if (look.kind === 'forme') out.push(...shapeSections(e));
    else if (look.kind === 'design')
      out.push(kit.section('Couleurs du design', styleColour('Accent', 'border', '#f5c542')));
    else
      out.push(
        kit.section(
          'Fond, contour et ombre',
          styleColour('Fond', 'fill', '#000000'),
          styleNumber('Opacité du fond', '%', 'fill_alpha', 0, 100, 0),
          styleColour('Contour', 'border', '#f5c542'),
          styleNumber('Épaisseur', 'px', 'border_px', 0, 20, 0),
          shadowRow(),
        ),
      );
    if (!many) out.push(contentSection(e));
    return out;
  }

  const lookKey = (look) =>
    `${look.kind}|${look.kind === 'forme' ? look.shape : look.kind === 'cadre' ? !!look.file : ''}`;

  const gridLook = (e) => {
    many = false;
    return lookSection(e, 'Apparence des cases');
  };

  return { key, sections, look: gridLook };
}
