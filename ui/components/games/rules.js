// What the games page decides without a page: which catalogue games it lists, the seen list kept
// in local storage, card colours and pictures, and the texts of a game's sheet.
import { isInlineImage } from '../../runtime/dom.js';
import { QUEUE_WORDS, statusWord } from '../../runtime/dispatch.js';
import { idHash } from '../custom-games/rules.js';

export const SEEN_KEY = 'trovalen.jeux.seen';

// Catalogue entries that are not games the streamer drives from this page.
const NOT_LISTED = new Set(['overlay']);
// Games shown as new on a first run (the catalogues that bring one name it here).
const NEW_ON_FIRST_RUN = new Set();

export function isMinecraft(entry) {
  return !!entry && entry.game === 'minecraft' && entry.transport === 'none';
}

export function isPersonalId(id) {
  return typeof id === 'string' && id.startsWith('custom-');
}

// The modded games of the catalogues, in catalogue order.
export function moddedGames(list) {
  return (Array.isArray(list) ? list : []).filter(
    (e) =>
      e &&
      typeof e.game === 'string' &&
      e.game &&
      e.game !== 'minecraft' &&
      !isPersonalId(e.game) &&
      !NOT_LISTED.has(e.game),
  );
}

// The seen list as stored: a JSON array of texts, else null (absent, unreadable or of another shape).
export function parseSeen(text) {
  if (typeof text !== 'string') return null;
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  return Array.isArray(value) && value.every((v) => typeof v === 'string') ? value : null;
}

// The seen list of a first run: every listed game except the new ones.
export function firstSeen(ids) {
  return ids.filter((id) => !NEW_ON_FIRST_RUN.has(id));
}

// The hue of a modded game's block without a picture.
export function cardHue(id) {
  return idHash(id) % 360;
}

// A catalogue picture is shown only as an inline WebP picture.
export function cardPicture(entry) {
  return entry && isInlineImage(entry.art, ['webp']) ? entry.art : null;
}

export function countText(n, one, many) {
  return `${n} ${n > 1 ? many : one}`;
}

// "Nouveau jeu !" or "{n} nouveaux jeux !", and " + {k} autre(s)" after the first game's label.
export function bannerTexts(labels) {
  const n = labels.length;
  const k = n - 1;
  return {
    kicker: n > 1 ? `${n} nouveaux jeux !` : 'Nouveau jeu !',
    line: `${labels[0]}${k > 0 ? ` + ${k} ${k > 1 ? 'autres' : 'autre'}` : ''}`,
  };
}

// The line under a game sheet's title.
export function sheetLine(entry) {
  const parts = [];
  if (typeof entry.author === 'string' && entry.author) parts.push(`par ${entry.author}`);
  if (typeof entry.tag === 'string' && entry.tag) parts.push(entry.tag);
  if (typeof entry.mod_version === 'string' && entry.mod_version) parts.push(`v${entry.mod_version}`);
  if (entry.transport === 'rcon') {
    const port = entry.endpoint && Number.isInteger(entry.endpoint.port) ? entry.endpoint.port : '?';
    parts.push(`RCON · port ${port}`);
  } else if (entry.transport === 'webhook') parts.push('Webhook local');
  return parts.join(' · ');
}

// The "Dernier envoi" detail of a mod record: {text, ok}, or null.
export function lastDispatchText(last) {
  if (!last || typeof last !== 'object') return null;
  const status = typeof last.status === 'string' ? last.status : '';
  const word = statusWord(status, QUEUE_WORDS);
  const at = Number(last.at);
  const when = Number.isFinite(at) && at > 0 ? new Date(at * 1000).toLocaleString('fr-FR') : '?';
  const message = typeof last.message === 'string' && last.message ? ` · ${last.message}` : '';
  return { text: `${word} · ${when}${message}`, ok: status === 'applied' || status === 'queued' };
}

// The state chips of a mod record: [{text, level, title, icon}].
export function stateChips(entry, mod, label) {
  const chips = [];
  const own = !!entry.own_game;
  if (mod.installed) {
    const source =
      { steam: ' · Steam', registry: ' · installateur', folder: ' · dossier choisi' }[mod.install_source] || '';
    chips.push({ text: `Installé${source}`, level: 'ok', title: mod.install_dir || null });
  } else if (own && mod.install_dir) chips.push({ text: 'Jeu absent de ce dossier', level: 'warn' });
  else if (own) chips.push({ text: 'Dossier du jeu à choisir', level: 'ko', icon: 'fa-folder-open' });
  else if (mod.install_dir) chips.push({ text: 'Jeu trouvé, mod absent', level: 'warn' });
  else chips.push({ text: 'Non installé', level: 'ko' });
  if (mod.build_check === 'unverified') {
    chips.push({
      text: 'Mis à jour par Steam',
      level: 'warn',
      title:
        'Le jeu a été mis à jour par Steam depuis la dernière vérification du mod. Il peut ne plus marcher : teste-le avant ton live.',
    });
  }
  const runsAs = mod.runs_as || (entry.transport === 'rcon' ? 'server' : 'game');
  const name = runsAs === 'server' ? 'Serveur' : runsAs === 'app' ? label : 'Jeu';
  if (mod.game_running === true)
    chips.push({ text: runsAs === 'server' ? 'Serveur démarré' : `${name} en cours`, level: 'ok' });
  else if (mod.game_running === false)
    chips.push({ text: runsAs === 'server' ? 'Serveur arrêté' : `${name} non lancé`, level: 'ko' });
  else
    chips.push({
      text: `${name} : état inconnu`,
      level: 'neutral',
      title: 'Trovalen ZEZA ne peut pas savoir si le jeu tourne : les actions sont tout de même envoyées.',
    });
  const companion = typeof mod.has_companion === 'boolean' ? mod.has_companion : !!entry.companion_exe;
  if (companion) {
    if (mod.companion_running === true)
      chips.push({ text: `Compagnon lancé${mod.companion_started_here ? ' par Trovalen ZEZA' : ''}`, level: 'ok' });
    else if (mod.companion_running === false)
      chips.push({
        text: `Compagnon arrêté${mod.companion_required ? ' (requis)' : ''}`,
        level: mod.companion_required ? 'ko' : 'neutral',
      });
    else chips.push({ text: 'Compagnon : état inconnu', level: 'neutral' });
  }
  if (typeof mod.reachable === 'boolean')
    chips.push({
      text: mod.reachable ? 'Mod joignable' : 'Mod injoignable',
      level: mod.reachable ? 'ok' : 'ko',
      title: "D'après le dernier envoi.",
    });
  return chips;
}
