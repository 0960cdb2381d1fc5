// SPDX-License-Identifier: MIT
// Runs the core (vellmor.wasm) away from the page, so that a long recording
// never stops it from answering. One message in, one answer out, in order.
'use strict';

// The page compiles the core while this worker starts and hands it over in
// its first message; vellmor.js would fetch it only once it has run.
let coreGiven;
const compiled = new Promise((resolve, reject) => {
  coreGiven = ({ core, failure }) => (core ? resolve(core) : reject(new Error(failure)));
});
importScripts('vellmor.js');

const encoder = new TextEncoder();
const decoder = new TextDecoder();
let vellmor = null;

// A C string in the module's memory, freed by the caller.
function cString(text) {
  const bytes = encoder.encode(text);
  const at = vellmor._malloc(bytes.length + 1);
  vellmor.HEAPU8.set(bytes, at);
  vellmor.HEAPU8[at + bytes.length] = 0;
  return at;
}

function copyIn(bytes) {
  const at = vellmor._malloc(Math.max(1, bytes.length));
  vellmor.HEAPU8.set(bytes, at);
  return at;
}

// Calls `work` with a cell for the result's size; unpacks what it returns
// (see Outcome::Packed in bindings.cpp).
function outcomeOf(work) {
  const sizeCell = vellmor._malloc(4);
  try {
    const at = work(sizeCell);
    const size = vellmor.HEAPU32[sizeCell >> 2];
    const packed = vellmor.HEAPU8.slice(at, at + size);
    const view = new DataView(packed.buffer);
    let offset = 0;
    const number = () => { const value = view.getUint32(offset, true); offset += 4; return value; };
    const field = () => { const length = number(); const bytes = packed.subarray(offset, offset + length); offset += length; return bytes; };
    const status = number();
    const lines = decoder.decode(field());
    const outputs = [];
    for (let count = number(); count > 0; --count) {
      const name = decoder.decode(field());
      outputs.push({ name, bytes: field().slice() });
    }
    return { status, lines, outputs };
  } finally {
    vellmor._free(sizeCell);
  }
}

function convertBytes({ name, bytes, options }) {
  const nameAt = cString(name);
  const bytesAt = copyIn(new Uint8Array(bytes));
  try {
    return outcomeOf((size) => vellmor._vellmor_convert_bytes(nameAt, bytesAt, bytes.byteLength, options, size));
  } finally {
    vellmor._free(bytesAt);
    vellmor._free(nameAt);
  }
}

// The samples in the module's memory, interleaved as the core reads them.
function soundIn(rate, channelCount, channels) {
  const frames = channels.length > 0 ? channels[0].length : 0;
  const sound = vellmor._vellmor_sound_new(rate, channelCount, frames);
  const at = vellmor._vellmor_sound_samples(sound) >> 2;
  const heap = vellmor.HEAPF32;
  if (channelCount === 1 && channels.length === 1) {
    heap.set(channels[0], at);
  } else {
    channels.slice(0, Math.max(0, channelCount)).forEach((samples, channel) => {
      for (let frame = 0; frame < frames; ++frame) {
        heap[at + frame * channelCount + channel] = samples[frame];
      }
    });
  }
  return sound;
}

// Blocks of the core's reading in one call: a few milliseconds.
const kBlocksPerStep = 16;
// How long the core reads between two looks at the messages: short enough
// that Cancel is heard at once, long enough to cost nothing.
const kStepMilliseconds = 20;
// A WAV's slices: a few MB at a time, never the whole file. The page may
// ask for smaller ones (its tests do, to cut records apart).
const kSliceBytes = 4 << 20;
// The first bytes of a WAV read for its header, and the most read when
// chunks before the samples (LIST, ...) are longer.
const kWavHeadBytes = 1 << 16;
const kLargestWavHead = 64 << 20;
const kStepDone = 1;
const kStepWaiting = 2;
let cancelRequested = false;

class Cancelled extends Error {}

// A task of its own, behind any message already come (a Cancel among
// them): setTimeout(0) would wait 4 ms each time once nested.
const wakeChannel = new MessageChannel();
const sleepers = [];
wakeChannel.port1.onmessage = () => sleepers.shift()();
function nextTask() {
  return new Promise((wake) => {
    sleepers.push(wake);
    wakeChannel.port2.postMessage(null);
  });
}

// Steps the reading until it is done, waits for samples, or has had its time.
function stepAWhile(reading) {
  const until = performance.now() + kStepMilliseconds;
  for (;;) {
    const state = vellmor._vellmor_reading_step(reading, kBlocksPerStep);
    if (state !== 0 || performance.now() >= until) return state;
  }
}

// Reads until done, its progress told between steps; `feed` gives the
// samples the reading waits for. The core's finished reading, or Cancelled.
async function finishReading(reading, feed) {
  try {
    for (;;) {
      const state = stepAWhile(reading);
      if (state === kStepDone) return reading;
      postMessage({ kind: 'progress', fraction: vellmor._vellmor_reading_fraction(reading) });
      if (state === kStepWaiting) await feed(reading);
      else await nextTask();
      if (cancelRequested) throw new Cancelled();
    }
  } catch (error) {
    // Cancelled, or a file that can no longer be read (changed on disk).
    vellmor._vellmor_reading_free(reading);
    throw error;
  }
}

// The recording read a few blocks at a time from samples the browser decoded.
function readSound(name, rate, channelCount, channels) {
  cancelRequested = false;
  const sound = soundIn(rate, channelCount, channels);
  const nameAt = cString(name);
  const reading = vellmor._vellmor_reading_new(nameAt, sound);
  vellmor._free(nameAt);
  return finishReading(reading, nextTask);
}

// The reading of a WAV the core reads in slices, from as much of its head
// as the header needs; 0 for a file the browser's decoder is to read.
async function wavReading(name, file) {
  const nameAt = cString(name);
  const neededAt = vellmor._malloc(8);
  try {
    for (let headSize = kWavHeadBytes; ;) {
      const head = new Uint8Array(await file.slice(0, headSize).arrayBuffer());
      const headAt = copyIn(head);
      const reading = vellmor._vellmor_wav_reading_new(nameAt, headAt, head.length, file.size, neededAt);
      vellmor._free(headAt);
      if (reading) return reading;
      const needed = vellmor.HEAPF64[neededAt >> 3];
      if (needed <= head.length || needed > kLargestWavHead) return 0;
      headSize = needed;
    }
  } finally {
    vellmor._free(neededAt);
    vellmor._free(nameAt);
  }
}

// Hands the reading the slice of the file it waits for: from its first
// sample again when it reads another channel. Reading a slice lets the
// messages in, a Cancel among them.
function sliceFeeder(file, sliceBytes) {
  return async (reading) => {
    const at = vellmor._vellmor_reading_next_byte(reading);
    const end = Math.min(vellmor._vellmor_reading_data_end(reading), at + sliceBytes);
    const bytes = new Uint8Array(await file.slice(at, end).arrayBuffer());
    // The room first: making it may grow the module's memory, which gives
    // HEAPU8 a new buffer.
    const room = vellmor._vellmor_reading_slice_room(reading, bytes.length);
    vellmor.HEAPU8.set(bytes, room);
    vellmor._vellmor_reading_feed(reading, bytes.length);
  };
}

// A WAV read slice by slice, or null when the browser's decoder is to read it.
async function readWav(name, file, sliceBytes) {
  cancelRequested = false;
  const reading = await wavReading(name, file);
  if (!reading) return null;
  if (cancelRequested) {
    vellmor._vellmor_reading_free(reading);
    throw new Cancelled();
  }
  return finishReading(reading, sliceFeeder(file, sliceBytes || kSliceBytes));
}

async function convertSound({ name, rate, channelCount, channels, options }) {
  const reading = await readSound(name, rate, channelCount, channels);
  return outcomeOf((size) => vellmor._vellmor_convert_sound(reading, options, size));
}

async function convertWav({ name, file, sliceBytes, options }) {
  const reading = await readWav(name, file, sliceBytes);
  if (!reading) return { notWav: true };
  return outcomeOf((size) => vellmor._vellmor_convert_sound(reading, options, size));
}

function refuse({ name, reason }) {
  const nameAt = cString(name);
  const reasonAt = cString(reason);
  try {
    return outcomeOf((size) => vellmor._vellmor_refuse(nameAt, reasonAt, size));
  } finally {
    vellmor._free(reasonAt);
    vellmor._free(nameAt);
  }
}

function soundKind({ head }) {
  const headAt = copyIn(new Uint8Array(head));
  try {
    return { soundKind: vellmor._vellmor_sound_kind(headAt, head.byteLength) };
  } finally {
    vellmor._free(headAt);
  }
}

// --merge: the takes one by one into one conversion, then its outcome.
let merge = 0;

function mergeStart({ options }) {
  merge = vellmor._vellmor_merge_new(options);
  return {};
}

// A take's reading added to the merge; a cancelled one ends the merge.
async function mergeReading(read) {
  let reading;
  try {
    reading = await read();
  } catch (error) {
    vellmor._vellmor_merge_free(merge);
    merge = 0;
    throw error;
  }
  if (!reading) return { notWav: true };
  vellmor._vellmor_merge_add_sound(merge, reading);
  return {};
}

function mergeSound({ name, rate, channelCount, channels }) {
  return mergeReading(() => readSound(name, rate, channelCount, channels));
}

function mergeWav({ name, file, sliceBytes }) {
  return mergeReading(() => readWav(name, file, sliceBytes));
}

function mergeRefuse({ name, reason }) {
  const nameAt = cString(name);
  const reasonAt = cString(reason);
  vellmor._vellmor_merge_refuse(merge, nameAt, reasonAt);
  vellmor._free(reasonAt);
  vellmor._free(nameAt);
  return {};
}

function mergeFinish() {
  const finished = merge;
  merge = 0;
  return outcomeOf((size) => vellmor._vellmor_merge_finish(finished, size));
}

// --- Record from cassette --------------------------------------------------

// A C string the core handed out, read before its next call.
function textAt(at, sizeCell) {
  const size = vellmor.HEAPU32[sizeCell >> 2];
  return decoder.decode(vellmor.HEAPU8.subarray(at, at + size));
}

function takeText(getter) {
  const sizeCell = vellmor._malloc(4);
  try {
    return textAt(getter(sizeCell), sizeCell);
  } finally {
    vellmor._free(sizeCell);
  }
}

let take = 0;

// What the take has to tell since it last told: its lines, level and time.
function tellTake() {
  postMessage({
    kind: 'take',
    lines: takeText((size) => vellmor._vellmor_take_lines(take, size)),
    rows: takeText((size) => vellmor._vellmor_take_rows(take, size)),
    peak: vellmor._vellmor_take_peak(take),
    seconds: vellmor._vellmor_take_seconds(take),
  });
}

// The time the core took for the take, against its length: how far this
// machine is from falling behind the sound.
let takeBusy = 0;

// The page hears of the take at the pace of the audio thread's blocks.
const kToldFrames = 2048;
let untold = 0;

// One block of `frames` into the take, `channels` interleaved: `fill`
// writes them into the core's room for it, `place` feeds it at its place.
function feedTake(frames, channels, fill, place) {
  const started = performance.now();
  const at = vellmor._vellmor_take_block(take, frames, channels) >> 2;
  fill(vellmor.HEAPF32.subarray(at, at + frames * channels));
  place();
  untold += frames;
  if (untold >= kToldFrames) {
    untold = 0;
    tellTake();
  }
  takeBusy += performance.now() - started;
}

function finishTake({ position }) {
  vellmor._vellmor_take_finish(take, position);
  tellTake();
  const account = takeText((size) => vellmor._vellmor_take_account(take, size));
  const list = takeText((size) => vellmor._vellmor_take_list(take, size));
  const summary = takeText((size) => vellmor._vellmor_take_summary(take, size));
  const whole = vellmor._vellmor_take_whole(take) === 1;
  const seconds = vellmor._vellmor_take_seconds(take);
  const sizeCell = vellmor._malloc(4);
  const wavAt = vellmor._vellmor_take_wav(take, sizeCell);
  const bytes = vellmor.HEAPU8.slice(wavAt, wavAt + vellmor.HEAPU32[sizeCell >> 2]);
  vellmor._free(sizeCell);
  vellmor._vellmor_take_free(take);
  take = 0;
  postMessage({ kind: 'takeEnded', account, list, summary, whole, seconds, busySeconds: takeBusy / 1000, wav: bytes.buffer }, [bytes.buffer]);
}

function newTake(name, rate) {
  if (take) vellmor._vellmor_take_free(take);
  const nameAt = cString(name);
  take = vellmor._vellmor_take_new(nameAt, rate);
  takeBusy = 0;
  untold = 0;
  vellmor._free(nameAt);
}

// The microphone's sound as the browser captured it (a MediaStreamTrackProcessor's
// AudioData, each stamped with its capture time), read here and nowhere
// else: a block that never came shows in the stamps. It ends when the
// page stops the track.
async function readStamped(name, rate, stream) {
  const reader = stream.getReader();
  for (;;) {
    const { value: data, done } = await reader.read();
    if (done) break;
    try {
      if (!take) newTake(name, data.sampleRate);
      feedTake(data.numberOfFrames, data.numberOfChannels,
               (room) => data.copyTo(room, { planeIndex: 0, format: 'f32' }),
               () => vellmor._vellmor_take_feed_stamped(take, data.timestamp));
    } finally {
      data.close();
    }
  }
  if (!take) newTake(name, rate);
  finishTake({ position: -1 });
}

// The blocks come straight from the capture's audio thread over `port`
// (an AudioWorklet's, where the browser has no MediaStreamTrackProcessor),
// or from the track itself as a stream of stamped blocks.
function takeStart({ name, rate, port, stream }) {
  if (stream) {
    if (take) vellmor._vellmor_take_free(take);
    take = 0;
    // A block the core cannot take: the take so far is kept, and why it ended told.
    readStamped(name, rate, stream).catch((error) => {
      postMessage({ kind: 'takeFailed', failure: String(error) });
      if (take) finishTake({ position: -1 });
    });
    return {};
  }
  newTake(name, rate);
  port.onmessage = (event) => {
    if (!take) return;
    const { kind, position, samples } = event.data;
    if (kind === 'block') {
      feedTake(samples.length, 1, (room) => room.set(samples), () => vellmor._vellmor_take_feed(take, position));
    } else if (kind === 'end') {
      finishTake(event.data);
    }
  };
  return {};
}

// Sound the browser says was lost: 0 not taken, 1 lost by the device.
function takeLose({ lossKind, frames }) {
  if (take) vellmor._vellmor_take_lose(take, lossKind, frames);
  return {};
}

// --- Play to the KIM-1 ------------------------------------------------------

let playback = 0;

function playStart({ name, bytes, address, hypertape, rate }) {
  if (playback) vellmor._vellmor_play_free(playback);
  const nameAt = cString(name);
  const bytesAt = copyIn(new Uint8Array(bytes));
  playback = vellmor._vellmor_play_new(nameAt, bytesAt, bytes.byteLength, address, hypertape, rate);
  vellmor._free(bytesAt);
  vellmor._free(nameAt);
  const lines = takeText((size) => vellmor._vellmor_play_lines(playback, size));
  const total = vellmor._vellmor_play_total(playback);
  if (total < 0) {
    vellmor._vellmor_play_free(playback);
    playback = 0;
  }
  return { lines, total };
}

function playNext({ wanted }) {
  const countCell = vellmor._malloc(4);
  const at = vellmor._vellmor_play_next(playback, wanted, countCell) >> 2;
  const samples = vellmor.HEAPF32.slice(at, at + vellmor.HEAPU32[countCell >> 2]);
  vellmor._free(countCell);
  return { samples, transfer: [samples.buffer] };
}

// The lines `play` says at its end, and the playback let go.
function playEnd({ target }) {
  if (!playback) return { lines: '' };
  let lines = '';
  if (target) {
    const targetAt = cString(target);
    lines = takeText((size) => vellmor._vellmor_play_played(playback, targetAt, size));
    vellmor._free(targetAt);
  }
  vellmor._vellmor_play_free(playback);
  playback = 0;
  return { lines };
}

const handlers = {
  soundKind, convertBytes, convertSound, convertWav, refuse, mergeStart, mergeSound, mergeWav,
  mergeRefuse, mergeFinish,
  takeStart, takeLose, playStart, playNext, playEnd,
};

async function answer(request) {
  let reply;
  try {
    reply = await handlers[request.kind](request);
  } catch (error) {
    reply = error instanceof Cancelled ? { cancelled: true } : { failure: String(error) };
  }
  reply.id = request.id;
  const transfer = reply.transfer || (reply.outputs || []).map((output) => output.bytes.buffer);
  delete reply.transfer;
  postMessage(reply, transfer);
}

const broken = (error) => postMessage({ kind: 'broken', failure: String(error) });
let ready = createVellmor({
  instantiateWasm(imports, receiveInstance) {
    compiled.then((core) => WebAssembly.instantiate(core, imports))
      .then((instance) => receiveInstance(instance), broken);
    return {};
  },
}).then((module) => {
  vellmor = module;
  postMessage({ kind: 'ready', captureTitles: takeText((size) => vellmor._vellmor_capture_titles(size)) });
}, broken);

// Cancel is heard at once, between the blocks of a reading; everything
// else waits its turn.
onmessage = (event) => {
  if (event.data.kind === 'core') {
    coreGiven(event.data);
    return;
  }
  if (event.data.kind === 'cancel') {
    cancelRequested = true;
    return;
  }
  ready = ready.then(() => answer(event.data));
};
