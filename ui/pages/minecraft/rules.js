// The Minecraft page's checks and texts, kept apart from the page so that they run without a
// browser: placeholders, action form, connection form, icons and test answers.

export const PLACEHOLDERS = [
  { name: 'joueur', label: 'Votre pseudo Minecraft', hint: 'Celui de la carte « Connexion au serveur ».' },
  {
    name: 'pseudo',
    label: 'Pseudo du spectateur',
    hint: 'Lettres, chiffres, _ . - seulement (32 max) : il reste un seul mot.',
  },
  {
    name: 'quantite',
    label: 'Quantité (combo)',
    hint: "Un nombre (1 à 1000). S'il est utilisé, l'action est envoyée une seule fois.",
  },
  { name: 'cadeau', label: 'Nom du cadeau', hint: 'Nettoyé comme le pseudo.' },
];

export const DEFAULT_PORTS = { rcon: 25575, servertap: 4567 };

export const LIMITS = { name: 60, description: 200, commands: 20, delayMs: 10000, player: 16 };

// A placeholder is a brace, one or more ASCII letters, digits or "_", and a brace, exactly as the
// back end renders them: {Motion:[0.0,-1.0,0.0]} or {a-b} are literal text, so the built-in
// actions that hold such texts stay savable as they are.
const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;

export function placeholderNames(text) {
  return Array.from(String(text).matchAll(PLACEHOLDER), (m) => m[1]);
}

// Characters as the back end counts them (Unicode scalar values), not UTF-16 units: a name of 60
// emoji is 60 characters.
export function charCount(text) {
  return Array.from(String(text)).length;
}

// The commands of the editor's field: one per line, trimmed, without leading "/", blank lines
// dropped.
export function commandLines(text) {
  return String(text)
    .split(/\r\n|[\n\r\u000b\u000c\u0085\u2028\u2029]/)
    .map((line) => line.trim().replace(/^\/+/, '').trim())
    .filter((line) => line !== '');
}

// The editor's fields {name, description, commands (the field's text), delay (the field's text),
// delayInvalid (the field holds what is not a number)} checked in order: {error} for the first
// failure, else {action} without id and icon.
export function checkActionForm({ name, description, commands, delay, delayInvalid = false }) {
  const trimmedName = String(name ?? '').trim();
  const trimmedDescription = String(description ?? '').trim();
  if (!trimmedName) return { error: "Donnez un nom à l'action." };
  if (charCount(trimmedName) > LIMITS.name) return { error: 'Nom trop long (60 caractères max).' };
  if (charCount(trimmedDescription) > LIMITS.description)
    return { error: 'Description trop longue (200 caractères max).' };
  const lines = commandLines(commands ?? '');
  if (!lines.length) return { error: 'Ajoutez au moins une commande.' };
  if (lines.length > LIMITS.commands) return { error: 'Trop de commandes (20 max).' };
  const known = new Set(PLACEHOLDERS.map((p) => p.name));
  for (let k = 0; k < lines.length; k++) {
    const unknown = placeholderNames(lines[k]).find((n) => !known.has(n));
    if (unknown !== undefined) {
      return {
        error: `Commande ${k + 1} : variable inconnue {${unknown}} (variables : {joueur} {pseudo} {quantite} {cadeau}).`,
      };
    }
  }
  const delayText = String(delay ?? '').trim();
  let delayMs = 0;
  if (delayInvalid) return { error: 'La pause doit être un nombre entier entre 0 et 10000 ms.' };
  if (delayText !== '') {
    if (!/^\d{1,5}$/.test(delayText) || Number(delayText) > LIMITS.delayMs) {
      return { error: 'La pause doit être un nombre entier entre 0 et 10000 ms.' };
    }
    delayMs = Number(delayText);
  }
  return { action: { name: trimmedName, description: trimmedDescription, commands: lines, delay_ms: delayMs } };
}

// An action's icon becomes a class name only when it is an icon name of the icon font's shape.
export function actionIcon(iconName) {
  return typeof iconName === 'string' && /^fa-[a-z0-9-]{1,37}$/.test(iconName) ? iconName : 'fa-cube';
}

// "{n} commande(s)", the pause when more than one command waits for it, the description.
export function actionSummary(action) {
  const n = Array.isArray(action.commands) ? action.commands.length : 0;
  let text = `${n} ${n > 1 ? 'commandes' : 'commande'}`;
  if (n > 1 && Number(action.delay_ms) > 0) text += ` · pause ${action.delay_ms} ms`;
  if (typeof action.description === 'string' && action.description !== '') text += ` · ${action.description}`;
  return text;
}

// The connection form {method, host, port, player} checked before saving: {error} or {config}
// with the trimmed values (port and player null when blank).
export function checkConnectionForm({ method, host, port, player }) {
  const h = String(host ?? '').trim();
  if (!h) return { error: "Indiquez l'adresse du serveur (par exemple 127.0.0.1)." };
  const p = String(port ?? '').trim();
  let portValue = null;
  if (p !== '') {
    if (!/^\d{1,5}$/.test(p) || Number(p) < 1 || Number(p) > 65535)
      return { error: 'Le port doit être un nombre entre 1 et 65535.' };
    portValue = Number(p);
  }
  const who = String(player ?? '').trim();
  if (who !== '' && !/^[A-Za-z0-9_]{1,16}$/.test(who)) {
    return { error: 'Pseudo Minecraft invalide : 1 à 16 caractères, lettres sans accent, chiffres et _.' };
  }
  return {
    config: {
      method: method === 'servertap' ? 'servertap' : 'rcon',
      host: h,
      port: portValue,
      player: who === '' ? null : who,
    },
  };
}

// The port as the field shows it: empty for the method's default.
export function portField(method, port) {
  if (typeof port !== 'number' || port === 0 || port === DEFAULT_PORTS[method]) return '';
  return String(port);
}

// Whether the form's {method, host, port, player, secret} differs from the stored link (a typed
// secret counts; a port equal to the default counts as blank).
export function formDiffers(form, link) {
  if (!link) return true;
  if (String(form.secret ?? '') !== '') return true;
  if (form.method !== link.method) return true;
  if (String(form.host ?? '').trim() !== String(link.host ?? '')) return true;
  const formPort = String(form.port ?? '').trim();
  if ((formPort === String(DEFAULT_PORTS[form.method]) ? '' : formPort) !== portField(link.method, link.port))
    return true;
  return String(form.player ?? '').trim() !== String(link.player ?? '');
}
