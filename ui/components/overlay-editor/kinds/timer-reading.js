// The timer editor's reading: the settings as the form holds them, each wrong field refused with
// its message.
import { fieldError, messageCheck } from '../../overlay-form/controls.js';
import { need, reading } from './form.js';
import { MAX_HMS, normalisePortrait, parseSeconds, secondsMessage } from './kind-rules.js';

// Answers the reading.
export function timerReading(te) {
  const secondsField = (input, max, label, on, key) => {
    const v = parseSeconds(input.value, max);
    if (v === null && on) need(fieldError(input, secondsMessage(label, max)));
    return v ?? te.stored(key, 0);
  };

  // The settings as the form holds them; a wrong field stops the reading with its message.
  function readSettings() {
    return reading(() => {
      const start_s = te.start.read();
      if (start_s === null || start_s < 1 || start_s > MAX_HMS)
        need(fieldError(te.start.first, 'La durée de départ doit être entre 1 s et 999 h 59 min 59 s.'));
      const per_coin_s = secondsField(
        te.perCoin,
        600,
        'Les secondes par pièce',
        te.modeValue() === 'per_coin',
        'per_coin_s',
      );
      const per_gift_s = secondsField(
        te.perGift,
        3600,
        'Les secondes par cadeau',
        te.modeValue() === 'per_gift',
        'per_gift_s',
      );
      const follow_s = secondsField(te.follow, 3600, 'Les secondes par follow', true, 'follow_s');
      const share_s = secondsField(te.share, 3600, 'Les secondes par partage', true, 'share_s');
      const sub_s = secondsField(te.sub, 3600, 'Les secondes par abonnement', true, 'sub_s');
      const likes_s = secondsField(te.likesS, 3600, 'Les secondes par palier de likes', true, 'likes_s');
      const likes_every = need(
        messageCheck(te.likesEvery, 1, 1000000, 'Le nombre de likes doit être un nombre entier entre 1 et 1 000 000.'),
      );
      let cap_s = 0;
      if (te.capOn.input.checked) {
        cap_s = te.cap.read();
        if (cap_s === null || cap_s < 1 || cap_s > MAX_HMS)
          need(fieldError(te.cap.first, 'Le plafond doit être entre 1 s et 999 h 59 min 59 s.'));
        if (cap_s < start_s)
          need(fieldError(te.cap.first, 'Le plafond ne peut pas être plus petit que la durée de départ.'));
      }
      const gift_times = [];
      for (const r of te.rows) {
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
      te.endLinks.check();
      return {
        title: te.title.input.value.trim(),
        start_s,
        gift_mode: te.modeValue(),
        per_coin_s,
        per_gift_s,
        gift_times,
        follow_s,
        share_s,
        sub_s,
        likes_every,
        likes_s,
        cap_s,
        count_while_paused: te.s.count_while_paused,
        format: te.format.input.value === 'hms' ? 'hms' : 'auto',
        show_bar: te.showBar.input.checked,
        show_adds: te.showAdds.input.checked,
        show_who: te.showWho.input.checked,
        end_text: te.endText.input.value.trim(),
        links: te.endLinks.links(),
        end_sound: te.endSound.get(),
        reset_each_zeza: te.reset.input.checked,
        auto_start_zeza: te.autoStart.input.checked,
        look: te.picker.get(),
        show_rate: te.showRate.input.checked,
        rate_text: te.rateText.value.trim(),
        deco: te.deco.input.checked,
        deco_opacity: Math.min(100, Math.max(0, Math.round(Number(te.decoOpacity.value)))),
        portrait: normalisePortrait({
          ...te.portrait,
          agent: te.chosenMode === 'agent' ? te.portrait.agent : '',
          image: te.chosenMode === 'image' ? te.portrait.image : '',
        }),
      };
    });
  }
  return { readSettings };
}
