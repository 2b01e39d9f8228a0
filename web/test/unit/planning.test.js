import assert from 'node:assert/strict';
import {describe, test} from 'node:test';
import {maxOccurrences, occurrence, occurrences} from '../../src/planning/occurrences.js';
import {monthEnd, monthEndTotals, upcomingRange, upcomingRows} from '../../src/planning/upcoming.js';

describe('occurrences of a recurring expense', () => {
  test('each occurrence is counted from the anchor, month ends kept', () => {
    const cases = [
      // [anchor, count, unit, index, expected]
      ['2026-01-31', 1, 'month', 1, '2026-02-28'],
      ['2026-01-31', 1, 'month', 2, '2026-03-31'],
      ['2026-01-31', 1, 'month', 3, '2026-04-30'],
      ['2024-01-31', 1, 'month', 1, '2024-02-29'],
      ['2026-01-30', 1, 'month', 1, '2026-02-28'],
      ['2026-03-31', 1, 'month', 11, '2027-02-28'],
      ['2026-11-30', 1, 'month', 2, '2027-01-30'],
      ['2026-12-15', 1, 'month', 1, '2027-01-15'],
      ['2026-08-31', 3, 'month', 2, '2027-02-28'],
      ['2026-01-15', 2, 'month', 6, '2027-01-15'],
      ['2024-02-29', 1, 'year', 1, '2025-02-28'],
      ['2024-02-29', 1, 'year', 4, '2028-02-29'],
      ['2024-02-29', 2, 'year', 2, '2028-02-29'],
      ['2026-12-28', 1, 'week', 1, '2027-01-04'],
      ['2026-02-26', 2, 'week', 1, '2026-03-12'],
      ['2024-02-28', 1, 'day', 1, '2024-02-29'],
      ['2026-12-31', 3, 'day', 1, '2027-01-03'],
      ['2026-03-28', 1, 'day', 2, '2026-03-30'],
      ['2026-05-10', 1, 'month', 0, '2026-05-10'],
    ];
    for (const [anchor, count, unit, index, expected] of cases) {
      assert.equal(occurrence(anchor, count, unit, index), expected, `${anchor} + ${index} × ${count} ${unit}`);
    }
  });

  test('the next occurrences start on or after the day given', () => {
    const cases = [
      // [options, expected days]
      [
        {anchor: '2026-01-31', count: 1, unit: 'month', from: '2026-02-01', limit: 3},
        ['2026-02-28', '2026-03-31', '2026-04-30'],
      ],
      [{anchor: '2026-01-31', count: 1, unit: 'month', from: '2026-03-31', limit: 2}, ['2026-03-31', '2026-04-30']],
      [{anchor: '2027-01-10', count: 1, unit: 'month', from: '2026-12-14', limit: 2}, ['2027-01-10', '2027-02-10']],
      [{anchor: '1990-06-15', count: 1, unit: 'week', from: '2026-12-14', limit: 2}, ['2026-12-18', '2026-12-25']],
      [
        {anchor: '1990-01-31', count: 1, unit: 'month', from: '2026-12-14', limit: 3},
        ['2026-12-31', '2027-01-31', '2027-02-28'],
      ],
      [{anchor: '2000-02-29', count: 1, unit: 'year', from: '2026-12-14', limit: 2}, ['2027-02-28', '2028-02-29']],
      [
        {anchor: '2026-12-01', count: 1, unit: 'month', from: '2026-12-14', until: '2027-03-01'},
        ['2027-01-01', '2027-02-01', '2027-03-01'],
      ],
      [{anchor: '2026-12-01', count: 1, unit: 'month', from: '2026-12-14', until: '2026-12-31'}, []],
      [{anchor: '2026-12-01', count: 0, unit: 'month', from: '2026-12-14', limit: 3}, []],
      [{anchor: '2026-12-01', count: 1, unit: 'fortnight', from: '2026-12-14', limit: 3}, []],
    ];
    for (const [options, expected] of cases) {
      assert.deepEqual(occurrences(options).days, expected, JSON.stringify(options));
    }
  });

  test('a date far ahead is cut at the limit and says so', () => {
    const daily = occurrences({anchor: '2026-01-01', count: 1, unit: 'day', from: '2026-01-01', until: '2030-01-01'});
    assert.equal(daily.days.length, maxOccurrences);
    assert.equal(daily.more, true);
    const reached = occurrences({anchor: '2026-01-01', count: 1, unit: 'day', from: '2026-01-01', until: '2026-01-03'});
    assert.deepEqual(reached, {days: ['2026-01-01', '2026-01-02', '2026-01-03'], more: false});
  });
});

describe("the dashboard's look ahead", () => {
  test('the month ends on its last day and the coming days include today', () => {
    for (const [today, end] of [
      ['2026-12-14', '2026-12-31'],
      ['2024-02-10', '2024-02-29'],
      ['2026-02-28', '2026-02-28'],
      ['2027-01-31', '2027-01-31'],
    ]) {
      assert.equal(monthEnd(today), end, today);
    }
    const {from, to} = upcomingRange('2026-12-14');
    assert.equal(new Date(from * 1000).toISOString(), '2026-12-14T00:00:00.000Z');
    assert.equal(new Date(to * 1000).toISOString(), '2027-01-13T23:59:59.000Z');
  });

  test('open plans whose day has passed come first, marked overdue; done and cancelled ones are left out', () => {
    const from = 1000;
    const expenses = [
      {id: 1, name: 'Rent', date: from + 86400, status: 0},
      {id: 2, name: 'Water', date: from - 86400, status: 0},
      {id: 3, name: 'Paid', date: from - 2 * 86400, status: 1},
      {id: 4, name: 'Phone', date: from - 1, status: null},
      {id: 5, name: 'Today', date: from, status: 0},
    ];
    const income = [
      {id: 1, name: 'Refund', date: from - 5 * 86400, status: 0},
      {id: 2, name: 'Cancelled', date: from - 86400, status: 2},
      {id: 3, name: 'Wage', date: from + 100, status: 0},
    ];
    assert.deepEqual(
      upcomingRows({expenses, income}, from).map(({path, row, overdue}) => [path, row.name, overdue]),
      [
        ['planned-income', 'Refund', true],
        ['planned-expenses', 'Water', true],
        ['planned-expenses', 'Phone', true],
        ['planned-expenses', 'Today', false],
        ['planned-income', 'Wage', false],
        ['planned-expenses', 'Rent', false],
      ],
    );
  });

  test("each currency's projected balance is its last total, never an account's", () => {
    const rows = [
      {account_type: null, id_currency: 1, day: 100, amount: 500},
      {account_type: 'current', id_currency: 1, day: 300, amount: -20},
      {account_type: null, id_currency: 1, day: 200, amount: 450},
      {account_type: null, id_currency: 2, day: 100, amount: 90},
      {account_type: 'savings', id_currency: 2, day: 100, amount: 90},
    ];
    assert.deepEqual(
      monthEndTotals(rows).map((row) => [row.id_currency, row.amount]),
      [
        [1, 450],
        [2, 90],
      ],
    );
  });
});
