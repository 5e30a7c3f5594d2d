// A key held while the program moves the keyboard by itself repeats into what has the keyboard
// then: Enter held on the button that asks a question (which clicks at the press) would press
// « Annuler », then the asking button again, opening and closing the question as long as it is
// held; held on a « ⋯ » button, it would run the first entry of the menu it opened; held on a
// button that hands the keyboard on, it would press the one it went to. So a repeat of a key
// pressed before the keyboard last moved by itself (keyboardMoved: a dialog that opens or closes,
// a menu, a row that goes, any focus the program gives) is dropped, until the key is pressed
// anew. A move at the streamer's own key (an arrow through a list, Tab) is no hand-over: its
// repeats go on moving.
//
// (The system gives some of a held key's repeats as a release and a new press at the same moment:
// a press that close after the release of a key held long enough to repeat is still that repeat,
// close on either side: the two times are taken apart and can be a few milliseconds off on a busy
// machine, the press then seeming to come first. A streamer's own new press takes far longer.)
let turn = 0; // the keyboard's moves by the program so far
const pressedIn = new Map(); // a key (its code): the turn of its last press
const downSince = new Map(); // a key: the time of its last press
const releasedAt = new Map(); // a key: the time of its last release, and how long it had been held
const REPEAT_GAP_MS = 30;
const REPEATING_AFTER_MS = 300;
const MODIFIERS = new Set(['Shift', 'Control', 'Alt', 'Meta', 'AltGraph']);

// The keyboard moved by the program: the keys held now press nothing more until pressed anew.
export function keyboardMoved() {
  turn += 1;
}

if (globalThis.document) {
  // First of all the listeners, so that a dropped repeat reaches no page.
  window.addEventListener(
    'keydown',
    (e) => {
      if (MODIFIERS.has(e.key)) return;
      const key = e.code || e.key;
      const up = releasedAt.get(key);
      const close = up !== undefined && Math.abs(e.timeStamp - up.at) < REPEAT_GAP_MS;
      const held = e.repeat || (close && up.held >= REPEATING_AFTER_MS);
      if (!held) {
        pressedIn.set(key, turn);
        downSince.set(key, e.timeStamp);
      } else if (pressedIn.has(key) && pressedIn.get(key) !== turn) {
        e.preventDefault();
        e.stopImmediatePropagation();
      }
    },
    true,
  );
  window.addEventListener(
    'keyup',
    (e) => {
      const key = e.code || e.key;
      releasedAt.set(key, { at: e.timeStamp, held: e.timeStamp - (downSince.get(key) ?? e.timeStamp) });
    },
    true,
  );
}
