// Scenes by share code: "Importer" asks for a code and imports its scene (confirming the hosts a
// personal game's web hooks call and what its key and console actions do), "Exporter" makes the
// code of a scene, optionally with an overlay creation attached.
import { el, icon } from '../../runtime/dom.js';
import { setAttrs, setText } from '../../runtime/drawing.js';
import { inApp, OUTSIDE_APP } from '../../runtime/client.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { errorText } from '../../runtime/errors.js';
import { confirmPrompt, enterPressesPrimary, modal } from '../../runtime/dialog.js';
import { readLocal, writeLocal } from '../../runtime/storage.js';
import { creationsList, customGamesList, sceneShareCode } from '../../runtime/commands.gen.js';
import { importSceneCode } from '../../components/scene-import.js';
import { codeShown, creationChoices, exportWarnings } from '../../components/share-rules.js';

const NOTE_MS = 12000;
const STORE_KEY = 'trovalen.sceneExport.creation.';

// The import dialog; resolves once it closes.
export async function importByCode() {
  if (!inApp) return void toast(OUTSIDE_APP, 'info');
  const field = el('input', {
    type: 'text',
    class: 'form-control scenes-code-field',
    maxlength: '80',
    placeholder: 'Colle le code (ex. 7K4M-Q2XA)',
    'aria-label': 'Code de la scène',
    spellcheck: 'false',
  });
  const alert = el('p', { class: 'form-error scenes-code-error', role: 'alert' });
  enterPressesPrimary([field]);
  const attempt = async () => {
    alert.textContent = '';
    const code = field.value;
    if (!code.trim()) {
      alert.textContent = 'Colle le code de la scène.';
      return false;
    }
    try {
      const scene = await importSceneCode(code);
      if (!scene) return false;
      toast(`Scène « ${scene.name !== undefined ? scene.name : ''} » ajoutée.`, 'success');
      for (const note of scene.notes || []) toast(String(note), 'warning', NOTE_MS);
      return true;
    } catch (e) {
      alert.textContent = errorText(e);
      return false;
    }
  };
  await modal({
    title: 'Importer une scène',
    body: [el('div', { class: 'form-group' }, field), alert],
    buttons: [
      { label: 'Annuler', value: 'cancel', class: 'btn-ghost' },
      { label: 'Importer', value: 'ok', class: 'btn-primary', onClick: attempt },
    ],
  });
}

// The export of `scene` ({id, name, game}) by code.
export async function exportByCode(scene) {
  if (!inApp) return void toast(OUTSIDE_APP, 'info');
  try {
    if (String(scene.game || '').startsWith('custom-')) {
      const games = await customGamesList();
      const game = (Array.isArray(games) ? games : []).find((g) => g && g.id === scene.game);
      const warned = exportWarnings(game);
      if (warned.lines.length) {
        const ok = await confirmPrompt(
          'Exporter la scène',
          warned.lines,
          warned.hooks ? 'Exporter quand même' : 'Exporter',
        );
        if (!ok) return;
      }
    }
    const choices = creationChoices(await creationsList());
    let creation = null;
    if (choices.length) {
      const select = el(
        'select',
        { class: 'form-control scenes-export-creation', 'aria-label': "Création d'overlay à joindre" },
        el('option', { value: '' }, 'Aucune (la scène et son overlay de scène seulement)'),
        ...choices.map((c) => el('option', { value: c.key }, c.label)),
      );
      const kept = readLocal(STORE_KEY + scene.id);
      if (kept && choices.some((c) => c.key === kept)) select.value = kept;
      const chosen = await modal({
        title: `Exporter « ${scene.name} »`,
        body: [
          el(
            'p',
            { class: 'hint' },
            "La scène part avec son « Overlay de la scène » (design, polices, textes). Tu peux aussi joindre une création d'overlay : elle sera ajoutée telle quelle chez celui qui importe la scène.",
          ),
          el('div', { class: 'form-group' }, el('label', null, "Création d'overlay à joindre"), select),
          el(
            'p',
            { class: 'hint' },
            "Les images de la Bibliothèque d'images suivent ; une image importée depuis ton PC ne peut pas voyager avec un code (on te le dira).",
          ),
        ],
        buttons: [
          { label: 'Annuler', value: 'cancel', class: 'btn-ghost' },
          { label: 'Créer le code', value: 'ok', class: 'btn-primary' },
        ],
      });
      if (chosen !== 'ok') return;
      writeLocal(STORE_KEY + scene.id, select.value);
      creation = select.value || null;
    }
    const answer = await sceneShareCode({ id: scene.id, creation });
    for (const note of (answer && answer.notes) || []) toast(String(note), 'warning', NOTE_MS);
    const shown = codeShown(answer && answer.code);
    const copyIcon = icon('fa-copy');
    const copyText = el('span', null, ' Copier');
    const copy = el('button', { type: 'button', class: 'btn btn-secondary scenes-code-copy' }, copyIcon, copyText);
    copy.addEventListener('click', async () => {
      try {
        await navigator.clipboard.writeText(shown);
        // Written in place: the button pressed stays the one the keyboard is on.
        setAttrs(copyIcon, { class: 'fa-solid fa-check' });
        setText(copyText, ' Copié');
      } catch (e) {
        errorToast(e);
      }
    });
    await modal({
      title: `Exporter « ${scene.name} »`,
      body: [
        el('p', { class: 'hint' }, 'Donne ce code : dans « Importer », il suffit de le coller.'),
        el('p', { class: 'scenes-code' }, shown),
        copy,
      ],
      buttons: [{ label: 'Fermer', value: 'close', class: 'btn-primary' }],
    });
  } catch (e) {
    errorToast(e);
  }
}
