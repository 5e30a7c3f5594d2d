// The settings editors of the live games (battle, race, throne), the word board and the action
// feed.
import { el, icon } from '../../../runtime/dom.js';
import { errorToast } from '../../../runtime/toast.js';
import {
  colourField,
  fieldError,
  formGroup,
  integerCheck,
  note,
  optionalIntegerCheck,
  textField,
} from '../../overlay-form/controls.js';
import { codePoints, linkRecord, parseInteger } from '../../overlay-form/checks.js';
import { soundField } from '../../overlay-form/sound-field.js';
import { GAME_STATE_NOTE, linkedRuleField } from '../../overlay-form/rule-picker.js';
import { registerKindEditor } from './registry.js';
import { contextGifts } from '../../gift-choice.js';
import { checkRow, fillGiftSelect, intRow, need, reading, segRow, selectRow, storedInt, textRow } from './form.js';
import { battleTimerHint, parseRound, parseWords } from './kind-rules.js';

export const LINK_NOTE =
  "Une règle liée exécute seulement ses actions (son déclencheur, son son et ses temps de recharge sont ignorés ; elle peut rester désactivée). « Tester » ne l'exécute jamais.";
const MIN_HINT = 'De 1 à 100 000 : valeur du cadeau × le combo.';

const giftIdOf = (select) => (select.value === '' ? null : Number(select.value));

// The linked-rule problem of a picker as a failed read.
function linkProblem(picker, prefix = 'Règle liée : ') {
  const problem = picker.problem();
  if (problem) need(fieldError(picker.el, `${prefix}${problem}`));
}

// ----- battle -----------------------------------------------------------------------------------

function battleEditor(instance, context) {
  const s = instance.settings || {};
  const stored = Array.isArray(s.teams) ? s.teams : [];
  const sameGift = el(
    'p',
    { class: 'ovf-warning', role: 'status', hidden: true },
    icon('fa-triangle-exclamation'),
    ' Les deux équipes ont le même cadeau.',
  );
  const teams = [0, 1].map((i) => {
    const t = stored[i] && typeof stored[i] === 'object' ? stored[i] : {};
    const name = textField(t.name || '', 24, '', { 'aria-label': `Équipe ${i + 1} : nom` });
    const colour = colourField(t.color, i === 0 ? '#3b82f6' : '#ef4444', { 'aria-label': `Équipe ${i + 1} : couleur` });
    const gift = el('select', { class: 'form-control', 'aria-label': `Équipe ${i + 1} : cadeau` });
    fillGiftSelect(gift, context.gifts, Number.isInteger(t.gift_id) ? t.gift_id : null);
    const link = linkedRuleField('Règle liée si cette équipe gagne', linkRecord(t.link), `Équipe ${i + 1}`);
    const node = el(
      'fieldset',
      { class: 'ovf-box' },
      el('legend', null, icon('fa-flag'), ` Équipe ${i + 1}`),
      formGroup('Nom', name),
      formGroup('Couleur', colour),
      formGroup("Cadeau de l'équipe", gift, 'Seul ce cadeau compte pour cette équipe.'),
      link.el,
    );
    return { t, name, colour, gift, link, node };
  });
  contextGifts(context).then(
    (gifts) => teams.forEach((team) => fillGiftSelect(team.gift, gifts, giftIdOf(team.gift))),
    (e) => errorToast(e),
  );
  const paintSame = () => {
    const [a, b] = teams.map((t) => giftIdOf(t.gift));
    sameGift.hidden = !(a !== null && a === b);
  };
  for (const t of teams) t.gift.addEventListener('change', paintSame);
  paintSame();
  const title = textRow('Titre', s.title || '', 60, 'BATTLE');
  const points = segRow(
    'Points',
    [
      { id: 'coins', label: 'Pièces du cadeau' },
      { id: 'gifts', label: '1 par cadeau' },
    ],
    s.points === 'gifts' ? 'gifts' : 'coins',
    null,
    '« Pièces du cadeau » : sa valeur × le combo. « 1 par cadeau » : chaque cadeau compte 1.',
  );
  const goal = intRow(
    'Objectif (points)',
    storedInt(s, 'goal', 1000),
    1,
    1000000,
    "De 1 à 1 000 000 : la première équipe qui l'atteint gagne aussitôt.",
  );
  const timer = intRow("Durée d'une manche (s)", storedInt(s, 'timer_s', 180), 10, 3600, '');
  const timerHint = el('p', { class: 'hint ovf-hint', 'aria-live': 'polite' });
  timer.el.appendChild(timerHint);
  const mode = segRow(
    'Fin de la manche',
    [
      { id: 'goal', label: 'Objectif de points' },
      { id: 'timer', label: 'Minuteur' },
    ],
    s.mode === 'timer' ? 'timer' : 'goal',
    () => paint(),
  );
  const auto = checkRow('Nouvelle manche automatique', s.auto_restart === true);
  const restart = intRow('Délai avant la nouvelle manche (s)', storedInt(s, 'restart_s', 10), 3, 120, 'De 3 à 120.');
  const reset = checkRow('Remettre à zéro à chaque live', s.reset_each_zeza === true);
  const sound = soundField('Son de victoire', s.win_sound || null);
  function paint() {
    goal.el.hidden = mode.get() !== 'goal';
    timer.el.hidden = mode.get() !== 'timer';
    restart.el.hidden = !auto.input.checked;
    timerHint.textContent = battleTimerHint(parseInteger(timer.input.value, 10, 3600));
  }
  timer.input.addEventListener('input', paint);
  auto.input.addEventListener('change', paint);
  paint();
  return {
    el: el(
      'div',
      { class: 'ovk-form' },
      title.el,
      sameGift,
      teams.map((t) => t.node),
      points.el,
      mode.el,
      goal.el,
      timer.el,
      auto.el,
      restart.el,
      reset.el,
      sound.el,
      note(GAME_STATE_NOTE, 'fa-floppy-disk'),
    ),
    read: () =>
      reading(() => {
        const read = teams.map((t) => ({
          name: t.name.value.trim(),
          color: t.colour.value.toLowerCase(),
          gift_id: giftIdOf(t.gift),
          link: t.link.picker.get(),
        }));
        if (read.length !== 2) need(fieldError(null, 'Il faut deux équipes.'));
        const noName = read.findIndex((t) => !t.name);
        if (noName >= 0) need(fieldError(teams[noName].name, 'Donnez un nom à chaque équipe.'));
        const noGift = read.findIndex((t) => t.gift_id === null);
        if (noGift >= 0) need(fieldError(teams[noGift].gift, 'Choisissez le cadeau de chaque équipe.'));
        if (read[0].gift_id === read[1].gift_id)
          need(fieldError(teams[1].gift, 'Les deux équipes ont le même cadeau.'));
        teams.forEach((t, i) => linkProblem(t.link.picker, `Équipe ${i + 1} : `));
        const goalValue = need(
          optionalIntegerCheck(
            mode.get() === 'goal',
            goal.input,
            1,
            1000000,
            "L'objectif",
            null,
            storedInt(s, 'goal', 1000),
          ),
        );
        const timerValue = need(
          optionalIntegerCheck(
            mode.get() === 'timer',
            timer.input,
            10,
            3600,
            'Le minuteur',
            'secondes',
            storedInt(s, 'timer_s', 180),
          ),
        );
        const restartValue = need(
          optionalIntegerCheck(
            auto.input.checked,
            restart.input,
            3,
            120,
            'Le délai avant la nouvelle manche',
            'secondes',
            storedInt(s, 'restart_s', 10),
          ),
        );
        return {
          title: title.input.value.trim(),
          teams: read,
          points: points.get(),
          mode: mode.get(),
          goal: goalValue,
          timer_s: timerValue,
          auto_restart: auto.input.checked,
          restart_s: restartValue,
          reset_each_zeza: reset.input.checked,
          win_sound: sound.get(),
        };
      }),
    close() {
      for (const t of teams) t.link.picker.dispose();
      sound.dispose();
    },
  };
}

// ----- race and throne --------------------------------------------------------------------------

function raceEditor(instance, onSize) {
  const s = instance.settings || {};
  const title = textRow('Titre', s.title || '', 60, 'COURSE');
  const min = intRow('Minimum par cadeau (pièces)', storedInt(s, 'min_coins', 1), 1, 100000, MIN_HINT);
  const finish = intRow(
    "Pièces pour l'arrivée",
    storedInt(s, 'finish_coins', 1000),
    10,
    1000000,
    'De 10 à 1 000 000 : le premier qui les cumule gagne.',
  );
  const lanes = intRow('Coureurs affichés', storedInt(s, 'lanes', 10), 3, 10, 'De 3 à 10 : les premiers de la course.');
  const autoStart = checkRow('Démarrer au premier cadeau (partie prête)', s.auto_start === true);
  const auto = checkRow('Nouvelle course automatique', s.auto_restart === true);
  const restart = intRow(
    'Délai avant la nouvelle course (s)',
    storedInt(s, 'restart_s', 10),
    3,
    120,
    'De 3 à 120. Sinon : « Démarrer » sur la carte.',
  );
  const reset = checkRow('Remettre à zéro à chaque live', s.reset_each_zeza === true);
  const link = linkedRuleField('Règle liée « gagnant »', linkRecord(s.link), 'Gagnant');
  const sound = soundField('Son de victoire', s.win_sound || null);
  const paint = () => (restart.el.hidden = !auto.input.checked);
  auto.input.addEventListener('change', paint);
  const size = () =>
    onSize && onSize({ ...s, lanes: parseInteger(lanes.input.value, 3, 10) ?? storedInt(s, 'lanes', 10) });
  lanes.input.addEventListener('input', size);
  paint();
  size();
  return {
    el: el(
      'div',
      { class: 'ovk-form' },
      title.el,
      min.el,
      finish.el,
      lanes.el,
      autoStart.el,
      auto.el,
      restart.el,
      reset.el,
      link.el,
      sound.el,
      note(GAME_STATE_NOTE, 'fa-floppy-disk'),
    ),
    read: () =>
      reading(() => {
        const min_coins = need(integerCheck(min.input, 1, 100000, 'Le minimum par cadeau', 'pièces'));
        const finish_coins = need(integerCheck(finish.input, 10, 1000000, "Les pièces pour l'arrivée"));
        const lanesValue = need(integerCheck(lanes.input, 3, 10, 'Le nombre de coureurs affichés'));
        const restart_s = need(
          optionalIntegerCheck(
            auto.input.checked,
            restart.input,
            3,
            120,
            'Le délai avant la nouvelle course',
            'secondes',
            storedInt(s, 'restart_s', 10),
          ),
        );
        linkProblem(link.picker);
        return {
          title: title.input.value.trim(),
          min_coins,
          finish_coins,
          lanes: lanesValue,
          auto_start: autoStart.input.checked,
          auto_restart: auto.input.checked,
          restart_s,
          reset_each_zeza: reset.input.checked,
          link: link.picker.get(),
          win_sound: sound.get(),
        };
      }),
    close() {
      link.picker.dispose();
      sound.dispose();
    },
  };
}

function throneEditor(instance, onSize) {
  const s = instance.settings || {};
  const title = textRow('Titre', s.title || '', 60, 'ROI DU TRÔNE');
  const min = intRow('Minimum par cadeau (pièces)', storedInt(s, 'min_coins', 1), 1, 100000, MIN_HINT);
  const announce = intRow('Annonce du nouveau roi (s)', storedInt(s, 'announce_s', 5), 2, 30, 'De 2 à 30.');
  const challengers = intRow(
    'Challengers affichés',
    storedInt(s, 'challengers', 3),
    0,
    5,
    'De 0 à 5, sous le roi. Pour détrôner, il faut strictement plus que le roi.',
  );
  const autoStart = checkRow('Démarrer au premier cadeau (partie prête)', s.auto_start === true);
  const reset = checkRow('Remettre à zéro à chaque live', s.reset_each_zeza === true);
  const link = linkedRuleField('Règle liée « nouveau roi »', linkRecord(s.link), 'Nouveau roi');
  const gap = intRow(
    'Délai minimum entre deux déclenchements (s)',
    storedInt(s, 'rule_gap_s', 0),
    0,
    3600,
    'De 0 à 3 600. Un roi détrôné pendant ce délai est annoncé, sans lancer la règle.',
  );
  const sound = soundField('Son « nouveau roi »', s.dethrone_sound || null);
  const size = () =>
    onSize &&
    onSize({ ...s, challengers: parseInteger(challengers.input.value, 0, 5) ?? storedInt(s, 'challengers', 3) });
  challengers.input.addEventListener('input', size);
  size();
  return {
    el: el(
      'div',
      { class: 'ovk-form' },
      title.el,
      min.el,
      announce.el,
      challengers.el,
      autoStart.el,
      reset.el,
      link.el,
      gap.el,
      sound.el,
      note("La règle n'est lancée que lorsqu'un roi est détrôné.", 'fa-crown'),
      note(GAME_STATE_NOTE, 'fa-floppy-disk'),
    ),
    read: () =>
      reading(() => {
        const min_coins = need(integerCheck(min.input, 1, 100000, 'Le minimum par cadeau', 'pièces'));
        const announce_s = need(integerCheck(announce.input, 2, 30, "L'annonce", 'secondes'));
        const challengersValue = need(integerCheck(challengers.input, 0, 5, 'Le nombre de challengers'));
        const rule_gap_s = need(integerCheck(gap.input, 0, 3600, 'Le délai entre deux déclenchements', 'secondes'));
        linkProblem(link.picker);
        return {
          title: title.input.value.trim(),
          min_coins,
          announce_s,
          rule_gap_s,
          challengers: challengersValue,
          reset_each_zeza: reset.input.checked,
          auto_start: autoStart.input.checked,
          link: link.picker.get(),
          dethrone_sound: sound.get(),
        };
      }),
    close() {
      link.picker.dispose();
      sound.dispose();
    },
  };
}

// ----- action feed ------------------------------------------------------------------------------

function feedEditor(instance, onSize) {
  const s = instance.settings || {};
  const rows = intRow('Lignes affichées', storedInt(s, 'max_rows', 6), 1, 20, 'De 1 à 20 : les plus récentes.');
  const lifetime = intRow("Durée d'une ligne (s)", storedInt(s, 'lifetime_s', 0), 0, 600, 'De 0 à 600 (0 = gardées).');
  const hideFailed = checkRow('Cacher les actions échouées', s.hide_failed === true);
  const showGame = checkRow('Afficher le jeu', s.show_game !== false);
  const showUser = checkRow('Afficher le pseudo (et la photo)', s.show_user !== false);
  const size = () =>
    onSize && onSize({ ...s, max_rows: parseInteger(rows.input.value, 1, 20) ?? storedInt(s, 'max_rows', 6) });
  rows.input.addEventListener('input', size);
  size();
  return {
    el: el(
      'div',
      { class: 'ovk-form' },
      rows.el,
      lifetime.el,
      hideFailed.el,
      showGame.el,
      showUser.el,
      note(
        "Seules les actions du live et des scènes liées apparaissent ; les tests de l'éditeur de scène non.",
        'fa-list-check',
      ),
      note(
        "Une action mise en file (séquence RCON) reste « en attente » jusqu'à la fin de sa durée.",
        'fa-hourglass-half',
      ),
    ),
    read: () =>
      reading(() => ({
        max_rows: need(integerCheck(rows.input, 1, 20, 'Le nombre de lignes')),
        lifetime_s: need(integerCheck(lifetime.input, 0, 600, "La durée d'une ligne", 'secondes')),
        hide_failed: hideFailed.input.checked,
        show_game: showGame.input.checked,
        show_user: showUser.input.checked,
      })),
  };
}

// ----- word board -------------------------------------------------------------------------------

const QUICK = [60, 120, 180, 300, 600];
const roundText = (seconds) => `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;

function wordBoardEditor(instance, onSize) {
  const s = instance.settings || {};
  const storedRound = Number.isInteger(s.round_s) ? s.round_s : 120;
  const words = textRow(
    'Mot(s) à compter',
    s.words || '',
    400,
    'bleu, rouge, vert',
    'Un ou plusieurs mots séparés par des virgules (10 au plus, 30 caractères chacun). Majuscules et accents ignorés. Changer les mots remet le classement à zéro.',
  );
  const title = textRow('Titre', s.titre || 'TOP SPAM', 40, 'TOP SPAM', '40 caractères au plus (vide : « TOP SPAM »).');
  const lines = selectRow(
    'Lignes',
    Array.from({ length: 10 }, (_, i) => ({ id: i + 1, label: String(i + 1) })),
    storedInt(s, 'lignes', 5),
    'Le nombre de viewers affichés (top 1 à 10).',
  );
  const showWord = checkRow('Afficher le mot sous le titre (« Mot : BLEU »)', s.show_word !== false);
  const reset = checkRow('Remettre à zéro à chaque live', s.reset_each_zeza === true);
  const wordSize = el('input', {
    type: 'range',
    min: '50',
    max: '400',
    step: '10',
    class: 'ovs-range',
    'aria-label': 'Taille du mot et du temps restant',
  });
  const sizeNumber =
    typeof s.word_size === 'number' && Number.isFinite(s.word_size)
      ? Math.min(400, Math.max(50, Math.round(s.word_size)))
      : 180;
  wordSize.value = String(sizeNumber);
  const sizeText = el('span', { class: 'ovs-value' });
  const round = checkRow('Manche chronométrée (les mots ne comptent que pendant la manche)', s.round_enabled === true);
  const duration = textField(roundText(storedRound), 5, '2:00', { 'aria-label': 'Durée de la manche' });
  const quick = QUICK.map((sec) => {
    const b = el('button', { type: 'button', class: 'ovf-seg-btn', 'data-seconds': sec }, `${sec / 60} min`);
    b.addEventListener('click', () => {
      duration.value = roundText(sec);
      paint();
      size();
    });
    return b;
  });
  const roundBlock = formGroup(
    'Durée de la manche',
    el('div', { class: 'ovf-row' }, el('div', { class: 'ovf-seg' }, quick), duration),
    "1 à 60 minutes (minutes:secondes, par exemple « 2:30 »). Lancez la manche avec « Lancer la manche » dans le menu ⋯ de la carte : les scores repartent de 0, le temps restant s'affiche sous le titre. Avant le lancement (« EN ATTENTE ») et après la fin (« TERMINÉ »), les mots ne comptent pas.",
  );
  const currentSize = () => Math.min(400, Math.max(50, Math.round(Number(wordSize.value)) || 180));
  const current = () => {
    const r = parseRound(duration.value);
    return {
      ...s,
      lignes: Number(lines.input.value),
      word_size: currentSize(),
      show_word: showWord.input.checked,
      round_enabled: round.input.checked,
      round_s: r.seconds ?? storedRound,
    };
  };
  const size = () => onSize && onSize(current());
  function paint() {
    sizeText.textContent = `${currentSize()} %`;
    roundBlock.hidden = !round.input.checked;
    const r = parseRound(duration.value);
    for (const b of quick) b.setAttribute('aria-pressed', String(r.seconds === Number(b.dataset.seconds)));
  }
  for (const x of [lines.input, showWord.input, round.input])
    x.addEventListener('change', () => {
      paint();
      size();
    });
  wordSize.addEventListener('input', () => {
    paint();
    size();
  });
  duration.addEventListener('input', paint);
  paint();
  size();
  return {
    el: el(
      'div',
      { class: 'ovk-form' },
      words.el,
      title.el,
      lines.el,
      showWord.el,
      reset.el,
      el('div', { class: 'ovs-row' }, el('label', null, 'Taille du mot et du temps restant'), wordSize, sizeText),
      round.el,
      roundBlock,
      note(
        "Chaque fois qu'un viewer écrit un des mots dans le chat, il gagne 1 point (« bleu bleu bleu » = 3 points). Tous les messages comptent, sans délai d'attente. Le classement est gardé par l'application jusqu'à « Remettre à zéro » (qui arrête aussi la manche en cours).",
      ),
    ),
    read: () =>
      reading(() => {
        const w = parseWords(words.input.value);
        if (w.error) need(fieldError(words.input, w.error));
        const titre = title.input.value.trim();
        if (codePoints(titre) > 40) need(fieldError(title.input, 'Le titre fait 40 caractères au plus.'));
        let round_s = storedRound;
        if (round.input.checked) {
          const r = parseRound(duration.value);
          if (r.error) need(fieldError(duration, r.error));
          round_s = r.seconds;
        }
        return {
          words: w.words,
          titre: titre || 'TOP SPAM',
          lignes: Number(lines.input.value),
          show_word: showWord.input.checked,
          reset_each_zeza: reset.input.checked,
          word_size: currentSize(),
          round_enabled: round.input.checked,
          round_s,
        };
      }),
  };
}

registerKindEditor('battle', (instance, context) => battleEditor(instance, context));
registerKindEditor('race', (instance, context, onSize) => raceEditor(instance, onSize));
registerKindEditor('throne', (instance, context, onSize) => throneEditor(instance, onSize));
registerKindEditor('action_feed', (instance, context, onSize) => feedEditor(instance, onSize));
registerKindEditor('word_board', (instance, context, onSize) => wordBoardEditor(instance, onSize));
