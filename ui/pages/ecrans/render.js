// The Screens page's drawing: the tabs of the screens, and the screen being edited (its head
// with the name, the mode, the legend, the link, the queue and the preview; then its media). Both
// cards stay in the page and are drawn again in place on each change: a media's card is built
// again only when what it shows changed, and the field or button being used stays the same
// element. A screen's legend panel opens between the two.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { registerMenuProvider } from '../../runtime/menu.js';
import { keyedRows, redraw } from '../../runtime/redraw.js';
import { createBoardPanel } from '../../components/board-panel/board-panel.js';
import { screensCreate, screensRename, screensSetGap, screensSetSimultaneous } from '../../runtime/commands.gen.js';
import { doubleAnimationText, gapMsOf, screenLinks } from '../../components/screens/screens-rules.js';
import { addFiles, addIrl, addTikTok } from './adding.js';
import { current, field, giftName, run, toggle } from './core.js';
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
  // The two cards of the screen being edited, and the queue's block: made once, drawn in place.
  p.headCard = el('div', { class: 'card sc-card' });
  p.mediaCard = el('div', { class: 'card sc-card' });
  p.mediaHead = el('div', { class: 'card-header' });
  p.queueRow = el('div', { class: 'form-row' }, p.queueLine, p.clearButton);
  p.queueBlock = el('div', { class: 'sc-queue' });
  registerMenuProvider(p.headCard, () => (current(p) ? screenMenu(p, current(p)) : []));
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
  const tabs = keyedRows(p.list, p.screens, {
    key: (s) => s.id,
    deps: (s) => [s.id, s.name, s.items.length, s.id === p.selected],
    build: (s) => {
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
      // The menu speaks of the screen as it is listed when it opens.
      registerMenuProvider(tab, () => {
        const now = p.screens.find((x) => x.id === s.id);
        return now ? screenMenu(p, now) : [];
      });
      return tab;
    },
  });
  p.newScreen ||= el(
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
  );
  redraw(p.list, tabs, p.newScreen);
}

// Whether `node`, a part of the page, shows what `deps` says already (then it is left as it is),
// else notes that it will: a pushed change costs the parts it touches. The part being used takes
// every answer (what the streamer committed there may have been stored otherwise).
function unchanged(p, node, deps) {
  const text = JSON.stringify(deps);
  p.drawn ||= new WeakMap();
  if (p.drawn.get(node) === text && !node.contains(document.activeElement)) return true;
  p.drawn.set(node, text);
  return false;
}

// The head of the screen being edited (its menu is the card's).
function drawHead(p, screen) {
  const { link } = screenLinks(p.status, screen.id);
  const legendOpen = !!p.legend && p.legend.id === screen.id;
  const only = p.screens.length <= 1;
  const { items, ...own } = screen;
  if (unchanged(p, p.headCard, [own, items.length, link, legendOpen, only, !!p.context.go])) return;
  const name = el('input', { type: 'text', class: 'form-control', maxlength: 40, 'aria-label': "Nom de l'écran" });
  name.value = screen.name;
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
    'data-key': `${screen.id}:pause`,
    disabled: screen.simultaneous,
  });
  gap.value = (screen.gap_ms / 1000).toFixed(1);
  gap.addEventListener('change', () => run(p, screensSetGap({ id: screen.id, gapMs: gapMsOf(gap.value) })));
  const linkField = el('input', {
    type: 'text',
    class: 'form-control',
    readonly: true,
    'aria-label': 'Lien pour TikTok ZEZA Studio / OBS',
  });
  linkField.value = link || '';

  // The screen's own parts are known by its id: another screen's fields never take their place.
  redraw(p.queueBlock, p.queueRow, p.queueList, field('Pause entre deux médias (s)', gap));
  redraw(
    p.headCard,
    el(
      'div',
      { class: 'form-row', 'data-key': screen.id },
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
          class: `btn btn-secondary btn-sm sc-legend${legendOpen ? ' active' : ''}`,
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
            { class: 'sc-field', 'data-key': `${screen.id}:lien` },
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
    p.queueBlock,
    p.previewHolder,
    p.muteLine,
  );
}

// The media of the screen being edited, with the ways to add more.
function drawMedia(p, screen) {
  if (!unchanged(p, p.mediaHead, [screen.id, screen.items.length, p.adding])) drawMediaHead(p, screen);
  // What a media's card and its listeners read besides the media itself.
  const rows = keyedRows(p.mediaCard, screen.items, {
    key: (item) => item.id,
    deps: (item) => [
      item,
      screen.id,
      screen.irl,
      p.screens.length < 2,
      doubleAnimationText(p.giftFx, screen.id, item),
      ((item.trigger && item.trigger.gift_ids) || []).map((id) => giftName(p, id)),
    ],
    build: (item) => itemCard(p, screen, item),
  });
  redraw(
    p.mediaCard,
    p.mediaHead,
    screen.items.length
      ? rows
      : el(
          'p',
          { class: 'hint' },
          'Aucun média : ajoute des images (PNG, JPG, WebP, GIF), des vidéos (MP4, WebM, même transparentes) ou des sons (MP3, WAV, OGG), 200 Mo maximum chacun.',
        ),
  );
}

// The media card's head: the count and the ways to add more.
function drawMediaHead(p, screen) {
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
  redraw(
    p.mediaHead,
    el('h3', { 'data-key': `${screen.id}:médias` }, `Médias (${screen.items.length})`),
    el('div', { class: 'form-row', 'data-key': screen.id }, irlButton, tiktokButton, addButton),
  );
}

export const render = (p) => {
  if (!p.alive) return;
  // Keep the reader's place across the drawing, read before anything moves (a part that changed
  // shape may shorten the page for a moment).
  const scroller = p.root.closest('.main-content');
  const top = scroller ? scroller.scrollTop : 0;
  if (!p.screens) {
    setChildren(p.detail, el('div', { class: 'card' }, el('p', { class: 'hint' }, 'Chargement…')));
    return;
  }
  drawTabs(p);

  const screen = current(p);
  if (!screen) return;
  renderPreview(p, screen);
  drawHead(p, screen);
  drawMedia(p, screen);
  if (p.legend && p.legend.id !== screen.id) closeLegend(p);
  redraw(p.detail, p.headCard, p.legend ? p.legend.panel.element : null, p.mediaCard);
  renderQueue(p);
  if (scroller) scroller.scrollTop = top;
};
