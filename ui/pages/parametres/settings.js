// The settings page: TikTok account, audio output, gift list, updates and about.
import { el, icon, clear, dayAndTime, dayText, frInt, isInlineImage, onEnter } from '../../runtime/dom.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { checkHandle } from '../../runtime/tiktok-handle.js';
import { onGiftsProgress, onGiftsUpdated } from '../../runtime/events.gen.js';
import { confirmPrompt } from '../../runtime/dialog.js';
import { inApp, OUTSIDE_APP } from '../../runtime/client.js';
import { settings, DEFAULT_SETTINGS } from '../../runtime/stores.js';
import { systemOf, wordsFor } from '../../runtime/system.js';
import { appVersion } from '../../runtime/app.js';
import { longLabel } from '../../runtime/version.js';
import {
  getAutostart,
  getGiftsStatus,
  getSettings,
  refreshGifts,
  setAutoConnect,
  setAutostart,
  setCloseToTray,
  setTestsOnPages,
  setTiktokUsername,
  soundsOutputDevices,
  soundsOutputTest,
  soundsSetOutputDevice,
  tiktokAccountStatus,
  tiktokLoginCancel,
  tiktokLoginPoll,
  tiktokLoginStart,
  tiktokLogout,
} from '../../runtime/commands.gen.js';
import { compactFigure, outputOptions, cachePercent } from './figures.js';
import { toggle } from './controls.js';
import { createUpdatesCard } from './updates-card.js';
import { createDiagnostic } from './diag.js';

const POLL_MS = 2000;

function card(title, iconName, family, ...body) {
  return el(
    'div',
    { class: 'card' },
    el('div', { class: 'card-header' }, el('h3', null, icon(iconName, family), ' ', title)),
    el('div', { class: 'card-body' }, body),
  );
}

function storeSettings(record) {
  if (record && typeof record === 'object') settings.set({ ...DEFAULT_SETTINGS, ...record });
}

export function mountSettings(root, { arg } = {}) {
  let alive = true;
  const stops = [];
  const page = el('div', { class: 'page settings' });
  root.appendChild(page);
  page.appendChild(
    el(
      'div',
      { class: 'page-header' },
      el(
        'div',
        null,
        el('h1', null, 'Paramètres'),
        el('p', { class: 'subtitle' }, 'Compte TikTok, sortie audio, cadeaux et mises à jour.'),
      ),
    ),
  );
  const grid = el('div', { class: 'settings-grid' });
  page.appendChild(grid);

  // --- Compte TikTok -------------------------------------------------------------------------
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
      userField.focus();
      return;
    }
    save.disabled = true;
    try {
      const record = await setTiktokUsername({ username: userField.value.trim() });
      storeSettings(record);
      const name = (record && record.tiktok_username) || '';
      userField.value = name;
      toast(name ? `@${name} enregistré.` : '@TikTok par défaut effacé.', 'success');
    } catch (e) {
      errorToast(e);
    } finally {
      save.disabled = false;
    }
  };
  save.addEventListener('click', saveName);
  onEnter(userField, saveName);
  const switched = (command, after) => async (on, input) => {
    input.disabled = true;
    try {
      const answer = await command({ on });
      after(answer, on, input);
    } catch (e) {
      input.checked = !on;
      errorToast(e);
    } finally {
      input.disabled = !inApp;
    }
  };
  const autoConnect = toggle(
    'set-auto-connect',
    'Connexion automatique',
    'Connexion automatique',
    false,
    !inApp,
    switched(setAutoConnect, (record, on) => {
      storeSettings(record);
      if (!on) toast('Connexion automatique désactivée.', 'success');
      else if (record && record.tiktok_username) toast('Connexion automatique activée.', 'success');
      else toast('Connexion automatique activée : enregistrez votre @TikTok.', 'success');
    }),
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
      input.checked = !!state;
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
    switched(setCloseToTray, (record) => storeSettings(record)),
    "La croix cache la fenêtre à côté de l'horloge : les overlays et le live continuent. Pour quitter : clic droit sur l'icône › « Quitter ».",
  );
  const tests = toggle(
    'set-tests-on-pages',
    'Afficher les tests aussi dans OBS / ZEZA Studio',
    'Afficher les tests aussi dans OBS / ZEZA Studio',
    true,
    !inApp,
    switched(setTestsOnPages, (record) => storeSettings(record)),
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

  // Certified account.
  let accountStatus = { enabled: false, account: null };
  let loginCode = null;
  let pollTimer = null;
  let accountBusy = false;
  const drawAccount = () => {
    clear(account);
    const a = accountStatus.account;
    if (a) {
      const name =
        (a.display_name && String(a.display_name).trim()) || (a.username ? `@${a.username}` : 'Compte TikTok');
      const letter = (
        String(a.display_name || '')
          .trim()
          .replace(/^@/, '')[0] || '?'
      ).toUpperCase();
      const avatar = isInlineImage(a.avatar, ['jpeg', 'png', 'webp'])
        ? el('img', { class: 'cert-avatar', src: a.avatar, alt: '', width: '48', height: '48' })
        : el('span', { class: 'cert-avatar cert-letter' }, letter);
      const figures = el('div', {
        class: 'cert-figures',
        title: 'Chiffres du compte au moment de la connexion (se reconnecter pour les mettre à jour).',
      });
      const stats = a.stats || {};
      for (const [key, label] of [
        ['followers', 'Abonnés'],
        ['following', 'Abonnements'],
        ['likes', "J'aime"],
        ['videos', 'Vidéos'],
      ]) {
        const text = compactFigure(stats[key]);
        if (text) figures.appendChild(el('span', { class: 'cert-figure' }, el('b', null, text), ' ', label));
      }
      account.append(
        el('h4', null, 'Compte TikTok certifié'),
        el(
          'div',
          { class: 'cert-id' },
          avatar,
          el(
            'div',
            null,
            el('b', null, name),
            a.username && `@${a.username}` !== name ? el('span', { class: 'cert-handle' }, ` @${a.username}`) : null,
            el(
              'p',
              { class: 'hint' },
              typeof a.linked_at_ms === 'number' ? `Connecté le ${dayText(new Date(a.linked_at_ms))}` : '',
            ),
            el('span', { class: 'badge badge-success' }, 'Compte certifié'),
          ),
        ),
        figures,
        el(
          'button',
          { type: 'button', class: 'btn btn-secondary', disabled: accountBusy, onclick: logout },
          'Se déconnecter',
        ),
      );
    } else if (loginCode !== null) {
      account.append(
        el('h4', null, 'Compte TikTok certifié'),
        el('p', null, icon('fa-spinner fa-spin'), ' En attente de TikTok dans votre navigateur…'),
        el('p', { class: 'hint' }, 'Vérifiez que la page affiche le même code, puis acceptez sur TikTok :'),
        el('div', { class: 'cert-code' }, loginCode),
        el('button', { type: 'button', class: 'btn btn-ghost', onclick: cancelLogin }, 'Annuler'),
      );
    } else if (accountStatus.enabled) {
      account.append(
        el('h4', null, 'Compte TikTok certifié'),
        el(
          'button',
          { type: 'button', class: 'btn btn-primary', disabled: accountBusy || !inApp, onclick: startLogin },
          'Se connecter avec TikTok',
        ),
        el(
          'p',
          { class: 'hint' },
          "Certifie votre compte TikTok dans l'application (nom, photo et pseudo seulement). Votre live continue d'utiliser le @ ci-dessus.",
        ),
      );
    }
    account.hidden = !account.firstChild;
  };
  const endWait = () => {
    loginCode = null;
    clearTimeout(pollTimer);
    pollTimer = null;
  };
  const poll = async () => {
    let answer;
    try {
      answer = await tiktokLoginPoll();
    } catch (e) {
      answer = { status: 'error', message: String(e) };
    }
    if (!alive || loginCode === null) return;
    const status = answer && answer.status;
    if (status === 'pending') {
      pollTimer = setTimeout(poll, POLL_MS);
      return;
    }
    endWait();
    if (status === 'ok') {
      accountStatus = { ...accountStatus, account: answer.account || null };
      const a = answer.account || {};
      toast(
        `Compte TikTok connecté : ${(a.display_name && String(a.display_name).trim()) || (a.username ? `@${a.username}` : 'Compte TikTok')}.`,
        'success',
      );
    } else if (status === 'expired') {
      toast('La connexion a expiré (10 minutes). Relancez « Se connecter avec TikTok ».', 'warning');
    } else if (status === 'error') {
      errorToast(answer.message || 'La connexion avec TikTok a échoué.');
    }
    drawAccount();
  };
  async function startLogin() {
    accountBusy = true;
    drawAccount();
    try {
      const answer = await tiktokLoginStart();
      loginCode = String((answer && answer.code) || '');
      pollTimer = setTimeout(poll, POLL_MS);
    } catch (e) {
      errorToast(e);
    } finally {
      accountBusy = false;
      if (alive) drawAccount();
    }
  }
  function cancelLogin() {
    endWait();
    drawAccount();
    tiktokLoginCancel().catch(errorToast);
  }
  async function logout() {
    const ok = await confirmPrompt(
      'Se déconnecter de TikTok',
      'Le compte TikTok certifié sera effacé de cet ordinateur. Vous pourrez le reconnecter à tout moment.',
      'Se déconnecter',
      true,
    );
    if (!ok) return;
    accountBusy = true;
    drawAccount();
    try {
      await tiktokLogout();
      accountStatus = { ...accountStatus, account: null };
      toast('Compte TikTok déconnecté de cet ordinateur.', 'success');
    } catch (e) {
      errorToast(e);
    } finally {
      accountBusy = false;
      if (alive) drawAccount();
    }
  }

  // --- Sortie audio --------------------------------------------------------------------------
  const output = el('select', { id: 'set-audio-out', class: 'form-control', disabled: !inApp });
  const refresh = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-secondary btn-sm',
      title: 'Actualiser la liste des sorties',
      'aria-label': 'Actualiser la liste des sorties',
      disabled: !inApp,
    },
    icon('fa-rotate'),
  );
  const test = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-secondary btn-sm',
      title: inApp ? 'Joue un court bip sur cette sortie' : OUTSIDE_APP,
      disabled: !inApp,
    },
    'Tester',
  );
  let devices = [];
  const drawOutput = () => {
    clear(output);
    for (const o of outputOptions(devices, settings.get().sound_output_device, systemOf(settings.get())))
      output.appendChild(el('option', { value: o.value }, o.label));
    output.value = settings.get().sound_output_device || '';
  };
  const loadDevices = () => {
    refresh.disabled = true;
    return soundsOutputDevices()
      .then((list) => {
        devices = Array.isArray(list) ? list : [];
        if (alive) drawOutput();
      }, errorToast)
      .finally(() => {
        refresh.disabled = !inApp;
      });
  };
  output.addEventListener('change', async () => {
    const id = output.value || null;
    const label = output.options[output.selectedIndex] ? output.options[output.selectedIndex].text : '';
    output.disabled = true;
    try {
      storeSettings(await soundsSetOutputDevice({ id }));
      toast(id ? `Sortie audio : ${label}.` : wordsFor(settings.get()).defaultOutputChosen, 'success');
    } catch (e) {
      errorToast(e);
      loadDevices();
    } finally {
      output.disabled = !inApp;
    }
  });
  refresh.addEventListener('click', loadDevices);
  test.addEventListener('click', async () => {
    test.disabled = true;
    try {
      await soundsOutputTest();
    } catch (e) {
      errorToast(e);
    } finally {
      test.disabled = !inApp;
    }
  });
  grid.appendChild(
    card(
      'Sortie audio',
      'fa-volume-high',
      undefined,
      el(
        'div',
        { class: 'form-group' },
        el('label', { for: 'set-audio-out' }, 'Sons des déclencheurs'),
        el('div', { class: 'form-row' }, output, refresh, test),
      ),
      el(
        'p',
        { class: 'hint' },
        inApp
          ? "Les sons de vos déclencheurs, leur « Écouter » et « Tester » passent par cette sortie de ce PC. Les sons MyInstants écoutés avant de les ajouter sont joués par l'application, sur la sortie par défaut. Pour qu'OBS capte les sons du live, choisissez une sortie qu'il enregistre (par exemple celle de « Audio du bureau »)."
          : OUTSIDE_APP,
      ),
    ),
  );

  const diagnostic = createDiagnostic();
  grid.appendChild(diagnostic.el);

  // --- Cadeaux TikTok ------------------------------------------------------------------------
  const giftFacts = el('dl', { class: 'facts' });
  const bar = el('div', {
    class: 'progress-bar',
    role: 'progressbar',
    'aria-label': 'Images des cadeaux en cache',
    'aria-valuemin': '0',
    'aria-valuemax': '100',
  });
  const activity = el('p', { class: 'gift-activity', 'aria-live': 'polite' });
  const update = el(
    'button',
    { type: 'button', class: 'btn btn-secondary' },
    icon('fa-rotate'),
    'Mettre à jour les cadeaux',
  );
  let giftStatus = null;
  let loadingStatus = false;
  const drawGifts = () => {
    const s = giftStatus || { count: 0, images_cached: 0, images_total: 0, updated_at_ms: null, updating: false };
    clear(giftFacts);
    giftFacts.append(
      el('dt', null, 'Cadeaux'),
      el('dd', null, frInt(s.count || 0)),
      el('dt', null, 'Images en cache'),
      el('dd', null, `${frInt(s.images_cached || 0)} / ${frInt(s.images_total || 0)}`),
      el('dt', null, 'Dernière mise à jour'),
      el('dd', null, dayAndTime(s.updated_at_ms)),
    );
    const percent = cachePercent(s.images_cached || 0, s.images_total || 0);
    clear(bar);
    const fill = el('div', { class: 'progress-fill' });
    fill.style.width = `${percent}%`;
    bar.appendChild(fill);
    bar.setAttribute('aria-valuenow', String(percent));
    bar.classList.toggle('done', percent === 100);
    update.disabled = !!s.updating;
  };
  let showingProgress = false;
  const loadGiftStatus = () => {
    if (loadingStatus) return;
    loadingStatus = true;
    getGiftsStatus()
      .then(
        (s) => {
          giftStatus = s;
          if (s && !s.updating && showingProgress) {
            activity.textContent = '';
            showingProgress = false;
          }
          if (alive) drawGifts();
        },
        (e) => console.warn('get_gifts_status:', e),
      )
      .finally(() => {
        loadingStatus = false;
      });
  };
  stops.push(
    onGiftsProgress((p) => {
      if (giftStatus && giftStatus.updating && p) {
        showingProgress = true;
        activity.textContent =
          p.done < p.total
            ? `Téléchargement des images : ${frInt(p.done)} / ${frInt(p.total)}…`
            : 'Images téléchargées.';
      }
      loadGiftStatus();
    }),
  );
  stops.push(
    onGiftsUpdated((p) => {
      if (p && p.reason === 'refresh' && !p.partial) activity.textContent = String(p.message || '');
      loadGiftStatus();
    }),
  );
  update.addEventListener('click', async () => {
    try {
      const answer = await refreshGifts();
      if (answer && answer.started) toast('Mise à jour des cadeaux lancée.', 'success');
      else toast(String((answer && answer.message) || ''), 'info');
    } catch (e) {
      errorToast(e);
    }
    loadGiftStatus();
  });
  grid.appendChild(
    card(
      'Cadeaux TikTok',
      'fa-gift',
      undefined,
      giftFacts,
      bar,
      activity,
      update,
      el(
        'p',
        { class: 'hint' },
        'Liste complète des cadeaux TikTok en français, mise à jour au démarrage puis toutes les 24 h. Les images sont gardées sur cet ordinateur.',
      ),
    ),
  );

  // --- Mises à jour, À propos ----------------------------------------------------------------
  const updatesCard = createUpdatesCard();
  grid.appendChild(updatesCard.el);
  const about = el('span', null, inApp ? '' : 'aperçu navigateur');
  grid.appendChild(
    card(
      'À propos',
      'fa-circle-info',
      undefined,
      el('p', null, el('b', null, 'Trovalen ZEZA'), ' ', about),
      el(
        'p',
        { class: 'hint' },
        "Trovalen ZEZA transmet des statistiques de tes lives (audience, cadeaux, événements) au service afin de l'améliorer.",
      ),
    ),
  );

  // Store follow-up. The texts that name the system follow the system the back end names.
  let shownSystem = systemOf(settings.get());
  stops.push(
    settings.subscribe((s) => {
      const system = systemOf(s);
      const systemChanged = system !== shownSystem;
      shownSystem = system;
      if (systemChanged) {
        const label = wordsFor(s).autostartLabel;
        autostart.el.querySelector('label[for="set-autostart"]').textContent = label;
        autostart.input.setAttribute('aria-label', label);
      }
      if (document.activeElement !== userField) userField.value = s.tiktok_username || '';
      autoConnect.input.checked = !!s.auto_connect;
      closeTray.input.checked = !!s.close_to_tray;
      tests.input.checked = !!s.tests_on_pages;
      if (systemChanged || (s.sound_output_device || '') !== output.value || !output.options.length) drawOutput();
    }),
  );

  // Loads, in order.
  getAutostart().then((on) => {
    autostart.input.checked = !!on;
  }, errorToast);
  getSettings().then(storeSettings, errorToast);
  loadDevices();
  loadGiftStatus();
  if (inApp)
    appVersion().then(
      (v) => {
        about.textContent = longLabel(String(v));
      },
      () => {},
    );
  tiktokAccountStatus().then(
    (s) => {
      accountStatus = s || { enabled: false, account: null };
      if (alive) drawAccount();
    },
    (e) => console.warn('tiktok_account_status:', e),
  );
  drawGifts();
  if (arg === 'diag') {
    requestAnimationFrame(() => {
      diagnostic.el.scrollIntoView({ behavior: 'smooth', block: 'start' });
      diagnostic.run();
    });
  }

  return () => {
    alive = false;
    if (loginCode !== null) {
      endWait();
      tiktokLoginCancel().catch(() => {});
    }
    clearTimeout(pollTimer);
    updatesCard.destroy();
    for (const stop of stops) stop();
  };
}
