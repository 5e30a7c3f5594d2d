// The settings editors of the wheel (and the wolf wheel, whose cases take their team's colour)
// and of the slot machine.
import { el, icon } from '../../../runtime/dom.js';
import { keyedRows, setAttrs, setText } from '../../../runtime/drawing.js';
import {
  colourField,
  fieldError,
  integerCheck,
  messageCheck,
  note,
  textField,
  warningLine,
} from '../../overlay-form/controls.js';
import { codePoints, linkRecord, parseInteger, placeholderWarning } from '../../overlay-form/checks.js';
import { soundField } from '../../overlay-form/sound-field.js';
import { rulePicker } from '../../overlay-form/rule-picker.js';
import { registerKindEditor } from './registry.js';
import { LINK_NOTE } from './games.js';
import { checkRow, intRow, need, reading, segRow, selectRow, storedInt, textRow } from './form.js';
import { SLOT_SUGGESTIONS, WOLF_TEAMS, chances, nextSymbol, newCase, percentText, slotsOdds } from './kind-rules.js';
import { focusShown, markBusy } from '../../../runtime/focus.js';

// Each row's own key, for the editor's life: rows are known by it when they move.
let rowKeys = 0;

// Puts the rows' elements (made once each) in `list` in the order of `rows`: the one being used
// stays where it is while the others move around it, and a removed row's focused button hands the
// focus to the same button of the row taking its place.
function placeRows(list, rows) {
  keyedRows(list, rows, { key: (c) => c.node.dataset.key, build: (row) => row.item.node });
}

// The row buttons' states for the row at `i` of `n`, never fewer than `fewest`. A button that can
// no longer act (« Monter » on the first row) keeps the keyboard, marked unusable rather than
// turned off: a further press, or the key held, does nothing (the engine would take the keyboard
// from a button turned off, and the one it went to would take the next press), and Tab goes on to
// the row's next button.
function switchRowButtons(c, i, n, fewest) {
  markBusy(c.up, i === 0);
  markBusy(c.down, i === n - 1);
  markBusy(c.remove, n <= fewest);
}

const TEAM_LABELS = WOLF_TEAMS.map((t) => t[1]);
// (A move repeats while its key is held, up to the end: see held-keys.js.)
const rowButton = (label, iconName, repeats = false) =>
  el(
    'button',
    { type: 'button', class: 'btn btn-ghost btn-sm', title: label, 'aria-label': label, 'data-repeats': repeats },
    icon(iconName),
  );

// Gives the row `c` of `rows` its buttons to move it up, down and remove it (never below `fewest`
// rows); `changed` repaints and reports the change, `removed` lets go of what the row holds.
function rowControls(c, rows, fewest, changed, removed = () => {}) {
  c.up = rowButton('Monter', 'fa-arrow-up', true);
  c.down = rowButton('Descendre', 'fa-arrow-down', true);
  c.remove = rowButton('Retirer', 'fa-xmark');
  const move = (d) => {
    const i = rows.indexOf(c);
    const j = i + d;
    if (j < 0 || j >= rows.length) return;
    [rows[i], rows[j]] = [rows[j], rows[i]];
    changed();
  };
  c.up.addEventListener('click', () => move(-1));
  c.down.addEventListener('click', () => move(1));
  c.remove.addEventListener('click', () => {
    if (rows.length <= fewest) return;
    rows.splice(rows.indexOf(c), 1);
    removed();
    changed();
  });
}

// ----- wheel ------------------------------------------------------------------------------------

function wheelEditor(instance, onSize) {
  const s = instance.settings || {};
  const wolf = instance.kind === 'loup_louve';
  const list = el('div', { class: 'ovk-cases', role: 'group', 'aria-label': 'Cases de la roue' });
  const add = el('button', { type: 'button', class: 'btn btn-secondary btn-sm' }, icon('fa-plus'), ' Ajouter une case');
  const count = el('span', { class: 'hint ovk-count' });
  const cases = [];
  const fire = () => list.dispatchEvent(new Event('change', { bubbles: true }));

  function makeCase(seg) {
    const c = {
      seg,
      text: textField(seg.text || '', 30, ''),
      weight: el('input', {
        type: 'number',
        class: 'form-control ovk-weight',
        min: '1',
        max: '100',
        step: '1',
        inputmode: 'numeric',
      }),
      chance: el('span', { class: 'ovk-chance', title: 'Chance de tomber sur cette case' }),
      picker: rulePicker(linkRecord(seg.link), 'Case'),
    };
    c.weight.value = String(Number.isInteger(seg.weight) ? seg.weight : 10);
    if (wolf) {
      c.team = el(
        'select',
        { class: 'form-control' },
        WOLF_TEAMS.map(([id, label]) => el('option', { value: id }, label)),
      );
      c.team.value = WOLF_TEAMS.some((t) => t[0] === seg.team) ? seg.team : '';
      c.swatch = el('span', { class: 'ovk-swatch' });
      c.team.addEventListener('change', () => {
        const team = WOLF_TEAMS.find((t) => t[0] === c.team.value);
        if (!team) return;
        if (TEAM_LABELS.includes(c.text.value.trim())) c.text.value = team[1];
        paint();
      });
    } else {
      c.colour = colourField(seg.color, '#f59e0b');
    }
    rowControls(
      c,
      cases,
      2,
      () => {
        paint();
        fire();
      },
      () => c.picker.dispose(),
    );
    c.weight.addEventListener('input', paintChances);
    c.number = el('b', { class: 'ovk-num' });
    c.node = el(
      'div',
      { class: 'ovk-case', 'data-key': `case-${++rowKeys}` },
      c.number,
      c.text,
      wolf ? c.swatch : c.colour,
      wolf ? c.team : null,
      c.weight,
      c.chance,
      c.picker.node,
      c.up,
      c.down,
      c.remove,
    );
    return c;
  }
  function paintChances() {
    const values = chances(cases.map((c) => c.weight.value));
    cases.forEach((c, i) => setText(c.chance, percentText(values[i])));
  }
  // The rows move around the one being used (its up or down button keeps the focus).
  function paint() {
    cases.forEach((c, i) => {
      const n = i + 1;
      setText(c.number, n);
      setAttrs(c.text, { 'aria-label': `Case ${n} : texte` });
      setAttrs(c.weight, { 'aria-label': `Case ${n} : poids` });
      if (wolf) {
        setAttrs(c.team, { 'aria-label': `Case ${n} : équipe` });
        const team = WOLF_TEAMS.find((t) => t[0] === c.team.value);
        c.swatch.style.background = team ? team[2] : 'transparent';
      } else setAttrs(c.colour, { 'aria-label': `Case ${n} : couleur` });
    });
    placeRows(list, cases);
    // Once the rows are in their places: a button turned off under the keyboard hands it on.
    cases.forEach((c, i) => switchRowButtons(c, i, cases.length, 2));
    setAttrs(add, { disabled: cases.length >= 24 });
    setText(
      count,
      cases.length >= 24 ? '24 cases au maximum' : `${cases.length} case${cases.length > 1 ? 's' : ''} (2 à 24)`,
    );
    paintChances();
  }
  for (const seg of (Array.isArray(s.segments) ? s.segments : []).slice(0, 24)) cases.push(makeCase(seg));
  add.addEventListener('click', () => {
    if (cases.length >= 24) return;
    const fresh = newCase(
      cases.map((c) => ({ team: wolf ? c.team.value : null })),
      wolf,
    );
    const c = makeCase(fresh);
    cases.push(c);
    paint();
    fire();
    // The new case's name is what the streamer types next: its field takes the keyboard, its
    // suggested text selected, so that the name typed replaces it.
    focusShown(c.text);
    c.text.select();
    c.node.scrollIntoView({ block: 'nearest' });
  });
  paint();

  const pointer = selectRow(
    'Pointeur',
    [
      { id: 'top', label: 'En haut' },
      { id: 'right', label: 'À droite' },
      { id: 'bottom', label: 'En bas' },
      { id: 'left', label: 'À gauche' },
    ],
    s.pointer || 'top',
    'Roue circulaire seulement.',
  );
  const shape = segRow(
    'Forme',
    [
      { id: 'circular', label: 'Circulaire' },
      { id: 'horizontal', label: 'Horizontale' },
      { id: 'vertical', label: 'Verticale' },
    ],
    ['horizontal', 'vertical'].includes(s.shape) ? s.shape : 'circular',
    () => {
      pointer.el.hidden = shape.get() !== 'circular';
      size();
    },
  );
  pointer.el.hidden = shape.get() !== 'circular';
  const sizeRow = intRow(
    'Taille (px)',
    storedInt(s, 'size', 520),
    240,
    1000,
    'De 240 à 1000 : diamètre de la roue ou longueur de la bande.',
  );
  const spin = intRow('Durée de rotation (s)', storedInt(s, 'spin_s', 6), 3, 15, 'De 3 à 15.');
  const result = intRow("Durée d'affichage du résultat (s)", storedInt(s, 'result_s', 5), 1, 30, 'De 1 à 30.');
  const resultText = textRow(
    'Texte du résultat',
    s.result_text || '',
    120,
    '',
    "{pseudo} : qui l'a lancée, {case} : la case tirée.",
  );
  const warn = warningLine();
  const paintWarn = () =>
    warn.set(placeholderWarning(resultText.input.value, ['pseudo', 'case'], '. Disponible : {pseudo}, {case}'));
  resultText.input.addEventListener('input', paintWarn);
  paintWarn();
  const hide = checkRow('Cacher quand inactive', s.hide_idle === true);
  const launcher = checkRow('Afficher le lanceur (photo et pseudo pendant la rotation)', s.show_launcher !== false);
  const tick = soundField(
    'Son de rotation (tic)',
    s.tick_sound || null,
    'Conseil : un son de cliquetis, coupé à la durée de rotation. Joué sur ce PC, jamais dans OBS.',
  );
  const win = soundField('Son de victoire', s.win_sound || null);
  const size = () =>
    onSize &&
    onSize({
      ...s,
      shape: shape.get(),
      size: parseInteger(sizeRow.input.value, 240, 1000) ?? storedInt(s, 'size', 520),
    });
  sizeRow.input.addEventListener('input', size);
  size();

  return {
    el: el(
      'div',
      { class: 'ovk-form' },
      shape.el,
      pointer.el,
      el(
        'div',
        { class: 'form-group ovf-group' },
        el('label', null, wolf ? "Cases (couleur de l'équipe imposée)" : 'Cases'),
        el(
          'p',
          { class: 'hint ovf-hint' },
          'Texte · couleur · poids (chance) · règle liée. Les cases ont toutes la même taille : le poids change seulement la chance.',
        ),
        list,
        el('div', { class: 'ovf-row' }, add, count),
      ),
      note(LINK_NOTE, 'fa-link'),
      sizeRow.el,
      spin.el,
      result.el,
      resultText.el,
      warn.el,
      hide.el,
      launcher.el,
      tick.el,
      win.el,
    ),
    read: () =>
      reading(() => {
        if (cases.length < 2) need(fieldError(add, 'Il faut au moins 2 cases.'));
        if (cases.length > 24) need(fieldError(add, '24 cases au maximum.'));
        cases.forEach((c, i) => {
          const prefix = `Case ${i + 1} : `;
          const text = c.text.value.trim();
          if (!text) need(fieldError(c.text, `${prefix}texte requis.`));
          if (codePoints(text) > 30) need(fieldError(c.text, `${prefix}30 caractères au maximum.`));
          if (parseInteger(c.weight.value, 1, 100) === null)
            need(fieldError(c.weight, `${prefix}le poids doit être un nombre entier entre 1 et 100.`));
          if (wolf && !WOLF_TEAMS.some((t) => t[0] === c.team.value))
            need(fieldError(c.team, `${prefix}choisissez Loup, Louve ou Mixte.`));
          if (!wolf && !/^#[0-9a-fA-F]{6}$/.test(c.colour.value))
            need(fieldError(c.colour, `${prefix}couleur invalide.`));
        });
        cases.forEach((c, i) => {
          const problem = c.picker.problem();
          if (problem) need(fieldError(c.picker.el, `Case ${i + 1} : ${problem}`));
        });
        const sizeValue = need(
          messageCheck(sizeRow.input, 240, 1000, 'La taille doit être un nombre entier entre 240 et 1000.'),
        );
        const spin_s = need(integerCheck(spin.input, 3, 15, 'La durée de rotation', 'secondes'));
        const result_s = need(integerCheck(result.input, 1, 30, 'La durée du résultat', 'secondes'));
        const segments = cases.map((c) => {
          const team = wolf ? WOLF_TEAMS.find((t) => t[0] === c.team.value) : null;
          return {
            ...c.seg,
            text: c.text.value.trim(),
            color: team ? team[2] : c.colour.value.toLowerCase(),
            weight: parseInteger(c.weight.value, 1, 100) ?? 0,
            team: team ? team[0] : null,
            link: c.picker.get(),
          };
        });
        return {
          shape: shape.get(),
          segments,
          size: sizeValue,
          pointer: pointer.input.value,
          spin_s,
          result_s,
          result_text: resultText.input.value.trim(),
          hide_idle: hide.input.checked,
          show_launcher: launcher.input.checked,
          tick_sound: tick.get(),
          win_sound: win.get(),
        };
      }),
    close() {
      for (const c of cases) c.picker.dispose();
      tick.dispose();
      win.dispose();
    },
  };
}

// ----- slots ------------------------------------------------------------------------------------

let symbolLists = 0;

function slotsEditor(instance, onSize) {
  const s = instance.settings || {};
  const listId = `ovk-symbols-${++symbolLists}`;
  const suggestions = el(
    'datalist',
    { id: listId },
    SLOT_SUGGESTIONS.map((v) => el('option', { value: v })),
  );
  const list = el('div', { class: 'ovk-cases', role: 'group', 'aria-label': 'Symboles' });
  const add = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm' },
    icon('fa-plus'),
    ' Ajouter un symbole',
  );
  const count = el('span', { class: 'hint ovk-count' });
  const oddsText = el('span');
  const odds = el('p', { class: 'ovk-odds' }, icon('fa-percent'), oddsText);
  const forced = intRow(
    'Jackpot forcé (%)',
    storedInt(s, 'forced_jackpot_pct', 0),
    0,
    50,
    'De 0 à 50 : en plus du hasard, cette part des lancers donne trois symboles identiques.',
  );
  const symbols = [];
  const fire = () => list.dispatchEvent(new Event('change', { bubbles: true }));

  function makeSymbol(sym) {
    const c = {
      symbol: textField(sym.symbol || '', 24, '', { list: listId }),
      weight: el('input', {
        type: 'number',
        class: 'form-control ovk-weight',
        min: '1',
        max: '100',
        step: '1',
        inputmode: 'numeric',
      }),
      chance: el('span', { class: 'ovk-chance', title: 'Chance de ce symbole sur un rouleau' }),
      number: el('b', { class: 'ovk-num' }),
    };
    c.weight.value = String(Number.isInteger(sym.weight) ? sym.weight : 10);
    rowControls(c, symbols, 3, () => {
      paint();
      fire();
    });
    c.weight.addEventListener('input', paintOdds);
    c.node = el(
      'div',
      { class: 'ovk-case', 'data-key': `symbol-${++rowKeys}` },
      c.number,
      c.symbol,
      c.weight,
      c.chance,
      c.up,
      c.down,
      c.remove,
    );
    return c;
  }
  function paintOdds() {
    const weights = symbols.map((c) => c.weight.value);
    const values = chances(weights);
    symbols.forEach((c, i) => setText(c.chance, percentText(values[i])));
    const o = slotsOdds(
      weights.map((w) => (/^\s*\d+\s*$/.test(w) ? Number(w) : 0)),
      parseInteger(forced.input.value, 0, 50) ?? 0,
    );
    setText(
      oddsText,
      ` Jackpot ${percentText(o.jackpot)} · Paire ${percentText(o.pair)} · Perdu ${percentText(o.lose)}`,
    );
  }
  function paint() {
    symbols.forEach((c, i) => {
      setText(c.number, i + 1);
      setAttrs(c.symbol, { 'aria-label': `Symbole ${i + 1}` });
      setAttrs(c.weight, { 'aria-label': `Symbole ${i + 1} : poids` });
    });
    placeRows(list, symbols);
    symbols.forEach((c, i) => switchRowButtons(c, i, symbols.length, 3));
    setAttrs(add, { disabled: symbols.length >= 12 });
    setText(count, symbols.length >= 12 ? '12 symboles au maximum' : `${symbols.length} symboles (3 à 12)`);
    paintOdds();
  }
  for (const sym of (Array.isArray(s.symbols) ? s.symbols : []).slice(0, 12)) symbols.push(makeSymbol(sym));
  add.addEventListener('click', () => {
    if (symbols.length >= 12) return;
    const c = makeSymbol({ symbol: nextSymbol(symbols.map((x) => x.symbol.value.trim())), weight: 10 });
    symbols.push(c);
    paint();
    // The new symbol is what the streamer types next: its field takes the keyboard, the symbol
    // suggested selected, so that what is typed replaces it (as a new wheel case's name).
    focusShown(c.symbol);
    c.symbol.select();
    fire();
  });
  forced.input.addEventListener('input', paintOdds);
  paint();

  const outcome = (title, iconName, textKey, linkKey, soundKey, soundLabel) => {
    const text = textRow('Texte', s[textKey] || '', 120, '');
    const warn = warningLine();
    const paintWarn = () =>
      warn.set(placeholderWarning(text.input.value, ['pseudo', 'symboles'], '. Disponible : {pseudo}, {symboles}'));
    text.input.addEventListener('input', paintWarn);
    paintWarn();
    const picker = rulePicker(linkRecord(s[linkKey]), title);
    const sound = soundField(soundLabel, s[soundKey] || null);
    const node = el(
      'fieldset',
      { class: 'ovf-box' },
      el('legend', null, icon(iconName), ` ${title}`),
      text.el,
      warn.el,
      el('div', { class: 'form-group ovf-group' }, el('div', { class: 'ovf-link-caption' }, 'Règle liée'), picker.node),
      sound.el,
    );
    return { title, text, picker, sound, node, textKey, linkKey, soundKey };
  };
  const outcomes = [
    outcome('Jackpot', 'fa-crown', 'jackpot_text', 'jackpot_link', 'jackpot_sound', 'Son jackpot'),
    outcome('Paire', 'fa-clone', 'pair_text', 'pair_link', 'pair_sound', 'Son paire'),
    outcome('Perdu', 'fa-face-frown', 'lose_text', 'lose_link', 'lose_sound', 'Son perdu'),
  ];
  const spinSound = soundField(
    'Son de rotation',
    s.spin_sound || null,
    'Joué sur ce PC au début de la rotation, jamais dans OBS.',
  );
  const spin = intRow('Durée de rotation (s)', storedInt(s, 'spin_s', 3), 2, 10, 'De 2 à 10.');
  const result = intRow("Durée d'affichage du résultat (s)", storedInt(s, 'result_s', 5), 1, 30, 'De 1 à 30.');
  const sizeRow = intRow("Taille d'une case (px)", storedInt(s, 'size', 110), 60, 200, 'De 60 à 200.');
  const hide = checkRow('Cacher quand inactive', s.hide_idle === true);
  const launcher = checkRow('Afficher le lanceur (photo et pseudo pendant la rotation)', s.show_launcher !== false);
  const size = () =>
    onSize && onSize({ ...s, size: parseInteger(sizeRow.input.value, 60, 200) ?? storedInt(s, 'size', 110) });
  sizeRow.input.addEventListener('input', size);
  size();

  return {
    el: el(
      'div',
      { class: 'ovk-form' },
      suggestions,
      el(
        'div',
        { class: 'form-group ovf-group' },
        el('label', null, 'Symboles'),
        el(
          'p',
          { class: 'hint ovf-hint' },
          'Un emoji ou un court texte (12 caractères au plus) · poids (chance sur chaque rouleau).',
        ),
        list,
        el('div', { class: 'ovf-row' }, add, count),
      ),
      odds,
      forced.el,
      outcomes.map((o) => o.node),
      note(LINK_NOTE, 'fa-link'),
      spinSound.el,
      spin.el,
      result.el,
      sizeRow.el,
      hide.el,
      launcher.el,
    ),
    read: () =>
      reading(() => {
        if (symbols.length < 3) need(fieldError(add, 'Il faut au moins 3 symboles.'));
        if (symbols.length > 12) need(fieldError(add, '12 symboles au maximum.'));
        symbols.forEach((c, i) => {
          const prefix = `Symbole ${i + 1} : `;
          const symbol = c.symbol.value.trim();
          if (!symbol) need(fieldError(c.symbol, `${prefix}symbole requis.`));
          if (codePoints(symbol) > 12) need(fieldError(c.symbol, `${prefix}12 caractères au maximum.`));
          if (parseInteger(c.weight.value, 1, 100) === null)
            need(fieldError(c.weight, `${prefix}le poids doit être un nombre entier entre 1 et 100.`));
        });
        for (const o of outcomes) {
          const problem = o.picker.problem();
          if (problem) need(fieldError(o.picker.el, `${o.title} : ${problem}`));
        }
        const forced_jackpot_pct = need(
          messageCheck(forced.input, 0, 50, 'Le jackpot forcé doit être un nombre entier entre 0 et 50.'),
        );
        const spin_s = need(integerCheck(spin.input, 2, 10, 'La durée de rotation', 'secondes'));
        const result_s = need(integerCheck(result.input, 1, 30, 'La durée du résultat', 'secondes'));
        const sizeValue = need(
          messageCheck(sizeRow.input, 60, 200, "La taille d'une case doit être un nombre entier entre 60 et 200."),
        );
        const out = {
          symbols: symbols.map((c) => ({
            symbol: c.symbol.value.trim(),
            weight: parseInteger(c.weight.value, 1, 100),
          })),
        };
        for (const o of outcomes) out[o.linkKey] = o.picker.get();
        out.forced_jackpot_pct = forced_jackpot_pct;
        for (const o of outcomes) out[o.textKey] = o.text.input.value.trim();
        Object.assign(out, {
          spin_s,
          result_s,
          size: sizeValue,
          hide_idle: hide.input.checked,
          show_launcher: launcher.input.checked,
          spin_sound: spinSound.get(),
        });
        for (const o of outcomes) out[o.soundKey] = o.sound.get();
        return out;
      }),
    close() {
      for (const o of outcomes) {
        o.picker.dispose();
        o.sound.dispose();
      }
      spinSound.dispose();
    },
  };
}

registerKindEditor(['wheel', 'loup_louve'], (instance, context, onSize) => wheelEditor(instance, onSize));
registerKindEditor('slots', (instance, context, onSize) => slotsEditor(instance, onSize));
