// The web page's figures in headless Chromium: frames a second with no cap, the time from the
// start of the page's load to its first picture, the module's size, and the CPU that the
// default speed (1,000 frames a second) costs, beside an older build's when SMEAR_WEB_BEFORE
// names its folder (SMEAR_WEB_BEFORE_NAME: what to call it). Run by scripts/web-benchmark.sh.
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { launchBrowser, serveFolder } from '../tests/web/page_support.mjs';

const webDir = process.env.SMEAR_WEB_DIR;
const uncappedFrames = Number(process.env.FRAMES || 1000000);
const runs = Number(process.env.RUNS || 5);
const cpuSeconds = Number(process.env.CPU_SECONDS || 10);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Before the page's own script: the moments of the first picture and of each state.
function watchPage() {
  window.smearTimes = { states: {} };
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    if (window.smearTimes.firstPicture === undefined) window.smearTimes.firstPicture = performance.now();
    return put.apply(this, args);
  };
  // The document, not its root element, which does not exist yet.
  new MutationObserver(() => {
    const state = document.documentElement.dataset.state;
    if (state && window.smearTimes.states[state] === undefined) {
      window.smearTimes.states[state] = performance.now();
    }
    // The answer to the question before a speed that flashes.
    const asking = document.querySelector('[data-confirm]') !== null;
    if (asking) window.smearTimes.asked = true;
    if (!asking && window.smearTimes.asked && window.smearTimes.confirmed === undefined) {
      window.smearTimes.confirmed = performance.now();
    }
  }).observe(document, { attributes: true, subtree: true,
                         attributeFilter: ['data-state', 'data-confirm'] });
}

async function load(browser, address, query) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 1100 });
  await page.evaluateOnNewDocument(watchPage);
  await page.goto(`${address}/index.html${query}`);
  return page;
}

// CPU seconds used so far by the browser and every process it started.
function browserCpuSeconds(rootPid) {
  const ticks = 100;  // USER_HZ, the unit of /proc/PID/stat
  let total = 0;
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      children.set(Number(entry), { parent: Number(fields[1]),
                                    cpu: (Number(fields[11]) + Number(fields[12])) / ticks });
    } catch {
      // gone meanwhile
    }
  }
  const inTree = (pid) => {
    for (let p = pid; p > 1; p = children.get(p)?.parent ?? 0) if (p === rootPid) return true;
    return false;
  };
  for (const [pid, { cpu }] of children) if (inTree(pid)) total += cpu;
  return total;
}

const temporary = fs.mkdtempSync(path.join(os.tmpdir(), 'smear-web-benchmark-'));
const server = await serveFolder(webDir);
const browser = await launchBrowser('chromium', temporary);
try {
  // No cap, once confirmed: the frames from the confirmation to the program's end. Until then
  // it ran at the default speed, a frame a millisecond.
  const rates = [];
  for (let i = 0; i < runs; ++i) {
    const page = await load(browser, server.address, `?fps=0&keys=${uncappedFrames}:Esc`);
    await page.waitForSelector('[data-confirm]', { timeout: 60000 });
    await page.click('#confirm-yes');
    await page.waitForFunction(() => document.documentElement.dataset.state === 'ended',
                               { timeout: 600000, polling: 100 });
    const times = await page.evaluate(() => window.smearTimes);
    const before = times.confirmed - times.states.running;
    rates.push((uncappedFrames - before) / ((times.states.ended - times.confirmed) / 1000));
    await page.close();
  }

  // From the start of the load to the first picture on the canvas.
  const starts = [];
  for (let i = 0; i < runs; ++i) {
    const page = await load(browser, server.address, '');
    await page.waitForFunction(() => window.smearTimes.firstPicture !== undefined,
                               { timeout: 60000, polling: 10 });
    starts.push(await page.evaluate(() => window.smearTimes.firstPicture));
    await page.close();
  }

  // The default speed: the CPU of the browser's processes over some seconds of drawing, and
  // the page's own main thread (where the program runs); the median of three, taking turns
  // with an older build's page when SMEAR_WEB_BEFORE names its folder.
  const cpuAtDefault = async (address) => {
    const page = await load(browser, address, '');
    await page.waitForFunction(() => document.documentElement.dataset.state === 'running');
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const pid = browser.process().pid;
    const metricsBefore = await page.metrics();
    const cpuBefore = browserCpuSeconds(pid);
    const wallBefore = performance.now();
    await new Promise((resolve) => setTimeout(resolve, cpuSeconds * 1000));
    const wall = (performance.now() - wallBefore) / 1000;
    const cpu = browserCpuSeconds(pid) - cpuBefore;
    const metricsAfter = await page.metrics();
    const mainThread = (metricsAfter.TaskDuration - metricsBefore.TaskDuration) / wall;
    const framesShown = await page.$eval('#rate', (e) => e.textContent);
    await page.close();
    return { cpu: cpu / wall, mainThread, framesShown };
  };
  const older = process.env.SMEAR_WEB_BEFORE ? await serveFolder(process.env.SMEAR_WEB_BEFORE) : null;
  const now = [], before = [];
  for (let i = 0; i < 3; ++i) {
    now.push(await cpuAtDefault(server.address));
    if (older) before.push(await cpuAtDefault(older.address));
  }
  if (older) older.close();
  const medianOf = (runs, what) => median(runs.map((run) => run[what]));
  const framesShown = now[0].framesShown;

  const script = fs.readFileSync(path.join(webDir, 'smear.js'));
  const embedded = /data:application\/octet-stream;base64,([A-Za-z0-9+/=]+)/.exec(script.toString());
  const wasm = embedded ? Buffer.from(embedded[1], 'base64') : Buffer.alloc(0);
  const kb = (bytes) => `${Math.round(bytes / 1024)} KB`;
  const percent = (share) => `${(share * 100).toFixed(1)} %`;

  const figures = [
    ['frames a second, no cap (`?fps=0` confirmed, ' + uncappedFrames.toLocaleString('en-US') +
     ' frames, median of ' + runs + ')', Math.round(median(rates)).toLocaleString('en-US')],
    ['start of the load to the first picture (median of ' + runs + ')',
     `${Math.round(median(starts))} ms`],
    ['the module (WebAssembly)', `${kb(wasm.length)}, ${kb(zlib.gzipSync(wasm, { level: 9 }).length)} gzipped`],
    ['smear.js, the module inside its script', `${kb(script.length)}, ${kb(zlib.gzipSync(script, { level: 9 }).length)} gzipped`],
    [`CPU at the default speed (${framesShown}), all of the browser's processes (median of 3)`,
     percent(medianOf(now, 'cpu'))],
    ['CPU at the default speed, the page\'s main thread', percent(medianOf(now, 'mainThread'))],
  ];
  if (older) {
    const name = process.env.SMEAR_WEB_BEFORE_NAME || 'the older build';
    figures.push([`the same, ${name}, taking turns: all processes`, percent(medianOf(before, 'cpu'))],
                 [`the same, ${name}: the page's main thread`, percent(medianOf(before, 'mainThread'))]);
  }
  console.log('| the web page, headless Chromium | |');
  console.log('|---|---|');
  for (const [what, value] of figures) console.log(`| ${what} | ${value} |`);
} finally {
  await browser.close();
  server.close();
  fs.rmSync(temporary, { recursive: true, force: true });
}
