// Report periods as the filters send them: UTC calendar days, from the start of the first
// day to the last second of the last, worked out from the user's own calendar day today.
import {dateInputValue, endOfDaySeconds, secondsFromDateInput, todayInputValue} from '../core/format.js';
import {MoneySum} from '../core/money-sum.js';

export const periodPresets = ['this_month', 'last_month', 'last_3_months', 'last_12_months', 'this_year', 'custom'];
export const horizonPresets = ['months_1', 'months_3', 'months_12', 'custom'];

const daySeconds = 86400;

// The day of Date.UTC(year, month, day) as "YYYY-MM-DD"; months and days may overflow.
function utcDay(year, month, day) {
  const date = new Date(0);
  date.setUTCFullYear(year, month, day);
  return dateInputValue(Math.floor(date.getTime() / 1000));
}

// The same day `months` months away, the last day of that month when it is shorter
// (31 May less three months is 28 February), as [year, month, day] for utcDay.
function shiftMonths(year, month, day, months) {
  const length = new Date(Date.UTC(2000, 0, 1));
  length.setUTCFullYear(year, month + months + 1, 0);
  return [year, month + months, Math.min(day, length.getUTCDate())];
}

function todayParts(now) {
  const [year, month, day] = todayInputValue(now).split('-').map(Number);
  return {year, month: month - 1, day};
}

// {from, to} as date input values for a period preset; null for "custom" or an unknown one.
export function presetRange(preset, now = new Date()) {
  const {year, month, day} = todayParts(now);
  const today = utcDay(year, month, day);
  switch (preset) {
    case 'this_month':
      return {from: utcDay(year, month, 1), to: utcDay(year, month + 1, 0)};
    case 'last_month':
      return {from: utcDay(year, month - 1, 1), to: utcDay(year, month, 0)};
    case 'last_3_months': {
      const [y, m, d] = shiftMonths(year, month, day, -3);
      return {from: utcDay(y, m, d + 1), to: today};
    }
    case 'last_12_months': {
      const [y, m, d] = shiftMonths(year, month, day, -12);
      return {from: utcDay(y, m, d + 1), to: today};
    }
    case 'this_year':
      return {from: utcDay(year, 0, 1), to: utcDay(year, 11, 31)};
    default:
      return null;
  }
}

// [year, month (0-based), day] of an ISO day.
function dayParts(isoDay) {
  const [year, month, day] = isoDay.split('-').map(Number);
  return [year, month - 1, day];
}

// Whether the day is the last of its month: the day after it is a first.
function lastOfMonth(year, month, day) {
  return utcDay(year, month, day + 1).endsWith('-01');
}

// The period a report compares {from, to} (ISO days) with: 'year' the same days a year
// earlier (a month's last day stays its last day: 29 February gives 28 February, 28 February
// 2025 gives 29 February 2024); 'previous' the period of the same length just before, in
// whole months when the period is whole months (December against November, a quarter
// against the quarter before), else in days.
export function comparedRange(from, to, mode) {
  const [fromYear, fromMonth, fromDay] = dayParts(from);
  const [toYear, toMonth, toDay] = dayParts(to);
  if (mode === 'year') {
    const end = lastOfMonth(toYear, toMonth, toDay)
      ? utcDay(toYear - 1, toMonth + 1, 0)
      : utcDay(...shiftMonths(toYear, toMonth, toDay, -12));
    return {from: utcDay(...shiftMonths(fromYear, fromMonth, fromDay, -12)), to: end};
  }
  if (fromDay === 1 && lastOfMonth(toYear, toMonth, toDay)) {
    const months = (toYear - fromYear) * 12 + (toMonth - fromMonth) + 1;
    return {from: utcDay(fromYear, fromMonth - months, 1), to: utcDay(fromYear, fromMonth, 0)};
  }
  const start = secondsFromDateInput(from);
  const length = secondsFromDateInput(to) - start + daySeconds;
  return {from: dateInputValue(start - length), to: dateInputValue(start - daySeconds)};
}

// The last day of a horizon preset as a date input value; null for "custom".
export function horizonDay(preset, now = new Date()) {
  const months = {months_1: 1, months_3: 3, months_12: 12}[preset];
  if (!months) return null;
  const {year, month, day} = todayParts(now);
  return utcDay(...shiftMonths(year, month, day, months));
}

// The "from" and "to" filter values (seconds) of two date input values; null members for
// empty or invalid ones.
export function rangeSeconds(from, to) {
  return {from: from ? secondsFromDateInput(from) : null, to: to ? endOfDaySeconds(to) : null};
}

// Start of the UTC day, week (Monday) or month that holds `seconds`.
export function bucketStart(seconds, unit) {
  const date = new Date(seconds * 1000);
  if (unit === 'month') return Date.UTC(date.getUTCFullYear(), date.getUTCMonth(), 1) / 1000;
  const dayStart = Math.floor(seconds / daySeconds) * daySeconds;
  if (unit === 'week') return dayStart - ((date.getUTCDay() + 6) % 7) * daySeconds;
  return dayStart;
}

function nextBucket(start, unit) {
  if (unit === 'month') {
    const date = new Date(start * 1000);
    return Date.UTC(date.getUTCFullYear(), date.getUTCMonth() + 1, 1) / 1000;
  }
  return start + (unit === 'week' ? 7 : 1) * daySeconds;
}

// Days up to a calendar month, weeks up to about two and a half months, months from about
// three months on: a quarter is three bars, a year twelve.
export function bucketUnit(from, to) {
  const days = (to - from) / daySeconds;
  if (days < 31) return 'day';
  if (days < 80) return 'week';
  return 'month';
}

// The last second of the bucket that starts at `start`.
export function bucketEnd(start, unit) {
  return nextBucket(start, unit) - 1;
}

// Sums {day, amount} rows into consecutive buckets from `from` to `to` (seconds; the rows'
// own first and last day when missing), empty buckets included as 0.
export function bucketRows(rows, from, to) {
  if (!rows.length && (from === null || to === null)) return {unit: 'day', buckets: []};
  const days = rows.map((row) => Number(row.day));
  const first = from ?? Math.min(...days);
  const last = to ?? Math.max(...days);
  const unit = bucketUnit(first, last);
  const sums = new Map();
  for (const row of rows) {
    const key = bucketStart(Number(row.day), unit);
    if (!sums.has(key)) sums.set(key, new MoneySum());
    sums.get(key).add(row.amount);
  }
  const buckets = [];
  for (let start = bucketStart(first, unit); start <= last && buckets.length < 5000; start = nextBucket(start, unit)) {
    buckets.push({start, amount: sums.has(start) ? sums.get(start).value : 0});
  }
  return {unit, buckets};
}

// Rows grouped by their currency label, in the order the rows come.
export function byCurrency(rows) {
  const groups = new Map();
  for (const row of rows) {
    const key = row.currency ?? '';
    if (!groups.has(key)) groups.set(key, []);
    groups.get(key).push(row);
  }
  return groups;
}
