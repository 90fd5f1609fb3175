// The web page end to end, in a real headless browser (chromium or firefox, the first
// argument): its pictures against the native program's screenshots, a real key, a key script
// that ends it, the query string's refusals, a browser without WebAssembly, the page opened
// from disk, and running it again. Environment: SMEAR_WEB_DIR (the page's folder),
// SMEAR_NATIVE_BINARY, SMEAR_NPM_DIR (the npm packages), and SMEAR_CHROMIUM or SMEAR_FIREFOX
// for a browser that is not on PATH.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { serveFolder, launchBrowser } from './page_support.mjs';

const require = createRequire(path.join(process.env.SMEAR_NPM_DIR, 'package.json'));
const { PNG } = require('pngjs');

const browserName = process.argv[2] || 'chromium';
const webDir = process.env.SMEAR_WEB_DIR;
const native = process.env.SMEAR_NATIVE_BINARY;

let server, browser, temporary;

before(async () => {
  temporary = fs.mkdtempSync(path.join(os.tmpdir(), 'smear-page-test-'));
  server = await serveFolder(webDir);
  browser = await launchBrowser(browserName, temporary);
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  if (temporary) fs.rmSync(temporary, { recursive: true, force: true });
});

async function open(query, { beforeLoad, url } = {}) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 1100 });
  if (beforeLoad) await beforeLoad(page);
  await page.goto(url || `${server.address}/index.html${query}`);
  return page;
}

function state(page) {
  return page.evaluate(() => ({
    state: document.documentElement.dataset.state,
    status: document.documentElement.dataset.status,
    message: document.getElementById('message').hidden
      ? '' : document.getElementById('message').textContent,
    frames: document.getElementById('frames').textContent,
  }));
}

async function waitForState(page, wanted) {
  await page.waitForFunction((w) => document.documentElement.dataset.state === w,
                             { timeout: 120000, polling: 50 }, wanted);
  return state(page);
}

// The canvas's pixels: red, green, blue and alpha, 640 x 480.
async function canvasPixels(page) {
  const base64 = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    }
    return btoa(text);
  });
  return Buffer.from(base64, 'base64');
}

// The native program's screenshot after the same keys, each index through the PNG's palette.
function nativeScreenshot(keys) {
  const file = path.join(temporary, 'native.png');
  execFileSync(native, ['--headless', '--keys', keys, '--screenshot', file], { stdio: 'ignore' });
  const png = PNG.sync.read(fs.readFileSync(file));
  fs.rmSync(file);
  return png;
}

function nativeRefusal(args) {
  const run = spawnSync(native, ['--headless', ...args], { encoding: 'utf8' });
  assert.equal(run.status, 2);
  return run.stderr.split('\n')[0];
}

describe(`the page in ${browserName}`, () => {
  // 1 and 1,000 frames at the page's own speed, 20,000 with no cap.
  for (const [frames, fps] of [[1, ''], [1000, ''], [20000, '&fps=0']]) {
    test(`after ${frames} frames and "?" the canvas is the native screenshot`, async () => {
      const page = await open(`?keys=${frames}:?${fps}`);
      const shown = await waitForState(page, 'waiting');
      assert.equal(shown.frames, `${frames.toLocaleString('en-US')} frame${frames > 1 ? 's' : ''}`);
      const canvas = await canvasPixels(page);
      await page.close();
      const expected = nativeScreenshot(`${frames}:?,${frames}:x`);
      assert.equal(expected.width, 640);
      assert.equal(expected.height, 480);
      assert.equal(canvas.length, expected.data.length);
      let differing = 0, first = -1;
      for (let i = 0; i < canvas.length; i += 4) {
        const same = canvas[i] === expected.data[i] && canvas[i + 1] === expected.data[i + 1] &&
                     canvas[i + 2] === expected.data[i + 2] && canvas[i + 3] === 255;
        if (!same && differing++ === 0) first = i / 4;
      }
      assert.equal(differing, 0,
                   `${differing} pixels differ, the first at (${first % 640}, ${Math.floor(first / 640)})`);
    });
  }

  test('a real key typed on the keyboard ends the program with status 0', async () => {
    const page = await open('');
    await waitForState(page, 'running');
    await page.click('#screen');
    await page.keyboard.type('?');  // Shift and the key that makes "?" on this layout
    await waitForState(page, 'waiting');
    await page.keyboard.press('KeyX');
    const shown = await waitForState(page, 'ended');
    assert.equal(shown.status, '0');
    await page.close();
  });

  test('the bar: speed, pause, and a screenshot of the screen', async () => {
    const page = await open('');
    await waitForState(page, 'running');
    const text = (id) => page.$eval(`#${id}`, (e) => e.textContent);
    // Wait until the element shows (or, with `not`, no longer shows) the text, saying which
    // step it was if it never does.
    const until = async (id, wanted, { not = false } = {}) => {
      try {
        await page.waitForFunction((i, w, n) => (document.getElementById(i).textContent === w) !== n,
                                   { timeout: 30000 }, id, wanted, not);
      } catch (error) {
        throw new Error(`#${id} ${not ? 'still shows' : 'never showed'} '${wanted}' ` +
                        `(${JSON.stringify(await state(page))}): ${error.message}`);
      }
    };
    await page.click('#faster');
    await until('speed', '2,000 frames/s');
    await page.click('#uncapped');
    await until('speed', 'uncapped');
    await page.click('#slower');  // from no cap back to the page's speed
    await until('speed', '1,000 frames/s');

    // Paused, no frame is drawn; the key that ends the pause is not the program's.
    await page.click('#pause');
    await until('pause', 'go on');
    const held = await text('frames');
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.equal(await text('frames'), held);
    await page.focus('#screen');
    await page.keyboard.press('KeyX');
    await until('pause', 'pause');
    await until('frames', held, { not: true });
    assert.equal((await state(page)).state, 'running');

    // The screenshot is the canvas: 640 x 480, pixel for pixel.
    await page.evaluate(() => {
      HTMLAnchorElement.prototype.click = function () {
        window.savedScreenshot = { name: this.download, url: this.href };
      };
    });
    await page.click('#pause');
    await until('pause', 'go on');
    await page.click('#screenshot');
    await page.waitForFunction(() => window.savedScreenshot !== undefined, { timeout: 30000 });
    const saved = await page.evaluate(async () => {
      const bytes = new Uint8Array(await (await fetch(window.savedScreenshot.url)).arrayBuffer());
      let binary = '';
      for (let i = 0; i < bytes.length; i += 0x8000) {
        binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      }
      return { name: window.savedScreenshot.name, png: btoa(binary) };
    });
    assert.equal(saved.name, 'smear-1.png');
    const png = PNG.sync.read(Buffer.from(saved.png, 'base64'));
    assert.equal(png.width, 640);
    assert.equal(png.height, 480);
    assert.ok(png.data.equals(await canvasPixels(page)), 'the screenshot is not the canvas');
    await page.focus('#screen');
    await page.keyboard.press('KeyX');  // ends the pause
    await until('pause', 'pause');
    await page.keyboard.press('KeyX');  // ends the program
    assert.equal((await waitForState(page, 'ended')).status, '0');
    await page.close();
  });

  // The counts change a few times a second: were the bar to move with them, a click aimed at
  // a button would land beside it.
  test('the bar\'s buttons stay where they are whatever the counts show', async () => {
    const page = await open('');
    await waitForState(page, 'running');
    await page.click('#pause');
    await page.waitForFunction(() => document.getElementById('pause').textContent === 'go on');
    const places = (frames, rate, speed) => page.evaluate((f, r, s) => {
      document.getElementById('frames').textContent = f;
      document.getElementById('rate').textContent = r;
      document.getElementById('speed').textContent = s;
      return [...document.querySelectorAll('#bar button')]
        .map((b) => `${b.id} ${Math.round(b.getBoundingClientRect().left)}`).join(', ');
    }, frames, rate, speed);
    const shortest = await places('1 frame', '0 frames/s', 'uncapped');
    for (const [frames, rate, speed] of [['1,000 frames', '1,000 frames/s', '1,000 frames/s'],
                                         ['99,999,999,999 frames', '9,999,999 frames/s',
                                          '1,024,000 frames/s']]) {
      assert.equal(await places(frames, rate, speed), shortest, `with "${frames}", "${rate}"`);
    }
    await page.close();
  });

  test('a key script that ends the program ends the page by itself', async () => {
    const page = await open('?keys=5:Esc');
    const shown = await waitForState(page, 'ended');
    assert.equal(shown.status, '0');
    assert.equal(shown.frames, '5 frames');
    // Run again: the same script, the same end.
    assert.equal(await page.$eval('#again', (b) => b.hidden), false);
    await page.click('#again');
    await page.waitForFunction(() => document.documentElement.dataset.status === '0' &&
                               document.getElementById('again').hidden === false,
                               { timeout: 60000 });
    assert.equal((await state(page)).frames, '5 frames');
    await page.close();
  });

  test('a malformed query string gets the command line\'s message and status 2', async () => {
    for (const [query, args] of [['?keys=0:x', ['--keys', '0:x']],
                                 ['?fps=fast', ['--fps', 'fast']],
                                 ['?keys=Esc&fps=-5', ['--keys', 'Esc', '--fps', '-5']]]) {
      const page = await open(query);
      const shown = await waitForState(page, 'ended');
      assert.equal(shown.status, '2', query);
      assert.equal(shown.message, nativeRefusal(args), query);
      await page.close();
    }
  });

  test('a browser without WebAssembly is told so in plain words', async () => {
    const page = await open('?keys=5:Esc', {
      beforeLoad: (p) => p.evaluateOnNewDocument(() => { delete window.WebAssembly; }),
    });
    await page.waitForSelector('#message:not([hidden])', { timeout: 30000 });
    assert.match((await state(page)).message, /WebAssembly, which this browser does not have/);
    await page.close();
  });

  test('the page runs opened straight from disk', async () => {
    const url = pathToFileURL(path.join(webDir, 'index.html')).href + '?keys=7:Esc';
    const page = await open('', { url });
    const shown = await waitForState(page, 'ended');
    assert.equal(shown.status, '0');
    assert.equal(shown.frames, '7 frames');
    await page.close();
  });
});
