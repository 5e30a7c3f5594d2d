// The settings editors of the gift cannon, the like hearts, the coin jar, the media overlay and
// the Valorant statistics overlay.
import { el, icon } from '../../../runtime/dom.js';
import { toast, errorToast } from '../../../runtime/toast.js';
import { keyedRows, setAttrs, setText, showValue } from '../../../runtime/drawing.js';
import { valorantKeySet, valorantKeyStatus } from '../../../runtime/commands.gen.js';
import {
  capCodePoints,
  caption,
  fieldError,
  formGroup,
  integerCheck,
  messageCheck,
  note,
  warningLine,
} from '../../overlay-form/controls.js';
import { parseInteger, placeholderWarning } from '../../overlay-form/checks.js';
import { focusShown, hideKept, markBusy } from '../../../runtime/focus.js';

const parseIntOr = (text, min, max, fallback) => parseInteger(text, min, max) ?? fallback;
import { mediaEntry, mediaLibrary, mediaLoaded, pickMedia, startMediaLibrary } from '../../library/media-picker.js';
import { registerKindEditor } from './registry.js';
import { checkRow, colourRow, intRow, need, reading, segRow, selectRow, showWhen, storedInt, textRow } from './form.js';
import { REFRESH_CHOICES, heartsColours, mediaDescription, parseRiotId, keyShaped } from './kind-rules.js';

const MIN_HINT = 'Valeur totale du cadeau (pièces × nombre). 0 = tous les cadeaux.';
const GIFT_PLACEHOLDERS = 'Disponibles : {pseudo} {cadeau} {nombre} {pieces}';

// ----- cannon -----------------------------------------------------------------------------------

function cannonEditor(instance) {
  const s = instance.settings || {};
  const min = intRow('Minimum (pièces)', storedInt(s, 'min_diamonds', 0), 0, 10000000, MIN_HINT);
  const shots = intRow(
    'Tirs max par cadeau',
    storedInt(s, 'max_shots', 5),
    1,
    30,
    'De 1 à 30 : un tir par cadeau du combo.',
  );
  const side = segRow(
    'Côté',
    [
      { id: 'left', label: 'Gauche' },
      { id: 'right', label: 'Droite' },
      { id: 'alternate', label: 'Alterné' },
    ],
    s.side || 'left',
    null,
    '« Alterné » : un cadeau depuis la gauche, le suivant depuis la droite.',
  );
  const banner = checkRow('Bannière', s.banner !== false);
  const avatar = checkRow('Photo du viewer', s.show_avatar !== false);
  const text = textRow('Texte de la bannière', s.text || '', 120, '', GIFT_PLACEHOLDERS);
  const warn = warningLine();
  const speed = intRow('Vitesse (%)', storedInt(s, 'speed', 100), 50, 200, 'De 50 (lent) à 200 (rapide).');
  const paint = () => {
    showWhen(text.el, banner.input.checked);
    showWhen(warn.el, banner.input.checked);
    warn.set(placeholderWarning(text.input.value, undefined, `. ${GIFT_PLACEHOLDERS}`));
  };
  banner.input.addEventListener('change', paint);
  text.input.addEventListener('input', paint);
  paint();
  return {
    el: el(
      'div',
      { class: 'ovk-form' },
      min.el,
      shots.el,
      side.el,
      banner.el,
      avatar.el,
      text.el,
      warn.el,
      speed.el,
      note("40 tirs à l'écran au plus : au-delà, les tirs d'un cadeau sont sautés.", 'fa-shield-halved'),
    ),
    read: () =>
      reading(() => {
        const min_diamonds = need(integerCheck(min.input, 0, 10000000, 'Le minimum'));
        const max_shots = need(
          messageCheck(shots.input, 1, 30, 'Les tirs par cadeau doivent être un nombre entier entre 1 et 30.'),
        );
        const trimmed = text.input.value.trim();
        if (banner.input.checked && !trimmed) need(fieldError(text.input, 'Texte de la bannière requis.'));
        const speedValue = need(integerCheck(speed.input, 50, 200, 'La vitesse'));
        return {
          min_diamonds,
          side: side.get(),
          max_shots,
          banner: banner.input.checked,
          text: trimmed || s.text || '',
          show_avatar: avatar.input.checked,
          speed: speedValue,
        };
      }),
  };
}

// ----- hearts -----------------------------------------------------------------------------------

function heartsEditor(instance) {
  const s = instance.settings || {};
  const perHeart = intRow(
    'Likes par cœur',
    storedInt(s, 'likes_per_heart', 1),
    1,
    100,
    "De 1 à 100 : un cœur pour chaque tranche de likes d'un même envoi.",
  );
  const batch = intRow(
    'Maximum par paquet',
    storedInt(s, 'max_per_batch', 10),
    1,
    50,
    'De 1 à 50 cœurs pour un même envoi de likes.',
  );
  const onScreen = intRow(
    "Maximum à l'écran",
    storedInt(s, 'max_on_screen', 60),
    10,
    200,
    "De 10 à 200 : au-delà, les cœurs d'un paquet sont sautés.",
  );
  // Each colour has its own key while the editor is open: its row (the picker, its button) is made
  // once and stays when another is removed.
  let keys = 0;
  let colours = heartsColours(s.colors).map((value) => ({ key: ++keys, value }));
  const colourList = el('div', { class: 'ovk-colours' });
  const add = el('button', { type: 'button', class: 'btn btn-secondary btn-sm' }, icon('fa-plus'), ' Ajouter');
  const custom = el(
    'div',
    { class: 'form-group ovf-group' },
    el('label', null, 'Couleurs (6 au plus)'),
    colourList,
    add,
  );
  const palette = segRow(
    'Palette',
    [
      { id: 'tiktok', label: 'TikTok (roses et rouges)' },
      { id: 'design', label: 'Couleurs du design' },
      { id: 'rainbow', label: 'Arc-en-ciel' },
      { id: 'custom', label: 'Personnalisée' },
    ],
    s.palette || 'tiktok',
    () => showWhen(custom, palette.get() === 'custom'),
  );
  function drawColours() {
    keyedRows(colourList, colours, {
      key: (c) => c.key,
      build: (row) => {
        row.input = el('input', { type: 'color', class: 'ovf-colour' });
        row.input.addEventListener('input', () => (row.item.value = row.input.value.toLowerCase()));
        row.remove = el(
          'button',
          { type: 'button', class: 'btn btn-ghost btn-sm', title: 'Retirer cette couleur' },
          icon('fa-xmark'),
        );
        row.remove.addEventListener('click', () => {
          if (colours.length <= 1) return;
          colours = colours.filter((c) => c !== row.item);
          drawColours();
        });
        return el('span', { class: 'ovk-colour' }, row.input, row.remove);
      },
      update: (row, c) => {
        const n = colours.indexOf(c) + 1;
        setAttrs(row.input, { 'aria-label': `Couleur ${n}` });
        showValue(row.input, c.value);
        setAttrs(row.remove, { 'aria-label': `Retirer la couleur ${n}`, disabled: colours.length <= 1 });
      },
    });
    // At six colours « Ajouter » keeps the keyboard, marked unusable.
    markBusy(add, colours.length >= 6);
  }
  add.addEventListener('click', () => {
    if (colours.length >= 6) return;
    colours.push({ key: ++keys, value: '#ffffff' });
    drawColours();
  });
  drawColours();
  showWhen(custom, palette.get() === 'custom');
  const size = intRow('Taille (px)', storedInt(s, 'size', 36), 16, 96, 'De 16 à 96.');
  const height = intRow(
    'Hauteur (% de la page)',
    storedInt(s, 'height', 80),
    20,
    100,
    "De 20 à 100 : jusqu'où ils montent.",
  );
  const origin = segRow(
    'Départ',
    [
      { id: 'left', label: 'Gauche' },
      { id: 'center', label: 'Centre' },
      { id: 'right', label: 'Droite' },
    ],
    s.origin || 'center',
  );
  const nickFrom = intRow(
    'Pseudo à partir de (likes en un paquet)',
    storedInt(s, 'nick_from', 0),
    0,
    1000000,
    "0 = jamais. Le pseudo s'affiche pour un gros paquet de likes.",
  );
  return {
    el: el(
      'div',
      { class: 'ovk-form' },
      perHeart.el,
      batch.el,
      onScreen.el,
      palette.el,
      custom,
      size.el,
      height.el,
      origin.el,
      nickFrom.el,
      note("Les cœurs suivent les likes du live ; « Tester » envoie des paquets d'exemple dans l'aperçu.", 'fa-heart'),
    ),
    read: () =>
      reading(() => ({
        likes_per_heart: need(
          messageCheck(perHeart.input, 1, 100, 'Les likes par cœur doivent être un nombre entier entre 1 et 100.'),
        ),
        max_per_batch: need(integerCheck(batch.input, 1, 50, 'Le maximum par paquet')),
        max_on_screen: need(integerCheck(onScreen.input, 10, 200, "Le maximum à l'écran")),
        palette: palette.get(),
        colors: heartsColours(colours.map((c) => c.value)),
        size: need(integerCheck(size.input, 16, 96, 'La taille')),
        height: need(integerCheck(height.input, 20, 100, 'La hauteur')),
        nick_from: need(integerCheck(nickFrom.input, 0, 1000000, '« Pseudo à partir de »')),
        origin: origin.get(),
      })),
  };
}

// ----- jar --------------------------------------------------------------------------------------

function jarEditor(instance) {
  const s = instance.settings || {};
  const title = textRow('Titre', s.titre || '', 60, 'Vide = pas de titre');
  const perSlice = intRow(
    'Pièces par tranche',
    storedInt(s, 'coins_per_piece', 100),
    1,
    10000,
    'Une pièce dans le bocal pour chaque tranche de cette valeur (au moins une).',
  );
  const mode = segRow(
    'Une pièce',
    [
      { id: 'per_gift', label: 'Par cadeau' },
      { id: 'per_coins', label: 'Par tranche de pièces' },
    ],
    s.coin_mode || 'per_gift',
    () => showWhen(perSlice.el, mode.get() === 'per_coins'),
  );
  showWhen(perSlice.el, mode.get() === 'per_coins');
  const perSend = intRow(
    'Maximum par envoi',
    storedInt(s, 'max_per_send', 20),
    1,
    100,
    'De 1 à 100 pièces pour un même cadeau (combo compris).',
  );
  const min = intRow('Minimum (pièces)', storedInt(s, 'min_diamonds', 0), 0, 10000000, MIN_HINT);
  const capacity = intRow('Capacité', storedInt(s, 'capacity', 150), 10, 500, 'De 10 à 500 pièces.');
  const coinSize = intRow('Taille des pièces (px)', storedInt(s, 'coin_size', 40), 20, 96, 'De 20 à 96.');
  const full = segRow(
    'Quand le bocal est plein',
    [
      { id: 'empty', label: 'Le vider' },
      { id: 'keep', label: 'Le garder plein' },
    ],
    s.when_full || 'empty',
    null,
    '« Le vider » : il se vide et la pièce tombe dans le bocal vide. « Le garder plein » : les pièces suivantes ne sont pas ajoutées (le total compte toujours).',
  );
  const total = checkRow('Afficher le total', s.show_total !== false);
  return {
    el: el(
      'div',
      { class: 'ovk-form' },
      title.el,
      mode.el,
      perSlice.el,
      perSend.el,
      min.el,
      capacity.el,
      coinSize.el,
      full.el,
      total.el,
      note(
        "Le contenu du bocal est gardé par l'application (rechargement d'OBS, redémarrage). « Vider » est dans le menu ⋯ de la carte.",
        'fa-jar',
      ),
    ),
    read: () =>
      reading(() => {
        const perCoins = mode.get() === 'per_coins';
        const coins_per_piece = perCoins
          ? need(
              messageCheck(
                perSlice.input,
                1,
                10000,
                'Les pièces par tranche doivent être un nombre entier entre 1 et 10 000.',
              ),
            )
          : parseIntOr(perSlice.input.value, 1, 10000, storedInt(s, 'coins_per_piece', 100));
        const max_per_send = need(integerCheck(perSend.input, 1, 100, 'Le maximum par envoi'));
        const min_diamonds = need(integerCheck(min.input, 0, 10000000, 'Le minimum'));
        const capacityValue = need(integerCheck(capacity.input, 10, 500, 'La capacité'));
        const coin_size = need(integerCheck(coinSize.input, 20, 96, 'La taille des pièces'));
        return {
          min_diamonds,
          coin_mode: mode.get(),
          coins_per_piece,
          max_per_send,
          capacity: capacityValue,
          when_full: full.get(),
          show_total: total.input.checked,
          titre: title.input.value.trim(),
          coin_size,
        };
      }),
  };
}

// ----- media ------------------------------------------------------------------------------------

const POSITIONS = [
  ['top_left', 'En haut à gauche'],
  ['top', 'En haut'],
  ['top_right', 'En haut à droite'],
  ['left', 'À gauche'],
  ['center', 'Au centre'],
  ['right', 'À droite'],
  ['bottom_left', 'En bas à gauche'],
  ['bottom', 'En bas'],
  ['bottom_right', 'En bas à droite'],
];
let mediaGroups = 0;

function mediaEditor(instance) {
  startMediaLibrary();
  const s = instance.settings || {};
  let file = typeof s.media === 'string' ? s.media : '';
  const name = el('b', { class: 'ovk-media-name' });
  const desc = el('span', { class: 'hint ovk-media-desc' });
  const choose = el('button', { type: 'button', class: 'btn btn-secondary btn-sm' }, 'Choisir…');
  const remove = el('button', { type: 'button', class: 'btn btn-ghost btn-sm' }, 'Retirer');
  const group = `ovk-pos-${++mediaGroups}`;
  const cells = POSITIONS.map(([id, label]) => {
    const input = el('input', { type: 'radio', name: group, value: id, 'aria-label': label, title: label });
    input.checked = id === (s.position || 'center');
    return input;
  });
  const size = intRow('Largeur (% de la page)', storedInt(s, 'size', 60), 10, 100, 'De 10 à 100.');
  const captionRow = textRow(
    'Légende',
    s.caption || '',
    80,
    'Vide = pas de légende',
    "{pseudo} : qui l'a lancé. Vide = pas de légende.",
  );
  const warn = warningLine();
  const duration = intRow('Durée (secondes)', storedInt(s, 'duration_s', 8), 1, 60, 'De 1 à 60.');
  const untilEnd = checkRow("Jusqu'à la fin de la vidéo", s.until_end === true);
  const videoSound = checkRow('Son de la vidéo (entendu dans OBS)', s.video_sound === true);
  const videoOnly = el('div', null, untilEnd.el, videoSound.el);
  const fire = () => choose.dispatchEvent(new Event('change', { bubbles: true }));

  function paint() {
    const entry = file ? mediaEntry(file) : null;
    name.textContent = !file ? 'Aucun média' : entry ? entry.name : mediaLoaded() ? 'Média supprimé' : '…';
    desc.textContent = entry ? mediaDescription(entry) : file && mediaLoaded() ? 'Choisissez-en un autre.' : '';
    hideKept(remove, !file);
    showWhen(videoOnly, !!entry && entry.kind === 'video');
    warn.set(placeholderWarning(captionRow.input.value, undefined, '. Disponible : {pseudo}'));
  }
  choose.addEventListener('click', async () => {
    const picked = await pickMedia(file || null);
    if (!picked) return;
    file = picked.file;
    paint();
    fire();
  });
  remove.addEventListener('click', () => {
    file = '';
    paint();
    fire();
  });
  captionRow.input.addEventListener('input', paint);
  const stop = mediaLibrary.subscribe(paint);
  return {
    el: el(
      'div',
      { class: 'ovk-form' },
      formGroup(
        'Média',
        el(
          'div',
          { class: 'ovk-media' },
          icon('fa-photo-film'),
          el('span', { class: 'ovk-media-text' }, name, desc),
          choose,
          remove,
        ),
      ),
      formGroup('Position', el('div', { class: 'ovk-positions', role: 'radiogroup', 'aria-label': 'Position' }, cells)),
      size.el,
      captionRow.el,
      warn.el,
      duration.el,
      videoOnly,
      note(
        "Animation d'entrée et de sortie : onglet Style. Lancement : action de scène « Lancer l'overlay… » ou bouton « Lancer ».",
        'fa-rocket',
      ),
    ),
    read: () =>
      reading(() => {
        if (!file || (mediaLoaded() && !mediaEntry(file))) need(fieldError(choose, 'Choisissez un média.'));
        const ticked = cells.find((c) => c.checked);
        return {
          media: file,
          position: ticked ? ticked.value : s.position || 'center',
          size: need(integerCheck(size.input, 10, 100, 'La largeur')),
          caption: captionRow.input.value.trim(),
          duration_s: need(integerCheck(duration.input, 1, 60, 'La durée', 'secondes')),
          until_end: untilEnd.input.checked,
          video_sound: videoSound.input.checked,
        };
      }),
    close: stop,
  };
}

// ----- Valorant ---------------------------------------------------------------------------------

const REGIONS = [
  ['eu', 'Europe'],
  ['na', 'Amérique du Nord'],
  ['latam', 'Amérique latine'],
  ['br', 'Brésil'],
  ['ap', 'Asie-Pacifique'],
  ['kr', 'Corée'],
];
const LOOKS = [
  [1, 'Bande compacte'],
  [2, 'En ligne'],
  [3, 'Carte'],
  [4, 'Tactique'],
  [5, 'Néon / Verre'],
  [6, 'Rang géant'],
  [7, 'Carte agent'],
];
// The statistics service, which gives each streamer a free key: its keys start with its prefix,
// then groups of 8, 4, 4, 4 and 12 characters. The back end refuses a key of the wrong form with
// the same sentence.
const KEY_SERVICE = 'Korvadel';
const KEY_SHAPE = 'KRVD-xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx';
const KEY_FORM_TEXT = `Cette clé ne ressemble pas à une clé ${KEY_SERVICE} (KRVD-…).`;

function valorantEditor(instance) {
  const s = instance.settings || {};
  const riot = textRow(
    'Riot ID',
    s.name ? `${s.name}#${s.tag || ''}` : '',
    24,
    'Pseudo#TAG',
    'Ton pseudo Valorant et son tag, par exemple Pemblor#EUW.',
  );
  const region = selectRow(
    'Région',
    REGIONS.map(([id, label]) => ({ id, label })),
    s.region || 'eu',
  );
  const key = capCodePoints(
    el('input', {
      type: 'password',
      class: 'form-control',
      placeholder: KEY_SHAPE,
      spellcheck: 'false',
      autocomplete: 'off',
      'aria-label': 'Clé',
    }),
    100,
  );
  const saveKey = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm' },
    icon('fa-key'),
    ' Enregistrer la clé',
  );
  const removeKey = el(
    'button',
    { type: 'button', class: 'btn btn-ghost btn-sm', hidden: true },
    icon('fa-trash'),
    ' Retirer',
  );
  const statusIcon = icon('fa-check');
  statusIcon.hidden = true;
  const statusText = el('span', null, 'Lecture…');
  const status = el('p', { class: 'ovk-key-status' }, statusIcon, statusText);
  const setStatus = (stored) => {
    status.classList.toggle('ok', stored === true);
    statusIcon.hidden = stored === null;
    setAttrs(statusIcon, { class: `fa-solid ${stored ? 'fa-check' : 'fa-circle-exclamation'}` });
    setText(
      statusText,
      stored === null
        ? 'État de la clé illisible.'
        : stored
          ? ' Clé enregistrée sur ce PC.'
          : ' Aucune clé : les stats ne peuvent pas être lues.',
    );
    // Pressed, it hides once the keyboard leaves it.
    hideKept(removeKey, stored !== true);
  };
  valorantKeyStatus().then(
    (v) => setStatus(v === true),
    (e) => {
      console.warn('valorant_key_status:', e);
      setStatus(null);
    },
  );
  saveKey.addEventListener('click', async () => {
    const text = key.value.trim();
    if (!keyShaped(text)) {
      key.setAttribute('aria-invalid', 'true');
      focusShown(key, { preventScroll: false });
      toast(KEY_FORM_TEXT, 'error');
      return;
    }
    try {
      await valorantKeySet({ key: text });
      // The stored key leaves the field, unless another is being typed in it by now.
      showValue(key, '');
      setStatus(true);
      toast(`Clé ${KEY_SERVICE} enregistrée.`, 'success');
    } catch (e) {
      errorToast(e);
    }
  });
  removeKey.addEventListener('click', async () => {
    try {
      await valorantKeySet({ key: '' });
      setStatus(false);
      toast('Clé retirée.', 'success');
    } catch (e) {
      errorToast(e);
    }
  });
  const showRank = checkRow('Rang, RR et évolution du jour', s.show_rank !== false);
  const showToday = checkRow('Victoires / défaites et K/D du jour', s.show_today !== false);
  const showMatches = checkRow('Dernières parties', s.show_matches !== false);
  const showExtra = checkRow('HS %, ACS et agent le plus joué', s.show_extra !== false);
  const matches = intRow('Nombre de parties affichées', storedInt(s, 'matches_shown', 3), 1, 5, 'De 1 à 5.');
  const refresh = selectRow(
    'Rafraîchissement',
    REFRESH_CHOICES.map(([id, label]) => ({ id, label })),
    REFRESH_CHOICES.some(([v]) => v === s.refresh_s) ? s.refresh_s : 120,
    'Les stats se mettent à jour à ce rythme.',
  );
  const look = selectRow(
    'Design',
    LOOKS.map(([id, label]) => ({ id, label })),
    Number.isInteger(s.look) && s.look >= 1 && s.look <= 7 ? s.look : 1,
  );
  const scale = intRow('Taille (%)', storedInt(s, 'scale_pct', 100), 50, 200, 'De 50 à 200.');
  const accent = colourRow(
    'Couleur principale',
    s.accent,
    '#ff4655',
    "Remplacée par celle de l'onglet Style si tu en choisis une.",
  );
  const win = colourRow('Victoires', s.win_color, '#34d399');
  const loss = colourRow('Défaites', s.loss_color, '#f87171');
  return {
    el: el(
      'div',
      { class: 'ovk-form' },
      caption('Joueur'),
      riot.el,
      region.el,
      caption(`Clé ${KEY_SERVICE} (gratuite)`, 'fa-key'),
      note(
        `Les stats viennent de ${KEY_SERVICE}, un service de stats Valorant gratuit : crée ta clé en deux minutes sur son tableau de bord (connecte-toi, ouvre la page des clés puis génère une nouvelle clé) et colle-la ici. Elle reste sur ce PC.`,
        'fa-key',
      ),
      formGroup('Clé', key),
      el('div', { class: 'ovs-buttons' }, saveKey, removeKey),
      status,
      caption('Affichage'),
      showRank.el,
      showToday.el,
      showMatches.el,
      showExtra.el,
      matches.el,
      refresh.el,
      caption('Look'),
      look.el,
      scale.el,
      accent.el,
      win.el,
      loss.el,
      note(
        "« Aujourd'hui » compte depuis minuit. Pour repartir de zéro au début d'un live : « Remettre à zéro » (menu ⋯ de la carte).",
        'fa-crosshairs',
      ),
    ),
    read: () =>
      reading(() => {
        const id = parseRiotId(riot.input.value);
        if (!id)
          need(
            fieldError(
              riot.input,
              'Le Riot ID doit être de la forme Pseudo#TAG (pseudo de 3 à 16 caractères, tag de 3 à 5).',
            ),
          );
        const scale_pct = need(integerCheck(scale.input, 50, 200, 'La taille', '%'));
        const matches_shown = need(integerCheck(matches.input, 1, 5, 'Le nombre de parties'));
        const refreshValue = Number(refresh.input.value);
        const lookValue = Number(look.input.value);
        return {
          name: id.name,
          tag: id.tag,
          region: region.input.value,
          refresh_s: Number.isInteger(refreshValue) ? refreshValue : 120,
          show_rank: showRank.input.checked,
          show_today: showToday.input.checked,
          show_matches: showMatches.input.checked,
          show_extra: showExtra.input.checked,
          matches_shown,
          look: Number.isInteger(lookValue) && lookValue >= 1 ? lookValue : 1,
          accent: accent.input.value.toLowerCase(),
          win_color: win.input.value.toLowerCase(),
          loss_color: loss.input.value.toLowerCase(),
          scale_pct,
        };
      }),
  };
}

registerKindEditor('cannon', cannonEditor);
registerKindEditor('hearts', heartsEditor);
registerKindEditor('jar', jarEditor);
registerKindEditor('media', mediaEditor);
registerKindEditor('valorant', valorantEditor);
