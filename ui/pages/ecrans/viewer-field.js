// The viewer name field of an arrival trigger: a text field that suggests the best donors of all
// time (loaded on the first focus or typing), whose nick holds what is typed. Nicks go in
// as text; an avatar is shown only from the platform's image hosts.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { handedFrom } from '../../runtime/redraw.js';
import { isPlatformImage } from '../../components/stats/avatar-rules.js';
import { viewerSuggestions } from '../../components/screens/screens-rules.js';

const CLOSE_AFTER_BLUR_MS = 120;
let fieldCount = 0;
// The fields whose suggestions the streamer closed (Escape, or a suggestion taken) until the next
// typing: a field drawn again in place of one of them keeps them closed.
const dismissed = new WeakSet();

// `onChange(text)` hears the trimmed text when a suggestion is taken or the field changes;
// `loadDonors()` gives the donors (the page loads them once for all its fields).
export function viewerNameField(value, onChange, loadDonors) {
  fieldCount += 1;
  const listId = `sc-viewers-${fieldCount}`;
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
  let donors = null;
  let shown = [];
  let highlighted = -1;
  let reported = input.value.trim();
  let closeTimer = null;

  const report = () => {
    const text = input.value.trim();
    if (text === reported) return;
    reported = text;
    onChange(text);
  };
  const close = () => {
    list.hidden = true;
    input.setAttribute('aria-expanded', 'false');
    input.removeAttribute('aria-activedescendant');
    highlighted = -1;
  };
  const take = (donor) => {
    input.value = donor.nick;
    dismissed.add(input);
    close();
    report();
  };
  const mark = () => {
    [...list.children].forEach((node, i) => {
      node.classList.toggle('active', i === highlighted);
      node.setAttribute('aria-selected', i === highlighted ? 'true' : 'false');
    });
    if (highlighted >= 0) input.setAttribute('aria-activedescendant', `${listId}-${highlighted}`);
    else input.removeAttribute('aria-activedescendant');
  };
  const open = () => {
    if (!donors || document.activeElement !== input) return;
    shown = viewerSuggestions(donors, input.value);
    highlighted = -1;
    setChildren(
      list,
      ...shown.map((donor, i) => {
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
    list.hidden = shown.length === 0;
    input.setAttribute('aria-expanded', list.hidden ? 'false' : 'true');
  };
  const load = () => {
    if (donors) return Promise.resolve(open());
    return loadDonors().then((answer) => {
      donors = Array.isArray(answer) ? answer : [];
      open();
    });
  };

  // This field drawn in place of one being used: once it holds that one's text, its suggestions
  // show as they did there (closed by the streamer, or open with the same one marked).
  const takeOver = (before) => {
    if (dismissed.has(before)) {
      dismissed.add(input);
      return;
    }
    const marked =
      (before.getAttribute('aria-expanded') === 'true' && before.getAttribute('aria-activedescendant')) || '';
    load().then(() => {
      if (list.hidden || !marked) return;
      highlighted = Math.min(Number(marked.slice(marked.lastIndexOf('-') + 1)), shown.length - 1);
      mark();
    });
  };
  input.addEventListener('focus', () => {
    clearTimeout(closeTimer);
    const before = handedFrom(input);
    if (before) {
      queueMicrotask(() => takeOver(before));
      return;
    }
    dismissed.delete(input);
    load();
  });
  input.addEventListener('input', () => {
    if (handedFrom(input)) return;
    dismissed.delete(input);
    load();
  });
  input.addEventListener('blur', () => {
    closeTimer = setTimeout(close, CLOSE_AFTER_BLUR_MS);
  });
  input.addEventListener('change', report);
  input.addEventListener('keydown', (e) => {
    if (list.hidden) return;
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      const step = e.key === 'ArrowDown' ? 1 : -1;
      highlighted =
        highlighted < 0 ? (step > 0 ? 0 : shown.length - 1) : (highlighted + step + shown.length) % shown.length;
      mark();
    } else if (e.key === 'Enter' && highlighted >= 0) {
      e.preventDefault();
      take(shown[highlighted]);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      dismissed.add(input);
      close();
    }
  });

  return el('div', { class: 'sc-viewer-field' }, input, list);
}
