// The import of the analytics export ("Backstage" CSV) into the recorded lives: the file chosen,
// its columns and the lives each line pairs with shown, the column choice changed at will, then
// the values written on "Appliquer" (asking first when lives already hold other values).
import { el, icon } from '../../runtime/dom.js';
import { keyedRows, setText } from '../../runtime/drawing.js';
import { modal } from '../../runtime/dialog.js';
import { openFile } from '../../runtime/files.js';
import { errorToast, toast } from '../../runtime/toast.js';
import { errorText } from '../../runtime/errors.js';
import { backstageApply, backstagePreview } from '../../runtime/commands.gen.js';
import { formatDay, formatFigure, formatShortDate, formatTime } from '../../components/stats/index.js';
import { backstageSummary, columnTitle, conflictQuestion, importedText } from './stats-model.js';

const SHOWN_ROWS = 200;
const FIELDS = [
  ['date', 'Date du live'],
  ['time', 'Heure de début'],
  ['impressions', 'Impressions'],
  ['views', 'Vues'],
  ['duration', 'Durée'],
];

function previewRow(row) {
  const paired = typeof row.zeza_id === 'string';
  let live;
  if (paired) {
    live = el(
      'td',
      null,
      icon('fa-link'),
      ' ',
      formatShortDate(row.zeza_started_ms),
      ' · ',
      formatTime(row.zeza_started_ms),
      row.conflict
        ? el(
            'span',
            {
              class: 'badge badge-warning bs-conflict',
              title: 'Une valeur différente est déjà enregistrée pour ce live',
            },
            `déjà : ${formatFigure(row.current_impressions)} imp. · ${formatFigure(row.current_backstage_views)} vues`,
          )
        : null,
    );
  } else {
    live = el('td', null, icon('fa-triangle-exclamation'), ' ', row.problem || 'Aucun live correspondant.');
  }
  return el(
    'tr',
    { class: paired ? null : 'bs-unmatched' },
    el('td', null, String(row.line)),
    el('td', null, row.date ? formatDay(row.date) : '—'),
    el('td', null, row.time || '—'),
    el('td', { class: 'num' }, formatFigure(row.impressions)),
    el('td', { class: 'num' }, formatFigure(row.views)),
    live,
  );
}

// Opens the import; resolves true once values were applied.
export async function openBackstageImport(isAlive) {
  let path;
  try {
    path = await openFile([{ name: 'Export Backstage (CSV)', extensions: ['csv', 'txt'] }]);
  } catch (e) {
    errorToast(e);
    return false;
  }
  if (!path || !isAlive()) return false;
  let preview;
  try {
    preview = await backstagePreview({ path, mapping: null });
  } catch (e) {
    errorToast(e);
    return false;
  }
  if (!isAlive()) return false;

  let mapping = { ...preview.mapping };
  let previewNo = 0;
  const selects = new Map();
  const summary = el('p', { class: 'bs-summary' });
  const errorLine = el('p', { class: 'bs-error', role: 'alert', hidden: true });
  const tableBody = el('tbody');
  const more = el('p', { class: 'hint bs-more', hidden: true });
  const setError = (text) => {
    setText(errorLine, text || '');
    errorLine.hidden = !text;
  };

  // Each line of the file is made again only when what it shows changed (another column chosen):
  // the lines hold nothing to use.
  const draw = () => {
    more.hidden = true;
    for (const [key, select] of selects) {
      const value = preview.mapping ? preview.mapping[key] : null;
      select.value = typeof value === 'number' ? String(value) : '';
    }
    const rows = preview.missing ? [] : Array.isArray(preview.rows) ? preview.rows : [];
    keyedRows(tableBody, rows.slice(0, SHOWN_ROWS), {
      key: (row) => JSON.stringify(row),
      build: (line) => previewRow(line.item),
    });
    if (preview.missing) {
      setText(summary, '');
      setError(preview.missing);
      return;
    }
    setError('');
    setText(summary, backstageSummary(preview));
    if (rows.length > SHOWN_ROWS) {
      setText(more, `… et ${rows.length - SHOWN_ROWS} autres lignes (appliquées aussi).`);
      more.hidden = false;
    }
  };

  const headers = Array.isArray(preview.headers) ? preview.headers : [];
  const choices = el(
    'div',
    { class: 'bs-columns' },
    FIELDS.map(([key, label]) => {
      const select = el(
        'select',
        { class: 'form-control', 'data-field': key, 'aria-label': label },
        el('option', { value: '' }, '— aucune —'),
        headers.map((_, i) => el('option', { value: String(i) }, columnTitle(headers, i))),
      );
      selects.set(key, select);
      select.addEventListener('change', async () => {
        mapping = { ...mapping, [key]: select.value === '' ? null : Number(select.value) };
        const n = ++previewNo;
        try {
          const next = await backstagePreview({ path, mapping });
          if (n !== previewNo || !isAlive()) return;
          preview = next;
          mapping = { ...next.mapping };
          draw();
        } catch (e) {
          if (n === previewNo) setError(errorText(e));
        }
      });
      return el('label', { class: 'bs-column' }, el('span', null, label), select);
    }),
  );
  const table = el(
    'table',
    { class: 'stats-table bs-table' },
    el(
      'thead',
      null,
      el(
        'tr',
        null,
        ['Ligne', 'Date', 'Heure', 'Impressions', 'Vues Backstage', 'Zeza associé'].map((t) => el('th', null, t)),
      ),
    ),
    tableBody,
  );
  draw();

  const apply = async () => {
    if (preview.missing) {
      setError(preview.missing);
      return false;
    }
    if (!preview.matched) {
      setError('Aucune ligne ne correspond à un live enregistré : rien à appliquer.');
      return false;
    }
    let overwrite = false;
    if (preview.conflicts) {
      const answer = await modal({
        title: 'Valeurs déjà saisies',
        body: conflictQuestion(preview.conflicts),
        over: true,
        buttons: [
          { label: 'Annuler', value: 'cancel', class: 'btn-ghost' },
          { label: 'Garder les miennes', value: 'keep', class: 'btn-secondary' },
          { label: 'Remplacer', value: 'replace', class: 'btn-danger' },
        ],
      });
      if (answer !== 'keep' && answer !== 'replace') return false;
      overwrite = answer === 'replace';
    }
    try {
      const result = await backstageApply({ path, mapping, overwrite });
      toast(importedText(result || {}), 'success', 7000);
      return true;
    } catch (e) {
      setError(errorText(e));
      return false;
    }
  };

  const answer = await modal({
    title: 'Importer depuis Backstage',
    large: true,
    body: [
      el(
        'p',
        { class: 'hint' },
        "Vérifiez les colonnes et les lives associés (même jour, heure de début à ±2 h). Rien n'est modifié avant « Appliquer ».",
      ),
      choices,
      summary,
      errorLine,
      el('div', { class: 'bs-table-box' }, table),
      more,
    ],
    buttons: [
      { label: 'Annuler', value: 'cancel', class: 'btn-ghost' },
      { label: 'Appliquer', value: 'applied', class: 'btn-primary', onClick: apply },
    ],
  });
  return answer === 'applied';
}
