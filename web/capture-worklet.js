// SPDX-License-Identifier: MIT
// The capture's audio thread: the microphone's samples, a quantum at a time,
// gathered into blocks and handed with their frame positions straight to the
// core's worker over its own port, so that nothing on the page's thread can
// hold them up. A quantum that never came (the frame count jumps) or came
// with no sound (no channel reached the node) leaves a hole in the positions,
// which the core tells as sound lost.
'use strict';

class CaptureProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.blockFrames = options.processorOptions.blockFrames;
    this.core = null;        // the port to the core's worker
    this.waiting = [];       // blocks made before that port came
    this.block = new Float32Array(this.blockFrames);
    this.filled = 0;
    this.blockStart = 0;
    this.nextFrame = -1;     // where the quantum after the last one starts
    this.heard = 0;          // frames that came with sound
    this.stopping = false;
    this.port.onmessage = (event) => this.hear(event.data);
  }

  hear(message) {
    if (message.kind === 'core') {
      this.core = message.port;
      for (const [block, transfer] of this.waiting.splice(0)) this.core.postMessage(block, transfer);
    } else if (message.kind === 'stop') {
      this.stopping = true;
    } else if (message.kind === 'delivered') {
      // The browser's count of the frames the microphone delivered, against
      // the frames that reached this thread: see live.js.
      this.port.postMessage({ kind: 'heard', delivered: message.frames, heard: this.heard });
    }
  }

  send(message, transfer = []) {
    if (this.core) this.core.postMessage(message, transfer);
    else this.waiting.push([message, transfer]);
  }

  // The block so far, however short: the next one starts elsewhere.
  flush() {
    if (this.filled === 0) return;
    const samples = this.block.subarray(0, this.filled).slice();
    this.send({ kind: 'block', position: this.blockStart, samples }, [samples.buffer]);
    this.filled = 0;
  }

  process(inputs) {
    if (this.stopping) {
      this.flush();
      this.send({ kind: 'end', position: this.nextFrame });
      return false;
    }
    const channels = inputs[0];
    const frames = channels.length > 0 ? channels[0].length : 128;
    if (this.nextFrame >= 0 && currentFrame !== this.nextFrame) this.flush();
    this.nextFrame = currentFrame + frames;
    if (channels.length === 0) {
      this.flush();
      return true;
    }
    if (this.filled + frames > this.blockFrames) this.flush();
    if (this.filled === 0) this.blockStart = currentFrame;
    this.block.set(channels[0], this.filled);
    this.filled += frames;
    this.heard += frames;
    if (this.filled === this.blockFrames) this.flush();
    return true;
  }
}

registerProcessor('vellmor-capture', CaptureProcessor);
