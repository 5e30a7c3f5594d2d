// The top-board pages: the board named by the body's attributes ("gifteur", "combo" or
// "tapoteurs"), redrawn whole by the renderer of "top_board" from each "snapshot" of its stream.
// Texts from the stream are put as text nodes only; the tappers' list never holds more than ten
// rows.
import { h } from '../shared/dom.js';
import { followPageStream } from '../shared/page-stream.js';
import { registerRenderer } from '../shared/render.js';
import { formatCount, topModel } from './top-model.js';

const body = document.body;
const lignes = Number(body.dataset.lignes) || 5;
const design = Number(body.dataset.design) || 1;
// Six palettes and three shapes among the designs' numbers.
body.classList.add(`pal-${(design - 1) % 6}`, `shape-${Math.floor((design - 1) / 6) % 3}`);

function avatar(user) {
  return user.avatar ? h('img', { class: 'avatar', src: user.avatar, alt: '' }) : h('span', { class: 'avatar none' });
}

function giftLine(gift, count) {
  return h(
    'div',
    { class: 'gift' },
    gift.image ? h('img', { class: 'gift-image', src: gift.image, alt: '' }) : null,
    h('span', { class: 'gift-name' }, gift.name),
    count !== null ? h('span', { class: 'combo-count' }, `x${formatCount(count)}`) : null,
    h('span', { class: 'diamonds' }, formatCount(gift.diamonds)),
  );
}

function card(model) {
  if (!model.card) {
    const waiting = model.board === 'combo' ? 'En attente du premier combo' : 'En attente du premier cadeau';
    return h('div', { class: 'empty' }, waiting);
  }
  return h(
    'div',
    { class: 'card' },
    avatar(model.card.user),
    h(
      'div',
      { class: 'who' },
      h('span', { class: 'nick' }, model.card.user.nick),
      giftLine(model.card.gift, model.card.count),
    ),
  );
}

function rows(model) {
  if (model.rows.length === 0) return h('div', { class: 'empty' }, 'En attente des premiers likes');
  return h(
    'ol',
    { class: 'rows' },
    model.rows.map((row) =>
      h(
        'li',
        { class: 'row', 'data-rank': row.rank },
        h('span', { class: 'rank' }, String(row.rank)),
        avatar(row.user),
        h('span', { class: 'nick' }, row.user.nick),
        h('span', { class: 'likes' }, formatCount(row.likes)),
      ),
    ),
  );
}

function draw(root, model) {
  const board = h(
    'section',
    { class: `top-board top-${model.board}` },
    h(
      'header',
      { class: 'head' },
      h('span', { class: 'title' }, model.title),
      h('span', { class: 'period' }, model.period),
    ),
    model.board === 'tapoteurs' ? rows(model) : card(model),
  );
  root.replaceChildren(board);
}

const query = new URLSearchParams();
if (body.dataset.periode && body.dataset.periode !== 'zeza') query.set('periode', body.dataset.periode);
query.set('lignes', String(lignes));
if (body.dataset.apercu === '1') query.set('apercu', '1');

registerRenderer('top_board', (root, picture) => {
  const model = topModel(picture, lignes);
  if (model) draw(root, model);
});
followPageStream('top_board', ['snapshot'], {
  streamPath: `/o/top/${encodeURIComponent(body.dataset.board)}/events?${query}`,
});
