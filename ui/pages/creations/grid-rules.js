// What the editor computes on an action grid without any page: the cell under a point, a cell's
// overrides set and removed, and a grid turned into one case per shown trigger. The cells are
// laid out by the same computation as the overlay page's, so that a double click and an
// ungrouped grid match what the page shows.
import { colourOr, gridCells, gridLayout, newElement } from '../../../overlay-pages/shared/creation-model.js';
import { clampElement } from './editor-rules.js';

const OVERRIDE_FIELDS = ['text', 'gift_id', 'image', 'fill', 'border', 'color', 'hidden'];
export const CELL_COLOURS = Object.freeze({ fill: '#000000', border: '#f5c542', color: '#ffffff' });

const kindOf = (e) => (e && e.kind) || {};
const isGrid = (e) => kindOf(e).type === 'grid';
const validRows = (rows) => (Array.isArray(rows) ? rows.filter((r) => r && typeof r.rule === 'string') : []);

// The rows of `rows` the grid shows: the override's `hidden`, else the row's own.
export function shownRows(grid, rows) {
  const edits = kindOf(grid).cases || {};
  return validRows(rows).filter((r) => {
    const edit = edits[r.rule] || {};
    return !(typeof edit.hidden === 'boolean' ? edit.hidden : !!r.hidden);
  });
}

// The grid's cells in page pixels: {rule, x, y, side} for each shown row, and the scale of the
// cells against the grid's tile size.
export function gridBoxes(grid, rows) {
  const shown = shownRows(grid, rows);
  const k = kindOf(grid);
  const layout = gridLayout(grid.w, grid.h, shown.length, k.per_row ?? 6, k.tile ?? 220);
  return {
    scale: layout.scale,
    side: layout.side,
    cells: layout.cells.map((c, i) => ({ rule: shown[i].rule, x: grid.x + c.x, y: grid.y + c.y, side: layout.side })),
  };
}

// The rule of the cell under the page point `p`, or null (between cells, outside, or no rows).
export function cellAt(grid, rows, p) {
  if (!isGrid(grid) || !p) return null;
  for (const c of gridBoxes(grid, rows).cells)
    if (p.x >= c.x && p.x <= c.x + c.side && p.y >= c.y && p.y <= c.y + c.side) return c.rule;
  return null;
}

// The overrides of one cell (an empty object when it has none).
export function cellOverride(grid, rule) {
  const edits = kindOf(grid).cases;
  return (edits && typeof edits === 'object' && edits[rule]) || {};
}

// A stored override may carry empty keys (an empty picture name): they say nothing.
const said = (v) => v !== null && v !== undefined && v !== '';

// Whether a cell's override holds anything besides `hidden`.
export const cellEdited = (grid, rule) =>
  Object.entries(cellOverride(grid, rule)).some(([f, v]) => f !== 'hidden' && said(v));

// The grid with the override `field` of the cell `rule` set to `value`; null, undefined and an
// empty text remove the key, and an override left empty is removed.
export function withCellOverride(grid, rule, field, value) {
  if (!OVERRIDE_FIELDS.includes(field)) return grid;
  const cases = { ...(kindOf(grid).cases || {}) };
  const edit = { ...(cases[rule] || {}) };
  edit[field] = value;
  for (const f of Object.keys(edit)) if (!said(edit[f])) delete edit[f];
  if (Object.keys(edit).length) cases[rule] = edit;
  else delete cases[rule];
  return { ...grid, kind: { ...grid.kind, cases } };
}

// The grid with every override of the cell `rule` removed.
export function withoutCellOverrides(grid, rule) {
  const cases = { ...(kindOf(grid).cases || {}) };
  delete cases[rule];
  return { ...grid, kind: { ...grid.kind, cases } };
}

// The grid with the cell shown or hidden; a choice equal to the row's own is no override.
export function withCellHidden(grid, row, hidden) {
  return withCellOverride(grid, row.rule, 'hidden', hidden === !!row.hidden ? null : hidden);
}

const scaled = (v, scale) => Math.round((Number(v) || 0) * scale);

// The case elements a grid becomes, one per shown row, each at its cell's place and tied to its
// trigger; `nextId` gives new element ids. An empty list when there is nothing to ungroup.
export function ungroupedGrid(grid, rows, key, nextId, format) {
  const k = kindOf(grid);
  const shown = shownRows(grid, rows);
  const boxes = gridBoxes(grid, shown).cells;
  const cells = gridCells({ kind: { ...k, cases: k.cases || {} } }, shown, key);
  const { scale, side } = gridBoxes(grid, shown);
  const style = grid.style || {};
  const fillAlpha = Number(style.fill_alpha) > 0 ? style.fill_alpha : 100;
  return shown.map((row, i) => {
    const cell = cells[i];
    const edit = cellOverride(grid, row.rule);
    const made = newElement('case', format, { id: nextId(), look: structuredClone(k.look || undefined) });
    const own = { ...style };
    if (colourOr(edit.fill, null)) {
      own.fill = colourOr(edit.fill, null);
      own.fill_alpha = fillAlpha;
    }
    own.border = cell.border || colourOr(style.border, null) || CELL_COLOURS.border;
    own.color = cell.color || colourOr(style.color, null) || CELL_COLOURS.color;
    own.font_size = Number.isFinite(style.font_size) ? Math.max(8, scaled(style.font_size, scale)) : 48;
    if (Number(style.border_px) > 0) own.border_px = Math.max(1, scaled(style.border_px, scale));
    if (style.radius !== undefined) own.radius = scaled(style.radius, scale);
    if (style.outline_px !== undefined) own.outline_px = scaled(style.outline_px, scale);
    const kind = {
      ...made.kind,
      gift_id: k.show_gift !== false && cell.gift_id != null ? cell.gift_id : null,
      text: k.show_text !== false ? cell.text : '',
      picture: typeof edit.image === 'string' ? edit.image : '',
      gift_anim: !!k.gift_anim,
      react: !!k.react,
      link: { scene: k.scene, rule: row.rule },
    };
    return clampElement(
      {
        ...made,
        name: typeof row.name === 'string' && row.name ? row.name : 'Case',
        x: Math.round(boxes[i].x),
        y: Math.round(boxes[i].y),
        w: side,
        h: side,
        opacity: grid.opacity ?? 100,
        style: own,
        kind,
      },
      format,
    );
  });
}

// The elements with the grid `gridId` replaced, in its place in the stack, by `cases`.
export function replacedByCases(elements, gridId, cases) {
  return elements.flatMap((e) => (e.id === gridId ? cases : [e]));
}

// What a cell's row says: the override's text, else the row's text, else its name.
export function cellText(grid, row) {
  const edit = cellOverride(grid, row.rule);
  const text = typeof edit.text === 'string' && edit.text ? edit.text : row.text || row.name || '';
  return text || 'Sans texte';
}
