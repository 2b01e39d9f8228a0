// The preview table: the rows of one part of the file in file order, as the server checked
// them, with a checkbox per row. New rows are ticked; duplicates are unticked with where
// they were found (and can be ticked); rows that cannot be imported and incoming payments
// are unticked for good, each with its reason as a sentence.
import {h, replace} from '../core/dom.js';
import {formatDate, formatMoney, formatNumber} from '../core/format.js';
import {hasText, t} from '../core/i18n.js';
import {readerKeys} from './readers/index.js';
import {defaultSelection, duplicateSources, importable} from './parts.js';
import {rowErrorKeys} from './texts.js';

// The reason a row that cannot be imported gives: the reader's own, or the server's.
function errorReason(previewRow, fileRow, accountCurrency) {
  const error = previewRow.error;
  if (rowErrorKeys[error]) return t(rowErrorKeys[error], {row: previewRow.currency || '', account: accountCurrency});
  if (fileRow.error && error === fileRow.error && hasText(error)) return t(error, fileRow.errorValues || undefined);
  return hasText(error) ? t(error) : t(rowErrorKeys.invalid_expense);
}

// The entries of a part: {fileRow, previewIndex, previewRow, kind, reason} per file row.
function entries(part, fileRows, previewRows, accountCurrency) {
  const sources = duplicateSources(previewRows);
  const positions = new Map(part.sent.map((rowIndex, position) => [rowIndex, position]));
  const list = [];
  for (let index = part.start; index < part.end; index += 1) {
    const fileRow = fileRows[index];
    if (fileRow.incoming) {
      list.push({fileRow, previewIndex: null, kind: 'incoming', reason: t(readerKeys.incoming)});
      continue;
    }
    const previewIndex = positions.get(index);
    const previewRow = previewRows[previewIndex];
    if (!importable(previewRow)) {
      list.push({fileRow, previewIndex, previewRow, kind: 'error', reason: errorReason(previewRow, fileRow, accountCurrency)});
    } else if (previewRow.duplicate) {
      const reason = sources[previewIndex] === 'file' ? t('import.duplicate_file') : t('import.duplicate_ledger');
      list.push({fileRow, previewIndex, previewRow, kind: 'duplicate', reason});
    } else {
      list.push({fileRow, previewIndex, previewRow, kind: 'new', reason: t('import.row_new')});
    }
  }
  return list;
}

// Builds the table of a part. `onSelection(selected)` hears every change of the ticked
// preview indexes. Returns {element, selected(), selectAll(), selectNone()}.
export function previewTable({part, fileRows, preview, account, locale, onSelection}) {
  const currency = account.currency;
  const list = entries(part, fileRows, preview.rows, currency);
  const selected = defaultSelection(preview.rows);
  const boxes = [];
  const counts = h('p', {class: 'import-counts', 'aria-live': 'polite'});

  function count(kind) {
    return list.filter((entry) => entry.kind === kind).length;
  }
  function showCounts() {
    replace(counts, t('import.counts', {
      rows: formatNumber(list.length, locale), selected: formatNumber(selected.size, locale),
      new: formatNumber(count('new'), locale), duplicates: formatNumber(count('duplicate'), locale),
      incoming: formatNumber(count('incoming'), locale), errors: formatNumber(count('error'), locale),
    }));
    onSelection(selected);
  }

  const body = h('tbody', {});
  for (const entry of list) {
    const row = entry.previewRow || entry.fileRow;
    const enabled = entry.kind === 'new' || entry.kind === 'duplicate';
    const box = h('input', {type: 'checkbox', disabled: !enabled, checked: enabled && selected.has(entry.previewIndex),
      'aria-label': t('import.select_row', {name: row.name || '', date: formatDate(row.date, locale)})});
    if (enabled) {
      box.addEventListener('change', () => {
        if (box.checked) selected.add(entry.previewIndex);
        else selected.delete(entry.previewIndex);
        showCounts();
      });
      boxes.push({box, index: entry.previewIndex});
    }
    const line = entry.fileRow.line && entry.kind === 'error' ? t('import.line', {line: entry.fileRow.line}) : null;
    const amount = row.amount === null || row.amount === undefined ? '' : formatMoney(row.amount, currency, locale);
    body.appendChild(h('tr', {class: `import-row import-${entry.kind}`, dataset: {kind: entry.kind}},
        h('td', {class: 'cell-pick'}, box),
        h('td', {class: 'cell-date'}, formatDate(row.date, locale)),
        h('td', {class: 'cell-name'}, h('span', {class: 'import-name'}, row.name || ''),
            row.description ? h('span', {class: 'import-description'}, row.description) : null),
        h('td', {class: 'numeric cell-amount'}, entry.kind === 'incoming' && amount ? `+${amount}` : amount),
        h('td', {class: 'cell-status'}, h('span', {class: `import-status import-status-${entry.kind}`}, entry.reason),
            line ? h('span', {class: 'import-line'}, line) : null)));
  }

  const table = h('table', {class: 'records import-table'},
      h('thead', {}, h('tr', {},
          h('th', {scope: 'col', class: 'cell-pick'}, h('span', {class: 'visually-hidden'}, t('import.col_pick'))),
          h('th', {scope: 'col'}, t('import.col_date')),
          h('th', {scope: 'col'}, t('import.col_name')),
          h('th', {scope: 'col', class: 'numeric'}, t('import.col_amount')),
          h('th', {scope: 'col'}, t('import.col_status')))),
      body);

  function setAll(value) {
    for (const {box, index} of boxes) {
      box.checked = value;
      if (value) selected.add(index);
      else selected.delete(index);
    }
    showCounts();
  }
  const all = h('button', {type: 'button', class: 'button button-small', disabled: boxes.length === 0}, t('import.select_all'));
  const none = h('button', {type: 'button', class: 'button button-small', disabled: boxes.length === 0}, t('import.select_none'));
  all.addEventListener('click', () => setAll(true));
  none.addEventListener('click', () => setAll(false));

  const element = h('div', {class: 'import-preview-table'},
      counts,
      h('div', {class: 'toolbar'}, all, none),
      h('div', {class: 'table-wrap', role: 'region', tabindex: '0', 'aria-label': t('import.preview')}, table));
  showCounts();
  return {element, selected: () => [...selected].sort((a, b) => a - b)};
}
