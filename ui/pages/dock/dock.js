// The Dock page: the streamer designs the dock's profiles (designs, colours, zones, panels) with a
// live preview, saves them, applies one to the OBS docks and chooses the floating dock's, and
// moves a profile between computers as a file. The edited profile is the page's own until a
// command answers: a failed save loses nothing, and a command runs one at a time (a second click
// while one runs does nothing).
import { el, icon, clear, setChildren } from '../../runtime/dom.js';
import { inApp } from '../../runtime/client.js';
import { readLocal, writeLocal } from '../../runtime/storage.js';
import { confirmPrompt, textPrompt } from '../../runtime/dialog.js';
import { openFile, saveFile } from '../../runtime/files.js';
import { copyText } from '../../runtime/menu.js';
import { errorToast, toast } from '../../runtime/toast.js';
import {
  dockOpenInBrowser,
  dockProfileApply,
  dockProfileDelete,
  dockProfileExport,
  dockProfileReadFile,
  dockProfileSave,
  dockProfileSetFloat,
  dockProfilesGet,
  dockTest,
  getOverlayStatus,
} from '../../runtime/commands.gen.js';
import { onOverlayStatus } from '../../runtime/events.gen.js';
import { linkCodeNotice } from '../../components/link-code-notice.js';
import { dockWindowCard } from './dock-window.js';
import { captureSupported } from '../../runtime/dock-float.js';
import { designProfile, normalizeProfile, profileFromOldDock } from '../../../overlay-pages/dock/dock-profile.js';
import {
  appliedLine,
  designName,
  dockLink,
  exportFileName,
  floatHint,
  floatSubtitle,
  footerStatus,
  isChanged,
  previewLink,
  previewSize,
  profileById,
  readProfilesFile,
} from './dock-rules.js';
import {
  SECTIONS,
  animationsSection,
  contentSection,
  designsSection,
  layoutSection,
  lookSection,
} from './dock-sections.js';

const PART_KEY = 'trovalen.dockPage.part';
const SIZE_KEY = 'trovalen.dock.previewSize';
const LINK_KEY = 'trovalen.dock.obsLink';
const FILTERS = [{ name: 'Profil de dock Trovalen', extensions: ['json'] }];
const PARTS = [
  {
    id: 'obs',
    label: 'Dock OBS',
    icon: 'fa-tv',
    subtitle: 'Personnalisez votre panneau OBS : cadeaux, chat, animations et statistiques.',
  },
  {
    id: 'flottant',
    label: 'Dock flottant',
    icon: 'fa-window-restore',
    // Worded by what the system can do with captures, once the window's state says.
    subtitle: floatSubtitle,
  },
];
const WIDTHS = [
  ['Étroit', 280],
  ['Standard', 340],
  ['Large', 420],
];
const mainProfile = () => designProfile('modern', { name: 'Mon Dock principal' });

export function mountDock(root) {
  let alive = true;
  const stops = [];
  let part = readLocal(PART_KEY) === 'flottant' ? 'flottant' : 'obs';
  let section = 'designs';
  let link = '';
  let file = readProfilesFile(null);
  let edited = mainProfile();
  let saved = null;
  let busy = false;
  let size = previewSize(readLocal(SIZE_KEY));

  const title = el('h1');
  const subtitle = el('p', { class: 'subtitle' });
  const partTabs = el(
    'div',
    { class: 'dock-tabs dock-parts', role: 'tablist', 'aria-label': 'Dock / Plugin' },
    PARTS.map((p) =>
      el(
        'button',
        { type: 'button', class: 'dock-tab', role: 'tab', 'data-part': p.id, onclick: () => choosePart(p.id) },
        icon(p.icon),
        ` ${p.label}`,
      ),
    ),
  );
  const body = el('div', { class: 'dock-part' });
  // The floating window's card lives as long as the page: it follows the window's state.
  let floatState = null;
  const windowCard = dockWindowCard({
    onState: (s) => {
      floatState = s;
      if (alive) drawHead();
    },
  });
  const page = el(
    'div',
    { class: 'page dock-page' },
    el('div', { class: 'page-header' }, el('div', null, title, subtitle)),
    linkCodeNotice(),
    partTabs,
    body,
  );
  root.appendChild(page);

  // ---- The preview ---------------------------------------------------------------------

  let frame = null;
  // Until its page has loaded, the frame holds a blank document of this page's origin: a message
  // sent then to the server's origin is refused (a console error) and lost, so sends wait for it.
  let frameLoaded = false;
  let lastSent = '';
  let pending = 0;
  const frameOrigin = () => (link ? new URL(link).origin : '');

  function sendPreview(force = false) {
    if (!frame || !frameLoaded || !frame.contentWindow || !link) return;
    const text = JSON.stringify(edited);
    if (!force && text === lastSent) return;
    lastSent = text;
    frame.contentWindow.postMessage({ type: 'trovalen-dock-profile', profile: edited }, frameOrigin());
  }

  // At most one message per animation frame.
  function schedulePreview() {
    if (pending) return;
    pending = requestAnimationFrame(() => {
      pending = 0;
      if (alive) sendPreview();
    });
  }

  // ---- Editing ---------------------------------------------------------------------------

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
  const statusNode = el('span', { class: 'dock-status' });
  const resetButton = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-ghost btn-sm',
      title: "Revenir aux réglages d'origine du design (le nom du profil est gardé)",
      onclick: () => replace(designProfile(edited.design, { id: edited.id, name: edited.name })),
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
      onclick: () => saved && open(saved),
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
    get: () => edited,
    link: () => link,
    edit: (change, redraw) => {
      const copy = structuredClone(edited);
      change(copy);
      setEdited(copy, redraw);
    },
    replace: (profile) => setEdited(profile, true),
  };

  function setEdited(profile, redraw) {
    edited = normalizeProfile(profile);
    schedulePreview();
    drawFooter();
    if (redraw) drawSection();
  }
  const replace = (profile) => setEdited(profile, true);

  // `profile` (stored) becomes both the edited profile and the saved copy.
  function open(profile) {
    saved = profile ? normalizeProfile(profile) : null;
    edited = profile ? normalizeProfile(profile) : mainProfile();
    schedulePreview();
    drawEditor();
  }

  // Whether unsaved changes of a saved profile may be dropped.
  async function mayDrop() {
    if (!saved || !isChanged(edited, saved)) return true;
    return confirmPrompt(
      'Changements non enregistrés',
      `Les changements de « ${saved.name} » seront perdus.`,
      'Continuer',
      true,
    );
  }

  function drawFooter() {
    const status = footerStatus(edited, saved, file.obs);
    const changed = isChanged(edited, saved);
    statusNode.textContent = '';
    statusNode.append(icon(status.dirty ? 'fa-circle-exclamation' : 'fa-circle-check'), status.text);
    statusNode.classList.toggle('dirty', status.dirty);
    undoButton.hidden = !(saved && changed);
    saveButton.disabled = !inApp || busy || !changed;
    applyButton.disabled = !inApp || busy || (!changed && saved !== null && saved.id === file.obs);
    drawSectionHead();
  }

  function drawSectionHead() {
    setChildren(
      sectionHead,
      el('strong', { class: 'dock-profile-name' }, edited.name),
      el('span', { class: 'hint' }, ` · ${designName(edited.design)}`),
      saved && saved.id === file.obs ? el('span', { class: 'badge badge-success' }, 'Appliqué au dock OBS') : null,
    );
  }

  function showSection(id) {
    section = id;
    drawSection();
  }

  function drawSection() {
    for (const b of sectionTabs.children) b.classList.toggle('active', b.dataset.section === section);
    const draw = {
      designs: designsSection,
      apparence: lookSection,
      disposition: layoutSection,
      contenu: contentSection,
      animations: animationsSection,
      profils: profilesSection,
    }[section];
    clear(sectionBody);
    sectionBody.append(draw(sectionCtx));
    drawSectionHead();
  }

  function drawEditor() {
    drawFooter();
    drawSection();
    drawApplied();
  }

  // Runs one command at a time; the buttons stay disabled while it runs.
  async function run(work) {
    if (busy || !inApp) return;
    busy = true;
    drawFooter();
    page.classList.add('is-busy');
    try {
      await work();
    } catch (e) {
      if (alive) errorToast(e);
    } finally {
      busy = false;
      page.classList.remove('is-busy');
      if (alive) {
        drawFooter();
        if (section === 'profils') drawSection();
      }
    }
  }

  function take(answer) {
    file = readProfilesFile(answer);
  }

  function save(andApply) {
    return run(async () => {
      const [answer, id] = await dockProfileSave({ profile: edited });
      if (!alive) return;
      take(answer);
      if (andApply) {
        const applied = await dockProfileApply({ id });
        if (!alive) return;
        take(applied);
      }
      const stored = profileById(file, id);
      if (stored) open(stored);
      drawApplied();
      toast(
        andApply
          ? `« ${stored ? stored.name : edited.name} » est appliqué : tes docks OBS changent tout de suite.`
          : `Profil « ${stored ? stored.name : edited.name} » enregistré.`,
        'success',
      );
    });
  }

  // ---- The profiles section ----------------------------------------------------------------

  // `asked`: whether leaving the unsaved changes was already agreed.
  async function startNew(profile, message, asked = false) {
    if (!asked && !(await mayDrop())) return;
    if (!alive) return;
    saved = null;
    edited = normalizeProfile({ ...profile, id: '' });
    schedulePreview();
    drawEditor();
    if (message) toast(message, 'info');
  }

  async function create() {
    if (!(await mayDrop())) return;
    const name = await textPrompt('Créer un profil', 'Nom du profil', 'Mon nouveau dock', 'Créer');
    if (name === null || !alive) return;
    saved = null;
    edited = normalizeProfile(designProfile(edited.design, { name }));
    section = 'designs';
    schedulePreview();
    drawEditor();
  }

  async function rename() {
    const name = await textPrompt('Renommer le profil', 'Nom du profil', edited.name, 'Renommer');
    if (name === null || name.trim() === '' || !alive) return;
    setEdited({ ...edited, name }, true);
  }

  function duplicate() {
    return startNew({ ...structuredClone(edited), name: `${edited.name} (copie)` });
  }

  function exportProfile() {
    if (!saved) return;
    const id = saved.id;
    return run(async () => {
      const path = await saveFile(exportFileName(saved.name), FILTERS);
      if (!path || !alive) return;
      await dockProfileExport({ id, path });
      if (alive) toast('Profil exporté.', 'success');
    });
  }

  async function importProfile() {
    if (!(await mayDrop())) return;
    let profile = null;
    await run(async () => {
      const path = await openFile(FILTERS);
      if (!path || !alive) return;
      profile = await dockProfileReadFile({ path });
    });
    if (!profile || !alive) return;
    const read = normalizeProfile(profile);
    await startNew(read, `« ${read.name} » importé : vérifie l'aperçu, puis « Enregistrer le profil ».`, true);
  }

  async function remove() {
    if (!saved) return;
    if (saved.id === file.obs) {
      toast('Ce profil est appliqué au dock OBS : applique un autre profil avant de le supprimer.', 'info');
      return;
    }
    const { id, name } = saved;
    if (
      !(await confirmPrompt(
        'Supprimer le profil',
        `Supprimer « ${name} » ? Cette action est définitive.`,
        'Supprimer',
        true,
      )) ||
      !alive
    )
      return;
    await run(async () => {
      take(await dockProfileDelete({ id }));
      if (!alive) return;
      open(profileById(file, file.obs) || file.profiles[0] || null);
    });
  }

  function fromOldDock(area) {
    const profile = profileFromOldDock(area.value);
    if (!profile) {
      toast("Ce texte ne vient pas de la roue dentée d'un dock Trovalen ZEZA.", 'error');
      return;
    }
    startNew(profile, null).then(() => {
      if (!alive || saved !== null || edited.name !== profile.name) return;
      area.value = '';
      toast("Profil créé à partir de ton ancien dock : vérifie l'aperçu, puis enregistre-le.", 'success');
    });
  }

  function profilesSection() {
    const needsSaved = !saved;
    const button = (label, ic, action, onclick, extra = {}) =>
      el(
        'button',
        {
          type: 'button',
          class: `btn btn-sm ${extra.danger ? 'btn-danger' : 'btn-secondary'}`,
          'data-action': action,
          disabled: extra.disabled || busy,
          onclick,
        },
        icon(ic),
        ` ${label}`,
      );
    const area = el('textarea', {
      class: 'form-control dock-old',
      rows: 4,
      placeholder:
        'Colle ici les réglages copiés depuis la roue dentée de ton dock OBS (« Copier les réglages de ce dock »).',
    });
    const old = el(
      'details',
      { class: 'dock-group' },
      el('summary', null, "Importer les réglages d'un ancien dock"),
      el(
        'div',
        { class: 'dock-group-body' },
        el(
          'p',
          { class: 'hint' },
          "Ton dock OBS actuel garde ses réglages tant que tu n'appliques pas de profil. Pour les reprendre ici : dans OBS, ouvre la roue dentée du dock → « Copier les réglages de ce dock », puis colle-les ci-dessous.",
        ),
        area,
        el(
          'button',
          {
            type: 'button',
            class: 'btn btn-secondary btn-sm',
            'data-action': 'old-dock',
            onclick: () => fromOldDock(area),
          },
          icon('fa-wand-magic'),
          ' Créer un profil avec ces réglages',
        ),
      ),
    );
    const list = file.profiles.length
      ? el(
          'ul',
          { class: 'dock-profile-list' },
          file.profiles.map((p) =>
            el(
              'li',
              { class: p.id === edited.id && saved ? 'on' : null, 'data-id': p.id },
              el(
                'button',
                {
                  type: 'button',
                  class: 'dock-profile-item',
                  onclick: async () => p.id !== (saved && saved.id) && (await mayDrop()) && alive && open(p),
                },
                el('span', { class: 'dock-profile-name' }, p.name),
                el('span', { class: 'hint' }, designName(p.design)),
                p.id === file.obs ? el('span', { class: 'badge badge-success' }, icon('fa-tv'), ' Dock OBS') : null,
                p.id === file.float
                  ? el('span', { class: 'badge badge-muted' }, icon('fa-window-restore'), ' Dock flottant')
                  : null,
              ),
            ),
          ),
        )
      : el('p', { class: 'hint dock-no-profile' }, "Aucun profil enregistré pour l'instant.");
    return el(
      'div',
      { class: 'dock-section' },
      el(
        'div',
        { class: 'dock-profile-actions' },
        button('Créer un profil', 'fa-plus', 'create', create),
        button('Renommer', 'fa-pen', 'rename', rename, { disabled: needsSaved }),
        button('Dupliquer', 'fa-copy', 'duplicate', duplicate),
        button('Exporter', 'fa-file-export', 'export', exportProfile, { disabled: needsSaved || !inApp }),
        button('Importer', 'fa-file-import', 'import', importProfile, { disabled: !inApp }),
        button('Supprimer', 'fa-trash', 'delete', remove, { disabled: needsSaved || !inApp, danger: true }),
      ),
      list,
      old,
    );
  }

  // ---- The side panel ------------------------------------------------------------------------

  const side = el('aside', { class: 'dock-side' });
  const appliedNode = el('p', { class: 'dock-applied' });

  function drawApplied() {
    clear(appliedNode);
    appliedNode.append(icon(file.obs ? 'fa-circle-check' : 'fa-circle-info'), appliedLine(file));
  }

  function drawSide() {
    clear(side);
    frame = null;
    lastSent = '';
    side.style.width = `${Math.max(360, size.w + 30)}px`;
    const sizeOut = (v, unit) => el('span', { class: 'dock-slider-value' }, `${v} ${unit}`);
    const resize = (w, h) => {
      size = { w, h };
      writeLocal(SIZE_KEY, JSON.stringify(size));
      drawSide();
    };
    const widthInput = el('input', {
      type: 'range',
      min: 240,
      max: 640,
      step: 10,
      value: size.w,
      'aria-label': 'Largeur',
    });
    const heightInput = el('input', {
      type: 'range',
      min: 300,
      max: 1000,
      step: 20,
      value: size.h,
      'aria-label': 'Hauteur',
    });
    widthInput.addEventListener('change', () => resize(Number(widthInput.value), size.h));
    heightInput.addEventListener('change', () => resize(size.w, Number(heightInput.value)));
    let previewNode;
    if (link) {
      frame = el('iframe', { class: 'dock-preview', src: previewLink(link), title: 'Aperçu du dock OBS' });
      frameLoaded = false;
      frame.style.width = `${size.w}px`;
      frame.style.height = `${size.h}px`;
      frame.addEventListener('load', () => {
        frameLoaded = true;
        if (alive) sendPreview(true);
      });
      previewNode = frame;
    } else {
      previewNode = el(
        'p',
        { class: 'dock-offline' },
        icon('fa-plug-circle-xmark'),
        " Aperçu indisponible : serveur d'overlays arrêté.",
      );
    }
    const copied = readLocal(LINK_KEY);
    const linkField = el('input', {
      type: 'text',
      class: 'form-control',
      readonly: true,
      value: link,
      'aria-label': 'Lien du dock OBS',
      disabled: !link,
    });
    const warning =
      link && copied && copied !== link
        ? el(
            'div',
            { class: 'dock-warning' },
            el('strong', null, 'Le lien du dock a changé (nouveau code secret ou nouveau port). '),
            "Ton dock OBS utilise peut-être encore l'ancien lien. Dans OBS → Docks → Docks de navigateur personnalisés, remplace-le par le nouveau lien ci-dessus.",
            el(
              'button',
              {
                type: 'button',
                class: 'btn btn-secondary btn-sm',
                onclick: () => (writeLocal(LINK_KEY, link), drawSide()),
              },
              "C'est fait",
            ),
          )
        : null;
    const install = el(
      'details',
      { class: 'dock-group', open: true },
      el('summary', null, 'Installer dans OBS'),
      el(
        'div',
        { class: 'dock-group-body' },
        el('label', null, 'Lien du dock OBS'),
        linkField,
        el(
          'div',
          { class: 'dock-link-buttons' },
          el(
            'button',
            {
              type: 'button',
              class: 'btn btn-primary btn-sm',
              'data-action': 'copy-link',
              disabled: !link,
              onclick: () => copyLink(),
            },
            icon('fa-copy'),
            ' Copier le lien OBS',
          ),
          el(
            'button',
            {
              type: 'button',
              class: 'btn btn-secondary btn-sm',
              'data-action': 'open-link',
              disabled: !link,
              onclick: () => openLink(),
            },
            icon('fa-up-right-from-square'),
            ' Ouvrir dans le navigateur',
          ),
        ),
        warning,
        el(
          'ol',
          { class: 'dock-steps' },
          el('li', null, 'Dans OBS : menu ', el('strong', null, 'Docks → Docks de navigateur personnalisés…'), '.'),
          el(
            'li',
            null,
            'Donne-lui un nom, colle le lien dans ',
            el('strong', null, 'URL'),
            ', puis ',
            el('strong', null, 'Appliquer'),
            '.',
          ),
          el(
            'li',
            null,
            'Pour changer de design plus tard : « Appliquer » ici. Le dock change tout seul, garde le même lien.',
          ),
        ),
        appliedNode,
      ),
    );
    side.append(
      el(
        'div',
        { class: 'dock-side-head' },
        el('h3', null, 'Aperçu'),
        el('span', { class: 'hint' }, "données d'exemple, fictives"),
      ),
      el(
        'div',
        { class: 'dock-widths' },
        WIDTHS.map(([label, w]) =>
          el(
            'button',
            {
              type: 'button',
              class: `btn btn-ghost btn-sm${size.w === w ? ' active' : ''}`,
              onclick: () => resize(w, size.h),
            },
            `${label} ${w}`,
          ),
        ),
      ),
      el(
        'div',
        { class: 'form-group dock-field' },
        el('label', null, 'Largeur'),
        el('div', { class: 'dock-slider' }, widthInput, sizeOut(size.w, 'px')),
      ),
      el(
        'div',
        { class: 'form-group dock-field' },
        el('label', null, 'Hauteur'),
        el('div', { class: 'dock-slider' }, heightInput, sizeOut(size.h, 'px')),
      ),
      el('div', { class: 'dock-preview-box' }, previewNode),
      el(
        'button',
        {
          type: 'button',
          class: 'btn btn-secondary btn-sm',
          'data-action': 'test',
          disabled: !link || !inApp,
          title: "Des faux messages et cadeaux (marqués TEST, jamais comptés) dans l'aperçu et dans ton dock OBS",
          onclick: () => test(),
        },
        icon('fa-play'),
        ' Tester',
      ),
      install,
    );
  }

  function copyLink() {
    if (!link) return;
    copyText(link, 'Lien du dock copié : colle-le dans OBS.');
    writeLocal(LINK_KEY, link);
    drawSide();
  }

  async function openLink() {
    if (!link) return;
    try {
      await dockOpenInBrowser({ url: link });
    } catch (e) {
      if (alive) errorToast(e);
    }
  }

  async function test() {
    try {
      const started = await dockTest();
      if (!alive) return;
      if (started === false) toast('Un test est déjà en cours.', 'info');
      else toast("Test lancé : regarde l'aperçu (et ton dock OBS).", 'success');
    } catch (e) {
      if (alive) errorToast(e);
    }
  }

  // ---- The floating dock's tab ---------------------------------------------------------------

  function floatingPart() {
    const select = el(
      'select',
      {
        class: 'form-control',
        'aria-label': 'Profil affiché par la fenêtre flottante',
        'data-action': 'float',
        disabled: !inApp || busy,
      },
      el('option', { value: '' }, 'Le même que le dock OBS'),
      file.profiles.map((p) => el('option', { value: p.id }, p.name)),
    );
    select.value = file.float || '';
    select.addEventListener('change', () =>
      run(async () => {
        take(await dockProfileSetFloat({ id: select.value || null }));
        if (alive) toast('Profil du Dock flottant changé.', 'success');
      }).then(() => alive && part === 'flottant' && drawPart()),
    );
    return el(
      'div',
      { class: 'card dock-float-card' },
      el('div', { class: 'card-header' }, el('h3', null, icon('fa-user-gear'), ' Profil du Dock flottant')),
      el(
        'div',
        { class: 'card-body' },
        el('div', { class: 'form-group' }, el('label', null, 'Profil affiché par la fenêtre flottante'), select),
        el('p', { class: 'hint dock-float-hint' }, floatHint(file)),
      ),
    );
  }

  // ---- The page's parts ----------------------------------------------------------------------

  function drawHead() {
    const shown = PARTS.find((p) => p.id === part);
    title.textContent = shown.label;
    subtitle.textContent =
      typeof shown.subtitle === 'function' ? shown.subtitle(captureSupported(floatState)) : shown.subtitle;
  }

  function drawPart() {
    drawHead();
    for (const b of partTabs.children) b.classList.toggle('active', b.dataset.part === part);
    clear(body);
    if (part === 'flottant') {
      body.append(floatingPart(), windowCard.node);
      frame = null;
      return;
    }
    body.append(
      el(
        'div',
        { class: 'dock-obs' },
        el('div', { class: 'card dock-editor' }, sectionTabs, sectionHead, sectionBody, footer),
        side,
      ),
    );
    drawSide();
    drawEditor();
  }

  async function choosePart(id) {
    part = id;
    writeLocal(PART_KEY, id);
    drawPart();
    if (id === 'flottant') await load(false);
  }

  // The profiles file; on the first load the OBS profile (else the first) is edited.
  async function load(first) {
    let answer;
    try {
      answer = await dockProfilesGet();
    } catch (e) {
      if (alive) errorToast(e);
      return;
    }
    if (!alive) return;
    take(answer);
    if (first) {
      const start = profileById(file, file.obs) || file.profiles[0];
      if (start && !saved && !isChanged(edited, mainProfile())) open(start);
      else if (part === 'obs') drawEditor();
    }
    if (part === 'flottant') drawPart();
  }

  function takeStatus(status) {
    if (!status || status.error) return;
    const next = dockLink(status.base_url);
    if (next === link) return;
    link = next;
    if (part === 'obs') {
      drawSide();
      if (section === 'designs') drawSection();
    }
  }

  drawPart();
  getOverlayStatus().then(
    (s) => alive && takeStatus(s),
    () => {},
  );
  stops.push(onOverlayStatus((s) => alive && takeStatus(s)));
  load(true);

  return () => {
    alive = false;
    windowCard.dispose();
    if (pending) cancelAnimationFrame(pending);
    for (const stop of stops) stop();
    for (const f of page.querySelectorAll('iframe')) f.src = 'about:blank';
  };
}
