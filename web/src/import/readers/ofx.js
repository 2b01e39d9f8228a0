// OFX and QFX statements: version 1 (SGML after a "KEY:VALUE" header, value elements
// without end tags) and version 2 (XML). Every STMTTRN of a bank statement (STMTRS) or
// credit-card statement (CCSTMTRS) becomes a row: DTPOSTED the day, TRNAMT the amount
// (below zero is money going out, on cards too), NAME or PAYEE the name, MEMO the
// description, FITID the source id, and the statement's CURDEF the currency unless the
// transaction names its own.
import {parseDate} from './dates.js';
import {child, findAll, parseMarkup, textAt} from './markup.js';
import {ReaderError, makeRow, readerKeys} from './rows.js';
import {parseAmount} from './numbers.js';

// OFX writes amounts without thousands separators and with a point, or in some
// countries a comma, as the decimal sign.
function ofxAmount(text) {
  const value = String(text ?? '').trim();
  if (!/^[-+]?(\d+([.,]\d*)?|[.,]\d+)$/.test(value)) return {error: {key: readerKeys.amount, values: {value}}};
  return parseAmount(value, value.includes(',') ? 'comma' : 'point');
}

// The booking day of an OFX date "YYYYMMDD[HHMMSS[.XXX]][[offset:zone]]". The day counts
// as the bank wrote it: moving it by the zone would put late bookings on the next day.
function ofxDate(text) {
  const match = /^(\d{8})/.exec(String(text ?? '').trim());
  return match ? parseDate(match[1], 'ymd') : null;
}

function readTransaction(transaction, statementCurrency) {
  const dateText = textAt(transaction, 'DTPOSTED');
  const date = ofxDate(dateText);
  const amount = ofxAmount(textAt(transaction, 'TRNAMT'));
  const payee = child(transaction, 'PAYEE');
  // CURRENCY names the currency the amount is in; ORIGCURRENCY one it was converted from.
  const currency = textAt(transaction, 'CURRENCY', 'CURSYM') || statementCurrency;
  let failure = amount.error || null;
  if (date === null) failure = {key: readerKeys.date, values: {value: dateText || ''}};
  return makeRow({
    date,
    cents: amount.error ? null : amount.cents,
    name: textAt(transaction, 'NAME') || (payee && textAt(payee, 'NAME')),
    description: textAt(transaction, 'MEMO'),
    sourceId: textAt(transaction, 'FITID'),
    currency,
    failure,
  });
}

// The start of the tagged body: OFX 1 puts header lines before it, OFX 2 an XML
// declaration and an OFX processing instruction, which the markup reader skips.
function body(text) {
  const start = text.search(/<OFX\b/i);
  return start < 0 ? '' : text.slice(start);
}

// Rows of every bank and credit-card statement in `text`, in file order:
// {format: 'ofx', version: 1 | 2, rows, notes}. Tag names are matched in upper case,
// as OFX writes them. Throws ReaderError when the file holds no such statement.
export function readOfx(text) {
  const upper = body(text).replace(/<(\/?)([A-Za-z][\w.]*)/g, (whole, slash, name) => `<${slash}${name.toUpperCase()}`);
  const tree = parseMarkup(upper);
  const statements = findAll(tree, 'STMTRS', 'CCSTMTRS');
  if (statements.length === 0) throw new ReaderError(readerKeys.noStatement);
  const rows = [];
  for (const statement of statements) {
    const currency = textAt(statement, 'CURDEF');
    for (const transaction of findAll(statement, 'STMTTRN')) rows.push(readTransaction(transaction, currency));
  }
  return {format: 'ofx', version: /^\uFEFF?\s*OFXHEADER\s*:/i.test(text) ? 1 : 2, rows, notes: []};
}
