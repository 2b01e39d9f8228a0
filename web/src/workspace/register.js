// The register of a current or savings account, as the bank's statement shows it: every
// booking (income, expense, transfer) by its booking day, newest first, with the amount it
// moved and the balance after it. The balance history stays the record of when each change
// was typed in.
import {api} from '../core/api.js';
import {h, replace} from '../core/dom.js';
import {formatDate, formatMoney} from '../core/format.js';
import {errorText, t} from '../core/i18n.js';
import {newestOnly} from '../core/lifetime.js';
import {pageLocale} from '../core/page.js';
import {dataTable, emptyRow} from '../core/table.js';
import {accountSummary, askedPage, fillPager, readAccount} from './account-page.js';
import {replaceAddress} from './navigation.js';

// Where a booking of each kind is opened.
const kindPaths = {income: 'income', expense: 'expenses', transfer: 'transfers'};

export async function renderRegister(container, {type, id}) {
  const locale = pageLocale();
  let page = askedPage();
  const account = await readAccount(container, type, id);
  if (!account) return;
  const summary = accountSummary(account, locale, t('register.intro'), [
    [`/${type.path}/${id}`, t('back_to_record')],
    [`/${type.path}/${id}/history`, t('history')],
    [`/${type.path}`, t('back_to_list')],
  ]);
  const tableRegion = h('div', {class: 'table-wrap', role: 'region', tabindex: '0', 'aria-label': t('register.title')});
  const pager = h('nav', {class: 'pager', 'aria-label': t('pagination')});
  replace(container, summary, tableRegion, pager);

  // Pages turned again before the rows arrived: only the newest counts.
  const newest = newestOnly();
  async function load() {
    let answer;
    try {
      answer = await api(`/api/v1/${type.path}/${id}/register?page=${page}`, {signal: newest()});
    } catch (error) {
      if (page !== 1 && error.code === 'invalid_input') return show(1);
      replace(tableRegion, h('p', {class: 'empty'}, errorText(error)));
      return;
    }
    const last = Math.max(1, Math.ceil(answer.total / answer.page_size));
    if (page > last) return show(last);
    const currency = account.currency;
    // On a phone each booking becomes a card, as in the record lists: payee and amount on
    // top, the day under them, kind and balance under their labels.
    const rows = answer.items.map((item) =>
      h(
        'tr',
        {},
        h('td', {class: 'cell-date'}, formatDate(item.date, locale)),
        h(
          'th',
          {scope: 'row'},
          h('a', {href: `/${kindPaths[item.kind]}/${item.id}`, class: 'cell-clip'}, item.name || `#${item.id}`),
        ),
        h('td', {dataset: {label: t('register.kind')}}, t(`register.kind_${item.kind}`)),
        h(
          'td',
          {class: `numeric cell-amount${item.amount < 0 ? ' negative' : ''}`},
          formatMoney(item.amount, currency, locale),
        ),
        h(
          'td',
          {class: 'numeric', dataset: {label: t('history_balance_after')}},
          item.balance === null ? '—' : formatMoney(item.balance, currency, locale),
        ),
      ),
    );
    const columns = [
      {title: t('fields.date')},
      {title: t('register.payee')},
      {title: t('register.kind')},
      {title: t('fields.amount'), numeric: true},
      {title: t('history_balance_after'), numeric: true},
    ];
    if (!rows.length) rows.push(emptyRow(columns.length, t('register.empty')));
    replace(tableRegion, dataTable({className: 'records cards', caption: t('register.title'), columns, rows}));
    fillPager(pager, page, last, turn);
  }

  function show(to) {
    // The user may have moved to another page meanwhile, whose address this is not.
    if (!container.isConnected) return Promise.resolve();
    page = to;
    replaceAddress(`${window.location.pathname}?page=${page}`);
    return load();
  }

  function turn(to) {
    show(to).then(() => tableRegion.focus());
  }

  await load();
}
