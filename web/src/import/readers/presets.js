// The CSV choices a user made for an account, remembered in the browser so that the next
// file from the same bank reads right away. A preset holds the delimiter, the encoding,
// whether there is a header, the column mapping (by header text where the file has one,
// so that a bank reordering its columns does not break it, and by position otherwise),
// the number format, the date order and the sign convention. Storage is injectable for
// tests; a browser without usable storage (private mode, full quota) simply remembers
// nothing.
import {dateFormats} from './dates.js';
import {mappingFields} from './columns.js';
import {numberFormats} from './numbers.js';
import {delimiters} from './csv.js';
import {encodings} from './text.js';

const prefix = 'zentally.import.preset.';

function defaultStorage() {
  try {
    return globalThis.localStorage || null;
  } catch {
    // Storage refused (private modes): nothing is remembered, the file is read all the same.
    return null;
  }
}

// The preset of a CSV reading result (readCsv or readBankFile with format 'csv').
export function presetFromResult(result) {
  const columns = {};
  for (const field of mappingFields) {
    const index = result.mapping[field];
    if (index === null || index === undefined) continue;
    const column = result.columns[index];
    columns[field] = {index, label: column && column.label ? column.label : null};
  }
  return {
    delimiter: result.delimiter,
    encoding: result.encoding || null,
    header: result.header !== null,
    columns,
    numberFormat: result.numberFormat.value,
    dateFormat: result.dateFormat.value,
    invert: result.invert === true,
  };
}

// Reading options for a file from a preset and the columns a first reading of that file
// found: a mapped column is found by its header text, else by its position. Choices that
// are no longer valid are left out, so the reader guesses them again.
export function optionsFromPreset(preset, columns) {
  if (!preset || typeof preset !== 'object') return {};
  const options = {};
  if (delimiters.includes(preset.delimiter)) options.delimiter = preset.delimiter;
  if (encodings.includes(preset.encoding)) options.encoding = preset.encoding;
  if (typeof preset.header === 'boolean') options.header = preset.header;
  if (numberFormats.includes(preset.numberFormat)) options.numberFormat = preset.numberFormat;
  if (dateFormats.includes(preset.dateFormat)) options.dateFormat = preset.dateFormat;
  if (preset.invert === true) options.invert = true;
  if (preset.columns && typeof preset.columns === 'object') {
    // A mapping that no longer fits the file in full is dropped whole: a half-applied one
    // would put values into the wrong fields without anyone noticing.
    const mapping = {};
    let fits = true;
    for (const field of mappingFields) {
      const saved = preset.columns[field];
      if (!saved || typeof saved !== 'object') continue;
      const byLabel = saved.label ? columns.find((column) => column.label === saved.label) : null;
      if (byLabel) mapping[field] = byLabel.index;
      else if (!saved.label && Number.isInteger(saved.index) && saved.index >= 0 && saved.index < columns.length)
        mapping[field] = saved.index;
      else fits = false;
    }
    if (fits && Object.keys(mapping).length) options.mapping = mapping;
  }
  return options;
}

// {load(accountId), save(accountId, preset), forget(accountId)} over `storage` (an object
// with getItem, setItem and removeItem, by default the browser's localStorage).
export function presetStore(storage = defaultStorage()) {
  const key = (accountId) => `${prefix}${accountId}`;
  return {
    load(accountId) {
      try {
        const text = storage ? storage.getItem(key(accountId)) : null;
        const preset = text ? JSON.parse(text) : null;
        return preset && typeof preset === 'object' && !Array.isArray(preset) ? preset : null;
      } catch {
        // A damaged entry is no preset.
        return null;
      }
    },
    save(accountId, preset) {
      try {
        if (storage) storage.setItem(key(accountId), JSON.stringify(preset));
        return Boolean(storage);
      } catch {
        // Storage full or refused: the caller learns that nothing was remembered.
        return false;
      }
    },
    forget(accountId) {
      try {
        if (storage) storage.removeItem(key(accountId));
      } catch {
        // Nothing remembered is nothing to forget.
      }
    },
  };
}
