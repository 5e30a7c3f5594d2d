// The editor's inspector: the creation's name with nothing selected; with one element, its
// position and size and, for texts and cases, their text and colours. Every change goes through
// the editor with a merge tag per element and field, so that typing is one history step. Values
// are shown again from the working copy whenever a field is left.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { colourField } from '../../../overlay-pages/shared/creation-model.js';
import { clampElement } from './editor-rules.js';
import { frameDialog } from './frame-dialog.js';
import { isFrameId } from '../../../overlay-pages/shared/creation-model.js';
import { libraryFrame } from '../../../overlay-pages/shared/creation-frames.js';

const hold = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

// `api`: {working(), selected() (the one selected element or null), edit(after, tag)}.
export function createInspector(panel, api) {
  let shownId = undefined;
  const fields = []; // {input, read()} to show the stored values again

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

  // What the panel is built for: the element, its kind and its library frame.
  const keyOf = (e) => (e ? `${e.id}|${e.kind && e.kind.type}|${e.kind && e.kind.lib ? e.kind.lib.frame : ''}` : null);

  const section = (title, ...rows) => el('div', { class: 'crt-section' }, el('h4', null, title), rows);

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

  function build() {
    fields.length = 0;
    const c = api.working();
    const e = api.selected();
    shownId = keyOf(e);
    if (!c) return setChildren(panel);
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
    if (type === 'case') {
      const lib = e.kind.lib || {};
      const frame = isFrameId(lib.frame) ? libraryFrame(lib.frame) : null;
      const open = async () => {
        const after = await frameDialog(api.selected());
        const c2 = api.working();
        if (!after || !c2) return;
        api.edit({ ...c2, elements: c2.elements.map((x) => (x.id === after.id ? after : x)) }, null);
      };
      rows.push(
        frame
          ? section(
              'Cadre de la bibliothèque',
              el('p', { class: 'crt-frame-name' }, icon('fa-crown'), ` ${frame.name}`),
              el(
                'button',
                { type: 'button', class: 'btn btn-secondary btn-sm', onclick: open },
                'Changer de cadre ou de fond…',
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
            ),
      );
    }
    setChildren(
      panel,
      el('div', { class: 'crt-inspector-head' }, el('b', { class: 'crt-inspector-name' }, e.name)),
      rows,
    );
  }

  // Shows the stored values in every field but the one being typed in.
  function show() {
    const e = api.selected();
    if (keyOf(e) !== shownId || fields.length === 0) build();
    for (const f of fields) if (f.input !== document.activeElement) f.input.value = f.read();
    const name = panel.querySelector('.crt-inspector-name');
    if (name && e) name.textContent = e.name;
  }

  return { refresh: show };
}
