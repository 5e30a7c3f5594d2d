// The "Mes styles" group of the instance editor's "Style" tab: the streamer's saved styles, applied
// to this overlay or to all, saved, renamed and deleted, one command at a time.
import { el, addChildren } from '../../../runtime/dom.js';
import { setAttrs } from '../../../runtime/drawing.js';
import { markBusy } from '../../../runtime/focus.js';
import { toast, errorToast } from '../../../runtime/toast.js';
import { confirmPrompt, textPrompt } from '../../../runtime/dialog.js';
import {
  overlayStylesApplyAll,
  overlayStylesDelete,
  overlayStylesList,
  overlayStylesRename,
  overlayStylesSave,
} from '../../../runtime/commands.gen.js';
import { designOf } from '../overlay-rules.js';
import { showOptions } from '../../overlay-form/controls.js';
import { checkNewStyleName, checkRenamedStyle, normaliseStyle, savedStyleLabel } from './style-rules.js';

// Builds the group; answers the styles' reading.
export function styleSaved(st) {
  const sGroup = st.group('Mes styles', []);
  const styleSelect = el('select', { class: 'form-control', 'aria-label': 'Mes styles' });
  const none = el('p', { class: 'hint', hidden: true }, 'Aucun style enregistré.');
  const sButton = (label) => el('button', { type: 'button', class: 'btn btn-secondary btn-sm' }, label);
  const applyStyle = sButton('Appliquer');
  const saveStyle = sButton('Enregistrer ce style…');
  const applyAll = sButton('Appliquer à tous…');
  const renameStyle = sButton('Renommer…');
  const deleteStyle = sButton('Supprimer');
  addChildren(
    sGroup.body,
    styleSelect,
    none,
    el('div', { class: 'ovs-buttons' }, applyStyle, saveStyle, applyAll, renameStyle, deleteStyle),
    el('p', { class: 'hint' }, 'Appliquer change cet overlay ; il est enregistré avec « Enregistrer ».'),
  );
  const chosenStyle = () => st.styles.find((s) => s.id === styleSelect.value) || null;

  // The saved styles' options are made once per style: the list read again leaves the select and
  // the choice being made in it as they are.
  function paintStyles(keep = styleSelect.value) {
    showOptions(
      styleSelect,
      [
        { value: '', label: 'Choisir un style…' },
        ...st.styles.map((s) => ({ value: s.id, label: savedStyleLabel(s) })),
      ],
      st.styles.some((s) => s.id === keep) ? keep : '',
    );
    none.hidden = st.styles.length > 0;
    const one = !!chosenStyle();
    // While a command runs, the buttons only say they are off: the one whose dialog is open keeps
    // the focus the dialog gives back to it when it closes.
    const busy = !!st.stylesBusy;
    for (const b of [applyStyle, applyAll, renameStyle, deleteStyle]) {
      setAttrs(b, { disabled: !one && !busy });
      markBusy(b, busy);
    }
    markBusy(saveStyle, busy);
  }
  styleSelect.addEventListener('change', () => paintStyles());

  async function readStyles(keep) {
    const list = await overlayStylesList();
    st.styles = Array.isArray(list) ? list : [];
    st.stylesRead = true;
    paintStyles(keep);
  }

  async function busy(run) {
    if (st.stylesBusy) return;
    st.stylesBusy = true;
    paintStyles();
    try {
      await run();
    } catch (e) {
      errorToast(e);
    } finally {
      st.stylesBusy = false;
      paintStyles();
    }
  }

  const takeStyle = (s) => {
    st.design = designOf(s.design);
    st.raw = normaliseStyle(s.style);
    st.change({ applied: true });
  };
  applyStyle.addEventListener('click', () => !st.stylesBusy && chosenStyle() && takeStyle(chosenStyle()));
  saveStyle.addEventListener('click', () =>
    busy(async () => {
      let text = '';
      for (;;) {
        const typed = await textPrompt('Enregistrer le style', 'Nom du style', text, 'Enregistrer', { over: true });
        if (typed === null) return;
        text = typed;
        const check = checkNewStyleName(typed, st.styles);
        if (check.error) {
          toast(check.error, 'warning');
          continue;
        }
        if (
          check.existing &&
          !(await confirmPrompt(
            'Remplacer le style',
            `« ${check.existing.name} » existe déjà. Le remplacer par le style actuel ?`,
            'Remplacer',
            false,
            { over: true },
          ))
        )
          return;
        const saved = await overlayStylesSave({ name: check.name, design: st.design, style: st.effective() });
        await readStyles(saved && saved.id);
        toast('Style enregistré.', 'success');
        return;
      }
    }),
  );
  applyAll.addEventListener('click', () =>
    busy(async () => {
      const s = chosenStyle();
      if (!s) return;
      const ok = await confirmPrompt(
        'Appliquer à tous les overlays',
        `Le design et le style de « ${s.name} » remplaceront ceux de tous vos overlays. Leurs réglages et leurs liens OBS ne changent pas.`,
        'Appliquer à tous',
        false,
        { over: true },
      );
      if (!ok) return;
      const n = await overlayStylesApplyAll({ id: s.id });
      takeStyle(s);
      toast(`Style appliqué à ${n} overlay${n > 1 ? 's' : ''}.`, 'success');
    }),
  );
  renameStyle.addEventListener('click', () =>
    busy(async () => {
      const s = chosenStyle();
      if (!s) return;
      let text = s.name;
      for (;;) {
        const typed = await textPrompt('Renommer le style', 'Nom du style', text, 'Renommer', { over: true });
        if (typed === null) return;
        text = typed;
        const check = checkRenamedStyle(typed, st.styles, s.id);
        if (check.error) {
          toast(check.error, 'warning');
          continue;
        }
        await overlayStylesRename({ id: s.id, name: check.name });
        await readStyles(s.id);
        toast('Style renommé.', 'success');
        return;
      }
    }),
  );
  deleteStyle.addEventListener('click', () =>
    busy(async () => {
      const s = chosenStyle();
      if (!s) return;
      if (
        !(await confirmPrompt(
          'Supprimer le style',
          `Supprimer « ${s.name} » ? Les overlays qui l'utilisent gardent leur look.`,
          'Supprimer',
          true,
          { over: true },
        ))
      )
        return;
      await overlayStylesDelete({ id: s.id });
      await readStyles('');
      toast('Style supprimé.', 'success');
    }),
  );
  paintStyles();
  return { sGroup, readStyles };
}
