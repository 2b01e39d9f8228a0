// The filter form of a report page. Its state lives in the page address, so a reload or a
// shared link shows the same report; `query()` gives the API's filters (seconds and ids)
// or throws a FilterError naming the field that is wrong.
import {h, uniqueId} from '../core/dom.js';
import {t} from '../core/i18n.js';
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

function field(label, control, hint) {
  const id = control.id || uniqueId('report-filter');
  control.id = id;
  return h('div', {class: 'field'}, h('label', {for: id}, label), control, hint || null);
}

function select(name, options, selected) {
  return h(
    'select',
    {name},
    options.map(([value, label]) => h('option', {value, selected: value === selected}, label)),
  );
}

async function choices(resource) {
  const entries = await lookup(resource, 0);
  return entries.map((entry) => [String(entry.id), entry.label]);
}

// The choice the address names, held until the select's choices are read: it counts for the
// first query, and the choices then show whether it still exists.
function pending(name, value) {
  return select(name, [['', t('all')], ...(value ? [[value, t('loading')]] : [])], value);
}

// spec.filters: a list of 'period', 'account', 'accountType', 'currency', 'horizon';
// spec.defaultPreset: the period preset of a fresh page. Returns {element, query, ready} at
// once; `ready` resolves when the choices of accounts and currencies are in place.
export function filterForm(spec, onApply) {
  const params = new URLSearchParams(window.location.search);
  const has = (name) => spec.filters.includes(name);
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
    controls.from = h('input', {type: 'date', name: 'from', value: range.from});
    controls.to = h('input', {type: 'date', name: 'to', value: range.to});
    const custom = () => controls.period.value === 'custom';
    const fromField = field(t('filter_from'), controls.from);
    const toField = field(t('filter_to'), controls.to);
    const sync = () => {
      const chosen = presetRange(controls.period.value);
      if (chosen) {
        controls.from.value = chosen.from;
        controls.to.value = chosen.to;
      }
      controls.from.disabled = !custom();
      controls.to.disabled = !custom();
    };
    controls.period.addEventListener('change', sync);
    sync();
    fields.push(field(t('report.period'), controls.period), fromField, toField);
  }
  if (has('horizon')) {
    const preset = horizonPresets.includes(params.get('horizon')) ? params.get('horizon') : 'months_3';
    controls.horizon = select(
      'horizon',
      horizonPresets.map((name) => [name, horizonLabels[name]()]),
      preset,
    );
    controls.horizonDay = h('input', {
      type: 'date',
      name: 'until',
      value: horizonDay(preset) || params.get('until') || '',
    });
    const sync = () => {
      const chosen = horizonDay(controls.horizon.value);
      if (chosen) controls.horizonDay.value = chosen;
      controls.horizonDay.disabled = controls.horizon.value !== 'custom';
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

  const error = h('p', {class: 'form-error', role: 'alert', hidden: true});
  const form = h(
    'form',
    {class: 'filters report-filters', 'aria-label': t('filters'), novalidate: true},
    fields,
    h('div', {class: 'actions'}, h('button', {type: 'submit', class: 'button button-primary'}, t('report.show'))),
  );

  async function fillAccounts(keep) {
    if (!controls.account) return;
    const kind = controls.accountType ? controls.accountType.value : 'current';
    const options = [['', t('all')], ...(await choices(`accounts/${kind}`))];
    controls.account.replaceChildren(
      ...options.map(([value, label]) => h('option', {value, selected: value === keep}, label)),
    );
  }
  const ready = Promise.all([
    fillAccounts(params.get('id_account') || ''),
    controls.currency
      ? choices('currencies').then((options) => {
          const keep = params.get('id_currency') || '';
          controls.currency.replaceChildren(
            ...[['', t('all')], ...options].map(([value, label]) =>
              h('option', {value, selected: value === keep}, label),
            ),
          );
        })
      : null,
  ]);
  ready.then(() => {
    if (controls.accountType) controls.accountType.addEventListener('change', () => fillAccounts(''));
  });

  function showError(problem) {
    for (const control of Object.values(controls)) control.removeAttribute('aria-invalid');
    error.hidden = !problem;
    error.textContent = problem ? t(problem.key) : '';
    if (problem && controls[problem.field]) {
      controls[problem.field].setAttribute('aria-invalid', 'true');
      controls[problem.field].focus();
    }
  }

  // The API filters and the page address of the current choice.
  function query() {
    const filters = {};
    const address = new URLSearchParams();
    if (controls.period) {
      const {from, to} = rangeSeconds(controls.from.value, controls.to.value);
      if (from === null) throw new FilterError('from', 'invalid_date');
      if (to === null) throw new FilterError('to', 'invalid_date');
      if (to < from) throw new FilterError('to', 'report.range_backwards');
      Object.assign(filters, {from, to});
      address.set('period', controls.period.value);
      if (controls.period.value === 'custom') {
        address.set('from', controls.from.value);
        address.set('to', controls.to.value);
      }
    }
    if (controls.horizon) {
      const {to} = rangeSeconds('', controls.horizonDay.value);
      if (to === null) throw new FilterError('horizonDay', 'invalid_date');
      filters.to = to;
      address.set('horizon', controls.horizon.value);
      if (controls.horizon.value === 'custom') address.set('until', controls.horizonDay.value);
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
    return {filters, address};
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
    onApply(chosen.filters);
  });

  return {element: h('div', {class: 'report-filter-box'}, form, error), query, ready};
}
