// The games page: every game a scene can drive (the modded games of the catalogues, Minecraft and
// the personal games) and, on a click, a game's sheet. The list is described by a plain model and
// drawn again only when that model changes, so that hovered and focused cards stay in place.
import { el, icon } from '../../runtime/dom.js';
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
  installButton,
  installProgress,
  installRunning,
  onInstallProgress,
  updateButton,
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

export function mountGames(root, { go, arg } = {}) {
  let left = false;
  let mods = new Map();
  let modFailure = null; // the text of the last failed read of the mod records
  let personal = [];
  let seen = parseSeen(readLocal(SEEN_KEY));
  let bannerHidden = false;
  let shown = null; // the model on screen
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
    const running = installRunning();
    const cards = modded.map((e) => {
      const mod = mods.get(e.game) || null;
      return {
        id: e.game,
        label: gameLabel(e.game, list),
        title: typeof e.description === 'string' && e.description ? e.description : gameLabel(e.game, list),
        author: typeof e.author === 'string' && e.author ? e.author : null,
        picture: cardPicture(e),
        rcon: e.transport === 'rcon',
        unseen: !seenSet.has(e.game),
        mod,
        progress: installProgress(e.game),
        running,
      };
    });
    const ordered = cards.filter((c) => c.unseen).concat(cards.filter((c) => !c.unseen));
    const unseen = ordered.filter((c) => c.unseen);
    const mc = (Array.isArray(list) ? list : []).find(isMinecraft);
    return {
      inApp,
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

  // ----- the list ---------------------------------------------------------------------------------

  function badge(text, ico, cls = 'badge-muted', title = null) {
    return el('span', { class: `badge ${cls}`, title }, icon(ico), ' ', text);
  }

  function moddedCard(card) {
    const entry = entryOf(card.id);
    const button = el('button', { type: 'button', class: 'game-tile-button', title: card.title, 'data-game': card.id });
    if (card.picture) {
      button.append(
        el('div', { class: 'game-tile-cover' }, el('img', { src: card.picture, alt: '' })),
        el(
          'div',
          { class: 'game-tile-name' },
          card.label,
          card.author ? el('span', { class: 'game-tile-author' }, `par ${card.author}`) : null,
        ),
      );
    } else {
      button.append(
        moddedBlock(entry),
        el(
          'div',
          { class: 'game-tile-name' },
          card.label,
          card.author ? el('span', { class: 'game-tile-author' }, `par ${card.author}`) : null,
        ),
      );
    }
    const build = buildBadge(card.mod);
    button.append(
      el(
        'div',
        { class: 'game-tile-badges' },
        card.unseen ? badge('Nouveau', 'fa-star', 'badge-gold') : null,
        card.mod && card.mod.game_running === true ? badge('En cours', 'fa-circle', 'badge-success') : null,
        build,
      ),
    );
    button.addEventListener('click', () => openGame(card.id));
    const after = () => restartWatch();
    const install = installAvailable()
      ? updateButton(entry, card.mod, { small: true, after }) || installButton(entry, card.mod, { small: true, after })
      : null;
    const settings = el(
      'button',
      {
        type: 'button',
        class: 'btn btn-ghost btn-sm game-tile-settings',
        title: `Réglages de ${card.label}`,
        'aria-label': `Réglages de ${card.label}`,
      },
      icon('fa-sliders'),
      install ? null : ' Réglages',
    );
    settings.addEventListener('click', () => openGame(card.id, 'settings'));
    const wrap = el(
      'div',
      { class: card.unseen ? 'game-tile new' : 'game-tile', 'data-game': card.id },
      button,
      el('div', { class: 'game-tile-actions' }, install, settings),
    );
    menuStops.push(
      registerMenuProvider(wrap, () => [
        { label: 'Ouvrir la fiche', icon: 'fa-arrow-right', onSelect: () => openGame(card.id) },
        { label: 'Réglages', icon: 'fa-sliders', onSelect: () => openGame(card.id, 'settings') },
        SEPARATOR,
        ...gameMenuEntries(entry, mods.get(card.id) || null).map((item) => ({
          ...item,
          onSelect: async () => {
            await item.onSelect();
            restartWatch();
          },
        })),
        SEPARATOR,
        { label: 'Voir ses scènes', icon: 'fa-layer-group', onSelect: () => toPage('presets', card.id) },
      ]),
    );
    return wrap;
  }

  function minecraftCard(actions) {
    const block = el('div', { class: 'game-tile-block game-tile-gold' }, icon('fa-cube'));
    const button = el(
      'button',
      { type: 'button', class: 'game-tile-button', title: "Ouvrir l'onglet Minecraft", 'data-game': 'minecraft' },
      block,
      el('div', { class: 'game-tile-name' }, 'Minecraft'),
      el(
        'div',
        { class: 'game-tile-badges' },
        badge('Serveur RCON / ServerTap', 'fa-server'),
        actions === null ? null : badge(countText(actions, 'action', 'actions'), 'fa-bolt'),
      ),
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

  function personalCard(g) {
    const button = el(
      'button',
      { type: 'button', class: 'game-tile-button', title: g.name, 'data-game': g.id },
      gameBlock(g.id),
      el('div', { class: 'game-tile-name' }, g.name),
      el(
        'div',
        { class: 'game-tile-badges' },
        badge('Personnalisé', 'fa-puzzle-piece'),
        badge(countText(g.actions, 'action', 'actions'), 'fa-bolt'),
      ),
    );
    button.addEventListener('click', () => openGame(g.id));
    const wrap = el('div', { class: 'game-tile', 'data-game': g.id }, button);
    menuStops.push(
      registerMenuProvider(wrap, () => [
        { label: 'Ouvrir', icon: 'fa-arrow-right', onSelect: () => openGame(g.id) },
        { label: 'Renommer', icon: 'fa-pen', disabled: !inApp, onSelect: () => renameGame(g.id) },
        { label: 'Voir ses scènes', icon: 'fa-layer-group', onSelect: () => toPage('presets', g.id) },
        SEPARATOR,
        {
          label: 'Supprimer le jeu',
          icon: 'fa-trash-can',
          danger: true,
          disabled: !inApp,
          onSelect: () => deleteGame(g.id),
        },
      ]),
    );
    return wrap;
  }

  function addCard() {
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

  function bannerView(b) {
    const { kicker, line } = bannerTexts(b.labels);
    const discover = el(
      'button',
      { type: 'button', class: 'btn btn-primary games-discover' },
      'Découvrir ',
      icon('fa-arrow-right'),
    );
    discover.addEventListener('click', () => openGame(b.first));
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
    return el(
      'div',
      { class: 'games-banner' },
      b.picture
        ? el('img', { class: 'games-banner-pic', src: b.picture, alt: '' })
        : el('div', { class: 'games-banner-pic' }, icon('fa-gamepad')),
      el('div', { class: 'games-banner-text' }, el('div', { class: 'home-kicker' }, kicker), el('strong', null, line)),
      discover,
      close,
    );
  }

  function drawList(force = false) {
    if (view.kind !== 'list' || left) return;
    const next = model();
    const text = JSON.stringify(next);
    if (!force && shown === text) return;
    shown = text;
    menuStops.splice(0).forEach((f) => f());
    page.textContent = '';
    // Node.append writes a null as the text "null": the parts left out are filtered first.
    const parts = [
      el(
        'div',
        { class: 'page-header' },
        el('h1', null, 'Jeux'),
        el('p', null, 'Vos jeux moddés, Minecraft et vos jeux personnalisés. Cliquez sur un jeu pour ouvrir sa fiche.'),
      ),
      next.banner ? bannerView(next.banner) : null,
      el('h2', { class: 'games-section' }, icon('fa-gamepad'), ' Jeux moddés'),
      next.modded.length
        ? el('div', { class: 'games-grid games-modded' }, next.modded.map(moddedCard))
        : el(
            'div',
            { class: 'empty-state games-empty' },
            el('h4', null, 'Aucun jeu moddé'),
            el('p', null, inApp ? "Aucun catalogue de jeu n'est chargé." : OUTSIDE_APP),
          ),
      el('h2', { class: 'games-section' }, icon('fa-puzzle-piece'), ' Minecraft et jeux personnalisés'),
      el(
        'div',
        { class: 'games-grid games-personal' },
        minecraftCard(next.minecraft),
        next.personal.map(personalCard),
        addCard(),
      ),
    ];
    page.append(...parts.filter((part) => part !== null));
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

  function showList() {
    closeSheet();
    view = { kind: 'list' };
    menuStops.splice(0).forEach((f) => f());
    readPersonal();
    restartWatch();
    drawList(true);
  }

  function openGame(id, tab = 'launch') {
    if (left) return;
    if (isPersonalId(id)) {
      closeSheet();
      menuStops.splice(0).forEach((f) => f());
      view = { kind: 'personal', id };
      shown = null;
      page.textContent = '';
      sheet = { unmount: mountCustomGameSheet(page, { gameId: id, back: showList, go: toPage }) };
      return;
    }
    const entry = entryOf(id);
    if (!entry) return;
    markSeen([id]);
    if (isMinecraft(entry)) {
      toPage('minecraft');
      return;
    }
    closeSheet();
    menuStops.splice(0).forEach((f) => f());
    view = { kind: 'sheet', id };
    shown = null;
    page.textContent = '';
    const s = mountGameSheet(page, {
      entry,
      tab,
      back: showList,
      go: toPage,
      readMods: restartWatch,
      modError: () => modFailure,
    });
    s.update(mods.get(id) || null);
    sheet = s;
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
  else drawList(true);

  return () => {
    left = true;
    stopWatch();
    stops.splice(0).forEach((f) => f());
    menuStops.splice(0).forEach((f) => f());
    closeSheet();
  };
}
