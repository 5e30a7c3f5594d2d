// The canvas editor's store, save and leave: the working copy follows the back end's list (a
// creation deleted elsewhere is gone), one save sends the whole creation, the leave guard asks
// before unsaved work is dropped; the editor's reads and subscriptions start here.
import { toast, errorToast } from '../../runtime/toast.js';
import { modal } from '../../runtime/dialog.js';
import { setLeaveGuard } from '../../runtime/page.js';
import { linksDialog } from '../../components/links-dialog.js';
import { creationsList, creationsSave, getGifts } from '../../runtime/commands.gen.js';
import { onCreationsChanged, onGiftsUpdated, onOverlaysChanged, onPresetsChanged } from '../../runtime/events.gen.js';
import { followOverlayStatus } from '../../runtime/overlay-server.js';
import { creationLinks } from './creations-rules.js';
import { clone, stored } from './editor-state.js';

// Holds the leave guard, subscribes and reads; answers save, close and openLinks.
export function editorStore(ed) {
  function fromList(list) {
    if (!ed.alive || !Array.isArray(list)) return;
    const stored = list.find((c) => c && c.key === ed.key);
    if (!stored) {
      if (ed.working && !ed.gone) toast('Cette création a été supprimée.', 'warning');
      ed.gone = true;
      ed.saved = null;
      ed.working = null;
      ed.frameSrc = null;
      ed.buildFrame();
      ed.refresh();
      return;
    }
    const first = !ed.working;
    const clean = !ed.dirty();
    ed.saved = clone(stored);
    if (first || clean) ed.working = clone(stored);
    ed.placeSurface();
    ed.layoutZoom();
    ed.buildFrame();
    ed.scheduleDraft();
    ed.refresh();
  }

  async function save() {
    if (ed.saving || ed.gone || !ed.working) return !ed.gone;
    if (!ed.dirty()) return true;
    ed.saving = true;
    ed.refresh();
    const sent = ed.working;
    try {
      const answer = await creationsSave({ creation: sent });
      ed.saved = clone(answer);
      if (ed.working === sent) ed.working = clone(answer);
      toast('Création enregistrée', 'success', 2500);
      return true;
    } catch (e) {
      errorToast(e);
      return false;
    } finally {
      ed.saving = false;
      ed.scheduleDraft();
      ed.refresh();
    }
  }

  // Whether the editor may be left: at once when clean, else the streamer decides.
  function confirmLeave() {
    if (!ed.dirty()) return Promise.resolve(true);
    if (ed.asking) return ed.asking;
    ed.asking = modal({
      title: 'Quitter sans enregistrer ?',
      body: `Les modifications de « ${ed.working.name} » ne sont pas enregistrées.`,
      buttons: [
        { label: 'Rester', value: 'stay', class: 'btn-ghost' },
        { label: 'Quitter sans enregistrer', value: 'leave', class: 'btn-danger' },
        { label: 'Enregistrer et quitter', value: 'save', class: 'btn-primary' },
      ],
    })
      .then((v) => (v === 'save' ? save() : v === 'leave'))
      .finally(() => {
        ed.asking = null;
      });
    return ed.asking;
  }
  if (ed.options.ownGuard !== false) ed.stops.push(setLeaveGuard(confirmLeave));
  const onUnload = (e) => {
    if (ed.dirty()) {
      e.preventDefault();
      e.returnValue = '';
    }
  };
  window.addEventListener('beforeunload', onUnload);
  ed.stops.push(() => window.removeEventListener('beforeunload', onUnload));

  async function close() {
    if (await confirmLeave()) ed.onClose();
  }

  function openLinks() {
    const { link } = creationLinks(ed.status, ed.key);
    if (!link) return;
    const portrait = ed.format() === 'portrait';
    linksDialog({
      name: ed.working ? ed.working.name : 'cette page',
      link,
      whole: portrait ? '1080 × 1920' : '1920 × 1080',
      half: portrait ? '1080 × 960' : '1920 × 540',
    });
  }

  if (ed.options.onHandle)
    ed.options.onHandle({
      dirty: ed.dirty,
      save,
      confirmLeave,
      // Shown again (a page tab came back): the layout and every mark drawn anew.
      shown: () => {
        ed.wide = stored('wide') === '1';
        ed.applyWide();
        ed.laidOut = '';
        ed.refresh();
      },
    });
  ed.stops.push(onCreationsChanged(fromList));
  ed.stops.push(
    onGiftsUpdated(() => {
      getGifts()
        .then((list) => (ed.gifts = Array.isArray(list) ? list : []))
        .catch(() => {});
    }),
  );
  // The scenes file changed: its names, and the rows of every scene a grid uses, again.
  ed.stops.push(
    onPresetsChanged(() => {
      ed.readScenes().catch(() => {});
      for (const scene of [...ed.rowSeq.keys()]) ed.readRows(scene);
    }),
  );
  ed.stops.push(onOverlaysChanged(() => ed.readWins()));
  ed.readWins();
  getGifts()
    .then((list) => (ed.gifts = Array.isArray(list) ? list : []))
    .catch(() => {});
  ed.readScenes().catch(() => {});
  // The server's state at once; the links check that follows only chooses the links' host.
  ed.stops.push(
    followOverlayStatus((s) => {
      ed.status = s;
      ed.buildFrame();
      ed.refresh();
    }, errorToast),
  );
  ed.buildFrame();
  ed.applyWide();
  ed.refresh();
  creationsList().then(fromList).catch(errorToast);
  return { save, close, openLinks };
}
