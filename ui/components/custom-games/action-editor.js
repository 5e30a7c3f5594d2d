// The action editor of a personal game: a key, a web hook or server commands. Saving sends the
// whole game with the action replaced or added; the dialog stays open on any failure.
import { el, icon } from '../../runtime/dom.js';
import { modal } from '../../runtime/dialog.js';
import { errorText } from '../../runtime/errors.js';
import { customGameUpdate } from '../../runtime/commands.gen.js';
import { keyRecorder } from './key-recorder.js';
import { checkAddress, checkBody, checkCommand, checkName, commandLines, rewriteAliases } from './rules.js';
import { focusShown } from '../../runtime/focus.js';

const WEB_CHIPS = [
  [
    'pseudo',
    'Pseudo du spectateur',
    "Encodé dans l'adresse, échappé dans le JSON. Mettez-le entre guillemets dans le corps.",
  ],
  [
    'username',
    '@ du spectateur',
    "Son identifiant TikTok (sans @), le pseudo s'il est inconnu. Entre guillemets dans le corps.",
  ],
  ['cadeau', 'Nom du cadeau', 'Comme le pseudo : entre guillemets dans le corps.'],
  ['quantite', 'Quantité (combo)', "Un nombre (1 à 1000). S'il est utilisé, le webhook est appelé une seule fois."],
  [
    'message',
    'Texte du commentaire',
    "Le commentaire qui a déclenché l'action (200 caractères max, vide sinon). Entre guillemets dans le corps.",
  ],
  [
    'avatar',
    'Photo du spectateur',
    "L'adresse de sa photo de profil (vide si TikTok n'en donne pas). Entre guillemets dans le corps.",
  ],
  [
    'diamants',
    'Valeur en diamants',
    'Ce que valent les cadeaux (0 pour un autre événement). Un nombre : peut rester nu dans le corps.',
  ],
];
const SERVER_CHIPS = [
  ['pseudo', 'Pseudo du spectateur', 'Lettres, chiffres, _ . - seulement (32 max) : il reste un seul mot.'],
  ['quantite', 'Quantité (combo)', "Un nombre (1 à 1000). S'il est utilisé, l'action est envoyée une seule fois."],
  ['cadeau', 'Nom du cadeau', 'Nettoyé comme le pseudo.'],
];
const BODY_SAMPLE = '{\n  "pseudo": "{pseudo}",\n  "cadeau": "{cadeau}",\n  "nombre": {quantite}\n}';

function wholeIn(text, max) {
  const t = String(text).trim();
  if (!t) return 0;
  if (!/^\d+$/.test(t)) return null;
  const n = Number(t);
  return n <= max ? n : null;
}

// Inserts `text` at the caret of `field`, replacing its selection.
function insertAt(field, text) {
  const start = field.selectionStart ?? field.value.length;
  const end = field.selectionEnd ?? start;
  field.value = field.value.slice(0, start) + text + field.value.slice(end);
  focusShown(field, { preventScroll: false });
  field.setSelectionRange(start + text.length, start + text.length);
}

function chips(list, target) {
  return el(
    'div',
    { class: 'chips' },
    el('span', { class: 'chips-label' }, 'Insérer :'),
    list.map(([name, label, hint]) => {
      const b = el(
        'button',
        { type: 'button', class: 'chip', title: `${label}. ${hint}`, 'data-var': name },
        `{${name}}`,
      );
      b.addEventListener('mousedown', (e) => e.preventDefault());
      b.addEventListener('click', () => insertAt(target(), `{${name}}`));
      return b;
    }),
  );
}

function field(id, label, control, hint) {
  return el(
    'div',
    { class: 'form-group' },
    el('label', { for: id }, label),
    control,
    hint ? el('small', { class: 'hint' }, hint) : null,
  );
}

// Opens the editor. `getGame()` gives the current game; `action` is the edited one or null.
// Resolves with the saved game, or null when closed without saving.
export function editAction(getGame, action = null) {
  const kind = (action && action.kind) || { type: 'key', binding: '', hold_ms: 0 };
  let type = kind.type;
  let saved = null;
  const name = el('input', {
    type: 'text',
    class: 'form-control',
    id: 'cga-name',
    placeholder: "Ex. : Sauter, Boost, Spawn d'un ennemi",
    spellcheck: 'false',
  });
  name.value = action ? action.name : '';

  const recorder = keyRecorder(kind.type === 'key' ? kind.binding : '');
  const hold = el('input', { type: 'number', class: 'form-control', id: 'cga-hold', min: 0, max: 2000, step: 10 });
  hold.value = kind.type === 'key' ? String(kind.hold_ms ?? 0) : '0';
  const keyPart = el(
    'div',
    { class: 'cga-part', 'data-part': 'key' },
    el(
      'div',
      { class: 'form-group' },
      el('label', null, 'Touche ou combinaison'),
      recorder.el,
      el(
        'small',
        { class: 'hint' },
        'La touche est enregistrée par sa position physique sur le clavier : sur un clavier AZERTY, la touche marquée A est enregistrée « Q » (position QWERTY). Le jeu reçoit bien la touche sur laquelle vous avez appuyé.',
      ),
    ),
    field('cga-hold', "Durée d'appui (ms, 0 à 2000)", hold),
  );

  const method = el(
    'select',
    { class: 'form-control', id: 'cga-method' },
    el('option', { value: 'POST' }, 'POST'),
    el('option', { value: 'GET' }, 'GET'),
  );
  method.value = kind.type === 'webhook' && kind.method === 'GET' ? 'GET' : 'POST';
  const url = el('input', {
    type: 'text',
    class: 'form-control',
    id: 'cga-url',
    placeholder: 'Adresse de votre webhook (avec {pseudo}… si besoin)',
    spellcheck: 'false',
  });
  url.value = kind.type === 'webhook' ? (kind.url ?? '') : '';
  const body = el('textarea', {
    class: 'form-control',
    id: 'cga-body',
    rows: 5,
    placeholder: BODY_SAMPLE,
    spellcheck: 'false',
  });
  body.value = kind.type === 'webhook' ? (kind.body ?? '') : '';
  let lastWeb = url;
  url.addEventListener('focus', () => (lastWeb = url));
  body.addEventListener('focus', () => (lastWeb = body));
  const bodyGroup = field(
    'cga-body',
    'Corps JSON (facultatif)',
    body,
    'Mettez {pseudo}, {cadeau}, {message} et {avatar} entre guillemets ; {quantite} et {diamants} peuvent rester des nombres nus.',
  );
  const showBody = () => {
    bodyGroup.hidden = method.value !== 'POST';
  };
  method.addEventListener('change', showBody);
  showBody();
  const webPart = el(
    'div',
    { class: 'cga-part', 'data-part': 'webhook' },
    field('cga-method', 'Méthode', method),
    field('cga-url', 'Adresse (doit commencer par http ou https)', url),
    chips(WEB_CHIPS, () => (method.value === 'POST' ? lastWeb : url)),
    bodyGroup,
    el('p', { class: 'hint' }, 'Une réponse 2xx compte comme réussie. Délai maximum 5 s, redirections non suivies.'),
    el(
      'p',
      { class: 'hint' },
      "Un combo ×N appelle le webhook N fois, sauf si l'adresse ou le corps utilise {quantite} : il est alors appelé une seule fois avec la quantité.",
    ),
    el(
      'p',
      { class: 'hint' },
      "L'adresse et le corps sont enregistrés tels quels : s'ils contiennent un jeton, il sera aussi dans le fichier d'une scène exportée.",
    ),
  );

  const commands = el('textarea', {
    class: 'form-control',
    id: 'cga-commands',
    rows: 5,
    placeholder: 'say Merci {pseudo} pour {quantite} {cadeau} !\ngive {pseudo} diamond 1',
    spellcheck: 'false',
  });
  commands.value = kind.type === 'rcon' && Array.isArray(kind.commands) ? kind.commands.join('\n') : '';
  const delay = el('input', { type: 'number', class: 'form-control', id: 'cga-delay', min: 0, max: 10000, step: 100 });
  delay.value = kind.type === 'rcon' ? String(kind.delay_ms ?? 0) : '0';
  const game0 = getGame();
  const rcon = game0 && game0.rcon;
  const serverProblem =
    !rcon || !rcon.configured
      ? el(
          'p',
          { class: 'problem cga-server-problem' },
          (rcon && rcon.problem) ||
            'Serveur non configuré pour ce jeu : renseignez la « Connexion au serveur » (RCON ou ServerTap, adresse, port) avant le live.',
        )
      : null;
  const serverPart = el(
    'div',
    { class: 'cga-part', 'data-part': 'rcon' },
    serverProblem,
    field('cga-commands', 'Commandes (une par ligne, 20 au maximum)', commands),
    chips(SERVER_CHIPS, () => commands),
    field('cga-delay', 'Pause entre deux commandes (ms, 0 à 10000)', delay),
    el(
      'p',
      { class: 'hint' },
      'Un combo ×N envoie les commandes N fois, sauf si une commande utilise {quantite} : elles sont alors envoyées une seule fois avec la quantité.',
    ),
    el(
      'p',
      { class: 'hint' },
      "{pseudo} et {cadeau} ne gardent que lettres, chiffres, _ . - : ils restent un seul mot et ne peuvent pas ajouter de commande. {joueur} n'existe pas pour un jeu personnalisé.",
    ),
    el(
      'p',
      { class: 'hint' },
      'Les commandes sont envoyées telles quelles (un / au début est gardé). La réponse du serveur est indicative.',
    ),
  );

  const parts = { key: keyPart, webhook: webPart, rcon: serverPart };
  const typeButtons = [
    ['key', 'fa-keyboard', 'Touche'],
    ['webhook', 'fa-globe', 'Webhook'],
    ['rcon', 'fa-terminal', 'Commande serveur (RCON / ServerTap)'],
  ].map(([t, ico, label]) => {
    const b = el(
      'button',
      { type: 'button', class: 'btn btn-secondary cga-type', role: 'radio', 'data-type': t },
      icon(ico),
      ' ',
      label,
    );
    b.addEventListener('click', () => setType(t));
    return b;
  });
  function setType(t) {
    if (type === 'key' && t !== 'key') recorder.stop();
    type = t;
    for (const b of typeButtons) {
      const on = b.dataset.type === t;
      b.setAttribute('aria-checked', on ? 'true' : 'false');
      b.classList.toggle('active', on);
    }
    for (const [k, part] of Object.entries(parts)) part.hidden = k !== t;
  }
  setType(type);

  const problem = el('div', { class: 'problem', role: 'alert', hidden: true });
  const fail = (text) => {
    problem.textContent = text;
    problem.hidden = false;
    problem.scrollIntoView({ block: 'nearest' });
    return false;
  };

  function build() {
    recorder.stop();
    for (const f of [url, body, commands]) f.value = rewriteAliases(f.value);
    const n = checkName(name.value, "Donnez un nom à l'action.");
    if (n.error) return { error: n.error };
    if (type === 'key') {
      const binding = recorder.value().trim();
      if (!binding)
        return {
          error:
            'Choisissez une touche : cliquez sur « Enregistrer une touche » puis appuyez dessus, ou tapez-la dans le champ.',
        };
      const held = wholeIn(hold.value, 2000);
      if (held === null) return { error: "Durée d'appui : un nombre entier de 0 à 2000 ms." };
      return { name: n.name, kind: { type: 'key', binding, hold_ms: held } };
    }
    if (type === 'rcon') {
      const lines = commandLines(commands.value);
      if (!lines.length) return { error: 'Ajoutez au moins une commande (une par ligne).' };
      if (lines.length > 20) return { error: 'Trop de commandes : 20 commandes au maximum.' };
      for (let i = 0; i < lines.length; i++) {
        const e = checkCommand(lines[i]);
        if (e) return { error: `Commande ${i + 1} : ${e}` };
      }
      const pause = wholeIn(delay.value, 10000);
      if (pause === null) return { error: 'La pause doit être un nombre entier entre 0 et 10000 ms.' };
      return { name: n.name, kind: { type: 'rcon', commands: lines, delay_ms: pause } };
    }
    const e = checkAddress(url.value) || (method.value === 'POST' ? checkBody(body.value) : null);
    if (e) return { error: e };
    const post = method.value === 'POST' && body.value.trim();
    return {
      name: n.name,
      kind: { type: 'webhook', method: method.value, url: url.value.trim(), body: post ? body.value : null },
    };
  }

  async function save() {
    problem.hidden = true;
    const built = build();
    if (built.error) return fail(built.error);
    const game = getGame();
    const next = { id: action ? action.id : '', name: built.name, kind: built.kind };
    const list = Array.isArray(game.actions) ? game.actions.slice() : [];
    const at = action ? list.findIndex((a) => a.id === action.id) : -1;
    if (at >= 0) list[at] = next;
    else list.push(next);
    try {
      saved = await customGameUpdate({ game: { ...game, actions: list } });
      return true;
    } catch (e) {
      return fail(errorText(e));
    }
  }

  const bodyNodes = [
    field('cga-name', "Nom de l'action", name),
    el(
      'div',
      { class: 'form-group' },
      el('label', null, 'Type'),
      el('div', { class: 'cga-types', role: 'radiogroup', 'aria-label': "Type d'action" }, typeButtons),
    ),
    keyPart,
    webPart,
    serverPart,
    problem,
  ];
  return modal({
    title: action ? `Modifier « ${action.name} »` : 'Nouvelle action',
    body: bodyNodes,
    large: true,
    buttons: [
      { label: 'Annuler', value: null, class: 'btn-ghost' },
      { label: 'Enregistrer', value: 'saved', class: 'btn-primary', onClick: save },
    ],
    onOpen: () => recorder.onOpen(),
  }).then((v) => {
    recorder.stop();
    return v === 'saved' ? saved : null;
  });
}
