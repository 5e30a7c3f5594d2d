// The parameter fields of a catalogue action, from the catalogue's definitions. Each field sets
// or removes only its own key of `params`: keys the catalogue does not know are kept.
import { el, clear } from '../../runtime/dom.js';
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

function setParam(params, name, value, changed) {
  if (value === undefined) delete params[name];
  else params[name] = value;
  changed();
}

function labelled(p, range, ...controls) {
  return el(
    'label',
    { class: 'ra-param', 'data-param': p.name },
    el(
      'span',
      { class: 'ra-param-label' },
      p.label || p.name,
      range ? el('span', { class: 'ra-param-range' }, ` (${range})`) : null,
    ),
    controls,
  );
}

function numberField(params, p, changed) {
  const input = el('input', {
    type: 'number',
    class: 'form-control ra-number',
    step: p.kind === 'int' ? '1' : 'any',
    'data-key': p.name,
  });
  if (p.default !== undefined && p.default !== null) input.placeholder = String(p.default);
  const v = params[p.name];
  if (typeof v === 'number' && Number.isFinite(v)) input.value = String(v);
  input.addEventListener('input', () => setParam(params, p.name, typedNumber(p, input.value), changed));
  input.addEventListener('change', () => {
    const message = rangeMessage(p, params[p.name]);
    if (message) toast(`${p.label || p.name} : ${message}`, 'warning', WARNING_MS);
  });
  return labelled(p, rangeLabel(p), input);
}

function textField(params, p, changed) {
  const input = el('input', { type: 'text', class: 'form-control ra-text', spellcheck: 'false', 'data-key': p.name });
  if (p.default !== undefined && p.default !== null) input.placeholder = String(p.default);
  const v = params[p.name];
  if (v !== undefined && v !== null) input.value = typeof v === 'string' ? v : JSON.stringify(v);
  input.addEventListener('input', () => {
    // At most 200 characters, counted as the streamer sees them (an emoji is one).
    const chars = Array.from(input.value);
    if (chars.length > MAX_TEXT) input.value = chars.slice(0, MAX_TEXT).join('');
    setParam(params, p.name, input.value === '' ? undefined : input.value, changed);
  });
  return labelled(p, null, input);
}

function choiceField(params, p, changed) {
  const choices = p.choices
    .filter((c) => c && (typeof c.value === 'string' || typeof c.value === 'number'))
    .map((c) => ({ ...c, value: String(c.value) }));
  const select = el('select', { class: 'form-control ra-choice', 'aria-label': p.label || p.name });
  const search =
    choices.length >= SEARCH_FROM
      ? el('input', {
          type: 'search',
          class: 'form-control ra-choice-search',
          placeholder: `Rechercher parmi ${choices.length}…`,
          'aria-label': `Rechercher : ${p.label || p.name}`,
          spellcheck: 'false',
        })
      : null;
  const count = search ? el('span', { class: 'ra-choice-count' }) : null;
  const currentValue = () => {
    const v = params[p.name];
    return v === undefined || v === null || v === '' ? null : String(v);
  };
  function fill() {
    const current = currentValue();
    const query = search ? search.value : '';
    const matching = choices.filter((c) => choiceMatches(c, query));
    const shown = choices.filter((c) => c.value === current || matching.includes(c));
    clear(select);
    if (current === null)
      select.append(el('option', { value: '', disabled: true }, shown.length ? 'Choisir…' : 'Aucun résultat'));
    else if (!choices.some((c) => c.value === current))
      select.append(el('option', { value: current, title: current }, current));
    let group = null;
    let box = null;
    for (const c of shown) {
      const option = el(
        'option',
        { value: c.value, title: c.value },
        c.label && c.label !== c.value ? c.label : c.value,
      );
      const g = typeof c.group === 'string' && c.group ? c.group : null;
      if (g === null) select.append(option);
      else {
        if (g !== group || !box) select.append((box = el('optgroup', { label: g })));
        box.append(option);
      }
      group = g;
    }
    select.value = current === null ? '' : current;
    if (count) count.textContent = choiceCountText(choices.length, matching.length, query.trim() !== '');
  }
  select.addEventListener('change', () => {
    setParam(params, p.name, select.value === '' ? undefined : select.value, changed);
    fill();
  });
  if (search) search.addEventListener('input', fill);
  fill();
  return labelled(p, null, search ? el('span', { class: 'ra-choice-search-line' }, search, count) : null, select);
}

// The fields of `def`'s parameters editing `params` (an object).
export function paramFields(params, def, changed) {
  const fields = [];
  for (const p of def && Array.isArray(def.params) ? def.params : []) {
    if (!p || typeof p.name !== 'string') continue;
    if (p.kind === 'int' || p.kind === 'float') fields.push(numberField(params, p, changed));
    else if (p.kind === 'choice' && Array.isArray(p.choices)) fields.push(choiceField(params, p, changed));
    else if (p.kind === 'string' || p.kind === 'choice') fields.push(textField(params, p, changed));
  }
  return fields;
}
