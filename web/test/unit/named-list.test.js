import assert from 'node:assert/strict';
import {afterEach, beforeEach, test} from 'node:test';
import {useCatalogue} from '../../src/core/catalogue.js';
import {namedListing} from '../../src/records/named-list.js';

const realFetch = globalThis.fetch;
const limits = {largest_page_size: 3, default_page_size: 2, lookup_page_size: 3, last_page: 10};

// Countries as stored (English names, in the order of their ids), served three to a page.
const countries = [
  {id: 1, iso: 'GB', name: 'United Kingdom'},
  {id: 2, iso: 'DE', name: 'Germany'},
  {id: 3, iso: 'AT', name: 'Austria'},
  {id: 4, iso: 'CH', name: 'Switzerland'},
  {id: 5, iso: '', name: 'Atlantis'},
];

beforeEach(() => {
  useCatalogue({limits});
  globalThis.fetch = async (path) => {
    const url = new URL(path, 'http://localhost');
    const page = Number(url.searchParams.get('page'));
    const size = Number(url.searchParams.get('page_size'));
    const items = countries.slice((page - 1) * size, page * size);
    const body = {items, page, page_size: size, total: countries.length, fields: [{name: 'name'}], writable: true};
    return new Response(JSON.stringify(body), {status: 200});
  };
});

afterEach(() => {
  globalThis.fetch = realFetch;
});

const names = (answer) => answer.items.map((row) => row.iso || row.name);

test('countries are searched, sorted and paged by the names the reader sees', async () => {
  const cases = [
    // [query, locale, isos of the page, total]
    [{q: 'deutsch'}, 'de-DE', ['DE'], 1],
    [{q: 'germ'}, 'de-DE', ['DE'], 1], // the stored name still finds it
    // Vereinigtes Königreich, Deutschland, Österreich, Schweiz: four, two a page
    [{q: 'ch'}, 'de-DE', ['GB', 'DE'], 4],
    [{q: 'ch', page: '2'}, 'de-DE', ['AT', 'CH'], 4],
    [{q: 'ch'}, 'en-US', ['CH'], 1], // "Switzerland" holds no "ch"; its code does
    [{sort: 'name', page_size: '10'}, 'de-DE', ['Atlantis', 'DE', 'AT', 'CH', 'GB'], 5],
    [{sort: '-name', page_size: '10'}, 'de-DE', ['GB', 'CH', 'AT', 'DE', 'Atlantis'], 5],
    [{sort: 'name', page_size: '10'}, 'en-US', ['Atlantis', 'AT', 'DE', 'CH', 'GB'], 5],
    [{page_size: '10'}, 'de-DE', ['GB', 'DE', 'AT', 'CH', 'Atlantis'], 5], // the server's order
    [{q: 'nowhere'}, 'de-DE', [], 0],
  ];
  for (const [query, locale, expected, total] of cases) {
    const answer = await namedListing('countries', query, locale);
    assert.deepEqual(names(answer), expected, JSON.stringify(query));
    assert.equal(answer.total, total, JSON.stringify(query));
    assert.equal(answer.writable, true);
  }
});
