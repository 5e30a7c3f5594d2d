// The update service: the update store, the automatic checks, the banner, the notes dialog and
// the installation through the shell's updater.
import { el, icon, setChildren } from '../runtime/dom.js';
import { markBusy, partGoes, returnsKeyboard } from '../runtime/focus.js';
import { createStore } from '../runtime/store.js';
import { inApp } from '../runtime/shell.js';
import { toast, errorToast } from '../runtime/toast.js';
import { modal, confirmPrompt } from '../runtime/dialog.js';
import { readLocal, writeLocal } from '../runtime/storage.js';
import { liveRunning } from '../runtime/stores.js';
import { mayLeave } from '../runtime/page.js';
import { appVersion, checkUpdate, downloadAndInstall, restartApp } from '../runtime/app.js';
import { shortLabel } from '../runtime/version.js';
import { notesBody, notesSummary, cleanVersion, progressText } from './update-texts.js';

const HOUR_MS = 3600000;

function storedNumber(key) {
  const n = Number(readLocal(key));
  return readLocal(key) !== null && Number.isFinite(n) ? n : 0;
}

export const updates = createStore({
  current: '',
  last_check: storedNumber('trovalen.updates.last'),
  checking: false,
  available: null,
  notes: '',
  error: null,
  auto: readLocal('trovalen.updates.auto') !== '0',
  autoInstall: readLocal('trovalen.updates.autoInstall') !== '0',
  installing: false,
  // False once a check found that this build cannot update itself (it carries no update key).
  selfUpdate: true,
});

// The words of a build that cannot update itself.
export const NO_SELF_UPDATE_TEXT =
  'Cette version ne peut pas se mettre à jour toute seule (elle a été compilée sans clé de signature des mises à jour) : installe la nouvelle version toi-même.';

let offered = null; // {version, notes}
let dismissed = null;
let banner = null;

function patch(fields) {
  updates.set({ ...updates.get(), ...fields });
}

export function setAutoCheck(on) {
  writeLocal('trovalen.updates.auto', on ? '1' : '0');
  patch({ auto: !!on });
}

export function setAutoInstall(on) {
  writeLocal('trovalen.updates.autoInstall', on ? '1' : '0');
  patch({ autoInstall: !!on });
}

// The banner goes with the keyboard it holds (« Plus tard » pressed): the keyboard goes back to
// where it came from into the banner (partGoes).
function removeBanner() {
  if (!banner) return;
  const { node } = banner;
  banner = null;
  partGoes(node, () => node.remove());
}

function showBanner() {
  if (!offered) return;
  if (banner && banner.node.isConnected) return banner;
  const version = cleanVersion(offered.version);
  const summary = notesSummary(offered.notes);
  const text = el('span', { class: 'update-banner-text' });
  const offer = () =>
    setChildren(
      text,
      `Nouvelle ${shortLabel(version)} disponible`,
      summary ? el('small', { class: 'update-banner-sum' }, summary) : null,
    );
  offer();
  const see = el(
    'button',
    { type: 'button', class: 'btn btn-primary btn-sm', onclick: () => showNotes() },
    icon('fa-wand-magic-sparkles'),
    'Voir les nouveautés',
  );
  const later = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-ghost btn-sm',
      onclick: () => {
        dismissed = offered && offered.version;
        removeBanner();
      },
    },
    'Plus tard',
  );
  const node = el('div', { class: 'update-banner', role: 'status' }, icon('fa-circle-up'), text, see, later);
  document.body.appendChild(node);
  banner = { node, text, offer, buttons: [see, later], version };
  returnsKeyboard(node);
  return banner;
}

// Whether a check's offered update installs (and restarts the application) without asking:
// only after an automatic check, with the preference on, outside a live, and never while a page
// holds unsaved work (its leave guard refuses); the banner is shown instead.
export async function installsByItself({ offered, manual, autoInstall, live, mayLeave: leave }) {
  if (!offered || manual || !autoInstall || live) return false;
  return leave();
}

// `manual`: asked from the settings page.
export async function checkForUpdate(manual = false) {
  const s = updates.get();
  if (!inApp || s.checking || s.installing) return;
  patch({ checking: true, error: null });
  try {
    const answer = await checkUpdate();
    const now = Date.now();
    writeLocal('trovalen.updates.last', String(now));
    if (answer && answer.unavailable === 'not_configured') {
      offered = null;
      patch({
        checking: false,
        last_check: now,
        available: null,
        notes: '',
        selfUpdate: false,
        error: NO_SELF_UPDATE_TEXT,
      });
      if (manual) toast(NO_SELF_UPDATE_TEXT, 'info', 10000);
      return;
    }
    offered = answer && answer.version ? { version: String(answer.version), notes: String(answer.notes || '') } : null;
    patch({
      checking: false,
      last_check: now,
      available: offered ? offered.version : null,
      notes: offered ? offered.notes : '',
    });
    if (
      await installsByItself({ offered, manual, autoInstall: updates.get().autoInstall, live: liveRunning(), mayLeave })
    ) {
      toast(`Mise à jour vers la ${shortLabel(offered.version)}…`, 'info');
      return install();
    }
    if (offered) {
      if (manual || dismissed !== offered.version) {
        if (manual) dismissed = null;
        showBanner();
      }
    } else if (manual) {
      toast('Trovalen ZEZA est à jour', 'success');
    }
  } catch (e) {
    const now = Date.now();
    writeLocal('trovalen.updates.last', String(now));
    patch({
      checking: false,
      last_check: now,
      error: 'Vérification impossible (pas de connexion, ou serveur indisponible).',
    });
    console.warn('update check:', e);
    if (manual) errorToast("Vérification des mises à jour impossible pour l'instant.");
  }
}

export async function showNotes() {
  if (!offered || updates.get().installing) return;
  const choice = await modal({
    title: `Nouveautés de la ${shortLabel(offered.version)}`,
    large: true,
    body: [
      notesBody(offered.notes),
      el(
        'p',
        { class: 'hint' },
        "Trovalen ZEZA se ferme quelques secondes pendant l'installation, puis redémarre tout seul.",
      ),
    ],
    buttons: [
      { label: 'Plus tard', value: 'later' },
      { label: 'Installer et redémarrer', value: 'install', class: 'btn-primary' },
    ],
  });
  if (choice === 'install') await install();
}

export async function install() {
  if (!offered || updates.get().installing) return;
  if (liveRunning()) {
    const ok = await confirmPrompt(
      'Mise à jour pendant le live',
      "Tu es en live, installer quand même ? Trovalen ZEZA va se fermer quelques secondes pendant l'installation.",
      'Installer quand même',
      true,
    );
    if (!ok) return;
  }
  const b = showBanner();
  // Unusable while the update installs, they keep the keyboard (« Voir les nouveautés » has it
  // back from the dialog that asked).
  for (const button of b.buttons) markBusy(button, true);
  patch({ installing: true });
  const label = shortLabel(offered.version);
  let total = null;
  let received = 0;
  try {
    await downloadAndInstall((e) => {
      if (!e) return;
      if (e.kind === 'started') total = typeof e.content_length === 'number' ? e.content_length : null;
      else if (e.kind === 'progress') received += Number(e.chunk_length) || 0;
      b.text.textContent =
        e.kind === 'finished' ? 'Installation…' : `Téléchargement de la ${label} : ${progressText(received, total)}`;
    });
    b.text.textContent = 'Redémarrage…';
    await restartApp();
  } catch (e) {
    patch({ installing: false });
    console.error('update install:', e);
    errorToast("La mise à jour n'a pas pu être installée. Réessaie plus tard.");
    // The banner offers the update again, in place: the button the streamer was on keeps the
    // keyboard.
    if (b.node.isConnected) {
      b.offer();
      for (const button of b.buttons) markBusy(button, false);
    } else showBanner();
  }
}

export function startUpdates() {
  if (!inApp) return;
  appVersion().then(
    (v) => patch({ current: String(v || '') }),
    () => {},
  );
  // A build that cannot update itself is not asked again every hour.
  const auto = () => {
    if (updates.get().auto && updates.get().selfUpdate) checkForUpdate(false);
  };
  setTimeout(auto, 1500);
  setInterval(auto, HOUR_MS);
}
