// The inspector with several elements selected: the box of the selection and its locked ones,
// group or ungroup, a size for the whole, align, distribute, same size and the lock, then the
// shared style of the cases among them.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { ALIGNMENTS, DISTRIBUTIONS, boundsOf, plural } from './editor-rules.js';

// `ctx`: {api, panel, several(), oneGroup(list), casesOf(list), manyCaseSections(cases),
// footer()}, as the inspector has them.
export function manyPanel(f, ctx) {
  const { api, panel, several, oneGroup, casesOf, manyCaseSections, footer } = ctx;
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
    input.disabled = !freeBox();
    input.addEventListener('focus', () => (base = several()));
    input.addEventListener('blur', () => (base = null));
    return row;
  };

  function buildMany(list) {
    const n = list.length;
    const grouped = oneGroup(list);
    const allLocked = list.every((x) => x.locked);
    const line = el('p', { class: 'crt-many-box' });
    f.live(() => {
      const text = geometryText();
      if (line.textContent !== text) line.textContent = text;
    });
    const sections = [
      section(
        grouped ? 'Groupe' : 'Sélection',
        line,
        grouped
          ? action('fa-object-ungroup', 'Dégrouper', 'Ctrl+Maj+G', () => api.ungroup())
          : action('fa-object-group', 'Grouper', 'Ctrl+G', () => api.group()),
        el(
          'p',
          { class: 'hint' },
          grouped
            ? 'Un clic sur un membre prend tout le groupe ; double-clic : un élément seul pour le retoucher (Échap pour sortir).'
            : "Grouper : ces éléments deviennent un bloc qui se déplace, se redimensionne et se duplique d'un seul geste.",
        ),
      ),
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
      section(
        'Taille',
        action(
          'fa-up-right-and-down-left-from-center',
          'Même taille',
          'La largeur et la hauteur du premier sélectionné',
          () => api.sameSize(),
        ),
      ),
      section(
        'Verrouillage',
        allLocked
          ? action('fa-lock-open', 'Déverrouiller', 'Déverrouiller', () => api.lock(false))
          : action('fa-lock', 'Verrouiller', 'Verrouiller', () => api.lock(true)),
      ),
    ];
    const cases = casesOf(list);
    return setChildren(
      panel,
      el('div', { class: 'crt-inspector-head' }, icon('fa-object-group'), ` Plusieurs éléments (${n})`),
      sections,
      cases.length > 1 ? manyCaseSections(cases) : null,
      footer(),
    );
  }
  return { buildMany };
}
