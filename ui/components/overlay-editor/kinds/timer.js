// The settings editor of the timer: a subathon countdown to which gifts, follows, shares,
// subscriptions and likes add time, with its 72 looks, the conversion line of the band looks, a
// portrait (a Valorant agent or an image of the media library) and its end actions.
import { el, icon, clear, addChildren } from '../../../runtime/dom.js';
import { errorText } from '../../../runtime/errors.js';
import { toast, errorToast } from '../../../runtime/toast.js';
import { fold } from '../../../runtime/fold.js';
import { getGifts, overlaysValorantAgents } from '../../../runtime/commands.gen.js';
import {
  caption,
  fieldError,
  formGroup,
  messageCheck,
  note,
  segmented,
  textField,
} from '../../overlay-form/controls.js';
import { spaced } from '../../overlay-form/checks.js';
import { soundField } from '../../overlay-form/sound-field.js';
import { mediaEntry, pickMedia, startMediaLibrary } from '../../library/media-picker.js';
import { giftName, giftPrice, orderGifts } from '../../gift-rules.js';
import { registerKindEditor } from './registry.js';
import { createDesignPicker } from './design-picker.js';
import { linkList } from './link-list.js';
import { checkRow, need, reading, secondsInput, selectRow, textRow } from './form.js';
import {
  MAX_HMS,
  conversionLine,
  hmsParts,
  hmsText,
  normalisePortrait,
  parseSeconds,
  readHms,
  secondsMessage,
  secondsText,
} from './kind-rules.js';

const num = (v, d) => (typeof v === 'number' && Number.isFinite(v) ? v : d);

// An hours / minutes / seconds field: {el, read() -> total or null, hms}.
function hmsField(label, total) {
  const parts = hmsParts(total);
  const field = (value, unit, name) => {
    const input = el('input', {
      type: 'number',
      class: 'form-control ovk-hms',
      min: '0',
      step: '1',
      inputmode: 'numeric',
      'aria-label': `${label} : ${name}`,
    });
    input.value = String(value);
    return [input, el('span', { class: 'ovf-unit' }, unit)];
  };
  const [h, hu] = field(parts.h, 'h', 'heures');
  const [m, mu] = field(parts.m, 'min', 'minutes');
  const [s, su] = field(parts.s, 's', 'secondes');
  const hint = el('p', { class: 'hint ovf-hint', 'aria-live': 'polite' });
  const read = () => readHms(h.value, m.value, s.value);
  const paint = () => (hint.textContent = hmsText(read()));
  for (const i of [h, m, s]) i.addEventListener('input', paint);
  paint();
  return {
    el: el(
      'div',
      { class: 'form-group ovf-group' },
      el('label', null, label),
      el('div', { class: 'ovf-row' }, h, hu, m, mu, s, su),
      hint,
    ),
    read,
    first: h,
  };
}

// The Valorant agents, read once while the application runs (a failure is not kept).
let agents = null;
function readAgents() {
  if (!agents) {
    agents = overlaysValorantAgents().then((list) => (Array.isArray(list) ? list : []));
    agents.catch(() => (agents = null));
  }
  return agents;
}

function timerEditor(instance, context, onSize, options = {}) {
  const s = instance.settings || {};
  const stored = (key, d) => num(s[key], d);
  const title = textRow('Titre', s.title || '', 40, 'SUBATHON', 'Au-dessus du compteur (vide : aucun).');
  const start = hmsField('Durée de départ', Number.isInteger(s.start_s) ? s.start_s : 3600);

  const perCoin = secondsInput(secondsText(stored('per_coin_s', 1)), 'Secondes par pièce');
  const perGift = secondsInput(secondsText(stored('per_gift_s', 10)), 'Secondes par cadeau');
  const perCoinGroup = formGroup(
    'Secondes par pièce',
    perCoin,
    'Ex. 1 : un cadeau de 10 pièces ajoute 10 s ; 0,5 : il ajoute 5 s. Un combo compte tout : quantité × valeur.',
  );
  const perGiftGroup = formGroup(
    'Secondes par cadeau',
    perGift,
    'Le même temps pour chaque cadeau, quelle que soit sa valeur (un combo ×5 compte 5 cadeaux).',
  );
  const mode = segmented(
    [
      { id: 'per_coin', label: 'Par pièce' },
      { id: 'per_gift', label: 'Par cadeau' },
    ],
    s.gift_mode === 'per_gift' ? 'per_gift' : 'per_coin',
    () => paint(),
    'Temps ajouté par un cadeau',
  );

  // ----- gift times -------------------------------------------------------------------------

  let gifts = Array.isArray(context.gifts) ? context.gifts : null;
  const rowsNode = el('div', { class: 'ovk-gift-times' });
  const addGift = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm' },
    icon('fa-plus'),
    ' Ajouter un cadeau',
  );
  const rows = [];
  const giftLabel = (g) => {
    const price = giftPrice(g);
    return `${giftName(g) || `Cadeau n° ${g.id}`} (${spaced(price)} pièce${price > 1 ? 's' : ''})`;
  };
  function fillSelect(select, entry) {
    clear(select);
    select.appendChild(el('option', { value: '' }, '— Choisir un cadeau —'));
    const list = orderGifts(gifts || []);
    if (entry.gift_id !== null && entry.gift_id !== undefined && !list.some((g) => g.id === entry.gift_id)) {
      select.appendChild(
        el('option', { value: String(entry.gift_id) }, entry.gift_name || `Cadeau n° ${entry.gift_id}`),
      );
    }
    for (const g of list) select.appendChild(el('option', { value: String(g.id) }, giftLabel(g)));
    select.value = entry.gift_id === null || entry.gift_id === undefined ? '' : String(entry.gift_id);
  }
  function addRow(entry) {
    const select = el('select', { class: 'form-control', 'aria-label': 'Cadeau' });
    const seconds = secondsInput(secondsText(num(entry.seconds, 1)), 'Secondes');
    const remove = el(
      'button',
      { type: 'button', class: 'btn btn-ghost btn-sm', title: 'Retirer', 'aria-label': 'Retirer' },
      icon('fa-xmark'),
    );
    const row = {
      entry,
      select,
      seconds,
      node: el(
        'div',
        { class: 'ovf-row ovk-gift-time' },
        select,
        el('span', null, '= +'),
        seconds,
        el('span', { class: 'ovf-unit' }, 's'),
        remove,
      ),
    };
    fillSelect(select, entry);
    remove.addEventListener('click', () => {
      rows.splice(rows.indexOf(row), 1);
      row.node.remove();
      addGift.hidden = rows.length >= 40;
      rowsNode.dispatchEvent(new Event('change', { bubbles: true }));
    });
    rows.push(row);
    rowsNode.appendChild(row.node);
    addGift.hidden = rows.length >= 40;
  }
  for (const e of (Array.isArray(s.gift_times) ? s.gift_times : []).slice(0, 40)) addRow(e);
  addGift.hidden = rows.length >= 40;
  addGift.addEventListener('click', () => rows.length < 40 && addRow({ gift_id: null, gift_name: '', seconds: 1 }));
  if (!gifts) {
    getGifts().then(
      (list) => {
        gifts = Array.isArray(list) ? list : [];
        context.gifts = gifts;
        for (const r of rows)
          fillSelect(r.select, { ...r.entry, gift_id: r.select.value === '' ? null : Number(r.select.value) });
      },
      (e) => errorToast(e),
    );
  }

  // ----- other events, cap, display ---------------------------------------------------------

  const follow = secondsInput(secondsText(stored('follow_s', 0)), 'Follow (s)');
  const share = secondsInput(secondsText(stored('share_s', 0)), 'Partage (s)');
  const sub = secondsInput(secondsText(stored('sub_s', 0)), 'Abonnement (s)');
  const likesS = secondsInput(secondsText(stored('likes_s', 0)), 'Likes : secondes');
  const likesEvery = el('input', {
    type: 'number',
    class: 'form-control',
    min: '1',
    max: '1000000',
    step: '1',
    inputmode: 'numeric',
    'aria-label': 'Likes : nombre de likes',
  });
  likesEvery.value = String(Number.isInteger(s.likes_every) ? s.likes_every : 100);
  const capOn = checkRow('Plafond : le temps restant ne dépasse jamais', num(s.cap_s, 0) > 0);
  const cap = hmsField(
    'Plafond',
    num(s.cap_s, 0) > 0 ? s.cap_s : Math.max(Number.isInteger(s.start_s) ? s.start_s : 0, 3600),
  );
  const format = selectRow(
    'Affichage du compteur',
    [
      { id: 'auto', label: 'MM:SS sous 1 h, puis HH:MM:SS' },
      { id: 'hms', label: 'Toujours HH:MM:SS' },
    ],
    s.format === 'hms' ? 'hms' : 'auto',
  );
  const showBar = checkRow('Barre de progression', s.show_bar !== false);
  const showAdds = checkRow('Animation « +Xs » quand du temps est ajouté', s.show_adds !== false);
  const showWho = checkRow('Avec le pseudo et le cadeau', s.show_who !== false);

  // ----- look and band ----------------------------------------------------------------------

  const picker = createDesignPicker('timer', {
    value: s.look,
    baseUrl: context.baseUrl,
    instanceId: instance.id,
    onPick: () => {
      reportSize();
      if (options.onHistory) options.onHistory();
    },
  });
  const resetColours = options.resetColors
    ? el(
        'button',
        {
          type: 'button',
          class: 'btn btn-secondary btn-sm',
          title: "Remet à zéro l'accent, le texte, le secondaire et la carte de l'onglet Style",
        },
        icon('fa-droplet-slash'),
        ' Couleurs par défaut du design',
      )
    : null;
  if (resetColours) resetColours.addEventListener('click', () => options.resetColors());
  const showRate = checkRow('Afficher la ligne de conversion (designs bandeau)', s.show_rate !== false);
  const rateText = textField(s.rate_text || '', 40, '', { 'aria-label': 'Texte de conversion' });
  const deco = checkRow('Effets décoratifs du design', s.deco !== false);
  const decoOpacity = el('input', {
    type: 'range',
    min: '0',
    max: '100',
    step: '5',
    class: 'ovs-range',
    'aria-label': 'Opacité des effets',
  });
  decoOpacity.value = String(Math.min(100, Math.max(0, Math.round(num(s.deco_opacity, 100)))));
  const decoText = el('span', { class: 'ovs-value' });

  // The portrait.
  let portrait = normalisePortrait(s.portrait);
  const portraitMode = () => (portrait.image ? 'image' : portrait.agent ? 'agent' : 'none');
  const pMode = segmented(
    [
      { id: 'none', label: 'Aucun' },
      { id: 'agent', label: 'Agent Valorant' },
      { id: 'image', label: 'Image perso' },
    ],
    portraitMode(),
    (m) => {
      if (m === 'none') portrait = { ...portrait, agent: '', image: '' };
      chosenMode = m;
      paintPortrait();
      if (m === 'agent') loadAgents();
      bandChanged();
    },
    'Portrait',
  );
  let chosenMode = portraitMode();
  const agentLine = el('p', { class: 'ovk-agent-line' });
  const agentSearch = el('input', {
    type: 'search',
    class: 'form-control',
    placeholder: 'Rechercher un agent',
    'aria-label': 'Rechercher un agent',
    spellcheck: 'false',
  });
  const agentList = el('div', { class: 'ovk-agents', role: 'group', 'aria-label': 'Agents Valorant' });
  const agentHint = el('p', { class: 'hint ovk-agent-hint' });
  let agentRows = null;
  let agentError = null;
  const imageLine = el('p', { class: 'ovk-image-line' });
  const chooseImage = el('button', { type: 'button', class: 'btn btn-secondary btn-sm' }, 'Choisir une image…');
  const pShow = checkRow('Afficher le portrait', portrait.show);
  const slider = (label, key, min, max, step, unit) => {
    const input = el('input', { type: 'range', min, max, step, class: 'ovs-range', 'aria-label': label });
    input.value = String(portrait[key]);
    const text = el('span', { class: 'ovs-value' }, `${portrait[key]}${unit}`);
    input.addEventListener('input', () => {
      portrait = { ...portrait, [key]: Number(input.value) };
      text.textContent = `${portrait[key]}${unit}`;
    });
    return { el: el('div', { class: 'ovs-row' }, el('label', null, label), input, text), input, text, key, unit };
  };
  const sliders = [
    slider('Taille', 'size', 40, 200, 5, ' %'),
    slider('Zoom', 'zoom', 100, 300, 5, ' %'),
    slider('Position X', 'x', -100, 100, 1, ' px'),
    slider('Position Y', 'y', -100, 100, 1, ' px'),
    slider('Opacité', 'opacity', 0, 100, 5, ' %'),
  ];
  const fit = selectRow(
    'Cadrage',
    [
      { id: 'visage', label: 'Visage' },
      { id: 'buste', label: 'Buste' },
      { id: 'entier', label: 'Entier' },
    ],
    portrait.fit,
  );
  fit.input.addEventListener('change', () => (portrait = { ...portrait, fit: fit.input.value }));
  pShow.input.addEventListener('change', () => (portrait = { ...portrait, show: pShow.input.checked }));
  const agentPanel = el(
    'div',
    { class: 'ovk-agent-panel' },
    agentLine,
    agentSearch,
    agentList,
    agentHint,
    el(
      'p',
      { class: 'hint' },
      'Images officielles des agents, gardées sur ce PC après le premier chargement (marche ensuite sans internet).',
    ),
  );
  const imagePanel = el('div', { class: 'ovk-image-panel' }, imageLine, chooseImage);
  const layout = el(
    'div',
    { class: 'ovk-portrait-layout' },
    pShow.el,
    sliders.map((x) => x.el),
    fit.el,
  );

  function paintAgents() {
    clear(agentList);
    clear(agentHint);
    const current = agentRows ? agentRows.find((a) => String(a.uuid).toLowerCase() === portrait.agent) : null;
    agentLine.textContent = `Agent : ${!portrait.agent ? 'aucun' : current ? current.name : 'choisi'}`;
    if (agentError !== null) {
      const retry = el('button', { type: 'button', class: 'btn btn-secondary btn-sm' }, 'Réessayer');
      retry.addEventListener('click', loadAgents);
      addChildren(agentHint, agentError, ' ', retry);
      return;
    }
    if (!agentRows) {
      agentHint.textContent = 'Chargement des agents…';
      return;
    }
    const q = fold(agentSearch.value.trim());
    const shown = agentRows.filter((a) => fold(a.name).includes(q));
    if (!shown.length) agentHint.textContent = 'Aucun agent ne correspond.';
    for (const a of shown) {
      const picture =
        typeof a.thumb === 'string' && /^(data:image\/png;base64,|https:|\/o\/)/.test(a.thumb)
          ? el('img', { src: a.thumb, alt: '' })
          : icon('fa-user');
      const b = el(
        'button',
        { type: 'button', class: 'ovk-agent', 'aria-pressed': String(String(a.uuid).toLowerCase() === portrait.agent) },
        picture,
        el('span', null, a.name),
      );
      b.addEventListener('click', () => {
        portrait = normalisePortrait({ ...portrait, agent: String(a.uuid), image: '' });
        paintPortrait();
        bandChanged();
      });
      agentList.appendChild(b);
    }
  }
  function loadAgents() {
    agentError = null;
    if (!agentRows) paintAgents();
    readAgents().then(
      (list) => {
        agentRows = list;
        paintAgents();
      },
      (e) => {
        agentError = errorText(e) || 'Liste des agents indisponible.';
        paintAgents();
      },
    );
  }
  agentSearch.addEventListener('input', paintAgents);
  chooseImage.addEventListener('click', async () => {
    startMediaLibrary();
    const current = portrait.image ? portrait.image.replace('/o/media/', '') : null;
    const picked = await pickMedia(current);
    if (!picked) return;
    if (picked.kind !== 'image') {
      toast('Choisis une image (png, jpg, webp ou gif).', 'warning');
      return;
    }
    portrait = normalisePortrait({ ...portrait, image: `/o/media/${picked.file}`, agent: '' });
    paintPortrait();
    bandChanged();
  });
  function paintPortrait() {
    pMode.set(chosenMode);
    agentPanel.hidden = chosenMode !== 'agent';
    imagePanel.hidden = chosenMode !== 'image';
    layout.hidden = chosenMode === 'none';
    const entry = portrait.image ? mediaEntry(portrait.image.replace('/o/media/', '')) : null;
    imageLine.textContent = `Image : ${!portrait.image ? 'aucune' : entry ? entry.name : 'image choisie'}`;
    pShow.input.checked = portrait.show;
    for (const x of sliders) {
      x.input.value = String(portrait[x.key]);
      x.text.textContent = `${portrait[x.key]}${x.unit}`;
    }
    fit.input.value = portrait.fit;
    if (chosenMode === 'agent') paintAgents();
  }
  if (chosenMode === 'agent') loadAgents();
  paintPortrait();

  const band = el(
    'div',
    { class: 'ovk-band' },
    showRate.el,
    formGroup('Texte de conversion', rateText, 'Vide : écrit tout seul depuis le temps par pièce ou par cadeau.'),
    deco.el,
    el('div', { class: 'ovs-row' }, el('label', null, 'Opacité des effets'), decoOpacity, decoText),
    caption('Portrait'),
    pMode.el,
    agentPanel,
    imagePanel,
    layout,
    el(
      'p',
      { class: 'hint' },
      'À côté du compteur sur les designs bandeau (13 à 72), au-dessus sur les classiques. Fait pour les designs Tactique.',
    ),
  );
  const bandChanged = () => {
    band.dispatchEvent(new Event('change', { bubbles: true }));
    if (options.onHistory) options.onHistory();
  };
  for (const type of ['input', 'change'])
    band.addEventListener(type, (e) => e.isTrusted && options.onHistory && options.onHistory());

  // ----- end --------------------------------------------------------------------------------

  const endText = textRow('Texte de fin', s.end_text || '', 60, 'TEMPS ÉCOULÉ !', 'Affiché quand le timer arrive à 0.');
  const endLinks = linkList(s.links, 'Fin du timer, règle ');
  const endSound = soundField('Son de fin', s.end_sound || null);
  const autoStart = checkRow('Démarrer tout seul au début du live', s.auto_start_zeza !== false);
  const reset = checkRow('Nouveau timer à chaque live (repart de la durée de départ)', s.reset_each_zeza === true);

  // ----- painting and reading ---------------------------------------------------------------

  const modeValue = () => mode.get();
  function paint() {
    perCoinGroup.hidden = modeValue() !== 'per_coin';
    perGiftGroup.hidden = modeValue() !== 'per_gift';
    cap.el.hidden = !capOn.input.checked;
    showWho.el.hidden = !showAdds.input.checked;
    rateText.disabled = !showRate.input.checked;
    decoOpacity.disabled = !deco.input.checked;
    decoText.textContent = `${decoOpacity.value} %`;
    const perCoinValue = parseSeconds(perCoin.value, 600);
    const perGiftValue = parseSeconds(perGift.value, 3600);
    const value =
      modeValue() === 'per_coin'
        ? (perCoinValue ?? stored('per_coin_s', 0))
        : (perGiftValue ?? stored('per_gift_s', 0));
    rateText.placeholder = conversionLine(modeValue(), value);
  }
  function settingsForSize() {
    return { ...s, look: picker.get(), show_bar: showBar.input.checked };
  }
  const reportSize = () => onSize && onSize(settingsForSize());
  showBar.input.addEventListener('change', reportSize);
  const node = el(
    'div',
    { class: 'ovk-form' },
    title.el,
    start.el,
    formGroup('Temps ajouté par un cadeau', mode.el),
    perCoinGroup,
    perGiftGroup,
    el(
      'div',
      { class: 'form-group ovf-group' },
      el('label', null, 'Tel cadeau = +X secondes'),
      el(
        'p',
        { class: 'hint ovf-hint' },
        "Choisis un cadeau et le temps qu'il ajoute — prioritaire sur le réglage global ci-dessus. Ex. Rose = +1 s. Un combo compte chaque cadeau.",
      ),
      rowsNode,
      addGift,
    ),
    caption('Temps ajouté par les autres événements (0 : rien)'),
    formGroup('Follow (s)', follow),
    formGroup('Partage (s)', share),
    formGroup('Abonnement (s)', sub),
    el(
      'div',
      { class: 'form-group ovf-group' },
      el('label', null, 'Likes'),
      el(
        'div',
        { class: 'ovf-row' },
        likesS,
        el('span', { class: 'ovf-unit' }, 's tous les'),
        likesEvery,
        el('span', { class: 'ovf-unit' }, 'likes'),
      ),
      el(
        'p',
        { class: 'hint ovf-hint' },
        'Secondes avec décimales permises (0,5). Un follow compte une fois par viewer et par live, un partage au plus une fois par minute.',
      ),
    ),
    capOn.el,
    cap.el,
    note(
      'Les cadeaux ajoutent toujours du temps une fois le timer démarré : en pause aussi, et même à 0 ou après la fin, où il repart.',
      'fa-hourglass-half',
    ),
    note(
      "Un cadeau qui enlève du temps dans la scène active (action « Ajouter du temps au timer » réglée sur « − Enlever » pour ce timer) n'en ajoute jamais : il ne fait qu'enlever. Exemple : Rose = +1 s ici, mais une règle « Rose → − 10 s » dans la scène : chaque Rose enlève 10 s, sans le +1 s.",
      'fa-minus',
    ),
    format.el,
    showBar.el,
    showAdds.el,
    showWho.el,
    el(
      'div',
      { class: 'form-group ovf-group' },
      caption('Design du timer'),
      picker.el,
      resetColours,
      el(
        'p',
        { class: 'hint ovf-hint' },
        'Changer de design garde tous les réglages. Polices, couleurs, tailles et « Sans fond » : onglet Style.',
      ),
    ),
    band,
    endText.el,
    el(
      'div',
      { class: 'form-group ovf-group' },
      caption('Actions de scène à la fin du timer'),
      endLinks.el,
      endLinks.add,
      el(
        'p',
        { class: 'hint ovf-hint' },
        "Les actions de chaque règle choisie s'exécutent une seule fois, quand le timer arrive à 0 (ou avec « Fin immédiate »). Déclencheur, sons et délais de la règle ignorés ; « Tester » ne les exécute jamais.",
      ),
    ),
    endSound.el,
    autoStart.el,
    reset.el,
    note(
      'Au début du live, le timer démarre tout seul. À la fin du live, il se met en pause et garde le temps restant : au live suivant, il reprend là où il en était (ex. 200 h à faire : on ne repart pas à la durée de départ). Coche « Nouveau timer à chaque live » pour repartir de la durée de départ à chaque live. Pour remettre à zéro à la main : « Remettre à la durée de départ » sur la carte.',
      'fa-tower-broadcast',
    ),
    note(
      "Démarrer, Pause, Reprendre, +1 min, +5 min, temps libre et Fin immédiate : sur la carte et dans le clic droit. L'état est gardé par l'application, même après un redémarrage.",
      'fa-floppy-disk',
    ),
  );
  node.addEventListener('input', paint);
  node.addEventListener('change', paint);
  paint();
  reportSize();

  const secondsField = (input, max, label, on, key) => {
    const v = parseSeconds(input.value, max);
    if (v === null && on) need(fieldError(input, secondsMessage(label, max)));
    return v ?? stored(key, 0);
  };

  return {
    el: node,
    read: () =>
      reading(() => {
        const start_s = start.read();
        if (start_s === null || start_s < 1 || start_s > MAX_HMS)
          need(fieldError(start.first, 'La durée de départ doit être entre 1 s et 999 h 59 min 59 s.'));
        const per_coin_s = secondsField(
          perCoin,
          600,
          'Les secondes par pièce',
          modeValue() === 'per_coin',
          'per_coin_s',
        );
        const per_gift_s = secondsField(
          perGift,
          3600,
          'Les secondes par cadeau',
          modeValue() === 'per_gift',
          'per_gift_s',
        );
        const follow_s = secondsField(follow, 3600, 'Les secondes par follow', true, 'follow_s');
        const share_s = secondsField(share, 3600, 'Les secondes par partage', true, 'share_s');
        const sub_s = secondsField(sub, 3600, 'Les secondes par abonnement', true, 'sub_s');
        const likes_s = secondsField(likesS, 3600, 'Les secondes par palier de likes', true, 'likes_s');
        const likes_every = need(
          messageCheck(likesEvery, 1, 1000000, 'Le nombre de likes doit être un nombre entier entre 1 et 1 000 000.'),
        );
        let cap_s = 0;
        if (capOn.input.checked) {
          cap_s = cap.read();
          if (cap_s === null || cap_s < 1 || cap_s > MAX_HMS)
            need(fieldError(cap.first, 'Le plafond doit être entre 1 s et 999 h 59 min 59 s.'));
          if (cap_s < start_s)
            need(fieldError(cap.first, 'Le plafond ne peut pas être plus petit que la durée de départ.'));
        }
        const gift_times = [];
        for (const r of rows) {
          const v = parseSeconds(r.seconds.value, 3600);
          if (v === null && r.select.value !== '')
            need(
              fieldError(
                r.seconds,
                "Les secondes d'un cadeau doivent être un nombre entre 0 et 3 600 (deux décimales au plus).",
              ),
            );
          if (r.select.value === '') continue;
          const id = Number(r.select.value);
          if (gift_times.some((g) => g.gift_id === id)) continue;
          const option = r.select.selectedOptions[0];
          gift_times.push({
            gift_id: id,
            gift_name: option ? option.textContent : r.entry.gift_name || '',
            seconds: v ?? 0,
          });
        }
        endLinks.check();
        return {
          title: title.input.value.trim(),
          start_s,
          gift_mode: modeValue(),
          per_coin_s,
          per_gift_s,
          gift_times,
          follow_s,
          share_s,
          sub_s,
          likes_every,
          likes_s,
          cap_s,
          count_while_paused: s.count_while_paused,
          format: format.input.value === 'hms' ? 'hms' : 'auto',
          show_bar: showBar.input.checked,
          show_adds: showAdds.input.checked,
          show_who: showWho.input.checked,
          end_text: endText.input.value.trim(),
          links: endLinks.links(),
          end_sound: endSound.get(),
          reset_each_zeza: reset.input.checked,
          auto_start_zeza: autoStart.input.checked,
          look: picker.get(),
          show_rate: showRate.input.checked,
          rate_text: rateText.value.trim(),
          deco: deco.input.checked,
          deco_opacity: Math.min(100, Math.max(0, Math.round(Number(decoOpacity.value)))),
          portrait: normalisePortrait({
            ...portrait,
            agent: chosenMode === 'agent' ? portrait.agent : '',
            image: chosenMode === 'image' ? portrait.image : '',
          }),
        };
      }),
    styleDesignPicked() {
      picker.set(0);
      reportSize();
    },
    history: {
      get: () => ({
        look: picker.get(),
        show_rate: showRate.input.checked,
        rate_text: rateText.value,
        deco: deco.input.checked,
        deco_opacity: Number(decoOpacity.value),
        portrait: { ...portrait, mode: chosenMode },
      }),
      set(extra) {
        if (!extra) return;
        picker.set(extra.look);
        showRate.input.checked = extra.show_rate;
        rateText.value = extra.rate_text;
        deco.input.checked = extra.deco;
        decoOpacity.value = String(extra.deco_opacity);
        chosenMode = extra.portrait.mode;
        portrait = normalisePortrait(extra.portrait);
        paintPortrait();
        paint();
        reportSize();
        node.dispatchEvent(new Event('change', { bubbles: true }));
      },
    },
    close() {
      picker.dispose();
      endSound.dispose();
      endLinks.dispose();
    },
  };
}

registerKindEditor('timer', timerEditor);
