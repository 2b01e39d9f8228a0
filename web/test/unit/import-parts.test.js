// How the import page cuts a file into the parts the server's preview takes, and how it
// tells a duplicate within the file from one already in the ledger.
import assert from 'node:assert/strict';
import {beforeEach, describe, test} from 'node:test';
import {useCatalogue} from '../../src/core/catalogue.js';
import {importRow} from '../../src/import/readers/index.js';
import {defaultSelection, duplicateSources, splitIntoParts} from '../../src/import/parts.js';

// The preview's limits in a made-up catalogue: the parts keep to whatever the server names.
const limits = {import_rows: 50, import_request_bytes: 65536};

beforeEach(() => {
  useCatalogue({limits});
});

function fileRow(index, {incoming = false, description = null} = {}) {
  return {
    date: 1704067200 + index * 86400,
    amount: 10 + index,
    incoming,
    name: `Shop ${index}`,
    description,
    source_id: `T${index}`,
    currency: 'EUR',
    error: null,
    errorValues: null,
    line: index + 2,
  };
}

// The body the page sends for one dataset of a part, as the server receives it.
function requestBytes(rows, part, dataset) {
  const body = {
    dataset,
    id_account: 123456789,
    id_category: 123456789,
    id_currency: 123456789,
    rows: part[dataset].map((index) => importRow(rows[index])),
  };
  return new TextEncoder().encode(JSON.stringify(body)).length;
}

function assertCovers(rows, parts) {
  assert.equal(parts[0].start, 0);
  assert.equal(parts.at(-1).end, rows.length);
  for (let index = 1; index < parts.length; index += 1) assert.equal(parts[index].start, parts[index - 1].end);
  assert.deepEqual(
    parts.flatMap((part) => part.expenses),
    rows.flatMap((row, index) => (row.incoming ? [] : [index])),
    'every expense sent once, in order',
  );
  assert.deepEqual(
    parts.flatMap((part) => part.income),
    rows.flatMap((row, index) => (row.incoming ? [index] : [])),
    'every incoming payment sent once as income, in order',
  );
  for (const part of parts) {
    for (const dataset of ['expenses', 'income']) {
      const bytes = requestBytes(rows, part, dataset);
      assert.ok(part[dataset].length <= limits.import_rows);
      assert.ok(bytes <= limits.import_request_bytes, `a ${dataset} request of ${bytes} bytes`);
      for (const index of part[dataset]) assert.ok(index >= part.start && index < part.end);
    }
  }
}

describe('import parts', () => {
  test('a long file is cut where either dataset reaches the row limit, income in its place', () => {
    const rows = Array.from({length: 130}, (unused, index) => fileRow(index, {incoming: index % 13 === 0}));
    const parts = splitIntoParts(rows);
    assertCovers(rows, parts);
    assert.deepEqual(
      parts.map((part) => [part.expenses.length, part.income.length]),
      [
        [50, 5],
        [50, 4],
        [20, 1],
      ],
    );
    // Mostly income: the income's own limit cuts the parts.
    const salaries = Array.from({length: 110}, (unused, index) => fileRow(index, {incoming: index % 11 !== 0}));
    const incomeParts = splitIntoParts(salaries);
    assertCovers(salaries, incomeParts);
    assert.deepEqual(
      incomeParts.map((part) => part.income.length),
      [50, 50],
    );
  });

  test('exactly the limit is one part, and a file of incoming payments only sends them as income', () => {
    const full = Array.from({length: limits.import_rows}, (unused, index) => fileRow(index));
    assert.equal(splitIntoParts(full).length, 1);
    const incoming = [fileRow(0, {incoming: true}), fileRow(1, {incoming: true})];
    assert.deepEqual(splitIntoParts(incoming), [{start: 0, end: 2, expenses: [], income: [0, 1]}]);
    assert.deepEqual(splitIntoParts([]), []);
  });

  test('rows with long descriptions are cut before the request grows past what the server reads', () => {
    // Two parts by the row limit, more by the bytes.
    const rows = Array.from({length: 60}, (unused, index) =>
      fileRow(index, {description: `Überweisung ${'ä'.repeat(2000)} ${index}`}),
    );
    const parts = splitIntoParts(rows);
    assertCovers(rows, parts);
    assert.ok(parts.length > 2, `${parts.length} parts`);
  });

  test('a duplicate is from the file when an earlier row matches, else from the ledger', () => {
    const row = (name, date, amount, sourceId, extra = {}) => ({
      name,
      date,
      amount,
      source_id: sourceId,
      error: null,
      duplicate: false,
      ...extra,
    });
    const preview = [
      row('Bakery', 100, 4.5, 'A'),
      row('Bakery', 100, 4.5, 'B', {duplicate: true}), // same name, day and amount
      row('Rent', 200, 900, 'A', {duplicate: true}), // same source id
      row('Power', 300, 60, null, {duplicate: true}), // only the ledger has it
      row('Bad', 100, 4.5, null, {error: 'invalid_expense'}),
      row('Bakery', 100, 4.5, null, {error: 'import_reader.amount'}),
      row('Water', 400, 20, ''),
    ];
    delete preview[4].duplicate;
    delete preview[5].duplicate;
    assert.deepEqual(duplicateSources(preview), [null, 'file', 'file', 'ledger', null, null, null]);
    assert.deepEqual([...defaultSelection(preview)], [0, 6]);
  });
});
