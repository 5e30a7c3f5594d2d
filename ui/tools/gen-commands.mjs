// Writes, from commands.json, runtime/commands.gen.js (one wrapper per back-end command) and
// runtime/events.gen.js (one listener per event the back end pushes). `--check` fails instead of
// writing when a committed file differs from what the list gives.
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const uiDir = join(dirname(fileURLToPath(import.meta.url)), '..');
const listPath = join(uiDir, 'commands.json');
const outPath = join(uiDir, 'runtime', 'commands.gen.js');
const eventsOutPath = join(uiDir, 'runtime', 'events.gen.js');

export function wrapperName(command) {
  return command.replace(/_([a-z0-9])/g, (_, c) => c.toUpperCase());
}

function literal(value) {
  return JSON.stringify(value);
}

function wrapper(c, built) {
  const fn = wrapperName(c.name);
  const fields = [];
  const fixed = c.fixed || {};
  const defaults = c.defaults || {};
  for (const key of c.args) {
    if (key in fixed) {
      fields.push(`${key}: ${literal(fixed[key])}`);
    } else if (c.special === 'seq' && key === 'seq') {
      fields.push('seq: nextPreviewSeq()');
    } else if (key in defaults) {
      fields.push(`${key}: a.${key} === undefined ? ${literal(defaults[key])} : a.${key}`);
    } else if ((c.optional || []).includes(key)) {
      fields.push(`${key}: a.${key} === undefined ? null : a.${key}`);
    } else if (c.special === 'without_rcon' && key === 'game') {
      fields.push('game: withoutRcon(a.game)');
    } else {
      fields.push(`${key}: a.${key}`);
    }
  }
  const args = fields.length ? `{ ${fields.join(', ')} }` : '{}';
  const fallback = 'fallback' in c ? `, () => (${literal(c.fallback)})` : '';
  if (!built) {
    const answer = 'fallback' in c ? `() => (${literal(c.fallback)})` : '';
    return `export function ${fn}() {\n  return notBuilt(${answer});\n}\n`;
  }
  const param = fields.some((f) => f.includes('a.')) ? 'a = {}' : '';
  // A command that may reach the network can take seconds to answer: the pages draw without it.
  const network = c.network === true ? '// May reach the network: no page waits for its answer.\n' : '';
  return `${network}export function ${fn}(${param}) {\n  return call(${literal(c.name)}, ${args}${fallback});\n}\n`;
}

export function generate(list) {
  for (const c of list.commands)
    if ('network' in c && c.network !== true) throw new Error(`${c.name}: "network" is true or left out`);
  const head = [
    '// Generated from ui/commands.json by ui/tools/gen-commands.mjs: do not edit by hand.',
    '// One wrapper per back-end command; arguments go out under their camelCase keys, optional',
    '// ones as null. Outside the application a wrapper with a fallback resolves with a fresh copy',
    '// of it; the others reject with the outside-app message. A command of a feature not built yet',
    '// answers the same way inside the application (its fallback, else "not available yet").',
    "import { call, notBuilt } from './client.js';",
    '',
    '// Orders the preview requests of a look: starts at the load time in microseconds.',
    'let previewSeq = Date.now() * 1000;',
    'function nextPreviewSeq() {',
    '  previewSeq += 1;',
    '  return previewSeq;',
    '}',
    '',
    '// A personal game travels without its connection settings, which have commands of their own.',
    'function withoutRcon(game) {',
    "  if (!game || typeof game !== 'object') return game;",
    '  const { rcon, ...rest } = game;',
    '  return rest;',
    '}',
    '',
  ].join('\n');
  // A command marked built is built even while the rest of its feature is not.
  const built = (c) => c.built === true || (c.built !== false && list.features[c.feature]?.built !== false);
  const names = `export const COMMAND_NAMES = Object.freeze(${JSON.stringify(list.commands.map((c) => c.name))});\n`;
  const missing = list.commands.filter((c) => !built(c)).map((c) => c.name);
  const availability = [
    '',
    '// The commands of features this version does not have yet: their wrappers send nothing.',
    `const NOT_BUILT_COMMANDS = new Set(${JSON.stringify(missing)});`,
    '',
    '// Whether the back end of this version answers `name` (a command name): controls of a feature',
    '// not built yet are shown disabled, titled with the "not available yet" text.',
    'export function available(name) {',
    '  return COMMAND_NAMES.includes(name) && !NOT_BUILT_COMMANDS.has(name);',
    '}',
    '',
  ].join('\n');
  return head + '\n' + list.commands.map((c) => wrapper(c, built(c))).join('\n') + '\n' + names + availability;
}

// "zeza_status" gives "onZezaStatus".
export function listenerName(event) {
  const camel = wrapperName(event);
  return 'on' + camel.charAt(0).toUpperCase() + camel.slice(1);
}

export function generateListeners(list) {
  const head = [
    '// Generated from ui/commands.json by ui/tools/gen-commands.mjs: do not edit by hand.',
    '// One listener per event the back end pushes: `onXxx(handler)` hands the handler each payload',
    '// and returns at once a stop function. Outside the application nothing is registered.',
    "import { onEvent } from './events.js';",
    '',
  ].join('\n');
  const listener = (e) =>
    `export function ${listenerName(e.name)}(handler) {\n  return onEvent(${literal(e.name)}, handler);\n}\n`;
  return head + '\n' + list.events.map(listener).join('\n');
}

// The generated files with what the list gives them.
export function generatedFiles(list) {
  return [
    { path: outPath, name: 'ui/runtime/commands.gen.js', text: generate(list) },
    { path: eventsOutPath, name: 'ui/runtime/events.gen.js', text: generateListeners(list) },
  ];
}

// The generated files whose committed text differs from what the list gives.
export function staleFiles(list = readList()) {
  return generatedFiles(list)
    .filter((f) => {
      try {
        return readFileSync(f.path, 'utf8') !== f.text;
      } catch {
        return true;
      }
    })
    .map((f) => f.name);
}

export function readList() {
  return JSON.parse(readFileSync(listPath, 'utf8'));
}

// The names of the commands that may reach the network (`"network": true` in the list).
export function networkCommands(list = readList()) {
  return list.commands.filter((c) => c.network === true).map((c) => c.name);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  if (process.argv.includes('--check')) {
    const stale = staleFiles();
    for (const name of stale) console.error(`${name} is out of date: run \`node ui/tools/gen-commands.mjs\``);
    if (stale.length) process.exit(1);
  } else {
    for (const f of generatedFiles(readList())) writeFileSync(f.path, f.text);
  }
}
