// SPDX-License-Identifier: MIT
// Record from cassette and Play to the KIM-1, over the core's worker as the
// rest of the page (page.js). The microphone's samples go from the track
// (or the audio thread, capture-worklet.js) straight to the worker; this
// thread only shows what the core tells, so that it can never hold the
// sound up.
'use strict';

// Frames in one block handed to the core: a twentieth of a second or so.
const kBlockFrames = 2048;
// Blocks the track may hold for the worker while it is busy (a few
// seconds of 10 ms blocks) before the browser drops the oldest.
const kQueuedBlocks = 500;
// The meter reads -60 dB (empty) to 0 dB (full scale), as the desktop's.
const kMeterFloor = 60;
// How often the browser's own counts are looked at (ms).
const kCountsPace = 250;
// The browser's capture hands its sound to the audio thread through a
// queue of its own that drops a block when full and plays silence when
// empty, saying nothing. A lasting change between the frames the
// microphone delivered and those the audio thread got is such a loss:
// "lasting" is for longer than this window (ms), more than this (s).
const kBridgeWindow = 1500;
const kBridgeTolerance = 0.03;
// Played ahead of the sound card (s), so that a busy page never starves it.
const kPlayAhead = 3;
const kPlayChunk = 1;

const kSoundLostByDevice = 1;
const kSoundNotTaken = 0;

function byId(id) { return document.getElementById(id); }

function elapsedText(seconds) {
  const tenths = Math.max(0, Math.round(seconds * 10));
  const minutes = Math.floor(tenths / 600);
  const rest = (tenths % 600) / 10;
  return `${minutes}:${rest < 10 ? '0' : ''}${rest.toFixed(1)}`;
}

// "tape-20261216-223405.wav", as the desktop and the command line name a capture.
function captureName() {
  const now = new Date();
  const two = (value) => String(value).padStart(2, '0');
  return `tape-${now.getFullYear()}${two(now.getMonth() + 1)}${two(now.getDate())}-` +
         `${two(now.getHours())}${two(now.getMinutes())}${two(now.getSeconds())}.wav`;
}

function appendLines(pre, text) {
  for (const line of text.split('\n').slice(0, -1)) {
    const fault = line.startsWith('  fault: ') || line.startsWith('vellmor-tape: ');
    pre.append(element('span', fault ? 'fault' : '', line), '\n');
  }
  pre.hidden = pre.childNodes.length === 0;
}

// --- Record from cassette ----------------------------------------------------

const recordButton = byId('record-start');
const recordStop = byId('record-stop');
const recordStatus = byId('record-status');
const level = byId('level');
const elapsed = byId('elapsed');
const recordLines = byId('record-lines');
const takeAccount = byId('take-account');
const takeLink = byId('take-link');
const recordsBody = document.querySelector('#records tbody');

// The list's titles come from the core, as the desktop's do.
workerStarted.then((ready) => {
  const head = document.querySelector('#records thead tr');
  for (const title of ready.captureTitles.replace(/\n$/, '').split('\t')) head.append(element('th', '', title));
});

function addRows(rows) {
  for (const row of rows.split('\n').slice(0, -1)) {
    const line = element('tr');
    for (const cell of row.split('\t')) line.append(element('td', '', cell));
    recordsBody.append(line);
  }
}

// Watches the browser's counts of the microphone's frames against the
// audio thread's: frames the track itself lost, and a lasting change in
// the difference (the browser's queue dropped or padded sound).
class BrowserCounts {
  constructor(track, node, rate) {
    this.track = track;
    this.node = node;
    this.scale = rate / (track.getSettings().sampleRate || rate);
    this.rate = rate;
    this.lostBefore = null;
    this.samples = [];
    this.baseline = null;
    this.startedAt = performance.now();
    node.port.onmessage = (event) => { if (event.data.kind === 'heard') this.bridge(event.data); };
    this.timer = setInterval(() => this.look(), kCountsPace);
  }

  look() {
    const stats = this.track.stats;
    if (!stats || typeof stats.deliveredFrames !== 'number') return;
    const lost = stats.totalFrames - stats.deliveredFrames;
    if (this.lostBefore !== null && lost > this.lostBefore) {
      this.lose(kSoundLostByDevice, (lost - this.lostBefore) * this.scale);
    }
    this.lostBefore = lost;
    this.node.port.postMessage({ kind: 'delivered', frames: stats.deliveredFrames * this.scale });
  }

  bridge({ delivered, heard }) {
    const now = performance.now();
    this.samples.push({ now, offset: delivered - heard });
    while (this.samples.length > 0 && this.samples[0].now < now - kBridgeWindow) this.samples.shift();
    if (now - this.startedAt < kBridgeWindow) return;
    const offsets = this.samples.map((sample) => sample.offset);
    const lowest = Math.min(...offsets);
    const highest = Math.max(...offsets);
    if (this.baseline === null) {
      this.baseline = lowest;
      return;
    }
    const tolerance = kBridgeTolerance * this.rate;
    // Dropped: the audio thread lags for good. Padded: it got more than
    // the microphone gave, the rest silence in its place.
    if (lowest - this.baseline > tolerance) {
      this.lose(kSoundNotTaken, lowest - this.baseline);
      this.baseline = lowest;
    } else if (this.baseline - highest > tolerance) {
      this.lose(kSoundNotTaken, this.baseline - highest);
      this.baseline = highest;
    }
  }

  lose(lossKind, frames) {
    ask({ kind: 'takeLose', lossKind, frames: Math.round(frames) });
  }

  stop() { clearInterval(this.timer); }
}

let capture = null;

// Without the track's own stamped blocks, a loss may go untold: said before recording.
byId('record-graph-note').hidden = typeof MediaStreamTrackProcessor === 'function';

function microphone() {
  return navigator.mediaDevices.getUserMedia({
    audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false, channelCount: 1 },
  });
}

// Where the browser offers it, the track's own blocks go to the worker as
// they were captured, each stamped with its capture time: nothing stands
// between them to pad or drop sound unseen, and a block lost on the way
// shows in the stamps. Stopping the track ends the stream.
async function stampedCapture(name, stream) {
  const [track] = stream.getAudioTracks();
  const processor = new MediaStreamTrackProcessor({ track, maxBufferSize: kQueuedBlocks });
  await ask({ kind: 'takeStart', name, rate: track.getSettings().sampleRate || 48000, stream: processor.readable },
            [processor.readable]);
  return { name, stream, started: false, stop: () => track.stop(), close() {} };
}

// Elsewhere through the audio graph: its audio thread (capture-worklet.js)
// posts the blocks to the worker, and the browser's counts tell the sound
// its queue into the graph lost, as far as they can.
async function audioThreadCapture(name) {
  // The context and its audio thread are made first: the microphone's
  // sound from its first moment has somewhere to go.
  let context = new AudioContext();
  let stream = null;
  try {
    await context.audioWorklet.addModule('capture-worklet.js');
    stream = await microphone();
    const [track] = stream.getAudioTracks();
    const trackRate = track.getSettings().sampleRate;
    if (trackRate && trackRate !== context.sampleRate) {
      // Nothing resampled between the microphone and the core.
      await context.close();
      context = new AudioContext({ sampleRate: trackRate });
      await context.audioWorklet.addModule('capture-worklet.js');
    }
    const node = new AudioWorkletNode(context, 'vellmor-capture', {
      numberOfInputs: 1, numberOfOutputs: 0, channelCount: 1, channelCountMode: 'explicit',
      channelInterpretation: 'speakers', processorOptions: { blockFrames: kBlockFrames },
    });
    const toCore = new MessageChannel();
    node.port.postMessage({ kind: 'core', port: toCore.port1 }, [toCore.port1]);
    await ask({ kind: 'takeStart', name, rate: context.sampleRate, port: toCore.port2 }, [toCore.port2]);
    context.createMediaStreamSource(stream).connect(node);
    await context.resume();
    const counts = new BrowserCounts(track, node, context.sampleRate);
    return {
      name, stream, started: false,
      stop() {
        counts.stop();
        node.port.postMessage({ kind: 'stop' });
      },
      close() { context.close(); },
    };
  } catch (error) {
    if (stream) for (const track of stream.getTracks()) track.stop();
    context.close();
    throw error;
  }
}

async function startCapture() {
  recordButton.disabled = true;
  recordStatus.textContent = 'Starting...';
  recordLines.replaceChildren();
  recordLines.hidden = true;
  recordsBody.replaceChildren();
  takeAccount.replaceChildren();
  takeAccount.hidden = true;
  takeLink.hidden = true;
  const name = captureName();
  let stream = null;
  try {
    if (typeof MediaStreamTrackProcessor === 'function') {
      stream = await microphone();
      capture = await stampedCapture(name, stream);
    } else {
      capture = await audioThreadCapture(name);
    }
    // A microphone unplugged, or taken by the system: the take so far is kept.
    for (const track of capture.stream.getAudioTracks()) track.addEventListener('ended', stopCapture);
    recordStop.disabled = false;
    recordStop.focus();
  } catch (error) {
    if (stream) for (const track of stream.getTracks()) track.stop();
    recordStatus.textContent = `Cannot record: ${error.message}`;
    recordButton.disabled = false;
  }
}

function stopCapture() {
  if (!capture || recordStop.disabled) return;
  recordStop.disabled = true;
  recordStatus.textContent = 'Stopping...';
  capture.stop();
}

// The take could not go on; it ends with what it has (takeEnded follows).
workerEvents.takeFailed = ({ failure }) => {
  if (capture) capture.failure = failure;
};

workerEvents.take = ({ lines, rows, peak, seconds }) => {
  if (!capture) return;
  if (!capture.started) {
    capture.started = true;
    recordStatus.textContent = `Recording from the cassette deck into ${capture.name}`;
  }
  const decibels = peak > 0 ? 20 * Math.log10(peak) : -kMeterFloor;
  level.value = Math.min(kMeterFloor, Math.max(0, decibels + kMeterFloor));
  elapsed.textContent = elapsedText(seconds);
  if (lines) appendLines(recordLines, lines);
  if (rows) addRows(rows);
};

workerEvents.takeEnded = ({ account, list, summary, whole, seconds, busySeconds, wav }) => {
  if (!capture) return;
  for (const track of capture.stream.getTracks()) track.stop();
  capture.close();
  const { name, failure } = capture;
  capture = null;
  level.value = 0;
  recordStatus.textContent = failure ? `${summary} (${failure})` : summary;
  // As opening the saved take lists it, as the desktop's dialog ends.
  recordsBody.replaceChildren();
  addRows(list);
  takeAccount.dataset.status = whole ? '0' : '1';
  // For whoever measures the page: the core's share of the take's time.
  takeAccount.dataset.busyShare = String(seconds > 0 ? busySeconds / seconds : 0);
  appendLines(takeAccount, account);
  if (takeLink.href) URL.revokeObjectURL(takeLink.href);
  takeLink.href = URL.createObjectURL(new Blob([wav], { type: 'audio/wav' }));
  takeLink.download = name;
  takeLink.textContent = `Save WAV (${name})`;
  takeLink.hidden = false;
  recordButton.disabled = false;
  takeLink.focus();
};

recordButton.addEventListener('click', startCapture);
recordStop.addEventListener('click', stopCapture);

// --- Play to the KIM-1 -------------------------------------------------------

const playFile = byId('play-file');
const playSpeed = byId('play-speed');
const playAddress = byId('play-address');
const playButton = byId('play-start');
const playStop = byId('play-stop');
const playProgress = byId('play-progress');
const playTime = byId('play-time');
const playLines = byId('play-lines');
// Where the sound goes, as `play` names the default output.
const kPlayTarget = 'default';
const kPlayRate = 44100;

let playing = null;

function addressAsked() {
  const text = playAddress.value.trim().replace(/^\$/, '');
  return /^[0-9a-fA-F]{1,4}$/.test(text) ? parseInt(text, 16) : -1;
}

async function startPlaying() {
  const [file] = playFile.files;
  if (!file) {
    playFile.focus();
    return;
  }
  playButton.disabled = true;
  playLines.replaceChildren();
  const bytes = await file.arrayBuffer();
  const hypertape = Number(playSpeed.value);
  const started = await ask({ kind: 'playStart', name: file.name, bytes, address: addressAsked(), hypertape, rate: kPlayRate }, [bytes]);
  appendLines(playLines, started.lines);
  if (started.total < 0) {
    playButton.disabled = false;
    return;
  }
  const context = new AudioContext({ sampleRate: kPlayRate });
  playing = { context, sources: [], next: context.currentTime + 0.1, total: started.total / kPlayRate, stopped: false };
  playStop.disabled = false;
  playStop.focus();
  playProgress.value = 0;
  playProgress.hidden = false;
  const state = playing;
  const begun = state.next;
  const showTime = () => {
    const played = Math.min(state.total, Math.max(0, state.context.currentTime - begun));
    playProgress.value = state.total > 0 ? played / state.total : 1;
    playTime.textContent = `${elapsedText(played)} / ${elapsedText(state.total)}`;
  };
  // The time shown while the sound card plays what is queued.
  const showWhile = async (playingOn) => {
    while (!state.stopped && playingOn()) {
      showTime();
      await new Promise((resume) => setTimeout(resume, 100));
    }
  };
  for (;;) {
    await showWhile(() => state.next - state.context.currentTime > kPlayAhead);
    if (state.stopped) return;
    const { samples } = await ask({ kind: 'playNext', wanted: kPlayChunk * kPlayRate });
    if (state.stopped) return;
    if (samples.length === 0) break;
    const buffer = context.createBuffer(1, samples.length, kPlayRate);
    buffer.copyToChannel(samples, 0);
    const source = context.createBufferSource();
    source.buffer = buffer;
    source.connect(context.destination);
    source.start(state.next);
    state.sources.push(source);
    state.next += samples.length / kPlayRate;
  }
  await showWhile(() => state.context.currentTime < state.next);
  if (state.stopped) return;
  showTime();
  const { lines } = await ask({ kind: 'playEnd', target: kPlayTarget });
  appendLines(playLines, lines);
  endPlaying();
}

function endPlaying() {
  if (!playing) return;
  playing.stopped = true;
  for (const source of playing.sources) source.stop();
  playing.context.close();
  playing = null;
  playStop.disabled = true;
  playButton.disabled = false;
  playButton.focus();
}

async function stopPlaying() {
  if (!playing) return;
  endPlaying();
  await ask({ kind: 'playEnd', target: '' });
  appendLines(playLines, 'vellmor-tape: playing stopped\n');
}

playButton.addEventListener('click', startPlaying);
playStop.addEventListener('click', stopPlaying);
