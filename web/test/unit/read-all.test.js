import assert from 'node:assert/strict';
import {afterEach, beforeEach, describe, test} from 'node:test';
import {ApiError} from '../../src/core/api.js';
import {loadCatalogue, useCatalogue} from '../../src/core/catalogue.js';
import {readAll} from '../../src/core/read-all.js';

const realFetch = globalThis.fetch;

// Limits of a made-up catalogue, small enough to reach the deepest page; a lookup page is
// shorter than a listing's largest one.
const limits = {largest_page_size: 10, lookup_page_size: 8, last_page: 40};

// A fake server for `fetch`: a listing of `count` rows ({id}) answered as the server pages
// it (at most largest_page_size a page, pages 1 to last_page), or, with `lookup`, as a bare
// array of lookup_page_size rows per page. `total(page)` may report another total than
// `count`, `refuse(page)` a status to answer with instead. Records every page asked for.
function serve({count, lookup = false, total = () => count, refuse = () => 0}) {
  const asked = [];
  globalThis.fetch = async (path) => {
    const url = new URL(path, 'http://localhost');
    const page = Number(url.searchParams.get('page'));
    const size = lookup ? limits.lookup_page_size : Number(url.searchParams.get('page_size'));
    asked.push(page);
    const tooLarge = Number(url.searchParams.get('page_size')) > limits.largest_page_size;
    const status = page < 1 || page > limits.last_page || tooLarge ? 422 : refuse(page);
    if (status) return new Response(JSON.stringify({error: {code: 'internal', message: 'refused'}}), {status});
    const from = (page - 1) * size;
    const items = [];
    for (let id = from + 1; id <= Math.min(count, from + size); id += 1) items.push({id});
    // Every seventh row of a listing is one the user sees but may not change.
    const readonly = items.filter((item) => item.id % 7 === 0).map((item) => item.id);
    // And every tenth one he may book on.
    const bookable = items.filter((item) => item.id % 10 === 0).map((item) => item.id);
    const body = lookup ? items : {items, page, page_size: size, total: total(page), readonly, bookable};
    return new Response(JSON.stringify(body), {status: 200});
  };
  return asked;
}

const ids = (rows) => rows.map((row) => row.id);
const oneTo = (count) => Array.from({length: count}, (_, index) => index + 1);

beforeEach(() => {
  useCatalogue({limits});
});

afterEach(() => {
  globalThis.fetch = realFetch;
});

describe('reading every page of a list', () => {
  test('the rows a user may not change are gathered from every page of a listing', async () => {
    serve({count: 25});
    const readonly = new Set();
    assert.deepEqual(ids(await readAll('/api/v1/accounts/current', {}, {readonly})), oneTo(25));
    assert.deepEqual([...readonly], ['7', '14', '21']);
  });

  test('the accounts a user may book on are gathered from every page of a listing', async () => {
    serve({count: 25});
    const bookable = new Set();
    const readonly = new Set();
    assert.deepEqual(ids(await readAll('/api/v1/accounts/current', {}, {readonly, bookable})), oneTo(25));
    assert.deepEqual([...bookable], ['10', '20']);
    assert.deepEqual([...readonly], ['7', '14', '21']);
  });

  test('every row arrives, each page asked for once, in order', async () => {
    const cases = [
      // [rows served, lookup (no total), pages asked for]
      [250, false, 25],
      [201, false, 21],
      [10, false, 1],
      [11, false, 2],
      [0, false, 1],
      [25, true, 4],
      [24, true, 4],
      [8, true, 2],
      [0, true, 1],
    ];
    for (const [count, lookup, pages] of cases) {
      const asked = serve({count, lookup});
      const rows = await readAll('/api/v1/expenses', {sort: 'date'});
      assert.deepEqual(ids(rows), oneTo(count), `${count} rows, lookup ${lookup}`);
      assert.deepEqual(asked, oneTo(pages), `${count} rows, lookup ${lookup}`);
    }
  });

  test('a refused page rejects the whole read, never a part of the list', async () => {
    for (const failing of [1, 7, 25]) {
      serve({count: 250, refuse: (page) => (page === failing ? 500 : 0)});
      await assert.rejects(
        readAll('/api/v1/expenses'),
        (error) => error instanceof ApiError && error.status === 500,
        `page ${failing}`,
      );
    }
  });

  test('a total that changes while reading still ends the read', async () => {
    // Rows deleted meanwhile: the listing ends at its first short page.
    let asked = serve({count: 45, total: (page) => (page === 1 ? 250 : 45)});
    assert.equal((await readAll('/api/v1/expenses')).length, 45);
    assert.deepEqual(asked, oneTo(5));
    // Rows added meanwhile: the read keeps to the pages the first total filled.
    asked = serve({count: 500, total: (page) => 30 + page * 100});
    assert.equal((await readAll('/api/v1/expenses')).length, 130);
    assert.deepEqual(asked, oneTo(13));
  });

  test('the read ends at the deepest page the server answers', async () => {
    for (const lookup of [false, true]) {
      const asked = serve({count: 1000, lookup});
      const rows = await readAll('/api/v1/lookups/banks');
      assert.deepEqual(asked, oneTo(limits.last_page), `lookup ${lookup}`);
      assert.equal(rows.length, limits.last_page * (lookup ? limits.lookup_page_size : limits.largest_page_size));
    }
  });

  test('an answer without a total is an error, not the end of the list', async () => {
    serve({count: 250, total: () => undefined});
    await assert.rejects(readAll('/api/v1/expenses'), ApiError);
  });

  test("pages are as large as the server's catalogue says", async () => {
    globalThis.fetch = async () => new Response(JSON.stringify({limits: {...limits, largest_page_size: 5}}));
    assert.ok(await loadCatalogue());
    const asked = serve({count: 12});
    assert.deepEqual(ids(await readAll('/api/v1/expenses')), oneTo(12));
    assert.deepEqual(asked, oneTo(3));
  });

  test('without the catalogue nothing is read and the read fails as loading it did', async () => {
    const asked = [];
    globalThis.fetch = async (path) => {
      asked.push(path);
      return new Response(JSON.stringify({error: {code: 'busy', message: 'busy'}}), {status: 503});
    };
    assert.equal(await loadCatalogue(), null);
    await assert.rejects(readAll('/api/v1/expenses'), (error) => error instanceof ApiError && error.code === 'busy');
    assert.deepEqual(asked, ['/api/v1/catalogue']);
  });
});
