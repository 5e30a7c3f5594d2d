// Measures the functions of the interface's scripts: a page written as one closure of two thousand
// lines makes its engineer read all of it to change one section, so the longest functions are
// worth seeing at a glance. A function's length is the number of lines from its first to its last,
// the functions inside it included. The scripts are read with the formatter's own parser (the
// Babel one Prettier ships), so no other package is needed.
// Usage: node tools/fn-lengths.mjs [--over=N] [--top=N] [FILE|FOLDER...]
//   (files and folders named from the current folder; by default ui/'s pages, components,
//   runtime and frame)
//   --over=N  every function longer than N lines, longest first;
//   --top=N   the N longest functions of every file (1 by default), files by their longest.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as babel from 'prettier/plugins/babel';

const uiDir = join(dirname(fileURLToPath(import.meta.url)), '..');
const FUNCTIONS = new Set([
  'FunctionDeclaration',
  'FunctionExpression',
  'ArrowFunctionExpression',
  'ObjectMethod',
  'ClassMethod',
  'ClassPrivateMethod',
]);
const NAMED_BY_KEY = new Set(['ObjectProperty', 'ClassProperty', 'ClassPrivateProperty']);

function keyName(key) {
  if (!key) return null;
  if (key.type === 'Identifier') return key.name;
  if (key.type === 'PrivateName') return `#${key.id.name}`;
  if (key.type === 'StringLiteral' || key.type === 'NumericLiteral') return String(key.value);
  return null;
}

// What the code calls a function: its own name, the variable, property or method it is given to,
// else the call it is an argument of.
function nameOf(node, parent) {
  if (node.id && node.id.name) return node.id.name;
  if (node.key) return keyName(node.key);
  if (!parent) return null;
  if (parent.type === 'VariableDeclarator') return keyName(parent.id);
  if (NAMED_BY_KEY.has(parent.type)) return keyName(parent.key);
  if (parent.type === 'AssignmentExpression') {
    const left = parent.left;
    if (left.type === 'Identifier') return left.name;
    if (left.type === 'MemberExpression') return keyName(left.property);
  }
  if (parent.type === 'CallExpression' || parent.type === 'NewExpression') {
    const callee = parent.callee.type === 'MemberExpression' ? parent.callee.property : parent.callee;
    const called = keyName(callee);
    return called ? `(argument of ${called})` : null;
  }
  return null;
}

// Every function of a script's text: {name, line, lines}, in the order they start.
export async function functionLengths(text) {
  const ast = await babel.parsers.babel.parse(text, {});
  const found = [];
  const visit = (node, parent) => {
    if (!node || typeof node.type !== 'string') return;
    if (FUNCTIONS.has(node.type)) {
      const line = node.loc.start.line;
      found.push({ name: nameOf(node, parent) || '(anonymous)', line, lines: node.loc.end.line - line + 1 });
    }
    for (const [field, value] of Object.entries(node)) {
      if (field === 'loc' || field === 'comments' || field === 'tokens' || field === 'extra') continue;
      if (Array.isArray(value)) for (const child of value) visit(child, node);
      else if (value && typeof value === 'object') visit(value, node);
    }
  };
  visit(ast, null);
  return found;
}

// The scripts under `full` (a file or a folder), named from ui/.
function scripts(full) {
  if (!statSync(full).isDirectory()) return [relative(uiDir, full).split(sep).join('/')];
  const out = [];
  for (const name of readdirSync(full).sort()) {
    const child = join(full, name);
    if (statSync(child).isDirectory()) {
      if (name !== 'node_modules') out.push(...scripts(child));
    } else if (/\.(js|mjs)$/.test(name) && !name.endsWith('.gen.js')) out.push(...scripts(child));
  }
  return out;
}

async function main(args) {
  const over = Number((args.find((a) => a.startsWith('--over=')) || '').slice(7)) || 0;
  const top = Number((args.find((a) => a.startsWith('--top=')) || '').slice(6)) || 1;
  const named = args.filter((a) => !a.startsWith('--'));
  const roots = named.length
    ? named.map((p) => resolve(p))
    : ['pages', 'components', 'runtime', 'frame'].map((p) => join(uiDir, p));
  const rows = [];
  for (const file of roots.flatMap(scripts)) {
    const found = await functionLengths(readFileSync(join(uiDir, file), 'utf8'));
    found.sort((a, b) => b.lines - a.lines || a.line - b.line);
    rows.push(...(over ? found.filter((f) => f.lines > over) : found.slice(0, top)).map((f) => ({ file, ...f })));
  }
  const longest = new Map();
  for (const r of rows) longest.set(r.file, Math.max(longest.get(r.file) || 0, r.lines));
  rows.sort((a, b) => (over ? 0 : longest.get(b.file) - longest.get(a.file)) || b.lines - a.lines);
  for (const r of rows) console.log(`${String(r.lines).padStart(5)}  ${r.file}:${r.line}  ${r.name}`);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) await main(process.argv.slice(2));
