// Turning a planned expense or planned income into the real one: the new expense (income)
// form, filled from the plan and dated today, and once it is saved the plan marked done.
// Two requests, in this order: a refused save marks nothing; a refused mark after a save
// says so and offers to send the mark alone, so trying again never records twice.
import {api} from '../core/api.js';
import {h, replace} from '../core/dom.js';
import {formAlert} from '../core/field.js';
import {formatDate, formatMoney} from '../core/format.js';
import {errorText, t} from '../core/i18n.js';
import {sayChanges} from '../core/messages.js';
import {pageLocale} from '../core/page.js';
import {roleOf} from '../core/roles.js';
import {recordType} from '../records/catalogue.js';
import {rowCurrency} from '../records/fields.js';
import {recordForm} from '../records/form.js';

// The planned record types, what each becomes, and the words of its action.
export const realisable = {
  'planned-expenses': {
    target: 'expenses',
    action: 'planning.record_paid',
    done: 'planning.recorded_paid',
    noun: 'planning.the_expense',
    copied: ['id_account', 'id_currency', 'id_category', 'name', 'description', 'amount'],
  },
  'planned-income': {
    target: 'income',
    action: 'planning.record_received',
    done: 'planning.recorded_received',
    noun: 'planning.the_income',
    copied: ['id_account', 'name', 'description', 'amount'],
  },
};

// Status 0 (and none, for planned expenses) is still open.
export function isOpen(planned) {
  return planned.status === 0 || planned.status === null || planned.status === undefined || planned.status === '0';
}

// Marks the plan done: the second request of the workflow, and its retry.
function markDone(path, planned) {
  return api(`/api/v1/${path}/${planned.id}`, {method: 'PATCH', body: {status: 1}});
}

function savedSummary(saved) {
  const locale = pageLocale();
  return `${saved.name} · ${formatMoney(saved.amount, rowCurrency(saved), locale)} · ${formatDate(saved.date, locale)}`;
}

// Fills `host` with the form that records `planned` (a row of `path`). onDone({saved, planned,
// message}) runs once both requests went through; onClose() when the user cancels.
export async function openRealise(host, {path, planned, me, onDone, onClose}) {
  const kind = realisable[path];
  const target = recordType(kind.target);
  const role = roleOf(me);
  const titleId = `realise-title-${planned.id}`;
  host.setAttribute('aria-labelledby', titleId);
  replace(host, h('p', {class: 'loading'}, t('loading')));
  let fields;
  try {
    fields = (await api(`/api/v1/${target.path}?page_size=1`)).fields;
  } catch (error) {
    replace(host, formAlert(errorText(error)));
    return;
  }
  const prefill = {currency: planned.currency, account_currency: planned.account_currency};
  for (const name of kind.copied) if (planned[name] !== undefined) prefill[name] = planned[name];
  const heading = h('h2', {id: titleId}, `${t(kind.action)}: ${planned.name}`);
  const note = h('p', {class: 'form-note realise-note'}, t('planning.realise_note'));
  const outcome = sayChanges(h('div', {class: 'realise-outcome'}));

  const finish = (saved) => onDone({saved, planned, message: t(kind.done, {name: planned.name})});

  // The record was saved but the plan is still open: the one thing left to do is the mark.
  function markPending(saved, error) {
    const retry = h('button', {type: 'button', class: 'button button-primary'}, t('planning.mark_again'));
    const status = formAlert(
      t('planning.mark_failed', {what: t(kind.noun), saved: savedSummary(saved), reason: errorText(error)}),
    );
    retry.addEventListener('click', async () => {
      retry.disabled = true;
      try {
        await markDone(path, planned);
        await finish(saved);
      } catch (again) {
        status.textContent = t('planning.mark_failed', {
          what: t(kind.noun),
          saved: savedSummary(saved),
          reason: errorText(again),
        });
        retry.disabled = false;
        retry.focus();
      }
    });
    replace(
      host,
      heading,
      status,
      h('p', {}, h('a', {href: `/${target.path}/${saved.id}`}, t('planning.show_saved'))),
      h('div', {class: 'actions'}, retry),
    );
    retry.focus();
  }

  const {element, focusFirst} = await recordForm({
    type: target,
    fields,
    role,
    me,
    record: null,
    prefill,
    submitLabel: t(kind.action),
    onSaved: async (saved) => {
      try {
        await markDone(path, planned);
      } catch (error) {
        markPending(saved, error);
        return;
      }
      await finish(saved);
    },
    onFailed: () => {
      outcome.textContent = t('planning.nothing_recorded');
    },
    onCancel: onClose,
  });
  replace(host, heading, note, element, outcome);
  focusFirst();
}
