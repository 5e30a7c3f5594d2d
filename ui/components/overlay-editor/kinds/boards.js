// The settings editors of the leaderboard (a list, a card or an animated coin, possibly taking
// turns with another board) and of the goal bar (what it counts, what happens when it is reached,
// the large celebration, the scene actions and its looks).
import { el, icon } from '../../../runtime/dom.js';
import { setAttrs, setText } from '../../../runtime/drawing.js';
import { toast, errorToast } from '../../../runtime/toast.js';
import { whileBusy } from '../../../runtime/focus.js';
import { overlaysGoalTestCelebration, overlaysGoalTestLinks } from '../../../runtime/commands.gen.js';
import {
  caption,
  colourField,
  fieldError,
  formGroup,
  note,
  segmented,
  showOptions,
} from '../../overlay-form/controls.js';
import { parseInteger, spaced } from '../../overlay-form/checks.js';
import { giftName, giftPrice, orderGifts } from '../../gift-rules.js';
import { registerKindEditor } from './registry.js';
import { createDesignPicker } from './design-picker.js';
import { linkList } from './link-list.js';
import { chooseGift, contextGifts } from '../../gift-choice.js';
import { checkRow, giftPictureSlot, intRow, need, reading, selectRow, storedInt, textRow } from './form.js';
import { LEVELS_ERROR, MAX_LEVELS, parseLevels, readCoin, readGoalMetric } from './kind-rules.js';

// ----- leaderboard ------------------------------------------------------------------------------

const METRICS = [
  ['diamonds', 'Top donateurs (diamants)'],
  ['likes', 'Top tapoteurs (likes)'],
  ['top_gift', 'Top gifteur (plus gros cadeau)'],
  ['top_combo', 'Top combo'],
];
const PERIODS = [
  ['zeza', 'Zeza'],
  ['jour', 'Jour'],
  ['semaine', 'Semaine'],
];
const TABLE = ['diamonds', 'likes'];
const CARD = ['top_gift', 'top_combo'];
const opts = (rows) => rows.map(([id, label]) => ({ id, label }));

// A colour row with its "Couleur du design" box (checked while the stored colour is empty).
function designColour(label, value) {
  const input = colourField(value || '#f5c542', '#f5c542', { 'aria-label': label });
  const plain = el('input', { type: 'checkbox' });
  plain.checked = !value;
  const paint = () => (input.disabled = plain.checked);
  plain.addEventListener('change', paint);
  paint();
  return {
    el: formGroup(
      label,
      el(
        'div',
        { class: 'ovf-row' },
        input,
        el('label', { class: 'ovf-check' }, plain, el('span', null, 'Couleur du design')),
      ),
    ),
    get: () => (plain.checked ? '' : input.value.toLowerCase()),
  };
}

function leaderboardEditor(instance, context, onSize) {
  const s = instance.settings || {};
  const coin = readCoin(s.piece);
  const title = textRow('Titre', s.titre || '', 60, 'Titre du classement (vide = titre par défaut)');
  const metric = selectRow(
    'Classement affiché',
    opts(METRICS),
    METRICS.some(([m]) => m === s.metric) ? s.metric : 'diamonds',
  );
  const alternate = el('select', { class: 'form-control', 'aria-label': 'Alterner avec' });
  const alternateRow = formGroup(
    'Alterner avec',
    alternate,
    'Les deux classements passent tour à tour, avec une animation. Chacun garde son propre titre.',
  );
  const altSeconds = intRow(
    'Durée de chaque classement (secondes)',
    storedInt(s, 'alterner_s', 3),
    2,
    60,
    'De 2 à 60 secondes.',
  );
  function fillAlternate(keep) {
    const options = [{ value: '', label: 'Aucun (un seul classement)' }];
    for (const [m, label] of METRICS) if (m !== metric.input.value) options.push({ value: m, label });
    showOptions(alternate, options, keep && keep !== metric.input.value ? keep : '');
  }
  fillAlternate(METRICS.some(([m]) => m === s.alterner) ? s.alterner : '');
  const period = selectRow('Période', opts(PERIODS), PERIODS.some(([p]) => p === s.periode) ? s.periode : 'zeza');
  // The boards read the statistics, which keep simulated lives out; a simulated live is shown
  // beside them only until the next real live.
  const simulations = note(
    "Les simulations ne comptent pas : seuls les vrais lives entrent dans ces classements (un live simulé n'y est montré que jusqu'au prochain vrai live).",
  );
  simulations.classList.add('ovk-simulations');
  const lines = selectRow(
    'Lignes',
    Array.from({ length: 10 }, (_, i) => ({ id: i + 1, label: String(i + 1) })),
    storedInt(s, 'lignes', 5),
    'Pour les listes (donateurs, tapoteurs).',
  );
  const view = segmented(
    [
      { id: 'classique', label: 'Carte classique' },
      { id: 'piece', label: 'Pièce animée' },
    ],
    s.vue === 'piece' ? 'piece' : 'classique',
    () => changed(),
    'Affichage',
  );
  const turns = checkRow("La pièce tourne (cadeau d'un côté, photo de l'autre)", coin.tourne);
  const turnS = intRow("Durée d'un tour (secondes)", coin.tour_s, 2, 30, 'De 2 (rapide) à 30 (lent).');
  const flags = [
    ['cadeau_anime', "Petit cadeau animé (l'animation officielle TikTok du cadeau)"],
    ['levitation', 'Lévitation (la pièce flotte)'],
    ['glow', 'Halo lumineux qui pulse'],
    ['gleam', 'Reflet brillant qui passe sur la pièce'],
    ['plus_n', '« +N » à chaque nouveau cadeau du n°1'],
    ['confettis', 'Confettis quand le n°1 change'],
  ].map(([key, label]) => ({ key, row: checkRow(label, coin[key]) }));
  const texte = selectRow(
    'Texte animé (pseudo)',
    [
      { id: 'aucun', label: 'Aucun' },
      { id: 'arc_en_ciel', label: 'Arc-en-ciel' },
      { id: 'vague', label: 'Vague' },
    ],
    coin.texte,
  );
  const size = intRow('Taille de la pièce (px)', coin.taille, 80, 400, 'De 80 à 400.');
  const contourPx = intRow('Contour de la photo (px)', coin.contour_px, 0, 12, 'De 0 (aucun) à 12.');
  const contour = designColour('Couleur du contour', coin.contour);
  const glowColour = designColour('Couleur du halo', coin.glow_couleur);
  const coinSection = el(
    'div',
    { class: 'ovk-coin' },
    turns.el,
    turnS.el,
    flags.map((f) => f.row.el),
    texte.el,
    size.el,
    contourPx.el,
    contour.el,
    glowColour.el,
    note(
      "Le petit cadeau animé est l'animation officielle TikTok déjà téléchargée par l'application (onglet « Animations cadeaux »). Si elle n'est pas encore sur ce PC, l'image du cadeau bouge à la place. Muet, toujours.",
      'fa-gift',
    ),
    note(
      'Égalité : les viewers à égalité passent tour à tour sur la face photo. Couleurs, polices et « Sans fond » : onglet Style.',
      'fa-coins',
    ),
  );
  const table = createDesignPicker('lb', { value: s.lb_design, baseUrl: context.baseUrl, instanceId: instance.id });
  const card = createDesignPicker('topgift', {
    value: s.top_design,
    baseUrl: context.baseUrl,
    instanceId: instance.id,
  });
  const tableBlock = el(
    'div',
    { class: 'form-group ovf-group' },
    caption('Design du tableau (Top donateurs / Top tapoteurs)'),
    el(
      'p',
      { class: 'hint ovf-hint' },
      "Toujours un tableau du TOP 1 au TOP 5 (or, argent, bronze), le même pour les donateurs et les tapoteurs. La pastille d'une miniature (Graphique, Relief, 3D) n'apparaît que dans cette galerie. Les couleurs, polices, tailles et « Sans fond » de « Style » s'appliquent par-dessus. « Designs de l'onglet Style (78) » : le tableau d'avant. Au-delà de 5 lignes, les suivantes sont des lignes compactes.",
    ),
    table.el,
  );
  const cardBlock = el(
    'div',
    { class: 'form-group ovf-group' },
    caption('Design de la carte (Top gifteur / Top combo)'),
    el(
      'p',
      { class: 'hint ovf-hint' },
      "120 designs en 8 familles, montrés sur un record d'exemple (Galaxy, ◆ 1 000). Les couleurs, polices et tailles de « Style » s'appliquent par-dessus. « Designs de l'onglet Style (78) » : la carte d'avant, avec le design choisi dans « Style ». Taille OBS conseillée 334 × 384.",
    ),
    card.el,
  );

  const altSecondsValue = () => {
    const n = Number(altSeconds.input.value);
    return altSeconds.input.value.trim() === '' || !Number.isFinite(n) ? 3 : Math.min(60, Math.max(2, Math.round(n)));
  };
  const current = () => ({
    ...s,
    metric: metric.input.value,
    alterner: alternate.value || null,
    alterner_s: altSecondsValue(),
    lignes: Number(lines.input.value),
    vue: view.get(),
    piece: { ...readCoin(s.piece), taille: parseInteger(size.input.value, 80, 400) ?? coin.taille },
  });
  function paint() {
    const coinView = view.get() === 'piece';
    coinSection.hidden = !coinView;
    turnS.el.hidden = !turns.input.checked;
    alternateRow.hidden = coinView;
    altSeconds.el.hidden = coinView || !alternate.value;
    const shown = [metric.input.value, alternate.value];
    tableBlock.hidden = coinView || !shown.some((m) => TABLE.includes(m));
    cardBlock.hidden = coinView || !shown.some((m) => CARD.includes(m));
  }
  function changed() {
    paint();
    if (onSize) onSize(current());
  }
  metric.input.addEventListener('change', () => {
    fillAlternate(alternate.value);
    changed();
  });
  for (const x of [alternate, altSeconds.input, lines.input, size.input]) x.addEventListener('input', changed);
  alternate.addEventListener('change', changed);
  lines.input.addEventListener('change', changed);
  turns.input.addEventListener('change', paint);
  changed();

  return {
    el: el(
      'div',
      { class: 'ovk-form' },
      title.el,
      metric.el,
      alternateRow,
      altSeconds.el,
      period.el,
      simulations,
      lines.el,
      formGroup('Affichage', view.el, 'La pièce animée montre le n°1 du classement choisi.'),
      coinSection,
      tableBlock,
      cardBlock,
    ),
    read: () =>
      reading(() => {
        let piece;
        const fields = [
          [turnS.input, 2, 30, `La durée d'un tour doit être un nombre entier entre ${2} et ${30} secondes.`],
          [size.input, 80, 400, `La taille de la pièce doit être un nombre entier entre ${80} et ${400} px.`],
          [contourPx.input, 0, 12, `Le contour de la photo doit être un nombre entier entre ${0} et ${12} px.`],
        ];
        const values = fields.map(([input, min, max]) => parseInteger(input.value, min, max));
        if (view.get() === 'piece') {
          fields.forEach(([input, , , message], i) => {
            if (values[i] === null) need(fieldError(input, message));
          });
        }
        if (values.every((v) => v !== null)) {
          piece = {
            tourne: turns.input.checked,
            tour_s: values[0],
            ...Object.fromEntries(flags.map((f) => [f.key, f.row.input.checked])),
            texte: texte.input.value,
            taille: values[1],
            contour_px: values[2],
            contour: contour.get(),
            glow_couleur: glowColour.get(),
          };
        } else {
          piece = readCoin(s.piece);
        }
        const out = {
          ...s,
          titre: title.input.value.trim(),
          metric: metric.input.value,
          periode: period.input.value,
          lignes: Number(lines.input.value),
          vue: view.get(),
          piece,
          alterner: alternate.value || null,
          alterner_s: altSecondsValue(),
          top_design: card.get(),
          lb_design: table.get(),
        };
        // Design 0 (the "Style" tab's) is written as the record keeps it: left out.
        for (const key of ['top_design', 'lb_design']) if (out[key] === 0) delete out[key];
        return out;
      }),
    close() {
      table.dispose();
      card.dispose();
    },
  };
}

// ----- goal bar ---------------------------------------------------------------------------------

const COUNTS = [
  ['likes', 'Likes'],
  ['diamonds', 'Diamants'],
  ['follows', 'Follows'],
  ['shares', 'Partages'],
  ['gift', 'Un cadeau précis'],
];
const MODES = [
  [
    'stop',
    'Rester plein',
    'La barre reste pleine et garde sa valeur (objectif/objectif) : elle ne compte plus au-delà.',
  ],
  ['loop', 'Recommencer à 0', 'La barre repart de ce qui dépasse et compte un tour de plus.'],
  ['increase', "Augmenter l'objectif", "L'objectif monte du palier et compte un tour de plus."],
  ['paliers', 'Paliers', 'La barre vise le premier palier, puis le suivant… et reste pleine après le dernier.'],
];
const CELEBRATIONS = ['Or royal', 'Néon', 'Cristal', 'Braise', 'Cosmos', 'Luxe noir'];

function goalEditor(instance, context, onSize) {
  const s = instance.settings || {};
  const read0 = readGoalMetric(s.metric);
  let giftId = read0.giftId;
  let giftsLoaded = false;
  const title = textRow('Titre', s.titre || '', 60, 'PLUIE TNT', 'Affiché « Titre - courant/objectif ».');
  const count = selectRow('Compter', opts(COUNTS), read0.mode);
  const period = selectRow(
    'Période',
    [
      { id: 'zeza', label: 'Zeza' },
      { id: 'jour', label: 'Jour' },
    ],
    s.periode === 'jour' ? 'jour' : 'zeza',
  );
  // The gift button's parts are made once and written in place: a press on any of them clicks even
  // when the gifts come before the release.
  const giftPic = giftPictureSlot();
  const giftName0 = el('b');
  const giftValue = el('span', { class: 'hint' });
  const giftAction = el('span', { class: 'ovk-gift-action' });
  const giftButton = el(
    'button',
    { type: 'button', class: 'ovk-gift-button' },
    giftPic.el,
    el('span', { class: 'ovk-gift-text' }, giftName0, giftValue),
    giftAction,
  );
  const giftRow = formGroup('Cadeau', giftButton, 'Nombre de ce cadeau reçus (combos compris).');
  const followNote = note('Un follow compte une seule fois par viewer et par live.');
  const target = intRow('Objectif', storedInt(s, 'target', 100), 1, 1e9);
  const explanation = el('p', { class: 'hint ovf-hint' });
  const mode = segmented(
    MODES.map(([id, label]) => ({ id, label })),
    MODES.some(([m]) => m === s.on_reach) ? s.on_reach : 'stop',
    () => paint(),
    "Quand l'objectif est atteint",
  );
  const step = intRow("Palier (ajouté à l'objectif à chaque fois)", storedInt(s, 'step', 100), 1, 1e9);
  const levelsText =
    Array.isArray(s.paliers) && s.paliers.length ? s.paliers.join(', ') : String(storedInt(s, 'target', 100));
  const levels = textRow(
    'Paliers',
    levelsText,
    140,
    '40, 200',
    `Séparés par des virgules, du plus petit au plus grand (${MAX_LEVELS} au plus). La barre va au palier suivant à chaque palier atteint.`,
  );
  const celebration = checkRow("Grande célébration au centre de l'écran à chaque palier", s.celebration === true);
  const celebrationLook = selectRow(
    'Design de la célébration',
    CELEBRATIONS.map((label, i) => ({ id: i + 1, label })),
    Number.isInteger(s.celebration_look) && s.celebration_look >= 1 && s.celebration_look <= 6 ? s.celebration_look : 1,
  );
  const barPos = segmented(
    [
      { id: 'haut', label: 'En haut' },
      { id: 'bas', label: 'En bas' },
    ],
    s.bar_pos === 'bas' ? 'bas' : 'haut',
    null,
    'Barre',
  );
  const testCelebration = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm' },
    icon('fa-wand-magic-sparkles'),
    ' Tester la célébration',
  );
  const celebrationBlock = el(
    'div',
    { class: 'ovk-celebration' },
    celebrationLook.el,
    formGroup('Barre', barPos.el),
    el(
      'p',
      { class: 'hint' },
      "Le cadeau apparaît en grand, très animé, avec la photo et le pseudo du viewer qui en a envoyé le plus pendant ce palier. Dans OBS, ajoute la source navigateur en plein écran (1920 × 1080). Dans ZEZA Studio, colle ses deux liens « haut » et « bas » (bouton « Copier le lien »), 1920 × 540 chacun, l'un sous l'autre. La barre se place en haut ou en bas.",
    ),
    testCelebration,
  );
  testCelebration.addEventListener('click', async () => {
    if (instance.settings.celebration !== true) {
      toast('Coche la grande célébration et enregistre, puis teste.', 'warning');
      return;
    }
    try {
      await overlaysGoalTestCelebration({ id: instance.id });
      toast("Célébration envoyée à l'overlay.", 'success');
    } catch (e) {
      errorToast(e);
    }
  });

  // The scene actions.
  const goalLinks = linkList(s.links, 'Objectif atteint, règle ');
  const testLinks = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm' },
    icon('fa-play'),
    ' Tester les actions',
  );
  testLinks.addEventListener('click', async () => {
    const links = goalLinks.links();
    if (!links.length) {
      toast("Choisissez d'abord une action.", 'warning');
      return;
    }
    // Busy while the actions are sent, the button keeps the keyboard.
    await whileBusy(testLinks, async () => {
      try {
        const n = await overlaysGoalTestLinks({ id: instance.id, links });
        toast(n === 1 ? 'Action envoyée au jeu.' : `${n} actions envoyées au jeu.`, 'success');
      } catch (e) {
        errorToast(e);
      }
    });
  });

  const looks = createDesignPicker('goal', {
    value: s.look,
    baseUrl: context.baseUrl,
    instanceId: instance.id,
    onPick: () => reportSize(),
  });
  const reportSize = () => onSize && onSize({ ...s, look: looks.get(), celebration: celebration.input.checked });
  celebration.input.addEventListener('change', reportSize);

  // The chosen gift and the gift button.
  function paintGift() {
    const gift = giftId !== null ? (context.gifts || []).find((g) => g && g.id === giftId) : null;
    const price = gift ? giftPrice(gift) : 0;
    const name =
      giftId === null ? 'Choisir un cadeau' : gift ? giftName(gift) || `Cadeau n° ${giftId}` : `Cadeau n° ${giftId}`;
    const value =
      giftId === null
        ? 'Clique pour voir tous les cadeaux en images'
        : gift
          ? `${spaced(price)} diamant${price > 1 ? 's' : ''}`
          : '';
    giftPic.set(gift);
    setText(giftName0, name);
    setText(giftValue, value);
    setText(giftAction, giftId === null ? 'Choisir' : 'Changer');
    setAttrs(giftButton, { title: giftId === null ? 'Choisir le cadeau' : `${name} · ${value}` });
  }
  async function loadGifts() {
    if (giftsLoaded) return;
    giftsLoaded = true;
    try {
      await contextGifts(context);
    } catch (e) {
      errorToast(e);
    }
    paintGift();
  }
  giftButton.addEventListener('click', async () => {
    await loadGifts();
    const gift = await chooseGift({
      title: 'Quel cadeau ?',
      hint: 'Clique sur le cadeau à compter (ou flèches + Entrée).',
      gifts: orderGifts(context.gifts || []),
      selected: giftId,
      emptyText: "Aucun cadeau connu pour l'instant. Connectez-vous à votre live pour charger la liste des cadeaux.",
    });
    if (!gift) return;
    giftId = gift.id;
    paintGift();
    giftButton.dispatchEvent(new Event('change', { bubbles: true }));
  });

  function paint() {
    const m = count.input.value;
    giftRow.hidden = m !== 'gift';
    if (m === 'gift') loadGifts();
    followNote.hidden = m !== 'follows';
    const reach = mode.get();
    target.el.hidden = reach === 'paliers';
    step.el.hidden = reach !== 'increase';
    levels.el.hidden = reach !== 'paliers';
    explanation.textContent = MODES.find(([id]) => id === reach)[2];
    celebrationBlock.hidden = !celebration.input.checked;
  }
  count.input.addEventListener('change', paint);
  celebration.input.addEventListener('change', paint);
  paintGift();
  paint();
  reportSize();

  return {
    el: el(
      'div',
      { class: 'ovk-form' },
      title.el,
      count.el,
      period.el,
      giftRow,
      followNote,
      target.el,
      formGroup("Quand l'objectif est atteint", el('div', null, mode.el, explanation)),
      step.el,
      levels.el,
      celebration.el,
      celebrationBlock,
      el(
        'div',
        { class: 'form-group ovf-group' },
        caption("Actions quand l'objectif est atteint"),
        goalLinks.el,
        el('div', { class: 'ovs-buttons' }, goalLinks.add, testLinks),
        el(
          'p',
          { class: 'hint ovf-hint' },
          "Les actions de chaque règle choisie s'exécutent une fois à chaque palier atteint (une seule fois en « Rester plein ») : jamais deux fois pour le même palier, même après un redémarrage. Déclencheur, sons et délais de la règle ignorés. « Tester les actions » les lance tout de suite dans le jeu ; le « Tester » de l'aperçu ne les lance jamais.",
        ),
      ),
      el(
        'div',
        { class: 'form-group ovf-group' },
        caption("Design de l'objectif"),
        el(
          'p',
          { class: 'hint ovf-hint' },
          'Les cartes cadeau (Cartoon, Premium, Épuré, Néon, Autres) montrent le cadeau en grand et animé avec « reçus / demandés » : taille OBS conseillée 380 × 460 (le Bandeau : 560 × 180). Les Classiques sont des barres.',
        ),
        looks.el,
      ),
      note(
        "Changer ce qui est compté ou la période remet la barre à zéro. Changer l'objectif ou le mode (ou le palier d'un objectif qui augmente) garde la progression mais remet le compteur de tours à zéro.",
        'fa-rotate',
      ),
    ),
    read: () =>
      reading(() => {
        const m = count.input.value;
        if (m === 'gift' && giftId === null) need(fieldError(giftButton, 'Choisissez le cadeau à compter.'));
        const metric = m === 'gift' ? `gift:${giftId}` : m;
        const reach = mode.get();
        let paliers = Array.isArray(s.paliers) ? s.paliers : [];
        let targetValue;
        if (reach === 'paliers') {
          const parsed = parseLevels(levels.input.value);
          if (!parsed) need(fieldError(levels.input, LEVELS_ERROR));
          paliers = parsed;
          targetValue = parsed[0];
        } else {
          targetValue = parseInteger(target.input.value, 1, 1e9);
          if (targetValue === null)
            need(fieldError(target.input, "L'objectif doit être un nombre entier entre 1 et 1 000 000 000."));
        }
        let stepValue = parseInteger(step.input.value, 1, 1e9);
        if (stepValue === null && reach === 'increase')
          need(fieldError(step.input, 'Le palier doit être un nombre entier entre 1 et 1 000 000 000.'));
        if (stepValue === null) stepValue = storedInt(s, 'step', 100);
        goalLinks.check();
        const look = Number(celebrationLook.input.value);
        return {
          metric,
          target: targetValue,
          titre: title.input.value.trim(),
          periode: period.input.value,
          on_reach: reach,
          step: stepValue,
          links: goalLinks.links(),
          look: looks.get(),
          paliers,
          celebration: celebration.input.checked,
          celebration_look: Number.isInteger(look) && look >= 1 ? look : 1,
          bar_pos: barPos.get(),
        };
      }),
    styleDesignPicked() {
      looks.set(0);
      reportSize();
    },
    close() {
      looks.dispose();
      goalLinks.dispose();
    },
  };
}

registerKindEditor('leaderboard', leaderboardEditor);
registerKindEditor('goal_bar', goalEditor);
