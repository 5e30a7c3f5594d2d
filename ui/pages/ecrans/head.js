// The head of the screen being edited on the Screens page: its name, the simultaneous switch, the
// legend, the test and the deletion, the link (or, for the screen shown over the game, the word
// about it), the queue with the pause between two media, and the preview. It is made once per
// screen and written in place at each drawing; another screen's head is made for it, so that a
// field of one screen never shows, nor saves into, another.
import { el, icon } from '../../runtime/dom.js';
import { changed, place, setAttrs, setText, showChecked, showValue } from '../../runtime/drawing.js';
import { unavailableText } from '../../runtime/overlay-server.js';
import { createBoardPanel } from '../../components/board-panel/board-panel.js';
import { screensRename, screensSetGap, screensSetSimultaneous } from '../../runtime/commands.gen.js';
import { gapMsOf, screenLinks } from '../../components/screens/screens-rules.js';
import { field, run, setHidden, toggle } from './core.js';
import { queueParts } from './queue.js';
import { openLinks, remove, testScreen } from './screen-actions.js';

const STOPPED = "Aperçu indisponible (serveur d'overlays arrêté).";

export function closeLegend(p) {
  if (!p.legend) return;
  p.legend.panel.destroy();
  p.legend = null;
}
function toggleLegend(p, screen) {
  if (p.legend && p.legend.id === screen.id) {
    closeLegend(p);
  } else {
    closeLegend(p);
    const panel = createBoardPanel({
      id: screen.id,
      legend: true,
      onClose: () => {
        closeLegend(p);
        p.render();
      },
    });
    p.legend = { id: screen.id, panel };
  }
  p.render();
}

function button(cls, iconName, text, onclick, attrs = {}) {
  return el('button', { type: 'button', class: `btn ${cls}`, onclick, ...attrs }, icon(iconName), text);
}

// The head's parts, kept on its row; listeners read the screen as last listed (`row.item`).
export function buildHead(p, row) {
  const name = el('input', { type: 'text', class: 'form-control', maxlength: 40, 'aria-label': "Nom de l'écran" });
  name.addEventListener('change', () => {
    const screen = row.item;
    if (name.value.trim() && name.value !== screen.name) run(p, screensRename({ id: screen.id, name: name.value }));
  });
  row.name = name;
  row.simultaneous = toggle('Médias simultanés', (on) => run(p, screensSetSimultaneous({ id: row.item.id, on })));
  row.legend = button(
    'btn-secondary btn-sm sc-legend',
    'fa-list-check',
    " Légende de l'écran",
    () => toggleLegend(p, row.item),
    {
      title:
        'Un overlay qui montre la photo du cadeau qui déclenche chaque média, avec le nom du média (défilant ou une ligne par déclencheur)',
    },
  );
  row.test = button('btn-secondary btn-sm', 'fa-play', ' Tester', () => testScreen(row.item.id));
  row.remove = button('btn-danger btn-sm', 'fa-trash', ' Supprimer', () => remove(p, row.item));
  row.formRow = el(
    'div',
    { class: 'form-row' },
    name,
    el('label', { class: 'sc-check' }, row.simultaneous.node, ' Médias simultanés'),
    row.legend,
    row.test,
    row.remove,
  );

  row.link = el('input', {
    type: 'text',
    class: 'form-control',
    readonly: true,
    'aria-label': 'Lien pour TikTok ZEZA Studio / OBS',
  });
  row.copy = button('btn-secondary btn-sm', 'fa-copy', ' Copier', () => openLinks(p, row.item));
  row.linkParts = [
    el(
      'div',
      { class: 'sc-field' },
      el('span', { class: 'hint' }, 'Lien pour TikTok ZEZA Studio / OBS'),
      el('div', { class: 'form-row' }, row.link, row.copy),
    ),
    el('p', { class: 'hint' }, 'Ouvre Trovalen ZEZA avant TikTok ZEZA Studio / OBS (sinon actualise la source).'),
  ];
  row.irlHint = el(
    'p',
    { class: 'hint' },
    'Affiché par-dessus ton jeu par la page « Affichage IRL » : pas de lien à ajouter dans ZEZA Studio. ',
    p.context.go
      ? el(
          'button',
          { type: 'button', class: 'btn btn-secondary btn-sm', onclick: () => p.context.go('irl') },
          'Ouvrir « Affichage IRL »',
        )
      : null,
  );

  row.gap = el('input', {
    type: 'number',
    min: 0,
    max: 3,
    step: 0.1,
    class: 'form-control',
    'aria-label': 'Pause entre deux médias (s)',
  });
  row.gap.addEventListener('change', () => run(p, screensSetGap({ id: row.item.id, gapMs: gapMsOf(row.gap.value) })));
  row.queue = el('div', { class: 'sc-queue' }, ...queueParts(p, row), field('Pause entre deux médias (s)', row.gap));

  // The preview's page says when the screen is open in the broadcasting software (its sound is
  // then cut in the preview): the page's listener shows the mute line.
  row.preview = el('div', { class: 'sc-preview' });
  row.noPreview = el('p', { class: 'hint' });
  row.frame = null;
  row.mute = el(
    'p',
    { class: 'hint sc-mute', hidden: true },
    icon('fa-volume-xmark'),
    " Son coupé dans l'aperçu : cet écran est ouvert dans OBS / ZEZA Studio.",
  );
  return el('div', { class: 'sc-head' });
}

export function drawHead(p, row, screen) {
  const { link, preview } = screenLinks(p.status, screen.id);
  const only = p.screens.length <= 1;
  showValue(row.name, screen.name);
  showChecked(row.simultaneous.input, screen.simultaneous);
  row.legend.classList.toggle('active', !!p.legend && p.legend.id === screen.id);
  setAttrs(row.test, { disabled: !screen.items.length });
  setAttrs(row.remove, {
    disabled: only,
    title: only ? 'Il faut garder au moins un écran' : 'Supprimer cet écran et ses médias',
  });
  showValue(row.link, link || '');
  setAttrs(row.copy, { disabled: !link });
  showValue(row.gap, (screen.gap_ms / 1000).toFixed(1));
  setAttrs(row.gap, { disabled: screen.simultaneous });
  // The frame is made again only when its address changes (a frame made again loads its page anew).
  if (changed(row, 'preview', preview)) {
    setHidden(row.mute, true);
    row.frame = preview ? el('iframe', { class: 'sc-frame', src: preview, allow: 'autoplay' }) : null;
    place(row.preview, row.frame || row.noPreview);
  }
  if (row.frame) setAttrs(row.frame, { title: `Aperçu de ${screen.name}` });
  setText(row.noPreview, unavailableText(p.status, STOPPED));
  place(row.node, row.formRow, screen.irl ? row.irlHint : row.linkParts, row.queue, row.preview, row.mute);
}
