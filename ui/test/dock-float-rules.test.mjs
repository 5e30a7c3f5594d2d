// The floating dock's helpers: bounds, the frame's zoom layout, the dock address check, the state
// texts and the shortcut read from a key press.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  OPACITY,
  ZOOM,
  CAPTURE_UNSUPPORTED,
  bounded,
  captureNote,
  captureText,
  checkDockUrl,
  lockButton,
  shortcutFromKey,
  statusText,
  unlockHint,
  zoomLayout,
} from '../runtime/dock-float.js';

const KEY = 'ab'.repeat(20);

test('values are rounded and held in their bounds, the default for anything else', () => {
  assert.equal(bounded('42.6', OPACITY), 43);
  assert.equal(bounded(-5, OPACITY), 0);
  assert.equal(bounded(500, OPACITY), 100);
  assert.equal(bounded('x', OPACITY), 100);
  assert.equal(bounded(undefined, ZOOM), 100);
  assert.equal(bounded(200, ZOOM), 150);
  assert.equal(bounded(10, ZOOM), 80);
});

test('the zoom layout makes the scaled frame fill the window', () => {
  assert.deepEqual(zoomLayout(125), { width: '80%', height: '80%', scale: 1.25 });
  assert.deepEqual(zoomLayout(80), { width: '125%', height: '125%', scale: 0.8 });
  assert.deepEqual(zoomLayout(200), zoomLayout(150));
  assert.deepEqual(zoomLayout(110), { width: '90.909%', height: '90.909%', scale: 1.1 });
});

test('only the local overlay server dock address is framed', () => {
  const cases = [
    [`http://127.0.0.1:4545/k/${KEY}/o/dock`, true],
    [`http://localhost:4545/k/${KEY}/o/dock?flottant=1`, true],
    [`http://127.0.0.1:4545/k/${KEY.slice(1)}/o/dock`, false],
    [`http://127.0.0.1:4545/k/${KEY.slice(0, 39)}A/o/dock`, false],
    [`http://192.168.1.2:4545/k/${KEY}/o/dock`, false],
    [`http://127.0.0.1:4545/k/${KEY}/o/chat`, false],
    [`http://127.0.0.1:4545/k/${KEY}/o/dock?flottant=2`, false],
    [`http://127.0.0.1:454545/k/${KEY}/o/dock`, false],
    [`https://127.0.0.1:4545/k/${KEY}/o/dock`, false],
    ['', false],
    [null, false],
  ];
  for (const [url, kept] of cases) assert.equal(checkDockUrl(url), kept ? url : '', String(url));
});

test('state texts follow the window, the lock and the capture', () => {
  assert.deepEqual(statusText(null), { text: 'Fermé', kind: 'off' });
  assert.deepEqual(statusText({ open: true, locked: true }), { text: 'Verrouillé', kind: 'locked' });
  assert.deepEqual(statusText({ open: true, locked: false }), { text: 'Ouvert', kind: 'on' });
  assert.equal(lockButton(true).icon, 'fa-lock-open');
  assert.equal(lockButton(false).label, 'Verrouiller');
  assert.match(unlockHint({ shortcut: 'Alt+F4' }), /^Pour déverrouiller : Alt\+F4, /);
  assert.match(unlockHint(null), /Ctrl\+Shift\+D/);
  const cases = [
    [{ open: false, hide_from_capture: false }, 'warn'],
    [{ open: false, hide_from_capture: true }, 'info'],
    [{ open: true, capture: 'hidden' }, 'ok'],
    [{ open: true, capture: 'visible' }, 'warn'],
    [{ open: true, capture: 'failed', capture_error: 'Linux ne permet pas…' }, 'error'],
  ];
  for (const [state, kind] of cases) assert.equal(captureText(state).kind, kind, JSON.stringify(state));
  assert.equal(captureText({ open: true, capture: 'failed', capture_error: 'X' }).text, 'X');
});

test('a system that cannot hide a window from captures is said once, as a fact, never as a promise', () => {
  const cases = [
    // state, capture line, last word
    [{ open: false, hide_from_capture: true, capture_supported: true }, 'info', /invisible pour OBS/],
    [{ open: true, capture: 'hidden', capture_supported: true }, 'ok', /invisible pour OBS/],
    [{ open: false, hide_from_capture: true, capture_supported: false }, 'warn', /capture la fenêtre du jeu/],
    [{ open: false, hide_from_capture: false, capture_supported: false }, 'warn', /capture la fenêtre du jeu/],
    [
      { open: true, capture: 'failed', capture_error: 'Linux…', capture_supported: false },
      'warn',
      /capture la fenêtre du jeu/,
    ],
    [{ open: false, hide_from_capture: true }, 'info', null],
    [null, 'info', null],
  ];
  for (const [state, kind, note] of cases) {
    const line = captureText(state);
    assert.equal(line.kind, kind, JSON.stringify(state));
    if (state && state.capture_supported === false) assert.equal(line.text, CAPTURE_UNSUPPORTED);
    if (note) assert.match(captureNote(state), note, JSON.stringify(state));
    else assert.equal(captureNote(state), null, JSON.stringify(state));
  }
});

test('a key press gives a shortcut, an error, or nothing for a modifier alone', () => {
  const press = (key, code, mods = {}) =>
    shortcutFromKey({ key, code, ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...mods });
  const MOD_ERROR = { error: 'Le raccourci doit utiliser Ctrl, Alt ou Win (par exemple Ctrl+Shift+D).' };
  const KEY_ERROR = { error: 'Touche non prise en charge : choisis une lettre, un chiffre ou une touche F1 à F24.' };
  const cases = [
    [press('F13', 'F13', { altKey: true }), { shortcut: 'Alt+F13' }],
    [press('A', 'KeyA', { shiftKey: true }), MOD_ERROR],
    [press('Control', 'ControlLeft', { ctrlKey: true }), null],
    [press('AltGraph', 'AltRight', { altKey: true }), null],
    [press('q', 'KeyA', { ctrlKey: true }), { shortcut: 'Ctrl+A' }],
    [press('&', 'Digit1', { ctrlKey: true, shiftKey: true }), { shortcut: 'Ctrl+Shift+1' }],
    [press('7', 'Numpad7', { metaKey: true, altKey: true }), { shortcut: 'Alt+Win+Numpad7' }],
    [press(' ', 'Space', { ctrlKey: true }), { shortcut: 'Ctrl+Space' }],
    [press('ArrowUp', 'ArrowUp', { ctrlKey: true }), { shortcut: 'Ctrl+ArrowUp' }],
    [press('Escape', 'Escape', { ctrlKey: true }), KEY_ERROR],
    [press('F25', 'F25', { ctrlKey: true }), KEY_ERROR],
    [press('é', 'Unidentified', { ctrlKey: true }), KEY_ERROR],
  ];
  for (const [got, want] of cases) assert.deepEqual(got, want);
});
