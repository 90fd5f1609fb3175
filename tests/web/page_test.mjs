// The web page end to end, in a real headless browser (chromium or firefox, the first
// argument): its pictures against the native program's screenshots, a real key, a key script
// that ends it, the query string's refusals, a browser without WebAssembly, the page opened
// from disk, running it again; the question before a speed that flashes, less motion, crisp
// pixels at any density, the keyboard's focus, touch, narrow screens, and what the end shows.
// Environment: SMEAR_WEB_DIR (the page's folder),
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
// Firefox's emulations are settings of the browser: one browser for each set asked for.
const emulating = new Map();

before(async () => {
  temporary = fs.mkdtempSync(path.join(os.tmpdir(), 'smear-page-test-'));
  server = await serveFolder(webDir);
  browser = await launchBrowser(browserName, temporary);
});

after(async () => {
  for (const other of emulating.values()) await other.close();
  if (browser) await browser.close();
  if (server) server.close();
  if (temporary) fs.rmSync(temporary, { recursive: true, force: true });
});

async function browserFor(lessMotion, touch) {
  if (browserName === 'chromium' || (!lessMotion && !touch)) return browser;
  const key = `${lessMotion} ${touch}`;
  if (!emulating.has(key)) {
    emulating.set(key, await launchBrowser(browserName, temporary, { lessMotion, touch }));
  }
  return emulating.get(key);
}

// The page in a new tab: `viewport` in CSS pixels, `ratio` its devicePixelRatio, `touch` a touch
// screen, `lessMotion` prefers-reduced-motion: reduce.
async function open(query, { beforeLoad, url, viewport = { width: 1400, height: 1100 }, ratio = 1,
                             touch = false, lessMotion = false } = {}) {
  const page = await (await browserFor(lessMotion, touch)).newPage();
  await page.setViewport({ ...viewport, deviceScaleFactor: ratio,
                           hasTouch: touch && browserName === 'chromium' });
  if (lessMotion && browserName === 'chromium') {
    await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
  }
  if (beforeLoad) await beforeLoad(page);
  await page.goto(url || `${server.address}/index.html${query}`);
  return page;
}

const text = (page, id) => page.$eval(`#${id}`, (e) => e.textContent);
const root = (page, name) => page.evaluate((n) => document.documentElement.dataset[n], name);
const focused = (page) => page.evaluate(() => document.activeElement && document.activeElement.id);

// Wait until the element shows (or, with `not`, no longer shows) the text, saying which step it
// was if it never does.
async function until(page, id, wanted, { not = false } = {}) {
  try {
    await page.waitForFunction((i, w, n) => (document.getElementById(i).textContent === w) !== n,
                               { timeout: 30000 }, id, wanted, not);
  } catch (error) {
    throw new Error(`#${id} ${not ? 'still shows' : 'never showed'} '${wanted}' ` +
                    `(${JSON.stringify(await state(page))}): ${error.message}`);
  }
}

// The question before a speed that flashes: what it asks about (its data-confirm).
async function question(page) {
  await page.waitForSelector('[data-confirm]', { timeout: 30000 });
  return page.$eval('[data-confirm]', (e) => e.dataset.confirm);
}
const noQuestion = (page) => page.evaluate(() => document.querySelector('[data-confirm]') === null);

async function confirmSpeed(page) {
  await question(page);
  await page.click('#confirm-yes');
}

async function waitForFrames(page, atLeast) {
  await page.waitForFunction((n) => Number(document.documentElement.dataset.frames) >= n,
                             { timeout: 60000, polling: 50 }, atLeast);
}

// The PNG that the screenshot control saves.
async function savedScreenshot(page, click) {
  await page.evaluate(() => {
    window.savedScreenshot = undefined;
    HTMLAnchorElement.prototype.click = function () {
      window.savedScreenshot = { name: this.download, url: this.href };
    };
  });
  await click();
  await page.waitForFunction(() => window.savedScreenshot !== undefined, { timeout: 30000 });
  const saved = await page.evaluate(async () => {
    const bytes = new Uint8Array(await (await fetch(window.savedScreenshot.url)).arrayBuffer());
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return { name: window.savedScreenshot.name, png: btoa(binary) };
  });
  return { name: saved.name, png: PNG.sync.read(Buffer.from(saved.png, 'base64')) };
}

// WCAG's contrast ratio of two CSS colours (rgb() or rgba() over black).
function contrast(a, b) {
  const luminance = (colour) => {
    const [r, g, bl, alpha = 1] = colour.match(/[\d.]+/g).map(Number);
    const channel = (v) => {
      const c = (v * alpha) / 255;
      return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    };
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(bl);
  };
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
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

// The bar's way of showing a speed.
function speedText(rate) {
  return rate > 0 ? `${rate.toLocaleString('en-US', { maximumFractionDigits: 3 })} frames/s`
    : 'uncapped';
}

// Where the picture is, in the screen's own pixels, and how many of them each of its pixels
// takes; the stage it fits in, likewise.
async function pictureOnScreen(page) {
  const shown = await page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    const stage = document.getElementById('stage').getBoundingClientRect();
    return { ratio: devicePixelRatio, left: r.left, top: r.top, width: r.width,
             height: r.height, stageWidth: stage.width, stageHeight: stage.height };
  });
  const device = (v) => v * shown.ratio;
  const whole = (v, what) => {
    assert.ok(Math.abs(device(v) - Math.round(device(v))) < 0.05,
              `${what} ${v} is not at a whole device pixel (${device(v)})`);
    return Math.round(device(v));
  };
  const width = whole(shown.width, 'width'), height = whole(shown.height, 'height');
  assert.equal(width % 640, 0, `${width} device pixels wide`);
  assert.equal(height, (width / 640) * 480);
  return { ratio: shown.ratio, left: whole(shown.left, 'left'), top: whole(shown.top, 'top'),
           multiple: width / 640, stageWidth: device(shown.stageWidth),
           stageHeight: device(shown.stageHeight) };
}

describe(`the page in ${browserName}`, () => {
  // 1 and 1,000 frames at the page's own speed, 20,000 with no cap (once confirmed).
  for (const [frames, fps] of [[1, ''], [1000, ''], [20000, '&fps=0']]) {
    test(`after ${frames} frames and "?" the canvas is the native screenshot`, async () => {
      const page = await open(`?keys=${frames}:?${fps}`);
      if (fps) await confirmSpeed(page);
      const shown = await waitForState(page, 'waiting');
      assert.equal(shown.frames, `${frames.toLocaleString('en-US')} frame${frames > 1 ? 's' : ''}`);
      assert.equal(await root(page, 'frames'), String(frames));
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
    await page.click('#faster');  // 2,000 frames a second flash no more than the default
    await until(page, 'speed', '2,000 frames/s');
    await page.click('#uncapped');
    await confirmSpeed(page);
    await until(page, 'speed', 'uncapped');
    await page.click('#slower');  // from no cap back to the page's speed
    await until(page, 'speed', '1,000 frames/s');

    // Paused, no frame is drawn; the key that ends the pause is not the program's.
    await page.click('#pause');
    await until(page, 'pause', 'go on');
    assert.equal(await root(page, 'paused'), 'true');
    const held = await text(page, 'frames');
    const heldCount = await root(page, 'frames');
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.equal(await text(page, 'frames'), held);
    assert.equal(await root(page, 'frames'), heldCount);
    await page.focus('#screen');
    await page.keyboard.press('KeyX');
    await until(page, 'pause', 'pause');
    assert.equal(await root(page, 'paused'), 'false');
    await until(page, 'frames', held, { not: true });
    assert.equal((await state(page)).state, 'running');

    // The screenshot is the canvas: 640 x 480, pixel for pixel.
    await page.click('#pause');
    await until(page, 'pause', 'go on');
    const saved = await savedScreenshot(page, () => page.click('#screenshot'));
    assert.equal(saved.name, 'smear-1.png');
    assert.equal(saved.png.width, 640);
    assert.equal(saved.png.height, 480);
    assert.ok(saved.png.data.equals(await canvasPixels(page)), 'the screenshot is not the canvas');
    await page.focus('#screen');
    await page.keyboard.press('KeyX');  // ends the pause
    await until(page, 'pause', 'pause');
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
    for (const [frames, rate, speed] of [['1,000 frames', '1,000 frames/s', '1.5 frames/s'],
                                         ['99,999,999,999 frames', '9,999,999 frames/s',
                                          '1,024,000 frames/s']]) {
      assert.equal(await places(frames, rate, speed), shortest, `with "${frames}", "${rate}"`);
    }
    await page.close();
  });

  test('a speed that flashes waits for a confirmation: ?fps=0 is not uncapped until then',
       async () => {
    const page = await open('?fps=0');
    assert.equal(await question(page), '0');
    assert.equal(await text(page, 'speed'), '1,000 frames/s');
    // The safe answer has the focus.
    assert.equal(await focused(page), 'confirm-no');
    // At 1,000 frames a second, no more than a frame a millisecond since the page began.
    await waitForFrames(page, 1000);
    const { frames, since } = await page.evaluate(() => ({
      frames: Number(document.documentElement.dataset.frames), since: performance.now() }));
    assert.ok(frames <= since + 100, `${frames} frames in ${Math.round(since)} ms`);

    // Faster than the calm speeds, by the bar or the keys, asks again, the speed staying.
    await page.click('#confirm-no');
    assert.ok(await noQuestion(page));
    await page.focus('#screen');
    let asked = null;
    for (let presses = 0; presses < 8 && asked === null; ++presses) {
      await page.keyboard.down('Control');
      await page.keyboard.press('ArrowUp');
      await page.keyboard.up('Control');
      asked = await page.waitForSelector('[data-confirm]', { timeout: 2000 })
        .then(() => true, () => null);
    }
    assert.ok(asked, 'Ctrl-Up never asked');
    const speedAsked = Number(await question(page));
    const speedKept = await text(page, 'speed');
    assert.equal(speedText(speedAsked / 2), speedKept);
    await page.keyboard.press('Escape');  // keeps the speed, and gives the picture its focus back
    await page.waitForFunction(() => document.querySelector('[data-confirm]') === null);
    assert.equal(await focused(page), 'screen');
    assert.equal(await text(page, 'speed'), speedKept);
    assert.equal((await state(page)).state, 'running');

    // Once confirmed, no speed asks again.
    await page.click('#uncapped');
    await confirmSpeed(page);
    await until(page, 'speed', 'uncapped');
    await page.click('#slower');
    await until(page, 'speed', '1,000 frames/s');
    for (const speed of ['2,000', '4,000', '8,000']) {
      await page.click('#faster');
      await until(page, 'speed', `${speed} frames/s`);
    }
    assert.ok(await noQuestion(page));
    await page.close();
  });

  test('asking for less motion, the page opens paused at its first frame', async () => {
    const page = await open('', { lessMotion: true });
    await page.waitForFunction(() => document.documentElement.dataset.paused === 'true',
                               { timeout: 30000 });
    assert.equal(await root(page, 'frames'), '1');
    assert.equal(await root(page, 'state'), 'running');
    assert.equal(await page.$eval('#notice', (e) => e.hidden), false);
    assert.equal(await focused(page), 'start');
    // The first frame's blob is shown, and stays: the browser's next frames draw nothing new.
    const shown = await canvasPixels(page);
    assert.ok(shown.some((value, i) => i % 4 !== 3 && value !== 0), 'the first frame is shown');
    await page.evaluate(() => new Promise((done) => {
      let left = 30;
      const next = () => (--left === 0 ? done() : requestAnimationFrame(next));
      requestAnimationFrame(next);
    }));
    assert.equal(await root(page, 'frames'), '1');
    assert.deepEqual(await canvasPixels(page), shown);
    await page.click('#start');
    await page.waitForFunction(() => document.documentElement.dataset.paused === 'false');
    await waitForFrames(page, 100);
    assert.equal(await page.$eval('#notice', (e) => e.hidden), true);
    await page.close();
  });

  // Each pixel of the picture a square of k x k pixels of the screen, k the largest whole
  // number that fits, seen in a screenshot at the screen's own density.
  for (const ratio of [1, 1.25, 1.5, 2, 3]) {
    test(`the picture is crisp at devicePixelRatio ${ratio}`, async () => {
      const viewport = { width: 1000, height: 800 };
      const page = await open('?keys=300:?', { viewport, ratio });
      await waitForState(page, 'waiting');
      const shown = await pictureOnScreen(page);
      assert.equal(shown.ratio, ratio);
      assert.ok(shown.multiple >= 1, JSON.stringify(shown));
      assert.ok(shown.stageWidth < 640 * (shown.multiple + 1) ||
                shown.stageHeight < 480 * (shown.multiple + 1), JSON.stringify(shown));
      const screen = PNG.sync.read(await page.screenshot());
      assert.equal(screen.width, Math.round(viewport.width * ratio));
      const canvas = await canvasPixels(page);
      const k = shown.multiple;
      let differing = 0, first = '';
      for (let y = 0; y < 480 * k; ++y) {
        for (let x = 0; x < 640 * k; ++x) {
          const at = ((shown.top + y) * screen.width + shown.left + x) * 4;
          const from = (Math.floor(y / k) * 640 + Math.floor(x / k)) * 4;
          if (screen.data[at] !== canvas[from] || screen.data[at + 1] !== canvas[from + 1] ||
              screen.data[at + 2] !== canvas[from + 2]) {
            if (differing++ === 0) first = `(${x}, ${y})`;
          }
        }
      }
      assert.equal(differing, 0, `${differing} screen pixels differ, the first at ${first}`);
      if (ratio === 1.5) {
        // Resizing is followed: a larger window, a larger multiple.
        await page.setViewport({ width: 1400, height: 1100, deviceScaleFactor: ratio });
        await page.waitForFunction((r) => {
          return Math.round(document.getElementById('screen').getBoundingClientRect().width * r) ===
                 640 * 3;
        }, { timeout: 30000 }, ratio);
      }
      await page.close();
    });
  }

  test('Tab and Shift-Tab move between the picture and the bar; the program runs on', async () => {
    const page = await open('');
    await waitForState(page, 'running');
    await page.focus('#screen');
    await page.keyboard.press('Tab');
    assert.equal(await focused(page), 'slower');
    await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
    assert.equal(await focused(page), 'screen');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    assert.equal(await focused(page), 'faster');
    const frames = Number(await root(page, 'frames'));
    await waitForFrames(page, frames + 200);
    assert.equal(await root(page, 'state'), 'running');
    // A button keeps the focus it was given, by the keyboard or the mouse.
    await page.keyboard.press('Enter');
    await until(page, 'speed', '2,000 frames/s');
    assert.equal(await focused(page), 'faster');
    await page.click('#pause');
    await until(page, 'pause', 'go on');
    assert.equal(await focused(page), 'pause');
    await page.close();
  });

  test('on a touch screen: keys through the on-screen keyboard, ? and end, 44 px controls',
       async () => {
    const page = await open('', { touch: true, viewport: { width: 400, height: 700 } });
    await waitForState(page, 'running');
    const sizes = await page.evaluate(() => [...document.querySelectorAll('button')]
      .filter((b) => b.offsetParent !== null)
      .map((b) => [b.id, b.getBoundingClientRect().height, b.getBoundingClientRect().width]));
    assert.ok(sizes.some(([id]) => id === 'keys'), 'no keys button');
    for (const [id, height, width] of sizes) {
      assert.ok(height >= 44 && width >= 44, `#${id} is ${width} x ${height}`);
    }
    // The keys button opens the on-screen keyboard, whose characters go to the program.
    await page.tap('#keys');
    assert.equal(await focused(page), 'typing');
    await page.keyboard.sendCharacter('?');
    await waitForState(page, 'waiting');
    await page.tap('#end');
    assert.equal((await waitForState(page, 'ended')).status, '0');
    // Again, with the ? button, and a character for the key that ends it.
    await page.tap('#again');
    await waitForState(page, 'running');
    await page.tap('#help');
    await waitForState(page, 'waiting');
    await page.tap('#keys');
    await page.keyboard.sendCharacter('x');
    assert.equal((await waitForState(page, 'ended')).status, '0');
    await page.close();
  });

  test('from 320 px wide up nothing overflows and every control is in reach', async () => {
    const sizes = [[320, 240, false], [360, 640, false], [480, 320, false], [800, 600, false],
                   [320, 568, true], [568, 320, true], [768, 1024, true]];
    for (const [width, height, touch] of sizes) {
      for (const query of ['', '?fps=0']) {  // the bar, and the question over it
        const page = await open(query, { viewport: { width, height }, touch });
        await waitForState(page, 'running');
        if (query) await question(page);
        const layout = await page.evaluate(() => {
          const root = document.documentElement;
          const out = [];
          for (const button of document.querySelectorAll('button')) {
            if (button.offsetParent === null) continue;
            const r = button.getBoundingClientRect();
            const x = r.left + r.width / 2, y = r.top + r.height / 2;
            const hit = document.elementFromPoint(x, y);
            const covered = document.querySelector('[data-confirm]') &&
                            !document.getElementById('confirm').contains(button);
            if (covered) continue;  // under the question, which answers first
            if (r.left < 0 || r.right > innerWidth || r.top < 0 || r.bottom > innerHeight ||
                !(hit && button.contains(hit))) {
              out.push(`#${button.id} at ${Math.round(r.left)},${Math.round(r.top)} ` +
                       `${Math.round(r.width)}x${Math.round(r.height)}`);
            }
          }
          return { width: root.scrollWidth, height: root.scrollHeight, out };
        });
        const where = `${width} x ${height}${touch ? ', touch' : ''} ${query}`;
        assert.ok(layout.width <= width && layout.height <= height,
                  `${where}: the page is ${layout.width} x ${layout.height}`);
        assert.deepEqual(layout.out, [], `${where}: out of reach`);
        await page.close();
      }
    }
  });

  test('borders and the focus ring stand out by 3:1', async () => {
    const page = await open('');
    await waitForState(page, 'running');
    await page.focus('#screen');
    await page.keyboard.press('Tab');
    const colours = await page.evaluate(() => {
      const button = document.activeElement;
      const style = getComputedStyle(button);
      return { border: style.borderTopColor, ring: style.outlineColor,
               ringStyle: style.outlineStyle, fill: style.backgroundColor,
               bar: getComputedStyle(document.body).backgroundColor };
    });
    assert.notEqual(colours.ringStyle, 'none');
    for (const [what, colour] of [['border', colours.border], ['focus ring', colours.ring]]) {
      assert.ok(contrast(colour, colours.bar) >= 3, `${what} ${colour} on ${colours.bar}`);
    }
    assert.ok(contrast(colours.ring, colours.fill) >= 3, `ring ${colours.ring} by ${colours.fill}`);
    await page.close();
  });

  test('after the end: the end in words, the run\'s controls off, and run again afresh',
       async () => {
    const page = await open('?keys=5:Esc&fps=250.5');
    const shown = await waitForState(page, 'ended');
    assert.equal(shown.status, '0');
    assert.equal(shown.frames, '5 frames');
    assert.equal(await text(page, 'ended-words'), 'ended: a key was pressed');
    assert.equal(await page.$eval('#ended', (e) => e.hidden), false);
    assert.equal(await text(page, 'speed'), '250.5 frames/s');  // as given
    const enabled = await page.evaluate(() => Object.fromEntries(
      [...document.querySelectorAll('#bar button, #again')].map((b) => [b.id, !b.disabled])));
    assert.deepEqual(enabled, { slower: false, faster: false, uncapped: false, pause: false,
                                fullscreen: true, screenshot: true, keys: false, help: false,
                                end: false, again: true });
    assert.equal(await focused(page), 'again');
    // The screenshot is what is shown: the text screen the program left.
    const saved = await savedScreenshot(page, () => page.click('#screenshot'));
    assert.ok(saved.png.data.equals(await canvasPixels(page)), 'the screenshot is not the canvas');
    // Run again: from the start, at the speed set, without the query's key script.
    await page.click('#again');
    await waitForState(page, 'running');
    assert.equal(await page.$eval('#ended', (e) => e.hidden), true);
    assert.equal(await text(page, 'speed'), '250.5 frames/s');
    await waitForFrames(page, 50);
    assert.equal(await root(page, 'state'), 'running');
    assert.equal(await root(page, 'status'), undefined);
    await page.focus('#screen');
    await page.keyboard.press('Escape');
    assert.equal((await waitForState(page, 'ended')).status, '0');
    await page.close();
  });

  test('a speed is shown as it was given', async () => {
    for (const [fps, shown] of [['1.5', '1.5 frames/s'], ['1000', '1,000 frames/s'],
                                ['12.25', '12.25 frames/s']]) {
      const page = await open(`?fps=${fps}&keys=1:Esc`);
      await waitForState(page, 'ended');
      assert.equal(await text(page, 'speed'), shown);
      await page.close();
    }
  });

  test('a key script that ends the program ends the page by itself', async () => {
    const page = await open('?keys=5:Esc');
    const shown = await waitForState(page, 'ended');
    assert.equal(shown.status, '0');
    assert.equal(shown.frames, '5 frames');
    assert.equal(await root(page, 'frames'), '5');
    await page.close();
  });

  test('a malformed query string gets the command line\'s message and status 2', async () => {
    const long = '9'.repeat(300);
    for (const [query, args] of [['?keys=0:x', ['--keys', '0:x']],
                                 ['?fps=fast', ['--fps', 'fast']],
                                 ['?keys=Esc&fps=-5', ['--keys', 'Esc', '--fps', '-5']],
                                 [`?fps=x${long}`, ['--fps', `x${long}`]]]) {
      const page = await open(query, { viewport: { width: 400, height: 600 } });
      const shown = await waitForState(page, 'ended');
      assert.equal(shown.status, '2', query);
      assert.equal(shown.message, nativeRefusal(args), query);
      // However long, the message wraps within the page.
      const box = await page.$eval('#message', (e) => {
        const r = e.getBoundingClientRect();
        return { left: r.left, right: r.right, scroll: e.scrollWidth, client: e.clientWidth };
      });
      assert.ok(box.left >= 0 && box.right <= 400 && box.scroll <= box.client,
                `${query.slice(0, 20)}: ${JSON.stringify(box)}`);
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
