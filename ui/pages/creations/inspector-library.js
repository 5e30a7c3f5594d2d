// The inspector's sections of the frame library: "Mettre dans un cadre…" for an image or a gift,
// a case's library frame (its own colour, glow, background opacity, shadow and advised size, or
// the button that opens the library), the style sections that follow it, and the shared style of
// several cases. The library's dialog tries its frames on in the preview before one is applied.
import { el, icon } from '../../runtime/dom.js';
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

  // The applied library frame's own settings of one case: its main colour, glow, background
  // opacity, shadow and the forme's advised size.
  const libOf = () => (api.selected() && api.selected().kind.lib) || {};
  const LIB_TAGS = { tint: 'lib-tint', glow: 'lib-glow', bg_alpha: 'lib-bg' };
  const setLib = (field) => (value) =>
    editElement(LIB_TAGS[field], (x) => ({ ...x, kind: { ...x.kind, lib: { ...x.kind.lib, [field]: value } } }));
  const libraryFields = (frame) => {
    const rows = [];
    if (frame.recolour) {
      const origin = action('fa-rotate-left', "Couleurs d'origine", "Couleurs d'origine", () =>
        editElement(null, (x) => {
          const lib = { ...x.kind.lib };
          delete lib.tint;
          return { ...x, kind: { ...x.kind, lib } };
        }),
      );
      origin.classList.add('crt-frame-origin');
      f.live(() => (origin.disabled = !libOf().tint));
      rows.push(
        f.colourRow('Couleur principale', () => libOf().tint || '#f5c542', setLib('tint')),
        origin,
      );
    }
    if (frame.glow) rows.push(numberRow('Intensité lumineuse', '%', 0, 300, () => libOf().glow ?? 100, setLib('glow')));
    const forme = formeOf(frame);
    const size = action(
      'fa-up-right-and-down-left-from-center',
      `Taille conseillée (${forme.w} × ${forme.h})`,
      `Taille conseillée (${forme.w} × ${forme.h})`,
      () => editElement(null, (x) => clampElement({ ...x, w: forme.w, h: forme.h }, format())),
    );
    size.classList.add('crt-frame-size');
    rows.push(
      numberRow('Opacité du fond', '%', 0, 100, () => libOf().bg_alpha ?? 100, setLib('bg_alpha')),
      checkRow('Ombre', () => styleOf(api.selected()).shadow, setStyle('shadow')),
      size,
    );
    return rows;
  };

  // The library frame section of a case (`e`), whose button runs `open`; `ids`: the cases that
  // "Retirer le cadre" takes the frame from (several: only that besides the dialog).
  const librarySection = (e, open, ids = null) => {
    const lib = e.kind.lib || {};
    const frame = isFrameId(lib.frame) ? libraryFrame(lib.frame) : null;
    const remove = action('fa-xmark', 'Retirer le cadre', 'Retirer le cadre', () => {
      const c = api.working();
      const from = ids || new Set([api.selected().id]);
      api.edit({ ...c, elements: c.elements.map((x) => (from.has(x.id) ? dressCase(x, null) : x)) }, null);
    });
    remove.classList.add('crt-frame-remove');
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
          remove,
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
  // The style sections of cases, after their library frame section: with a library frame only
  // the picture inside (one case), else the sections of their look.
  const styleSections = (t) => {
    const first = t.first();
    if (first.kind && first.kind.lib && isFrameId(first.kind.lib.frame)) return t.many ? [] : [pictureSection(f, t)];
    return shapeSections(f, t);
  };
  const isDesign = (e) => !!(e.kind && e.kind.look && e.kind.look.kind === 'design');

  // Several cases: the dialog opens on the first; what it answers goes to every selected case,
  // each from its own record (places, sizes, gifts and texts stay), as one step. The other
  // sections show the first case's values and write to every case.
  const manyCaseSections = (cases) => {
    const t = manyCases(cases.map((x) => x.id));
    return [
      el(
        'p',
        { class: 'hint crt-many-cases' },
        icon('fa-layer-group'),
        ` Style des ${cases.length} cadres : chaque réglage s'applique à tous (leurs places, tailles, cadeaux et textes restent). Valeurs affichées : celles du premier.`,
      ),
      lookSection(f, t),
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
        new Set(cases.map((x) => x.id)),
      ),
      styleSections(t),
      section('Texte de la case', textStyleRows(f, t, isDesign(cases[0]))),
    ];
  };
  return { tryOnCases, putInFrameSection, librarySection, styleSections, isDesign, manyCaseSections };
}
