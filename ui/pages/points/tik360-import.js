// The ranking page's TIK360 import from an export file: the file picked in the shell's dialog,
// its preview shown in the import dialog, and the replacement once the streamer confirms; the
// live read of a running TIK360 (points and taps, or the gift rankings on the gift tab) with its
// progress, cancel and journal; and the start of TIK360 in reading mode, left open for a read.
import { el, icon } from '../../runtime/dom.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { errorText } from '../../runtime/errors.js';
import { modal } from '../../runtime/dialog.js';
import { openFile } from '../../runtime/files.js';
import {
  giftBoardsTik360Apply,
  giftBoardsTik360Fetch,
  tik360Fetch,
  tik360FetchCancel,
  tik360FetchJournal,
  tik360FetchReplace,
  tik360LaunchReader,
  tik360Preview,
  tik360Replace,
} from '../../runtime/commands.gen.js';
import { onTik360FetchProgress } from '../../runtime/events.gen.js';
import { formatInt } from '../../components/stats/format.js';

const EMPTY = "Aucun viewer à importer : la source est vide (0 viewer). Rien n'a été remplacé.";
const KINDS = { merged: 'Points et tapotages', points: 'Points seulement', taps: 'Tapotages seulement' };

const count = (n, one, many) => `${formatInt(n)} ${Number(n) > 1 ? many : one}`;
const num = (v) => (Number.isFinite(Number(v)) ? Number(v) : 0);

function pad(n) {
  return String(n).padStart(2, '0');
}

// "DD/MM/YYYY à HH:MM" in local time.
export function importDate(ms) {
  const d = new Date(Number(ms));
  return `${pad(d.getDate())}/${pad(d.getMonth() + 1)}/${d.getFullYear()} à ${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

// The lines describing one board of the preview.
export function boardLines(label, unit, b) {
  const lines = [
    `${label} « toujours » : ${count(b.current_viewers, 'viewer', 'viewers')} · ${formatInt(b.current_total)} ${unit}` +
      ` → ${count(b.viewers, 'viewer', 'viewers')} · ${formatInt(b.total)} ${unit}`,
  ];
  let known = `${count(b.known, 'déjà connu', 'déjà connus')}, ${count(b.new_viewers, 'nouveau', 'nouveaux')}`;
  if (num(b.dropped) > 0) {
    known += `, ${count(
      b.dropped,
      'viewer actuel absent du fichier (remis à zéro)',
      'viewers actuels absents du fichier (remis à zéro)',
    )}`;
  }
  lines.push(known);
  if (num(b.current_zeza) > 0 || num(b.current_week) > 0) {
    lines.push(
      `Aussi remis à zéro : ce live (${formatInt(b.current_zeza)} ${unit}) et cette semaine (${formatInt(b.current_week)} ${unit}).`,
    );
  }
  const ignored = [];
  if (num(b.duplicates) > 0) ignored.push(`${formatInt(b.duplicates)} id en double`);
  if (num(b.invalid) > 0) ignored.push(count(b.invalid, 'ligne illisible', 'lignes illisibles'));
  if (num(b.negative) > 0) ignored.push(count(b.negative, 'valeur négative', 'valeurs négatives'));
  if (num(b.zero) > 0) ignored.push(`${formatInt(b.zero)} à zéro`);
  if (ignored.length) lines.push(`Ignorés : ${ignored.join(', ')}.`);
  if (num(b.over_cap) > 0) {
    lines.push(
      `Limite du classement « toujours » : ${count(b.cap, 'viewer', 'viewers')}. ` +
        `${count(b.over_cap, 'viewer', 'viewers')} les moins classés (${formatInt(b.over_cap_total)} ${unit}) ne seront pas gardés.`,
    );
  }
  return lines;
}

// What the answer says one board kept: "N viewers" and, past the cap, what was left out.
function keptText(b, one, many, unit) {
  const kept = b.kept_viewers ?? b.viewers;
  let text = count(kept, one, many);
  if (num(b.over_cap) > 0) {
    text += ` (sur ${formatInt(b.viewers)} : limite de ${formatInt(b.cap)}, ${count(b.over_cap, 'viewer', 'viewers')} et ${formatInt(b.over_cap_total)} ${unit} non gardés)`;
  }
  return text;
}

// The ignored lines of both boards, points first: at most 10 distinct texts.
export function ignoredLines(preview) {
  const out = [];
  for (const b of [preview.points, preview.taps]) {
    if (!b) continue;
    for (const i of b.ignored || []) out.push(`Ligne ${i.line} : ${i.reason}`);
    for (const d of b.duplicate_list || []) out.push(`Doublon : ${d}`);
  }
  return [...new Set(out)].slice(0, 10);
}

// The refusal of the preview, or null.
export function blockedText(preview) {
  if (preview.blocked) return String(preview.blocked);
  const viewers = num(preview.points && preview.points.viewers) + num(preview.taps && preview.taps.viewers);
  return viewers === 0 ? EMPTY : null;
}

// The toast after a replacement.
export function importedText(answer) {
  const parts = [];
  if (answer.points) parts.push(keptText(answer.points, 'viewer avec points', 'viewers avec points', 'points'));
  if (answer.taps) parts.push(keptText(answer.taps, 'tapoteur', 'tapoteurs', 'tapotages'));
  if (answer.gifts && num(answer.gifts.rows) > 0) {
    parts.push(`${count(answer.gifts.gifts, 'cadeau', 'cadeaux')} au classement cadeau`);
  }
  return `Données TIK360 importées : ${parts.join(', ')}. Sauvegarde : ${answer.backup || 'faite'}.`;
}

// The import dialog of a preview; `replace()` makes the replacement and answers its preview.
export async function importDialog(preview, replace) {
  const body = [];
  body.push(el('p', { class: 'pt-import-hint' }, `${preview.file_name || ''} · ${KINDS[preview.kind] || 'Inconnu'}`));
  const list = (lines, cls) =>
    el(
      'ul',
      { class: `pt-import-lines ${cls}` },
      lines.map((l) => el('li', null, l)),
    );
  if (preview.points) body.push(list(boardLines('Points', 'points', preview.points), 'pt-import-points'));
  if (preview.taps) body.push(list(boardLines('Tapotages', 'tapotages', preview.taps), 'pt-import-taps'));
  if (preview.gifts && num(preview.gifts.rows) > 0) {
    body.push(
      el(
        'p',
        { class: 'pt-import-gifts' },
        icon('fa-gift'),
        ` Classement cadeau : ${count(preview.gifts.gifts, 'cadeau', 'cadeaux')}, ${count(preview.gifts.rows, 'ligne', 'lignes')}` +
          ' — ajoutés à « Depuis toujours » (la récupération précédente des cadeaux est remplacée).',
      ),
    );
  }
  if (!preview.points) body.push(el('p', null, "Ce fichier n'a pas de points : les points restent comme ils sont."));
  if (!preview.taps) {
    body.push(el('p', null, "Ce fichier n'a pas de tapotages : les tapotages restent comme ils sont."));
  }
  if (num(preview.profiles) > 0) {
    body.push(
      el(
        'p',
        { class: 'pt-import-profiles' },
        `Profils : ${formatInt(preview.profiles)} viewers reçoivent leur première activité et leur nombre de lives TIK360` +
          ' (la dernière visite vue par Trovalen est gardée si elle est plus récente).',
      ),
    );
  }
  if (preview.already_imported_ms !== null && preview.already_imported_ms !== undefined) {
    body.push(
      el(
        'p',
        { class: 'pt-import-again' },
        `Ce fichier a déjà été importé le ${importDate(preview.already_imported_ms)} : le réimporter donne le même résultat.`,
      ),
    );
  }
  const ignored = ignoredLines(preview);
  if (ignored.length) {
    body.push(
      el(
        'details',
        { class: 'pt-import-ignored' },
        el('summary', null, 'Lignes ignorées'),
        el(
          'ul',
          null,
          ignored.map((l) => el('li', null, l)),
        ),
      ),
    );
  }
  const blocked = blockedText(preview);
  if (!blocked) {
    body.push(
      el(
        'p',
        { class: 'pt-import-warning' },
        icon('fa-triangle-exclamation'),
        ' Ceci remplace toutes les données viewers actuelles (points et tapotages, toutes périodes). Une sauvegarde est faite avant.',
      ),
    );
  }
  const error = el('p', { class: 'pt-import-error', role: 'alert' }, blocked || '');
  body.push(error);
  let answer = null;
  const chosen = await modal({
    title: 'Importer depuis TIK360',
    large: true,
    body,
    buttons: [
      { label: 'Annuler', value: null },
      {
        label: 'Remplacer par TIK360',
        value: 'replaced',
        class: 'btn-danger pt-import-replace',
        disabled: !!blocked,
        title: blocked || undefined,
        onClick: async () => {
          error.textContent = 'Sauvegarde puis remplacement en cours…';
          try {
            answer = await replace();
            return true;
          } catch (e) {
            error.textContent = errorText(e);
            return false;
          }
        },
      },
    ],
  });
  if (chosen !== 'replaced' || !answer) return false;
  toast(importedText(answer), 'success', 9000);
  return true;
}

// "Importer depuis TIK360 (CSV)": the file, its preview, the dialog.
export async function importCsv() {
  let path;
  try {
    path = await openFile([{ name: 'Export TIK360 (CSV)', extensions: ['csv'] }]);
  } catch (e) {
    return errorToast(e);
  }
  if (!path) return false;
  let preview;
  try {
    preview = await tik360Preview({ path });
  } catch (e) {
    return errorToast(e);
  }
  return importDialog(preview, () => tik360Replace({ path, fingerprint: preview.fingerprint }));
}

// "Lancer TIK360 en mode lecture": the back end's sentence, a success or the reason it could not.
export async function launchReader() {
  try {
    toast(await tik360LaunchReader(), 'success', 9000);
    return true;
  } catch (e) {
    return errorToast(e);
  }
}

const POINTS_HINT =
  "TIK360 s'ouvre quelques minutes en mode lecture : ne clique pas dedans, il se ferme tout seul à la fin. Compte environ 5 minutes.";
const GIFTS_HINT =
  "TIK360 s'ouvre quelques instants en mode lecture : ne clique pas dedans, il se ferme tout seul à la fin. Trovalen lit le classement de chaque cadeau.";

// The share of the reading shown by the bar for one progress step, or null without pages: the
// points fill the first half, what follows the second.
export function readShare(progress) {
  const pages = num(progress && progress.pages);
  if (!progress || !progress.board || pages <= 0) return null;
  const share = Math.min(1, Math.max(0, num(progress.page) / pages));
  return progress.board === 'points' ? share / 2 : 0.5 + share / 2;
}

// The dialog of a failed reading, with the last 60 lines of its journal when there are any.
async function failedReading(error) {
  let lines = [];
  try {
    const journal = await tik360FetchJournal();
    if (Array.isArray(journal)) lines = journal.slice(-60).map(String);
  } catch {
    lines = [];
  }
  const body = [el('p', { class: 'pt-fetch-error' }, errorText(error))];
  if (lines.length) {
    body.push(
      el(
        'details',
        { class: 'pt-fetch-journal' },
        el('summary', null, 'Journal de la lecture'),
        el('pre', null, lines.join('\n')),
      ),
    );
  }
  await modal({ title: 'Récupération TIK360 impossible', body, buttons: [{ label: 'Fermer', value: null }] });
}

// The reading dialog: `run()` starts as it opens; each progress step shows its text and, with
// pages, the bar. "Annuler" asks the read to stop and waits for its end; closing the dialog
// otherwise stops it too. The read's answer, or null when it failed or was stopped.
export async function readingDialog(hint, run) {
  // The step's words and the bar have their places from the dialog's opening: what the read says
  // as it goes moves none of the dialog (« Annuler » stays under the pointer).
  const step = el('p', { class: 'pt-fetch-step', role: 'status' }, 'Démarrage…');
  const bar = el('progress', { class: 'pt-fetch-bar unstarted', max: '1', value: '0' });
  let ended = false;
  let closeDialog = null;
  let cancelling = false;
  const stop = onTik360FetchProgress((progress) => {
    if (!progress || cancelling) return;
    step.textContent = String(progress.step ?? '');
    const share = readShare(progress);
    if (share !== null) {
      bar.value = share;
      bar.classList.remove('unstarted');
    }
  });
  const cancel = () => {
    cancelling = true;
    step.textContent = 'Annulation… fermeture de TIK360.';
    tik360FetchCancel().catch(() => {});
  };
  const work = run().then(
    (value) => ({ value }),
    (error) => ({ error }),
  );
  work.then(() => {
    ended = true;
    stop();
    if (closeDialog) closeDialog('done');
  });
  const chosen = await modal({
    title: 'Récupérer depuis TIK360',
    body: [el('p', { class: 'pt-fetch-hint' }, hint), step, bar],
    buttons: [
      {
        label: 'Annuler',
        value: null,
        class: 'btn-secondary pt-fetch-cancel',
        onClick: () => {
          cancel();
          return false;
        },
      },
    ],
    onOpen: (close) => {
      closeDialog = close;
      if (ended) close('done');
    },
  });
  if (chosen !== 'done' && !ended) {
    cancel();
    toast('Récupération TIK360 annulée.', 'info');
    await work;
    return null;
  }
  const outcome = await work;
  if ('error' in outcome) {
    await failedReading(outcome.error);
    return null;
  }
  return outcome.value;
}

// "Récupérer depuis TIK360" on the points and taps tabs: the read, then the import dialog.
export async function fetchBoards() {
  const preview = await readingDialog(POINTS_HINT, () => tik360Fetch());
  if (!preview) return false;
  return importDialog(preview, () => tik360FetchReplace({ fingerprint: preview.fingerprint }));
}

// The lines of a gift read's summary.
export function giftSummaryLines(summary) {
  const lines = [
    `Cadeaux avec des donateurs : ${formatInt(summary.gifts)}`,
    `Viewers : ${formatInt(summary.viewers)}`,
    `Lignes (un viewer pour un cadeau) : ${formatInt(summary.rows)}`,
  ];
  const top = Array.isArray(summary.top) ? summary.top : [];
  if (top.length) {
    lines.push(`Les plus envoyés : ${top.map((pair) => `${String(pair[0])} (×${formatInt(pair[1])})`).join(', ')}`);
  }
  return lines;
}

// "Récupérer depuis TIK360" on the gift tab: the gift read, its summary, then the apply.
export async function fetchGifts() {
  const summary = await readingDialog(GIFTS_HINT, () => giftBoardsTik360Fetch());
  if (!summary) return false;
  let hint =
    'Ils comptent dans « Depuis toujours » (TIK360 ne donne pas les dates), en plus des cadeaux comptés par Trovalen. TIK360 donne au plus 100 donateurs par cadeau.';
  if (summary.replaces) hint += ' La récupération précédente est remplacée.';
  const error = el('p', { class: 'pt-gifts-error', role: 'alert' });
  const chosen = await modal({
    title: 'Classement cadeau depuis TIK360',
    large: true,
    body: [
      el(
        'ul',
        { class: 'pt-gifts-lines' },
        giftSummaryLines(summary).map((l) => el('li', null, l)),
      ),
      el('p', { class: 'pt-gifts-hint' }, hint),
      error,
    ],
    buttons: [
      { label: 'Annuler', value: null },
      {
        label: 'Ajouter au classement cadeau',
        value: 'applied',
        class: 'btn-primary pt-gifts-apply',
        onClick: async () => {
          error.textContent = 'Enregistrement…';
          try {
            await giftBoardsTik360Apply({ fingerprint: summary.fingerprint });
            return true;
          } catch (e) {
            error.textContent = errorText(e);
            return false;
          }
        },
      },
    ],
  });
  if (chosen !== 'applied') return false;
  toast(
    `Classement cadeau : ${formatInt(summary.rows)} lignes récupérées depuis TIK360 (${formatInt(summary.gifts)} cadeaux).`,
    'success',
    9000,
  );
  return true;
}
