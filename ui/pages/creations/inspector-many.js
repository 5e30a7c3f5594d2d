// The inspector with several elements selected: the box of the selection and its locked ones,
// group or ungroup, a size for the whole, align, distribute, same size and the lock, then the
// shared style of the cases among them. Its sections are made once for the selection and write in
// place what changes with it (grouped or not, locked or not).
import { el, icon } from '../../runtime/dom.js';
import { setAttrs, setText } from '../../runtime/drawing.js';
import { ALIGNMENTS, DISTRIBUTIONS, boundsOf, plural } from './editor-rules.js';

// `ctx`: {api, several(), oneGroup(list), casesOf(list), manyCaseSections(cases)}, as the
// inspector has them.
export function manyPanel(f, ctx) {
  const { api, several, oneGroup, casesOf, manyCaseSections } = ctx;
  const { numberRow, section, action } = f;
  // The box of the selection and the note on its locked ones.
  const geometryText = () => {
    const list = several();
    const b = boundsOf(list);
    if (!b) return '';
    const k = list.filter((x) => x.locked).length;
    const locked = k ? ` · ${k} verrouillé${plural(k)} (ignoré${plural(k)} pour aligner et répartir)` : '';
    return `X ${b.x} · Y ${b.y} · L ${b.w} · H ${b.h} px${locked}`;
  };
  const freeBox = () => boundsOf(several().filter((x) => !x.locked));
  // A size of the whole: each input scales the elements as they were when the field got the
  // focus, so that typing 500 through 5 and 50 loses nothing on the way.
  const wholeSize = (label, axis) => {
    let base = null;
    const row = numberRow(
      label,
      'px',
      4,
      4000,
      () => (freeBox() ? freeBox()[axis] : ''),
      (v) => api.scaleTo(base || several(), axis, v),
    );
    const input = row.querySelector('input');
    f.live(() => (input.disabled = !freeBox()));
    input.addEventListener('focus', () => (base = several()));
    input.addEventListener('blur', () => (base = null));
    return row;
  };

  // A button whose icon, text and title follow `state()` ({icon, label, title}).
  const stateButton = (state, onclick) => {
    const glyph = icon('fa-lock');
    const text = el('span');
    const b = el('button', { type: 'button', class: 'btn btn-secondary btn-sm', onclick }, glyph, text);
    f.live(() => {
      const now = state();
      setAttrs(glyph, { class: `fa-solid ${now.icon}` });
      setText(text, ` ${now.label}`);
      setAttrs(b, { title: now.title });
    });
    return b;
  };

  // The parts of the panel for the selection `list`, as [name, make] pairs.
  function manyParts(list) {
    const n = list.length;
    const selection = () => {
      const line = el('p', { class: 'crt-many-box' });
      f.live(() => {
        const text = geometryText();
        if (line.textContent !== text) line.textContent = text;
      });
      const grouping = stateButton(
        () =>
          oneGroup(several())
            ? { icon: 'fa-object-ungroup', label: 'Dégrouper', title: 'Ctrl+Maj+G' }
            : { icon: 'fa-object-group', label: 'Grouper', title: 'Ctrl+G' },
        () => (oneGroup(several()) ? api.ungroup() : api.group()),
      );
      const hint = el('p', { class: 'hint' });
      const node = section('Sélection', line, grouping, hint);
      f.live(() => {
        const grouped = oneGroup(several());
        setText(node.firstChild, grouped ? 'Groupe' : 'Sélection');
        setText(
          hint,
          grouped
            ? 'Un clic sur un membre prend tout le groupe ; double-clic : un élément seul pour le retoucher (Échap pour sortir).'
            : "Grouper : ces éléments deviennent un bloc qui se déplace, se redimensionne et se duplique d'un seul geste.",
        );
      });
      return node;
    };
    const parts = [
      ['head', () => el('div', { class: 'crt-inspector-head' }, icon('fa-object-group'), ` Plusieurs éléments (${n})`)],
      ['selection', selection],
      [
        'size',
        () =>
          section(
            "Taille de l'ensemble",
            wholeSize('L', 'w'),
            wholeSize('H', 'h'),
            el(
              'p',
              { class: 'hint' },
              'Tout grandit ensemble : places, textes, cadres. Ou tire une poignée du cadre (Maj : proportions libres, Alt : depuis le centre).',
            ),
          ),
      ],
      [
        'align',
        () =>
          section(
            'Aligner',
            el(
              'div',
              { class: 'crt-button-row' },
              ALIGNMENTS.map(([how, ic, label]) =>
                el(
                  'button',
                  {
                    type: 'button',
                    class: 'btn btn-secondary btn-sm',
                    title: label,
                    'aria-label': label,
                    'data-align': how,
                    onclick: () => api.align(how),
                  },
                  icon(ic),
                ),
              ),
            ),
          ),
      ],
      [
        'distribute',
        () =>
          section(
            'Répartir',
            el(
              'div',
              { class: 'crt-button-row' },
              DISTRIBUTIONS.map(([axis, ic, label, short]) => {
                const b = action(ic, short, `${label} : le même écart entre chaque élément (3 ou plus)`, () =>
                  api.distribute(axis),
                );
                b.disabled = n < 3;
                return b;
              }),
            ),
            el('p', { class: 'hint' }, 'Le premier et le dernier restent ; les autres se placent avec le même écart.'),
          ),
      ],
      [
        'same-size',
        () =>
          section(
            'Taille',
            action(
              'fa-up-right-and-down-left-from-center',
              'Même taille',
              'La largeur et la hauteur du premier sélectionné',
              () => api.sameSize(),
            ),
          ),
      ],
      [
        'lock',
        () => {
          const locked = () => several().every((x) => x.locked);
          const b = stateButton(
            () =>
              locked()
                ? { icon: 'fa-lock-open', label: 'Déverrouiller', title: 'Déverrouiller' }
                : { icon: 'fa-lock', label: 'Verrouiller', title: 'Verrouiller' },
            () => api.lock(!locked()),
          );
          return section('Verrouillage', b);
        },
      ],
    ];
    const cases = casesOf(list);
    if (cases.length > 1) parts.push(...manyCaseSections(cases));
    return parts;
  }
  return { manyParts };
}
