// The days on which a recurring expense falls due, from its first day (the anchor) and its
// interval (a count of days, weeks, months or years). Days are ISO days ("2026-01-31"); a
// record keeps them as UTC seconds of the day's start.
//
// Months and years are counted from the anchor, never from the previous occurrence: the 31st
// of January monthly falls on the last day of February and then again on the 31st of March,
// and the 29th of February yearly falls on the 28th in common years and on the 29th in leap
// years.

export const units = ['day', 'week', 'month', 'year'];

// Most occurrences one expense plans in one go: a daily expense for a year ahead.
export const maxOccurrences = 366;

function parts(isoDay) {
  const match = /^(\d{4,})-(\d{2})-(\d{2})$/.exec(isoDay || '');
  if (!match) return null;
  return {year: Number(match[1]), month: Number(match[2]), day: Number(match[3])};
}

function iso(year, month, day) {
  return `${String(year).padStart(4, '0')}-${String(month).padStart(2, '0')}-${String(day).padStart(2, '0')}`;
}

function daysInMonth(year, month) {
  const date = new Date(0);
  date.setUTCFullYear(year, month, 0);
  return date.getUTCDate();
}

// Days since 1970-01-01 of an ISO day, and back.
function dayNumber(isoDay) {
  const {year, month, day} = parts(isoDay);
  const date = new Date(0);
  date.setUTCFullYear(year, month - 1, day);
  return Math.round(date.getTime() / 86400000);
}

function fromDayNumber(number) {
  const date = new Date(number * 86400000);
  return iso(date.getUTCFullYear(), date.getUTCMonth() + 1, date.getUTCDate());
}

// The interval in whole months (months and years) or in days (days and weeks).
function step(count, unit) {
  switch (unit) {
    case 'day':
      return {days: count};
    case 'week':
      return {days: 7 * count};
    case 'month':
      return {months: count};
    case 'year':
      return {months: 12 * count};
    default:
      return null;
  }
}

// The `index`-th occurrence after the anchor (0 is the anchor itself).
export function occurrence(anchor, count, unit, index) {
  const interval = step(count, unit);
  if (interval.days) return fromDayNumber(dayNumber(anchor) + interval.days * index);
  const start = parts(anchor);
  const months = start.year * 12 + (start.month - 1) + interval.months * index;
  const year = Math.floor(months / 12);
  const month = (months % 12) + 1;
  return iso(year, month, Math.min(start.day, daysInMonth(year, month)));
}

// True when `count` and `unit` make an interval this module can step by.
export function validInterval(count, unit) {
  return Number.isSafeInteger(Number(count)) && Number(count) >= 1 && units.includes(unit);
}

// The occurrences from `from` on (an ISO day, included): the next `limit` of them, or all up
// to `until` (an ISO day, included) when it is given, but never more than `limit`.
// Returns {days, more}: `more` is true when the limit cut the list short before `until`.
// An anchor after `from` starts the list at the anchor.
export function occurrences({anchor, count, unit, from, until = null, limit = maxOccurrences}) {
  const intervalCount = Number(count);
  if (!parts(anchor) || !parts(from) || !validInterval(intervalCount, unit)) return {days: [], more: false};
  // The first index on or after `from`, found by arithmetic so that an old anchor costs no
  // walk through the years between; the estimate is corrected by at most a step or two.
  let index = 0;
  if (from > anchor) {
    const interval = step(intervalCount, unit);
    if (interval.days) {
      index = Math.max(0, Math.floor((dayNumber(from) - dayNumber(anchor)) / interval.days));
    } else {
      const [a, f] = [parts(anchor), parts(from)];
      index = Math.max(0, Math.floor(((f.year - a.year) * 12 + (f.month - a.month)) / interval.months) - 1);
    }
    while (occurrence(anchor, intervalCount, unit, index) < from) index += 1;
  }
  const days = [];
  const most = Math.min(limit, maxOccurrences);
  for (let taken = 0; taken <= most; taken += 1) {
    const day = occurrence(anchor, intervalCount, unit, index + taken);
    if (until && day > until) return {days, more: false};
    if (days.length === most) return {days, more: Boolean(until)};
    days.push(day);
  }
  return {days, more: Boolean(until)};
}
