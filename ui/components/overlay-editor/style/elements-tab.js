// The "Éléments" tab of the instance editor: the named elements of the kind's page, each with
// its own overrides (visibility, position and size, text, outline and shadow, background), which
// come before the "Style" tab's settings.
import { el, icon, addChildren } from '../../../runtime/dom.js';
import { place, setAttrs, setText, showChecked, showValue } from '../../../runtime/drawing.js';
import { confirmPrompt } from '../../../runtime/dialog.js';
import { markBusy } from '../../../runtime/focus.js';
import {
  ELEMENT_TABLE,
  ELEMENT_TYPES,
  EL_RANGES,
  FONT_GROUPS,
  FONT_TABLE,
  TYPE_LABELS,
  TYPE_PROPS,
} from '../../../runtime/overlay-looks.js';
import { countText, designRecord, kindElements, withElementProp } from './style-rules.js';

const LABELS = Object.fromEntries(ELEMENT_TABLE.map((e) => [e.id, e.label]));
const GROUPS = ['Affichage', 'Position & taille', 'Texte', 'Contour & ombre', 'Fond'];
const PROPS = [
  ['visible', 'Masquer cet élément', 'check', 'Affichage'],
  ['opacity', 'Opacité', 'slider', 'Affichage', '%'],
  ['size', 'Taille', 'slider', 'Position & taille', '%'],
  ['x', 'Décalage horizontal', 'slider', 'Position & taille', 'px'],
  ['y', 'Décalage vertical', 'slider', 'Position & taille', 'px'],
  ['rotate', 'Rotation', 'slider', 'Position & taille', '°'],
  ['width', 'Largeur', 'slider', 'Position & taille', '%'],
  ['color', 'Couleur', 'colour', 'Texte'],
  ['font', 'Police', 'font', 'Texte'],
  ['weight', 'Graisse', 'weight', 'Texte'],
  ['italic', 'Italique', 'bool', 'Texte', ['Italique', 'Droit']],
  ['uppercase', 'Majuscules', 'bool', 'Texte', ['Majuscules', 'Normales']],
  ['outline_width', 'Contour', 'slider', 'Contour & ombre', 'px'],
  ['outline_color', 'Couleur du contour', 'colour', 'Contour & ombre'],
  ['shadow', 'Ombre', 'shadow', 'Contour & ombre'],
  ['shadow_color', "Couleur de l'ombre", 'colour', 'Contour & ombre'],
  ['bg', 'Couleur du fond', 'colour', 'Fond'],
  ['bg_opacity', 'Opacité du fond', 'slider', 'Fond', '%'],
  ['radius', 'Arrondi des coins', 'slider', 'Fond', 'px'],
];
const WEIGHTS = [
  [300, 'Fine'],
  [400, 'Normale'],
  [500, 'Moyenne'],
  [600, 'Demi-grasse'],
  [700, 'Grasse'],
  [800, 'Extra-grasse'],
  [900, 'Noire'],
];
const SHADOWS = [
  ['none', 'Aucune'],
  ['soft', 'Douce'],
  ['offset', 'Décalée'],
  ['glow', 'Lueur'],
];
const TEXTS = ['text', 'svgtext'];

// The value a control shows for an absent property.
function plainValue(key, type, design, over) {
  const d = designRecord(design);
  switch (key) {
    case 'outline_width':
      return TEXTS.includes(type) ? 2 : 3;
    case 'size':
    case 'width':
    case 'opacity':
    case 'bg_opacity':
      return 100;
    case 'radius':
      return 12;
    case 'bg':
      return d.card;
    case 'outline_color':
      return TEXTS.includes(type) ? '#000000' : d.accent;
    case 'shadow_color':
      return over.shadow === 'glow' ? d.accent : '#000000';
    case 'color':
      return TEXTS.includes(type) ? d.text : d.accent;
    default:
      return 0;
  }
}

// The groups of an element type's properties, with the colour in "Affichage" outside texts.
function groupOf(key, group, type) {
  return key === 'color' && !TEXTS.includes(type) ? 'Affichage' : group;
}

// createElementsTab({kind, style(), setStyle(style), design(), giftsNote}) -> {el, paint, select, onSelect}.
export function createElementsTab({ kind, style, setStyle, design, giftsNote = null }) {
  const ids = kindElements(kind);
  let selected = ids[0] || null;
  const selectListeners = [];
  const list = el('div', { class: 'ove-list', role: 'listbox', 'aria-label': 'Éléments', tabindex: '0' });
  const items = new Map();
  const resetAll = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm' },
    icon('fa-rotate-left'),
    ' Tout réinitialiser',
  );
  const panel = el('div', { class: 'ove-panel' });
  // Each element's panel is made once, when it is first selected, and shown again as it was (its
  // groups opened or closed) when the element is selected again: {node, controls, line, resetOne,
  // hiddenNote, groups, type}, its controls each with paint(over).
  const panels = new Map();
  const nothing = el('p', { class: 'hint' }, "Cet overlay n'a pas d'élément réglable à part.");
  let panelParts = null;

  const overOf = (id) => {
    const e = style().elements;
    return (e && e[id]) || {};
  };
  const setProp = (key, value) => {
    const eff = style();
    setStyle({ ...eff, elements: withElementProp(eff.elements, selected, key, value) });
  };

  for (const id of ids) {
    const count = el('span', { class: 'ove-count', hidden: true });
    const item = el(
      'div',
      { class: 'ove-item', role: 'option', 'data-id': id, 'aria-selected': 'false' },
      el('span', null, LABELS[id]),
      count,
    );
    item.addEventListener('click', () => select(id));
    items.set(id, { item, count });
    list.appendChild(item);
  }
  list.addEventListener('keydown', (e) => {
    const at = ids.indexOf(selected);
    const go = {
      ArrowDown: Math.min(ids.length - 1, at + 1),
      ArrowUp: Math.max(0, at - 1),
      Home: 0,
      End: ids.length - 1,
    }[e.key];
    if (go !== undefined) {
      e.preventDefault();
      select(ids[go]);
    } else if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      if (selected) select(selected);
    }
  });
  resetAll.addEventListener('click', async () => {
    if (
      !(await confirmPrompt(
        'Réinitialiser les éléments',
        "Tous les éléments de cet overlay reprennent l'apparence du design.",
        'Réinitialiser',
        true,
        { over: true },
      ))
    )
      return;
    const eff = { ...style() };
    delete eff.elements;
    setStyle(eff);
  });

  function showPanel() {
    if (selected && !panels.has(selected)) panels.set(selected, buildPanel(selected));
    panelParts = selected ? panels.get(selected) : null;
    place(panel, panelParts ? panelParts.node : nothing);
  }

  function buildPanel(id) {
    const controls = [];
    const type = ELEMENT_TYPES[selected];
    const takes = TYPE_PROPS[type];
    const line = el('p', { class: 'hint ove-line' });
    const resetOne = el(
      'button',
      { type: 'button', class: 'btn btn-secondary btn-sm' },
      icon('fa-rotate-left'),
      " Réinitialiser l'élément",
    );
    resetOne.addEventListener('click', () => {
      const eff = style();
      const elements = { ...(eff.elements || {}) };
      delete elements[selected];
      setStyle({ ...eff, elements });
    });
    const hiddenNote = el(
      'p',
      { class: 'ovf-note', hidden: true },
      icon('fa-eye-slash'),
      " Cet élément est masqué dans l'overlay.",
    );
    const groups = new Map();
    for (const g of GROUPS) {
      const badge = el('span', { class: 'ovs-badge', hidden: true });
      const body = el('div', { class: 'ovs-group-body' });
      const node = el(
        'details',
        { class: 'ovs-group ove-group', 'data-group': g },
        el('summary', null, el('span', null, g), badge),
        body,
      );
      node.open = g === 'Affichage' || g === 'Position & taille';
      groups.set(g, { node, body, badge, keys: [] });
    }
    const over0 = overOf(id);
    for (const [key, label, control, group0, extra] of PROPS) {
      if (!takes.includes(key)) continue;
      const g = groups.get(groupOf(key, group0, type));
      g.keys.push(key);
      if (Object.prototype.hasOwnProperty.call(over0, key) && g.node.dataset.group !== 'Affichage') g.node.open = true;
      addChildren(g.body, propControl(key, label, control, extra, type, controls));
    }
    const shownGroups = [...groups.values()].filter((g) => g.keys.length);
    const node = el(
      'div',
      { class: 'ove-element', 'data-element': id },
      el('h4', { class: 'ove-title' }, LABELS[id]),
      line,
      resetOne,
      kind === 'win' && id === 'gift_img' && giftsNote ? giftsNote() : null,
      shownGroups.map((g) => g.node),
      hiddenNote,
    );
    return { node, controls, line, resetOne, hiddenNote, groups: shownGroups, type };
  }

  function propControl(key, label, control, extra, type, controls) {
    const row = el('div', { class: 'ovs-row', 'data-prop': key });
    if (control === 'check') {
      const input = el('input', { type: 'checkbox' });
      input.addEventListener('change', () => setProp('visible', input.checked ? false : null));
      addChildren(row, el('label', { class: 'ovf-check' }, input, el('span', null, label)));
      controls.push({ paint: (o) => showChecked(input, o.visible === false) });
      return row;
    }
    if (control === 'slider') {
      let [min, max] = EL_RANGES[key];
      if (key === 'outline_width' && TEXTS.includes(type)) max = 6;
      const input = el('input', {
        type: 'range',
        min,
        max,
        step: key === 'size' || key === 'width' ? 5 : 1,
        class: 'ovs-range',
        'aria-label': label,
      });
      const text = el('span', { class: 'ovs-value' });
      const reset = el(
        'button',
        {
          type: 'button',
          class: 'btn btn-ghost btn-sm ovs-reset',
          title: 'Valeur du design',
          'aria-label': `${label} : valeur du design`,
        },
        icon('fa-rotate-left'),
      );
      input.addEventListener('input', () => setProp(key, Number(input.value)));
      reset.addEventListener('click', () => setProp(key, null));
      addChildren(row, el('label', null, label), input, text, reset);
      controls.push({
        paint(o) {
          const set = o[key] !== undefined;
          const value = set ? o[key] : plainValue(key, type, design(), o);
          showValue(input, value);
          setText(text, set ? (extra === '°' ? `${value}°` : `${value} ${extra}`) : 'Design');
          reset.hidden = !set;
          row.classList.toggle('ovs-set', set);
          if (key === 'bg_opacity') {
            input.disabled = o.bg === undefined;
            row.classList.toggle('ove-dim', o.bg === undefined);
          }
        },
      });
      return row;
    }
    if (control === 'colour') {
      const input = el('input', { type: 'color', class: 'ovf-colour', 'aria-label': label });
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
      input.addEventListener('input', () => setProp(key, input.value));
      reset.addEventListener('click', () => setProp(key, null));
      addChildren(row, el('label', null, label), input, text, reset);
      controls.push({
        paint(o) {
          const set = o[key] !== undefined;
          showValue(input, set ? o[key] : plainValue(key, type, design(), o));
          setText(text, set ? o[key].toUpperCase() : 'Design');
          reset.hidden = !set;
          row.classList.toggle('ovs-set', set);
          if (key === 'shadow_color') row.hidden = !(o.shadow === 'offset' || o.shadow === 'glow');
          if (key === 'outline_color') row.hidden = o.outline_width === undefined && o.outline_color === undefined;
        },
      });
      return row;
    }
    if (control === 'font' || control === 'weight') {
      const s = el('select', { class: 'form-control ovs-select', 'aria-label': label });
      if (control === 'font') {
        s.appendChild(el('option', { value: '' }, 'Police du design'));
        for (const group of FONT_GROUPS) {
          const g = el('optgroup', { label: group });
          for (const f of FONT_TABLE.filter((x) => x.group === group)) {
            const o = el('option', { value: f.id }, f.label);
            o.style.fontFamily = f.stack;
            g.appendChild(o);
          }
          s.appendChild(g);
        }
      } else {
        s.appendChild(el('option', { value: '' }, 'Graisse du design'));
        for (const [w, name] of WEIGHTS) s.appendChild(el('option', { value: String(w) }, `${name} (${w})`));
      }
      s.addEventListener('change', () =>
        setProp(key, s.value === '' ? null : control === 'weight' ? Number(s.value) : s.value),
      );
      addChildren(row, el('label', null, label), s);
      controls.push({
        paint(o) {
          showValue(s, o[key] === undefined ? '' : String(o[key]));
          row.classList.toggle('ovs-set', o[key] !== undefined);
        },
      });
      return row;
    }
    // Segmented: booleans ("Design", yes, no) and the shadow.
    const choices =
      control === 'bool'
        ? [
            [true, extra[0]],
            [false, extra[1]],
          ]
        : SHADOWS;
    const all = [[undefined, 'Design'], ...choices];
    const buttons = all.map(([value, text]) => {
      const b = el('button', { type: 'button', class: 'ovf-seg-btn' }, text);
      b.addEventListener('click', () => setProp(key, value === undefined ? null : value));
      return b;
    });
    addChildren(
      row,
      el('label', null, label),
      el('div', { class: 'ovf-seg', role: 'group', 'aria-label': label }, buttons),
    );
    controls.push({
      paint(o) {
        buttons.forEach((b, i) => setAttrs(b, { 'aria-pressed': String(all[i][0] === o[key]) }));
        row.classList.toggle('ovs-set', o[key] !== undefined);
      },
    });
    return row;
  }

  function paint() {
    const elements = style().elements || {};
    let any = false;
    for (const [id, { item, count }] of items) {
      const n = Object.keys(elements[id] || {}).length;
      any = any || n > 0;
      count.hidden = n === 0;
      setText(count, n);
      item.classList.toggle('ove-set', n > 0);
      setAttrs(item, {
        title: `${LABELS[id]} : ${n} réglage${n > 1 ? 's' : ''}`,
        'aria-selected': String(id === selected),
      });
    }
    // With nothing left to reset, the reset buttons keep the keyboard, marked unusable.
    markBusy(resetAll, !any);
    if (!panelParts) return;
    const o = overOf(selected);
    const n = Object.keys(o).length;
    setText(panelParts.line, `${TYPE_LABELS[panelParts.type]} · ${n === 0 ? 'apparence du design' : countText(n)}`);
    markBusy(panelParts.resetOne, n === 0);
    const hidden = o.visible === false;
    panelParts.hiddenNote.hidden = !hidden;
    for (const c of panelParts.controls) c.paint(o);
    for (const g of panelParts.groups) {
      const set = g.keys.filter((k) => o[k] !== undefined).length;
      g.badge.hidden = set === 0;
      setText(g.badge, set);
      const display = g.node.dataset.group === 'Affichage';
      g.node.hidden = hidden && !display;
      // While hidden, "Affichage" keeps only its checkbox.
      if (display) for (const row of g.body.children) row.hidden = hidden && row.dataset.prop !== 'visible';
    }
  }

  function select(id) {
    if (!ids.includes(id)) return;
    selected = id;
    showPanel();
    paint();
    for (const fn of selectListeners) fn(id);
  }

  showPanel();
  paint();
  const node = el(
    'div',
    { class: 'ove-tab' },
    el(
      'p',
      { class: 'hint' },
      "Chaque élément garde l'apparence du design tant que vous ne le changez pas. Les réglages d'un élément passent avant ceux de l'onglet Style.",
    ),
    ids.length
      ? el('div', { class: 'ove-columns' }, el('div', { class: 'ove-left' }, list, resetAll), panel)
      : el('p', { class: 'hint' }, "Cet overlay n'a pas d'élément réglable à part."),
  );
  return {
    el: node,
    paint,
    select,
    onSelect: (fn) => selectListeners.push(fn),
    get selected() {
      return selected;
    },
  };
}
