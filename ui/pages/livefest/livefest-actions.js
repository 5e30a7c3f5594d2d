// The ZEZA Fest page's overlay actions: creating an overlay from a template (its settings open at
// once), deleting one, and running a command whose failure is told.
import { toast, errorToast } from '../../runtime/toast.js';
import { confirmPrompt } from '../../runtime/dialog.js';
import { inApp, OUTSIDE_APP } from '../../runtime/client.js';
import { livefestAdd, livefestDelete } from '../../runtime/commands.gen.js';

export function livefestActions(lf) {
  async function run(action) {
    try {
      await action();
    } catch (e) {
      errorToast(e);
    }
  }

  async function create(template) {
    if (!inApp) return toast(OUTSIDE_APP, 'info');
    let answer;
    try {
      answer = await livefestAdd({ kind: template.kind });
    } catch (e) {
      return errorToast(e);
    }
    if (!lf.alive || !Array.isArray(answer)) return;
    lf.apply(answer[0]);
    lf.draw();
    toast(`« ${template.label} » créé : copie son lien dans OBS ou TikTok ZEZA Studio.`, 'success');
    lf.openSettings(answer[1]);
  }

  async function remove(o) {
    if (!inApp) return toast(OUTSIDE_APP, 'info');
    const ok = await confirmPrompt(
      'Supprimer cet overlay ?',
      `« ${o.name} » disparaît ; son lien dans OBS n'affichera plus rien.`,
      'Supprimer',
      true,
    );
    if (!ok) return;
    try {
      lf.apply(await livefestDelete({ key: o.key }));
      lf.draw();
    } catch (e) {
      errorToast(e);
    }
  }

  return { run, create, remove };
}
