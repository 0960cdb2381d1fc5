// SPDX-License-Identifier: MIT
// The web page's figures, in headless Chromium on 127.0.0.1 (scripts/bench
// runs it after building the page with scripts/build-web):
//   ready     navigation start to the page saying it is ready, median of loads,
//             each in a fresh profile context, so nothing comes from a cache
//   decoding  the core's decoder inside a worker (bench/web, the same record,
//             encoder and blocks as `bench-recording speed`), beside the native
//             figure of the same recording run just before it
//   size      vellmor.wasm raw and gzipped
//   memory    peak memory (proportional set size) of the page's renderer process
//             (the page and its worker) and of all the browser's processes while
//             the page reads a 60-minute WAV, as a person would drop it
// Usage: node web_benchmark.js SERVE_JS SITE BENCH_SITE BENCH_RECORDING VELLMOR_TAPE SAMPLES
// WEB_BENCH_LOADS sets the number of page loads (default 11); WEB_BENCH_MINUTES
// the length of the long recording (default 60); WEB_BENCH_PARTS the parts run
// (default "size ready decoding memory"); WEB_BENCH_BROWSER=firefox runs the
// ready part in Debian's firefox-esr instead (the other parts read Chromium).
'use strict';
const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const puppeteer = require('puppeteer-core');

const [serveJs, site, benchSite, benchRecording, tapeProgram, samples] = process.argv.slice(2);
if (!samples) {
  console.error('usage: node web_benchmark.js SERVE_JS SITE BENCH_SITE BENCH_RECORDING VELLMOR_TAPE SAMPLES');
  process.exit(2);
}
const kLoads = Number(process.env.WEB_BENCH_LOADS || 11);
const kMinutes = Number(process.env.WEB_BENCH_MINUTES || 60);
// Generous: a loaded machine reads a long recording slowly, but never forever.
const kBound = 30 * 60 * 1000;

const loadAverage = () => fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const kib = (bytes) => `${Math.round(bytes / 1024).toLocaleString('en')} KiB`;

function serve(folder) {
  return new Promise((resolve, reject) => {
    const server = childProcess.spawn(process.execPath, [serveJs, folder, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
    server.stdout.once('data', (line) => resolve({ server, address: String(line).trim() }));
    server.once('exit', (code) => reject(new Error(`the server ended with ${code}`)));
  });
}

const kChromium = {
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync'],
};
const kFirefox = { browser: 'firefox', executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr' };

async function withBrowser(work, options = kChromium) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vellmor-web-bench-'));
  const browser = await puppeteer.launch({ headless: true, userDataDir: profile, ...options });
  try {
    return await work(browser);
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

function size() {
  const wasm = fs.readFileSync(path.join(site, 'vellmor.wasm'));
  const gzipped = zlib.gzipSync(wasm, { level: 9 }).length;
  console.log(`== vellmor.wasm (targets: at most 250 KB, 100 KB gzipped): ${wasm.length.toLocaleString('en')} B, ` +
              `${gzipped.toLocaleString('en')} B gzipped (gzip -9)`);
}

// The moment the page marks itself ready, in its own clock (0 = navigation start).
function markReady() {
  new MutationObserver((changes, observer) => {
    if (document.body && document.body.dataset.ready === 'true') {
      window.vellmorReadyAt = performance.now();
      observer.disconnect();
    }
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ['data-ready'] });
}

async function readyTimes(browser, address) {
  const times = [];
  for (let load = 0; load < kLoads; ++load) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.evaluateOnNewDocument(markReady);
    await page.goto(address, { timeout: kBound });
    await page.waitForFunction(() => window.vellmorReadyAt !== undefined, { timeout: kBound, polling: 10 });
    times.push(await page.evaluate(() => window.vellmorReadyAt));
    await context.close();
  }
  return times;
}

async function ready() {
  const { server, address } = await serve(site);
  try {
    const before = loadAverage();
    const firefox = process.env.WEB_BENCH_BROWSER === 'firefox';
    const times = await withBrowser((browser) => readyTimes(browser, address), firefox ? kFirefox : kChromium);
    console.log(`== page ready from 127.0.0.1 (target: at most 300 ms)${firefox ? ' in Firefox' : ''}, ${kLoads} loads, ` +
                `load average ${before} to ${loadAverage()}`);
    console.log(`  median ${median(times).toFixed(0)} ms (from ${Math.min(...times).toFixed(0)} to ` +
                `${Math.max(...times).toFixed(0)} ms)`);
  } finally {
    server.kill();
  }
}

// `bench-recording speed wall` prints "  normal  44100 Hz:    2200x real time (...)",
// timed by the wall clock, as the browser's worker can only be; the best of
// the runs given, the same `speeds` map updated.
function nativeSpeeds(speeds = new Map()) {
  const output = childProcess.execFileSync(benchRecording, ['speed', 'wall'], { encoding: 'utf8' });
  for (const match of output.matchAll(/^\s+(normal|hypertape \dx)\s+(\d+) Hz:\s+(\d+)x/gm)) {
    const key = `${match[1]} ${match[2]}`;
    speeds.set(key, Math.max(speeds.get(key) || 0, Number(match[3])));
  }
  return speeds;
}

const kRuns = [
  { name: 'normal', factor: 1, rate: 44100 }, { name: 'normal', factor: 1, rate: 96000 },
  { name: 'hypertape 3x', factor: 3, rate: 44100 }, { name: 'hypertape 6x', factor: 6, rate: 44100 },
  { name: 'hypertape 3x', factor: 3, rate: 96000 }, { name: 'normal', factor: 1, rate: 22050 },
];

async function decoding() {
  const { server, address } = await serve(benchSite);
  try {
    const before = loadAverage();
    const native = nativeSpeeds();
    const browserSpeeds = await withBrowser(async (browser) => {
      const page = await browser.newPage();
      await page.goto(address, { timeout: kBound });
      return page.evaluate(async (runs) => {
        const worker = new Worker('worker.js');
        const ask = (message) => new Promise((resolve) => {
          worker.onmessage = (event) => resolve(event.data.times);
          worker.postMessage(message);
        });
        // Chromium compiles a module quickly first and its hot functions
        // again, optimised, in the background: one untimed round lets that
        // finish, as it has long finished in any recording of minutes.
        for (const run of runs) await ask({ speed: run.factor, rate: run.rate, repetitions: 1 });
        const speeds = [];
        for (const run of runs) speeds.push(await ask({ speed: run.factor, rate: run.rate, repetitions: 15 }));
        return speeds;
      }, kRuns);
    });
    nativeSpeeds(native);
    console.log('== the decoder in Chromium against native (run just before and after), one core, a 4 KiB record, ' +
                'best of 15 by the wall clock ' +
                `(target: at least 70 %), load average ${before} to ${loadAverage()}`);
    kRuns.forEach((run, index) => {
      const wasm = browserSpeeds[index];
      const own = native.get(`${run.name} ${run.rate}`);
      console.log(`  ${run.name.padEnd(13)} ${String(run.rate).padStart(6)} Hz: ${Math.abs(wasm).toFixed(0).padStart(5)}x ` +
                  `in Chromium, ${String(own).padStart(5)}x native: ${(100 * Math.abs(wasm) / own).toFixed(0)} %` +
                  `${wasm < 0 ? '  READ WRONG' : ''}`);
    });
  } finally {
    server.kill();
  }
}

// A WAV file's 16-bit samples and rate; `vellmor-tape wav` writes PCM.
function readWav(file) {
  const bytes = fs.readFileSync(file);
  let offset = 12;
  let rate = 0;
  while (offset + 8 <= bytes.length) {
    const id = bytes.toString('latin1', offset, offset + 4);
    const length = bytes.readUInt32LE(offset + 4);
    if (id === 'fmt ') rate = bytes.readUInt32LE(offset + 12);
    if (id === 'data') return { rate, data: bytes.subarray(offset + 8, offset + 8 + length) };
    offset += 8 + length + (length & 1);
  }
  throw new Error(`${file}: no data`);
}

// The sample paper tape at normal speed, over and over, as one mono 16-bit WAV.
function longRecording(folder) {
  const short = path.join(folder, 'short.wav');
  childProcess.execFileSync(tapeProgram, ['wav', '--quiet', '-o', short, '--normal', '--rate', '44100',
                                          path.join(samples, 'count.ptp')]);
  const { rate, data } = readWav(short);
  const total = kMinutes * 60 * rate * 2;
  const file = path.join(folder, `${kMinutes}-minutes.wav`);
  const header = Buffer.alloc(44);
  header.write('RIFF', 0, 'latin1');
  header.writeUInt32LE(36 + total, 4);
  header.write('WAVEfmt ', 8, 'latin1');
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36, 'latin1');
  header.writeUInt32LE(total, 40);
  const out = fs.openSync(file, 'w');
  fs.writeSync(out, header);
  for (let written = 0; written < total; written += data.length) {
    fs.writeSync(out, data, 0, Math.min(data.length, total - written));
  }
  fs.closeSync(out);
  return file;
}

// The processes below `root` (itself included), from /proc.
function processTree(root) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch { /* ended meanwhile */ }
  }
  const tree = [];
  for (const pending = [root]; pending.length > 0;) {
    const pid = pending.pop();
    tree.push(pid);
    pending.push(...(children.get(pid) || []));
  }
  return tree;
}

// A process's proportional set size (kB), so that pages the browser's
// processes share count once; 0 once it has ended.
function pssOf(pid) {
  try {
    const match = /^Pss:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
}

function isRenderer(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer');
  } catch {
    return false;
  }
}

// The peaks of the whole browser and of each of its renderer processes.
class MemoryPeaks {
  constructor(browserPid) {
    this.browserPid = browserPid;
    this.whole = 0;
    this.renderers = new Map();
  }

  sample() {
    let whole = 0;
    for (const pid of processTree(this.browserPid)) {
      const pss = pssOf(pid);
      whole += pss;
      if (isRenderer(pid)) this.renderers.set(pid, Math.max(this.renderers.get(pid) || 0, pss));
    }
    this.whole = Math.max(this.whole, whole);
  }

  // Chromium runs a page's dedicated worker in the page's own renderer, the
  // one that reads the file: of the renderers, the largest.
  page() {
    return Math.max(0, ...this.renderers.values());
  }
}

const mb = (kilobytes) => `${kib(kilobytes * 1024)} (${(kilobytes * 1024 / 1e6).toFixed(0)} MB)`;

async function memory() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'vellmor-web-long-'));
  const { server, address } = await serve(site);
  try {
    const file = longRecording(folder);
    const before = loadAverage();
    await withBrowser(async (browser) => {
      const page = await browser.newPage();
      await page.goto(address, { timeout: kBound });
      await page.waitForFunction(() => document.body.dataset.ready === 'true', { timeout: kBound });
      const idle = new MemoryPeaks(browser.process().pid);
      idle.sample();
      const peaks = new MemoryPeaks(browser.process().pid);
      peaks.sample();
      const sampler = setInterval(() => peaks.sample(), 100);
      const started = Date.now();
      await (await page.$('#files')).uploadFile(file);
      await page.waitForFunction(() => document.querySelectorAll('article.file').length >= 1,
                                 { timeout: kBound, polling: 200 });
      const took = (Date.now() - started) / 1000;
      clearInterval(sampler);
      peaks.sample();
      const account = await page.$eval('article.file', (article) => article.innerText.split('\n').slice(0, 3).join(' / '));
      console.log(`== peak memory reading a ${kMinutes}-minute WAV ` +
                  `(${(fs.statSync(file).size / 1e6).toFixed(0)} MB, 44,100 Hz mono 16-bit; target: at most 250 MB), ` +
                  `load average ${before} to ${loadAverage()}`);
      console.log(`  the page's renderer (the page and its worker): ${mb(peaks.page())}; ${mb(idle.page())} ready and idle`);
      console.log(`  all the browser's processes: ${mb(peaks.whole)}; ${mb(idle.whole)} ready and idle`);
      console.log(`  read in ${took.toFixed(1)} s (drop to the file's account; the page shows: ${account.slice(0, 160)})`);
    });
  } finally {
    server.kill();
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

async function main() {
  const parts = { size, ready, decoding, memory };
  for (const part of (process.env.WEB_BENCH_PARTS || 'size ready decoding memory').split(' ')) {
    await parts[part]();
  }
}

main().catch((error) => {
  console.error(error.stack || String(error));
  process.exit(1);
});
