// The board panel's rows: one per trigger (or per media of a screen's legend), with its card
// text, its hiding, its place in the side columns and the way into its case editor. Each row is
// made once per rule and written in place from each answer and pushed change, so that the card
// text being typed and the button being used stay the same elements, the rows showing the media
// as they now are.
import { el, icon } from '../../runtime/dom.js';
import {
  changed as differs,
  keyedRows,
  place,
  setAttrs,
  setText,
  showChecked,
  showValue,
} from '../../runtime/drawing.js';
import { inApp } from '../../runtime/shell.js';
import { chooseSide, moveInColumn, rowIcon } from './board-rules.js';
import { openCaseEditor } from './case-editor.js';
import { keepCardText, rowPicture } from './controls.js';
import { card, changed, rowOf } from './saving.js';

const SIDES = [
  ['', 'Auto'],
  ['gauche', 'Gauche'],
  ['droite', 'Droite'],
];

const ownCard = (p, rule) => (p.settings.items && p.settings.items[rule]) || { text: '', hidden: false };

// The column of a row and its place in it, on a scene board in the side columns: made with the
// row, put in it while the board is in columns.
function columnTools(p, row) {
  const moved = () => {
    changed(p);
    drawRows(p);
  };
  const items = () => {
    if (!p.settings.items || typeof p.settings.items !== 'object') p.settings.items = {};
    return p.settings.items;
  };
  row.sides = SIDES.map(([value, label]) =>
    el(
      'button',
      {
        type: 'button',
        class: 'btn btn-sm btn-secondary',
        'data-side': value,
        title: `Mettre à ${label.toLowerCase()}`,
        onclick: () => {
          chooseSide(p.rows, items(), row.key, value);
          moved();
        },
      },
      label,
    ),
  );
  // The moves repeat while their key is held, up to the column's end (see held-keys.js).
  row.up = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-secondary btn-sm bp-up',
      'data-repeats': true,
      title: 'Monter dans la colonne',
      onclick: () => moveInColumn(p.rows, items(), row.key, -1) && moved(),
    },
    icon('fa-arrow-up'),
  );
  row.down = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-secondary btn-sm bp-down',
      'data-repeats': true,
      title: 'Descendre dans la colonne',
      onclick: () => moveInColumn(p.rows, items(), row.key, 1) && moved(),
    },
    icon('fa-arrow-down'),
  );
  return el(
    'div',
    { class: 'bp-row-tools bp-columns' },
    el('div', { class: 'bp-segments' }, row.sides),
    row.up,
    row.down,
  );
}

function buildRow(p, row) {
  row.name = el('span');
  row.off = el(
    'span',
    {
      class: 'bp-off',
      title: p.legend
        ? 'Ce média est désactivé : la légende ne le montre pas tant qu’il est éteint.'
        : 'Ce déclencheur est désactivé : l’overlay ne le montre pas tant qu’il est éteint.',
    },
    ' désactivé',
  );
  row.nameLine = el('div', { class: 'bp-row-name' });
  row.chips = el('div', { class: 'bp-chips' });
  row.inside = el('p', { class: 'hint bp-inside' });
  row.text = el('textarea', { class: 'form-control', maxlength: 80 });
  row.text.addEventListener('input', () => {
    card(p, row.key).text = keepCardText(row.text);
    changed(p);
  });
  row.hide = el('input', { type: 'checkbox' });
  row.hide.addEventListener('change', () => {
    card(p, row.key).hidden = row.hide.checked;
    changed(p);
  });
  row.textField = el('label', { class: 'bp-field' }, el('span', null, 'Texte affiché'), row.text);
  row.hideField = el('label', { class: 'bp-check' }, row.hide, " Masquer de l'overlay");
  if (!p.legend) {
    row.imageMarker = el('span', { class: 'bp-marker' }, 'Image');
    row.gift2Marker = el('span', { class: 'bp-marker bp-marker-gift2' });
    row.caseOpen = el(
      'button',
      {
        type: 'button',
        class: 'btn btn-secondary btn-sm bp-case-open',
        onclick: () => openCaseEditor(p, row.item),
      },
      'Personnaliser la case…',
    );
    row.tools = el('div', { class: 'bp-row-tools' });
    row.columns = columnTools(p, row);
  }
  row.main = el('div', { class: 'bp-row-main' });
  return el('div', { class: 'bp-row', 'data-rule': row.key });
}

function writeChips(row, actions) {
  keyedRows(
    row.chips,
    actions.map((a, i) => ({ a, i })),
    {
      // The chips hold nothing to use: they are told apart by their place.
      key: (c) => c.i,
      build: () => el('span'),
      update: (chip, { a }) => {
        setAttrs(chip.node, { class: `bp-chip ${a.family || ''}` });
        setText(chip.node, `${a.label}${a.qty ? ` ×${a.qty.toLocaleString('fr-FR')}` : ''}`);
      },
    },
  );
}

function writeTools(p, row, item, own) {
  const sample = String(item.rule).startsWith('exemple-');
  const gift2 = item.gift2 && item.gift2.name ? item.gift2.name : '';
  setText(row.gift2Marker, `+ ${gift2}`);
  setAttrs(row.caseOpen, { disabled: !inApp || sample || !!item.inside });
  place(row.tools, item.custom ? row.imageMarker : null, gift2 ? row.gift2Marker : null, row.caseOpen);
  const side = own.side === 'gauche' || own.side === 'droite' ? own.side : '';
  for (const b of row.sides)
    setAttrs(b, { class: `btn btn-sm ${b.dataset.side === side ? 'btn-primary' : 'btn-secondary'}` });
  setAttrs(row.up, { 'aria-label': `Monter ${item.name}` });
  setAttrs(row.down, { 'aria-label': `Descendre ${item.name}` });
}

function writeRow(p, row, item) {
  const own = ownCard(p, item.rule);
  // The picture (a gift's, or the row's own) is made again only when it changes; one that did not
  // load has given way to the row's icon.
  if (differs(row, 'picture', [item.image || null, item.icon || null])) {
    row.picture = rowPicture(
      item.image,
      () => el('span', { class: 'bp-row-icon' }, icon(rowIcon(item.icon))),
      (instead) => (row.picture = instead),
    );
    place(row.node, row.picture, row.main);
  }
  const coins = item.coins ? ` · ${item.coins} ${item.coins > 1 ? 'pièces' : 'pièce'}` : '';
  setText(row.name, `${item.name}${coins}${p.legend ? ` → ${item.default_text || ''}` : ''}`);
  place(row.nameLine, row.name, item.disabled ? row.off : null);
  const actions = Array.isArray(item.actions) ? item.actions : [];
  writeChips(row, actions);
  setText(
    row.inside,
    item.inside ? `Affiché dans la case « ${(rowOf(p, item.inside) || { name: item.inside }).name} » (2ᵉ cadeau).` : '',
  );
  showValue(row.text, own.text || '');
  setAttrs(row.text, {
    rows: Math.max(1, String(own.text || '').split('\n').length),
    placeholder: item.default_text || '',
    'aria-label': `Texte affiché pour ${item.name} (Entrée : une ligne de plus, 3 au plus)`,
  });
  showChecked(row.hide, own.hidden === true);
  setAttrs(row.hide, { 'aria-label': `Masquer ${item.name} de l'overlay` });
  if (!p.legend) writeTools(p, row, item, own);
  place(
    row.main,
    row.nameLine,
    actions.length ? row.chips : null,
    item.inside ? row.inside : null,
    row.textField,
    p.legend ? null : row.tools,
    !p.legend && p.settings.layout === 'colonnes' ? row.columns : null,
    row.hideField,
  );
}

export function drawRows(p) {
  if (!p.settings) return;
  p.rowsEmpty.hidden = p.rows.length > 0;
  keyedRows(p.rowsHolder, p.rows, {
    key: (item) => item.rule,
    build: (row) => buildRow(p, row),
    update: (row, item) => writeRow(p, row, item),
  });
}
