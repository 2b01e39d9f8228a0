// The lifetime of a page and of the newest request: a request ended by the page being left,
// or by a newer one, never settles (nothing waits on it draws or shows an error), while a
// request of the tab and a plain network failure go on as before.
import assert from 'node:assert/strict';
import {afterEach, describe, test} from 'node:test';
import {api} from '../../src/core/api.js';
import {newestOnly, startNextPage} from '../../src/core/lifetime.js';

const realFetch = globalThis.fetch;

// A fake server whose answers wait until `answer(path)` (or `fail(path)`) is called; the
// fetch of a request whose signal ends rejects at once, as the browser's does. `ended` holds
// the paths whose fetch was given up.
function heldServer() {
  const waiting = new Map();
  const ended = [];
  globalThis.fetch = (path, init = {}) =>
    new Promise((resolve, reject) => {
      waiting.set(path, {resolve, reject});
      if (init.signal) {
        init.signal.addEventListener('abort', () => {
          // Ending a request that has its answer changes nothing.
          if (!waiting.has(path)) return;
          waiting.delete(path);
          ended.push(path);
          reject(new DOMException('The operation was aborted.', 'AbortError'));
        });
      }
    });
  // Settles the request for `path`, when it is still waiting.
  const settle = (path, how) => {
    const request = waiting.get(path);
    waiting.delete(path);
    if (request) how(request);
  };
  return {
    ended,
    answer: (path, body) => settle(path, ({resolve}) => resolve(new Response(JSON.stringify(body), {status: 200}))),
    fail: (path) => settle(path, ({reject}) => reject(new TypeError('Failed to fetch'))),
  };
}

// What became of `promise` once every pending reaction has run: {value}, {error} or
// "pending".
async function outcome(promise) {
  let seen = 'pending';
  promise.then(
    (value) => {
      seen = {value};
    },
    (error) => {
      seen = {error: error.code || error.name};
    },
  );
  // A task turn runs every microtask queued before it, the answer's decoding included.
  await new Promise((resolve) => setImmediate(resolve));
  await new Promise((resolve) => setImmediate(resolve));
  return seen;
}

afterEach(() => {
  globalThis.fetch = realFetch;
});

describe('the lifetime of requests', () => {
  test('what becomes of a request once the page or a newer request moved on', async () => {
    const cases = [
      // [what happens while the request is under way, its signal option, what it ends as]
      ['answered', undefined, {value: {rows: 1}}],
      ['page left, then answered', undefined, 'pending'],
      ['page left, then answered', null, {value: {rows: 1}}],
      ['network fails', undefined, {error: 'network'}],
      ['page left, then the network fails', undefined, 'pending'],
    ];
    for (const [events, signal, expected] of cases) {
      const server = heldServer();
      const request = api('/api/v1/expenses', signal === undefined ? {} : {signal});
      if (events.startsWith('page left')) startNextPage();
      if (events.endsWith('answered')) server.answer('/api/v1/expenses', {rows: 1});
      else server.fail('/api/v1/expenses');
      assert.deepEqual(await outcome(request), expected, `${events}, signal ${signal}`);
      assert.deepEqual(server.ended, events.startsWith('page left') && signal !== null ? ['/api/v1/expenses'] : []);
    }
  });

  test('only the newest of a list’s requests is answered, and it ends with its page', async () => {
    const server = heldServer();
    const newest = newestOnly();
    const byName = api('/api/v1/expenses?sort=name', {signal: newest()});
    const byAmount = api('/api/v1/expenses?sort=amount', {signal: newest()});
    assert.deepEqual(server.ended, ['/api/v1/expenses?sort=name']);
    server.answer('/api/v1/expenses?sort=amount', {sort: 'amount'});
    server.answer('/api/v1/expenses?sort=name', {sort: 'name'});
    assert.equal(await outcome(byName), 'pending');
    assert.deepEqual(await outcome(byAmount), {value: {sort: 'amount'}});

    const byDate = api('/api/v1/expenses?sort=date', {signal: newest()});
    startNextPage();
    assert.deepEqual(server.ended, ['/api/v1/expenses?sort=name', '/api/v1/expenses?sort=date']);
    // A signal taken after the page was left belongs to the next page and lives on.
    const next = api('/api/v1/income', {signal: newest()});
    server.answer('/api/v1/expenses?sort=date', {sort: 'date'});
    server.answer('/api/v1/income', {income: true});
    assert.equal(await outcome(byDate), 'pending');
    assert.deepEqual(await outcome(next), {value: {income: true}});
  });
});
