// The board panel's rows: one per trigger (or per media of a screen's legend), with its card
// text, its hiding, its place in the side columns and the way into its case editor.
import { el, icon } from '../../runtime/dom.js';
import { keyedRows, redraw } from '../../runtime/redraw.js';
import { inApp } from '../../runtime/shell.js';
import { chooseSide, moveInColumn, rowIcon } from './board-rules.js';
import { openCaseEditor } from './case-editor.js';
import { keepCardText, rowPicture } from './controls.js';
import { card, changed, rowOf } from './saving.js';

function rowNode(p, row) {
  const own = (p.settings.items && p.settings.items[row.rule]) || { text: '', hidden: false };
  const picture = rowPicture(row.image, () => el('span', { class: 'bp-row-icon' }, icon(rowIcon(row.icon))));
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
    card(p, row.rule).text = keepCardText(text);
    changed(p);
  });
  const hide = el('input', { type: 'checkbox', 'aria-label': `Masquer ${row.name} de l'overlay` });
  hide.checked = own.hidden === true;
  hide.addEventListener('change', () => {
    card(p, row.rule).hidden = hide.checked;
    changed(p);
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
        p.legend ? ` → ${row.default_text || ''}` : '',
        row.disabled
          ? el(
              'span',
              {
                class: 'bp-off',
                title: p.legend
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
            `Affiché dans la case « ${(rowOf(p, row.inside) || { name: row.inside }).name} » (2ᵉ cadeau).`,
          )
        : null,
      el('label', { class: 'bp-field' }, el('span', null, 'Texte affiché'), text),
      p.legend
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
                onclick: () => openCaseEditor(p, row),
              },
              'Personnaliser la case…',
            ),
          ),
      columnTools(p, row, own),
      el('label', { class: 'bp-check' }, hide, " Masquer de l'overlay"),
    ),
  );
}

// The column of a row and its place in it, on a scene board in the side columns.
function columnTools(p, row, own) {
  if (p.legend || p.settings.layout !== 'colonnes') return null;
  if (!p.settings.items || typeof p.settings.items !== 'object') p.settings.items = {};
  const current = own.side === 'gauche' || own.side === 'droite' ? own.side : '';
  const moved = () => {
    changed(p);
    drawRows(p);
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
              chooseSide(p.rows, p.settings.items, row.rule, value);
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
          if (moveInColumn(p.rows, p.settings.items, row.rule, -1)) moved();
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
          if (moveInColumn(p.rows, p.settings.items, row.rule, 1)) moved();
        },
      },
      icon('fa-arrow-down'),
    ),
  );
}

// Drawn again from each answer and pushed change, each row known by its rule: the card text being
// typed and the button being used stay in the page as they are, the rows showing the media as
// they now are.
export function drawRows(p) {
  if (!p.settings) return;
  if (!p.rows.length) {
    redraw(
      p.rowsHolder,
      el(
        'p',
        { class: 'hint' },
        p.legend
          ? 'Aucun média avec un déclencheur du live : choisis un cadeau (ou follow, likes, commande…) sur un média, il apparaîtra ici (l’aperçu montre un exemple en attendant).'
          : 'Aucun déclencheur activé : ajoute-en un, il apparaîtra ici (l’aperçu montre un exemple en attendant).',
      ),
    );
    return;
  }
  // A row is built again only when what it shows changed: its own card, the column layout, the
  // name of the case it is shown in.
  const rows = keyedRows(p.rowsHolder, p.rows, {
    key: (row) => row.rule,
    deps: (row) => [
      row,
      p.settings.items && p.settings.items[row.rule],
      p.legend,
      p.settings.layout,
      row.inside ? (rowOf(p, row.inside) || {}).name : null,
    ],
    build: (row) => rowNode(p, row),
  });
  redraw(p.rowsHolder, rows);
}
