// A held key comes as a stream of presses (the system's repeats), and two kinds of them are dropped
// here, before any page hears them, until the key is pressed anew.
//
// One press, one action: a control that acts at a press of Enter or Space (a button, a link, a
// switch or a checkbox, a menu's entry, a tab, a summary, Enter in a one-line field) acts once per
// press. Each repeat would act again: Enter held 1.5 s on « Dupliquer » would make twenty copies,
// on « Tester » send twenty test alerts, on « Enregistrer » save twenty times; Space held on a
// switch would turn it on and off. So no repeat of Enter or Space reaches such a control. Where
// repeating is the point, the repeats go on as the system gives them:
// - on a control that declares it, `data-repeats` on the control itself (a move such as « Monter »,
//   which climbs to the end and stays there, and a stepper): the helpers that make these put it;
// - where the key types: Space in a text field, Enter and Space in a textarea or an editable part;
// - on what is no control: the page itself, a part that takes the keys for itself (the canvas
//   editor's Space held to pan).
// The other keys' repeats (the arrows through a list or a menu, Tab, Backspace, letters typed) are
// never dropped by this rule.
//
// A key held while the program moves the keyboard by itself repeats into what has the keyboard
// then: Enter held on the button that asks a question (which clicks at the press) would press
// « Annuler », then the asking button again, opening and closing the question as long as it is
// held; held on a « ⋯ » button, it would run the first entry of the menu it opened; held on a
// button that hands the keyboard on, it would press the one it went to. So a repeat of any key
// pressed before the keyboard last moved by itself (keyboardMoved: a dialog that opens or closes,
// a menu, a row that goes, any focus the program gives) is dropped too, even where repeating is
// the point. A move at the streamer's own key (an arrow through a list, Tab) is no hand-over: its
// repeats go on moving.
//
// (The system gives some of a held key's repeats as a release and a new press at the same moment:
// a press that close after the release of a key held long enough to repeat is still that repeat,
// close on either side. The two times are taken apart as the program gets to each event: on a busy
// machine (a game beside it, or the tests' sanitized builds on two cores) the press comes tens of
// milliseconds after the release, or seems to come first. A streamer's own new press after a key
// held that long takes far longer: the release, then a new press of the same finger.
// Space presses a button at its release: the first such release presses it once, and the presses
// dropped after it leave nothing for the later releases to press.)
let turn = 0; // the keyboard's moves by the program so far
const pressedIn = new Map(); // a key (its code): the turn of its last press
const downSince = new Map(); // a key: the time of its last press
const releasedAt = new Map(); // a key: the time of its last release, and how long it had been held
const REPEAT_GAP_MS = 150;
const REPEATING_AFTER_MS = 300;
const MODIFIERS = new Set(['Shift', 'Control', 'Alt', 'Meta', 'AltGraph']);

// The controls that act at a press of Enter or Space (a field: at Enter, unless it types it).
const ACTING =
  'button, a[href], summary, select, input, [role="button"], [role="link"], [role="switch"], [role="checkbox"], ' +
  '[role="radio"], [role="menuitem"], [role="menuitemcheckbox"], [role="menuitemradio"], [role="tab"], [role="option"]';
// The fields that are pressed rather than typed in.
const PRESSED_FIELDS = new Set(['checkbox', 'radio', 'button', 'submit', 'reset', 'image', 'color', 'file']);

// Whether Enter or Space (`key`) types into `target`.
function typesInto(target, key) {
  if (target.isContentEditable || target instanceof HTMLTextAreaElement) return true;
  return target instanceof HTMLInputElement && !PRESSED_FIELDS.has(target.type) && key === ' ';
}

// Whether the press `e` is of a key that acts once per press where it lands.
function actsOnce(e) {
  if (e.key !== 'Enter' && e.key !== ' ') return false;
  const target = e.target;
  if (!(target instanceof Element) || target.hasAttribute('data-repeats') || typesInto(target, e.key)) return false;
  return target.matches(ACTING);
}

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
      } else if (actsOnce(e) || (pressedIn.has(key) && pressedIn.get(key) !== turn)) {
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
