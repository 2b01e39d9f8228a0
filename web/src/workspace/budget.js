// The budget page: for one month and one currency, each expense category's budget, what the
// expenses the user sees spent on it, what is left, and a bar; overspending shows in the
// error colour and in words. Who may write sets the budgets in place: a budget set here
// applies from this month on until it is changed, as the household plans; an emptied field
// ends it from this month on. The month and currency are kept in the address.
import {api, withQuery} from '../core/api.js';
import {formatAmount, fractionDigits, moneyLimit, parseAmount, separators} from '../core/amount.js';
import {h, replace, uniqueId} from '../core/dom.js';
import {field} from '../core/field.js';
import {formatMoney, secondsFromDateInput, todayInputValue} from '../core/format.js';
import {errorText, t} from '../core/i18n.js';
import {announce, clearMessages, failureNote, showMessage} from '../core/messages.js';
import {compareMoney, MoneySum, minorUnits} from '../core/money-sum.js';
import {pageLocale} from '../core/page.js';
import {readAll} from '../core/read-all.js';
import {mayWrite, roleOf} from '../core/roles.js';
import {dataTable} from '../core/table.js';
import {clearFieldError, setFieldError, setFormError} from '../forms/field-errors.js';
import {lookup} from '../records/lookups.js';
import {replaceAddress} from './navigation.js';

// The first second (UTC) of the month that holds today in the user's own calendar.
export function thisMonth() {
  return monthStart(secondsFromDateInput(todayInputValue()));
}

// The first second (UTC) of the month `offset` months from the one holding `seconds`.
export function monthStart(seconds, offset = 0) {
  const date = new Date(seconds * 1000);
  return Date.UTC(date.getUTCFullYear(), date.getUTCMonth() + offset, 1) / 1000;
}

// "2026-12" for the month holding `seconds`; the address form of a month.
export function monthKey(seconds) {
  const date = new Date(seconds * 1000);
  return `${date.getUTCFullYear()}-${String(date.getUTCMonth() + 1).padStart(2, '0')}`;
}

// The month of an address value ("2026-12"), or null.
export function monthFromKey(key) {
  const match = /^(\d{4})-(\d{2})$/.exec(key || '');
  if (!match || Number(match[2]) < 1 || Number(match[2]) > 12) return null;
  return Date.UTC(Number(match[1]), Number(match[2]) - 1, 1) / 1000;
}

function monthName(seconds, locale) {
  return new Intl.DateTimeFormat(locale, {timeZone: 'UTC', month: 'long', year: 'numeric'}).format(
    new Date(seconds * 1000),
  );
}

// What is left of `budget` after `spent`, to the cent of the currency (`digits`): a budget met
// exactly leaves 0, never a rounding below it that would read "-0,00".
function leftOf(budget, spent, digits) {
  return (minorUnits(budget, digits) - minorUnits(spent, digits)) / 10 ** digits;
}

// A category's state in the month: its budget (null: none), what was spent and what is left;
// over only when more was spent than the budget, to the cent of the currency (`digits`).
export function standing(item, digits = 2) {
  const budget = item.budget === null || item.budget === undefined ? null : Number(item.budget);
  const spent = Number(item.spent || 0);
  return {
    budget,
    spent,
    left: budget === null ? null : leftOf(budget, spent, digits),
    over: budget !== null && compareMoney(spent, budget, digits) > 0,
  };
}

// The sums of the categories that have a budget: what the dashboard and the table's last row
// show. Spending on categories without a budget is not "left" of anything.
export function budgetTotals(items, digits = 2) {
  const budget = new MoneySum();
  const spent = new MoneySum();
  let over = 0;
  let budgeted = 0;
  for (const item of items) {
    const state = standing(item, digits);
    if (state.budget === null) continue;
    budgeted += 1;
    budget.add(state.budget);
    spent.add(state.spent);
    if (state.over) over += 1;
  }
  return {
    budgeted,
    budget: budget.value,
    spent: spent.value,
    left: leftOf(budget.value, spent.value, digits),
    over,
    overall: compareMoney(spent.value, budget.value, digits) > 0,
  };
}

function bar(state) {
  const track = h('span', {class: 'budget-bar-track', 'aria-hidden': 'true'});
  if (state.budget === null) return track;
  const fill = h('span', {class: `budget-bar${state.over ? ' budget-bar-over' : ''}`});
  const part = state.budget > 0 ? Math.min(1, state.spent / state.budget) : state.spent > 0 ? 1 : 0;
  fill.style.width = `${(part * 100).toFixed(1)}%`;
  track.appendChild(fill);
  return track;
}

function leftText(state, money) {
  if (state.left === null) return '';
  return state.over ? t('budget.over_by', {amount: money(-state.left)}) : money(state.left);
}

// The currencies the user's accounts hold, the ledger's default first: the ones a budget is
// spent in.
async function currencyChoices(me) {
  const [accounts, currencies] = await Promise.all([readAll('/api/v1/accounts/current'), lookup('currencies', 0)]);
  const held = new Set(accounts.map((account) => String(account.id_currency)));
  if (me && me.default_currency) held.add(String(me.default_currency));
  return currencies.filter((currency) => held.has(String(currency.id)));
}

export async function renderBudget(container, {me}) {
  const locale = pageLocale();
  const writer = Boolean(me) && mayWrite(roleOf(me));
  const params = new URLSearchParams(window.location.search);
  let month = monthFromKey(params.get('month')) ?? thisMonth();
  replace(container, h('p', {class: 'loading'}, t('loading')));
  let currencies;
  try {
    currencies = await currencyChoices(me);
  } catch (error) {
    replace(container, h('p', {class: 'empty'}, errorText(error)));
    return;
  }
  if (!currencies.length) {
    replace(
      container,
      h(
        'div',
        {class: 'notice'},
        h('p', {}, t('budget.no_accounts')),
        h('p', {}, h('a', {href: '/accounts/current', class: 'button'}, t('report.enter_accounts'))),
      ),
    );
    return;
  }
  const wanted = params.get('id_currency') || String(me?.default_currency || '');
  let currency = currencies.find((entry) => String(entry.id) === wanted) || currencies[0];

  const heading = h('h2', {id: 'budget-month'});
  const previous = h('button', {type: 'button', class: 'button'}, t('budget.previous_month'));
  const next = h('button', {type: 'button', class: 'button'}, t('budget.next_month'));
  const currencyId = uniqueId('budget-currency');
  const currencySelect = h(
    'select',
    {id: currencyId},
    currencies.map((entry) => h('option', {value: String(entry.id), selected: entry === currency}, entry.label)),
  );
  const results = h('div', {class: 'budget-results'});
  const controls = h(
    'div',
    {class: 'budget-controls'},
    h('div', {class: 'budget-months'}, previous, heading, next),
    currencies.length > 1
      ? field({
          label: t('fields.id_currency'),
          control: currencySelect,
          error: false,
          className: 'field budget-currency',
        }).wrapper
      : null,
  );
  replace(container, h('p', {class: 'form-note'}, t('budget.intro')), controls, results);

  let latest = 0;
  async function show() {
    // The user may have moved to another page meanwhile, whose address this is not.
    if (!container.isConnected) return;
    latest += 1;
    const mine = latest;
    heading.textContent = monthName(month, locale);
    const address = withQuery(window.location.pathname, {month: monthKey(month), id_currency: String(currency.id)});
    replaceAddress(address);
    replace(results, h('p', {class: 'loading'}, t('loading')));
    let answer;
    try {
      answer = await api(withQuery('/api/v1/reports/budget', {month: String(month), id_currency: String(currency.id)}));
    } catch (error) {
      if (mine === latest) replace(results, failureNote(error));
      return;
    }
    if (mine !== latest) return;
    replace(results, budgetTable(answer));
    // The month shown is said once its budgets are there.
    announce(heading.textContent);
  }

  function budgetTable(answer) {
    const code = currency.iso || '';
    const money = (value) => formatMoney(value, code, locale);
    const digits = fractionDigits(code, locale);
    const items = answer.items;
    if (!items.length) {
      return h(
        'div',
        {class: 'notice'},
        h('p', {}, t('budget.no_categories')),
        h('p', {}, h('a', {href: '/expense-categories', class: 'button'}, t('budget.enter_categories'))),
      );
    }
    const inputs = [];
    const rows = items.map((item) => {
      const state = standing(item, digits);
      const label = item.category ?? t('budget.uncategorised');
      let budgetCell;
      if (writer && item.id_category !== null) {
        const input = h('input', {
          type: 'text',
          inputmode: 'decimal',
          class: 'budget-input',
          name: `budget-${item.id_category}`,
          'aria-label': t('budget.budget_for', {category: label}),
          value: state.budget === null ? '' : formatAmount(state.budget, {locale, digits}),
          autocomplete: 'off',
        });
        inputs.push({input, item});
        budgetCell = input;
      } else {
        budgetCell = state.budget === null ? '—' : money(state.budget);
      }
      const drill = withQuery('/expenses', {
        id_category: item.id_category === null ? '' : String(item.id_category),
        id_currency: String(currency.id),
        from: new Date(answer.from * 1000).toISOString().slice(0, 10),
        to: new Date(answer.to * 1000).toISOString().slice(0, 10),
      });
      return h(
        'tr',
        {class: state.over ? 'budget-over' : null},
        h('th', {scope: 'row'}, item.id_category === null ? label : h('a', {href: drill}, label)),
        h('td', {class: 'numeric'}, budgetCell),
        h('td', {class: 'numeric'}, money(state.spent)),
        h('td', {class: `numeric${state.over ? ' negative' : ''}`}, leftText(state, money)),
        h('td', {class: 'budget-bar-cell'}, bar(state)),
      );
    });
    const totals = budgetTotals(items, digits);
    const totalState = {budget: totals.budget, spent: totals.spent, left: totals.left, over: totals.overall};
    const table = h(
      'div',
      {class: 'table-wrap'},
      dataTable({
        className: 'records budget-table',
        caption: t('budget.caption', {month: monthName(month, locale)}),
        columns: [
          {title: t('fields.id_category')},
          {title: t('budget.budget'), numeric: true},
          {title: t('budget.spent'), numeric: true},
          {title: t('budget.left'), numeric: true},
          {title: t('budget.bar'), hidden: true, class: 'budget-bar-cell'},
        ],
        rows,
        foot: totals.budgeted
          ? h(
              'tfoot',
              {},
              h(
                'tr',
                {class: totalState.over ? 'budget-over' : null},
                h('th', {scope: 'row'}, t('budget.total')),
                h('td', {class: 'numeric'}, money(totals.budget)),
                h('td', {class: 'numeric'}, money(totals.spent)),
                h('td', {class: `numeric${totalState.over ? ' negative' : ''}`}, leftText(totalState, money)),
                h('td', {class: 'budget-bar-cell'}, bar(totalState)),
              ),
            )
          : null,
      }),
    );
    if (!writer) return table;
    const form = h(
      'form',
      {class: 'budget-form', novalidate: true},
      table,
      h('p', {class: 'form-note'}, t('budget.save_note')),
      h('div', {class: 'actions'}, h('button', {type: 'submit', class: 'button button-primary'}, t('budget.save'))),
    );
    form.addEventListener('submit', async (event) => {
      event.preventDefault();
      clearMessages();
      setFormError(form, '');
      const changes = [];
      let first = null;
      for (const {input, item} of inputs) {
        clearFieldError(input);
        const read = parseAmount(input.value, {locale, digits, limit: moneyLimit(), currency: code || null});
        if (read.error || (read.value !== null && read.value < 0)) {
          const {decimal, group} = separators(locale);
          setFieldError(
            input,
            read.error === 'separators'
              ? t('amount_separators', {decimal, group, example: formatAmount(1234.5, {locale, digits})})
              : t('amount_unreadable', {example: formatAmount(250, {locale, digits})}),
          );
          first = first || input;
          continue;
        }
        const before = item.budget === null ? null : Number(item.budget);
        if (read.value === before) continue;
        changes.push({item, amount: read.value});
      }
      if (first) {
        first.focus();
        return;
      }
      const submit = form.querySelector('button[type="submit"]');
      submit.disabled = true;
      try {
        for (const {item, amount} of changes) {
          // A budget set in this month replaces this month's row; otherwise a new row takes
          // over from this month on, and the months before keep theirs.
          if (item.id_budget !== null && Number(item.budget_date) >= answer.from)
            await api(`/api/v1/budgets/${item.id_budget}`, {method: 'PATCH', body: {amount}});
          else if (amount !== null || item.id_budget !== null)
            await api('/api/v1/budgets', {
              method: 'POST',
              body: {id_category: item.id_category, id_currency: currency.id, amount, date: answer.from},
            });
        }
      } catch (error) {
        submit.disabled = false;
        setFormError(form, errorText(error));
        return;
      }
      await show();
      showMessage(t('budget.saved', {month: monthName(month, locale)}), 'success');
    });
    return form;
  }

  previous.addEventListener('click', () => {
    month = monthStart(month, -1);
    show();
  });
  next.addEventListener('click', () => {
    month = monthStart(month, 1);
    show();
  });
  currencySelect.addEventListener('change', () => {
    currency = currencies.find((entry) => String(entry.id) === currencySelect.value) || currency;
    show();
  });
  await show();
}

// The dashboard's card: what is left of this month's budgets in the ledger's currency, and
// how many categories are over; nothing when no budget is set, and why when the server did
// not say.
export async function budgetCard(me) {
  const locale = pageLocale();
  const currencyId = me?.default_currency;
  if (!currencyId) return null;
  let answer;
  let currencies;
  try {
    [answer, currencies] = await Promise.all([
      api(
        withQuery('/api/v1/reports/budget', {
          month: String(thisMonth()),
          id_currency: String(currencyId),
        }),
      ),
      lookup('currencies', 0),
    ]);
  } catch (error) {
    return h(
      'section',
      {class: 'card', 'aria-labelledby': 'dashboard-budget'},
      budgetCardHeading(),
      h('p', {class: 'empty'}, errorText(error)),
    );
  }
  const code = (currencies.find((entry) => Number(entry.id) === Number(currencyId)) || {}).iso || '';
  const totals = budgetTotals(answer.items, fractionDigits(code, locale));
  if (!totals.budgeted) return null;
  const money = (value) => formatMoney(value, code, locale);
  const over = totals.overall;
  return h(
    'section',
    {class: `card${over ? ' card-liability' : ''}`, 'aria-labelledby': 'dashboard-budget'},
    budgetCardHeading(),
    h(
      'p',
      {class: `budget-left${over ? ' negative' : ''}`},
      over
        ? t('budget.over_by', {amount: money(-totals.left)})
        : t('budget.left_of', {left: money(totals.left), budget: money(totals.budget)}),
    ),
    totals.over ? h('p', {class: 'card-note'}, t('budget.categories_over', {count: totals.over})) : null,
  );
}

function budgetCardHeading() {
  return h('h2', {id: 'dashboard-budget'}, h('a', {href: '/budgets'}, t('budget.dashboard_title')));
}
