// The speech page's "Qui a le TTS" card: the viewer groups read aloud, each with its voice.
import { el } from '../../runtime/dom.js';
import { GROUPS } from './tts-rules.js';
import { cardHeader, toggle } from './tts-fields.js';

// Answers the card's drawing.
export function ttsGroupsCard(tp) {
  function groupsCard() {
    return el(
      'div',
      { class: 'card tts-groups' },
      cardHeader('fa-users', 'Qui a le TTS'),
      el(
        'div',
        { class: 'card-body' },
        el(
          'p',
          { class: 'hint' },
          'Cochez les viewers dont les messages sont lus. Un viewer dans plusieurs groupes prend la voix du premier groupe coché, de haut en bas.',
        ),
        GROUPS.map((g) => {
          const group = tp.config.groups[g.id];
          const sw = toggle(group.enabled, (on) => tp.change((c) => (c.groups[g.id].enabled = on)), g.label);
          return el(
            'div',
            { class: group.enabled ? 'tts-group' : 'tts-group off', 'data-group': g.id },
            sw.node,
            el(
              'div',
              { class: 'tts-group-text' },
              el('strong', null, g.label),
              el('span', { class: 'hint' }, g.hint),
              g.id === 'team'
                ? el(
                    'span',
                    { class: 'tts-team-level' },
                    'Niveau minimum ',
                    tp.numberField(
                      'min_level',
                      (c) => c.groups.team.min_level,
                      (c, v) => (c.groups.team.min_level = v),
                      0,
                      50,
                      1,
                      'tts-min-level',
                    ),
                    ' 0 à 50',
                  )
                : null,
            ),
            tp.voiceField(
              `Voix : ${g.label}`,
              (c) => c.groups[g.id].voice,
              (c, id) => (c.groups[g.id].voice = id),
              true,
            ),
          );
        }),
      ),
    );
  }
  return { groupsCard };
}
