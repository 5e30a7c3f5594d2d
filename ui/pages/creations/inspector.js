// The editor's inspector: the creation's name with nothing selected; with one element, its
// position and size (proportions and lock), a gift's gift, a grid's scene, layout, cases' look,
// colours and text style, its cells and their editor (grid-editor.js), a WIN element's overlay,
// what a gift, a grid or a case with a gift does in live (with the reaction test), a text's words
// and style, and a case's look, frame, border, background, picture inside, content and text
// style; with several, the selection's box, its size as a whole, group, align, distribute, same
// size and lock, and for several cases their shared style. Every change goes through the editor
// with a merge tag per element and field, so that typing is one history step. Values are shown
// again from the working copy whenever a field is left. The panel's parts (its sections) are made
// once for the element they show and written in place, so that the control the streamer uses,
// its caret and its selection stay through every edit; only a part whose rows the element no
// longer has goes.
import { el, icon } from '../../runtime/dom.js';
import { changed, place, removeQuietly, setText } from '../../runtime/drawing.js';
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
import { focusShown } from '../../runtime/focus.js';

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
export function createInspector(panel, api) {
  let shownId = undefined;
  // Whose parts the panel shows: an element's id, the ids of several, the page.
  let shownOwner = null;
  const f = createFields(() => show());
  const { numberRow, textRow, checkRow, section, action } = f;

  // What the panel's parts are listed again for: the element, its kind, its library frame and what
  // a case's sections depend on (the parts listed before are kept). (The scenes and WIN overlays
  // its lists offer are written into them in place as they are pushed.)
  const keyOf = (e) =>
    several().length > 1
      ? manyKey(several())
      : e
        ? `${e.id}|${e.kind && e.kind.type}|${e.kind && e.kind.lib ? e.kind.lib.frame : ''}|${
            e.kind && e.kind.gift_id
          }|${e.kind && ['case', 'grid'].includes(e.kind.type) ? caseKey(e) : ''}|${grids.key(e)}`
        : null;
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
  const { tryOnCases, putInFrameSection, librarySection, frameOfSelected, styleSections, isDesign } = library;
  const { manyParts } = manyPanel(f, {
    api,
    several,
    oneGroup,
    casesOf,
    manyCaseSections: library.manyCaseSections,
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

  // The gift of the selected element, with "Retirer le cadeau" where `removable`: written in place
  // when the gift changes, so that the button that chose or took it keeps the keyboard.
  function giftSection(title, removable, ...more) {
    const giftId = () => api.selected().kind.gift_id;
    let pic = icon('fa-gift');
    const nameText = el('span');
    const line = el('p', { class: 'crt-gift-name' }, pic, nameText);
    const changeIcon = icon('fa-plus');
    const changeText = el('span');
    const change = el(
      'button',
      {
        type: 'button',
        class: 'btn btn-secondary btn-sm crt-gift-change',
        onclick: async () => {
          const chosen = api.pickGift ? await api.pickGift(giftId() || null) : null;
          if (chosen !== null) setKindStep('gift_id')(chosen);
        },
      },
      changeIcon,
      changeText,
    );
    const remove = removable
      ? action('fa-xmark', 'Retirer le cadeau', 'Retirer le cadeau', () => setKindStep('gift_id')(null))
      : null;
    const node = section(title);
    f.live(() => {
      const id = giftId();
      const gift = id && api.gift ? api.gift(id) : null;
      if (changed(line, 'picture', gift && gift.image ? gift : null))
        pic = gift && gift.image ? giftPicture(gift) : icon('fa-gift');
      setText(nameText, ` ${id ? (api.giftName ? api.giftName(id) : '') : 'Aucun cadeau'}`);
      place(line, pic, nameText);
      changeIcon.className = `fa-solid ${id ? 'fa-arrows-rotate' : 'fa-plus'}`;
      setText(changeText, id ? ' Changer de cadeau' : ' Ajouter un cadeau');
      f.placeRows(node, [line, change, removable && id && remove, ...more], { ends: [remove].filter(Boolean) });
    });
    return node;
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

  // The parts the panel shows for the selection, as [key, make] pairs: each part is made once per
  // key (the element it shows and what its rows depend on) and kept while its key stays.
  function partsOf(c, e) {
    if (!c) return [];
    if (several().length > 1) {
      const ids = several()
        .map((x) => x.id)
        .join(',');
      return [...manyParts(several()), ['footer', footer]].map(([name, make]) => [`many|${ids}|${name}`, make]);
    }
    if (!e)
      return [
        ['head', () => el('div', { class: 'crt-inspector-head' }, icon('fa-sliders'), ' Réglages')],
        ...kinds.pageSections(),
      ].map(([name, make]) => [`page|${name}`, make]);
    const head = ['head', () => el('div', { class: 'crt-inspector-head' }, el('b', { class: 'crt-inspector-name' }))];
    const type = e.kind && e.kind.type;
    const cell = type === 'grid' ? grids.cell(e) : null;
    if (cell) return [head, ...cell].map(([name, make]) => [`${e.id}|${name}`, make]);
    const out = [head, ['place', placeSection]];
    if (type === 'case') {
      const t = oneCase();
      const scene = e.kind.link && typeof e.kind.link.scene === 'string' ? e.kind.link.scene : '';
      if (scene) out.push([`link|${scene}`, () => linkSection(e)]);
      out.push(
        ['look', () => lookSection(f, t)],
        [
          'library',
          () =>
            librarySection(frameOfSelected, async () => {
              const id = api.selected().id;
              const dress = await frameDialog(api.selected(), { tryOn: tryOnCases(new Set([id])) });
              const c2 = api.working();
              if (!dress || !c2) return;
              api.edit({ ...c2, elements: c2.elements.map((x) => (x.id === id ? dress(x) : x)) }, null);
            }),
        ],
        ...styleSections(t),
      );
    }
    if (type === 'image' || type === 'gift') out.push(['put-in-frame', putInFrameSection]);
    if (type === 'image')
      out.push(
        ['image', kinds.imageSection],
        ['flip', kinds.flipSection],
        ['crop', kinds.cropSection],
        ['border', kinds.borderSection],
      );
    if (type === 'gift') out.push(['gift', () => giftSection('Cadeau', false)], ['flip', kinds.flipSection]);
    if (type === 'deco') out.push(['deco', kinds.decoSection], ['border', kinds.borderSection]);
    if (type === 'text')
      out.push([
        'text',
        () =>
          section(
            'Texte',
            textRow('Texte', 'Votre texte', () => api.selected().kind.text || '', setKind('text')),
          ),
      ]);
    if (type === 'case')
      out.push([
        'content',
        () =>
          giftSection(
            'Contenu',
            true,
            textRow('Texte', 'Sans texte', () => api.selected().kind.text || '', setKind('text')),
          ),
      ]);
    if (type === 'grid')
      out.push(...grids.sections(['grid-look', () => lookSection(f, oneCase(), 'Apparence des cases')]));
    if (type === 'win') out.push(['win', kinds.winSection]);
    if (type === 'case' && !e.kind.gift_id)
      out.push([
        'live-note',
        () =>
          section('En live', f.note("Choisissez un cadeau dans « Contenu » pour l'animer ou le faire réagir en live.")),
      ]);
    if (type === 'gift' || type === 'grid' || (type === 'case' && e.kind.gift_id))
      out.push([`live|${type === 'grid'}`, () => reactionSection(type === 'grid')]);
    if (type === 'gift') out.push(['border', kinds.borderSection]);
    if (type === 'text')
      out.push([
        'text-style',
        () =>
          section(
            'Police et couleurs',
            textStyleRows(f, oneCase(), false),
            checkRow('Ombre', () => styleOf(api.selected()).shadow, setStyle('shadow')),
          ),
      ]);
    if (type === 'case')
      out.push([
        `case-text|${isDesign(e)}`,
        () => section('Texte de la case', textStyleRows(f, oneCase(), isDesign(e))),
      ]);
    if (type === 'grid')
      out.push(
        gridColourSection(f, oneCase()),
        [`grid-text|${isDesign(e)}`, () => section('Texte des cases', textStyleRows(f, oneCase(), isDesign(e)))],
        ...grids.tail(),
      );
    out.push(['footer', footer]);
    return out.map(([name, make]) => [`${e.id}|${name}`, make]);
  }

  // "En live": what a gift, a grid's cases or a case with a gift do in live, and the test.
  function reactionSection(grid) {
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
    return section(
      'En live',
      checkRow(grid ? 'Cadeaux animés' : 'Cadeau animé', () => api.selected().kind.gift_anim, setKindStep('gift_anim')),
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
    );
  }

  // Puts the parts of the selection in the panel, those it showed already kept as they are; the
  // keyboard on a part that goes stays in the panel. Another selection's parts are the panel's
  // first drawing for it: none of the former selection's is kept.
  function build() {
    const c = api.working();
    const e = api.selected();
    shownId = keyOf(e);
    f.begin();
    const listed = partsOf(c, e);
    const nodes = listed.map(([key, make]) => f.part(key, make));
    f.end();
    const owner = listed.length ? listed[0][0].slice(0, listed[0][0].lastIndexOf('|')) : '';
    if (owner === shownOwner) {
      place(panel, ...nodes);
      return;
    }
    shownOwner = owner;
    const held = panel.contains(document.activeElement) && document.activeElement !== panel;
    for (const child of [...panel.childNodes]) removeQuietly(child);
    place(panel, ...nodes);
    if (held && !panel.contains(document.activeElement) && panel.isConnected) {
      if (!panel.hasAttribute('tabindex')) panel.setAttribute('tabindex', '-1');
      focusShown(panel);
    }
  }

  // Shows the stored values in every field but the one being typed in.
  function show() {
    const e = api.selected();
    if (keyOf(e) !== shownId || f.count() === 0) build();
    f.show();
    const name = panel.querySelector('.crt-inspector-name');
    if (name && e) setText(name, e.name);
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
