// How the import page cuts a file into the parts the server's preview takes, and how it
// tells a duplicate within the file from one already in the ledger.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';
import {importRequestBytes, importRowLimit} from '../../src/core/limits.js';
import {importRow} from '../../src/import/readers/index.js';
import {defaultSelection, duplicateSources, splitIntoParts} from '../../src/import/parts.js';

function fileRow(index, {incoming = false, description = null} = {}) {
  return {date: 1704067200 + index * 86400, amount: 10 + index, incoming, name: `Shop ${index}`, description,
    source_id: `T${index}`, currency: 'EUR', error: null, errorValues: null, line: index + 2};
}

// The body the page sends for a part, as the server receives it.
function requestBytes(rows, part) {
  const body = {dataset: 'expenses', id_account: 123456789, id_category: 123456789, id_currency: 123456789,
    rows: part.sent.map((index) => importRow(rows[index]))};
  return new TextEncoder().encode(JSON.stringify(body)).length;
}

function assertCovers(rows, parts) {
  assert.equal(parts[0].start, 0);
  assert.equal(parts.at(-1).end, rows.length);
  for (let index = 1; index < parts.length; index += 1) assert.equal(parts[index].start, parts[index - 1].end);
  const sent = parts.flatMap((part) => part.sent);
  assert.deepEqual(sent, rows.flatMap((row, index) => (row.incoming ? [] : [index])), 'every expense sent once, in order');
  for (const part of parts) {
    assert.ok(part.sent.length <= importRowLimit);
    assert.ok(requestBytes(rows, part) <= importRequestBytes, `a part of ${requestBytes(rows, part)} bytes`);
    for (const index of part.sent) assert.ok(index >= part.start && index < part.end);
  }
}

describe('import parts', () => {
  test('a long file is cut at the row limit; incoming payments stay in place and are never sent', () => {
    const rows = Array.from({length: 1300}, (unused, index) => fileRow(index, {incoming: index % 13 === 0}));
    const parts = splitIntoParts(rows);
    assertCovers(rows, parts);
    assert.deepEqual(parts.map((part) => part.sent.length), [500, 500, 200]);
  });

  test('exactly the limit is one part, and a file of incoming payments only sends nothing', () => {
    const full = Array.from({length: importRowLimit}, (unused, index) => fileRow(index));
    assert.equal(splitIntoParts(full).length, 1);
    const incoming = [fileRow(0, {incoming: true}), fileRow(1, {incoming: true})];
    assert.deepEqual(splitIntoParts(incoming), [{start: 0, end: 2, sent: []}]);
    assert.deepEqual(splitIntoParts([]), []);
  });

  test('rows with long descriptions are cut before the request grows past what the server reads', () => {
    const rows = Array.from({length: 600}, (unused, index) => fileRow(index, {description: `Überweisung ${'ä'.repeat(2000)} ${index}`}));
    const parts = splitIntoParts(rows);
    assertCovers(rows, parts);
    assert.ok(parts.length > 2, `${parts.length} parts`);
  });

  test('a duplicate is from the file when an earlier row matches, else from the ledger', () => {
    const row = (name, date, amount, sourceId, extra = {}) => ({name, date, amount, source_id: sourceId, error: null, duplicate: false, ...extra});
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
