// Booking days in bank files, read column by column like amounts: "03/04/2024" is the
// third of April or the fourth of March depending on the file, so the order of day and
// month is decided from the whole column (a value with a day above 12 tells) and applied
// to every value. A column where every value reads both ways is ambiguous; the user is
// asked. A day becomes the UTC seconds of its midnight, as the record forms store dates.

import {daySeconds as calendarDay} from '../../core/format.js';

// Orders of the parts of a numeric date: year-month-day, day-month-year, month-day-year.
export const dateFormats = ['ymd', 'dmy', 'mdy'];

const monthNames = new Map(
  Object.entries({
    jan: 1,
    januar: 1,
    january: 1,
    feb: 2,
    februar: 2,
    february: 2,
    mar: 3,
    mär: 3,
    maerz: 3,
    märz: 3,
    march: 3,
    apr: 4,
    april: 4,
    may: 5,
    mai: 5,
    jun: 6,
    juni: 6,
    june: 6,
    jul: 7,
    juli: 7,
    july: 7,
    aug: 8,
    august: 8,
    sep: 9,
    sept: 9,
    september: 9,
    oct: 10,
    okt: 10,
    oktober: 10,
    october: 10,
    nov: 11,
    november: 11,
    dec: 12,
    dez: 12,
    dezember: 12,
    december: 12,
  }),
);

// UTC seconds of a calendar day of the years 1 to 9999, or null when there is no such day.
export function daySeconds(year, month, day) {
  return calendarDay(year, month, day, {firstYear: 1, lastYear: 9999});
}

// A two-digit year as POSIX reads it: 69 and below in this century, 70 and above in the
// last. A QIF apostrophe ("1/31'24") always means this century.
function fullYear(text, apostrophe) {
  const year = Number(text);
  if (text.length !== 2) return year;
  if (apostrophe) return 2000 + year;
  return year <= 69 ? 2000 + year : 1900 + year;
}

// The parts of a date text: {named: seconds} for a date with a month name, or
// {parts: [a, b, c], separator, apostrophe} for a numeric one; null for no date. A time of
// day after the date ("2024-01-31T10:00", "31.01.2024 10:00") is dropped: the booking day
// counts as the bank wrote it.
function splitDate(text) {
  const value = String(text ?? '').trim();
  const compact = /^(\d{4})(\d{2})(\d{2})(?:\d{4,6}(?:\.\d+)?)?(?:\s*\[[^\]]*\])?$/.exec(value);
  if (compact) return {parts: [compact[1], compact[2], compact[3]], separator: '', apostrophe: false};
  const numeric = /^(\d{1,4})\s*([./-])\s*(\d{1,2})\s*([./'-])\s*(\d{4}|\d{2})(?:(?:[T ]|,\s*)\d{1,2}:\d{2}.*)?$/.exec(
    value,
  );
  if (numeric) {
    const [, a, first, b, second, c] = numeric;
    if (second !== first && second !== "'") return null;
    return {parts: [a, b, c], separator: first, apostrophe: second === "'"};
  }
  const dayFirst = /^(\d{1,2})\.?[\s-]*([A-Za-zäÄ]{3,9})\.?[\s,-]*(\d{4}|\d{2})$/.exec(value);
  const monthFirst = /^([A-Za-zäÄ]{3,9})\.?\s+(\d{1,2}),?\s+(\d{4})$/.exec(value);
  if (dayFirst || monthFirst) {
    const [day, name, year] = dayFirst
      ? [dayFirst[1], dayFirst[2], dayFirst[3]]
      : [monthFirst[2], monthFirst[1], monthFirst[3]];
    const month = monthNames.get(name.toLowerCase());
    if (!month) return null;
    const seconds = daySeconds(fullYear(year, false), month, Number(day));
    return seconds === null ? null : {named: seconds};
  }
  return null;
}

function secondsIn(split, format) {
  if (split.named !== undefined) return split.named;
  const [a, b, c] = split.parts;
  if (format === 'ymd') return a.length === 4 ? daySeconds(Number(a), Number(b), Number(c)) : null;
  if (a.length > 2 || split.separator === '') return null;
  // Day first is the only order written with points.
  if (format === 'mdy' && split.separator === '.') return null;
  const year = fullYear(c, split.apostrophe);
  return format === 'dmy' ? daySeconds(year, Number(b), Number(a)) : daySeconds(year, Number(a), Number(b));
}

// UTC seconds of a date text read in `format`, or null.
export function parseDate(text, format) {
  const split = splitDate(text);
  return split ? secondsIn(split, format) : null;
}

// The order of a column of date texts: {value, ambiguous, suggestion}. `value` is the
// order that reads every value (or the most values when none reads all), null while day
// and month cannot be told apart; `suggestion` is what to offer the user then.
export function detectDateFormat(texts, hint = 'dmy') {
  const readable = {ymd: 0, dmy: 0, mdy: 0};
  let count = 0;
  for (const text of texts) {
    const split = splitDate(text);
    if (!split) continue;
    count += 1;
    for (const format of dateFormats) if (secondsIn(split, format) !== null) readable[format] += 1;
  }
  const fallback = hint === 'mdy' ? 'mdy' : 'dmy';
  const complete = dateFormats.filter((format) => count > 0 && readable[format] === count);
  if (complete.length === 1) return {value: complete[0], ambiguous: false, suggestion: complete[0]};
  if (complete.length > 1) {
    // Only the named-month and day-equals-month dates read in every order; the numeric
    // ones among them decide whether a choice is left.
    if (complete.includes('ymd')) return {value: 'ymd', ambiguous: false, suggestion: 'ymd'};
    return {value: null, ambiguous: true, suggestion: fallback};
  }
  const best = dateFormats.reduce((top, format) => (readable[format] > readable[top] ? format : top), fallback);
  return {value: best, ambiguous: false, suggestion: best};
}

// Reads a value of a column whose order is `format`, or, while the column is undecided,
// reads it when day-first and month-first give the same day. Null for a text that is no
// date in either order, undefined for one that needs the user's choice.
export function readColumnDate(text, format) {
  if (format) return parseDate(text, format);
  const dayFirst = parseDate(text, 'dmy');
  const monthFirst = parseDate(text, 'mdy');
  if (dayFirst === null && monthFirst === null) return null;
  return dayFirst === monthFirst ? dayFirst : undefined;
}
