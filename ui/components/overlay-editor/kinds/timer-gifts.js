// The timer editor's gift times: a chosen gift adds its own seconds, ahead of the time per coin or
// per gift; the gifts are read once when the editor's context does not hold them.
import { el, icon } from '../../../runtime/dom.js';
import { keyedRows } from '../../../runtime/drawing.js';
import { errorToast } from '../../../runtime/toast.js';
import { getGifts } from '../../../runtime/commands.gen.js';
import { fillGiftSelect, secondsInput } from './form.js';
import { secondsText } from './kind-rules.js';
import { num } from './timer-fields.js';

// Each row's own key while the editor is open.
let rowKeys = 0;

// Builds the rows of the stored gift times; answers their nodes.
export function timerGifts(te) {
  let gifts = Array.isArray(te.context.gifts) ? te.context.gifts : null;
  const rowsNode = el('div', { class: 'ovk-gift-times', role: 'group', 'aria-label': 'Temps par cadeau' });
  const addGift = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm' },
    icon('fa-plus'),
    ' Ajouter un cadeau',
  );
  const rows = [];
  const chosenId = (row) => (row.select.value === '' ? null : Number(row.select.value));
  // The rows in order, each made once: a row removed hands its focused button's focus to the same
  // button of the row taking its place.
  function draw() {
    keyedRows(rowsNode, rows, { key: (r) => r.key, build: (row) => row.item.node });
    addGift.hidden = rows.length >= 40;
  }
  function addRow(entry) {
    const select = el('select', { class: 'form-control', 'aria-label': 'Cadeau' });
    const seconds = secondsInput(secondsText(num(entry.seconds, 1)), 'Secondes');
    const remove = el(
      'button',
      { type: 'button', class: 'btn btn-ghost btn-sm', title: 'Retirer', 'aria-label': 'Retirer' },
      icon('fa-xmark'),
    );
    const row = {
      key: ++rowKeys,
      entry,
      select,
      seconds,
      node: el(
        'div',
        { class: 'ovf-row ovk-gift-time' },
        select,
        el('span', null, '= +'),
        seconds,
        el('span', { class: 'ovf-unit' }, 's'),
        remove,
      ),
    };
    fillGiftSelect(select, gifts, entry.gift_id, entry.gift_name);
    remove.addEventListener('click', () => {
      rows.splice(rows.indexOf(row), 1);
      draw();
      rowsNode.dispatchEvent(new Event('change', { bubbles: true }));
    });
    rows.push(row);
    return row;
  }
  for (const e of (Array.isArray(te.s.gift_times) ? te.s.gift_times : []).slice(0, 40)) addRow(e);
  draw();
  addGift.addEventListener('click', () => {
    if (rows.length >= 40) return;
    addRow({ gift_id: null, gift_name: '', seconds: 1 });
    draw();
  });
  if (!gifts) {
    getGifts().then(
      (list) => {
        gifts = Array.isArray(list) ? list : [];
        te.context.gifts = gifts;
        for (const r of rows) fillGiftSelect(r.select, gifts, chosenId(r), r.entry.gift_name);
      },
      (e) => errorToast(e),
    );
  }
  return { rowsNode, addGift, rows };
}
