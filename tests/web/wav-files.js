// SPDX-License-Identifier: MIT
// The 16-bit PCM WAVs the page's tests make and read back.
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

// Channels of equal rate into one 16-bit WAV, the shorter ones padded with silence.
function writeWav(file, rate, channels) {
  const frames = Math.max(...channels.map((c) => c.length));
  const width = channels.length;
  const bytes = Buffer.alloc(44 + frames * width * 2);
  bytes.write('RIFF', 0, 'latin1');
  bytes.writeUInt32LE(36 + frames * width * 2, 4);
  bytes.write('WAVEfmt ', 8, 'latin1');
  bytes.writeUInt32LE(16, 16);
  bytes.writeUInt16LE(1, 20);
  bytes.writeUInt16LE(width, 22);
  bytes.writeUInt32LE(rate, 24);
  bytes.writeUInt32LE(rate * width * 2, 28);
  bytes.writeUInt16LE(width * 2, 32);
  bytes.writeUInt16LE(16, 34);
  bytes.write('data', 36, 'latin1');
  bytes.writeUInt32LE(frames * width * 2, 40);
  for (let frame = 0; frame < frames; ++frame) {
    for (let c = 0; c < width; ++c) bytes.writeInt16LE(channels[c][frame] || 0, 44 + 2 * (frame * width + c));
  }
  fs.writeFileSync(file, bytes);
}

module.exports = { readWav, writeWav };
