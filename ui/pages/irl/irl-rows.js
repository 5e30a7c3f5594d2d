// The IRL page's media rows: one row per item of the IRL screen, made once per item and kind (a
// video, an image, a sound and a sticker have other controls) and written in place from each
// list, so that a slider held, a count typed in or a ▶ pressed stays the same element through
// any push. The row's listeners act on the row's current item.
import { el, icon } from '../../runtime/dom.js';
import { setAttrs, setText, settle, showValue } from '../../runtime/drawing.js';
import { KIND_ICONS, triggerLabel } from '../../components/screens/screens-rules.js';
import { stickerCount, stickerSeconds, STICKERS_MAX } from './irl-rules.js';

// The row's key: its item and its kind, so that a row whose kind changed is made again.
export const rowKey = (item) => `${String(item.id ?? '')}:${String(item.kind ?? '')}`;

// The sliders a kind has: [label, icon, display member, low, high, unit, value of the display].
function slidersOf(kind) {
  const list = [];
  if (kind !== 'audio') {
    list.push(['Taille', 'fa-up-right-and-down-left-from-center', 'size', 5, 100, '%', (d) => Number(d.size) || 5]);
  }
  if (kind !== 'image') list.push(['Son', 'fa-volume-high', 'volume', 0, 100, '%', (d) => Number(d.volume) || 0]);
  if (kind === 'sticker') {
    list.push(['Durée collée', 'fa-clock', 'duration_s', 3, 120, 's', (d) => stickerSeconds(d.duration_s)]);
  }
  return list;
}

const displayOf = (item) => (item && item.display && typeof item.display === 'object' ? item.display : {});

// `store(item, edit)` saves a copy of the row's current item changed by `edit`;
// `test(id)` plays it.
export function mediaRows({ store, test }) {
  function slider(row, [label, iconName, key, lo, hi, unit, read]) {
    const input = el('input', {
      type: 'range',
      min: lo,
      max: hi,
      step: 1,
      class: 'irl-slider',
      'aria-label': label,
    });
    const shown = el('span', { class: 'irl-value' });
    const say = () => setText(shown, `${input.value} ${unit}`);
    input.addEventListener('input', say);
    // A value that came while the slider was held shows once it is left.
    input.addEventListener('blur', say);
    input.addEventListener('change', () => store(row.item, (copy) => (copy.display[key] = Number(input.value))));
    const node = el(
      'label',
      { class: 'irl-control', title: label },
      icon(iconName),
      el('span', { class: 'hint' }, label),
      input,
      shown,
    );
    return { node, show: (d) => showValue(input, String(read(d))) && say() };
  }

  function counter(row) {
    const count = el('input', {
      type: 'number',
      min: 1,
      max: STICKERS_MAX,
      step: 1,
      class: 'form-control irl-count',
      'aria-label': 'Stickers par cadeau',
    });
    count.addEventListener('change', () => {
      const n = stickerCount(count.value);
      count.value = String(n);
      settle(count);
      store(row.item, (copy) => (copy.display.copies = n));
    });
    const node = el(
      'label',
      { class: 'irl-control', title: `Combien de stickers chaque cadeau colle (1 à ${STICKERS_MAX})` },
      icon('fa-clone'),
      count,
      el('span', { class: 'hint' }, 'par cadeau'),
    );
    return { node, show: (d) => showValue(count, String(stickerCount(d.copies ?? 1))) };
  }

  function build(row) {
    const kind = row.item.kind;
    row.parts = slidersOf(kind).map((s) => slider(row, s));
    if (kind === 'sticker') row.parts.push(counter(row));
    row.name = el('span', { class: 'irl-name' });
    row.trigger = el('span', { class: 'hint irl-trigger' });
    row.play = el('button', { type: 'button', class: 'btn btn-secondary btn-sm', title: 'Tester' }, icon('fa-play'));
    row.play.addEventListener('click', () => test(row.item.id));
    return el(
      'div',
      { class: 'irl-row' },
      icon(KIND_ICONS[kind] && kind !== 'cadeau' ? KIND_ICONS[kind] : 'fa-file'),
      el('div', { class: 'irl-row-name' }, row.name, row.trigger),
      el(
        'div',
        { class: 'irl-controls' },
        row.parts.map((p) => p.node),
      ),
      row.play,
    );
  }

  function update(row, item) {
    const name = String(item.name ?? '');
    row.node.classList.toggle('off', item.enabled === false);
    setAttrs(row.node, { 'data-item': String(item.id ?? '') });
    setText(row.name, name);
    setAttrs(row.name, { title: name });
    setText(row.trigger, triggerLabel(item.trigger));
    setAttrs(row.play, { 'aria-label': `Tester ${name}` });
    const d = displayOf(item);
    for (const part of row.parts) part.show(d);
  }

  return { key: rowKey, build, update };
}
