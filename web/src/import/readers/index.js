// The bank-file readers: the face of this folder. The import page hands over the bytes of
// the file the user chose; nothing leaves the browser here. Each format has its own
// module (csv, ofx for OFX and QFX, qif, camt for CAMT.053); number and date detection
// (numbers, dates), the decoding of the bytes (text), the tag reader (markup) and the row
// shape (rows) are shared. Column presets per account live in presets.
import {readCamt} from './camt.js';
import {readCsv} from './csv.js';
import {detectFormat} from './detect.js';
import {readOfx} from './ofx.js';
import {readQif} from './qif.js';
import {decodeBytes} from './text.js';

export {ReaderError, importRow, readerKeys} from './rows.js';
export {encodings} from './text.js';
export {dateFormats} from './dates.js';
export {numberFormats} from './numbers.js';
export {delimiters} from './csv.js';
export {mappingFields} from './columns.js';

// Reads a bank file: `bytes` (Uint8Array or ArrayBuffer) and its `fileName`, with the
// user's choices in `options`: `encoding`, and for CSV and QIF the options of readCsv and
// readQif. Returns the reader's result with `format` ('csv', 'ofx', 'qfx', 'qif',
// 'camt053') and `encoding` added. Throws ReaderError when no reader takes the file.
export function readBankFile(bytes, fileName = '', options = {}) {
  const {text, encoding} = decodeBytes(bytes, options.encoding || null);
  const format = detectFormat(text, fileName);
  let result;
  if (format === 'ofx' || format === 'qfx') result = {...readOfx(text), format};
  else if (format === 'qif') result = readQif(text, options);
  else if (format === 'camt053') result = readCamt(text);
  else result = readCsv(text, options);
  return {...result, encoding};
}
