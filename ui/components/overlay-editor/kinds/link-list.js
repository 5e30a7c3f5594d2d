// Up to three linked-rule pickers in a list, each with its remove button, and the button that
// adds one: the end actions of the timer and the reached-goal actions of the goal bar.
import { el, icon, clear, addChildren } from '../../../runtime/dom.js';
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
  const pickers = [];
  function draw() {
    clear(node);
    pickers.forEach((p, i) => {
      const remove = el(
        'button',
        { type: 'button', class: 'btn btn-ghost btn-sm', 'aria-label': `Retirer la règle ${i + 1}` },
        'Retirer',
      );
      remove.addEventListener('click', () => {
        p.dispose();
        pickers.splice(i, 1);
        draw();
        node.dispatchEvent(new Event('change', { bubbles: true }));
      });
      addChildren(
        node,
        el(
          'div',
          { class: 'ovk-link-row' },
          el('div', { class: 'ovf-link-caption' }, `${caption}${i + 1}`),
          p.node,
          remove,
        ),
      );
    });
    add.hidden = pickers.length >= MAX_LINKS;
  }
  const addPicker = (link) => pickers.push(rulePicker(link, `${caption}${pickers.length + 1}`));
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
    links: () => distinctLinks(pickers.map((p) => p.get())),
    // A read stops at the first picker with a problem.
    check() {
      for (const p of pickers) {
        const problem = p.problem();
        if (problem) need(fieldError(p.el, `Règle liée : ${problem}`));
      }
    },
    dispose() {
      for (const p of pickers) p.dispose();
    },
  };
}
