// The speech page's "Voix" card: the default voice with its speed, pitch and volume, and the voices
// read by engine.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { toast } from '../../runtime/toast.js';
import { settings } from '../../runtime/stores.js';
import { systemOf, wordsFor } from '../../runtime/system.js';
import { failedSamples, readVoices, offlineVoicesAbsent, voiceList } from './voices.js';
import { engineName, pitchText, unavailableWords } from './tts-rules.js';
import { cardHeader } from './tts-fields.js';

// Answers the card's drawing.
export function ttsVoicesCard(tp) {
  function engineChips() {
    const list = voiceList.get();
    if (!list.length) return el('p', { class: 'hint tts-no-voices' }, 'Aucune voix lue.');
    const failures = failedSamples.get();
    const engines = [...new Set(list.map((v) => v.engine))];
    return el(
      'div',
      { class: 'tts-chips tts-engines' },
      engines.map((engine) => {
        const voices = list.filter((v) => v.engine === engine);
        const none = !voices.some((v) => v.available);
        const failed = voices.some((v) => failures[v.id]);
        const w = unavailableWords(engine, systemOf(settings.get()), offlineVoicesAbsent.get());
        return el(
          'span',
          {
            class: none || failed ? 'tts-chip ko' : 'tts-chip',
            'data-engine': engine,
            title: none
              ? `${w.word} : ${w.reason}.`
              : failed
                ? "Une voix de ce moteur n'a pas répondu à « Écouter »."
                : null,
          },
          none ? icon('fa-circle-pause') : failed ? icon('fa-triangle-exclamation') : null,
          `${engineName(engine, systemOf(settings.get()))} · ${voices.length}`,
        );
      }),
    );
  }

  const chipsBox = el('div', { class: 'tts-engine-box' });
  const drawChips = () => setChildren(chipsBox, engineChips());

  // Made once; `update()` shows the page's copy.
  function voicesCard() {
    drawChips();
    const defaultVoice = tp.voiceField(
      'Voix par défaut',
      (c) => c.default_voice,
      (c, id) => (c.default_voice = id),
      false,
    );
    const sliders = [
      tp.slider('Vitesse', 'rate', 50, 200, 5, (v) => `${v} %`),
      tp.slider('Hauteur', 'pitch', -50, 50, 1, pitchText),
      tp.slider('Volume', 'volume', 0, 100, 1, (v) => `${v} %`),
    ];
    const engineHint = el('p', { class: 'hint' });
    const node = el(
      'div',
      { class: 'card tts-voices' },
      cardHeader(
        'fa-microphone-lines',
        'Voix',
        el(
          'button',
          {
            type: 'button',
            class: 'btn btn-ghost btn-sm tts-refresh',
            title: 'Relit la liste des voix',
            onclick: () =>
              readVoices(true).then(
                (list) => toast(`${list.length} voix disponibles.`, 'success'),
                (e) => toast(`Liste des voix : ${e}`, 'error'),
              ),
          },
          icon('fa-rotate'),
          ' Actualiser les voix',
        ),
      ),
      el(
        'div',
        { class: 'card-body' },
        el('div', { class: 'form-group' }, el('label', null, 'Voix par défaut'), defaultVoice.node),
        sliders.map((s) => s.node),
        engineHint,
        el('div', { class: 'form-group' }, el('label', null, 'Voix disponibles'), chipsBox),
      ),
    );
    const update = () => {
      [defaultVoice, ...sliders].forEach((f) => f.update());
      engineHint.textContent = `Vitesse 100 % et hauteur 0 % : la voix telle quelle. La voix Google garde sa vitesse et sa hauteur ; ${wordsFor(settings.get()).theLocalVoices}, Supertonic et Piper appliquent les deux.`;
    };
    update();
    return { node, update };
  }
  return { drawChips, voicesCard };
}
