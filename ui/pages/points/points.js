// The viewer ranking page: the points and taps boards by period, and the gift boards tab.
import { el, icon } from '../../runtime/dom.js';
import { place, setText } from '../../runtime/drawing.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { modal } from '../../runtime/dialog.js';
import { whileBusy } from '../../runtime/focus.js';
import { pageSeen } from '../../runtime/page.js';
import { readLocal, writeLocal } from '../../runtime/storage.js';
import { saveFile } from '../../runtime/files.js';
import { exportViewersCsv, pointsReset, tapsReset } from '../../runtime/commands.gen.js';
import { BOARDS, PERIODS, periodLabel, createBoardView } from './board-view.js';
import { createGiftBoardsTab } from './gift-boards.js';
import { DEFAULT_SCALE, loadScale, pointsSubtitle } from '../../components/stats/points-scale.js';
import { fetchBoards, fetchGifts, importCsv, launchReader } from './tik360-import.js';

const SUBTITLES = {
  taps: "Les tapotages (likes) de chaque viewer — gardés d'un live à l'autre",
  gifts: "Pour chaque cadeau, les viewers qui l'ont le plus envoyé — avec son lien et sa commande chat",
};

// A simulated live never reaches these boards: a streamer's test leaves their figures as they were.
// The live read's tooltip and note line, by tab.
const FETCH_NOTES = {
  boards:
    'Expérimental : Trovalen pilote TIK360 pour lire ton classement. Peut cesser de marcher si TIK360 change. TIK360 doit être fermé, ou ouvert avec « Lancer TIK360 en mode lecture ».',
  gifts:
    "Classement cadeau : TIK360 doit être fermé. Trovalen l'ouvre quelques minutes en mode lecture pour lire ses classements de cadeaux, puis le referme tout seul (ou ouvre-le d'abord avec « Lancer TIK360 en mode lecture »).",
};

const SIMULATIONS = {
  points: 'Les simulations ne comptent pas : seuls les vrais lives donnent des points.',
  taps: 'Les simulations ne comptent pas : seuls les likes des vrais lives sont comptés.',
  gifts: 'Les simulations ne comptent pas : seuls les cadeaux des vrais lives entrent dans ces classements.',
};

const plural = (n, word) => `${word}${n > 1 ? 's' : ''}`;

async function exportCsv() {
  let path;
  try {
    path = await saveFile('spectateurs-toujours.csv', [{ name: 'CSV', extensions: ['csv'] }]);
  } catch (e) {
    return toast(String(e), 'error');
  }
  if (!path) return;
  try {
    const n = Number(await exportViewersCsv({ path, periode: 'toujours' }));
    toast(`${n} ${plural(n, 'spectateur')} ${plural(n, 'exporté')} en CSV.`, 'success', 9000);
  } catch (e) {
    errorToast(e);
  }
}

async function resetPeriod(board, current) {
  const word = BOARDS[board].word;
  const title = board === 'taps' ? 'Remettre les tapotages à zéro' : 'Remettre les points à zéro';
  const select = el(
    'select',
    { class: 'form-control', id: 'pt-reset-period', 'aria-label': 'Période à remettre à zéro' },
    PERIODS.map(([key, label]) => el('option', { value: key, selected: key === current ? '' : null }, label)),
  );
  const sentence = el('p', { class: 'pt-sentence' });
  const say = () => {
    const p = select.value;
    sentence.textContent =
      (p === 'toujours'
        ? `Les ${word} de tous les viewers gardés depuis toujours seront remis à zéro.`
        : `Les ${word} de tous les viewers pour « ${periodLabel(p)} » seront remis à zéro.`) +
      ' Les autres périodes ne changent pas. Cette action est définitive.';
  };
  select.addEventListener('change', say);
  say();
  const chosen = await modal({
    title,
    body: [el('label', { for: 'pt-reset-period' }, 'Période à remettre à zéro'), select, sentence],
    buttons: [
      { label: 'Annuler', value: null },
      { label: 'Remettre à zéro', value: 'reset', class: 'btn-danger' },
    ],
  });
  if (chosen !== 'reset') return false;
  const periode = select.value;
  try {
    await (board === 'taps' ? tapsReset : pointsReset)({ periode });
    toast(`${board === 'taps' ? 'Tapotages' : 'Points'} « ${periodLabel(periode)} » remis à zéro.`, 'success');
    return true;
  } catch (e) {
    errorToast(e);
    return false;
  }
}

export function mountPoints(root) {
  let board = readLocal('trovalen.classement.board') === 'taps' ? 'taps' : 'points';
  let giftTab = readLocal('trovalen.classement.cadeaux') === '1';
  let view = null;

  // The back end's scale, known once it answers: the points tab's subtitle says no scale before.
  let scale = DEFAULT_SCALE;
  let scaleKnown = false;
  const subtitle = el('p', { class: 'subtitle' });
  const simulationsText = el('span');
  const simulations = el('p', { class: 'pt-simulations' }, icon('fa-circle-info'), ' ', simulationsText);
  const resetText = el('span');
  const resetButton = el(
    'button',
    { type: 'button', class: 'btn btn-secondary pt-reset' },
    icon('fa-rotate-left'),
    ' ',
    resetText,
  );
  resetButton.addEventListener('click', async () => {
    if (view && !giftTab && (await resetPeriod(board, view.period()))) view.reload();
  });
  const importButton = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-secondary pt-import',
      // Busy while their work runs (its dialogs open), the tools keep the keyboard.
      onclick: () => whileBusy(importButton, importCsv),
    },
    icon('fa-file-import'),
    ' Importer depuis TIK360 (CSV)',
  );
  const fetchButton = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-secondary pt-fetch',
      onclick: () => whileBusy(fetchButton, () => (giftTab ? fetchGifts() : fetchBoards())),
    },
    icon('fa-flask'),
    ' Récupérer depuis TIK360 (expérimental)',
  );
  const fetchNoteText = el('span');
  const fetchNote = el('p', { class: 'pt-fetch-note' }, icon('fa-circle-info'), ' ', fetchNoteText);
  const launchButton = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-secondary pt-launch-reader',
      title:
        "Ouvre TIK360 avec le mode lecture et le laisse ouvert : vérifie qu'il affiche ton classement, puis clique sur « Récupérer depuis TIK360 ».",
      onclick: () => whileBusy(launchButton, launchReader),
    },
    icon('fa-plug'),
    ' Lancer TIK360 en mode lecture',
  );
  const tools = el(
    'div',
    { class: 'pt-tools' },
    el(
      'button',
      {
        type: 'button',
        class: 'btn btn-secondary pt-export',
        title:
          "Exporter tous tes spectateurs (points et tapotages) dans un fichier CSV — tes données t'appartiennent, tu peux les emporter.",
        onclick: exportCsv,
      },
      icon('fa-file-export'),
      ' Exporter',
    ),
    importButton,
    fetchButton,
    launchButton,
    resetButton,
  );
  const tabs = [
    ['points', BOARDS.points.icon, 'Points'],
    ['taps', BOARDS.taps.icon, 'Tapoteurs'],
    ['gifts', 'fa-gift', 'Classement cadeau'],
  ].map(([key, ico, label]) =>
    el(
      'button',
      { type: 'button', role: 'tab', class: 'pt-tab', 'data-tab': key, onclick: () => choose(key) },
      icon(ico),
      ` ${label}`,
    ),
  );
  const content = el('div', { class: 'pt-content' });
  root.appendChild(
    el(
      'div',
      { class: 'page points-page' },
      el(
        'div',
        { class: 'card pt-header' },
        el('span', { class: 'pt-header-icon' }, icon('fa-ranking-star')),
        el('div', { class: 'pt-header-text' }, el('h1', null, 'Classement spectateurs'), subtitle, simulations),
        tools,
        fetchNote,
      ),
      el('div', { class: 'pt-tabs', role: 'tablist', 'aria-label': 'Classements' }, tabs),
      content,
    ),
  );

  let alive = true;
  const key = () => (giftTab ? 'gifts' : board);
  // While the scale is unknown the points tab's subtitle keeps the room of the default scale's
  // words, unseen.
  const showSubtitle = () => {
    const points = key() === 'points';
    subtitle.classList.toggle('pt-unknown', points && !scaleKnown);
    setText(subtitle, points ? pointsSubtitle(scale) : SUBTITLES[key()]);
  };
  // The scale's words come into the subtitle's room: once the page is seen (a slow answer), words
  // longer than its lines would push the tabs and the board down under the streamer's pointer, so
  // they keep its lines, cut (whole in their tooltip), until the page is drawn again (a tab chosen).
  const keepLines = () => {
    const lines = Math.round(
      subtitle.getBoundingClientRect().height / parseFloat(getComputedStyle(subtitle).lineHeight),
    );
    subtitle.style.setProperty('--pt-lines', String(Math.max(1, lines)));
    subtitle.classList.add('pt-kept');
  };
  loadScale().then((answer) => {
    if (!alive) return;
    scale = answer;
    scaleKnown = true;
    if (key() !== 'points') return;
    if (pageSeen(subtitle)) keepLines();
    showSubtitle();
    if (subtitle.scrollHeight > subtitle.clientHeight) subtitle.title = subtitle.textContent;
  });

  function open() {
    if (view) view.dispose();
    tabs.forEach((t) => t.setAttribute('aria-selected', String(t.dataset.tab === key())));
    subtitle.classList.remove('pt-kept');
    subtitle.removeAttribute('title');
    showSubtitle();
    setText(simulationsText, SIMULATIONS[key()]);
    resetButton.hidden = giftTab;
    importButton.hidden = giftTab;
    const note = giftTab ? FETCH_NOTES.gifts : FETCH_NOTES.boards;
    fetchButton.title = note;
    setText(fetchNoteText, note);
    setText(resetText, board === 'taps' ? 'Remettre les tapotages à zéro' : 'Remettre les points à zéro');
    view = giftTab ? createGiftBoardsTab() : createBoardView(board);
    place(content, view.node);
  }

  function choose(key) {
    giftTab = key === 'gifts';
    writeLocal('trovalen.classement.cadeaux', giftTab ? '1' : '0');
    if (!giftTab) {
      board = key;
      writeLocal('trovalen.classement.board', key);
    }
    open();
  }

  open();
  return () => {
    alive = false;
    if (view) view.dispose();
    view = null;
  };
}
