// The settings page: TikTok account, audio output, gift list, updates and about.
// Each card is a module of its own (settings-*.js) that receives the page's state and adds what
// the page's follow-up and loads need to it.
import { el } from '../../runtime/dom.js';
import { setAttrs, setText, showChecked, showValue } from '../../runtime/drawing.js';
import { errorToast } from '../../runtime/toast.js';
import { inApp } from '../../runtime/client.js';
import { settings } from '../../runtime/stores.js';
import { systemOf, wordsFor } from '../../runtime/system.js';
import { appVersion } from '../../runtime/app.js';
import { longLabel } from '../../runtime/version.js';
import { getAutostart, getSettings, tiktokAccountStatus, tiktokLoginCancel } from '../../runtime/commands.gen.js';
import { createUpdatesCard } from './updates-card.js';
import { createDiagnostic } from './diag.js';
import { card, storeSettings } from './settings-parts.js';
import { settingsAccount } from './settings-account.js';
import { settingsCertified } from './settings-certified.js';
import { settingsAudio } from './settings-audio.js';
import { settingsGifts } from './settings-gifts.js';

export function mountSettings(root, { arg } = {}) {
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
  const st = {
    alive: true,
    stops,
    grid,
    accountStatus: { enabled: false, account: null },
    loginCode: null,
    pollTimer: null,
  };

  // --- Compte TikTok -------------------------------------------------------------------------
  Object.assign(st, settingsAccount(st));
  // Certified account.
  Object.assign(st, settingsCertified(st));

  // --- Sortie audio --------------------------------------------------------------------------
  Object.assign(st, settingsAudio(st));

  const diagnostic = createDiagnostic();
  grid.appendChild(diagnostic.el);

  // --- Cadeaux TikTok ------------------------------------------------------------------------
  Object.assign(st, settingsGifts(st));

  const { userField, autoConnect, autostart, closeTray, tests, output } = st;
  const { drawAccount, endWait, drawOutput, loadDevices, drawGifts, loadGiftStatus } = st;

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
        setText(autostart.el.querySelector('label[for="set-autostart"]'), label);
        setAttrs(autostart.input, { 'aria-label': label });
      }
      showValue(userField, s.tiktok_username || '');
      showChecked(autoConnect.input, s.auto_connect);
      showChecked(closeTray.input, s.close_to_tray);
      showChecked(tests.input, s.tests_on_pages);
      if (systemChanged || (s.sound_output_device || '') !== output.value || !output.options.length) drawOutput();
    }),
  );

  // Loads, in order.
  getAutostart().then((on) => showChecked(autostart.input, on), errorToast);
  getSettings().then(storeSettings, errorToast);
  loadDevices();
  loadGiftStatus();
  if (inApp)
    appVersion().then(
      (v) => {
        setText(about, longLabel(String(v)));
      },
      () => {},
    );
  tiktokAccountStatus().then(
    (s) => {
      st.accountStatus = s || { enabled: false, account: null };
      if (st.alive) drawAccount();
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
    st.alive = false;
    if (st.loginCode !== null) {
      endWait();
      tiktokLoginCancel().catch(() => {});
    }
    clearTimeout(st.pollTimer);
    updatesCard.destroy();
    for (const stop of stops) stop();
  };
}
