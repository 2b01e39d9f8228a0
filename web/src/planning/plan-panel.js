// The forms that plan recurring expenses ahead: "Plan the next …" for one recurring expense
// (a number of occurrences or all up to a day), and "plan every recurring expense up to a
// day" on the planned expenses. Each shows what it created, what was planned already, and,
// when a request is refused, what was done and what was not.
import {h, replace, uniqueId} from '../core/dom.js';
import {field, formAlert} from '../core/field.js';
import {
  dateInputValue,
  formatDate,
  formatMoney,
  isoDayFromText,
  localDayText,
  secondsFromDateInput,
  todayInputValue,
} from '../core/format.js';
import {errorText, t} from '../core/i18n.js';
import {sayChanges} from '../core/messages.js';
import {pageLocale} from '../core/page.js';
import {rowCurrency} from '../records/fields.js';
import {maxOccurrences} from './occurrences.js';
import {accountCurrencies, listAll, planKinds, planRecurring} from './plan.js';

function dayText(isoDay) {
  return formatDate(secondsFromDateInput(isoDay), pageLocale());
}

// A labelled text input for a day, with its error line.
function dayField(name, labelText) {
  const id = uniqueId(`plan-${name}`);
  const input = h('input', {
    id,
    name,
    type: 'text',
    autocomplete: 'off',
    placeholder: t('date_placeholder'),
  });
  return field({label: labelText, control: input});
}

// Reads a day field that must name today or a later day: the ISO day, or null after
// flagging the field.
function laterDay(day) {
  const text = day.control.value.trim();
  if (text === '') {
    day.setError(t('field_required'));
    return null;
  }
  const iso = isoDayFromText(text, pageLocale());
  if (iso === null) {
    day.setError(t('invalid_date'));
    return null;
  }
  if (iso < todayInputValue()) {
    day.setError(t('planning.date_past'));
    return null;
  }
  day.clearError();
  day.control.value = localDayText(iso, pageLocale());
  return iso;
}

// One planned expense a plan created: its day and amount, linked to it.
function createdItem(row) {
  const text = `${dayText(dateInputValue(row.date))} · ${formatMoney(row.amount, rowCurrency(row), pageLocale()) || '—'}`;
  return h('li', {}, h('a', {href: `/planned-expenses/${row.id}`}, text));
}

const foldAfter = 6;

// The report of one recurring entry's plan.
function planReport(recurring, result, kind = planKinds['recurring-expenses']) {
  const parts = [];
  if (result.created.length) {
    const list = h('ul', {class: 'plan-created'}, result.created.map(createdItem));
    // A long list (a weekly expense for a year) folds away behind its count.
    parts.push(
      h('p', {}, t(kind.created, {count: result.created.length, name: recurring.name})),
      result.created.length > foldAfter ? h('details', {}, h('summary', {}, t('planning.show_days')), list) : list,
    );
  }
  if (result.skipped.length) {
    parts.push(
      h('p', {}, t('planning.skipped', {count: result.skipped.length, days: result.skipped.map(dayText).join(', ')})),
    );
  }
  if (result.failed) {
    const notDone = [result.failed.day, ...result.notTried].filter(Boolean).map(dayText).join(', ');
    parts.push(
      formAlert(t('planning.failed', {name: recurring.name, reason: errorText(result.failed.error), days: notDone})),
    );
  }
  if (!result.days.length) parts.push(h('p', {}, t('planning.no_occurrences', {name: recurring.name})));
  else if (!result.created.length && !result.failed)
    parts.push(h('p', {}, t('planning.all_planned', {name: recurring.name})));
  if (result.more) parts.push(h('p', {class: 'field-hint'}, t('planning.limited', {count: maxOccurrences})));
  return parts;
}

// "Plan the next …" for one recurring expense or income (`kind`, one of planKinds);
// current() gives its row as last saved. onPlanned() runs after each plan that created
// something.
export function planNextForm(current, {onPlanned, kind = planKinds['recurring-expenses']} = {}) {
  const formId = uniqueId('plan-next');
  const countId = `${formId}-count`;
  const count = field({
    label: t('planning.occurrences'),
    control: h('input', {
      id: countId,
      name: 'count',
      type: 'number',
      min: '1',
      max: String(maxOccurrences),
      step: '1',
      inputmode: 'numeric',
      value: '3',
    }),
  });
  const until = dayField('until', t('planning.until'));
  const byCount = h('input', {type: 'radio', name: 'plan_by', value: 'count', id: `${formId}-by-count`, checked: true});
  const byDate = h('input', {type: 'radio', name: 'plan_by', value: 'date', id: `${formId}-by-date`});
  const submit = h('button', {type: 'submit', class: 'button button-primary'}, t('planning.plan'));
  const outcome = sayChanges(h('div', {class: 'plan-outcome'}));
  const form = h(
    'form',
    {class: 'plan-form', id: formId, novalidate: true},
    h(
      'fieldset',
      {},
      h('legend', {}, t('planning.plan_next')),
      h('p', {class: 'field-hint'}, t(kind.hint)),
      h('div', {class: 'choice-row'}, byCount, h('label', {for: byCount.id}, t('planning.by_count'))),
      count.wrapper,
      h('div', {class: 'choice-row'}, byDate, h('label', {for: byDate.id}, t('planning.by_date'))),
      until.wrapper,
    ),
    h('div', {class: 'actions'}, submit),
    outcome,
  );
  const sync = () => {
    count.control.disabled = !byCount.checked;
    until.control.disabled = !byDate.checked;
  };
  byCount.addEventListener('change', sync);
  byDate.addEventListener('change', sync);
  sync();

  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const options = {from: todayInputValue()};
    if (byDate.checked) {
      const day = laterDay(until);
      if (!day) {
        until.control.focus();
        return;
      }
      options.until = day;
    } else {
      const number = Number(count.control.value);
      const wrong = !Number.isInteger(number) || number < 1 || number > maxOccurrences;
      count.setError(wrong ? t('planning.count_range', {count: maxOccurrences}) : '');
      if (wrong) {
        count.control.focus();
        return;
      }
      options.count = number;
    }
    submit.disabled = true;
    form.setAttribute('aria-busy', 'true');
    replace(outcome, h('p', {class: 'loading'}, t('planning.planning')));
    const recurring = current();
    try {
      const result = await planRecurring(recurring, options, undefined, kind);
      replace(outcome, planReport(recurring, result, kind));
      if (result.created.length && onPlanned) await onPlanned(result);
    } catch (error) {
      replace(outcome, formAlert(t('planning.failed_before', {reason: errorText(error)})));
    } finally {
      submit.disabled = false;
      form.removeAttribute('aria-busy');
    }
  });
  return form;
}

// Plans every recurring expense up to a chosen day, one after the other. A refusal stops
// that expense's plan only; the report lists each expense.
export function planAllForm({onPlanned, onClose} = {}) {
  const formId = uniqueId('plan-all');
  const until = dayField('until', t('planning.until'));
  const submit = h('button', {type: 'submit', class: 'button button-primary'}, t('planning.plan_all'));
  const close = h('button', {type: 'button', class: 'button'}, t('cancel'));
  const outcome = sayChanges(h('div', {class: 'plan-outcome'}));
  const form = h(
    'form',
    {class: 'plan-form', id: formId, novalidate: true},
    h('p', {class: 'field-hint'}, t('planning.plan_all_hint')),
    until.wrapper,
    h('div', {class: 'actions'}, submit, close),
    outcome,
  );
  close.addEventListener('click', () => onClose && onClose());
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const day = laterDay(until);
    if (!day) {
      until.control.focus();
      return;
    }
    submit.disabled = true;
    form.setAttribute('aria-busy', 'true');
    replace(outcome, h('p', {class: 'loading'}, t('planning.planning')));
    let created = 0;
    const reports = [];
    try {
      // An expense on an account the user may not book on is its owner's to plan.
      const readonly = new Set();
      const [listed, currencies] = await Promise.all([
        listAll('recurring-expenses', {}, readonly),
        accountCurrencies(),
      ]);
      const recurring = listed.filter((entry) => !readonly.has(String(entry.id)));
      for (const entry of recurring) {
        const result = await planRecurring(entry, {from: todayInputValue(), until: day}, currencies);
        created += result.created.length;
        reports.push(h('section', {class: 'plan-report'}, h('h3', {}, entry.name), planReport(entry, result)));
      }
      replace(
        outcome,
        h(
          'p',
          {class: 'plan-summary'},
          recurring.length
            ? t('planning.all_summary', {count: created, expenses: recurring.length, date: dayText(day)})
            : t('planning.no_recurring'),
        ),
        reports,
      );
    } catch (error) {
      // A listing or a plan broke off: what is listed so far went through.
      replace(outcome, reports, formAlert(t('planning.failed_before', {reason: errorText(error)})));
    } finally {
      submit.disabled = false;
      form.removeAttribute('aria-busy');
    }
    if (created && onPlanned) await onPlanned();
  });
  return {element: form, focusFirst: () => until.control.focus()};
}
