// SPDX-License-Identifier: MIT
// The web page in headless Chromium or Firefox against the converter: for each input of
// a table (dumps of both kinds, paper tapes good, gapped and damaged,
// recordings at several speeds, rates and waves, stereo, several records,
// torn, takes to merge; WAVs read in slices that cut records and samples:
// 24-bit, float, a chunk before the samples, cut short), the page's account
// must read line for line, its status and its files (the bytes its links
// hold) byte for byte as vellmor-convert's on the same file with the same
// options. Also: each file asked for once while the page loads, and no
// request once it is ready (the server is stopped then), one file taken and
// saved by keyboard alone, with a visible focus,
// the zip of all files holding the first file of each name, Cancel while a
// long recording is read, and
// screenshots at 360 px wide and at 1280x800 into the output folder.
//   node page-test.js SERVE_JS SITE_DIR OUTPUT_DIR VELLMOR_CONVERT VELLMOR_TAPE SAMPLES_DIR [BROWSER]
// BROWSER is chromium (the default; CHROMIUM names its program) or firefox
// (Debian's firefox-esr, driven over WebDriver BiDi; FIREFOX names its program).
'use strict';
const assert = require('assert');
const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const fflate = require('fflate');
const { startServer, launch, downloadTurn, downloadsInto, clickFresh } = require('./browser');
const wavFiles = require('./wav-files');

const [serveJs, site, outputDir, convertProgram, tapeProgram, samples, browserName = 'chromium'] = process.argv.slice(2);
const kBound = 60000;  // ms: any one wait; the slowest case takes a few seconds

// --- Inputs ----------------------------------------------------------------

const inputs = path.join(outputDir, 'inputs');

function run(program, args, cwd = inputs) {
  const result = childProcess.spawnSync(program, args, { cwd });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr.toString() };
}

function tape(args) {
  const result = run(tapeProgram, args);
  assert.strictEqual(result.status, 0, `vellmor-tape ${args.join(' ')}: ${result.stderr}`);
}

// The WAVs of the inputs folder.
function readWav(file) { return wavFiles.readWav(path.join(inputs, file)); }
function writeWav(file, rate, channels, options) { wavFiles.writeWav(path.join(inputs, file), rate, channels, options); }

// A LIST chunk of `size` bytes (odd: padded), longer than the page's first
// look at a header when `size` is large.
function listChunk(size) {
  const chunk = Buffer.alloc(8 + size + (size & 1), 'x');
  chunk.write('LISTINFOISFT', 0, 'latin1');
  chunk.writeUInt32LE(size, 4);
  return chunk;
}

function concat(...arrays) {
  const joined = new Int16Array(arrays.reduce((sum, a) => sum + a.length, 0));
  let at = 0;
  for (const a of arrays) { joined.set(a, at); at += a.length; }
  return joined;
}

function makeInputs() {
  fs.rmSync(inputs, { recursive: true, force: true });
  fs.mkdirSync(inputs, { recursive: true });
  fs.copyFileSync(path.join(samples, 'count.ptp'), path.join(inputs, 'count.ptp'));
  fs.copyFileSync(path.join(samples, 'count.flac'), path.join(inputs, 'count.flac'));
  const lines = fs.readFileSync(path.join(inputs, 'count.ptp'), 'latin1').split('\n');
  // A data digit of the second record changed: its checksum fails.
  const damaged = [...lines];
  damaged[2] = damaged[2].slice(0, 12) + (damaged[2][12] === '0' ? '1' : '0') + damaged[2].slice(13);
  fs.writeFileSync(path.join(inputs, 'damaged.ptp'), damaged.join('\n'), 'latin1');
  // A digit that is none: the reader's fault for the line is thrown and
  // caught inside the core, which the module must survive.
  const unreadable = [...lines];
  unreadable[3] = unreadable[3].slice(0, 12) + 'G' + unreadable[3].slice(13);
  fs.writeFileSync(path.join(inputs, 'unreadable.ptp'), unreadable.join('\n'), 'latin1');
  // The fourth record never punched: a gap in the text.
  fs.writeFileSync(path.join(inputs, 'gapped.ptp'), lines.filter((_, i) => i !== 4).join('\n'), 'latin1');
  tape(['dump', '-d', '.', 'count.ptp']);  // count.bin: a Micro Ade dump
  // A CW Moser dump with a TAB in its second line.
  fs.writeFileSync(path.join(inputs, 'moser.bin'),
                   Buffer.from([0x10, 0x00, 0x4C, 0x44, 0xC1, 0x00, 0x00, 0x41, 0x09, 0xC2, 0x00, 0x00]));
  fs.writeFileSync(path.join(inputs, 'noise.bin'), Buffer.from([0x4C, 0x00, 0x20, 0xFF, 0x17, 0x60]));
  tape(['wav', '-o', 'normal.wav', '--normal', 'count.ptp']);
  tape(['wav', '-o', 'hyper6.wav', '--hypertape', '6', '--rate', '48000', 'count.ptp']);
  tape(['wav', '-o', 'square.wav', '--hypertape', '3', '--rate', '22050', '--square', 'count.ptp']);
  tape(['wav', '-o', 'moser.wav', '--hypertape', '2', '--id', '02', '--address', '0300', 'moser.bin']);
  tape(['wav', '-o', 'count2.wav', '--hypertape', '2', '--id', '03', 'count.ptp']);
  const count = readWav('count2.wav');
  const moser = readWav('moser.wav');
  assert.strictEqual(count.rate, moser.rate);
  // Two programs, one in each channel.
  writeWav('stereo.wav', count.rate, [count.samples, moser.samples]);
  // Three records, the first and last of the same ID.
  writeWav('multi.wav', count.rate, [concat(count.samples, moser.samples, count.samples)]);
  // The same at 24 bits, and as floats, each with a chunk before its samples.
  writeWav('stereo24.wav', count.rate, [count.samples, moser.samples], { encoding: 'pcm24', before: listChunk(1001) });
  writeWav('multi-float.wav', count.rate, [concat(count.samples, moser.samples, count.samples)],
           { encoding: 'float', before: listChunk(100001) });
  // Cut inside its record: torn.
  const normal = readWav('normal.wav');
  // Cut inside a sample, its header left saying the whole length.
  const whole = fs.readFileSync(path.join(inputs, 'normal.wav'));
  fs.writeFileSync(path.join(inputs, 'cut.wav'), whole.subarray(0, Math.floor(whole.length * 0.6) | 1));
  writeWav('torn.wav', normal.rate, [normal.samples.subarray(0, Math.floor(normal.samples.length * 0.6))]);
  // A program: a jump to itself after a few instructions.
  fs.writeFileSync(path.join(inputs, 'program.bin'),
                   Buffer.from([0xA9, 0x01, 0x8D, 0x00, 0x17, 0xE8, 0x4C, 0x05, 0x02, 0x00, 0xFF]));
  tape(['ptp', '-o', 'program.ptp', '--address', '0200', 'program.bin']);
  tape(['wav', '-o', 'program.wav', '--id', '05', '--address', '0200', 'program.bin']);
  // A text and a program on one tape.
  const program = readWav('program.wav');
  writeWav('mixed.wav', program.rate, [concat(normal.samples, program.samples)]);
  fs.writeFileSync(path.join(inputs, 'empty.wav'), Buffer.alloc(0));
  // A quarter of an hour: long enough to be cancelled while the core reads it.
  tape(['wav', '-o', 'slow.wav', '--normal', '--rate', '22050', 'count.ptp']);
  const slow = readWav('slow.wav');
  writeWav('long.wav', slow.rate, [concat(...Array(30).fill(slow.samples))]);
  fs.writeFileSync(path.join(inputs, 'broken.wav'), Buffer.from('RIFF\x10\x00\x00\x00WAVEjunk', 'latin1'));
}

// Each case: a file and the options it is converted with.
const kCases = [
  { file: 'count.bin', options: ['--lf'] },
  { file: 'moser.bin', options: [] },
  { file: 'moser.bin', options: ['--keep-tabs'] },
  { file: 'noise.bin', options: [] },
  { file: 'count.ptp', options: [] },
  { file: 'gapped.ptp', options: [] },
  { file: 'damaged.ptp', options: [] },
  { file: 'unreadable.ptp', options: ['--damaged'] },
  { file: 'damaged.ptp', options: ['--damaged'] },
  { file: 'normal.wav', options: [] },
  { file: 'hyper6.wav', options: ['--lf'] },
  { file: 'square.wav', options: [] },
  { file: 'stereo.wav', options: [] },
  { file: 'multi.wav', options: [] },
  { file: 'torn.wav', options: [] },
  { file: 'torn.wav', options: ['--damaged'] },
  { file: 'count.flac', options: [] },
  { file: 'noise.bin', options: ['--listing'] },
  { file: 'program.ptp', options: [] },
  { file: 'program.ptp', options: ['--listing'] },
  { file: 'mixed.wav', options: ['--listing'] },
  { file: 'program.wav', options: ['--listing', '--lf'] },
  { file: 'empty.wav', options: [] },
  // A WAV is read in slices (`slice` bytes each for the case): records cut
  // across them, a sample cut in two, and each channel after the mix read
  // again from the start.
  { file: 'stereo.wav', options: [], slice: 4093 },
  { file: 'multi.wav', options: [], slice: 4093 },
  { file: 'stereo24.wav', options: [], slice: 10007 },
  { file: 'multi-float.wav', options: ['--lf'], slice: 65537 },
  { file: 'cut.wav', options: [], slice: 4093 },
  { file: 'cut.wav', options: ['--damaged'] },
  { files: ['torn.wav', 'multi.wav'], options: ['--merge'], slice: 4093 },
  // A slice larger than the module's memory had: it grows on the way.
  { file: 'long.wav', options: [], slice: 32 << 20 },
  { files: ['torn.wav', 'normal.wav'], options: ['--merge'] },
  { files: ['count.ptp', 'hyper6.wav', 'empty.wav', 'square.wav'], options: ['--merge'] },
];

const kBoxes = { '--lf': '#lf', '--keep-tabs': '#keep-tabs', '--damaged': '#damaged', '--listing': '#listing', '--merge': '#merge' };

// What vellmor-convert says and writes for one case.
// It runs beside a copy of the file, as the page has it: by its name alone.
function converterOutcome(testCase, folder) {
  fs.mkdirSync(folder, { recursive: true });
  const given = testCase.files || [testCase.file];
  for (const file of given) fs.copyFileSync(path.join(inputs, file), path.join(folder, file));
  const result = run(convertProgram, [...testCase.options, ...given], folder);
  for (const file of given) fs.rmSync(path.join(folder, file));
  return { status: result.status, lines: result.stderr.split('\n').slice(0, -1), files: filesIn(folder) };
}

// --- The page -----------------------------------------------------------------

// Every blob URL the page makes, with its blob, for linkedFiles().
function recordBlobs() {
  const make = URL.createObjectURL;
  window.vellmorTestBlobs = new Map();
  URL.createObjectURL = (blob) => {
    const url = make(blob);
    window.vellmorTestBlobs.set(url, blob);
    return url;
  };
}

// The bytes each link of the page's article `index` downloads, by the
// link's name. Read from the link's own blob, not saved by clicking it:
// Chromium drops a page's downloads past ten within a few seconds, without
// a word, so a table of cases never gets all of them. The keyboard path and
// the zip still save theirs through the browser's downloads.
async function linkedFiles(page, index) {
  const files = await page.evaluate(async (at) => {
    const links = document.querySelectorAll('article.file')[at].querySelectorAll('a[download]');
    const read = [];
    for (const link of links) {
      const bytes = new Uint8Array(await window.vellmorTestBlobs.get(link.href).arrayBuffer());
      read.push([link.download, Array.from(bytes)]);
    }
    return read;
  }, index);
  return Object.fromEntries(files.map(([name, bytes]) => [name, Buffer.from(bytes)]));
}

function filesIn(folder) {
  const files = {};
  for (const name of fs.readdirSync(folder)) files[name] = fs.readFileSync(path.join(folder, name));
  return files;
}

async function pageOutcome(page, index) {
  return page.evaluate((at) => {
    const article = document.querySelectorAll('article.file')[at];
    const account = article.querySelector('.account');
    return {
      status: Number(article.dataset.status),
      lines: account ? account.textContent.split('\n').slice(0, -1) : [],
      links: Array.from(article.querySelectorAll('a[download]'), (a) => a.download),
    };
  }, index);
}

async function waitForResults(page, count) {
  await page.waitForFunction((n) => document.querySelectorAll('article.file').length >= n,
                             { timeout: kBound }, count);
}

async function setOptions(page, options) {
  for (const [option, selector] of Object.entries(kBoxes)) {
    const wanted = options.includes(option);
    if (await page.$eval(selector, (box) => box.checked) !== wanted) await page.click(selector);
  }
}

function compare(name, expected, got, gotFiles) {
  assert.deepStrictEqual(got.lines, expected.lines, `${name}: the account differs`);
  assert.strictEqual(got.status, expected.status, `${name}: the status differs`);
  assert.deepStrictEqual(Object.keys(gotFiles).sort(), Object.keys(expected.files).sort(), `${name}: the files differ`);
  assert.deepStrictEqual(got.links.slice().sort(), Object.keys(expected.files).sort(), `${name}: the links differ`);
  for (const [file, bytes] of Object.entries(expected.files)) {
    assert.ok(bytes.equals(gotFiles[file]), `${name}: ${file} differs`);
  }
}

// Every file the page offered, the first of each name: what its zip holds.
const offered = {};

function remember(files) {
  for (const [name, bytes] of Object.entries(files)) if (!(name in offered)) offered[name] = bytes;
}

async function zipOfAll(page) {
  const folder = path.join(outputDir, 'zip');
  const downloads = await downloadsInto(page, folder);
  await clickFresh(page, await page.$('#all-link'));
  await downloads.ended(1);
  await downloads.close();
  const entries = fflate.unzipSync(fs.readFileSync(path.join(folder, 'vellmor.zip')));
  assert.deepStrictEqual(Object.keys(entries).sort(), Object.keys(offered).sort(), 'the zip holds other files');
  for (const [name, bytes] of Object.entries(offered)) {
    assert.ok(Buffer.from(entries[name]).equals(bytes), `${name} differs in the zip`);
  }
  console.log(`ok - the zip holds the ${Object.keys(offered).length} files offered`);
}

async function fileTable(page) {
  let index = await page.$$eval('article.file', (all) => all.length);
  for (const testCase of kCases) {
    const files = testCase.files || [testCase.file];
    const name = [...files, ...testCase.options].join(' ') + (testCase.slice ? ` (slices of ${testCase.slice} bytes)` : '');
    const folder = path.join(outputDir, 'cases', String(index));
    const expected = converterOutcome(testCase, path.join(folder, 'converter'));
    await setOptions(page, testCase.options);
    await page.evaluate((bytes) => { document.body.dataset.sliceBytes = bytes; }, String(testCase.slice || ''));
    const input = await page.$('#files');
    const started = Date.now();
    await input.uploadFile(...files.map((file) => path.join(inputs, file)));
    await waitForResults(page, index + 1);
    const took = Date.now() - started;
    const got = await pageOutcome(page, index);
    const saved = await linkedFiles(page, index);
    compare(name, expected, got, saved);
    remember(saved);
    console.log(`ok - ${name}: ${got.lines.length} lines, ${got.links.length} files, status ${got.status} (${took} ms)`);
    ++index;
  }
}

// The whole way by keyboard: an option, the file chooser, the link.
async function keyboardPath(page) {
  const folder = path.join(outputDir, 'keyboard');
  const downloads = await downloadsInto(page, folder);
  const focused = () => page.evaluate(() => document.activeElement.id || document.activeElement.tagName);
  const outlined = () => page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle !== 'none');
  const before = await page.$$eval('article.file', (all) => all.length);
  await page.evaluate(() => document.activeElement.blur());
  for (let presses = 0; presses < 10 && await focused() !== 'files'; ++presses) await page.keyboard.press('Tab');
  assert.strictEqual(await focused(), 'files', 'Tab does not reach the file input');
  assert.ok(await outlined(), 'the focused file input shows no outline');
  await page.keyboard.press('Tab');
  assert.strictEqual(await focused(), 'lf');
  assert.ok(await outlined(), 'the focused box shows no outline');
  if (!await page.$eval('#lf', (box) => box.checked)) await page.keyboard.press(' ');
  assert.ok(await page.$eval('#lf', (box) => box.checked), 'Space does not tick the box');
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  const [chooser] = await Promise.all([page.waitForFileChooser({ timeout: kBound }), page.keyboard.press(' ')]);
  await chooser.accept([path.join(inputs, 'count.ptp')]);
  await waitForResults(page, before + 1);
  for (let presses = 0; presses < 20 && await focused() !== 'A'; ++presses) await page.keyboard.press('Tab');
  assert.strictEqual(await focused(), 'A', 'Tab does not reach the link');
  assert.ok(await page.evaluate(() => document.activeElement.closest('article') ===
                                      document.querySelector('article.file:last-of-type')),
            'Tab reaches another file\'s link first');
  assert.ok(await outlined(), 'the focused link shows no outline');
  await downloadTurn(page);
  await page.keyboard.press('Enter');
  await downloads.ended(1);
  await downloads.close();
  const expected = converterOutcome({ file: 'count.ptp', options: ['--lf'] }, path.join(folder, 'converter'));
  const saved = fs.readFileSync(path.join(folder, 'count.asm'));
  assert.ok(expected.files['count.asm'].equals(saved), 'the text saved by keyboard differs');
  remember({ 'count.asm': saved });
  console.log('ok - keyboard: option, file chooser and link');
}

// Cancel, by keyboard, while the core reads a long recording: nothing is
// shown for it, and the next file is read as ever.
async function cancelPath(page) {
  await setOptions(page, []);
  const before = await page.$$eval('article.file', (all) => all.length);
  await (await page.$('#files')).uploadFile(path.join(inputs, 'long.wav'));
  // Everything but the key press is done while the browser decodes the
  // file, before the core reads: the core takes well under a second for it,
  // which a few more of the driver's round trips could use up.
  await page.waitForFunction(() => !document.getElementById('progress-panel').hidden, { timeout: kBound, polling: 'mutation' });
  const label = await page.$eval('#progress-label', (label) => label.textContent);
  assert.strictEqual(label, 'Reading the recording long.wav');
  await page.focus('#cancel');
  await page.waitForFunction(() => document.getElementById('progress').value > 0, { timeout: kBound, polling: 'mutation' });
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.getElementById('progress-panel').hidden &&
                                   document.getElementById('state').textContent === 'Ready.', { timeout: kBound });
  assert.strictEqual(await page.$$eval('article.file', (all) => all.length), before, 'a cancelled file was shown');
  const at = await page.$eval('#progress', (bar) => bar.value);
  await (await page.$('#files')).uploadFile(path.join(inputs, 'count.ptp'));
  await waitForResults(page, before + 1);
  assert.strictEqual((await pageOutcome(page, before)).status, 0, 'the file after a cancel failed');
  console.log(`ok - Cancel stops a long recording (at ${(100 * at).toFixed(0)} %); the next file is read`);
}

async function screenshots(page) {
  for (const [width, height] of [[360, 800], [1280, 800]]) {
    await page.setViewport({ width, height });
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(overflow <= 0, `at ${width} px the page is ${overflow} px too wide`);
    await page.screenshot({ path: path.join(outputDir, `page-${width}x${height}.png`) });
  }
  console.log('ok - screenshots at 360x800 and 1280x800, nothing wider than the window');
}

async function main() {
  makeInputs();
  const { server, address } = await startServer(serveJs, site);
  const browser = await launch(outputDir, [], browserName);
  let requestsAfterReady = [];
  const requestsBeforeReady = [];
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 800 });
    const problems = [];
    page.on('pageerror', (error) => problems.push(String(error)));
    page.on('console', (message) => { if (message.type() === 'error') problems.push(message.text()); });
    let ready = false;
    page.on('request', (request) => {
      if (!/^(blob|data):/.test(request.url())) (ready ? requestsAfterReady : requestsBeforeReady).push(request.url());
    });
    await page.evaluateOnNewDocument(recordBlobs);
    const started = Date.now();
    await page.goto(address, { timeout: kBound });
    await page.waitForFunction(() => document.body.dataset.ready === 'true', { timeout: kBound });
    console.log(`page ready in ${Date.now() - started} ms`);
    ready = true;
    // The core is fetched once: the page's own fetch takes what its head preloaded.
    const twice = requestsBeforeReady.filter((url, at) => requestsBeforeReady.indexOf(url) !== at);
    assert.deepStrictEqual(twice, [], `asked for twice while loading (of ${requestsBeforeReady.join(' ')})`);
    assert.ok(requestsBeforeReady.some((url) => url.endsWith('/vellmor.wasm')), 'the core was never asked for');
    // From here on the page must need nothing from the network.
    server.kill();
    await keyboardPath(page);
    await fileTable(page);
    await zipOfAll(page);
    await cancelPath(page);
    await screenshots(page);
    assert.deepStrictEqual(requestsAfterReady, [], 'requests after the page was ready');
    assert.deepStrictEqual(problems, [], 'errors in the page');
  } finally {
    await browser.close();
    server.kill();
  }
  console.log(`${kCases.length + 4} passed, 0 failed`);
}

main().catch((error) => {
  console.error(error.stack || String(error));
  process.exit(1);
});
