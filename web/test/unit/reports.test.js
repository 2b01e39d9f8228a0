import assert from 'node:assert/strict';
import {describe, test} from 'node:test';
import {bucketEnd, bucketRows, comparedRange, horizonDay, presetRange} from '../../src/reports/periods.js';
import {secondsFromDateInput} from '../../src/core/format.js';
import {compareRows, relativeChange} from '../../src/reports/comparison.js';
import {filterFields} from '../../src/reports/filters.js';

const at = (text) => secondsFromDateInput(text);

describe('report filters', () => {
  test("the form offers a field for each filter the server's catalogue names, in one order", () => {
    const cases = [
      // filters as the catalogue names them, whether the page compares, the fields shown
      [['from', 'to', 'id_account', 'id_currency'], false, ['period', 'account', 'currency']],
      [['from', 'to', 'id_account', 'id_currency'], true, ['period', 'compare', 'account', 'currency']],
      [
        ['id_currency', 'id_account', 'account_type', 'to', 'from'],
        false,
        ['period', 'accountType', 'account', 'currency'],
      ],
      [['to', 'id_currency'], false, ['horizon', 'currency']],
      [['from', 'to', 'id_currency'], false, ['period', 'currency']],
      [['id_currency'], false, ['currency']],
      [[], false, []],
      // A filter the form has no field for is not offered.
      [['month', 'id_currency'], false, ['currency']],
    ];
    for (const [filters, compare, fields] of cases)
      assert.deepEqual(filterFields(filters, compare), fields, `${filters} ${compare}`);
  });
});

describe('report periods', () => {
  test("presets count from the user's own calendar day", () => {
    const cases = [
      // [today, preset, from, to]
      ['2026-12-14', 'this_month', '2026-12-01', '2026-12-31'],
      ['2026-12-14', 'last_month', '2026-11-01', '2026-11-30'],
      ['2026-01-10', 'last_month', '2025-12-01', '2025-12-31'],
      ['2024-03-15', 'last_month', '2024-02-01', '2024-02-29'],
      ['2026-12-14', 'last_3_months', '2026-09-15', '2026-12-14'],
      ['2026-05-31', 'last_3_months', '2026-03-01', '2026-05-31'],
      ['2026-12-14', 'last_12_months', '2025-12-15', '2026-12-14'],
      ['2024-02-29', 'last_12_months', '2023-03-01', '2024-02-29'],
      ['2026-12-14', 'this_year', '2026-01-01', '2026-12-31'],
    ];
    for (const zone of ['UTC', 'America/Los_Angeles', 'Pacific/Kiritimati']) {
      process.env.TZ = zone;
      for (const [today, preset, from, to] of cases) {
        const [year, month, day] = today.split('-').map(Number);
        // Late evening of that day where the user is.
        const now = new Date(year, month - 1, day, 23, 30);
        assert.deepEqual(presetRange(preset, now), {from, to}, `${preset} on ${today} in ${zone}`);
      }
    }
    process.env.TZ = 'UTC';
    assert.equal(presetRange('custom'), null);
    assert.equal(horizonDay('months_3', new Date(2026, 11, 14)), '2027-03-14');
    assert.equal(horizonDay('months_3', new Date(2026, 10, 30)), '2027-02-28');
    assert.equal(horizonDay('months_12', new Date(2024, 1, 29)), '2025-02-28');
    assert.equal(horizonDay('custom'), null);
  });

  test('spending is grouped by day, week or month by the length of the range', () => {
    const rows = [
      {day: at('2026-01-05'), amount: 10},
      {day: at('2026-01-06'), amount: 2.5},
      {day: at('2026-03-02'), amount: 4},
    ];
    const days = bucketRows(rows, at('2026-01-05'), at('2026-01-07') + 86399);
    assert.equal(days.unit, 'day');
    assert.deepEqual(
      days.buckets.map((bucket) => bucket.amount),
      [10, 2.5, 0],
    );

    // A whole month is days; two months are weeks; a quarter is three months.
    assert.equal(bucketRows(rows, at('2026-01-01'), at('2026-01-31') + 86399).unit, 'day');
    const weeks = bucketRows(rows, at('2026-01-01'), at('2026-03-05') + 86399);
    assert.equal(weeks.unit, 'week');
    // Weeks start on Monday: 2025-12-29 holds the first of January.
    assert.equal(weeks.buckets[0].start, at('2025-12-29'));
    assert.equal(weeks.buckets[1].amount, 12.5);
    assert.equal(weeks.buckets.find((bucket) => bucket.start === at('2026-03-02')).amount, 4);
    assert.equal(bucketEnd(at('2025-12-29'), 'week'), at('2026-01-04') + 86399);
    const quarter = bucketRows(rows, at('2026-01-01'), at('2026-03-31') + 86399);
    assert.deepEqual(
      quarter.buckets.map((bucket) => [quarter.unit, bucket.amount]),
      [
        ['month', 12.5],
        ['month', 0],
        ['month', 4],
      ],
    );
    // Twelve months up to today, not 38 weeks.
    const year = presetRange('last_12_months', new Date(2026, 11, 14));
    const last12 = bucketRows(rows, at(year.from), at(year.to) + 86399);
    assert.equal(last12.unit, 'month');
    assert.equal(last12.buckets.length, 13);

    const months = bucketRows(rows, at('2025-01-01'), at('2026-12-31') + 86399);
    assert.equal(months.unit, 'month');
    assert.equal(months.buckets.length, 24);
    assert.deepEqual(
      months.buckets.filter((bucket) => bucket.amount).map((bucket) => [bucket.start, bucket.amount]),
      [
        [at('2026-01-01'), 12.5],
        [at('2026-03-01'), 4],
      ],
    );
    assert.deepEqual(bucketRows([], null, null), {unit: 'day', buckets: []});
  });

  test('a period is compared with the one before it or the same days a year earlier', () => {
    const cases = [
      // [from, to, compared with, from, to]
      ['2026-12-01', '2026-12-31', 'previous', '2026-11-01', '2026-11-30'],
      ['2026-03-01', '2026-03-31', 'previous', '2026-02-01', '2026-02-28'],
      ['2026-01-01', '2026-01-31', 'previous', '2025-12-01', '2025-12-31'],
      ['2026-10-01', '2026-12-31', 'previous', '2026-07-01', '2026-09-30'],
      ['2026-01-01', '2026-12-31', 'previous', '2025-01-01', '2025-12-31'],
      // Not whole months: as many days just before.
      ['2026-09-15', '2026-12-14', 'previous', '2026-06-16', '2026-09-14'],
      ['2026-12-01', '2026-12-14', 'previous', '2026-11-17', '2026-11-30'],
      ['2026-12-05', '2026-12-05', 'previous', '2026-12-04', '2026-12-04'],
      ['2026-12-01', '2026-12-31', 'year', '2025-12-01', '2025-12-31'],
      ['2024-02-01', '2024-02-29', 'year', '2023-02-01', '2023-02-28'],
      ['2025-02-01', '2025-02-28', 'year', '2024-02-01', '2024-02-29'],
      ['2024-02-29', '2024-03-10', 'year', '2023-02-28', '2023-03-10'],
      ['2026-09-15', '2026-12-14', 'year', '2025-09-15', '2025-12-14'],
    ];
    for (const [from, to, mode, earlierFrom, earlierTo] of cases)
      assert.deepEqual(comparedRange(from, to, mode), {from: earlierFrom, to: earlierTo}, `${from}..${to} ${mode}`);
  });

  test('a comparison holds every category of either period, per currency, largest now first', () => {
    const row = (currency, id, category, amount) => ({currency, id_category: id, category, amount});
    const now = [row('EUR', 1, 'Rent', 900), row('EUR', 2, 'Food', 120.5), row('USD', 2, 'Food', 10)];
    const before = [row('EUR', 2, 'Food', 100), row('EUR', 3, 'Travel', 300), row('CHF', 3, 'Travel', 40)];
    const compared = compareRows(now, before);
    assert.deepEqual([...compared.keys()], ['EUR', 'USD', 'CHF']);
    assert.deepEqual(
      compared.get('EUR').map((entry) => [entry.category, entry.now, entry.before]),
      [
        ['Rent', 900, 0],
        ['Food', 120.5, 100],
        ['Travel', 0, 300],
      ],
    );
    assert.deepEqual(
      compared.get('CHF').map((entry) => [entry.category, entry.now, entry.before]),
      [['Travel', 0, 40]],
    );
    assert.equal(relativeChange(120.5, 100), 0.205);
    assert.equal(relativeChange(0, 300), -1);
    assert.equal(relativeChange(900, 0), null);
  });
});
