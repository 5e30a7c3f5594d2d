// The interface's build tooling: the target lint (over the interface and the overlay pages), the
// generator of the command wrappers and event listeners, the build's refusal of a page that
// calls a command or listens to an event missing from the list, and the page tests' own rule on
// moving a page's clock.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as esbuild from 'esbuild';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { importFault, lintAll, lintText, sourceFiles } from '../tools/lint.mjs';
import { generate, generateListeners, listenerName, readList, wrapperName } from '../tools/gen-commands.mjs';
import { readFileSync, readdirSync } from 'node:fs';

const uiDir = join(dirname(fileURLToPath(import.meta.url)), '..');

test('the lint refuses what Chromium 102 lacks and markup written from text', () => {
  const cases = [
    ['a.css', '.x { width: 10cqw; }', /container-query/],
    ['a.css', '.x { height: 2.5cqh; }', /container-query/],
    ['a.css', '.card:has(.badge) { color: red; }', /:has\(\)/],
    ['a.css', '.x { color: color-mix(in srgb, red, blue); }', /color-mix/],
    ['a.css', '.x { color: red; .y { color: blue; } }', /nesting/],
    ['a.css', '.x { &:hover { color: red; } }', /nesting/],
    ['a.css', '& .y { color: red; }', /nesting/],
    ['a.js', "el.style.setProperty('width', '3cqi');", /container-query/],
    ['pages/a.js', 'el.innerHTML = name;', /innerHTML is allowed only/],
    ['pages/a.js', 'el.insertAdjacentHTML("beforeend", x);', /insertAdjacentHTML/],
    ['pages/a.js', 'node.outerHTML = "";', /outerHTML/],
    ['pages/a.js', "invoke('get_news', {});", /wrappers/],
    ['pages/a.js', 'call("connect_tiktok");', /wrappers/],
    ['pages/a.js', "onEvent('zeza_status', (s) => s);", /listeners/],
    ['frame/a.js', 'listen("tray_notice", h);', /listeners/],
    ['overlay-pages/kb/kb-overlay.js', 'root.innerHTML = name;', /innerHTML is allowed only/],
    ['overlay-pages/shared/designs.css', '.x:has(.y) { color: red; }', /:has\(\)/],
    ['overlay-pages/kb/kb.css', '.x { .y { color: red; } }', /nesting/],
    ['a.css', '.list > * + * { margin-top: 8px; }', /restyles a whole list/],
    ['a.css', '.a, .list > *+* { margin-top: 8px; }', /"\.list > \*\+\*"/],
    ['a.css', '.list > .row ~ * { color: red; }', /restyles a whole list/],
    ['a.css', '@media (max-width: 900px) { .list > * + * { margin: 0; } }', /restyles a whole list/],
    ['overlay-pages/kb/kb.css', '.kb > * ~ * { color: red; }', /restyles a whole list/],
    // A pseudo-class or a pseudo-element after the last "*" still takes any element.
    ['a.css', '.list > * + *:hover { color: red; }', /"\.list > \* \+ \*:hover" restyles a whole list/],
    ['a.css', '.list > * + *::before { content: ""; }', /restyles a whole list/],
    ['a.css', '.list > .row ~ *:not(:nth-child(2)):focus-visible { color: red; }', /restyles a whole list/],
    ['overlay-pages/kb/kb.css', '.kb > * ~ *::after { content: ""; }', /restyles a whole list/],
    ['a.css', '.a, .list > * + *:not(.b, .c) { color: red; }', /"\.list > \* \+ \*:not\(\.b, \.c\)"/],
    ['pages/a.js', 'Element.prototype.addEventListener = function add() {};', /engine's objects are not patched/],
    ['runtime/a.js', 'EventTarget.prototype["removeEventListener"] = f;', /engine's objects are not patched/],
    ['pages/a.js', "Object.defineProperty(HTMLInputElement.prototype, 'value', d);", /engine's objects/],
    ['overlay-pages/shared/a.js', 'Node.prototype.appendChild ||= f;', /engine's objects are not patched/],
    ['pages/a.js', 'Object.assign(Element.prototype, { hide() {} });', /engine's objects are not patched/],
    // Through the global object, whatever the constructor's name, and through a name given to it.
    ['pages/a.js', "Object.defineProperty(window.HTMLInputElement.prototype, 'value', d);", /engine's objects/],
    ['overlay-pages/shared/a.js', "Object.defineProperty(globalThis.FontFace.prototype, 'load', d);", /engine's/],
    ['pages/a.js', 'window.IntersectionObserver.prototype.observe = f;', /engine's objects are not patched/],
    ['pages/a.js', 'const P = Element.prototype;\nP.addEventListener = function add() {};', /engine's objects/],
    ['pages/a.js', "const P = window.HTMLElement.prototype;\nObject.defineProperty(P, 'hidden', d);", /engine's/],
    ['runtime/a.js', 'let proto;\nproto = Node.prototype;\nproto["appendChild"] ??= f;', /engine's objects/],
    // The keyboard moved by an element's own focus(), in a page, a component, the runtime or an
    // overlay page: unseen after a click, and a held key presses what it lands on.
    ['pages/ecrans/render.js', 'p.tabs.focus({ preventScroll: true });', /focus\(\) moves the keyboard/],
    ['components/a.js', 'if (held) instead.focus();', /focusShown/],
    ['runtime/toast.js', 'target?.focus?.({ preventScroll: true });', /focus\(\) moves the keyboard/],
    ['overlay-pages/scene/scene-board.js', 'part.focus ();', /focus\(\) moves the keyboard/],
    ['index.html', '<script type="module">document.body.focus();</script>', /focus\(\) moves the keyboard/],
  ];
  for (const [path, text, why] of cases) {
    const faults = lintText(path, text);
    assert.equal(faults.length, 1, `${path}: ${text} -> ${faults}`);
    assert.match(faults[0], why);
  }
  const clean = [
    ['a.css', '@media (max-width: 1250px) { .x { width: 68px; } }'],
    ['a.css', '@keyframes pulse { 0% { opacity: 1; } 50% { opacity: .4; } }'],
    ['a.css', '@supports (display: grid) { @media (min-width: 1px) { .x { color: red; } } }'],
    ['a.css', '.x { content: "{"; background: url("a{b}.png"); }'],
    ['a.css', '/* .x:has(.y) { } */ .x { color: red; }'],
    ['a.css', '.list > :where(:not(:first-child)) { margin-top: 8px; }'],
    ['a.css', '.list > * + .row, .list > .row + .row { margin-top: 8px; }'],
    ['a.css', '.list > * { margin: 0; } .x[class*="a"] { color: red; }'],
    ['a.css', '.x::after { content: "+ *"; } /* .a + * { } */'],
    ['a.css', '.x { margin: 0 } * { box-sizing: border-box; }'],
    ['runtime/dom.js', 'el.innerHTML = "";'],
    ['runtime/commands.gen.js', 'call("get_news", {});'],
    ['pages/a.js', '// innerHTML is never used here\nconst hash = 1;'],
    ['runtime/events.gen.js', 'return onEvent("news_updated", handler);'],
    ['overlay-pages/kb/kb-overlay.js', 'onEvent("profile", text);'],
    ['pages/a.js', 'const add = EventTarget.prototype.addEventListener;'],
    ['pages/a.js', 'if (Element.prototype.matches === undefined) return;'],
    ['pages/a.js', 'Rules.prototype.check = function check() {};'],
    ['pages/a.js', 'const P = Element.prototype;\nconst has = P.matches.call(el, ".x");\nif (P.closest === f) x = 1;'],
    ['pages/a.js', "const d = Object.getOwnPropertyDescriptor(window.HTMLInputElement.prototype, 'value');"],
    ['pages/a.js', "const P = Rules.prototype;\nP.check = f;\nObject.defineProperty(state, 'x', d);"],
    ['pages/a.js', 'const matches = Element.prototype.matches;\nconst same = a === Element.prototype;'],
    ['a.css', '.list > * + .row:hover, .list > .row ~ .row::before { color: red; }'],
    ['a.css', '.list > :where(:not(:first-child))::before { content: ""; }'],
    ['a.css', '.x:is(.a, .b) + .row:focus { color: red; } .y::after { content: "* + *:hover"; }'],
    ['overlay-pages/shared/drawing.js', 'node.focus({ preventScroll });'],
    ['pages/a.js', "// row.focus() would hide it\nif (typeof n.focus === 'function') focusShown(n);"],
    ['a.css', '.row:focus { outline: none; }'],
  ];
  for (const [path, text] of clean) assert.deepEqual(lintText(path, text), [], `${path}: ${text}`);
});

test('the lint refuses a rule whose last part counts any element, and takes one that names it first', () => {
  const refused = [
    '.page > :nth-child(2) { animation-delay: 45ms; }',
    '.grid>*:nth-child(n+6) { color: red; }',
    '.a, .list :nth-last-child(1) { color: red; }',
    '.list > :NTH-OF-TYPE(odd) { color: red; }',
    '@media (max-width: 900px) { .x ~ :nth-last-of-type(2) { margin: 0; } }',
  ];
  for (const text of refused) {
    const faults = lintText('a.css', text);
    assert.equal(faults.length, 1, `${text} -> ${faults}`);
    assert.match(faults[0], /counts any element's place/);
  }
  const clean = [
    '.page > :not([data-key]):nth-child(2) { animation-delay: 45ms; }',
    '.row:nth-child(odd), .list > li:nth-child(2) { color: red; }',
    '.list > :where(:not(:first-child)) { margin-top: 8px; }',
    '.x:not(:nth-child(2)) > .y { color: red; }',
    '.x::after { content: ":nth-child(2) {"; }',
  ];
  for (const text of clean) assert.deepEqual(lintText('a.css', text), [], text);
  assert.deepEqual(lintText('overlay-pages/kb/kb.css', '.kb > :nth-child(2) { color: red; }').length, 1);
});

test('the lint refuses an interface import that runs up or sideways', () => {
  const refused = [
    [
      'components/board-panel/board-panel.js',
      "import { openInstanceEditor } from '../../pages/overlay/editor/editor.js';",
      /a component imports no page/,
    ],
    [
      'components/media-picker.js',
      "import { mediaDescription } from '../pages/overlay/kinds/kind-rules.js';",
      /a component imports no page/,
    ],
    [
      'pages/creations/grid-editor.js',
      "import { mountSceneEditor } from '../presets/editor/index.js';",
      /another page's folder \(pages\/presets\/\)/,
    ],
    [
      'pages/irl/irl.js',
      "import {\n  KIND_ICONS,\n  triggerLabel,\n} from '../ecrans/screens-rules.js';",
      /another page's folder \(pages\/ecrans\/\)/,
    ],
    ['pages/creations/frames.js', "export { cardPicture } from '../jeux/rules.js';", /another page's folder/],
    ['pages/creations/lazy.js', "const m = await import('../overlay/editor/editor.js');", /another page's folder/],
    [
      'pages/overlay/kinds/win.js',
      "import { chooseGift } from '../../ecrans/gift.js';",
      /another page's folder \(pages\/ecrans\/\)/,
    ],
    ['pages/ecrans/screens.js', "import '../overlay/kinds/index.js';", /another page's folder/],
    [
      'runtime/sounds.js',
      "import { giftPicture } from '../components/gift-picker.js';",
      /the runtime imports no component/,
    ],
    ['runtime/stores.js', "import { mountHome } from '../pages/accueil/home.js';", /the runtime imports no page/],
    // Written from the interface's root: the pages' server resolves it, the layers would not see it.
    ['pages/accueil/home.js', "import { gameCards } from '/pages/jeux/games.js';", /from the interface's root/],
    ['components/games.js', "import { el } from '/runtime/dom.js';", /from the interface's root/],
    ['pages/accueil/lazy.js', "const m = await import('/pages/jeux/games.js');", /from the interface's root/],
    // A dynamic import written in backticks, whole or with a part computed.
    ['pages/accueil/lazy.js', 'const m = await import(`../jeux/games.js`);', /another page's folder \(pages\/jeux\/\)/],
    [
      'pages/accueil/lazy.js',
      'const m = await import( `../jeux/${name}.js`);',
      /another page's folder \(pages\/jeux\/\)/,
    ],
    ['components/games.js', 'import(`../pages/jeux/games.js`).then(show);', /a component imports no page/],
    ['runtime/lazy.js', 'await import(`/pages/jeux/games.js`);', /from the interface's root/],
    // One overlay page's own folder, from the interface: only overlay-pages/shared/ is both sides'.
    [
      'pages/dock/dock-rules.js',
      "import { designOf } from '../../../overlay-pages/dock/dock-profile.js';",
      /an overlay page's own folder \(overlay-pages\/dock\/\): move what both use to overlay-pages\/shared\//,
    ],
    [
      'components/overlay-editor/kinds/design-picker.js',
      "import { FINISHES } from '../../../../overlay-pages/looks/design-kit.js';",
      /an overlay page's own folder \(overlay-pages\/looks\/\)/,
    ],
    // Style sheets' imports are held to the same rules.
    [
      'pages/creations/creations.css',
      "@import '../../../overlay-pages/creation/creation-rings.css';",
      /an overlay page's own folder \(overlay-pages\/creation\/\)/,
    ],
    ['pages/dock/dock.css', '@import url("../jeux/jeux.css");', /another page's folder \(pages\/jeux\/\)/],
    ['components/shared.css', '@import "/theme/tokens.css";', /from the interface's root/],
    // ... quoted or not, whatever the case of the at-rule and of url().
    [
      'pages/creations/creations.css',
      '@import url(../../../overlay-pages/dock/dock.css);',
      /an overlay page's own folder \(overlay-pages\/dock\/\)/,
    ],
    ['pages/dock/dock.css', '@import url( ../jeux/jeux.css ) screen;', /another page's folder \(pages\/jeux\/\)/],
    ['pages/dock/dock.css', "@IMPORT URL('../jeux/jeux.css');", /another page's folder \(pages\/jeux\/\)/],
    ['pages/dock/dock.css', "@import'../jeux/jeux.css';", /another page's folder \(pages\/jeux\/\)/],
    ['components/shared.css', '@import url(/theme/tokens.css);', /from the interface's root/],
    // An overlay page takes nothing from the interface: its server serves overlay-pages/ alone.
    [
      'overlay-pages/kb/kb-dock.js',
      "import { typing } from '../../ui/runtime/drawing.js';",
      /an overlay page imports nothing from outside overlay-pages\//,
    ],
    ['overlay-pages/kb/kb.css', "@import '../../ui/theme/tokens.css';", /an overlay page imports nothing from outside/],
  ];
  for (const [path, text, why] of refused) {
    const faults = lintText(path, text);
    assert.equal(faults.length, 1, `${path}: ${text} -> ${faults}`);
    assert.match(faults[0], why);
    assert.match(faults[0], new RegExp(`^${path}:1: imports `));
  }
  assert.match(lintText('pages/a/b.js', "const x = 1;\n\nimport { y } from '../c/d.js';")[0], /^pages\/a\/b\.js:3:/);
  const allowed = [
    ['pages/creations/grid-editor.js', "import { mountSceneEditor } from '../../components/scene-editor/index.js';"],
    ['pages/overlay/card.js', "import { makeFrame } from '../../components/overlay-editor/frames.js';"],
    ['pages/overlay/overlay.js', "import { createCard } from './card.js';"],
    ['pages/overlay/kinds/win.js', "import { need } from '../form.js';"],
    ['pages/presets/scenes.js', "import { el } from '../../runtime/dom.js';"],
    ['pages/creations/editor.js', "import { FRAMES } from '../../../overlay-pages/shared/creation-frames.js';"],
    ['pages/accueil/home.js', "import { statusNote } from '../../frame/status.js';"],
    [
      'components/board-panel/board-panel.js',
      "import { openInstanceEditor } from '../overlay-editor/editor/editor.js';",
    ],
    ['components/share-rules.js', "export { webhookLines } from './scene-import-rules.js';"],
    ['components/scene-editor/index.js', "import * as stores from '../../runtime/stores.js';"],
    ['runtime/sound-picker.js', "import { soundLibrary } from './sounds.js';"],
    ['frame/page-list.js', "import { mountHome } from '../pages/accueil/home.js';"],
    ['main.js', "import { buildSidebar } from './frame/sidebar.js';"],
    ['pages/a/b.js', "// import { x } from '../c/d.js';\nimport { el } from '../../runtime/dom.js';"],
    ['pages/creations/page.js', "const at = new URL('../jeux/rules.js', import.meta.url);"],
    ['overlay-pages/widget/widget.js', "import { renderAlert } from '../alerts/render-alert.js';"],
    ['overlay-pages/kb/kb-dock.js', "import { typing } from '../shared/drawing.js';"],
    ['pages/dock/dock-rules.js', "import { designOf } from '../../../overlay-pages/shared/dock-profile.js';"],
    ['pages/creations/creations.css', "@import '../../../overlay-pages/shared/creation-rings.css';"],
    ['style.css', '@import "./pages/dock/dock.css";\n@import "@fortawesome/fontawesome-free/css/all.css";'],
    ['overlay-pages/looks/looks.css', "@import '/o/assets/shared/fonts.css';"],
    ['pages/creations/creations.css', '@import url(../../../overlay-pages/shared/creation-rings.css);'],
    ['style.css', '@import url(./pages/dock/dock.css);'],
    ['pages/jeux/lazy.js', 'const m = await import(`./games.js`);\nawait import(`./kinds/${kind}.js`);'],
    ['pages/jeux/lazy.js', 'const m = await import(`${base}/games.js`);'],
    ['pages/jeux/lazy.js', 'const text = `import(../accueil/home.js)`;'],
  ];
  for (const [path, text] of allowed) assert.deepEqual(lintText(path, text), [], `${path}: ${text}`);
  assert.equal(importFault('pages/irl/irl.js', 'pages/irl/irl-rules.js'), null);
  assert.match(importFault('pages/irl/irl.js', 'pages/ecrans/screens.js'), /another page's folder/);
});

test('the lint refuses an overlay page that takes what its server does not serve', () => {
  const fromTheRoot = /from the root: an overlay page takes only what the overlay server serves/;
  const outside = /an overlay page imports nothing from outside overlay-pages\//;
  const refused = [
    // Written from the root: the tests' server answers it, the overlay server serves /o/assets/ alone.
    ['overlay-pages/kb/kb-dock.js', "import { el } from '/ui/runtime/dom.js';", fromTheRoot],
    ['overlay-pages/kb/kb-dock.js', "const m = await import('/ui/runtime/drawing.js');", fromTheRoot],
    ['overlay-pages/kb/kb-dock.js', "export { el } from '/o/assets/../../ui/runtime/dom.js';", fromTheRoot],
    ['overlay-pages/kb/kb.css', "@import url('/ui/theme/tokens.css');", fromTheRoot],
    // Through the page's markup, whatever its quotes and case.
    ['overlay-pages/kb/kb-dock.html', '<script type="module" src="../../ui/runtime/drawing.js"></script>', outside],
    ['overlay-pages/kb/kb-dock.html', '<SCRIPT type=module SRC=/ui/runtime/drawing.js></SCRIPT>', fromTheRoot],
    ['overlay-pages/kb/kb-dock.html', "<link rel='stylesheet' href='../../ui/theme/tokens.css'>", outside],
    [
      'overlay-pages/kb/kb-dock.html',
      '<script type="module">import { el } from "/ui/runtime/dom.js";</script>',
      fromTheRoot,
    ],
    ['overlay-pages/kb/kb-dock.html', '<iframe src="/ui/pages/dock/dock.html"></iframe>', fromTheRoot],
    ['overlay-pages/kb/kb-dock.html', "<IFRAME title=x SRC='../../ui/index.html'></IFRAME>", outside],
    // The page's own <style> blocks and style attributes, as its style sheets.
    ['overlay-pages/kb/kb-dock.html', '<style>@import "/ui/theme/tokens.css";</style>', fromTheRoot],
    ['overlay-pages/kb/kb-dock.html', '<style>@import url(../../ui/theme/tokens.css);</style>', outside],
  ];
  for (const [path, text, why] of refused) {
    const faults = lintText(path, text);
    assert.equal(faults.length, 1, `${path}: ${text} -> ${faults}`);
    assert.match(faults[0], why);
    assert.match(faults[0], new RegExp(`^${path}:1: imports `));
  }
  // What a style's url() or a script's address takes from the interface.
  const loadsFromTheRoot = /loads \/ui\/img\/logo\.png from the root: an overlay page takes only what/;
  const loadsOutside = /loads ui\/img\/logo\.png: an overlay page imports nothing from outside overlay-pages\//;
  const interfaceFile = /loads \S+, the interface's: an overlay page takes only what the overlay server serves/;
  const loads = [
    ['overlay-pages/kb/kb.css', '.x { background: url(/ui/img/logo.png); }', loadsFromTheRoot],
    ['overlay-pages/kb/kb.css', '.x { background: URL( "../../ui/img/logo.png" ) no-repeat; }', loadsOutside],
    ['overlay-pages/kb/kb-dock.html', '<style>.x { background: url(/ui/img/logo.png); }</style>', loadsFromTheRoot],
    ['overlay-pages/kb/kb-dock.html', '<div class=x style="mask: url(\'/ui/img/logo.png\')"></div>', loadsFromTheRoot],
    ['overlay-pages/kb/kb-dock.html', "<p style='background:url(../../ui/img/logo.png)'>", loadsOutside],
    ['overlay-pages/kb/kb-dock.js', "script.src = '/ui/runtime/dom.js';", interfaceFile],
    ['overlay-pages/kb/kb-dock.js', 'script.src = `/o/assets/../../ui/runtime/${name}.js`;', interfaceFile],
    ['overlay-pages/kb/kb-dock.js', "frame.src = '../../ui/index.html';", interfaceFile],
    ['overlay-pages/kb/kb-dock.js', 'img.setAttribute("src", "/ui/img/logo.png");', interfaceFile],
    ['overlay-pages/kb/kb-dock.html', "<script>s.setAttribute('src', `/ui/x.js`);</script>", interfaceFile],
  ];
  for (const [path, text, why] of loads) {
    const faults = lintText(path, text);
    assert.equal(faults.length, 1, `${path}: ${text} -> ${faults}`);
    assert.match(faults[0], why);
    assert.match(faults[0], new RegExp(`^${path}:1: loads `));
  }
  assert.match(
    lintText('overlay-pages/kb/kb.css', '.a { color: red; }\n.x { background: url(/ui/x.png); }')[0],
    /:2: /,
  );
  const page = '<link rel="icon" href="data:,">\n<link rel="stylesheet" href="/o/assets/kb/kb-dock.css">';
  assert.match(lintText('overlay-pages/kb/kb-dock.html', `${page}\n<script src="/ui/x.js"></script>`)[0], /:3: /);
  assert.match(
    lintText('overlay-pages/kb/kb-dock.html', `${page}\n<style>\n  .x { color: red; }\n  @import '/ui/t.css';`)[0],
    /:5: /,
  );
  const allowed = [
    ['overlay-pages/kb/kb-dock.html', `${page}<script type="module" src="/o/assets/kb/kb-dock.js"></script>`],
    ['overlay-pages/kb/kb-dock.html', '<script type="module" src="../shared/drawing.js"></script>'],
    ['overlay-pages/kb/kb-dock.html', '<script src="https://cdn.example.org/x.js"></script><a href="#top">'],
    ['overlay-pages/kb/kb-dock.html', '<!-- <script src="../../ui/runtime/drawing.js"></script> -->'],
    ['overlay-pages/kb/kb-dock.js', "import { typing } from '/o/assets/shared/drawing.js';"],
    ['overlay-pages/kb/kb-dock.js', "const socket = new WebSocket('/o/kb/dock/ws');\nfetch('/ui/x.js');"],
    ['overlay-pages/looks/looks.css', "@import url('/o/assets/shared/fonts.css');"],
    // The interface's own pages keep their rules: its markup is no overlay page's.
    ['index.html', '<script type="module" src="./main.js"></script>'],
    ['pages/a.js', "script.src = '/ui/x.js';"],
    ['a.css', '.x { background: url(/ui/img/logo.png); }'],
    [
      'overlay-pages/kb/kb-dock.html',
      '<iframe src="/o/assets/shared/frame.html"></iframe><iframe src="../shared/x.html">',
    ],
    [
      'overlay-pages/kb/kb-dock.html',
      '<style>@import "/o/assets/shared/fonts.css"; .x { background: url(/o/assets/shared/bg.png); }</style>' +
        '<svg style="fill: url(#paint)"><path style=\'background: url("data:image/png;base64,AA")\'></svg>',
    ],
    [
      'overlay-pages/kb/kb-dock.html',
      '<div style="background: url(../shared/bg.png)"></div><!-- <style>x{a:url(/ui/x)}</style> -->',
    ],
    [
      'overlay-pages/kb/kb.css',
      '.x { background: url(../shared/bg.png); mask: url(#m); } .y::after { content: "url(/ui/x.png)"; }',
    ],
    [
      'overlay-pages/kb/kb-dock.js',
      "img.src = '/o/media/x.png';\nframe.src = `${base}/o/w/${id}`;\nel.setAttribute('src', url);\n" +
        "img.src = 'data:image/png;base64,AA';\nif (img.src === '/ui/x.png') n += 1;\nimg.src = 'https://cdn.example.org/ui/x.png';",
    ],
  ];
  for (const [path, text] of allowed) assert.deepEqual(lintText(path, text), [], `${path}: ${text}`);
});

test('the interface sources and the overlay pages pass the lint', () => {
  const linted = sourceFiles().map((f) => f.path);
  for (const path of [
    'main.js',
    'runtime/events.gen.js',
    'overlay-pages/kb/kb-overlay.js',
    'overlay-pages/shared/fonts.css',
  ]) {
    assert.ok(linted.includes(path), `${path} is linted`);
  }
  assert.deepEqual(lintAll(), []);
});

test('the wrappers are generated from the list and are up to date', () => {
  const list = readList();
  assert.equal(list.commands.length, 285);
  const text = generate(list);
  assert.equal(readFileSync(join(uiDir, 'runtime', 'commands.gen.js'), 'utf8'), text);
  assert.equal(wrapperName('get_zeza_status'), 'getZezaStatus');
  assert.equal(wrapperName('gift_fx_set_predownload'), 'giftFxSetPredownload');
  const names = new Set(list.commands.map((c) => wrapperName(c.name)));
  assert.equal(names.size, 285, 'no two commands share a wrapper name');
});

test('the event listeners are generated from the list and are up to date', () => {
  const list = readList();
  assert.equal(readFileSync(join(uiDir, 'runtime', 'events.gen.js'), 'utf8'), generateListeners(list));
  assert.equal(listenerName('zeza_status'), 'onZezaStatus');
  assert.equal(listenerName('gift_fx_downloaded'), 'onGiftFxDownloaded');
  const names = new Set(list.events.map((e) => listenerName(e.name)));
  assert.equal(names.size, list.events.length, 'no two events share a listener name');
  for (const e of list.events) assert.ok(e.feature in list.features, `${e.name} names a known feature`);
});

test('a page importing a wrapper or a listener that the list lacks does not build', async () => {
  const build = (contents) =>
    esbuild.build({
      stdin: { contents, resolveDir: uiDir, sourcefile: 'page.js' },
      bundle: true,
      write: false,
      format: 'esm',
      target: ['chrome102'],
      logLevel: 'silent',
    });
  await build("import { getNews } from './runtime/commands.gen.js'; getNews();");
  await assert.rejects(build("import { getNewz } from './runtime/commands.gen.js'; getNewz();"), (e) =>
    e.errors.some((m) => /No matching export/.test(m.text) && /getNewz/.test(m.text)),
  );
  await build("import { onNewsUpdated } from './runtime/events.gen.js'; onNewsUpdated(() => {});");
  await assert.rejects(
    build("import { onNewzUpdated } from './runtime/events.gen.js'; onNewzUpdated(() => {});"),
    (e) => e.errors.some((m) => /No matching export/.test(m.text) && /onNewzUpdated/.test(m.text)),
  );
});

// A page's fake clock moved while it runs by itself can be set back by a step of its own, undoing
// the move (a toast's fading out then waits a minute after a minute's move): the page tests move it
// through page-clock.mjs, which holds it still for the move.
test('the page tests move a page clock only through the helpers that hold it still', () => {
  const dir = join(uiDir, 'test', 'pages');
  const found = [];
  for (const name of readdirSync(dir).filter((n) => n.endsWith('.mjs') && n !== 'page-clock.mjs')) {
    readFileSync(join(dir, name), 'utf8')
      .split('\n')
      .forEach((line, i) => {
        if (/\.clock\s*\.\s*(fastForward|runFor|pauseAt|resume)\s*\(/.test(line)) found.push(`${name}:${i + 1}`);
      });
  }
  assert.deepEqual(found, []);
});
