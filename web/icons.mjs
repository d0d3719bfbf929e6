// The app's icons, drawn from the game's own look: the player's face on the
// sky, standing on grass over dirt, in the console's colours. Drawn and
// encoded here, so every build gives the same bytes and nothing comes from
// elsewhere.
import { deflateSync } from 'node:zlib';

// The console colours the game draws these in (its palette's 24-bit values).
const kSky = [0x00, 0xff, 0xff];     // bright cyan: air
const kGrass = [0x00, 0xff, 0x00];   // bright green
const kDirt = [0x80, 0x80, 0x00];    // dark yellow
const kFace = [0x80, 0x80, 0x80];    // dark grey: the player
const kSamples = 4;                  // per pixel and axis, for smooth edges

// Where the scene's parts lie, as fractions of the side.
const kGrassTop = 0.7;
const kDirtTop = 0.8;

// The filled smiling face (the glyph the game shows for the player) as a
// disc with its eyes and mouth cut out to the sky, in units of its radius
// around its centre.
function onFace(x, y) {
  if (x * x + y * y > 1) {
    return false;
  }
  for (const eyeX of [-0.36, 0.36]) {
    const dx = x - eyeX;
    const dy = y + 0.3;
    if (dx * dx + dy * dy < 0.16 * 0.16) {
      return false;
    }
  }
  const mouth = Math.sqrt(x * x + (y + 0.05) * (y + 0.05));
  if (y > 0.2 && mouth > 0.46 && mouth < 0.62) {
    return false;
  }
  return true;
}

// The scene's colour at (u, v) in [0, 1): the face's diameter is `faceSize`
// of the side, and it stands on the grass.
function sceneColor(u, v, faceSize) {
  const radius = faceSize / 2;
  if (onFace((u - 0.5) / radius, (v - (kGrassTop - radius)) / radius)) {
    return kFace;
  }
  if (v < kGrassTop) {
    return kSky;
  }
  return v < kDirtTop ? kGrass : kDirt;
}

// Rows of RGB bytes, each sample at the centre of its part of the pixel.
function draw(side, faceSize) {
  const pixels = Buffer.alloc(side * side * 3);
  const step = 1 / (side * kSamples);
  for (let row = 0; row < side; ++row) {
    for (let column = 0; column < side; ++column) {
      const sum = [0, 0, 0];
      for (let sy = 0; sy < kSamples; ++sy) {
        for (let sx = 0; sx < kSamples; ++sx) {
          const color = sceneColor((column * kSamples + sx + 0.5) * step, (row * kSamples + sy + 0.5) * step, faceSize);
          sum[0] += color[0];
          sum[1] += color[1];
          sum[2] += color[2];
        }
      }
      const at = (row * side + column) * 3;
      for (let channel = 0; channel < 3; ++channel) {
        pixels[at + channel] = Math.round(sum[channel] / (kSamples * kSamples));
      }
    }
  }
  return pixels;
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) {
    c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  }
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) {
    c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  }
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

// An 8-bit RGB PNG with no ancillary chunk (no time, no text): only the pixels.
export function encodePng(side, pixels) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(side, 0);
  header.writeUInt32BE(side, 4);
  header[8] = 8;  // bits per channel
  header[9] = 2;  // RGB
  const rowBytes = side * 3;
  const filtered = Buffer.alloc(side * (rowBytes + 1));
  for (let row = 0; row < side; ++row) {
    // Filter 0 (none) on every row: the flat colours deflate well as they are.
    pixels.copy(filtered, row * (rowBytes + 1) + 1, row * rowBytes, (row + 1) * rowBytes);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(filtered, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// The icons, each with its file name, side and purpose. A maskable icon may
// be cut to a circle of 80 % of its side, so its face is smaller and keeps
// well inside that.
export function drawIcons() {
  return [
    { file: 'icon-192.png', side: 192, purpose: 'any', faceSize: 0.56 },
    { file: 'icon-512.png', side: 512, purpose: 'any', faceSize: 0.56 },
    { file: 'icon-maskable-512.png', side: 512, purpose: 'maskable', faceSize: 0.42 },
  ].map(({ faceSize, ...icon }) => ({ ...icon, png: encodePng(icon.side, draw(icon.side, faceSize)) }));
}
