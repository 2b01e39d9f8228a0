// What the two pages of one account's bookings share (its balance history and its
// register): the page number from the address, the account read with its name and balance
// over the page, and the pager.
import {api} from '../core/api.js';
import {h, replace} from '../core/dom.js';
import {formatMoney} from '../core/format.js';
import {errorText, t} from '../core/i18n.js';
import {announce} from '../core/messages.js';

// The page the address asks for; one that is no page at all is the first.
export function askedPage() {
  const asked = Number(new URLSearchParams(window.location.search).get('page'));
  return Number.isInteger(asked) && asked >= 1 ? asked : 1;
}

// The account `id` of `type`, or null once `container` says why it cannot be read.
export async function readAccount(container, type, id) {
  try {
    return await api(`/api/v1/${type.path}/${id}`);
  } catch (error) {
    replace(container, h('p', {class: 'empty'}, errorText(error)));
    return null;
  }
}

// The account's name and balance, the page's introduction and its links.
export function accountSummary(account, locale, intro, links) {
  const linkLine = h('p', {class: 'record-links'});
  links.forEach(([href, label], index) => {
    if (index) linkLine.append(' · ');
    linkLine.append(h('a', {href}, label));
  });
  return h(
    'div',
    {class: 'history-summary'},
    h('h2', {}, account.name || `#${account.id}`),
    h(
      'p',
      {class: 'balance'},
      h('span', {class: 'balance-label'}, `${t('balance')}: `),
      h(
        'strong',
        {},
        account.amount === null ? t('no_opening_balance') : formatMoney(account.amount, account.currency, locale),
      ),
    ),
    h('p', {class: 'history-intro'}, intro),
    linkLine,
  );
}

// Fills `pager` for page `page` of `last`; turn(page) shows another.
export function fillPager(pager, page, last, turn) {
  const previous = h('button', {type: 'button', class: 'button', disabled: page <= 1}, t('previous_page'));
  const next = h('button', {type: 'button', class: 'button', disabled: page >= last}, t('next_page'));
  previous.addEventListener('click', () => turn(page - 1));
  next.addEventListener('click', () => turn(page + 1));
  const status = t('page_of', {page, pages: last});
  replace(pager, previous, h('span', {class: 'pager-status'}, status), next);
  announce(status);
}
