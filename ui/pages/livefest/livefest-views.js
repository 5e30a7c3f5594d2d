// The ZEZA Fest page's two tabs: the home tab (the points band, the four templates, the streamer's
// Fest overlays with their links, previews and buttons, the Fest gifts) and the ranking tab (the
// figures and the supporters). Each tab is made once, when first shown, and written in place from
// the latest snapshot: a button pressed or focused while the live pushes its points stays, and a
// preview is made again only when its address changes.
import { el, icon } from '../../runtime/dom.js';
import { changed, keyedRows, place, setAttrs, setText } from '../../runtime/drawing.js';
import { copyText } from '../../runtime/menu.js';
import { inApp } from '../../runtime/client.js';
import { livefestResetBall, livefestTestBurst } from '../../runtime/commands.gen.js';
import { giftPicture } from '../../components/gift-picker.js';
import { giftPrice } from '../../components/gift-rules.js';
import { viewerAvatar } from '../../components/stats/avatar.js';
import { TEMPLATES, festGifts, festLinks, kindLabel, points } from './fest-rules.js';
import { previewPart } from './livefest-parts.js';
import { focusShown } from '../../runtime/focus.js';

function rankText(rank) {
  return rank && rank.rank !== undefined && rank.rank !== null ? `n° ${rank.rank}` : null;
}

// The overlay server's address, '' while it is stopped.
const baseOf = (status) =>
  status && !status.error && status.base_url ? String(status.base_url).replace(/\/+$/, '') : '';

export function livefestViews(lf) {
  // The points band: its figures, and the pill that opens the ranking.
  function makeBand() {
    const total = el('strong', { class: 'lf-total-points' });
    const today = el('strong', { class: 'lf-today' });
    const live = el('strong', { class: 'lf-live' });
    const rank = el('span');
    const node = el(
      'div',
      { class: 'card lf-band' },
      el('div', { class: 'lf-kicker' }, 'ZEZA FEST 2026'),
      el('div', { class: 'lf-total' }, total, ' points estimés par Trovalen'),
      el('div', { class: 'lf-figures' }, el('span', null, "Aujourd'hui ", today), el('span', null, 'Ce live ', live)),
      el(
        'button',
        { type: 'button', class: 'lf-rank-pill', onclick: () => lf.choose('classement') },
        rank,
        ' ',
        icon('fa-arrow-right'),
      ),
    );
    function show() {
      const s = lf.snapshot;
      setText(total, points(s.total));
      setText(today, points(s.today));
      setText(live, points(s.zeza));
      setText(rank, rankText(s.rank) ?? 'Rang TikTok : bientôt');
    }
    return { node, show };
  }

  // A Fest overlay's card: its buttons act on the card's current overlay.
  const overlayRows = {
    key: (o) => `${o.key}:${o.kind}`,
    build: (row) => {
      const o = row.item;
      row.preview = previewPart();
      row.name = el('strong', { class: 'lf-overlay-name' });
      row.copy = el(
        'button',
        {
          type: 'button',
          class: 'btn btn-secondary lf-copy',
          onclick: () => copyText(festLinks(lf.status, row.item.key).link, 'Lien copié'),
        },
        icon('fa-link'),
        ' Copier le lien',
      );
      const button = (cls, glyph, text, onclick) =>
        el('button', { type: 'button', class: `btn btn-secondary ${cls}`, onclick }, icon(glyph), text);
      return el(
        'div',
        { class: 'card lf-overlay', 'data-key': o.key },
        row.preview.node,
        el('div', { class: 'lf-overlay-head' }, row.name, el('span', { class: 'lf-overlay-kind' }, kindLabel(o.kind))),
        el(
          'div',
          { class: 'lf-overlay-actions' },
          row.copy,
          button('lf-settings', 'fa-sliders', ' Réglages', () => lf.openSettings(row.item.key)),
          o.kind === 'pop'
            ? button('lf-test', 'fa-play', ' Tester', () => lf.run(() => livefestTestBurst({ key: row.item.key })))
            : null,
          o.kind === 'pop'
            ? button('lf-reset', 'fa-rotate-left', ' Vider la boule', () =>
                lf.run(() => livefestResetBall({ key: row.item.key })),
              )
            : null,
          el(
            'button',
            { type: 'button', class: 'btn btn-ghost lf-delete', onclick: () => lf.remove(row.item) },
            icon('fa-trash'),
            ' Supprimer',
          ),
        ),
      );
    },
    update: (row, o) => {
      const { link, preview } = festLinks(lf.status, o.key);
      row.preview.show(preview, o.name, lf.status);
      setText(row.name, o.name);
      setAttrs(row.copy, { disabled: !link });
    },
  };

  const giftRows = {
    key: (g) => String(g.id),
    build: (row) => {
      row.picture = el('span', { class: 'lf-gift-picture' });
      row.name = el('strong');
      row.price = el('span');
      return el(
        'li',
        { class: 'lf-gift', 'data-gift': row.key },
        row.picture,
        row.name,
        el('span', { class: 'lf-price' }, icon('fa-coins'), row.price),
        el('span', { class: 'lf-x2' }, '×2'),
      );
    },
    update: (row, g) => {
      if (changed(row, 'image', g.image ?? null)) place(row.picture, giftPicture(g));
      setText(row.name, String(g.name ?? ''));
      setText(row.price, ` ${points(giftPrice(g))}`);
    },
  };

  function makeHome() {
    const band = makeBand();
    const templates = TEMPLATES.map((t) => {
      const preview = previewPart();
      const node = el(
        'div',
        { class: 'card lf-template', 'data-kind': t.kind },
        preview.node,
        el('strong', null, t.label),
        el('p', { class: 'hint' }, t.description),
        el(
          'button',
          { type: 'button', class: 'btn btn-primary lf-create', disabled: !inApp, onclick: () => lf.create(t) },
          icon('fa-plus'),
          ' Créer',
        ),
      );
      return { t, preview, node };
    });
    const count = el('span', { class: 'lf-count' });
    const grid = el('div', { class: 'lf-grid', role: 'group', 'aria-label': 'Mes overlays du Fest' });
    const mine = el('section', { class: 'lf-section lf-mine' }, el('h2', null, 'Mes overlays du Fest ', count), grid);
    const gifts = el('ul', { class: 'lf-gift-list' });
    const noGifts = el(
      'p',
      { class: 'hint lf-no-gifts' },
      'Les cadeaux du Fest apparaissent quand la liste des cadeaux TikTok est chargée (Paramètres › Cadeaux).',
    );
    // The templates' section: the keyboard goes there once the last of the streamer's overlays
    // has gone with it (its own section is then hidden).
    const models = el(
      'section',
      { class: 'lf-section', 'aria-label': 'Overlays du Fest' },
      el('h2', null, 'Overlays du Fest'),
      el('p', { class: 'hint' }, '4 modèles pensés pour le Fest'),
      el(
        'div',
        { class: 'lf-grid lf-templates' },
        templates.map((t) => t.node),
      ),
    );
    const nodes = [
      band.node,
      models,
      mine,
      el(
        'section',
        { class: 'lf-section lf-gifts' },
        el('h2', null, 'Cadeaux du Fest'),
        el('p', { class: 'hint' }, "comptés double dans l'estimation"),
        gifts,
        noGifts,
      ),
    ];
    function show() {
      band.show();
      const base = baseOf(lf.status);
      for (const { t, preview } of templates) {
        preview.show(base ? `${base}/o/w/livefest-${t.demo}?apercu=1` : '', t.label, lf.status);
      }
      const overlays = lf.snapshot.overlays;
      setText(count, String(overlays.length));
      keyedRows(grid, overlays, overlayRows);
      const held = mine.contains(document.activeElement);
      mine.hidden = overlays.length === 0;
      if (held && mine.hidden) {
        models.setAttribute('tabindex', '-1');
        focusShown(models);
      }
      const list = festGifts(lf.gifts);
      keyedRows(gifts, list, giftRows);
      gifts.hidden = list.length === 0;
      noGifts.hidden = list.length > 0;
    }
    return { nodes, show, showBand: band.show };
  }

  // A supporter's place in the ranking, written with whoever holds it now.
  const supporterRows = {
    key: (p) => String(p.place),
    build: (row) => {
      row.avatar = el('span', { class: 'lf-avatar-box' });
      row.nick = el('strong', { class: 'lf-nick' });
      row.points = el('span', { class: 'lf-points' });
      return el(
        'li',
        { class: 'lf-supporter' },
        el('span', { class: 'lf-pos' }, String(row.item.place)),
        row.avatar,
        row.nick,
        row.points,
      );
    },
    update: (row, p) => {
      if (changed(row, 'avatar', [p.nick ?? null, p.avatar ?? null])) {
        place(row.avatar, viewerAvatar(p.nick, p.avatar, 'viewer-avatar lf-avatar'));
      }
      setText(row.nick, String(p.nick ?? ''));
      setText(row.points, `${points(p.points)} pts`);
    },
  };

  function makeRanking() {
    const figure = (label, cls) => {
      const value = el('strong');
      const node = el(
        'div',
        { class: `card lf-figure ${cls}` },
        el('span', { class: 'lf-figure-label' }, label),
        value,
      );
      return { node, value };
    };
    const figures = {
      rank: figure('Rang TikTok', 'lf-f-rank'),
      gap: figure("Pour monter d'une place", 'lf-f-gap'),
      total: figure('Points estimés par Trovalen', 'lf-f-total'),
      today: figure("Aujourd'hui", 'lf-f-today'),
      live: figure('Ce live', 'lf-f-live'),
    };
    const supporters = el('ol', { class: 'lf-supporters' });
    const none = el('p', { class: 'hint lf-no-supporter' }, "Aucun cadeau reçu pendant le Fest pour l'instant.");
    const nodes = [
      el(
        'div',
        { class: 'lf-figures-grid' },
        Object.values(figures).map((f) => f.node),
      ),
      el(
        'p',
        { class: 'hint lf-note' },
        icon('fa-circle-info'),
        ' ',
        'Le vrai rang des ligues (n°, piste, points TikTok) passe dans le flux du live : Trovalen note ses messages pour apprendre à le lire. En attendant, les points sont une estimation : les pièces reçues, les cadeaux du Fest comptés double.',
      ),
      el(
        'section',
        { class: 'lf-section' },
        el('h2', null, 'Supporters du Fest'),
        el('p', { class: 'hint' }, "points estimés depuis l'arrivée de l'onglet"),
        supporters,
        none,
      ),
    ];
    function show() {
      const s = lf.snapshot;
      const rank = s.rank && typeof s.rank === 'object' ? s.rank : null;
      setText(figures.rank.value, rankText(rank) ?? '—');
      setText(figures.gap.value, rank && rank.gap !== null && rank.gap !== undefined ? `${points(rank.gap)} pts` : '—');
      setText(figures.total.value, points(s.total));
      setText(figures.today.value, points(s.today));
      setText(figures.live.value, points(s.zeza));
      keyedRows(
        supporters,
        s.supporters.map((p, i) => ({ ...p, place: i + 1 })),
        supporterRows,
      );
      supporters.hidden = s.supporters.length === 0;
      none.hidden = s.supporters.length > 0;
    }
    return { nodes, show };
  }

  const tabs = {};
  // The tab `key`, made when first shown.
  function tabOf(key) {
    if (!tabs[key]) tabs[key] = key === 'accueil' ? makeHome() : makeRanking();
    return tabs[key];
  }

  return { tabOf };
}
