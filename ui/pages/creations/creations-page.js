// The creations page itself: the list the back end answers, the editor that takes the page's
// place while a creation is open, the header and its three tabs (the streamer's creations, the
// shared overlays' gallery, the image library), the game filter, and the page's reads and
// subscriptions.
import { el, icon } from '../../runtime/dom.js';
import { focusShown, keyedRows, place, rowOf, setAttrs, setText, showValue } from '../../runtime/drawing.js';
import { errorToast } from '../../runtime/toast.js';
import { readLocal, writeLocal } from '../../runtime/storage.js';
import { inApp } from '../../runtime/client.js';
import { linkCodeNotice } from '../../components/link-code-notice.js';
import {
  creationsList,
  getCatalogs,
  overlayViewReports,
  shareModerating,
  sharesMine,
} from '../../runtime/commands.gen.js';
import { onCreationsChanged, onOverlayView } from '../../runtime/events.gen.js';
import { followOverlayStatus } from '../../runtime/overlay-server.js';
import { mountProject } from './project.js';
import { mountGallery } from './gallery.js';
import { mountLibrary } from './library.js';
import { publishDialog } from './share-dialog.js';
import {
  FILTER_KEY,
  buildTiles,
  effectiveFilter,
  emptyFilterHint,
  filterOptions,
  gameList,
  tilePasses,
} from './creations-rules.js';
import { makeMiniature } from './creations-cards.js';

const SUBTITLES = {
  mes: 'Compose un overlay libre, au pixel près, en paysage ou en portrait. Chaque page a son propre lien (une page WIN en plus si tu veux).',
  partages:
    "Les overlays que d'autres streamers partagent : « Utiliser » en ajoute une copie à tes créations, à modifier à ta sauce (l'original ne change pas).",
  bibliotheque:
    "Les images de l'équipe Trovalen ZEZA, classées par jeu, à placer sur tes overlays (« + Bibliothèque » dans l'éditeur).",
};

// Draws the page, subscribes and reads; answers setList, openEditor, putCreation, run and
// render.
export function creationsPage(cr) {
  const setList = (next) => {
    if (!cr.alive || !Array.isArray(next)) return;
    cr.list = next;
    render();
  };

  // The editor takes the page's place until it is closed. A moderation copy (from
  // `share_moderating`) gets the button that publishes it for everyone.
  const openEditor = async (key) => {
    if (cr.editor || !cr.alive) return;
    cr.editor = { holder: null, destroy: () => {} };
    let moderating = {};
    if (inApp) {
      try {
        moderating = (await shareModerating()) || {};
      } catch {
        moderating = {};
      }
    }
    if (!cr.alive) return;
    const copy = moderating && typeof moderating === 'object' ? moderating[key] : null;
    const holder = el('div', { class: 'crt-editor-holder' });
    cr.root.appendChild(holder);
    cr.page.hidden = true;
    for (const m of cr.minis.values()) m.stop();
    cr.minis = new Map();
    const closeEditor = () => {
      const active = document.activeElement;
      const held = holder.contains(active) || !active || active === document.body;
      holder.remove();
      cr.editor = null;
      cr.page.hidden = false;
      render();
      // The keyboard that was in the editor goes back to the card it was opened from.
      if (held) backToCard(key);
    };
    const extra = copy
      ? (save) =>
          el(
            'button',
            {
              type: 'button',
              class: 'btn btn-primary btn-sm crt-publish',
              title: 'La version partagée change pour tous ceux qui utilisent son lien',
              onclick: async () => {
                if (!(await save())) return;
                if (!(await publishDialog({ ...copy, key }, cr.catalogGames)) || !cr.alive || !cr.editor) return;
                // Closed first, so that the keyboard goes back to the list before the editor ends.
                const { destroy: end } = cr.editor;
                closeEditor();
                end();
              },
            },
            icon('fa-share-nodes'),
            ' Publier pour tous',
          )
      : null;
    // The project of that page: PRINCIPAL and, when it has one, its WIN page.
    // The list the keyboard was in is hidden: the editor takes it as it starts.
    const unheld = () => {
      const active = document.activeElement;
      return !active || active === document.body || cr.page.contains(active);
    };
    const destroy = mountProject(holder, { list: cr.list || [], key, extra, onClose: closeEditor, unheld });
    cr.editor = { holder, destroy };
  };
  const putCreation = (c) => {
    if (!c || typeof c.key !== 'string') return;
    const at = (cr.list || []).findIndex((x) => x.key === c.key);
    cr.list = at < 0 ? [...(cr.list || []), c] : cr.list.map((x, i) => (i === at ? c : x));
  };
  const run = async (promise) => {
    try {
      const answer = await promise;
      setList(answer);
      return answer;
    } catch (e) {
      errorToast(e);
      return null;
    }
  };
  // The page's parts, made once and written in place at each drawing.
  const newButton = el(
    'button',
    { type: 'button', class: 'btn btn-primary crt-new', onclick: () => cr.newCreation() },
    icon('fa-plus'),
    ' Nouvelle création',
  );
  const subtitleLine = el('p', { class: 'subtitle' });
  const heading = el('div', null, el('h1', null, icon('fa-pen-ruler'), " Création d'overlay"), subtitleLine);
  const header = el('div', { class: 'card scenes-header crt-header' });

  const tabButton = (id, ic, label) =>
    el(
      'button',
      {
        type: 'button',
        role: 'tab',
        'data-tab': id,
        onclick: () => {
          if (cr.tab === id) return;
          cr.tab = id;
          if (id === 'mes') loadShares();
          render();
        },
      },
      icon(ic),
      ` ${label}`,
    );
  const tabButtons = [
    tabButton('mes', 'fa-pen-ruler', 'Mes créations'),
    tabButton('partages', 'fa-share-nodes', 'Overlays partagés'),
    tabButton('bibliotheque', 'fa-images', "Bibliothèque d'images"),
  ];
  const tabs = el('div', { class: 'crt-tabs', role: 'tablist', 'aria-label': "Création d'overlay" }, tabButtons);

  const notice = linkCodeNotice();

  const loading = el('p', { class: 'hint crt-loading' }, 'Chargement…');
  const emptyNew = el(
    'button',
    { type: 'button', class: 'btn btn-primary crt-new', onclick: () => cr.newCreation() },
    icon('fa-plus'),
    ' Nouvelle création',
  );
  const empty = el(
    'div',
    { class: 'card empty-state crt-empty' },
    icon('fa-pen-ruler'),
    el('h4', null, "Aucune création pour l'instant"),
    el(
      'p',
      null,
      'Compose ton propre overlay : images, photos de cadeaux, cases, textes et formes, placés où tu veux. Chaque création a son lien pour TikTok ZEZA Studio ou OBS.',
    ),
    emptyNew,
  );
  const filterSelect = el('select', { class: 'form-control crt-filter', 'aria-label': 'Filtrer par jeu' });
  filterSelect.addEventListener('change', () => {
    writeLocal(FILTER_KEY, filterSelect.value);
    render();
  });
  const filterbar = el(
    'div',
    { class: 'crt-filterbar' },
    el('label', null, icon('fa-gamepad'), ' Jeu : ', filterSelect),
  );
  const grid = el('div', { class: 'crt-grid', role: 'group', 'aria-label': 'Mes créations' });
  const filterEmpty = el('p', { class: 'hint crt-filter-empty' });

  // Gives the focus to the « Ouvrir » button of the card showing the page `key`, else to the page.
  const backToCard = (key) => {
    const card = [...grid.children].find((n) => {
      const row = rowOf(grid, n.dataset.key);
      return row && row.item.pages.some((p) => p.main.key === key || (p.win && p.win.key === key));
    });
    const target = card && card.isConnected ? card.querySelector('.crt-open') : null;
    if (target) focusShown(target);
    else {
      if (!cr.page.hasAttribute('tabindex')) cr.page.setAttribute('tabindex', '-1');
      focusShown(cr.page);
    }
  };

  // The "Mes créations" tab's parts, written from the list: its miniatures go to `used`.
  const listBody = (used) => {
    if (!cr.list) return [loading];
    setAttrs(emptyNew, { disabled: !cr.editable });
    if (!cr.list.length) return [empty];
    const tiles = buildTiles(cr.list);
    const options = filterOptions(tiles, cr.games);
    const filter = effectiveFilter(readLocal(FILTER_KEY) || '', options);
    keyedRows(filterSelect, options, {
      key: ([v]) => v,
      build: (row) => el('option', { value: row.item[0] }),
      update: (row, [, label]) => setText(row.node, label),
    });
    showValue(filterSelect, filter);
    const passing = tiles.filter((t) => tilePasses(t, filter));
    cr.drawCards(grid, passing, used);
    setText(filterEmpty, emptyFilterHint(filter));
    return [filterbar, grid, passing.length ? null : filterEmpty];
  };

  // The shared overlays' gallery and the image library stay while their tab is shown: renders
  // of the page keep them.
  let kept = null; // {tab, holder, destroy}
  const keptBody = () => {
    if (!kept || kept.tab !== cr.tab) {
      dropKept();
      const holder = el('div', { class: `crt-${cr.tab}` });
      const destroy =
        cr.tab === 'partages'
          ? mountGallery(holder, {
              status: () => cr.status,
              games: () => cr.catalogGames,
              miniature: (still, format) => makeMiniature(still, format, 0),
              // The copy is one of the streamer's own creations, new to the list: the list is
              // read again first, so that it is on it once the editor closes.
              openEditor: async (key) => {
                cr.tab = 'mes';
                try {
                  setList(await creationsList());
                } catch (e) {
                  errorToast(e);
                }
                openEditor(key);
              },
            })
          : mountLibrary(holder);
      kept = { tab: cr.tab, holder, destroy };
    }
    return kept.holder;
  };
  const dropKept = () => {
    if (!kept) return;
    // The keyboard in the view that goes stays on the page: on the tab shown now.
    if (kept.holder.contains(document.activeElement)) {
      const tab = tabButtons.find((b) => b.dataset.tab === cr.tab);
      if (tab && tab.isConnected) focusShown(tab);
    }
    kept.destroy();
    kept = null;
  };
  cr.stops.push(dropKept);

  function render() {
    if (!cr.alive || cr.editor) return;
    const used = new Map();
    if (cr.tab === 'mes') dropKept();
    const body = cr.tab === 'mes' ? listBody(used) : keptBody();
    // Miniatures of pages that left the list or the filter stop.
    for (const [key, m] of cr.minis) if (used.get(key) !== m) m.stop();
    cr.minis = used;
    // The kept gallery or library stays in the page, so that a search being typed keeps its focus.
    setText(subtitleLine, SUBTITLES[cr.tab]);
    setAttrs(newButton, { disabled: !cr.editable });
    // On the list's tab the header keeps the button's room beside the heading whatever the list
    // holds, and shows it once there are creations: a list read after the page is drawn (a slow
    // back end) moves nothing below the header.
    const cards = !!(cr.list && cr.list.length);
    newButton.classList.toggle('crt-new-room', !cards);
    setAttrs(newButton, { 'aria-hidden': cards ? null : 'true' });
    place(header, heading, cr.tab === 'mes' ? newButton : null);
    for (const b of tabButtons) {
      const on = b.dataset.tab === cr.tab;
      setAttrs(b, { class: on ? 'crt-tab on' : 'crt-tab', 'aria-selected': String(on) });
    }
    place(cr.page, header, notice, tabs, body);
  }

  function loadShares() {
    if (!inApp) return;
    sharesMine()
      .then((mine) => {
        const map = new Map();
        for (const s of Array.isArray(mine) ? mine : [])
          if (s && typeof s.creation === 'string') map.set(s.creation, s);
        cr.shares = map;
        render();
      })
      .catch(() => {});
  }

  render();
  cr.stops.push(onCreationsChanged((next) => setList(next)));
  // The server's state at once; the links check that follows only chooses the links' host.
  cr.stops.push(
    followOverlayStatus((s) => {
      cr.status = s;
      render();
    }, errorToast),
  );
  cr.stops.push(
    onOverlayView((r) => {
      if (r && typeof r.page === 'string') {
        cr.reports.set(r.page, r);
        render();
      }
    }),
  );
  getCatalogs()
    .then((c) => {
      cr.games = gameList(c);
      cr.catalogGames = gameList(c, false);
      render();
    })
    .catch(() => {});
  creationsList()
    .then((all) => {
      setList(all);
      if (cr.wanted && Array.isArray(all) && all.some((c) => c && c.key === cr.wanted)) openEditor(cr.wanted);
      cr.wanted = '';
    })
    .catch(errorToast);
  loadShares();
  overlayViewReports()
    .then((all) => {
      for (const r of Array.isArray(all) ? all : []) if (r && typeof r.page === 'string') cr.reports.set(r.page, r);
      render();
    })
    .catch(() => {});
  return { setList, openEditor, putCreation, run, render };
}
