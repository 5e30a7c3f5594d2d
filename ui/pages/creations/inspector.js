// The editor's inspector: the creation's name with nothing selected; with one element, its
// position and size, a gift's gift, a grid's scene and layout, a WIN element's overlay, what a
// gift, a grid or a case with a gift does in live (with the reaction test) and, for texts and
// cases, their text and colours; with several, the selection's box, its size as a whole, group,
// align, distribute, same size and lock. Every change goes through
// the editor with a merge tag per element and field, so that typing is one history step. Values
// are shown again from the working copy whenever a field is left.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { colourField } from '../../../overlay-pages/shared/creation-model.js';
import { ALIGNMENTS, DISTRIBUTIONS, boundsOf, clampElement, plural } from './editor-rules.js';
import { frameDialog } from './frame-dialog.js';
import { canPutInFrame, caseFromElement, dressCase } from './frame-rules.js';
import { isFrameId } from '../../../overlay-pages/shared/creation-model.js';
import { formeOf, libraryFrame } from '../../../overlay-pages/shared/creation-frames.js';

const hold = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

// `api`: {working(), selected() (the one selected element or null), selection() (the selected
// elements), edit(after, tag), scenes(), wins(), giftName(id), pickGift(current) (the chosen id or
// null), testReaction(element), tryOn(creation or null) (the preview shows that copy until
// null), and the selection's operations: group(), ungroup(), align(how),
// distribute(axis), sameSize(), lock(on), duplicate(), remove(), scaleTo(base, axis, value) (the
// elements `base` as they were, scaled to the width ('w') or height ('h') `value`)}.
export function createInspector(panel, api) {
  let shownId = undefined;
  const fields = []; // {input, read()} to show the stored values again
  const lives = []; // {node, read()}: texts shown again after every change

  const numberRow = (label, unit, min, max, read, write) => {
    const input = el('input', {
      type: 'number',
      class: 'form-control',
      min: String(min),
      max: String(max),
      'aria-label': label,
    });
    input.addEventListener('input', () => {
      const n = Number(input.value);
      if (input.value === '' || !Number.isFinite(n)) return;
      write(hold(Math.round(n), min, max));
    });
    input.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') input.blur();
    });
    input.addEventListener('blur', () => show());
    fields.push({ input, read: () => String(read()) });
    return el('label', { class: 'crt-field' }, el('span', null, label), input, el('span', { class: 'hint' }, unit));
  };

  const colourRow = (label, read, write) => {
    const picker = el('input', { type: 'color', 'aria-label': `${label} (palette)` });
    const text = el('input', {
      type: 'text',
      class: 'form-control',
      maxlength: '7',
      spellcheck: 'false',
      'aria-label': label,
    });
    const apply = (value) => {
      const c = colourField(value);
      text.classList.toggle('invalid', !c);
      if (c) write(c);
    };
    picker.addEventListener('input', () => apply(picker.value));
    text.addEventListener('input', () => apply(text.value));
    text.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') text.blur();
    });
    text.addEventListener('blur', () => show());
    fields.push({ input: text, read }, { input: picker, read });
    return el('label', { class: 'crt-field' }, el('span', null, label), picker, text);
  };

  const textRow = (label, placeholder, read, write) => {
    const area = el('textarea', {
      class: 'form-control',
      rows: '2',
      maxlength: '300',
      placeholder,
      'aria-label': label,
    });
    area.addEventListener('input', () => write(area.value));
    area.addEventListener('blur', () => show());
    fields.push({ input: area, read });
    return el('label', { class: 'crt-field crt-field-text' }, el('span', null, label), area);
  };

  // What the panel is built for: the element, its kind, its library frame, and the scenes and WIN
  // overlays its lists offer.
  const keyOf = (e) =>
    several().length > 1
      ? manyKey(several())
      : e
        ? `${e.id}|${e.kind && e.kind.type}|${e.kind && e.kind.lib ? e.kind.lib.frame : ''}|${listKey()}|${
            e.kind && e.kind.gift_id
          }`
        : null;
  const several = () => (api.selection ? api.selection() : []);
  // Several: their ids, and what the buttons say (one group or not, all locked or not).
  const manyKey = (list) => {
    const first = casesOf(list)[0];
    const frame = first && first.kind.lib ? first.kind.lib.frame : '';
    return `many|${list.map((x) => x.id).join(',')}|${oneGroup(list)}|${list.every((x) => x.locked)}|${frame}`;
  };
  const casesOf = (list) => list.filter((x) => x.kind && x.kind.type === 'case');
  const oneGroup = (list) => list.every((x) => x.group && x.group === list[0].group);
  const listKey = () =>
    JSON.stringify([
      (api.scenes ? api.scenes() : []).map((x) => [x.id, x.name]),
      (api.wins ? api.wins() : []).map((x) => [x.id, x.name]),
    ]);

  const checkRow = (label, read, write) => {
    const box = el('input', { type: 'checkbox', 'aria-label': label });
    box.checked = !!read();
    box.addEventListener('change', () => write(box.checked));
    return el('label', { class: 'crt-field crt-check' }, box, el('span', null, label));
  };
  const selectRow = (label, options, current, write) => {
    const select = el(
      'select',
      { class: 'form-control', 'aria-label': label },
      options.map(([value, text]) => el('option', { value }, text)),
    );
    select.value = current;
    select.addEventListener('change', () => write(select.value));
    return el('label', { class: 'crt-field crt-field-text' }, el('span', null, label), select);
  };
  // A change of a kind's field that is a step of its own (no merge tag).
  const setKindStep = (field) => (value) => {
    const c = api.working();
    const e = api.selected();
    if (!c || !e) return;
    const after = { ...e, kind: { ...e.kind, [field]: value } };
    api.edit({ ...c, elements: c.elements.map((x) => (x.id === e.id ? after : x)) }, null);
  };

  const section = (title, ...rows) => el('div', { class: 'crt-section' }, el('h4', null, title), rows);
  // The frame library's try-on: the cases `ids` (each first made a case by `before`) shown with
  // the dialog's change in the preview, nothing recorded; null shows the working copy again.
  const tryOnCases =
    (ids, before = (x) => x) =>
    (dress) => {
      const c = api.working();
      if (!api.tryOn || !c) return;
      api.tryOn(dress ? { ...c, elements: c.elements.map((x) => (ids.has(x.id) ? dress(before(x)) : x)) } : null);
    };
  // "Mettre dans un cadre…": an image or a gift becomes a case in a library frame, only once the
  // dialog applies.
  const putInFrameSection = (e) =>
    section(
      'Cadre',
      el(
        'button',
        {
          type: 'button',
          class: 'btn btn-secondary btn-sm crt-put-in-frame',
          disabled: !canPutInFrame(e),
          onclick: async () => {
            const id = api.selected().id;
            const dress = await frameDialog(caseFromElement(api.selected()), {
              tryOn: tryOnCases(new Set([id]), caseFromElement),
            });
            const c = api.working();
            if (!dress || !c) return;
            api.edit({ ...c, elements: c.elements.map((x) => (x.id === id ? dress(caseFromElement(x)) : x)) }, null);
          },
        },
        icon('fa-images'),
        ' Mettre dans un cadre…',
      ),
    );

  // Writes `change` (element → element) to the selected element under the tag of `field`.
  const editElement = (field, change) => {
    const c = api.working();
    const e = api.selected();
    if (!c || !e) return;
    const after = change(e);
    api.edit({ ...c, elements: c.elements.map((x) => (x.id === e.id ? after : x)) }, `prop:${e.id}:${field}`);
  };
  const format = () => (api.working() && api.working().format === 'portrait' ? 'portrait' : 'paysage');
  const styleOf = (e) => e.style || {};
  const setStyle = (field) => (value) =>
    editElement(field, (e) => ({ ...e, style: { ...styleOf(e), [field]: value } }));
  const setKind = (field) => (value) => editElement(field, (e) => ({ ...e, kind: { ...e.kind, [field]: value } }));

  const action = (ic, label, title, onclick, cls = 'btn btn-secondary btn-sm') =>
    el('button', { type: 'button', class: cls, title, onclick }, icon(ic), label ? ` ${label}` : null);
  const footer = () =>
    el(
      'div',
      { class: 'crt-inspector-foot' },
      action('fa-clone', 'Dupliquer', 'Dupliquer (Ctrl+D)', () => api.duplicate()),
      action('fa-trash', 'Supprimer', 'Supprimer (Suppr)', () => api.remove(), 'btn btn-danger btn-sm'),
    );

  // The box of the selection and the note on its locked ones.
  const geometryText = () => {
    const list = several();
    const b = boundsOf(list);
    if (!b) return '';
    const k = list.filter((x) => x.locked).length;
    const locked = k ? ` · ${k} verrouillé${plural(k)} (ignoré${plural(k)} pour aligner et répartir)` : '';
    return `X ${b.x} · Y ${b.y} · L ${b.w} · H ${b.h} px${locked}`;
  };
  const freeBox = () => boundsOf(several().filter((x) => !x.locked));
  // A size of the whole: each input scales the elements as they were when the field got the
  // focus, so that typing 500 through 5 and 50 loses nothing on the way.
  const wholeSize = (label, axis) => {
    let base = null;
    const row = numberRow(
      label,
      'px',
      4,
      4000,
      () => (freeBox() ? freeBox()[axis] : ''),
      (v) => api.scaleTo(base || several(), axis, v),
    );
    const input = row.querySelector('input');
    input.disabled = !freeBox();
    input.addEventListener('focus', () => (base = several()));
    input.addEventListener('blur', () => (base = null));
    return row;
  };

  // The library frame section of a case (`e`), whose button runs `open`; `ids`: the cases that
  // "Retirer le cadre" takes the frame from (several: only that besides the dialog).
  const librarySection = (e, open, ids = null) => {
    const lib = e.kind.lib || {};
    const frame = isFrameId(lib.frame) ? libraryFrame(lib.frame) : null;
    return frame
      ? section(
          'Cadre de la bibliothèque',
          el('p', { class: 'crt-frame-name' }, icon('fa-crown'), ` ${frame.name}`),
          el(
            'button',
            { type: 'button', class: 'btn btn-secondary btn-sm', onclick: open },
            'Changer de cadre ou de fond…',
          ),
          ids ? null : libraryFields(frame),
          el(
            'button',
            {
              type: 'button',
              class: 'btn btn-secondary btn-sm crt-frame-remove',
              onclick: () => {
                const c = api.working();
                const from = ids || new Set([api.selected().id]);
                api.edit({ ...c, elements: c.elements.map((x) => (from.has(x.id) ? dressCase(x, null) : x)) }, null);
              },
            },
            icon('fa-xmark'),
            ' Retirer le cadre',
          ),
        )
      : section(
          'Bibliothèque de cadres',
          el(
            'button',
            { type: 'button', class: 'btn btn-primary btn-sm crt-frames-open', onclick: open },
            icon('fa-images'),
            ' Bibliothèque de cadres (120)…',
          ),
          el(
            'p',
            { class: 'hint' },
            'Cartoon, Fantasy, Néon, BD, Manga, Luxe… : 120 cadres, avec leur fond uni ou en dégradé.',
          ),
        );
  };
  // The applied library frame's own settings of one case: its main colour, glow, background
  // opacity, shadow and the forme's advised size.
  const libOf = () => (api.selected() && api.selected().kind.lib) || {};
  const setLib = (field) => (value) =>
    editElement(`lib.${field}`, (x) => ({ ...x, kind: { ...x.kind, lib: { ...x.kind.lib, [field]: value } } }));
  const oneStep = (change) => {
    const c = api.working();
    const e = api.selected();
    if (c && e) api.edit({ ...c, elements: c.elements.map((x) => (x.id === e.id ? change(x) : x)) }, null);
  };
  const libraryFields = (frame) => {
    const rows = [];
    if (frame.recolour) {
      const origin = el(
        'button',
        {
          type: 'button',
          class: 'btn btn-secondary btn-sm crt-frame-origin',
          disabled: !libOf().tint,
          onclick: () => {
            origin.disabled = true;
            oneStep((x) => {
              const lib = { ...x.kind.lib };
              delete lib.tint;
              return { ...x, kind: { ...x.kind, lib } };
            });
          },
        },
        icon('fa-rotate-left'),
        " Couleurs d'origine",
      );
      rows.push(
        colourRow(
          'Couleur principale',
          () => libOf().tint || '#f5c542',
          (c) => {
            setLib('tint')(c);
            origin.disabled = false;
          },
        ),
        origin,
      );
    }
    if (frame.glow) rows.push(numberRow('Intensité lumineuse', '%', 0, 300, () => libOf().glow ?? 100, setLib('glow')));
    const forme = formeOf(frame);
    rows.push(
      numberRow('Opacité du fond', '%', 0, 100, () => libOf().bg_alpha ?? 100, setLib('bg_alpha')),
      checkRow(
        'Ombre',
        () => styleOf(api.selected()).shadow,
        (v) => oneStep((x) => ({ ...x, style: { ...styleOf(x), shadow: v } })),
      ),
      el(
        'button',
        {
          type: 'button',
          class: 'btn btn-secondary btn-sm crt-frame-size',
          onclick: () => oneStep((x) => clampElement({ ...x, w: forme.w, h: forme.h }, format())),
        },
        icon('fa-up-right-and-down-left-from-center'),
        ` Taille conseillée (${forme.w} × ${forme.h})`,
      ),
    );
    return rows;
  };
  // Several cases: the dialog opens on the first; what it answers goes to every selected case,
  // each from its own record (places, sizes, gifts and texts stay), as one step.
  const manyCaseSections = (cases) => [
    el(
      'p',
      { class: 'hint crt-many-cases' },
      icon('fa-layer-group'),
      ` Style des ${cases.length} cadres : chaque réglage s'applique à tous (leurs places, tailles, cadeaux et textes restent). Valeurs affichées : celles du premier.`,
    ),
    librarySection(
      cases[0],
      async () => {
        const first = casesOf(several())[0];
        if (!first) return;
        const ids = new Set(casesOf(several()).map((x) => x.id));
        const dress = await frameDialog(first, { tryOn: tryOnCases(ids) });
        const c = api.working();
        if (!dress || !c) return;
        api.edit({ ...c, elements: c.elements.map((x) => (ids.has(x.id) ? dress(x) : x)) }, null);
      },
      new Set(casesOf(cases).map((x) => x.id)),
    ),
  ];

  function buildMany(list) {
    const n = list.length;
    const grouped = oneGroup(list);
    const allLocked = list.every((x) => x.locked);
    const line = el('p', { class: 'crt-many-box' });
    lives.push({ node: line, read: geometryText });
    const sections = [
      section(
        grouped ? 'Groupe' : 'Sélection',
        line,
        grouped
          ? action('fa-object-ungroup', 'Dégrouper', 'Ctrl+Maj+G', () => api.ungroup())
          : action('fa-object-group', 'Grouper', 'Ctrl+G', () => api.group()),
        el(
          'p',
          { class: 'hint' },
          grouped
            ? 'Un clic sur un membre prend tout le groupe ; double-clic : un élément seul pour le retoucher (Échap pour sortir).'
            : "Grouper : ces éléments deviennent un bloc qui se déplace, se redimensionne et se duplique d'un seul geste.",
        ),
      ),
      section(
        "Taille de l'ensemble",
        wholeSize('L', 'w'),
        wholeSize('H', 'h'),
        el(
          'p',
          { class: 'hint' },
          'Tout grandit ensemble : places, textes, cadres. Ou tire une poignée du cadre (Maj : proportions libres, Alt : depuis le centre).',
        ),
      ),
      section(
        'Aligner',
        el(
          'div',
          { class: 'crt-button-row' },
          ALIGNMENTS.map(([how, ic, label]) =>
            el(
              'button',
              {
                type: 'button',
                class: 'btn btn-secondary btn-sm',
                title: label,
                'aria-label': label,
                'data-align': how,
                onclick: () => api.align(how),
              },
              icon(ic),
            ),
          ),
        ),
      ),
      section(
        'Répartir',
        el(
          'div',
          { class: 'crt-button-row' },
          DISTRIBUTIONS.map(([axis, ic, label, short]) => {
            const b = action(ic, short, `${label} : le même écart entre chaque élément (3 ou plus)`, () =>
              api.distribute(axis),
            );
            b.disabled = n < 3;
            return b;
          }),
        ),
        el('p', { class: 'hint' }, 'Le premier et le dernier restent ; les autres se placent avec le même écart.'),
      ),
      section(
        'Taille',
        action(
          'fa-up-right-and-down-left-from-center',
          'Même taille',
          'La largeur et la hauteur du premier sélectionné',
          () => api.sameSize(),
        ),
      ),
      section(
        'Verrouillage',
        allLocked
          ? action('fa-lock-open', 'Déverrouiller', 'Déverrouiller', () => api.lock(false))
          : action('fa-lock', 'Verrouiller', 'Verrouiller', () => api.lock(true)),
      ),
    ];
    const cases = casesOf(list);
    return setChildren(
      panel,
      el('div', { class: 'crt-inspector-head' }, icon('fa-object-group'), ` Plusieurs éléments (${n})`),
      sections,
      cases.length > 1 ? manyCaseSections(cases) : null,
      footer(),
    );
  }

  function build() {
    fields.length = 0;
    lives.length = 0;
    const c = api.working();
    const e = api.selected();
    shownId = keyOf(e);
    if (!c) return setChildren(panel);
    if (several().length > 1) return buildMany(several());
    if (!e) {
      const name = el('input', {
        type: 'text',
        class: 'form-control',
        maxlength: '40',
        spellcheck: 'false',
        'aria-label': 'Nom',
      });
      name.addEventListener('input', () => {
        const v = name.value.trim();
        if (v) api.edit({ ...api.working(), name: v.slice(0, 40) }, 'rename');
      });
      name.addEventListener('blur', () => show());
      fields.push({ input: name, read: () => api.working().name });
      return setChildren(
        panel,
        el('div', { class: 'crt-inspector-head' }, icon('fa-sliders'), ' Réglages'),
        section('Création', el('label', { class: 'crt-field crt-field-text' }, el('span', null, 'Nom'), name)),
      );
    }
    const type = e.kind && e.kind.type;
    const rows = [
      section(
        'Position et taille',
        numberRow(
          'X',
          'px',
          -4000,
          4000,
          () => api.selected().x,
          (v) => editElement('x', (x) => clampElement({ ...x, x: v }, format())),
        ),
        numberRow(
          'Y',
          'px',
          -4000,
          4000,
          () => api.selected().y,
          (v) => editElement('y', (x) => clampElement({ ...x, y: v }, format())),
        ),
        numberRow(
          'L',
          'px',
          4,
          4000,
          () => api.selected().w,
          (v) => editElement('w', (x) => clampElement({ ...x, w: v }, format())),
        ),
        numberRow(
          'H',
          'px',
          4,
          4000,
          () => api.selected().h,
          (v) => editElement('h', (x) => clampElement({ ...x, h: v }, format())),
        ),
        numberRow(
          'Rotation',
          '°',
          -180,
          180,
          () => api.selected().rotation || 0,
          (v) => editElement('rotation', (x) => ({ ...x, rotation: v })),
        ),
        numberRow(
          'Opacité',
          '%',
          0,
          100,
          () => api.selected().opacity ?? 100,
          (v) => editElement('opacity', (x) => ({ ...x, opacity: v })),
        ),
      ),
    ];
    if (type === 'image' || type === 'gift') rows.push(putInFrameSection(e));
    if (type === 'gift')
      rows.push(
        section(
          'Cadeau',
          el('p', { class: 'crt-gift-name' }, icon('fa-gift'), ` ${api.giftName ? api.giftName(e.kind.gift_id) : ''}`),
          el(
            'button',
            {
              type: 'button',
              class: 'btn btn-secondary btn-sm crt-gift-change',
              onclick: async () => {
                const id = api.pickGift ? await api.pickGift(api.selected().kind.gift_id) : null;
                if (id !== null) setKindStep('gift_id')(id);
              },
            },
            'Changer de cadeau',
          ),
        ),
      );
    if (type === 'grid') {
      const scenes = api.scenes ? api.scenes() : [];
      const options = [['', 'Aucune scène'], ...scenes.map((x) => [x.id, x.name])];
      if (e.kind.scene && !scenes.some((x) => x.id === e.kind.scene)) options.push([e.kind.scene, 'Scène introuvable']);
      rows.push(
        section(
          "Grille d'actions",
          selectRow('Scène', options, e.kind.scene || '', setKindStep('scene')),
          numberRow('Actions par ligne', '', 1, 12, () => api.selected().kind.per_row ?? 6, setKind('per_row')),
          numberRow('Taille max. des cases', 'px', 40, 600, () => api.selected().kind.tile ?? 220, setKind('tile')),
        ),
      );
    }
    if (type === 'win') {
      const wins = api.wins ? api.wins() : [];
      const options = [['', 'Aucun WIN'], ...wins.map((x) => [x.id, x.name])];
      if (e.kind.overlay && !wins.some((x) => x.id === e.kind.overlay))
        options.push([e.kind.overlay, 'WIN introuvable']);
      rows.push(section('WIN', selectRow('Overlay WIN', options, e.kind.overlay || '', setKindStep('overlay'))));
    }
    if (type === 'gift' || type === 'grid' || (type === 'case' && e.kind.gift_id)) {
      const grid = type === 'grid';
      const test = el(
        'button',
        {
          type: 'button',
          class: 'btn btn-secondary btn-sm crt-react-test',
          title: "Joue la réaction dans l'aperçu",
          disabled: !e.kind.react,
          onclick: () => api.testReaction && api.testReaction(api.selected()),
        },
        icon('fa-play'),
        ' Tester la réaction',
      );
      rows.push(
        section(
          'En live',
          checkRow(grid ? 'Cadeaux animés' : 'Cadeau animé', () => e.kind.gift_anim, setKindStep('gift_anim')),
          checkRow(
            grid ? "Les cases s'animent quand leur action est déclenchée" : "S'anime quand ce cadeau est envoyé",
            () => e.kind.react,
            (v) => {
              setKindStep('react')(v);
              test.disabled = !v;
            },
          ),
          test,
        ),
      );
    }
    if (type === 'text' || type === 'case')
      rows.push(
        section(
          'Texte',
          textRow(
            'Texte',
            type === 'text' ? 'Votre texte' : 'Sans texte',
            () => api.selected().kind.text || '',
            setKind('text'),
          ),
        ),
      );
    if (type === 'text' || type === 'case')
      rows.push(
        section(
          'Couleurs',
          colourRow('Couleur', () => styleOf(api.selected()).color || '#ffffff', setStyle('color')),
          type === 'case' ? colourRow('Fond', () => styleOf(api.selected()).fill || '#000000', setStyle('fill')) : null,
        ),
      );
    if (type === 'case')
      rows.push(
        librarySection(e, async () => {
          const id = api.selected().id;
          const dress = await frameDialog(api.selected(), { tryOn: tryOnCases(new Set([id])) });
          const c2 = api.working();
          if (!dress || !c2) return;
          api.edit({ ...c2, elements: c2.elements.map((x) => (x.id === id ? dress(x) : x)) }, null);
        }),
      );
    setChildren(
      panel,
      el('div', { class: 'crt-inspector-head' }, el('b', { class: 'crt-inspector-name' }, e.name)),
      rows,
      footer(),
    );
  }

  // Shows the stored values in every field but the one being typed in.
  function show() {
    const e = api.selected();
    if (keyOf(e) !== shownId || (fields.length === 0 && !lives.length)) build();
    for (const f of fields) if (f.input !== document.activeElement) f.input.value = f.read();
    for (const t of lives) {
      const text = t.read();
      if (t.node.textContent !== text) t.node.textContent = text;
    }
    const name = panel.querySelector('.crt-inspector-name');
    if (name && e) name.textContent = e.name;
  }

  return { refresh: show };
}
