// The speech page's "Filtres" card: what of a message is read, and which messages are not.
import { el } from '../../runtime/dom.js';
import { parseBannedWords } from './tts-rules.js';
import { cardHeader, toggle } from './tts-fields.js';
import { settle, showChecked, showValue } from '../../runtime/drawing.js';

// Answers the card's drawing.
export function ttsFiltersCard(tp) {
  function filterSwitch(key, label, hint) {
    const sw = toggle(tp.config[key], (on) => tp.change((c) => (c[key] = on)), label);
    const node = el(
      'div',
      { class: 'tts-filter', 'data-key': key },
      sw.node,
      el('div', { class: 'tts-group-text' }, el('strong', null, label), el('span', { class: 'hint' }, hint)),
    );
    return { node, update: () => showChecked(sw.input, tp.config[key]) };
  }

  // Made once; `update()` shows the page's copy.
  function filtersCard() {
    const words = el('textarea', {
      class: 'form-control tts-banned',
      'data-key': 'banned_words',
      rows: 4,
      placeholder: 'Un mot ou une expression par ligne',
    });
    words.addEventListener('change', () => {
      const next = parseBannedWords(words.value);
      words.value = next.join('\n');
      settle(words);
      if (JSON.stringify(next) !== JSON.stringify(tp.config.banned_words)) tp.change((c) => (c.banned_words = next));
    });
    const switches = [
      filterSwitch('read_name', 'Lire le pseudo', 'Le pseudo du viewer est lu avant son message : « Léa dit : … ».'),
      filterSwitch('strip_links', 'Retirer les liens', 'Les adresses web ne sont pas lues.'),
      filterSwitch(
        'skip_emojis_only',
        'Ignorer les messages sans lettre',
        "Un message fait seulement d'emojis ou de signes n'est pas lu. Les emojis ne sont jamais lus.",
      ),
      filterSwitch('skip_commands', 'Ignorer les commandes', 'Les messages qui commencent par « ! » ne sont pas lus.'),
    ];
    const maxChars = tp.numberField(
      'max_chars',
      (c) => c.max_chars,
      (c, v) => (c.max_chars = v),
      20,
      500,
      10,
      'tts-max-chars',
    );
    const node = el(
      'div',
      { class: 'card tts-filters' },
      cardHeader('fa-filter', 'Filtres'),
      el(
        'div',
        { class: 'card-body' },
        switches.map((sw) => sw.node),
        el(
          'div',
          { class: 'form-group' },
          el('label', null, 'Longueur maximale lue'),
          el(
            'div',
            { class: 'form-row' },
            maxChars.node,
            el('span', { class: 'hint' }, 'caractères (20 à 500), coupé au mot'),
          ),
        ),
        el(
          'div',
          { class: 'form-group' },
          el('label', null, 'Mots interdits'),
          words,
          el(
            'p',
            { class: 'hint' },
            "Un message qui contient un de ces mots n'est pas lu (majuscules et accents ignorés).",
          ),
        ),
      ),
    );
    const update = () => {
      for (const sw of switches) sw.update();
      maxChars.update();
      showValue(words, tp.config.banned_words.join('\n'));
    };
    update();
    return { node, update };
  }
  return { filtersCard };
}
