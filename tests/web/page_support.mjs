// What the page's test and its benchmark share: the page served on 127.0.0.1 from a free
// port, and a headless browser started as the project starts one.
import { createRequire } from 'node:module';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const require = createRequire(path.join(process.env.SMEAR_NPM_DIR, 'package.json'));
const puppeteer = require('puppeteer-core');

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
                '.wasm': 'application/wasm' };

// A static server of `folder`; its `address` is the page's origin.
export async function serveFolder(folder) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const file = path.join(folder, path.normalize(name === '/' ? '/index.html' : name));
    if (!file.startsWith(folder + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    fs.readFile(file, (error, data) => {
      if (error) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
      response.end(data);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  server.address = `http://127.0.0.1:${server.address().port}`;
  return server;
}

// The browser's program: a setting, or the first of its names on PATH.
export function browserExecutable(name) {
  const setting = name === 'firefox' ? process.env.SMEAR_FIREFOX : process.env.SMEAR_CHROMIUM;
  if (setting) return setting;
  const names = name === 'firefox' ? ['firefox-esr', 'firefox'] : ['chromium', 'chromium-browser'];
  for (const candidate of names) {
    try {
      return execFileSync('sh', ['-c', `command -v ${candidate}`], { encoding: 'utf8' }).trim();
    } catch {
      // not this one
    }
  }
  return null;
}

// Headless, with a fresh profile in `profileParent`, quiet on the network; no sandbox only for
// root, whom Chromium's sandbox refuses. `lessMotion` and `touch` make a Firefox that asks for
// less motion or has a touch screen (Chromium's pages emulate both themselves, as open() does in
// page_test.mjs).
export async function launchBrowser(name, profileParent, { lessMotion = false, touch = false } = {}) {
  const executablePath = browserExecutable(name);
  if (!executablePath) throw new Error(`no ${name} on PATH`);
  const userDataDir = fs.mkdtempSync(path.join(profileParent, `${name}-profile-`));
  if (name === 'firefox') {
    const extraPrefsFirefox = {};
    if (lessMotion) extraPrefsFirefox['ui.prefersReducedMotion'] = 1;
    if (touch) {
      // A coarse pointer, as a finger is, and touch events.
      Object.assign(extraPrefsFirefox, { 'ui.primaryPointerCapabilities': 1,
        'ui.allPointerCapabilities': 1, 'dom.w3c_touch_events.enabled': 1,
        'dom.maxtouchpoints.testing.value': 5 });
    }
    return puppeteer.launch({ browser: 'firefox', executablePath, headless: true, userDataDir,
                              extraPrefsFirefox });
  }
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath, headless: true, userDataDir, args });
}
