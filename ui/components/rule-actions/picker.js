// The action picker: a button standing in for the hidden action select, and the large dialog
// "Quelle action ?" whose tiles are the select's options grouped by family.
import { el, icon, clear, setColour } from '../../runtime/dom.js';
import { modal } from '../../runtime/dialog.js';
import { familyOf, tileIcon, tileMatches } from './rules.js';

// The button of a row. `choices()` gives, when the dialog opens, the select's options ({value,
// name, group, title, description, dangerous, disabled}) and the notes shown under some groups
// ({group: text}); `current` is the chosen option or null; `pick(value)` applies a tile.
export function pickerButton(choices, current, pick) {
  const family = familyOf(current ? current.group : null);
  const button = el(
    'button',
    {
      type: 'button',
      class: 'apk-btn',
      title: (current && current.description) || "Choisir l'action",
      'aria-haspopup': 'dialog',
    },
    el('span', { class: 'apk-icon' }, icon(current ? tileIcon(current.name, current.group) : family.icon)),
    el(
      'span',
      { class: 'apk-text' },
      el('span', { class: 'apk-label' }, current ? current.name : 'Choisir une action'),
      current && current.group ? el('span', { class: 'apk-group' }, current.group) : null,
    ),
    el('span', { class: 'apk-caret' }, icon('fa-caret-down')),
  );
  setColour(button, '--fam', family.colour);
  button.addEventListener('click', async () => {
    const { options, notes } = choices();
    const value = await openPicker(options, current ? current.value : null, notes);
    if (value !== null && value !== undefined) pick(value);
  });
  return button;
}

function groupsOf(options) {
  const groups = [];
  for (const o of options) {
    const g = o.group || 'Autres';
    let entry = groups.find((x) => x.name === g);
    if (!entry) groups.push((entry = { name: g, options: [] }));
    entry.options.push(o);
  }
  return groups;
}

// The dialog: resolves with the picked option's value, or null. `notes` ({group: text}) are shown
// under their group's head.
export function openPicker(options, currentValue, notes = {}) {
  const tiles = options.filter((o) => !o.missing);
  const groups = groupsOf(tiles);
  let family = null; // the family chip chosen, null for "Tout"
  let query = '';
  let done = () => {};
  const search = el('input', {
    type: 'search',
    class: 'form-control apk-search',
    placeholder: 'Rechercher une action (ex. argent, prison, explosion…)',
    'aria-label': 'Rechercher une action',
    spellcheck: 'false',
  });
  const chips = el('div', { class: 'apk-families', role: 'tablist' });
  const list = el('div', { class: 'apk-list' });

  function chip(name, count) {
    const f = name === null ? null : familyOf(name);
    const b = el(
      'button',
      { type: 'button', class: 'chip apk-family', role: 'tab', 'aria-selected': family === name ? 'true' : 'false' },
      f ? icon(f.icon) : null,
      ' ',
      name === null ? 'Tout' : name,
      ' ',
      el('span', { class: 'apk-count' }, String(count)),
    );
    if (f) setColour(b, '--fam', f.colour);
    b.classList.toggle('active', family === name);
    b.addEventListener('click', () => {
      family = name;
      draw();
    });
    return b;
  }

  function tile(o) {
    const f = familyOf(o.group);
    const b = el(
      'button',
      {
        type: 'button',
        class: 'apk-tile',
        title: o.title || o.name,
        disabled: !!o.disabled,
        'data-value': o.value,
        'aria-pressed': o.value === currentValue ? 'true' : 'false',
      },
      el('span', { class: 'apk-tile-icon' }, icon(tileIcon(o.name, o.group))),
      el(
        'span',
        { class: 'apk-tile-label' },
        o.name,
        o.dangerous
          ? el('span', { class: 'apk-danger', title: 'Action destructrice' }, icon('fa-triangle-exclamation'))
          : null,
      ),
      o.description
        ? el('span', { class: o.disabled ? 'apk-tile-desc apk-tile-reason' : 'apk-tile-desc' }, o.description)
        : null,
      o.value === currentValue ? el('span', { class: 'apk-check' }, icon('fa-check')) : null,
    );
    setColour(b, '--fam', f.colour);
    b.classList.toggle('current', o.value === currentValue);
    b.addEventListener('click', () => done(o.value));
    return b;
  }

  function draw() {
    clear(chips);
    chips.append(chip(null, tiles.length), ...groups.map((g) => chip(g.name, g.options.length)));
    clear(list);
    let shown = 0;
    for (const g of groups) {
      if (family !== null && g.name !== family) continue;
      const found = g.options.filter((o) => tileMatches(o, query));
      if (!found.length) continue;
      shown += found.length;
      const f = familyOf(g.name);
      const head = el(
        'div',
        { class: 'apk-group-head' },
        icon(f.icon),
        el('span', { class: 'apk-group-name' }, g.name),
        f.hint ? el('span', { class: 'apk-group-hint' }, f.hint) : null,
      );
      setColour(head, '--fam', f.colour);
      const note =
        notes && notes[g.name]
          ? el('p', { class: 'apk-group-note' }, icon('fa-circle-info'), ' ', notes[g.name])
          : null;
      list.append(
        el('section', { class: 'apk-group' }, head, note, el('div', { class: 'apk-tiles' }, found.map(tile))),
      );
    }
    if (!shown) list.append(el('p', { class: 'apk-empty' }, 'Aucune action ne correspond à cette recherche.'));
  }
  search.addEventListener('input', () => {
    query = search.value;
    draw();
  });
  draw();
  return modal({
    title: 'Quelle action ?',
    large: true,
    body: el('div', { class: 'apk-dialog' }, search, chips, list),
    buttons: [{ label: 'Annuler', value: null, class: 'btn-ghost' }],
    onOpen: (close) => {
      done = (v) => close(v);
      search.focus();
      const current = list.querySelector('.apk-tile.current');
      if (current) current.scrollIntoView({ block: 'center' });
    },
  });
}
