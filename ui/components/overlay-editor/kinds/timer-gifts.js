// The timer editor's gift times: a chosen gift adds its own seconds, ahead of the time per coin or
// per gift; the gifts are read once when the editor's context does not hold them.
import { el, icon, clear } from '../../../runtime/dom.js';
import { errorToast } from '../../../runtime/toast.js';
import { getGifts } from '../../../runtime/commands.gen.js';
import { spaced } from '../../overlay-form/checks.js';
import { giftName, giftPrice, orderGifts } from '../../gift-rules.js';
import { secondsInput } from './form.js';
import { secondsText } from './kind-rules.js';
import { num } from './timer-fields.js';

// Builds the rows of the stored gift times; answers their nodes.
export function timerGifts(te) {
  let gifts = Array.isArray(te.context.gifts) ? te.context.gifts : null;
  const rowsNode = el('div', { class: 'ovk-gift-times' });
  const addGift = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm' },
    icon('fa-plus'),
    ' Ajouter un cadeau',
  );
  const rows = [];
  const giftLabel = (g) => {
    const price = giftPrice(g);
    return `${giftName(g) || `Cadeau n° ${g.id}`} (${spaced(price)} pièce${price > 1 ? 's' : ''})`;
  };
  function fillSelect(select, entry) {
    clear(select);
    select.appendChild(el('option', { value: '' }, '— Choisir un cadeau —'));
    const list = orderGifts(gifts || []);
    if (entry.gift_id !== null && entry.gift_id !== undefined && !list.some((g) => g.id === entry.gift_id)) {
      select.appendChild(
        el('option', { value: String(entry.gift_id) }, entry.gift_name || `Cadeau n° ${entry.gift_id}`),
      );
    }
    for (const g of list) select.appendChild(el('option', { value: String(g.id) }, giftLabel(g)));
    select.value = entry.gift_id === null || entry.gift_id === undefined ? '' : String(entry.gift_id);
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
    fillSelect(select, entry);
    remove.addEventListener('click', () => {
      rows.splice(rows.indexOf(row), 1);
      row.node.remove();
      addGift.hidden = rows.length >= 40;
      rowsNode.dispatchEvent(new Event('change', { bubbles: true }));
    });
    rows.push(row);
    rowsNode.appendChild(row.node);
    addGift.hidden = rows.length >= 40;
  }
  for (const e of (Array.isArray(te.s.gift_times) ? te.s.gift_times : []).slice(0, 40)) addRow(e);
  addGift.hidden = rows.length >= 40;
  addGift.addEventListener('click', () => rows.length < 40 && addRow({ gift_id: null, gift_name: '', seconds: 1 }));
  if (!gifts) {
    getGifts().then(
      (list) => {
        gifts = Array.isArray(list) ? list : [];
        te.context.gifts = gifts;
        for (const r of rows)
          fillSelect(r.select, { ...r.entry, gift_id: r.select.value === '' ? null : Number(r.select.value) });
      },
      (e) => errorToast(e),
    );
  }
  return { rowsNode, addGift, rows };
}
