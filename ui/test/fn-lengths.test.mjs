// The function-length report: each function measured from its first line to its last, whatever
// braces its strings, templates and patterns hold, and named as the code names it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { functionLengths } from '../tools/fn-lengths.mjs';

test('functions are measured whole and named by what they are given to', async () => {
  const text = [
    "import data from './a.json' with { type: 'json' };",
    'export function outer(a) {',
    "  const brace = '}';",
    '  const tpl = `${a}{`;',
    '  const inner = () => {',
    '    return /}/.test(brace + tpl);',
    '  };',
    '  const o = {',
    '    m() {',
    '      return 1;',
    '    },',
    "    'quoted': function () {},",
    '  };',
    '  list.map((x) => x);',
    '  return inner;',
    '}',
    'class C {',
    '  #hidden() {}',
    '  shown() {',
    '  }',
    '}',
    'handler.onclick = async () => {',
    '};',
  ].join('\n');
  const found = (await functionLengths(text)).map(({ name, line, lines }) => [name, line, lines]);
  assert.deepEqual(found, [
    ['outer', 2, 15],
    ['inner', 5, 3],
    ['m', 9, 3],
    ['quoted', 12, 1],
    ['(argument of map)', 14, 1],
    ['#hidden', 18, 1],
    ['shown', 19, 2],
    ['onclick', 22, 2],
  ]);
});
