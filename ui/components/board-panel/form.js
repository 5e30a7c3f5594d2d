// The board panel's form: its appearance, text and advanced settings, each control writing its
// field into the panel's settings (which saves them by itself).
import { el, setChildren } from '../../runtime/dom.js';
import { redraw } from '../../runtime/redraw.js';
import { modal } from '../../runtime/dialog.js';
import { FONT_GROUPS, FONT_TABLE } from '../../runtime/overlay-looks.js';
import { STYLE_GROUPS, clampNumber } from './board-rules.js';
import { field, step } from './controls.js';
import { changed, set, someImage } from './saving.js';

// A slider over the shown value, which is `factor` times the stored one (the tiles' slider
// shows the tile, twice the stored gift size); `store` turns the value into the stored one.
function slider(p, label, name, lo, hi, fallback, unit, { factor = 1, store = (v) => v } = {}) {
  const stored = Number(p.settings[name]);
  const value = clampNumber(Number.isFinite(stored) ? stored * factor : undefined, lo, hi, fallback * factor);
  const shown = el('span', { class: 'bp-value' }, `${value}${unit}`);
  const input = el('input', { type: 'range', min: lo, max: hi, step: 1, value, 'data-field': name, 'data-key': name });
  input.addEventListener('input', () => {
    const v = clampNumber(input.value, lo, hi, fallback * factor);
    setChildren(shown, `${v}${unit}`);
    set(p, name, store(Math.round(v / factor)));
  });
  return el('label', { class: 'bp-field' }, el('span', null, label, ' ', shown), input);
}

function number(p, label, name, lo, hi, fallback) {
  const input = el('input', {
    type: 'number',
    class: 'form-control',
    min: lo,
    max: hi,
    step: 1,
    'data-field': name,
    'data-key': name,
    value: clampNumber(p.settings[name], lo, hi, fallback),
  });
  input.addEventListener('change', () => {
    const v = clampNumber(input.value, lo, hi, fallback);
    input.value = String(v);
    set(p, name, v);
  });
  return field(label, input);
}

function fontSelect(p) {
  const input = el('select', { class: 'form-control', 'data-field': 'font', 'data-key': 'font' });
  input.appendChild(el('option', { value: 'style' }, 'Police du style'));
  for (const group of FONT_GROUPS) {
    const options = FONT_TABLE.filter((f) => f.group === group).map((f) => {
      const option = el('option', { value: f.id }, f.label);
      option.style.fontFamily = f.stack;
      return option;
    });
    input.appendChild(el('optgroup', { label: group }, options));
  }
  input.value = FONT_TABLE.some((f) => f.id === p.settings.font) ? p.settings.font : 'style';
  input.addEventListener('change', () => set(p, 'font', input.value));
  return field('Police', input);
}

function toggle(p, label, name, redraw = false, inverted = false) {
  const input = el('input', { type: 'checkbox', 'data-field': name, 'data-key': name });
  input.checked = inverted ? p.settings[name] === false : p.settings[name] === true;
  input.addEventListener('change', () => set(p, name, inverted ? !input.checked : input.checked, redraw));
  return el('label', { class: 'bp-check' }, input, ' ', label);
}

function colour(p, label, name, fallback) {
  const input = el('input', {
    type: 'color',
    'data-field': name,
    'data-key': name,
    value: p.settings[name] || fallback,
  });
  input.addEventListener('input', () => set(p, name, input.value));
  return field(label, input);
}

function select(p, label, name, options, fallback) {
  const input = el('select', { class: 'form-control', 'data-field': name, 'data-key': name });
  for (const [value, text] of options) input.appendChild(el('option', { value }, text));
  input.value = options.some(([v]) => v === p.settings[name]) ? p.settings[name] : fallback;
  input.addEventListener('change', () => set(p, name, input.value, true));
  return field(label, input);
}

function segments(p, label, current, options, choose) {
  return field(
    label,
    el(
      'div',
      { class: 'bp-segments' },
      options.map(([value, text]) =>
        el(
          'button',
          {
            type: 'button',
            class: `btn btn-sm ${value === current ? 'btn-primary' : 'btn-secondary'}`,
            'data-value': value,
            'data-key': `${label}=${value}`,
            onclick: () => {
              choose(value);
              drawForm(p);
              // The rows' tools follow the layout (the side columns have their own).
              p.drawRows();
            },
          },
          text,
        ),
      ),
    ),
  );
}

function styleSelect(p) {
  const input = el('select', { class: 'form-control', 'data-field': 'style', 'data-key': 'style' });
  for (const [group, styles] of STYLE_GROUPS) {
    input.appendChild(
      el(
        'optgroup',
        { label: group },
        styles.map(([v, t]) => el('option', { value: v }, t)),
      ),
    );
  }
  input.value = p.settings.style;
  input.addEventListener('change', () => set(p, 'style', input.value));
  const gallery = el(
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
  return el('div', { class: 'bp-style' }, field('Style', input), gallery);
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

function layoutControls(p) {
  if (p.legend) {
    const current = p.settings.rotate ? 'rotate' : p.settings.scroll ? 'scroll' : 'line';
    const controls = [
      segments(
        p,
        'Disposition',
        current,
        [
          ['scroll', 'Défilant'],
          ['line', 'Une ligne par déclencheur'],
          ['rotate', 'Carte qui tourne'],
        ],
        (v) => {
          p.settings.scroll = v === 'scroll';
          p.settings.rotate = v === 'rotate';
          p.settings.layout = 'ligne';
          p.settings.per_row = 1;
          changed(p);
        },
      ),
    ];
    if (current === 'scroll') controls.push(slider(p, 'Vitesse de défilement', 'scroll_speed', 10, 300, 60, ' px/s'));
    else
      controls.push(
        segments(
          p,
          "Côté de l'écran",
          p.settings.align === 'right' ? 'right' : 'left',
          [
            ['left', 'À gauche'],
            ['right', 'À droite'],
          ],
          (v) => set(p, 'align', v),
        ),
        el('p', { class: 'hint' }, "Les cadeaux restent toujours du côté du bord de l'écran."),
      );
    if (current === 'rotate') controls.push(slider(p, 'Durée de chaque carte', 'rotate_s', 2, 30, 4, ' s'));
    return controls;
  }
  const layout = ['ecran', 'colonnes', 'carre', 'ligne'].includes(p.settings.layout) ? p.settings.layout : 'carre';
  return [
    segments(
      p,
      'Format (pour OBS)',
      p.settings.format === 'portrait' ? 'portrait' : 'paysage',
      [
        ['paysage', 'Paysage 16:9'],
        ['portrait', 'Portrait 9:16'],
      ],
      (v) => {
        if (v === 'portrait' && (p.settings.layout === 'carre' || p.settings.layout === 'ligne'))
          p.settings.layout = 'colonnes';
        set(p, 'format', v);
      },
    ),
    el(
      'p',
      { class: 'hint bp-format-help' },
      p.settings.format === 'portrait'
        ? 'Pour un live vertical : source en 540 × 960 dans ZEZA Studio (jamais plus haute que ton écran, sinon ZEZA Studio la coupe au redémarrage), 1080 × 1920 dans OBS.'
        : 'Pour un live classique : source en 1706 × 960 dans ZEZA Studio (jamais plus haute que ton écran, sinon ZEZA Studio la coupe au redémarrage), 1920 × 1080 dans OBS.',
    ),
    segments(
      p,
      'Disposition',
      layout,
      [
        ['ecran', 'Écran ajusté'],
        ['colonnes', 'Sur les côtés'],
        ['carre', 'Carré'],
        ['ligne', 'Ligne'],
      ],
      (v) => set(p, 'layout', v),
    ),
  ];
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

export function drawForm(p) {
  if (!p.settings) return;
  const layout = currentLayout(p);
  const advanced = el(
    'details',
    { class: 'bp-step bp-advanced' },
    el('summary', null, '5. Réglages avancés'),
    field(
      'Titre',
      (() => {
        const input = el('input', {
          type: 'text',
          class: 'form-control',
          maxlength: 60,
          placeholder: "Titre de l'overlay",
          'data-field': 'title',
          'data-key': 'title',
        });
        input.value = p.settings.title || '';
        input.addEventListener('input', () => set(p, 'title', input.value));
        return input;
      })(),
    ),
    toggle(p, 'Afficher le titre', 'show_title'),
    slider(p, 'Espacement', 'gap', 0, 60, 10, ' px'),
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
    slider(p, 'Arrondi des coins', 'radius', 0, 40, 14, ' px'),
    slider(p, 'Relief / ombre', 'depth', 0, 100, 50, ' %'),
    (() => {
      // Dimmed while the background is removed: it then has nothing to act on.
      const opacity = slider(p, 'Opacité du fond', 'bg_opacity', 0, 100, 80, ' %');
      if (p.settings.background === false) opacity.classList.add('bp-dim');
      return opacity;
    })(),
    colour(p, "Couleur d'accent / cadre", 'accent_color', '#d4af37'),
    toggle(p, 'Animation discrète (entrée et respiration)', 'animate'),
  );
  advanced.open = p.advancedOpen;
  advanced.addEventListener('toggle', () => (p.advancedOpen = advanced.open));
  // The control being used (a switch, a layout's button) stays in the page through the drawing.
  redraw(
    p.form,
    step(
      3,
      'Apparence',
      styleSelect(p),
      ...layoutControls(p),
      el('p', { class: 'hint bp-layout-help' }, layoutHelp(p)),
      layout === 'carre'
        ? slider(p, 'Taille des tuiles', 'gift_size', 60, 600, 64, ' px', { factor: 2 })
        : slider(p, 'Taille des cadeaux', 'gift_size', 24, 300, 64, ' px'),
      slider(p, 'Taille du cadeau', 'gift_pct', 20, 90, 50, ' %'),
      p.legend || layout === 'colonnes'
        ? null
        : number(p, layout === 'ecran' ? 'Cartes par ligne' : 'Éléments par ligne', 'per_row', 1, 12, 1),
      !p.legend && (layout === 'ecran' || layout === 'colonnes')
        ? slider(p, 'Marge au bord', 'edge_px', 0, 200, 24, ' px')
        : null,
      layout === 'colonnes'
        ? slider(p, 'Largeur des colonnes (0 = automatique)', 'col_w', 0, 900, 0, ' px', {
            // 0 lets the page choose; any other width is at least 120 px.
            store: (v) => (v > 0 && v < 120 ? 120 : v),
          })
        : null,
      toggle(p, 'Enlever le fond (seulement les cadeaux et les textes)', 'background', true, true),
      p.settings.background === false
        ? toggle(p, 'Garder le cadre (cadre, image et cadeaux restent, seul le fond part)', 'keep_frame')
        : null,
      toggle(p, 'Contour du cadeau', 'outline', true),
      p.settings.outline ? colour(p, 'Couleur du contour', 'outline_color', '#ffffff') : null,
      p.settings.outline ? slider(p, 'Épaisseur', 'outline_px', 1, 10, 3, ' px') : null,
      ...(someImage(p)
        ? [
            el('p', { class: 'hint bp-logo-help' }, 'Avec une image personnalisée, le cadeau devient un petit logo :'),
            select(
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
            select(
              p,
              'Image',
              'image_fit',
              [
                ['cover', 'Remplir la tuile'],
                ['contain', 'Image entière'],
              ],
              'cover',
            ),
            toggle(p, 'Fond rond derrière le petit logo', 'badge_bg'),
          ]
        : []),
    ),
    step(
      4,
      'Texte',
      layout === 'carre'
        ? el(
            'p',
            { class: 'hint bp-text-help' },
            "La tuile s'agrandit avec le texte : il reste à la taille choisie, net et lisible.",
          )
        : null,
      fontSelect(p),
      slider(p, 'Taille du texte', 'text_size', 10, 160, 22, ' px'),
      colour(p, 'Couleur du texte', 'text_color', '#ffffff'),
      toggle(p, 'Contour du texte (lisible sur n’importe quel jeu)', 'text_outline', true),
      p.settings.text_outline ? colour(p, 'Couleur du contour', 'text_outline_color', '#000000') : null,
      p.settings.text_outline ? slider(p, 'Épaisseur', 'text_outline_px', 1, 12, 4, ' px') : null,
      toggle(p, 'Afficher le nom du cadeau', 'show_name'),
      toggle(p, 'Afficher le prix (pièces)', 'show_coins'),
    ),
    advanced,
  );
}
