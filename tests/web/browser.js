// SPDX-License-Identifier: MIT
// What the page's browser tests share: the page served on 127.0.0.1, a
// headless browser started (Chromium, or Firefox for the file table), and
// the page's downloads saved.
'use strict';
const assert = require('assert');
const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const puppeteer = require('puppeteer-core');

const kBound = 60000;  // ms: any one wait

function startServer(serveJs, site) {
  const server = childProcess.spawn(process.execPath, [serveJs, site], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the server did not start')), kBound);
    server.stdout.once('data', (data) => {
      clearTimeout(timer);
      resolve({ server, address: data.toString().trim() });
    });
    server.once('exit', (code) => reject(new Error(`the server ended with ${code}`)));
  });
}

// Each browser's own way to start and to save a page's downloads into a
// folder, telling when each is done: Chromium's DevTools protocol, Firefox's
// WebDriver BiDi (through puppeteer's connection to it, which it keeps to
// itself but for this getter, hence the pinned version: puppeteer offers a
// download folder only for a new browser context, and the page must stay
// one page from the first file to the zip of all).
const kBrowsers = {
  chromium: {
    program: process.env.CHROMIUM || '/usr/bin/chromium',
    // It drops, without a word, a download beyond the tenth that a page
    // starts within a second (seen in 156: one in eleven lost with 50 ms
    // between them, none with 100 ms, nor after a pause of 900 ms in ten).
    downloadsPerSecond: 10,
    // Its sandbox needs a user other than root.
    launchOptions: (extraArgs) => ({
      args: [...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []),
             '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
             '--disable-component-update', '--disable-sync', ...extraArgs],
    }),
    async saveDownloads(page, folder, ended) {
      const session = await page.target().createCDPSession();
      await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder, eventsEnabled: true });
      session.on('Browser.downloadProgress', (event) => {
        if (event.state === 'completed' || event.state === 'canceled') ended(event.guid, event.state);
      });
      return () => session.detach();
    },
  },
  firefox: {
    program: process.env.FIREFOX || '/usr/bin/firefox-esr',
    // Its downloads panel, opened for each download, would take the focus
    // from the page, and a button that has not the focus ignores Enter.
    launchOptions: (extraArgs) => ({
      browser: 'firefox',
      args: extraArgs,
      extraPrefsFirefox: { 'browser.download.alwaysOpenPanel': false },
    }),
    async saveDownloads(page, folder, ended) {
      const connection = page.browser().connection;
      await connection.send('browser.setDownloadBehavior',
                            { downloadBehavior: { type: 'allowed', destinationFolder: folder } });
      let count = 0;
      const listener = (event) => ended(++count, event.status === 'complete' ? 'completed' : 'canceled');
      connection.on('browsingContext.downloadEnd', listener);
      return () => connection.off('browsingContext.downloadEnd', listener);
    },
  },
};

function browserOf(name) {
  const browser = kBrowsers[name];
  if (!browser) throw new Error(`no browser ${name}: chromium or firefox`);
  if (!fs.existsSync(browser.program)) {
    throw new Error(`${browser.program} is missing (scripts/install-deps web installs it)`);
  }
  return browser;
}

// The browser `name`, headless, with a profile of its own; `extraArgs` add
// to its switches (a fake microphone).
async function launch(outputDir, extraArgs = [], name = 'chromium') {
  const browser = browserOf(name);
  const launched = await puppeteer.launch({
    executablePath: browser.program,
    headless: true,
    userDataDir: fs.mkdtempSync(path.join(outputDir, 'profile-')),
    ...browser.launchOptions(extraArgs),
  });
  launched.vellmorKind = browser;
  return launched;
}

// Waits, when the browser limits them, until one more download would be
// within its limit, with room for the time a click takes to get there.
const downloadTimes = [];

async function downloadTurn(page) {
  const limit = page.browser().vellmorKind.downloadsPerSecond;
  if (limit && downloadTimes.length >= limit) {
    const wait = downloadTimes[downloadTimes.length - limit] + 1250 - Date.now();
    if (wait > 0) await new Promise((resume) => setTimeout(resume, wait));
  }
  downloadTimes.push(Date.now());
}

// Saves every download of the page into `folder`, telling when each is done.
async function downloadsInto(page, folder) {
  fs.mkdirSync(folder, { recursive: true });
  const done = new Map();
  const waiters = [];
  const stop = await page.browser().vellmorKind.saveDownloads(page, folder, (id, state) => {
    done.set(id, state);
    for (const wake of waiters.splice(0)) wake();
  });
  return {
    // Resolves once `count` downloads have ended, within the bound.
    async ended(count) {
      const deadline = Date.now() + kBound;
      while (done.size < count) {
        if (Date.now() > deadline) throw new Error(`${done.size} of ${count} downloads ended`);
        await new Promise((wake) => { waiters.push(wake); setTimeout(wake, 500); });
      }
      assert.ok([...done.values()].every((state) => state === 'completed'), 'a download was cancelled');
    },
    async close() { await stop(); },
  };
}

// Clicks `element` as a pointer moving onto it does, once the browser lets
// one more download start. A new link that comes to lie right under a
// pointer that has not moved since the last click can lose the click:
// Chromium tells what is under the pointer again only once it moves, and a
// click before that goes to what was there (a download that never starts, as
// the page's test saw at a case with two files).
async function clickFresh(page, element) {
  await downloadTurn(page);
  await page.mouse.move(0, 0);
  await element.click();
}

module.exports = { kBound, startServer, launch, downloadTurn, downloadsInto, clickFresh };
