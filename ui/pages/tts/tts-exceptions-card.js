// The speech page's "Exceptions" card: the viewers always read and never read.
import { el, icon, onEnter } from '../../runtime/dom.js';
import { toast } from '../../runtime/toast.js';
import { copyText, registerMenuProvider, SEPARATOR } from '../../runtime/menu.js';
import { createVoiceField } from './voice-picker.js';
import { LIST_NAMES, MAX_NAME_TYPED, additionRefusal, cleanName } from './tts-rules.js';
import { cardHeader } from './tts-fields.js';
import { inPage, keyedRows, redraw, settle } from '../../runtime/redraw.js';

// Answers the card's drawing.
export function ttsExceptionsCard(tp) {
  // A list's column, made once: `update()` draws its rows again, each viewer's row built anew only
  // when what it shows changed, so that a change costs the rows it touches.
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
    // A viewer is known by the name, never by where it stands: the list may have changed since the
    // row was drawn.
    const at = (c, user) => (list === 'allow' ? c.allow.findIndex((e) => e.user === user) : c.block.indexOf(user));
    const remove = (user) =>
      tp.change((c) => {
        const i = at(c, user);
        if (i >= 0) (list === 'allow' ? c.allow : c.block).splice(i, 1);
      }, true);
    // What each row drawn holds on to (its voice field, its menu), let go once the row is gone.
    const held = new Map();

    function row(entry) {
      const user = entry.user;
      const removeButton = el(
        'button',
        {
          type: 'button',
          class: 'btn btn-ghost btn-sm tts-remove',
          title: 'Retirer',
          'aria-label': 'Retirer',
          onclick: () => remove(user),
        },
        icon('fa-xmark'),
      );
      let node;
      const stops = [];
      if (list === 'allow') {
        const field = createVoiceField({
          title: `Voix de @${user}`,
          allowDefault: true,
          defaultVoice: () => tp.config.default_voice,
          onPick: (id) =>
            tp.change((c) => {
              const i = at(c, user);
              if (i >= 0) c.allow[i].voice = id;
            }, true),
        });
        field.set(entry.voice ?? null);
        stops.push(() => field.destroy());
        node = el(
          'div',
          { class: 'tts-allow-row', 'data-user': user },
          el('span', { class: 'tts-user' }, `@${user}`),
          field.node,
          removeButton,
        );
        stops.push(
          registerMenuProvider(node, () => [
            {
              label: 'Changer la voix…',
              icon: 'fa-microphone-lines',
              onSelect: () => inPage(node).querySelector('.tts-voice-button').click(),
            },
            { label: 'Copier le pseudo', icon: 'fa-copy', onSelect: () => copyText(`@${user}`, 'Pseudo copié') },
            SEPARATOR,
            { label: 'Retirer', icon: 'fa-xmark', danger: true, onSelect: () => remove(user) },
          ]),
        );
      } else {
        node = el('span', { class: 'tts-chip tts-block-chip', 'data-user': user }, `@${user}`, removeButton);
        stops.push(
          registerMenuProvider(node, () => [
            { label: 'Copier le pseudo', icon: 'fa-copy', onSelect: () => copyText(`@${user}`, 'Pseudo copié') },
            SEPARATOR,
            { label: 'Retirer', icon: 'fa-xmark', danger: true, onSelect: () => remove(user) },
          ]),
        );
      }
      held.set(node, stops);
      return node;
    }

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
    const box = el('div', { class: list === 'allow' ? 'tts-allow-list' : 'tts-chips tts-block-list' });
    const empty = el('p', { class: 'hint tts-empty' }, "Personne pour l'instant.");
    const node = el('div', { class: `tts-list tts-list-${list}` });

    function update() {
      const entries = list === 'allow' ? tp.config.allow : tp.config.block.map((user) => ({ user }));
      count.textContent = String(entries.length);
      const rows = keyedRows(box, entries, {
        key: (e) => e.user,
        // A row with the default voice shows that voice's name.
        deps: (e) => (list === 'allow' ? [e.user, e.voice ?? null, tp.config.default_voice] : e.user),
        build: row,
      });
      redraw(box, ...rows);
      const drawn = new Set(rows);
      for (const [n, stops] of held) {
        if (drawn.has(n)) continue;
        stops.forEach((f) => f());
        held.delete(n);
      }
      redraw(node, head, hint, adding, entries.length ? box : empty);
    }
    const destroy = () => {
      for (const stops of held.values()) stops.forEach((f) => f());
      held.clear();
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
