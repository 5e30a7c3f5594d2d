// The board panel's saving: every change marks the settings, a short pause folds close changes
// into one save, and saves run one after another; a saved view brings the rows back.
import { errorToast } from '../../runtime/toast.js';
import { inApp } from '../../runtime/shell.js';
import { saveDelay } from './board-rules.js';

// The block of a case's own picture is offered once some row has one.
export const someImage = (p) => p.rows.some((r) => r.custom);

export const rowOf = (p, rule) => p.rows.find((r) => r.rule === rule) || null;

export function flush(p) {
  clearTimeout(p.timer);
  p.timer = null;
  if (p.firstChangeAt === null || !p.settings) return p.chain;
  p.firstChangeAt = null;
  const sent = structuredClone(p.settings);
  p.chain = p.chain
    .then(() => p.store(sent))
    .then((view) => {
      if (!p.dead && view) takeRows(p, view);
    })
    .catch((e) => {
      if (!p.dead) errorToast(e);
    });
  return p.chain;
}

export function changed(p) {
  if (!p.settings || !inApp) return;
  const now = Date.now();
  if (p.firstChangeAt === null) p.firstChangeAt = now;
  clearTimeout(p.timer);
  p.timer = setTimeout(() => flush(p), saveDelay(p.firstChangeAt, now));
}

// Stores a field of the settings; `drawAgain` when it changes which controls the form offers.
export function set(p, field, value, drawAgain = false) {
  p.settings[field] = value;
  changed(p);
  if (drawAgain) p.drawForm();
  if (field === 'format') {
    p.drawLinks();
    p.drawWin();
  }
}

export function card(p, rule) {
  if (!p.settings.items || typeof p.settings.items !== 'object') p.settings.items = {};
  if (!p.settings.items[rule]) p.settings.items[rule] = { text: '', hidden: false };
  return p.settings.items[rule];
}

export function takeRows(p, view) {
  const hadImage = someImage(p);
  p.rows = Array.isArray(view.items) ? view.items : [];
  p.drawRows();
  if (hadImage !== someImage(p)) p.drawForm();
}

// A change that must reach the back end before what follows (a picture, a second gift).
export function saveNow(p) {
  changed(p);
  return flush(p);
}
