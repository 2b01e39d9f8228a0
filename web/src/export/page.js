// The export page: which data, which rows (the filters that data takes), which columns in
// which order, which file format, and whether the file is for people (titles, dates, amounts
// and names as the page shows them, in the user's language) or for programs (the stored
// values); a preview of the first ten rows with the number of rows that match, and the
// download. A file for people is previewed with the titles and cells the server writes into
// it, so the page never guesses how the file will read. The server decides what the user may
// read: the page only offers what the server's catalogue says the export takes (its formats,
// its datasets with their filters) and says in words why it refused.
import {ApiError, api} from '../core/api.js';
import {catalogue} from '../core/catalogue.js';
import {h, replace, uniqueId} from '../core/dom.js';
import {formError, field as formField, markInvalid, showFormError} from '../core/field.js';
import {endOfDaySeconds, formatDate, formatMoney, formatNumber, secondsFromDateInput} from '../core/format.js';
import {errorText, hasText, t} from '../core/i18n.js';
import {sayChanges} from '../core/messages.js';
import {pageLocale} from '../core/page.js';
import {roleOf} from '../core/roles.js';
import {dataTable, tableRegion} from '../core/table.js';
import {lookup} from '../records/lookups.js';
import {columnChooser, columnTitle} from './columns.js';
import {fetchExport, saveBlob} from './download.js';
import {refusalKeys} from './refusals.js';
import {replaceAddress} from '../workspace/navigation.js';

const previewDelay = 300;

export function refusalText(error) {
  if (error instanceof ApiError && Object.prototype.hasOwnProperty.call(refusalKeys, error.code))
    return t(refusalKeys[error.code]);
  return errorText(error);
}

// The file formats in the order the server offers them; `statement` ones are bank statements,
// with fixed columns.
function formats() {
  return catalogue().export.formats.map((format) => ({
    value: format.name,
    label: t(format.label_key),
    statement: format.statement,
  }));
}

// The datasets a user can export, in the server's order: whether it writes them as bank
// statements, the filters it takes for them and the record type whose ids the account
// filter takes.
function datasets() {
  return catalogue().export.datasets.map((dataset) => {
    const takes = new Set(dataset.filters);
    return {
      path: dataset.path,
      label: t(dataset.label_key),
      statement: dataset.statement,
      // The titles of its columns, as the file for people has them, by column name.
      titles: Object.fromEntries(
        Object.entries(dataset.titles).map(([name, title]) => [name, columnTitle(title, name)]),
      ),
      filters: {
        dated: takes.has('from') && takes.has('to'),
        accounts: takes.has('id_account') ? dataset.accounts : null,
        currency: takes.has('id_currency'),
        status: takes.has('status'),
      },
    };
  });
}

class ChoiceError extends Error {
  constructor(control, key) {
    super(key);
    this.control = control;
    this.key = key;
  }
}

// The export's choices apply as they change and never show an error of their own: what is
// wrong with a choice is said in the form's alert.
function field(label, control, hint = null) {
  control.id = control.id || uniqueId('export-field');
  return formField({label, control, hint, error: false}).wrapper;
}

function options(select, entries, keep) {
  select.replaceChildren(
    ...entries.map(([value, label, disabled]) => h('option', {value, disabled: Boolean(disabled)}, label)),
  );
  if (entries.some(([value, , disabled]) => value === keep && !disabled)) select.value = keep;
}

// A preview cell as a person reads it: days as days, money with its currency, a status by
// its name.
function cellText(column, value, row, locale) {
  if (value === null || value === undefined) return '';
  if (column === 'date' || column === 'billing_date') return formatDate(value, locale);
  if (column === 'amount' || column === 'balance' || column === 'credit_limit') {
    const label = typeof row.id_currency_label === 'string' ? /\(([A-Z]{3})\)$/.exec(row.id_currency_label) : null;
    const iso =
      typeof row.currency === 'string' && /^[A-Z]{3}$/.test(row.currency) ? row.currency : label ? label[1] : '';
    return iso ? formatMoney(value, iso, locale) : formatNumber(value, locale);
  }
  if (column === 'status' && hasText(`status.${value}`)) return t(`status.${value}`);
  // Ids are names, not quantities: no group separators.
  if (typeof value === 'number')
    return column === 'id' || column.startsWith('id_') ? String(value) : formatNumber(value, locale);
  return String(value);
}

const numericColumns = new Set(['amount', 'balance', 'credit_limit', 'interest_rate', 'id']);

// The preview of a file for people: the file's titles and the server's cells.
function peopleTable(columns, answer, titles) {
  return table(
    columns.map((column) => ({title: titles[column] ?? column, numeric: numericColumns.has(column)})),
    answer.shown.map((row) =>
      columns.map((column) => ({text: row[column] ?? '', numeric: numericColumns.has(column)})),
    ),
  );
}

function previewTable(columns, items, titles, locale) {
  return table(
    columns.map((column) => ({title: titles[column] ?? column, numeric: numericColumns.has(column)})),
    items.map((row) =>
      columns.map((column) => ({
        text: cellText(column, row[column], row, locale),
        numeric: numericColumns.has(column),
      })),
    ),
  );
}

// heads: [{title, numeric}]; rows: arrays of cells, each a text or {text, numeric}.
function table(heads, rows) {
  const caption = t('export.preview');
  return tableRegion(
    caption,
    dataTable({
      className: 'records compact export-preview-table',
      caption,
      columns: heads,
      rows: rows.map((cells) =>
        h(
          'tr',
          {},
          cells.map((entry) => {
            const {text, numeric} = typeof entry === 'string' ? {text: entry, numeric: false} : entry;
            return h('td', {class: numeric ? 'numeric' : null, title: text.length > 40 ? text : null}, text);
          }),
        ),
      ),
    }),
  );
}

export async function renderExport(container, {me}) {
  const role = roleOf(me);
  const locale = pageLocale();
  const params = new URLSearchParams(window.location.search);
  const all = datasets();
  const byPath = new Map(all.map((dataset) => [dataset.path, dataset]));
  const fileFormats = formats();
  const byFormat = new Map(fileFormats.map((format) => [format.value, format]));

  const controls = {
    dataset: h('select', {name: 'dataset'}),
    format: h('select', {name: 'format'}),
    from: h('input', {type: 'date', name: 'from'}),
    to: h('input', {type: 'date', name: 'to'}),
    account: h('select', {name: 'id_account'}),
    currency: h('select', {name: 'id_currency'}),
    status: h('select', {name: 'status'}),
  };
  options(
    controls.dataset,
    all.map((dataset) => [dataset.path, dataset.label]),
    byPath.has(params.get('dataset')) ? params.get('dataset') : 'expenses',
  );
  options(
    controls.status,
    [['', t('all')], ...[0, 1, 2, 3].map((status) => [String(status), t(`status.${status}`)])],
    '',
  );

  const audience = {
    people: h('input', {type: 'radio', name: 'audience', value: 'people', id: uniqueId('export-audience')}),
    programs: h('input', {type: 'radio', name: 'audience', value: 'programs', id: uniqueId('export-audience')}),
  };
  (params.get('audience') === 'programs' ? audience.programs : audience.people).checked = true;
  const audienceChoice = (control, label, hint) => {
    const hintId = `${control.id}-hint`;
    control.setAttribute('aria-describedby', hintId);
    return h(
      'div',
      {class: 'export-audience-choice'},
      control,
      h('label', {for: control.id}, label),
      h('p', {class: 'field-hint', id: hintId}, hint),
    );
  };
  const idsBox = h('input', {type: 'checkbox', name: 'ids', id: uniqueId('export-ids')});
  idsBox.setAttribute('aria-describedby', `${idsBox.id}-hint`);
  const idsField = h(
    'div',
    {class: 'export-ids'},
    h('div', {class: 'check-field'}, idsBox, h('label', {for: idsBox.id}, t('export.ids'))),
    h('p', {class: 'field-hint', id: `${idsBox.id}-hint`}, t('export.ids_hint')),
  );
  const audienceBox = h(
    'fieldset',
    {class: 'export-audience'},
    h('legend', {}, t('export.audience')),
    audienceChoice(audience.people, t('export.audience_people'), t('export.audience_people_hint')),
    audienceChoice(audience.programs, t('export.audience_programs'), t('export.audience_programs_hint')),
    idsField,
  );
  const formatHint = h('p', {class: 'field-hint export-format-hint'}, t('export.statement_only'));
  const statementNote = h(
    'div',
    {class: 'notice export-statement-note', role: 'note'},
    h('p', {}, t('export.statement_rule')),
    h('p', {}, t('export.statement_fields')),
  );
  const fields = {
    from: field(t('filter_from'), controls.from),
    to: field(t('filter_to'), controls.to),
    account: field(t('fields.id_account'), controls.account),
    currency: field(t('fields.id_currency'), controls.currency),
    status: field(t('fields.status'), controls.status),
  };
  const filterBox = h(
    'fieldset',
    {class: 'export-filters'},
    h('legend', {}, t('filters')),
    h('div', {class: 'export-filter-fields'}, Object.values(fields)),
    h('p', {class: 'field-hint export-no-filters'}, t('export.no_filters')),
  );
  const chooser = columnChooser(() => schedule());
  const choiceError = formError({className: 'export-choice-error'});
  const downloadButton = h(
    'button',
    {type: 'submit', class: 'button button-primary export-download'},
    t('export.download'),
  );
  const downloadStatus = sayChanges(h('p', {class: 'export-download-status'}));
  const form = h(
    'form',
    {class: 'export-form stack', novalidate: true, 'aria-label': t('export_file')},
    h('p', {class: 'lead'}, t('export.intro')),
    h(
      'div',
      {class: 'export-what'},
      field(t('export.dataset'), controls.dataset),
      field(t('export.format'), controls.format, formatHint),
    ),
    statementNote,
    audienceBox,
    filterBox,
    chooser.element,
    choiceError,
    h('div', {class: 'actions'}, downloadButton, downloadStatus),
  );

  const previewStatus = sayChanges(h('p', {class: 'export-total'}));
  const limitNote = h('p', {class: 'notice export-limit-note', role: 'alert', hidden: true});
  const previewError = formError({className: 'export-error'});
  const previewBody = h('div', {class: 'export-preview-body'});
  const amountsNote = h('p', {class: 'field-hint export-amounts-note', hidden: true}, t('export.statement_amounts'));
  const preview = h(
    'section',
    {class: 'export-preview', 'aria-labelledby': 'export-preview-heading'},
    h('h2', {id: 'export-preview-heading'}, t('export.preview')),
    previewStatus,
    limitNote,
    previewError,
    amountsNote,
    previewBody,
  );

  replace(container, form, preview);

  const currencies = lookup('currencies', role).then((entries) =>
    entries.map((entry) => [String(entry.id), entry.label]),
  );
  let columnsOf = ''; // the choice (dataset, audience, ids) whose columns the chooser holds
  let offered = []; // those columns in the server's order
  let latest = 0;
  let timer = null;

  const dataset = () => byPath.get(controls.dataset.value);
  const statement = () => Boolean(byFormat.get(controls.format.value)?.statement);
  // A bank statement is read by banking programs: the choice is only for the other formats.
  const forPeople = () => !statement() && audience.people.checked;
  const columnsKey = () =>
    `${controls.dataset.value}|${forPeople() ? 'people' : 'programs'}|${forPeople() && idsBox.checked}`;

  async function fillAccounts(resource) {
    const keep = controls.account.value;
    const entries = resource ? await lookup(resource, role) : [];
    options(controls.account, [['', t('all')], ...entries.map((entry) => [String(entry.id), entry.label])], keep);
  }

  // Shows the fields the chosen data and format take; bank formats only for income and
  // expenses, and for them the rule and no column chooser.
  async function arrange(keepFormat) {
    const current = dataset();
    const canState = current.statement;
    const wanted = keepFormat || controls.format.value || 'csv';
    options(
      controls.format,
      fileFormats.map((format) => [format.value, format.label, format.statement && !canState]),
      !canState && byFormat.get(wanted)?.statement ? 'csv' : wanted,
    );
    formatHint.hidden = canState;
    statementNote.hidden = !statement();
    chooser.element.hidden = statement();
    audienceBox.hidden = statement();
    idsField.hidden = !forPeople();
    const taken = current.filters;
    fields.from.hidden = !taken.dated;
    fields.to.hidden = !taken.dated;
    fields.account.hidden = !taken.accounts;
    fields.currency.hidden = !taken.currency;
    fields.status.hidden = !taken.status;
    filterBox.querySelector('.export-no-filters').hidden = Boolean(
      taken.dated || taken.accounts || taken.currency || taken.status,
    );
    if (!taken.status) controls.status.value = '';
    if (!taken.dated) {
      controls.from.value = '';
      controls.to.value = '';
    }
    if (controls.account.dataset.resource !== (taken.accounts || '')) {
      controls.account.dataset.resource = taken.accounts || '';
      controls.account.value = '';
      await fillAccounts(taken.accounts);
    }
    if (taken.currency && controls.currency.options.length === 0) {
      options(controls.currency, [['', t('all')], ...(await currencies)], '');
    }
  }

  // The request body of the current choice; throws a ChoiceError for a wrong entry.
  function request() {
    const current = dataset();
    const taken = current.filters;
    const filters = {};
    if (taken.dated) {
      const from = controls.from.value ? secondsFromDateInput(controls.from.value) : undefined;
      const to = controls.to.value ? endOfDaySeconds(controls.to.value) : undefined;
      if (from === null) throw new ChoiceError(controls.from, 'invalid_date');
      if (to === null) throw new ChoiceError(controls.to, 'invalid_date');
      if (from !== undefined && to !== undefined && to < from) throw new ChoiceError(controls.to, 'filter_range');
      if (from !== undefined) filters.from = from;
      if (to !== undefined) filters.to = to;
    }
    if (taken.accounts && controls.account.value) filters.id_account = Number(controls.account.value);
    if (taken.currency && controls.currency.value) filters.id_currency = Number(controls.currency.value);
    if (taken.status && controls.status.value) filters.status = Number(controls.status.value);
    const body = {dataset: current.path, format: controls.format.value, filters};
    if (forPeople()) {
      body.audience = 'people';
      if (idsBox.checked) body.ids = true;
    }
    if (!statement() && columnsOf === columnsKey() && !chooser.untouched(offered)) {
      const chosen = chooser.chosen();
      if (!chosen.length) throw new ChoiceError(null, 'export.no_columns');
      body.columns = chosen;
    }
    return body;
  }

  function showChoiceError(problem) {
    markInvalid(Object.values(controls), problem?.control);
    showFormError(choiceError, problem ? t(problem.key) : '');
  }

  function remember() {
    const address = new URLSearchParams({
      dataset: controls.dataset.value,
      format: controls.format.value,
      audience: audience.programs.checked ? 'programs' : 'people',
    });
    replaceAddress(`${window.location.pathname}?${address}`);
  }

  async function showPreview() {
    latest += 1;
    const mine = latest;
    let body;
    try {
      body = request();
    } catch (problem) {
      if (!(problem instanceof ChoiceError)) throw problem;
      showChoiceError(problem);
      // Rows of an earlier choice would pass for rows of this one.
      previewStatus.textContent = '';
      for (const element of [limitNote, amountsNote]) element.hidden = true;
      showFormError(previewError);
      previewBody.replaceChildren();
      downloadButton.disabled = true;
      return;
    }
    showChoiceError(null);
    previewStatus.textContent = t('loading');
    let answer;
    try {
      answer = await api('/api/v1/export/preview', {method: 'POST', body});
    } catch (error) {
      if (mine !== latest) return;
      previewStatus.textContent = '';
      limitNote.hidden = true;
      amountsNote.hidden = true;
      showFormError(previewError, refusalText(error));
      previewBody.replaceChildren();
      downloadButton.disabled = true;
      return;
    }
    if (mine !== latest) return;
    showFormError(previewError);
    if (!statement() && columnsOf !== columnsKey()) {
      columnsOf = columnsKey();
      offered = answer.columns;
      chooser.reset(answer.columns, dataset().titles, !forPeople());
    }
    const shown = statement() ? answer.columns : body.columns || answer.columns;
    const total = Number(answer.total);
    const limit = Number(answer.limit);
    const counted = {total: formatNumber(total, locale), shown: formatNumber(answer.items.length, locale)};
    if (total === 0) previewStatus.textContent = t('export.nothing');
    else if (new Intl.PluralRules(locale).select(total) === 'one')
      previewStatus.textContent = t('export.total_one', counted);
    else if (answer.items.length === total) previewStatus.textContent = t('export.total_all', counted);
    else previewStatus.textContent = t('export.total', counted);
    limitNote.hidden = total <= limit;
    limitNote.textContent =
      total > limit
        ? t('export.over_limit', {total: formatNumber(total, locale), limit: formatNumber(limit, locale)})
        : '';
    amountsNote.hidden = !statement() || total === 0;
    previewBody.replaceChildren(
      total === 0
        ? h('p', {class: 'empty'}, t('export.nothing_hint'))
        : answer.shown
          ? peopleTable(shown, answer, dataset().titles)
          : previewTable(shown, answer.items, dataset().titles, locale),
    );
    downloadButton.disabled = total > limit;
  }

  function schedule() {
    clearTimeout(timer);
    downloadStatus.textContent = '';
    timer = setTimeout(showPreview, previewDelay);
  }

  controls.dataset.addEventListener('change', async () => {
    await arrange();
    remember();
    schedule();
  });
  controls.format.addEventListener('change', async () => {
    await arrange(controls.format.value);
    remember();
    schedule();
  });
  for (const name of ['from', 'to', 'account', 'currency', 'status']) {
    controls[name].addEventListener('change', schedule);
  }
  for (const control of [audience.people, audience.programs, idsBox]) {
    control.addEventListener('change', () => {
      idsField.hidden = !forPeople();
      remember();
      schedule();
    });
  }

  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    let body;
    try {
      body = request();
    } catch (problem) {
      if (!(problem instanceof ChoiceError)) throw problem;
      showChoiceError(problem);
      if (problem.control) problem.control.focus();
      return;
    }
    showChoiceError(null);
    downloadButton.disabled = true;
    downloadStatus.className = 'export-download-status';
    downloadStatus.textContent = t('export.preparing');
    try {
      const fallback = `zentally-${body.dataset.replace(/\//g, '-')}.${body.format}`;
      const {blob, name} = await fetchExport('/api/v1/export/download', body, fallback);
      saveBlob(blob, name);
      downloadStatus.textContent = t('export.downloaded', {name});
    } catch (error) {
      downloadStatus.className = 'export-download-status form-error';
      downloadStatus.textContent = refusalText(error);
    } finally {
      downloadButton.disabled = false;
    }
  });

  const initialFormat = byFormat.has(params.get('format')) ? params.get('format') : 'csv';
  await arrange(initialFormat);
  await showPreview();
}
