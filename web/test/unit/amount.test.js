import assert from 'node:assert/strict';
import {describe, test} from 'node:test';
import {ApiError} from '../../src/core/api.js';
import {useCatalogue} from '../../src/core/catalogue.js';
import {formatAmount, fractionDigits, parseAmount} from '../../src/core/amount.js';

// The money bound the server's catalogue gives the pages.
useCatalogue({limits: {largest_amount: 1e12}});

describe('amounts as people type them', () => {
  test('each locale reads its own notation and refuses what it would have to guess', () => {
    const cases = [
      // locale, typed, decimals, result
      ['de-DE', '12,50', 2, {value: 12.5}],
      ['de-DE', '1.234,56', 2, {value: 1234.56}],
      ['de-DE', '1234,5', 2, {value: 1234.5}],
      ['de-DE', '1.234', 2, {value: 1234}],
      ['de-DE', ' -7,05 ', 2, {value: -7.05}],
      ['de-DE', '\u22127,05', 2, {value: -7.05}],
      ['de-DE', ',5', 2, {value: 0.5}],
      ['de-DE', '12.50', 2, {error: 'separators'}],
      ['de-DE', '1234.5', 2, {error: 'separators'}],
      ['de-DE', '1,234.56', 2, {error: 'separators'}],
      ['de-DE', '1,2,3', 2, {error: 'separators'}],
      ['de-DE', '12,345', 2, {error: 'decimals'}],
      ['de-DE', '12,500', 2, {value: 12.5}],
      ['en-US', '12.50', 2, {value: 12.5}],
      ['en-US', '1,234.56', 2, {value: 1234.56}],
      ['en-US', '1,234', 2, {value: 1234}],
      ['en-US', '12,50', 2, {error: 'separators'}],
      ['en-US', '1.234,56', 2, {error: 'separators'}],
      ['en-US', '12,34,567', 2, {error: 'separators'}],
      ['en-US', '1 234', 2, {error: 'unreadable'}],
      ['en-US', '12.5', 0, {error: 'decimals'}],
      ['en-US', '1.125', 3, {value: 1.125}],
      ['en-US', '€12', 2, {error: 'unreadable'}],
      ['en-US', '1e5', 2, {error: 'unreadable'}],
      ['en-US', '-', 2, {error: 'unreadable'}],
      ['en-US', '--5', 2, {error: 'unreadable'}],
      ['en-US', '-0', 2, {value: 0}],
      ['en-US', '', 2, {value: null}],
      ['en-US', '1,000,000,000,000', 2, {value: 1e12}],
      ['en-US', '-1,000,000,000,000.01', 2, {error: 'too_large'}],
      ['en-US', '99999999999999999999', 2, {error: 'too_large'}],
      ['fr-FR', '1\u202f234,5', 2, {value: 1234.5}],
      ['fr-FR', '1 234,5', 2, {value: 1234.5}],
      ['fr-FR', '12.50', 2, {error: 'separators'}],
      ['es-ES', '1.234,56', 2, {value: 1234.56}],
      ['es-ES', '1234,5', 2, {value: 1234.5}],
      ['es-ES', '12.50', 2, {error: 'separators'}],
    ];
    for (const [locale, text, digits, expected] of cases) {
      assert.deepEqual(parseAmount(text, {locale, digits}), expected, `${locale} "${text}"`);
    }
  });

  test("the bound is the one the server's catalogue gives, read at each use", () => {
    try {
      useCatalogue({limits: {largest_amount: 500}});
      assert.deepEqual(parseAmount('500', {locale: 'en-US'}), {value: 500});
      assert.deepEqual(parseAmount('-500.01', {locale: 'en-US'}), {error: 'too_large'});
      assert.deepEqual(parseAmount('1,000', {locale: 'en-US'}), {error: 'too_large'});
      useCatalogue(null);
      assert.throws(() => parseAmount('5', {locale: 'en-US'}), ApiError);
    } finally {
      useCatalogue({limits: {largest_amount: 1e12}});
    }
  });

  test("the record's currency sign or code may stand beside the number; another currency's is refused", () => {
    const cases = [
      // locale, typed, record's currency, result
      ['de-DE', '42,90 €', 'EUR', {value: 42.9}],
      ['de-DE', '42,90\u00a0€', 'EUR', {value: 42.9}],
      ['de-DE', '€ 42,90', 'EUR', {value: 42.9}],
      ['de-DE', 'EUR 1.234,56', 'EUR', {value: 1234.56}],
      ['de-DE', '-12,50 EUR', 'EUR', {value: -12.5}],
      ['de-DE', '12,50 eur', 'EUR', {value: 12.5}],
      ['de-DE', '12,50 $', 'USD', {value: 12.5}],
      ['en-US', '$12.50', 'USD', {value: 12.5}],
      ['en-US', '12.50 USD', 'USD', {value: 12.5}],
      ['en-US', '-$12.50', 'USD', {value: -12.5}],
      ['en-US', '$-12.50', 'USD', {value: -12.5}],
      ['en-US', '€1,234.56', 'EUR', {value: 1234.56}],
      ['en-US', '¥1,500', 'JPY', {value: 1500}],
      // Another currency's sign or code, with the sign it was.
      ['de-DE', '$12,50', 'EUR', {error: 'currency', sign: '$'}],
      ['en-US', '12.50 EUR', 'USD', {error: 'currency', sign: 'EUR'}],
      ['en-US', 'CHF 5', 'EUR', {error: 'currency', sign: 'CHF'}],
      ['de-DE', '5 £', 'EUR', {error: 'currency', sign: '£'}],
      // The notation stays the interface's, and what is unclear stays refused.
      ['de-DE', '12.50 €', 'EUR', {error: 'separators'}],
      ['en-US', '$12,50', 'USD', {error: 'separators'}],
      ['en-US', '¥1,500.5', 'JPY', {error: 'decimals'}],
      ['en-US', '€12 €', 'EUR', {error: 'unreadable'}],
      ['en-US', '€', 'EUR', {error: 'unreadable'}],
      ['en-US', '12 abc', 'EUR', {error: 'unreadable'}],
      ['en-US', '-€-12', 'EUR', {error: 'unreadable'}],
      ['en-US', '12 EURO', 'EUR', {error: 'unreadable'}],
      // Without a currency (a filter over several) no sign is read.
      ['en-US', '€12', null, {error: 'unreadable'}],
    ];
    for (const [locale, text, currency, expected] of cases) {
      const digits = currency === 'JPY' ? 0 : 2;
      assert.deepEqual(parseAmount(text, {locale, digits, currency}), expected, `${locale} "${text}" in ${currency}`);
    }
  });

  test("a value is shown with the currency's decimals and reads back as itself", () => {
    const cases = [
      ['de-DE', 'EUR', 4073.345000000001, '4.073,35'],
      ['en-US', 'EUR', 4073.345000000001, '4,073.35'],
      ['de-DE', 'JPY', 1500, '1.500'],
      ['en-US', 'BHD', -2.5, '-2.500'],
      ['en-US', 'XYZ', 3, '3.00'],
    ];
    for (const [locale, currency, value, shown] of cases) {
      const digits = fractionDigits(currency, locale);
      const text = formatAmount(value, {locale, digits});
      assert.equal(text, shown, `${value} ${currency} in ${locale}`);
      assert.equal(parseAmount(text, {locale, digits}).value, Number(value.toFixed(digits)));
    }
  });
});
