// The game pack panel of an own game that installs as a game pack: its status (kept for the whole
// interface from `game_pack_progress` and the reads), the online check at most every ten minutes,
// and the install, update, cancel, permission during a live and uninstall of the pack. Labels,
// folders and messages are shown as text only.
import { el, icon, wordsRoom } from '../../runtime/dom.js';
import { keyedRows, place, setAttrs, setText } from '../../runtime/drawing.js';
import { inApp } from '../../runtime/shell.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { errorText } from '../../runtime/errors.js';
import { confirmPrompt, modal } from '../../runtime/dialog.js';
import { liveRunning } from '../../runtime/stores.js';
import {
  gamePackAllowZeza,
  gamePackCancel,
  gamePackCheck,
  gamePackInstall,
  gamePackStatus,
  gamePackUninstall,
} from '../../runtime/commands.gen.js';
import { onGamePackProgress } from '../../runtime/events.gen.js';
import { markBusy } from '../../runtime/focus.js';

export const OUTSIDE_APP = "Disponible uniquement dans l'application Trovalen ZEZA.";
// A build without the pack service or its signing key: nothing is asked online.
export const NOT_IN_VERSION = 'Installation des jeux indisponible dans cette version.';
const CHECK_EVERY_MS = 600000;
const BUSY = new Set([
  'checking',
  'downloading',
  'waiting_zeza',
  'verifying',
  'extracting',
  'installing',
  'uninstalling',
]);
const BAR = new Set(['downloading', 'waiting_zeza', 'extracting', 'verifying', 'installing']);

// For the whole interface: the last status of each game, the time of its last online check, the
// remembered read failure when no status exists, and the panels that follow them.
const statuses = new Map();
const checkedAt = new Map();
const failures = new Map();
const panels = new Set();
let followed = false;

function keep(status) {
  if (status && typeof status.game === 'string') {
    statuses.set(status.game, status);
    failures.delete(status.game);
  }
  for (const p of panels) p(status && status.game);
}

function follow() {
  if (followed) return;
  followed = true;
  onGamePackProgress((s) => keep(s));
}

export function isBusy(status) {
  return !!status && BUSY.has(status.phase);
}

// Both versions known and the online one greater.
export function updateAvailable(status) {
  return (
    !!status &&
    Number.isInteger(status.installed_version) &&
    Number.isInteger(status.latest_version) &&
    status.latest_version > status.installed_version
  );
}

function installed(status) {
  return !!status && Number.isInteger(status.installed_version);
}

// The back end says so in the status; a status without the flag is one of a build that has it.
export function notInVersion(status) {
  return !!status && status.available === false;
}

// "1,2 Go", "35 Mo", "12 Ko", "999 o" in French number format.
export function formatBytes(n) {
  const value = Number(n) || 0;
  const fmt = (x, digits) =>
    x.toLocaleString('fr-FR', { minimumFractionDigits: digits, maximumFractionDigits: digits });
  if (value >= 1e9) return `${fmt(value / 1e9, 1)} Go`;
  if (value >= 1e6) return `${fmt(Math.round(value / 1e6), 0)} Mo`;
  if (value >= 1e3) return `${fmt(Math.round(value / 1e3), 0)} Ko`;
  return `${fmt(value, 0)} o`;
}

// Done bytes times 100 over total, rounded down, within 0 and 100 (0 without a total).
export function percent(status) {
  const total = Number(status && status.total_bytes) || 0;
  if (total <= 0) return 0;
  return Math.max(0, Math.min(100, Math.floor(((Number(status.done_bytes) || 0) * 100) / total)));
}

export function packIcon(status) {
  if (!status) return 'fa-magnifying-glass';
  if (status.phase === 'error') return 'fa-triangle-exclamation';
  if (status.phase === 'waiting_zeza') return 'fa-circle-pause';
  if (isBusy(status)) {
    if (status.phase === 'verifying') return 'fa-shield-halved';
    if (status.phase === 'extracting') return 'fa-box-open';
    return 'fa-cloud-arrow-down';
  }
  if (updateAvailable(status)) return 'fa-circle-up';
  if (installed(status)) return 'fa-circle-check';
  if (notInVersion(status)) return 'fa-circle-info';
  return 'fa-download';
}

export function packText(status) {
  if (!inApp) return OUTSIDE_APP;
  if (!status) return 'Vérification…';
  const done = formatBytes(status.done_bytes);
  const total = formatBytes(status.total_bytes);
  switch (status.phase) {
    case 'downloading':
      return `Téléchargement${status.during_zeza ? ' (ralenti pendant le live)' : ''} : ${done} / ${total} (${percent(status)} %)`;
    case 'waiting_zeza':
      return `En pause pendant le live : le téléchargement reprendra tout seul après (${done} / ${total}).`;
    case 'extracting':
      return `Décompression : ${percent(status)} %`;
    case 'error':
      return `Échec : ${status.error || 'erreur inconnue'}`;
    case 'checking':
      return 'Recherche de la version en ligne…';
    case 'verifying':
      return 'Vérification du fichier téléchargé (SHA-256 et signature PEMBLOR)…';
    case 'installing':
      return 'Mise en place du jeu…';
    case 'uninstalling':
      return 'Désinstallation…';
    default: {
      if (notInVersion(status)) {
        return installed(status)
          ? `Version ${status.installed_version} installée. Mises à jour des jeux indisponibles dans cette version.`
          : NOT_IN_VERSION;
      }
      let text;
      if (!installed(status)) {
        text = `${Number.isInteger(status.latest_version) ? `Version ${status.latest_version} disponible. ` : ''}Le jeu sera installé dans ${status.folder}.`;
      } else if (updateAvailable(status)) {
        text = `Version ${status.installed_version} installée : la version ${status.latest_version} est disponible.`;
      } else {
        text = `Version ${status.installed_version} installée${Number.isInteger(status.latest_version) ? ' (à jour)' : ''}.`;
      }
      return status.error ? `${text} (vérification en ligne impossible : ${status.error})` : text;
    }
  }
}

// Reads the status: online when the last check is older than ten minutes, else locally. A failed
// check keeps the last status (or the local one) with the failure as its error.
async function readStatus(game, { force = false } = {}) {
  const last = checkedAt.get(game);
  if (force || last === undefined || Date.now() - last > CHECK_EVERY_MS) {
    checkedAt.set(game, Date.now());
    try {
      const status = await gamePackCheck({ game });
      keep(status);
      return { status };
    } catch (e) {
      const error = errorText(e);
      let status = statuses.get(game);
      if (!status) {
        try {
          status = await gamePackStatus({ game });
        } catch (local) {
          failures.set(game, `État indisponible : ${errorText(local)}`);
          keep(null);
          return { error };
        }
      }
      keep({ ...status, error });
      return { error };
    }
  }
  try {
    keep(await gamePackStatus({ game }));
  } catch (e) {
    if (!statuses.has(game)) failures.set(game, `État indisponible : ${errorText(e)}`);
    keep(null);
  }
  return {};
}

// The panel of `entry` (whose label is `label`); `after()` is told when an install, update or
// uninstall ended (the page reads the mod records again). Returns {el, dispose}. Its parts are made
// once and written in place at each status, so that a button pressed as the progress is pushed
// stays the one the click lands on; a button is known by the action it runs.
export function mountPackPanel(entry, { label, after } = {}) {
  const game = entry.game;
  const root = el('div', { class: 'gs-pack', 'data-game': game });
  let running = null; // the button label of the action in progress
  let left = false;

  const lineIcon = el('i', { 'aria-hidden': 'true' });
  const lineText = el('span', { class: 'gs-pack-text' });
  const line = el('div', { class: 'gs-pack-line' }, lineIcon, ' ', lineText);
  const fill = el('div', { class: 'gs-pack-fill' });
  const bar = el(
    'div',
    { class: 'gs-pack-bar', role: 'progressbar', 'aria-valuemin': '0', 'aria-valuemax': '100' },
    fill,
  );
  const buttonRow = el('div', { class: 'gs-pack-buttons', role: 'group', 'aria-label': 'Pack du jeu' });
  const ACTIONS = { install, check, uninstall, cancel, allow: allowDuringLive };

  function draw() {
    if (left) return;
    const status = statuses.get(game) || null;
    const failure = failures.get(game);
    const pulse = isBusy(status) && status.phase !== 'waiting_zeza' ? ' fa-beat-fade' : '';
    setAttrs(lineIcon, { class: `fa-solid ${packIcon(status)}${pulse}` });
    setText(lineText, !inApp ? OUTSIDE_APP : !status && failure ? failure : packText(status));
    const withBar = !!status && BAR.has(status.phase);
    bar.classList.toggle('idle', !withBar);
    if (withBar) {
      const full = status.phase === 'verifying' || status.phase === 'installing';
      const p = full ? 100 : percent(status);
      setAttrs(bar, { 'aria-valuenow': String(p) });
      if (fill.style.width !== `${p}%`) fill.style.width = `${p}%`;
    }
    if (inApp) {
      keyedRows(buttonRow, buttons(status), {
        key: (b) => b.action,
        build: (row) => {
          row.ico = icon('fa-download');
          row.text = el('span');
          const b = el('button', { type: 'button' }, row.ico, ' ', row.text);
          b.addEventListener('click', () => ACTIONS[row.item.action](row.item.text));
          return b;
        },
        update: (row, b) => {
          // Busy while another work of the panel runs, a button keeps the keyboard.
          setAttrs(row.node, { class: `btn ${b.cls} gs-pack-btn` });
          markBusy(row.node, !!running && !b.always);
          setAttrs(row.ico, { class: `fa-solid ${b.icon}` });
          if (b.action === 'install' || b.action === 'check') wordsRoom(row.text, mainWords(status));
          setText(row.text, b.text);
        },
      });
    }
    // The bar and the button row keep their places through the phases (a row with no button left
    // while installing keeps its height, and the keyboard its last button held), so that the
    // progress pushed as the pack comes moves nothing of the sheet below.
    place(root, line, bar, inApp ? buttonRow : null);
  }

  const button = (action, text, ico, cls, { always = false } = {}) => ({ action, text, icon: ico, cls, always });
  // The first button's words (to install, to check, to update, to try again) change as a check's
  // answer or a progress comes by itself: every one of them keeps the room of the longest, so that
  // « Désinstaller » after it stays where it is.
  const mainWords = (status) => [
    'Installer le jeu',
    "Réessayer l'installation",
    'Vérifier les mises à jour',
    'Réessayer la mise à jour',
    `Mettre à jour (version ${(status && status.latest_version) || ''})`,
  ];

  // The buttons the status offers, each named by the action it runs.
  function buttons(status) {
    if (status && (status.phase === 'installing' || status.phase === 'uninstalling')) return [];
    // « Annuler » first whatever the phase: a live that starts or ends by itself takes « Installer
    // pendant le live » in or out after it, and moves it nowhere.
    if (status && status.phase === 'waiting_zeza') {
      return [
        button('cancel', 'Annuler', 'fa-xmark', 'btn-ghost', { always: true }),
        button('allow', 'Installer pendant le live', 'fa-play', 'btn-primary', { always: true }),
      ];
    }
    if (isBusy(status)) return [button('cancel', 'Annuler', 'fa-xmark', 'btn-ghost', { always: true })];
    if (notInVersion(status)) {
      return installed(status) ? [button('uninstall', 'Désinstaller', 'fa-trash-can', 'btn-danger')] : [];
    }
    const failed = !!status && status.phase === 'error';
    if (!installed(status)) {
      return [
        failed
          ? button('install', "Réessayer l'installation", 'fa-rotate-right', 'btn-primary')
          : button('install', 'Installer le jeu', 'fa-download', 'btn-primary'),
      ];
    }
    const out = [];
    if (updateAvailable(status)) {
      out.push(
        button(
          'install',
          failed ? 'Réessayer la mise à jour' : `Mettre à jour (version ${status.latest_version})`,
          'fa-circle-up',
          'btn-primary',
        ),
      );
    } else {
      out.push(button('check', 'Vérifier les mises à jour', 'fa-magnifying-glass', 'btn-secondary'));
    }
    out.push(button('uninstall', 'Désinstaller', 'fa-trash-can', 'btn-danger'));
    return out;
  }

  // `ask` (a dialog, whose answer `work` receives) comes first, so that the dialog gives the focus
  // back to the button it was opened from; then the work runs with the buttons busy.
  async function run(text, work, ask = null) {
    if (running) return;
    const answer = ask ? await ask() : true;
    if (!answer || running || left) return;
    running = text;
    draw();
    try {
      await work(answer);
    } catch (e) {
      if (!left) errorToast(e);
    } finally {
      running = null;
      if (!left) draw();
    }
  }

  async function finished() {
    await readStatus(game).catch(() => {});
    if (after) after();
  }

  // During a live the install asks first: its answer is {duringZeza}.
  async function askInstall(text) {
    if (!liveRunning()) return { duringZeza: false };
    const status = statuses.get(game);
    const size = status && Number(status.total_bytes) > 0 ? ` (${formatBytes(status.total_bytes)})` : '';
    const ok = await confirmPrompt(
      `${text} pendant le live ?`,
      `Tu es en live. Le téléchargement de ${label}${size} sera ralenti pour ne pas gêner ton live. Sinon, annule : il pourra se faire après le live.`,
      'Installer pendant le live',
    );
    return ok ? { duringZeza: true } : null;
  }

  function install(text) {
    return run(
      text,
      async ({ duringZeza }) => {
        toast(`${label} : téléchargement en cours…`, 'info');
        try {
          const message = await gamePackInstall({ game, duringZeza });
          if (!left) toast(String(message), 'success');
        } finally {
          if (!left) await finished();
        }
      },
      () => askInstall(text),
    );
  }

  function check(text) {
    return run(text, async () => {
      const { error } = await readStatus(game, { force: true });
      if (left) return;
      if (error) toast(`Vérification impossible : ${error}`, 'warning');
      else toast(packText(statuses.get(game)), 'info');
    });
  }

  // The uninstall asks first, with the game's data to keep or wipe: its answer is {wipeData}.
  async function askUninstall(text) {
    const status = statuses.get(game) || {};
    const wipe = el('input', { type: 'checkbox', class: 'gs-pack-wipe' });
    const folders = Array.isArray(status.data_folders) ? status.data_folders.filter((f) => typeof f === 'string') : [];
    const body = [
      el(
        'p',
        null,
        `Le dossier de ${label} (${status.folder || ''}) sera supprimé. Tes classements et réglages restent, sauf si tu coches la case ci-dessous.`,
      ),
      el('label', { class: 'gs-pack-wipe-row' }, wipe, ' Supprimer aussi mes classements et réglages'),
      folders.length
        ? el(
            'ul',
            { class: 'gs-pack-data' },
            folders.map((f) => el('li', null, f)),
          )
        : null,
    ];
    const choice = await modal({
      title: `${text} ${label} ?`,
      body,
      buttons: [
        { label: 'Annuler', value: 'cancel', class: 'btn-ghost' },
        { label: 'Désinstaller', value: 'ok', class: 'btn-danger' },
      ],
    });
    return choice === 'ok' ? { wipeData: wipe.checked } : null;
  }

  function uninstall(text) {
    return run(
      text,
      async ({ wipeData }) => {
        try {
          const message = await gamePackUninstall({ game, wipeData });
          if (!left) toast(String(message), 'success');
        } finally {
          if (!left) await finished();
        }
      },
      () => askUninstall(text),
    );
  }

  async function cancel() {
    try {
      await gamePackCancel();
    } catch (e) {
      errorToast(e);
    }
  }

  async function allowDuringLive() {
    const ok = await confirmPrompt(
      'Installer pendant le live ?',
      `Le téléchargement de ${label} reprend maintenant, ralenti pour ne pas gêner ton live.`,
      'Installer pendant le live',
    );
    if (!ok) return;
    try {
      await gamePackAllowZeza();
    } catch (e) {
      errorToast(e);
    }
  }

  const onChange = (changed) => {
    if (!changed || changed === game) draw();
  };
  panels.add(onChange);
  draw();
  if (inApp) {
    follow();
    readStatus(game).catch((e) => console.warn('game pack status:', e));
  }
  return {
    el: root,
    dispose() {
      left = true;
      panels.delete(onChange);
    },
  };
}
