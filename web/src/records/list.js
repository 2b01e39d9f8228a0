// The list of a record type: a sortable, paged table with the filters the listing accepts
// (search, date range, account, category, status, amount range; filters.js), the totals of a
// money list under it (totals.js), a create form, and delete with confirmation.
import {api, withQuery} from '../core/api.js';
import {confirmAction} from '../core/confirm.js';
import {h, replace, uniqueId} from '../core/dom.js';
import {endOfDaySeconds, secondsFromDateInput} from '../core/format.js';
import {errorText, t} from '../core/i18n.js';
import {newestOnly} from '../core/lifetime.js';
import {announceEntries, clearMessages, showMessage} from '../core/messages.js';
import {shownRow} from '../core/names.js';
import {pageLocale} from '../core/page.js';
import {roleOf} from '../core/roles.js';
import {displayValue, fieldKind, fieldLabelKey, listColumns, recordLabel} from './fields.js';
import {recordForm} from './form.js';
import {forgetLookup, lookup, lookupLabels} from './lookups.js';
import {filterKeys, renderFilters} from './filters.js';
import {namedListing, namedLists} from './named-list.js';
import {deleteRefusal} from './refusal.js';
import {rowActionMenu} from './row-menu.js';
import {renderTotals} from './totals.js';
import {rowExtras, toolbarExtras} from '../planning/hooks.js';
import {replaceAddress} from '../workspace/navigation.js';

export const pageSizes = [10, 25, 50, 100];
const stateKeys = ['page', 'page_size', 'sort', ...filterKeys];

// The sort and page size a user chose last for a list, kept in this browser.
function remembered(type) {
  try {
    return JSON.parse(localStorage.getItem(`zentally.list.${type.path}`)) || {};
  } catch {
    // Storage refused (private modes) or a damaged entry: the list starts with its defaults.
    return {};
  }
}

function remember(type, state) {
  try {
    localStorage.setItem(
      `zentally.list.${type.path}`,
      JSON.stringify({sort: state.sort || '', page_size: state.page_size || ''}),
    );
  } catch {
    // Private modes may refuse storage; the list then simply starts with its defaults.
  }
}

// The list's state: the address first, then what the user chose last, then the defaults
// (dated records newest first). Dates in the address are days ("from=2026-12-01"), amounts
// plain decimals ("amount_from=12.5"), the search its text ("q=Miete"), so a reload or the
// way back to the list shows it as it was.
function stateFromLocation(type) {
  const params = new URLSearchParams(window.location.search);
  const state = {};
  for (const key of stateKeys) if (params.has(key)) state[key] = params.get(key);
  const last = remembered(type);
  if (!state.sort) state.sort = last.sort || (type.dated ? '-date' : '');
  if (!state.page_size && pageSizes.includes(Number(last.page_size))) state.page_size = String(last.page_size);
  return state;
}

// The listing's query for a state: days become the UTC seconds the server filters by, the
// end day up to its last second. Null when a day in the address is not a day.
function apiQuery(state) {
  const query = {...state};
  for (const [key, convert] of [
    ['from', secondsFromDateInput],
    ['to', endOfDaySeconds],
  ]) {
    if (!state[key]) continue;
    const seconds = convert(state[key]);
    if (seconds === null) return null;
    query[key] = String(seconds);
  }
  return query;
}

function filtering(state) {
  return filterKeys.some((key) => state[key]);
}

// The lookups each type's list showed labels from, learnt from its first page in this tab (a
// column the role does not see needs none).
const listLookups = new Map();

function saveState(state) {
  const query = withQuery(window.location.pathname, state);
  replaceAddress(query + window.location.hash);
}

// Amounts, days, numbers, states and intervals are read whole; names and other texts share
// the width that is left, wrap and are cut where they must be. On a phone the row becomes a
// card: name, amount and date first, then the others under their labels.
const wholeKinds = new Set(['money', 'real', 'integer', 'date', 'status', 'interval']);

function cellClass(field, kind) {
  return (
    [
      ['money', 'real', 'integer'].includes(kind) ? 'numeric' : null,
      wholeKinds.has(kind) ? null : 'cell-text',
      field.name === 'amount' ? 'cell-amount' : null,
      field.name === 'date' ? 'cell-date' : null,
    ]
      .filter(Boolean)
      .join(' ') || null
  );
}

export async function renderList(container, {type, me}) {
  const role = roleOf(me);
  const state = stateFromLocation(type);
  const title = t(type.labelKey);

  const toolbar = h('div', {class: 'toolbar'});
  const createPanel = h('section', {
    class: 'panel create-panel',
    hidden: true,
    'aria-label': t(`new.${type.labelKey}`),
  });
  const filterForm = h('form', {class: 'filters', role: 'search', 'aria-label': t('filters')});
  const tableRegion = h('div', {class: 'table-wrap', role: 'region', tabindex: '0', 'aria-label': title});
  const totalsRegion = h('section', {
    class: 'list-totals',
    'aria-label': t('totals'),
    hidden: true,
  });
  const pager = h('nav', {class: 'pager', 'aria-label': t('pagination')});
  replace(container, toolbar, createPanel, filterForm, tableRegion, totalsRegion, pager);

  let fields = [];
  let writable = false;
  // Rows the user sees but may not change: of accounts shared with him, or such accounts.
  let readonly = new Set();
  // Those of them (transfers) that are so only because of their far end, which the server
  // says, for the owner of their own account too.
  let farEnd = new Set();
  let filtersBuilt = false;
  let filters = null;
  let createButton = null;
  // A sort, a page or a filter chosen again before the rows arrived: only the newest counts.
  const newest = newestOnly();

  // `quiet` when a message about what just changed is being said instead of the count.
  async function load({quiet = false} = {}) {
    const signal = newest();
    tableRegion.setAttribute('aria-busy', 'true');
    // The labels the list shows are asked for with its rows, not after them: those it showed
    // before in this tab, else those of every column that refers to another type.
    for (const resource of listLookups.get(type.path) || Object.values(type.references)) lookup(resource, role);
    let answer;
    try {
      const query = apiQuery(state);
      if (!query) throw Object.assign(new Error('invalid day'), {code: 'invalid_input'});
      answer = namedLists.has(type.path)
        ? await namedListing(type.path, query, pageLocale(), signal)
        : await api(withQuery(`/api/v1/${type.path}`, query), {signal});
    } catch (error) {
      tableRegion.removeAttribute('aria-busy');
      if (error.code === 'invalid_input' && Object.keys(state).some((key) => state[key])) {
        // A stale or hand-edited address: start over with the defaults.
        for (const key of stateKeys) delete state[key];
        remember(type, state);
        saveState(state);
        return load();
      }
      replace(tableRegion, h('p', {class: 'empty'}, errorText(error)));
      return;
    }
    fields = answer.fields;
    writable = answer.writable;
    readonly = new Set(answer.readonly || []);
    farEnd = new Set(answer.readonly_far_end || []);
    // Every label the list shows, asked for at once rather than one after the other.
    const labels = listColumns(fields, role)
      .filter((field) => field.resource)
      .map((field) => field.resource);
    if (answer.totals) labels.push('currencies');
    listLookups.set(type.path, [...new Set(labels)]);
    for (const resource of labels) lookup(resource, role);
    if (!filtersBuilt) {
      filtersBuilt = true;
      buildToolbar();
      filters = await renderFilters(filterForm, {fields, state, role, apply: applyFilters, reset: resetFilters});
    }
    await renderTable(answer);
    await renderTotals(totalsRegion, answer.totals, role);
    renderPager(answer);
    tableRegion.removeAttribute('aria-busy');
    if (!quiet) announceEntries(answer.total, pageLocale());
  }

  function buildToolbar() {
    if (!writable) {
      replace(toolbar, h('p', {class: 'read-only-note'}, t('read_only')));
      return;
    }
    createButton = h(
      'button',
      {type: 'button', class: 'button button-primary', 'aria-expanded': 'false'},
      t(`new.${type.labelKey}`),
    );
    createButton.addEventListener('click', () => (createPanel.hidden ? openCreate() : closeCreate()));
    replace(
      toolbar,
      createButton,
      toolbarExtras({type, writable, openPanel, closePanel, reload: () => load({quiet: true})}),
    );
  }

  // The panel above the table shows one thing at a time: the create form or a workflow's form.
  function openPanel(...children) {
    clearMessages();
    replace(createPanel, children);
    createPanel.hidden = false;
    if (createButton) createButton.setAttribute('aria-expanded', 'false');
    createPanel.scrollIntoView({block: 'nearest'});
  }

  function closePanel(focusTarget) {
    createPanel.hidden = true;
    createPanel.replaceChildren();
    if (focusTarget) focusTarget.focus();
  }

  async function openCreate() {
    clearMessages();
    const {element, focusFirst} = await recordForm({
      type,
      fields,
      role,
      me,
      record: null,
      onSaved: async (saved) => {
        forgetLookup(type.path);
        closeCreate();
        showMessage(t('created_named', {name: recordLabel(saved)}), 'success');
        state.page = '1';
        saveState(state);
        await load({quiet: true});
        const link = tableRegion.querySelector(`a[data-id="${saved.id}"]`);
        if (link) link.focus();
      },
      // The form stays open for the next entry; the list behind it shows the new one.
      onSavedAndNew: async () => {
        forgetLookup(type.path);
        state.page = '1';
        saveState(state);
        await load({quiet: true});
      },
      onCancel: () => closeCreate(),
    });
    replace(createPanel, h('h2', {}, t(`new.${type.labelKey}`)), element);
    createPanel.hidden = false;
    createButton.setAttribute('aria-expanded', 'true');
    focusFirst();
  }

  function closeCreate() {
    createPanel.hidden = true;
    createPanel.replaceChildren();
    if (createButton) {
      createButton.setAttribute('aria-expanded', 'false');
      createButton.focus();
    }
  }

  function applyFilters(values) {
    Object.assign(state, values);
    state.page = '1';
    saveState(state);
    load();
  }

  function resetFilters() {
    if (filters) filters.clear();
    for (const key of filterKeys) state[key] = '';
    state.page = '1';
    saveState(state);
    return load();
  }

  async function renderTable(answer) {
    const locale = pageLocale();
    const columns = listColumns(fields, role);
    // Labels of the referenced records, by column; a combined column gets one map per part.
    const labelMaps = new Map();
    await Promise.all(
      columns.map(async (field) => {
        if (field.resource) labelMaps.set(field.name, await lookupLabels(field.resource, role));
        if (!field.combined) return;
        const parts = new Map();
        for (const part of field.parts.filter((candidate) => candidate.resource))
          parts.set(part.name, await lookupLabels(part.resource, role));
        labelMaps.set(field.name, parts);
      }),
    );
    const sort = state.sort || '';
    const headRow = h('tr', {});
    for (const field of columns) {
      const numeric = ['money', 'real', 'integer'].includes(fieldKind(field));
      if (field.combined) {
        headRow.appendChild(h('th', {scope: 'col', dataset: {field: field.name}}, t(fieldLabelKey(field, type))));
        continue;
      }
      const ascending = sort === field.name;
      const descending = sort === `-${field.name}`;
      const button = h(
        'button',
        {type: 'button', class: 'sort'},
        t(fieldLabelKey(field, type)),
        h('span', {class: 'sort-mark', 'aria-hidden': 'true'}, ascending ? ' ▲' : descending ? ' ▼' : ''),
      );
      button.addEventListener('click', () => {
        state.sort = ascending ? `-${field.name}` : field.name;
        state.page = '1';
        saveState(state);
        remember(type, state);
        load().then(() => {
          const again = [...tableRegion.querySelectorAll('button.sort')].find(
            (candidate) => candidate.dataset.field === field.name,
          );
          if (again) again.focus();
        });
      });
      button.dataset.field = field.name;
      headRow.appendChild(
        h(
          'th',
          {
            scope: 'col',
            class: numeric ? 'numeric' : null,
            'aria-sort': ascending ? 'ascending' : descending ? 'descending' : null,
            dataset: {field: field.name},
          },
          button,
        ),
      );
    }
    headRow.appendChild(
      h('th', {scope: 'col', class: 'row-actions'}, h('span', {class: 'visually-hidden'}, t('actions'))),
    );

    const body = h('tbody', {});
    for (const stored of answer.items) {
      // Reference data (countries, currencies, roles) is shown by its name in this language.
      const row = shownRow(type.path, stored, locale);
      const tr = h('tr', {});
      columns.forEach((field, index) => {
        const text = displayValue(field, row, locale, t, labelMaps.get(field.name));
        const kind = fieldKind(field);
        // Long texts wrap, and past two lines are cut; the full text shows on hover and in the record.
        if (index === 0) {
          const link = h(
            'a',
            {href: `/${type.path}/${row.id}`, class: 'cell-clip', dataset: {id: String(row.id)}, title: text || null},
            text || `#${row.id}`,
          );
          tr.appendChild(h('th', {scope: 'row'}, link));
          return;
        }
        tr.appendChild(
          h(
            'td',
            {class: cellClass(field, kind), title: text || null, dataset: {label: t(fieldLabelKey(field, type))}},
            wholeKinds.has(kind) || !text ? text : h('span', {class: 'cell-clip'}, text),
          ),
        );
      });
      tr.appendChild(h('td', {class: 'row-actions'}, rowActions(row, columns)));
      body.appendChild(tr);
    }
    if (!answer.items.length) {
      // Filters that match nothing are not an empty ledger: say so, and offer the way back.
      let content = answer.total ? t('page_empty') : t('no_records');
      if (!answer.total && filtering(state)) {
        const again = h('button', {type: 'button', class: 'button button-small'}, t('reset'));
        again.addEventListener('click', () => resetFilters().then(() => tableRegion.focus()));
        content = [h('span', {}, t('no_match', {list: title})), ' ', again];
      }
      body.appendChild(h('tr', {}, h('td', {colspan: String(columns.length + 1), class: 'empty'}, content)));
    }
    replace(
      tableRegion,
      h(
        'table',
        {class: 'records cards'},
        h('caption', {class: 'visually-hidden'}, title),
        h('thead', {}, headRow),
        body,
      ),
    );
  }

  function rowActions(row, columns) {
    const name = displayValue(columns[0], row, pageLocale(), t) || `#${row.id}`;
    const actions = [];
    if (type.history) {
      actions.push(
        h(
          'a',
          {
            href: `/${type.path}/${row.id}/history`,
            class: 'button button-small',
            'aria-label': `${t('history')}: ${name}`,
          },
          t('history'),
        ),
      );
    }
    const changeable = writable && !readonly.has(row.id);
    let note = null;
    if (writable && !changeable) {
      let text = t('shared_read_only');
      if (type.path.startsWith('accounts/')) text = t('shared_account');
      else if (farEnd.has(row.id)) text = t('shared_far_end');
      note = h('span', {class: 'badge badge-shared'}, text);
    }
    actions.push(...rowExtras({type, row, writable: changeable, name, openPanel}));
    if (changeable) {
      const remove = h(
        'button',
        {type: 'button', class: 'button button-small button-danger-quiet', 'aria-label': `${t('delete')}: ${name}`},
        t('delete'),
      );
      remove.addEventListener('click', async () => {
        const sure = await confirmAction({
          title: t('confirm_delete_title'),
          text: t('confirm_delete', {name}),
          confirmLabel: t('delete'),
          cancelLabel: t('cancel'),
        });
        if (!sure) return;
        try {
          await api(`/api/v1/${type.path}/${row.id}`, {method: 'DELETE'});
          forgetLookup(type.path);
          showMessage(t('deleted_named', {name}), 'success');
          await load({quiet: true});
        } catch (error) {
          showMessage(deleteRefusal(error, type, row.id), 'error');
        }
      });
      actions.push(remove);
    }
    return [note, rowActionMenu(actions, name)];
  }

  function renderPager(answer) {
    const page = answer.page;
    const size = answer.page_size;
    const last = Math.max(1, Math.ceil(answer.total / size));
    const first = answer.total === 0 ? 0 : (page - 1) * size + 1;
    const end = Math.min(answer.total, page * size);
    const previous = h('button', {type: 'button', class: 'button', disabled: page <= 1}, t('previous_page'));
    const next = h('button', {type: 'button', class: 'button', disabled: page >= last}, t('next_page'));
    previous.addEventListener('click', () => go(page - 1));
    next.addEventListener('click', () => go(page + 1));
    const sizeId = uniqueId('page-size');
    const sizeSelect = h(
      'select',
      {id: sizeId},
      pageSizes.map((option) => h('option', {value: String(option)}, String(option))),
    );
    sizeSelect.value = String(size);
    sizeSelect.addEventListener('change', () => {
      state.page_size = sizeSelect.value;
      state.page = '1';
      saveState(state);
      remember(type, state);
      load();
    });
    replace(
      pager,
      previous,
      h('span', {class: 'pager-status'}, t('showing_range', {first, last: end, total: answer.total})),
      next,
      h('span', {class: 'page-size'}, h('label', {for: sizeId}, t('page_size')), sizeSelect),
    );
  }

  function go(page) {
    state.page = String(page);
    saveState(state);
    load().then(() => tableRegion.focus());
  }

  await load();
  // The user may have moved to another page meanwhile.
  if (!container.isConnected) return;
  if (window.location.hash === '#new' && writable) {
    replaceAddress(window.location.pathname + window.location.search);
    await openCreate();
  }
}
