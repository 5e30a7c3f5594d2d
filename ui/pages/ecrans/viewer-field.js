// The viewer name field of an arrival trigger: a text field that suggests the best donors of all
// time (loaded on the first focus or typing), whose nick holds what is typed. Nicks go in
// as text; an avatar is shown only from the platform's image hosts.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { inPage } from '../../runtime/redraw.js';
import { isPlatformImage } from '../../components/stats/avatar-rules.js';
import { viewerSuggestions } from '../../components/screens/screens-rules.js';

const CLOSE_AFTER_BLUR_MS = 120;
let fieldCount = 0;

// `onChange(text)` hears the trimmed text when a suggestion is taken or the field changes;
// `loadDonors()` gives the donors (the page loads them once for all its fields). `memo` is the
// field's own object, the same at each drawing of the same media: the field being used stays in
// the page while its card is built again, and its suggestions (open or closed by the streamer, the
// one marked) go on in the card drawn in its place.
export function viewerNameField(value, onChange, loadDonors, memo = {}) {
  if (!memo.listId) {
    fieldCount += 1;
    Object.assign(memo, { listId: `sc-viewers-${fieldCount}`, shown: [], highlighted: -1, open: false });
  }
  const listId = memo.listId;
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
  input.value = value || '';
  const list = el('ul', { class: 'sc-viewers', role: 'listbox', id: listId, hidden: true });
  memo.list = list;
  let reported = input.value.trim();

  const report = () => {
    const text = input.value.trim();
    if (text === reported) return;
    reported = text;
    onChange(text);
  };
  const mark = () => {
    [...memo.list.children].forEach((node, i) => {
      node.classList.toggle('active', i === memo.highlighted);
      node.setAttribute('aria-selected', i === memo.highlighted ? 'true' : 'false');
    });
    if (memo.highlighted >= 0) input.setAttribute('aria-activedescendant', `${listId}-${memo.highlighted}`);
    else input.removeAttribute('aria-activedescendant');
  };
  const close = () => {
    memo.open = false;
    memo.list.hidden = true;
    input.setAttribute('aria-expanded', 'false');
    input.removeAttribute('aria-activedescendant');
    memo.highlighted = -1;
  };
  const take = (donor) => {
    input.value = donor.nick;
    memo.dismissed = true;
    close();
    report();
  };
  // The suggestions as the field's state holds them.
  const drawList = () => {
    setChildren(
      memo.list,
      ...memo.shown.map((donor, i) => {
        const avatar = isPlatformImage(donor.avatar)
          ? el('img', {
              class: 'sc-viewer-avatar',
              src: donor.avatar.trim(),
              alt: '',
              loading: 'lazy',
              referrerpolicy: 'no-referrer',
            })
          : icon('fa-user');
        const option = el(
          'li',
          { role: 'option', id: `${listId}-${i}`, 'aria-selected': 'false' },
          avatar,
          ' ',
          el('span', { class: 'sc-viewer-nick' }, donor.nick),
          ' ',
          el('span', { class: 'hint' }, `#${donor.rank}`),
        );
        option.addEventListener('mousedown', (e) => {
          e.preventDefault();
          take(donor);
        });
        return option;
      }),
    );
    memo.list.hidden = !memo.open;
    input.setAttribute('aria-expanded', memo.open ? 'true' : 'false');
    mark();
  };
  const open = () => {
    if (!memo.donors || document.activeElement !== inPage(input) || memo.dismissed) return;
    memo.shown = viewerSuggestions(memo.donors, input.value);
    memo.highlighted = -1;
    memo.open = memo.shown.length > 0;
    drawList();
  };
  const load = () => {
    if (memo.donors) return Promise.resolve(open());
    return loadDonors().then((answer) => {
      memo.donors = Array.isArray(answer) ? answer : [];
      open();
    });
  };
  // Drawn again while its suggestions show: they show here as they did.
  if (memo.open) drawList();

  input.addEventListener('focus', () => {
    clearTimeout(memo.closeTimer);
    memo.dismissed = false;
    load();
  });
  input.addEventListener('input', () => {
    memo.dismissed = false;
    load();
  });
  input.addEventListener('blur', () => {
    clearTimeout(memo.closeTimer);
    memo.closeTimer = setTimeout(close, CLOSE_AFTER_BLUR_MS);
  });
  input.addEventListener('change', report);
  input.addEventListener('keydown', (e) => {
    if (!memo.open) return;
    const count = memo.shown.length;
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      const step = e.key === 'ArrowDown' ? 1 : -1;
      memo.highlighted = memo.highlighted < 0 ? (step > 0 ? 0 : count - 1) : (memo.highlighted + step + count) % count;
      mark();
    } else if (e.key === 'Enter' && memo.highlighted >= 0) {
      e.preventDefault();
      take(memo.shown[memo.highlighted]);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      memo.dismissed = true;
      close();
    }
  });

  return el('div', { class: 'sc-viewer-field' }, input, list);
}
