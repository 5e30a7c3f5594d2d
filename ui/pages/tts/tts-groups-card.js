// The speech page's "Qui a le TTS" card: the viewer groups read aloud, each with its voice.
import { el } from '../../runtime/dom.js';
import { showChecked } from '../../runtime/drawing.js';
import { GROUPS } from './tts-rules.js';
import { cardHeader, toggle } from './tts-fields.js';

// Answers the card's drawing.
export function ttsGroupsCard(tp) {
  // Made once; `update()` shows the page's copy.
  function groupsCard() {
    const rows = GROUPS.map((g) => {
      const sw = toggle(
        tp.config.groups[g.id].enabled,
        (on) => tp.change((c) => (c.groups[g.id].enabled = on)),
        g.label,
      );
      const level =
        g.id === 'team'
          ? tp.numberField(
              'min_level',
              (c) => c.groups.team.min_level,
              (c, v) => (c.groups.team.min_level = v),
              0,
              50,
              1,
              'tts-min-level',
            )
          : null;
      const voice = tp.voiceField(
        `Voix : ${g.label}`,
        (c) => c.groups[g.id].voice,
        (c, id) => (c.groups[g.id].voice = id),
        true,
      );
      const node = el(
        'div',
        { class: 'tts-group', 'data-group': g.id },
        sw.node,
        el(
          'div',
          { class: 'tts-group-text' },
          el('strong', null, g.label),
          el('span', { class: 'hint' }, g.hint),
          level ? el('span', { class: 'tts-team-level' }, 'Niveau minimum ', level.node, ' 0 à 50') : null,
        ),
        voice.node,
      );
      const update = () => {
        const group = tp.config.groups[g.id];
        showChecked(sw.input, group.enabled);
        node.classList.toggle('off', !group.enabled);
        if (level) level.update();
        voice.update();
      };
      update();
      return { node, update, id: g.id };
    });
    tp.markGroups = () => rows.forEach((r) => r.node.classList.toggle('off', !tp.config.groups[r.id].enabled));
    const node = el(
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
        rows.map((r) => r.node),
      ),
    );
    return { node, update: () => rows.forEach((r) => r.update()) };
  }
  return { groupsCard };
}
