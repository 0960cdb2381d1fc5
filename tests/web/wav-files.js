// SPDX-License-Identifier: MIT
// The WAVs the page's tests make (16-bit, 24-bit or float) and read back (16-bit).
'use strict';
const fs = require('fs');

// A 16-bit PCM WAV's samples and rate.
function readWav(file) {
  const bytes = fs.readFileSync(file);
  let rate = 0;
  for (let at = 12; at + 8 <= bytes.length;) {
    const id = bytes.toString('latin1', at, at + 4);
    const size = bytes.readUInt32LE(at + 4);
    if (id === 'fmt ') rate = bytes.readUInt32LE(at + 12);
    if (id === 'data') {
      const samples = new Int16Array(size / 2);
      for (let i = 0; i < samples.length; ++i) samples[i] = bytes.readInt16LE(at + 8 + 2 * i);
      return { rate, samples };
    }
    at += 8 + size + (size & 1);
  }
  throw new Error(`${file}: no data chunk`);
}

// How a WAV made here stores the encoder's 16-bit samples: as they are, or
// widened with low bits of their own, so that every bit of the wider
// sample counts.
const kEncodings = {
  pcm16: { tag: 1, bytes: 2, put: (bytes, at, sample) => bytes.writeInt16LE(sample, at) },
  pcm24: { tag: 1, bytes: 3, put: (bytes, at, sample, i) => bytes.writeIntLE(sample * 256 + (i * 37 & 0xFF), at, 3) },
  float: { tag: 3, bytes: 4, put: (bytes, at, sample, i) => bytes.writeFloatLE(sample / 32768 + (i % 7 - 3) * 1e-6, at) },
};

// Channels of equal rate into one WAV, the shorter ones padded with
// silence; `before` is put between the format and the samples.
function writeWav(file, rate, channels, { encoding = 'pcm16', before = Buffer.alloc(0) } = {}) {
  const { tag, bytes: width, put } = kEncodings[encoding];
  const frames = Math.max(...channels.map((c) => c.length));
  const frameBytes = channels.length * width;
  const data = 44 + before.length;
  const bytes = Buffer.alloc(data + frames * frameBytes);
  bytes.write('RIFF', 0, 'latin1');
  bytes.writeUInt32LE(bytes.length - 8, 4);
  bytes.write('WAVEfmt ', 8, 'latin1');
  bytes.writeUInt32LE(16, 16);
  bytes.writeUInt16LE(tag, 20);
  bytes.writeUInt16LE(channels.length, 22);
  bytes.writeUInt32LE(rate, 24);
  bytes.writeUInt32LE(rate * frameBytes, 28);
  bytes.writeUInt16LE(frameBytes, 32);
  bytes.writeUInt16LE(8 * width, 34);
  before.copy(bytes, 36);
  bytes.write('data', data - 8, 'latin1');
  bytes.writeUInt32LE(frames * frameBytes, data - 4);
  for (let frame = 0; frame < frames; ++frame) {
    for (let c = 0; c < channels.length; ++c) {
      const i = frame * channels.length + c;
      put(bytes, data + width * i, channels[c][frame] || 0, i);
    }
  }
  fs.writeFileSync(file, bytes);
}

module.exports = { readWav, writeWav };
