// Money and dates for people. Amounts go through Intl.NumberFormat with the record's
// currency code; points in time are UTC seconds and are shown as UTC calendar days, so a
// date typed into a form comes back as the same day in every time zone.

const moneyFormats = new Map();

function moneyFormat(locale, currency) {
  const key = `${locale}|${currency}`;
  if (!moneyFormats.has(key)) {
    let format = null;
    if (/^[A-Za-z]{3}$/.test(currency || '')) {
      try {
        format = new Intl.NumberFormat(locale, {style: 'currency', currency: currency.toUpperCase()});
      } catch {
        // A code Intl does not know: the amount is written with the code beside it.
        format = null;
      }
    }
    moneyFormats.set(key, format);
  }
  return moneyFormats.get(key);
}

// "1.234,50 €" for (1234.5, 'EUR', 'de-DE'). A currency that is not an ISO 4217 code (a
// currency without a code is shown by its name) is written after the plain number.
export function formatMoney(amount, currency, locale) {
  if (amount === null || amount === undefined || amount === '') return '';
  const value = Number(amount);
  if (!Number.isFinite(value)) return String(amount);
  const format = moneyFormat(locale, currency);
  if (format) return format.format(value);
  const plain = new Intl.NumberFormat(locale, {minimumFractionDigits: 2, maximumFractionDigits: 2}).format(value);
  return currency ? `${plain} ${currency}` : plain;
}

export function formatNumber(value, locale) {
  if (value === null || value === undefined || value === '') return '';
  const number = Number(value);
  if (!Number.isFinite(number)) return String(value);
  return new Intl.NumberFormat(locale, {maximumFractionDigits: 6}).format(number);
}

const dateFormats = new Map();

// The calendar day of a UTC time in seconds, in the user's words ("14. Dez. 2026").
export function formatDate(seconds, locale) {
  if (seconds === null || seconds === undefined || seconds === '') return '';
  const value = Number(seconds);
  if (!Number.isFinite(value)) return String(seconds);
  if (!dateFormats.has(locale)) {
    dateFormats.set(
      locale,
      new Intl.DateTimeFormat(locale, {timeZone: 'UTC', year: 'numeric', month: 'short', day: 'numeric'}),
    );
  }
  return dateFormats.get(locale).format(new Date(value * 1000));
}

const momentFormats = new Map();

// A moment (UTC seconds) as a clock in the reader's own time zone showed it, day and time
// of day ("15. Dez. 2026, 14:03"), or its day alone: for what the ledger stamped itself,
// such as a balance change, where several on one day are told apart by their time.
export function formatMoment(seconds, locale, {time = true} = {}) {
  if (seconds === null || seconds === undefined || seconds === '') return '';
  const value = Number(seconds);
  if (!Number.isFinite(value)) return String(seconds);
  const key = `${locale}|${time}`;
  if (!momentFormats.has(key)) {
    const parts = {year: 'numeric', month: 'short', day: 'numeric'};
    momentFormats.set(
      key,
      new Intl.DateTimeFormat(locale, time ? {...parts, hour: '2-digit', minute: '2-digit'} : parts),
    );
  }
  return momentFormats.get(key).format(new Date(value * 1000));
}

// The value of an <input type="date"> ("2026-12-14") for a UTC time in seconds; the time
// of day is dropped. Empty for an empty value.
export function dateInputValue(seconds) {
  if (seconds === null || seconds === undefined || seconds === '') return '';
  const date = new Date(Number(seconds) * 1000);
  if (Number.isNaN(date.getTime())) return '';
  const year = String(date.getUTCFullYear()).padStart(4, '0');
  const month = String(date.getUTCMonth() + 1).padStart(2, '0');
  const day = String(date.getUTCDate()).padStart(2, '0');
  return `${year}-${month}-${day}`;
}

// UTC seconds of the midnight that starts a calendar day, or null when there is no such day
// (the 31st of April, month 13) or its year lies outside firstYear..lastYear (no bound when
// left out). The one day check of the forms and the bank-file import. Years below 100 stay
// as they are (Date.UTC would move them to 19xx).
export function daySeconds(year, month, day, {firstYear = -Infinity, lastYear = Infinity} = {}) {
  if (!Number.isInteger(year) || year < firstYear || year > lastYear || month < 1 || month > 12 || day < 1 || day > 31)
    return null;
  const date = new Date(0);
  date.setUTCFullYear(year, month - 1, day);
  if (date.getUTCFullYear() !== year || date.getUTCMonth() !== month - 1 || date.getUTCDate() !== day) return null;
  return Math.floor(date.getTime() / 1000);
}

// UTC seconds of the start of the day an <input type="date"> names, or null when the text
// is not a valid day.
export function secondsFromDateInput(text) {
  const match = /^(\d{4,})-(\d{2})-(\d{2})$/.exec(text || '');
  if (!match) return null;
  return daySeconds(Number(match[1]), Number(match[2]), Number(match[3]));
}

// The last second of the day an <input type="date"> names: the upper end of a date filter.
export function endOfDaySeconds(text) {
  const start = secondsFromDateInput(text);
  return start === null ? null : start + 86399;
}

// Today as an <input type="date"> value, in the user's own calendar.
export function todayInputValue(now = new Date()) {
  const year = String(now.getFullYear()).padStart(4, '0');
  return `${year}-${String(now.getMonth() + 1).padStart(2, '0')}-${String(now.getDate()).padStart(2, '0')}`;
}

// UTF-8 length of a text: the server counts password bytes, not characters.
export function byteLength(text) {
  return new TextEncoder().encode(text).length;
}

// How the locale writes a day with numbers: the order of day, month and year and the mark
// between them ({order: ['day', 'month', 'year'], separator: '.'} for de-DE).
const dayPatterns = new Map();

export function dayPattern(locale) {
  if (!dayPatterns.has(locale)) {
    const parts = new Intl.DateTimeFormat(locale, {
      timeZone: 'UTC',
      year: 'numeric',
      month: '2-digit',
      day: '2-digit',
    }).formatToParts(new Date(Date.UTC(2026, 11, 14)));
    const order = parts.filter((part) => ['day', 'month', 'year'].includes(part.type)).map((part) => part.type);
    const literal = parts.find((part) => part.type === 'literal');
    dayPatterns.set(locale, {
      order: order.length === 3 ? order : ['year', 'month', 'day'],
      separator: literal ? literal.value.trim() || '-' : '-',
    });
  }
  return dayPatterns.get(locale);
}

// A day as the interface writes it in a field ("01.03.2026"), from an ISO day ("2026-03-01").
export function localDayText(isoDay, locale) {
  const match = /^(\d{4,})-(\d{2})-(\d{2})$/.exec(isoDay || '');
  if (!match) return '';
  const values = {year: match[1], month: match[2], day: match[3]};
  const {order, separator} = dayPattern(locale);
  return order.map((part) => values[part]).join(separator);
}

// A two-digit year as people mean it: 00-69 are 2000-2069, 70-99 are 1970-1999.
export function fullYear(twoDigits) {
  const year = Number(twoDigits);
  return year < 70 ? 2000 + year : 1900 + year;
}

// The ISO day ("2026-03-01") of a day typed in the interface's order ("1.3.2026", "1.3.26"
// with a two-digit year read by fullYear) or as an ISO day; null for anything else, a year of
// one or three digits included (never guessed).
export function isoDayFromText(text, locale) {
  const trimmed = String(text || '').trim();
  if (/^\d{4,}-\d{2}-\d{2}$/.test(trimmed)) return secondsFromDateInput(trimmed) === null ? null : trimmed;
  const numbers = trimmed.split(/\s*[./-]\s*/);
  if (numbers.length !== 3 || numbers.some((number) => !/^\d+$/.test(number))) return null;
  const {order} = dayPattern(locale);
  const values = {};
  order.forEach((part, index) => {
    values[part] = numbers[index];
  });
  if (values.year.length === 2) values.year = String(fullYear(values.year));
  if (values.year.length < 4 || values.month.length > 2 || values.day.length > 2) return null;
  const iso = `${values.year}-${values.month.padStart(2, '0')}-${values.day.padStart(2, '0')}`;
  return secondsFromDateInput(iso) === null ? null : iso;
}
