// The "Style" tab of the instance editor: templates, saved styles, the 78 designs, sizes,
// background, border, shadow, animations, text, colours and fonts. It holds the instance's design
// and raw style; every change runs the editor's look change (repaint, size line, push, listeners).
import { el, icon, clear, addChildren } from '../../../runtime/dom.js';
import { toast, errorToast } from '../../../runtime/toast.js';
import { confirmPrompt, textPrompt } from '../../../runtime/dialog.js';
import {
  overlayStylesApplyAll,
  overlayStylesDelete,
  overlayStylesList,
  overlayStylesRename,
  overlayStylesSave,
  overlayTemplatesList,
} from '../../../runtime/commands.gen.js';
import { DESIGNS, DESIGN_GROUPS, FONT_GROUPS, FONT_TABLE, FONTS } from '../../../runtime/overlay-looks.js';
import { designOf } from '../overlay-rules.js';
import { createLookPreview } from '../editor/look-preview.js';
import { createTemplatePicker } from './template-picker.js';
import {
  ANIM_IN_KINDS,
  ANIM_OUT_KINDS,
  applies,
  checkNewStyleName,
  checkRenamedStyle,
  countText,
  designRecord,
  effectiveStyle,
  isCurrentTemplate,
  mergeEffective,
  normaliseStyle,
  savedStyleLabel,
  withElementProp,
} from './style-rules.js';

const ANIM_CHOICES = [
  ['fade', 'Fondu'],
  ['slide_left', 'Glisse à gauche'],
  ['slide_right', 'Glisse à droite'],
  ['slide_up', 'Glisse en haut'],
  ['slide_down', 'Glisse en bas'],
  ['zoom', 'Zoom'],
  ['bounce', 'Rebond'],
  ['pop', 'Pop'],
  ['shake', 'Secousse'],
  ['none', 'Aucune'],
];
const SIZE_SLIDERS = [
  ['Taille globale', 'scale', 50, 200],
  ['Titre', 'title_size', 50, 500],
  ['Pseudo', 'nick_size', 50, 500],
  ['Image du cadeau', 'gift_size', 50, 500],
  ['Photo / initiale', 'avatar_size', 50, 500],
  ['Chiffres', 'number_size', 50, 500],
  ['Épaisseur de la barre', 'bar_size', 50, 500],
];

// The swatch that paints a design's tile.
export function swatchOf(n) {
  const d = designRecord(n);
  if (n === 1) return 'radial-gradient(circle at 50% 30%, rgba(245,215,122,.55), rgba(8,8,8,.9) 70%)';
  if (n === 11)
    return 'radial-gradient(#111 1.2px, transparent 1.6px) 0 0 / 7px 7px, linear-gradient(135deg, #ffe600 50%, #ff3b30 50%)';
  return `linear-gradient(135deg, ${d.accent} 0 22%, ${d.secondary} 22% 34%, ${d.card} 34% 100%)`;
}

// fontOptions(select, firstLabel): the font table by group, each option drawn in its own font.
function fillFonts(select, firstLabel) {
  select.appendChild(el('option', { value: '' }, firstLabel));
  for (const group of FONT_GROUPS) {
    const g = el('optgroup', { label: group });
    for (const f of FONT_TABLE.filter((x) => x.group === group)) {
      const o = el('option', { value: f.id }, f.label);
      o.style.fontFamily = f.stack;
      g.appendChild(o);
    }
    select.appendChild(g);
  }
}

// createStyleTab({instance, baseUrl, sizeLine(), pushInfo(), sizeOf(style)}) -> the tab:
// `sizeLine` repaints the editor's size line, `pushInfo()` gives the tried settings and focus key
// that go with each push, `sizeOf(style)` the page's recommended size with the current settings.
export function createStyleTab({ instance, baseUrl, sizeLine, pushInfo, sizeOf }) {
  const kind = instance.kind;
  let design = designOf(instance.design);
  let raw = normaliseStyle(instance.style);
  const lookListeners = [];
  let templates = null;
  let templatePicker = null;
  let styles = [];
  let stylesRead = false;
  let stylesBusy = false;
  let shownOnce = false;
  const rows = []; // {paint(style, eff), keys}
  const groups = [];

  const effective = () => effectiveStyle(kind, raw);

  const preview = createLookPreview({
    instance,
    baseUrl,
    look: () => ({ design, style: effective(), ...pushInfo() }),
    size: () => sizeOf(effective()),
  });

  // Every change of the look: repaint, the size line, the push, then the look listeners (the
  // current template's mark first).
  function change(meta = {}) {
    raw = normaliseStyle(raw);
    paint();
    sizeLine();
    preview.push(meta);
    for (const fn of lookListeners) fn(meta);
  }

  function setKey(key, value, meta = {}) {
    const next = { ...raw };
    if (value === undefined || value === null || value === '') delete next[key];
    else next[key] = value;
    raw = normaliseStyle(next);
    change(meta);
  }

  // ----- groups -----------------------------------------------------------------------------

  function group(title, keys, { open = false } = {}) {
    const badge = el('span', { class: 'ovs-badge', hidden: true });
    const body = el('div', { class: 'ovs-group-body' });
    const node = el('details', { class: 'ovs-group' }, el('summary', null, el('span', null, title), badge), body);
    const eff = effective();
    node.open = open || keys.some((k) => Object.prototype.hasOwnProperty.call(eff, k));
    const g = { node, body, badge, keys };
    groups.push(g);
    return g;
  }

  function paintGroups(eff) {
    for (const g of groups) {
      const n = g.keys.filter((k) => Object.prototype.hasOwnProperty.call(eff, k)).length;
      g.badge.hidden = n === 0;
      g.badge.textContent = countText(n);
    }
  }

  // ----- rows -------------------------------------------------------------------------------

  const d = () => designRecord(design);

  // A slider of `key`; `plain()` the value shown while the key is absent (null: no reset, 100).
  function slider(label, key, min, max, step, unit, plain) {
    const input = el('input', {
      type: 'range',
      min,
      max,
      step,
      class: 'ovs-range',
      'aria-label': label,
      'data-key': key,
    });
    const text = el('span', { class: 'ovs-value' });
    const reset = plain
      ? el(
          'button',
          {
            type: 'button',
            class: 'btn btn-ghost btn-sm ovs-reset',
            title: 'Valeur du design',
            'aria-label': `${label} : valeur du design`,
          },
          icon('fa-rotate-left'),
        )
      : null;
    const node = el('div', { class: 'ovs-row', 'data-key': key }, el('label', null, label), input, text, reset);
    input.addEventListener('input', () => setKey(key, Number(input.value)));
    if (reset) reset.addEventListener('click', () => setKey(key, undefined));
    rows.push({
      paint(eff) {
        node.hidden = !applies(kind, key, raw);
        const set = Object.prototype.hasOwnProperty.call(eff, key);
        const value = set ? eff[key] : plain ? plain() : 100;
        if (document.activeElement !== input) input.value = String(value);
        text.textContent = set || !plain ? `${value}${unit}` : 'Design';
        node.classList.toggle('ovs-set', set);
        if (reset) reset.hidden = !set;
      },
    });
    return node;
  }

  // A segmented row of [value, label]; the first choice "Design" removes the key.
  function segmented(label, key, choices) {
    const all = [['', 'Design'], ...choices];
    const buttons = all.map(([value, text]) => {
      const b = el('button', { type: 'button', class: 'ovf-seg-btn', 'data-value': value }, text);
      b.addEventListener('click', () => setKey(key, value || undefined));
      return b;
    });
    const node = el(
      'div',
      { class: 'ovs-row', 'data-key': key },
      el('label', null, label),
      el('div', { class: 'ovf-seg', role: 'group', 'aria-label': label }, buttons),
    );
    rows.push({
      paint(eff) {
        node.hidden = !applies(kind, key, raw);
        const value = eff[key] === undefined ? '' : String(eff[key]);
        buttons.forEach((b, i) => b.setAttribute('aria-pressed', String(all[i][0] === value)));
        node.classList.toggle('ovs-set', value !== '');
      },
    });
    return node;
  }

  function select(label, key, choices, first = 'Design') {
    const s = el('select', { class: 'form-control ovs-select', 'aria-label': label, 'data-key': key });
    s.appendChild(el('option', { value: '' }, first));
    for (const [value, text] of choices) s.appendChild(el('option', { value }, text));
    s.addEventListener('change', () => setKey(key, s.value || undefined));
    const node = el('div', { class: 'ovs-row', 'data-key': key }, el('label', null, label), s);
    rows.push({
      paint(eff) {
        node.hidden = !applies(kind, key, raw);
        s.value = eff[key] === undefined ? '' : String(eff[key]);
        node.classList.toggle('ovs-set', eff[key] !== undefined);
      },
    });
    return node;
  }

  // A colour of `key`; `plain()` the colour shown while absent.
  function colour(label, key, plain) {
    const input = el('input', { type: 'color', class: 'ovf-colour', 'aria-label': label, 'data-key': key });
    const text = el('span', { class: 'ovs-value' });
    const reset = el(
      'button',
      {
        type: 'button',
        class: 'btn btn-ghost btn-sm ovs-reset',
        title: 'Couleur du design',
        'aria-label': `${label} : couleur du design`,
      },
      icon('fa-rotate-left'),
    );
    const node = el('div', { class: 'ovs-row', 'data-key': key }, el('label', null, label), input, text, reset);
    input.addEventListener('input', () => setKey(key, input.value));
    reset.addEventListener('click', () => setKey(key, undefined));
    rows.push({
      paint(eff) {
        node.hidden = !applies(kind, key, raw);
        const set = eff[key] !== undefined;
        if (document.activeElement !== input) input.value = set ? eff[key] : plain();
        text.textContent = set ? eff[key].toUpperCase() : 'Design';
        reset.hidden = !set;
        node.classList.toggle('ovs-set', set);
      },
    });
    return node;
  }

  function fontSelect(label, key) {
    const s = el('select', { class: 'form-control ovs-select ovs-font', 'aria-label': label, 'data-key': key });
    fillFonts(s, 'Police du design');
    s.addEventListener('change', () => setKey(key, s.value || undefined));
    const node = el('div', { class: 'ovs-row', 'data-key': key }, el('label', null, label), s);
    rows.push({
      paint(eff) {
        s.value = eff[key] || '';
        s.style.fontFamily = eff[key] ? FONTS[eff[key]] : '';
        node.classList.toggle('ovs-set', !!eff[key]);
      },
    });
    return node;
  }

  // A checkbox that shows an element (unchecking sets its `visible` to false).
  function elementShown(label, id) {
    const input = el('input', { type: 'checkbox' });
    input.addEventListener('change', () => {
      raw = { ...raw, elements: withElementProp(raw.elements, id, 'visible', input.checked ? null : false) };
      change();
    });
    rows.push({
      paint(eff) {
        input.checked = !(eff.elements && eff.elements[id] && eff.elements[id].visible === false);
      },
    });
    return el('label', { class: 'ovf-check' }, input, el('span', null, label));
  }

  // ----- 1. templates -----------------------------------------------------------------------

  const tGroup = group('Modèles', []);
  const tHolder = el('div', null, el('p', { class: 'hint' }, 'Chargement des modèles…'));
  const useTemplate = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm', disabled: true },
    'Utiliser ce modèle',
  );
  addChildren(
    tGroup.body,
    tHolder,
    useTemplate,
    el(
      'p',
      { class: 'hint' },
      'Le modèle remplace le design et le style de cet overlay (ses réglages ne changent pas) ; ajustez-le puis « Enregistrer ».',
    ),
  );
  const applyTemplate = (t) => {
    if (!t) return;
    design = designOf(t.design);
    raw = normaliseStyle(t.style);
    change({ applied: true });
  };
  useTemplate.addEventListener('click', () => templatePicker && applyTemplate(templatePicker.selected()));
  tGroup.node.addEventListener('toggle', () => {
    if (!tGroup.node.open || templates !== null) return;
    templates = [];
    overlayTemplatesList().then(
      (list) => {
        templates = (Array.isArray(list) ? list : []).filter(
          (t) => t && Array.isArray(t.kinds) && t.kinds.includes(kind),
        );
        clear(tHolder);
        if (!templates.length) {
          addChildren(tHolder, el('p', { class: 'hint' }, 'Aucun modèle pour ce type.'));
          return;
        }
        templatePicker = createTemplatePicker({
          instance: { ...instance, design, style: raw },
          templates,
          baseUrl,
          loading: 1,
          onSelect: () => (useTemplate.disabled = false),
          onUse: applyTemplate,
        });
        addChildren(tHolder, templatePicker.el);
        markTemplate();
      },
      (e) => errorToast(e),
    );
  });
  function markTemplate() {
    if (!templatePicker) return;
    const eff = effective();
    const current = (templates || []).find((t) => isCurrentTemplate(t, kind, design, eff));
    templatePicker.markCurrent(current ? current.id : null);
  }
  lookListeners.push(markTemplate);

  // ----- 2. saved styles --------------------------------------------------------------------

  const sGroup = group('Mes styles', []);
  const styleSelect = el('select', { class: 'form-control', 'aria-label': 'Mes styles' });
  const none = el('p', { class: 'hint', hidden: true }, 'Aucun style enregistré.');
  const sButton = (label) => el('button', { type: 'button', class: 'btn btn-secondary btn-sm' }, label);
  const applyStyle = sButton('Appliquer');
  const saveStyle = sButton('Enregistrer ce style…');
  const applyAll = sButton('Appliquer à tous…');
  const renameStyle = sButton('Renommer…');
  const deleteStyle = sButton('Supprimer');
  addChildren(
    sGroup.body,
    styleSelect,
    none,
    el('div', { class: 'ovs-buttons' }, applyStyle, saveStyle, applyAll, renameStyle, deleteStyle),
    el('p', { class: 'hint' }, 'Appliquer change cet overlay ; il est enregistré avec « Enregistrer ».'),
  );
  const chosenStyle = () => styles.find((s) => s.id === styleSelect.value) || null;

  function paintStyles(keep = styleSelect.value) {
    clear(styleSelect);
    styleSelect.appendChild(el('option', { value: '' }, 'Choisir un style…'));
    for (const s of styles) styleSelect.appendChild(el('option', { value: s.id }, savedStyleLabel(s)));
    styleSelect.value = styles.some((s) => s.id === keep) ? keep : '';
    none.hidden = styles.length > 0;
    const one = !!chosenStyle();
    for (const b of [applyStyle, applyAll, renameStyle, deleteStyle]) b.disabled = stylesBusy || !one;
    saveStyle.disabled = stylesBusy;
  }
  styleSelect.addEventListener('change', () => paintStyles());

  async function readStyles(keep) {
    const list = await overlayStylesList();
    styles = Array.isArray(list) ? list : [];
    stylesRead = true;
    paintStyles(keep);
  }

  async function busy(run) {
    stylesBusy = true;
    paintStyles();
    try {
      await run();
    } catch (e) {
      errorToast(e);
    } finally {
      stylesBusy = false;
      paintStyles();
    }
  }

  const takeStyle = (s) => {
    design = designOf(s.design);
    raw = normaliseStyle(s.style);
    change({ applied: true });
  };
  applyStyle.addEventListener('click', () => chosenStyle() && takeStyle(chosenStyle()));
  saveStyle.addEventListener('click', () =>
    busy(async () => {
      let text = '';
      for (;;) {
        const typed = await textPrompt('Enregistrer le style', 'Nom du style', text, 'Enregistrer', { over: true });
        if (typed === null) return;
        text = typed;
        const check = checkNewStyleName(typed, styles);
        if (check.error) {
          toast(check.error, 'warning');
          continue;
        }
        if (
          check.existing &&
          !(await confirmPrompt(
            'Remplacer le style',
            `« ${check.existing.name} » existe déjà. Le remplacer par le style actuel ?`,
            'Remplacer',
            false,
            { over: true },
          ))
        )
          return;
        const saved = await overlayStylesSave({ name: check.name, design, style: effective() });
        await readStyles(saved && saved.id);
        toast('Style enregistré.', 'success');
        return;
      }
    }),
  );
  applyAll.addEventListener('click', () =>
    busy(async () => {
      const s = chosenStyle();
      if (!s) return;
      const ok = await confirmPrompt(
        'Appliquer à tous les overlays',
        `Le design et le style de « ${s.name} » remplaceront ceux de tous vos overlays. Leurs réglages et leurs liens OBS ne changent pas.`,
        'Appliquer à tous',
        false,
        { over: true },
      );
      if (!ok) return;
      const n = await overlayStylesApplyAll({ id: s.id });
      takeStyle(s);
      toast(`Style appliqué à ${n} overlay${n > 1 ? 's' : ''}.`, 'success');
    }),
  );
  renameStyle.addEventListener('click', () =>
    busy(async () => {
      const s = chosenStyle();
      if (!s) return;
      let text = s.name;
      for (;;) {
        const typed = await textPrompt('Renommer le style', 'Nom du style', text, 'Renommer', { over: true });
        if (typed === null) return;
        text = typed;
        const check = checkRenamedStyle(typed, styles, s.id);
        if (check.error) {
          toast(check.error, 'warning');
          continue;
        }
        await overlayStylesRename({ id: s.id, name: check.name });
        await readStyles(s.id);
        toast('Style renommé.', 'success');
        return;
      }
    }),
  );
  deleteStyle.addEventListener('click', () =>
    busy(async () => {
      const s = chosenStyle();
      if (!s) return;
      if (
        !(await confirmPrompt(
          'Supprimer le style',
          `Supprimer « ${s.name} » ? Les overlays qui l'utilisent gardent leur look.`,
          'Supprimer',
          true,
          { over: true },
        ))
      )
        return;
      await overlayStylesDelete({ id: s.id });
      await readStyles('');
      toast('Style supprimé.', 'success');
    }),
  );
  paintStyles();

  // ----- 3. design --------------------------------------------------------------------------

  const dGroup = group('Design', ['background'], { open: true });
  const noBg = el('input', { type: 'checkbox' });
  noBg.addEventListener('change', () => setKey('background', noBg.checked ? 'none' : undefined));
  rows.push({ paint: (eff) => (noBg.checked = eff.background === 'none') });
  addChildren(
    dGroup.body,
    el(
      'div',
      { class: 'ovs-block' },
      el('label', { class: 'ovf-check' }, noBg, el('span', null, 'Sans fond')),
      el(
        'p',
        { class: 'hint' },
        'Ni carte, ni cadre, ni cercle derrière le cadeau : seulement les textes (titre, pseudo…), la photo et le cadeau, avec une ombre pour rester lisibles. Marche avec tous les designs.',
      ),
    ),
  );
  if (kind === 'leaderboard')
    addChildren(
      dGroup.body,
      el(
        'div',
        { class: 'ovs-block' },
        el('span', null, 'Afficher :'),
        elementShown('Nom du cadeau', 'gift_name'),
        elementShown('Valeur (pièces, likes…)', 'value'),
      ),
    );
  if (kind === 'word_board')
    addChildren(
      dGroup.body,
      el('div', { class: 'ovs-block' }, el('span', null, 'Afficher :'), elementShown('Points', 'value')),
    );
  const tiles = new Map();
  const grid = el('div', { class: 'ovs-designs', role: 'radiogroup', 'aria-label': 'Design' });
  for (const [title, numbers] of DESIGN_GROUPS) {
    grid.appendChild(el('h5', { class: 'ovs-design-group' }, title));
    for (const n of numbers) {
      const sw = el('span', { class: 'ovs-swatch' });
      sw.style.background = swatchOf(n);
      const tile = el(
        'button',
        {
          type: 'button',
          class: 'ovs-design',
          role: 'radio',
          'aria-checked': 'false',
          title: DESIGNS[n - 1].name,
          'data-n': n,
        },
        sw,
        el('b', null, String(n)),
        el('span', null, DESIGNS[n - 1].name),
      );
      tile.addEventListener('click', () => {
        design = n;
        change();
      });
      tiles.set(n, tile);
      grid.appendChild(tile);
    }
  }
  rows.push({
    paint() {
      for (const [n, t] of tiles) t.setAttribute('aria-checked', String(n === design));
    },
  });
  addChildren(dGroup.body, grid);

  // ----- 4. sizes and background ------------------------------------------------------------

  const sizeKeys = SIZE_SLIDERS.map((x) => x[1]);
  const zGroup = group('Taille & fond', [...sizeKeys, 'density', 'bg_mode', 'bg_color2', 'bg_angle', 'bg_pattern'], {
    open: true,
  });
  for (const [label, key, min, max] of SIZE_SLIDERS)
    addChildren(zGroup.body, slider(label, key, min, max, 5, ' %', null));
  addChildren(
    zGroup.body,
    el('h5', { class: 'ovs-sub' }, 'Carte'),
    segmented('Densité', 'density', [
      ['normal', 'Normale'],
      ['compact', 'Compacte'],
      ['ultra', 'Ultra compacte'],
    ]),
    segmented('Fond', 'background', [
      ['card', 'Avec fond'],
      ['none', 'Sans fond'],
    ]),
  );
  // "Type de fond": "Uni" stands for the absent key.
  const modeButtons = [
    ['', 'Uni'],
    ['gradient', 'Dégradé'],
    ['pattern', 'Motif'],
  ].map(([value, text]) => {
    const b = el('button', { type: 'button', class: 'ovf-seg-btn', 'data-value': value }, text);
    b.addEventListener('click', () => setKey('bg_mode', value || undefined));
    return [value, b];
  });
  const modeRow = el(
    'div',
    { class: 'ovs-row', 'data-key': 'bg_mode' },
    el('label', null, 'Type de fond'),
    el(
      'div',
      { class: 'ovf-seg', role: 'group', 'aria-label': 'Type de fond' },
      modeButtons.map((x) => x[1]),
    ),
  );
  rows.push({
    paint(eff) {
      modeRow.hidden = !applies(kind, 'bg_mode', raw);
      for (const [value, b] of modeButtons) b.setAttribute('aria-pressed', String((eff.bg_mode || '') === value));
    },
  });
  addChildren(
    zGroup.body,
    modeRow,
    colour('Deuxième couleur', 'bg_color2', () => raw.secondary || d().secondary),
    slider('Angle', 'bg_angle', 0, 360, 5, '°', () => 135),
    select('Motif', 'bg_pattern', [
      ['dots', 'Points'],
      ['stripes', 'Rayures'],
      ['checks', 'Damier'],
    ]),
  );

  // ----- 5. border and shadow ---------------------------------------------------------------

  const bGroup = group('Bordure & ombre', [
    'border_width',
    'border_color',
    'radius',
    'outline_color',
    'outline_width',
    'shadow_mode',
    'shadow_color',
  ]);
  const outlineOn = el('input', { type: 'checkbox' });
  const outlineColour = el('input', {
    type: 'color',
    class: 'ovf-colour',
    'aria-label': 'Couleur du contour du texte',
  });
  const outlineWidth = el('input', {
    type: 'range',
    min: '0',
    max: '6',
    step: '1',
    class: 'ovs-range',
    'aria-label': 'Épaisseur du contour du texte',
  });
  const outlineText = el('span', { class: 'ovs-value' });
  outlineOn.addEventListener('change', () => {
    const next = { ...raw };
    if (outlineOn.checked) {
      next.outline_color = outlineColour.value || '#000000';
      next.outline_width = Number(outlineWidth.value) || 2;
    } else {
      delete next.outline_color;
      delete next.outline_width;
    }
    raw = next;
    change();
  });
  outlineColour.addEventListener('input', () => setKey('outline_color', outlineColour.value));
  outlineWidth.addEventListener('input', () => setKey('outline_width', Number(outlineWidth.value)));
  rows.push({
    paint(eff) {
      const on = eff.outline_color !== undefined || eff.outline_width !== undefined;
      outlineOn.checked = on;
      if (document.activeElement !== outlineColour) outlineColour.value = eff.outline_color || '#000000';
      const width = eff.outline_width ?? 2;
      if (document.activeElement !== outlineWidth) outlineWidth.value = String(width);
      outlineText.textContent = `${width} px`;
      outlineColour.disabled = !on;
      outlineWidth.disabled = !on;
    },
  });
  addChildren(
    bGroup.body,
    slider('Bordure', 'border_width', 0, 12, 1, ' px', () => 3),
    colour('Couleur de la bordure', 'border_color', () => raw.accent || d().accent),
    slider('Arrondi des coins', 'radius', 0, 48, 1, ' px', () => 16),
    el('h5', { class: 'ovs-sub' }, 'Texte'),
    el(
      'div',
      { class: 'ovs-row' },
      el('label', { class: 'ovf-check' }, outlineOn, el('span', null, 'Contour du texte')),
      outlineColour,
      outlineWidth,
      outlineText,
    ),
    segmented('Ombre du texte', 'shadow_mode', [
      ['none', 'Aucune'],
      ['soft', 'Douce'],
      ['offset', 'Décalée'],
      ['glow', 'Lueur'],
    ]),
    colour("Couleur de l'ombre", 'shadow_color', () =>
      raw.shadow_mode === 'glow' ? raw.accent || d().accent : '#000000',
    ),
  );

  // ----- 6. animations ----------------------------------------------------------------------

  if (ANIM_IN_KINDS.includes(kind)) {
    const aGroup = group('Animations', ['anim_in', 'anim_out', 'anim_speed']);
    const out = ANIM_OUT_KINDS.includes(kind);
    addChildren(
      aGroup.body,
      select('Entrée', 'anim_in', ANIM_CHOICES),
      out ? select('Sortie', 'anim_out', ANIM_CHOICES) : null,
      slider('Vitesse', 'anim_speed', 50, 200, 5, ' %', () => 100),
      el(
        'p',
        { class: 'hint' },
        out
          ? "L'entrée sert aux alertes, cartes Score, nouveaux messages et événements, et au nouveau n°1 d'un classement ; la sortie aux alertes et cartes Score."
          : "L'entrée sert aux nouveaux messages et événements, et au nouveau n°1 d'un classement.",
      ),
    );
  }

  // ----- 7. text and avatar -----------------------------------------------------------------

  const xGroup = group('Texte & avatar', ['uppercase', 'letter_spacing', 'align', 'avatar_shape']);
  const upper = el('input', { type: 'checkbox' });
  upper.addEventListener('change', () => setKey('uppercase', upper.checked ? true : undefined));
  rows.push({ paint: (eff) => (upper.checked = eff.uppercase === true) });
  addChildren(
    xGroup.body,
    el('label', { class: 'ovf-check' }, upper, el('span', null, 'Tout en majuscules')),
    slider('Espacement des lettres', 'letter_spacing', -2, 10, 1, ' px', () => 0),
    segmented('Alignement', 'align', [
      ['left', 'Gauche'],
      ['center', 'Centre'],
      ['right', 'Droite'],
    ]),
    applies(kind, 'avatar_shape')
      ? segmented('Photo', 'avatar_shape', [
          ['round', 'Ronde'],
          ['rounded', 'Arrondie'],
          ['square', 'Carrée'],
          ['hidden', 'Masquée'],
        ])
      : null,
  );

  // ----- 8. colours -------------------------------------------------------------------------

  const cGroup = group('Couleurs', ['accent', 'text', 'secondary', 'card', 'card_opacity']);
  addChildren(
    cGroup.body,
    colour('Couleur principale', 'accent', () => d().accent),
    colour('Texte', 'text', () => d().text),
    colour('Texte secondaire', 'secondary', () => d().secondary),
    colour('Fond de la carte', 'card', () => d().card),
    slider('Opacité du fond', 'card_opacity', 0, 100, 5, ' %', () => d().opacity),
  );

  // ----- 9. fonts ---------------------------------------------------------------------------

  const fGroup = group('Polices', ['font_title', 'font_text']);
  addChildren(
    fGroup.body,
    fontSelect('Titre', 'font_title'),
    fontSelect('Texte', 'font_text'),
    el('p', { class: 'hint' }, "Titre : titre du classement ou de l'objectif, phrase de l'alerte."),
  );

  // ----- 10. reset --------------------------------------------------------------------------

  const resetAll = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm ovs-reset-all' },
    icon('fa-rotate-left'),
    ' Réinitialiser le style',
  );
  const resetHint = el('p', { class: 'hint', hidden: true }, 'Remet aussi les éléments au design.');
  resetAll.addEventListener('click', () => {
    raw = {};
    change();
  });
  rows.push({
    paint(eff) {
      resetAll.disabled = Object.keys(eff).length === 0;
      resetHint.hidden = !eff.elements;
    },
  });

  const node = el(
    'div',
    { class: 'ovs-tab' },
    groups.map((g) => g.node),
    el('div', { class: 'ovs-block' }, resetAll, resetHint),
  );

  function paint() {
    const eff = effective();
    for (const r of rows) r.paint(eff);
    paintGroups(eff);
  }
  paint();

  return {
    el: node,
    preview: preview.el,
    look: preview,
    get design() {
      return design;
    },
    get style() {
      return effective();
    },
    get rawStyle() {
      return raw;
    },
    // Shown for the first time: the saved styles are read, and their group opens when there are some.
    shown() {
      if (shownOnce) return;
      shownOnce = true;
      readStyles('').then(
        () => {
          if (styles.length) sGroup.node.open = true;
        },
        (e) => {
          stylesRead = false;
          errorToast(e);
        },
      );
    },
    get stylesRead() {
      return stylesRead;
    },
    setStyle(eff, meta) {
      raw = mergeEffective(kind, raw, eff);
      change(meta);
    },
    setLook(nextDesign, nextRaw, meta) {
      design = designOf(nextDesign);
      raw = normaliseStyle(nextRaw);
      change(meta);
    },
    onLook: (fn) => lookListeners.push(fn),
    listeners: lookListeners,
    close() {
      if (templatePicker) templatePicker.dispose();
      preview.close();
    },
  };
}
