// The settings editor of the timer: a subathon countdown to which gifts, follows, shares,
// subscriptions and likes add time, with its 72 looks, the conversion line of the band looks, a
// portrait (a Valorant agent or an image of the media library) and its end actions.
// Each part is a module of its own (timer-*.js) that receives the editor's state and adds its
// fields to it; the rules they apply are in kind-rules.js.
import { el } from '../../../runtime/dom.js';
import { formGroup, segmented } from '../../overlay-form/controls.js';
import { soundField } from '../../overlay-form/sound-field.js';
import { registerKindEditor } from './registry.js';
import { linkList } from './link-list.js';
import { checkRow, secondsInput, selectRow, textRow } from './form.js';
import { conversionLine, normalisePortrait, parseSeconds, secondsText } from './kind-rules.js';
import { hmsField, num } from './timer-fields.js';
import { timerGifts } from './timer-gifts.js';
import { timerBand } from './timer-band.js';
import { timerLayout } from './timer-layout.js';
import { timerReading } from './timer-reading.js';

function timerEditor(instance, context, onSize, options = {}) {
  // The editor's state, which every part receives: the portrait and its mode are the band's.
  const te = { instance, context, onSize, options, portrait: null, chosenMode: 'none' };
  const s = te.instance.settings || {};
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

  Object.assign(te, { s, stored, title, start, perCoin, perGift, perCoinGroup, perGiftGroup, mode });
  Object.assign(te, timerGifts(te));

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
  Object.assign(te, { follow, share, sub, likesS, likesEvery, capOn, cap, format, showBar, showAdds, showWho });
  Object.assign(te, timerBand(te));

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
    te.rateText.disabled = !te.showRate.input.checked;
    te.decoOpacity.disabled = !te.deco.input.checked;
    te.decoText.textContent = `${te.decoOpacity.value} %`;
    const perCoinValue = parseSeconds(perCoin.value, 600);
    const perGiftValue = parseSeconds(perGift.value, 3600);
    const value =
      modeValue() === 'per_coin'
        ? (perCoinValue ?? stored('per_coin_s', 0))
        : (perGiftValue ?? stored('per_gift_s', 0));
    te.rateText.placeholder = conversionLine(modeValue(), value);
  }
  function settingsForSize() {
    return { ...s, look: te.picker.get(), show_bar: showBar.input.checked };
  }
  const reportSize = () => te.onSize && te.onSize(settingsForSize());
  showBar.input.addEventListener('change', reportSize);
  Object.assign(te, { endText, endLinks, endSound, autoStart, reset, modeValue, reportSize });
  te.node = timerLayout(te);
  te.node.addEventListener('input', paint);
  te.node.addEventListener('change', paint);
  paint();
  reportSize();
  Object.assign(te, timerReading(te));

  return {
    el: te.node,
    read: te.readSettings,
    styleDesignPicked() {
      te.picker.set(0);
      reportSize();
    },
    history: {
      get: () => ({
        look: te.picker.get(),
        show_rate: te.showRate.input.checked,
        rate_text: te.rateText.value,
        deco: te.deco.input.checked,
        deco_opacity: Number(te.decoOpacity.value),
        portrait: { ...te.portrait, mode: te.chosenMode },
      }),
      set(extra) {
        if (!extra) return;
        te.picker.set(extra.look);
        te.showRate.input.checked = extra.show_rate;
        te.rateText.value = extra.rate_text;
        te.deco.input.checked = extra.deco;
        te.decoOpacity.value = String(extra.deco_opacity);
        te.chosenMode = extra.portrait.mode;
        te.portrait = normalisePortrait(extra.portrait);
        te.paintPortrait();
        paint();
        reportSize();
        te.node.dispatchEvent(new Event('change', { bubbles: true }));
      },
    },
    close() {
      te.picker.dispose();
      endSound.dispose();
      endLinks.dispose();
    },
  };
}

registerKindEditor('timer', timerEditor);
