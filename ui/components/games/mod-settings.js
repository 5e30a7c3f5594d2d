// The mod settings card: reads a running mod's settings and sends each change at once. Mod
// answers and errors are shown as text only.
import { el, icon } from '../../runtime/dom.js';
import { setAttrs, setText, settle, showChecked, showValue, typing } from '../../runtime/drawing.js';
import { inApp } from '../../runtime/shell.js';
import { toast } from '../../runtime/toast.js';
import { errorText } from '../../runtime/errors.js';
import { NOT_BUILT } from '../../runtime/client.js';
import { available, modSettingsGet, modSettingsSet } from '../../runtime/commands.gen.js';
import { IN_APP_ONLY, modsAvailable } from './launch.js';
import { markBusy } from '../../runtime/focus.js';

const NOTE_REMEMBERED = 'Non lu dans le jeu : dernière valeur envoyée depuis Trovalen.';
const NOTE_NEVER = 'Non lu dans le jeu : pas encore réglé depuis Trovalen.';
// Flag bits the mods understand: 0 to 30, so that the OR of the ticked bits stays a safe integer
// that every mod reads as a positive 32-bit value.
const MAX_FLAG_BIT = 30;

function items(entry) {
  const s = entry && entry.settings;
  return s && Array.isArray(s.items) ? s.items.filter((i) => i && typeof i.key === 'string') : [];
}

export function readable(item, settings) {
  return !!item.read && !!(item.read_path || (settings && settings.read_path));
}

function finite(v) {
  return typeof v === 'number' && Number.isFinite(v);
}

// The value a control shows for `raw` (the value read, or absent).
export function shownValue(item, raw) {
  switch (item.kind) {
    case 'bool':
      return raw === true || raw === 1 || raw === '1' || raw === 'true';
    case 'int':
    case 'float': {
      const min = finite(item.min) ? item.min : null;
      const max = finite(item.max) ? item.max : null;
      const n = typeof raw === 'string' && raw.trim() !== '' ? Number(raw) : raw;
      if (!finite(n)) return min ?? 0;
      return Math.min(max ?? n, Math.max(min ?? n, n));
    }
    case 'flags':
      return Number.isInteger(raw) && raw >= 0 ? raw : 0;
    case 'choice': {
      const choices = Array.isArray(item.choices) ? item.choices : [];
      return choices.some((c) => c && c.value === raw) ? raw : choices[0] ? choices[0].value : null;
    }
    default:
      return raw ?? '';
  }
}

// The bit of a flag choice, or null when its value is not a whole number from 0 to 30.
export function flagBit(value) {
  return Number.isInteger(value) && value >= 0 && value <= MAX_FLAG_BIT ? 2 ** value : null;
}

// A number typed in the field: {value} or {error} (the warning's text).
export function checkNumber(item, text) {
  const n = Number(String(text).trim().replace(',', '.'));
  const ok =
    String(text).trim() !== '' &&
    Number.isFinite(n) &&
    (item.kind !== 'int' || Number.isInteger(n)) &&
    (!finite(item.min) || n >= item.min) &&
    (!finite(item.max) || n <= item.max);
  if (ok) return { value: n };
  const fr = (v, none) => (finite(v) ? String(v).replace('.', ',') : none);
  return {
    error: `${item.label} : entre ${fr(item.min, '-∞')} et ${fr(item.max, '∞')}${item.kind === 'int' ? ' (nombre entier)' : ''}`,
  };
}

function sliderStep(item) {
  if (finite(item.step) && item.step > 0) return item.step;
  if (item.kind === 'int') return 1;
  return finite(item.max) && finite(item.min) && item.max > item.min ? (item.max - item.min) / 100 : 0.01;
}

// The settings card of a catalogue entry whose `settings` has items: {el, refresh(running)}. Its
// groups and controls are made once, from the catalogue, and every read, send or change of the
// game's state writes into them in place: a field being typed in stays as the streamer has it.
export function modSettingsCard(entry) {
  const settings = entry.settings;
  const list = items(entry);
  const game = entry.game;
  const anyReadable = list.some((i) => readable(i, settings));
  const notice = el('div', { class: 'mod-settings-notice', role: 'status' });
  const body = el('div', { class: 'mod-settings-groups' });
  const root = el(
    'div',
    { class: 'card mod-settings' },
    el('div', { class: 'card-header' }, el('h3', null, icon('fa-sliders'), ' Réglages du mod')),
    el(
      'div',
      { class: 'card-body' },
      el(
        'p',
        { class: 'hint' },
        'Les réglages du mod, appliqués tout de suite dans le jeu et gardés pour les prochaines parties.',
      ),
      notice,
      body,
    ),
  );
  let values = {};
  let remembered = new Set();
  let enabled = null;
  let reading = null;

  const send = async (item, value) => {
    // A field half typed when the card turned off (the game stopped) goes nowhere, even as the
    // field loses the focus then.
    if (!enabled) return;
    try {
      const answer = await modSettingsSet({ game, key: item.key, value });
      toast(`${item.label} : ${errorText(answer)}`, 'success');
      values = { ...values, [item.key]: value };
      remembered.add(item.key);
      draw();
    } catch (e) {
      toast(`${item.label} : ${errorText(e)}`, 'error');
      refresh(lastRunning);
    }
  };

  // The control of `item`, made once: {el, fields (those that turn off with the card), show(value)}.
  const control = (item) => {
    const id = `ms-${game}-${item.key}`;
    switch (item.kind) {
      case 'bool': {
        const box = el('input', { type: 'checkbox', id, class: 'switch', 'data-key': item.key });
        box.addEventListener('change', () => send(item, box.checked));
        return { el: box, fields: [box], show: (value) => showChecked(box, value) };
      }
      case 'int':
      case 'float': {
        const slider = el('input', {
          type: 'range',
          id,
          min: item.min ?? 0,
          max: item.max ?? 100,
          step: sliderStep(item),
          'data-key': item.key,
        });
        const field = el('input', {
          type: 'text',
          class: 'form-control ms-number',
          inputmode: 'decimal',
          'aria-label': item.label,
          'data-key': item.key,
        });
        slider.addEventListener('input', () => (field.value = slider.value.replace('.', ',')));
        slider.addEventListener('change', () => send(item, Number(slider.value)));
        field.addEventListener('change', () => {
          const r = checkNumber(item, field.value);
          if (r.error) {
            toast(r.error, 'warning');
            field.value = slider.value.replace('.', ',');
            settle(field);
            return;
          }
          slider.value = String(r.value);
          send(item, r.value);
        });
        return {
          el: el('div', { class: 'form-row' }, slider, field),
          fields: [slider, field],
          show: (value) => {
            // The slider follows the field being typed in only once its entry is taken.
            if (showValue(field, String(value).replace('.', ','))) showValue(slider, String(value));
          },
        };
      }
      case 'flags': {
        const boxes = [];
        const row = el('div', { class: 'ms-flags', id });
        for (const c of Array.isArray(item.choices) ? item.choices : []) {
          if (!c) continue;
          const bit = flagBit(c.value);
          const box = el('input', { type: 'checkbox', 'data-bit': bit ?? '' });
          boxes.push([box, bit]);
          box.addEventListener('change', () =>
            send(
              item,
              boxes.reduce((acc, [b, v]) => (v !== null && b.checked ? acc | v : acc), 0),
            ),
          );
          row.appendChild(el('label', { class: 'ms-flag' }, box, ' ', String(c.label ?? c.value)));
        }
        return {
          el: row,
          fields: boxes.map(([b]) => b),
          // A choice whose value is no flag bit can never be ticked.
          off: (box) => boxes.some(([b, bit]) => b === box && bit === null),
          show: (value) => {
            for (const [box, bit] of boxes) showChecked(box, bit !== null && (value & bit) !== 0);
          },
        };
      }
      case 'choice': {
        const choices = Array.isArray(item.choices) ? item.choices : [];
        const select = el('select', { class: 'form-control', id, 'data-key': item.key });
        choices.forEach((c, i) => {
          if (c) select.appendChild(el('option', { value: String(i) }, String(c.label ?? c.value)));
        });
        select.addEventListener('change', () => send(item, choices[Number(select.value)].value));
        return {
          el: select,
          fields: [select],
          show: (value) => {
            const at = choices.findIndex((c) => c && c.value === value);
            showValue(select, String(at < 0 ? 0 : at));
          },
        };
      }
      case 'text': {
        const field = el('input', {
          type: 'text',
          class: 'form-control',
          id,
          maxlength: 200,
          'data-key': item.key,
        });
        field.addEventListener('change', () => send(item, field.value));
        return { el: field, fields: [field], show: (value) => showValue(field, String(value)) };
      }
      case 'button': {
        const b = el(
          'button',
          { type: 'button', class: 'btn btn-secondary', id, 'data-key': item.key },
          icon('fa-wand-magic-sparkles'),
          ' ',
          String(item.label),
        );
        b.addEventListener('click', () => send(item, null));
        return { el: b, fields: [b], show: () => {} };
      }
      default:
        return null;
    }
  };

  // The groups and their items, in the catalogue's order, each item with its control and its note.
  const rows = [];
  const groups = new Map();
  for (const item of list) {
    const g = typeof item.group === 'string' && item.group ? item.group : 'Réglages';
    if (!groups.has(g)) {
      const section = el('div', { class: 'ms-group' }, el('h4', null, g));
      groups.set(g, section);
      body.appendChild(section);
    }
    const ctl = control(item);
    const note = el('small', { class: 'hint ms-note' });
    const node = el(
      'div',
      { class: 'form-group ms-item', 'data-key': item.key },
      item.kind === 'button' ? null : el('label', { for: `ms-${game}-${item.key}` }, String(item.label)),
      ctl && ctl.el,
      item.description ? el('small', { class: 'hint' }, String(item.description)) : null,
    );
    groups.get(g).appendChild(node);
    rows.push({ item, ctl, note, node });
  }

  // Written in place at every read, send and change of the game's state: a field typed in keeps
  // its entry; one typed in as the card turns off (the game stopped) drops it for the stored value.
  function draw() {
    // Off, its fields are drawn off with it.
    root.classList.toggle('disabled', !enabled);
    for (const { item, ctl, note, node } of rows) {
      const value = shownValue(item, values[item.key]);
      if (ctl) {
        for (const f of ctl.fields) {
          // The entry is let go: the stored value shows in its place below.
          if (!enabled && typing(f)) settle(f);
          // Off while the game cannot take a setting (stopped, not read), a field keeps the
          // keyboard, marked unusable; one that never can (a choice that is no flag) is off.
          setAttrs(f, { disabled: !inApp || (ctl.off ? ctl.off(f) : false) });
          markBusy(f, !enabled);
        }
        ctl.show(value);
      }
      const text =
        item.kind !== 'button' && !readable(item, settings)
          ? remembered.has(item.key)
            ? NOTE_REMEMBERED
            : NOTE_NEVER
          : null;
      setText(note, text);
      if (text && note.parentNode !== node) node.appendChild(note);
      else if (!text && note.parentNode === node) note.remove();
    }
  }

  const setState = (on, text) => {
    setText(notice, text || '');
    enabled = on;
    draw();
  };

  // One read at a time; one asked while another runs (the game started or stopped meanwhile) is
  // made once it has answered, with the game's state as it is then: the card is never left off for
  // a game that runs, nor on for one that stopped, by a read asked before the change.
  let lastRunning;
  let readAgain = false;
  async function refresh(running) {
    lastRunning = running;
    if (!inApp) return setState(false, IN_APP_ONLY);
    if (reading) {
      readAgain = true;
      return reading;
    }
    reading = (async () => {
      do {
        readAgain = false;
        let failure = null;
        try {
          const answer = (await modSettingsGet({ game })) || {};
          values = answer.values && typeof answer.values === 'object' ? answer.values : {};
          remembered = new Set(Array.isArray(answer.remembered) ? answer.remembered : []);
        } catch (e) {
          failure = errorText(e);
        }
        if (readAgain) continue;
        if (anyReadable) setState(!failure, failure);
        else if (lastRunning === true) setState(true, failure);
        else setState(false, failure || 'Lance le jeu pour régler.');
      } while (readAgain);
    })();
    try {
      await reading;
    } finally {
      reading = null;
    }
  }

  draw();
  return { el: root, refresh };
}

// The card of a mod without settings: `onChoice('force_send' | 'folder')` receives the buttons'
// choice. A button whose command (or the mods' controls) this version lacks is disabled, titled
// with the text saying so.
export function noSettingsCard(entry, onChoice) {
  const COMMAND = { force_send: 'set_mod_force_send', folder: 'set_game_folder' };
  const button = (choice, ico, label, title) => {
    // Both lead to the game's mod controls, which show what the mods list reads.
    const off = !available(COMMAND[choice]) || !modsAvailable();
    const b = el(
      'button',
      {
        type: 'button',
        class: 'btn btn-secondary',
        title: off ? NOT_BUILT : title,
        disabled: off,
        'data-choice': choice,
      },
      icon(ico),
      ' ',
      label,
    );
    b.addEventListener('click', () => onChoice(choice));
    return b;
  };
  return el(
    'div',
    { class: 'card mod-settings' },
    el('div', { class: 'card-header' }, el('h3', null, icon('fa-sliders'), ' Réglages du mod')),
    el(
      'div',
      { class: 'card-body' },
      el('p', { class: 'mod-settings-notice' }, "Ce mod n'a pas de réglage modifiable depuis Trovalen."),
      el('h4', null, 'Réglages côté Trovalen pour ce jeu'),
      el(
        'div',
        { class: 'form-row' },
        button(
          'force_send',
          'fa-paper-plane',
          "Forcer l'envoi",
          'Envoyer les actions même si Trovalen ZEZA ne détecte pas le jeu.',
        ),
        entry && entry.own_game
          ? button('folder', 'fa-folder-open', 'Dossier du jeu', 'Le dossier où le jeu est installé.')
          : null,
      ),
    ),
  );
}
