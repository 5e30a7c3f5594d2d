// What the overlay cards do: rename, duplicate, export, import, the resets with their
// confirmations, the game controls and the timer's time, tests, launches and deletion. Every
// command that changes the list is followed by a new read of the list.
import { el } from '../../runtime/dom.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { confirmPrompt, textPrompt } from '../../runtime/dialog.js';
import { openFile, saveFile } from '../../runtime/files.js';
import {
  getPresets,
  overlaysDelete,
  overlaysDuplicate,
  overlaysExport,
  overlaysGameControl,
  overlaysGoalReset,
  overlaysImport,
  overlaysJarEmpty,
  overlaysLaunch,
  overlaysUpdate,
  overlaysValorantReset,
  overlaysWinReset,
  overlaysWordBoardReset,
  overlaysWordBoardStartRound,
} from '../../runtime/commands.gen.js';
import {
  exportFileName,
  launchingScenes,
  parseTimeAdjust,
  roundLength,
  sceneWarning,
  TIME_NOT_UNDERSTOOD,
} from '../../components/overlay-editor/overlay-rules.js';

export const OVERLAY_FILES = [{ name: 'Overlay Trovalen', extensions: ['json'] }];

const nameOf = (instance) => instance.name || '';

// The reset of each resettable kind: title, message, confirm label, command and toast.
function resetOf(instance) {
  const name = nameOf(instance);
  switch (instance.kind) {
    case 'goal_bar':
      return [
        'Remettre la barre à zéro',
        `La barre « ${name} » repart de 0, et son compteur de tours aussi.`,
        'Remettre à zéro',
        () => overlaysGoalReset({ id: instance.id }),
        'Barre remise à zéro.',
      ];
    case 'win':
      return [
        'Remettre le compteur à zéro',
        `Le compteur de « ${name} » repart de 0.`,
        'Remettre à zéro',
        () => overlaysWinReset({ id: instance.id }),
        'Compteur WIN remis à zéro.',
      ];
    case 'valorant':
      return [
        'Remettre la journée à zéro',
        `« ${name} » recompte les RR, victoires, défaites et stats à partir de maintenant.`,
        'Remettre à zéro',
        () => overlaysValorantReset({ id: instance.id }),
        'Stats Valorant remises à zéro.',
      ];
    case 'word_board': {
      const round =
        instance.settings && instance.settings.round_enabled === true
          ? " La manche en cours s'arrête (« EN ATTENTE » jusqu'à « Lancer la manche »)."
          : '';
      return [
        'Remettre le classement à zéro',
        `Tous les viewers de « ${name} » repartent de 0 point.${round}`,
        'Remettre à zéro',
        () => overlaysWordBoardReset({ id: instance.id }),
        'Classement de mots remis à zéro.',
      ];
    }
    case 'timer':
      return [
        'Remettre à la durée de départ',
        `Remettre le timer « ${name} » à sa durée de départ ? Il s'arrête (« Prêt ») et le temps ajouté est oublié.`,
        'Remettre',
        () => overlaysGameControl({ id: instance.id, action: 'reset', apercu: false }),
        'Timer remis à sa durée de départ.',
      ];
    default:
      return [
        'Remettre à zéro',
        `Remettre à zéro la partie « ${name} » ? Les scores repartent de zéro.`,
        'Remettre à zéro',
        () => overlaysGameControl({ id: instance.id, action: 'reset', apercu: false }),
        'Partie remise à zéro.',
      ];
  }
}

// The page's actions; `page` gives reload(), editInstance(instance), the overlay of an id in the
// latest list (current) and the alive test.
export function createActions(page) {
  // Runs a command that changes the list, toasts its success and reads the list again.
  async function changing(run, success) {
    try {
      const result = await run();
      if (success) toast(typeof success === 'function' ? success(result) : success, 'success');
      return result;
    } catch (e) {
      errorToast(e);
      return undefined;
    } finally {
      page.reload();
    }
  }

  // The overlay of `instance` in the latest list, or null (with a word) once it is deleted: what a
  // dialog typed in while the overlay went elsewhere is not sent.
  function latest(instance) {
    const now = page.current(instance.id);
    if (!now) toast(`L'overlay « ${nameOf(instance)} » a été supprimé entre-temps.`, 'warning');
    return now;
  }

  async function confirmed(title, message, label, run, success, danger = true) {
    if (!(await confirmPrompt(title, message, label, danger))) return;
    await changing(run, success);
  }

  return {
    async rename(instance) {
      const typed = await textPrompt("Renommer l'overlay", 'Nom', nameOf(instance), 'Renommer');
      if (typed === null) return;
      // The overlay as the latest list has it: a change pushed while the name was typed is kept,
      // and an overlay deleted meanwhile is not written back.
      const now = latest(instance);
      if (!now) return;
      const name = typed.trim();
      if (!name || name === nameOf(now).trim()) return;
      await changing(() => overlaysUpdate({ instance: { ...now, name } }), 'Overlay renommé.');
    },
    duplicate(instance) {
      return changing(
        () => overlaysDuplicate({ id: instance.id }),
        (copy) => `« ${copy && copy.name} » ajouté.`,
      );
    },
    async exportFile(instance) {
      let path;
      try {
        path = await saveFile(exportFileName(instance.name), OVERLAY_FILES);
      } catch (e) {
        errorToast(e);
        return;
      }
      if (!path) return;
      try {
        await overlaysExport({ id: instance.id, path });
        toast('Overlay exporté.', 'success');
      } catch (e) {
        errorToast(e);
      }
    },
    async importFile() {
      let path;
      try {
        path = await openFile(OVERLAY_FILES);
      } catch (e) {
        errorToast(e);
        return;
      }
      if (!path) return;
      await changing(
        () => overlaysImport({ path }),
        (made) => `Overlay « ${made && made.name} » importé.`,
      );
    },
    reset(instance) {
      const [title, message, label, run, success] = resetOf(instance);
      return confirmed(title, message, label, run, success);
    },
    startRound(instance) {
      const length = roundLength(instance.settings && instance.settings.round_s);
      return confirmed(
        'Lancer la manche',
        `Les scores de « ${nameOf(instance)} » repartent de 0 et la manche de ${length} commence maintenant. Les mots écrits après la fin ne comptent pas.`,
        'Lancer la manche',
        () => overlaysWordBoardStartRound({ id: instance.id }),
        `Manche lancée (${length}).`,
        false,
      );
    },
    emptyJar(instance) {
      return confirmed(
        'Vider le bocal',
        `Vider le bocal « ${nameOf(instance)} » ? Les pièces et le total repartent de zéro.`,
        'Vider',
        async () => {
          await overlaysJarEmpty({ id: instance.id, apercu: false });
          await overlaysJarEmpty({ id: instance.id, apercu: true });
        },
        'Bocal vidé.',
      );
    },
    async remove(instance) {
      let warning = '';
      try {
        warning = sceneWarning(launchingScenes(await getPresets(), instance.id));
      } catch (e) {
        console.warn('get_presets:', e);
      }
      const body = [
        `« ${nameOf(instance)} » sera supprimé. Cette action est définitive.`,
        'Si son lien est encore dans OBS, la source affichera simplement une page vide (transparente).',
        warning ? el('p', { class: 'ov-scene-warning' }, warning) : null,
      ];
      return confirmed(
        "Supprimer l'overlay",
        body,
        'Supprimer',
        () => overlaysDelete({ id: instance.id }),
        'Overlay supprimé.',
      );
    },
    async launch(instance) {
      try {
        await overlaysLaunch({ id: instance.id });
        toast('Lancé', 'success');
      } catch (e) {
        errorToast(e);
      }
    },
    async gameControl(instance, action) {
      try {
        await overlaysGameControl({ id: instance.id, action, apercu: false });
      } catch (e) {
        errorToast(e);
      }
    },
    async askTime(instance) {
      const typed = await textPrompt(
        'Ajouter ou retirer du temps',
        'Temps (ex. 90 s, 2:30, 1 h 30, -5 min)',
        '+5 min',
        'Appliquer',
      );
      if (typed === null || !latest(instance)) return;
      const ms = parseTimeAdjust(typed);
      if (ms === null) {
        toast(TIME_NOT_UNDERSTOOD, 'error');
        return;
      }
      await this.gameControl(instance, `adjust:${ms}`);
    },
    async endTimer(instance) {
      if (
        !(await confirmPrompt(
          'Fin immédiate',
          `Terminer le timer « ${nameOf(instance)} » maintenant ? Le texte de fin s'affiche et ses actions de fin s'exécutent.`,
          'Terminer',
          true,
        ))
      )
        return;
      await this.gameControl(instance, 'end');
    },
  };
}
