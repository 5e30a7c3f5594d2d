// The inspector's sections of the frame library: "Mettre dans un cadre…" for an image or a gift,
// a case's library frame (its own colour, glow, background opacity, shadow and advised size, or
// the button that opens the library), the style sections that follow it, and the shared style of
// several cases. The library's dialog tries its frames on in the preview before one is applied.
// The sections are made once and write in place what the frame applied calls for.
import { el, icon } from '../../runtime/dom.js';
import { changed, place, setAttrs, setText } from '../../runtime/drawing.js';
import { markBusy } from '../../runtime/focus.js';
import { clampElement } from './editor-rules.js';
import { frameDialog } from './frame-dialog.js';
import { canPutInFrame, caseFromElement, dressCase } from './frame-rules.js';
import { isFrameId } from '../../../overlay-pages/shared/creation-model.js';
import { formeOf, libraryFrame } from '../../../overlay-pages/shared/creation-frames.js';
import { lookSection, pictureSection, shapeSections, textStyleRows } from './inspector-case.js';

// `ctx`: {api, editElement(field, change), setStyle(field), styleOf(e), format(), several(),
// casesOf(list), manyCases(ids)}, as the inspector has them.
export function librarySections(f, ctx) {
  const { api, editElement, setStyle, styleOf, format, several, casesOf, manyCases } = ctx;
  const { numberRow, checkRow, section, action } = f;
  // The frame library's try-on: the cases `ids` (each first made a case by `before`) shown with
  // the dialog's change in the preview, nothing recorded; null shows the working copy again.
  const tryOnCases =
    (ids, before = (x) => x) =>
    (dress) => {
      const c = api.working();
      if (!api.tryOn || !c) return;
      api.tryOn(dress ? { ...c, elements: c.elements.map((x) => (ids.has(x.id) ? dress(before(x)) : x)) } : null);
    };
  // "Cadre" of an image or a gift: "Mettre dans un cadre…" makes it a case in a library frame,
  // only once the dialog applies.
  const putInFrameSection = () => {
    const put = el(
      'button',
      {
        type: 'button',
        class: 'btn btn-secondary btn-sm crt-put-in-frame',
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
    );
    f.live(() => setAttrs(put, { disabled: !canPutInFrame(api.selected()) }));
    return section('Cadre', put);
  };

  // The applied library frame's own settings of one case: its main colour, glow, background
  // opacity, shadow and the forme's advised size.
  const libOf = () => (api.selected() && api.selected().kind.lib) || {};
  const LIB_TAGS = { tint: 'lib-tint', glow: 'lib-glow', bg_alpha: 'lib-bg' };
  const setLib = (field) => (value) =>
    editElement(LIB_TAGS[field], (x) => ({ ...x, kind: { ...x.kind, lib: { ...x.kind.lib, [field]: value } } }));
  // Made once, whatever the frame; `rows(frame)` answers those the frame has.
  const libraryFields = () => {
    const tint = f.colourRow('Couleur principale', () => libOf().tint || '#f5c542', setLib('tint'));
    const origin = action('fa-rotate-left', "Couleurs d'origine", "Couleurs d'origine", () =>
      editElement(null, (x) => {
        const lib = { ...x.kind.lib };
        delete lib.tint;
        return { ...x, kind: { ...x.kind, lib } };
      }),
    );
    origin.classList.add('crt-frame-origin');
    // Once the colours are back, « Couleurs d'origine » keeps the keyboard, marked unusable.
    f.live(() => markBusy(origin, !libOf().tint));
    const glow = numberRow('Intensité lumineuse', '%', 0, 300, () => libOf().glow ?? 100, setLib('glow'));
    const advised = () => {
      const lib = libOf();
      return formeOf(isFrameId(lib.frame) ? libraryFrame(lib.frame) : null);
    };
    const size = action('fa-up-right-and-down-left-from-center', 'Taille conseillée', 'Taille conseillée', () => {
      const forme = advised();
      editElement(null, (x) => clampElement({ ...x, w: forme.w, h: forme.h }, format()));
    });
    size.classList.add('crt-frame-size');
    f.live(() => {
      const forme = advised();
      const label = `Taille conseillée (${forme.w} × ${forme.h})`;
      setAttrs(size, { title: label });
      if (size.lastChild.data !== ` ${label}`) size.lastChild.data = ` ${label}`;
    });
    const opacity = numberRow('Opacité du fond', '%', 0, 100, () => libOf().bg_alpha ?? 100, setLib('bg_alpha'));
    const shadow = checkRow('Ombre', () => styleOf(api.selected()).shadow, setStyle('shadow'));
    return {
      rows: (frame) => [frame.recolour && [tint, origin], frame.glow && glow, opacity, shadow, size],
    };
  };

  // The library frame section of cases: the frame applied (`frameOf()`, null for none) with the
  // button that runs `open` (the library, or another frame or background) and, for one case, the
  // frame's own settings; `ids`: the cases that "Retirer le cadre" takes the frame from (several:
  // only that besides the dialog). The button that opens the library stays the same element, so
  // that the keyboard given back to it once the dialog applied a frame stays there.
  const librarySection = (frameOf, open, ids = null) => {
    const remove = action('fa-xmark', 'Retirer le cadre', 'Retirer le cadre', () => {
      const c = api.working();
      const from = ids || new Set([api.selected().id]);
      api.edit({ ...c, elements: c.elements.map((x) => (from.has(x.id) ? dressCase(x, null) : x)) }, null);
    });
    remove.classList.add('crt-frame-remove');
    const openIcon = icon('fa-images');
    const openText = el('span');
    const openButton = el('button', { type: 'button', onclick: open }, openIcon, openText);
    const nameText = el('span');
    const name = el('p', { class: 'crt-frame-name' }, icon('fa-crown'), nameText);
    const hint = el(
      'p',
      { class: 'hint' },
      'Cartoon, Fantasy, Néon, BD, Manga, Luxe… : 120 cadres, avec leur fond uni ou en dégradé.',
    );
    const fields = ids ? null : libraryFields();
    const node = section('Bibliothèque de cadres');
    f.live(() => {
      const frame = frameOf();
      setText(node.firstChild, frame ? 'Cadre de la bibliothèque' : 'Bibliothèque de cadres');
      setAttrs(openButton, {
        class: frame ? 'btn btn-secondary btn-sm' : 'btn btn-primary btn-sm crt-frames-open',
      });
      setText(openText, frame ? 'Changer de cadre ou de fond…' : ' Bibliothèque de cadres (120)…');
      if (frame) setText(nameText, ` ${frame.name}`);
      if (changed(node, 'frame', frame ? frame.id : null)) place(openButton, frame ? null : openIcon, openText);
      f.placeRows(node, frame ? [name, openButton, fields && fields.rows(frame), remove] : [openButton, hint], {
        ends: [remove],
      });
    });
    return node;
  };
  // The frame applied to the selected case, or null.
  const frameOfSelected = () => {
    const lib = (api.selected() && api.selected().kind.lib) || {};
    return isFrameId(lib.frame) ? libraryFrame(lib.frame) : null;
  };
  // The style sections of cases, after their library frame section, as [name, make] pairs: with a
  // library frame only the picture inside (one case), else the sections of their look.
  const styleSections = (t) => {
    const first = t.first();
    if (first.kind && first.kind.lib && isFrameId(first.kind.lib.frame))
      return t.many ? [] : [['picture', () => pictureSection(f, t)]];
    return shapeSections(f, t);
  };
  const isDesign = (e) => !!(e.kind && e.kind.look && e.kind.look.kind === 'design');

  // Several cases, as [name, make] pairs: the dialog opens on the first; what it answers goes to
  // every selected case, each from its own record (places, sizes, gifts and texts stay), as one
  // step. The other sections show the first case's values and write to every case.
  const manyCaseSections = (cases) => {
    const ids = cases.map((x) => x.id);
    const t = manyCases(ids);
    const firstFrame = () => {
      const first = casesOf(several())[0];
      const lib = (first && first.kind.lib) || {};
      return isFrameId(lib.frame) ? libraryFrame(lib.frame) : null;
    };
    return [
      [
        'cases-note',
        () =>
          el(
            'p',
            { class: 'hint crt-many-cases' },
            icon('fa-layer-group'),
            ` Style des ${cases.length} cadres : chaque réglage s'applique à tous (leurs places, tailles, cadeaux et textes restent). Valeurs affichées : celles du premier.`,
          ),
      ],
      ['look', () => lookSection(f, t)],
      [
        'library',
        () =>
          librarySection(
            firstFrame,
            async () => {
              const first = casesOf(several())[0];
              if (!first) return;
              const chosen = new Set(casesOf(several()).map((x) => x.id));
              const dress = await frameDialog(first, { tryOn: tryOnCases(chosen) });
              const c = api.working();
              if (!dress || !c) return;
              api.edit({ ...c, elements: c.elements.map((x) => (chosen.has(x.id) ? dress(x) : x)) }, null);
            },
            new Set(ids),
          ),
      ],
      ...styleSections(t),
      [`case-text|${isDesign(cases[0])}`, () => section('Texte de la case', textStyleRows(f, t, isDesign(cases[0])))],
    ];
  };
  return {
    tryOnCases,
    putInFrameSection,
    librarySection,
    frameOfSelected,
    styleSections,
    isDesign,
    manyCaseSections,
  };
}
