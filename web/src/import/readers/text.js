// Bytes of a bank file to text. Bank files come as UTF-8 (with or without a byte order
// mark), as UTF-16 with a mark, or in the Western Windows code page; ISO-8859-1 files read
// the same through that code page, which differs only in characters banks never write.
// The Windows code page is decoded here rather than by TextDecoder because not every
// JavaScript runtime maps its bytes 0x80-0x9F (the euro sign among them) correctly.

export const encodings = ['utf-8', 'windows-1252', 'utf-16le', 'utf-16be'];

// Characters of the bytes 0x80-0x9F in Windows-1252; the five unassigned bytes keep their
// own code point, as browsers do.
const windows1252High = [
  0x20ac, 0x81, 0x201a, 0x192, 0x201e, 0x2026, 0x2020, 0x2021, 0x2c6, 0x2030, 0x160, 0x2039, 0x152, 0x8d, 0x17d, 0x8f,
  0x90, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x2dc, 0x2122, 0x161, 0x203a, 0x153, 0x9d, 0x17e, 0x178,
];

function decodeWindows1252(bytes) {
  const parts = [];
  for (let start = 0; start < bytes.length; start += 8192) {
    const codes = Array.from(bytes.subarray(start, start + 8192), (byte) =>
      byte >= 0x80 && byte <= 0x9f ? windows1252High[byte - 0x80] : byte,
    );
    parts.push(String.fromCharCode(...codes));
  }
  return parts.join('');
}

function strictUtf8(bytes) {
  try {
    return new TextDecoder('utf-8', {fatal: true, ignoreBOM: true}).decode(bytes);
  } catch {
    // Not UTF-8: the caller tries the next encoding.
    return null;
  }
}

function decodeAs(bytes, encoding) {
  if (encoding === 'windows-1252') return decodeWindows1252(bytes);
  return new TextDecoder(encoding, {ignoreBOM: false}).decode(bytes);
}

// {text, encoding} for the bytes of a file. `chosen` (one of `encodings`) overrides the
// detection when the user picked an encoding. The bytes decide, not what the file says of
// itself: OFX headers and XML declarations name a code page for UTF-8 content often
// enough, while text in a Windows code page is practically never valid UTF-8 once it holds
// a letter beyond ASCII.
export function decodeBytes(input, chosen = null) {
  const bytes = input instanceof Uint8Array ? input : new Uint8Array(input);
  if (chosen) {
    if (!encodings.includes(chosen)) throw new RangeError(`Unknown encoding ${chosen}`);
    const text = decodeAs(bytes, chosen);
    return {text: text.replace(/^\uFEFF/, ''), encoding: chosen};
  }
  if (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) {
    const text = strictUtf8(bytes.subarray(3));
    if (text !== null) return {text, encoding: 'utf-8'};
  }
  if (bytes[0] === 0xff && bytes[1] === 0xfe)
    return {text: decodeAs(bytes.subarray(2), 'utf-16le'), encoding: 'utf-16le'};
  if (bytes[0] === 0xfe && bytes[1] === 0xff)
    return {text: decodeAs(bytes.subarray(2), 'utf-16be'), encoding: 'utf-16be'};
  const utf8 = strictUtf8(bytes);
  if (utf8 !== null) return {text: utf8, encoding: 'utf-8'};
  return {text: decodeWindows1252(bytes), encoding: 'windows-1252'};
}
