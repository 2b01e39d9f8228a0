// Amounts in bank files, read column by column. Whether "1.234" is a thousand or one point
// something cannot be told from that text alone, so the decimal separator is decided once
// for the whole column from the values that do tell ("12,50", "1.234,56", "1,234,567")
// and then applied to every value: in a column that also holds "-12,50", "-3.000" is three
// thousand. A column with no telling value is ambiguous and the user is asked.
import {moneyLimit, readNumber} from '../../core/amount.js';
import {readerKeys} from './rows.js';

// The decimal separator of a column: 'comma' ("1.234,56", "1 234,56") or 'point' ("1,234.56").
export const numberFormats = ['comma', 'point'];

const symbolCurrencies = {'€': 'EUR', '£': 'GBP'};

// Sign, currency and digits of an amount cell: {negative, currency, digits} with `digits`
// still holding its separators ("1.234,56"), or null when the text is no amount at all.
// Handles "-12,34", "12,34-", "(12.34)", "+5", "−5" (minus sign), "-110.7 €", "EUR 5,00",
// "$(1,234.00)" and spaces or apostrophes between thousands.
export function splitAmount(text) {
  let rest = String(text ?? '')
    .replace(/[\u00a0\u2007\u202f\u2009]/g, ' ')
    .replace(/[\u2212\u2013]/g, '-')
    .trim();
  if (rest === '') return null;
  let currency = null;
  let negative = false;
  const takeCurrency = () => {
    const code = /^([A-Z]{3})\s*|\s*([A-Z]{3})$/.exec(rest);
    if (code) {
      currency = code[1] || code[2];
      rest = rest.slice(0, code.index) + rest.slice(code.index + code[0].length);
      return;
    }
    const symbol = /^([€$£¥₹])\s*|\s*([€$£¥₹])$/.exec(rest);
    if (symbol) {
      currency = symbolCurrencies[symbol[1] || symbol[2]] || null;
      rest = rest.slice(0, symbol.index) + rest.slice(symbol.index + symbol[0].length);
    }
  };
  const takeSign = () => {
    if (/^\(.*\)$/.test(rest)) {
      negative = !negative;
      rest = rest.slice(1, -1).trim();
    } else if (/^[-+]/.test(rest)) {
      if (rest[0] === '-') negative = !negative;
      rest = rest.slice(1).trim();
    } else if (/[-+]$/.test(rest)) {
      if (rest.endsWith('-')) negative = !negative;
      rest = rest.slice(0, -1).trim();
    }
  };
  // Sign and currency come in either order on either side: "-€5", "€-5", "5 €-", "(€5)".
  takeSign();
  takeCurrency();
  takeSign();
  if (!/^(\d|[.,]\d)[\d.,' ]*$/.test(rest) || /[^\d]$/.test(rest)) return null;
  return {negative, currency, digits: rest};
}

// What one value tells about its column: 'comma', 'point', 'either' (a single separator
// followed by three digits: "1.234", "-3,000") or 'none' (no separator that could be
// decimal).
function evidence(digits) {
  const commas = (digits.match(/,/g) || []).length;
  const points = (digits.match(/\./g) || []).length;
  if (commas && points) return digits.lastIndexOf(',') > digits.lastIndexOf('.') ? 'comma' : 'point';
  if (!commas && !points) return 'none';
  const separator = commas ? ',' : '.';
  const own = commas ? 'comma' : 'point';
  const other = commas ? 'point' : 'comma';
  if (commas + points > 1) return other; // only thousands repeat: "1,234,567"
  const [whole, fraction] = digits.split(separator);
  // Thousands groups have three digits and never follow a lone zero or a run of four.
  if (fraction.length !== 3 || whole.replace(/[ ']/g, '') === '0' || whole === '' || /\d{4}/.test(whole)) return own;
  return 'either';
}

// What the shared number reading's refusals mean in a bank file.
const refusalKeys = {
  unreadable: readerKeys.amount,
  separators: readerKeys.amount,
  decimals: readerKeys.amountCents,
  too_large: readerKeys.amountLimit,
};

// Signed cents of `digits` read with the decimal separator of `format`, or an error key.
// Thousands are marked by the other separator, a space or an apostrophe, one kind per value;
// cents are at most two decimals whatever the currency, as banks write them.
function centsOf(digits, format) {
  const decimal = format === 'comma' ? ',' : '.';
  const group = format === 'comma' ? '.' : ',';
  const read = readNumber(digits, {decimal, groups: [group, ' ', "'"], digits: 2, limit: moneyLimit()});
  if (read.error) return {key: refusalKeys[read.error]};
  return {cents: Number(read.whole) * 100 + Number(read.fraction.padEnd(2, '0'))};
}

// Reads one amount with a known decimal separator: {cents, currency} with signed integer
// cents, or {error: {key, values}}.
export function parseAmount(text, format) {
  const split = splitAmount(text);
  if (!split) return {error: {key: readerKeys.amount, values: {value: String(text ?? '').trim()}}};
  const read = centsOf(split.digits, format);
  if (read.key) return {error: {key: read.key, values: {value: String(text).trim()}}};
  return {cents: split.negative && read.cents !== 0 ? -read.cents : read.cents, currency: split.currency};
}

// The decimal separator of a column of amount texts: {value, ambiguous, suggestion}.
// `value` is the separator every value is read with, null when the column cannot tell;
// `suggestion` is what to offer the user then (from `hint`, the file's other customs, or
// from the majority when values contradict each other).
export function detectNumberFormat(texts, hint = 'point') {
  const votes = {comma: 0, point: 0, either: 0};
  for (const text of texts) {
    const split = splitAmount(text);
    if (!split) continue;
    const told = evidence(split.digits);
    if (told !== 'none') votes[told] += 1;
  }
  const fallback = numberFormats.includes(hint) ? hint : 'point';
  if (votes.comma && votes.point) {
    return {value: null, ambiguous: true, suggestion: votes.comma >= votes.point ? 'comma' : 'point'};
  }
  if (votes.comma) return {value: 'comma', ambiguous: false, suggestion: 'comma'};
  if (votes.point) return {value: 'point', ambiguous: false, suggestion: 'point'};
  if (votes.either) return {value: null, ambiguous: true, suggestion: fallback};
  return {value: fallback, ambiguous: false, suggestion: fallback};
}

// Reads a value of a column whose format is `format`, or, while the column is undecided
// (`format` null), reads it when both separators give the same amount ("-12", "1 234")
// and asks for the format otherwise.
export function readColumnAmount(text, format) {
  if (format) return parseAmount(text, format);
  const comma = parseAmount(text, 'comma');
  const point = parseAmount(text, 'point');
  if (!comma.error && !point.error && comma.cents === point.cents) return comma;
  if (comma.error && point.error) return comma;
  return {error: {key: readerKeys.amountFormat, values: {value: String(text).trim()}}};
}
