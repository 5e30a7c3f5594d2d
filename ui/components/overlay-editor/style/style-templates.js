// The "Modèles" group of the instance editor's "Style" tab: the templates of the instance's kind,
// read once the group opens, and the current template marked after every change of the look.
import { el, addChildren } from '../../../runtime/dom.js';
import { place } from '../../../runtime/drawing.js';
import { errorToast } from '../../../runtime/toast.js';
import { overlayTemplatesList } from '../../../runtime/commands.gen.js';
import { designOf } from '../overlay-rules.js';
import { createTemplatePicker } from './template-picker.js';
import { isCurrentTemplate, normaliseStyle } from './style-rules.js';

// Builds the group.
export function styleTemplates(st) {
  const tGroup = st.group('Modèles', []);
  const loading = el('p', { class: 'hint' }, 'Chargement des modèles…');
  const tHolder = el('div', null, loading);
  const useTemplate = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm', disabled: true },
    'Utiliser ce modèle',
  );
  addChildren(
    tGroup.body,
    tHolder,
    useTemplate,
    el(
      'p',
      { class: 'hint' },
      'Le modèle remplace le design et le style de cet overlay (ses réglages ne changent pas) ; ajustez-le puis « Enregistrer ».',
    ),
  );
  const applyTemplate = (t) => {
    if (!t) return;
    st.design = designOf(t.design);
    st.raw = normaliseStyle(t.style);
    st.change({ applied: true });
  };
  useTemplate.addEventListener('click', () => st.templatePicker && applyTemplate(st.templatePicker.selected()));
  tGroup.node.addEventListener('toggle', () => {
    if (!tGroup.node.open || st.templates !== null) return;
    st.templates = [];
    overlayTemplatesList().then(
      (list) => {
        st.templates = (Array.isArray(list) ? list : []).filter(
          (t) => t && Array.isArray(t.kinds) && t.kinds.includes(st.kind),
        );
        if (!st.templates.length) {
          place(tHolder, el('p', { class: 'hint' }, 'Aucun modèle pour ce type.'));
          return;
        }
        st.templatePicker = createTemplatePicker({
          instance: { ...st.instance, design: st.design, style: st.raw },
          templates: st.templates,
          baseUrl: st.baseUrl,
          loading: 1,
          onSelect: () => (useTemplate.disabled = false),
          onUse: applyTemplate,
        });
        place(tHolder, st.templatePicker.el);
        markTemplate();
      },
      (e) => errorToast(e),
    );
  });
  function markTemplate() {
    if (!st.templatePicker) return;
    const eff = st.effective();
    const current = (st.templates || []).find((t) => isCurrentTemplate(t, st.kind, st.design, eff));
    st.templatePicker.markCurrent(current ? current.id : null);
  }
  st.lookListeners.push(markTemplate);
}
