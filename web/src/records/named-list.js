// Countries and currencies are shown by their names in the reader's language, which the
// server does not know: it searches and sorts the stored (English) names. Their lists, a few
// hundred rows, are therefore read whole and searched, sorted and paged here by the names
// shown, so that a German reader finds "Deutschland" by that word, under D.
import {limits} from '../core/catalogue.js';
import {shownRow} from '../core/names.js';
import {readAll} from '../core/read-all.js';

export const namedLists = new Set(['countries', 'currencies']);

// The listing answer of one page of `path` for the list's `query` (its page, page_size,
// sort and q), as the server would give it if it knew the names shown in `locale`; `signal`
// ends the reading as it ends a request (core/api.js).
export async function namedListing(path, query, locale, signal) {
  let first = null;
  const rows = await readAll(`/api/v1/${path}`, {}, {onFirst: (answer) => (first = answer), signal});
  const shown = rows.map((row) => ({row, shown: shownRow(path, row, locale)}));

  const needle = (query.q || '').trim().toLocaleLowerCase(locale);
  const found = needle
    ? shown.filter(({row, shown: named}) =>
        [named.name, row.name, row.iso].some((text) =>
          String(text ?? '')
            .toLocaleLowerCase(locale)
            .includes(needle),
        ),
      )
    : shown;

  const sort = query.sort || '';
  const column = sort.replace(/^-/, '');
  if (column) {
    const collator = new Intl.Collator(locale, {sensitivity: 'base', numeric: true});
    const value = (entry) => (column === 'name' ? entry.shown.name : entry.row[column]);
    const compare = (a, b) => {
      const [x, y] = [value(a), value(b)];
      if (x === y) return 0;
      if (x === null || x === undefined) return 1;
      if (y === null || y === undefined) return -1;
      return typeof x === 'number' && typeof y === 'number' ? x - y : collator.compare(String(x), String(y));
    };
    const sign = sort.startsWith('-') ? -1 : 1;
    found.sort((a, b) => sign * compare(a, b) || a.row.id - b.row.id);
  }

  const pageSize = Number(query.page_size) || limits().default_page_size;
  const page = Math.max(1, Number(query.page) || 1);
  return {
    ...first,
    items: found.slice((page - 1) * pageSize, page * pageSize).map((entry) => entry.row),
    total: found.length,
    page,
    page_size: pageSize,
  };
}
