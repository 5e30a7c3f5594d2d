// The "Design" group of the instance editor's "Style" tab: no background, the elements shown, and
// the tiles of the 78 designs.
import { el, addChildren } from '../../../runtime/dom.js';
import { DESIGNS, DESIGN_GROUPS } from '../../../runtime/overlay-looks.js';
import { designRecord } from './style-rules.js';

// The swatch that paints a design's tile.
export function swatchOf(n) {
  const d = designRecord(n);
  if (n === 1) return 'radial-gradient(circle at 50% 30%, rgba(245,215,122,.55), rgba(8,8,8,.9) 70%)';
  if (n === 11)
    return 'radial-gradient(#111 1.2px, transparent 1.6px) 0 0 / 7px 7px, linear-gradient(135deg, #ffe600 50%, #ff3b30 50%)';
  return `linear-gradient(135deg, ${d.accent} 0 22%, ${d.secondary} 22% 34%, ${d.card} 34% 100%)`;
}

// Builds the group.
export function styleDesign(st) {
  const dGroup = st.group('Design', ['background'], { open: true });
  const noBg = el('input', { type: 'checkbox' });
  noBg.addEventListener('change', () => st.setKey('background', noBg.checked ? 'none' : undefined));
  st.rows.push({ paint: (eff) => (noBg.checked = eff.background === 'none') });
  addChildren(
    dGroup.body,
    el(
      'div',
      { class: 'ovs-block' },
      el('label', { class: 'ovf-check' }, noBg, el('span', null, 'Sans fond')),
      el(
        'p',
        { class: 'hint' },
        'Ni carte, ni cadre, ni cercle derrière le cadeau : seulement les textes (titre, pseudo…), la photo et le cadeau, avec une ombre pour rester lisibles. Marche avec tous les designs.',
      ),
    ),
  );
  if (st.kind === 'leaderboard')
    addChildren(
      dGroup.body,
      el(
        'div',
        { class: 'ovs-block' },
        el('span', null, 'Afficher :'),
        st.elementShown('Nom du cadeau', 'gift_name'),
        st.elementShown('Valeur (pièces, likes…)', 'value'),
      ),
    );
  if (st.kind === 'word_board')
    addChildren(
      dGroup.body,
      el('div', { class: 'ovs-block' }, el('span', null, 'Afficher :'), st.elementShown('Points', 'value')),
    );
  const tiles = new Map();
  const grid = el('div', { class: 'ovs-designs', role: 'radiogroup', 'aria-label': 'Design' });
  for (const [title, numbers] of DESIGN_GROUPS) {
    grid.appendChild(el('h5', { class: 'ovs-design-group' }, title));
    for (const n of numbers) {
      const sw = el('span', { class: 'ovs-swatch' });
      sw.style.background = swatchOf(n);
      const tile = el(
        'button',
        {
          type: 'button',
          class: 'ovs-design',
          role: 'radio',
          'aria-checked': 'false',
          title: DESIGNS[n - 1].name,
          'data-n': n,
        },
        sw,
        el('b', null, String(n)),
        el('span', null, DESIGNS[n - 1].name),
      );
      tile.addEventListener('click', () => {
        st.design = n;
        st.change();
      });
      tiles.set(n, tile);
      grid.appendChild(tile);
    }
  }
  st.rows.push({
    paint() {
      for (const [n, t] of tiles) t.setAttribute('aria-checked', String(n === st.design));
    },
  });
  addChildren(dGroup.body, grid);
}
