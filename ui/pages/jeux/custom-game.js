// The sheet of one personal game, opened from the games page: its actions (edit, test, delete),
// what to know, and its server connection. Names and addresses are shown as text only.
import { el, icon } from '../../runtime/dom.js';
import { inApp } from '../../runtime/shell.js';
import { OUTSIDE_APP } from '../../runtime/client.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { registerMenuProvider, SEPARATOR } from '../../runtime/menu.js';
import { dispatchToast } from '../../runtime/dispatch.js';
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

  const head = el('div', { class: 'cg-head' });
  const actionsCard = el('div', { class: 'card cg-actions' });
  let panel = null;
  const panelHolder = el('div', { class: 'cg-connection' });
  const stopMenus = [];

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
  page.append(backButton, head, actionsCard, knowCard, panelHolder);

  const newActionButton = (extra = '') => {
    const b = el(
      'button',
      {
        type: 'button',
        class: `btn btn-primary cg-new-action${extra}`,
        disabled: deleting || actionCount() >= MAX_ACTIONS,
      },
      icon('fa-plus'),
      ' Nouvelle action',
    );
    b.addEventListener('click', () => openEditor(null));
    return b;
  };
  const actionCount = () => (game && Array.isArray(game.actions) ? game.actions.length : 0);

  function drawHead() {
    head.textContent = '';
    const rename = el(
      'button',
      { type: 'button', class: 'btn btn-secondary cg-rename', disabled: deleting },
      icon('fa-pen'),
      ' Renommer',
    );
    rename.addEventListener('click', async () => {
      const saved = await nameDialog(game);
      if (saved && !left) {
        take(saved);
        toast(`Jeu « ${saved.name} » enregistré.`, 'success');
      }
    });
    const remove = el(
      'button',
      { type: 'button', class: 'btn btn-danger cg-delete', disabled: deleting },
      icon('fa-trash-can'),
      ' Supprimer le jeu',
    );
    remove.addEventListener('click', deleteGame);
    head.append(
      gameBlock(game.id, true),
      el(
        'div',
        { class: 'cg-title' },
        el('h1', null, game.name),
        el('div', { class: 'cg-sub' }, `Jeu personnalisé · ${countText(actionCount(), 'action', 'actions')}`),
        el(
          'div',
          { class: 'cg-exe' },
          game.exe
            ? `Exécutable : ${game.exe}`
            : 'Aucun exécutable : les touches ne sont jamais envoyées (indiquez-le avec « Renommer »)',
        ),
      ),
      el('div', { class: 'cg-head-buttons' }, rename, remove),
    );
  }

  function row(action) {
    const busy = busyRows.has(action.id) || deleting;
    const type = action.kind && action.kind.type;
    const summary = actionSummary(action);
    const once = usesQuantity(action.kind)
      ? type === 'webhook'
        ? el(
            'span',
            { class: 'tag', title: 'Un combo ×N appelle le webhook une seule fois avec {quantite} = N.' },
            'Appelé une fois avec la quantité',
          )
        : el(
            'span',
            { class: 'tag', title: 'Un combo ×N envoie les commandes une seule fois avec {quantite} = N.' },
            'Envoyé une fois avec la quantité',
          )
      : null;
    const testButton = el(
      'button',
      {
        type: 'button',
        class: 'btn btn-secondary btn-sm cg-test',
        title: TEST_TITLES[type] || TEST_TITLES.webhook,
        disabled: busy,
      },
      icon(busyRows.has(action.id) ? 'fa-spinner fa-spin' : 'fa-play'),
      ' Tester',
    );
    testButton.addEventListener('click', () => testAction(action));
    const editButton = el(
      'button',
      { type: 'button', class: 'btn btn-ghost btn-sm cg-edit', disabled: busy },
      icon('fa-pen'),
      ' Modifier',
    );
    editButton.addEventListener('click', () => openEditor(action));
    const deleteButton = el(
      'button',
      {
        type: 'button',
        class: 'btn btn-ghost btn-sm cg-remove',
        title: 'Supprimer',
        'aria-label': `Supprimer ${action.name}`,
        disabled: busy,
      },
      icon('fa-trash-can'),
    );
    deleteButton.addEventListener('click', () => deleteAction(action));
    const node = el(
      'div',
      { class: busy ? 'cg-action busy' : 'cg-action', 'data-id': action.id },
      el('span', { class: 'cg-action-ico' }, icon(actionIcon(action))),
      el(
        'div',
        { class: 'cg-action-text' },
        el('div', { class: 'cg-action-name' }, action.name),
        el('div', { class: 'cg-action-summary', title: summary }, summary),
        once,
      ),
      el('div', { class: 'cg-action-buttons' }, testButton, editButton, deleteButton),
    );
    stopMenus.push(
      registerMenuProvider(node, () => [
        { label: 'Modifier', icon: 'fa-pen', disabled: busy, onSelect: () => openEditor(action) },
        { label: 'Tester', icon: 'fa-play', disabled: busy, onSelect: () => testAction(action) },
        SEPARATOR,
        {
          label: 'Supprimer',
          icon: 'fa-trash-can',
          danger: true,
          disabled: busy,
          onSelect: () => deleteAction(action),
        },
      ]),
    );
    return node;
  }

  function drawActions() {
    stopMenus.splice(0).forEach((f) => f());
    actionsCard.textContent = '';
    const list = Array.isArray(game.actions) ? game.actions : [];
    actionsCard.append(
      el(
        'div',
        { class: 'card-header' },
        el(
          'h3',
          null,
          icon('fa-bolt'),
          ' Actions ',
          el('span', { class: 'badge badge-muted cg-count' }, String(list.length)),
        ),
        newActionButton(),
      ),
      el(
        'div',
        { class: 'card-body' },
        list.length
          ? list.map(row)
          : el(
              'div',
              { class: 'empty-state' },
              el('h4', null, 'Aucune action'),
              el(
                'p',
                null,
                'Une action appuie sur une touche du jeu, appelle un webhook ou envoie des commandes RCON. Créez-en une, puis utilisez-la dans une scène.',
              ),
              newActionButton(' cg-new-action-empty'),
            ),
      ),
    );
  }

  function draw() {
    drawHead();
    drawActions();
    if (!panel) {
      panel = connectionPanel(game, (g) => !left && take(g, false));
      panelHolder.appendChild(panel.el);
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
    if (!(await confirmActionDeletion(action)) || left) return;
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
    if (!(await confirmGameDeletion(game)) || left) return;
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
