// The creations page: the streamer's free overlay pages, grouped into tiles of pages, each page
// with its own link and an optional WIN page. The list belongs to the back end: every change
// answers the list (or the new creation), which replaces the page's copy. Names come from the
// store and, through sharing, from strangers: they only ever go in as text.
// Each section is a module of its own (creations-*.js) that receives the page's state and adds its
// operations to it; the rules they apply are in creations-rules.js.
import { el } from '../../runtime/dom.js';
import { inApp } from '../../runtime/client.js';
import { creationsDialogs } from './creations-dialogs.js';
import { creationsCards } from './creations-cards.js';
import { creationsPage } from './creations-page.js';

export function mountCreations(root, context = {}) {
  const cr = {
    root,
    alive: true,
    // The creation to open once the list is read (the page's argument), else ''.
    wanted: typeof context.arg === 'string' ? context.arg : '',
    editor: null, // the open editor's holder and destroy operation
    list: null,
    tab: 'mes',
    status: null,
    games: [],
    catalogGames: [], // the catalogues' own games, for shares
    shares: new Map(),
    reports: new Map(),
    shown: new Map(), // head key -> key of the page it shows
    minis: new Map(), // creation key -> miniature
    stops: [],
    editable: inApp,
    page: el('div', { class: 'crt-page' }),
  };
  root.appendChild(cr.page);
  // In this order: the page draws its cards at once, and a card's buttons open the dialogs.
  Object.assign(cr, creationsDialogs(cr));
  Object.assign(cr, creationsCards(cr));
  Object.assign(cr, creationsPage(cr));

  return () => {
    cr.alive = false;
    if (cr.editor) cr.editor.destroy();
    for (const m of cr.minis.values()) m.stop();
    cr.minis.clear();
    for (const stop of cr.stops) if (typeof stop === 'function') stop();
  };
}
