import assert from 'node:assert/strict';
import {describe, test} from 'node:test';
import {ApiError} from '../../src/core/api.js';
import {useCatalogue} from '../../src/core/catalogue.js';
import {groupItems, isCurrent} from '../../src/layout/menu.js';
import {parseRecordRoute, recordType} from '../../src/records/catalogue.js';
import {defaultInputValue, fieldKind, listColumns, readInput} from '../../src/records/fields.js';

// Record types of a made-up catalogue: the routes come from whatever the server names.
const type = (path, flags = {}) => ({
  path,
  label_key: path,
  history: false,
  dated: false,
  lookups: false,
  changes: false,
  ...flags,
});
const records = [
  type('vaults/big', {history: true, own_currency: true}),
  type('vaults/small'),
  type('notes', {dated: true, changes: true, references: {id_vault: 'vaults/big'}}),
];

describe('workspace routes', () => {
  test("record routes name their type, id and history, as the catalogue's types have them", () => {
    useCatalogue({records});
    const cases = [
      ['notes', 'notes', 0, false],
      ['notes/12', 'notes', 12, false],
      ['vaults/big/5/history', 'vaults/big', 5, true],
      ['vaults/big/5/register', 'vaults/big', 5, false, true],
      ['vaults/big/5', 'vaults/big', 5, false],
      ['vaults/small/7/history', null],
      ['vaults/small/7/register', null],
      ['vaults/big/5/history/2', null],
      ['notes/0', null],
      ['notes/abc', null],
      ['vaults', null],
      ['vaults/bigger', null],
      // A type the catalogue does not name.
      ['expenses', null],
      ['reports/spending', null],
    ];
    for (const [route, path, id, history, register = false] of cases) {
      const parsed = parseRecordRoute(route);
      if (path === null) {
        assert.equal(parsed, null, route);
      } else {
        assert.deepEqual(
          [parsed.type.path, parsed.id, parsed.history, parsed.register],
          [path, id, history, register],
          route,
        );
      }
    }
    assert.deepEqual(recordType('notes'), {
      path: 'notes',
      labelKey: 'notes',
      history: false,
      dated: true,
      lookups: false,
      changes: true,
      ownCurrency: false,
      references: {id_vault: 'vaults/big'},
      longest: {},
    });
    assert.deepEqual(recordType('vaults/small').references, {});
    assert.equal(recordType('vaults/big').ownCurrency, true);
  });

  test('without a catalogue no route is read as a record route: the failure is thrown', () => {
    useCatalogue(null);
    assert.throws(() => parseRecordRoute('notes'), ApiError);
  });

  test('the current page marks one menu link', () => {
    assert.ok(isCurrent('/', '/'));
    assert.ok(!isCurrent('/', '/expenses'));
    assert.ok(isCurrent('/expenses', '/expenses/3'));
    assert.ok(!isCurrent('/expenses', '/expenses-x'));
  });

  test("menu items are grouped in the server's order", () => {
    const runs = groupItems([
      {href: '/', label: 'D', group: ''},
      {href: '/a', label: 'A', group: 'G'},
      {href: '/b', label: 'B', group: 'G'},
      {href: '/r', label: 'R', group: 'H'},
      {href: '/c', label: 'C', group: 'G'},
      {href: '/about', label: 'About', group: ''},
    ]);
    // A group that comes back later joins its first heading.
    assert.deepEqual(
      runs.map((run) => [run.group, run.items.map((item) => item.label).join('')]),
      [
        ['', 'D'],
        ['G', 'ABC'],
        ['H', 'R'],
        ['', 'About'],
      ],
    );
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
    // A made-up bound: the forms refuse an amount beyond whatever the server's catalogue says.
    useCatalogue({records, limits: {largest_amount: 1000}});
    const cases = [
      [field('amount', 'REAL'), '-1000', {value: -1000}],
      [field('amount', 'REAL'), '1000.01', {error: 'amount_too_large'}],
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
    for (const [column, text, expected] of cases)
      assert.deepEqual(readInput(column, text, {locale: 'en-US', digits: 2}), expected, `${column.name} ${text}`);
  });

  test("a list's columns: the name first, nothing said twice, details left to the record", () => {
    const columns = (names, extra = {}) =>
      names.map((name) => field(name, name === 'amount' ? 'REAL' : 'INTEGER', extra[name] || {}));
    const reference = (resource) => ({resource});
    const cases = [
      // An amount shows its currency: no currency column beside it.
      [
        columns(['id', 'id_account', 'id_currency', 'name', 'description', 'amount', 'date'], {
          id_currency: reference('currencies'),
        }),
        ['name', 'id_account', 'amount', 'date'],
      ],
      // Without an amount the currency stays; an account number stays on the record's page.
      [
        columns(['id', 'id_currency', 'name', 'number'], {id_currency: reference('currencies')}),
        ['name', 'id_currency'],
      ],
      // An interval and a transfer's other account are one column each, where they stood.
      [
        columns(['id', 'name', 'amount', 'interval_count', 'interval_unit', 'date']),
        ['name', 'amount', 'interval', 'date'],
      ],
      [
        columns(['id', 'id_account', 'id_to_current', 'id_to_savings', 'id_to_credit', 'direction', 'name']),
        ['name', 'id_account', 'counterpart', 'direction'],
      ],
      // Half of a set is no set.
      [columns(['id', 'name', 'interval_count']), ['name', 'interval_count']],
    ];
    for (const [fields, expected] of cases)
      assert.deepEqual(
        listColumns(fields, 1).map((column) => column.name),
        expected,
        fields.map((column) => column.name).join(),
      );
    const interval = listColumns(columns(['name', 'interval_count', 'interval_unit']), 1)[1];
    assert.deepEqual(
      [fieldKind(interval), interval.parts.map((part) => part.name)],
      ['interval', ['interval_count', 'interval_unit']],
    );
  });

  test('plain defaults of the schema prefill new records', () => {
    assert.equal(defaultInputValue(field('interval_count', 'INTEGER', {dflt_value: '1'})), '1');
    assert.equal(defaultInputValue(field('interval_unit', 'TEXT', {dflt_value: "'month'"})), 'month');
    assert.equal(defaultInputValue(field('created', 'INTEGER', {dflt_value: 'CURRENT_TIMESTAMP'})), '');
  });
});
