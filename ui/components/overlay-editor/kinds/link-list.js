// Up to three linked-rule pickers in a list, each with its remove button, and the button that
// adds one: the end actions of the timer and the reached-goal actions of the goal bar.
import { el, icon } from '../../../runtime/dom.js';
import { keyedRows, setAttrs, setText } from '../../../runtime/drawing.js';
import { fieldError } from '../../overlay-form/controls.js';
import { distinctLinks, linkRecord } from '../../overlay-form/checks.js';
import { rulePicker } from '../../overlay-form/rule-picker.js';
import { need } from './form.js';

export const MAX_LINKS = 3;

// linkList(links, caption) -> {el, add, links(), check(), dispose()}; `caption` is the text before
// each picker's number ("Fin du timer, règle ").
export function linkList(stored, caption) {
  const node = el('div', { class: 'ovk-links' });
  const add = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm' },
    icon('fa-plus'),
    ' Ajouter une règle',
  );
  // Each picker's row is made once (its caption and remove button with it) and known by its own
  // key: removing one leaves the others as they are, the focus going to the next row's button.
  let keys = 0;
  let pickers = [];
  function draw() {
    keyedRows(node, pickers, {
      key: (p) => p.key,
      build: (row) => {
        row.caption = el('div', { class: 'ovf-link-caption' });
        row.remove = el('button', { type: 'button', class: 'btn btn-ghost btn-sm' }, 'Retirer');
        row.remove.addEventListener('click', () => {
          row.item.picker.dispose();
          pickers = pickers.filter((p) => p !== row.item);
          draw();
          node.dispatchEvent(new Event('change', { bubbles: true }));
        });
        return el('div', { class: 'ovk-link-row' }, row.caption, row.item.picker.node, row.remove);
      },
      update: (row, p) => {
        const n = pickers.indexOf(p) + 1;
        setText(row.caption, `${caption}${n}`);
        setAttrs(row.remove, { 'aria-label': `Retirer la règle ${n}` });
      },
    });
    add.hidden = pickers.length >= MAX_LINKS;
  }
  const addPicker = (link) =>
    pickers.push({ key: ++keys, picker: rulePicker(link, `${caption}${pickers.length + 1}`) });
  for (const l of (Array.isArray(stored) ? stored : []).map(linkRecord).filter(Boolean).slice(0, MAX_LINKS))
    addPicker(l);
  add.addEventListener('click', () => {
    if (pickers.length >= MAX_LINKS) return;
    addPicker(null);
    draw();
  });
  draw();
  return {
    el: node,
    add,
    links: () => distinctLinks(pickers.map((p) => p.picker.get())),
    // A read stops at the first picker with a problem.
    check() {
      for (const { picker } of pickers) {
        const problem = picker.problem();
        if (problem) need(fieldError(picker.el, `Règle liée : ${problem}`));
      }
    },
    dispose() {
      for (const p of pickers) p.picker.dispose();
    },
  };
}
