// The gift boards tab's additions: a board for a gift picked among those without one (the gifts
// last received first), and the import of the gift history TIK360 counted.
import { el } from '../../runtime/dom.js';
import { errorToast } from '../../runtime/toast.js';
import { modal, confirmPrompt } from '../../runtime/dialog.js';
import { inApp } from '../../runtime/client.js';
import { getGifts, giftBoardsAdd, giftBoardsGiftsSeen, giftBoardsTik360History } from '../../runtime/commands.gen.js';
import { onGiftBoardsHistoryProgress } from '../../runtime/events.gen.js';
import { createGiftPicker } from '../../components/gift-picker.js';
import { historyProgressText, historyReportLines } from './gift-boards-rules.js';

export function giftBoardsAdding(gb) {
  const { historyBusy, historyIdle } = gb;

  async function addGift() {
    if (!gb.gifts.length) {
      try {
        gb.gifts = (await getGifts()) || [];
      } catch (e) {
        errorToast(e);
      }
    }
    let seen = [];
    try {
      seen = (await giftBoardsGiftsSeen()) || [];
    } catch {
      seen = [];
    }
    const used = new Set((gb.file?.boards || []).map((b) => Number(b.gift_id)));
    const free = gb.gifts.filter((g) => !used.has(Number(g.id)));
    const order = new Map(seen.map(([id], i) => [Number(id), i]));
    free.sort(
      (a, b) =>
        (order.has(Number(a.id)) ? order.get(Number(a.id)) : Infinity) -
        (order.has(Number(b.id)) ? order.get(Number(b.id)) : Infinity),
    );
    let closeDialog = null;
    const picker = createGiftPicker({
      gifts: free,
      emptyText:
        "Aucun cadeau connu pour l'instant : connecte-toi à ton live ou mets les cadeaux à jour dans Paramètres.",
      onPick: async (gift) => {
        if (closeDialog) closeDialog(null);
        try {
          gb.apply(await giftBoardsAdd({ giftId: Number(gift.id), giftName: String(gift.name ?? '') }));
        } catch (e) {
          errorToast(e);
        }
      },
    });
    await modal({
      title: 'Ajouter un cadeau',
      large: true,
      body: picker.el,
      buttons: [{ label: 'Annuler', value: null }],
      onOpen: (close) => (closeDialog = close),
    });
  }

  async function importHistory() {
    if (gb.importing || !inApp) return;
    const go = await confirmPrompt(
      'Importer mon historique TIK360',
      [
        el(
          'p',
          null,
          'Tous les cadeaux que TIK360 a comptés, viewer par viewer et jour par jour, rejoignent tes classements (« Depuis toujours » et les périodes personnalisées).',
        ),
        el(
          'p',
          null,
          "TIK360 doit être ouvert sur ce PC et connecté à ton compte (pas pendant un live). Il n'est pas modifié : Trovalen ZEZA lit seulement. Compte 5 à 10 minutes.",
        ),
        el(
          'p',
          null,
          "Les jours que Trovalen ZEZA a déjà comptés lui-même restent tels quels. Importer à nouveau remplace l'import précédent : rien n'est compté deux fois.",
        ),
      ],
      'Importer',
    );
    if (!go || gb.importing || !gb.alive) return;
    gb.importing = true;
    historyBusy('Connexion à TIK360…');
    gb.stopProgress = onGiftBoardsHistoryProgress(
      (p) => gb.alive && gb.importing && historyBusy(historyProgressText(p)),
    );
    try {
      const report = await giftBoardsTik360History();
      if (gb.alive)
        await modal({
          title: 'Historique TIK360 importé',
          body: el('div', { class: 'gb-history-report' }, historyReportLines(report || {})),
          buttons: [{ label: 'OK', value: 'ok', class: 'btn-primary' }],
        });
    } catch (e) {
      if (gb.alive) errorToast(e);
    } finally {
      gb.importing = false;
      gb.stopProgress?.();
      gb.stopProgress = null;
      if (gb.alive) historyIdle();
    }
  }

  return { addGift, importHistory };
}
