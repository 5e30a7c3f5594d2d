// The settings page's TikTok account card: the default @, automatic connection, starting with the
// system, closing to the notification area and tests shown on the pages; the certified account
// (settings-certified.js) is drawn in its last box.
import { el, icon, onEnter } from '../../runtime/dom.js';
import { settle, showChecked } from '../../runtime/drawing.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { notSavedText } from '../../runtime/errors.js';
import { checkHandle } from '../../runtime/tiktok-handle.js';
import { inApp } from '../../runtime/client.js';
import { settings } from '../../runtime/stores.js';
import { wordsFor } from '../../runtime/system.js';
import {
  setAutoConnect,
  setAutostart,
  setCloseToTray,
  setTestsOnPages,
  setTiktokUsername,
} from '../../runtime/commands.gen.js';
import { toggle } from './controls.js';
import { card, storeSettings } from './settings-parts.js';
import { focusShown, isBusy, markBusy } from '../../runtime/focus.js';

export function settingsAccount(st) {
  const { grid } = st;

  const userField = el('input', {
    type: 'text',
    id: 'set-user',
    class: 'form-control',
    placeholder: 'votre_pseudo',
    spellcheck: 'false',
    autocomplete: 'off',
  });
  const save = el('button', { type: 'button', class: 'btn btn-secondary' }, icon('fa-floppy-disk'), 'Enregistrer');
  const saveName = async () => {
    const checked = checkHandle(userField.value);
    if (checked.error) {
      errorToast(checked.error);
      focusShown(userField, { preventScroll: false });
      return;
    }
    markBusy(save, true);
    const sent = userField.value;
    try {
      const record = await setTiktokUsername({ username: sent.trim() });
      storeSettings(record);
      const name = (record && record.tiktok_username) || '';
      // Typed on after Enter while the save ran: that text stays, for the next Enter.
      if (userField.value === sent) {
        userField.value = name;
        // What it shows now is stored: a pushed change of the settings shows in it again.
        settle(userField);
      }
      toast(name ? `@${name} enregistré.` : '@TikTok par défaut effacé.', 'success');
    } catch (e) {
      errorToast(notSavedText('@TikTok par défaut non enregistré', e));
    } finally {
      markBusy(save, false);
    }
  };
  save.addEventListener('click', () => !isBusy(save) && saveName());
  onEnter(userField, saveName);
  // Busy while its change is sent, a switch keeps the keyboard (Space pressed on it again does
  // nothing meanwhile), marked unusable. `unsaved` says what a refused save of a setting left
  // unsaved.
  const switched = (command, after, unsaved) => async (on, input) => {
    markBusy(input, true);
    try {
      const answer = await command({ on });
      after(answer, on, input);
    } catch (e) {
      showChecked(input, !on);
      errorToast(unsaved ? notSavedText(unsaved, e) : e);
    } finally {
      markBusy(input, false);
    }
  };
  const autoConnect = toggle(
    'set-auto-connect',
    'Connexion automatique',
    'Connexion automatique',
    false,
    !inApp,
    switched(
      setAutoConnect,
      (record, on) => {
        storeSettings(record);
        if (!on) toast('Connexion automatique désactivée.', 'success');
        else if (record && record.tiktok_username) toast('Connexion automatique activée.', 'success');
        else toast('Connexion automatique activée : enregistrez votre @TikTok.', 'success');
      },
      'Connexion automatique non enregistrée',
    ),
    "Avec un @ enregistré, Trovalen ZEZA se connecte tout seul dès que votre live commence (au démarrage, puis après chaque live). « Déconnecter » l'arrête jusqu'au prochain « Connecter » ou au prochain démarrage.",
  );
  const startWords = wordsFor(settings.get());
  const autostart = toggle(
    'set-autostart',
    startWords.autostartLabel,
    startWords.autostartLabel,
    false,
    !inApp,
    switched(setAutostart, (state, on, input) => {
      showChecked(input, state);
      const words = wordsFor(settings.get());
      toast(state ? words.autostartOn : words.autostartOff, 'success');
    }),
    "Caché dans la zone de notification (à côté de l'horloge). Les liens des overlays marchent ainsi dès que TikTok ZEZA Studio ou OBS s'ouvre.",
  );
  const closeTray = toggle(
    'set-close-tray',
    'Fermer = réduire dans la zone de notification',
    'Fermer = réduire dans la zone de notification',
    true,
    !inApp,
    switched(
      setCloseToTray,
      (record) => storeSettings(record),
      'Réglage « Fermer = réduire dans la zone de notification » non enregistré',
    ),
    "La croix cache la fenêtre à côté de l'horloge : les overlays et le live continuent. Pour quitter : clic droit sur l'icône › « Quitter ».",
  );
  const tests = toggle(
    'set-tests-on-pages',
    'Afficher les tests aussi dans OBS / ZEZA Studio',
    'Afficher les tests aussi dans OBS / ZEZA Studio',
    true,
    !inApp,
    switched(
      setTestsOnPages,
      (record) => storeSettings(record),
      'Réglage « Afficher les tests aussi dans OBS / ZEZA Studio » non enregistré',
    ),
    "« Tester » (onglet Overlay) s'affiche aussi quelques secondes sur les vraies sources pour placer et régler l'overlay, puis elles reviennent au vrai état. Jamais pendant un live, jamais dans les vraies données (points, stats, classements).",
  );
  const account = el('div', { class: 'cert-account', hidden: true });
  grid.appendChild(
    card(
      'Compte TikTok',
      'fa-tiktok',
      'fa-brands',
      el(
        'div',
        { class: 'form-group' },
        el('label', { for: 'set-user' }, '@TikTok par défaut'),
        el('div', { class: 'form-row' }, el('div', { class: 'input-prefix' }, el('span', null, '@'), userField), save),
      ),
      el(
        'p',
        { class: 'hint' },
        'Prérempli dans la barre du haut. Le dernier @ connecté devient aussi le @ par défaut.',
      ),
      autoConnect.el,
      autostart.el,
      closeTray.el,
      tests.el,
      account,
    ),
  );

  return { userField, autoConnect, autostart, closeTray, tests, account };
}
