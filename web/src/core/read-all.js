// Every row of a listing or a lookup, read page by page to the end. A household's lists
// (accounts, planned expenses in a window, currencies, categories) are read whole because
// what the page does with them (plan without planning a day twice, offer every account) is
// wrong with part of them; there is no cap that could cut a list short unseen.
import {ApiError, api, withQuery} from './api.js';
import {limits} from './catalogue.js';

// Resolves to every row of `path` ("/api/v1/accounts/current", "/api/v1/lookups/banks")
// with `query`, in the server's order, in pages of the sizes the catalogue gives. Reading
// stops at the first short page, at the last page the listing's reported total fills (a
// total that falls while reading ends it sooner, one that grows does not prolong it), and
// at the deepest page the server answers; a lookup, which reports no total, ends at its
// first short page. A refused page, or a missing catalogue, rejects with its ApiError: the
// caller never gets part of a list as if it were all of it. A listing's rows the user may see
// but not change (its "readonly" ids) are added to `readonly` when a set is given, and the
// accounts of an account listing he may book on (its "bookable" ids) to `bookable`;
// `onFirst(answer)`, when given, sees the first page's whole answer (a listing's fields);
// `signal` ends the reading as it ends a request (core/api.js).
export async function readAll(path, query = {}, {readonly = null, bookable = null, onFirst = null, signal} = {}) {
  const {largest_page_size: largestPageSize, lookup_page_size: lookupPageSize, last_page: lastPage} = limits();
  const rows = [];
  let last = lastPage;
  for (let page = 1; page <= last; page += 1) {
    const answer = await api(withQuery(path, {...query, page_size: String(largestPageSize), page: String(page)}), {
      signal,
    });
    const listing = !Array.isArray(answer);
    const items = listing ? answer.items : answer;
    const pageSize = listing ? answer.page_size : lookupPageSize;
    // Without a size and a total there is no telling where the listing ends.
    if (listing && !(Number.isInteger(answer.total) && Number.isInteger(pageSize) && pageSize > 0))
      throw new ApiError(0, 'internal', '');
    if (page === 1 && onFirst) onFirst(answer);
    rows.push(...items);
    if (readonly && listing) for (const id of answer.readonly || []) readonly.add(String(id));
    if (bookable && listing) for (const id of answer.bookable || []) bookable.add(String(id));
    if (listing) last = Math.min(last, Math.ceil(answer.total / pageSize));
    if (items.length < pageSize) break;
  }
  return rows;
}
