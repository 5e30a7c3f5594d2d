// Importing a scene by its share code: before anything of a custom game is added, the streamer
// sees every host its web hooks call (this PC's own named as such) and every key press and
// console command its actions run, and says yes to each list. The back end refuses the import
// until then, naming what it needs confirmed.
import { el } from '../runtime/dom.js';
import { errorText } from '../runtime/errors.js';
import { confirmPrompt } from '../runtime/dialog.js';
import { sceneImportCode } from '../runtime/commands.gen.js';
import { actionLines, confirmationAsked, webhookLines } from './scene-import-rules.js';

// Imports the scene of `code`, asking each confirmation the back end needs. Resolves with the
// imported scene ({name, notes}), or null when the streamer said no; other failures are thrown.
export async function importSceneCode(code) {
  const consent = { acceptedHosts: [], acceptedActions: [] };
  for (;;) {
    try {
      return await sceneImportCode({ code, ...consent });
    } catch (e) {
      const text = errorText(e);
      const hosts = confirmationAsked(text, 'CONFIRMER_WEBHOOKS:');
      const actions = hosts ? null : confirmationAsked(text, 'CONFIRMER_ACTIONS:');
      if (!hosts && !actions) throw e;
      const lines = hosts ? webhookLines(hosts) : actionLines(actions);
      const ok = await confirmPrompt(
        'Importer la scène',
        lines.map((line) => el('p', null, line)),
        'Importer quand même',
        true,
        { over: true },
      );
      if (!ok) return null;
      if (hosts) consent.acceptedHosts = hosts;
      else consent.acceptedActions = actions;
    }
  }
}
