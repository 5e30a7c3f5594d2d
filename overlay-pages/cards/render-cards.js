// The viewer count and the viewer cards: the live's count with its peak, and one card at a time
// for a viewer's score, taps or identity, with their rank, team level and rarity.
import { el, h, setText } from '../shared/dom.js';
import { avatar, oneCard, picture, setTimeBar, sheetFor, timeBar, useSheet } from '../event-kit/event-kit.js';
import {
  PERIOD_LABELS,
  followText,
  groupDigits,
  imageUrl,
  rarityOf,
  teamBadge,
  watchText,
} from '../event-kit/event-model.js';
import { wearDesign } from '../shared/design-look.js';
import { registerRenderer } from '../shared/render.js';

sheetFor(['viewers', 'score', 'tap_card', 'id_card'], '/o/assets/cards/cards.css');

const str = (v) => (typeof v === 'string' ? v : '');
const rankText = (rank) => (Number.isInteger(rank) && rank > 0 ? `#${rank}` : 'Non classé');

function drawViewers(root, snapshot, context) {
  let s = context.state.viewers;
  if (!s) {
    useSheet('/o/assets/event-kit/event-kit.css');
    useSheet('/o/assets/cards/cards.css');
    s = context.state.viewers = {
      icon: h('span', { class: 'vw-icon', ...el('icon') }, '👁'),
      value: h('span', { class: 'vw-value', ...el('value') }),
      label: h('span', { class: 'vw-label', ...el('label') }, 'spectateurs'),
      peak: h('span', { class: 'vw-peak', ...el('peak') }),
    };
    s.card = h(
      'div',
      { class: 'ev-card vw-card', ...el('card') },
      s.icon,
      h('div', { class: 'vw-main' }, h('div', { class: 'vw-line' }, s.value, s.label), s.peak),
    );
    root.replaceChildren(h('div', { class: 'ev-stage' }, s.card));
  }
  const known = Number.isInteger(snapshot.current);
  setText(s.value, known ? groupDigits(snapshot.current) : '–');
  const compact = snapshot.compact === true;
  s.label.hidden = compact;
  s.icon.hidden = snapshot.show_icon === false;
  s.peak.hidden = snapshot.show_peak === false;
  setText(s.peak, `${compact ? '▲ ' : 'Pic : '}${groupDigits(snapshot.peak)}`);
  s.card.classList.toggle('vw-compact', compact);
}

// The parts of a viewer card: the viewer, then the kind's own lines.
function viewerHead(current) {
  const user = current.user && typeof current.user === 'object' ? current.user : {};
  return h(
    'div',
    { class: 'vc-head' },
    avatar(user),
    h('div', { class: 'vc-nick ev-fit', 'data-fit': 'line', ...el('nick') }, str(user.nick)),
  );
}

function scoreCard(current, snapshot) {
  const period = PERIOD_LABELS[current.periode] || PERIOD_LABELS.toujours;
  return [
    viewerHead(current),
    h('div', { class: 'vc-rank', ...el('rank') }, rankText(current.rank)),
    h(
      'div',
      { class: 'vc-points', ...el('points') },
      h('span', { class: 'vc-value', ...el('value') }, groupDigits(current.points)),
      ' points',
    ),
    h('div', { class: 'vc-meta', ...el('meta') }, period),
  ];
}

function tapCard(current, snapshot) {
  const rarity = snapshot.rarity_by_level === true ? rarityOf(current.team_level) : null;
  const milestone = Number.isInteger(current.milestone)
    ? h('div', { class: 'vc-banner', ...el('banner') }, `Palier ${groupDigits(current.milestone)} taps !`)
    : null;
  return [
    milestone,
    viewerHead(current),
    h('div', { class: 'vc-rank', ...el('rank') }, rankText(current.rank)),
    h(
      'div',
      { class: 'vc-points', ...el('points') },
      h('span', { class: 'vc-icon', ...el('icon') }, '👆'),
      h('span', { class: 'vc-value', ...el('value') }, groupDigits(current.taps)),
      ' taps',
    ),
    Number.isInteger(current.team_level)
      ? h(
          'div',
          { class: 'vc-meta', ...el('meta') },
          picture(teamBadge(current.team_level), { class: 'vc-badge' }),
          `Niveau ${current.team_level}`,
          rarity ? ` · ${rarity.name}` : '',
        )
      : null,
  ];
}

function idCard(current, snapshot) {
  const rarity = snapshot.rarity_by_level === true ? rarityOf(current.team_level) : null;
  const follow = followText(current.follow_days);
  const line = (label, value) =>
    h(
      'div',
      { class: 'vc-row', ...el('row') },
      h('span', { class: 'vc-label', ...el('label') }, label),
      h('span', { class: 'vc-value', ...el('value') }, value),
    );
  const badge = imageUrl(current.team_badge) || teamBadge(current.team_level);
  return [
    h(
      'div',
      { class: 'vc-top' },
      h('span', { class: 'vc-title dk-title', ...el('title') }, 'Carte de viewer'),
      rarity ? h('span', { class: 'vc-tag', ...el('tag') }, rarity.name) : null,
    ),
    viewerHead(current),
    line('Suit depuis', follow === null ? '–' : follow),
    line('Taps', groupDigits(current.taps)),
    line('Pièces', groupDigits(current.coins)),
    line('Visionnage', watchText(current.watch_s)),
    Number.isInteger(current.team_level) || str(current.team_name)
      ? h(
          'div',
          { class: 'vc-meta', ...el('meta') },
          picture(badge, { class: 'vc-badge', ...el('badge') }),
          str(current.team_name),
          Number.isInteger(current.team_level) ? ` · niv. ${current.team_level}` : '',
        )
      : null,
  ];
}

const LOOKS = ['holo', 'classic', 'shadow', 'nature', 'neon', 'royal'];
const SPEEDS = { lente: 1.6, normale: 1, rapide: 0.6 };

function viewerCard(kind, build) {
  registerRenderer(kind, (root, snapshot, context) => {
    let stage = context.state.stage;
    if (!stage && !snapshot.current) return;
    if (!stage) {
      useSheet('/o/assets/event-kit/event-kit.css');
      useSheet('/o/assets/cards/cards.css');
      stage = context.state.stage = h('div', { class: `ev-stage vc-stage vc-${kind}` });
      root.replaceChildren(stage);
    }
    if (kind === 'id_card') {
      stage.dataset.look = LOOKS.includes(snapshot.look) ? snapshot.look : 'holo';
      stage.classList.toggle('vc-still', snapshot.anim === false);
      stage.classList.toggle('vc-soft', snapshot.anim_intensity === 'discrete');
      stage.style.setProperty('--vc-speed', String(SPEEDS[snapshot.anim_speed] || 1));
    }
    const make = (current) => {
      const rarity = snapshot.rarity_by_level === true ? rarityOf(current.team_level) : null;
      const card = h(
        'div',
        { class: `ev-card vc-card${rarity ? ` vc-tier-${rarity.tier}` : ''}`, ...el('card') },
        ...build(current, snapshot),
        timeBar(current),
      );
      wearDesign(card, context.design);
      return card;
    };
    // The identity card wears the card design the settings name (the other cards have none).
    const card = oneCard(stage, context, snapshot.current, make, (node, current) =>
      setTimeBar(node.querySelector('.ev-timebar'), current),
    );
    if (card) wearDesign(card, context.design);
  });
}

registerRenderer('viewers', drawViewers);
viewerCard('score', scoreCard);
viewerCard('tap_card', tapCard);
viewerCard('id_card', idCard);
