// SPDX-License-Identifier: MIT
// Two or more builds of the decoder's bench module (bench-site folders) in
// one headless Chromium, each in its own worker, in turns: a change of a few
// per cent shows only when its builds share the machine's load this way.
//   node compare_builds.js SERVE_JS NAME=BENCH_SITE NAME=BENCH_SITE...
// COMPARE_ROUNDS sets the rounds (default 6); each round takes the best of 5
// per build and case, and the best round is printed, x real time.
'use strict';
const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const [serveJs, ...given] = process.argv.slice(2);
if (given.length < 2) {
  console.error('usage: node compare_builds.js SERVE_JS NAME=BENCH_SITE NAME=BENCH_SITE...');
  process.exit(2);
}
const builds = given.map((argument) => {
  const [name, folder] = argument.split('=');
  return { name, folder };
});
const kRounds = Number(process.env.COMPARE_ROUNDS || 6);
const kCases = [[1, 44100], [1, 96000], [3, 44100], [6, 44100], [1, 22050]];

// One folder served, a subfolder per build.
function gather(root) {
  fs.copyFileSync(path.join(builds[0].folder, 'index.html'), path.join(root, 'index.html'));
  for (const { name, folder } of builds) {
    fs.mkdirSync(path.join(root, name));
    for (const file of ['decoder.js', 'decoder.wasm', 'worker.js']) {
      fs.copyFileSync(path.join(folder, file), path.join(root, name, file));
    }
  }
}

async function main() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'vellmor-compare-'));
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vellmor-compare-profile-'));
  gather(root);
  const server = childProcess.spawn(process.execPath, [serveJs, root, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, userDataDir: profile,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
  });
  try {
    const address = await new Promise((resolve) => server.stdout.once('data', (line) => resolve(String(line).trim())));
    const page = await browser.newPage();
    await page.goto(address);
    const best = await page.evaluate(async (names, cases, rounds) => {
      const workers = names.map((name) => new Worker(`${name}/worker.js`));
      const ask = (worker, message) => new Promise((resolve) => {
        worker.onmessage = (event) => resolve(event.data.times);
        worker.postMessage(message);
      });
      // Untimed first: Chromium optimises the hot functions in the background.
      for (const worker of workers) for (const [speed, rate] of cases) await ask(worker, { speed, rate, repetitions: 2 });
      const fastest = names.map(() => cases.map(() => 0));
      for (let round = 0; round < rounds; ++round) {
        for (let turn = 0; turn < workers.length; ++turn) {
          const build = (turn + round) % workers.length;  // a different build first each round
          for (const [index, [speed, rate]] of cases.entries()) {
            const times = await ask(workers[build], { speed, rate, repetitions: 5 });
            const wrong = times < 0 || fastest[build][index] < 0;  // a record read wrong stays wrong
            fastest[build][index] = wrong ? -1 : Math.max(fastest[build][index], times);
          }
        }
      }
      return fastest;
    }, builds.map((build) => build.name), kCases, kRounds);
    console.log(`load average ${fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}; ` +
                kCases.map(([speed, rate]) => `${speed === 1 ? 'normal' : `${speed}x`} ${rate}`).join(', '));
    builds.forEach(({ name }, index) => {
      console.log(`  ${name.padEnd(16)}${best[index].map((x) => (x < 0 ? 'WRONG' : x.toFixed(0)).padStart(7)).join('')}`);
    });
  } finally {
    await browser.close();
    server.kill();
    fs.rmSync(profile, { recursive: true, force: true });
    fs.rmSync(root, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
