// The creations page's cards: one tile of pages each, with the miniatures of the page shown and
// of its WIN page, the carousel of the tile's pages, its game, age, share badge and warning, its
// buttons and its context menu.
import { el, icon } from '../../runtime/dom.js';
import { keyedRows, place, setAttrs, setText } from '../../runtime/drawing.js';
import { registerMenuProvider, SEPARATOR } from '../../runtime/menu.js';
import { pageSize } from '../../../overlay-pages/shared/creation-model.js';
import { shareDialog } from './share-dialog.js';
import {
  MAX_PAGES,
  ageText,
  creationLinks,
  gameLabel,
  projectWarning,
  shareStatus,
  shareText,
  shownIndex,
  subtitle,
} from './creations-rules.js';

// A still preview of a page at its design size, scaled to the miniature's width; its frame gets
// its address only once the miniature first shows.
export function makeMiniature(still, format, updated) {
  const { w, h } = pageSize(format);
  const box = el('div', { class: `crt-mini crt-mini-${format === 'portrait' ? 'portrait' : 'paysage'}` });
  const stops = [];
  let frame = null;
  if (still) {
    frame = el('iframe', { class: 'crt-frame', tabindex: '-1', scrolling: 'no', width: String(w), height: String(h) });
    frame.style.width = `${w}px`;
    frame.style.height = `${h}px`;
    frame.style.transformOrigin = '0 0';
    box.appendChild(frame);
    const fit = () => {
      const scale = box.clientWidth > 0 ? box.clientWidth / w : 0;
      frame.style.transform = `scale(${scale})`;
    };
    const sized = new ResizeObserver(fit);
    sized.observe(box);
    stops.push(() => sized.disconnect());
    const seen = new IntersectionObserver((entries) => {
      if (entries.some((e) => e.isIntersecting)) {
        frame.src = still;
        seen.disconnect();
      }
    });
    seen.observe(box);
    stops.push(() => seen.disconnect());
  } else {
    box.appendChild(el('div', { class: 'crt-mini-off' }, icon('fa-eye-slash')));
  }
  return {
    box,
    still,
    updated,
    format,
    setTitle(title) {
      if (frame) frame.title = title;
      box.title = title;
    },
    stop() {
      for (const s of stops.splice(0)) s();
      if (frame) {
        frame.removeAttribute('src');
        frame.remove();
      }
    },
  };
}

// Answers the card of a tile, which keeps the miniatures it shows in `used`.
export function creationsCards(cr) {
  const miniature = (c, label, name, used) => {
    const { still } = creationLinks(cr.status, c.key);
    let m = cr.minis.get(c.key);
    if (!m || m.still !== still || m.updated !== c.updated_ms || m.format !== c.format) {
      if (m) m.stop();
      m = makeMiniature(still, c.format, c.updated_ms);
    }
    m.setTitle(`Aperçu de ${name} — ${label}`);
    used.set(c.key, m);
    return m;
  };

  // A page's picture (the principal page's or its WIN page's), made once: its miniature is put in
  // when it changes, its buttons stay.
  const thumb = (label, page) => {
    const t = { label, page, name: '' };
    t.chip = el('span', { class: 'crt-chip' }, label);
    t.open = el('button', {
      type: 'button',
      class: 'crt-thumb-open',
      title: `Modifier la page ${label}`,
      'aria-label': `Modifier la page ${label}`,
      onclick: () => cr.openEditor(t.page().key),
    });
    t.zoom = el(
      'button',
      {
        type: 'button',
        class: 'btn btn-secondary btn-sm crt-zoom-btn',
        title: "Agrandir l'aperçu",
        'aria-label': "Agrandir l'aperçu",
        onclick: () => cr.zoom(t.page(), label, t.name),
      },
      icon('fa-expand'),
    );
    t.node = el('div', { class: `crt-thumb crt-page-${label === 'WIN' ? 'win' : 'principal'}` });
    return t;
  };
  const drawThumb = (t, c, name, used, ...after) => {
    t.name = name;
    const m = miniature(c, t.label, name, used);
    setAttrs(t.zoom, { disabled: !creationLinks(cr.status, c.key).still });
    place(t.node, t.chip, m.box, t.open, t.zoom, ...after);
  };

  const iconButton = (ic, title, onclick, { disabled = false, cls = '' } = {}) =>
    el(
      'button',
      {
        type: 'button',
        class: `btn btn-secondary btn-sm crt-act ${cls}`.trim(),
        title,
        'aria-label': title,
        disabled,
        onclick,
      },
      icon(ic),
    );

  const nowMs = () => Date.now();

  // The share dialog of a project's main page; its answer updates the share badge.
  const openShare = async (p) => {
    const key = p.main.key;
    const answer = await shareDialog({
      creation: p.main,
      share: cr.shares.get(key) || null,
      hasWin: !!p.win,
      games: cr.catalogGames,
    });
    if (!cr.alive || !answer) return;
    const next = new Map(cr.shares);
    if (answer === 'retire') next.delete(key);
    else if (typeof answer === 'object') next.set(key, { ...answer, creation: key });
    cr.shares = next;
    cr.render();
  };

  const tileMenu = (tile) => {
    const index = shownIndex(tile, cr.shown.get(tile.key));
    const p = tile.pages[index];
    const many = tile.pages.length > 1;
    const i = index + 1;
    const { link } = creationLinks(cr.status, p.main.key);
    const winLink = p.win ? creationLinks(cr.status, p.win.key).link : '';
    const off = !cr.editable;
    return [
      {
        label: many ? `Ouvrir la page ${i}` : 'Ouvrir',
        icon: 'fa-pen-to-square',
        onSelect: () => cr.openEditor(p.main.key),
      },
      {
        label: many ? 'Renommer cette page' : 'Renommer',
        icon: 'fa-i-cursor',
        disabled: off,
        onSelect: () => cr.rename(p.main),
      },
      {
        label: many ? 'Dupliquer cette page (nouvelle tuile)' : 'Dupliquer',
        icon: 'fa-clone',
        disabled: off,
        onSelect: () => cr.duplicate(p),
      },
      { label: 'Choisir le jeu…', icon: 'fa-gamepad', disabled: off, onSelect: () => cr.chooseGame(tile) },
      {
        label: p.win ? 'Copier le lien principal' : 'Copier le lien',
        icon: 'fa-link',
        disabled: !link,
        onSelect: () => cr.openLinks(p.main),
      },
      p.win
        ? {
            label: 'Copier le lien WIN',
            icon: 'fa-trophy',
            disabled: !winLink,
            onSelect: () => cr.openLinks(p.win, p.main),
          }
        : null,
      { label: 'Partager…', icon: 'fa-share-nodes', disabled: off, onSelect: () => openShare(p) },
      SEPARATOR,
      {
        label: 'Ajouter une page',
        icon: 'fa-file-circle-plus',
        disabled: off || tile.pages.length >= MAX_PAGES,
        onSelect: () => cr.addPage(tile),
      },
      p.win
        ? {
            label: 'Supprimer la page WIN',
            icon: 'fa-trash-can',
            danger: true,
            disabled: off,
            onSelect: () => cr.removeWin(p),
          }
        : { label: 'Créer la page WIN', icon: 'fa-plus', disabled: off, onSelect: () => cr.addWin(p) },
      many
        ? {
            label: `Supprimer la page ${i}`,
            icon: 'fa-trash',
            danger: true,
            disabled: off,
            onSelect: () => cr.removeProject(tile, index),
          }
        : null,
      many
        ? {
            label: 'Supprimer la tuile (toutes les pages)',
            icon: 'fa-dumpster',
            danger: true,
            disabled: off,
            onSelect: () => cr.removeTile(tile),
          }
        : {
            label: 'Supprimer',
            icon: 'fa-trash',
            danger: true,
            disabled: off,
            onSelect: () => cr.removeProject(tile, 0),
          },
    ];
  };

  // The tile shown and its page: what the card's buttons act on when they are used.
  const shownOf = (tile) => {
    const index = shownIndex(tile, cr.shown.get(tile.key));
    return { tile, index, p: tile.pages[index] };
  };
  const showPage = (tile, to) => {
    const n = tile.pages.length;
    cr.shown.set(tile.key, tile.pages[(to + n) % n].main.key);
    cr.render();
  };

  // A tile's card, made once per tile: its parts are written in place as the list, the links, the
  // shares and the view reports change, so that a button pressed while one of them is pushed is
  // the one released.
  const build = (row) => {
    const now = () => shownOf(row.item);
    row.main = thumb('PRINCIPAL', () => now().p.main);
    row.win = thumb('WIN', () => now().p.win);
    row.inset = el('div', { class: 'crt-win-inset' }, row.win.node);
    const arrow = (cls, title, icn, step) =>
      el(
        'button',
        {
          type: 'button',
          class: `btn btn-secondary btn-sm crt-arrow ${cls}`,
          title,
          onclick: () => showPage(row.item, now().index + step),
        },
        icon(icn),
      );
    row.prev = arrow('crt-prev', 'Page précédente', 'fa-chevron-left', -1);
    row.next = arrow('crt-next', 'Page suivante', 'fa-chevron-right', 1);
    row.dots = el('div', { class: 'crt-dots', role: 'tablist' });
    row.count = el('span', { class: 'crt-count hint' });
    row.addPage = el(
      'button',
      { type: 'button', class: 'btn btn-secondary btn-sm crt-add-page', onclick: () => cr.addPage(row.item) },
      icon('fa-plus'),
      ' page',
    );
    row.carousel = el('div', { class: 'crt-carousel' });
    row.name = el('b', { class: 'crt-name' });
    row.gameText = el('span');
    row.game = el('span', { class: 'crt-game tag' }, icon('fa-gamepad'), row.gameText);
    row.sub = el('div', { class: 'crt-sub hint' });
    row.age = el('div', { class: 'crt-age hint' });
    row.shareText = el('span');
    row.share = el('span', null, icon('fa-share-nodes'), row.shareText);
    row.warnText = el('span');
    row.warn = el('div', { class: 'crt-warn', role: 'status' }, icon('fa-triangle-exclamation'), row.warnText);
    // The share's state and a preview's warning come with their own answers (the share server's
    // over the network, the views' reports), often after the cards are drawn: their line keeps
    // its place in every card, so that no card grows and no row below moves when they come.
    row.state = el('div', { class: 'crt-state' });
    row.body = el('div', { class: 'crt-body' });
    row.openText = el('span');
    row.open = el(
      'button',
      { type: 'button', class: 'btn btn-primary btn-sm crt-open', onclick: () => cr.openEditor(now().p.main.key) },
      icon('fa-pen-to-square'),
      row.openText,
    );
    row.rename = iconButton('fa-i-cursor', '', () => cr.rename(now().p.main));
    row.duplicate = iconButton('fa-clone', '', () => cr.duplicate(now().p));
    row.link = iconButton('fa-link', '', () => cr.openLinks(now().p.main));
    row.trophy = iconButton('fa-trophy', '', () => {
      const { p } = now();
      if (p.win) cr.openLinks(p.win, p.main);
      else cr.addWin(p);
    });
    row.shareButton = iconButton('fa-share-nodes', '', () => openShare(now().p));
    row.remove = iconButton('fa-trash', '', () => cr.removeProject(row.item, now().index), { cls: 'crt-delete' });
    const actions = el(
      'div',
      { class: 'crt-actions' },
      row.open,
      row.rename,
      row.duplicate,
      row.link,
      row.trophy,
      row.shareButton,
      row.remove,
    );
    const node = el('div', { class: 'card crt-card' }, row.main.node, row.carousel, row.body, actions);
    registerMenuProvider(node, () => tileMenu(row.item));
    return node;
  };

  // Writes the tile into its card; `used` receives the miniatures it shows.
  const update = (row, tile, used) => {
    const { index, p } = shownOf(tile);
    const n = tile.pages.length;
    const many = n > 1;
    const i = index + 1;
    const name = p.main.name;
    const off = !cr.editable;
    if (p.win) drawThumb(row.win, p.win, name, used);
    setAttrs(row.prev, { 'aria-label': `Page précédente de ${name}` });
    setAttrs(row.next, { 'aria-label': `Page suivante de ${name}` });
    drawThumb(row.main, p.main, name, used, p.win ? row.inset : null, many ? [row.prev, row.next] : null);

    const full = n >= MAX_PAGES;
    setAttrs(row.dots, { 'aria-label': `Pages de ${name}` });
    keyedRows(
      row.dots,
      tile.pages.map((q, k) => ({ k, win: !!q.win, on: k === index })),
      {
        key: (d) => d.k,
        build: (dot) => el('button', { type: 'button', role: 'tab', onclick: () => showPage(row.item, dot.item.k) }),
        update: (dot, d) => {
          const title = `Page ${d.k + 1}${d.win ? ' (avec sa page WIN)' : ''}`;
          setAttrs(dot.node, {
            class: d.on ? 'crt-dot on' : 'crt-dot',
            'aria-selected': String(d.on),
            title,
            'aria-label': title,
          });
        },
      },
    );
    setText(row.count, `page ${i}/${n}`);
    setAttrs(row.addPage, {
      disabled: off || full,
      title: full
        ? `${MAX_PAGES} pages au maximum dans une tuile`
        : 'Ajouter une page à cette tuile (un autre overlay, avec son propre lien OBS)',
    });
    place(row.carousel, many ? [row.dots, row.count] : null, row.addPage);

    const share = cr.shares.get(p.main.key) || null;
    const warning = projectWarning(p, cr.reports, Math.floor(nowMs() / 1000));
    const { link } = creationLinks(cr.status, p.main.key);
    const winLink = p.win ? creationLinks(cr.status, p.win.key).link : '';
    setText(row.name, name);
    setAttrs(row.name, { title: name });
    if (tile.game) {
      const game = gameLabel(cr.games, tile.game);
      setText(row.gameText, ` ${game}`);
      setAttrs(row.game, { title: `Jeu : ${game}` });
    }
    setText(row.sub, subtitle(p));
    setText(row.age, ageText(p, nowMs()));
    if (share) {
      setAttrs(row.share, { class: `shr-badge shr-st-${shareStatus(share)}` });
      setText(row.shareText, ` ${shareText(share)}`);
    }
    if (warning) {
      setAttrs(row.warn, { title: warning });
      setText(row.warnText, ` ${warning}`);
    }
    place(row.state, share ? row.share : null, warning ? row.warn : null);
    place(row.body, row.name, tile.game ? row.game : null, row.sub, row.age, row.state);

    setText(row.openText, many ? ` Ouvrir la page ${i}` : ' Ouvrir');
    const named = (button, title, attrs = {}) => setAttrs(button, { title, 'aria-label': title, ...attrs });
    named(row.rename, many ? 'Renommer cette page' : 'Renommer', { disabled: off });
    named(
      row.duplicate,
      many ? 'Dupliquer cette page (dans une nouvelle tuile)' : p.win ? 'Dupliquer (avec sa page WIN)' : 'Dupliquer',
      { disabled: off },
    );
    named(row.link, p.win ? 'Copier le lien de la page principale' : 'Copier le lien', { disabled: !link });
    named(
      row.trophy,
      p.win ? 'Copier le lien de la page WIN' : 'Créer la page WIN (une deuxième page, avec son propre lien OBS)',
      { disabled: p.win ? !winLink : off },
    );
    named(row.shareButton, share ? 'Partage (modifier ou arrêter)' : 'Partager', { disabled: off });
    row.shareButton.classList.toggle('crt-shared', !!share);
    named(
      row.remove,
      many
        ? `Supprimer la page ${i} (la tuile garde ses autres pages ; clic droit pour supprimer toute la tuile)`
        : 'Supprimer',
      { disabled: off },
    );
  };

  // The tiles' cards in `grid`, in the list's order; `used` receives the miniatures shown.
  const drawCards = (grid, tiles, used) =>
    keyedRows(grid, tiles, { key: (t) => t.key, build, update: (row, tile) => update(row, tile, used) });

  return { drawCards };
}
