// Samples the keys tests/threeJs/animationDump prints with three.js, through
// its glTF loader as an application would load them, and reports how far
// three.js's values lie from this library's, per interpolation and path.
//
//   node tests/threeJs/compare.mjs <folder holding node_modules/three> <animationDump>
//
// three.js is not a Debian package, so this runs by hand, not in CI (see
// docs/gltf.md for the figures and why they differ).

import { execFileSync } from 'node:child_process';
import { pathToFileURL } from 'node:url';
import path from 'node:path';

const [threeFolder, dumpProgram] = process.argv.slice(2);
if (!threeFolder || !dumpProgram) {
  console.error('usage: node compare.mjs <folder holding node_modules/three> <animationDump>');
  process.exit(2);
}
// The loader reports its buffer's progress with the browser's ProgressEvent,
// which Node lacks.
globalThis.ProgressEvent ??= class extends Event {
  constructor(type, init = {}) {
    super(type);
    Object.assign(this, init);
  }
};
const three = path.join(path.resolve(threeFolder), 'node_modules', 'three');
const { GLTFLoader } = await import(
  pathToFileURL(path.join(three, 'examples', 'jsm', 'loaders', 'GLTFLoader.js')).href);
const { version } = JSON.parse(
  execFileSync('node', ['-p', `JSON.stringify(require(${JSON.stringify(three + '/package.json')}))`])
    .toString());

const dump = JSON.parse(execFileSync(dumpProgram, { maxBuffer: 1 << 28 }).toString());
const INTERPOLATIONS = ['STEP', 'LINEAR', 'CUBICSPLINE'];
const PATHS = ['translation', 'rotation', 'scale'];

// One glTF document: a node per channel, its keys in one buffer.
function documentOf(channels) {
  const chunks = [];
  const accessors = [];
  const bufferViews = [];
  let offset = 0;
  const addFloats = (values, type) => {
    const bytes = Buffer.from(new Float32Array(values).buffer);
    chunks.push(bytes);
    bufferViews.push({ buffer: 0, byteOffset: offset, byteLength: bytes.length });
    const width = { SCALAR: 1, VEC3: 3, VEC4: 4 }[type];
    const accessor = {
      bufferView: bufferViews.length - 1, componentType: 5126, count: values.length / width, type,
    };
    if (type === 'SCALAR') {
      accessor.min = [Math.min(...values)];
      accessor.max = [Math.max(...values)];
    }
    accessors.push(accessor);
    offset += bytes.length;
    return accessors.length - 1;
  };
  const samplers = [];
  const animationChannels = [];
  channels.forEach((channel, c) => {
    const input = addFloats(channel.times, 'SCALAR');
    const output = addFloats(channel.values, channel.path === 1 ? 'VEC4' : 'VEC3');
    samplers.push({ input, output, interpolation: INTERPOLATIONS[channel.interpolation] });
    animationChannels.push({ sampler: c, target: { node: c, path: PATHS[channel.path] } });
  });
  const buffer = Buffer.concat(chunks);
  return {
    asset: { version: '2.0' },
    scene: 0,
    scenes: [{ nodes: channels.map((_, c) => c) }],
    nodes: channels.map((_, c) => ({ name: `node${c}` })),
    buffers: [{
      byteLength: buffer.length,
      uri: `data:application/octet-stream;base64,${buffer.toString('base64')}`,
    }],
    bufferViews,
    accessors,
    animations: [{ samplers, channels: animationChannels }],
  };
}

const gltf = await new Promise((resolve, reject) => {
  new GLTFLoader().parse(JSON.stringify(documentOf(dump.channels)), '', resolve, reject);
});
const tracks = gltf.animations[0].tracks;

// The float nearest a double: three.js keeps its values in Float32Arrays.
const toFloat = (x) => Math.fround(x);

console.log(`three.js ${version}, ${dump.channels.length} channels, ` +
            `${dump.channels[0].sampleTimes.length} times each`);
console.log('interpolation path         max |three - ours|  max |three - float(ours)|  same float');
let worst = 0;
dump.channels.forEach((channel, c) => {
  const interpolant = tracks[c].createInterpolant();
  const width = channel.path === 1 ? 4 : 3;
  let largest = 0;
  let rounded = 0;
  let same = 0;
  let count = 0;
  channel.sampleTimes.forEach((time, s) => {
    const theirs = interpolant.evaluate(time);
    for (let i = 0; i < width; i += 1) {
      const ours = channel.samples[width * s + i];
      largest = Math.max(largest, Math.abs(theirs[i] - ours));
      rounded = Math.max(rounded, Math.abs(theirs[i] - toFloat(ours)));
      same += theirs[i] === toFloat(ours) ? 1 : 0;
      count += 1;
    }
  });
  worst = Math.max(worst, largest);
  console.log(`${INTERPOLATIONS[channel.interpolation].padEnd(13)} ` +
              `${PATHS[channel.path].padEnd(12)} ${largest.toExponential(2).padStart(18)} ` +
              `${rounded.toExponential(2).padStart(26)} ${`${same}/${count}`.padStart(11)}`);
});
// Float rounding of values up to 4 and the two sides' own orders of
// operations: anything far beyond is a disagreement, not rounding.
process.exit(worst < 1e-5 ? 0 : 1);
