// The games page: every game a scene can drive (the modded games of the catalogues, Minecraft and
// the personal games) and, on a click, a game's sheet. The list is described by a plain model whose
// tiles, made once per game, are written in place at every change, so that a tile pressed, hovered
// or focused as the records are read again stays the one the streamer uses.
import { el, icon } from '../../runtime/dom.js';
import { changed, keyedRows, place, setAttrs, setText } from '../../runtime/drawing.js';
import { inApp } from '../../runtime/shell.js';
import { OUTSIDE_APP } from '../../runtime/client.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { readLocal, writeLocal } from '../../runtime/storage.js';
import { registerMenuProvider, SEPARATOR } from '../../runtime/menu.js';
import { catalogues, gameLabel } from '../../runtime/stores.js';
import { customGameDelete, customGamesList } from '../../runtime/commands.gen.js';
import { onCollabGamesChanged, onCustomGamesChanged } from '../../runtime/events.gen.js';
import {
  buildBadge,
  gameMenuEntries,
  installAvailable,
  modControls,
  onInstallProgress,
  watchMods,
} from '../../components/games/launch.js';
import { confirmGameDeletion, nameDialog } from '../../components/custom-games/dialogs.js';
import { gameBlock, mountCustomGameSheet } from './custom-game.js';
import { mountGameSheet, moddedBlock } from './game-sheet.js';
import {
  SEEN_KEY,
  bannerTexts,
  cardPicture,
  countText,
  firstSeen,
  isMinecraft,
  isPersonalId,
  moddedGames,
  parseSeen,
} from '../../components/games/rules.js';
import { focusFirst, focusShown } from '../../runtime/focus.js';
import { pageSeen } from '../../runtime/page.js';

// The personal games as the page last read them (null before the first read): the page is drawn
// from them at once, the read that follows written in place.
let knownPersonal = null;

export function mountGames(root, { go, arg } = {}) {
  let left = false;
  let mods = new Map();
  let modFailure = null; // the text of the last failed read of the mod records
  let personal = knownPersonal || [];
  let seen = parseSeen(readLocal(SEEN_KEY));
  let bannerHidden = false;
  let view = { kind: 'list' };
  let sheet = null; // {unmount, update?}
  const stops = [];
  const menuStops = [];
  const page = el('div', { class: 'page games' });
  root.appendChild(page);

  const toPage = (id, value) => go && go(id, value);

  function markSeen(ids) {
    const next = new Set(seen || []);
    let changed = !seen;
    for (const id of ids) {
      if (!next.has(id)) {
        next.add(id);
        changed = true;
      }
    }
    if (!changed) return;
    seen = [...next];
    writeLocal(SEEN_KEY, JSON.stringify(seen));
  }

  // ----- the list's model -----------------------------------------------------------------------

  function model() {
    const list = catalogues.get();
    const modded = moddedGames(list);
    if (!seen && modded.length) {
      seen = firstSeen(modded.map((e) => e.game));
      writeLocal(SEEN_KEY, JSON.stringify(seen));
    }
    const seenSet = new Set(seen || []);
    const cards = modded.map((e) => ({
      id: e.game,
      label: gameLabel(e.game, list),
      title: typeof e.description === 'string' && e.description ? e.description : gameLabel(e.game, list),
      author: typeof e.author === 'string' && e.author ? e.author : null,
      picture: cardPicture(e),
      unseen: !seenSet.has(e.game),
      mod: mods.get(e.game) || null,
    }));
    const ordered = cards.filter((c) => c.unseen).concat(cards.filter((c) => !c.unseen));
    const unseen = ordered.filter((c) => c.unseen);
    const mc = (Array.isArray(list) ? list : []).find(isMinecraft);
    return {
      modded: ordered,
      banner:
        unseen.length && !bannerHidden
          ? { first: unseen[0].id, picture: unseen[0].picture, labels: unseen.map((c) => c.label) }
          : null,
      minecraft: mc ? (Array.isArray(mc.actions) ? mc.actions.length : 0) : null,
      personal: personal.map((g) => ({
        id: g.id,
        name: String(g.name ?? ''),
        actions: Array.isArray(g.actions) ? g.actions.length : 0,
      })),
    };
  }

  function entryOf(id) {
    return (catalogues.get() || []).find((e) => e && e.game === id) || null;
  }

  // ----- the list: its parts made once, its tiles one per game, written in place ---------------

  function badge(text, ico, cls = 'badge-muted') {
    return el('span', { class: `badge ${cls}` }, icon(ico), ' ', text);
  }

  const header = el(
    'div',
    { class: 'page-header' },
    el('h1', null, 'Jeux'),
    el('p', null, 'Vos jeux moddés, Minecraft et vos jeux personnalisés. Cliquez sur un jeu pour ouvrir sa fiche.'),
  );
  const banner = bannerPart();
  const moddedTitle = el('h2', { class: 'games-section' }, icon('fa-gamepad'), ' Jeux moddés');
  const moddedGrid = el('div', { class: 'games-grid games-modded' });
  const moddedEmpty = el(
    'div',
    { class: 'empty-state games-empty' },
    el('h4', null, 'Aucun jeu moddé'),
    el('p', null, inApp ? "Aucun catalogue de jeu n'est chargé." : OUTSIDE_APP),
  );
  const personalTitle = el(
    'h2',
    { class: 'games-section' },
    icon('fa-puzzle-piece'),
    ' Minecraft et jeux personnalisés',
  );
  const personalGrid = el('div', { class: 'games-grid games-personal' });

  // A modded game's tile: its button (cover or block, name, badges), its install or update button
  // and its settings button. The menu reads the tile's game as it opens.
  function buildModded(row) {
    const id = row.key;
    row.label = el('span');
    row.author = el('span', { class: 'game-tile-author' });
    row.name = el('div', { class: 'game-tile-name' }, row.label);
    row.badges = el('div', { class: 'game-tile-badges' });
    row.unseen = badge('Nouveau', 'fa-star', 'badge-gold');
    row.running = badge('En cours', 'fa-circle', 'badge-success');
    row.build = buildBadge({ build_check: 'unverified' });
    row.coverImg = el('img', { alt: '' });
    row.cover = el('div', { class: 'game-tile-cover' }, row.coverImg);
    row.button = el('button', { type: 'button', class: 'game-tile-button', 'data-game': id });
    row.button.addEventListener('click', () => openGame(row.item.id));
    row.installs = modControls({ small: true, after: () => restartWatch() });
    row.settingsIcon = icon('fa-sliders');
    row.settingsText = document.createTextNode(' Réglages');
    row.settings = el('button', { type: 'button', class: 'btn btn-ghost btn-sm game-tile-settings' });
    row.settings.addEventListener('click', () => openGame(row.item.id, 'settings'));
    row.actions = el('div', { class: 'game-tile-actions' });
    const wrap = el('div', { class: 'game-tile', 'data-game': id }, row.button, row.actions);
    menuStops.push(
      registerMenuProvider(wrap, () => [
        { label: 'Ouvrir la fiche', icon: 'fa-arrow-right', onSelect: () => openGame(row.item.id) },
        { label: 'Réglages', icon: 'fa-sliders', onSelect: () => openGame(row.item.id, 'settings') },
        SEPARATOR,
        ...gameMenuEntries(entryOf(row.item.id), mods.get(row.item.id) || null).map((item) => ({
          ...item,
          onSelect: async () => {
            await item.onSelect();
            restartWatch();
          },
        })),
        SEPARATOR,
        { label: 'Voir ses scènes', icon: 'fa-layer-group', onSelect: () => toPage('presets', row.item.id) },
      ]),
    );
    return wrap;
  }

  function updateModded(row, card) {
    // A game gone while the page is seen: its tile's room, unseen and out of reach (see moddedRows).
    row.node.classList.toggle('game-tile-gone', !!card.gone);
    setAttrs(row.node, { 'data-game': card.gone ? null : card.id, 'aria-hidden': card.gone ? 'true' : null });
    if (card.gone) return;
    const entry = entryOf(card.id);
    setAttrs(row.button, { title: card.title });
    setText(row.label, card.label);
    setText(row.author, card.author ? `par ${card.author}` : '');
    place(row.name, row.label, card.author ? row.author : null);
    let picture;
    if (card.picture) {
      setAttrs(row.coverImg, { src: card.picture });
      picture = row.cover;
    } else {
      // The block's icon follows the game's transport: a block is made again only when it changes.
      if (changed(row, 'block', entry.transport)) row.block = moddedBlock(entry);
      picture = row.block;
    }
    place(
      row.badges,
      card.unseen ? row.unseen : null,
      card.mod && card.mod.game_running === true ? row.running : null,
      card.mod && card.mod.build_check === 'unverified' ? row.build : null,
    );
    place(row.button, picture, row.name, row.badges);
    row.node.classList.toggle('new', card.unseen);
    let install = null;
    if (installAvailable()) {
      const shown = row.installs.draw(entry, card.mod);
      install = shown.update || shown.install;
    }
    setAttrs(row.settings, { title: `Réglages de ${card.label}`, 'aria-label': `Réglages de ${card.label}` });
    place(row.settings, row.settingsIcon, install ? null : row.settingsText);
    // The settings first: an install or update button that comes with the mods' records (read after
    // the page is drawn) takes the place after it, and the settings button stays where it is.
    place(row.actions, row.settings, install);
  }

  // The second grid: Minecraft's tile, a tile per personal game, then the tile that adds one.
  function buildPersonal(row) {
    const { kind } = row.item;
    if (kind === 'minecraft') return minecraftTile(row);
    if (kind === 'add') return addTile();
    row.name = el('div', { class: 'game-tile-name' });
    row.count = el('span');
    row.button = el(
      'button',
      { type: 'button', class: 'game-tile-button', 'data-game': row.item.id },
      gameBlock(row.item.id),
      row.name,
      el(
        'div',
        { class: 'game-tile-badges' },
        badge('Personnalisé', 'fa-puzzle-piece'),
        el('span', { class: 'badge badge-muted' }, icon('fa-bolt'), ' ', row.count),
      ),
    );
    row.button.addEventListener('click', () => openGame(row.item.id));
    const wrap = el('div', { class: 'game-tile', 'data-game': row.item.id }, row.button);
    menuStops.push(
      registerMenuProvider(wrap, () => [
        { label: 'Ouvrir', icon: 'fa-arrow-right', onSelect: () => openGame(row.item.id) },
        { label: 'Renommer', icon: 'fa-pen', disabled: !inApp, onSelect: () => renameGame(row.item.id) },
        { label: 'Voir ses scènes', icon: 'fa-layer-group', onSelect: () => toPage('presets', row.item.id) },
        SEPARATOR,
        {
          label: 'Supprimer le jeu',
          icon: 'fa-trash-can',
          danger: true,
          disabled: !inApp,
          onSelect: () => deleteGame(row.item.id),
        },
      ]),
    );
    return wrap;
  }

  function updatePersonal(row, tile) {
    if (tile.kind === 'add') return;
    if (tile.kind === 'minecraft') {
      setText(row.count, tile.actions === null ? '' : countText(tile.actions, 'action', 'actions'));
      place(row.badges, row.server, tile.actions === null ? null : row.countBadge);
      return;
    }
    setAttrs(row.button, { title: tile.name });
    setText(row.name, tile.name);
    setText(row.count, countText(tile.actions, 'action', 'actions'));
  }

  function minecraftTile(row) {
    row.count = el('span');
    row.server = badge('Serveur RCON / ServerTap', 'fa-server');
    row.countBadge = el('span', { class: 'badge badge-muted' }, icon('fa-bolt'), ' ', row.count);
    row.badges = el('div', { class: 'game-tile-badges' });
    const button = el(
      'button',
      { type: 'button', class: 'game-tile-button', title: "Ouvrir l'onglet Minecraft", 'data-game': 'minecraft' },
      el('div', { class: 'game-tile-block game-tile-gold' }, icon('fa-cube')),
      el('div', { class: 'game-tile-name' }, 'Minecraft'),
      row.badges,
    );
    button.addEventListener('click', () => toPage('minecraft'));
    const wrap = el('div', { class: 'game-tile', 'data-game': 'minecraft' }, button);
    menuStops.push(
      registerMenuProvider(wrap, () => [
        { label: 'Ouvrir', icon: 'fa-arrow-right', onSelect: () => toPage('minecraft') },
        { label: 'Voir ses scènes', icon: 'fa-layer-group', onSelect: () => toPage('presets', 'minecraft') },
      ]),
    );
    return wrap;
  }

  function addTile() {
    const button = el(
      'button',
      {
        type: 'button',
        class: 'game-tile-button game-tile-add',
        title: 'Un jeu sans mod : touches clavier ou webhooks',
        disabled: !inApp,
      },
      el('div', { class: 'game-tile-block game-tile-plain' }, icon('fa-plus')),
      el('div', { class: 'game-tile-name' }, 'Ajouter un jeu personnalisé'),
      el('div', { class: 'hint' }, 'Touches clavier ou webhooks'),
    );
    button.addEventListener('click', createGame);
    return el('div', { class: 'game-tile' }, button);
  }

  // The banner of the games not seen yet: made once, its texts and picture written in place.
  function bannerPart() {
    let shown = null;
    const kicker = el('div', { class: 'home-kicker' });
    const line = el('strong');
    const text = el('div', { class: 'games-banner-text' }, kicker, line);
    const picture = el('img', { class: 'games-banner-pic', alt: '' });
    const noPicture = el('div', { class: 'games-banner-pic' }, icon('fa-gamepad'));
    const discover = el(
      'button',
      { type: 'button', class: 'btn btn-primary games-discover' },
      'Découvrir ',
      icon('fa-arrow-right'),
    );
    discover.addEventListener('click', () => openGame(shown.first));
    const close = el(
      'button',
      { type: 'button', class: 'btn btn-ghost games-banner-close', title: 'Masquer', 'aria-label': 'Masquer' },
      icon('fa-xmark'),
    );
    close.addEventListener('click', () => {
      bannerHidden = true;
      markSeen(moddedGames(catalogues.get()).map((e) => e.game));
      drawList();
    });
    const node = el('div', { class: 'games-banner' });
    function draw(b) {
      shown = b;
      const texts = bannerTexts(b.labels);
      setText(kicker, texts.kicker);
      setText(line, texts.line);
      if (b.picture) setAttrs(picture, { src: b.picture });
      place(node, b.picture ? picture : noPicture, text, discover, close);
    }
    return { node, draw };
  }

  const tileKey = (t) => (t.kind === 'personal' ? `jeu:${t.id}` : t.kind);

  // The games' tiles as drawn: a game that leaves the catalogue by itself (its pack withdrawn)
  // while the page is seen keeps its tile's room, unseen, until the page is drawn again, so that
  // the tiles after it stay where they are; one that holds the keyboard goes at once (the keyboard
  // goes to the list, as a row's does). A game that comes meanwhile comes after the others.
  let moddedShown = [];
  function moddedRows(list) {
    const now = new Map(list.map((c) => [c.id, c]));
    const rows = [];
    if (pageSeen(moddedGrid)) {
      for (const c of moddedShown) {
        if (now.has(c.id)) {
          rows.push(now.get(c.id));
          now.delete(c.id);
        } else {
          const tile = moddedGrid.querySelector(`.game-tile[data-game="${CSS.escape(c.id)}"]`);
          if (!tile || !tile.contains(document.activeElement)) rows.push({ id: c.id, gone: true });
        }
      }
    }
    rows.push(...now.values());
    moddedShown = rows;
    return rows;
  }

  function drawList() {
    if (view.kind !== 'list' || left) return;
    if (knownPersonal !== null) knownPersonal = personal;
    const next = model();
    const modded = moddedRows(next.modded);
    keyedRows(moddedGrid, modded, { key: (c) => c.id, build: buildModded, update: updateModded });
    // Until the personal games are read, Minecraft's tile alone: theirs and the one that adds a
    // game come after it with the answer, and nothing moves then.
    keyedRows(
      personalGrid,
      knownPersonal === null && inApp
        ? [{ kind: 'minecraft', actions: next.minecraft }]
        : [
            { kind: 'minecraft', actions: next.minecraft },
            ...next.personal.map((g) => ({ kind: 'personal', ...g })),
            { kind: 'add' },
          ],
      { key: tileKey, build: buildPersonal, update: updatePersonal },
    );
    if (next.banner) banner.draw(next.banner);
    place(
      page,
      header,
      next.banner ? banner.node : null,
      moddedTitle,
      modded.length ? moddedGrid : moddedEmpty,
      personalTitle,
      personalGrid,
    );
  }

  // ----- opening a game ----------------------------------------------------------------------------

  function closeSheet() {
    if (!sheet) return;
    try {
      sheet.unmount();
    } catch (e) {
      console.error('custom game sheet unmount:', e);
    }
    sheet = null;
  }

  // Going from the list to a sheet and back within the page: the keyboard goes with the streamer,
  // to the sheet's way back, then to the tile of the game left.
  const focusedHere = () => page.contains(document.activeElement);
  function focusOn(node) {
    if (node && node.isConnected) focusShown(node);
  }

  function showList() {
    const from = view.id;
    const keyboard = focusedHere();
    closeSheet();
    view = { kind: 'list' };
    readPersonal();
    restartWatch();
    drawList();
    if (!keyboard) return;
    // The tile of the game left, else (the game deleted) the list's heading.
    const tile = [...page.querySelectorAll('.game-tile-button[data-game]')].find((b) => b.dataset.game === from);
    if (tile) focusOn(tile);
    else focusFirst(page);
  }

  // Takes the list (or the sheet shown) out of the page, quietly, for the sheet of `view`.
  function openView(next) {
    const keyboard = focusedHere();
    closeSheet();
    view = next;
    place(page);
    return keyboard;
  }
  // The sheet just mounted in the page is its one part, put in order as the list's parts are: the
  // drawing owns the page's children.
  const keepSheet = () => place(page, page.lastElementChild);

  function openGame(id, tab = 'launch') {
    if (left) return;
    if (isPersonalId(id)) {
      const keyboard = openView({ kind: 'personal', id });
      sheet = { unmount: mountCustomGameSheet(page, { gameId: id, back: showList, go: toPage }) };
      keepSheet();
      if (keyboard) focusOn(page.querySelector('.cg-back'));
      return;
    }
    const entry = entryOf(id);
    if (!entry) return;
    markSeen([id]);
    if (isMinecraft(entry)) {
      toPage('minecraft');
      return;
    }
    const keyboard = openView({ kind: 'sheet', id });
    const s = mountGameSheet(page, {
      entry,
      tab,
      back: showList,
      go: toPage,
      readMods: restartWatch,
      modError: () => modFailure,
    });
    keepSheet();
    s.update(mods.get(id) || null);
    sheet = s;
    if (keyboard) focusOn(page.querySelector('.gs-back'));
  }

  // ----- personal games ---------------------------------------------------------------------------

  async function createGame() {
    const saved = await nameDialog();
    if (!saved || left) return;
    toast(`Jeu « ${saved.name} » créé. Ajoutez-lui des actions.`, 'success');
    personal = personal.filter((g) => g.id !== saved.id).concat([saved]);
    openGame(saved.id);
  }

  async function renameGame(id) {
    const game = personal.find((g) => g.id === id);
    if (!game) return;
    const saved = await nameDialog(game);
    if (!saved || left) return;
    personal = personal.map((g) => (g.id === saved.id ? saved : g));
    drawList();
    toast(`Jeu « ${saved.name} » enregistré.`, 'success');
  }

  async function deleteGame(id) {
    const game = personal.find((g) => g.id === id);
    if (!game || !(await confirmGameDeletion(game)) || left) return;
    try {
      await customGameDelete({ id });
      if (left) return;
      personal = personal.filter((g) => g.id !== id);
      drawList();
      toast(`Jeu « ${game.name} » supprimé.`, 'success');
    } catch (e) {
      if (!left) errorToast(e);
    }
  }

  function takePersonal(list) {
    personal = (Array.isArray(list) ? list : []).filter((g) => g && typeof g.id === 'string');
    knownPersonal = personal;
    drawList();
  }

  let personalLoad = 0;
  function readPersonal() {
    if (!inApp) return;
    const n = ++personalLoad;
    customGamesList().then(
      (list) => !left && n === personalLoad && takePersonal(list),
      (e) => console.warn('custom_games_list:', e),
    );
  }

  // ----- mod records --------------------------------------------------------------------------------

  let stopWatch = () => {};
  function restartWatch() {
    stopWatch();
    stopWatch = watchMods((map, failure) => {
      if (left) return;
      mods = map;
      modFailure = failure;
      if (view.kind === 'list') drawList();
      else if (view.kind === 'sheet' && sheet && sheet.update) sheet.update(mods.get(view.id) || null);
    });
  }

  stops.push(
    catalogues.subscribe(() => drawList()),
    onCustomGamesChanged((list) => {
      personalLoad++;
      if (!left) takePersonal(list);
    }),
    onCollabGamesChanged(() => !left && restartWatch()),
    onInstallProgress(() => {
      if (left) return;
      if (view.kind === 'list') drawList();
      else if (view.kind === 'sheet' && sheet && sheet.update) sheet.update(mods.get(view.id) || null);
    }),
  );
  readPersonal();
  restartWatch();

  if (isPersonalId(arg)) openGame(arg);
  else if (typeof arg === 'string' && entryOf(arg) && !isMinecraft(entryOf(arg))) openGame(arg);
  else drawList();

  return () => {
    left = true;
    stopWatch();
    stops.splice(0).forEach((f) => f());
    menuStops.splice(0).forEach((f) => f());
    closeSheet();
  };
}
