// The administrator's history of every change: newest first, one page at a time, narrowed
// by user, record type and day. Each row says when, who, which record and what changed.
import {api, withQuery} from '../core/api.js';
import {h, replace} from '../core/dom.js';
import {errorText, t} from '../core/i18n.js';
import {formatMoment, isoDayFromText, secondsFromDateInput} from '../core/format.js';
import {newestOnly} from '../core/lifetime.js';
import {roleOf} from '../core/roles.js';
import {dataTable, emptyRow, tableRegion} from '../core/table.js';
import {recordTypes} from '../records/catalogue.js';
import {actionText, changedMembers, changedName} from '../records/changes.js';
import {lookupLabels} from '../records/lookups.js';
import {pageLocale} from '../core/page.js';

const pageSize = 50;

function typeOf(path) {
  const base = path.endsWith('/shares') ? path.slice(0, -'/shares'.length) : path;
  return recordTypes().find((type) => type.path === base) || null;
}

function select(label, name, options) {
  const id = `changes-${name}`;
  return h(
    'div',
    {class: 'field'},
    h('label', {for: id}, label),
    h(
      'select',
      {id, name},
      options.map(([value, text]) => h('option', {value}, text)),
    ),
  );
}

export async function renderChanges(container, {me}) {
  const users = await lookupLabels('users', roleOf(me)).catch(() => new Map());
  const form = h(
    'form',
    {class: 'filters'},
    select(t('changes.who'), 'changed_by', [
      ['', t('changes.all_users')],
      ...[...users].map(([id, name]) => [String(id), name]),
    ]),
    select(t('changes.type'), 'record_type', [
      ['', t('changes.all_types')],
      ...recordTypes().map((type) => [type.path, t(type.labelKey)]),
    ]),
    h(
      'div',
      {class: 'field'},
      h('label', {for: 'changes-day'}, t('changes.day')),
      h('input', {
        id: 'changes-day',
        name: 'day',
        type: 'text',
        autocomplete: 'off',
        placeholder: t('date_placeholder'),
      }),
    ),
    h('div', {class: 'actions'}, h('button', {type: 'submit', class: 'button button-primary'}, t('changes.apply'))),
  );
  const result = h('div', {class: 'changes-result'});
  let page = 1;
  // A page asked for again before the last one arrived (another filter) drops the last one.
  const latest = newestOnly();
  async function draw() {
    const query = {page, page_size: pageSize};
    const data = new FormData(form);
    if (data.get('changed_by')) query.changed_by = data.get('changed_by');
    if (data.get('record_type')) query.record_type = data.get('record_type');
    const typed = String(data.get('day') || '').trim();
    const day = typed === '' ? null : secondsFromDateInput(isoDayFromText(typed, pageLocale()) || '');
    if (day !== null) query.day = day;
    let answer;
    try {
      answer = await api(withQuery('/api/v1/changes', query), {signal: latest()});
    } catch (error) {
      replace(result, h('p', {class: 'empty'}, errorText(error)));
      return;
    }
    const columns = [
      {title: t('changes.when')},
      {title: t('changes.who')},
      {title: t('changes.type')},
      {title: t('changes.record')},
      {title: t('changes.what')},
    ];
    const rows = answer.items.length
      ? answer.items.map((entry) => {
          const type = typeOf(entry.record_type);
          return h(
            'tr',
            {},
            h('td', {dataset: {label: t('changes.when')}}, formatMoment(entry.changed_at, pageLocale())),
            h('td', {dataset: {label: t('changes.who')}}, entry.changed_by_name),
            h('td', {dataset: {label: t('changes.type')}}, type ? t(type.labelKey) : entry.record_type),
            h('th', {scope: 'row', class: 'cell-text'}, changedName(entry)),
            h(
              'td',
              {class: 'cell-text', dataset: {label: t('changes.what')}},
              actionText(entry),
              changedMembers(entry, null, type),
            ),
          );
        })
      : [emptyRow(columns.length, t('changes.none'))];
    const pages = Math.max(1, Math.ceil(answer.total / pageSize));
    const back = h('button', {type: 'button', class: 'button', disabled: page <= 1}, t('changes.newer'));
    const on = h('button', {type: 'button', class: 'button', disabled: page >= pages}, t('changes.older'));
    back.addEventListener('click', () => {
      page -= 1;
      draw();
    });
    on.addEventListener('click', () => {
      page += 1;
      draw();
    });
    replace(
      result,
      tableRegion(
        t('changes.title'),
        dataTable({className: 'records cards', caption: t('changes.title'), columns, rows}),
      ),
      h('p', {class: 'pager'}, back, ' ', t('changes.page', {page, pages}), ' ', on),
    );
  }
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    page = 1;
    draw();
  });
  replace(container, h('p', {class: 'lead'}, t('changes.intro')), form, result);
  await draw();
}
