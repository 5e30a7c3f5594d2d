// The Minecraft page's connection card: the link's form, its test and the status pill that the
// page header shows.
import { el, icon, clockTime, dayText, onEnter } from '../../runtime/dom.js';
import { setAttrs, setText, settle, showChecked, showValue } from '../../runtime/drawing.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { confirmPrompt } from '../../runtime/dialog.js';
import { errorText } from '../../runtime/errors.js';
import { inApp, OUTSIDE_APP } from '../../runtime/client.js';
import { minecraftSetConfig, minecraftSetSecret, minecraftTest } from '../../runtime/commands.gen.js';
import { clearTextNotice } from '../../runtime/clear-text.js';
import { markBusy } from '../../runtime/focus.js';
import { DEFAULT_PORTS, checkConnectionForm, formDiffers, portField } from './rules.js';

const METHODS = {
  rcon: {
    label: 'RCON',
    icon: 'fa-terminal',
    secret: 'Mot de passe RCON',
    secretWord: 'Mot de passe RCON',
    secretPlaceholder: 'Mot de passe RCON du serveur',
    hint: 'Dans server.properties : enable-rcon=true, rcon.port et rcon.password, puis redémarrez le serveur.',
  },
  servertap: {
    label: 'ServerTap',
    icon: 'fa-plug',
    secret: 'Clé ServerTap (facultative)',
    secretWord: 'Clé ServerTap',
    secretPlaceholder: "Laissez vide si ServerTap n'a pas de clé",
    hint: "Serveur Paper ou Spigot avec le plugin ServerTap. Clé facultative : la valeur « key » de plugins/ServerTap/config.yml. L'adresse peut commencer par http ou https.",
  },
};
const STORED_PLACEHOLDER = '•••••••• (enregistré)';
const TEST_INTRO =
  'Cliquez sur « Tester la connexion » : Trovalen ZEZA envoie la commande « list » au serveur et affiche sa réponse ici.';

const PILLS = {
  loading: ['Chargement…', 'fa-circle-question', 'muted'],
  testing: ['Test en cours…', 'fa-circle-question', 'muted'],
  ok: ['Connecté', 'fa-circle-check', 'ok'],
  failed: ['Échec de connexion', 'fa-circle-xmark', 'error'],
  untested: ['Configuré · non testé', 'fa-circle-question', 'muted'],
  unconfigured: ['Non configuré', 'fa-triangle-exclamation', 'warning'],
};

// `alive()` tells whether the page is still shown. Returns {card, pill, setLink(view)}.
export function createConnectionCard(alive) {
  let link = null; // the stored link as last read
  let busy = false;
  let testing = false;
  let tested = null; // null, 'ok' or 'failed'

  const pillIcon = el('i', { 'aria-hidden': 'true' });
  const pillText = el('span', { class: 'mc-pill-text' });
  const pill = el('span', { class: 'mc-pill muted', role: 'status' }, pillIcon, ' ', pillText);
  const radios = {};
  const methodGroup = el('div', { class: 'mc-methods', role: 'radiogroup', 'aria-label': 'Méthode de connexion' });
  for (const [value, m] of Object.entries(METHODS)) {
    radios[value] = el('input', { type: 'radio', name: 'mc-method', value, id: `mc-method-${value}` });
    methodGroup.appendChild(
      el('label', { class: 'mc-method', for: `mc-method-${value}` }, radios[value], icon(m.icon), ' ', m.label),
    );
  }
  radios.rcon.checked = true;
  const host = el('input', {
    type: 'text',
    id: 'mc-host',
    class: 'form-control',
    placeholder: '127.0.0.1',
    spellcheck: 'false',
    autocomplete: 'off',
  });
  const notice = el('p', { class: 'mc-clear-text', role: 'note', hidden: true });
  const port = el('input', {
    type: 'text',
    id: 'mc-port',
    class: 'form-control',
    inputmode: 'numeric',
    spellcheck: 'false',
    autocomplete: 'off',
  });
  const secretLabel = el('label', { for: 'mc-secret' });
  const secretBadge = el(
    'span',
    { class: 'badge badge-success mc-secret-badge', hidden: true },
    icon('fa-lock'),
    ' Enregistré',
  );
  const secret = el('input', {
    type: 'password',
    id: 'mc-secret',
    class: 'form-control',
    autocomplete: 'new-password',
    spellcheck: 'false',
  });
  const clearSecret = el(
    'button',
    { type: 'button', class: 'btn btn-ghost', title: 'Effacer le secret enregistré' },
    icon('fa-trash-can'),
    ' Effacer',
  );
  const player = el('input', {
    type: 'text',
    id: 'mc-player',
    class: 'form-control',
    placeholder: 'VotrePseudo',
    maxlength: '16',
    spellcheck: 'false',
    autocomplete: 'off',
  });
  const methodHint = el('p', { class: 'hint mc-method-hint' });
  const problem = el('p', { class: 'mc-problem', hidden: true });
  const save = el('button', { type: 'button', class: 'btn btn-primary' }, icon('fa-floppy-disk'), ' Enregistrer');
  const test = el(
    'button',
    { type: 'button', class: 'btn btn-secondary' },
    icon('fa-satellite-dish'),
    ' Tester la connexion',
  );
  const testWhen = el('p', { class: 'hint mc-test-when', hidden: true });
  const answer = el('pre', { class: 'mc-answer' }, TEST_INTRO);

  const method = () => (radios.servertap.checked ? 'servertap' : 'rcon');
  const form = () => ({
    method: method(),
    host: host.value,
    port: port.value,
    player: player.value,
    secret: secret.value,
  });

  function drawMethod() {
    const m = METHODS[method()];
    setAttrs(port, { placeholder: String(DEFAULT_PORTS[method()]) });
    setText(secretLabel, m.secret);
    setText(methodHint, m.hint);
    drawSecret();
    drawNotice();
  }
  function drawSecret() {
    const stored = !!(link && link.secret_set);
    secretBadge.hidden = !stored;
    setAttrs(secret, { placeholder: stored ? STORED_PLACEHOLDER : METHODS[method()].secretPlaceholder });
  }
  function drawNotice() {
    const text = clearTextNotice(method(), host.value);
    setText(notice, text || '');
    setAttrs(notice, { title: text || null });
    notice.hidden = !text;
  }
  function drawPill() {
    const state = testing ? 'testing' : !link ? 'loading' : !link.configured ? 'unconfigured' : tested || 'untested';
    const [text, iconName, tone] = PILLS[state];
    setAttrs(pill, { class: `mc-pill ${tone}` });
    setAttrs(pillIcon, { class: `fa-solid ${iconName}` });
    setText(pillText, text);
  }
  function drawProblem() {
    problem.hidden = !link || link.configured === true;
    const text =
      link && !link.configured ? (typeof link.problem === 'string' && link.problem) || 'Minecraft non configuré' : '';
    setText(problem, text);
    setAttrs(problem, { title: text || null });
  }
  // Busy while a save or a test runs, the fields are read only and the other controls marked
  // unusable: what has the keyboard keeps it (as « Effacer » once the secret is cleared).
  function drawControls() {
    for (const c of [...Object.values(radios), host, port, secret, player, save, test, clearSecret])
      setAttrs(c, { disabled: !inApp });
    for (const c of [host, port, secret, player]) setAttrs(c, { readonly: busy });
    for (const c of [...Object.values(radios), save, test]) markBusy(c, busy);
    markBusy(clearSecret, busy || !(link && link.secret_set));
    if (!inApp) for (const c of [save, test, clearSecret]) setAttrs(c, { title: OUTSIDE_APP });
  }
  // A field typed in before the link is first read keeps its text; a saved link is shown whole.
  function fill(view, force) {
    const put = force
      ? (field, value) => {
          field.value = value;
          settle(field);
        }
      : showValue;
    showChecked(radios[view.method === 'servertap' ? 'servertap' : 'rcon'], true);
    put(host, typeof view.host === 'string' ? view.host : '');
    put(port, portField(view.method, view.port));
    put(player, typeof view.player === 'string' ? view.player : '');
    drawMethod();
  }
  function resetTest() {
    tested = null;
    testWhen.hidden = true;
    setAttrs(answer, { class: 'mc-answer' });
    setText(answer, TEST_INTRO);
  }

  // A link read or pushed: the fields follow it unless the streamer has edits not saved yet.
  function setLink(view, { force = false } = {}) {
    if (!view || typeof view !== 'object') return;
    const before = link;
    const edited = before !== null && formDiffers(form(), before);
    link = view;
    if (force || !edited) fill(view, force);
    if (before && (before.method !== view.method || before.host !== view.host || before.port !== view.port))
      resetTest();
    drawSecret();
    drawProblem();
    drawPill();
    drawControls();
  }

  // `ask` (a dialog) comes first, so that the dialog gives the focus back to the button it was
  // opened from; then the work runs with the controls busy.
  async function run(work, ask = null) {
    if (busy || !inApp) return;
    if (ask && (!(await ask()) || busy || !alive())) return;
    busy = true;
    drawControls();
    try {
      await work();
    } finally {
      busy = false;
      if (alive()) drawControls();
    }
  }

  // Saves the form; false when a check or a command failed (already shown).
  async function saveForm() {
    const checked = checkConnectionForm(form());
    if (checked.error) {
      errorToast(checked.error);
      return false;
    }
    try {
      let view = await minecraftSetConfig(checked.config);
      if (!alive()) return false;
      if (secret.value !== '') {
        view = await minecraftSetSecret({ secret: secret.value });
        if (!alive()) return false;
        secret.value = '';
      }
      setLink(view, { force: true });
      resetTest();
      drawPill();
      toast('Connexion Minecraft enregistrée.', 'success');
      return true;
    } catch (e) {
      if (alive()) errorToast(e);
      return false;
    }
  }

  const onSave = () => run(saveForm);
  const onTest = () =>
    run(async () => {
      if (formDiffers(form(), link) && !(await saveForm())) return;
      testing = true;
      drawPill();
      testWhen.hidden = true;
      setAttrs(answer, { class: 'mc-answer' });
      setText(answer, 'Envoi de la commande « list »…');
      let ok = true;
      let text;
      try {
        const reply = await minecraftTest();
        text = typeof reply === 'string' && reply.trim() !== '' ? reply : 'Connexion réussie';
      } catch (e) {
        ok = false;
        text = errorText(e);
      }
      if (!alive()) return;
      testing = false;
      tested = ok ? 'ok' : 'failed';
      const now = new Date();
      setText(testWhen, `Test du ${dayText(now)} à ${clockTime(now)}`);
      testWhen.hidden = false;
      setAttrs(answer, { class: `mc-answer ${ok ? 'ok' : 'error'}` });
      setText(answer, text);
      drawPill();
    });
  const onClear = () => {
    const servertap = !!link && link.method === 'servertap';
    const word = METHODS[servertap ? 'servertap' : 'rcon'].secretWord.toLowerCase();
    // A key is feminine: the sentence agrees with the secret it names.
    const sentence = servertap
      ? `La ${word} enregistrée sera supprimée de cet ordinateur.`
      : `Le ${word} enregistré sera supprimé de cet ordinateur.`;
    return run(
      async () => {
        try {
          const view = await minecraftSetSecret({ secret: null });
          if (!alive()) return;
          setLink(view);
          toast('Secret effacé.', 'success');
        } catch (e) {
          if (alive()) errorToast(e);
        }
      },
      () => confirmPrompt('Effacer le secret', sentence, 'Effacer', true),
    );
  };

  save.addEventListener('click', onSave);
  test.addEventListener('click', onTest);
  clearSecret.addEventListener('click', onClear);
  for (const field of [host, port, secret, player]) onEnter(field, onSave);
  for (const r of Object.values(radios)) r.addEventListener('change', drawMethod);
  host.addEventListener('input', drawNotice);

  const card = el(
    'div',
    { class: 'card mc-connection' },
    el('div', { class: 'card-header' }, el('h3', null, icon('fa-server'), ' Connexion au serveur')),
    el(
      'div',
      { class: 'card-body mc-connection-body' },
      el(
        'div',
        { class: 'mc-form' },
        el('div', { class: 'form-group' }, el('label', null, 'Méthode'), methodGroup),
        el('div', { class: 'form-group' }, el('label', { for: 'mc-host' }, 'Adresse du serveur'), host, notice),
        el('div', { class: 'form-group' }, el('label', { for: 'mc-port' }, 'Port'), port),
        el(
          'div',
          { class: 'form-group' },
          el('div', { class: 'mc-secret-head' }, secretLabel, secretBadge),
          el('div', { class: 'form-row' }, secret, clearSecret),
        ),
        el(
          'div',
          { class: 'form-group' },
          el('label', { for: 'mc-player' }, 'Votre pseudo Minecraft ', el('code', { class: 'mc-tag' }, '{joueur}')),
          player,
        ),
        methodHint,
        problem,
        el('div', { class: 'mc-buttons' }, save, test),
      ),
      el('div', { class: 'mc-test' }, el('h4', null, 'Réponse du serveur'), testWhen, answer),
    ),
  );
  drawMethod();
  drawPill();
  drawControls();
  return { card, pill, setLink };
}
