// The Screens page's drawing: the tabs of the screens, and the screen being edited (its head
// with the name, the mode, the legend, the link, the queue and the preview; then its media), drawn
// again whole on each change, the reader's place and the field being typed in kept. A screen's
// legend panel opens between the two.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { registerMenuProvider } from '../../runtime/menu.js';
import { redraw } from '../../runtime/redraw.js';
import { createBoardPanel } from '../../components/board-panel/board-panel.js';
import { screensCreate, screensRename, screensSetGap, screensSetSimultaneous } from '../../runtime/commands.gen.js';
import { gapMsOf, screenLinks } from '../../components/screens/screens-rules.js';
import { addFiles, addIrl, addTikTok } from './adding.js';
import { current, field, run, toggle } from './core.js';
import { itemCard } from './items.js';
import { poll, renderQueue } from './queue.js';
import { openLinks, remove, screenMenu, testScreen } from './screen-actions.js';

// The page's columns and preview, kept in the state; the preview's page says when the screen is
// open in the broadcasting software (its sound is then cut in the preview).
export function createDetail(p) {
  p.list = el('div', { class: 'sc-list' });
  p.detail = el('div', { class: 'sc-detail' });
  p.previewHolder = el('div', { class: 'sc-preview' });
  p.muteLine = el(
    'p',
    { class: 'hint sc-mute', hidden: true },
    icon('fa-volume-xmark'),
    " Son coupé dans l'aperçu : cet écran est ouvert dans OBS / ZEZA Studio.",
  );
  p.frame = null;
  const onMessage = (e) => {
    if (!p.frame || e.source !== p.frame.contentWindow) return;
    const data = e.data;
    if (!data || data.type !== 'trovalen-live-open' || typeof data.open !== 'boolean') return;
    p.muteLine.hidden = !data.open;
  };
  window.addEventListener('message', onMessage);
  p.stops.push(() => window.removeEventListener('message', onMessage));
}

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
        render(p);
      },
    });
    p.legend = { id: screen.id, panel };
  }
  render(p);
}

const renderPreview = (p, screen) => {
  const { preview } = screenLinks(p.status, screen.id);
  const key = `${screen.id} ${preview}`;
  if (key === p.previewKey) return;
  p.previewKey = key;
  p.muteLine.hidden = true;
  if (!preview) {
    p.frame = null;
    setChildren(p.previewHolder, el('p', { class: 'hint' }, "Aperçu indisponible (serveur d'overlays arrêté)."));
    return;
  }
  p.frame = el('iframe', { class: 'sc-frame', src: preview, allow: 'autoplay', title: `Aperçu de ${screen.name}` });
  setChildren(p.previewHolder, p.frame);
};

function drawTabs(p) {
  setChildren(
    p.list,
    ...p.screens.map((s) => {
      const tab = el(
        'button',
        {
          type: 'button',
          class: `sc-tab${s.id === p.selected ? ' active' : ''}`,
          'data-screen': s.id,
          onclick: () => {
            p.selected = s.id;
            p.queue = null;
            render(p);
            poll(p);
          },
        },
        icon('fa-display'),
        ' ',
        el('span', { class: 'sc-tab-name' }, s.name),
        el('span', { class: 'badge' }, String(s.items.length)),
      );
      registerMenuProvider(tab, () => screenMenu(p, s));
      return tab;
    }),
    el(
      'button',
      {
        type: 'button',
        class: 'btn btn-secondary sc-new',
        onclick: async () => {
          const created = await run(p, screensCreate({ name: '' }));
          if (created && created.length) {
            p.selected = created[created.length - 1].id;
            render(p);
            poll(p);
          }
        },
      },
      icon('fa-plus'),
      ' Nouvel écran',
    ),
  );
}

// The head of the screen being edited, with its menu.
function screenHead(p, screen) {
  const name = el('input', { type: 'text', class: 'form-control', maxlength: 40, 'aria-label': "Nom de l'écran" });
  name.value = screen.name;
  name.dataset.key = `${screen.id}:Nom`;
  name.addEventListener('change', () => {
    if (name.value.trim() && name.value !== screen.name) run(p, screensRename({ id: screen.id, name: name.value }));
  });
  const gap = el('input', {
    type: 'number',
    min: 0,
    max: 3,
    step: 0.1,
    class: 'form-control',
    'aria-label': 'Pause entre deux médias (s)',
    disabled: screen.simultaneous,
  });
  gap.value = (screen.gap_ms / 1000).toFixed(1);
  gap.addEventListener('change', () => run(p, screensSetGap({ id: screen.id, gapMs: gapMsOf(gap.value) })));
  const { link } = screenLinks(p.status, screen.id);
  const linkField = el('input', {
    type: 'text',
    class: 'form-control',
    readonly: true,
    'aria-label': 'Lien pour TikTok ZEZA Studio / OBS',
  });
  linkField.value = link || '';
  const only = p.screens.length <= 1;
  renderPreview(p, screen);

  const head = el(
    'div',
    { class: 'card sc-card', 'data-key': screen.id },
    el(
      'div',
      { class: 'form-row' },
      name,
      el(
        'label',
        { class: 'sc-check' },
        toggle(screen.simultaneous, 'Médias simultanés', (on) => run(p, screensSetSimultaneous({ id: screen.id, on }))),
        ' Médias simultanés',
      ),
      el(
        'button',
        {
          type: 'button',
          class: `btn btn-secondary btn-sm sc-legend${p.legend && p.legend.id === screen.id ? ' active' : ''}`,
          title:
            'Un overlay qui montre la photo du cadeau qui déclenche chaque média, avec le nom du média (défilant ou une ligne par déclencheur)',
          onclick: () => toggleLegend(p, screen),
        },
        icon('fa-list-check'),
        " Légende de l'écran",
      ),
      el(
        'button',
        {
          type: 'button',
          class: 'btn btn-secondary btn-sm',
          disabled: !screen.items.length,
          onclick: () => testScreen(screen),
        },
        icon('fa-play'),
        ' Tester',
      ),
      el(
        'button',
        {
          type: 'button',
          class: 'btn btn-danger btn-sm',
          disabled: only,
          title: only ? 'Il faut garder au moins un écran' : 'Supprimer cet écran et ses médias',
          onclick: () => remove(p, screen),
        },
        icon('fa-trash'),
        ' Supprimer',
      ),
    ),
    screen.irl
      ? el(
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
        )
      : [
          el(
            'div',
            { class: 'sc-field' },
            el('span', { class: 'hint' }, 'Lien pour TikTok ZEZA Studio / OBS'),
            el(
              'div',
              { class: 'form-row' },
              linkField,
              el(
                'button',
                {
                  type: 'button',
                  class: 'btn btn-secondary btn-sm',
                  disabled: !link,
                  onclick: () => openLinks(p, screen),
                },
                icon('fa-copy'),
                ' Copier',
              ),
            ),
          ),
          el('p', { class: 'hint' }, 'Ouvre Trovalen ZEZA avant TikTok ZEZA Studio / OBS (sinon actualise la source).'),
        ],
    el(
      'div',
      { class: 'sc-queue' },
      el('div', { class: 'form-row' }, p.queueLine, p.clearButton),
      p.queueList,
      field('Pause entre deux médias (s)', gap),
    ),
    p.previewHolder,
    p.muteLine,
  );
  registerMenuProvider(head, () => screenMenu(p, screen));
  return head;
}

// The media of the screen being edited, with the ways to add more.
function mediaCard(p, screen) {
  const addButton = el(
    'button',
    { type: 'button', class: 'btn btn-primary btn-sm', disabled: p.adding, onclick: () => addFiles(p, screen) },
    icon('fa-plus'),
    ' Ajouter des médias…',
  );
  const irlButton = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-secondary btn-sm',
      title: "Des animations prêtes, livrées avec l'app (projectiles…)",
      onclick: () => addIrl(p, screen),
    },
    icon('fa-street-view'),
    ' Ajouter une animation IRL',
  );
  const tiktokButton = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-secondary btn-sm',
      title: 'Une animation officielle des cadeaux TikTok',
      onclick: () => addTikTok(p, screen),
    },
    icon('fa-wand-magic-sparkles'),
    ' Ajouter une animation TikTok',
  );
  return el(
    'div',
    { class: 'card sc-card' },
    el(
      'div',
      { class: 'card-header' },
      el('h3', null, `Médias (${screen.items.length})`),
      el('div', { class: 'form-row' }, irlButton, tiktokButton, addButton),
    ),
    screen.items.length
      ? screen.items.map((item) => itemCard(p, screen, item))
      : el(
          'p',
          { class: 'hint' },
          'Aucun média : ajoute des images (PNG, JPG, WebP, GIF), des vidéos (MP4, WebM, même transparentes) ou des sons (MP3, WAV, OGG), 200 Mo maximum chacun.',
        ),
  );
}

export const render = (p) => {
  if (!p.alive) return;
  // Keep the reader's place across the redraw, read before anything moves: building the new
  // detail takes the preview out of the page, which shortens it for a moment.
  const scroller = p.root.closest('.main-content');
  const top = scroller ? scroller.scrollTop : 0;
  if (!p.screens) {
    setChildren(p.detail, el('div', { class: 'card' }, el('p', { class: 'hint' }, 'Chargement…')));
    return;
  }
  drawTabs(p);

  const screen = current(p);
  if (!screen) return;
  const head = screenHead(p, screen);
  const media = mediaCard(p, screen);

  // The field being typed in goes on in the new drawing (the screen's head and each media are
  // known by their key); the open legend stays in the page.
  if (p.legend && p.legend.id !== screen.id) closeLegend(p);
  redraw(p.detail, head, p.legend ? p.legend.panel.element : null, media);
  renderQueue(p);
  if (scroller) scroller.scrollTop = top;
};
