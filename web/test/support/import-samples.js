// The sample bank files of the reader tests, and a short form of a reader's row that
// a table of expected rows can be written in: [day, amount, incoming, name, error].
import {readFileSync} from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const folder = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../unit/import-samples');

export function sampleBytes(name) {
  return new Uint8Array(readFileSync(path.join(folder, name)));
}

export function sampleText(name) {
  return readFileSync(path.join(folder, name), 'utf8');
}

export function day(seconds) {
  return seconds === null ? null : new Date(seconds * 1000).toISOString().slice(0, 10);
}

export function brief(row) {
  return [day(row.date), row.amount, row.incoming, row.name, row.error];
}
