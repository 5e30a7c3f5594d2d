// The settings editors of the chat, the recent events, the viewer counter and the three cards a
// chat command shows (score, taps and identity card).
import { el } from '../../../runtime/dom.js';
import {
  caption,
  fieldError,
  formGroup,
  integerCheck,
  messageCheck,
  note,
  textArea,
  warningLine,
} from '../../overlay-form/controls.js';
import { parseInteger } from '../../overlay-form/checks.js';
import { soundField } from '../../overlay-form/sound-field.js';
import { loadScale, scaleNote } from '../../stats/points-scale.js';
import { registerKindEditor } from './registry.js';
import { createDesignPicker } from './design-picker.js';
import { checkRow, intRow, need, reading, segRow, storedInt, textRow } from './form.js';
import { checkCommand, commandWithoutBang, milestonesText, parseBlockedWords, parseMilestones } from './kind-rules.js';

// ----- chat -------------------------------------------------------------------------------------

function chatEditor(instance, context) {
  const s = instance.settings || {};
  const picker = createDesignPicker('chat', {
    value: s.chat_design,
    baseUrl: context.baseUrl,
    instanceId: instance.id,
  });
  const count = intRow('Nombre de messages', storedInt(s, 'max_messages', 8), 1, 30, "De 1 à 30 à l'écran.");
  const lifetime = intRow(
    'Durée de vie (secondes)',
    storedInt(s, 'lifetime_s', 0),
    0,
    3600,
    "0 = les messages restent jusqu'à être remplacés.",
  );
  const direction = segRow(
    'Sens',
    [
      { id: 'bottom_up', label: 'Du bas vers le haut' },
      { id: 'top_down', label: 'Du haut vers le bas' },
    ],
    s.direction === 'top_down' ? 'top_down' : 'bottom_up',
  );
  const hideCommands = checkRow('Masquer les !commandes', s.hide_commands === true);
  const hideLinks = checkRow('Masquer les liens', s.hide_links === true);
  const avatars = checkRow('Afficher les photos', s.show_avatars !== false);
  const words = textArea(
    (Array.isArray(s.blocked_words) ? s.blocked_words : []).join('\n'),
    4,
    'Un mot ou une expression par ligne',
    { 'aria-label': 'Mots bloqués' },
  );
  return {
    el: el(
      'div',
      { class: 'ovk-form' },
      el(
        'div',
        { class: 'form-group ovf-group' },
        caption('Design du chat'),
        el(
          'p',
          { class: 'hint ovf-hint' },
          "Chaque message sur sa plaque ou sa bulle : la photo, les badges et le pseudo, puis le message. La pastille d'une miniature (Graphique, Relief, 3D) n'apparaît que dans cette galerie. Les couleurs, polices, tailles, l'entrée et « Sans fond » de « Style » s'appliquent par-dessus. « Designs de l'onglet Style (78) » : le chat d'avant.",
        ),
        picker.el,
      ),
      count.el,
      lifetime.el,
      direction.el,
      caption('Filtres et affichage'),
      hideCommands.el,
      hideLinks.el,
      avatars.el,
      formGroup(
        'Mots bloqués',
        words,
        "Un par ligne ou séparés par des virgules. Majuscules, accents et caractères invisibles ignorés, comme pour le TTS. Un message qui en contient un n'est pas affiché.",
      ),
      note(
        "« Masquer les liens » retire les liens du message (il n'est caché que s'il ne reste rien). Les emojis restent affichés.",
      ),
    ),
    read: () =>
      reading(() => {
        const max_messages = need(integerCheck(count.input, 1, 30, 'Le nombre de messages'));
        const lifetime_s = need(
          messageCheck(lifetime.input, 0, 3600, 'La durée de vie doit être un nombre entier entre 0 et 3600 secondes.'),
        );
        const blocked = parseBlockedWords(words.value);
        if (blocked.length > 200) need(fieldError(words, '200 mots bloqués au maximum.'));
        const out = {
          max_messages,
          lifetime_s,
          direction: direction.get(),
          hide_commands: hideCommands.input.checked,
          blocked_words: blocked,
          hide_links: hideLinks.input.checked,
          show_avatars: avatars.input.checked,
        };
        if (picker.get() !== 0) out.chat_design = picker.get();
        return out;
      }),
    close: () => picker.dispose(),
  };
}

// ----- events -----------------------------------------------------------------------------------

function eventsEditor(instance, context, onSize) {
  const s = instance.settings || {};
  const picker = createDesignPicker('events', {
    value: s.events_design,
    baseUrl: context.baseUrl,
    instanceId: instance.id,
  });
  const tickerHint = el(
    'p',
    { class: 'hint ovf-hint' },
    "Le bandeau défilant garde son style d'avant : le design choisi s'applique à la liste.",
  );
  const title = textRow('Titre', s.titre || '', 60, 'Derniers événements', 'Vide = pas de titre.');
  const types = [
    ['follows', 'Follows'],
    ['gifts', 'Cadeaux'],
    ['shares', 'Partages'],
    ['subscribes', 'Abonnements'],
    ['results', "Résultats d'overlays (roues, jeux…)"],
  ].map(([key, label]) => ({ key, row: checkRow(label, s[key] !== false) }));
  const gifts = types[1].row;
  const min = intRow(
    'Minimum (pièces)',
    storedInt(s, 'min_diamonds', 0),
    0,
    10000000,
    'Valeur totale du cadeau (pièces × nombre). 0 = tous les cadeaux.',
  );
  const entries = intRow("Nombre d'événements", storedInt(s, 'max_entries', 5), 1, 20, 'De 1 à 20.');
  const speed = intRow('Vitesse du bandeau', storedInt(s, 'ticker_speed', 5), 1, 10, 'De 1 (lent) à 10 (rapide).');
  const layout = segRow(
    'Mise en page',
    [
      { id: 'list', label: 'Liste' },
      { id: 'ticker', label: 'Bandeau défilant' },
    ],
    s.layout === 'ticker' ? 'ticker' : 'list',
    () => changed(),
  );
  function paint() {
    min.el.hidden = !gifts.input.checked;
    entries.el.hidden = layout.get() !== 'list';
    speed.el.hidden = layout.get() !== 'ticker';
    tickerHint.hidden = layout.get() !== 'ticker';
  }
  function changed() {
    paint();
    if (onSize)
      onSize({
        ...s,
        layout: layout.get(),
        max_entries: parseInteger(entries.input.value, 1, 20) ?? storedInt(s, 'max_entries', 5),
      });
  }
  gifts.input.addEventListener('change', changed);
  entries.input.addEventListener('input', changed);
  changed();
  const orStored = (input, lo, hi, key, d) => parseInteger(input.value, lo, hi) ?? storedInt(s, key, d);
  return {
    el: el(
      'div',
      { class: 'ovk-form' },
      el(
        'div',
        { class: 'form-group ovf-group' },
        caption('Design de la liste'),
        el(
          'p',
          { class: 'hint ovf-hint' },
          "Un tableau compact : l'icône du type (cadeau, follow, abonnement, partage, résultat), la photo, le pseudo et ce qui s'est passé, la valeur d'un cadeau. La pastille d'une miniature (Graphique, Relief, 3D) n'apparaît que dans cette galerie. Les couleurs, polices, tailles, l'entrée et « Sans fond » de « Style » s'appliquent par-dessus. « Designs de l'onglet Style (78) » : la liste d'avant.",
        ),
        tickerHint,
        picker.el,
      ),
      title.el,
      caption('Événements affichés'),
      types.map((t) => t.row.el),
      min.el,
      layout.el,
      entries.el,
      speed.el,
    ),
    read: () =>
      reading(() => {
        if (!types.some((t) => t.row.input.checked))
          need(fieldError(types[0].row.input, "Cochez au moins un type d'événement."));
        const min_diamonds = gifts.input.checked
          ? need(integerCheck(min.input, 0, 10000000, 'Le minimum'))
          : orStored(min.input, 0, 10000000, 'min_diamonds', 0);
        const max_entries =
          layout.get() === 'list'
            ? need(integerCheck(entries.input, 1, 20, "Le nombre d'événements"))
            : orStored(entries.input, 1, 20, 'max_entries', 5);
        const ticker_speed =
          layout.get() === 'ticker'
            ? need(integerCheck(speed.input, 1, 10, 'La vitesse'))
            : orStored(speed.input, 1, 10, 'ticker_speed', 5);
        const flag = (key) => types.find((t) => t.key === key).row.input.checked;
        const out = {
          follows: flag('follows'),
          gifts: flag('gifts'),
          min_diamonds,
          shares: flag('shares'),
          subscribes: flag('subscribes'),
          results: flag('results'),
          layout: layout.get(),
          max_entries,
          ticker_speed,
          titre: title.input.value.trim(),
        };
        if (picker.get() !== 0) out.events_design = picker.get();
        return out;
      }),
    close: () => picker.dispose(),
  };
}

// ----- viewers ----------------------------------------------------------------------------------

function viewersEditor(instance, onSize) {
  const s = instance.settings || {};
  const peak = checkRow('Afficher le pic du live', s.show_peak !== false);
  const iconRow = checkRow("Afficher l'icône", s.show_icon !== false);
  const compact = checkRow('Compact', s.compact === true);
  const size = () => onSize && onSize({ ...s, compact: compact.input.checked });
  compact.input.addEventListener('change', size);
  size();
  return {
    el: el(
      'div',
      { class: 'ovk-form' },
      peak.el,
      iconRow.el,
      compact.el,
      note(
        'Le nombre suit le live en direct. Le pic ne redescend jamais pendant un live : il repart de zéro au live suivant.',
      ),
    ),
    read: () => ({
      ok: true,
      settings: { show_peak: peak.input.checked, show_icon: iconRow.input.checked, compact: compact.input.checked },
    }),
  };
}

// ----- the cards' shared fields -----------------------------------------------------------------

function commandRow(value, placeholder) {
  const row = textRow(
    'Commande',
    value || '',
    40,
    placeholder,
    'Un mot, 20 caractères au plus. Majuscules et accents ignorés.',
  );
  const warn = warningLine();
  const paint = () =>
    warn.set(
      commandWithoutBang(row.input.value) ? 'Sans « ! », tout message qui commence par ce mot affichera la carte.' : '',
    );
  row.input.addEventListener('input', paint);
  paint();
  return { el: el('div', null, row.el, warn.el), input: row.input };
}

function readCommand(input, example) {
  const c = checkCommand(input.value, example);
  if (c.error) need(fieldError(input, c.error));
  return c.command;
}

function cardTimes(s) {
  const duration = intRow('Durée de la carte (secondes)', storedInt(s, 'duration_s', 8), 3, 30, 'De 3 à 30 s.');
  const viewer = intRow(
    'Attente par viewer (secondes)',
    storedInt(s, 'viewer_cooldown_s', 60),
    0,
    600,
    'De 0 à 600 s : un viewer revoit sa carte après ce délai.',
  );
  const global = intRow(
    'Attente entre deux cartes (secondes)',
    storedInt(s, 'global_cooldown_s', 3),
    0,
    60,
    "De 0 à 60 s : la pause entre deux cartes à l'écran. Une demande faite pendant ce temps attend son tour.",
  );
  return {
    duration,
    waits: [viewer, global],
    read() {
      return {
        duration_s: need(integerCheck(duration.input, 3, 30, 'La durée de la carte', 'secondes')),
        viewer_cooldown_s: need(integerCheck(viewer.input, 0, 600, "L'attente par viewer", 'secondes')),
        global_cooldown_s: need(integerCheck(global.input, 0, 60, "L'attente entre deux cartes", 'secondes')),
      };
    },
  };
}

// ----- score ------------------------------------------------------------------------------------

function scoreEditor(instance) {
  const s = instance.settings || {};
  const command = commandRow(s.command, '!score');
  const times = cardTimes(s);
  const period = segRow(
    'Période des points',
    [
      { id: 'toujours', label: 'Toujours' },
      { id: 'zeza', label: 'Ce live' },
      { id: 'jour', label: "Aujourd'hui" },
      { id: 'semaine', label: 'Cette semaine' },
    ],
    ['toujours', 'zeza', 'jour', 'semaine'].includes(s.periode) ? s.periode : 'toujours',
    null,
    'Les points et le rang de « Classement spectateurs › Points » pour cette période.',
  );
  return {
    el: el(
      'div',
      { class: 'ovk-form' },
      command.el,
      times.duration.el,
      times.waits.map((w) => w.el),
      period.el,
      note(
        'La carte ne donne aucun point et ne déclenche aucune action. 10 demandes en attente au plus.',
        'fa-shield-halved',
      ),
    ),
    read: () =>
      reading(() => {
        const cmd = readCommand(command.input, '!score');
        return { command: cmd, ...times.read(), periode: period.get() };
      }),
  };
}

// ----- tap card ---------------------------------------------------------------------------------

function tapCardEditor(instance) {
  const s = instance.settings || {};
  const commandOn = checkRow('Commande dans le chat', s.command_enabled !== false);
  const command = commandRow(s.command, '!tap');
  const times = cardTimes(s);
  const milestonesOn = checkRow('Paliers de tapotages atteints', s.milestones_enabled === true);
  const milestones = textRow(
    'Paliers (tapotages depuis toujours)',
    milestonesText(s.milestones),
    400,
    '1 000, 10 000, 100 000',
    "Séparés par des virgules, 20 au plus. La carte s'affiche une fois quand un viewer franchit un palier.",
  );
  const rarity = checkRow(
    'Rareté selon le niveau de team (Commune, Rare, Épique, Légendaire, Mythique, Holographique)',
    s.rarity_by_level !== false,
  );
  const sound = soundField("Son quand la carte s'affiche", s.sound || null);
  const commandBlock = el(
    'div',
    null,
    command.el,
    times.waits.map((w) => w.el),
  );
  const paint = () => {
    commandBlock.hidden = !commandOn.input.checked;
    milestones.el.hidden = !milestonesOn.input.checked;
  };
  commandOn.input.addEventListener('change', paint);
  milestonesOn.input.addEventListener('change', paint);
  paint();
  return {
    el: el(
      'div',
      { class: 'ovk-form' },
      caption('Déclencheurs'),
      commandOn.el,
      commandBlock,
      milestonesOn.el,
      milestones.el,
      note(
        "« Lancer » sur la carte et l'action de scène « Lancer l'overlay… » l'affichent toujours : la carte du viewer qui a déclenché la règle, ou le n°1 des tapoteurs pour « Lancer ».",
        'fa-rocket',
      ),
      times.duration.el,
      rarity.el,
      sound.el,
      note(
        "Lit les tapotages de « Classement spectateurs › Tapoteurs › Toujours » : n'en donne aucun et ne déclenche aucune action. 10 cartes en attente au plus.",
        'fa-shield-halved',
      ),
    ),
    read: () =>
      reading(() => {
        let cmd = typeof s.command === 'string' ? s.command : '!tap';
        if (commandOn.input.checked) cmd = readCommand(command.input, '!tap');
        else {
          const c = checkCommand(command.input.value, '!tap');
          if (c.command) cmd = c.command;
        }
        let list = Array.isArray(s.milestones) ? s.milestones : [];
        const parsed = parseMilestones(milestones.input.value);
        if (milestonesOn.input.checked) {
          if (parsed.error) need(fieldError(milestones.input, parsed.error));
          if (!parsed.milestones.length)
            need(fieldError(milestones.input, 'Indiquez au moins un palier (par exemple 1 000).'));
          list = parsed.milestones;
        } else if (parsed.milestones) list = parsed.milestones;
        const t = times.read();
        return {
          command_enabled: commandOn.input.checked,
          command: cmd,
          milestones_enabled: milestonesOn.input.checked,
          milestones: list,
          ...t,
          sound: sound.get(),
          rarity_by_level: rarity.input.checked,
        };
      }),
    close: () => sound.dispose(),
  };
}

// ----- identity card ----------------------------------------------------------------------------

const FINISHES = [
  ['holo', 'Holographique (reflet arc-en-ciel)'],
  ['classic', 'Classique (cadre jaune)'],
  ['shadow', 'Ombre (aura violette)'],
  ['nature', 'Nature (vert)'],
  ['neon', 'Néon'],
  ['royal', 'Royal (or et velours)'],
];

function idCardEditor(instance, context) {
  const s = instance.settings || {};
  // The card's coins are the points, earned by the scale the program reads from points.json.
  const scale = el('span', { class: 'ovf-points-scale' }, '…');
  loadScale().then((read) => (scale.textContent = scaleNote(read)));
  const commandOn = checkRow('Commande dans le chat', s.command_enabled !== false);
  const command = commandRow(s.command, '!carte');
  const times = cardTimes(s);
  const commandBlock = el(
    'div',
    null,
    command.el,
    times.waits.map((w) => w.el),
  );
  const picker = createDesignPicker('idcard', {
    value: s.card_design,
    baseUrl: context.baseUrl,
    instanceId: instance.id,
  });
  const finish = segRow(
    'Finition de la carte',
    FINISHES.map(([id, label]) => ({ id, label })),
    FINISHES.some(([f]) => f === s.look) ? s.look : 'holo',
    null,
    'Par-dessus le design de la carte et le design choisi dans « Style ».',
  );
  const rarity = checkRow(
    'Rareté selon le niveau de team (Commune, Rare, Épique, Légendaire, Mythique, Holographique)',
    s.rarity_by_level !== false,
  );
  const anim = checkRow("Animation d'entrée et de sortie", s.anim !== false);
  const speed = segRow(
    'Vitesse',
    [
      { id: 'lente', label: 'Lente' },
      { id: 'normale', label: 'Normale' },
      { id: 'rapide', label: 'Rapide' },
    ],
    ['lente', 'normale', 'rapide'].includes(s.anim_speed) ? s.anim_speed : 'normale',
  );
  const intensity = segRow(
    'Intensité',
    [
      { id: 'discrete', label: 'Discrète' },
      { id: 'normale', label: 'Normale' },
    ],
    s.anim_intensity === 'normale' ? 'normale' : 'discrete',
  );
  const animBlock = el('div', null, speed.el, intensity.el);
  const sound = soundField("Son quand la carte s'affiche", s.sound || null);
  const paint = () => {
    commandBlock.hidden = !commandOn.input.checked;
    animBlock.hidden = !anim.input.checked;
  };
  commandOn.input.addEventListener('change', paint);
  anim.input.addEventListener('change', paint);
  paint();
  return {
    el: el(
      'div',
      { class: 'ovk-form' },
      caption('Déclencheurs'),
      commandOn.el,
      commandBlock,
      note(
        "« Lancer » sur la carte et l'action de scène « Lancer l'overlay… » l'affichent toujours : la carte du viewer qui a déclenché la règle, ou le n°1 des points pour « Lancer ».",
        'fa-rocket',
      ),
      note(
        "« Tester » montre une carte d'exemple (valeurs d'exemple, jamais celles d'un viewer) dans l'aperçu et aussi sur l'overlay en direct (OBS, TikTok ZEZA Studio), pour vérifier le lien.",
        'fa-play',
      ),
      el(
        'div',
        { class: 'form-group ovf-group' },
        caption('Design de la carte'),
        el(
          'p',
          { class: 'hint ovf-hint' },
          "120 designs en 6 familles, montrés sur une carte d'exemple. La finition, la rareté et les couleurs de « Style » s'appliquent par-dessus. « Carte classique » : la carte d'avant. Taille OBS conseillée 440 × 580.",
        ),
        picker.el,
      ),
      finish.el,
      rarity.el,
      anim.el,
      animBlock,
      times.duration.el,
      sound.el,
      note(
        el(
          'span',
          null,
          "Abonné : depuis combien de jours, compté à partir de la première fois où l'application l'a vu abonné (son follow ou un message marqué abonné ; « — » si inconnu). Temps en live : une estimation (présent de son premier événement jusqu'à 5 min après le dernier). Pièces : points depuis toujours (",
          scale,
          '). Niveau de team : le dernier vu dans le live.',
        ),
      ),
      note(
        "Lit les points, les tapotages et les visites : n'en donne aucun et ne déclenche aucune action. 10 cartes en attente au plus.",
        'fa-shield-halved',
      ),
    ),
    read: () =>
      reading(() => {
        let cmd = typeof s.command === 'string' ? s.command : '!carte';
        if (commandOn.input.checked) cmd = readCommand(command.input, '!carte');
        const t = times.read();
        return {
          command_enabled: commandOn.input.checked,
          command: cmd,
          ...t,
          look: finish.get(),
          rarity_by_level: rarity.input.checked,
          sound: sound.get(),
          card_design: picker.get(),
          anim: anim.input.checked,
          anim_speed: speed.get(),
          anim_intensity: intensity.get(),
        };
      }),
    close() {
      picker.dispose();
      sound.dispose();
    },
  };
}

registerKindEditor('chat', (instance, context) => chatEditor(instance, context));
registerKindEditor('events', (instance, context, onSize) => eventsEditor(instance, context, onSize));
registerKindEditor('viewers', (instance, context, onSize) => viewersEditor(instance, onSize));
registerKindEditor('score', (instance) => scoreEditor(instance));
registerKindEditor('tap_card', (instance) => tapCardEditor(instance));
registerKindEditor('id_card', (instance, context) => idCardEditor(instance, context));
