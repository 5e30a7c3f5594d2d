// The board panel: "Overlay de la scène" (a scene's board, opened from the scene editor) or
// "Légende de l'écran" (a screen's legend, opened from the screens page). It edits its own copy of
// the board settings, saves every change by itself (a short pause folds close changes into one
// save; saves run one after another) and shows the real overlay page as a preview. Texts from the
// back end (names, card texts) are only ever inserted as text.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { errorToast } from '../../runtime/toast.js';
import { copyText } from '../../runtime/menu.js';
import { openFile } from '../../runtime/files.js';
import { inApp } from '../../runtime/shell.js';
import { modal } from '../../runtime/dialog.js';
import {
  overlayCheckLinks,
  sceneBoard,
  sceneBoardClearImage,
  sceneBoardSave,
  sceneBoardSetImage,
  screenLegend,
  screenLegendSave,
} from '../../runtime/commands.gen.js';
import { onOverlayStatus } from '../../runtime/events.gen.js';
import {
  STYLE_GROUPS,
  boardLinks,
  boardPageId,
  cardText,
  chooseSide,
  clampNumber,
  moveInColumn,
  saveDelay,
} from './board-rules.js';

const IMAGE_FILTERS = [{ name: 'Image', extensions: ['png', 'jpg', 'jpeg', 'webp', 'gif'] }];
const ICONS = {
  gift: 'fa-gift',
  gift_any: 'fa-gift',
  coins: 'fa-coins',
  like: 'fa-heart',
  follow: 'fa-user-plus',
  share: 'fa-share',
  subscribe: 'fa-star',
  command: 'fa-terminal',
};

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
    if (field === 'format') drawLinks();
  }

  function card(rule) {
    if (!settings.items || typeof settings.items !== 'object') settings.items = {};
    if (!settings.items[rule]) settings.items[rule] = { text: '', hidden: false };
    return settings.items[rule];
  }

  function takeRows(view) {
    rows = Array.isArray(view.items) ? view.items : [];
    if (!rowsHolder.contains(document.activeElement)) drawRows();
  }

  // ---- The form -------------------------------------------------------------------------------

  const field = (label, control) => el('label', { class: 'bp-field' }, el('span', null, label), control);

  function slider(label, name, lo, hi, fallback, unit) {
    const value = clampNumber(settings[name], lo, hi, fallback);
    const shown = el('span', { class: 'bp-value' }, `${value}${unit}`);
    const input = el('input', { type: 'range', min: lo, max: hi, step: 1, value, 'data-field': name });
    input.addEventListener('input', () => {
      const v = clampNumber(input.value, lo, hi, fallback);
      setChildren(shown, `${v}${unit}`);
      set(name, v);
    });
    return el('label', { class: 'bp-field' }, el('span', null, label, ' ', shown), input);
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

  function drawForm() {
    if (!settings) return;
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
      slider('Opacité du fond', 'bg_opacity', 0, 100, 80, ' %'),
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
        settings.layout === 'carre' && !legend
          ? slider('Taille des tuiles', 'gift_size', 24, 300, 64, ' px')
          : slider('Taille des cadeaux', 'gift_size', 24, 300, 64, ' px'),
        slider('Taille du cadeau', 'gift_pct', 20, 90, 50, ' %'),
        legend || settings.layout === 'colonnes' ? null : slider('Éléments par ligne', 'per_row', 1, 12, 1, ''),
        toggle('Enlever le fond (seulement les cadeaux et les textes)', 'background', true, true),
        settings.background === false
          ? toggle('Garder le cadre (cadre, image et cadeaux restent, seul le fond part)', 'keep_frame')
          : null,
        toggle('Contour du cadeau', 'outline', true),
        settings.outline ? colour('Couleur du contour', 'outline_color', '#ffffff') : null,
        settings.outline ? slider('Épaisseur', 'outline_px', 1, 10, 3, ' px') : null,
      ),
      step(
        4,
        'Texte',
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
      : el('span', { class: 'bp-row-icon' }, icon(ICONS[row.icon] || 'fa-bolt'));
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
      const kept = cardText(text.value);
      if (kept !== text.value) text.value = kept;
      card(row.rule).text = kept;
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
        row.inside ? el('p', { class: 'hint' }, 'Affiché dans une autre case (2ᵉ cadeau).') : null,
        el('label', { class: 'bp-field' }, el('span', null, 'Texte affiché'), text),
        legend
          ? null
          : el(
              'div',
              { class: 'bp-row-tools' },
              row.custom ? el('span', { class: 'bp-marker' }, 'Image') : null,
              el(
                'button',
                {
                  type: 'button',
                  class: 'btn btn-secondary btn-sm bp-image',
                  disabled: !inApp || sample,
                  onclick: () => pickImage(row),
                },
                row.custom ? "Changer l'image…" : 'Choisir une image…',
              ),
              row.custom
                ? el(
                    'button',
                    { type: 'button', class: 'btn btn-secondary btn-sm bp-clear', onclick: () => clearImage(row) },
                    'Retirer',
                  )
                : null,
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
    step(2, 'Aperçu', previewHolder, sizeToggle),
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
  });
  overlayCheckLinks()
    .then((s) => {
      if (dead) return;
      status = s;
      drawLinks();
    })
    .catch(() => {});
  load()
    .then((view) => {
      if (dead || !view) return;
      settings = structuredClone(view.settings || {});
      rows = Array.isArray(view.items) ? view.items : [];
      drawForm();
      drawLinks();
      drawRows();
    })
    .catch((e) => {
      if (!dead) errorToast(e);
    });
  drawLinks();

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
