// The Minecraft page: the link to the streamer's server and the library of actions that the
// scenes send to it.
import { el, icon } from '../../runtime/dom.js';
import { errorToast } from '../../runtime/toast.js';
import { inApp, OUTSIDE_APP } from '../../runtime/client.js';
import { minecraftGetConfig, minecraftListActions } from '../../runtime/commands.gen.js';
import { onMinecraftChanged } from '../../runtime/events.gen.js';
import { createConnectionCard } from './connection.js';
import { createActionsCard } from './actions.js';

export function mountMinecraft(root) {
  let alive = true;
  const isAlive = () => alive;
  const connection = createConnectionCard(isAlive);
  const cardOfActions = createActionsCard(isAlive);
  // The note under the actions comes with them: drawn before, it would be pushed down when the
  // list came.
  const note = el(
    'p',
    { class: 'hint mc-note', hidden: true },
    icon('fa-layer-group'),
    ' Les actions créées ici se choisissent ensuite dans les Scènes (jeu « Minecraft »).',
  );
  const library = {
    card: cardOfActions.card,
    setActions(list) {
      cardOfActions.setActions(list);
      note.hidden = false;
    },
  };
  root.appendChild(
    el(
      'div',
      { class: 'page minecraft' },
      el(
        'div',
        { class: 'card mc-header' },
        el('span', { class: 'mc-header-icon' }, icon('fa-cube')),
        el(
          'div',
          { class: 'mc-header-text' },
          el('h1', null, 'Minecraft'),
          el('p', { class: 'subtitle' }, 'Reliez votre serveur Minecraft pour que le live y déclenche des actions'),
        ),
        connection.pill,
      ),
      inApp ? null : el('p', { class: 'mc-outside' }, OUTSIDE_APP),
      connection.card,
      library.card,
      note,
    ),
  );
  if (!inApp) {
    // Nothing is read: the link's state is unknown here.
    connection.pill.hidden = true;
    library.setActions([]);
    return () => {
      alive = false;
    };
  }

  // Each read is numbered: only the latest answer of each kind is used, none after leaving.
  let configLoad = 0;
  let actionsLoad = 0;
  const readConfig = () => {
    const n = ++configLoad;
    minecraftGetConfig().then(
      (view) => alive && n === configLoad && connection.setLink(view),
      (e) => alive && errorToast(e),
    );
  };
  const readActions = () => {
    const n = ++actionsLoad;
    minecraftListActions().then(
      (list) => alive && n === actionsLoad && library.setActions(list),
      (e) => alive && errorToast(e),
    );
  };
  const stop = onMinecraftChanged((payload) => {
    if (!alive || !payload || typeof payload !== 'object') return;
    // A pushed change is newer than any read still on its way.
    if (payload.config) {
      configLoad++;
      connection.setLink(payload.config);
    }
    if (Array.isArray(payload.actions)) {
      actionsLoad++;
      library.setActions(payload.actions);
    }
  });
  readConfig();
  readActions();
  return () => {
    alive = false;
    stop();
  };
}
