// Holds the interface sources (ui/) and the overlay pages (overlay-pages/) to what Chromium 102
// understands (the engine of Qt 6.4; the broadcasting software's browser sources are of the same
// age) and to the rules that keep outside text out of the markup:
// - no container-query units (cqw, cqh, ...), no :has(), no color-mix(), no CSS nesting;
// - no sibling rule whose last part is any element ("* + *", "* ~ *:hover"), which restyles
//   whole lists;
// - no rule whose last part counts any element's place (":nth-child(2)"), which does the same;
// - no engine prototype patched, named directly, through the global object or through a name
//   given to it;
// - no innerHTML, outerHTML or insertAdjacentHTML outside the interface's one reviewed helper;
// - in the interface, no command called and no event listened to by a literal name outside the
//   shell client and the generated wrappers and listeners (pages use those, whose names come from
//   the list of commands and events);
// - no element's focus() called outside the drawing's helpers (focusShown where the program gives
//   the keyboard by itself: it shows it there after a click too, and a key held as it moves
//   presses nothing more; focusFollows where the streamer's own key or pointer sends it);
// - in the interface, imports that run downward only: a page takes from its own folder, the
//   components and the runtime, never from another page's folder; a component never takes from a
//   page; the runtime never takes from a component or a page (what two pages share lives in
//   components/, so that a page can be changed without reading another). Of the overlay pages,
//   the interface takes only from their shared folder (overlay-pages/shared/), never from one
//   page's own folder. Every import is written at the file's real place (./x.js, ../x.js): one
//   written from the interface's root (/pages/...) would pass the pages' server but not the build
//   or the pure tests, which read the files from the disk, and no layer rule would see it.
//   Style sheets' @import are held to the same rules. An overlay page imports only from
//   overlay-pages/, the one folder its server serves (under /o/assets/ from its root): by its
//   imports, by its markup's <script src>, <link href> and <iframe src>, by the @import and url()
//   of its style sheets, <style> blocks and style attributes, and by the addresses its scripts set
//   (el.src, setAttribute('src', …)), which may not name the interface's files.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, posix, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const uiDir = join(dirname(fileURLToPath(import.meta.url)), '..');
const repoDir = join(uiDir, '..');
// The overlay pages' folder, named from the repository's root in the lint's reports.
const OVERLAY_PAGES = 'overlay-pages';
const SKIP_DIRS = new Set(['node_modules', 'tools', 'test', 'dist']);
// The one file allowed to write markup from a text: it writes only the interface's own constants.
const MARKUP_HELPER = 'runtime/dom.js';
const COMMAND_FILES = new Set(['runtime/client.js', 'runtime/commands.gen.js', 'runtime/shell.js']);
const EVENT_FILES = new Set(['runtime/events.js', 'runtime/events.gen.js', 'runtime/shell.js']);
// The one file that moves the keyboard itself (see focusShown and focusFollows there).
const FOCUS_HELPER = `${OVERLAY_PAGES}/shared/drawing.js`;
const FOCUS_CALL = /\.focus\s*(?:\?\.\s*)?\(/g;

function stripComments(text, css) {
  // Keeps line numbers: comments become blanks of the same length.
  const blank = (m) => m.replace(/[^\n]/g, ' ');
  text = text.replace(/\/\*[\s\S]*?\*\//g, blank);
  if (!css) text = text.replace(/(^|[^:\\'"`])\/\/[^\n]*/g, (m, p) => p + blank(m.slice(p.length)));
  return text;
}

function lineOf(text, index) {
  return text.slice(0, index).split('\n').length;
}

const TARGET_RULES = [
  [/(?:\d|\.)cq(?:w|h|i|b|min|max)\b/g, 'container-query units are not understood by Chromium 102'],
  [/:has\(/g, ':has() is not understood by Chromium 102'],
  [/color-mix\(/g, 'color-mix() is not understood by Chromium 102'],
];

// CSS nesting: a block opened inside a style rule, or "&" in a selector.
function nestingFaults(text) {
  const faults = [];
  const stack = []; // 'group' (@media, @supports...), 'frames' (@keyframes), 'decl' (a rule's body)
  let start = 0;
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (ch === '"' || ch === "'") {
      const end = text.indexOf(ch, i + 1);
      i = end < 0 ? text.length : end;
      continue;
    }
    if (ch === '{') {
      const prelude = text.slice(start, i).trim();
      const top = stack[stack.length - 1];
      if (top === 'decl') {
        faults.push([i, 'CSS nesting is not understood by Chromium 102']);
        stack.push('decl');
      } else if (prelude.startsWith('@')) {
        const group = /^@(media|supports|layer|container|document)\b/.test(prelude);
        const frames = /^@(-webkit-)?keyframes\b/.test(prelude);
        stack.push(group ? 'group' : frames ? 'frames' : 'decl');
      } else {
        if (prelude.includes('&')) faults.push([i, 'CSS nesting ("&") is not understood by Chromium 102']);
        stack.push('decl');
      }
      start = i + 1;
    } else if (ch === '}') {
      stack.pop();
      start = i + 1;
    } else if (ch === ';' && stack[stack.length - 1] !== 'decl') {
      start = i + 1;
    }
  }
  return faults;
}

// A sibling rule whose last part is any element ("* + *", ".x ~ *"): Chromium then marks every
// parent as having children styled by their siblings, so putting one child in a list restyles the
// whole list. Written ":where(:not(:first-child))", or a gap, it restyles only what changed.
// A rule's selectors: its prelude cut at the commas outside parentheses (":is(.a, .b)" is one).
function selectorsOf(prelude) {
  const out = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < prelude.length; i++) {
    if (prelude[i] === '(') depth++;
    else if (prelude[i] === ')') depth = Math.max(0, depth - 1);
    else if (prelude[i] === ',' && depth === 0) {
      out.push(prelude.slice(start, i));
      start = i + 1;
    }
  }
  out.push(prelude.slice(start));
  return out;
}

// The last part: "*" alone, or followed only by pseudo-classes and pseudo-elements ("* + *:hover",
// "* ~ *::before", "* + *:not(:nth-child(2))"), which still match any element.
const SIBLING_STAR = /[+~]\s*\*(?:::?[\w-]+(?:\((?:[^()]|\([^()]*\))*\))?)*\s*$/;
function siblingStarFaults(text) {
  const faults = [];
  // Strings blanked, so that a brace or a star in a text is not read as a selector's.
  const code = text.replace(/(["'])(?:\\.|(?!\1)[^\\\n])*\1/g, (m) => m.replace(/[^\n]/g, ' '));
  for (const m of code.matchAll(/([^{};]*)\{/g)) {
    const prelude = m[1];
    if (prelude.trim().startsWith('@')) continue;
    let at = m.index;
    for (const selector of selectorsOf(prelude)) {
      if (SIBLING_STAR.test(selector)) {
        faults.push([
          at + selector.search(/\S/),
          `"${selector.trim()}" restyles a whole list in Chromium 102 (a sibling rule whose last part is "*", with or without pseudo-classes): write it with :where(:not(:first-child)) or a gap`,
        ]);
      }
      at += selector.length + 1;
    }
  }
  return faults;
}

// A rule whose last part counts any element's place (".x > :nth-child(2)"): Chromium tries it on
// every element, and counting an element's place marks its parent as one whose children are all
// restyled whenever one is put in or taken out. Whatever names the element before the count
// (".row:nth-child(2)", ":not([data-key]):nth-child(2)") keeps the count to the elements it names.
function countedStarFaults(text) {
  const faults = [];
  const code = text.replace(/(["'])(?:\\.|(?!\1)[^\\\n])*\1/g, (m) => m.replace(/[^\n]/g, ' '));
  for (const m of code.matchAll(/([^{};]*)\{/g)) {
    const prelude = m[1];
    if (prelude.trim().startsWith('@')) continue;
    let at = m.index;
    for (const selector of prelude.split(',')) {
      if (/^\*?:nth-(last-)?(child|of-type)\(/i.test(lastCompound(selector))) {
        faults.push([
          at + selector.search(/\S/),
          `"${selector.trim()}" restyles a whole list in Chromium 102 (its last part counts any element's place): name the element before the count, as :not([data-key]):nth-child(2)`,
        ]);
      }
      at += selector.length + 1;
    }
  }
  return faults;
}

// The last compound of a selector: what follows its last combinator outside brackets.
function lastCompound(selector) {
  const text = selector.trim();
  let depth = 0;
  let start = 0;
  for (let i = 0; i < text.length; i += 1) {
    const ch = text[i];
    if (ch === '(' || ch === '[') depth += 1;
    else if (ch === ')' || ch === ']') depth -= 1;
    else if (depth === 0 && /[\s>+~]/.test(ch)) start = i + 1;
  }
  return text.slice(start);
}

// The specifiers of a module's static imports, re-exports and literal dynamic imports, with where
// each stands in the text. A dynamic import may name its module in backticks: of a template, the
// part before its first ${...} is what is known of the target, and is held to the same rules
// (`../jeux/${name}.js` still reaches another page's folder).
const IMPORT_RE =
  /\b(?:import|export)\b[^'"`;]*?\bfrom\s*(['"])([^'"\n]+)\1|\bimport\s*\(?\s*(['"])([^'"\n]+)\3|\bimport\s*\(\s*`([^`$\n]*)/g;
// A style sheet's @import: a quoted text, or url() with or without quotes. At-rules and url() are
// read whatever their case, as the browser does.
const CSS_IMPORT_RE = /@import\s*(?:url\(\s*(?:(['"])([^'"\n]+)\1|([^'"()\s]+))|(['"])([^'"\n]+)\4)/gi;

// The layer of an interface file named from ui/: ['page', its folder], ['component'],
// ['runtime'], or ['other'] (the frame, the entry scripts, the style sheets).
function layerOf(path) {
  const page = /^pages\/([^/]+)\//.exec(path);
  if (page) return ['page', page[1]];
  if (path.startsWith('components/')) return ['component'];
  if (path.startsWith('runtime/')) return ['runtime'];
  return ['other'];
}

// Why an import from `path` of the module at `target` (both named from ui/) runs up or sideways,
// or null when it runs downward.
export function importFault(path, target) {
  const overlay = /^\.\.\/overlay-pages\/([^/]+)\//.exec(target);
  if (overlay && overlay[1] !== 'shared') {
    return `the interface imports nothing from an overlay page's own folder (overlay-pages/${overlay[1]}/): move what both use to overlay-pages/shared/`;
  }
  const [from, fromPage] = layerOf(path);
  const [to, toPage] = layerOf(target);
  if (from === 'page' && to === 'page' && fromPage !== toPage) {
    return `a page imports nothing from another page's folder (pages/${toPage}/): move what both use to components/`;
  }
  if (from === 'component' && to === 'page') return 'a component imports no page: move what it uses to components/';
  if (from === 'runtime' && (to === 'component' || to === 'page')) {
    return `the runtime imports no ${to}: what it needs belongs in runtime/`;
  }
  return null;
}

function importFaults(path, code, add, css) {
  for (const m of code.matchAll(css ? CSS_IMPORT_RE : IMPORT_RE)) {
    const spec = (css ? (m[2] ?? m[3] ?? m[5]) : (m[2] ?? m[4] ?? m[5])) ?? '';
    if (spec.startsWith('/')) {
      add(m.index, `imports ${spec} from the interface's root: write it at its real place from this file (./, ../)`);
      continue;
    }
    if (!spec.startsWith('./') && !spec.startsWith('../')) continue;
    const target = posix.normalize(posix.join(posix.dirname(path), spec));
    const why = importFault(path, target);
    if (why) add(m.index, `imports ${target}: ${why}`);
  }
}

// The overlay server serves overlay-pages/ alone: a module of an overlay page that takes one from
// the interface (ui/) would load in the tests and fail only when served.
function overlayImportFaults(path, code, add, css) {
  for (const m of code.matchAll(css ? CSS_IMPORT_RE : IMPORT_RE)) {
    const spec = (css ? (m[2] ?? m[3] ?? m[5]) : (m[2] ?? m[4] ?? m[5])) ?? '';
    if (!spec.startsWith('./') && !spec.startsWith('../')) continue;
    const target = posix.normalize(posix.join(posix.dirname(path), spec));
    if (!target.startsWith(`${OVERLAY_PAGES}/`)) {
      add(
        m.index,
        `imports ${target}: an overlay page imports nothing from outside ${OVERLAY_PAGES}/ (the overlay server serves only that folder): move what both use to ${OVERLAY_PAGES}/shared/`,
      );
    }
  }
}

// What the overlay server serves of the overlay pages, from its root.
const OVERLAY_ASSETS = '/o/assets/';

// Why `spec`, written from the root in an overlay page, names what the overlay server does not
// serve (/ui/runtime/dom.js, which the tests' server answers), or null.
function overlayRootFault(spec, verb = 'imports') {
  if (!spec.startsWith('/') || spec.startsWith('//')) return null;
  if (posix.normalize(spec.replace(/[?#].*$/, '')).startsWith(OVERLAY_ASSETS)) return null;
  return `${verb} ${spec} from the root: an overlay page takes only what the overlay server serves (${OVERLAY_PAGES}/, under ${OVERLAY_ASSETS}): move what both use to ${OVERLAY_PAGES}/shared/`;
}

// Why `spec`, a file that the text at `path` (an overlay page's) loads, lies outside what the
// overlay server serves: from the root anywhere but under /o/assets/, or, written from the file's
// own place, outside overlay-pages/. Null for a file it serves, an address with a scheme (https:,
// data:) and a fragment (url(#paint)).
function overlayLoadFault(path, spec, verb) {
  const why = overlayRootFault(spec, verb);
  if (why || /^(?:[a-z][a-z0-9+.-]*:|\/|#|$)/i.test(spec)) return why;
  const target = posix.normalize(posix.join(posix.dirname(path), spec.replace(/[?#].*$/, '')));
  if (target.startsWith(`${OVERLAY_PAGES}/`)) return null;
  return `${verb} ${target}: an overlay page imports nothing from outside ${OVERLAY_PAGES}/ (the overlay server serves only that folder): move what both use to ${OVERLAY_PAGES}/shared/`;
}

// The scripts, style sheets and frames an overlay page's markup loads: <script src>, <link href>
// and <iframe src>, quoted or not, whatever their case. Comments are left out.
const MARKUP_LOAD_RE = /<(?:script|link|iframe)\b[^>]*?\s(?:src|href)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+))/gi;

// A style's url(), quoted or not, whatever its case, but not the one of an @import (held as an
// import); a text in quotes is passed over whole (content: "url(…)" loads nothing).
const CSS_URL_RE = /(["'])(?:\\.|(?!\1)[^\\\n])*\1|(?<!@import\s*)\burl\(\s*(?:(['"])([^'"\n]*)\2|([^'"()\s]*))\s*\)/gi;
// The address of a url() that CSS_URL_RE found, or null for a text in quotes.
const urlOf = (m) => (m[1] ? null : (m[3] ?? m[4] ?? ''));

// What a style of an overlay page loads (a style sheet, a <style> block, a style attribute), with
// `at` where the style begins in the file: its @import and its url()s.
function overlayStyleFaults(path, style, at, add) {
  for (const m of style.matchAll(CSS_IMPORT_RE)) {
    const why = overlayLoadFault(path, m[2] ?? m[3] ?? m[5] ?? '', 'imports');
    if (why) add(at + m.index, why);
  }
  overlayStyleUrlFaults(path, style, at, add);
}

function overlayStyleUrlFaults(path, style, at, add) {
  for (const m of style.matchAll(CSS_URL_RE)) {
    const url = urlOf(m);
    const why = url === null ? null : overlayLoadFault(path, url, 'loads');
    if (why) add(at + m.index, why);
  }
}

// A file's address that a script of an overlay page sets (el.src = '…', el.setAttribute('src', '…'),
// quoted or in backticks up to its first ${...}).
const CODE_SRC_RE =
  /\.src\s*=(?!=)\s*(?:(['"])([^'"\n]*)\1|`([^`$\n]*))|\.setAttribute\(\s*(['"`])src\4\s*,\s*(?:(['"])([^'"\n]*)\5|`([^`$\n]*))/g;

// A page's markup with its <style> blocks' text blanked: what is left is read as markup and script.
const STYLE_BLOCK_RE = /(<style\b[^>]*>)([\s\S]*?)(?=<\/style\s*>|$)/gi;
function withoutStyleBlocks(markup) {
  return markup.replace(STYLE_BLOCK_RE, (m, open, style) => open + style.replace(/[^\n]/g, ' '));
}

// An overlay page that takes the interface's files (by an import written from the root, through
// its markup, its styles' url() or an address its script sets) loads in the tests and fails only
// once served to the broadcasting software.
function overlayServedFaults(path, code, add, css) {
  if (css) {
    for (const m of code.matchAll(CSS_IMPORT_RE)) {
      const why = overlayRootFault(m[2] ?? m[3] ?? m[5] ?? '');
      if (why) add(m.index, why);
    }
    overlayStyleUrlFaults(path, code, 0, add);
    return;
  }
  const html = path.endsWith('.html');
  const script = html ? withoutStyleBlocks(code) : code;
  for (const m of script.matchAll(IMPORT_RE)) {
    const why = overlayRootFault(m[2] ?? m[4] ?? m[5] ?? '');
    if (why) add(m.index, why);
  }
  // An address set from code is read from the page's own address, not from the script's: only
  // what names the interface's files is known to be wrong.
  for (const m of script.matchAll(CODE_SRC_RE)) {
    const spec = m[2] ?? m[3] ?? m[6] ?? m[7] ?? '';
    if (/^(?:[a-z][a-z0-9+.-]*:|\/\/|#)/i.test(spec)) continue;
    const root = spec.startsWith('/');
    const target = posix.normalize(root ? spec : posix.join(posix.dirname(path), spec));
    if (root ? target.startsWith('/ui/') : !target.startsWith(`${OVERLAY_PAGES}/`)) {
      add(
        m.index,
        `loads ${spec}, the interface's: an overlay page takes only what the overlay server serves (${OVERLAY_PAGES}/, under ${OVERLAY_ASSETS}): move what both use to ${OVERLAY_PAGES}/shared/`,
      );
    }
  }
  if (!html) return;
  const markup = code.replace(/<!--[\s\S]*?-->/g, (c) => c.replace(/[^\n]/g, ' '));
  const tags = withoutStyleBlocks(markup);
  for (const m of tags.matchAll(MARKUP_LOAD_RE)) {
    const why = overlayLoadFault(path, m[1] ?? m[2] ?? m[3], 'imports');
    if (why) add(m.index, why);
  }
  // A <style> block is a style sheet of the page's own, and a style attribute a rule of one.
  for (const m of markup.matchAll(STYLE_BLOCK_RE)) {
    overlayStyleFaults(path, stripComments(m[2], true), m.index + m[1].length, add);
  }
  for (const m of tags.matchAll(/(<[a-z][^>]*?\sstyle\s*=\s*)(?:"([^"]*)"|'([^']*)')/gi)) {
    overlayStyleFaults(path, m[2] ?? m[3], m.index + m[1].length + 1, add);
  }
}

// The engine's own objects are never changed: a patched prototype (Element.prototype.x = …, or
// through Object.defineProperty) changes what every element of every page does, helpers' and
// libraries' included, and what a later reader of the code expects the engine to do. A prototype
// reached through the global object (window.X.prototype, whatever X is: a module's own classes are
// no globals) or through a name given to it (const P = Element.prototype) is the same prototype.
const ENGINE_OBJECT =
  '(?:EventTarget|Node|Element|HTMLElement|SVGElement|HTML[A-Za-z]*Element|Document|Window|Event|[A-Z][A-Za-z]*Event|Text|CharacterData|DocumentFragment|ShadowRoot|Range|Selection)';
const ENGINE_PROTOTYPE = `(?:\\b(?:(?:window|globalThis|self)\\.)?${ENGINE_OBJECT}|\\b(?:window|globalThis|self)\\.[A-Za-z_$][\\w$]*)\\.prototype\\b`;
// A member written: "= …", "+= …", "||= …", "??= …", "&&= …".
const WRITTEN = '\\s*(?:=(?![=>])|\\+=|\\|\\|=|\\?\\?=|&&=)';
const PATCHING_CALL =
  '\\b(?:Object\\.(?:defineProperty|defineProperties|assign|setPrototypeOf)|Reflect\\.(?:defineProperty|set))\\s*\\(\\s*';
const MEMBER = '(?:\\.[\\w$]+|\\[[^\\]]+\\])';
const PROTOTYPE_PATCH = new RegExp(`${ENGINE_PROTOTYPE}${MEMBER}${WRITTEN}|${PATCHING_CALL}${ENGINE_PROTOTYPE}`, 'g');
// A name given to an engine prototype itself (not to one of its members).
const PROTOTYPE_ALIAS = new RegExp(
  `(?<![\\w$.])([A-Za-z_$][\\w$]*)\\s*=(?![=>])\\s*${ENGINE_PROTOTYPE}(?!\\s*[.[(]|[ \\t]*[\\w$])`,
  'g',
);
function prototypeFaults(code) {
  const why =
    "the engine's objects are not patched: keep what a part needs on the part itself (its row, its listeners made once)";
  const faults = [...code.matchAll(PROTOTYPE_PATCH)].map((m) => [m.index, why]);
  const aliases = new Set([...code.matchAll(PROTOTYPE_ALIAS)].map((m) => m[1]));
  for (const alias of aliases) {
    const name = alias.replace(/\$/g, '\\$');
    const patch = new RegExp(`(?<![\\w$.])${name}${MEMBER}${WRITTEN}|${PATCHING_CALL}${name}\\s*[,)]`, 'g');
    for (const m of code.matchAll(patch)) faults.push([m.index, why]);
  }
  return faults.sort((a, b) => a[0] - b[0]);
}

export function lintText(path, text) {
  const faults = [];
  const css = path.endsWith('.css');
  const code = stripComments(text, css);
  const add = (index, why) => faults.push(`${path}:${lineOf(code, index)}: ${why}`);
  for (const [re, why] of TARGET_RULES) {
    for (const m of code.matchAll(re)) add(m.index, why);
  }
  // The overlay pages do not talk to the shell: their streams are their own.
  const interfacePage = !path.startsWith(`${OVERLAY_PAGES}/`);
  if (css) {
    for (const [index, why] of nestingFaults(code)) add(index, why);
    for (const [index, why] of siblingStarFaults(code)) add(index, why);
    for (const [index, why] of countedStarFaults(code)) add(index, why);
    if (interfacePage) importFaults(path, code, add, true);
    else overlayImportFaults(path, code, add, true);
  } else {
    if (path !== MARKUP_HELPER) {
      for (const m of code.matchAll(/\b(innerHTML|outerHTML|insertAdjacentHTML)\b/g)) {
        add(m.index, `${m[1]} is allowed only in ${MARKUP_HELPER}: build elements and insert texts as text`);
      }
    }
    if (interfacePage && !COMMAND_FILES.has(path)) {
      for (const m of code.matchAll(/\b(invoke|call)\s*\(\s*['"`]/g)) {
        add(m.index, 'commands are called through their wrappers (runtime/commands.gen.js), never by a literal name');
      }
    }
    if (interfacePage && !EVENT_FILES.has(path)) {
      for (const m of code.matchAll(/\b(onEvent|listen)\s*\(\s*['"`]/g)) {
        add(m.index, 'events are listened to through their listeners (runtime/events.gen.js), never by a literal name');
      }
    }
    for (const [index, why] of prototypeFaults(code)) add(index, why);
    const script = path.endsWith('.html') ? withoutStyleBlocks(code) : code;
    if (path !== FOCUS_HELPER) {
      for (const m of script.matchAll(FOCUS_CALL)) {
        add(
          m.index,
          "focus() moves the keyboard unseen after a click and lets a held key press what it lands on: give it with focusShown (the program's own move) or focusFollows (where the streamer's key sends it), from runtime/focus.js",
        );
      }
    }
    if (interfacePage) importFaults(path, script, add, false);
    else overlayImportFaults(path, script, add, false);
  }
  if (!interfacePage) overlayServedFaults(path, code, add, css);
  return faults;
}

// The files under `dir`, named from `root`.
function filesUnder(dir, root) {
  const out = [];
  for (const name of readdirSync(dir)) {
    const full = join(dir, name);
    if (statSync(full).isDirectory()) {
      if (!SKIP_DIRS.has(name)) out.push(...filesUnder(full, root));
    } else if (/\.(js|mjs|css|html)$/.test(name)) {
      out.push(relative(root, full).split(sep).join('/'));
    }
  }
  return out;
}

// The linted files: the interface's named from ui/, then the overlay pages' from the repository.
export function sourceFiles() {
  return [
    ...filesUnder(uiDir, uiDir)
      .sort()
      .map((path) => ({ path, full: join(uiDir, path) })),
    ...filesUnder(join(repoDir, OVERLAY_PAGES), repoDir)
      .sort()
      .map((path) => ({ path, full: join(repoDir, path) })),
  ];
}

export function lintAll() {
  const faults = [];
  for (const { path, full } of sourceFiles()) faults.push(...lintText(path, readFileSync(full, 'utf8')));
  return faults;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const faults = lintAll();
  for (const f of faults) console.error(f);
  if (faults.length) process.exit(1);
}
