// The editor's inspector: the creation's name with nothing selected; with one element, its
// position and size (proportions and lock), a gift's gift, a grid's scene, layout, cases' look,
// colours and text style, its cells and their editor (grid-editor.js), a WIN element's overlay,
// what a gift, a grid or a case with a gift does in live (with the reaction test), a text's words
// and style, and a case's look, frame, border, background, picture inside, content and text
// style; with several, the selection's box, its size as a whole, group, align, distribute, same
// size and lock, and for several cases their shared style. Every change goes through the editor
// with a merge tag per element and field, so that typing is one history step. Values are shown
// again from the working copy whenever a field is left.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { errorToast, toast } from '../../runtime/toast.js';
import { creationsGridCases } from '../../runtime/commands.gen.js';
import { clampElement, keepsRatio } from './editor-rules.js';
import { frameDialog } from './frame-dialog.js';
import { idSource } from '../../../overlay-pages/shared/creation-model.js';
import { createFields } from './inspector-fields.js';
import { caseKey, linkedText, linkedUpdate, sizedElement, withKeepRatio } from './inspector-rules.js';
import { gridColourSection, lookSection, textStyleRows } from './inspector-case.js';
import { kindSections } from './inspector-kinds.js';
import { librarySections } from './inspector-library.js';
import { manyPanel } from './inspector-many.js';
import { createGridEditor } from './grid-editor.js';
import { giftPicture } from '../../components/gift-picker.js';

// `api`: {working(), selected() (the one selected element or null), selection() (the selected
// elements), edit(after, tag), scenes(), wins(), giftName(id), gift(id) (its record or null),
// pickGift(current) (the chosen id or null), importPicture() (a picture of the PC copied into the
// creation: its name, or null), testReaction(element), the grid's gridRows(scene),
// readRows(scene), ungroupGrid(id) and editScene(scene), backgroundMove() (whether the canvas
// moves the selected case's background picture), setBackgroundMove(on), tryOn(creation or null)
// (the preview shows that copy until null), and the selection's operations: group(), ungroup(),
// align(how), distribute(axis), sameSize(), lock(on), duplicate(), remove(), scaleTo(base, axis,
// value) (the elements `base` as they were, scaled to the width ('w') or height ('h') `value`)}.
// It answers refresh(), openCase(rule) (a grid's cell editor) and updateLinked(scene) (the cases
// linked to a scene brought up to it).
// The control of `panel` that has the focus, as its section and its name know it.
function usedControl(panel) {
  const a = document.activeElement;
  if (!a || a === panel || !panel.contains(a)) return null;
  const section = a.closest('[data-key]');
  return {
    section: section ? section.dataset.key : '',
    tag: a.localName,
    name: a.getAttribute('aria-label') || a.getAttribute('title') || a.textContent.trim(),
  };
}

// Gives the focus to the control of `panel` known as `used` is, when there is one.
function refocus(panel, used) {
  for (const c of panel.querySelectorAll(used.tag)) {
    const section = c.closest('[data-key]');
    const name = c.getAttribute('aria-label') || c.getAttribute('title') || c.textContent.trim();
    if ((section ? section.dataset.key : '') === used.section && name === used.name) {
      c.focus({ preventScroll: true });
      return;
    }
  }
}

export function createInspector(panel, api) {
  let shownId = undefined;
  const f = createFields(() => show());
  const { numberRow, textRow, checkRow, section, action } = f;

  // What the panel is built for: the element, its kind, its library frame and what a case's
  // sections depend on. (The scenes and WIN overlays its lists offer are written into them in
  // place as they are pushed.)
  const keyOf = (e) =>
    several().length > 1
      ? manyKey(several())
      : e
        ? `${e.id}|${e.kind && e.kind.type}|${e.kind && e.kind.lib ? e.kind.lib.frame : ''}|${
            e.kind && e.kind.gift_id
          }|${e.kind && ['case', 'grid'].includes(e.kind.type) ? caseKey(e) : ''}|${grids.key(e)}`
        : null;
  // What a key names: the element, or the elements of a selection of several.
  const shownOf = (key) =>
    typeof key !== 'string' ? null : key.startsWith('many|') ? key.split('|', 2).join('|') : key.split('|', 1)[0];
  const several = () => (api.selection ? api.selection() : []);
  // Several: their ids, what the buttons say (one group or not, all locked or not) and what the
  // first case's sections depend on.
  const manyKey = (list) => {
    const first = casesOf(list)[0];
    return `many|${list.map((x) => x.id).join(',')}|${oneGroup(list)}|${list.every((x) => x.locked)}|${
      first ? caseKey(first) : ''
    }`;
  };
  const casesOf = (list) => list.filter((x) => x.kind && x.kind.type === 'case');
  const oneGroup = (list) => list.every((x) => x.group && x.group === list[0].group);

  // Writes `change` (element → element) to the selected element, under the tag of `field` (none:
  // a step of its own).
  const editElement = (field, change) => {
    const c = api.working();
    const e = api.selected();
    if (!c || !e) return;
    const after = change(e);
    api.edit(
      { ...c, elements: c.elements.map((x) => (x.id === e.id ? after : x)) },
      field ? `prop:${e.id}:${field}` : null,
    );
  };
  // A change of a kind's field that is a step of its own (no merge tag).
  const setKindStep = (field) => (value) => editElement(null, (e) => ({ ...e, kind: { ...e.kind, [field]: value } }));
  const format = () => (api.working() && api.working().format === 'portrait' ? 'portrait' : 'paysage');
  const styleOf = (e) => e.style || {};
  const setStyle = (field) => (value) =>
    editElement(field, (e) => ({ ...e, style: { ...styleOf(e), [field]: value } }));
  const setKind = (field) => (value) => editElement(field, (e) => ({ ...e, kind: { ...e.kind, [field]: value } }));

  const importPicture = async () => (api.importPicture ? api.importPicture() : null);
  // The cases the style sections write to: the one selected, or every selected case (each from
  // its own record) as one step.
  const oneCase = () => ({
    many: false,
    first: () => api.selected(),
    write: (field, change) => editElement(field, change),
    step: (change) => editElement(null, change),
    importPicture,
    backgroundMove: () => !!(api.backgroundMove && api.backgroundMove()),
    setBackgroundMove: (on) => api.setBackgroundMove && api.setBackgroundMove(on),
  });
  const manyCases = (ids) => {
    const apply = (change, tag) => {
      const c = api.working();
      if (!c) return;
      const chosen = new Set(ids);
      api.edit({ ...c, elements: c.elements.map((x) => (chosen.has(x.id) ? change(x) : x)) }, tag);
    };
    return {
      many: true,
      first: () => casesOf(several())[0] || {},
      write: (field, change) => apply(change, `cases:${ids.join(',')}:${field}`),
      step: (change) => apply(change, null),
      importPicture,
      backgroundMove: () => false,
      setBackgroundMove: () => {},
    };
  };

  const footer = () =>
    el(
      'div',
      { class: 'crt-inspector-foot' },
      action('fa-clone', 'Dupliquer', 'Dupliquer (Ctrl+D)', () => api.duplicate()),
      action('fa-trash', 'Supprimer', 'Supprimer (Suppr)', () => api.remove(), 'btn btn-danger btn-sm'),
    );

  const library = librarySections(f, { api, editElement, setStyle, styleOf, format, several, casesOf, manyCases });
  const { tryOnCases, putInFrameSection, librarySection, styleSections, isDesign } = library;
  const { buildMany } = manyPanel(f, {
    api,
    panel,
    several,
    oneGroup,
    casesOf,
    manyCaseSections: library.manyCaseSections,
    footer,
  });

  // "Position et taille": place, size (the other side following the proportions when kept, at
  // the ratio the field had when it got the focus), proportions, rotation, opacity and the lock.
  function placeSection() {
    const one = () => api.selected();
    let ratio = null;
    const side = (label, axis) => {
      const row = numberRow(
        label,
        'px',
        4,
        4000,
        () => one()[axis],
        (v) => editElement(axis, (x) => sizedElement(x, axis, v, format(), ratio || x.w / x.h)),
      );
      const input = row.querySelector('input');
      input.addEventListener('focus', () => (ratio = one().w / one().h));
      input.addEventListener('blur', () => (ratio = null));
      return row;
    };
    const lock = el('button', {
      type: 'button',
      class: 'btn btn-secondary btn-sm crt-lock',
      onclick: () => api.lock(!one().locked),
    });
    const lockNote = el(
      'p',
      { class: 'hint crt-lock-note' },
      'Verrouillé : il ne bouge plus (souris, flèches, alignement) tant que vous ne le déverrouillez pas.',
    );
    f.live(() => {
      const locked = !!(one() && one().locked);
      const label = locked ? 'Déverrouiller' : 'Verrouiller';
      if (lock.textContent !== ` ${label}`)
        lock.replaceChildren(icon(locked ? 'fa-lock' : 'fa-lock-open'), ` ${label}`);
      lock.title = label;
      lockNote.hidden = !locked;
    });
    return section(
      'Position et taille',
      numberRow(
        'X',
        'px',
        -4000,
        4000,
        () => one().x,
        (v) => editElement('x', (x) => clampElement({ ...x, x: v }, format())),
      ),
      numberRow(
        'Y',
        'px',
        -4000,
        4000,
        () => one().y,
        (v) => editElement('y', (x) => clampElement({ ...x, y: v }, format())),
      ),
      side('L', 'w'),
      side('H', 'h'),
      checkRow(
        'Garder les proportions',
        () => keepsRatio(one()),
        (on) => {
          const c = api.working();
          const e = one();
          if (c && e)
            api.edit(
              { ...c, elements: c.elements.map((x) => (x.id === e.id ? withKeepRatio(x, on) : x)) },
              'keep_ratio',
            );
        },
      ),
      numberRow(
        'Rotation',
        '°',
        -180,
        180,
        () => one().rotation || 0,
        (v) => editElement('rotation', (x) => ({ ...x, rotation: v })),
      ),
      numberRow(
        'Opacité',
        '%',
        0,
        100,
        () => one().opacity ?? 100,
        (v) => editElement('opacity', (x) => ({ ...x, opacity: v })),
      ),
      lock,
      lockNote,
    );
  }

  // The gift of the selected element, with "Retirer le cadeau" where `removable`.
  function giftSection(title, e, removable, ...more) {
    const id = e.kind.gift_id;
    const gift = id && api.gift ? api.gift(id) : null;
    return section(
      title,
      el(
        'p',
        { class: 'crt-gift-name' },
        gift && gift.image ? giftPicture(gift) : icon('fa-gift'),
        ` ${id ? (api.giftName ? api.giftName(id) : '') : 'Aucun cadeau'}`,
      ),
      el(
        'button',
        {
          type: 'button',
          class: 'btn btn-secondary btn-sm crt-gift-change',
          onclick: async () => {
            const chosen = api.pickGift ? await api.pickGift(api.selected().kind.gift_id || null) : null;
            if (chosen !== null) setKindStep('gift_id')(chosen);
          },
        },
        icon(id ? 'fa-arrows-rotate' : 'fa-plus'),
        id ? ' Changer de cadeau' : ' Ajouter un cadeau',
      ),
      removable && id
        ? action('fa-xmark', 'Retirer le cadeau', 'Retirer le cadeau', () => setKindStep('gift_id')(null))
        : null,
      ...more,
    );
  }

  // "Liée à la scène": a case made from a grid, brought up to its scene again on demand.
  function linkSection(e) {
    const scene = e.kind.link.scene;
    const note = f.note('');
    // The scene's name as it is listed now.
    f.live(() => {
      const known = (api.scenes ? api.scenes() : []).find((x) => x.id === scene);
      const text = `Case du déclencheur de « ${known ? known.name : 'scène introuvable'} ». Après un changement de la scène : ses cadeaux et ses textes reviennent, les places et les styles restent.`;
      if (note.textContent !== text) note.textContent = text;
    });
    return section(
      'Liée à la scène',
      note,
      action('fa-rotate', 'Mettre à jour les cases', 'Mettre à jour les cases', () => updateLinked(scene)),
    );
  }
  // The cases linked to `scene` brought up to its rows read again, as one step.
  async function updateLinked(scene) {
    let rows;
    try {
      rows = await creationsGridCases({ scene });
    } catch (error) {
      errorToast(error);
      return;
    }
    const c = api.working();
    if (!c) return;
    const next = idSource(c.elements.map((x) => x.id));
    const done = linkedUpdate(c, scene, rows, next, format());
    api.edit(done.creation, null);
    toast(linkedText(done), 'success', 4500);
  }

  function build() {
    f.reset();
    const c = api.working();
    const e = api.selected();
    const before = shownOf(shownId);
    shownId = keyOf(e);
    // The same element with other sections (a pick changed its look, its scene's rows came): the
    // control that was used is made again with them, and the keyboard goes to it there. Another
    // element's fields never take the focus.
    const used = before !== null && before === shownOf(shownId) ? usedControl(panel) : null;
    const held = panel.contains(document.activeElement);
    const put = (...parts) => {
      setChildren(...parts);
      if (used) refocus(panel, used);
      // The element it was on went (ungrouped, deleted): the keyboard stays in the panel.
      if (held && !panel.contains(document.activeElement) && panel.isConnected) {
        if (!panel.hasAttribute('tabindex')) panel.setAttribute('tabindex', '-1');
        panel.focus({ preventScroll: true });
      }
    };
    if (!c) return put(panel);
    if (several().length > 1) return buildMany(several());
    if (!e)
      return put(
        panel,
        el('div', { class: 'crt-inspector-head' }, icon('fa-sliders'), ' Réglages'),
        kinds.pageSections(),
      );
    const type = e.kind && e.kind.type;
    const cell = type === 'grid' ? grids.cell(e) : null;
    if (cell)
      return put(
        panel,
        el('div', { class: 'crt-inspector-head' }, el('b', { class: 'crt-inspector-name' }, e.name)),
        cell,
      );
    const rows = [placeSection()];
    if (type === 'case') {
      const t = oneCase();
      if (e.kind.link && typeof e.kind.link.scene === 'string' && e.kind.link.scene) rows.push(linkSection(e));
      rows.push(
        lookSection(f, t),
        librarySection(e, async () => {
          const id = api.selected().id;
          const dress = await frameDialog(api.selected(), { tryOn: tryOnCases(new Set([id])) });
          const c2 = api.working();
          if (!dress || !c2) return;
          api.edit({ ...c2, elements: c2.elements.map((x) => (x.id === id ? dress(x) : x)) }, null);
        }),
        styleSections(t),
      );
    }
    if (type === 'image' || type === 'gift') rows.push(putInFrameSection(e));
    if (type === 'image')
      rows.push(kinds.imageSection(e), kinds.flipSection(), kinds.cropSection(), kinds.borderSection());
    if (type === 'gift') rows.push(giftSection('Cadeau', e, false), kinds.flipSection());
    if (type === 'deco') rows.push(kinds.decoSection(), kinds.borderSection());
    if (type === 'text')
      rows.push(
        section(
          'Texte',
          textRow('Texte', 'Votre texte', () => api.selected().kind.text || '', setKind('text')),
        ),
      );
    if (type === 'case')
      rows.push(
        giftSection(
          'Contenu',
          e,
          true,
          textRow('Texte', 'Sans texte', () => api.selected().kind.text || '', setKind('text')),
        ),
      );
    if (type === 'grid') rows.push(...grids.sections(e, lookSection(f, oneCase(), 'Apparence des cases')));
    if (type === 'win') rows.push(kinds.winSection(e));
    if (type === 'case' && !e.kind.gift_id)
      rows.push(
        section('En live', f.note("Choisissez un cadeau dans « Contenu » pour l'animer ou le faire réagir en live.")),
      );
    if (type === 'gift' || type === 'grid' || (type === 'case' && e.kind.gift_id)) {
      const grid = type === 'grid';
      const test = el(
        'button',
        {
          type: 'button',
          class: 'btn btn-secondary btn-sm crt-react-test',
          title: "Joue la réaction dans l'aperçu",
          onclick: () => api.testReaction && api.testReaction(api.selected()),
        },
        icon('fa-play'),
        ' Tester la réaction',
      );
      f.live(() => (test.disabled = !api.selected().kind.react));
      rows.push(
        section(
          'En live',
          checkRow(
            grid ? 'Cadeaux animés' : 'Cadeau animé',
            () => api.selected().kind.gift_anim,
            setKindStep('gift_anim'),
          ),
          checkRow(
            grid ? "Les cases s'animent quand leur action est déclenchée" : "S'anime quand ce cadeau est envoyé",
            () => api.selected().kind.react,
            setKindStep('react'),
          ),
          f.colourRow(
            "Couleur de l'éclat",
            () => styleOf(api.selected()).react_color || '#f5c542',
            setStyle('react_color'),
          ),
          test,
        ),
      );
    }
    if (type === 'gift') rows.push(kinds.borderSection());
    if (type === 'text')
      rows.push(
        section(
          'Police et couleurs',
          textStyleRows(f, oneCase(), false),
          checkRow('Ombre', () => styleOf(api.selected()).shadow, setStyle('shadow')),
        ),
      );
    if (type === 'case') rows.push(section('Texte de la case', textStyleRows(f, oneCase(), isDesign(e))));
    if (type === 'grid')
      rows.push(
        gridColourSection(f, oneCase()),
        section('Texte des cases', textStyleRows(f, oneCase(), isDesign(e))),
        ...grids.tail(e),
      );
    put(
      panel,
      el('div', { class: 'crt-inspector-head' }, el('b', { class: 'crt-inspector-name' }, e.name)),
      rows,
      footer(),
    );
  }

  // Shows the stored values in every field but the one being typed in.
  function show() {
    const e = api.selected();
    if (keyOf(e) !== shownId || f.count() === 0) build();
    f.show();
    const name = panel.querySelector('.crt-inspector-name');
    if (name && e) name.textContent = e.name;
  }

  const kinds = kindSections(f, { api, editElement, setKindStep, setStyle, format, importPicture, show: () => show() });

  const grids = createGridEditor(api, {
    ...f,
    setKind,
    setKindStep,
    rebuild: () => {
      shownId = undefined;
      show();
    },
  });

  return { refresh: show, openCase: (rule) => grids.openCase(rule), updateLinked };
}
