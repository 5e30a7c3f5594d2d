// The sheet of one personal game, opened from the games page: its actions (edit, test, delete),
// what to know, and its server connection. Names and addresses are shown as text only.
import { el, icon } from '../../runtime/dom.js';
import { keyedRows, place, setAttrs, setText } from '../../runtime/drawing.js';
import { inApp } from '../../runtime/shell.js';
import { OUTSIDE_APP } from '../../runtime/client.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { registerMenuProvider, SEPARATOR } from '../../runtime/menu.js';
import { dispatchToast } from '../../runtime/dispatch.js';
import { markBusy } from '../../runtime/focus.js';
import {
  customGameDelete,
  customGameTestAction,
  customGameUpdate,
  customGamesList,
} from '../../runtime/commands.gen.js';
import { onCustomGamesChanged } from '../../runtime/events.gen.js';
import { editAction } from '../../components/custom-games/action-editor.js';
import { connectionPanel } from '../../components/custom-games/connection-panel.js';
import { countdown, keyTestHint } from '../../components/custom-games/countdown.js';
import { confirmActionDeletion, confirmGameDeletion, nameDialog } from '../../components/custom-games/dialogs.js';
import {
  MAX_ACTIONS,
  actionIcon,
  actionSummary,
  countText,
  gameHue,
  usesQuantity,
} from '../../components/custom-games/rules.js';

// A game's coloured block: its hue comes from its id, as a number set on the style.
export function gameBlock(id, large = false) {
  const block = el('div', { class: large ? 'game-block game-block-large' : 'game-block' }, icon('fa-puzzle-piece'));
  block.style.setProperty('--game-hue', String(gameHue(id)));
  return block;
}

const TEST_TITLES = {
  key: 'Compte 3 s (le temps de passer sur le jeu), puis envoie la touche',
  webhook: 'Appelle le webhook maintenant',
  rcon: 'Envoie les commandes au serveur maintenant',
};

// Mounts the sheet of `gameId` in `root`; `back()` returns to the games list, `go` is the page
// switch (to the scenes page). Returns the unmount function.
export function mountCustomGameSheet(root, { gameId, back, go }) {
  let left = false;
  let game = null;
  let deleting = false;
  const busyRows = new Set();
  const page = el('div', { class: 'page cg-sheet' });
  root.appendChild(page);
  const backButton = el('button', { type: 'button', class: 'btn btn-ghost cg-back' }, icon('fa-arrow-left'), ' Jeux');
  backButton.addEventListener('click', () => back());

  if (!inApp) {
    page.append(backButton, el('p', { class: 'notice' }, OUTSIDE_APP));
    return () => {
      left = true;
    };
  }

  const stopMenus = [];
  const head = headPart();
  const actions = actionsPart();
  let panel = null;
  const panelHolder = el('div', { class: 'cg-connection' });

  const knowCard = el(
    'div',
    { class: 'card cg-know' },
    el('div', { class: 'card-header' }, el('h3', null, icon('fa-circle-info'), ' Bon à savoir')),
    el(
      'div',
      { class: 'card-body' },
      el(
        'p',
        null,
        "Touche : le jeu reçoit la touche comme si vous appuyiez dessus, seulement quand son exécutable est au premier plan. Sans exécutable indiqué, aucune touche n'est envoyée.",
      ),
      el(
        'p',
        null,
        'Webhook : une adresse http(s) appelée avec {pseudo}, {cadeau} ou {quantite} (outils comme Streamer.bot, Home Assistant…).',
      ),
      el(
        'p',
        null,
        "Commande serveur : des commandes envoyées au serveur du jeu (Source RCON ou ServerTap pour Minecraft), avec {pseudo}, {cadeau} ou {quantite}. Renseignez d'abord la « Connexion au serveur ».",
      ),
      el('p', null, 'Ces actions apparaissent dans vos scènes sous le nom de ce jeu, comme celles des jeux moddés.'),
      el(
        'button',
        { type: 'button', class: 'btn btn-secondary cg-scenes', onclick: () => go && go('presets', gameId) },
        'Configurer les scènes',
      ),
    ),
  );
  page.append(backButton, knowCard, panelHolder);

  const actionCount = () => (game && Array.isArray(game.actions) ? game.actions.length : 0);

  // The head: the game's block, name, count and program, and its rename and delete buttons.
  function headPart() {
    const title = el('h1');
    const sub = el('div', { class: 'cg-sub' });
    const exe = el('div', { class: 'cg-exe' });
    const rename = el('button', { type: 'button', class: 'btn btn-secondary cg-rename' }, icon('fa-pen'), ' Renommer');
    rename.addEventListener('click', async () => {
      const saved = await nameDialog(game);
      if (saved && !left) {
        take(saved);
        toast(`Jeu « ${saved.name} » enregistré.`, 'success');
      }
    });
    const remove = el(
      'button',
      { type: 'button', class: 'btn btn-danger cg-delete' },
      icon('fa-trash-can'),
      ' Supprimer le jeu',
    );
    remove.addEventListener('click', deleteGame);
    const node = el(
      'div',
      { class: 'cg-head' },
      gameBlock(gameId, true),
      el('div', { class: 'cg-title' }, title, sub, exe),
      el('div', { class: 'cg-head-buttons' }, rename, remove),
    );
    function draw() {
      setText(title, game.name);
      setText(sub, `Jeu personnalisé · ${countText(actionCount(), 'action', 'actions')}`);
      setText(
        exe,
        game.exe
          ? `Exécutable : ${game.exe}`
          : 'Aucun exécutable : les touches ne sont jamais envoyées (indiquez-le avec « Renommer »)',
      );
      // Unusable while the game is deleted, they keep the keyboard.
      markBusy(rename, deleting);
      markBusy(remove, deleting);
    }
    return { node, draw };
  }

  // The actions card: its count and new-action button, then one row per action (known by its id)
  // or the empty state with its own new-action button.
  function actionsPart() {
    const count = el('span', { class: 'badge badge-muted cg-count' });
    const newButton = (extra = '') => {
      const b = el(
        'button',
        { type: 'button', class: `btn btn-primary cg-new-action${extra}` },
        icon('fa-plus'),
        ' Nouvelle action',
      );
      b.addEventListener('click', () => openEditor(null));
      return b;
    };
    const create = newButton();
    const createEmpty = newButton(' cg-new-action-empty');
    const list = el('div', { class: 'cg-action-list', role: 'group', 'aria-label': 'Actions du jeu' });
    const empty = el(
      'div',
      { class: 'empty-state' },
      el('h4', null, 'Aucune action'),
      el(
        'p',
        null,
        'Une action appuie sur une touche du jeu, appelle un webhook ou envoie des commandes RCON. Créez-en une, puis utilisez-la dans une scène.',
      ),
      createEmpty,
    );
    const body = el('div', { class: 'card-body' });
    const node = el(
      'div',
      { class: 'card cg-actions' },
      el('div', { class: 'card-header' }, el('h3', null, icon('fa-bolt'), ' Actions ', count), create),
      body,
    );
    function draw() {
      const items = Array.isArray(game.actions) ? game.actions : [];
      setText(count, String(items.length));
      // At the most actions the button that made the last one keeps the keyboard, marked unusable.
      for (const b of [create, createEmpty]) markBusy(b, deleting || items.length >= MAX_ACTIONS);
      keyedRows(list, items, { key: (a) => a.id, build: buildRow, update: updateRow });
      // The list stays when it empties, so that the keyboard of the last action deleted stays on it.
      place(body, list, items.length ? null : empty);
    }
    return { node, draw };
  }

  const busyOf = (action) => busyRows.has(action.id) || deleting;

  function buildRow(row) {
    row.ico = el('i', { 'aria-hidden': 'true' });
    row.name = el('div', { class: 'cg-action-name' });
    row.summary = el('div', { class: 'cg-action-summary' });
    row.once = el('span', { class: 'tag' });
    row.text = el('div', { class: 'cg-action-text' }, row.name, row.summary);
    row.testIcon = icon('fa-play');
    row.test = el('button', { type: 'button', class: 'btn btn-secondary btn-sm cg-test' }, row.testIcon, ' Tester');
    row.test.addEventListener('click', () => testAction(row.item));
    row.edit = el('button', { type: 'button', class: 'btn btn-ghost btn-sm cg-edit' }, icon('fa-pen'), ' Modifier');
    row.edit.addEventListener('click', () => !busyOf(row.item) && openEditor(row.item));
    row.remove = el(
      'button',
      { type: 'button', class: 'btn btn-ghost btn-sm cg-remove', title: 'Supprimer' },
      icon('fa-trash-can'),
    );
    row.remove.addEventListener('click', () => deleteAction(row.item));
    const node = el(
      'div',
      { class: 'cg-action', 'data-id': row.key },
      el('span', { class: 'cg-action-ico' }, row.ico),
      row.text,
      el('div', { class: 'cg-action-buttons' }, row.test, row.edit, row.remove),
    );
    // The menu reads the row's action as it opens.
    stopMenus.push(
      registerMenuProvider(node, () => {
        const busy = busyOf(row.item);
        return [
          { label: 'Modifier', icon: 'fa-pen', disabled: busy, onSelect: () => openEditor(row.item) },
          { label: 'Tester', icon: 'fa-play', disabled: busy, onSelect: () => testAction(row.item) },
          SEPARATOR,
          {
            label: 'Supprimer',
            icon: 'fa-trash-can',
            danger: true,
            disabled: busy,
            onSelect: () => deleteAction(row.item),
          },
        ];
      }),
    );
    return node;
  }

  function updateRow(row, action) {
    const busy = busyOf(action);
    const type = action.kind && action.kind.type;
    const summary = actionSummary(action);
    row.node.classList.toggle('busy', busy);
    setAttrs(row.ico, { class: `fa-solid ${actionIcon(action)}` });
    setText(row.name, action.name);
    setText(row.summary, summary);
    setAttrs(row.summary, { title: summary });
    const once = usesQuantity(action.kind);
    if (once) {
      const hook = type === 'webhook';
      setText(row.once, hook ? 'Appelé une fois avec la quantité' : 'Envoyé une fois avec la quantité');
      setAttrs(row.once, {
        title: hook
          ? 'Un combo ×N appelle le webhook une seule fois avec {quantite} = N.'
          : 'Un combo ×N envoie les commandes une seule fois avec {quantite} = N.',
      });
    }
    place(row.text, row.name, row.summary, once ? row.once : null);
    // Marked unusable rather than disabled while the row's work runs: a disabled button loses the
    // keyboard to the page's body, and the row deleted then could not hand it to the list. The
    // buttons' work refuses a busy row by itself.
    setAttrs(row.test, { title: TEST_TITLES[type] || TEST_TITLES.webhook });
    setAttrs(row.testIcon, { class: `fa-solid ${busyRows.has(action.id) ? 'fa-spinner fa-spin' : 'fa-play'}` });
    setAttrs(row.remove, { 'aria-label': `Supprimer ${action.name}` });
    for (const b of [row.test, row.edit, row.remove]) markBusy(b, !!busy);
  }

  function drawActions() {
    actions.draw();
  }

  function draw() {
    head.draw();
    actions.draw();
    if (!panel) {
      panel = connectionPanel(game, (g) => !left && take(g, false));
      panelHolder.appendChild(panel.el);
      place(page, backButton, head.node, actions.node, knowCard, panelHolder);
    }
  }

  // Takes a newer record of the game (from an answer or from outside).
  function take(next, toPanel = true) {
    game = next;
    draw();
    if (toPanel && panel) panel.update(next);
  }

  async function openEditor(action) {
    const saved = await editAction(() => game, action);
    if (!saved || left) return;
    take(saved);
    if (action) toast('Action enregistrée.', 'success');
    else {
      const last = saved.actions && saved.actions[saved.actions.length - 1];
      toast(`Action « ${last ? last.name : ''} » créée.`, 'success');
    }
  }

  async function testAction(action) {
    if (busyOf(action)) return;
    const key = action.kind && action.kind.type === 'key';
    busyRows.add(action.id);
    drawActions();
    const layer = key ? countdown(3000, keyTestHint(game.exe)) : null;
    try {
      const ack = await customGameTestAction({ gameId: game.id, actionId: action.id, delayMs: key ? 3000 : 0 });
      if (!left) dispatchToast(action.name, ack);
    } catch (e) {
      if (!left) errorToast(e);
    } finally {
      if (layer) layer.close();
      busyRows.delete(action.id);
      if (!left && game) drawActions();
    }
  }

  async function deleteAction(action) {
    if (busyOf(action) || !(await confirmActionDeletion(action)) || left || busyOf(action)) return;
    busyRows.add(action.id);
    drawActions();
    try {
      const saved = await customGameUpdate({
        game: { ...game, actions: game.actions.filter((a) => a.id !== action.id) },
      });
      busyRows.delete(action.id);
      if (left) return;
      take(saved);
      toast(`Action « ${action.name} » supprimée.`, 'success');
    } catch (e) {
      busyRows.delete(action.id);
      if (!left) {
        errorToast(e);
        drawActions();
      }
    }
  }

  async function deleteGame() {
    if (deleting || !(await confirmGameDeletion(game)) || left || deleting) return;
    deleting = true;
    draw();
    try {
      await customGameDelete({ id: game.id });
      if (left) return;
      toast(`Jeu « ${game.name} » supprimé.`, 'success');
      back();
    } catch (e) {
      deleting = false;
      if (!left) {
        errorToast(e);
        draw();
      }
    }
  }

  function fromList(list) {
    const found = (Array.isArray(list) ? list : []).find((g) => g && g.id === gameId);
    if (found) return take(found);
    if (deleting) return;
    toast("Ce jeu personnalisé n'existe plus.", 'warning');
    back();
  }

  let load = 0;
  const stopChanged = onCustomGamesChanged((list) => {
    if (left) return;
    load += 1;
    fromList(list);
  });
  const mine = ++load;
  customGamesList().then(
    (list) => {
      if (!left && mine === load) fromList(list);
    },
    (e) => {
      if (left) return;
      errorToast(e);
      back();
    },
  );

  return () => {
    left = true;
    stopChanged();
    stopMenus.splice(0).forEach((f) => f());
  };
}
