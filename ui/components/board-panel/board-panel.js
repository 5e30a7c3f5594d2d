// The board panel: "Overlay de la scène" (a scene's board, opened from the scene editor) or
// "Légende de l'écran" (a screen's legend, opened from the screens page). It edits its own copy of
// the board settings, saves every change by itself (a short pause folds close changes into one
// save; saves run one after another) and shows the real overlay page as a preview. Texts from the
// back end (names, card texts) are only ever inserted as text.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { errorToast, toast } from '../../runtime/toast.js';
import { copyText } from '../../runtime/menu.js';
import { openFile } from '../../runtime/files.js';
import { inApp } from '../../runtime/shell.js';
import { confirmPrompt, modal } from '../../runtime/dialog.js';
import { createGiftPicker } from '../gift-picker.js';
import { openInstanceEditor } from '../overlay-editor/editor/editor.js';
import {
  getGifts,
  overlayCheckLinks,
  overlaysCreate,
  overlaysDelete,
  overlaysList,
  sceneBoard,
  sceneBoardClearImage,
  sceneBoardSave,
  sceneBoardSetImage,
  screenLegend,
  screenLegendSave,
} from '../../runtime/commands.gen.js';
import { onOverlayStatus } from '../../runtime/events.gen.js';
import { FONT_GROUPS, FONT_TABLE } from '../../runtime/overlay-looks.js';
import {
  STYLE_GROUPS,
  boardLinks,
  boardPageId,
  cardText,
  chooseSide,
  clampNumber,
  giftScaleDefault,
  moveInColumn,
  placeFields,
  saveDelay,
  secondGiftCandidates,
  rowIcon,
  winOverlay,
} from './board-rules.js';

const IMAGE_FILTERS = [{ name: 'Image', extensions: ['png', 'jpg', 'jpeg', 'webp', 'gif'] }];

export function createBoardPanel({ id, onClose = () => {}, legend = false, full = false }) {
  let settings = null;
  let rows = [];
  let status = null;
  let dead = false;
  let realSize = false;
  let firstChangeAt = null;
  let timer = null;
  let chain = Promise.resolve();
  let previewAddress;
  let advancedOpen = false;
  let sceneName = '';

  // The block of a case's own picture is offered once some row has one.
  const someImage = () => rows.some((r) => r.custom);

  const load = legend ? () => screenLegend({ id }) : () => sceneBoard({ id });
  const store = legend ? (s) => screenLegendSave({ id, settings: s }) : (s) => sceneBoardSave({ id, settings: s });

  const linkField = el('input', {
    type: 'text',
    class: 'form-control',
    readonly: true,
    'aria-label': 'Lien pour TikTok ZEZA Studio / OBS',
  });
  const copy = el('button', { type: 'button', class: 'btn btn-secondary btn-sm', disabled: true }, 'Copier');
  copy.addEventListener('click', () => linkField.value && copyText(linkField.value, 'Lien copié'));
  const previewHolder = el('div', { class: 'bp-preview' });
  const sizeToggle = el('button', { type: 'button', class: 'btn btn-secondary btn-sm bp-size' });
  sizeToggle.addEventListener('click', () => {
    realSize = !realSize;
    drawLinks();
  });
  const form = el('div', { class: 'bp-form' }, el('p', { class: 'hint' }, 'Chargement…'));
  const winHolder = el('div', { class: 'bp-win' });
  const rowsHolder = el('div', { class: 'bp-rows' });

  const pageId = () => boardPageId(legend, legend ? id : settings && settings.key);

  function drawLinks() {
    const { link, preview } = boardLinks(status, settings ? pageId() : null, realSize);
    linkField.value = link || '';
    copy.disabled = !link;
    setChildren(sizeToggle, realSize ? 'Ajusté' : 'Taille réelle');
    sizeToggle.title = realSize
      ? "Réduire l'overlay pour le voir en entier"
      : "Voir l'overlay à sa taille réelle (défilement)";
    if (preview === previewAddress) return;
    previewAddress = preview;
    for (const button of form.querySelectorAll('.bp-gallery-open')) button.disabled = !previewAddress;
    if (!preview) {
      setChildren(previewHolder, el('p', { class: 'hint' }, "Aperçu indisponible (serveur d'overlays arrêté)."));
      return;
    }
    setChildren(
      previewHolder,
      el('iframe', {
        class: `bp-frame${settings && settings.format === 'portrait' ? ' portrait' : ''}`,
        src: preview,
        title: legend ? 'Aperçu de la légende' : "Aperçu de l'overlay de la scène",
      }),
    );
  }

  // ---- Saving ---------------------------------------------------------------------------------

  function flush() {
    clearTimeout(timer);
    timer = null;
    if (firstChangeAt === null || !settings) return chain;
    firstChangeAt = null;
    const sent = structuredClone(settings);
    chain = chain
      .then(() => store(sent))
      .then((view) => {
        if (!dead && view) takeRows(view);
      })
      .catch((e) => {
        if (!dead) errorToast(e);
      });
    return chain;
  }

  function changed() {
    if (!settings || !inApp) return;
    const now = Date.now();
    if (firstChangeAt === null) firstChangeAt = now;
    clearTimeout(timer);
    timer = setTimeout(flush, saveDelay(firstChangeAt, now));
  }

  function set(field, value, redraw = false) {
    settings[field] = value;
    changed();
    if (redraw) drawForm();
    if (field === 'format') {
      drawLinks();
      drawWin();
    }
  }

  function card(rule) {
    if (!settings.items || typeof settings.items !== 'object') settings.items = {};
    if (!settings.items[rule]) settings.items[rule] = { text: '', hidden: false };
    return settings.items[rule];
  }

  function takeRows(view) {
    const hadImage = someImage();
    rows = Array.isArray(view.items) ? view.items : [];
    if (!rowsHolder.contains(document.activeElement)) drawRows();
    if (hadImage !== someImage()) drawForm();
  }

  // ---- The form -------------------------------------------------------------------------------

  const field = (label, control) => el('label', { class: 'bp-field' }, el('span', null, label), control);

  // A slider over the shown value, which is `factor` times the stored one (the tiles' slider
  // shows the tile, twice the stored gift size); `store` turns the value into the stored one.
  function slider(label, name, lo, hi, fallback, unit, { factor = 1, store = (v) => v } = {}) {
    const stored = Number(settings[name]);
    const value = clampNumber(Number.isFinite(stored) ? stored * factor : undefined, lo, hi, fallback * factor);
    const shown = el('span', { class: 'bp-value' }, `${value}${unit}`);
    const input = el('input', { type: 'range', min: lo, max: hi, step: 1, value, 'data-field': name });
    input.addEventListener('input', () => {
      const v = clampNumber(input.value, lo, hi, fallback * factor);
      setChildren(shown, `${v}${unit}`);
      set(name, store(Math.round(v / factor)));
    });
    return el('label', { class: 'bp-field' }, el('span', null, label, ' ', shown), input);
  }

  function number(label, name, lo, hi, fallback) {
    const input = el('input', {
      type: 'number',
      class: 'form-control',
      min: lo,
      max: hi,
      step: 1,
      'data-field': name,
      value: clampNumber(settings[name], lo, hi, fallback),
    });
    input.addEventListener('change', () => {
      const v = clampNumber(input.value, lo, hi, fallback);
      input.value = String(v);
      set(name, v);
    });
    return field(label, input);
  }

  function fontSelect() {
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
    input.value = FONT_TABLE.some((f) => f.id === settings.font) ? settings.font : 'style';
    input.addEventListener('change', () => set('font', input.value));
    return field('Police', input);
  }

  function toggle(label, name, redraw = false, inverted = false) {
    const input = el('input', { type: 'checkbox', 'data-field': name });
    input.checked = inverted ? settings[name] === false : settings[name] === true;
    input.addEventListener('change', () => set(name, inverted ? !input.checked : input.checked, redraw));
    return el('label', { class: 'bp-check' }, input, ' ', label);
  }

  function colour(label, name, fallback) {
    const input = el('input', { type: 'color', 'data-field': name, value: settings[name] || fallback });
    input.addEventListener('input', () => set(name, input.value));
    return field(label, input);
  }

  function select(label, name, options, fallback) {
    const input = el('select', { class: 'form-control', 'data-field': name });
    for (const [value, text] of options) input.appendChild(el('option', { value }, text));
    input.value = options.some(([v]) => v === settings[name]) ? settings[name] : fallback;
    input.addEventListener('change', () => set(name, input.value, true));
    return field(label, input);
  }

  function segments(label, current, options, choose) {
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
              onclick: () => {
                choose(value);
                drawForm();
                // The rows' tools follow the layout (the side columns have their own).
                drawRows();
              },
            },
            text,
          ),
        ),
      ),
    );
  }

  function styleSelect() {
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
    input.value = settings.style;
    input.addEventListener('change', () => set('style', input.value));
    const gallery = el(
      'button',
      {
        type: 'button',
        class: 'btn btn-secondary btn-sm bp-gallery-open',
        title: 'Voir tous les styles en miniature',
        disabled: !previewAddress,
        onclick: openGallery,
      },
      'Choisir un style…',
    );
    return el('div', { class: 'bp-style' }, field('Style', input), gallery);
  }

  // Every style drawn by the board page itself, in a frame; a pick there sets the style at once.
  function openGallery() {
    if (!previewAddress) return;
    const known = STYLE_GROUPS.flatMap(([, styles]) => styles.map(([value]) => value));
    const frame = el('iframe', {
      class: 'bp-gallery',
      src: `${previewAddress}&galerie=1`,
      title: "Styles de l'overlay de la scène",
    });
    const listen = (e) => {
      if (!frame.contentWindow || e.source !== frame.contentWindow) return;
      const data = e.data;
      if (!data || data.type !== 'sb-style' || !known.includes(data.id)) return;
      set('style', data.id, true);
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

  function layoutControls() {
    if (legend) {
      const current = settings.rotate ? 'rotate' : settings.scroll ? 'scroll' : 'line';
      const controls = [
        segments(
          'Disposition',
          current,
          [
            ['scroll', 'Défilant'],
            ['line', 'Une ligne par déclencheur'],
            ['rotate', 'Carte qui tourne'],
          ],
          (v) => {
            settings.scroll = v === 'scroll';
            settings.rotate = v === 'rotate';
            settings.layout = 'ligne';
            settings.per_row = 1;
            changed();
          },
        ),
      ];
      if (current === 'scroll') controls.push(slider('Vitesse de défilement', 'scroll_speed', 10, 300, 60, ' px/s'));
      else
        controls.push(
          segments(
            "Côté de l'écran",
            settings.align === 'right' ? 'right' : 'left',
            [
              ['left', 'À gauche'],
              ['right', 'À droite'],
            ],
            (v) => set('align', v),
          ),
          el('p', { class: 'hint' }, "Les cadeaux restent toujours du côté du bord de l'écran."),
        );
      if (current === 'rotate') controls.push(slider('Durée de chaque carte', 'rotate_s', 2, 30, 4, ' s'));
      return controls;
    }
    const layout = ['ecran', 'colonnes', 'carre', 'ligne'].includes(settings.layout) ? settings.layout : 'carre';
    return [
      segments(
        'Format (pour OBS)',
        settings.format === 'portrait' ? 'portrait' : 'paysage',
        [
          ['paysage', 'Paysage 16:9'],
          ['portrait', 'Portrait 9:16'],
        ],
        (v) => {
          if (v === 'portrait' && (settings.layout === 'carre' || settings.layout === 'ligne'))
            settings.layout = 'colonnes';
          set('format', v);
        },
      ),
      el(
        'p',
        { class: 'hint bp-format-help' },
        settings.format === 'portrait'
          ? 'Pour un live vertical : source en 540 × 960 dans ZEZA Studio (jamais plus haute que ton écran, sinon ZEZA Studio la coupe au redémarrage), 1080 × 1920 dans OBS.'
          : 'Pour un live classique : source en 1706 × 960 dans ZEZA Studio (jamais plus haute que ton écran, sinon ZEZA Studio la coupe au redémarrage), 1920 × 1080 dans OBS.',
      ),
      segments(
        'Disposition',
        layout,
        [
          ['ecran', 'Écran ajusté'],
          ['colonnes', 'Sur les côtés'],
          ['carre', 'Carré'],
          ['ligne', 'Ligne'],
        ],
        (v) => set('layout', v),
      ),
    ];
  }

  function step(number, title, ...content) {
    return el('section', { class: 'bp-step' }, el('h4', null, `${number}. ${title}`), ...content);
  }

  // The layout the form offers: a legend draws its lines; a board's stored layout outside the four counts as tiles.
  function currentLayout() {
    if (legend) return 'ligne';
    return ['ecran', 'colonnes', 'carre', 'ligne'].includes(settings.layout) ? settings.layout : 'carre';
  }

  function layoutHelp() {
    if (legend) {
      if (settings.rotate)
        return "Une seule carte à la fois : la photo du cadeau et ce qu'il fait, puis la suivante après quelques secondes.";
      if (settings.scroll) return 'Une seule ligne qui défile en boucle : la photo du cadeau puis le nom du média.';
      return 'Une ligne par déclencheur : la photo du cadeau à gauche, le nom du média à côté.';
    }
    return {
      carre: "Une tuile carrée par déclencheur : le cadeau en grand, l'action dessous.",
      ecran:
        "Écran ajusté : des cartes de même largeur sur tout l'écran ; tout s'agrandit ou rétrécit pour tenir, sans rien couper (texte entier, 3 lignes au plus).",
      colonnes:
        "Sur les côtés (idéal portrait 9:16) : une colonne à gauche, une à droite, le centre reste libre pour la caméra et le jeu. Tout s'ajuste pour tenir ; « Auto » répartit les cadeaux moitié-moitié, ou choisis Gauche / Droite dans « Éléments ».",
      ligne: "Une ligne par déclencheur : le cadeau à gauche, l'action à côté.",
    }[currentLayout()];
  }

  function drawForm() {
    if (!settings) return;
    const layout = currentLayout();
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
          });
          input.value = settings.title || '';
          input.addEventListener('input', () => set('title', input.value));
          return input;
        })(),
      ),
      toggle('Afficher le titre', 'show_title'),
      slider('Espacement', 'gap', 0, 60, 10, ' px'),
      select(
        'Alignement',
        'align',
        [
          ['left', 'À gauche'],
          ['center', 'Centré'],
          ['right', 'À droite'],
        ],
        'left',
      ),
      slider('Arrondi des coins', 'radius', 0, 40, 14, ' px'),
      slider('Relief / ombre', 'depth', 0, 100, 50, ' %'),
      (() => {
        // Dimmed while the background is removed: it then has nothing to act on.
        const opacity = slider('Opacité du fond', 'bg_opacity', 0, 100, 80, ' %');
        if (settings.background === false) opacity.classList.add('bp-dim');
        return opacity;
      })(),
      colour("Couleur d'accent / cadre", 'accent_color', '#d4af37'),
      toggle('Animation discrète (entrée et respiration)', 'animate'),
    );
    advanced.open = advancedOpen;
    advanced.addEventListener('toggle', () => (advancedOpen = advanced.open));
    setChildren(
      form,
      step(
        3,
        'Apparence',
        styleSelect(),
        ...layoutControls(),
        el('p', { class: 'hint bp-layout-help' }, layoutHelp()),
        layout === 'carre'
          ? slider('Taille des tuiles', 'gift_size', 60, 600, 64, ' px', { factor: 2 })
          : slider('Taille des cadeaux', 'gift_size', 24, 300, 64, ' px'),
        slider('Taille du cadeau', 'gift_pct', 20, 90, 50, ' %'),
        legend || layout === 'colonnes'
          ? null
          : number(layout === 'ecran' ? 'Cartes par ligne' : 'Éléments par ligne', 'per_row', 1, 12, 1),
        !legend && (layout === 'ecran' || layout === 'colonnes')
          ? slider('Marge au bord', 'edge_px', 0, 200, 24, ' px')
          : null,
        layout === 'colonnes'
          ? slider('Largeur des colonnes (0 = automatique)', 'col_w', 0, 900, 0, ' px', {
              // 0 lets the page choose; any other width is at least 120 px.
              store: (v) => (v > 0 && v < 120 ? 120 : v),
            })
          : null,
        toggle('Enlever le fond (seulement les cadeaux et les textes)', 'background', true, true),
        settings.background === false
          ? toggle('Garder le cadre (cadre, image et cadeaux restent, seul le fond part)', 'keep_frame')
          : null,
        toggle('Contour du cadeau', 'outline', true),
        settings.outline ? colour('Couleur du contour', 'outline_color', '#ffffff') : null,
        settings.outline ? slider('Épaisseur', 'outline_px', 1, 10, 3, ' px') : null,
        ...(someImage()
          ? [
              el(
                'p',
                { class: 'hint bp-logo-help' },
                'Avec une image personnalisée, le cadeau devient un petit logo :',
              ),
              select(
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
                'Image',
                'image_fit',
                [
                  ['cover', 'Remplir la tuile'],
                  ['contain', 'Image entière'],
                ],
                'cover',
              ),
              toggle('Fond rond derrière le petit logo', 'badge_bg'),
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
        fontSelect(),
        slider('Taille du texte', 'text_size', 10, 160, 22, ' px'),
        colour('Couleur du texte', 'text_color', '#ffffff'),
        toggle('Contour du texte (lisible sur n’importe quel jeu)', 'text_outline', true),
        settings.text_outline ? colour('Couleur du contour', 'text_outline_color', '#000000') : null,
        settings.text_outline ? slider('Épaisseur', 'text_outline_px', 1, 12, 4, ' px') : null,
        toggle('Afficher le nom du cadeau', 'show_name'),
        toggle('Afficher le prix (pièces)', 'show_coins'),
      ),
      advanced,
    );
  }

  // ---- The rows -------------------------------------------------------------------------------

  async function pickImage(row) {
    let path;
    try {
      path = await openFile(IMAGE_FILTERS);
    } catch (e) {
      errorToast(e);
      return;
    }
    if (!path) return;
    await flush();
    try {
      takeRows(await sceneBoardSetImage({ id, rule: row.rule, path }));
      drawRows();
    } catch (e) {
      errorToast(e);
    }
  }

  async function clearImage(row) {
    await flush();
    try {
      takeRows(await sceneBoardClearImage({ id, rule: row.rule }));
      drawRows();
    } catch (e) {
      errorToast(e);
    }
  }

  function rowNode(row) {
    const own = (settings.items && settings.items[row.rule]) || { text: '', hidden: false };
    const picture = row.image
      ? el('img', { class: 'bp-row-image', src: row.image, alt: '' })
      : el('span', { class: 'bp-row-icon' }, icon(rowIcon(row.icon)));
    const coins = row.coins ? ` · ${row.coins} ${row.coins > 1 ? 'pièces' : 'pièce'}` : '';
    const text = el('textarea', {
      class: 'form-control',
      maxlength: 80,
      rows: Math.max(1, String(own.text || '').split('\n').length),
      placeholder: row.default_text || '',
      'aria-label': `Texte affiché pour ${row.name} (Entrée : une ligne de plus, 3 au plus)`,
      'data-key': `text-${row.rule}`,
    });
    text.value = own.text || '';
    text.addEventListener('input', () => {
      card(row.rule).text = keepCardText(text);
      changed();
    });
    const hide = el('input', { type: 'checkbox', 'aria-label': `Masquer ${row.name} de l'overlay` });
    hide.checked = own.hidden === true;
    hide.addEventListener('change', () => {
      card(row.rule).hidden = hide.checked;
      changed();
    });
    const sample = String(row.rule).startsWith('exemple-');
    return el(
      'div',
      { class: 'bp-row', 'data-rule': row.rule },
      picture,
      el(
        'div',
        { class: 'bp-row-main' },
        el(
          'div',
          { class: 'bp-row-name' },
          row.name,
          coins,
          legend ? ` → ${row.default_text || ''}` : '',
          row.disabled
            ? el(
                'span',
                {
                  class: 'bp-off',
                  title: legend
                    ? 'Ce média est désactivé : la légende ne le montre pas tant qu’il est éteint.'
                    : 'Ce déclencheur est désactivé : l’overlay ne le montre pas tant qu’il est éteint.',
                },
                ' désactivé',
              )
            : null,
        ),
        Array.isArray(row.actions) && row.actions.length
          ? el(
              'div',
              { class: 'bp-chips' },
              row.actions.map((a) =>
                el(
                  'span',
                  { class: `bp-chip ${a.family || ''}` },
                  a.label,
                  a.qty ? ` ×${a.qty.toLocaleString('fr-FR')}` : '',
                ),
              ),
            )
          : null,
        row.inside
          ? el(
              'p',
              { class: 'hint bp-inside' },
              `Affiché dans la case « ${(rowOf(row.inside) || { name: row.inside }).name} » (2ᵉ cadeau).`,
            )
          : null,
        el('label', { class: 'bp-field' }, el('span', null, 'Texte affiché'), text),
        legend
          ? null
          : el(
              'div',
              { class: 'bp-row-tools' },
              row.custom ? el('span', { class: 'bp-marker' }, 'Image') : null,
              row.gift2 && row.gift2.name
                ? el('span', { class: 'bp-marker bp-marker-gift2' }, `+ ${row.gift2.name}`)
                : null,
              el(
                'button',
                {
                  type: 'button',
                  class: 'btn btn-secondary btn-sm bp-case-open',
                  disabled: !inApp || sample || !!row.inside,
                  onclick: () => openCaseEditor(row),
                },
                'Personnaliser la case…',
              ),
            ),
        columnTools(row, own),
        el('label', { class: 'bp-check' }, hide, " Masquer de l'overlay"),
      ),
    );
  }

  // The column of a row and its place in it, on a scene board in the side columns.
  function columnTools(row, own) {
    if (legend || settings.layout !== 'colonnes') return null;
    if (!settings.items || typeof settings.items !== 'object') settings.items = {};
    const current = own.side === 'gauche' || own.side === 'droite' ? own.side : '';
    const moved = () => {
      changed();
      drawRows();
    };
    return el(
      'div',
      { class: 'bp-row-tools bp-columns' },
      el(
        'div',
        { class: 'bp-segments' },
        [
          ['', 'Auto'],
          ['gauche', 'Gauche'],
          ['droite', 'Droite'],
        ].map(([value, label]) =>
          el(
            'button',
            {
              type: 'button',
              class: `btn btn-sm ${value === current ? 'btn-primary' : 'btn-secondary'}`,
              'data-side': value,
              title: `Mettre à ${label.toLowerCase()}`,
              onclick: () => {
                chooseSide(rows, settings.items, row.rule, value);
                moved();
              },
            },
            label,
          ),
        ),
      ),
      el(
        'button',
        {
          type: 'button',
          class: 'btn btn-secondary btn-sm bp-up',
          title: 'Monter dans la colonne',
          'aria-label': `Monter ${row.name}`,
          onclick: () => {
            if (moveInColumn(rows, settings.items, row.rule, -1)) moved();
          },
        },
        icon('fa-arrow-up'),
      ),
      el(
        'button',
        {
          type: 'button',
          class: 'btn btn-secondary btn-sm bp-down',
          title: 'Descendre dans la colonne',
          'aria-label': `Descendre ${row.name}`,
          onclick: () => {
            if (moveInColumn(rows, settings.items, row.rule, 1)) moved();
          },
        },
        icon('fa-arrow-down'),
      ),
    );
  }

  function drawRows() {
    if (!settings) return;
    if (!rows.length) {
      setChildren(
        rowsHolder,
        el(
          'p',
          { class: 'hint' },
          legend
            ? 'Aucun média avec un déclencheur du live : choisis un cadeau (ou follow, likes, commande…) sur un média, il apparaîtra ici (l’aperçu montre un exemple en attendant).'
            : 'Aucun déclencheur activé : ajoute-en un, il apparaîtra ici (l’aperçu montre un exemple en attendant).',
        ),
      );
      return;
    }
    setChildren(rowsHolder, rows.map(rowNode));
  }

  // ---- The case editor ------------------------------------------------------------------------

  const rowOf = (rule) => rows.find((r) => r.rule === rule) || null;
  const blank = (v) => v === undefined || v === null || v === '';
  const TEXT_PLACES = [
    ['', 'Comme le style'],
    ['premier', 'Premier plan'],
    ['dessus', 'Au-dessus'],
    ['dessous', 'En dessous'],
    ['gauche', 'À gauche'],
    ['droite', 'À droite'],
  ];

  // A change that must reach the back end before what follows (a picture, a second gift).
  function saveNow() {
    changed();
    return flush();
  }

  // A card text as typed, kept to three lines and 80 characters without moving the caret.
  function keepCardText(area) {
    const kept = cardText(area.value);
    if (kept !== area.value) {
      const caret = Math.min(area.selectionStart ?? kept.length, kept.length);
      area.value = kept;
      area.setSelectionRange(caret, caret);
    }
    return kept;
  }

  function cardSlider(rule, label, name, lo, hi, fallback, unit) {
    const stored = card(rule)[name];
    const value = clampNumber(blank(stored) ? fallback : stored, lo, hi, fallback);
    const shown = el('span', { class: 'bp-value' }, `${value}${unit}`);
    const input = el('input', { type: 'range', min: lo, max: hi, step: 1, value, 'data-card': name });
    input.addEventListener('input', () => {
      const v = clampNumber(input.value, lo, hi, fallback);
      setChildren(shown, `${v}${unit}`);
      card(rule)[name] = v;
      changed();
    });
    return el('label', { class: 'bp-field' }, el('span', null, label, ' ', shown), input);
  }

  const button = (label, onclick, attrs = {}) =>
    el('button', { type: 'button', class: 'btn btn-secondary btn-sm', onclick, ...attrs }, label);

  function openCaseEditor(row) {
    const rule = row.rule;
    const side = el('div', { class: 'bp-case-side' });
    const frame = previewAddress
      ? el('iframe', {
          class: 'bp-case-frame',
          src: `${previewAddress}&case=${encodeURIComponent(rule)}`,
          title: `Aperçu de la case ${row.name}`,
        })
      : el('p', { class: 'hint' }, "Aperçu indisponible (serveur d'overlays arrêté).");
    const listen = (e) => {
      if (!frame.contentWindow || e.source !== frame.contentWindow) return;
      const fields = placeFields(e.data, rule);
      if (!fields) return;
      Object.assign(card(rule), fields);
      changed();
      draw();
    };

    function draw() {
      const current = rowOf(rule) || row;
      const own = card(rule);
      const clearFields = (...names) => {
        for (const n of names) delete own[n];
      };
      const text = el('textarea', {
        class: 'form-control',
        maxlength: 80,
        rows: Math.max(1, String(own.text || '').split('\n').length),
        placeholder: current.default_text || '',
        'aria-label': 'Texte de la case (Entrée : une ligne de plus)',
      });
      text.value = own.text || '';
      text.addEventListener('input', () => {
        card(rule).text = keepCardText(text);
        changed();
      });
      const place = typeof own.text_pos === 'string' ? own.text_pos : '';
      const second = current.gift2;
      const hasSecond = !blank(own.gift2);
      setChildren(
        side,
        el(
          'section',
          { class: 'bp-case-part', 'data-part': 'gift' },
          el('h5', null, `Cadeau : ${current.name}`),
          cardSlider(
            rule,
            'Taille du cadeau',
            'gift_scale',
            10,
            100,
            giftScaleDefault(settings, !!current.custom),
            ' %',
          ),
          button(
            'Remettre à sa place',
            () => {
              clearFields('gift_x', 'gift_y', 'gift_scale');
              changed();
              draw();
            },
            {
              class: 'btn btn-secondary btn-sm bp-reset-gift',
              disabled: blank(own.gift_x) && blank(own.gift_y) && blank(own.gift_scale),
            },
          ),
        ),
        el(
          'section',
          { class: 'bp-case-part', 'data-part': 'text' },
          el('h5', null, 'Texte de la case'),
          text,
          el('p', { class: 'hint' }, 'Entrée : une ligne de plus (3 au plus), empilées et centrées.'),
          field(
            'Place par rapport au cadeau',
            el(
              'div',
              { class: 'bp-segments' },
              TEXT_PLACES.map(([value, label]) =>
                button(
                  label,
                  () => {
                    own.text_pos = value;
                    clearFields('text_x', 'text_y');
                    changed();
                    draw();
                  },
                  { class: `btn btn-sm ${value === place ? 'btn-primary' : 'btn-secondary'}`, 'data-place': value },
                ),
              ),
            ),
          ),
          el(
            'p',
            { class: 'hint' },
            'Attrape le texte dans l’aperçu et pose-le où tu veux ; puis les flèches du clavier le décalent (Maj : plus vite).',
          ),
          button(
            'Remettre le texte à sa place',
            () => {
              clearFields('text_x', 'text_y');
              changed();
              draw();
            },
            { class: 'btn btn-secondary btn-sm bp-reset-text', disabled: blank(own.text_x) && blank(own.text_y) },
          ),
        ),
        el(
          'section',
          { class: 'bp-case-part', 'data-part': 'gift2' },
          el('h5', null, '2ᵉ cadeau sur la même case'),
          hasSecond && second
            ? el(
                'div',
                { class: 'bp-gift2-now' },
                second.image ? el('img', { class: 'bp-row-image', src: second.image, alt: '' }) : icon('fa-gift'),
                el('span', null, ` ${second.name || ''}`),
              )
            : null,
          el(
            'div',
            { class: 'bp-row-tools' },
            button(
              hasSecond ? 'Changer' : 'Choisir un cadeau… (images de tous les cadeaux)',
              async () => {
                if (await openSecondGift(rule)) draw();
              },
              { class: 'btn btn-secondary btn-sm bp-gift2-choose', disabled: !inApp },
            ),
            hasSecond
              ? button(
                  'Retirer',
                  async () => {
                    clearFields('gift2_x', 'gift2_y', 'gift2_scale');
                    own.gift2 = '';
                    await saveNow();
                    draw();
                  },
                  { class: 'btn btn-secondary btn-sm bp-gift2-clear', disabled: !inApp },
                )
              : null,
          ),
          hasSecond
            ? cardSlider(rule, 'Taille du 2ᵉ cadeau', 'gift2_scale', 10, 100, giftScaleDefault(settings, false), ' %')
            : null,
          el(
            'p',
            { class: 'hint' },
            'Un déclencheur de la scène : sa propre case disparaît de l’overlay, il s’affiche ici. Un autre cadeau : juste son image.',
          ),
        ),
        el(
          'section',
          { class: 'bp-case-part', 'data-part': 'image' },
          el('h5', null, "Image de l'action"),
          el(
            'p',
            { class: 'hint' },
            current.custom
              ? 'Elle s’adapte toute seule à la case ; le cadeau devient un petit logo.'
              : 'Une image à toi (PNG, JPG, WebP, GIF) : elle remplit la case, le cadeau devient un petit logo.',
          ),
          el(
            'div',
            { class: 'bp-row-tools' },
            button(
              current.custom ? "Changer l'image…" : 'Choisir une image…',
              async () => {
                await pickImage(current);
                draw();
              },
              { class: 'btn btn-secondary btn-sm bp-image', disabled: !inApp },
            ),
            current.custom
              ? button(
                  'Retirer',
                  async () => {
                    await clearImage(current);
                    draw();
                  },
                  { class: 'btn btn-secondary btn-sm bp-clear', disabled: !inApp },
                )
              : null,
          ),
          current.custom ? cardSlider(rule, "Taille de l'image", 'image_scale', 20, 200, 100, ' %') : null,
          current.custom
            ? (() => {
                const input = el('input', { type: 'checkbox', 'data-card': 'image_outline' });
                input.checked = own.image_outline === true;
                input.addEventListener('change', () => {
                  own.image_outline = input.checked;
                  changed();
                  draw();
                });
                return el('label', { class: 'bp-check' }, input, " Contour de l'image");
              })()
            : null,
          current.custom && own.image_outline === true
            ? (() => {
                const input = el('input', {
                  type: 'color',
                  'data-card': 'image_outline_color',
                  value: own.image_outline_color || '#ffffff',
                });
                input.addEventListener('input', () => {
                  own.image_outline_color = input.value;
                  changed();
                });
                return field('Couleur', input);
              })()
            : null,
          current.custom && own.image_outline === true
            ? cardSlider(rule, 'Épaisseur', 'image_outline_px', 1, 12, 4, ' px')
            : null,
        ),
      );
    }

    draw();
    window.addEventListener('message', listen);
    modal({
      title: `Personnaliser la case « ${row.name} »`,
      large: true,
      body: [
        el(
          'p',
          { class: 'hint' },
          'Attrape un cadeau dans l’aperçu et pose-le où tu veux. Tout s’enregistre tout seul.',
        ),
        el('div', { class: 'bp-case' }, frame, side),
      ],
      buttons: [{ label: 'Terminé', value: true, class: 'btn-primary' }],
    }).then(() => {
      window.removeEventListener('message', listen);
      flush();
      drawRows();
    });
  }

  // ---- The second gift of a case --------------------------------------------------------------

  // Resolves true once a choice is stored and saved, false when cancelled.
  async function openSecondGift(rule) {
    const own = card(rule);
    const current = typeof own.gift2 === 'string' ? own.gift2 : '';
    let closeDialog = null;
    let picked = null;
    const pick = (value) => {
      picked = value;
      if (closeDialog) closeDialog(true);
    };
    const candidates = secondGiftCandidates(rows, settings.items, rule);
    const picker = createGiftPicker({
      gifts: [],
      onPick: (gift) => pick(`gift:${gift.id}`),
      emptyText:
        "Aucun cadeau connu pour l'instant : connecte-toi à ton live ou rafraîchis les cadeaux dans Paramètres.",
    });
    getGifts()
      .then((gifts) => {
        const list = Array.isArray(gifts) ? gifts : [];
        const chosen = current.startsWith('gift:') ? list.find((g) => String(g.id) === current.slice(5)) : null;
        if (chosen) picker.setSelected(chosen.id);
        picker.setGifts(list);
      })
      .catch((e) => errorToast(e));
    const tiles = candidates.length
      ? [
          el('h5', null, 'Déclencheurs de la scène'),
          el(
            'div',
            { class: 'bp-gift2-rows' },
            candidates.map((r) =>
              el(
                'button',
                {
                  type: 'button',
                  class: `bp-gift2-tile${r.rule === current ? ' selected' : ''}`,
                  'aria-pressed': r.rule === current ? 'true' : 'false',
                  'data-rule': r.rule,
                  onclick: () => pick(r.rule),
                },
                r.image ? el('img', { class: 'bp-row-image', src: r.image, alt: '' }) : icon('fa-bolt'),
                el('span', null, r.name),
              ),
            ),
          ),
        ]
      : [];
    await modal({
      title: '2ᵉ cadeau sur la même case',
      large: true,
      over: true,
      body: [...tiles, el('h5', null, 'Tous les cadeaux TikTok'), picker.el],
      buttons: [{ label: 'Annuler', value: null }],
      onOpen: (close) => (closeDialog = close),
    });
    if (picked === null || dead) return false;
    own.gift2 = picked;
    await saveNow();
    return true;
  }

  // ---- The WIN overlay of the scene -----------------------------------------------------------

  let overlays = null;
  let winPreview;
  let winParts = null;

  function loadOverlays() {
    if (legend || !inApp) return;
    overlaysList()
      .then((list) => {
        if (dead) return;
        overlays = Array.isArray(list) ? list : [];
        drawWin();
      })
      .catch(() => {
        if (dead) return;
        overlays = [];
        drawWin();
      });
  }

  async function addWin(add) {
    add.disabled = true;
    try {
      const created = await overlaysCreate({
        kind: 'win',
        name: `WIN — ${sceneName || 'Scène'}`,
        metric: null,
      });
      if (dead) return;
      overlays = [...(overlays || []).filter((o) => o.id !== created.id), created];
      settings.win_id = created.id;
      await saveNow();
      drawWin();
      toast('Overlay WIN ajouté : son lien est juste en dessous, à mettre dans OBS ou ZEZA Studio.', 'success');
    } catch (e) {
      errorToast(e);
      add.disabled = false;
    }
  }

  async function removeWin(win) {
    const ok = await confirmPrompt(
      'Supprimer l’overlay WIN',
      `« ${win.name} » sera supprimé. Son lien dans OBS ou ZEZA Studio n’affichera plus rien (tu peux retirer la source). Tu pourras en ajouter un nouveau.`,
      'Supprimer',
      true,
    );
    if (!ok || dead) return;
    try {
      await overlaysDelete({ id: win.id });
      if (dead) return;
      overlays = (overlays || []).filter((o) => o.id !== win.id);
      settings.win_id = '';
      await saveNow();
      drawWin();
      toast('Overlay WIN supprimé.', 'success');
    } catch (e) {
      errorToast(e);
    }
  }

  async function tuneWin(win) {
    const saved = await openInstanceEditor(win, { baseUrl: status && !status.error ? status.base_url : '' });
    if (!saved || dead) return;
    overlays = (overlays || []).map((o) => (o.id === saved.id ? saved : o));
    drawWin();
  }

  function drawWin() {
    if (legend) return;
    const win = settings ? winOverlay(overlays, settings.win_id) : null;
    if (!win) {
      winPreview = undefined;
      winParts = null;
      const add = el(
        'button',
        { type: 'button', class: 'btn btn-secondary btn-sm bp-win-add', disabled: !inApp || !settings },
        icon('fa-trophy'),
        " + Ajouter l'overlay WIN",
      );
      add.addEventListener('click', () => addWin(add));
      setChildren(
        winHolder,
        el(
          'p',
          { class: 'hint' },
          'Le WIN de cette scène (gains en bleu à gauche, pertes en rouge à droite, compteur) : il lit tout seul les cadeaux de la scène.',
        ),
        add,
      );
      return;
    }
    const { link } = boardLinks(status, win.id);
    const preview =
      status && !status.error && status.base_url
        ? `${status.base_url.replace(/\/+$/, '')}/o/w/${encodeURIComponent(win.id)}?apercu=1`
        : null;
    // The parts stay while the same overlay is shown, so that its preview is not reloaded.
    if (!winParts || winParts.id !== win.id || !winHolder.contains(winParts.frame)) {
      winPreview = undefined;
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
        winHolder,
        el(
          'div',
          { class: 'bp-win-head' },
          icon('fa-trophy'),
          parts.name,
          button('Régler le WIN…', () => tuneWin(winOverlay(overlays, parts.id) || win), {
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
        button('Supprimer l’overlay WIN', () => removeWin(winOverlay(overlays, parts.id) || win), {
          class: 'btn btn-danger btn-sm bp-win-delete',
        }),
      );
      winParts = parts;
    }
    setChildren(winParts.name, ` ${win.name || ''}`);
    winParts.link.value = link || '';
    winParts.copy.disabled = !link;
    const portrait = settings.format === 'portrait';
    if (preview !== winPreview) {
      winPreview = preview;
      setChildren(
        winParts.frame,
        preview
          ? el('iframe', { class: 'bp-frame bp-win-frame', src: preview, title: "Aperçu de l'overlay WIN" })
          : el('p', { class: 'hint' }, "Aperçu indisponible (serveur d'overlays arrêté)."),
      );
    }
    const frame = winParts.frame.querySelector('iframe');
    if (frame) frame.classList.toggle('portrait', portrait);
  }

  // ---- The panel ------------------------------------------------------------------------------

  const close = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm bp-close', title: 'Fermer', 'aria-label': 'Fermer le panneau' },
    icon('fa-xmark'),
  );
  close.addEventListener('click', () => onClose());
  const element = el(
    'div',
    { class: `card board-panel${full ? ' full' : ''}`, 'data-legend': legend ? '1' : '0' },
    el(
      'div',
      { class: 'bp-head' },
      el(
        'h3',
        null,
        icon(legend ? 'fa-list-check' : 'fa-table-list'),
        legend ? " Légende de l'écran" : ' Overlay de la scène',
      ),
      close,
    ),
    step(
      1,
      'Lien',
      el(
        'p',
        { class: 'hint' },
        legend
          ? 'Ajoute ce lien comme source navigateur dans TikTok ZEZA Studio ou OBS. La légende suit les médias de l’écran toute seule.'
          : 'Ajoute ce lien comme source navigateur dans TikTok ZEZA Studio ou OBS. L’overlay suit ta scène tout seul.',
      ),
      el(
        'label',
        { class: 'bp-field' },
        el('span', null, 'Lien pour TikTok ZEZA Studio / OBS'),
        el('div', { class: 'bp-link' }, linkField, copy),
      ),
    ),
    step(2, 'Aperçu', previewHolder, sizeToggle, legend ? null : winHolder),
    form,
    step(
      6,
      'Éléments',
      el(
        'p',
        { class: 'hint' },
        legend
          ? 'Le texte de chaque média (vide : son nom), ou le masquer de la légende.'
          : 'Le texte sous chaque cadeau (vide : le texte automatique), et une image à toi si tu veux.',
      ),
      rowsHolder,
    ),
  );

  const stopStatus = onOverlayStatus((s) => {
    status = s;
    drawLinks();
    drawWin();
  });
  overlayCheckLinks()
    .then((s) => {
      if (dead) return;
      status = s;
      drawLinks();
      drawWin();
    })
    .catch(() => {});
  load()
    .then((view) => {
      if (dead || !view) return;
      settings = structuredClone(view.settings || {});
      sceneName = typeof view.name === 'string' ? view.name : '';
      rows = Array.isArray(view.items) ? view.items : [];
      drawForm();
      drawLinks();
      drawWin();
      drawRows();
    })
    .catch((e) => {
      if (!dead) errorToast(e);
    });
  drawLinks();
  drawWin();
  loadOverlays();

  return {
    element,
    refresh() {
      if (dead || firstChangeAt !== null) return;
      load()
        .then((view) => {
          if (!dead && view && firstChangeAt === null) takeRows(view);
        })
        .catch(() => {});
    },
    destroy() {
      if (typeof stopStatus === 'function') stopStatus();
      flush();
      dead = true;
    },
  };
}
