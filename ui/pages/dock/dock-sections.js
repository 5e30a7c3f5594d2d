// The sections of the Dock page's editor: designs, look, layout, content, animations. Each is made
// once, its controls over the edited profile, and gives `show()`, which writes the edited profile
// into them in place; the profiles section is the page's.
import { el, icon } from '../../runtime/dom.js';
import { changed, keyedRows, place, showChecked } from '../../runtime/drawing.js';
import {
  DESIGNS,
  STATS,
  THEMES,
  VIEWS,
  ZONES,
  designProfile,
  moveToDesign,
  withTheme,
} from '../../../overlay-pages/shared/dock-profile.js';
import { thumbnailLink, movedOrder } from './dock-rules.js';
import { controls } from './dock-controls.js';
import { dockFrame } from './dock-frame.js';

export const SECTIONS = [
  { id: 'designs', label: 'Designs', icon: 'fa-table-cells-large' },
  { id: 'apparence', label: 'Apparence', icon: 'fa-palette' },
  { id: 'disposition', label: 'Disposition', icon: 'fa-table-columns' },
  { id: 'contenu', label: 'Contenu', icon: 'fa-list' },
  { id: 'animations', label: 'Animations', icon: 'fa-wand-magic-sparkles' },
  { id: 'profils', label: 'Profils', icon: 'fa-user-gear' },
];

const percent = { unit: '%', show: (v) => Math.round(v * 100), store: (v) => v / 100 };

// ctx: {get, edit, replace(profile), link}
export function designsSection(ctx) {
  const cards = DESIGNS.map((d) => {
    const box = el('div', { class: 'dock-thumb-box' });
    const chosen = el('span', { class: 'badge badge-gold', hidden: true }, 'Choisi');
    const node = el(
      'button',
      {
        type: 'button',
        class: 'dock-design-card',
        'data-design': d.id,
        onclick: () => d.id !== ctx.get().design && ctx.replace(moveToDesign(ctx.get(), d.id)),
      },
      box,
      el('strong', null, d.name, chosen),
      el('small', null, d.description),
    );
    return { d, box, chosen, node };
  });
  const node = el(
    'div',
    { class: 'dock-section dock-designs' },
    el(
      'p',
      { class: 'hint' },
      "Clique sur un design : l'aperçu change aussitôt. Rien n'arrive dans OBS avant « Appliquer » ; « Annuler les changements » revient au profil enregistré.",
    ),
    el(
      'div',
      { class: 'dock-design-grid' },
      cards.map((c) => c.node),
    ),
  );
  function show() {
    const current = ctx.get().design;
    for (const card of cards) {
      card.node.classList.toggle('on', card.d.id === current);
      card.chosen.hidden = card.d.id !== current;
      // A thumbnail is a page of the overlay server: made again only when its address changes,
      // loaded again when a load did not reach its page (dock-frame.js).
      const src = thumbnailLink(ctx.link(), card.d.id);
      if (!changed(card, 'src', src)) continue;
      const off = () => el('div', { class: 'dock-thumb dock-thumb-off' }, icon('fa-plug-circle-xmark'));
      const frame =
        src &&
        dockFrame(
          src,
          { class: 'dock-thumb', loading: 'lazy', title: card.d.name, tabindex: '-1' },
          { gaveUp: () => card.box.contains(frame) && place(card.box, off()) },
        );
      place(card.box, frame || off());
    }
  }
  return { node, show };
}

export function lookSection(ctx) {
  const c = controls(ctx);
  const gradient = (p) => p.look.bg === 'degrade';
  const node = el(
    'div',
    { class: 'dock-section' },
    el(
      'div',
      { class: 'dock-themes' },
      THEMES.map((t) =>
        el(
          'button',
          {
            type: 'button',
            class: 'dock-theme',
            'data-theme': t.id,
            title: t.name,
            onclick: () => ctx.replace(withTheme(ctx.get(), t)),
          },
          el('span', {
            class: 'dock-swatch',
            style: `background: linear-gradient(135deg, ${t.colours.bg2} 50%, ${t.colours.accent} 50%)`,
          }),
          el('span', null, t.name),
        ),
      ),
    ),
    c.group(
      'Couleurs',
      true,
      c.colour('Couleur principale', 'look.accent'),
      c.colour('Couleur secondaire', 'look.accent2'),
      c.colour('Textes', 'look.text'),
      c.colour('Bordures', 'look.border'),
      c.colour('Pseudos', 'look.nick', { auto: 'Couleur de chaque spectateur' }),
      c.colour('Valeurs en diamants', 'look.value'),
      c.colour('Compteurs (×N)', 'look.counter'),
    ),
    c.group(
      'Fond',
      true,
      c.choice('Type de fond', 'look.bg', [
        ['uni', 'Uni'],
        ['degrade', 'Dégradé'],
      ]),
      c.colour((p) => (gradient(p) ? 'Couleur 1' : 'Couleur du fond'), 'look.bg1'),
      c.colour((p) => (gradient(p) ? 'Couleur 2 (et panneaux)' : 'Couleur des panneaux'), 'look.bg2'),
      c.shownWhen(c.slider('Angle du dégradé', 'look.bgAngle', { min: 0, max: 360, step: 5, unit: '°' }), gradient),
      c.slider('Opacité du fond', 'look.bgAlpha', { min: 0, max: 100, step: 5, unit: '%' }),
      c.slider('Opacité des panneaux', 'look.panelAlpha', { min: 0, max: 100, step: 5, unit: '%' }),
    ),
    c.group(
      'Formes et espaces',
      false,
      c.slider('Arrondi des coins', 'look.radius', { min: 0, max: 20 }),
      c.slider('Épaisseur des bordures', 'look.borderW', { min: 0, max: 3 }),
      c.slider('Espacement des éléments', 'look.gap', { min: 0, max: 16 }),
      c.slider('Taille du texte', 'look.font', { min: 11, max: 18, step: 0.5 }),
    ),
  );
  return { node, show: c.show };
}

// The ids of an ordered list as the items of its rows, each with its place and the list's length.
const placed = (ids) => ids.map((id, index) => ({ id, index, count: ids.length }));

export function layoutSection(ctx) {
  const c = controls(ctx);
  const moveZone = (id, how) => ctx.edit((q) => (q.layout.order = movedOrder(q.layout.order, id, how)));
  const zones = el('ol', { class: 'dock-zones' });
  const zoneRows = {
    key: (z) => z.id,
    build: (row) => {
      const zone = ZONES.find((z) => z.id === row.key);
      row.move = c.moveButtons((by) => moveZone(row.key, { by }));
      const item = el(
        'li',
        { class: 'dock-zone-item', draggable: 'true', 'data-zone': row.key },
        icon('fa-grip-vertical'),
        el('span', null, zone ? zone.label : row.key),
        row.move.node,
      );
      item.addEventListener('dragstart', (e) => e.dataTransfer.setData('text/plain', row.key));
      item.addEventListener('dragover', (e) => e.preventDefault());
      item.addEventListener('drop', (e) => {
        e.preventDefault();
        const dragged = e.dataTransfer.getData('text/plain');
        if (dragged && dragged !== row.key) moveZone(dragged, { onto: row.key });
      });
      return item;
    },
    update: (row, z) => row.move.show(z.index, z.count),
  };
  const node = el(
    'div',
    { class: 'dock-section' },
    el(
      'div',
      { class: 'dock-block' },
      el('h4', null, 'Modules affichés'),
      el(
        'p',
        { class: 'hint' },
        "La barre d'état (live, durée) reste toujours visible : c'est elle qui dit si le dock est à jour.",
      ),
      c.check('Statistiques', 'layout.stats'),
      c.check('Meilleurs spectateurs', 'layout.board'),
      c.check('Cadeaux', 'layout.gifts'),
      c.check('Chat', 'layout.chat'),
      c.check('Événements (follows, likes, partages, arrivées)', 'layout.events'),
      c.check("Zone d'animation des cadeaux", 'layout.fx'),
    ),
    el(
      'div',
      { class: 'dock-block' },
      el('h4', null, 'Ordre des zones'),
      el(
        'p',
        { class: 'hint' },
        "Glisse une zone, ou utilise ↑ / ↓. Les statistiques et les meilleurs spectateurs restent en haut ; cadeaux et chat s'échangent dans les designs qui les montrent ensemble.",
      ),
      zones,
    ),
    el(
      'div',
      { class: 'dock-block' },
      el('h4', null, 'Hauteurs'),
      c.slider('Place des cadeaux (le chat a le reste)', 'layout.split', { min: 15, max: 80, ...percent }),
      el(
        'p',
        { class: 'hint' },
        "Pour Studio, Focus Cadeaux et l'onglet Mixte. Dans OBS, le séparateur se tire aussi à la souris.",
      ),
      c.slider('Épaisseur du séparateur', 'layout.splitPx', { min: 4, max: 16 }),
    ),
    el(
      'button',
      {
        type: 'button',
        class: 'btn btn-secondary btn-sm',
        'data-action': 'reset-layout',
        onclick: () => ctx.edit((q) => (q.layout = designProfile(q.design).layout)),
      },
      icon('fa-rotate-left'),
      ' Réinitialiser la disposition',
    ),
  );
  function show() {
    c.show();
    keyedRows(zones, placed(ctx.get().layout.order), zoneRows);
  }
  return { node, show };
}

export function contentSection(ctx) {
  const c = controls(ctx);
  const newest = [
    [true, 'Le plus récent en haut'],
    [false, 'Le plus récent en bas'],
  ];
  // A statistic is known by its id, wherever it stands in the list.
  const moveStat = (id, by) =>
    ctx.edit((q) => {
      const list = q.stats.items;
      const index = list.findIndex((i) => i.id === id);
      const to = index + by;
      if (index < 0 || to < 0 || to >= list.length) return;
      [list[index], list[to]] = [list[to], list[index]];
    });
  const statOn = (id, on) =>
    ctx.edit((q) => {
      const item = q.stats.items.find((i) => i.id === id);
      if (item) item.on = on;
    });
  const stats = el('ol', { class: 'dock-stat-items' });
  const statRows = {
    key: (s) => s.id,
    build: (row) => {
      const stat = STATS.find((s) => s.id === row.key);
      row.box = el('input', { type: 'checkbox', 'data-stat-on': row.key });
      row.box.addEventListener('change', () => statOn(row.key, row.box.checked));
      row.move = c.moveButtons((by) => moveStat(row.key, by));
      return el(
        'li',
        { 'data-stat': row.key },
        el('label', { class: 'dock-check' }, row.box, el('span', null, stat ? stat.label : row.key)),
        row.move.node,
      );
    },
    update: (row, s) => {
      showChecked(row.box, s.on === true);
      row.move.show(s.index, s.count);
    },
  };
  const node = el(
    'div',
    { class: 'dock-section' },
    c.group(
      'Cadeaux',
      true,
      c.slider('Taille des images', 'gifts.img', { min: 20, max: 64, step: 2 }),
      c.slider('Taille des pseudos', 'gifts.nick', { min: 11, max: 18, step: 0.5 }),
      c.slider('Taille du compteur de combo', 'gifts.combo', { min: 12, max: 30 }),
      c.slider('Espacement des lignes', 'gifts.rowGap', { min: 0, max: 14 }),
      c.choice('Densité de la liste', 'gifts.density', [
        ['serre', 'Serrée'],
        ['normal', 'Normale'],
        ['aere', 'Aérée'],
      ]),
      c.choice('Ordre', 'gifts.newestTop', newest),
      c.check('Valeur en diamants', 'gifts.diamonds'),
      c.check('Nom du cadeau', 'gifts.name'),
      c.check('Mettre en avant les gros cadeaux', 'gifts.big'),
      c.shownWhen(
        c.number('Gros cadeau à partir de', 'gifts.bigAt', {
          min: 1,
          max: 10000000,
          suffix: 'diamants (valeur × combo)',
        }),
        (p) => p.gifts.big,
      ),
    ),
    c.group(
      'Chat',
      false,
      c.slider('Taille du texte', 'chat.text', { min: 11, max: 18, step: 0.5 }),
      c.check('Avatars', 'chat.avatars'),
      c.shownWhen(c.slider('Taille des avatars', 'chat.avatar', { min: 16, max: 40, step: 2 }), (p) => p.chat.avatars),
      c.colour('Couleur des pseudos', 'chat.nick', { auto: "Comme l'apparence" }),
      c.colour('Couleur des messages', 'chat.msg', { auto: 'Comme les textes' }),
      c.slider('Espacement des messages', 'chat.gap', { min: 0, max: 14 }),
      c.check('Heure de chaque message', 'chat.time'),
      c.check('Follows', 'chat.follow'),
      c.check('Likes', 'chat.likes'),
      c.check('Partages', 'chat.share'),
      c.check('Arrivées', 'chat.joins'),
      c.choice('Ordre', 'chat.newestTop', [
        [false, 'Le plus récent en bas'],
        [true, 'Le plus récent en haut'],
      ]),
      c.check('Défilement automatique', 'chat.autoscroll'),
      el(
        'p',
        { class: 'hint' },
        'Les badges des spectateurs (modérateur, abonné, Super Fan, équipe, top donateur) restent affichés.',
      ),
    ),
    c.group(
      'Statistiques',
      false,
      c.choice(
        'Présentation',
        'stats.view',
        VIEWS.map((v) => [v.id, v.label]),
      ),
      stats,
      c.number('Gains estimés : taux', 'stats.earnRate', {
        min: 0.001,
        max: 0.05,
        step: 0.0001,
        suffix: '$ par diamant',
      }),
      el('p', { class: 'hint' }, 'Gains estimés : une estimation, TikTok ne publie pas le montant exact.'),
    ),
    c.group(
      'Classement',
      false,
      c.choice('Meilleurs spectateurs', 'board.top', [
        [3, 'Top 3'],
        [5, 'Top 5'],
        [10, 'Top 10 (vue dédiée seulement)'],
      ]),
      c.choice('Présentation', 'board.mode', [
        ['compact', 'Compacte'],
        ['detail', 'Détaillée'],
      ]),
      c.slider('Taille des avatars', 'board.avatar', { min: 16, max: 40, step: 2 }),
      c.check('Afficher les valeurs', 'board.values'),
      el(
        'p',
        { class: 'hint' },
        "Le classement vient du live (diamants envoyés) : il n'est jamais recalculé par le dock. Le trophée ouvre le Top 10.",
      ),
    ),
  );
  function show() {
    c.show();
    keyedRows(
      stats,
      ctx.get().stats.items.map((item, index, list) => ({ ...item, index, count: list.length })),
      statRows,
    );
  }
  return { node, show };
}

export function animationsSection(ctx) {
  const c = controls(ctx);
  const sound = (p) => p.fx.sound;
  const node = el(
    'div',
    { class: 'dock-section' },
    c.group(
      'Animations officielles des cadeaux',
      true,
      c.check('Activer les animations', 'fx.on'),
      c.number('Seulement à partir de', 'fx.min', { min: 1, max: 10000000, suffix: 'diamants (un cadeau)' }),
      c.slider('Taille maximale', 'fx.size', { min: 30, max: 100, step: 5, unit: '%' }),
      el('p', { class: 'hint' }, "Largeur de l'animation dans sa zone."),
      c.choice('Position', 'fx.position', [
        ['chat', 'Sur le chat'],
        ['cadeaux', 'Sur les cadeaux'],
        ['dock', 'Tout le dock'],
      ]),
      c.slider('Haut du dock toujours libre', 'fx.reserve', { min: 0, max: 60, step: 5, unit: '%' }),
      el(
        'p',
        { class: 'hint' },
        "0 % : comme sur TikTok, l'animation couvre toute la largeur du chat et monte au-dessus des cadeaux. Plus haut : son sommet est coupé, sa largeur reste la même.",
      ),
      c.choice('Pseudo et cadeau', 'fx.caption', [
        ['complet', 'Complet (« a envoyé … »)'],
        ['court', 'Court (pseudo et ×N)'],
      ]),
      c.check("Bannière pendant l'animation", 'fx.banner'),
    ),
    c.group(
      'Son',
      true,
      c.check('Son des animations', 'fx.sound'),
      c.shownWhen(c.slider('Volume', 'fx.volume', { min: 0, max: 100, step: 5, unit: '%' }), sound),
      c.shownWhen(
        el(
          'p',
          { class: 'dock-warning' },
          icon('fa-triangle-exclamation'),
          " Attention : si OBS capture le son du bureau, tes spectateurs l'entendront sur le live.",
        ),
        sound,
      ),
      c.shownWhen(
        el(
          'p',
          { class: 'hint' },
          icon('fa-volume-xmark'),
          ' Son coupé par défaut : le dock est dans OBS, son son pourrait passer sur le live.',
        ),
        (p) => !sound(p),
      ),
    ),
    el(
      'p',
      { class: 'hint' },
      "Les animations sont celles que l'application a déjà téléchargées (Animations cadeaux) : rien de plus n'est téléchargé. Elles ne durent que quelques secondes et ne bloquent aucun clic.",
    ),
  );
  return { node, show: c.show };
}
