import assert from 'node:assert/strict';
import {describe, test} from 'node:test';
import {
  dateInputValue,
  endOfDaySeconds,
  formatDate,
  formatMoment,
  formatMoney,
  isoDayFromText,
  localDayText,
  secondsFromDateInput,
} from '../../src/core/format.js';

describe('date inputs', () => {
  const days = [
    ['1970-01-01', 0],
    ['2026-12-14', 1797206400],
    ['2024-02-29', 1709164800],
    ['1969-12-31', -86400],
    ['0001-01-01', -62135596800],
    ['0099-03-01', -59037897600],
    ['9999-12-31', 253402214400],
  ];

  test('a typed day and its UTC seconds convert both ways in any time zone', () => {
    for (const zone of ['UTC', 'Pacific/Kiritimati', 'America/Los_Angeles', 'Europe/Berlin']) {
      process.env.TZ = zone;
      for (const [text, seconds] of days) {
        assert.equal(secondsFromDateInput(text), seconds, `${text} in ${zone}`);
        assert.equal(dateInputValue(seconds), text, `${seconds} in ${zone}`);
      }
    }
    process.env.TZ = 'UTC';
  });

  test('a time later in the day still shows that day', () => {
    assert.equal(dateInputValue(1797206400 + 86399), '2026-12-14');
    assert.equal(endOfDaySeconds('2026-12-14'), 1797206400 + 86399);
  });

  test('texts that are no day are refused', () => {
    for (const text of ['', '2026-02-30', '2026-13-01', '14.12.2026', '2026-1-1', null]) {
      assert.equal(secondsFromDateInput(text), null, String(text));
    }
  });

  test("dates are shown as UTC days in the reader's language", () => {
    process.env.TZ = 'America/Los_Angeles';
    assert.equal(formatDate(1797206400, 'en-US'), 'Dec 14, 2026');
    assert.equal(formatDate(1797206400, 'de-DE'), '14. Dez. 2026');
    assert.equal(formatDate(1797206400, 'fr-FR'), '14 déc. 2026');
    assert.equal(formatDate(1797206400, 'es-ES'), '14 dic 2026');
    assert.equal(formatDate(null, 'en-US'), '');
    process.env.TZ = 'UTC';
  });

  test("moments the ledger stamped are shown on the reader's clock", () => {
    // 2026-12-14 23:30 UTC: already the 15th in Berlin, still the 14th in Los Angeles.
    const moment = 1797206400 + 23 * 3600 + 30 * 60;
    const cases = [
      ['Europe/Berlin', 'de-DE', {}, '15. Dez. 2026, 00:30'],
      ['Europe/Berlin', 'de-DE', {time: false}, '15. Dez. 2026'],
      ['America/Los_Angeles', 'en-US', {}, 'Dec 14, 2026, 03:30 PM'],
      ['America/Los_Angeles', 'en-US', {time: false}, 'Dec 14, 2026'],
    ];
    try {
      for (const [zone, locale, options, expected] of cases) {
        process.env.TZ = zone;
        assert.equal(formatMoment(moment, locale, options).replace(/\s/g, ' '), expected, `${zone} ${locale}`);
      }
    } finally {
      process.env.TZ = 'UTC';
    }
    assert.equal(formatMoment(null, 'en-US'), '');
  });
});

describe('money', () => {
  test("amounts use the record's currency and the reader's language", () => {
    const cases = [
      [1234.5, 'EUR', 'de-DE', '1.234,50\u00a0€'],
      [1234.5, 'EUR', 'en-US', '€1,234.50'],
      [-3, 'USD', 'en-US', '-$3.00'],
      [1234.5, 'EUR', 'fr-FR', '1\u202f234,50\u00a0€'],
      [1234.5, 'EUR', 'es-ES', '1234,50\u00a0€'],
      [12345.5, 'EUR', 'es-ES', '12.345,50\u00a0€'],
      [1000, 'JPY', 'en-US', '¥1,000'],
      [12.5, 'Gold', 'en-US', '12.50 Gold'],
      [12.5, '', 'en-US', '12.50'],
      [null, 'EUR', 'en-US', ''],
    ];
    for (const [amount, currency, locale, expected] of cases) {
      assert.equal(formatMoney(amount, currency, locale), expected, `${amount} ${currency} ${locale}`);
    }
  });
});

describe("days typed in the interface's order", () => {
  test("a day is read in the locale's order or as an ISO day, and shown in the locale's order", () => {
    const cases = [
      ['de-DE', '01.03.2026', '2026-03-01'],
      ['de-DE', '1.3.2026', '2026-03-01'],
      ['de-DE', '2026-03-01', '2026-03-01'],
      ['en-US', '03/01/2026', '2026-03-01'],
      ['en-US', '3/1/2026', '2026-03-01'],
      ['de-DE', '31.02.2026', null],
      // A two-digit year: 00-69 in this century, 70-99 in the last; other short years stay refused.
      ['de-DE', '1.3.26', '2026-03-01'],
      ['de-DE', '10.12.26', '2026-12-10'],
      ['en-US', '12/10/26', '2026-12-10'],
      ['de-DE', '1.1.00', '2000-01-01'],
      ['de-DE', '31.12.69', '2069-12-31'],
      ['de-DE', '1.1.70', '1970-01-01'],
      ['en-US', '12/31/99', '1999-12-31'],
      ['de-DE', '29.2.25', null],
      ['de-DE', '29.2.28', '2028-02-29'],
      ['de-DE', '1.3.6', null],
      ['de-DE', '1.3.026', null],
      ['en-US', '10/12/26/1', null],
      ['de-DE', '26.3.1', null],
      ['de-DE', '03/01/2026', '2026-01-03'],
      ['en-US', '13/01/2026', null],
      ['en-US', 'tomorrow', null],
      ['fr-FR', '01/03/2026', '2026-03-01'],
      ['es-ES', '1/3/2026', '2026-03-01'],
      ['es-ES', '31/02/2026', null],
    ];
    for (const [locale, text, day] of cases) assert.equal(isoDayFromText(text, locale), day, `${locale} "${text}"`);
    assert.equal(localDayText('2026-03-01', 'de-DE'), '01.03.2026');
    assert.equal(localDayText('2026-03-01', 'en-US'), '03/01/2026');
    assert.equal(localDayText('2026-03-01', 'fr-FR'), '01/03/2026');
    assert.equal(localDayText('2026-03-01', 'es-ES'), '01/03/2026');
  });
});
