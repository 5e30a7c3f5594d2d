// The update service's texts: release notes, banner summary, download progress.
import { el, icon } from '../runtime/dom.js';

// The notes split into paragraphs and bullet lists.
export function notesBody(notes) {
  const lines = String(notes || '')
    .split('\n')
    .map((l) => l.trim())
    .filter((l) => l);
  const body = el('div', { class: 'upd-notes-body' });
  if (!lines.length) {
    body.appendChild(el('p', { class: 'hint' }, 'Corrections et améliorations.'));
    return body;
  }
  let list = null;
  for (const line of lines) {
    const bullet = /^[-*•]/.test(line);
    if (bullet) {
      if (!list) {
        list = el('ul', { class: 'upd-notes-list' });
        body.appendChild(list);
      }
      list.appendChild(el('li', null, line.slice(1).trimStart()));
    } else {
      list = null;
      body.appendChild(el('p', { class: 'upd-notes-text' }, line));
    }
  }
  return body;
}

// The first line that is not a bullet (else the first), at most 90 characters.
export function notesSummary(notes) {
  const lines = String(notes || '')
    .split('\n')
    .map((l) => l.trim())
    .filter((l) => l);
  if (!lines.length) return '';
  let line = lines.find((l) => !/^[-*•]/.test(l)) || lines[0];
  if (line.length > 90) line = line.slice(0, 89).trimEnd() + '…';
  return line;
}

// Letters, digits, points, plus and minus signs of a version, at most 30 characters.
export function cleanVersion(text) {
  return String(text || '')
    .replace(/[^0-9A-Za-z.+-]/g, '')
    .slice(0, 30);
}

function mo(bytes) {
  return (bytes / 1e6).toFixed(1).replace('.', ',') + ' Mo';
}

export function progressText(received, total) {
  let text = mo(received);
  if (typeof total === 'number' && total > 0) {
    text += ` / ${mo(total)} (${Math.min(100, Math.floor((received * 100) / total))} %)`;
  }
  return text;
}

export { icon };
