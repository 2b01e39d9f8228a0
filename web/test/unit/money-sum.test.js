import assert from 'node:assert/strict';
import {describe, test} from 'node:test';
import {compareMoney, MoneySum, minorUnits, sumMoney} from '../../src/core/money-sum.js';
import {budgetTotals, standing} from '../../src/workspace/budget.js';

describe('money on a page adds up as a person adds it', () => {
  test('sums keep the cents that plain addition loses', () => {
    const cases = [
      // values, sum (worked out by hand)
      [[7.67, 33.34, 8.99], 50],
      [Array(10).fill(0.1), 1],
      [[1e12, 0.01, -1e12], 0.01],
      [['12.5', null, undefined, 'x', 2.5], 15],
      [[], 0],
    ];
    for (const [values, expected] of cases) assert.equal(sumMoney(values), expected, JSON.stringify(values));
    // A running sum is the nearest double to the exact sum of what it has seen: 0.1 + 0.2 is
    // 0.3000000000000000166… there, nearest 0.30000000000000004; with 0.3 it is 0.6 (plain
    // addition: 0.6000000000000001).
    const running = new MoneySum();
    assert.deepEqual(
      [0.1, 0.2, 0.3].map((value) => running.add(value).value),
      [0.1, 0.30000000000000004, 0.6],
    );
  });

  test('money is compared to the minor unit of its currency', () => {
    const cases = [
      // a, b, digits, order
      [50.00000000000001, 50, 2, 0],
      [50.004, 50, 2, 0],
      [50.005, 50, 2, 1],
      [49.99, 50, 2, -1],
      [50.004, 50, 3, 1],
      [100.4, 100, 0, 0],
    ];
    for (const [a, b, digits, order] of cases) assert.equal(compareMoney(a, b, digits), order, `${a} ${b} ${digits}`);
    assert.equal(minorUnits(-7.05), -705);
  });

  test('a budget met to the cent is neither over nor short, alone and in the month’s total', () => {
    // What a plain sum of 7.67, 33.34 and 8.99 gives against a budget of 50.
    const met = {id_category: 1, budget: 50, spent: 50.00000000000001};
    assert.deepEqual(standing(met), {budget: 50, spent: 50.00000000000001, left: 0, over: false});
    const items = [
      met,
      {id_category: 2, budget: 0.1, spent: 0.3},
      {id_category: 3, budget: 0.2, spent: 0},
      {id_category: 4, budget: null, spent: 12},
    ];
    // Budgets 50.30, spent 50.30: the month is met, with one category over.
    const totals = budgetTotals(items);
    assert.equal(totals.budgeted, 3);
    assert.equal(totals.over, 1);
    assert.equal(totals.overall, false);
    assert.equal(minorUnits(totals.left), 0);
    assert.equal(totals.budget, 50.3);
  });
});
