// What a command says when the page gives it arguments it cannot take, against the real back end
// (the test bridge). Refusals showed the mapping library's and the code's words (« unknown variant
// `texte`, expected one of `gift`, `combo`, `likes` », « struct SceneOverlay attendu », « liste
// attendu »), ended at a NUL inside the text they repeated (« Période inconnue : jour » for
// "jour\u0000x"), repeated a megabyte argument whole into a toast, and then were a developer's
// sentence (« Arguments invalides pour la commande creations_save : clé « creation » : … », most of
// them without a full stop, some a bare fragment: « il faut un objet, pas un nombre entier »).
// Every command of the interface's list is called with values of the wrong kind, missing, naming
// nothing known, holding a NUL, half of an emoji and a megabyte long: each refusal is one short
// French sentence, whole, beginning as a sentence does and ending with a full stop, that names
// neither the command nor its arguments' keys, and holds no English nor name of the code but the
// expectation texts the stored formats fix, word for word, at its end (« (attendu : struct
// Creation). »).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startBackend } from './backend.mjs';

const LIST = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'commands.json');
const MEGABYTE = 'x'.repeat(1 << 20);

// The values given in place of each argument, and all of its arguments at once.
const WRONG = {
  'a whole number': 5,
  'a number with a fraction': 1.5,
  true: true,
  'an empty object': {},
  'an empty list': [],
  'a list of an object': [{}],
  'an object of an unknown kind': { kind: 'zzz', type: 'zzz' },
  'an unknown name': 'zzz',
  'a text holding a NUL': 'zz\u0000q',
  // A text cut inside an emoji: half of its surrogate pair.
  'half of an emoji': 'zz\ud83d',
  'a text of a megabyte': MEGABYTE,
};

// The expectation texts that the stored formats fix, said word for word at the end of a reading
// error as « (attendu : struct Creation) »: the only English and names of the code a refusal holds.
const FIXED = new Set([
  'string or map',
  'map with a single key',
  'struct Creation',
  'struct Style',
  'struct CaseLink',
  'struct LibLook',
  'struct variant ElementKind::Case',
  'internally tagged enum ElementKind',
  'internally tagged enum CaseLook',
  'internally tagged enum Background',
  'variant index 0 <= i < 3',
  'struct variant ElementKind::Image with 2 elements',
  'struct variant ElementKind::Gift with 3 elements',
  'struct variant ElementKind::Text with 1 element',
  'struct variant ElementKind::Deco with 1 element',
  'struct variant ElementKind::Case with 12 elements',
  'struct variant CaseLook::Forme with 1 element',
  'struct variant CaseLook::Design with 1 element',
  'struct variant CaseLook::Cadre with 1 element',
  'struct variant Background::Degrade with 4 elements',
  'struct variant Background::Image with 6 elements',
  'struct DockProfile',
  'struct ProfilesFile',
  'struct Look',
  'struct Layout',
  'struct Chat',
  'struct Gifts',
  'struct Board',
  'struct Stats',
  'struct StatItem',
  'struct StatItem with 2 elements',
  'struct Fx',
  'struct Item',
  'struct Item with 10 elements',
  'struct Display',
  'internally tagged enum ScreenTrigger',
  'struct variant ScreenTrigger::Cadeaux',
  'struct variant ScreenTrigger::CadeauMin',
  'struct variant ScreenTrigger::Likes',
  'struct variant ScreenTrigger::Commande',
  'struct variant ScreenTrigger::Arrivee',
  'struct SceneOverlay',
  'struct ItemSettings',
]);
const EXPECTATION = / \(attendu : ([^()]*)\)/g;

// Words of English or of the code, in what a refusal says of its own (the texts it quotes « … »
// and the fixed expectation texts are not its own words, not read).
const FOREIGN =
  /\b(expected|unknown|variant|struct|enum|string|map|invalid|error|with|elements?|the|of|and|or|at|line|column|null|true|false|integer|boolean|object|array|number|missing|field|found|single|key|tagged)\b|`|::/;
// A name of the code's records (« SceneOverlay »), but the names of products the texts speak of.
const CODE_NAME = /\b(?!TikTok\b|MyInstants\b)[A-Z][a-z]+[A-Z]\w*/;
// Words that took the wrong gender (« liste attendu »).
const DISAGREEING = /\b(liste|valeur|clé|chaîne)s? attendu\b/;
// A path of keys inside a value, as the code writes it (« elements[0].kind », « config », « [0] »).
const KEY_PATH = /^(\[\d+\]|[a-z_]\w*)(\[\d+\]|\.\w+)*$/;
// The end of a sentence followed by another one.
const SENTENCE_END = /[.!?](?=\s+[\p{Lu}«])/u;
const SHORT = 1000;

function ownWords(refusal) {
  return refusal.replace(EXPECTATION, (whole, text) => (FIXED.has(text) ? '' : whole)).replace(/«[^»]*»/g, '«»');
}

// What is wrong with a refusal of the command `name` (whose arguments are `keys`): nothing when it
// is one short French sentence, whole, in the streamer's words.
function faults(refusal, given, name = '', keys = []) {
  if (refusal instanceof Error) return [`no answer: ${refusal.message}`];
  if (typeof refusal !== 'string') return [`not a sentence: ${JSON.stringify(refusal)}`];
  const found = [];
  const own = ownWords(refusal);
  for (const [, text] of refusal.matchAll(EXPECTATION)) {
    if (!FIXED.has(text)) found.push(`an expectation no format fixes (${text})`);
  }
  if (!/^[\p{Lu}«\d]/u.test(refusal)) found.push('no capital at its start');
  if (!refusal.endsWith('.') || refusal.endsWith('..')) found.push('no full stop at its end');
  if (SENTENCE_END.test(own)) found.push('more than one sentence');
  if (name && new RegExp(`\\b${name}\\b`).test(refusal)) found.push(`the command's name (${name})`);
  for (const key of keys) {
    if (refusal.includes(`« ${key} »`) && given !== key) found.push(`an argument's key (${key})`);
  }
  for (const part of own.replace(/\.$/, '').split(' : ')) {
    if (KEY_PATH.test(part.trim())) found.push(`a path of keys (${part.trim()})`);
  }
  if (FOREIGN.test(own)) found.push(`English or the code's words (${FOREIGN.exec(own)[0]})`);
  if (CODE_NAME.test(own)) found.push(`a name of the code (${CODE_NAME.exec(own)[0]})`);
  if (DISAGREEING.test(refusal)) found.push(`a word of the wrong gender (${DISAGREEING.exec(refusal)[0]})`);
  if (/erreur inattendue/i.test(refusal)) found.push('an unexpected failure');
  // eslint-disable-next-line no-control-regex
  if (/[\u0000-\u001f\u007f]/.test(refusal)) found.push('a control character left as it is');
  if (refusal.length > SHORT) found.push(`${refusal.length} characters`);
  // What it repeats of a text holding a NUL goes on past the NUL, shown.
  if (given === WRONG['a text holding a NUL'] && refusal.includes('zz') && !refusal.includes('zz\\0q')) {
    found.push('cut at the NUL');
  }
  return found;
}

test("the check takes one sentence in the streamer's words, the fixed expectation texts in their form alone", () => {
  const ok = [
    'Demande de la page refusée : il faut une création (un objet ou une liste), pas un texte (attendu : struct Creation).',
    "Demande de la page refusée : liste trop courte pour un élément d'écran : 5 valeurs au moins, pas 1 (attendu : struct Item with 10 elements).",
    "Demande de la page refusée : il faut un texte ou un objet d'une seule clé, pas un nombre entier (attendu : string or map).",
    'Demande de la page refusée : il faut « gift », « combo » ou « likes », pas « texte ».',
    "Le jeu « a\\0b » ne s'installe pas depuis Trovalen ZEZA.",
    'Chemin incomplet : « zzz » ; choisis le fichier dans la fenêtre de choix (un chemin complet commence par « / »).',
  ];
  for (const refusal of ok) assert.deepEqual(faults(refusal, null, 'creations_save', ['creation']), [], refusal);
  const wrong = [
    // A name no format fixes, or a fixed one changed.
    'Il faut un écran (un objet), pas un texte (attendu : struct Screen).',
    "Liste trop courte pour un élément d'écran : 5 valeurs au moins, pas 1 (attendu : struct Item with 5 elements).",
    // A fixed text out of its form.
    'Demande de la page refusée : struct Creation attendu, texte trouvé.',
    'Il faut une création, pas un texte (struct Creation).',
    'Il faut une création SceneOverlay, pas un texte (attendu : struct Creation).',
    // A developer's sentence: the command, its key, a path of keys inside the value.
    'Arguments invalides pour la commande creations_save : il faut une liste, pas un texte.',
    'Arguments invalides : clé « creation » : il faut une liste, pas un texte.',
    'Demande de la page refusée : elements[0].kind.type : il faut « image » ou « gift », pas « Texte ».',
    'Demande de la page refusée : config : il faut un objet ou une liste, pas un texte.',
    'Demande de la page refusée : [0] : il faut un texte, pas un objet.',
    // A fragment, no sentence: no capital, no full stop, or two sentences.
    'il faut un objet, pas un nombre entier',
    'Il faut un objet, pas un nombre entier',
    'mod inconnu : « zzz ».',
    'Chemin incomplet : « zzz ». Choisis le fichier dans la fenêtre de choix.',
    'Une erreur inattendue a arrêté cette action.',
  ];
  for (const refusal of wrong) {
    assert.notDeepEqual(faults(refusal, null, 'creations_save', ['creation']), [], refusal);
  }
});

// [{name, keys, args, given}] for every command of the list that takes arguments: each argument alone
// with each wrong value, all of them with it, none, and arguments that are no object.
function calls() {
  const list = JSON.parse(readFileSync(LIST, 'utf8'));
  const out = [];
  for (const { name, args } of list.commands) {
    out.push({ name, keys: args, args: [], given: null });
    if (!args.length) continue;
    out.push({ name, keys: args, args: {}, given: null });
    for (const value of Object.values(WRONG)) {
      for (const arg of args) out.push({ name, keys: args, args: { [arg]: value }, given: value });
      out.push({ name, keys: args, args: Object.fromEntries(args.map((arg) => [arg, value])), given: value });
    }
  }
  return out;
}

const shown = (args) => {
  const text = JSON.stringify(args, (key, value) => (value === MEGABYTE ? '<1 Mo>' : value));
  return text.length > 120 ? `${text.slice(0, 120)}…` : text;
};

test('every command refuses arguments it cannot take in one short French sentence, whole', async () => {
  const b = await startBackend();
  try {
    const wrong = [];
    let refused = 0;
    for (const { name, keys, args, given } of calls()) {
      let refusal = null;
      try {
        await b.invoke(name, args);
        continue;
      } catch (e) {
        refusal = e;
      }
      refused += 1;
      for (const fault of faults(refusal, given, name, keys)) {
        wrong.push(`${name} ${shown(args)}: ${fault}: ${String(refusal).slice(0, 200)}`);
      }
    }
    // The calls reached the commands: most of them are refused.
    assert.ok(refused > 3000, `${refused} refusals`);
    assert.deepEqual(wrong, []);
  } finally {
    await b.stop();
  }
});

// What the streamer reads for some of the arguments a command cannot take: what was expected, in
// words, and the names there are; the text given, whole and short.
const REFUSALS = [
  [
    'overlay_simulate',
    { kind: 'texte' },
    'Demande de la page refusée : il faut « gift », « combo » ou « likes », pas « texte ».',
  ],
  [
    'overlay_simulate',
    { kind: 3 },
    'Demande de la page refusée : il faut « gift », « combo » ou « likes », pas un nombre entier.',
  ],
  ['overlay_simulate', {}, 'Demande de la page refusée : il manque une valeur.'],
  [
    'scene_board_save',
    { id: 'x', settings: 'x' },
    "Demande de la page refusée : il faut les réglages d'un tableau (un objet ou une liste), pas un texte (attendu : struct SceneOverlay).",
  ],
  [
    'screen_legend_save',
    { id: 'x', settings: 5 },
    "Demande de la page refusée : il faut les réglages d'un tableau (un objet ou une liste), pas un nombre entier (attendu : struct SceneOverlay).",
  ],
  [
    'screens_update_item',
    { screen: 'x', item: 'x' },
    "Demande de la page refusée : il faut un élément d'écran (un objet ou une liste), pas un texte (attendu : struct Item).",
  ],
  [
    'creations_save',
    { creation: true },
    'Demande de la page refusée : il faut une création (un objet ou une liste), pas la valeur vrai (attendu : struct Creation).',
  ],
  [
    'creations_save',
    { creation: { key: 'k', elements: [{ kind: { type: 'Texte' } }] } },
    'Demande de la page refusée : il faut « image », « gift », « case », « text », « deco », « grid » ou « win », pas « Texte ».',
  ],
  [
    'dock_profile_save',
    { profile: 'x' },
    'Demande de la page refusée : il faut un profil du dock (un objet ou une liste), pas un texte (attendu : struct DockProfile).',
  ],
  [
    'creations_save',
    { creation: { format: 5 } },
    "Demande de la page refusée : il faut un texte ou un objet d'une seule clé, pas un nombre entier (attendu : string or map).",
  ],
  [
    'screens_update_item',
    { screen: 'x', item: ['i1', 'Rose'] },
    "Demande de la page refusée : liste trop courte pour un élément d'écran : 5 valeurs au moins, pas 2 (attendu : struct Item with 10 elements).",
  ],
  ['reorder_presets', { ids: 'x' }, 'Demande de la page refusée : il faut une liste, pas un texte.'],
  [
    'tts_set_config',
    { config: { block: null } },
    'Demande de la page refusée : il faut une liste, pas une valeur vide.',
  ],
  [
    'viewer_set_value',
    { board: 'points', periode: 'jour', id: 'a', nick: 'b', value: -1 },
    'Demande de la page refusée : il faut un nombre entier positif ou nul, pas -1.',
  ],
  ['set_autostart', { on: 'oui' }, 'Demande de la page refusée : il faut vrai ou faux, pas un texte.'],
  ['set_autostart', [true], 'Demande de la page refusée : il faut un objet, pas une liste.'],
  // A NUL inside the text a refusal repeats: shown, and what follows it is there.
  ['game_pack_check', { game: 'a\u0000b' }, "Le jeu « a\\0b » ne s'installe pas depuis Trovalen ZEZA."],
  ['points_reset', { periode: 'jour\u0000x' }, 'Période inconnue : « jour\\0x ».'],
  // Half of an emoji reads as the replacement character, as the shell's bridge reads it.
  ['points_reset', { periode: 'jour\ud83d' }, 'Période inconnue : « jour\ufffd ».'],
  // A megabyte: its first 80 characters (260 of a path).
  ['points_reset', { periode: MEGABYTE }, `Période inconnue : « ${'x'.repeat(80)}… ».`],
  ['install_mod', { game: MEGABYTE }, `Mod inconnu : « ${'x'.repeat(80)}… ».`],
  [
    'import_preset',
    { path: MEGABYTE },
    `Chemin incomplet : « ${'x'.repeat(260)}… » ; choisis le fichier dans la fenêtre de choix (un chemin complet commence par « / »).`,
  ],
];

test('a refusal says what was expected in words, and repeats a short part of the text given', async () => {
  const b = await startBackend();
  try {
    for (const [name, args, refusal] of REFUSALS) {
      await assert.rejects(b.invoke(name, args), (e) => {
        assert.equal(e, refusal, `${name} ${shown(args)}`);
        return true;
      });
    }
  } finally {
    await b.stop();
  }
});
