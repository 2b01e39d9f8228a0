// The figures of a chart as a table beneath it, for screen readers and for people who want
// the numbers: a caption, column headers with scope, the first cell of a row as its header,
// and the totals in the table's foot.
import {h} from '../core/dom.js';
import {dataTable, tableRegion} from '../core/table.js';

function row(cells, columns) {
  return h(
    'tr',
    {},
    cells.map((cell, index) =>
      index === 0 ? h('th', {scope: 'row'}, cell) : h('td', {class: columns[index].numeric ? 'numeric' : null}, cell),
    ),
  );
}

// columns: [{label, numeric}]; rows and footer: arrays of cell texts (or nodes), one per
// column; the footer rows (the totals) may be left out.
export function figureTable(caption, columns, rows, footer = []) {
  return tableRegion(
    caption,
    dataTable({
      className: 'records compact report-table',
      caption,
      columns: columns.map((column) => ({title: column.label, numeric: column.numeric})),
      rows: rows.map((cells) => row(cells, columns)),
      foot: footer.length ? h('tfoot', {class: 'report-totals'}, ...footer.map((cells) => row(cells, columns))) : null,
    }),
  );
}
