// The speech page's "Exceptions" card: the viewers always read and never read.
import { el, icon, onEnter } from '../../runtime/dom.js';
import { toast } from '../../runtime/toast.js';
import { copyText, registerMenuProvider, SEPARATOR } from '../../runtime/menu.js';
import { createVoiceField } from './voice-picker.js';
import { LIST_NAMES, MAX_NAME_TYPED, additionRefusal, cleanName } from './tts-rules.js';
import { cardHeader } from './tts-fields.js';

// Answers the card's drawing.
export function ttsExceptionsCard(tp) {
  function listColumn(list) {
    const entries = list === 'allow' ? tp.config.allow.map((e) => e.user) : tp.config.block;
    const input = el('input', {
      type: 'text',
      class: 'form-control',
      placeholder: 'pseudo',
      maxlength: MAX_NAME_TYPED,
      'aria-label': LIST_NAMES[list],
    });
    const add = () => {
      const refusal = additionRefusal(tp.config, list, input.value);
      if (refusal) {
        toast(refusal, 'warning');
        return;
      }
      const name = cleanName(input.value);
      input.value = '';
      tp.change((c) => (list === 'allow' ? c.allow.push({ user: name, voice: null }) : c.block.push(name)), true);
    };
    onEnter(input, add);
    const remove = (index) =>
      tp.change((c) => (list === 'allow' ? c.allow.splice(index, 1) : c.block.splice(index, 1)), true);
    const items = entries.map((user, index) => {
      const removeButton = el(
        'button',
        {
          type: 'button',
          class: 'btn btn-ghost btn-sm tts-remove',
          title: 'Retirer',
          'aria-label': 'Retirer',
          onclick: () => remove(index),
        },
        icon('fa-xmark'),
      );
      let node;
      if (list === 'allow') {
        const field = createVoiceField({
          title: `Voix de @${user}`,
          allowDefault: true,
          defaultVoice: () => tp.config.default_voice,
          onPick: (id) => tp.change((c) => (c.allow[index].voice = id), true),
        });
        field.set(tp.config.allow[index].voice);
        tp.fields.push(field);
        node = el(
          'div',
          { class: 'tts-allow-row', 'data-user': user },
          el('span', { class: 'tts-user' }, `@${user}`),
          field.node,
          removeButton,
        );
        tp.stops.push(
          registerMenuProvider(node, () => [
            {
              label: 'Changer la voix…',
              icon: 'fa-microphone-lines',
              onSelect: () => node.querySelector('.tts-voice-button').click(),
            },
            { label: 'Copier le pseudo', icon: 'fa-copy', onSelect: () => copyText(`@${user}`, 'Pseudo copié') },
            SEPARATOR,
            { label: 'Retirer', icon: 'fa-xmark', danger: true, onSelect: () => remove(index) },
          ]),
        );
      } else {
        node = el('span', { class: 'tts-chip tts-block-chip', 'data-user': user }, `@${user}`, removeButton);
        tp.stops.push(
          registerMenuProvider(node, () => [
            { label: 'Copier le pseudo', icon: 'fa-copy', onSelect: () => copyText(`@${user}`, 'Pseudo copié') },
            SEPARATOR,
            { label: 'Retirer', icon: 'fa-xmark', danger: true, onSelect: () => remove(index) },
          ]),
        );
      }
      return node;
    });
    return el(
      'div',
      { class: `tts-list tts-list-${list}` },
      el(
        'h4',
        null,
        LIST_NAMES[list],
        ' ',
        el('span', { class: 'badge badge-muted tts-count' }, String(entries.length)),
      ),
      el(
        'p',
        { class: 'hint' },
        list === 'allow'
          ? "Lus même hors des groupes cochés, avec leur voix. Entrez le @pseudo ou l'identifiant TikTok (pas le nom affiché, que n'importe qui peut copier)."
          : "Jamais lus, quel que soit leur groupe. Entrez le @pseudo, le nom affiché ou l'identifiant TikTok.",
      ),
      el(
        'div',
        { class: 'form-row' },
        el('div', { class: 'input-prefix' }, el('span', null, '@'), input),
        el(
          'button',
          { type: 'button', class: 'btn btn-secondary btn-sm tts-add', onclick: add },
          icon('fa-plus'),
          ' Ajouter',
        ),
      ),
      entries.length
        ? el('div', { class: list === 'allow' ? 'tts-allow-list' : 'tts-chips tts-block-list' }, items)
        : el('p', { class: 'hint tts-empty' }, "Personne pour l'instant."),
    );
  }

  function exceptionsCard() {
    return el(
      'div',
      { class: 'card tts-exceptions' },
      cardHeader('fa-user-gear', 'Exceptions'),
      el(
        'div',
        { class: 'card-body' },
        el('div', { class: 'tts-columns' }, listColumn('allow'), listColumn('block')),
        el('p', { class: 'hint' }, 'Majuscules et accents ignorés.'),
      ),
    );
  }
  return { exceptionsCard };
}
