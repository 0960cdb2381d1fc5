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

// Blocks of the core's reading between two looks at the messages: a few
// hundredths of a second, so that Cancel is heard at once and costs nothing.
const kBlocksPerStep = 16;
let cancelRequested = false;

class Cancelled extends Error {}

// The recording read a few blocks at a time, its progress told between
// them; the core's finished reading, or Cancelled.
async function readSound(name, rate, channelCount, channels) {
  const sound = soundIn(rate, channelCount, channels);
  const nameAt = cString(name);
  const reading = vellmor._vellmor_reading_new(nameAt, sound);
  vellmor._free(nameAt);
  cancelRequested = false;
  while (!vellmor._vellmor_reading_step(reading, kBlocksPerStep)) {
    postMessage({ kind: 'progress', fraction: vellmor._vellmor_reading_fraction(reading) });
    await new Promise((resume) => setTimeout(resume, 0));
    if (cancelRequested) {
      vellmor._vellmor_reading_free(reading);
      throw new Cancelled();
    }
  }
  return reading;
}

async function convertSound({ name, rate, channelCount, channels, options }) {
  const reading = await readSound(name, rate, channelCount, channels);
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

async function mergeSound({ name, rate, channelCount, channels }) {
  let reading;
  try {
    reading = await readSound(name, rate, channelCount, channels);
  } catch (error) {
    vellmor._vellmor_merge_free(merge);
    merge = 0;
    throw error;
  }
  vellmor._vellmor_merge_add_sound(merge, reading);
  return {};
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

const handlers = { soundKind, convertBytes, convertSound, refuse, mergeStart, mergeSound, mergeRefuse, mergeFinish };

async function answer(request) {
  let reply;
  try {
    reply = await handlers[request.kind](request);
  } catch (error) {
    reply = error instanceof Cancelled ? { cancelled: true } : { failure: String(error) };
  }
  reply.id = request.id;
  const transfer = (reply.outputs || []).map((output) => output.bytes.buffer);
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
  postMessage({ kind: 'ready' });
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
