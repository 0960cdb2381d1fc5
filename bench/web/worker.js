// SPDX-License-Identifier: MIT
// Runs the decoder's speed test in a worker, as the page's core runs.
'use strict';
importScripts('decoder.js');

const loaded = createDecoder();
onmessage = async ({ data: { speed, rate, repetitions } }) => {
  const decoder = await loaded;
  postMessage({ times: decoder._vellmor_bench_decoding_speed(speed, rate, repetitions) });
};
