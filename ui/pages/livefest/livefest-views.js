// The ZEZA Fest page's two tabs: the home tab (the points band, the four templates, the streamer's
// Fest overlays with their links, previews and buttons, the Fest gifts) and the ranking tab (the
// figures and the supporters).
import { el, icon } from '../../runtime/dom.js';
import { copyText } from '../../runtime/menu.js';
import { inApp } from '../../runtime/client.js';
import { livefestResetBall, livefestTestBurst } from '../../runtime/commands.gen.js';
import { giftPicture } from '../../components/gift-picker.js';
import { giftPrice } from '../../components/gift-rules.js';
import { viewerAvatar } from '../../components/stats/avatar.js';
import { TEMPLATES, festGifts, festLinks, kindLabel, points } from './fest-rules.js';
import { previewFrame } from './livefest-parts.js';

export function livefestViews(lf) {
  function rankText(rank) {
    return rank && rank.rank !== undefined && rank.rank !== null ? `n° ${rank.rank}` : null;
  }

  function drawBand() {
    const s = lf.snapshot;
    const rank = rankText(s.rank);
    return el(
      'div',
      { class: 'card lf-band' },
      el('div', { class: 'lf-kicker' }, 'ZEZA FEST 2026'),
      el(
        'div',
        { class: 'lf-total' },
        el('strong', { class: 'lf-total-points' }, points(s.total)),
        ' points estimés par Trovalen',
      ),
      el(
        'div',
        { class: 'lf-figures' },
        el('span', null, "Aujourd'hui ", el('strong', { class: 'lf-today' }, points(s.today))),
        el('span', null, 'Ce live ', el('strong', { class: 'lf-live' }, points(s.zeza))),
      ),
      el(
        'button',
        { type: 'button', class: 'lf-rank-pill', 'data-key': 'rank', onclick: () => lf.choose('classement') },
        rank ?? 'Rang TikTok : bientôt',
        ' ',
        icon('fa-arrow-right'),
      ),
    );
  }

  function overlayCard(o) {
    const { link, preview } = festLinks(lf.status, o.key);
    return el(
      'div',
      { class: 'card lf-overlay', 'data-key': o.key },
      previewFrame(preview, o.name),
      el(
        'div',
        { class: 'lf-overlay-head' },
        el('strong', { class: 'lf-overlay-name' }, o.name),
        el('span', { class: 'lf-overlay-kind' }, kindLabel(o.kind)),
      ),
      el(
        'div',
        { class: 'lf-overlay-actions' },
        el(
          'button',
          {
            type: 'button',
            class: 'btn btn-secondary lf-copy',
            disabled: !link,
            onclick: () => copyText(link, 'Lien copié'),
          },
          icon('fa-link'),
          ' Copier le lien',
        ),
        el(
          'button',
          { type: 'button', class: 'btn btn-secondary lf-settings', onclick: () => lf.openSettings(o.key) },
          icon('fa-sliders'),
          ' Réglages',
        ),
        o.kind === 'pop'
          ? el(
              'button',
              {
                type: 'button',
                class: 'btn btn-secondary lf-test',
                onclick: () => lf.run(() => livefestTestBurst({ key: o.key })),
              },
              icon('fa-play'),
              ' Tester',
            )
          : null,
        o.kind === 'pop'
          ? el(
              'button',
              {
                type: 'button',
                class: 'btn btn-secondary lf-reset',
                onclick: () => lf.run(() => livefestResetBall({ key: o.key })),
              },
              icon('fa-rotate-left'),
              ' Vider la boule',
            )
          : null,
        el(
          'button',
          { type: 'button', class: 'btn btn-ghost lf-delete', onclick: () => lf.remove(o) },
          icon('fa-trash'),
          ' Supprimer',
        ),
      ),
    );
  }

  function drawHome() {
    lf.band = drawBand();
    const s = lf.snapshot;
    const base =
      lf.status && !lf.status.error && lf.status.base_url ? String(lf.status.base_url).replace(/\/+$/, '') : '';
    const templates = TEMPLATES.map((t) =>
      el(
        'div',
        { class: 'card lf-template', 'data-kind': t.kind, 'data-key': t.kind },
        previewFrame(base ? `${base}/o/w/livefest-${t.demo}?apercu=1` : '', t.label),
        el('strong', null, t.label),
        el('p', { class: 'hint' }, t.description),
        el(
          'button',
          { type: 'button', class: 'btn btn-primary lf-create', disabled: !inApp, onclick: () => lf.create(t) },
          icon('fa-plus'),
          ' Créer',
        ),
      ),
    );
    const list = festGifts(lf.gifts);
    return [
      lf.band,
      el(
        'section',
        { class: 'lf-section' },
        el('h2', null, 'Overlays du Fest'),
        el('p', { class: 'hint' }, '4 modèles pensés pour le Fest'),
        el('div', { class: 'lf-grid lf-templates' }, templates),
      ),
      s.overlays.length
        ? el(
            'section',
            { class: 'lf-section lf-mine' },
            el('h2', null, 'Mes overlays du Fest ', el('span', { class: 'lf-count' }, String(s.overlays.length))),
            el('div', { class: 'lf-grid' }, s.overlays.map(overlayCard)),
          )
        : null,
      el(
        'section',
        { class: 'lf-section lf-gifts' },
        el('h2', null, 'Cadeaux du Fest'),
        el('p', { class: 'hint' }, "comptés double dans l'estimation"),
        list.length
          ? el(
              'ul',
              { class: 'lf-gift-list' },
              list.map((g) =>
                el(
                  'li',
                  { class: 'lf-gift', 'data-gift': String(g.id) },
                  giftPicture(g),
                  el('strong', null, String(g.name ?? '')),
                  el('span', { class: 'lf-price' }, icon('fa-coins'), ` ${points(giftPrice(g))}`),
                  el('span', { class: 'lf-x2' }, '×2'),
                ),
              ),
            )
          : el(
              'p',
              { class: 'hint lf-no-gifts' },
              'Les cadeaux du Fest apparaissent quand la liste des cadeaux TikTok est chargée (Paramètres › Cadeaux).',
            ),
      ),
    ];
  }

  function drawRanking() {
    const s = lf.snapshot;
    const rank = s.rank && typeof s.rank === 'object' ? s.rank : null;
    const figure = (label, value, cls) =>
      el(
        'div',
        { class: `card lf-figure ${cls}` },
        el('span', { class: 'lf-figure-label' }, label),
        el('strong', null, value),
      );
    return [
      el(
        'div',
        { class: 'lf-figures-grid' },
        figure('Rang TikTok', rankText(rank) ?? '—', 'lf-f-rank'),
        figure(
          "Pour monter d'une place",
          rank && rank.gap !== null && rank.gap !== undefined ? `${points(rank.gap)} pts` : '—',
          'lf-f-gap',
        ),
        figure('Points estimés par Trovalen', points(s.total), 'lf-f-total'),
        figure("Aujourd'hui", points(s.today), 'lf-f-today'),
        figure('Ce live', points(s.zeza), 'lf-f-live'),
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
        s.supporters.length
          ? el(
              'ol',
              { class: 'lf-supporters' },
              s.supporters.map((p, i) =>
                el(
                  'li',
                  { class: 'lf-supporter' },
                  el('span', { class: 'lf-pos' }, String(i + 1)),
                  viewerAvatar(p.nick, p.avatar, 'viewer-avatar lf-avatar'),
                  el('strong', { class: 'lf-nick' }, String(p.nick ?? '')),
                  el('span', { class: 'lf-points' }, `${points(p.points)} pts`),
                ),
              ),
            )
          : el('p', { class: 'hint lf-no-supporter' }, "Aucun cadeau reçu pendant le Fest pour l'instant."),
      ),
    ];
  }

  return { drawBand, drawHome, drawRanking };
}
