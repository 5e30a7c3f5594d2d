// A ZEZA Fest overlay: the rank card, the records board, the gift guide or the POP ball, redrawn
// from each "fest" picture of its stream by the renderer of "livefest". Texts from the stream
// (nicks, names, prizes, messages) become text nodes only; pictures come from the platform's
// image hosts (viewers) or from the overlay server (gifts).
import { h, svg } from '../shared/dom.js';
import { followPageStream } from '../shared/page-stream.js';
import { registerRenderer } from '../shared/render.js';
import { pictureMissing, watchPicture } from '../shared/missing-pictures.js';
import { ballFill, festModel, formatPoints, winnerMessage } from './fest-model.js';

// A viewer's picture comes from the platform's hosts, which learn nothing of this page's address;
// a gift's comes from the overlay server, which lets it through by that address (it carries the
// link code): it keeps the page's referrer.
function picture(src, className, referrerpolicy = 'no-referrer') {
  if (!src || pictureMissing(src)) return h('span', { class: `${className} none` });
  const img = watchPicture(h('img', { class: className, src, alt: '', referrerpolicy }));
  img.addEventListener('error', () => img.classList.add('broken'));
  return img;
}

function giftPicture(gift) {
  return picture(`/o/gift/${Number(gift.id) || 0}`, 'gift-image', 'same-origin');
}

function title(model) {
  return model.overlay.titre ? h('header', { class: 'fest-title' }, model.overlay.name) : null;
}

function rang(model) {
  const o = model.overlay;
  return [
    title(model),
    h(
      'div',
      { class: 'rang-points' },
      h('span', { class: 'points' }, formatPoints(model.points)),
      h('span', { class: 'unit' }, ' points Fest'),
    ),
    h('div', { class: 'rang-line' }, 'Rang TikTok : bientôt'),
    o.ecart ? h('div', { class: 'rang-gap' }, "Pour monter d'une place : —") : null,
    o.trait_progression ? h('div', { class: 'rang-trail' }, h('span', { class: 'trail-fill' })) : null,
  ];
}

function records(model) {
  const o = model.overlay;
  const announcing = o.annonce && model.newRecord !== null;
  const rows = model.records.map((r) =>
    h(
      'li',
      {
        class: `record${announcing && Number(r.gift.id) === model.newRecord ? ' new' : ''}`,
        'data-gift': String(r.gift.id),
      },
      giftPicture(r.gift),
      h('span', { class: 'gift-name' }, r.gift.name),
      o.photos ? picture(r.viewer && r.viewer.avatar, 'avatar') : null,
      h('span', { class: 'nick' }, (r.viewer && r.viewer.nick) || ''),
      h('span', { class: 'count' }, `×${formatPoints(r.count)}`),
    ),
  );
  return [
    announcing ? h('div', { class: 'record-banner' }, o.annonce_texte) : title(model),
    rows.length
      ? h('ol', { class: 'records' }, rows)
      : h('div', { class: 'empty' }, 'En attente du premier cadeau du Fest'),
  ];
}

function guide(model) {
  const o = model.overlay;
  const size = Math.max(40, Math.min(160, Number(o.taille) || 96));
  const items = model.guide.map((g) => {
    const bubble = h('div', { class: `bubble forme-${o.forme}` }, giftPicture(g.gift));
    bubble.style.setProperty('--size', `${size}px`);
    return h(
      'li',
      { class: 'guide-gift', 'data-gift': String(g.gift.id) },
      bubble,
      h('span', { class: 'gift-name' }, g.gift.name),
      o.prix ? h('span', { class: 'price' }, `${formatPoints(g.gift.diamonds)} pièces`) : null,
      o.donateur && g.donor
        ? h(
            'span',
            { class: 'donor' },
            picture(g.donor.avatar, 'avatar'),
            h('span', { class: 'nick' }, g.donor.nick || ''),
          )
        : null,
    );
  });
  return [title(model), h('ul', { class: `guide o-${o.orientation}` }, items)];
}

const RING = 2 * Math.PI * 54;

function pop(model) {
  const o = model.overlay;
  const fill = ballFill(model.charge, o.seuil);
  const ring = o.anneau
    ? svg(
        'svg',
        { class: 'ring', viewBox: '0 0 120 120' },
        svg('circle', { class: 'ring-back', cx: '60', cy: '60', r: '54' }),
        svg('circle', {
          class: 'ring-fill',
          cx: '60',
          cy: '60',
          r: '54',
          'stroke-dasharray': `${(fill * RING).toFixed(2)} ${RING.toFixed(2)}`,
        }),
      )
    : null;
  const winner = model.winner;
  return [
    title(model),
    h(
      'div',
      { class: `ball${winner ? ' burst' : ''}`, 'data-fill': fill.toFixed(3) },
      ring,
      h(
        'div',
        { class: 'ball-core' },
        // One line of text: as two flex items the space before the slash was dropped.
        h(
          'span',
          { class: 'figures' },
          h('span', { class: 'charge' }, formatPoints(model.charge)),
          h('span', { class: 'seuil' }, ` / ${formatPoints(o.seuil)}`),
        ),
      ),
    ),
    winner
      ? h(
          'div',
          { class: 'winner' },
          o.photo_gagnant ? picture(winner.avatar, 'avatar') : null,
          h('div', { class: 'winner-message' }, winnerMessage(o.message, winner.nick)),
          winner.lot ? h('div', { class: 'winner-lot' }, `Lot : ${winner.lot}`) : null,
        )
      : null,
  ];
}

const DRAW = { rang, records, guide, pop };

registerRenderer('livefest', (root, picture) => {
  const model = festModel(picture);
  if (!model) return;
  const o = model.overlay;
  root.replaceChildren(
    h(
      'section',
      {
        class: `fest fest-${model.kind} c-${o.couleur} a-${o.align}${model.sample ? ' sample' : ''}`,
        'data-kind': model.kind,
      },
      DRAW[model.kind](model),
    ),
  );
});

followPageStream('livefest', ['fest', 'gone']);
