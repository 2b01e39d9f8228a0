// A part of a page the server did not give (it refused, or could not be reached) says why,
// where the part would have been, instead of standing empty or missing without a word.
import {test} from 'node:test';
import {expectText} from '../support/expect.js';
import {serverAndBrowser} from '../support/fixture.js';
import {assertNoProblems} from '../support/ledger.js';
import {seedReportLedger} from '../support/report-ledger.js';

const fixture = serverAndBrowser({seed: seedReportLedger});

const internal = 'Something went wrong on the server.';
const network = 'The server cannot be reached. Check that Zentally is running.';

// Each case: the request that fails and how, the page on which it fails, and where that page
// says so.
const cases = [
  {what: 'the menu', request: '/api/v1/ui/menu', fails: 'refused', page: '/', says: '#sidebar .form-error'},
  {
    what: "an account's shares",
    request: (ledger) => `/api/v1/accounts/current/${ledger.giro.id}/shares`,
    fails: 'unreachable',
    page: (ledger) => `/accounts/current/${ledger.giro.id}`,
    says: 'section.sharing .form-error',
  },
  {
    what: 'the currencies a report can show',
    request: '/api/v1/reports/currencies',
    fails: 'refused',
    page: '/reports/expense-categories',
    says: '.report-filter-box > .form-error',
  },
  {
    what: 'the labels of a list',
    request: '/api/v1/lookups/expense-categories',
    fails: 'unreachable',
    page: '/expenses',
    says: '#messages .message-error .message-text',
  },
  {
    what: "the dashboard's budgets",
    request: '/api/v1/reports/budget',
    fails: 'refused',
    page: '/',
    says: 'section[aria-labelledby="dashboard-budget"] .empty',
  },
  {
    what: "the user's choice of language",
    request: '/api/v1/auth/preferences',
    fails: 'refused',
    page: '/my-account',
    says: 'section[aria-labelledby="own-view-title"] .form-error',
  },
];

for (const {what, request, fails, page: address, says} of cases) {
  test(`a page without ${what} says why`, async () => {
    const base = fixture.server.url;
    const {context, page, guard} = await fixture.signedIn();
    const ledger = fixture.ledger;
    const path = typeof request === 'function' ? request(ledger) : request;
    guard.allow(fails === 'refused' ? /status of 500/ : /net::ERR_FAILED/);
    await page.route(
      (url) => url.pathname === path,
      (route) =>
        fails === 'refused'
          ? route.fulfill({
              status: 500,
              contentType: 'application/json',
              body: JSON.stringify({error: {code: 'internal', message: ''}}),
            })
          : route.abort('failed'),
    );
    await page.goto(base + (typeof address === 'function' ? address(ledger) : address));
    await expectText(page.locator(says).first(), fails === 'refused' ? internal : network, what);
    assertNoProblems(guard);
    await context.close();
  });
}
