// Amounts as people type them, in the notation of the interface's language: "1.234,56" in
// German, "1,234.56" in English, with or without group separators, with a leading minus.
// Text that could mean two things ("12.50" in German, "12,50" in English) or that is not a
// number is refused, never guessed. Shared by the record forms and the file import.
import {limits} from './catalogue.js';

// The largest magnitude of a money value, as the server's catalogue gives it: the server
// refuses larger ones, because a double no longer holds them, and sums made with them, to the
// cent. Read at each use, so that a field says so before anything is sent by the server's own
// bound; throws as catalogue() does while there is none.
export function moneyLimit() {
  return limits().largest_amount;
}

const separatorCache = new Map();

// The decimal and group separators the locale writes ({decimal: ',', group: '.'} for de-DE).
export function separators(locale) {
  if (!separatorCache.has(locale)) {
    const parts = new Intl.NumberFormat(locale, {useGrouping: true}).formatToParts(1234567.5);
    const decimal = (parts.find((part) => part.type === 'decimal') || {value: '.'}).value;
    const group = (parts.find((part) => part.type === 'group') || {value: decimal === ',' ? '.' : ','}).value;
    separatorCache.set(locale, {decimal, group});
  }
  return separatorCache.get(locale);
}

// How many decimals an amount in `currency` has: the currency's minor unit (2 for EUR, 0 for
// JPY, 3 for BHD); 2 for a currency Intl does not know.
export function fractionDigits(currency, locale) {
  if (/^[A-Za-z]{3}$/.test(currency || '')) {
    try {
      return new Intl.NumberFormat(locale, {style: 'currency', currency: currency.toUpperCase()}).resolvedOptions()
        .maximumFractionDigits;
    } catch {
      // An unknown code falls through to the common case.
    }
  }
  return 2;
}

const spaces = /[\s\u00a0\u202f\u2009]/;

// The one reading of a number's digits, shared by the record forms and the bank-file import,
// once each has taken off what its notation puts around them (the form a leading minus, a
// bank file also a currency and a sign on either side). `decimal` splits whole and fraction;
// the whole part is plain digits, or groups of three after a first group of one to three, all
// marked by the same one of `groups`; trailing zeros of the fraction do not count against
// `digits`; `limit` is the largest magnitude. Returns {whole, fraction, value}: the whole
// part's digits without marks or leading zeros ("0" for none), the fraction's without trailing
// zeros, and the number; or {error} with "unreadable" (no digit on either side of the
// separator), "separators", "decimals" or "too_large".
export function readNumber(text, {decimal, groups, digits = 2, limit = moneyLimit()}) {
  const pieces = text.split(decimal);
  if (pieces.length > 2) return {error: 'separators'};
  const [whole, fraction = ''] = pieces;
  if (pieces.length === 2 && !/^[0-9]*$/.test(fraction)) return {error: 'separators'};
  if (whole === '' && fraction === '') return {error: 'unreadable'};
  let wholeDigits = whole;
  if (!/^[0-9]*$/.test(whole)) {
    const marks = new Set(whole.replace(/[0-9]/g, ''));
    const [mark] = marks;
    const [first, ...others] = whole.split(mark);
    if (
      marks.size !== 1 ||
      !groups.includes(mark) ||
      !/^[0-9]{1,3}$/.test(first) ||
      others.some((part) => !/^[0-9]{3}$/.test(part))
    ) {
      return {error: 'separators'};
    }
    wholeDigits = [first, ...others].join('');
  }
  const significant = fraction.replace(/0+$/, '');
  if (significant.length > digits) return {error: 'decimals'};
  wholeDigits = wholeDigits.replace(/^0+(?=[0-9])/, '') || '0';
  const value = Number(`${wholeDigits}.${significant || '0'}`);
  if (!Number.isFinite(value) || value > limit) return {error: 'too_large'};
  return {whole: wholeDigits, fraction: significant, value};
}

// The signs `currency` is written with in `locale`, upper case: its code and its symbols
// ("EUR" and "€"; "USD", "$" and "US$").
const signCache = new Map();

function currencySigns(currency, locale) {
  const key = `${locale}|${currency}`;
  if (!signCache.has(key)) {
    const code = currency.toUpperCase();
    const signs = new Set([code]);
    for (const currencyDisplay of ['symbol', 'narrowSymbol']) {
      try {
        const parts = new Intl.NumberFormat(locale, {style: 'currency', currency: code, currencyDisplay}).formatToParts(
          1,
        );
        const sign = parts.find((part) => part.type === 'currency');
        if (sign) signs.add(sign.value.toUpperCase());
      } catch {
        // Not an ISO code (a currency known by its name only): its name is its sign.
      }
    }
    signCache.set(key, signs);
  }
  return signCache.get(key);
}

// A currency sign at the start or the end of a typed amount: a symbol, with up to three
// letters in front ("€", "US$"), or a code Intl knows ("EUR").
const signAtStart = /^(\p{L}{0,3}\p{Sc}|[A-Za-z]{3}(?![A-Za-z]))\s*/u;
const signAtEnd = /\s*(\p{L}{0,3}\p{Sc}|(?<![A-Za-z])[A-Za-z]{3})$/u;
let knownCodes = null;

function isCurrencySign(sign) {
  if (/\p{Sc}/u.test(sign)) return true;
  if (!knownCodes) knownCodes = new Set(Intl.supportedValuesOf('currency'));
  return knownCodes.has(sign.toUpperCase());
}

// Takes the currency sign off `text`: {rest, sign} (sign null when there is none), or null
// when there is more than one.
function takeSign(text) {
  const start = signAtStart.exec(text);
  const end = signAtEnd.exec(text);
  const first = start && isCurrencySign(start[1]) ? start : null;
  const last = end && isCurrencySign(end[1]) && end.index > 0 ? end : null;
  if (first && last) return null;
  if (first) return {rest: text.slice(first[0].length), sign: first[1]};
  if (last) return {rest: text.slice(0, last.index), sign: last[1]};
  return {rest: text, sign: null};
}

// Reads `text` as an amount typed into a form. options: locale (BCP 47), digits (most
// decimals allowed, 2 when left out), limit (largest magnitude, moneyLimit() when left out),
// currency (the code of the record's currency: its sign or code may stand before or after
// the number, "42,90 €", "EUR 1.234,56"; without it no sign is read).
// Returns {value} (null for an empty text) or {error} with one of "unreadable" (not a
// number), "separators" (separators used in a way the locale does not write them),
// "decimals" (more decimals than `digits`), "too_large" and "currency" (the sign of another
// currency, given as `sign`).
export function parseAmount(text, {locale, digits = 2, limit = moneyLimit(), currency = null} = {}) {
  let rest = String(text ?? '')
    .trim()
    .replace(/\u2212/g, '-');
  if (rest === '') return {value: null};
  let negative = false;
  const takeMinus = () => {
    if (negative || !rest.startsWith('-')) return;
    negative = true;
    rest = rest.slice(1).trimStart();
  };
  takeMinus();
  if (currency) {
    const taken = takeSign(rest);
    if (!taken) return {error: 'unreadable'};
    if (taken.sign !== null && !currencySigns(currency, locale).has(taken.sign.toUpperCase()))
      return {error: 'currency', sign: taken.sign};
    rest = taken.rest.trim();
    if (taken.sign !== null) takeMinus();
  }
  const {decimal, group} = separators(locale);
  const groupIsSpace = spaces.test(group);
  // Only digits, the two separators and, where the locale groups with them, spaces.
  for (const char of rest) {
    if (/[0-9]/.test(char) || char === decimal || char === group || char === '.' || char === ',') continue;
    if (groupIsSpace && spaces.test(char)) continue;
    return {error: 'unreadable'};
  }
  // Where the locale groups with a space, every kind of space groups.
  if (groupIsSpace) rest = rest.replace(new RegExp(spaces.source, 'g'), group);
  const read = readNumber(rest, {decimal, groups: [group], digits, limit});
  if (read.error) return {error: read.error};
  return {value: negative && read.value !== 0 ? -read.value : read.value};
}

// An amount as the locale writes it in a field, with exactly `digits` decimals and group
// separators ("1.234,50"); empty for no value.
export function formatAmount(value, {locale, digits = 2} = {}) {
  if (value === null || value === undefined || value === '') return '';
  const number = Number(value);
  if (!Number.isFinite(number)) return String(value);
  return new Intl.NumberFormat(locale, {minimumFractionDigits: digits, maximumFractionDigits: digits}).format(number);
}
