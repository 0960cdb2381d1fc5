// SPDX-License-Identifier: MIT
// The page: files in, each file's account and texts out. The core runs in a
// worker (worker.js). A WAV goes to the worker as it is, which hands it to
// the core a slice at a time: the core turns the samples into floats as
// libsndfile does, so that the page reads what vellmor-convert reads, to the
// bit, and a long recording never sits in memory whole (a browser's
// decodeAudioData gives all of it at once, and its own rounding). Any other
// recording is first decoded to samples by the browser, at the file's own
// sample rate, since the core has no other sound codecs.
// The page runs as soon as it arrives, before the rest of the document: it
// compiles the core and starts the worker meanwhile, and hands the compiled
// core to the worker; the rest waits for the document.
'use strict';

// What the options' boxes ask of the core (OptionBits in bindings.cpp).
const kLf = 1;
const kKeepTabs = 2;
const kDamaged = 4;
const kListing = 8;
// How much of a file tells its form.
const kHeadSize = 4096;
const kFaultPrefix = 'vellmor-convert: ';

// What Cancel throws into the work it stops.
class Cancelled extends Error {}

const waiting = new Map();
// What the worker tells unasked (a live take's lines), by kind: live.js.
const workerEvents = {};
let nextRequest = 1;
let worker = null;
let workerStarted = null;

// The core, compiled (the page's head has it fetched already). A host that
// serves .wasm under another type makes the streaming compiler refuse it:
// then from its bytes.
function compileCore() {
  const fetchCore = () => fetch('vellmor.wasm', { credentials: 'same-origin' });
  return WebAssembly.compileStreaming(fetchCore()).catch(() =>
    fetchCore().then((response) => response.arrayBuffer()).then((bytes) => WebAssembly.compile(bytes)));
}

// The worker, with the core loaded.
function startWorker() {
  worker = new Worker('worker.js');
  compileCore().then((core) => worker.postMessage({ kind: 'core', core }),
                     (error) => worker.postMessage({ kind: 'core', failure: String(error) }));
  workerStarted = new Promise((resolve, reject) => {
    worker.onmessage = (event) => {
      const reply = event.data;
      if (reply.kind === 'ready') return resolve(reply);
      if (reply.kind === 'broken') return reject(new Error(reply.failure));
      if (reply.kind === 'progress') return showProgress(reply.fraction);
      if (workerEvents[reply.kind]) return workerEvents[reply.kind](reply);
      const settle = waiting.get(reply.id);
      waiting.delete(reply.id);
      if (!settle) return;
      if (reply.cancelled) settle.reject(new Cancelled('cancelled'));
      else if (reply.failure) settle.reject(new Error(reply.failure));
      else settle.resolve(reply);
    };
  });
  return workerStarted;
}
startWorker();

// Counts the cancels: work started before one stops at its next step. The
// worker stops its reading between two blocks; it is never ended, since a
// new one would have to load the page's files again, which must not need
// the network once the page is there.
let cancels = 0;

function cancelWork() {
  ++cancels;
  worker.postMessage({ kind: 'cancel' });
}

async function ask(request, transfer = []) {
  await workerStarted;
  return new Promise((resolve, reject) => {
    const id = nextRequest++;
    waiting.set(id, { resolve, reject });
    worker.postMessage({ ...request, id }, transfer);
  });
}

// --- Progress while a recording is read, as the window shows it -------------

// The page's elements, found once the document is parsed (wirePage).
let progressPanel, progressBar, results, state, fileInput, dropZone;

function beginProgress(name) {
  document.getElementById('progress-label').textContent = `Reading the recording ${name}`;
  progressBar.removeAttribute('value');  // the browser's own decoding tells no progress
  progressPanel.hidden = false;
}

function showProgress(fraction) {
  if (!progressPanel.hidden) progressBar.value = fraction;
}

function endProgress() {
  progressPanel.hidden = true;
}

// --- The sample rate a sound file was made at, from its header ----------

function u32le(bytes, at) { return (bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24) >>> 0; }
function u32be(bytes, at) { return (bytes[at] << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3]) >>> 0; }
function mark(bytes, at, text) {
  for (let i = 0; i < text.length; ++i) if (bytes[at + i] !== text.charCodeAt(i)) return false;
  return true;
}

function wavRate(bytes) {
  for (let at = 12; at + 8 <= bytes.length;) {
    const size = u32le(bytes, at + 4);
    if (mark(bytes, at, 'fmt ')) return u32le(bytes, at + 12);
    at += 8 + size + (size & 1);
  }
  return 0;
}

function aiffRate(bytes) {
  for (let at = 12; at + 8 <= bytes.length;) {
    const size = u32be(bytes, at + 4);
    if (mark(bytes, at, 'COMM')) {
      const e = at + 16;  // an 80-bit extended number
      const exponent = ((bytes[e] & 0x7F) << 8 | bytes[e + 1]) - 16383;
      return Math.round(u32be(bytes, e + 2) * 2 ** (exponent - 31));
    }
    at += 8 + size + (size & 1);
  }
  return 0;
}

function flacStreamRate(bytes, info) {
  return bytes[info + 10] << 12 | bytes[info + 11] << 4 | bytes[info + 12] >> 4;
}

function oggRate(bytes) {
  const packet = 27 + bytes[26];
  if (bytes[packet] === 1 && mark(bytes, packet + 1, 'vorbis')) return u32le(bytes, packet + 12);
  if (mark(bytes, packet, 'OpusHead')) return 48000;  // Opus always decodes at 48 kHz
  if (mark(bytes, packet, '\x7FFLAC')) return flacStreamRate(bytes, packet + 17);
  return 0;
}

function mpegRate(bytes) {
  let at = 0;
  if (mark(bytes, 0, 'ID3')) at = 10 + ((bytes[6] & 0x7F) << 21 | (bytes[7] & 0x7F) << 14 | (bytes[8] & 0x7F) << 7 | (bytes[9] & 0x7F));
  for (; at + 4 <= bytes.length; ++at) {
    if (bytes[at] !== 0xFF || (bytes[at + 1] & 0xE0) !== 0xE0) continue;
    const version = bytes[at + 1] >> 3 & 3;
    const index = bytes[at + 2] >> 2 & 3;
    if (version === 1 || index === 3) continue;
    const rate = [44100, 48000, 32000][index];
    return version === 3 ? rate : version === 2 ? rate / 2 : rate / 4;
  }
  return 0;
}

// 0 when the header does not say.
function soundRate(bytes) {
  if ((mark(bytes, 0, 'RIFF') || mark(bytes, 0, 'RF64')) && mark(bytes, 8, 'WAVE')) return wavRate(bytes);
  if (mark(bytes, 0, 'FORM') && (mark(bytes, 8, 'AIFF') || mark(bytes, 8, 'AIFC'))) return aiffRate(bytes);
  if (mark(bytes, 0, 'fLaC')) return flacStreamRate(bytes, 8);
  if (mark(bytes, 0, 'OggS')) return oggRate(bytes);
  if (mark(bytes, 0, '.snd')) return u32be(bytes, 16);
  return mpegRate(bytes);
}

// The browser's own decoders, at the file's rate so that nothing is
// resampled. Rejects when the browser cannot decode the file.
async function decodeSound(buffer) {
  const rate = soundRate(new Uint8Array(buffer, 0, Math.min(buffer.byteLength, 1 << 16)));
  // Outside what the core reads, the core's refusal says why: no samples.
  if (rate > 0 && (rate < 11025 || rate > 768000)) return { rate, channelCount: 1, channels: [] };
  const context = new OfflineAudioContext(1, 1, rate || 48000);
  const audio = await context.decodeAudioData(buffer);
  const channels = [];
  for (let c = 0; c < audio.numberOfChannels; ++c) channels.push(audio.getChannelData(c));
  return { rate: audio.sampleRate, channelCount: audio.numberOfChannels, channels };
}

// --- One file ------------------------------------------------------------

// Throws Cancelled when Cancel came since `started` was taken from `cancels`.
function checkNotCancelled(started) {
  if (cancels !== started) throw new Cancelled('cancelled');
}

// A WAV's slice size for the worker; 0 for its own. The page's tests set
// data-slice-bytes on the body to cut records across slices.
function sliceBytes() {
  return Number(document.body.dataset.sliceBytes) || 0;
}

async function soundKindOf(file) {
  const { soundKind } = await ask({ kind: 'soundKind', head: await file.slice(0, kHeadSize).arrayBuffer() });
  return soundKind;
}

function convertBytes(file, buffer, options) {
  return ask({ kind: 'convertBytes', name: file.name, bytes: buffer, options }, [buffer]);
}

async function convert(file, options) {
  const started = cancels;
  const soundKind = await soundKindOf(file);
  if (soundKind === 0) return convertBytes(file, await file.arrayBuffer(), options);
  beginProgress(file.name);
  if (soundKind === 1) {
    const outcome = await ask({ kind: 'convertWav', name: file.name, file, sliceBytes: sliceBytes(), options });
    if (!outcome.notWav) return outcome;
  }
  const buffer = await file.arrayBuffer();
  let sound;
  try {
    sound = await decodeSound(buffer.slice(0));
    checkNotCancelled(started);
  } catch (error) {
    if (error instanceof Cancelled) throw error;
    // MPEG audio the browser cannot decode is a dump, as on the command line.
    if (soundKind === 2) return convertBytes(file, buffer, options);
    return ask({ kind: 'refuse', name: file.name, reason: 'Not a sound file' });
  }
  const transfer = sound.channels.map((samples) => samples.buffer);
  return ask({ kind: 'convertSound', name: file.name, options, ...sound }, transfer);
}

// One take of --merge: a WAV in slices, else the samples the browser decodes.
async function addTake(file, started) {
  const soundKind = await soundKindOf(file);
  checkNotCancelled(started);
  if (soundKind === 0) {
    return ask({ kind: 'mergeRefuse', name: file.name, reason: 'Not a recording: --merge takes recordings only' });
  }
  beginProgress(file.name);
  if (soundKind === 1) {
    const added = await ask({ kind: 'mergeWav', name: file.name, file, sliceBytes: sliceBytes() });
    if (!added.notWav) return added;
  }
  let sound;
  try {
    sound = await decodeSound(await file.arrayBuffer());
    checkNotCancelled(started);
  } catch (error) {
    if (error instanceof Cancelled) throw error;
    return ask({ kind: 'mergeRefuse', name: file.name, reason: 'Not a sound file' });
  }
  return ask({ kind: 'mergeSound', name: file.name, ...sound }, sound.channels.map((samples) => samples.buffer));
}

// --merge: every file a take of one tape, told as one.
async function convertTakes(files, options) {
  const started = cancels;
  await ask({ kind: 'mergeStart', options });
  for (const file of files) await addTake(file, started);
  checkNotCancelled(started);
  return ask({ kind: 'mergeFinish' });
}

// --- What the page shows -------------------------------------------------

function element(tag, className, text) {
  const made = document.createElement(tag);
  if (className) made.className = className;
  if (text !== undefined) made.textContent = text;
  return made;
}

// Every file offered so far, by name, for the zip; the first of a name is
// kept, as the converter never writes over a file it wrote in the same run.
const allFiles = {};

function offerAll(outputs) {
  for (const output of outputs) if (!(output.name in allFiles)) allFiles[output.name] = output.bytes;
  if (Object.keys(allFiles).length === 0) return;
  const link = document.getElementById('all-link');
  if (link.href) URL.revokeObjectURL(link.href);
  link.href = URL.createObjectURL(new Blob([fflate.zipSync(allFiles)], { type: 'application/zip' }));
  document.getElementById('all').hidden = false;
}

function show(title, outcome) {
  const article = element('article', 'file');
  article.dataset.status = String(outcome.status);
  article.append(element('h2', '', title));
  const account = element('pre', 'account');
  for (const line of outcome.lines.split('\n').slice(0, -1)) {
    account.append(element('span', line.startsWith(kFaultPrefix) ? 'fault' : '', line), '\n');
  }
  if (account.childNodes.length > 0) article.append(account);
  if (outcome.outputs.length > 0) {
    const list = element('ul', 'outputs');
    for (const output of outcome.outputs) {
      const link = element('a', '', output.name);
      link.download = output.name;
      link.href = URL.createObjectURL(new Blob([output.bytes], { type: 'application/octet-stream' }));
      const item = element('li');
      item.append(link, ` (${output.bytes.length} bytes)`);
      list.append(item);
    }
    article.append(list);
  }
  results.append(article);
  offerAll(outcome.outputs);
}

function chosenOptions() {
  return (document.getElementById('lf').checked ? kLf : 0) |
         (document.getElementById('keep-tabs').checked ? kKeepTabs : 0) |
         (document.getElementById('damaged').checked ? kDamaged : 0) |
         (document.getElementById('listing').checked ? kListing : 0);
}

// Shows what `work` gives under `title`, or why it failed.
// A cancelled file shows nothing, as the window opens nothing.
async function showOutcome(title, work) {
  state.textContent = `Reading ${title}…`;
  try {
    show(title, await work());
  } catch (error) {
    if (!(error instanceof Cancelled)) {
      show(title, { status: 1, lines: `${kFaultPrefix}${title}: ${error.message}\n`, outputs: [] });
    }
  } finally {
    endProgress();
  }
}

let work = Promise.resolve();

function take(files) {
  const options = chosenOptions();
  if (document.getElementById('merge').checked && files.length > 0) {
    const title = files.map((file) => file.name).join(', ');
    work = work.then(() => showOutcome(title, () => convertTakes(files, options)));
  } else {
    for (const file of files) work = work.then(() => showOutcome(file.name, () => convert(file, options)));
  }
  work = work.then(() => { state.textContent = 'Ready.'; });
}

function wirePage() {
  progressPanel = document.getElementById('progress-panel');
  progressBar = document.getElementById('progress');
  results = document.getElementById('results');
  state = document.getElementById('state');
  fileInput = document.getElementById('files');
  dropZone = document.getElementById('drop-zone');
  // Nothing is sent anywhere: Enter in the form must not try to.
  document.getElementById('choose').addEventListener('submit', (event) => event.preventDefault());
  fileInput.addEventListener('change', () => {
    take(Array.from(fileInput.files));
    fileInput.value = '';
  });
  dropZone.addEventListener('dragover', (event) => {
    event.preventDefault();
    dropZone.classList.add('over');
  });
  dropZone.addEventListener('dragleave', () => dropZone.classList.remove('over'));
  dropZone.addEventListener('drop', (event) => {
    event.preventDefault();
    dropZone.classList.remove('over');
    take(Array.from(event.dataTransfer.files));
  });
  document.getElementById('cancel').addEventListener('click', cancelWork);
}

const parsed = new Promise((resolve) => {
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', resolve, { once: true });
  else resolve();
}).then(wirePage);
// The zip library (fflate.js) loads beside the worker, not before it; the
// page says it is ready only once that is there too, since from then on it
// must need nothing from the network.
const loaded = new Promise((resolve) => {
  if (document.readyState === 'complete') resolve();
  else window.addEventListener('load', resolve, { once: true });
}).then(() => {
  if (typeof fflate === 'undefined') throw new Error('fflate.js did not load');
});

Promise.all([parsed, loaded, workerStarted]).then(() => {
  state.textContent = 'Ready.';
  document.body.dataset.ready = 'true';
}, (error) => parsed.then(() => {
  state.textContent = `The page cannot run here: ${error.message}`;
}));
