// The overlay page: the streamer's overlays as cards with their previews, links and actions, the
// keyboard overlay's card, the creation of an overlay from the catalogue, the import of an
// exported one, and the resets of the live, day and week boards. Previews are the costly part:
// at most four play at once (two while a dialog with its own previews is open), the other
// visible cards show a frozen frame and cards out of view none.
import { el, icon } from '../../runtime/dom.js';
import { keyedRows, setAttrs, setText } from '../../runtime/drawing.js';
import { inApp } from '../../runtime/client.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { confirmPrompt } from '../../runtime/dialog.js';
import { readLocal, writeLocal } from '../../runtime/storage.js';
import { pageSeen } from '../../runtime/page.js';
import { settings } from '../../runtime/stores.js';
import { wordsFor } from '../../runtime/system.js';
import { overlayNewLinkCode, overlaysGameStatuses, overlaysList, resetStats } from '../../runtime/commands.gen.js';
import { onOverlayGames, onOverlaysChanged } from '../../runtime/events.gen.js';
import { followOverlayStatus, linkPending, serverText } from '../../runtime/overlay-server.js';
import { linkRepairBanner } from '../../frame/link-repair.js';
import { linkCodeNotice } from '../../components/link-code-notice.js';
import {
  HIDDEN_KINDS,
  LEGACY_BOARDS,
  LIVE_LIMIT,
  LIVE_LIMIT_WITH_DIALOG,
  instanceMatches,
  keyboardMatches,
  linkBaseOf,
  nextLive,
  previewBase,
  shownCategories,
  statusOf,
} from '../../components/overlay-editor/overlay-rules.js';
import { createActions } from './actions.js';
import { createCard } from './card.js';
import { createKeyboardCard } from './keyboard-card.js';
import { createOverlay } from './create.js';
import { openInstanceEditor } from '../../components/overlay-editor/editor/editor.js';

const LEGACY_SENT = 'trovalen.overlays.legacy-sent';
// What the line of a stopped server says in its place once the server serves again.
const SERVER_BACK = "Le serveur d'overlays sert à nouveau : tes overlays et leurs liens sont revenus.";
const VIEW_MARGIN = '120px 0px';

// The boards of an older version kept in local storage, to hand to the back end once.
function legacyBoards() {
  if (readLocal(LEGACY_SENT) === '1') return null;
  const boards = [];
  for (const board of LEGACY_BOARDS) {
    const raw = readLocal(`trovalen.overlay.${board}`);
    if (!raw) continue;
    try {
      const v = JSON.parse(raw);
      if (v && typeof v === 'object')
        boards.push({ board, periode: v.periode ?? null, design: v.design ?? null, lignes: v.lignes ?? null });
    } catch {
      // an unreadable entry counts as none
    }
  }
  return boards.length ? boards : null;
}

export function mountOverlays(root, { go } = {}) {
  let alive = true;
  let status = null;
  let serverStopped = null; // whether the server was stopped at the last status (none yet)
  let base = '';
  let linkBase = '';
  let list = [];
  let listed = false;
  let load = 0;
  let firstLoad = true;
  let statuses = {};
  let gamesEvent = false;
  let category = 'tous';
  let search = '';
  let live = [];
  let dialogs = 0;
  const cards = new Map();
  const stops = [];

  const page = {
    base: () => base,
    linkBase: () => linkBase,
    linkPending: () => linkPending(status),
    status: () => status,
    alive: () => alive,
    current: (id) => list.find((i) => i.id === id) || null,
    reload: () => reload(),
    requestLife: (card) => recompute(card.id),
    edit: (instance, options) => edit(instance, options),
    dialogOpened: () => {
      dialogs++;
      recompute();
    },
    dialogClosed: () => {
      dialogs--;
      recompute();
    },
  };
  page.actions = createActions(page);

  // ----- layout -----------------------------------------------------------------------------

  const errorText = el('span');
  const errorLine = el(
    'p',
    { class: 'ov-server-error', role: 'alert', hidden: true },
    icon('fa-triangle-exclamation'),
    ' ',
    errorText,
  );
  // The line's place keeps, under it unseen, the room of each of the words it said since it took
  // its place and of those it says once the server serves again: a server that comes back (or
  // stops again with words it said) while the page is seen changes what the line says, not its
  // height, so that nothing below it moves.
  const errorPlace = el('div', { class: 'ov-server-place' }, errorLine);
  const rooms = new Map(); // words -> their unseen room
  const keepRoom = (words) => {
    if (rooms.has(words)) return;
    const room = el(
      'p',
      { class: 'ov-server-room', 'aria-hidden': 'true' },
      icon('fa-triangle-exclamation'),
      ' ',
      words,
    );
    rooms.set(words, room);
    errorPlace.appendChild(room);
  };
  const banner = linkRepairBanner();
  const newCode = el(
    'button',
    { type: 'button', class: 'btn-link', disabled: !inApp },
    'Changer le code secret des liens',
  );
  const diag = el('button', { type: 'button', class: 'btn-link' }, icon('fa-stethoscope'), ' Diagnostic');
  // The start-up setting goes by its name on this system.
  const startTip = el('p');
  const drawStartTip = (s) => {
    setText(
      startTip,
      `Ouvre Trovalen ZEZA avant TikTok ZEZA Studio / OBS (active « ${wordsFor(s).autostartLabel} » dans Paramètres). La source se reconnecte toute seule quand Trovalen ZEZA redémarre ; si elle est restée vide parce que l'app n'était pas lancée, actualise-la.`,
    );
  };
  const help = el(
    'details',
    { class: 'ov-help' },
    el('summary', null, icon('fa-circle-question'), ' Comment ça marche ?'),
    startTip,
    el(
      'p',
      null,
      "Tes liens contiennent un code secret propre à ce PC : ne les montre pas en live. Quelqu'un en a vu un ? ",
      newCode,
    ),
    el('p', null, "Les aperçus ne s'affichent pas ? ", diag),
  );
  const searchField = el('input', {
    type: 'search',
    class: 'form-control ov-search',
    placeholder: 'Rechercher…',
    'aria-label': 'Rechercher un overlay',
    spellcheck: 'false',
  });
  const importButton = el(
    'button',
    { type: 'button', class: 'btn btn-secondary' },
    icon('fa-file-import'),
    ' Importer',
  );
  const createButton = el('button', { type: 'button', class: 'btn btn-primary' }, icon('fa-plus'), ' Créer');
  const chips = el('div', { class: 'ov-chips', role: 'group', 'aria-label': 'Catégories' });
  const grid = el('div', { class: 'ov-grid', role: 'group', 'aria-label': 'Mes overlays' });
  const emptyTitle = el('h3');
  const emptyHint = el('p', { class: 'hint' });
  const empty = el('div', { class: 'empty-state ov-empty', hidden: true }, emptyTitle, emptyHint);
  const boardButton = (label, periode) => {
    const b = el('button', { type: 'button', class: 'btn btn-danger btn-sm' }, label);
    b.addEventListener('click', async () => {
      const ok = await confirmPrompt(
        `Réinitialiser les classements · ${label}`,
        `Les classements de la période « ${label} » seront remis à zéro (donateurs, gifteur, combo et tapoteurs). Cette action est définitive.`,
        'Réinitialiser',
        true,
      );
      if (!ok) return;
      try {
        await resetStats({ periode });
        toast(`Classements « ${label} » réinitialisés.`, 'success');
      } catch (e) {
        errorToast(e);
      }
    });
    return b;
  };
  const data = el(
    'section',
    { class: 'card ov-data', hidden: true },
    el('div', { class: 'card-header' }, el('h3', null, icon('fa-database'), ' Données')),
    el(
      'div',
      { class: 'card-body' },
      el('h4', null, 'Classements'),
      el('p', { class: 'hint' }, 'Donateurs, gifteur, combo et tapoteurs de la période choisie.'),
      el(
        'div',
        { class: 'ov-data-buttons' },
        boardButton('Zeza', 'zeza'),
        boardButton('Jour', 'jour'),
        boardButton('Semaine', 'semaine'),
      ),
      el(
        'p',
        { class: 'hint' },
        "Une barre d'objectif ou une partie de « Jeux de live » se remet à zéro, un bocal se vide, depuis son menu ⋯.",
      ),
    ),
  );
  const keyboard = createKeyboardCard(page);
  const node = el(
    'div',
    { class: 'page ov-page' },
    el(
      'div',
      { class: 'page-header' },
      el(
        'div',
        null,
        el('h1', null, 'Overlay'),
        el('p', { class: 'subtitle' }, 'Tes overlays pour OBS : copie un lien et ajoute-le comme source navigateur.'),
      ),
    ),
    errorPlace,
    banner.el,
    linkCodeNotice(),
    help,
    el('div', { class: 'ov-toolbar' }, searchField, importButton, createButton),
    chips,
    grid,
    empty,
    data,
  );
  root.appendChild(node);

  // ----- visibility and previews ------------------------------------------------------------

  const scroller = root.closest('.main-content');
  const byNode = new Map();
  const observer = new IntersectionObserver(
    (entries) => {
      for (const e of entries) {
        const card = byNode.get(e.target);
        if (card) card.setVisible(e.isIntersecting);
      }
      recompute();
    },
    { root: scroller, rootMargin: VIEW_MARGIN },
  );

  // The instance cards in grid order.
  function shownCards() {
    return list
      .filter((i) => instanceMatches(i, category, search))
      .map((i) => cards.get(i.id))
      .filter(Boolean);
  }

  function recompute(asked = null) {
    if (!alive) return;
    const limit = dialogs > 0 ? LIVE_LIMIT_WITH_DIALOG : LIVE_LIMIT;
    const shown = shownCards();
    const visible = shown.filter((c) => c.visible).map((c) => c.id);
    live = nextLive(live, visible, limit, asked);
    const inGrid = new Set(shown.map((c) => c.id));
    for (const card of cards.values()) {
      const on = base && inGrid.has(card.id) && card.visible;
      card.setMode(!on ? 'off' : live.includes(card.id) ? 'live' : 'still');
    }
  }

  // ----- drawing ----------------------------------------------------------------------------

  // The chips are made once per category: the one clicked stays the same element (its focus, a
  // press still going on), and reads the category it stands for when it is clicked.
  function drawChips() {
    keyedRows(chips, shownCategories(), {
      key: (c) => c.id,
      build: (row) => {
        row.label = document.createTextNode('');
        // The number of overlays comes with the list, after the page is drawn: its place is kept
        // from the start, so that the chips after it never move then.
        row.count = row.key === 'tous' ? el('span', { class: 'ov-chip-count' }) : null;
        const b = el('button', { type: 'button', class: 'ov-chip', 'data-cat': row.key }, row.label, row.count);
        b.addEventListener('click', () => {
          category = row.item.id;
          draw();
        });
        return b;
      },
      update: (row, c) => {
        setAttrs(row.node, { 'aria-pressed': String(c.id === category) });
        if (row.label.data !== c.label) row.label.data = c.label;
        if (row.count) setText(row.count, listed ? ` · ${list.length}` : '');
      },
    });
  }

  function draw() {
    drawChips();
    const shown = shownCards();
    const withKeyboard = keyboardMatches(category, search);
    // The cards are made once per overlay and kept from one list to the next: only those that came
    // or went move, so that a pushed change costs the cards it touches and a preview playing is
    // never reloaded.
    keyedRows(grid, withKeyboard ? [keyboard, ...shown] : shown, {
      key: (card) => card.id,
      build: (row) => row.item.el,
    });
    const nothing = !withKeyboard && !shown.length;
    empty.hidden = !listed || !nothing;
    // What follows the list comes with it: drawn before, it would be pushed down when it came.
    data.hidden = !listed;
    setText(
      emptyTitle,
      list.length ? 'Aucun overlay ne correspond à cette recherche.' : "Aucun overlay pour l'instant.",
    );
    setText(
      emptyHint,
      list.length ? 'Essaie un autre mot ou la catégorie « Tous ».' : 'Clique sur « + Créer » pour en ajouter un.',
    );
    recompute();
  }

  function take(instances) {
    list = (Array.isArray(instances) ? instances : []).filter(
      (i) => i && typeof i.id === 'string' && !HIDDEN_KINDS.includes(i.kind),
    );
    listed = true;
    const ids = new Set(list.map((i) => i.id));
    for (const [id, card] of cards) {
      if (ids.has(id)) continue;
      observer.unobserve(card.el);
      byNode.delete(card.el);
      card.dispose();
      cards.delete(id);
      live = live.filter((x) => x !== id);
    }
    for (const instance of list) {
      const card = cards.get(instance.id);
      if (card) {
        card.update(instance);
        continue;
      }
      const made = createCard(instance, page);
      made.setStatus(statusOf(statuses, instance.id));
      cards.set(instance.id, made);
      byNode.set(made.el, made);
      observer.observe(made.el);
    }
    draw();
  }

  function setStatus(next) {
    status = next;
    const nextBase = previewBase(status);
    linkBase = linkBaseOf(status);
    if (nextBase !== base) {
      for (const card of cards.values()) card.setMode('off');
      live = [];
      base = nextBase;
    }
    // The server's own words name it: no label of the page's says it again. The line takes or
    // gives its place only as the page is drawn (see pageSeen): a server that stops or comes back
    // while the page is seen says so in the line when it has its place, else in a toast over the
    // page, which moves nothing of it.
    const stopped = !!(status && status.error);
    const said = stopped ? serverText(status) : SERVER_BACK;
    if (!pageSeen(errorLine)) {
      errorLine.hidden = !stopped;
      for (const room of rooms.values()) room.remove();
      rooms.clear();
      if (stopped) keepRoom(SERVER_BACK);
    } else if (errorLine.hidden && (stopped ? said !== errorText.textContent : serverStopped === true))
      toast(said, stopped ? 'warning' : 'success');
    serverStopped = stopped;
    setText(errorText, said);
    if (!errorLine.hidden) keepRoom(said);
    banner.update(status);
    keyboard.update();
    for (const card of cards.values()) card.repaint();
    recompute();
  }

  function setStatuses(map) {
    statuses = map && typeof map === 'object' ? map : {};
    for (const [id, card] of cards) card.setStatus(statusOf(statuses, id));
  }

  async function reload() {
    const n = ++load;
    const legacy = firstLoad ? legacyBoards() : null;
    try {
      const instances = await overlaysList({ legacy });
      if (!alive) return;
      // The back end has the older boards once it answered, whether or not its list is drawn.
      if (firstLoad && inApp) writeLocal(LEGACY_SENT, '1');
      firstLoad = false;
      if (n !== load) return;
      take(instances);
    } catch (e) {
      if (alive) errorToast(e);
    }
  }

  async function edit(instance, { quiet = false } = {}) {
    dialogs++;
    recompute();
    let saved = null;
    try {
      saved = await openInstanceEditor(instance, { baseUrl: base, gifts: null });
    } catch (e) {
      errorToast(e);
    } finally {
      dialogs--;
    }
    if (!alive) return;
    recompute();
    if (saved && !quiet) toast('Réglages enregistrés.', 'success');
    reload();
  }

  // ----- events -----------------------------------------------------------------------------

  searchField.addEventListener('input', () => {
    search = searchField.value;
    draw();
  });
  importButton.addEventListener('click', () => page.actions.importFile());
  createButton.addEventListener('click', () => createOverlay(page));
  newCode.addEventListener('click', async () => {
    const ok = await confirmPrompt(
      'Changer le code secret des liens ?',
      "Tous tes liens d'overlay (TikTok ZEZA Studio, OBS, dock) cesseront de marcher : tu devras les recopier depuis l'app. À faire seulement si quelqu'un a vu un de tes liens.",
      'Changer le code',
      true,
    );
    if (!ok) return;
    try {
      const answer = await overlayNewLinkCode();
      toast("Nouveau code secret : recopie tes liens d'overlay dans TikTok ZEZA Studio et OBS.", 'success');
      // A file that still holds the old code, which the back end could not change: it stays until closed.
      if (answer && typeof answer.warning === 'string') toast(answer.warning, 'warning', Infinity);
    } catch (e) {
      errorToast(e);
    }
  });
  diag.addEventListener('click', () => go && go('parametres', 'diag'));

  stops.push(settings.subscribe(drawStartTip));
  // The server's state at once; the links check that follows only chooses the links' host.
  stops.push(
    followOverlayStatus(
      (s) => alive && setStatus(s),
      (e) => alive && errorToast(e),
    ),
  );
  // A pushed list is the newest: a read sent before it and answered after it may hold an overlay
  // deleted since, so its answer is not drawn (any later change is pushed in turn).
  stops.push(
    onOverlaysChanged((instances) => {
      if (!alive) return;
      load++;
      take(instances);
    }),
  );
  stops.push(
    onOverlayGames((map) => {
      if (!alive) return;
      gamesEvent = true;
      setStatuses(map);
    }),
  );
  overlaysGameStatuses().then(
    (map) => alive && !gamesEvent && setStatuses(map),
    (e) => console.warn('overlays_game_statuses:', e),
  );
  draw();
  reload();

  return () => {
    alive = false;
    for (const stop of stops) stop();
    observer.disconnect();
    for (const card of cards.values()) card.dispose();
    cards.clear();
    keyboard.dispose();
  };
}
