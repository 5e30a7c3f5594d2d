// The creations against the real back end (the test bridge), in headless Chromium: a creation
// made through the pages' command wrappers gets pictures (from a file and from PNG data), is
// saved, given a page of its tile and a WIN page, and duplicated; its pictures load from the
// overlay server (whole, and a range of bytes), and what is no picture of it answers 404; all of
// it is there after a restart. Then the start-ups that must lose nothing: a damaged
// creations.json with a good ".bak", and a file of 60 pages (beyond the 50 kept). Last, what the
// background removal answers while neither its model nor its engine is on the computer.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { join } from 'node:path';
import { startBackend, until } from './backend.mjs';
import { withHarness } from './kit-page.mjs';
import { tempFolder } from '../temp-folders.mjs';

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

const KIT = '/kit/kit.html';
let h;
withHarness((started) => (h = started));
const folders = [];
after(() => {
  for (const f of folders) rmSync(f, { recursive: true, force: true });
});

// A data folder kept between the program's runs (TROVALEN_UI_BRIDGE_FOLDER).
function keptFolder() {
  const folder = tempFolder('trovalen-creations-');
  folders.push(folder);
  return { folder, env: { TROVALEN_UI_BRIDGE_FOLDER: folder } };
}

// The program started on `env`'s folder, run through `body(b)`, then ended through its exit
// sequence (also when `body` failed).
async function withBackend(env, body) {
  const b = await startBackend({ env });
  let failed = true;
  try {
    const value = await body(b);
    failed = false;
    return value;
  } finally {
    await b.stop().catch((e) => {
      if (!failed) throw e;
    });
  }
}

// One GET of the overlay server with the path exactly as given (no URL normalisation, so that a
// `..` segment reaches the server as it was written).
function rawGet(port, path) {
  return new Promise((resolve, reject) => {
    const req = request({ host: '127.0.0.1', port, path, method: 'GET' }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, body: Buffer.concat(chunks) }));
    });
    req.on('error', reject);
    req.end();
  });
}

const imagesOf = (dataDir, key) => join(dataDir, 'creation-images', key);
const filesIn = (dir) => (existsSync(dir) ? readdirSync(dir).sort() : []);
const imageElement = (id, file) => ({ id, kind: { type: 'image', file, fit: 'remplir' } });

test('a creation gets pictures, a page, a WIN page and a copy through the pages, its pictures load from the overlay server, and all of it survives a restart', async () => {
  const { env } = keptFolder();
  const made = await withBackend(env, async (b) => {
    const o = await h.open(KIT, { shell: (page) => b.attach(page) });
    try {
      const { page } = o;
      await until(page, () => window.kitReady === true);
      // Two PNG pictures drawn by the browser: one handed over as PNG data, one written to a file.
      const [drawn, filed] = await page.evaluate(() =>
        [
          [3, 2, '#e11'],
          [5, 4, '#1e1'],
        ].map(([w, h, colour]) => {
          const canvas = document.createElement('canvas');
          canvas.width = w;
          canvas.height = h;
          const g = canvas.getContext('2d');
          g.fillStyle = colour;
          g.fillRect(0, 0, w, h);
          return canvas.toDataURL('image/png').slice('data:image/png;base64,'.length);
        }),
      );
      const source = join(env.TROVALEN_UI_BRIDGE_FOLDER, 'image source.png');
      writeFileSync(source, Buffer.from(filed, 'base64'));

      const steps = await page.evaluate(
        async ({ drawn, source }) => {
          const c = window.kit.generated;
          const created = await c.creationsCreate({ name: '  Ma scène  ', format: 'paysage' });
          const fromData = await c.creationsAddImageData({ key: created.key, png: drawn });
          const fromFile = await c.creationsAddImage({ key: created.key, path: source });
          let refusedData = '';
          await c
            .creationsAddImageData({ key: created.key, png: btoa('pas une image') })
            .catch((e) => (refusedData = String(e)));
          const dataUrl = await c.creationsImageData({ key: created.key, file: fromData });
          return { created, fromData, fromFile, refusedData, dataUrl };
        },
        { drawn, source },
      );
      const { created, fromData, fromFile } = steps;
      const key = created.key;
      assert.match(key, /^[0-9a-f]{8}$/);
      assert.equal(created.name, 'Ma scène');
      assert.match(fromData, /^f-[0-9a-f]{16}\.png$/);
      assert.match(fromFile, /^f-[0-9a-f]{16}\.png$/);
      assert.notEqual(fromData, fromFile);
      assert.equal(steps.refusedData, 'Image invalide (PNG attendu).');
      assert.equal(steps.dataUrl, `data:image/png;base64,${drawn}`);

      // The picture loads in the browser from the overlay server before any save names it.
      const { overlay_port: port, overlay_key: code } = b.info;
      const base = `http://127.0.0.1:${port}/k/${code}`;
      // The creation's own page on the overlay server: the picture drawn by an image element of
      // that origin, then the answers its scripts would get (the picture's own document allows no
      // script request).
      const viewer = await o.context.newPage();
      try {
        const shown = await viewer.goto(`${base}/o/w/creation-${key}`);
        assert.equal(shown.status(), 200);
        const answers = await viewer.evaluate(
          async ({ key, name }) => {
            const prefix = location.pathname.slice(0, location.pathname.indexOf('/o/w/'));
            const at = (k, n) => `${prefix}/o/creation-image/${k}/${n}`;
            const drawn = await new Promise((resolve) => {
              const img = new Image();
              img.onload = () => resolve([img.naturalWidth, img.naturalHeight]);
              img.onerror = () => resolve('not drawn');
              img.src = at(key, name);
            });
            const status = async (path, init) => {
              const r = await fetch(path, init);
              const body = new Uint8Array(await r.arrayBuffer());
              return {
                status: r.status,
                type: r.headers.get('content-type'),
                range: r.headers.get('content-range'),
                head: Array.from(body.slice(0, 8)),
              };
            };
            return {
              drawn,
              whole: await status(at(key, name)),
              range: await status(at(key, name), { headers: { Range: 'bytes=0-7' } }),
              // The browser sends a written `..` as the segments it resolves to: the raw one is
              // sent below, outside the browser.
              // A key of digits alone has no upper case: it is then the same key.
              upper: key === key.toUpperCase() ? { status: 404 } : await status(at(key.toUpperCase(), name)),
              encodedSlash: await status(at(key, '..%2F..%2Fcreations.json')),
              encodedDots: await status(at(key, '%2E%2E')),
              otherKey: await status(at(key === 'ffffffff' ? 'eeeeeeee' : 'ffffffff', name)),
              unknown: await status(at(key, 'f-0000000000000000.png')),
            };
          },
          { key, name: fromData },
        );
        assert.deepEqual(answers.drawn, [3, 2]);
        assert.equal(answers.whole.status, 200);
        assert.equal(answers.whole.type, 'image/png');
        assert.equal(answers.range.status, 206);
        assert.match(answers.range.range, /^bytes 0-7\/\d+$/);
        assert.deepEqual(answers.range.head, [...PNG_SIGNATURE]);
        for (const name of ['upper', 'encodedSlash', 'encodedDots', 'otherKey', 'unknown'])
          assert.equal(answers[name].status, 404, name);
      } finally {
        await viewer.close();
      }
      for (const path of [
        `/k/${code}/o/creation-image/${key}/../../creations.json`,
        `/k/${code}/o/creation-image/${key}/..`,
        `/k/${code}/o/creation-image/../creations.json`,
      ]) {
        const answer = await rawGet(port, path);
        assert.equal(answer.status, 404, path);
        assert.equal(answer.body.includes('"creations"'), false, path);
      }

      // Saved with both pictures, then a page of its tile, a WIN page, and a copy with its own.
      const shaped = await page.evaluate(
        async ({ created, fromData, fromFile }) => {
          const c = window.kit.generated;
          const saved = await c.creationsSave({
            creation: {
              ...created,
              elements: [
                { id: 'aaaaaaaa', kind: { type: 'image', file: fromData, fit: 'remplir' } },
                { id: 'bbbbbbbb', kind: { type: 'image', file: fromFile, fit: 'ajuster' } },
              ],
            },
          });
          const second = await c.creationsAddPage({ key: created.key });
          const win = await c.creationsAddWin({
            key: created.key,
            elements: [{ id: 'cccccccc', kind: { type: 'text', text: 'Gagné' } }],
          });
          const copy = await c.creationsDuplicate({ key: created.key });
          const list = await c.creationsList();
          return { saved, second, win, copy, list };
        },
        { created, fromData, fromFile },
      );
      assert.deepEqual(
        shaped.saved.elements.map((e) => e.kind.file),
        [fromData, fromFile],
      );
      assert.equal(shaped.second.tile_of, key);
      assert.equal(shaped.win.win_of, key);
      assert.equal(shaped.copy.name, 'Ma scène (copie)');
      const winCopy = shaped.list.find((c) => c.win_of === shaped.copy.key);
      assert.ok(winCopy, 'the copy has a WIN page of its own');
      assert.deepEqual(
        shaped.list.map((c) => c.key),
        [key, shaped.second.key, shaped.win.key, shaped.copy.key, winCopy.key],
      );
      const dataDir = b.info.data_dir;
      assert.deepEqual(
        filesIn(imagesOf(dataDir, shaped.copy.key)),
        [fromData, fromFile].sort(),
        'the copy has its own pictures',
      );
      // The shell was told of every change; the last announcement is the list as it is now.
      const announced = b.events.filter((e) => e.name === 'creations_changed');
      assert.ok(announced.length >= 5, `${announced.length} announcements`);
      assert.deepEqual(announced.at(-1).payload, shaped.list);
      assert.deepEqual(await o.check(), []);
      return { key, fromData, fromFile, list: shaped.list, copyKey: shaped.copy.key, dataDir };
    } finally {
      await o.close();
    }
  });

  // Started again on the same folders: the same list, no warning, every picture served.
  await withBackend(env, async (b) => {
    assert.deepEqual(await b.invoke('get_startup_warnings'), []);
    assert.deepEqual(await b.invoke('creations_list'), made.list);
    const { overlay_port: port, overlay_key: code } = b.info;
    for (const key of [made.key, made.copyKey]) {
      for (const name of [made.fromData, made.fromFile]) {
        const answer = await rawGet(port, `/k/${code}/o/creation-image/${key}/${name}`);
        assert.equal(answer.status, 200, `${key}/${name}`);
        assert.deepEqual(answer.body.subarray(0, 8), PNG_SIGNATURE);
      }
    }
  });
});

test('a damaged creations.json is replaced by its .bak at start-up with a warning, and no picture is lost', async () => {
  const { env } = keptFolder();
  const first = await withBackend(env, async (b) => {
    const created = await b.invoke('creations_create', { name: 'Gardée', format: 'portrait' });
    const picture = await b.invoke('creations_add_image_data', {
      key: created.key,
      png: PNG_SIGNATURE.toString('base64'),
    });
    await b.invoke('creations_save', { creation: { ...created, elements: [imageElement('aaaaaaaa', picture)] } });
    return { key: created.key, picture, list: await b.invoke('creations_list'), dataDir: b.info.data_dir };
  });
  const file = join(first.dataDir, 'creations.json');
  copyFileSync(file, `${file}.bak`);
  writeFileSync(file, '{"creations": [{"key": "');
  // A picture that no element names: a clean start-up would remove it, this one must not.
  const stray = 'f-0123456789abcdef.png';
  writeFileSync(join(imagesOf(first.dataDir, first.key), stray), PNG_SIGNATURE);

  await withBackend(env, async (b) => {
    const warnings = await b.invoke('get_startup_warnings');
    assert.equal(warnings.length, 1, JSON.stringify(warnings));
    assert.match(warnings[0], /creations\.json/);
    assert.match(warnings[0], /version précédente/);
    assert.deepEqual(await b.invoke('creations_list'), first.list);
    assert.deepEqual(filesIn(imagesOf(first.dataDir, first.key)), [first.picture, stray].sort());
    const answer = await rawGet(
      b.info.overlay_port,
      `/k/${b.info.overlay_key}/o/creation-image/${first.key}/${first.picture}`,
    );
    assert.equal(answer.status, 200);
  });
  // The backup's creations were written back: the next start-up is a clean one.
  await withBackend(env, async (b) => {
    assert.deepEqual(await b.invoke('get_startup_warnings'), []);
    assert.deepEqual(await b.invoke('creations_list'), first.list);
  });
});

test('a file of 60 pages keeps the first 50 with their WIN pages, warns, loses no picture and sets the file aside before the first save', async () => {
  const { env } = keptFolder();
  const dataDir = await withBackend(env, async (b) => b.info.data_dir);
  const keyOf = (i) => (0x10000000 + i).toString(16);
  const picture = 'f-0123456789abcdef.png';
  const creations = [];
  for (let i = 0; i < 60; i++)
    creations.push({ key: keyOf(i), name: `Page ${i}`, elements: [imageElement('aaaaaaaa', picture)] });
  creations.push({ key: 'eeeeeee1', name: 'Page 9', win_of: keyOf(9) });
  creations.push({ key: 'eeeeeee2', name: 'Page 54', win_of: keyOf(54) });
  const original = JSON.stringify({ creations });
  mkdirSync(dataDir, { recursive: true });
  writeFileSync(join(dataDir, 'creations.json'), original);
  for (let i = 0; i < 60; i++) {
    mkdirSync(imagesOf(dataDir, keyOf(i)), { recursive: true });
    writeFileSync(join(imagesOf(dataDir, keyOf(i)), picture), PNG_SIGNATURE);
  }
  const asides = () => readdirSync(dataDir).filter((n) => /^creations\.json\.bak-\d+$/.test(n));

  await withBackend(env, async (b) => {
    const warnings = await b.invoke('get_startup_warnings');
    assert.equal(warnings.length, 1, JSON.stringify(warnings));
    // The ten pages beyond the fiftieth, and the WIN page of one of them.
    assert.match(warnings[0], /11 créations au-delà des 50 pages retirées/);
    const list = await b.invoke('creations_list');
    assert.deepEqual(
      list.map((c) => c.key),
      [...Array.from({ length: 50 }, (_, i) => keyOf(i)), 'eeeeeee1'],
    );
    for (let i = 0; i < 60; i++) assert.deepEqual(filesIn(imagesOf(dataDir, keyOf(i))), [picture], keyOf(i));
    assert.deepEqual(asides(), []);
    await b.invoke('creations_rename', { key: keyOf(0), name: 'Renommée' });
    assert.deepEqual(
      asides().map((n) => readFileSync(join(dataDir, n), 'utf8')),
      [original],
      'the file as it was, with the 10 pages the load dropped, is set aside',
    );
  });
  // The repaired file loads cleanly: the folders of the dropped pages go to the trash, not away.
  await withBackend(env, async (b) => {
    assert.deepEqual(await b.invoke('get_startup_warnings'), []);
    assert.equal((await b.invoke('creations_list')).length, 51);
    assert.equal(asides().length, 1);
    for (let i = 0; i < 50; i++) assert.deepEqual(filesIn(imagesOf(dataDir, keyOf(i))), [picture], keyOf(i));
    const trash = join(dataDir, 'creation-images', '.corbeille');
    const trashed = filesIn(trash).join(' ');
    for (let i = 50; i < 60; i++) {
      assert.equal(existsSync(imagesOf(dataDir, keyOf(i))), false, keyOf(i));
      assert.ok(trashed.includes(keyOf(i)), `${keyOf(i)} in the trash: ${trashed}`);
    }
  });
});

test('background removal answers in French while its model and then its engine are missing, the engine not in this build', async () => {
  const { env, folder } = keptFolder();
  await withBackend(env, async (b) => {
    const o = await h.open(KIT, { shell: (page) => b.attach(page) });
    try {
      await until(o.page, () => window.kitReady === true);
      const answers = await o.page.evaluate(async () => {
        const c = window.kit.generated;
        const refusal = (p) =>
          p.then(
            (v) => `answered ${JSON.stringify(v)}`,
            (e) => String(e),
          );
        // The network's prepared input: 1024 × 1024 RGB bytes.
        const bytes = new Uint8Array(1024 * 1024 * 3);
        let text = '';
        for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
        const prepared = btoa(text);
        return {
          available: c.available('cutout_mask'),
          status: await c.cutoutStatus(),
          short: await refusal(c.cutoutMask({ rgb: btoa('abc') })),
          noModel: await refusal(c.cutoutMask({ rgb: prepared })),
          prepared,
        };
      });
      assert.equal(answers.available, true);
      assert.equal(answers.status.installed, false);
      assert.equal(answers.status.engine, false);
      assert.equal(answers.status.in_build, false, 'this build carries no runtime for the engine');
      assert.equal(answers.status.pack.game, 'ia-detourage');
      assert.equal(answers.short, 'Image préparée invalide (3 octets au lieu de 3145728).');
      assert.equal(answers.noModel, "Le détourage n'est pas installé.");

      // With a model file in the pack's folder, the engine is what is missing: this build has no
      // voice packs, so it never comes and the refusal promises nothing.
      const pack = join(folder, 'Local', 'com.trovalen.zeza', 'jeux', 'ia-detourage');
      mkdirSync(pack, { recursive: true });
      writeFileSync(join(pack, 'birefnet-lite.onnx'), 'not a model');
      const noEngine = await o.page.evaluate(
        (rgb) =>
          window.kit.generated.cutoutMask({ rgb }).then(
            (v) => `answered ${JSON.stringify(v)}`,
            (e) => String(e),
          ),
        answers.prepared,
      );
      assert.equal(noEngine, "Le détourage n'est pas disponible dans cette version.");
      assert.deepEqual(await o.check(), []);
    } finally {
      await o.close();
    }
  });
});
