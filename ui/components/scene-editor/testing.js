// The test of a rule: its actions sent to the game now, one after another (a destructive one
// asked first; a personal game's key action after a countdown), each answered by a toast.
import { toast, errorToast } from '../../runtime/toast.js';
import { confirmPrompt } from '../../runtime/dialog.js';
import * as stores from '../../runtime/stores.js';
import { customGameTestAction, customGamesList, testAction } from '../../runtime/commands.gen.js';
import { countdown, keyTestHint } from '../custom-games/countdown.js';
import { KEY_TEST_DELAY_MS, testAnswer, testParams } from './rules.js';
import { actionsOf, entry, personal, present } from './state.js';

export async function runTest(s, rule) {
  if (!present(s, rule) || s.testing.has(rule)) return;
  if (!actionsOf(rule).length) {
    toast('Ajoutez une action à tester.', 'info');
    return;
  }
  // « Tester » is busy while the rule's actions run (marked unusable, it keeps the keyboard).
  s.testing.add(rule);
  showTesting(s, rule);
  try {
    let game = null;
    if (personal(s)) {
      try {
        const games = await customGamesList();
        game = (Array.isArray(games) ? games : []).find((g) => g && g.id === s.scene.game) || null;
      } catch (e) {
        if (present(s, rule)) errorToast(e);
        return;
      }
    }
    for (const action of actionsOf(rule).slice()) {
      if (!present(s, rule)) return;
      await testOne(s, action || {}, game);
    }
  } finally {
    s.testing.delete(rule);
    showTesting(s, rule);
  }
}

function showTesting(s, rule) {
  if (present(s, rule)) s.drawCard(rule);
}

async function testOne(s, action, game) {
  const name = stores.actionLabel(action.game, action.action_id);
  const catalog = entry(s);
  const def =
    action.game !== 'overlay' && catalog && Array.isArray(catalog.actions)
      ? catalog.actions.find((a) => a && a.id === action.action_id)
      : null;
  if (def && def.dangerous) {
    const go = await confirmPrompt(
      'Action destructrice',
      `« ${name} » peut détruire des éléments dans le jeu. L'envoyer quand même ?`,
      'Envoyer',
      true,
    );
    if (!go || !s.alive) return;
  }
  const own =
    game && action.game === game.id && Array.isArray(game.actions)
      ? game.actions.find((a) => a && a.id === action.action_id)
      : null;
  const key = !!(own && own.kind && own.kind.type === 'key');
  const layer = key ? countdown(KEY_TEST_DELAY_MS, keyTestHint(game.exe)) : null;
  try {
    const ack = key
      ? await customGameTestAction({ gameId: game.id, actionId: action.action_id, delayMs: KEY_TEST_DELAY_MS })
      : await testAction({
          game: action.game,
          action: action.action_id,
          count: 1,
          params: testParams(action.params),
        });
    if (!s.alive) return;
    const { text, level } = testAnswer(name, ack);
    toast(text, level);
  } catch (e) {
    if (s.alive) errorToast(e);
  } finally {
    if (layer) layer.close();
  }
}
