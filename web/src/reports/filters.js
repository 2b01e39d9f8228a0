// The filter form of a report page. Its state lives in the page address, so a reload, a
// shared link or the way back from the entries behind a figure shows the same report;
// `query()` gives the API's filters (seconds and ids) or throws a FilterError naming the
// field that is wrong. Days are typed in the interface's order ("31.12.2026"), as in the
// lists' filters, and kept in the address as ISO days. On a phone the form folds away
// behind a line that says what the report shows; on a wide screen it stands open.
import {api} from '../core/api.js';
import {compareCurrencies, currencyLabel} from '../core/currency.js';
import {h, uniqueId} from '../core/dom.js';
import {formError, field as formField, markInvalid, showFormError} from '../core/field.js';
import {formatDate, isoDayFromText, localDayText, secondsFromDateInput} from '../core/format.js';
import {errorText, t} from '../core/i18n.js';
import {pageLocale} from '../core/page.js';
import {lookup} from '../records/lookups.js';
import {horizonDay, horizonPresets, periodPresets, presetRange, rangeSeconds} from './periods.js';
import {replaceAddress} from '../workspace/navigation.js';

export class FilterError extends Error {
  constructor(field, key) {
    super(key);
    this.field = field;
    this.key = key;
  }
}

const presetLabels = {
  this_month: () => t('report.preset_this_month'),
  last_month: () => t('report.preset_last_month'),
  last_3_months: () => t('report.preset_last_3_months'),
  last_12_months: () => t('report.preset_last_12_months'),
  this_year: () => t('report.preset_this_year'),
  custom: () => t('report.preset_custom'),
};

const horizonLabels = {
  months_1: () => t('report.horizon_1_month'),
  months_3: () => t('report.horizon_3_months'),
  months_12: () => t('report.horizon_12_months'),
  custom: () => t('report.horizon_custom'),
};

export const comparisons = ['previous', 'year'];

const comparisonLabels = {
  previous: () => t('report.compare_previous'),
  year: () => t('report.compare_year'),
};

// Wider than this, the filters stand open; narrower, they fold behind their summary.
const wideScreen = '(min-width: 48rem)';

// A filter of the report; what is wrong with the filters is said in the form's one alert.
function field(label, control, hint = null) {
  control.id = control.id || uniqueId('report-filter');
  return formField({label, control, hint, error: false}).wrapper;
}

function select(name, options, selected) {
  return h(
    'select',
    {name},
    options.map(([value, label]) => h('option', {value, selected: value === selected}, label)),
  );
}

function dayInput(name, isoDay, locale) {
  return h('input', {
    type: 'text',
    name,
    autocomplete: 'off',
    placeholder: t('date_placeholder'),
    value: localDayText(isoDay, locale),
  });
}

async function choices(resource) {
  const entries = await lookup(resource, 0);
  return entries.map((entry) => [String(entry.id), entry.label]);
}

// The currencies the user's accounts and their expenses are in, named as everywhere else
// ("EUR · Euro"): the ones a report can show, not every currency of the world. Without them
// the choice offers all currencies together, and `onFailure(error)` says why.
async function heldCurrencies(locale, onFailure) {
  let rows = [];
  try {
    rows = (await api('/api/v1/reports/currencies')).items;
  } catch (error) {
    onFailure(error);
    rows = [];
  }
  return rows
    .map((row) => ({id: String(row.id_currency), iso: row.iso || '', label: currencyLabel(row.iso, row.name, locale)}))
    .sort((a, b) => compareCurrencies(a, b, locale))
    .map((entry) => [entry.id, entry.label]);
}

// The choice the address names, held until the select's choices are read: it counts for the
// first query, and the choices then show whether it still exists.
function pending(name, value) {
  return select(name, [['', t('all')], ...(value ? [[value, t('loading')]] : [])], value);
}

function fillSelect(control, options, keep) {
  control.replaceChildren(...options.map(([value, label]) => h('option', {value, selected: value === keep}, label)));
}

// The fields of the form for the filters a report takes (the API's names, as the server's
// catalogue gives them): a period for "from" and "to", a horizon for "to" alone, then the
// kind of account, the account and the currency; `compare` adds the period compared with.
export function filterFields(filters, compare = false) {
  const takes = new Set(filters);
  return [
    takes.has('from') && takes.has('to') ? 'period' : null,
    compare ? 'compare' : null,
    !takes.has('from') && takes.has('to') ? 'horizon' : null,
    takes.has('account_type') ? 'accountType' : null,
    takes.has('id_account') ? 'account' : null,
    takes.has('id_currency') ? 'currency' : null,
  ].filter(Boolean);
}

// spec.filters: the filters the report takes, by their API names; spec.compare: whether the
// page compares two periods; spec.defaultPreset: the period preset of a fresh page. onApply
// gets what query() gives. Returns at once; `ready` resolves when the choices of accounts and
// currencies are in place.
export function filterForm(spec, onApply) {
  const locale = pageLocale();
  const params = new URLSearchParams(window.location.search);
  const fieldNames = filterFields(spec.filters, spec.compare);
  const has = (name) => fieldNames.includes(name);
  const controls = {};
  const fields = [];

  if (has('period')) {
    const preset = periodPresets.includes(params.get('period')) ? params.get('period') : spec.defaultPreset;
    controls.period = select(
      'period',
      periodPresets.map((name) => [name, presetLabels[name]()]),
      preset,
    );
    const range = presetRange(preset) || {from: params.get('from') || '', to: params.get('to') || ''};
    controls.from = dayInput('from', range.from, locale);
    controls.to = dayInput('to', range.to, locale);
    const sync = () => {
      const chosen = presetRange(controls.period.value);
      if (chosen) {
        controls.from.value = localDayText(chosen.from, locale);
        controls.to.value = localDayText(chosen.to, locale);
      }
      controls.from.disabled = !!chosen;
      controls.to.disabled = !!chosen;
    };
    controls.period.addEventListener('change', sync);
    sync();
    fields.push(field(t('report.period'), controls.period), field(t('filter_from'), controls.from));
    fields.push(field(t('filter_to'), controls.to));
  }
  if (has('compare')) {
    const choice = comparisons.includes(params.get('compare')) ? params.get('compare') : 'previous';
    controls.compare = select(
      'compare',
      comparisons.map((name) => [name, comparisonLabels[name]()]),
      choice,
    );
    fields.push(field(t('report.compare_with'), controls.compare));
  }
  if (has('horizon')) {
    const preset = horizonPresets.includes(params.get('horizon')) ? params.get('horizon') : 'months_3';
    controls.horizon = select(
      'horizon',
      horizonPresets.map((name) => [name, horizonLabels[name]()]),
      preset,
    );
    controls.horizonDay = dayInput('until', horizonDay(preset) || params.get('until') || '', locale);
    const sync = () => {
      const chosen = horizonDay(controls.horizon.value);
      if (chosen) controls.horizonDay.value = localDayText(chosen, locale);
      controls.horizonDay.disabled = !!chosen;
    };
    controls.horizon.addEventListener('change', sync);
    sync();
    fields.push(field(t('report.horizon'), controls.horizon), field(t('report.until'), controls.horizonDay));
  }
  if (has('accountType')) {
    const type = params.get('account_type') === 'savings' ? 'savings' : 'current';
    controls.accountType = select(
      'account_type',
      [
        ['current', t('report.current_accounts')],
        ['savings', t('report.savings_accounts')],
      ],
      type,
    );
    fields.push(field(t('report.account_type'), controls.accountType));
  }
  if (has('account')) {
    controls.account = pending('id_account', params.get('id_account') || '');
    fields.push(field(t('fields.id_account'), controls.account));
  }
  if (has('currency')) {
    controls.currency = pending('id_currency', params.get('id_currency') || '');
    fields.push(field(t('fields.id_currency'), controls.currency));
  }

  const error = formError();
  const form = h(
    'form',
    {class: 'filters report-filters', 'aria-label': t('filters'), novalidate: true},
    fields,
    h('div', {class: 'actions'}, h('button', {type: 'submit', class: 'button button-primary'}, t('report.show'))),
  );
  const summary = h('span', {class: 'report-filter-summary'});
  const fold = h(
    'details',
    {class: 'report-filter-fold'},
    h('summary', {}, h('span', {class: 'report-filter-title'}, t('filters')), ' ', summary),
    form,
  );
  const wide = window.matchMedia(wideScreen);
  fold.open = wide.matches;
  wide.addEventListener('change', () => {
    fold.open = wide.matches;
  });

  async function fillAccounts(keep) {
    if (!controls.account) return;
    const kind = controls.accountType ? controls.accountType.value : 'current';
    fillSelect(controls.account, [['', t('all')], ...(await choices(`accounts/${kind}`))], keep);
  }
  const ready = Promise.all([
    fillAccounts(params.get('id_account') || ''),
    controls.currency
      ? heldCurrencies(locale, showFailure).then((options) =>
          fillSelect(controls.currency, [['', t('all')], ...options], params.get('id_currency') || ''),
        )
      : null,
  ]);
  ready.then(() => {
    if (controls.accountType) controls.accountType.addEventListener('change', () => fillAccounts(''));
  });

  // A choice the server could not give, said where the form's problems are for as long as
  // the form has none of its own.
  let failure = null;
  function showFailure(refused) {
    failure = refused;
    showError(null);
  }

  function showError(problem) {
    const blamed = problem ? controls[problem.field] : null;
    markInvalid(Object.values(controls), blamed);
    showFormError(error, problem ? t(problem.key) : failure ? errorText(failure) : '');
    if (blamed) {
      fold.open = true;
      blamed.focus();
    }
  }

  // The day typed into a field as an ISO day; a FilterError for `name` when it is no day.
  function typedDay(name) {
    const day = isoDayFromText(controls[name].value, locale);
    if (day === null) throw new FilterError(name, 'invalid_date');
    return day;
  }

  const optionText = (control) => control.options[control.selectedIndex]?.textContent || '';
  const dayText = (isoDay) => formatDate(secondsFromDateInput(isoDay), locale);

  // What the report shows, in one line: the period and the choices besides "all".
  function describe(chosen) {
    const parts = [];
    if (chosen.days) parts.push(`${dayText(chosen.days.from)} – ${dayText(chosen.days.to)}`);
    if (controls.compare) parts.push(optionText(controls.compare));
    if (chosen.until) parts.push(t('report.until_day', {date: dayText(chosen.until)}));
    if (controls.accountType) parts.push(optionText(controls.accountType));
    for (const control of [controls.account, controls.currency])
      if (control && control.value) parts.push(optionText(control));
    if (controls.account && !controls.account.value) parts.push(t('report.all_accounts'));
    return parts.join(' · ');
  }

  // The API filters, the page address, the chosen days (ISO) and comparison, and the line
  // that sums them up.
  function query() {
    const filters = {};
    const address = new URLSearchParams();
    const chosen = {filters, address};
    if (controls.period) {
      const days = {from: typedDay('from'), to: typedDay('to')};
      const {from, to} = rangeSeconds(days.from, days.to);
      if (to < from) throw new FilterError('to', 'report.range_backwards');
      Object.assign(filters, {from, to});
      chosen.days = days;
      address.set('period', controls.period.value);
      if (controls.period.value === 'custom') {
        address.set('from', days.from);
        address.set('to', days.to);
      }
    }
    if (controls.compare) {
      chosen.compare = controls.compare.value;
      address.set('compare', chosen.compare);
    }
    if (controls.horizon) {
      chosen.until = typedDay('horizonDay');
      filters.to = rangeSeconds('', chosen.until).to;
      address.set('horizon', controls.horizon.value);
      if (controls.horizon.value === 'custom') address.set('until', chosen.until);
    }
    for (const [name, control] of [
      ['account_type', controls.accountType],
      ['id_account', controls.account],
      ['id_currency', controls.currency],
    ]) {
      if (control && control.value) {
        filters[name] = control.value;
        address.set(name, control.value);
      }
    }
    chosen.summary = describe(chosen);
    return chosen;
  }

  form.addEventListener('submit', (event) => {
    event.preventDefault();
    let chosen;
    try {
      chosen = query();
    } catch (problem) {
      if (!(problem instanceof FilterError)) throw problem;
      showError(problem);
      return;
    }
    showError(null);
    const search = chosen.address.toString();
    replaceAddress(`${window.location.pathname}${search ? `?${search}` : ''}`);
    summary.textContent = chosen.summary;
    // On a phone the results take the screen once the choice is made.
    if (!wide.matches) fold.open = false;
    onApply(chosen);
  });

  // The first query, from the address; null when it cannot be read (the form shows why once
  // it is sent).
  function initial() {
    try {
      const chosen = query();
      summary.textContent = chosen.summary;
      return chosen;
    } catch (problem) {
      if (!(problem instanceof FilterError)) throw problem;
      summary.textContent = '';
      return null;
    }
  }

  return {
    element: h('div', {class: 'report-filter-box'}, fold, error),
    query,
    initial,
    ready,
    submit: () => form.requestSubmit(),
  };
}
