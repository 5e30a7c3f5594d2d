// The action picker: a button standing in for the hidden action select, and the large dialog
// "Quelle action ?" whose tiles are the select's options grouped by family.
import { el, icon, setColour } from '../../runtime/dom.js';
import { setAttrs, setText } from '../../runtime/drawing.js';
import { modal } from '../../runtime/dialog.js';
import { familyOf, tileIcon, tileMatches } from './rules.js';
import { focusShown } from '../../runtime/focus.js';

// The button of a row, made once and shown again in place with `show(current)` (the chosen option
// or null). `choices()` gives, when the dialog opens, the select's options ({value, name, group,
// title, description, dangerous, disabled}), the notes shown under some groups ({group: text})
// and the chosen option; `pick(value)` applies a tile.
export function pickerButton(choices, pick) {
  const glyph = icon('fa-circle');
  const label = el('span', { class: 'apk-label' });
  const group = el('span', { class: 'apk-group' });
  const button = el(
    'button',
    { type: 'button', class: 'apk-btn', 'aria-haspopup': 'dialog' },
    el('span', { class: 'apk-icon' }, glyph),
    el('span', { class: 'apk-text' }, label, group),
    el('span', { class: 'apk-caret' }, icon('fa-caret-down')),
  );
  button.addEventListener('click', async () => {
    const { options, notes, current } = choices();
    const value = await openPicker(options, current ? current.value : null, notes);
    if (value !== null && value !== undefined) pick(value);
  });
  function show(current) {
    const family = familyOf(current ? current.group : null);
    setAttrs(button, { title: (current && current.description) || "Choisir l'action" });
    setAttrs(glyph, { class: `fa-solid ${current ? tileIcon(current.name, current.group) : family.icon}` });
    setText(label, current ? current.name : 'Choisir une action');
    setText(group, current && current.group ? current.group : '');
    group.hidden = !(current && current.group);
    if (button.style.getPropertyValue('--fam') !== (family.colour || '')) setColour(button, '--fam', family.colour);
  }
  return { element: button, show };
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

  // Made once: a chip or a tile clicked stays the element it is (the keyboard stays on it); the
  // search and the chips only show and hide them.
  function chip(name, count) {
    const f = name === null ? null : familyOf(name);
    const b = el(
      'button',
      { type: 'button', class: 'chip apk-family', role: 'tab' },
      f ? icon(f.icon) : null,
      ' ',
      name === null ? 'Tout' : name,
      ' ',
      el('span', { class: 'apk-count' }, String(count)),
    );
    if (f) setColour(b, '--fam', f.colour);
    b.addEventListener('click', () => {
      family = name;
      draw();
    });
    return { name, b };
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
    return { o, b };
  }

  function section(g) {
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
      notes && notes[g.name] ? el('p', { class: 'apk-group-note' }, icon('fa-circle-info'), ' ', notes[g.name]) : null;
    const made = g.options.map(tile);
    const element = el(
      'section',
      { class: 'apk-group' },
      head,
      note,
      el(
        'div',
        { class: 'apk-tiles' },
        made.map((t) => t.b),
      ),
    );
    return { name: g.name, element, tiles: made };
  }

  const chipList = [chip(null, tiles.length), ...groups.map((g) => chip(g.name, g.options.length))];
  const sections = groups.map(section);
  const empty = el('p', { class: 'apk-empty', hidden: true }, 'Aucune action ne correspond à cette recherche.');
  const chips = el(
    'div',
    { class: 'apk-families', role: 'tablist' },
    chipList.map((c) => c.b),
  );
  const list = el(
    'div',
    { class: 'apk-list' },
    sections.map((x) => x.element),
    empty,
  );

  function draw() {
    for (const c of chipList) {
      c.b.classList.toggle('active', family === c.name);
      setAttrs(c.b, { 'aria-selected': family === c.name ? 'true' : 'false' });
    }
    let shown = 0;
    for (const x of sections) {
      let found = 0;
      const inFamily = family === null || x.name === family;
      for (const t of x.tiles) {
        const on = inFamily && tileMatches(t.o, query);
        t.b.hidden = !on;
        if (on) found += 1;
      }
      x.element.hidden = !found;
      shown += found;
    }
    empty.hidden = shown > 0;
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
      focusShown(search, { preventScroll: false });
      const current = list.querySelector('.apk-tile.current');
      if (current) current.scrollIntoView({ block: 'center' });
    },
  });
}
