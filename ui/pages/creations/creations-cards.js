// The creations page's cards: one tile of pages each, with the miniatures of the page shown and
// of its WIN page, the carousel of the tile's pages, its game, age, share badge and warning, its
// buttons and its context menu.
import { el, icon } from '../../runtime/dom.js';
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

  const thumb = (c, label, name, used, inset = null) => {
    const m = miniature(c, label, name, used);
    const { still } = creationLinks(cr.status, c.key);
    return el(
      'div',
      { class: `crt-thumb crt-page-${label === 'WIN' ? 'win' : 'principal'}` },
      el('span', { class: 'crt-chip' }, label === 'WIN' ? 'WIN' : 'PRINCIPAL'),
      m.box,
      el('button', {
        type: 'button',
        class: 'crt-thumb-open',
        title: `Modifier la page ${label}`,
        'aria-label': `Modifier la page ${label}`,
        onclick: () => cr.openEditor(c.key),
      }),
      el(
        'button',
        {
          type: 'button',
          class: 'btn btn-secondary btn-sm crt-zoom-btn',
          title: "Agrandir l'aperçu",
          'aria-label': "Agrandir l'aperçu",
          disabled: !still,
          onclick: () => cr.zoom(c, label === 'WIN' ? 'WIN' : 'PRINCIPAL', name),
        },
        icon('fa-expand'),
      ),
      inset,
    );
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

  const card = (tile, used) => {
    const index = shownIndex(tile, cr.shown.get(tile.key));
    const p = tile.pages[index];
    const n = tile.pages.length;
    const many = n > 1;
    const i = index + 1;
    const name = p.main.name;
    const show = (to) => {
      cr.shown.set(tile.key, tile.pages[(to + n) % n].main.key);
      cr.render();
    };
    const inset = p.win ? el('div', { class: 'crt-win-inset' }, thumb(p.win, 'WIN', name, used)) : null;
    const area = thumb(p.main, 'PRINCIPAL', name, used, inset);
    if (many) {
      area.appendChild(
        el(
          'button',
          {
            type: 'button',
            class: 'btn btn-secondary btn-sm crt-arrow crt-prev',
            title: 'Page précédente',
            'aria-label': `Page précédente de ${name}`,
            onclick: () => show(index - 1),
          },
          icon('fa-chevron-left'),
        ),
      );
      area.appendChild(
        el(
          'button',
          {
            type: 'button',
            class: 'btn btn-secondary btn-sm crt-arrow crt-next',
            title: 'Page suivante',
            'aria-label': `Page suivante de ${name}`,
            onclick: () => show(index + 1),
          },
          icon('fa-chevron-right'),
        ),
      );
    }
    const full = n >= MAX_PAGES;
    const carousel = el(
      'div',
      { class: 'crt-carousel' },
      many
        ? [
            el(
              'div',
              { class: 'crt-dots', role: 'tablist', 'aria-label': `Pages de ${name}` },
              tile.pages.map((q, k) =>
                el('button', {
                  type: 'button',
                  role: 'tab',
                  class: k === index ? 'crt-dot on' : 'crt-dot',
                  'aria-selected': String(k === index),
                  title: `Page ${k + 1}${q.win ? ' (avec sa page WIN)' : ''}`,
                  'aria-label': `Page ${k + 1}${q.win ? ' (avec sa page WIN)' : ''}`,
                  onclick: () => show(k),
                }),
              ),
            ),
            el('span', { class: 'crt-count hint' }, `page ${i}/${n}`),
          ]
        : null,
      el(
        'button',
        {
          type: 'button',
          class: 'btn btn-secondary btn-sm crt-add-page',
          disabled: !cr.editable || full,
          title: full
            ? `${MAX_PAGES} pages au maximum dans une tuile`
            : 'Ajouter une page à cette tuile (un autre overlay, avec son propre lien OBS)',
          onclick: () => cr.addPage(tile),
        },
        icon('fa-plus'),
        ' page',
      ),
    );
    const share = cr.shares.get(p.main.key) || null;
    const warning = projectWarning(p, cr.reports, Math.floor(nowMs() / 1000));
    const { link } = creationLinks(cr.status, p.main.key);
    const winLink = p.win ? creationLinks(cr.status, p.win.key).link : '';
    const body = el(
      'div',
      { class: 'crt-body' },
      el('b', { class: 'crt-name', title: name }, name),
      tile.game
        ? el(
            'span',
            { class: 'crt-game tag', title: `Jeu : ${gameLabel(cr.games, tile.game)}` },
            icon('fa-gamepad'),
            ` ${gameLabel(cr.games, tile.game)}`,
          )
        : null,
      el('div', { class: 'crt-sub hint' }, subtitle(p)),
      el('div', { class: 'crt-age hint' }, ageText(p, nowMs())),
      share
        ? el(
            'span',
            { class: `shr-badge shr-st-${shareStatus(share)}` },
            icon('fa-share-nodes'),
            ` ${shareText(share)}`,
          )
        : null,
      warning
        ? el(
            'div',
            { class: 'crt-warn', role: 'status', title: warning },
            icon('fa-triangle-exclamation'),
            ` ${warning}`,
          )
        : null,
    );
    const off = !cr.editable;
    const actions = el(
      'div',
      { class: 'crt-actions' },
      el(
        'button',
        { type: 'button', class: 'btn btn-primary btn-sm crt-open', onclick: () => cr.openEditor(p.main.key) },
        icon('fa-pen-to-square'),
        many ? ` Ouvrir la page ${i}` : ' Ouvrir',
      ),
      iconButton('fa-i-cursor', many ? 'Renommer cette page' : 'Renommer', () => cr.rename(p.main), { disabled: off }),
      iconButton(
        'fa-clone',
        many ? 'Dupliquer cette page (dans une nouvelle tuile)' : p.win ? 'Dupliquer (avec sa page WIN)' : 'Dupliquer',
        () => cr.duplicate(p),
        { disabled: off },
      ),
      iconButton(
        'fa-link',
        p.win ? 'Copier le lien de la page principale' : 'Copier le lien',
        () => cr.openLinks(p.main),
        {
          disabled: !link,
        },
      ),
      p.win
        ? iconButton('fa-trophy', 'Copier le lien de la page WIN', () => cr.openLinks(p.win, p.main), {
            disabled: !winLink,
          })
        : iconButton(
            'fa-trophy',
            'Créer la page WIN (une deuxième page, avec son propre lien OBS)',
            () => cr.addWin(p),
            {
              disabled: off,
            },
          ),
      iconButton('fa-share-nodes', share ? 'Partage (modifier ou arrêter)' : 'Partager', () => openShare(p), {
        disabled: off,
        cls: share ? 'crt-shared' : '',
      }),
      iconButton(
        'fa-trash',
        many
          ? `Supprimer la page ${i} (la tuile garde ses autres pages ; clic droit pour supprimer toute la tuile)`
          : 'Supprimer',
        () => cr.removeProject(tile, index),
        { disabled: off, cls: 'crt-delete' },
      ),
    );
    const node = el('div', { class: 'card crt-card', 'data-key': tile.key }, area, carousel, body, actions);
    registerMenuProvider(node, () => tileMenu(tile));
    return node;
  };
  return { card };
}
