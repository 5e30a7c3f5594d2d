// The Screens page against the real back end (the test bridge), whose answers come in a few
// milliseconds: a click from one media's command to the next one's saves the first, and the
// answer draws the page again while the second is typed in; a change made elsewhere is pushed
// meanwhile. The second field keeps its focus and its text, nothing half-typed is stored, and Enter
// stores it whole.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startBackend, until, closeLinksPrompt } from './backend.mjs';
import { withHarness } from './kit-page.mjs';
import { removeTempFolder, tempFolder } from '../temp-folders.mjs';

let h;
withHarness((started) => (h = started));

// A one-pixel PNG.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);

test('a media’s command typed in while the previous one’s save answers and a change is pushed', async () => {
  const dir = tempFolder('trovalen-screens-typing-');
  const b = await startBackend();
  let o;
  try {
    const [screen] = await b.invoke('screens_list');
    writeFileSync(join(dir, 'un.png'), PNG);
    writeFileSync(join(dir, 'deux.png'), PNG);
    const added = await b.invoke('screens_add_files', {
      id: screen.id,
      paths: [join(dir, 'un.png'), join(dir, 'deux.png')],
    });
    const items = added.screens.find((s) => s.id === screen.id).items;
    for (const [item, word] of [
      [items[0], 'danse'],
      [items[1], 'saute'],
    ])
      await b.invoke('screens_update_item', {
        screen: screen.id,
        item: { ...item, trigger: { kind: 'commande', word } },
      });
    const stored = async () =>
      (await b.invoke('screens_list')).find((s) => s.id === screen.id).items.map((i) => i.trigger.word);

    o = await h.open('/index.html', { shell: (page) => b.attach(page) });
    const { page } = o;
    await closeLinksPrompt(page);
    await page.click('.nav-item[data-page="ecrans"]');
    const command = (i) => `.sc-item[data-key="${items[i].id}"] input[aria-label="Commande"]`;
    await until(page, (s) => document.querySelector(s)?.value === '!saute', command(1));
    await b.answered();

    await page.click(command(0));
    await page.press(command(0), 'End');
    await page.keyboard.type('x');
    await page.click(command(1));
    await page.press(command(1), 'End');
    await page.evaluate(() => (document.activeElement.__typedIn = true));
    await page.keyboard.type('rie');
    // The first command's save has answered and drawn the page again.
    await until(page, (s) => document.querySelector(s).value === '!dansex', command(0));
    assert.deepEqual(await stored(), ['dansex', 'saute']);
    // Renamed elsewhere: the list is pushed and drawn again.
    await b.invoke('screens_rename', { id: screen.id, name: 'Renommé ailleurs' });
    await until(page, () => document.querySelector('input[aria-label="Nom de l\'écran"]').value === 'Renommé ailleurs');
    const focused = await page.evaluate(
      (s) => [
        document.activeElement === document.querySelector(s),
        document.activeElement.__typedIn === true,
        document.activeElement.value,
      ],
      command(1),
    );
    assert.deepEqual(focused, [true, true, '!sauterie']);
    assert.deepEqual(await stored(), ['dansex', 'saute'], 'nothing half-typed stored');
    await page.keyboard.type('s');
    await page.keyboard.press('Enter');
    for (let i = 0; i < 100 && (await stored())[1] === 'saute'; i++) await new Promise((r) => setTimeout(r, 50));
    assert.deepEqual(await stored(), ['dansex', 'sauteries']);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o?.close();
    await b.stop();
    removeTempFolder(dir);
  }
});

// From one media's command straight into the next: a word typed in the first, the second clicked
// and typed in at once, while the first's save answers and changes made elsewhere are pushed (a
// third media's volume, before the click and while the second is typed in). Both words are
// stored, each round.
test('a word typed in one media’s command, then the next clicked and typed in at once: both are stored', async () => {
  const dir = tempFolder('trovalen-screens-next-');
  const b = await startBackend();
  let o;
  try {
    const [screen] = await b.invoke('screens_list');
    const paths = ['un', 'deux', 'trois'].map((n) => join(dir, `${n}.png`));
    for (const path of paths) writeFileSync(path, PNG);
    const added = await b.invoke('screens_add_files', { id: screen.id, paths });
    const items = added.screens.find((s) => s.id === screen.id).items;
    for (const [item, word] of [
      [items[0], 'danse'],
      [items[1], 'saute'],
    ])
      await b.invoke('screens_update_item', {
        screen: screen.id,
        item: { ...item, trigger: { kind: 'commande', word } },
      });
    const listed = async () => (await b.invoke('screens_list')).find((s) => s.id === screen.id).items;
    const words = async () => (await listed()).slice(0, 2).map((i) => i.trigger.word);
    // A change made elsewhere: the third media's volume, which the program pushes.
    let volume = 80;
    const elsewhere = async () => {
      const third = (await listed())[2];
      volume = volume === 80 ? 81 : 80;
      return b.invoke('screens_update_item', {
        screen: screen.id,
        item: { ...third, display: { ...third.display, volume } },
      });
    };

    o = await h.open('/index.html', { shell: (page) => b.attach(page) });
    const { page } = o;
    await closeLinksPrompt(page);
    await page.click('.nav-item[data-page="ecrans"]');
    const command = (i) => `.sc-item[data-key="${items[i].id}"] input[aria-label="Commande"]`;
    await until(page, (s) => document.querySelector(s)?.value === '!saute', command(1));
    await b.answered();

    for (let round = 1; round <= 4; round++) {
      const [first, second] = await words();
      await page.click(command(0));
      await page.keyboard.press('End');
      await page.keyboard.type(`a${round}`);
      const pushed = elsewhere();
      await page.click(command(1));
      const typing = page.keyboard.type(`b${round}`);
      const pushedAgain = elsewhere();
      await typing;
      await page.keyboard.press('Enter');
      await Promise.all([pushed, pushedAgain]);
      const want = [`${first}a${round}`, `${second}b${round}`];
      for (let i = 0; i < 200 && JSON.stringify(await words()) !== JSON.stringify(want); i++)
        await new Promise((r) => setTimeout(r, 50));
      assert.deepEqual(await words(), want, `round ${round}`);
      await b.answered();
      await until(page, ([s, w]) => document.querySelector(s).value === `!${w}`, [command(1), want[1]]);
    }
    assert.deepEqual(await o.check(), []);
  } finally {
    await o?.close();
    await b.stop();
    removeTempFolder(dir);
  }
});
