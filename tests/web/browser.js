// SPDX-License-Identifier: MIT
// What the page's browser tests share: the page served on 127.0.0.1,
// headless Chromium started, and the page's downloads saved.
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

// Headless Chromium with a profile of its own; `extraArgs` add to its
// switches (a fake microphone). Its sandbox needs a user other than root.
async function launch(outputDir, extraArgs = []) {
  const sandbox = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: fs.mkdtempSync(path.join(outputDir, 'profile-')),
    args: [...sandbox, '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           ...extraArgs],
  });
}

// Saves every download of the page into `folder`, telling when each is done.
async function downloadsInto(page, folder) {
  fs.mkdirSync(folder, { recursive: true });
  const session = await page.target().createCDPSession();
  const done = new Map();
  const waiters = [];
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder, eventsEnabled: true });
  session.on('Browser.downloadProgress', (event) => {
    if (event.state === 'completed' || event.state === 'canceled') {
      done.set(event.guid, event.state);
      for (const wake of waiters.splice(0)) wake();
    }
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
    async close() { await session.detach(); },
  };
}

// Clicks `element` as a pointer moving onto it does. A new link that comes
// to lie right under a pointer that has not moved since the last click can
// lose the click: Chromium tells what is under the pointer again only once
// it moves, and a click before that goes to what was there (a download that
// never starts, as the page's test saw at a case with two files).
async function clickFresh(page, element) {
  await page.mouse.move(0, 0);
  await element.click();
}

module.exports = { kBound, startServer, launch, downloadsInto, clickFresh };
