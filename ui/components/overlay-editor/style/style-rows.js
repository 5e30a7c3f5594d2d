// The rows of the instance editor's "Style" tab (style-tab.js): its groups, and the slider,
// segmented, select, colour, font and element rows that each paint themselves from the effective
// style.
import { el, icon } from '../../../runtime/dom.js';
import { showValue } from '../../../runtime/drawing.js';
import { FONT_GROUPS, FONT_TABLE, FONTS } from '../../../runtime/overlay-looks.js';
import { applies, countText, designRecord, withElementProp } from './style-rules.js';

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

// Answers the rows' builders; each row adds its painter to the tab's rows.
export function styleRows(st) {
  function group(title, keys, { open = false } = {}) {
    const badge = el('span', { class: 'ovs-badge', hidden: true });
    const body = el('div', { class: 'ovs-group-body' });
    const node = el('details', { class: 'ovs-group' }, el('summary', null, el('span', null, title), badge), body);
    const eff = st.effective();
    node.open = open || keys.some((k) => Object.prototype.hasOwnProperty.call(eff, k));
    const g = { node, body, badge, keys };
    st.groups.push(g);
    return g;
  }

  function paintGroups(eff) {
    for (const g of st.groups) {
      const n = g.keys.filter((k) => Object.prototype.hasOwnProperty.call(eff, k)).length;
      g.badge.hidden = n === 0;
      g.badge.textContent = countText(n);
    }
  }

  // ----- rows -------------------------------------------------------------------------------

  const d = () => designRecord(st.design);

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
    input.addEventListener('input', () => st.setKey(key, Number(input.value)));
    if (reset) reset.addEventListener('click', () => st.setKey(key, undefined));
    st.rows.push({
      paint(eff) {
        node.hidden = !applies(st.kind, key, st.raw);
        const set = Object.prototype.hasOwnProperty.call(eff, key);
        const value = set ? eff[key] : plain ? plain() : 100;
        showValue(input, value);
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
      b.addEventListener('click', () => st.setKey(key, value || undefined));
      return b;
    });
    const node = el(
      'div',
      { class: 'ovs-row', 'data-key': key },
      el('label', null, label),
      el('div', { class: 'ovf-seg', role: 'group', 'aria-label': label }, buttons),
    );
    st.rows.push({
      paint(eff) {
        node.hidden = !applies(st.kind, key, st.raw);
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
    s.addEventListener('change', () => st.setKey(key, s.value || undefined));
    const node = el('div', { class: 'ovs-row', 'data-key': key }, el('label', null, label), s);
    st.rows.push({
      paint(eff) {
        node.hidden = !applies(st.kind, key, st.raw);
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
    input.addEventListener('input', () => st.setKey(key, input.value));
    reset.addEventListener('click', () => st.setKey(key, undefined));
    st.rows.push({
      paint(eff) {
        node.hidden = !applies(st.kind, key, st.raw);
        const set = eff[key] !== undefined;
        showValue(input, set ? eff[key] : plain());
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
    s.addEventListener('change', () => st.setKey(key, s.value || undefined));
    const node = el('div', { class: 'ovs-row', 'data-key': key }, el('label', null, label), s);
    st.rows.push({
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
      st.raw = { ...st.raw, elements: withElementProp(st.raw.elements, id, 'visible', input.checked ? null : false) };
      st.change();
    });
    st.rows.push({
      paint(eff) {
        input.checked = !(eff.elements && eff.elements[id] && eff.elements[id].visible === false);
      },
    });
    return el('label', { class: 'ovf-check' }, input, el('span', null, label));
  }
  return { group, paintGroups, d, slider, segmented, select, colour, fontSelect, elementShown };
}
