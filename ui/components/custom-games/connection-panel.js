// The server connection panel of a personal game (Source RCON or ServerTap): address, port and
// secret, and a test command whose answer is shown as text. The secret never comes back from the
// back end: only whether one is stored.
import { el, icon, onEnter, clockTime, dayText } from '../../runtime/dom.js';
import { inApp } from '../../runtime/shell.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { confirmPrompt, modal } from '../../runtime/dialog.js';
import { errorText } from '../../runtime/errors.js';
import { customGameSetRcon, customGameSetRconPassword, customGameTestRcon } from '../../runtime/commands.gen.js';
import { codePoints } from './rules.js';
import { clearTextNotice } from '../../runtime/clear-text.js';
import { markBusy } from '../../runtime/focus.js';
import { setAttrs, setText, settle, showValue } from '../../runtime/drawing.js';

const DEFAULTS = { rcon: { port: 25575, command: 'status' }, servertap: { port: 4567, command: 'list' } };

// {el, update(game)}: `onSaved(game)` receives each game the back end answers.
export function connectionPanel(initial, onSaved) {
  let game = initial;
  let busy = false;
  let test = null; // {ok, text, at}
  let testing = false;
  const stored = () => (game && game.rcon) || null;
  const storedMethod = () => (stored() && stored().method) || 'rcon';
  let method = storedMethod();
  const edited = new Set();

  const hint = el('p', { class: 'hint conn-hint' });
  const host = el('input', {
    type: 'text',
    class: 'form-control',
    id: 'conn-host',
    spellcheck: 'false',
    autocomplete: 'off',
  });
  const notice = el('p', { class: 'notice conn-clear-text', hidden: true });
  const port = el('input', {
    type: 'text',
    class: 'form-control',
    id: 'conn-port',
    inputmode: 'numeric',
    autocomplete: 'off',
  });
  const secret = el('input', {
    type: 'password',
    class: 'form-control',
    id: 'conn-secret',
    autocomplete: 'new-password',
  });
  const secretLabel = el('label', { for: 'conn-secret' });
  const badge = el('span', { class: 'badge badge-success conn-saved', hidden: true }, icon('fa-lock'), ' Enregistré');
  const clear = el(
    'button',
    { type: 'button', class: 'btn btn-ghost btn-sm conn-clear', title: 'Effacer le secret enregistré' },
    icon('fa-trash-can'),
    ' Effacer',
  );
  const problem = el('p', { class: 'problem conn-problem', hidden: true });
  const saveButton = el(
    'button',
    { type: 'button', class: 'btn btn-primary conn-save' },
    icon('fa-floppy-disk'),
    ' Enregistrer',
  );
  const command = el('input', {
    type: 'text',
    class: 'form-control',
    id: 'conn-command',
    spellcheck: 'false',
    autocomplete: 'off',
  });
  const testButton = el(
    'button',
    { type: 'button', class: 'btn btn-secondary conn-test' },
    icon('fa-satellite-dish'),
    ' Tester',
  );
  const answerTime = el('div', { class: 'conn-time' });
  const answer = el('pre', { class: 'conn-answer' });
  const pillIcon = el('i', { 'aria-hidden': 'true' });
  const pillText = el('span');
  const pill = el('span', { class: 'pill conn-pill' }, pillIcon, ' ', pillText);
  const methodButtons = [
    ['rcon', 'fa-terminal', 'RCON'],
    ['servertap', 'fa-plug', 'ServerTap'],
  ].map(([m, ico, label]) => {
    const b = el(
      'button',
      { type: 'button', class: 'btn btn-secondary conn-method', role: 'radio', 'data-method': m },
      icon(ico),
      ' ',
      label,
    );
    b.addEventListener('click', () => {
      if (m === method) return;
      const oldDefault = DEFAULTS[method].command;
      method = m;
      edited.add('method');
      if (!command.value.trim() || command.value.trim() === oldDefault) command.value = DEFAULTS[m].command;
      test = null;
      draw();
    });
    return b;
  });

  // Fills the fields from the stored connection, except those the streamer changed; once saved
  // (`force`), the fields show what was stored, even the one the streamer is in.
  function fill(force = false) {
    const r = stored();
    const put = force
      ? (field, value) => {
          field.value = value;
          settle(field);
        }
      : showValue;
    if (!edited.has('method')) method = storedMethod();
    if (!edited.has('host')) put(host, r ? r.host || '' : '');
    if (!edited.has('port')) put(port, r && r.port && r.port !== DEFAULTS[storedMethod()].port ? String(r.port) : '');
    // A test command the streamer is emptying to type another is not filled in under the caret.
    if (!command.value) showValue(command, DEFAULTS[method].command);
  }

  // Written in place from the stored connection and the test: the fields and buttons stay the
  // elements the streamer uses.
  function draw() {
    const r = stored();
    for (const b of methodButtons) {
      const on = b.dataset.method === method;
      setAttrs(b, { 'aria-checked': on ? 'true' : 'false' });
      b.classList.toggle('active', on);
    }
    setText(
      hint,
      method === 'rcon'
        ? "Pour les jeux et serveurs qui acceptent le protocole Source RCON (Rust, ARK, Palworld, Valheim avec un plugin, Minecraft…). Indiquez l'adresse, le port RCON et son mot de passe tels que configurés côté serveur."
        : "Serveur Minecraft Paper ou Spigot avec le plugin ServerTap (souvent un serveur hébergé). Port par défaut 4567. Clé facultative : la valeur « key » de plugins/ServerTap/config.yml. L'adresse peut commencer par http ou https.",
    );
    setAttrs(host, { placeholder: method === 'rcon' ? '127.0.0.1' : 'Adresse IP ou nom du serveur' });
    setAttrs(port, { placeholder: String(DEFAULTS[method].port) });
    const text = clearTextNotice(method, host.value);
    notice.hidden = !text;
    setText(notice, text || '');
    const secretStored = !!(r && r.password_set && r.method === method);
    setText(secretLabel, method === 'rcon' ? 'Mot de passe RCON' : 'Clé ServerTap (facultative)');
    setAttrs(secret, {
      placeholder: secretStored
        ? '•••••••• (enregistré)'
        : method === 'rcon'
          ? 'Mot de passe RCON du serveur'
          : "Clé ServerTap (laisser vide s'il n'y en a pas)",
    });
    badge.hidden = !secretStored;
    setAttrs(command, { placeholder: DEFAULTS[method].command });
    problem.hidden = !r || !!r.configured;
    setText(problem, r && !r.configured ? r.problem || 'Serveur non configuré pour ce jeu' : '');
    // Busy while a save or a test runs, the fields are read only and the buttons marked unusable:
    // what has the keyboard keeps it (as « Effacer le secret enregistré » once it is cleared).
    for (const c of [host, port, secret, command]) setAttrs(c, { disabled: !inApp, readonly: busy });
    for (const c of [saveButton, testButton, clear, ...methodButtons]) setAttrs(c, { disabled: !inApp });
    for (const c of [saveButton, testButton, ...methodButtons]) markBusy(c, busy);
    markBusy(clear, busy || !secretStored);
    let state;
    if (testing) state = ['Test en cours…', 'fa-circle-question', 'info'];
    else if (r && r.configured)
      state = test
        ? test.ok
          ? ['Connecté', 'fa-circle-check', 'success']
          : ['Échec de connexion', 'fa-circle-xmark', 'danger']
        : ['Configuré · non testé', 'fa-circle-question', 'muted'];
    else state = ['Non configuré', 'fa-triangle-exclamation', 'warning'];
    setAttrs(pill, { class: `pill conn-pill ${state[2]}` });
    setAttrs(pillIcon, { class: `fa-solid ${state[1]}` });
    setText(pillText, state[0]);
    if (test) {
      setText(answerTime, `Test du ${dayText(test.at)} ${clockTime(test.at)}`);
      setText(answer, test.text);
      setAttrs(answer, { class: `conn-answer ${test.ok ? 'ok' : 'error'}` });
    } else if (!testing) {
      setText(answerTime, '');
      setText(
        answer,
        'Cliquez sur « Tester » : Trovalen ZEZA envoie la commande de test au serveur et affiche sa réponse ici.',
      );
      setAttrs(answer, { class: 'conn-answer' });
    }
  }

  host.addEventListener('input', () => {
    edited.add('host');
    draw();
  });
  port.addEventListener('input', () => edited.add('port'));

  const run = async (fn) => {
    if (busy) return undefined;
    busy = true;
    draw();
    try {
      return await fn();
    } finally {
      busy = false;
      draw();
    }
  };
  const took = (next) => {
    if (next && typeof next === 'object') {
      game = next;
      edited.clear();
      fill(true);
      onSaved(next);
    }
  };

  // Saves the form; answers false when nothing could be saved.
  async function save() {
    const address = host.value.trim();
    if (!address) {
      if (!stored()) {
        errorToast("Indiquez l'adresse du serveur (par exemple 127.0.0.1).");
        return false;
      }
      const yes = await confirmPrompt(
        'Retirer la connexion au serveur',
        "L'adresse est vide : la connexion au serveur de ce jeu (mot de passe ou clé compris) sera supprimée. Ses commandes serveur ne feront plus rien.",
        'Retirer',
        true,
      );
      if (!yes) return false;
      try {
        took(await customGameSetRcon({ gameId: game.id, method: null, host: '', port: null }));
        toast('Connexion au serveur retirée.', 'success');
        return true;
      } catch (e) {
        errorToast(e);
        return false;
      }
    }
    const p = port.value.trim();
    if (p && (!/^\d{1,5}$/.test(p) || Number(p) < 1 || Number(p) > 65535)) {
      errorToast('Le port doit être un nombre entre 1 et 65535.');
      return false;
    }
    try {
      took(await customGameSetRcon({ gameId: game.id, method, host: address, port: p ? Number(p) : null }));
      if (secret.value) {
        const typed = secret.value;
        secret.value = '';
        took(await customGameSetRconPassword({ gameId: game.id, password: typed }));
      }
      toast('Connexion au serveur enregistrée.', 'success');
      return true;
    } catch (e) {
      errorToast(e);
      return false;
    }
  }

  function differs() {
    const r = stored();
    const p = port.value.trim();
    const storedPort = r && r.port ? r.port : DEFAULTS[storedMethod()].port;
    return (
      !!secret.value ||
      !r ||
      method !== storedMethod() ||
      host.value.trim() !== (r.host || '') ||
      (p ? Number(p) : DEFAULTS[method].port) !== storedPort
    );
  }

  async function runTest() {
    if (busy) return;
    const text = command.value.trim() || DEFAULTS[method].command;
    if (codePoints(text) > 1000) return errorToast('Commande de test trop longue');
    await run(async () => {
      if (differs() && !(await save())) return;
      testing = true;
      test = null;
      setText(answerTime, '');
      setText(answer, `Envoi de la commande « ${text} »…`);
      draw();
      try {
        const reply = await customGameTestRcon({ gameId: game.id, command: text });
        test = { ok: true, text: typeof reply === 'string' && reply ? reply : 'Connexion réussie', at: new Date() };
      } catch (e) {
        test = { ok: false, text: errorText(e), at: new Date() };
      } finally {
        testing = false;
      }
    });
  }

  saveButton.addEventListener('click', () => run(save));
  testButton.addEventListener('click', runTest);
  for (const f of [host, port, secret]) onEnter(f, () => !busy && run(save));
  onEnter(command, () => !busy && runTest());
  clear.addEventListener('click', async () => {
    if (busy) return;
    const yes = await confirmPrompt(
      'Effacer le secret',
      'Le mot de passe RCON ou la clé ServerTap enregistré pour ce jeu sera supprimé de cet ordinateur.',
      'Effacer',
      true,
    );
    if (!yes) return;
    await run(async () => {
      try {
        took(await customGameSetRconPassword({ gameId: game.id, password: null }));
        toast('Secret effacé.', 'success');
      } catch (e) {
        errorToast(e);
      }
    });
  });

  const group = (id, label, control, ...after) =>
    el('div', { class: 'form-group' }, el('label', { for: id }, label), control, ...after);
  const root = el(
    'div',
    { class: 'card conn-panel' },
    el('div', { class: 'card-header' }, el('h3', null, icon('fa-server'), ' Connexion au serveur'), pill),
    el(
      'div',
      { class: 'card-body conn-grid' },
      el(
        'div',
        { class: 'conn-left' },
        el(
          'div',
          { class: 'form-group' },
          el('label', null, 'Méthode'),
          el('div', { class: 'conn-methods', role: 'radiogroup', 'aria-label': 'Méthode de connexion' }, methodButtons),
          hint,
        ),
        group('conn-host', 'Adresse du serveur', host, notice),
        group('conn-port', 'Port', port),
        el('div', { class: 'form-group' }, secretLabel, badge, el('div', { class: 'form-row' }, secret, clear)),
        problem,
        saveButton,
      ),
      el(
        'div',
        { class: 'conn-right' },
        group('conn-command', 'Commande de test', command),
        testButton,
        el('div', { class: 'form-group' }, el('label', null, 'Réponse du serveur'), answerTime, answer),
      ),
    ),
  );
  command.maxLength = 1000;
  fill();
  draw();

  // A newer record of the game from outside: typed fields stay, the test resets when the
  // connection itself changed.
  function update(next) {
    if (!next) return;
    const before = stored();
    const after = next.rcon || null;
    if (
      (before && before.method) !== (after && after.method) ||
      (before && before.host) !== (after && after.host) ||
      (before && before.port) !== (after && after.port)
    )
      test = null;
    game = next;
    fill();
    draw();
  }
  return { el: root, update };
}

// The panel in a large dialog (the scene editor's way to it); resolves when it is closed.
export function connectionDialog(game, onSaved) {
  const panel = connectionPanel(game, onSaved);
  return modal({
    title: `Connexion au serveur · ${game.name}`,
    body: panel.el,
    large: true,
    buttons: [{ label: 'Fermer', value: null, class: 'btn-secondary' }],
  });
}
