// The preview table: the rows of one part of the file as the server checked them, with a
// checkbox per row, in two groups: money going out as expenses, money coming in as income,
// each in file order. New rows are ticked; duplicates are unticked with where they were
// found (and can be ticked); rows that cannot be imported are unticked for good, each with
// its reason as a sentence.
import {h, replace} from '../core/dom.js';
import {formatDate, formatMoney, formatNumber} from '../core/format.js';
import {hasText, t} from '../core/i18n.js';
import {datasetOf, defaultSelection, duplicateSources, importable} from './parts.js';
import {rowErrorKeys} from './texts.js';

export const datasets = ['expenses', 'income'];

const groupKeys = {expenses: 'import.group_expenses', income: 'import.group_income'};

// The reason a row that cannot be imported gives: the reader's own, or the server's.
function errorReason(previewRow, fileRow, accountCurrency) {
  const error = previewRow.error;
  if (rowErrorKeys[error]) return t(rowErrorKeys[error], {row: previewRow.currency || '', account: accountCurrency});
  if (fileRow.error && error === fileRow.error && hasText(error)) return t(error, fileRow.errorValues || undefined);
  return hasText(error) ? t(error) : t(rowErrorKeys.invalid_expense);
}

// The entries of a part: {fileRow, dataset, previewIndex, previewRow, kind, reason} per
// file row. `previews` holds the server's preview of each dataset the part sends.
function entries(part, fileRows, previews, accountCurrency) {
  const sources = {};
  const positions = {};
  for (const dataset of datasets) {
    sources[dataset] = previews[dataset] ? duplicateSources(previews[dataset].rows) : [];
    positions[dataset] = new Map(part[dataset].map((rowIndex, position) => [rowIndex, position]));
  }
  const list = [];
  for (let index = part.start; index < part.end; index += 1) {
    const fileRow = fileRows[index];
    const dataset = datasetOf(fileRow);
    const previewIndex = positions[dataset].get(index);
    const previewRow = previews[dataset].rows[previewIndex];
    const entry = {fileRow, dataset, previewIndex, previewRow};
    if (!importable(previewRow)) {
      list.push({...entry, kind: 'error', reason: errorReason(previewRow, fileRow, accountCurrency)});
    } else if (previewRow.duplicate) {
      const file = sources[dataset][previewIndex] === 'file';
      list.push({...entry, kind: 'duplicate', reason: t(file ? 'import.duplicate_file' : 'import.duplicate_ledger')});
    } else {
      list.push({...entry, kind: 'new', reason: t('import.row_new')});
    }
  }
  return list;
}

// Builds the table of a part. `preview` is {expenses, income}: the server's preview of
// each dataset the part sends, null for one it does not. `onSelection(count)` hears every
// change of how many rows are ticked. Returns {element, selected()}, where selected() gives
// the ticked preview indexes of each dataset, {expenses, income}, in ascending order.
export function previewTable({part, fileRows, preview, account, locale, onSelection}) {
  const currency = account.currency;
  const list = entries(part, fileRows, preview, currency);
  const selected = {};
  for (const dataset of datasets)
    selected[dataset] = preview[dataset] ? defaultSelection(preview[dataset].rows) : new Set();
  const boxes = [];
  const counts = h('p', {class: 'import-counts', 'aria-live': 'polite'});
  const ticked = () => selected.expenses.size + selected.income.size;

  function count(kind) {
    return list.filter((entry) => entry.kind === kind).length;
  }
  function showCounts() {
    replace(
      counts,
      t('import.counts', {
        rows: formatNumber(list.length, locale),
        selected: formatNumber(ticked(), locale),
        new: formatNumber(count('new'), locale),
        duplicates: formatNumber(count('duplicate'), locale),
        errors: formatNumber(count('error'), locale),
      }),
    );
    onSelection(ticked());
  }

  function tableRow(entry) {
    const row = entry.previewRow || entry.fileRow;
    const chosen = selected[entry.dataset];
    const enabled = entry.kind === 'new' || entry.kind === 'duplicate';
    const box = h('input', {
      type: 'checkbox',
      disabled: !enabled,
      checked: enabled && chosen.has(entry.previewIndex),
      'aria-label': t('import.select_row', {name: row.name || '', date: formatDate(row.date, locale)}),
    });
    if (enabled) {
      box.addEventListener('change', () => {
        if (box.checked) chosen.add(entry.previewIndex);
        else chosen.delete(entry.previewIndex);
        showCounts();
      });
      boxes.push({box, chosen, index: entry.previewIndex});
    }
    const line = entry.fileRow.line && entry.kind === 'error' ? t('import.line', {line: entry.fileRow.line}) : null;
    const amount = row.amount === null || row.amount === undefined ? '' : formatMoney(row.amount, currency, locale);
    return h(
      'tr',
      {class: `import-row import-${entry.kind}`, dataset: {kind: entry.kind, dataset: entry.dataset}},
      h('td', {class: 'cell-pick'}, box),
      h('td', {class: 'cell-date'}, formatDate(row.date, locale)),
      h(
        'td',
        {class: 'cell-name'},
        h('span', {class: 'import-name'}, row.name || ''),
        row.description ? h('span', {class: 'import-description'}, row.description) : null,
      ),
      h('td', {class: 'numeric cell-amount'}, entry.dataset === 'income' && amount ? `+${amount}` : amount),
      h(
        'td',
        {class: 'cell-status'},
        h('span', {class: `import-status import-status-${entry.kind}`}, entry.reason),
        line ? h('span', {class: 'import-line'}, line) : null,
      ),
    );
  }

  // One body per dataset the part holds, each opened by a heading row that names it.
  const bodies = datasets
    .map((dataset) => list.filter((entry) => entry.dataset === dataset))
    .filter((group) => group.length > 0)
    .map((group) =>
      h(
        'tbody',
        {class: `import-group import-group-${group[0].dataset}`},
        h(
          'tr',
          {class: 'import-group-heading'},
          h(
            'th',
            {scope: 'colgroup', colspan: '5'},
            t(groupKeys[group[0].dataset], {count: formatNumber(group.length, locale)}),
          ),
        ),
        group.map(tableRow),
      ),
    );

  const table = h(
    'table',
    {class: 'records import-table'},
    h(
      'thead',
      {},
      h(
        'tr',
        {},
        h('th', {scope: 'col', class: 'cell-pick'}, h('span', {class: 'visually-hidden'}, t('import.col_pick'))),
        h('th', {scope: 'col'}, t('import.col_date')),
        h('th', {scope: 'col'}, t('import.col_name')),
        h('th', {scope: 'col', class: 'numeric'}, t('import.col_amount')),
        h('th', {scope: 'col'}, t('import.col_status')),
      ),
    ),
    bodies,
  );

  function setAll(value) {
    for (const {box, chosen, index} of boxes) {
      box.checked = value;
      if (value) chosen.add(index);
      else chosen.delete(index);
    }
    showCounts();
  }
  const all = h(
    'button',
    {type: 'button', class: 'button button-small', disabled: boxes.length === 0},
    t('import.select_all'),
  );
  const none = h(
    'button',
    {type: 'button', class: 'button button-small', disabled: boxes.length === 0},
    t('import.select_none'),
  );
  all.addEventListener('click', () => setAll(true));
  none.addEventListener('click', () => setAll(false));

  const element = h(
    'div',
    {class: 'import-preview-table'},
    counts,
    h('div', {class: 'toolbar'}, all, none),
    h('div', {class: 'table-wrap', role: 'region', tabindex: '0', 'aria-label': t('import.preview')}, table),
  );
  showCounts();
  const sorted = (set) => [...set].sort((a, b) => a - b);
  return {element, selected: () => ({expenses: sorted(selected.expenses), income: sorted(selected.income)})};
}
