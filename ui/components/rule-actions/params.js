// The parameter fields of a catalogue action, from the catalogue's definitions, made once per
// parameter and written in place. Each field sets or removes only its own key of the action's
// `params`: keys the catalogue does not know are kept.
import { el } from '../../runtime/dom.js';
import { keyedRows, setAttrs, setText, showValue } from '../../runtime/drawing.js';
import { showOptions } from './options.js';
import { toast } from '../../runtime/toast.js';
import {
  choiceCountText,
  choiceMatches,
  MAX_TEXT,
  rangeLabel,
  rangeMessage,
  SEARCH_FROM,
  typedNumber,
} from './rules.js';

const WARNING_MS = 12000;

// The parameters the row's listeners write: those of the action the row shows now.
function paramsOf(row) {
  return row.item.action.params;
}

function setParam(row, value) {
  const params = paramsOf(row);
  const name = row.item.p.name;
  if (value === undefined) delete params[name];
  else params[name] = value;
  row.changed();
}

function labelled(row, ...controls) {
  row.label = el('span');
  row.range = el('span', { class: 'ra-param-range', hidden: true });
  return el('label', { class: 'ra-param' }, el('span', { class: 'ra-param-label' }, row.label, row.range), controls);
}

function numberField(row) {
  const { p } = row.item;
  row.input = el('input', { type: 'number', class: 'form-control ra-number', step: p.kind === 'int' ? '1' : 'any' });
  row.input.addEventListener('input', () => setParam(row, typedNumber(row.item.p, row.input.value)));
  row.input.addEventListener('change', () => {
    const def = row.item.p;
    const message = rangeMessage(def, paramsOf(row)[def.name]);
    if (message) toast(`${def.label || def.name} : ${message}`, 'warning', WARNING_MS);
  });
  row.show = (v) => showValue(row.input, typeof v === 'number' && Number.isFinite(v) ? String(v) : '');
  return labelled(row, row.input);
}

function textField(row) {
  row.input = el('input', { type: 'text', class: 'form-control ra-text', spellcheck: 'false' });
  row.input.addEventListener('input', () => {
    // At most 200 characters, counted as the streamer sees them (an emoji is one).
    const chars = Array.from(row.input.value);
    if (chars.length > MAX_TEXT) row.input.value = chars.slice(0, MAX_TEXT).join('');
    setParam(row, row.input.value === '' ? undefined : row.input.value);
  });
  row.show = (v) =>
    showValue(row.input, v === undefined || v === null ? '' : typeof v === 'string' ? v : JSON.stringify(v));
  return labelled(row, row.input);
}

function choicesOf(p) {
  return p.choices
    .filter((c) => c && (typeof c.value === 'string' || typeof c.value === 'number'))
    .map((c) => ({ ...c, value: String(c.value) }));
}

function choiceField(row) {
  const { p } = row.item;
  const count = choicesOf(p).length;
  const select = el('select', { class: 'form-control ra-choice' });
  const search =
    count >= SEARCH_FROM
      ? el('input', {
          type: 'search',
          class: 'form-control ra-choice-search',
          placeholder: `Rechercher parmi ${count}…`,
          spellcheck: 'false',
        })
      : null;
  const counter = search ? el('span', { class: 'ra-choice-count' }) : null;
  const currentValue = () => {
    const v = paramsOf(row)[row.item.p.name];
    return v === undefined || v === null || v === '' ? null : String(v);
  };
  // The options shown: the current choice and those the search finds, drawn in place.
  function fill() {
    const choices = choicesOf(row.item.p);
    const current = currentValue();
    const query = search ? search.value : '';
    const matching = choices.filter((c) => choiceMatches(c, query));
    const shown = choices.filter((c) => c.value === current || matching.includes(c));
    const items = [];
    if (current === null)
      items.push({ value: '', label: shown.length ? 'Choisir…' : 'Aucun résultat', disabled: true });
    else if (!choices.some((c) => c.value === current)) items.push({ value: current, label: current, title: current });
    for (const c of shown) {
      items.push({
        value: c.value,
        label: c.label && c.label !== c.value ? c.label : c.value,
        title: c.value,
        group: typeof c.group === 'string' && c.group ? c.group : null,
      });
    }
    showOptions(select, items, current === null ? '' : current);
    if (counter) setText(counter, choiceCountText(choices.length, matching.length, query.trim() !== ''));
  }
  select.addEventListener('change', () => {
    setParam(row, select.value === '' ? undefined : select.value);
    fill();
  });
  if (search) search.addEventListener('input', fill);
  row.select = select;
  row.search = search;
  row.show = fill;
  return labelled(row, search ? el('span', { class: 'ra-choice-search-line' }, search, counter) : null, select);
}

// The kind of field a parameter gets, or null for none.
function fieldKind(p) {
  if (!p || typeof p.name !== 'string') return null;
  if (p.kind === 'int' || p.kind === 'float') return 'number';
  if (p.kind === 'choice' && Array.isArray(p.choices))
    return `choice${choicesOf(p).length >= SEARCH_FROM ? '-search' : ''}`;
  if (p.kind === 'string' || p.kind === 'choice') return 'text';
  return null;
}

// The fields of `def`'s parameters editing `action.params` (an object), in `container`: one row
// per parameter, made once (its key says its name and its kind of field) and written in place.
export function paramFields(container, action, def, onChange) {
  const items = [];
  for (const p of def && Array.isArray(def.params) ? def.params : []) {
    const kind = fieldKind(p);
    if (kind) items.push({ p, kind, action });
  }
  keyedRows(container, items, {
    key: (i) => `${i.p.name}:${i.kind}`,
    build: (row) => {
      row.changed = () => onChange();
      const { kind } = row.item;
      if (kind === 'number') return numberField(row);
      if (kind === 'text') return textField(row);
      return choiceField(row);
    },
    update: (row, { p }) => {
      const name = p.label || p.name;
      setText(row.label, name);
      const range = row.item.kind === 'number' ? rangeLabel(p) : null;
      setText(row.range, range ? ` (${range})` : '');
      row.range.hidden = !range;
      setAttrs(row.node, { 'data-param': p.name });
      if (row.input) {
        const placeholder = p.default !== undefined && p.default !== null ? String(p.default) : null;
        setAttrs(row.input, { placeholder, 'data-key': p.name });
      }
      if (row.select) setAttrs(row.select, { 'aria-label': name });
      if (row.search) setAttrs(row.search, { 'aria-label': `Rechercher : ${name}` });
      row.show(row.item.action.params[p.name]);
    },
  });
}
