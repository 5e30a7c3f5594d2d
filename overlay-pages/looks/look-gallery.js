// A look gallery: the designs of one category (or of a search) for the instance's kind, each tile
// drawn by the design kit over the instance's own style, which the page follows on its preview
// stream. A click on a tile tells the settings dialog that frames the page which design was picked.
import { h, setText } from '../shared/dom.js';
import { wearDesign } from '../shared/design-look.js';
import { FINISHES } from '../shared/design-kit.js';
import { GALLERIES, pickMessage, readQuery, sample, shownRows } from '../shared/gallery-model.js';
import { postToParent } from '../shared/parent-origin.js';
import { applyStyle } from '../shared/style-vars.js';
import { openStream } from '../shared/watchdog.js';

// One tile: the design's card with its example, then its key, name and finish.
export function drawTile(gallery, row, type) {
  const example = sample(gallery, row, type);
  const card = h('div', { class: 'g-card' });
  wearDesign(card, row);
  const title = h('div', { class: 'g-title dk-title' });
  setText(title, example.title);
  card.append(title);
  for (const line of example.lines) {
    const text = h('div', { class: 'g-line' });
    setText(text, line);
    card.append(text);
  }
  if (row.layout === 'bar') card.append(h('div', { class: 'g-bar' }, h('div', { class: 'g-fill' })));
  if (example.figure) {
    const figure = h('div', { class: 'g-figure' });
    setText(figure, example.figure);
    card.append(figure);
  }
  const key = h('span', { class: 'g-key' });
  setText(key, row.key);
  const name = h('span', { class: 'g-name' });
  setText(name, row.name);
  const caption = h('div', { class: 'g-caption' }, key, name);
  if (GALLERIES[gallery].badge) {
    const badge = h('span', { class: `g-badge g-badge-${row.finish}` });
    setText(badge, FINISHES[row.finish]);
    caption.append(badge);
  }
  const tile = h(
    'button',
    { type: 'button', class: 'g-tile', 'data-n': String(row.n) },
    h('div', { class: 'g-stage' }, card),
    caption,
  );
  tile.title = `${row.key} · ${row.name}`;
  return tile;
}

// Draws the gallery's tiles into `root`; each click posts the pick to the framing dialog.
export function drawGallery(win, root, gallery, query) {
  const rows = shownRows(gallery, query);
  const grid = h('div', { class: 'g-grid' });
  for (const row of rows) grid.append(drawTile(gallery, row, query.type));
  if (rows.length === 0) {
    const empty = h('p', { class: 'g-empty' });
    setText(empty, 'Aucun design ne correspond à cette recherche.');
    grid.append(empty);
  }
  grid.addEventListener('click', (event) => {
    const tile = event.target instanceof Element ? event.target.closest('.g-tile') : null;
    if (!tile) return;
    const n = Number(tile.dataset.n);
    for (const other of grid.querySelectorAll('.g-tile[aria-pressed]')) other.removeAttribute('aria-pressed');
    tile.setAttribute('aria-pressed', 'true');
    postToParent(win, pickMessage(gallery, n));
  });
  root.replaceChildren(grid);
  return rows.length;
}

const body = document.body;
const gallery = body.dataset.gallery;
const root = document.getElementById('root');
if (root && Object.prototype.hasOwnProperty.call(GALLERIES, gallery)) {
  const query = readQuery(gallery, location.search, body.dataset.cat);
  body.dataset.tiles = String(drawGallery(window, root, gallery, query));
  const memo = { look: null };
  // The instance's style goes on the page as on the instance's own page, so the tiles show it.
  openStream(`/o/w/${encodeURIComponent(body.dataset.id)}/events?apercu=1`, ['snapshot'], (name, data) => {
    let snapshot;
    try {
      snapshot = JSON.parse(data);
    } catch {
      return;
    }
    if (!snapshot || typeof snapshot !== 'object') return;
    applyStyle(body, memo, snapshot.style, snapshot.design);
    body.dataset.styled = '1';
  });
}
