// The gift boards tab's rules and small views: the boards' looks, the dates, the board page's
// addresses, and the texts of the TIK360 history import.
import { el, frInt } from '../../runtime/dom.js';
import { linkBase } from '../../runtime/overlay-state.js';

export const STYLES = [
  ['or', 'Or & noir'],
  ['podium', 'Podium'],
  ['verre', 'Verre'],
  ['neon', 'Néon'],
  ['bandeau', 'Bandeau'],
  ['cartes', 'Cartes'],
  ['tableau', 'Tableau'],
  ['cartoon', 'Cartoon'],
  ['arcade', 'Arcade'],
  ['bonbon', 'Bonbon'],
];
export const TOPS = [3, 5, 10, 20];
export const DAY = /^\d{4}-\d{2}-\d{2}$/;

// YYYY-MM-DD as DD/MM/YYYY; "?" when malformed.
export function frDay(text) {
  return typeof text === 'string' && DAY.test(text)
    ? `${text.slice(8, 10)}/${text.slice(5, 7)}/${text.slice(0, 4)}`
    : '?';
}

export function localDay(d) {
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

// The board page's link and preview address from the overlay server's status.
export function boardLinks(status, key) {
  if (!status || status.error || !status.base_url) return { link: '', preview: '' };
  const base = linkBase(status);
  const page = `classement-cadeau-${key}`;
  return {
    link: base ? `${base}/o/w/${page}` : '',
    preview: `${String(status.base_url).replace(/\/+$/, '')}/o/w/${page}?apercu=1`,
  };
}

// The history button's text for one progress report: the step, then the whole percentage done.
export function historyProgressText(progress) {
  const step = String(progress?.step ?? '');
  const total = Number(progress?.total);
  if (!(total > 0)) return step;
  return `${step} ${Math.floor((Number(progress.done) * 100) / total)} %`;
}

// The lines of the dialog that reports an imported history.
export function historyReportLines(r) {
  const b = (n) => el('b', null, frInt(Number(n) || 0));
  const lines = [
    el('p', null, b(r.days), ' jours', Number(r.days) > 0 ? ` (du ${frDay(r.first_day)} au ${frDay(r.last_day)})` : ''),
    el('p', null, b(r.sent), ' cadeaux envoyés par ', b(r.viewers), ' viewers'),
    el('p', null, b(r.coins), ' pièces'),
  ];
  if (Number(r.own_days) > 0)
    lines.push(el('p', null, `${frInt(r.own_days)} jour(s) déjà comptés par Trovalen ZEZA, gardés tels quels`));
  lines.push(
    el(
      'p',
      { class: 'gb-history-check' },
      Number(r.mismatches) > 0
        ? `Contrôle : ${frInt(r.mismatches)} écart(s) sur ${frInt(r.checked)} lignes (un cadeau reçu pendant l'import ?) : tu peux importer à nouveau.`
        : `Contrôle : les ${frInt(Number(r.checked) || 0)} lignes du classement « depuis toujours » de TIK360 sont retrouvées sans écart.`,
    ),
  );
  return lines;
}
