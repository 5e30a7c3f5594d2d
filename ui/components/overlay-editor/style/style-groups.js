// The groups of the instance editor's "Style" tab after its design: sizes and background, border
// and shadow, animations, text and avatar, colours, fonts, and the reset of the whole style.
import { el, icon, addChildren } from '../../../runtime/dom.js';
import { showValue } from '../../../runtime/drawing.js';
import { markBusy } from '../../../runtime/focus.js';
import { ANIM_IN_KINDS, ANIM_OUT_KINDS, applies } from './style-rules.js';

const ANIM_CHOICES = [
  ['fade', 'Fondu'],
  ['slide_left', 'Glisse à gauche'],
  ['slide_right', 'Glisse à droite'],
  ['slide_up', 'Glisse en haut'],
  ['slide_down', 'Glisse en bas'],
  ['zoom', 'Zoom'],
  ['bounce', 'Rebond'],
  ['pop', 'Pop'],
  ['shake', 'Secousse'],
  ['none', 'Aucune'],
];
const SIZE_SLIDERS = [
  ['Taille globale', 'scale', 50, 200],
  ['Titre', 'title_size', 50, 500],
  ['Pseudo', 'nick_size', 50, 500],
  ['Image du cadeau', 'gift_size', 50, 500],
  ['Photo / initiale', 'avatar_size', 50, 500],
  ['Chiffres', 'number_size', 50, 500],
  ['Épaisseur de la barre', 'bar_size', 50, 500],
];

// Builds the groups; answers the reset's nodes.
export function styleGroups(st) {
  const sizeKeys = SIZE_SLIDERS.map((x) => x[1]);
  const zGroup = st.group('Taille & fond', [...sizeKeys, 'density', 'bg_mode', 'bg_color2', 'bg_angle', 'bg_pattern'], {
    open: true,
  });
  for (const [label, key, min, max] of SIZE_SLIDERS)
    addChildren(zGroup.body, st.slider(label, key, min, max, 5, ' %', null));
  addChildren(
    zGroup.body,
    el('h5', { class: 'ovs-sub' }, 'Carte'),
    st.segmented('Densité', 'density', [
      ['normal', 'Normale'],
      ['compact', 'Compacte'],
      ['ultra', 'Ultra compacte'],
    ]),
    st.segmented('Fond', 'background', [
      ['card', 'Avec fond'],
      ['none', 'Sans fond'],
    ]),
  );
  // "Type de fond": "Uni" stands for the absent key.
  const modeButtons = [
    ['', 'Uni'],
    ['gradient', 'Dégradé'],
    ['pattern', 'Motif'],
  ].map(([value, text]) => {
    const b = el('button', { type: 'button', class: 'ovf-seg-btn', 'data-value': value }, text);
    b.addEventListener('click', () => st.setKey('bg_mode', value || undefined));
    return [value, b];
  });
  const modeRow = el(
    'div',
    { class: 'ovs-row', 'data-key': 'bg_mode' },
    el('label', null, 'Type de fond'),
    el(
      'div',
      { class: 'ovf-seg', role: 'group', 'aria-label': 'Type de fond' },
      modeButtons.map((x) => x[1]),
    ),
  );
  st.rows.push({
    paint(eff) {
      modeRow.hidden = !applies(st.kind, 'bg_mode', st.raw);
      for (const [value, b] of modeButtons) b.setAttribute('aria-pressed', String((eff.bg_mode || '') === value));
    },
  });
  addChildren(
    zGroup.body,
    modeRow,
    st.colour('Deuxième couleur', 'bg_color2', () => st.raw.secondary || st.d().secondary),
    st.slider('Angle', 'bg_angle', 0, 360, 5, '°', () => 135),
    st.select('Motif', 'bg_pattern', [
      ['dots', 'Points'],
      ['stripes', 'Rayures'],
      ['checks', 'Damier'],
    ]),
  );

  // ----- 5. border and shadow ---------------------------------------------------------------

  const bGroup = st.group('Bordure & ombre', [
    'border_width',
    'border_color',
    'radius',
    'outline_color',
    'outline_width',
    'shadow_mode',
    'shadow_color',
  ]);
  const outlineOn = el('input', { type: 'checkbox' });
  const outlineColour = el('input', {
    type: 'color',
    class: 'ovf-colour',
    'aria-label': 'Couleur du contour du texte',
  });
  const outlineWidth = el('input', {
    type: 'range',
    min: '0',
    max: '6',
    step: '1',
    class: 'ovs-range',
    'aria-label': 'Épaisseur du contour du texte',
  });
  const outlineText = el('span', { class: 'ovs-value' });
  outlineOn.addEventListener('change', () => {
    const next = { ...st.raw };
    if (outlineOn.checked) {
      next.outline_color = outlineColour.value || '#000000';
      next.outline_width = Number(outlineWidth.value) || 2;
    } else {
      delete next.outline_color;
      delete next.outline_width;
    }
    st.raw = next;
    st.change();
  });
  outlineColour.addEventListener('input', () => st.setKey('outline_color', outlineColour.value));
  outlineWidth.addEventListener('input', () => st.setKey('outline_width', Number(outlineWidth.value)));
  st.rows.push({
    paint(eff) {
      const on = eff.outline_color !== undefined || eff.outline_width !== undefined;
      outlineOn.checked = on;
      showValue(outlineColour, eff.outline_color || '#000000');
      const width = eff.outline_width ?? 2;
      showValue(outlineWidth, width);
      outlineText.textContent = `${width} px`;
      outlineColour.disabled = !on;
      outlineWidth.disabled = !on;
    },
  });
  addChildren(
    bGroup.body,
    st.slider('Bordure', 'border_width', 0, 12, 1, ' px', () => 3),
    st.colour('Couleur de la bordure', 'border_color', () => st.raw.accent || st.d().accent),
    st.slider('Arrondi des coins', 'radius', 0, 48, 1, ' px', () => 16),
    el('h5', { class: 'ovs-sub' }, 'Texte'),
    el(
      'div',
      { class: 'ovs-row' },
      el('label', { class: 'ovf-check' }, outlineOn, el('span', null, 'Contour du texte')),
      outlineColour,
      outlineWidth,
      outlineText,
    ),
    st.segmented('Ombre du texte', 'shadow_mode', [
      ['none', 'Aucune'],
      ['soft', 'Douce'],
      ['offset', 'Décalée'],
      ['glow', 'Lueur'],
    ]),
    st.colour("Couleur de l'ombre", 'shadow_color', () =>
      st.raw.shadow_mode === 'glow' ? st.raw.accent || st.d().accent : '#000000',
    ),
  );

  // ----- 6. animations ----------------------------------------------------------------------

  if (ANIM_IN_KINDS.includes(st.kind)) {
    const aGroup = st.group('Animations', ['anim_in', 'anim_out', 'anim_speed']);
    const out = ANIM_OUT_KINDS.includes(st.kind);
    addChildren(
      aGroup.body,
      st.select('Entrée', 'anim_in', ANIM_CHOICES),
      out ? st.select('Sortie', 'anim_out', ANIM_CHOICES) : null,
      st.slider('Vitesse', 'anim_speed', 50, 200, 5, ' %', () => 100),
      el(
        'p',
        { class: 'hint' },
        out
          ? "L'entrée sert aux alertes, cartes Score, nouveaux messages et événements, et au nouveau n°1 d'un classement ; la sortie aux alertes et cartes Score."
          : "L'entrée sert aux nouveaux messages et événements, et au nouveau n°1 d'un classement.",
      ),
    );
  }

  // ----- 7. text and avatar -----------------------------------------------------------------

  const xGroup = st.group('Texte & avatar', ['uppercase', 'letter_spacing', 'align', 'avatar_shape']);
  const upper = el('input', { type: 'checkbox' });
  upper.addEventListener('change', () => st.setKey('uppercase', upper.checked ? true : undefined));
  st.rows.push({ paint: (eff) => (upper.checked = eff.uppercase === true) });
  addChildren(
    xGroup.body,
    el('label', { class: 'ovf-check' }, upper, el('span', null, 'Tout en majuscules')),
    st.slider('Espacement des lettres', 'letter_spacing', -2, 10, 1, ' px', () => 0),
    st.segmented('Alignement', 'align', [
      ['left', 'Gauche'],
      ['center', 'Centre'],
      ['right', 'Droite'],
    ]),
    applies(st.kind, 'avatar_shape')
      ? st.segmented('Photo', 'avatar_shape', [
          ['round', 'Ronde'],
          ['rounded', 'Arrondie'],
          ['square', 'Carrée'],
          ['hidden', 'Masquée'],
        ])
      : null,
  );

  // ----- 8. colours -------------------------------------------------------------------------

  const cGroup = st.group('Couleurs', ['accent', 'text', 'secondary', 'card', 'card_opacity']);
  addChildren(
    cGroup.body,
    st.colour('Couleur principale', 'accent', () => st.d().accent),
    st.colour('Texte', 'text', () => st.d().text),
    st.colour('Texte secondaire', 'secondary', () => st.d().secondary),
    st.colour('Fond de la carte', 'card', () => st.d().card),
    st.slider('Opacité du fond', 'card_opacity', 0, 100, 5, ' %', () => st.d().opacity),
  );

  // ----- 9. fonts ---------------------------------------------------------------------------

  const fGroup = st.group('Polices', ['font_title', 'font_text']);
  addChildren(
    fGroup.body,
    st.fontSelect('Titre', 'font_title'),
    st.fontSelect('Texte', 'font_text'),
    el('p', { class: 'hint' }, "Titre : titre du classement ou de l'objectif, phrase de l'alerte."),
  );

  // ----- 10. reset --------------------------------------------------------------------------

  const resetAll = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm ovs-reset-all' },
    icon('fa-rotate-left'),
    ' Réinitialiser le style',
  );
  const resetHint = el('p', { class: 'hint', hidden: true }, 'Remet aussi les éléments au design.');
  resetAll.addEventListener('click', () => {
    st.raw = {};
    st.change();
  });
  st.rows.push({
    paint(eff) {
      // With nothing left to reset, the button keeps the keyboard, marked unusable.
      markBusy(resetAll, Object.keys(eff).length === 0);
      resetHint.hidden = !eff.elements;
    },
  });
  return { resetAll, resetHint };
}
