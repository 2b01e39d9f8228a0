// Which reader a file needs, told from its content: the extension is only a tiebreak
// for an OFX body without the usual headers, since banks name their downloads freely
// (".csv" files that are tab-separated text, ".xml" CAMT files, ".qfx" OFX files).
import {ReaderError, readerKeys} from './rows.js';

// One of 'ofx', 'qfx', 'qif', 'camt053', 'csv'. Throws ReaderError for content no reader
// takes: other XML, spreadsheets, PDF and other binary files.
export function detectFormat(text, fileName = '') {
  const head = text
    .slice(0, 8192)
    .replace(/^\uFEFF/, '')
    .trimStart();
  const quicken = /\.qfx$/i.test(fileName) || /<INTU\.BID>/i.test(text.slice(0, 65536));
  if (/^OFXHEADER\s*:/i.test(head) || /<\?OFX\b/i.test(head) || /^<OFX>/i.test(head)) return quicken ? 'qfx' : 'ofx';
  if (/^!(Type|Account|Option|Clear)\b/i.test(head)) return 'qif';
  if (head.startsWith('<')) {
    // Account reports and notifications are named by the CAMT reader, which refuses them.
    if (/<(\w+:)?BkToCstmr/.test(head) || /camt\.05\d/.test(head)) return 'camt053';
    if (/<OFX>/i.test(head)) return quicken ? 'qfx' : 'ofx';
    throw new ReaderError(readerKeys.unknownFormat);
  }
  // Spreadsheets are zip files, PDF says so; neither has text lines to read.
  if (/^(PK\u0003\u0004|%PDF)/.test(head) || /\u0000/.test(head)) throw new ReaderError(readerKeys.unknownFormat);
  return 'csv';
}
