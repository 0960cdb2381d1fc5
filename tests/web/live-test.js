// SPDX-License-Identifier: MIT
// The page's live part in headless Chromium, a WAV made by the tape tool as
// its microphone (Chromium's fake capture device):
// - Record from cassette, five runs of a tape of six records (the last as a
//   browser without MediaStreamTrackProcessor records, through the audio
//   graph), and one more with every core kept busy and the page's renderer
//   stopped for a moment now and then: every record is listed live in the
//   words of `vellmor-tape record` and read good (its line as `info` gives
//   it of the tape itself), nothing torn, no sound lost, and the account the
//   page ends with is, line for line, `vellmor-tape info` of the WAV it
//   saves. Under load any record lost or torn must come with a fault saying
//   how much sound was lost: never silently.
// - Play to the KIM-1: every sample the page hands the sound card is the
//   sample `vellmor-tape wav` writes for the same tape and speed (to the
//   16-bit step), and the page ends with the line `play` ends with.
//   node live-test.js SERVE_JS SITE_DIR OUTPUT_DIR VELLMOR_TAPE SAMPLES_DIR
'use strict';
const assert = require('assert');
const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { kBound, startServer, launch, downloadsInto, clickFresh } = require('./browser');
const { readWav, writeWav } = require('./wav-files');

const [serveJs, site, outputDir, tapeProgram, samples] = process.argv.slice(2);
const kQuietRuns = 5;
const kLeadSeconds = 2;  // silence before the tape, past the fake device's start
const kTailSeconds = 2;  // heard after its end before Stop
const kPlayedSteps = 3;  // of 32767: how far a played sample may be from wav's

const inputs = path.join(outputDir, 'inputs');

function tape(args, cwd = inputs) {
  const result = childProcess.spawnSync(tapeProgram, args, { cwd });
  return { status: result.status, stdout: result.stdout.toString(), stderr: result.stderr.toString() };
}

function madeByTape(args) {
  const result = tape(args);
  assert.strictEqual(result.status, 0, `vellmor-tape ${args.join(' ')}: ${result.stderr}`);
  return result;
}

// Six records of other IDs, places and speeds, one after another, with
// silence before them: the microphone's tape.
const kRecords = [
  { id: '01', speed: ['--hypertape', '6'] },
  { id: '02', speed: ['--hypertape', '3'], address: '3000', small: true },
  { id: '03', speed: ['--hypertape', '2'], address: '4000', small: true },
  { id: '04', speed: ['--hypertape', '6'], address: '5000' },
  { id: '05', speed: ['--normal'], small: true },
  { id: '06', speed: ['--hypertape', '3'], address: '6000', small: true },
];

function makeTape() {
  fs.rmSync(inputs, { recursive: true, force: true });
  fs.mkdirSync(inputs, { recursive: true });
  fs.copyFileSync(path.join(samples, 'count.ptp'), path.join(inputs, 'count.ptp'));
  madeByTape(['dump', '-d', '.', 'count.ptp']);  // count.bin
  fs.writeFileSync(path.join(inputs, 'small.bin'), Buffer.from([0x0D, 0, 0, 0x4C, 0x44, 0x41, 0x0D, 0, 0, 0x40]));
  const parts = [];
  let rate = 0;
  kRecords.forEach((record, index) => {
    const file = `part${index}.wav`;
    const source = record.small ? 'small.bin' : 'count.bin';
    madeByTape(['wav', '-o', file, '--id', record.id, '--address', record.address || '2000', ...record.speed, source]);
    const wav = readWav(path.join(inputs, file));
    rate = wav.rate;
    parts.push(wav.samples);
  });
  const lead = new Int16Array(kLeadSeconds * rate);
  const total = parts.reduce((sum, part) => sum + part.length, lead.length);
  const joined = new Int16Array(total);
  joined.set(lead, 0);
  let at = lead.length;
  for (const part of parts) { joined.set(part, at); at += part.length; }
  const file = path.join(inputs, 'six.wav');
  writeWav(file, rate, [joined]);
  const info = tape(['info', 'six.wav']);
  assert.strictEqual(info.status, 0, `the tape itself does not read clean: ${info.stdout}`);
  const records = recordLines(info.stdout.split('\n'));
  assert.strictEqual(records.length, kRecords.length, `the tape itself holds ${records.length} records`);
  return { file, seconds: total / rate, records };
}

// A record's line without its time span: "ID 01, $2000-$20B5, ...".
const kRecordLine = /^ {2}\d+:\d\d\.\d{3}-\d+:\d\d\.\d{3}: (ID .*)$/;

function recordLines(lines) {
  return lines.map((line) => kRecordLine.exec(line)).filter(Boolean).map((match) => match[1]);
}

const kLost = /^ {2}fault: at \d+:\d\d\.\d{3}: (.* s|a moment) of sound lost: /;

// --- One capture ---------------------------------------------------------------

async function recordRun(run, tapeMade, address, { audioGraph = false, stalled = false } = {}) {
  const folder = path.join(outputDir, `run-${run}`);
  fs.mkdirSync(folder, { recursive: true });
  const browser = await launch(folder, ['--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream',
                                        `--use-file-for-fake-audio-capture=${tapeMade.file}%noloop`,
                                        '--autoplay-policy=no-user-gesture-required']);
  try {
    const page = await browser.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(String(error)));
    page.on('console', (message) => { if (message.type() === 'error') problems.push(message.text()); });
    if (audioGraph) await page.evaluateOnNewDocument(() => { delete window.MediaStreamTrackProcessor; });
    await page.goto(address, { timeout: kBound });
    await page.waitForFunction(() => document.body.dataset.ready === 'true', { timeout: kBound });
    // By keyboard: the button reached by focus, pressed with Enter.
    await page.focus('#record-start');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('record-status').textContent.startsWith('Recording from the cassette deck into '),
                               { timeout: kBound });
    const wanted = tapeMade.seconds + kTailSeconds;
    const stalls = stalled ? stallRenderers(browser.process().pid) : null;
    try {
      await page.waitForFunction((seconds) => {
        const [minutes, rest] = document.getElementById('elapsed').textContent.split(':');
        return Number(minutes) * 60 + Number(rest) >= seconds;
      }, { timeout: kBound + wanted * 4000, polling: 100 }, wanted);
    } finally {
      if (stalls) stalls.end();
    }
    assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'record-stop', 'Stop has not the focus while recording');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => !document.getElementById('take-link').hidden, { timeout: kBound });
    const shown = await page.evaluate(() => ({
      live: document.getElementById('record-lines').textContent.split('\n').slice(0, -1),
      account: document.getElementById('take-account').textContent.split('\n').slice(0, -1),
      status: document.getElementById('take-account').dataset.status,
      summary: document.getElementById('record-status').textContent,
      name: document.getElementById('take-link').download,
      busyShare: Number(document.getElementById('take-account').dataset.busyShare),
    }));
    if (run === 1) {
      await page.setViewport({ width: 360, height: 800 });
      await page.screenshot({ path: path.join(outputDir, 'record-360x800.png'), fullPage: true });
    }
    const downloads = await downloadsInto(page, folder);
    await clickFresh(page, await page.$('#take-link'));
    await downloads.ended(1);
    await downloads.close();
    assert.deepStrictEqual(problems, [], 'errors in the page');
    return { ...shown, info: tape(['info', shown.name], folder) };
  } finally {
    await browser.close();
  }
}

function checkQuietRun(run, tapeMade, got) {
  const name = `run ${run}`;
  assert.deepStrictEqual(got.live.filter((line) => line.startsWith('  fault: ')), [], `${name}: faults told live`);
  assert.deepStrictEqual(recordLines(got.live), tapeMade.records, `${name}: the records told live`);
  assert.deepStrictEqual(got.account, got.info.stdout.split('\n').slice(0, -1), `${name}: the page's account is not info's of its WAV`);
  assert.strictEqual(got.info.status, 0, `${name}: info of the WAV: ${got.info.stdout}`);
  assert.strictEqual(got.status, '0', `${name}: the take is not whole`);
  assert.match(got.summary, /^tape-\d{8}-\d{6}\.wav: \d+:\d\d\.\d recorded, 6 records$/, `${name}: the summary`);
}

// Under load: what is read is read right, and what is missing is a fault.
function checkLoadedRun(tapeMade, got) {
  const lost = got.live.filter((line) => kLost.test(line));
  const read = recordLines(got.live);
  const good = read.filter((line) => tapeMade.records.includes(line));
  if (lost.length === 0) {
    assert.deepStrictEqual(read, tapeMade.records,
                           `under load: a record torn or missing, and no sound lost told; told live:\n${got.live.join('\n')}`);
    assert.deepStrictEqual(got.account, got.info.stdout.split('\n').slice(0, -1), 'under load: the account is not info\'s');
    assert.strictEqual(got.status, '0');
    return 'nothing lost';
  }
  assert.ok(lost.every((line) => got.account.includes(line)), 'under load: a loss told live is missing from the account');
  assert.strictEqual(got.status, '1', 'under load: sound lost, yet the take is whole');
  return `${lost.length} losses told (${lost.join('; ').trim()}), ${good.length} of 6 records good`;
}

// --- Play to the KIM-1 -------------------------------------------------------

async function playRun(address) {
  const folder = path.join(outputDir, 'play');
  fs.mkdirSync(folder, { recursive: true });
  const browser = await launch(folder, ['--autoplay-policy=no-user-gesture-required']);
  try {
    const page = await browser.newPage();
    // Every buffer the page starts, as it goes to the sound card.
    await page.evaluateOnNewDocument(() => {
      window.playedBuffers = [];
      const start = AudioBufferSourceNode.prototype.start;
      AudioBufferSourceNode.prototype.start = function (when, ...rest) {
        window.playedBuffers.push({ when, samples: Array.from(this.buffer.getChannelData(0)), rate: this.buffer.sampleRate });
        return start.call(this, when, ...rest);
      };
    });
    await page.goto(address, { timeout: kBound });
    await page.waitForFunction(() => document.body.dataset.ready === 'true', { timeout: kBound });
    await (await page.$('#play-file')).uploadFile(path.join(inputs, 'count.ptp'));
    await page.select('#play-speed', '6');
    await page.focus('#play-start');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => / -> default$/m.test(document.getElementById('play-lines').textContent),
                               { timeout: kBound * 2 });
    const played = await page.evaluate(() => ({ buffers: window.playedBuffers, lines: document.getElementById('play-lines').textContent }));
    // Back to back, sample for sample.
    let at = played.buffers[0].when;
    const all = [];
    for (const buffer of played.buffers) {
      assert.strictEqual(buffer.rate, 44100);
      assert.ok(Math.abs(buffer.when - at) < 1e-6, 'a gap or an overlap between two played blocks');
      at += buffer.samples.length / buffer.rate;
      for (const sample of buffer.samples) all.push(sample);
    }
    const wav = madeByTape(['wav', '-o', 'count6.wav', '--hypertape', '6', 'count.ptp']);
    const expected = readWav(path.join(inputs, 'count6.wav')).samples;
    assert.strictEqual(all.length, expected.length, 'the page played another length than wav writes');
    // The module's sine is not the C library's: a 16-bit step or two apart.
    for (let i = 0; i < all.length; ++i) {
      if (Math.abs(all[i] * 32767 - expected[i]) > kPlayedSteps) assert.fail(`sample ${i} differs: ${all[i]} against ${expected[i]}`);
    }
    // And what was played reads back as the tape.
    writeWav(path.join(folder, 'played.wav'), 44100, [Int16Array.from(all, (sample) => Math.round(sample * 32767))]);
    const readBack = tape(['info', 'played.wav'], folder);
    assert.strictEqual(readBack.status, 0, `the played sound does not read clean: ${readBack.stdout}`);
    assert.deepStrictEqual(recordLines(readBack.stdout.split('\n')),
                           recordLines(tape(['info', 'count6.wav']).stdout.split('\n')), 'the played record reads otherwise');
    const wavLine = wav.stderr.split('\n')[0].replace(/ -> count6\.wav$/, ' -> default');
    assert.deepStrictEqual(played.lines.split('\n').slice(0, -1), [wavLine]);
    // Stop while a normal-speed tape plays: it says so, and plays no more.
    await page.select('#play-speed', '1');
    await page.focus('#play-start');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => !document.getElementById('play-stop').disabled, { timeout: kBound });
    await page.keyboard.press('Enter');  // the focus is on Stop
    await page.waitForFunction(() => /playing stopped/.test(document.getElementById('play-lines').textContent), { timeout: kBound });
    assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'play-start');
    await page.setViewport({ width: 360, height: 800 });
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(overflow <= 0, `at 360 px the page is ${overflow} px too wide`);
    await page.screenshot({ path: path.join(outputDir, 'live-360x800.png'), fullPage: true });
    return `${all.length} samples as wav writes them`;
  } finally {
    await browser.close();
  }
}

// The browser's renderers (the page's thread, its worker, the track's
// capture) stopped for kStallMs every kStallEveryMs, as a machine short of
// memory or a debugger stops them: the sound meanwhile waits in the
// browser's queues, or is dropped from them.
const kStallMs = 60;
const kStallEveryMs = 700;

function renderersOf(browserPid) {
  const parentOf = new Map();
  const renderers = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      parentOf.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
      if (fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8').includes('--type=renderer')) renderers.push(Number(entry));
    } catch (error) {
      // Gone meanwhile.
    }
  }
  const descends = (pid) => {
    for (let at = pid; at > 1; at = parentOf.get(at) || 0) if (at === browserPid) return true;
    return false;
  };
  return renderers.filter(descends);
}

function stallRenderers(browserPid) {
  const renderers = renderersOf(browserPid);
  assert.ok(renderers.length > 0, 'no renderer of the browser found to stop');
  const signal = (name) => { for (const pid of renderers) { try { process.kill(pid, name); } catch (error) { /* gone */ } } };
  let resume = null;
  const timer = setInterval(() => {
    signal('SIGSTOP');
    resume = setTimeout(() => signal('SIGCONT'), kStallMs);
  }, kStallEveryMs);
  return {
    end() {
      clearInterval(timer);
      clearTimeout(resume);
      signal('SIGCONT');
    },
  };
}

// Every core kept busy while `work` runs.
async function underLoad(work) {
  const busy = os.cpus().map(() => childProcess.spawn(process.execPath, ['-e', 'for (;;) {}'], { stdio: 'ignore' }));
  try {
    return await work();
  } finally {
    for (const child of busy) child.kill();
  }
}

async function main() {
  const tapeMade = makeTape();
  const { server, address } = await startServer(serveJs, site);
  let passed = 0;
  try {
    for (let run = 1; run <= kQuietRuns; ++run) {
      const audioGraph = run === kQuietRuns;
      const got = await recordRun(run, tapeMade, address, { audioGraph });
      checkQuietRun(run, tapeMade, got);
      console.log(`ok - record run ${run}${audioGraph ? ' (through the audio graph)' : ''}: 6 records read live, ` +
                  `the account is info's of the WAV (the core busy ${(100 * got.busyShare).toFixed(1)}% of the take's time)`);
      ++passed;
    }
    const loaded = await underLoad(() => recordRun('load', tapeMade, address, { stalled: true }));
    console.log(`ok - record under load: ${checkLoadedRun(tapeMade, loaded)} ` +
                `(the core busy ${(100 * loaded.busyShare).toFixed(1)}% of the take's time)`);
    ++passed;
    console.log(`ok - play to the KIM-1: ${await playRun(address)}`);
    ++passed;
  } finally {
    server.kill();
  }
  console.log(`${passed} passed, 0 failed`);
}

main().catch((error) => {
  console.error(error.stack || String(error));
  process.exit(1);
});
