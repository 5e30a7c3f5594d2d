// The inspector's part of an action grid: its scene and layout, what its cases show, the list of
// its cells and the editor of one cell (its text, gift, own picture and colours, kept as the
// grid's overrides), turning the grid into one case per trigger, and the scene's own editor in a
// dialog. Scene, rule and gift names are only
// ever shown as text.
import { el, icon } from '../../runtime/dom.js';
import { changed, keyedRows, place, setAttrs, setText } from '../../runtime/drawing.js';
import { modal } from '../../runtime/dialog.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { getPresets } from '../../runtime/commands.gen.js';
import { giftPicture } from '../../components/gift-picker.js';
import { rowIcon } from '../../components/board-panel/board-rules.js';
import { mountSceneEditor, pendingRuleSave } from '../../components/scene-editor/index.js';
import { colourOr } from '../../../overlay-pages/shared/creation-model.js';
import { hideKept, markBusy } from '../../runtime/focus.js';
import { plural } from './editor-rules.js';
import {
  CELL_COLOURS,
  cellEdited,
  cellOverride,
  cellText,
  replacedByCases,
  shownRows,
  ungroupedGrid,
  withCellHidden,
  withCellOverride,
  withoutCellOverrides,
} from './grid-rules.js';

const SCENE_NOTE =
  'Ce que tu changes là (cadeaux, actions, ordre des cases, ajout ou retrait) change la scène elle-même, et la grille suit.';
const isGrid = (e) => !!e && !!e.kind && e.kind.type === 'grid';
const rowsList = (rows) => (Array.isArray(rows) ? rows.filter((r) => r && typeof r.rule === 'string') : rows);

// What the canvas editor does with grids. `ctx`: {working(), change(after, tag),
// select(ids), format(), nextId() (a source of new element ids), readRows(scene) (the scene's
// rows read again: a list, or null)}.
export function gridOperations(ctx) {
  // "Dégrouper la grille": one case per shown trigger, in the grid's place in the stack.
  async function ungroupGrid(id) {
    const first = ctx.working() && ctx.working().elements.find((e) => e.id === id);
    if (!isGrid(first) || first.locked) return;
    const scene = first.kind.scene;
    const rows = scene ? rowsList(await ctx.readRows(scene)) : null;
    const c = ctx.working();
    const grid = c && c.elements.find((e) => e.id === id);
    if (!isGrid(grid)) return;
    if (!Array.isArray(rows) || !rows.length)
      return void toast("Cette grille n'a pas encore de cases à dégrouper (choisis sa scène).", 'info');
    if (!shownRows(grid, rows).length)
      return void toast('Aucune case à dégrouper : tous les déclencheurs de la scène sont masqués.', 'info');
    const cases = ungroupedGrid(grid, rows, c.key, ctx.nextId(), ctx.format());
    ctx.change({ ...c, elements: replacedByCases(c.elements, id, cases) }, null);
    ctx.select(cases.map((e) => e.id));
    const n = cases.length;
    toast(`Grille dégroupée : ${n} case${plural(n)}, chacune se déplace et se redimensionne seule.`, 'success', 4000);
  }
  return { ungroupGrid };
}

// The scene's own editor in a large dialog; once it closes, its pending save is awaited and the
// scene's rows are read again (`after`).
export async function editScene(sceneId, scenes, after) {
  let file;
  try {
    file = await getPresets();
  } catch (e) {
    errorToast(e);
    return;
  }
  const known = (scenes || []).find((s) => s.id === sceneId);
  const view = el('div', { class: 'crt-scene-dialog' });
  let unmount = null;
  await modal({
    title: known ? `Scène : ${known.name}` : 'Scène',
    large: true,
    body: [view],
    buttons: [{ label: 'Terminé', value: 'done', class: 'btn-primary' }],
    onOpen: (close) => {
      unmount = mountSceneEditor(view, { id: sceneId, file, back: () => close('done') });
    },
  });
  if (typeof unmount === 'function') unmount();
  try {
    await pendingRuleSave();
  } catch {
    // a failed save was already shown by the scene editor
  }
  await after();
}

// The grid's sections of the inspector. `api` is the inspector's (with gridRows(scene) — undefined
// while not read, null when unreadable —, readRows(scene), ungroupGrid(id), editScene(scene),
// importPicture(), pickGift(current), gift(id), giftName(id), scenes()); `kit` holds the
// inspector's fields (inspector-fields.js), setKind(field), setKindStep(field) and rebuild().
export function createGridEditor(api, kit) {
  let open = null; // {id, rule}: the cell being edited

  const sceneExists = (scene) => !!scene && api.scenes().some((s) => s.id === scene);
  const rowsOf = (e) => (isGrid(e) && e.kind.scene ? rowsList(api.gridRows(e.kind.scene)) : undefined);
  const rowOf = (e, rule) => {
    const rows = rowsOf(e);
    return Array.isArray(rows) ? rows.find((r) => r.rule === rule) || null : null;
  };
  // The open cell, closed once another element is selected, the element is no grid any more, or
  // its rule is no longer among the scene's rows.
  const openRule = (e) => {
    if (!open) return null;
    const rows = rowsOf(e);
    if (!isGrid(e) || e.id !== open.id || rows === null || (Array.isArray(rows) && !rowOf(e, open.rule))) {
      open = null;
      return null;
    }
    return open.rule;
  };
  const writeGrid = (change, tag) => {
    const c = api.working();
    const e = api.selected();
    if (!c || !isGrid(e)) return;
    const after = change(e);
    api.edit({ ...c, elements: c.elements.map((x) => (x.id === e.id ? after : x)) }, tag);
  };
  const setCell = (rule, field, value, tag = null) => writeGrid((g) => withCellOverride(g, rule, field, value), tag);
  const sceneButton = () =>
    kit.action('fa-pen-to-square', 'Modifier la scène (cadeaux, actions, ordre)', 'Modifier la scène', () => {
      const e = api.selected();
      if (isGrid(e) && sceneExists(e.kind.scene)) api.editScene(e.kind.scene);
    });

  // What the inspector rebuilds on: the open cell (whether it overrides the gift and the picture),
  // or the scene, the state of its rows and the scene list.
  function key(e) {
    const rule = openRule(e);
    if (!isGrid(e)) return '';
    if (rule) {
      const edit = cellOverride(e, rule);
      const row = rowOf(e, rule);
      return `cell|${rule}|${edit.gift_id != null}|${!!edit.image}|${row ? row.gift_id : ''}`;
    }
    const rows = rowsOf(e);
    const state = rows === undefined ? 'wait' : rows === null ? 'none' : JSON.stringify(rows);
    return `grid|${e.kind.scene || ''}|${state}|${e.kind.look ? e.kind.look.kind : ''}`;
  }

  function openCase(rule) {
    const e = api.selected();
    open = isGrid(e) && rule ? { id: e.id, rule } : null;
    kit.rebuild();
  }

  // ----- the grid --------------------------------------------------------------------------------
  // The grid's first sections, with the look of its cases (`look`, a [name, make] pair), as
  // [name, make] pairs.
  function sections(look) {
    // The scenes as they are listed now: the list follows their pushed changes in place.
    const options = () => {
      const scene = api.selected().kind.scene;
      const list = [['', 'Aucune scène'], ...api.scenes().map((x) => [x.id, x.name])];
      if (scene && !sceneExists(scene)) list.push([scene, 'Scène introuvable']);
      return list;
    };
    const main = () => {
      const edit = sceneButton();
      kit.live(() => (edit.disabled = !sceneExists(api.selected().kind.scene)));
      return kit.section(
        "Grille d'actions",
        kit.selectRow('Scène', options, () => api.selected().kind.scene || '', kit.setKindStep('scene')),
        edit,
        el('p', { class: 'hint' }, SCENE_NOTE),
        kit.numberRow('Actions par ligne', '', 1, 12, () => api.selected().kind.per_row ?? 6, kit.setKind('per_row')),
        kit.numberRow(
          'Taille max. des cases',
          'px',
          40,
          600,
          () => api.selected().kind.tile ?? 220,
          kit.setKind('tile'),
        ),
      );
    };
    const shown = () =>
      kit.section(
        'Afficher',
        kit.checkRow('Cadeau', () => api.selected().kind.show_gift !== false, kit.setKindStep('show_gift')),
        kit.checkRow('Action', () => api.selected().kind.show_text !== false, kit.setKindStep('show_text')),
        kit.checkRow('Prix en pièces', () => !!api.selected().kind.show_coins, kit.setKindStep('show_coins')),
      );
    return [['grid', main], look, ['grid-shown', shown]];
  }

  // The list of cells, one row per rule of the scene, written in place when the scene, its rows or
  // the overrides change; before the rows (or without any), a hint says why there are none.
  function cellList() {
    const list = el('div', { class: 'crt-cells', role: 'list', 'aria-label': 'Cases de la grille' });
    const hint = el('p', { class: 'hint' });
    const hintIcon = icon('fa-spinner fa-spin');
    const hintText = el('span');
    const holder = el('div', { class: 'crt-cells-holder' });
    const showHint = (text, loading = false) => {
      setText(hintText, loading ? ` ${text}` : text);
      place(hint, loading ? hintIcon : null, hintText);
      place(holder, hint);
    };
    const cell = (row) => {
      const now = () => row.item;
      row.eye = el('button', {
        type: 'button',
        class: 'btn btn-ghost btn-sm crt-cell-eye',
        onclick: (ev) => {
          ev.stopPropagation();
          writeGrid((g) => withCellHidden(g, now().row, !now().hidden), null);
        },
      });
      row.eyeIcon = icon('fa-eye');
      row.eye.append(row.eyeIcon);
      row.pic = el('span', { class: 'crt-cell-pic' });
      row.text = el('span', { class: 'crt-cell-text' });
      row.picture = el('span', { class: 'crt-cell-badge', title: 'Image perso' }, icon('fa-image'));
      row.edited = el('span', { class: 'crt-cell-badge', title: 'Modifiée' }, icon('fa-pen'));
      const item = el('div', {
        role: 'listitem',
        tabindex: '0',
        onclick: () => openCase(now().row.rule),
        onkeydown: (ev) => {
          if (ev.target === item && (ev.key === 'Enter' || ev.key === ' ')) {
            ev.preventDefault();
            openCase(now().row.rule);
          }
        },
      });
      return item;
    };
    const writeCell = (row, c) => {
      setAttrs(row.node, { class: `crt-cell${c.hidden ? ' hidden-el' : ''}`, 'data-rule': c.row.rule });
      setAttrs(row.eye, {
        title: c.hidden ? 'Afficher' : 'Masquer',
        'aria-label': `${c.hidden ? 'Afficher' : 'Masquer'} ${c.text}`,
      });
      setAttrs(row.eyeIcon, { class: `fa-solid ${c.hidden ? 'fa-eye-slash' : 'fa-eye'}` });
      // The cell's picture: made again only when its gift or its icon changed.
      if (changed(row, 'picture', [c.gift && c.gift.image ? c.gift : null, c.row.icon])) {
        row.pic =
          c.gift && c.gift.image
            ? giftPicture(c.gift, 'crt-cell-pic')
            : el('span', { class: 'crt-cell-pic' }, icon(rowIcon(c.row.icon)));
      }
      setText(row.text, c.text);
      place(row.node, row.pic, c.image ? row.picture : null, row.text, c.edited ? row.edited : null, row.eye);
    };
    let drawn = null;
    const draw = () => {
      const e = api.selected();
      if (!isGrid(e)) return;
      const rows = rowsOf(e);
      const now = JSON.stringify([e.kind.scene, rows === undefined ? 'wait' : rows, e.kind.cases || {}]);
      if (now === drawn) return;
      drawn = now;
      if (!e.kind.scene) return showHint('Choisissez une scène.');
      if (rows === undefined) return showHint('Chargement…', true);
      if (rows === null) return showHint('Scène introuvable : choisissez-en une autre.');
      if (!rows.length) return showHint('Aucun déclencheur activé dans cette scène.');
      const cells = rows.map((row) => {
        const edit = cellOverride(e, row.rule);
        const giftId = edit.gift_id != null ? edit.gift_id : row.gift_id;
        return {
          row,
          hidden: typeof edit.hidden === 'boolean' ? edit.hidden : !!row.hidden,
          text: cellText(e, row),
          gift: giftId != null ? api.gift(giftId) : null,
          image: !!edit.image,
          edited: cellEdited(e, row.rule),
        };
      });
      keyedRows(list, cells, { key: (c) => c.row.rule, build: cell, update: writeCell });
      place(holder, list);
    };
    kit.live(draw);
    return holder;
  }

  // The grid's last sections, as [name, make] pairs: its cells and the ungrouping.
  function tail() {
    const cells = () =>
      kit.section(
        'Cases',
        cellList(),
        el(
          'p',
          { class: 'hint' },
          "Cliquez une case (ou double-cliquez-la dans l'aperçu) pour changer son texte, son cadeau, son image ou ses couleurs.",
        ),
      );
    const ungrouping = () => {
      const ungroup = kit.action('fa-object-ungroup', 'Dégrouper la grille', 'Dégrouper la grille', () =>
        api.ungroupGrid(api.selected().id),
      );
      kit.live(() => (ungroup.disabled = !!api.selected().locked));
      return kit.section(
        'Dégrouper',
        ungroup,
        el(
          'p',
          { class: 'hint' },
          "Chaque case devient un élément à part, à la même place : tu la déplaces, l'agrandis, la tournes seule. Elle reste liée à son déclencheur.",
        ),
      );
    };
    return [
      ['cells', cells],
      ['ungroup', ungrouping],
    ];
  }

  // ----- one cell --------------------------------------------------------------------------------
  // The cell editor's parts as [name, make] pairs, or null when no cell is open. Each part reads
  // the cell as it is now (its overrides, its scene's row), so that a gift or a picture chosen
  // leaves the keyboard where it is.
  function cell(e) {
    const rule = openRule(e);
    if (!rule) return null;
    const now = () => cellOverride(api.selected(), rule);
    const rowNow = () => rowOf(api.selected(), rule) || { rule, name: '', text: '' };
    const giftOf = () => (now().gift_id != null ? now().gift_id : rowNow().gift_id);
    const title = () => {
      const node = el('h4', { class: 'crt-cell-title' });
      kit.live(() => {
        if (!isGrid(api.selected())) return;
        const text = `Case : ${cellText(api.selected(), rowNow())}`;
        if (node.textContent !== text) node.textContent = text;
      });
      return node;
    };
    const text = () => {
      const row = kit.textRow(
        'Texte',
        '',
        () => now().text || '',
        (v) => setCell(rule, 'text', v.slice(0, 300), `case:${rule}:text`),
      );
      const area = row.querySelector('textarea');
      kit.live(() => {
        if (isGrid(api.selected())) setAttrs(area, { placeholder: rowNow().text || rowNow().name || '' });
      });
      return kit.section('Texte', row);
    };
    const gift = () => {
      let pic = icon('fa-gift');
      const nameText = el('span');
      const line = el('p', { class: 'crt-gift-name crt-cell-gift' }, pic, nameText);
      const change = kit.action('fa-arrows-rotate', 'Changer de cadeau', 'Changer de cadeau', async () => {
        const id = await api.pickGift(giftOf());
        if (id !== null) setCell(rule, 'gift_id', id);
      });
      const byDefault = kit.action('fa-rotate-left', 'par défaut', 'Le cadeau de la scène', () =>
        setCell(rule, 'gift_id', null),
      );
      const hint = el(
        'p',
        { class: 'hint' },
        "Ici, le cadeau ne change que sur l'overlay. Pour changer le vrai cadeau et l'action du déclencheur : « Modifier la scène ».",
      );
      const scene = sceneButton();
      const node = kit.section('Cadeau');
      kit.live(() => {
        if (!isGrid(api.selected())) return;
        const id = giftOf();
        const found = id != null ? api.gift(id) : null;
        if (changed(line, 'picture', found && found.image ? found : null))
          pic = found && found.image ? giftPicture(found) : icon('fa-gift');
        place(line, pic, nameText);
        setText(nameText, ` ${id != null ? api.giftName(id) : 'Aucun cadeau'}`);
        scene.disabled = !sceneExists(api.selected().kind.scene);
        kit.placeRows(node, [line, change, now().gift_id != null && byDefault, hint, scene], { ends: [byDefault] });
      });
      return node;
    };
    const picture = () => {
      const choose = kit.action('fa-image', 'Importer une image', 'Image perso', async () => {
        const file = await api.importPicture();
        if (file) setCell(rule, 'image', file);
      });
      const remove = kit.action('fa-xmark', "Retirer l'image perso", "Retirer l'image perso", () =>
        setCell(rule, 'image', null),
      );
      const hint = el('p', { class: 'hint' }, 'Une image du PC à la place du cadeau de cette case.');
      const node = kit.section('Image perso');
      kit.live(() => {
        if (!isGrid(api.selected())) return;
        const has = !!now().image;
        const label = has ? " Remplacer l'image" : ' Importer une image';
        if (choose.lastChild.data !== label) choose.lastChild.data = label;
        kit.placeRows(node, [choose, has ? remove : hint], { ends: [remove] });
      });
      return node;
    };
    const colour = (label, field) => {
      const fallback = () => colourOr((api.selected().style || {})[field], null) || CELL_COLOURS[field];
      const row = kit.colourRow(
        label,
        () => colourOr(now()[field], null) || fallback(),
        (v) => setCell(rule, field, v, `case:${rule}:${field}`),
      );
      const reset = kit.action('fa-rotate-left', 'par défaut', 'La couleur de la grille', () =>
        setCell(rule, field, null),
      );
      reset.classList.add('crt-cell-default');
      kit.live(() => {
        // Pressed, it hides once the keyboard leaves it.
        if (isGrid(api.selected())) hideKept(reset, !colourOr(now()[field], null));
      });
      return el('div', { class: 'crt-cell-colour' }, row, reset);
    };
    const resetAll = () => {
      const b = kit.action('fa-rotate-left', 'Réinitialiser la case', 'Réinitialiser la case', () =>
        writeGrid((g) => withoutCellOverrides(g, rule), null),
      );
      kit.live(() => {
        // Once the case is as the grid draws it, the button keeps the keyboard, marked unusable.
        if (isGrid(api.selected())) markBusy(b, !Object.keys(now()).length);
      });
      return b;
    };
    return [
      [
        'back',
        () =>
          el(
            'button',
            { type: 'button', class: 'btn btn-ghost btn-sm crt-cell-back', onclick: () => openCase(null) },
            '← Grille',
          ),
      ],
      ['title', title],
      ['text', text],
      ['gift', gift],
      ['picture', picture],
      [
        'colours',
        () => kit.section('Couleurs', colour('Fond', 'fill'), colour('Contour', 'border'), colour('Texte', 'color')),
      ],
      ['reset', resetAll],
    ].map(([name, make]) => [`cell|${rule}|${name}`, make]);
  }

  return { key, sections, tail, cell, openCase };
}
