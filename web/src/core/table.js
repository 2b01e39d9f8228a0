// The tables of the pages, built one way: a caption for screen readers, a head of column
// titles, and the rows the page makes for its body and foot. A page that shows a table wider
// than a phone wraps it in a region of its own that scrolls (tableRegion).
import {h} from './dom.js';

// columns: [{title, numeric, hidden, class}]: `numeric` aligns the column's figures, `hidden`
// keeps its title for screen readers only (a column of buttons), `class` is one of its own.
function headCell({title, numeric = false, hidden = false, class: own = null}) {
  const classes = [numeric ? 'numeric' : null, own].filter(Boolean).join(' ');
  return h('th', {scope: 'col', class: classes || null}, hidden ? h('span', {class: 'visually-hidden'}, title) : title);
}

// A <table> of class `className` with `caption` (none when empty), the head of `columns`,
// then `bodies`: the body's rows, or (for a table in groups) the <tbody> elements
// themselves; `foot`, when given, is the <tfoot> element.
export function dataTable({className, caption = '', columns, rows = null, bodies = null, foot = null}) {
  return h(
    'table',
    {class: className},
    caption ? h('caption', {class: 'visually-hidden'}, caption) : null,
    h('thead', {}, h('tr', {}, columns.map(headCell))),
    bodies || h('tbody', {}, rows),
    foot,
  );
}

// The region a wide table scrolls in, named `label` for keyboard and screen-reader users.
export function tableRegion(label, table) {
  return h('div', {class: 'table-wrap', role: 'region', tabindex: '0', 'aria-label': label}, table);
}

// A body row across `count` columns that says there is nothing to list.
export function emptyRow(count, content) {
  return h('tr', {}, h('td', {colspan: String(count), class: 'empty'}, content));
}
