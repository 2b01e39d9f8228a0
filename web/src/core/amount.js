// Amounts as people type them, in the notation of the interface's language: "1.234,56" in
// German, "1,234.56" in English, with or without group separators, with a leading minus.
// Text that could mean two things ("12.50" in German, "12,50" in English) or that is not a
// number is refused, never guessed. Shared by the record forms and the file import.

// The largest magnitude of a money value: the server refuses larger ones, because a double
// no longer holds them, and sums made with them, to the cent. The server's bound is the
// authority; this copy lets the field say so before anything is sent.
export const moneyLimit = 1e12;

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
      return new Intl.NumberFormat(locale, {style: 'currency', currency: currency.toUpperCase()})
          .resolvedOptions().maximumFractionDigits;
    } catch {
      // An unknown code falls through to the common case.
    }
  }
  return 2;
}

const spaces = /[\s\u00a0\u202f\u2009]/;

// Reads `text` as an amount. options: locale (BCP 47), digits (most decimals allowed, 2 when
// left out), limit (largest magnitude, moneyLimit when left out).
// Returns {value} (null for an empty text) or {error} with one of "unreadable" (not a
// number), "separators" (separators used in a way the locale does not write them),
// "decimals" (more decimals than `digits`) and "too_large".
export function parseAmount(text, {locale, digits = 2, limit = moneyLimit} = {}) {
  let rest = String(text ?? '').trim().replace(/\u2212/g, '-');
  if (rest === '') return {value: null};
  let negative = false;
  if (rest.startsWith('-')) {
    negative = true;
    rest = rest.slice(1).trimStart();
  }
  const {decimal, group} = separators(locale);
  const groupIsSpace = spaces.test(group);
  // Only digits, the two separators and, where the locale groups with them, spaces.
  for (const char of rest) {
    if (/[0-9]/.test(char) || char === decimal || char === group || char === '.' || char === ',') continue;
    if (groupIsSpace && spaces.test(char)) continue;
    return {error: 'unreadable'};
  }
  const pieces = rest.split(decimal);
  if (pieces.length > 2) return {error: 'separators'};
  const [whole, fraction = ''] = pieces;
  if (pieces.length === 2 && !/^[0-9]*$/.test(fraction)) return {error: 'separators'};
  if (whole === '' && fraction === '') return {error: 'unreadable'};
  // The whole part: plain digits, or groups of three after a first group of one to three.
  let wholeDigits = whole;
  if (!/^[0-9]*$/.test(whole)) {
    const groups = whole.split(groupIsSpace ? spaces : group);
    const [first, ...others] = groups;
    if (!/^[0-9]{1,3}$/.test(first) || others.some((part) => !/^[0-9]{3}$/.test(part))) return {error: 'separators'};
    wholeDigits = groups.join('');
  }
  const significant = fraction.replace(/0+$/, '');
  if (significant.length > digits) return {error: 'decimals'};
  const value = Number(`${wholeDigits || '0'}.${significant || '0'}`);
  if (!Number.isFinite(value) || value > limit) return {error: 'too_large'};
  return {value: negative && value !== 0 ? -value : value};
}

// An amount as the locale writes it in a field, with exactly `digits` decimals and group
// separators ("1.234,50"); empty for no value.
export function formatAmount(value, {locale, digits = 2} = {}) {
  if (value === null || value === undefined || value === '') return '';
  const number = Number(value);
  if (!Number.isFinite(number)) return String(value);
  return new Intl.NumberFormat(locale, {minimumFractionDigits: digits, maximumFractionDigits: digits}).format(number);
}
