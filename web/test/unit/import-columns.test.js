// Amount and date columns of bank files: one format decided for the whole column.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';
import {useCatalogue} from '../../src/core/catalogue.js';
import {detectDateFormat, parseDate, readColumnDate} from '../../src/import/readers/dates.js';
import {detectNumberFormat, parseAmount, readColumnAmount} from '../../src/import/readers/numbers.js';
import {day} from '../support/import-samples.js';

// The money bound the server's catalogue gives the pages.
useCatalogue({limits: {largest_amount: 1e12}});

describe('amounts', () => {
  test('an amount reads to signed cents in the format of its column', () => {
    const cases = [
      ['-3.000', 'comma', -300000],
      ['68,1', 'comma', 6810],
      ['-110.7 €', 'point', -11070],
      ['-1.000,00 €', 'comma', -100000],
      ['1.234,56', 'comma', 123456],
      ['1,234.56', 'point', 123456],
      ['1 234,56', 'comma', 123456],
      ['1\u00a0234,56', 'comma', 123456],
      ["1'234.50", 'point', 123450],
      ['(12.34)', 'point', -1234],
      ['($1,850.00)', 'point', -185000],
      ['12,34-', 'comma', -1234],
      ['61,07- €', 'comma', -6107],
      ['€-5,00', 'comma', -500],
      ['EUR 5,00', 'comma', 500],
      ['+7', 'point', 700],
      ['\u22125.5', 'point', -550],
      ['.5', 'point', 50],
      ['12.340', 'point', 1234],
      ['-0,00', 'comma', 0],
      ['999999999999.99', 'point', 99999999999999],
      ['1000000000000', 'point', 100000000000000],
      ['1000000000000.01', 'point', 'import_reader.amount_limit'],
      ['1.000.000.000.000,01', 'comma', 'import_reader.amount_limit'],
      ['99999999999999999999', 'point', 'import_reader.amount_limit'],
      ['0.001', 'point', 'import_reader.amount_cents'],
      ['1,23', 'point', 'import_reader.amount'],
      ['1.2.3', 'point', 'import_reader.amount'],
      ['1.23.456', 'comma', 'import_reader.amount'],
      ['12 34', 'point', 'import_reader.amount'],
      ['abc', 'point', 'import_reader.amount'],
      ['-', 'point', 'import_reader.amount'],
      ['', 'point', 'import_reader.amount'],
      ['12 EUR 5', 'comma', 'import_reader.amount'],
    ];
    for (const [text, format, expected] of cases) {
      const read = parseAmount(text, format);
      if (typeof expected === 'string') assert.equal(read.error && read.error.key, expected, text);
      else assert.equal(read.cents, expected, text);
    }
  });

  test('the currency written beside an amount is kept', () => {
    const cases = [
      ['-110.7 €', 'point', 'EUR'],
      ['£3.20', 'point', 'GBP'],
      ['12,00 CHF', 'comma', 'CHF'],
      ['$4.75', 'point', null],
      ['4.75', 'point', null],
    ];
    for (const [text, format, currency] of cases) assert.equal(parseAmount(text, format).currency, currency, text);
  });

  test('the decimal separator is decided by the values that tell', () => {
    const cases = [
      [['-3.000', '-12,50'], 'point', 'comma', false],
      [['68,1', '-3.000'], 'point', 'comma', false],
      [['-110.7 €', '-2 €'], 'comma', 'point', false],
      [['1,234.56', '-3,000'], 'comma', 'point', false],
      [['1,234,567'], 'comma', 'point', false],
      [['1.234.567'], 'point', 'comma', false],
      [['0,500'], 'point', 'comma', false],
      [['1234,567'], 'point', 'comma', false],
      [['12', '-300', ''], 'comma', 'comma', false],
      [['12', '-300'], 'point', 'point', false],
      [['-3.000', '1.500'], 'comma', null, true],
      [['-3,000', '1,500'], 'point', null, true],
      [['-12,50', '1.5'], 'point', null, true],
    ];
    for (const [values, hint, format, ambiguous] of cases) {
      const found = detectNumberFormat(values, hint);
      assert.deepEqual([found.value, found.ambiguous], [format, ambiguous], values.join(' '));
    }
  });

  test('an ambiguous column offers what the file suggests and the majority of its values', () => {
    assert.equal(detectNumberFormat(['-3.000'], 'comma').suggestion, 'comma');
    assert.equal(detectNumberFormat(['-3.000'], 'point').suggestion, 'point');
    assert.equal(detectNumberFormat(['1,5', '2,5', '3.5'], 'point').suggestion, 'comma');
  });

  test('while the column is undecided only values that read the same either way are read', () => {
    const cases = [
      ['-12', -1200],
      ['1 234', 123400],
      ['-1.500', 'import_reader.amount_format'],
      ['12,5', 'import_reader.amount_format'],
      ['x', 'import_reader.amount'],
    ];
    for (const [text, expected] of cases) {
      const read = readColumnAmount(text, null);
      if (typeof expected === 'string') assert.equal(read.error.key, expected, text);
      else assert.equal(read.cents, expected, text);
    }
  });
});

describe('dates', () => {
  test('a date reads to its UTC day in the order of its column', () => {
    const cases = [
      ['2024-01-31', 'ymd', '2024-01-31'],
      ['2024/01/31', 'ymd', '2024-01-31'],
      ['20240131', 'ymd', '2024-01-31'],
      ['2024-01-31T23:30:00-05:00', 'ymd', '2024-01-31'],
      ['31.01.2024', 'dmy', '2024-01-31'],
      ['31.01.2024 10:15', 'dmy', '2024-01-31'],
      ['31/01/2024', 'dmy', '2024-01-31'],
      ['31-01-2024', 'dmy', '2024-01-31'],
      ['01/31/2024', 'mdy', '2024-01-31'],
      ['1/5/2024', 'mdy', '2024-01-05'],
      ['1/5/2024', 'dmy', '2024-05-01'],
      ['31.01.24', 'dmy', '2024-01-31'],
      ['01/31/69', 'mdy', '2069-01-31'],
      ['01/31/70', 'mdy', '1970-01-31'],
      ["1/31'24", 'mdy', '2024-01-31'],
      [" 2/ 3'24", 'mdy', '2024-02-03'],
      ["1/31'98", 'mdy', '2098-01-31'],
      ['31 Jan 2024', 'mdy', '2024-01-31'],
      ['31-Jan-24', 'dmy', '2024-01-31'],
      ['Jan 31, 2024', 'dmy', '2024-01-31'],
      ['3. März 2024', 'dmy', '2024-03-03'],
      ['2024-02-29', 'ymd', '2024-02-29'],
      ['2023-02-29', 'ymd', null],
      ['31.01.2024', 'mdy', null],
      ['31/01/2024', 'mdy', null],
      ['2024-01-31', 'dmy', null],
      ['31.13.2024', 'dmy', null],
      ['31.01/2024', 'dmy', null],
      ['0000-01-01', 'ymd', null],
      ['Foo 31, 2024', 'mdy', null],
      ['yesterday', 'dmy', null],
      ['', 'dmy', null],
    ];
    for (const [text, format, expected] of cases)
      assert.equal(day(parseDate(text, format)), expected, `${text} ${format}`);
  });

  test('day and month are told apart by the column', () => {
    const cases = [
      [['03/04/2024', '13/04/2024'], 'mdy', 'dmy', false],
      [['03/04/2024', '04/13/2024'], 'dmy', 'mdy', false],
      [['03.04.2024', '05.06.2024'], 'mdy', 'dmy', false],
      [['2024-03-04'], 'mdy', 'ymd', false],
      [['03/04/2024', '05/06/2024'], 'dmy', null, true],
      [['03/04/2024', '03/03/2024'], 'mdy', null, true],
      [['13/04/2024', '04/13/2024', '13/05/2024'], 'mdy', 'dmy', false],
    ];
    for (const [values, hint, format, ambiguous] of cases) {
      const found = detectDateFormat(values, hint);
      assert.deepEqual([found.value, found.ambiguous], [format, ambiguous], values.join(' '));
      if (ambiguous) assert.equal(found.suggestion, hint, values.join(' '));
    }
  });

  test('while the order is undecided only dates that read the same either way are read', () => {
    assert.equal(day(readColumnDate('04/04/2024', null)), '2024-04-04');
    assert.equal(readColumnDate('03/04/2024', null), undefined);
    assert.equal(readColumnDate('nonsense', null), null);
  });
});
