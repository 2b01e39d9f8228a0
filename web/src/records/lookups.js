// Labels of referenced records ("Giro (EUR)" instead of 3), from /api/v1/lookups/, loaded
// once per page and type. A lookup page holds at most 100 entries; a few pages are read.
import {api} from '../core/api.js';
import {compareCurrencies, currencyLabel} from '../core/currency.js';
import {pageLocale} from '../core/page.js';
import {lookupTypes} from './catalogue.js';

const maxPages = 20;
const cache = new Map();

// Currencies come from their listing, which carries the ISO code: they are named in the
// interface's language and ordered by code, as on the setup and settings pages.
async function currencyEntries() {
  const locale = pageLocale();
  const entries = [];
  for (let page = 1; page <= maxPages; page += 1) {
    const answer = await api(`/api/v1/currencies?page_size=100&page=${page}`);
    for (const row of answer.items) {
      entries.push({id: row.id, iso: row.iso || '', label: currencyLabel(row.iso, row.name, locale)});
    }
    if (page * answer.page_size >= answer.total) break;
  }
  return entries.sort((a, b) => compareCurrencies(a, b, locale));
}

// Resolves to an array of {id, label} (empty when the type cannot be looked up by this user);
// currencies carry their code as `iso` as well.
export function lookup(resource, role) {
  if (!lookupTypes.has(resource) || (resource === 'roles' && role !== 1)) return Promise.resolve([]);
  if (!cache.has(resource) && resource === 'currencies') cache.set(resource, currencyEntries().catch(() => []));
  if (!cache.has(resource)) {
    cache.set(resource, (async () => {
      const entries = [];
      for (let page = 1; page <= maxPages; page += 1) {
        const rows = await api(`/api/v1/lookups/${resource}?page=${page}`);
        entries.push(...rows);
        if (rows.length < 100) break;
      }
      return entries;
    })().catch(() => []));
  }
  return cache.get(resource);
}

// A map id → label for a type.
export async function lookupLabels(resource, role) {
  const entries = await lookup(resource, role);
  return new Map(entries.map((entry) => [Number(entry.id), entry.label]));
}

// Forgets a type's labels after one of its records changed.
export function forgetLookup(resource) {
  cache.delete(resource);
}
