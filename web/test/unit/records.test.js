import assert from 'node:assert/strict';
import {describe, test} from 'node:test';
import {groupItems, isCurrent} from '../../src/layout/menu.js';
import {parseRecordRoute} from '../../src/records/catalogue.js';
import {defaultInputValue, fieldKind, readInput} from '../../src/records/fields.js';

describe('workspace routes', () => {
  test('record routes name their type, id and history', () => {
    const cases = [
      ['expenses', 'expenses', 0, false],
      ['expenses/12', 'expenses', 12, false],
      ['accounts/current/5/history', 'accounts/current', 5, true],
      ['accounts/savings/7/history', 'accounts/savings', 7, true],
      ['accounts/credit/7/history', null],
      ['income/0', null],
      ['income/abc', null],
      ['accounts', null],
      ['reports/spending', null],
    ];
    for (const [route, path, id, history] of cases) {
      const parsed = parseRecordRoute(route);
      if (path === null) {
        assert.equal(parsed, null, route);
      } else {
        assert.deepEqual([parsed.type.path, parsed.id, parsed.history], [path, id, history], route);
      }
    }
  });

  test('the current page marks one menu link', () => {
    assert.ok(isCurrent('/', '/'));
    assert.ok(!isCurrent('/', '/expenses'));
    assert.ok(isCurrent('/expenses', '/expenses/3'));
    assert.ok(!isCurrent('/expenses', '/expenses-x'));
  });

  test('menu items are grouped in the server\'s order', () => {
    const runs = groupItems([
      {href: '/', label: 'D', group: ''},
      {href: '/a', label: 'A', group: 'G'},
      {href: '/b', label: 'B', group: 'G'},
      {href: '/r', label: 'R', group: 'H'},
      {href: '/c', label: 'C', group: 'G'},
      {href: '/about', label: 'About', group: ''},
    ]);
    // A group that comes back later joins its first heading.
    assert.deepEqual(runs.map((run) => [run.group, run.items.map((item) => item.label).join('')]),
        [['', 'D'], ['G', 'ABC'], ['H', 'R'], ['', 'About']]);
  });
});

describe('field metadata', () => {
  const field = (name, type, extra = {}) => ({name, type, notnull: 0, dflt_value: null, ...extra});

  test('each column gets the control its type asks for', () => {
    const cases = [
      [field('amount', 'REAL'), 'money'],
      [field('interest_rate', 'REAL'), 'real'],
      [field('date', 'INTEGER'), 'date'],
      [field('billing_date', 'INTEGER'), 'date'],
      [field('status', 'INTEGER'), 'status'],
      [field('id_account', 'INTEGER', {resource: 'accounts/current'}), 'reference'],
      [field('interval_unit', 'TEXT'), 'choice'],
      [field('interval_count', 'INTEGER'), 'integer'],
      [field('password', 'TEXT'), 'password'],
      [field('description', 'TEXT'), 'longtext'],
      [field('name', 'TEXT'), 'text'],
    ];
    for (const [column, kind] of cases) assert.equal(fieldKind(column), kind, column.name);
  });

  test('inputs are read into the JSON values the server accepts', () => {
    const cases = [
      [field('amount', 'REAL'), '-0.25', {value: -0.25}],
      [field('amount', 'REAL'), 'x', {error: 'amount_unreadable'}],
      [field('amount', 'REAL'), '12,5', {error: 'amount_separators'}],
      [field('interest_rate', 'REAL'), '1.125', {value: 1.125}],
      [field('amount', 'REAL'), '', {value: null}],
      [field('date', 'INTEGER'), '2026-12-14', {value: 1797206400}],
      [field('date', 'INTEGER'), '2026-02-30', {error: 'invalid_date'}],
      [field('id_account', 'INTEGER', {resource: 'accounts/current'}), '3', {value: 3}],
      [field('status', 'INTEGER'), '2', {value: 2}],
      [field('name', 'TEXT'), ' Rent ', {value: ' Rent '}],
    ];
    for (const [column, text, expected] of cases) assert.deepEqual(readInput(column, text, {locale: 'en-US', digits: 2}), expected, `${column.name} ${text}`);
  });

  test('plain defaults of the schema prefill new records', () => {
    assert.equal(defaultInputValue(field('interval_count', 'INTEGER', {dflt_value: '1'})), '1');
    assert.equal(defaultInputValue(field('interval_unit', 'TEXT', {dflt_value: "'month'"})), 'month');
    assert.equal(defaultInputValue(field('created', 'INTEGER', {dflt_value: 'CURRENT_TIMESTAMP'})), '');
  });
});
