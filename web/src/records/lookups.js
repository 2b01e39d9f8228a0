// Labels of referenced records ("Giro (EUR)" instead of 3), from /api/v1/lookups/, loaded
// once per page and type. A lookup page holds at most 100 entries; a few pages are read.
import {api} from '../core/api.js';
import {lookupTypes} from './catalogue.js';

const maxPages = 20;
const cache = new Map();

// Resolves to an array of {id, label} (empty when the type cannot be looked up by this user).
export function lookup(resource, role) {
  if (!lookupTypes.has(resource) || (resource === 'roles' && role !== 1)) return Promise.resolve([]);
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
