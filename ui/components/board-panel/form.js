// The board panel's form: its appearance, text and advanced settings, each control writing its
// field into the panel's settings (which saves them by itself). The controls are made once, when
// the settings are first read; each drawing writes the settings into them and puts in the steps
// those that the layout offers, so that the control being used (a switch, a layout's button, a
// slider being dragged) stays the same element.
import { el } from '../../runtime/dom.js';
import { place, setAttrs, setText, showChecked, showValue } from '../../runtime/drawing.js';
import { modal } from '../../runtime/dialog.js';
import { FONT_GROUPS, FONT_TABLE } from '../../runtime/overlay-looks.js';
import { STYLE_GROUPS, clampNumber } from './board-rules.js';
import { changed, set, someImage } from './saving.js';

// A control's part as the steps hold it: a label before the control, known by `key` among the
// parts of its step.
const part = (key, label, control) =>
  el('label', { class: 'bp-field', 'data-key': key }, el('span', null, label), control);

// A slider over the shown value, which is `factor` times the stored one (the tiles' slider
// shows the tile, twice the stored gift size); `store` turns the value into the stored one.
function slider(p, key, label, name, lo, hi, fallback, unit, { factor = 1, store = (v) => v } = {}) {
  const valueOf = () => {
    const stored = Number(p.settings[name]);
    return clampNumber(Number.isFinite(stored) ? stored * factor : undefined, lo, hi, fallback * factor);
  };
  const first = valueOf();
  const shown = el('span', { class: 'bp-value' }, `${first}${unit}`);
  const input = el('input', { type: 'range', min: lo, max: hi, step: 1, value: first, 'data-field': name });
  input.addEventListener('input', () => {
    const v = clampNumber(input.value, lo, hi, fallback * factor);
    setText(shown, `${v}${unit}`);
    set(p, name, store(Math.round(v / factor)));
  });
  const node = el('label', { class: 'bp-field', 'data-key': key }, el('span', null, label, ' ', shown), input);
  return {
    node,
    show() {
      const value = valueOf();
      if (showValue(input, value)) setText(shown, `${value}${unit}`);
    },
  };
}

function number(p, key, name, lo, hi, fallback) {
  const label = el('span');
  const input = el('input', { type: 'number', class: 'form-control', min: lo, max: hi, step: 1, 'data-field': name });
  input.addEventListener('change', () => {
    const v = clampNumber(input.value, lo, hi, fallback);
    input.value = String(v);
    set(p, name, v);
  });
  return {
    node: el('label', { class: 'bp-field', 'data-key': key }, label, input),
    show(text) {
      setText(label, text);
      showValue(input, clampNumber(p.settings[name], lo, hi, fallback));
    },
  };
}

// A switch; one whose change shows or hides other controls draws the form again (`drawAgain`).
function toggle(p, label, name, drawAgain = false, inverted = false) {
  const input = el('input', { type: 'checkbox', 'data-field': name });
  input.addEventListener('change', () => set(p, name, inverted ? !input.checked : input.checked, drawAgain));
  return {
    node: el('label', { class: 'bp-check', 'data-key': name }, input, ' ', label),
    show: () => showChecked(input, inverted ? p.settings[name] === false : p.settings[name] === true),
  };
}

function colour(p, label, name, fallback) {
  const input = el('input', { type: 'color', 'data-field': name });
  input.addEventListener('input', () => set(p, name, input.value));
  return { node: part(name, label, input), show: () => showValue(input, p.settings[name] || fallback) };
}

function select(p, label, name, options, fallback) {
  const input = el('select', { class: 'form-control', 'data-field': name });
  for (const [value, text] of options) input.appendChild(el('option', { value }, text));
  input.addEventListener('change', () => set(p, name, input.value, true));
  return {
    node: part(name, label, input),
    show: () => showValue(input, options.some(([v]) => v === p.settings[name]) ? p.settings[name] : fallback),
  };
}

function fontSelect(p) {
  const input = el('select', { class: 'form-control', 'data-field': 'font' });
  input.appendChild(el('option', { value: 'style' }, 'Police du style'));
  for (const group of FONT_GROUPS) {
    const options = FONT_TABLE.filter((f) => f.group === group).map((f) => {
      const option = el('option', { value: f.id }, f.label);
      option.style.fontFamily = f.stack;
      return option;
    });
    input.appendChild(el('optgroup', { label: group }, options));
  }
  input.addEventListener('change', () => set(p, 'font', input.value));
  return {
    node: part('font', 'Police', input),
    show: () => showValue(input, FONT_TABLE.some((f) => f.id === p.settings.font) ? p.settings.font : 'style'),
  };
}

// A row of buttons of which the current one is marked; `current()` reads it from the settings.
function segments(p, key, label, options, current, choose) {
  const buttons = options.map(([value, text]) =>
    el(
      'button',
      {
        type: 'button',
        class: 'btn btn-sm btn-secondary',
        'data-value': value,
        onclick: () => {
          choose(value);
          drawForm(p);
          // The rows' tools follow the layout (the side columns have their own).
          p.drawRows();
        },
      },
      text,
    ),
  );
  return {
    node: part(key, label, el('div', { class: 'bp-segments' }, buttons)),
    show() {
      const now = current();
      for (const b of buttons)
        setAttrs(b, { class: `btn btn-sm ${b.dataset.value === now ? 'btn-primary' : 'btn-secondary'}` });
    },
  };
}

function styleSelect(p) {
  const input = el('select', { class: 'form-control', 'data-field': 'style' });
  for (const [group, styles] of STYLE_GROUPS) {
    input.appendChild(
      el(
        'optgroup',
        { label: group },
        styles.map(([v, t]) => el('option', { value: v }, t)),
      ),
    );
  }
  input.addEventListener('change', () => set(p, 'style', input.value));
  p.galleryButton = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-secondary btn-sm bp-gallery-open',
      title: 'Voir tous les styles en miniature',
      disabled: !p.previewAddress,
      onclick: () => openGallery(p),
    },
    'Choisir un style…',
  );
  return {
    node: el('div', { class: 'bp-style', 'data-key': 'style' }, part('style-field', 'Style', input), p.galleryButton),
    show: () => showValue(input, p.settings.style),
  };
}

// Every style drawn by the board page itself, in a frame; a pick there sets the style at once.
function openGallery(p) {
  if (!p.previewAddress) return;
  const known = STYLE_GROUPS.flatMap(([, styles]) => styles.map(([value]) => value));
  const frame = el('iframe', {
    class: 'bp-gallery',
    src: `${p.previewAddress}&galerie=1`,
    title: "Styles de l'overlay de la scène",
  });
  const listen = (e) => {
    if (!frame.contentWindow || e.source !== frame.contentWindow) return;
    const data = e.data;
    if (!data || data.type !== 'sb-style' || !known.includes(data.id)) return;
    set(p, 'style', data.id, true);
  };
  window.addEventListener('message', listen);
  modal({
    title: 'Choisir un style',
    large: true,
    body: [
      el(
        'p',
        { class: 'hint' },
        "Clique sur un style : l'overlay l'utilise aussitôt (avec tes cadeaux, ta police et tes couleurs).",
      ),
      frame,
    ],
    buttons: [{ label: 'Fermer', value: true }],
  }).then(() => window.removeEventListener('message', listen));
}

// A legend's layout: scrolling, a line per trigger or a turning card, then what that one offers.
function legendLayout(p) {
  const disposition = segments(
    p,
    'disposition',
    'Disposition',
    [
      ['scroll', 'Défilant'],
      ['line', 'Une ligne par déclencheur'],
      ['rotate', 'Carte qui tourne'],
    ],
    () => (p.settings.rotate ? 'rotate' : p.settings.scroll ? 'scroll' : 'line'),
    (v) => {
      p.settings.scroll = v === 'scroll';
      p.settings.rotate = v === 'rotate';
      p.settings.layout = 'ligne';
      p.settings.per_row = 1;
      changed(p);
    },
  );
  const speed = slider(p, 'scroll_speed', 'Vitesse de défilement', 'scroll_speed', 10, 300, 60, ' px/s');
  const side = segments(
    p,
    'side',
    "Côté de l'écran",
    [
      ['left', 'À gauche'],
      ['right', 'À droite'],
    ],
    () => (p.settings.align === 'right' ? 'right' : 'left'),
    (v) => set(p, 'align', v),
  );
  const sideHint = el('p', { class: 'hint' }, "Les cadeaux restent toujours du côté du bord de l'écran.");
  const turn = slider(p, 'rotate_s', 'Durée de chaque carte', 'rotate_s', 2, 30, 4, ' s');
  const all = [disposition, speed, side, turn];
  return {
    show: () => all.forEach((c) => c.show()),
    parts() {
      if (p.settings.scroll && !p.settings.rotate) return [disposition.node, speed.node];
      return [disposition.node, side.node, sideHint, p.settings.rotate ? turn.node : null];
    },
  };
}

// A scene board's layout: its format for the broadcasting software, then its disposition.
function sceneLayout(p) {
  const format = segments(
    p,
    'format',
    'Format (pour OBS)',
    [
      ['paysage', 'Paysage 16:9'],
      ['portrait', 'Portrait 9:16'],
    ],
    () => (p.settings.format === 'portrait' ? 'portrait' : 'paysage'),
    (v) => {
      if (v === 'portrait' && (p.settings.layout === 'carre' || p.settings.layout === 'ligne'))
        p.settings.layout = 'colonnes';
      set(p, 'format', v);
    },
  );
  const help = el('p', { class: 'hint bp-format-help' });
  const layout = segments(
    p,
    'layout',
    'Disposition',
    [
      ['ecran', 'Écran ajusté'],
      ['colonnes', 'Sur les côtés'],
      ['carre', 'Carré'],
      ['ligne', 'Ligne'],
    ],
    () => currentLayout(p),
    (v) => set(p, 'layout', v),
  );
  return {
    show() {
      format.show();
      layout.show();
      setText(
        help,
        p.settings.format === 'portrait'
          ? 'Pour un live vertical : source en 540 × 960 dans ZEZA Studio (jamais plus haute que ton écran, sinon ZEZA Studio la coupe au redémarrage), 1080 × 1920 dans OBS.'
          : 'Pour un live classique : source en 1706 × 960 dans ZEZA Studio (jamais plus haute que ton écran, sinon ZEZA Studio la coupe au redémarrage), 1920 × 1080 dans OBS.',
      );
    },
    parts: () => [format.node, help, layout.node],
  };
}

// The layout the form offers: a legend draws its lines; a board's stored layout outside the four counts as tiles.
function currentLayout(p) {
  if (p.legend) return 'ligne';
  return ['ecran', 'colonnes', 'carre', 'ligne'].includes(p.settings.layout) ? p.settings.layout : 'carre';
}

function layoutHelp(p) {
  if (p.legend) {
    if (p.settings.rotate)
      return "Une seule carte à la fois : la photo du cadeau et ce qu'il fait, puis la suivante après quelques secondes.";
    if (p.settings.scroll) return 'Une seule ligne qui défile en boucle : la photo du cadeau puis le nom du média.';
    return 'Une ligne par déclencheur : la photo du cadeau à gauche, le nom du média à côté.';
  }
  return {
    carre: "Une tuile carrée par déclencheur : le cadeau en grand, l'action dessous.",
    ecran:
      "Écran ajusté : des cartes de même largeur sur tout l'écran ; tout s'agrandit ou rétrécit pour tenir, sans rien couper (texte entier, 3 lignes au plus).",
    colonnes:
      "Sur les côtés (idéal portrait 9:16) : une colonne à gauche, une à droite, le centre reste libre pour la caméra et le jeu. Tout s'ajuste pour tenir ; « Auto » répartit les cadeaux moitié-moitié, ou choisis Gauche / Droite dans « Éléments ».",
    ligne: "Une ligne par déclencheur : le cadeau à gauche, l'action à côté.",
  }[currentLayout(p)];
}

// Step 3, the appearance: the style, the layout and what it offers, the sizes, the background and
// the outline, and the logo block once some row has a picture of its own.
function appearance(p) {
  const c = {
    style: styleSelect(p),
    layout: p.legend ? legendLayout(p) : sceneLayout(p),
    tiles: slider(p, 'gift_size_tiles', 'Taille des tuiles', 'gift_size', 60, 600, 64, ' px', { factor: 2 }),
    gifts: slider(p, 'gift_size', 'Taille des cadeaux', 'gift_size', 24, 300, 64, ' px'),
    pct: slider(p, 'gift_pct', 'Taille du cadeau', 'gift_pct', 20, 90, 50, ' %'),
    perRow: number(p, 'per_row', 'per_row', 1, 12, 1),
    edge: slider(p, 'edge_px', 'Marge au bord', 'edge_px', 0, 200, 24, ' px'),
    // 0 lets the page choose; any other width is at least 120 px.
    colW: slider(p, 'col_w', 'Largeur des colonnes (0 = automatique)', 'col_w', 0, 900, 0, ' px', {
      store: (v) => (v > 0 && v < 120 ? 120 : v),
    }),
    background: toggle(p, 'Enlever le fond (seulement les cadeaux et les textes)', 'background', true, true),
    keepFrame: toggle(p, 'Garder le cadre (cadre, image et cadeaux restent, seul le fond part)', 'keep_frame'),
    outline: toggle(p, 'Contour du cadeau', 'outline', true),
    outlineColour: colour(p, 'Couleur du contour', 'outline_color', '#ffffff'),
    outlinePx: slider(p, 'outline_px', 'Épaisseur', 'outline_px', 1, 10, 3, ' px'),
    giftPos: select(
      p,
      'Position du cadeau',
      'gift_pos',
      [
        ['haut-gauche', 'En haut à gauche'],
        ['haut-droite', 'En haut à droite'],
        ['bas-gauche', 'En bas à gauche'],
        ['bas-droite', 'En bas à droite'],
        ['centre', 'Au centre'],
      ],
      'bas-droite',
    ),
    imageFit: select(
      p,
      'Image',
      'image_fit',
      [
        ['cover', 'Remplir la tuile'],
        ['contain', 'Image entière'],
      ],
      'cover',
    ),
    badge: toggle(p, 'Fond rond derrière le petit logo', 'badge_bg'),
  };
  const help = el('p', { class: 'hint bp-layout-help' });
  const logoHelp = el(
    'p',
    { class: 'hint bp-logo-help' },
    'Avec une image personnalisée, le cadeau devient un petit logo :',
  );
  const head = el('h4', null, '3. Apparence');
  const node = el('section', { class: 'bp-step', 'data-key': 'appearance' }, head);
  return {
    node,
    draw() {
      const s = p.settings;
      const layout = currentLayout(p);
      for (const control of Object.values(c)) if (control !== c.perRow) control.show();
      c.perRow.show(layout === 'ecran' ? 'Cartes par ligne' : 'Éléments par ligne');
      setText(help, layoutHelp(p));
      place(
        node,
        head,
        c.style.node,
        c.layout.parts(),
        help,
        layout === 'carre' ? c.tiles.node : c.gifts.node,
        c.pct.node,
        p.legend || layout === 'colonnes' ? null : c.perRow.node,
        !p.legend && (layout === 'ecran' || layout === 'colonnes') ? c.edge.node : null,
        layout === 'colonnes' ? c.colW.node : null,
        c.background.node,
        s.background === false ? c.keepFrame.node : null,
        c.outline.node,
        s.outline ? c.outlineColour.node : null,
        s.outline ? c.outlinePx.node : null,
        someImage(p) ? [logoHelp, c.giftPos.node, c.imageFit.node, c.badge.node] : null,
      );
    },
  };
}

// Step 4, the text: its font, size and colour, its outline, and what the cards show.
function text(p) {
  const c = {
    font: fontSelect(p),
    size: slider(p, 'text_size', 'Taille du texte', 'text_size', 10, 160, 22, ' px'),
    colour: colour(p, 'Couleur du texte', 'text_color', '#ffffff'),
    outline: toggle(p, 'Contour du texte (lisible sur n’importe quel jeu)', 'text_outline', true),
    outlineColour: colour(p, 'Couleur du contour', 'text_outline_color', '#000000'),
    outlinePx: slider(p, 'text_outline_px', 'Épaisseur', 'text_outline_px', 1, 12, 4, ' px'),
    name: toggle(p, 'Afficher le nom du cadeau', 'show_name'),
    coins: toggle(p, 'Afficher le prix (pièces)', 'show_coins'),
  };
  const help = el(
    'p',
    { class: 'hint bp-text-help' },
    "La tuile s'agrandit avec le texte : il reste à la taille choisie, net et lisible.",
  );
  const head = el('h4', null, '4. Texte');
  const node = el('section', { class: 'bp-step', 'data-key': 'text' }, head);
  return {
    node,
    draw() {
      for (const control of Object.values(c)) control.show();
      const outlined = !!p.settings.text_outline;
      place(
        node,
        head,
        currentLayout(p) === 'carre' ? help : null,
        c.font.node,
        c.size.node,
        c.colour.node,
        c.outline.node,
        outlined ? c.outlineColour.node : null,
        outlined ? c.outlinePx.node : null,
        c.name.node,
        c.coins.node,
      );
    },
  };
}

// Step 5, the advanced settings, folded: all of them always there.
function advanced(p) {
  const title = el('input', {
    type: 'text',
    class: 'form-control',
    maxlength: 60,
    placeholder: "Titre de l'overlay",
    'data-field': 'title',
  });
  title.addEventListener('input', () => set(p, 'title', title.value));
  // Dimmed while the background is removed: it then has nothing to act on.
  const opacity = slider(p, 'bg_opacity', 'Opacité du fond', 'bg_opacity', 0, 100, 80, ' %');
  const controls = [
    toggle(p, 'Afficher le titre', 'show_title'),
    slider(p, 'gap', 'Espacement', 'gap', 0, 60, 10, ' px'),
    select(
      p,
      'Alignement',
      'align',
      [
        ['left', 'À gauche'],
        ['center', 'Centré'],
        ['right', 'À droite'],
      ],
      'left',
    ),
    slider(p, 'radius', 'Arrondi des coins', 'radius', 0, 40, 14, ' px'),
    slider(p, 'depth', 'Relief / ombre', 'depth', 0, 100, 50, ' %'),
    opacity,
    colour(p, "Couleur d'accent / cadre", 'accent_color', '#d4af37'),
    toggle(p, 'Animation discrète (entrée et respiration)', 'animate'),
  ];
  const node = el(
    'details',
    { class: 'bp-step bp-advanced' },
    el('summary', null, '5. Réglages avancés'),
    part('title', 'Titre', title),
    controls[0].node,
    controls[1].node,
    controls[2].node,
    controls[3].node,
    controls[4].node,
    controls[5].node,
    controls[6].node,
    controls[7].node,
  );
  return {
    node,
    draw() {
      showValue(title, p.settings.title || '');
      for (const control of controls) control.show();
      opacity.node.classList.toggle('bp-dim', p.settings.background === false);
    },
  };
}

export function drawForm(p) {
  if (!p.settings) return;
  if (!p.formParts) p.formParts = [appearance(p), text(p), advanced(p)];
  for (const step of p.formParts) step.draw();
  place(
    p.form,
    p.formParts.map((step) => step.node),
  );
}
