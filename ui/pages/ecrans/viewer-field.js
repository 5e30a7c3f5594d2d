// The viewer name field of an arrival trigger: a text field that suggests the best donors of all
// time (loaded on the first focus or typing), whose nick holds what is typed. Nicks go in
// as text; an avatar is shown only from the platform's image hosts.
import { el, icon } from '../../runtime/dom.js';
import { keyedRows, setAttrs, setText, settle, showValue } from '../../runtime/drawing.js';
import { isPlatformImage } from '../../components/stats/avatar-rules.js';
import { viewerSuggestions } from '../../components/screens/screens-rules.js';

const CLOSE_AFTER_BLUR_MS = 120;
let fieldCount = 0;

// `onChange(text)` hears the trimmed text when a suggestion is taken or the field changes;
// `loadDonors()` gives the donors (the page loads them once for all its fields). Made once with
// its media's card: `node` goes in the page, `show(value)` shows the stored nick (kept from the
// field while the streamer types in it). The suggestions (open or closed by the streamer, the one
// marked) are the field's own and go on through the drawings of its card.
export function viewerNameField(onChange, loadDonors) {
  fieldCount += 1;
  const listId = `sc-viewers-${fieldCount}`;
  const state = { donors: null, shown: [], highlighted: -1, open: false, dismissed: false, closeTimer: null };
  const input = el('input', {
    type: 'text',
    maxlength: 40,
    placeholder: 'Pseudo du viewer (vide pour tout le monde)',
    class: 'form-control',
    role: 'combobox',
    'aria-label': 'Pseudo',
    'aria-autocomplete': 'list',
    'aria-expanded': 'false',
    'aria-controls': listId,
    autocomplete: 'off',
  });
  const list = el('ul', { class: 'sc-viewers', role: 'listbox', id: listId, hidden: true });
  // What the program has: a change that leaves the field with it sends nothing.
  let reported = '';

  const report = () => {
    const text = input.value.trim();
    if (text === reported) return;
    reported = text;
    onChange(text);
  };
  const mark = () => {
    [...list.children].forEach((node, i) => {
      node.classList.toggle('active', i === state.highlighted);
      setAttrs(node, { 'aria-selected': i === state.highlighted ? 'true' : 'false' });
    });
    setAttrs(input, { 'aria-activedescendant': state.highlighted >= 0 ? `${listId}-${state.highlighted}` : null });
  };
  const close = () => {
    state.open = false;
    list.hidden = true;
    setAttrs(input, { 'aria-expanded': 'false', 'aria-activedescendant': null });
    state.highlighted = -1;
  };
  const take = (donor) => {
    input.value = donor.nick;
    // The nick taken is what the field holds now, being saved: not an entry typed in.
    settle(input);
    state.dismissed = true;
    close();
    report();
  };
  // An option, made once per donor (its rank, its picture or the icon, its nick).
  const option = (row) => {
    const { donor } = row.item;
    const picture = isPlatformImage(donor.avatar)
      ? el('img', {
          class: 'sc-viewer-avatar',
          src: donor.avatar.trim(),
          alt: '',
          loading: 'lazy',
          referrerpolicy: 'no-referrer',
        })
      : icon('fa-user');
    row.rank = el('span', { class: 'hint' });
    const node = el(
      'li',
      { role: 'option', 'aria-selected': 'false' },
      picture,
      ' ',
      el('span', { class: 'sc-viewer-nick' }, donor.nick),
      ' ',
      row.rank,
    );
    node.addEventListener('mousedown', (e) => {
      e.preventDefault();
      take(row.item.donor);
    });
    return node;
  };
  const drawList = () => {
    keyedRows(
      list,
      state.shown.map((donor, i) => ({ donor, i })),
      {
        key: ({ donor }) => `${donor.rank} ${isPlatformImage(donor.avatar) ? donor.avatar.trim() : '-'} ${donor.nick}`,
        build: option,
        update: (row, { donor, i }) => {
          setAttrs(row.node, { id: `${listId}-${i}` });
          setText(row.rank, `#${donor.rank}`);
        },
      },
    );
    list.hidden = !state.open;
    setAttrs(input, { 'aria-expanded': state.open ? 'true' : 'false' });
    mark();
  };
  const open = () => {
    if (!state.donors || document.activeElement !== input || state.dismissed) return;
    state.shown = viewerSuggestions(state.donors, input.value);
    state.highlighted = -1;
    state.open = state.shown.length > 0;
    drawList();
  };
  const load = () => {
    if (state.donors) return Promise.resolve(open());
    return loadDonors().then((answer) => {
      state.donors = Array.isArray(answer) ? answer : [];
      open();
    });
  };

  input.addEventListener('focus', () => {
    clearTimeout(state.closeTimer);
    state.dismissed = false;
    load();
  });
  input.addEventListener('input', () => {
    state.dismissed = false;
    load();
  });
  input.addEventListener('blur', () => {
    clearTimeout(state.closeTimer);
    state.closeTimer = setTimeout(close, CLOSE_AFTER_BLUR_MS);
  });
  input.addEventListener('change', report);
  input.addEventListener('keydown', (e) => {
    if (!state.open) return;
    const count = state.shown.length;
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      const step = e.key === 'ArrowDown' ? 1 : -1;
      state.highlighted =
        state.highlighted < 0 ? (step > 0 ? 0 : count - 1) : (state.highlighted + step + count) % count;
      mark();
    } else if (e.key === 'Enter' && state.highlighted >= 0) {
      e.preventDefault();
      take(state.shown[state.highlighted]);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      state.dismissed = true;
      close();
    }
  });

  return {
    node: el('div', { class: 'sc-viewer-field' }, input, list),
    show: (value) => {
      const text = value || '';
      reported = text.trim();
      showValue(input, text);
    },
  };
}
