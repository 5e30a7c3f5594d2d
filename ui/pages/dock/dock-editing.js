// The Dock page's editor: the section tabs, the footer's buttons and status, and the commands that
// save and apply the edited profile, one at a time. Each section is made once, when first shown,
// and the edited profile is written into the one shown at every change.
import { el, icon } from '../../runtime/dom.js';
import { place, setAttrs, setText } from '../../runtime/drawing.js';
import { inApp } from '../../runtime/client.js';
import { hideKept, markBusy } from '../../runtime/focus.js';
import { confirmPrompt } from '../../runtime/dialog.js';
import { errorToast, toast } from '../../runtime/toast.js';
import { dockProfileApply, dockProfileSave } from '../../runtime/commands.gen.js';
import { designProfile, normalizeProfile } from '../../../overlay-pages/shared/dock-profile.js';
import { designName, footerStatus, isChanged, profileById, readProfilesFile } from './dock-rules.js';
import {
  SECTIONS,
  animationsSection,
  contentSection,
  designsSection,
  layoutSection,
  lookSection,
} from './dock-sections.js';
import { mainProfile } from './dock-state.js';

// Builds the editor's nodes; answers its operations.
export function dockEditing(dp) {
  const sectionBody = el('div', { class: 'dock-section-body' });
  const sectionHead = el('div', { class: 'dock-section-head' });
  const sectionTabs = el(
    'div',
    { class: 'dock-tabs dock-sections', role: 'tablist' },
    SECTIONS.map((s) =>
      el(
        'button',
        { type: 'button', class: 'dock-tab', role: 'tab', 'data-section': s.id, onclick: () => showSection(s.id) },
        icon(s.icon),
        ` ${s.label}`,
      ),
    ),
  );
  const statusIcon = icon('fa-circle-check');
  const statusText = el('span');
  const statusNode = el('span', { class: 'dock-status' }, statusIcon, statusText);
  const headName = el('strong', { class: 'dock-profile-name' });
  const headDesign = el('span', { class: 'hint' });
  const headBadge = el('span', { class: 'badge badge-success' }, 'Appliqué au dock OBS');
  const resetButton = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-ghost btn-sm',
      title: "Revenir aux réglages d'origine du design (le nom du profil est gardé)",
      onclick: () => replace(designProfile(dp.edited.design, { id: dp.edited.id, name: dp.edited.name })),
    },
    icon('fa-rotate-left'),
    ' Réinitialiser',
  );
  const undoButton = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-ghost btn-sm',
      title: 'Revenir à la version enregistrée de ce profil',
      onclick: () => dp.saved && open(dp.saved),
    },
    'Annuler les changements',
  );
  const saveButton = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm', 'data-action': 'save', onclick: () => save(false) },
    icon('fa-floppy-disk'),
    ' Enregistrer le profil',
  );
  const applyButton = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-primary btn-sm',
      'data-action': 'apply',
      title: "Enregistre ce profil et l'affiche dans tes docks OBS, sans changer leur lien",
      onclick: () => save(true),
    },
    icon('fa-check'),
    ' Appliquer',
  );
  const footer = el(
    'div',
    { class: 'dock-footer' },
    statusNode,
    el('span', { class: 'dock-footer-buttons' }, resetButton, undoButton, saveButton, applyButton),
  );

  const sectionCtx = {
    get: () => dp.edited,
    link: () => dp.link,
    edit: (change) => {
      const copy = structuredClone(dp.edited);
      change(copy);
      setEdited(copy);
    },
    replace: (profile) => setEdited(profile),
  };
  // The sections, made when first shown.
  const MAKERS = {
    designs: designsSection,
    apparence: lookSection,
    disposition: layoutSection,
    contenu: contentSection,
    animations: animationsSection,
  };
  const sections = new Map();
  const sectionOf = (id) => {
    if (!sections.has(id)) sections.set(id, id === 'profils' ? dp.profilesSection() : MAKERS[id](sectionCtx));
    return sections.get(id);
  };

  function setEdited(profile) {
    dp.edited = normalizeProfile(profile);
    dp.schedulePreview();
    drawFooter();
    drawSection();
  }
  const replace = (profile) => setEdited(profile);

  // `profile` (stored) becomes both the edited profile and the saved copy.
  function open(profile) {
    dp.saved = profile ? normalizeProfile(profile) : null;
    dp.edited = profile ? normalizeProfile(profile) : mainProfile();
    dp.schedulePreview();
    drawEditor();
  }

  // Whether unsaved changes of a saved profile may be dropped.
  async function mayDrop() {
    if (!dp.saved || !isChanged(dp.edited, dp.saved)) return true;
    return confirmPrompt(
      'Changements non enregistrés',
      `Les changements de « ${dp.saved.name} » seront perdus.`,
      'Continuer',
      true,
    );
  }

  function drawFooter() {
    const status = footerStatus(dp.edited, dp.saved, dp.file.obs);
    const changed = isChanged(dp.edited, dp.saved);
    setAttrs(statusIcon, { class: `fa-solid ${status.dirty ? 'fa-circle-exclamation' : 'fa-circle-check'}` });
    setText(statusText, status.text);
    statusNode.classList.toggle('dirty', status.dirty);
    // Pressed, it hides once the keyboard leaves it.
    hideKept(undoButton, !(dp.saved && changed));
    // Busy while a command runs, or with nothing left to do (saved, applied), the buttons keep the
    // keyboard, marked unusable.
    saveButton.disabled = !inApp;
    applyButton.disabled = !inApp;
    markBusy(saveButton, dp.busy || !changed);
    markBusy(applyButton, dp.busy || (!changed && dp.saved !== null && dp.saved.id === dp.file.obs));
    drawSectionHead();
  }

  function drawSectionHead() {
    setText(headName, dp.edited.name);
    setText(headDesign, ` · ${designName(dp.edited.design)}`);
    place(sectionHead, headName, headDesign, dp.saved && dp.saved.id === dp.file.obs && headBadge);
  }

  function showSection(id) {
    dp.section = id;
    drawSection();
  }

  function drawSection() {
    for (const b of sectionTabs.children) b.classList.toggle('active', b.dataset.section === dp.section);
    const shown = sectionOf(dp.section);
    shown.show();
    place(sectionBody, shown.node);
    drawSectionHead();
  }

  function drawEditor() {
    drawFooter();
    drawSection();
    dp.drawApplied();
  }

  // Runs one command at a time; the buttons stay busy while it runs.
  async function run(work) {
    if (dp.busy || !inApp) return;
    dp.busy = true;
    drawFooter();
    dp.page.classList.add('is-busy');
    try {
      await work();
    } catch (e) {
      if (dp.alive) errorToast(e);
    } finally {
      dp.busy = false;
      dp.page.classList.remove('is-busy');
      if (dp.alive) {
        drawFooter();
        if (dp.section === 'profils') drawSection();
      }
    }
  }

  function take(answer) {
    dp.file = readProfilesFile(answer);
  }

  function save(andApply) {
    return run(async () => {
      const [answer, id] = await dockProfileSave({ profile: dp.edited });
      if (!dp.alive) return;
      take(answer);
      if (andApply) {
        const applied = await dockProfileApply({ id });
        if (!dp.alive) return;
        take(applied);
      }
      const stored = profileById(dp.file, id);
      if (stored) open(stored);
      dp.drawApplied();
      toast(
        andApply
          ? `« ${stored ? stored.name : dp.edited.name} » est appliqué : tes docks OBS changent tout de suite.`
          : `Profil « ${stored ? stored.name : dp.edited.name} » enregistré.`,
        'success',
      );
    });
  }
  return {
    sectionTabs,
    sectionHead,
    sectionBody,
    footer,
    setEdited,
    open,
    mayDrop,
    drawSection,
    drawEditor,
    run,
    take,
  };
}
