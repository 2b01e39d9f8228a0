// The preview table: the rows of one part of the file as the server checked them, with a
// checkbox per row, in two groups: money going out as expenses, money coming in as income,
// each in file order. New rows are ticked; duplicates, and rows the ledger may already hold
// under another payee, are unticked with where they were found (and can be ticked); rows
// that cannot be imported are unticked for good, each with its reason as a sentence. Every
// expense row has its category, changeable, with where it came from (categories.js), and a
// way to save a rule from it.
import {limits} from '../core/catalogue.js';
import {h, replace, uniqueId} from '../core/dom.js';
import {field, formError, showFormError} from '../core/field.js';
import {formatDate, formatMoney, formatNumber} from '../core/format.js';
import {errorText, hasText, t} from '../core/i18n.js';
import {sayChanges} from '../core/messages.js';
import {rowCategory, sources} from './categories.js';
import {datasetOf, defaultSelection, duplicateSources, importable, possibleDuplicate} from './parts.js';
import {categoryChoice} from './rules.js';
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
function entries(part, fileRows, previews, accountCurrency, locale) {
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
    const entry = {fileRow, fileIndex: index, dataset, previewIndex, previewRow};
    const possible = possibleDuplicate(previewRow);
    if (!importable(previewRow)) {
      list.push({...entry, kind: 'error', reason: errorReason(previewRow, fileRow, accountCurrency)});
    } else if (previewRow.duplicate) {
      const file = sources[dataset][previewIndex] === 'file';
      list.push({...entry, kind: 'duplicate', reason: t(file ? 'import.duplicate_file' : 'import.duplicate_ledger')});
    } else if (possible) {
      const reason = t('import.possible_duplicate', {
        name: possible.name || '',
        date: formatDate(possible.date, locale),
        amount: formatMoney(possible.amount, accountCurrency, locale),
      });
      list.push({...entry, kind: 'possible', reason});
    } else {
      list.push({...entry, kind: 'new', reason: t('import.row_new')});
    }
  }
  return list;
}

// Why an expense row has its category, or null when it is the import's own.
function categorySource(category) {
  if (category.source === sources.rule) return t('import.category_by_rule', {payee: category.rule.payee});
  if (category.source === sources.file) return t('import.category_from_file', {name: category.fileCategory});
  return null;
}

// Builds the table of a part. `preview` is {expenses, income}: the server's preview of
// each dataset the part sends, null for one it does not. `onSelection(count)` hears every
// change of how many rows are ticked. `categories` are the ledger's ({id, label}), `mapping`
// the import's category, `fileMap` the file's category names mapped to the ledger's, and
// `choices` ({categories, picks}: Maps by file row index) keeps what the user chose per row
// across a new check of the same rows. `saveRule(payee, idCategory, fileIndex)` saves a rule
// from a row and resolves when it is saved. Returns {element, selected(), categoryOf(index),
// showCategories()}: selected() gives the ticked preview indexes of each dataset,
// {expenses, income}, in ascending order; categoryOf the category id an expense preview row
// is imported with; showCategories draws them again after `fileMap` changed.
export function previewTable({
  part,
  fileRows,
  preview,
  account,
  locale,
  onSelection,
  categories = [],
  mapping = '',
  fileMap = new Map(),
  choices = {categories: new Map(), picks: new Map()},
  saveRule = null,
}) {
  const currency = account.currency;
  const list = entries(part, fileRows, preview, currency, locale);
  const selected = {};
  for (const dataset of datasets)
    selected[dataset] = preview[dataset] ? defaultSelection(preview[dataset].rows) : new Set();
  // What the user ticked or unticked before this check of the rows stays so.
  for (const entry of list) {
    if (
      !choices.picks.has(entry.fileIndex) ||
      !(entry.kind === 'new' || entry.kind === 'duplicate' || entry.kind === 'possible')
    )
      continue;
    if (choices.picks.get(entry.fileIndex)) selected[entry.dataset].add(entry.previewIndex);
    else selected[entry.dataset].delete(entry.previewIndex);
  }
  const categoryCells = [];
  const categoryOfEntry = (entry) =>
    rowCategory({
      chosen: choices.categories.get(entry.fileIndex) || null,
      fileRow: entry.fileRow,
      fileMap,
      previewRow: entry.previewRow,
      mapping,
    });
  const boxes = [];
  const counts = sayChanges(h('p', {class: 'import-counts'}));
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
      count('possible') ? ` · ${t('import.counts_possible', {count: formatNumber(count('possible'), locale)})}` : '',
    );
    onSelection(ticked());
  }

  function tableRow(entry) {
    const row = entry.previewRow || entry.fileRow;
    const chosen = selected[entry.dataset];
    const enabled = entry.kind === 'new' || entry.kind === 'duplicate' || entry.kind === 'possible';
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
        choices.picks.set(entry.fileIndex, box.checked);
        showCounts();
      });
      boxes.push({box, chosen, index: entry.previewIndex, fileIndex: entry.fileIndex});
    }
    const line = entry.fileRow.line && entry.kind === 'error' ? t('import.line', {line: entry.fileRow.line}) : null;
    const amount = row.amount === null || row.amount === undefined ? '' : formatMoney(row.amount, currency, locale);
    const categoryCell = h('td', {class: 'cell-category'});
    const tr = h(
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
      categoryCell,
    );
    fillCategoryCell(entry, tr, categoryCell);
    return tr;
  }

  // The category of an expense row that can be imported: a choice, where it came from, and
  // the way to save a rule from the row. Income has none.
  function fillCategoryCell(entry, tr, cell) {
    if (entry.dataset !== 'expenses' || entry.kind === 'error') return;
    const name = entry.previewRow.name || '';
    const select = categoryChoice(categories, '', {
      class: 'import-category',
      'aria-label': t('import.category_of', {name, date: formatDate(entry.previewRow.date, locale)}),
    });
    const source = h('span', {class: 'import-category-source'});
    const show = () => {
      const category = categoryOfEntry(entry);
      select.value = category.id;
      source.textContent = categorySource(category) || '';
    };
    select.addEventListener('change', () => {
      choices.categories.set(entry.fileIndex, select.value);
      show();
    });
    const ruleButton = saveRule
      ? h(
          'button',
          {type: 'button', class: 'button button-small button-quiet import-rule-open', 'aria-expanded': 'false'},
          t('import.rule_from_row'),
        )
      : null;
    if (ruleButton) ruleButton.addEventListener('click', () => toggleRuleForm(entry, tr, ruleButton, select));
    show();
    categoryCells.push(show);
    replace(cell, select, source, ruleButton);
  }

  // The form under a row that saves "payee contains … → category" with the row's payee and
  // category filled in, both changeable.
  function toggleRuleForm(entry, tr, button, select) {
    const open = tr.nextElementSibling && tr.nextElementSibling.classList.contains('import-rule-row');
    if (open) {
      tr.nextElementSibling.remove();
      button.setAttribute('aria-expanded', 'false');
      return;
    }
    const payee = h('input', {
      type: 'text',
      value: entry.previewRow.name || '',
      maxlength: String(limits().longest_search),
      required: true,
    });
    payee.id = uniqueId('import-rule-payee');
    const category = categoryChoice(categories, select.value);
    category.id = uniqueId('import-rule-category');
    const problem = formError();
    const save = h('button', {type: 'submit', class: 'button button-small button-primary'}, t('import.rule_save_new'));
    const cancel = h('button', {type: 'button', class: 'button button-small'}, t('cancel'));
    const form = h(
      'form',
      {class: 'import-rule-form', 'aria-label': t('import.rule_new')},
      h('p', {class: 'field-hint'}, t('import.rule_new_hint')),
      field({label: t('import.rule_payee'), control: payee, error: false}).wrapper,
      field({label: t('import.rule_category'), control: category, error: false}).wrapper,
      h('div', {class: 'actions'}, save, cancel),
      problem,
    );
    const row = h('tr', {class: 'import-rule-row'}, h('td', {colspan: '6'}, form));
    cancel.addEventListener('click', () => {
      row.remove();
      button.setAttribute('aria-expanded', 'false');
      button.focus();
    });
    form.addEventListener('submit', async (event) => {
      event.preventDefault();
      const text = payee.value.trim();
      if (text === '') {
        payee.focus();
        return;
      }
      save.disabled = true;
      showFormError(problem);
      try {
        await saveRule(text, category.value, entry.fileIndex);
      } catch (error) {
        showFormError(problem, errorText(error));
        save.disabled = false;
      }
    });
    tr.after(row);
    button.setAttribute('aria-expanded', 'true');
    payee.focus();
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
            {scope: 'colgroup', colspan: '6'},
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
        h('th', {scope: 'col'}, t('import.col_category')),
      ),
    ),
    bodies,
  );

  function setAll(value) {
    for (const {box, chosen, index, fileIndex} of boxes) {
      box.checked = value;
      if (value) chosen.add(index);
      else chosen.delete(index);
      choices.picks.set(fileIndex, value);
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
  const expenseEntries = new Map(
    list.filter((entry) => entry.dataset === 'expenses').map((entry) => [entry.previewIndex, entry]),
  );
  return {
    element,
    selected: () => ({expenses: sorted(selected.expenses), income: sorted(selected.income)}),
    categoryOf: (index) => categoryOfEntry(expenseEntries.get(index)).id,
    showCategories: () => {
      for (const show of categoryCells) show();
    },
  };
}
