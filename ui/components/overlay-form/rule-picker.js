// The linked-rule field: links an overlay event (a winner, a goal, the end of a timer) to a rule of
// a scene, or to one action of the scene's game through a linked action rule that it adds to the
// scene. One shared store of the scenes, catalogues and gifts serves every open picker.
import { el, icon, isInlineImage } from '../../runtime/dom.js';
import { keyedRows, place, setAttrs, setText } from '../../runtime/drawing.js';
import { errorToast } from '../../runtime/toast.js';
import { getCatalogs, getGifts, getPresets, savePresetRules } from '../../runtime/commands.gen.js';
import { onPresetsChanged } from '../../runtime/events.gen.js';
import { actionLabel } from '../../runtime/stores.js';
import { triggerPicture } from '../scene-editor/rules.js';
import { findLinkedActionRule, linkRecord, linkedActionRule, ruleSummary } from './checks.js';
import { controlId, showOptions, warningLine } from './controls.js';
import { focusShown, isBusy, markBusy } from '../../runtime/focus.js';

export const LINK_HINT =
  "Les actions de la règle s'exécutent pour le gagnant (déclencheur, sons et délais de la règle ignorés). « Tester » ne l'exécute jamais.";
export const GAME_STATE_NOTE =
  "L'état de la partie est gardé par l'application (rechargement d'OBS, redémarrage). Démarrer / Arrêter sur la carte, Remettre à zéro dans ⋯.";

// ----- the shared scenes store ------------------------------------------------------------------

let store = null;

function openStore() {
  if (store) {
    store.users++;
    return store;
  }
  const s = {
    users: 1,
    scenes: [],
    loaded: false,
    catalogs: [],
    gifts: [],
    pickers: new Set(),
    stop: null,
    event: false,
  };
  const refresh = () => {
    for (const p of Array.from(s.pickers)) p.refresh();
  };
  s.setFile = (file) => {
    s.scenes = file && Array.isArray(file.presets) ? file.presets : [];
    s.loaded = true;
  };
  s.stop = onPresetsChanged((file) => {
    s.event = true;
    s.setFile(file);
    refresh();
  });
  getPresets().then(
    (file) => {
      if (s.event || store !== s) return;
      s.setFile(file);
      refresh();
    },
    (e) => console.warn('get_presets:', e),
  );
  getCatalogs().then(
    (list) => {
      s.catalogs = Array.isArray(list) ? list : [];
      refresh();
    },
    (e) => console.warn('get_catalogs:', e),
  );
  getGifts().then(
    (list) => {
      s.gifts = Array.isArray(list) ? list : [];
      refresh();
    },
    (e) => console.warn('get_gifts:', e),
  );
  store = s;
  return s;
}

function closeStore(s) {
  if (--s.users > 0) return;
  s.stop();
  if (store === s) store = null;
}

// The actions of a catalogue game that the picker offers: those that are not hidden.
function gameActions(catalogs, game) {
  const entry = (catalogs || []).find((c) => c && c.game === game);
  return entry && Array.isArray(entry.actions)
    ? entry.actions.filter((a) => a && typeof a.id === 'string' && !a.hidden)
    : [];
}

// ----- placing the list -------------------------------------------------------------------------

const GAP = 4;

// Where the list opens under (or above) a button's rect in a window of W × H: {left, top, width,
// maxHeight}.
export function placeList(rect, W, H) {
  const below = H - rect.bottom - GAP;
  const above = rect.top - GAP;
  const up = below < 220 && above > below;
  const free = up ? above : below;
  const width = Math.min(Math.max(rect.width, 380), W - 2 * GAP);
  const left = Math.min(Math.max(rect.left, GAP), W - GAP - width);
  const maxHeight = Math.max(140, Math.min(440, free - GAP));
  const top = up ? Math.max(GAP, rect.top - GAP - maxHeight) : rect.bottom + GAP;
  return { left, top, width, maxHeight };
}

// The next entry, after `from` and cyclically, whose text begins with `ch` (case ignored).
export function typeAhead(texts, from, ch) {
  const c = ch.toLocaleLowerCase('fr');
  for (let step = 1; step <= texts.length; step++) {
    const i = (from + step + texts.length) % texts.length;
    if (texts[i] !== null && texts[i].toLocaleLowerCase('fr').startsWith(c)) return i;
  }
  return -1;
}

// ----- the picker -------------------------------------------------------------------------------

const NONE = '';
const GONE = '__gone__';

// linkedRuleField(label, link, shortName, hint) -> {el, picker: {get, problem, dispose, el}}.
export function linkedRuleField(label, initial, shortName, hint = LINK_HINT) {
  const picker = rulePicker(initial, shortName);
  const node = el(
    'div',
    { class: 'form-group ovf-group ovf-link' },
    el('div', { class: 'ovf-link-caption' }, label),
    picker.node,
    hint ? el('p', { class: 'hint ovf-hint' }, hint) : null,
  );
  return { el: node, picker };
}

export function rulePicker(initial, shortName) {
  const s = openStore();
  const link = linkRecord(initial);
  let scene = link ? link.scene_id : NONE; // the chosen scene id
  let rule = link ? link.rule_id : NONE; // the chosen rule id, or '' while none
  let busy = false;
  let disposed = false;
  let pending = false; // the user chose a scene and not yet its rule
  const select = el('select', {
    class: 'form-control ovf-link-scene',
    id: controlId(),
    'aria-label': `${shortName} : scène de la règle liée`,
  });
  const listId = controlId();
  // The button's text and chevron are made once and written in place: a press on them clicks even
  // when the scenes come before the release.
  const shown = entryView(el('span', { class: 'ovf-link-shown' }));
  const button = el(
    'button',
    {
      type: 'button',
      class: 'form-control ovf-link-rule',
      id: controlId(),
      'aria-label': `${shortName} : règle liée`,
      'aria-haspopup': 'listbox',
      'aria-expanded': 'false',
    },
    shown.el,
    icon('fa-chevron-down'),
  );
  const warning = warningLine();
  const node = el(
    'div',
    { class: 'ovf-link-picker' },
    el('div', { class: 'ovf-link-row' }, select, button),
    warning.el,
  );
  let entries = []; // {value, kind: 'placeholder'|'rule'|'gone'|'heading'|'action', ...}
  let popup = null; // {node, items, active, stops}

  const sceneOf = (id) => s.scenes.find((p) => p && p.id === id) || null;
  const rulesOf = (p) => (p && Array.isArray(p.rules) ? p.rules : []);

  function buildEntries() {
    const p = sceneOf(scene);
    const out = [{ value: NONE, kind: 'placeholder', text: scene ? '— Choisir une règle ou une action —' : '—' }];
    if (!p) return out;
    rulesOf(p).forEach((r, i) => {
      const sum = ruleSummary(r, i, s.gifts, s.catalogs);
      out.push({ value: r.id, kind: 'rule', sum, rule: r, text: sum.trig || sum.label });
    });
    if (rule && !rulesOf(p).some((r) => r.id === rule))
      out.push({ value: rule, kind: 'gone', text: s.loaded ? 'Règle supprimée' : '…' });
    const actions = gameActions(s.catalogs, p.game);
    if (actions.length) {
      out.push({ kind: 'heading', text: 'Toutes les actions du jeu' });
      for (const a of actions)
        out.push({ value: `act:${a.id}`, kind: 'action', def: a, text: actionLabel(p.game, a.id, s.catalogs) });
    }
    return out;
  }

  // An entry's content in `node`, its parts made once and written in place: a rule's number, its
  // trigger's picture or name and the rest of its summary; an action with its bolt; a text.
  function entryView(node) {
    return {
      el: node,
      num: el('b', { class: 'ovf-link-num' }),
      gap: document.createTextNode(' '),
      picture: el('img', { class: 'ovf-link-pic' }),
      trig: el('span', { class: 'ovf-link-trig' }),
      rest: el('span', { class: 'ovf-link-rest' }),
      bolt: icon('fa-bolt'),
      text: el('span'),
    };
  }

  function showEntry(view, entry) {
    if (entry.kind === 'rule') {
      const { sum } = entry;
      const gift = sum.gift_id !== null ? s.gifts.find((g) => g && g.id === sum.gift_id) : null;
      // A linked action rule's trigger is only a placeholder: it shows no picture.
      const src = !sum.trig ? null : gift && isInlineImage(gift.image) ? gift.image : triggerPicture(sum.kind);
      setText(view.num, sum.num);
      if (src) setAttrs(view.picture, { src, alt: sum.trig });
      else setText(view.trig, sum.trig);
      setText(view.rest, sum.rest);
      const mark = src ? view.picture : sum.trig ? view.trig : null;
      place(view.el, view.num, mark ? [view.gap, mark] : null, view.rest);
    } else if (entry.kind === 'action') {
      setText(view.text, entry.text);
      place(view.el, view.bolt, view.gap, view.text);
    } else {
      setText(view.text, entry.text);
      place(view.el, view.text);
    }
  }

  function entryTitle(entry) {
    if (entry.kind === 'rule') return entry.sum.label;
    return entry.text;
  }

  function paintSelect() {
    const options = [{ value: NONE, label: '— Aucune —' }];
    for (const p of s.scenes) if (p && typeof p.id === 'string') options.push({ value: p.id, label: p.name || p.id });
    if (scene && !sceneOf(scene)) options.push({ value: GONE, label: s.loaded ? 'Scène supprimée' : '…' });
    showOptions(select, options, scene && !sceneOf(scene) ? GONE : scene);
  }

  function paintButton() {
    const chosen = entries.find((e) => e.value === rule && e.kind !== 'heading' && rule) || entries[0];
    showEntry(shown, chosen);
    // Busy while the action's rule is made, the button keeps the keyboard its list gave back.
    setAttrs(button, { title: entryTitle(chosen), disabled: !scene });
    markBusy(button, busy);
    setAttrs(select, { disabled: busy });
  }

  function warningText() {
    if (!s.loaded || !scene) return '';
    const p = sceneOf(scene);
    if (!p) return 'Scène supprimée : choisissez une autre règle.';
    if (rule && !rulesOf(p).some((r) => r.id === rule)) return 'Règle supprimée : choisissez-en une autre.';
    return '';
  }

  function paint() {
    entries = buildEntries();
    paintSelect();
    paintButton();
    warning.set(warningText());
    if (popup) paintList();
  }

  const changed = () => node.dispatchEvent(new Event('change', { bubbles: true }));

  select.addEventListener('change', () => {
    const value = select.value;
    if (value === GONE) return;
    scene = value;
    rule = NONE;
    pending = !!scene;
    paint();
    changed();
  });

  async function chooseAction(def) {
    const p = sceneOf(scene);
    if (!p) return;
    const found = findLinkedActionRule(rulesOf(p), p.game, def.id);
    if (found) {
      rule = found.id;
      pending = false;
      paint();
      changed();
      return;
    }
    busy = true;
    paint();
    try {
      const rules = [...rulesOf(p), linkedActionRule(p.game, def)];
      await savePresetRules({ id: p.id, rules });
      const file = await getPresets();
      s.setFile(file);
      const made = findLinkedActionRule(rulesOf(sceneOf(p.id)), p.game, def.id);
      if (!made) throw "La règle liée n'a pas été retrouvée dans la scène.";
      rule = made.id;
      pending = false;
    } catch (e) {
      errorToast(e);
      rule = NONE;
    } finally {
      busy = false;
    }
    if (disposed) return;
    for (const other of Array.from(s.pickers)) if (other !== api) other.refresh();
    paint();
    changed();
  }

  function choose(entry) {
    closeList(true);
    if (!entry || entry.kind === 'heading') return;
    if (entry.kind === 'action') {
      chooseAction(entry.def);
      return;
    }
    if (entry.kind === 'gone') return;
    rule = entry.value;
    pending = false;
    paint();
    changed();
  }

  // ----- the list popup ---------------------------------------------------------------------

  const choosable = (i) => entries[i] && entries[i].kind !== 'heading';

  function setActive(i) {
    if (!popup) return;
    popup.active = i;
    popup.items.forEach((item, k) => item && item.classList.toggle('active', k === i));
    const item = popup.items[i];
    if (item) {
      button.setAttribute('aria-activedescendant', item.id);
      if (typeof item.scrollIntoView === 'function') item.scrollIntoView({ block: 'nearest' });
    } else {
      button.removeAttribute('aria-activedescendant');
    }
  }

  // The list's entries, made once per entry and written in place when the scenes, catalogues or
  // gifts come while it is open: the entry being pressed or pointed at stays the same element, and
  // its listeners act on the entry it shows now.
  function paintList() {
    const nodes = keyedRows(
      popup.node,
      entries.map((entry, index) => ({ entry, index })),
      {
        key: ({ entry }) => `${entry.kind}:${entry.kind === 'heading' ? entry.text : entry.value}`,
        build: (row) => {
          if (row.item.entry.kind === 'heading') return el('div', { class: 'ovf-link-heading', role: 'presentation' });
          const item = el('div', { class: 'ovf-link-item', role: 'option' });
          row.view = entryView(item);
          item.addEventListener('mousedown', (e) => e.preventDefault());
          item.addEventListener(
            'mousemove',
            () => popup && popup.active !== row.item.index && setActive(row.item.index),
          );
          item.addEventListener('click', () => choose(row.item.entry));
          return item;
        },
        update: (row, { entry, index }) => {
          if (entry.kind === 'heading') {
            setText(row.node, entry.text);
            return;
          }
          setAttrs(row.node, {
            id: `${listId}-${index}`,
            title: entryTitle(entry),
            'aria-selected': String(entry.value === rule && !!rule),
          });
          showEntry(row.view, entry);
        },
      },
    );
    popup.items = nodes.map((n, i) => (entries[i].kind === 'heading' ? null : n));
    setActive(popup.active);
  }

  function move(from, delta) {
    let i = from;
    const n = entries.length;
    for (let step = 0; step < n; step++) {
      i = Math.min(n - 1, Math.max(0, i + delta));
      if (choosable(i)) return i;
      if (i === 0 || i === n - 1) break;
    }
    return from;
  }

  function onListKey(e) {
    if (!popup) return;
    const at = popup.active;
    const n = entries.length;
    let handled = true;
    if (e.key === 'ArrowDown') setActive(at < 0 ? move(-1, 1) : move(at, 1));
    else if (e.key === 'ArrowUp') setActive(at < 0 ? move(-1, 1) : move(at, -1));
    else if (e.key === 'Home') setActive(move(-1, 1));
    else if (e.key === 'End') setActive(move(n, -1));
    else if (e.key === 'PageDown') setActive(move(Math.min(n - 1, Math.max(0, at) + 7), 1));
    else if (e.key === 'PageUp') setActive(move(Math.max(0, at - 7), -1));
    else if (e.key === 'Enter') {
      if (at >= 0) choose(entries[at]);
    } else if (e.key === 'Escape') closeList(true);
    else if (e.key === 'Tab') {
      closeList(false);
      handled = false;
    } else if (e.key.length === 1 && !e.ctrlKey && !e.metaKey && !e.altKey && e.key.trim()) {
      const texts = entries.map((entry) => (entry.kind === 'heading' ? null : entry.text || ''));
      const i = typeAhead(texts, at, e.key);
      if (i >= 0) setActive(i);
    } else handled = false;
    if (handled) {
      e.preventDefault();
      e.stopImmediatePropagation();
    }
  }

  function openList() {
    if (popup || button.disabled || isBusy(button)) return;
    const list = el('div', {
      class: 'ovf-link-list',
      role: 'listbox',
      id: listId,
      'aria-label': `${shortName} : règle liée`,
    });
    document.body.appendChild(list);
    const rect = button.getBoundingClientRect();
    const place = placeList(rect, window.innerWidth, window.innerHeight);
    Object.assign(list.style, {
      left: `${place.left}px`,
      top: `${place.top}px`,
      width: `${place.width}px`,
      maxHeight: `${place.maxHeight}px`,
    });
    const current = entries.findIndex((e) => e.value === rule && !!rule && e.kind !== 'heading');
    popup = { node: list, items: [], active: current, stops: [] };
    paintList();
    button.setAttribute('aria-expanded', 'true');
    button.setAttribute('aria-controls', listId);
    const outside = (e) => {
      if (!list.contains(e.target) && e.target !== button && !button.contains(e.target)) closeList(false);
    };
    const scrolled = (e) => {
      if (!list.contains(e.target)) closeList(false);
    };
    const gone = () => closeList(false);
    // Before the dialog's own keys: Escape closes the list, not the dialog around it.
    window.addEventListener('keydown', onListKey, true);
    document.addEventListener('mousedown', outside, true);
    document.addEventListener('scroll', scrolled, true);
    window.addEventListener('resize', gone);
    window.addEventListener('blur', gone);
    popup.stops.push(
      () => window.removeEventListener('keydown', onListKey, true),
      () => document.removeEventListener('mousedown', outside, true),
      () => document.removeEventListener('scroll', scrolled, true),
      () => window.removeEventListener('resize', gone),
      () => window.removeEventListener('blur', gone),
    );
  }

  function closeList(focusButton) {
    if (!popup) return;
    const p = popup;
    popup = null;
    for (const stop of p.stops) stop();
    p.node.remove();
    button.setAttribute('aria-expanded', 'false');
    button.removeAttribute('aria-activedescendant');
    if (focusButton && button.isConnected) focusShown(button, { preventScroll: false });
  }

  button.addEventListener('click', () => (popup ? closeList(true) : openList()));
  button.addEventListener('keydown', (e) => {
    if (!popup && (e.key === 'ArrowDown' || e.key === 'ArrowUp')) {
      e.preventDefault();
      openList();
    }
  });

  const api = {
    el: select,
    node,
    refresh() {
      // A scene chosen without its rule yet stays as the user left it.
      if (pending && scene && !rule) return;
      paint();
    },
    get() {
      return scene && rule ? { scene_id: scene, rule_id: rule } : null;
    },
    problem() {
      if (scene && !rule && sceneOf(scene)) {
        return rulesOf(sceneOf(scene)).length
          ? 'Choisissez la règle.'
          : "Cette scène n'a aucune règle : choisissez-en une autre (ou « Aucune »).";
      }
      return warningText() || null;
    },
    dispose() {
      if (disposed) return;
      disposed = true;
      closeList(false);
      s.pickers.delete(api);
      closeStore(s);
    },
  };
  s.pickers.add(api);
  paint();
  return api;
}
