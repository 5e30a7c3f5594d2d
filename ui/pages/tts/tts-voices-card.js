// The speech page's "Voix" card: the default voice with its speed, pitch and volume, and the voices
// read by engine.
import { el, icon } from '../../runtime/dom.js';
import { keyedRows, place, setAttrs, setText } from '../../runtime/drawing.js';
import { toast } from '../../runtime/toast.js';
import { settings } from '../../runtime/stores.js';
import { systemOf, wordsFor } from '../../runtime/system.js';
import { failedSamples, readVoices, offlineVoicesAbsent, voiceList } from './voices.js';
import { engineName, pitchText, unavailableWords } from './tts-rules.js';
import { cardHeader } from './tts-fields.js';

// Answers the card's drawing.
export function ttsVoicesCard(tp) {
  // The voices by engine: a chip per engine, made once, written from the voice list, the failed
  // samples and whether this build has the offline voices.
  const noVoices = el('p', { class: 'hint tts-no-voices' }, 'Aucune voix lue.');
  const chips = el('div', { class: 'tts-chips tts-engines' });
  const chipsBox = el('div', { class: 'tts-engine-box' });
  function drawChips() {
    const list = voiceList.get();
    const failures = failedSamples.get();
    const system = systemOf(settings.get());
    const engines = [...new Set(list.map((v) => v.engine))].map((engine) => ({
      engine,
      voices: list.filter((v) => v.engine === engine),
    }));
    keyedRows(chips, engines, {
      key: (e) => e.engine,
      build: (row) => {
        row.glyph = icon('fa-circle-pause');
        row.text = el('span');
        return el('span', { class: 'tts-chip', 'data-engine': row.item.engine }, row.glyph, row.text);
      },
      update: (row, { engine, voices }) => {
        const none = !voices.some((v) => v.available);
        const failed = voices.some((v) => failures[v.id]);
        const w = unavailableWords(engine, system, offlineVoicesAbsent.get());
        setAttrs(row.node, {
          class: none || failed ? 'tts-chip ko' : 'tts-chip',
          title: none
            ? `${w.word} : ${w.reason}.`
            : failed
              ? "Une voix de ce moteur n'a pas répondu à « Écouter »."
              : null,
        });
        row.glyph.hidden = !none && !failed;
        setAttrs(row.glyph, { class: `fa-solid ${none ? 'fa-circle-pause' : 'fa-triangle-exclamation'}` });
        setText(row.text, `${engineName(engine, system)} · ${voices.length}`);
      },
    });
    place(chipsBox, list.length ? chips : noVoices);
  }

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
      setText(
        engineHint,
        `Vitesse 100 % et hauteur 0 % : la voix telle quelle. La voix Google garde sa vitesse et sa hauteur ; ${wordsFor(settings.get()).theLocalVoices}, Supertonic et Piper appliquent les deux.`,
      );
    };
    update();
    return { node, update };
  }
  return { drawChips, voicesCard };
}
