// The speech page's "Exceptions" card: the viewers always read and never read.
import { el, icon, onEnter } from '../../runtime/dom.js';
import { toast } from '../../runtime/toast.js';
import { copyText, registerMenuProvider, SEPARATOR } from '../../runtime/menu.js';
import { keyedRows, place, rowOf, setText, settle } from '../../runtime/drawing.js';
import { createVoiceField } from './voice-picker.js';
import { LIST_NAMES, MAX_NAME_TYPED, additionRefusal, cleanName, nameBlocks } from './tts-rules.js';
import { cardHeader } from './tts-fields.js';
import { focusShown } from '../../runtime/focus.js';

// How many names a block of a list holds: each block is laid out (and looked at by the engine)
// on its own, so that a name removed from a list of a thousand costs its block, not the list.
// Sixty names fill whole lines of two to six names, so that a block's end is seldom seen.
const BLOCK_NAMES = { allow: 25, block: 60 };

// A list's entries as shown: the names, and for « Toujours lus » their voices.
const copyEntries = (entries) =>
  entries.map((e) => (typeof e === 'string' ? e : { user: e.user, voice: e.voice ?? null }));
// Whether two lists of entries show the same.
function sameEntries(a, b) {
  if (!b || a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) {
    const x = a[i];
    const y = b[i];
    if (typeof x === 'string' ? x !== y : x.user !== y.user || (x.voice ?? null) !== y.voice) return false;
  }
  return true;
}

// Gives the focus to `node` itself, made focusable by script only, without scrolling.
function focusOn(node) {
  if (!node.isConnected) return;
  if (!node.matches('button, input, [tabindex]')) node.setAttribute('tabindex', '-1');
  focusShown(node);
}

// Answers the card's drawing.
export function ttsExceptionsCard(tp) {
  // A list's column, made once: `update()` writes the list's rows in place, each viewer's row made
  // once and written only where it changed, so that a change costs the rows it touches.
  function listColumn(list) {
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
      settle(input);
      tp.change((c) => (list === 'allow' ? c.allow.push({ user: name, voice: null }) : c.block.push(name)), true);
    };
    onEnter(input, add);
    const nameOf = list === 'allow' ? (e) => e.user : (e) => e;
    // A viewer is known by the name, never by where it stands: the list may have changed since the
    // row was drawn.
    const at = (c, user) => (list === 'allow' ? c.allow.findIndex((e) => e.user === user) : c.block.indexOf(user));
    const remove = (user) =>
      tp.change((c) => {
        const i = at(c, user);
        if (i >= 0) (list === 'allow' ? c.allow : c.block).splice(i, 1);
      }, true);
    // The rows made, by name, each with what it holds on to (its voice field, its menu), let go
    // once gone.
    const rows = new Map();
    const letGo = (row) => row.stops.splice(0).forEach((f) => f());

    const menu = (row, ...first) =>
      registerMenuProvider(row.node, () => [
        ...first,
        {
          label: 'Copier le pseudo',
          icon: 'fa-copy',
          onSelect: () => copyText(`@${nameOf(row.item)}`, 'Pseudo copié'),
        },
        SEPARATOR,
        { label: 'Retirer', icon: 'fa-xmark', danger: true, onSelect: () => remove(nameOf(row.item)) },
      ]);

    // A viewer's row, made once per name: its « Retirer » and (always read) its voice.
    function build(row) {
      const user = nameOf(row.item);
      row.remove = el(
        'button',
        {
          type: 'button',
          class: 'btn btn-ghost btn-sm tts-remove',
          title: 'Retirer',
          'aria-label': 'Retirer',
          onclick: () => remove(nameOf(row.item)),
        },
        icon('fa-xmark'),
      );
      row.stops = [];
      // A name moved to another block has its row made again there.
      const before = rows.get(user);
      if (before && before !== row) letGo(before);
      rows.set(user, row);
      if (list !== 'allow') {
        row.node = el('span', { class: 'tts-chip tts-block-chip', 'data-user': user }, `@${user}`, row.remove);
        row.stops.push(menu(row));
        return row.node;
      }
      row.field = createVoiceField({
        title: `Voix de @${user}`,
        allowDefault: true,
        defaultVoice: () => tp.config.default_voice,
        onPick: (id) =>
          tp.change((c) => {
            const i = at(c, nameOf(row.item));
            if (i >= 0) c.allow[i].voice = id;
          }, true),
      });
      row.stops.push(() => row.field.destroy());
      row.node = el(
        'div',
        { class: 'tts-allow-row', 'data-user': user },
        el('span', { class: 'tts-user' }, `@${user}`),
        row.field.node,
        row.remove,
      );
      row.stops.push(
        menu(row, {
          label: 'Changer la voix…',
          icon: 'fa-microphone-lines',
          onSelect: () => row.field.button.click(),
        }),
      );
      return row.node;
    }

    // A row with the default voice shows that voice's name: written when the voice or the default
    // voice changed.
    function write(row, entry) {
      if (list !== 'allow') return;
      const shown = [entry.voice ?? null, tp.config.default_voice];
      if (row.shown && row.shown[0] === shown[0] && row.shown[1] === shown[1]) return;
      row.shown = shown;
      row.field.set(shown[0]);
    }

    // The control of a row that has the focus, by its role.
    const controls = (row) =>
      list === 'allow'
        ? { remove: row.remove, voice: row.field.button, sample: row.field.sample }
        : { remove: row.remove };

    const count = el('span', { class: 'badge badge-muted tts-count' });
    const head = el('h4', null, LIST_NAMES[list], ' ', count);
    const hint = el(
      'p',
      { class: 'hint' },
      list === 'allow'
        ? "Lus même hors des groupes cochés, avec leur voix. Entrez le @pseudo ou l'identifiant TikTok (pas le nom affiché, que n'importe qui peut copier)."
        : "Jamais lus, quel que soit leur groupe. Entrez le @pseudo, le nom affiché ou l'identifiant TikTok.",
    );
    const adding = el(
      'div',
      { class: 'form-row' },
      el('div', { class: 'input-prefix' }, el('span', null, '@'), input),
      el(
        'button',
        { type: 'button', class: 'btn btn-secondary btn-sm tts-add', onclick: add },
        icon('fa-plus'),
        ' Ajouter',
      ),
    );
    // The list holds blocks of names, each block the rows of its names.
    const box = el('div', {
      class: list === 'allow' ? 'tts-allow-list' : 'tts-block-list',
      role: 'group',
      'aria-label': `Liste ${LIST_NAMES[list]}`,
    });
    const blockClass = list === 'allow' ? 'tts-allow-block' : 'tts-chips tts-block-names';
    const empty = el('p', { class: 'hint tts-empty' }, "Personne pour l'instant.");
    const node = el('div', { class: `tts-list tts-list-${list}` });
    let shownEntries = null;
    let shownNames = [];
    let shownDefault;
    let home = new Map();
    let blocksMade = 0;

    // The row whose control has the focus, and the control's role, before a draw.
    function focused() {
      const active = document.activeElement;
      if (!active || !box.contains(active)) return null;
      const rowNode = active.closest('[data-user]');
      const row = rowNode && rows.get(rowNode.dataset.user);
      if (!row || row.node !== rowNode) return null;
      const role = Object.entries(controls(row)).find(([, n]) => n === active);
      return role ? { row, name: nameOf(row.item), role: role[0] } : null;
    }

    // A name whose row had the focus and moved to another block (its row made again there) keeps
    // it on the same control. A name gone leaves the keyboard where the drawing put it: on the list
    // (or the column, once the list is empty), never on another name's control.
    function keepFocus(lost, blocks) {
      const block = blocks.find((b) => b.names.includes(lost.name));
      const blockRow = block && rowOf(box, block.id);
      const row = blockRow && rowOf(blockRow.node, lost.name);
      const target = row && controls(row)[lost.role];
      if (target && !target.hidden) focusOn(target);
    }

    function update() {
      const entries = list === 'allow' ? tp.config.allow : tp.config.block;
      const def = tp.config.default_voice;
      if (sameEntries(entries, shownEntries) && (list !== 'allow' || def === shownDefault)) return;
      shownEntries = copyEntries(entries);
      shownDefault = def;
      setText(count, String(entries.length));
      const lost = focused();
      const byName = new Map(entries.map((e) => [nameOf(e), e]));
      const names = entries.map(nameOf);
      const blocks = nameBlocks(names, home, BLOCK_NAMES[list], () => `${list}-${++blocksMade}`);
      home = new Map();
      for (const b of blocks) for (const n of b.names) home.set(n, b.id);
      keyedRows(box, blocks, {
        key: (b) => b.id,
        build: () => el('div', { class: blockClass }),
        // A block whose rows show what they showed is left as it is.
        update: (blockRow, b) => {
          const items = b.names.map((n) => byName.get(n));
          const rowsDefault = list === 'allow' ? def : null;
          if (blockRow.def === rowsDefault && sameEntries(items, blockRow.shown)) return;
          blockRow.shown = copyEntries(items);
          blockRow.def = rowsDefault;
          keyedRows(blockRow.node, items, { key: nameOf, build, update: write });
        },
      });
      place(node, head, hint, adding, entries.length ? box : empty);
      if (lost && !box.contains(lost.row.node) && byName.has(lost.name)) keepFocus(lost, blocks);
      for (const n of shownNames) {
        const row = !byName.has(n) && rows.get(n);
        if (!row) continue;
        letGo(row);
        rows.delete(n);
      }
      shownNames = names;
    }
    const destroy = () => {
      for (const row of rows.values()) letGo(row);
      rows.clear();
    };
    return { node, update, destroy };
  }

  // Made once; `update()` shows the page's copy.
  function exceptionsCard() {
    const columns = [listColumn('allow'), listColumn('block')];
    tp.fields.push({ destroy: () => columns.forEach((c) => c.destroy()) });
    const node = el(
      'div',
      { class: 'card tts-exceptions' },
      cardHeader('fa-user-gear', 'Exceptions'),
      el(
        'div',
        { class: 'card-body' },
        el(
          'div',
          { class: 'tts-columns' },
          columns.map((c) => c.node),
        ),
        el('p', { class: 'hint' }, 'Majuscules et accents ignorés.'),
      ),
    );
    const update = () => columns.forEach((c) => c.update());
    update();
    return { node, update };
  }
  return { exceptionsCard };
}
