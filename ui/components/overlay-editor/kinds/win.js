// The settings editor of the WIN page: the gifts that give WIN and those that take some away,
// read from the scene's rules or added by hand, with the page's layout.
import { el, icon, addChildren } from '../../../runtime/dom.js';
import { keyedRows, setAttrs, setText, showChecked, showValue } from '../../../runtime/drawing.js';
import { getCatalogs, getPresets } from '../../../runtime/commands.gen.js';
import { actionLabel } from '../../../runtime/stores.js';
import { caption, colourField, formGroup, integerCheck, note, showOptions } from '../../overlay-form/controls.js';
import { parseInteger } from '../../overlay-form/checks.js';
import { giftName, orderGifts } from '../../gift-rules.js';
import { registerKindEditor } from './registry.js';
import { chooseGift, contextGifts } from '../../gift-choice.js';
import { markBusy } from '../../../runtime/focus.js';
import { checkRow, giftPictureSlot, intRow, need, reading, segRow, selectRow, storedInt, textRow } from './form.js';
import { defaultNumberParam, giftValues, guessWinActions, numberParams, sceneActionPairs } from './kind-rules.js';

const LOOKS = ['Or & noir', 'Podium', 'Verre', 'Néon', 'Bandeau', 'Cartes', 'Tableau', 'Cartoon', 'Arcade', 'Bonbon'];
// Each gift added by hand has its own key while the editor is open: its row is known by it.
let manualKeys = 0;
const GIFT_EMPTY =
  "Aucun cadeau connu pour l'instant : connectez-vous à votre live ou rafraîchissez les cadeaux dans Paramètres.";

function winEditor(instance, context) {
  const s = instance.settings || {};
  let file = null;
  let catalogs = [];
  let failed = false;
  const sides = { plus: s.plus_action || null, minus: s.minus_action || null };
  let manual = (Array.isArray(s.manual) ? s.manual : []).map((m) => ({
    key: ++manualKeys,
    gift_id: m.gift_id,
    side: m.side === 'moins' ? 'moins' : 'plus',
    value: Number.isInteger(m.value) ? m.value : 1,
  }));
  let hidden = new Set(Array.isArray(s.hidden) ? s.hidden : []);

  const look = selectRow(
    'Design',
    LOOKS.map((label, i) => ({ id: i + 1, label })),
    Number.isInteger(s.look) && s.look >= 1 && s.look <= 10 ? s.look : 1,
  );
  const mot = textRow('Mot affiché', s.mot || '', 12, 'WIN', 'Après la valeur : « +75 WIN ». 12 caractères au plus.');
  const plusColour = colourField(s.plus_color, '#1e7bff', { 'aria-label': 'Couleur des WIN +' });
  const minusColour = colourField(s.minus_color, '#ff1f1f', { 'aria-label': 'Couleur des WIN −' });
  const outline = colourField(s.outline, '#000000', { 'aria-label': 'Contour' });
  const scene = el('select', { class: 'form-control', 'aria-label': 'Scène lue' });
  const actionSelect = (label) => el('select', { class: 'form-control', 'aria-label': label });
  const controls = {
    plus: { action: actionSelect('Action qui donne des WIN'), param: actionSelect('Nombre utilisé (WIN +)') },
    minus: { action: actionSelect('Action qui retire des WIN'), param: actionSelect('Nombre utilisé (WIN −)') },
  };
  const summary = el('p', { class: 'ovk-win-summary' }, 'Lecture de la scène…');
  const manualList = el('div', { class: 'ovk-win-manual' });
  const addManual = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm' },
    icon('fa-plus'),
    ' Ajouter un cadeau',
  );
  const hiddenList = el('div', { class: 'ovk-win-hidden' });
  const hiddenNone = el('p', { class: 'hint', hidden: true }, "Aucun cadeau pour l'instant.");
  const gap = intRow('Espacement (px)', storedInt(s, 'gap_px', 16), 0, 200, 'De 0 à 200.');
  const margin = intRow('Marge des bords (px)', storedInt(s, 'margin_px', 40), 0, 300, 'De 0 à 300.');
  const valign = segRow(
    'Alignement vertical',
    [
      { id: 'haut', label: 'En haut' },
      { id: 'centre', label: 'Réparti' },
      { id: 'serre', label: 'Au milieu' },
      { id: 'bas', label: 'En bas' },
    ],
    ['haut', 'centre', 'serre', 'bas'].includes(s.valign) ? s.valign : 'centre',
  );
  const sort = segRow(
    'Ordre',
    [
      { id: 'grand', label: 'Du plus gros au plus petit' },
      { id: 'petit', label: 'Du plus petit au plus gros' },
    ],
    s.sort === 'petit' ? 'petit' : 'grand',
  );
  const image = intRow('Taille des images (%)', storedInt(s, 'image_pct', 100), 50, 200, 'De 50 à 200.');
  const text = intRow('Taille du texte (%)', storedInt(s, 'text_pct', 100), 50, 200, 'De 50 à 200.');
  const showName = checkRow('Afficher le nom du cadeau', s.show_name === true);
  const animate = checkRow('Animation douce (arrivée, rebond quand le cadeau tombe)', s.animate !== false);
  const counter = checkRow('Compteur de WIN (monte et descend avec les cadeaux du live)', s.counter === true);
  const node = el('div', { class: 'ovk-form' });
  const fire = () => node.dispatchEvent(new Event('change', { bubbles: true }));

  const scenes = () => (file && Array.isArray(file.presets) ? file.presets : []);
  const readScene = () =>
    scenes().find((p) => p.id === scene.value) || scenes().find((p) => file && p.id === file.active) || null;
  const pairs = () => sceneActionPairs(readScene());
  const labelOf = (p) => actionLabel(p.game, p.action_id, catalogs);
  const defOf = (game, id) => {
    const entry = catalogs.find((c) => c && c.game === game);
    return entry && Array.isArray(entry.actions) ? entry.actions.find((a) => a && a.id === id) || null : null;
  };
  const giftOf = (id) => (context.gifts || []).find((g) => g && g.id === id) || null;
  const giftText = (id) => {
    const g = giftOf(id);
    return (g && giftName(g)) || `Cadeau ${id}`;
  };

  function fillScene() {
    const options = [{ value: '', label: 'Scène active (celle du live)' }];
    for (const p of scenes()) options.push({ value: p.id, label: p.name || p.id });
    if (s.scene && file && !scenes().some((p) => p.id === s.scene))
      options.push({ value: s.scene, label: 'Scène supprimée (la scène active est lue)' });
    showOptions(scene, options, s.scene || '');
  }

  function fillSide(side) {
    const c = controls[side];
    const chosen = sides[side];
    const list = pairs();
    const actions = [{ value: '', label: 'Aucune' }];
    list.forEach((p, i) =>
      actions.push({
        value: String(i),
        label: `${labelOf(p)} (${p.rules.length} cadeau${p.rules.length > 1 ? 'x' : ''})`,
      }),
    );
    const at = chosen ? list.findIndex((p) => p.game === chosen.game && p.action_id === chosen.action_id) : -1;
    if (chosen && at < 0) actions.push({ value: 'absent', label: `${chosen.action_id} (absente de la scène)` });
    showOptions(c.action, actions, chosen && at < 0 ? 'absent' : at >= 0 ? String(at) : '');
    const def = chosen ? defOf(chosen.game, chosen.action_id) : null;
    const params = [{ value: '', label: '1 par cadeau' }];
    for (const p of numberParams(def)) params.push({ value: p.name, label: p.label || p.name });
    setAttrs(c.param, { disabled: !chosen });
    showOptions(c.param, params, chosen && params.some((o) => o.value === chosen.param) ? chosen.param : '');
    if (chosen) chosen.param = c.param.value;
  }

  function paintSummary() {
    if (failed) {
      setText(summary, 'Scènes illisibles.');
      return;
    }
    if (!file) return;
    if (!sides.plus && !sides.minus) {
      setText(summary, "Aucune action choisie : seuls les cadeaux ajoutés à la main s'affichent.");
      return;
    }
    const list = pairs();
    const parts = [];
    for (const [side, name] of [
      ['plus', 'WIN +'],
      ['minus', 'WIN −'],
    ]) {
      const chosen = sides[side];
      if (!chosen) continue;
      const pair = list.find((p) => p.game === chosen.game && p.action_id === chosen.action_id);
      const values = [...giftValues(pair, chosen.param)].sort((a, b) => b[1] - a[1]);
      parts.push(
        `${name} : ${values.length ? values.map(([id, v]) => `${giftText(id)} (${v})`).join(', ') : 'aucun cadeau de la scène'}`,
      );
    }
    setText(summary, parts.join(' · '));
  }

  function listedGifts() {
    const ids = [];
    const list = pairs();
    for (const side of ['plus', 'minus']) {
      const chosen = sides[side];
      const pair = chosen && list.find((p) => p.game === chosen.game && p.action_id === chosen.action_id);
      for (const r of pair ? pair.rules : []) if (!ids.includes(r.gift_id)) ids.push(r.gift_id);
    }
    for (const m of manual) if (!ids.includes(m.gift_id)) ids.push(m.gift_id);
    return ids;
  }

  // A box per gift listed, made once per gift: ticked or not, it stays the same element when the
  // lists change around it.
  function paintHidden() {
    const ids = listedGifts();
    hiddenNone.hidden = ids.length > 0;
    keyedRows(hiddenList, ids, {
      key: (id) => id,
      build: (row) => {
        row.box = el('input', { type: 'checkbox' });
        row.box.addEventListener('change', () => {
          if (row.box.checked) hidden.add(row.item);
          else hidden.delete(row.item);
        });
        row.name = el('span');
        return el('label', { class: 'ovf-check' }, row.box, row.name);
      },
      update: (row, id) => {
        showChecked(row.box, hidden.has(id));
        setText(row.name, giftText(id));
      },
    });
  }

  // The gifts added by hand, a row made once per gift added: drawn again when the scene's lists
  // come, a value being typed goes on in its row's field; every control acts on its row's gift.
  function paintManual() {
    keyedRows(manualList, manual, {
      key: (m) => m.key,
      build: (row) => {
        row.picture = giftPictureSlot();
        row.name = el('span');
        row.button = el(
          'button',
          { type: 'button', class: 'ovk-gift-button', title: 'Changer de cadeau' },
          row.picture.el,
          row.name,
          icon('fa-chevron-down'),
        );
        row.button.addEventListener('click', async () => {
          const picked = await chooseGift({
            title: 'Choisir un cadeau',
            gifts: orderGifts(context.gifts || []),
            selected: row.item.gift_id,
            emptyText: GIFT_EMPTY,
          });
          if (!picked || !manual.includes(row.item)) return;
          row.item.gift_id = picked.id;
          repaint();
          fire();
        });
        row.side = el(
          'select',
          { class: 'form-control' },
          el('option', { value: 'plus' }, 'WIN +'),
          el('option', { value: 'moins' }, 'WIN −'),
        );
        row.side.addEventListener('change', () => (row.item.side = row.side.value));
        row.value = el('input', {
          type: 'number',
          class: 'form-control ovk-weight',
          min: '1',
          max: '1000000',
          step: '1',
          inputmode: 'numeric',
        });
        row.value.addEventListener('input', () => {
          const v = parseInteger(row.value.value, 1, 1000000);
          if (v !== null) row.item.value = v;
        });
        const remove = el(
          'button',
          { type: 'button', class: 'btn btn-ghost btn-sm', title: 'Retirer', 'aria-label': 'Retirer ce cadeau' },
          icon('fa-xmark'),
        );
        remove.addEventListener('click', () => {
          manual = manual.filter((m) => m !== row.item);
          repaint();
          fire();
        });
        return el('div', { class: 'ovf-row ovk-win-row' }, row.button, row.side, row.value, remove);
      },
      update: (row, m) => {
        const n = manual.indexOf(m) + 1;
        const text = giftText(m.gift_id);
        row.picture.set(giftOf(m.gift_id));
        setText(row.name, text);
        setAttrs(row.button, { 'aria-label': `Cadeau ${n} : ${text}` });
        setAttrs(row.side, { 'aria-label': `Côté ${n}` });
        showValue(row.side, m.side);
        setAttrs(row.value, { 'aria-label': `Valeur ${n}` });
        showValue(row.value, String(m.value));
      },
    });
    // At forty gifts the button keeps the keyboard its dialog gave back, marked unusable.
    setAttrs(addManual, { disabled: !(context.gifts || []).length });
    markBusy(addManual, manual.length >= 40);
  }

  function repaint() {
    fillSide('plus');
    fillSide('minus');
    paintSummary();
    paintManual();
    paintHidden();
  }

  for (const side of ['plus', 'minus']) {
    controls[side].action.addEventListener('change', () => {
      const v = controls[side].action.value;
      if (v === 'absent') return;
      const p = v === '' ? null : pairs()[Number(v)];
      sides[side] = p
        ? { game: p.game, action_id: p.action_id, param: defaultNumberParam(defOf(p.game, p.action_id)) || '' }
        : null;
      repaint();
    });
    controls[side].param.addEventListener('change', () => {
      if (sides[side]) sides[side].param = controls[side].param.value;
      paintSummary();
    });
  }
  scene.addEventListener('change', repaint);
  addManual.addEventListener('click', async () => {
    if (manual.length >= 40) return;
    const picked = await chooseGift({
      title: 'Choisir un cadeau',
      gifts: orderGifts(context.gifts || []),
      emptyText: GIFT_EMPTY,
    });
    if (!picked) return;
    manual.push({ key: ++manualKeys, gift_id: picked.id, side: 'plus', value: 1 });
    repaint();
    fire();
  });

  Promise.all([getPresets(), getCatalogs(), contextGifts(context)]).then(
    ([presets, cats]) => {
      file = presets && typeof presets === 'object' ? presets : { presets: [] };
      catalogs = Array.isArray(cats) ? cats : [];
      fillScene();
      if (!sides.plus && !sides.minus && !manual.length) {
        const guess = guessWinActions(pairs(), labelOf);
        for (const side of ['plus', 'minus']) {
          const p = guess[side];
          if (p)
            sides[side] = {
              game: p.game,
              action_id: p.action_id,
              param: defaultNumberParam(defOf(p.game, p.action_id)) || '',
            };
        }
      }
      repaint();
    },
    (e) => {
      console.warn('win:', e);
      failed = true;
      repaint();
    },
  );
  fillScene();
  repaint();
  setText(summary, 'Lecture de la scène…');

  addChildren(
    node,
    look.el,
    mot.el,
    formGroup('Couleur des WIN +', plusColour),
    formGroup('Couleur des WIN −', minusColour),
    formGroup('Contour', outline),
    caption('Cadeaux de la scène'),
    formGroup('Scène lue', scene, "« Scène active » suit la scène choisie en haut de l'app pendant le live."),
    formGroup('Action qui donne des WIN', controls.plus.action),
    formGroup('Nombre utilisé comme valeur', controls.plus.param),
    formGroup('Action qui retire des WIN', controls.minus.action),
    formGroup('Nombre utilisé comme valeur', controls.minus.param),
    summary,
    el('div', { 'data-section': 'manual' }, caption('Cadeaux ajoutés à la main'), manualList, addManual),
    caption('Cadeaux masqués'),
    hiddenList,
    hiddenNone,
    caption('Mise en page'),
    gap.el,
    margin.el,
    valign.el,
    sort.el,
    image.el,
    text.el,
    showName.el,
    animate.el,
    counter.el,
    note(
      "Les WIN + à gauche de l'écran, les WIN − à droite. Le compteur repart de 0 avec « Remettre à zéro » (menu ⋯ de la carte).",
      'fa-trophy',
    ),
  );

  return {
    el: node,
    read: () =>
      reading(() => {
        const gap_px = need(integerCheck(gap.input, 0, 200, "L'espacement", 'px'));
        const margin_px = need(integerCheck(margin.input, 0, 300, 'La marge', 'px'));
        const image_pct = need(integerCheck(image.input, 50, 200, 'La taille des images', '%'));
        const text_pct = need(integerCheck(text.input, 50, 200, 'La taille du texte', '%'));
        const lookValue = Number(look.input.value);
        const action = (side) =>
          sides[side]
            ? { game: sides[side].game, action_id: sides[side].action_id, param: sides[side].param || '' }
            : null;
        const shown = listedGifts();
        return {
          mot: mot.input.value.trim() || 'WIN',
          plus_color: plusColour.value.toLowerCase(),
          minus_color: minusColour.value.toLowerCase(),
          outline: outline.value.toLowerCase(),
          gap_px,
          margin_px,
          valign: valign.get(),
          sort: sort.get(),
          show_name: showName.input.checked,
          look: Number.isInteger(lookValue) && lookValue >= 1 ? lookValue : 1,
          animate: animate.input.checked,
          image_pct,
          text_pct,
          counter: counter.input.checked,
          plus_action: action('plus'),
          minus_action: action('minus'),
          manual: manual.map((m) => ({ gift_id: m.gift_id, side: m.side, value: m.value })),
          hidden: [...hidden].filter((id) => shown.includes(id) || !file),
          scene: scene.value,
        };
      }),
  };
}

registerKindEditor('win', (instance, context) => winEditor(instance, context));
