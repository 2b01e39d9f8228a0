// How the rows of a file reach the server's preview, and what its answer means per row.
// The preview checks a limited number of rows per request, so a longer file is imported
// in parts, one after the other; these rules need no page and are tested on their own.
import {limits} from '../core/catalogue.js';
import {importRow} from './readers/index.js';

// Room for the request's own members ("dataset", the ids) around the rows.
const envelopeBytes = 256;

const encoder = new TextEncoder();

// The preview a file row goes to: money coming in is income, everything else (money going
// out, and a row whose direction could not be read) an expense.
export function datasetOf(row) {
  return row.incoming ? 'income' : 'expenses';
}

// Splits the rows a reader gave into parts the preview takes. A part is checked in two
// previews, one per dataset, so each of its two lists keeps on its own to at most
// `rowLimit` rows and a request body within `byteLimit` (by default the catalogue's limits).
// Returns [{start, end, expenses, income}] with `start` and `end` the range of row indexes
// the part covers and `expenses` and `income` the indexes of the rows it sends as each, in
// file order; together the parts cover every row once. A file without any rows gives no
// part.
export function splitIntoParts(
  rows,
  {rowLimit = limits().import_rows, byteLimit = limits().import_request_bytes} = {},
) {
  const parts = [];
  let current = {start: 0, end: 0, expenses: [], income: []};
  let bytes = {expenses: envelopeBytes, income: envelopeBytes};
  rows.forEach((row, index) => {
    const dataset = datasetOf(row);
    const size = encoder.encode(JSON.stringify(importRow(row))).length + 1;
    const list = current[dataset];
    if (list.length && (list.length >= rowLimit || bytes[dataset] + size > byteLimit)) {
      current.end = index;
      parts.push(current);
      current = {start: index, end: index, expenses: [], income: []};
      bytes = {expenses: envelopeBytes, income: envelopeBytes};
    }
    current[dataset].push(index);
    bytes[dataset] += size;
  });
  current.end = rows.length;
  if (rows.length) parts.push(current);
  return parts;
}

export function importable(row) {
  return row.error === null || row.error === undefined || row.error === '';
}

// Why the server marked rows of a preview as duplicates: 'file' for a row whose source id,
// or whose name, day and amount, an earlier row of the same preview already had, 'ledger'
// for one the ledger already holds, null for the others. The order of the checks is the
// server's, so the two agree on which row of a pair is the duplicate.
export function duplicateSources(previewRows) {
  const prints = new Set();
  const sourceIds = new Set();
  return previewRows.map((row) => {
    if (!importable(row)) return null;
    const print = JSON.stringify([row.name, row.date, Number(row.amount)]);
    const newPrint = !prints.has(print);
    prints.add(print);
    let seenId = false;
    if (typeof row.source_id === 'string' && row.source_id !== '') {
      seenId = sourceIds.has(row.source_id);
      sourceIds.add(row.source_id);
    }
    if (seenId || !newPrint) return 'file';
    return row.duplicate ? 'ledger' : null;
  });
}

// The entry of the ledger the server says a preview row may already be ({id, name, date,
// amount}: the same day and amount under another payee), or null.
export function possibleDuplicate(row) {
  const entry = row && row.possible_duplicate;
  return entry && typeof entry === 'object' ? entry : null;
}

// The preview rows ticked at first: those that can be imported and are neither duplicates
// nor possibly entries the ledger already holds.
export function defaultSelection(previewRows) {
  const selected = new Set();
  previewRows.forEach((row, index) => {
    if (importable(row) && !row.duplicate && !possibleDuplicate(row)) selected.add(index);
  });
  return selected;
}
