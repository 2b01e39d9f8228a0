// The pages a household opens most, on a phone on home Wi-Fi: Debian's Chromium with the
// network held to 20 Mbit/s down, 10 Mbit/s up and 40 ms of latency per request (the
// DevTools protocol's network emulation), against the built server with a ledger of some
// months. For the dashboard, the expenses list, a report and the import it measures the bytes
// received (headers included, until the network is quiet) and the time until the page's
// content shows (the frame after it is in the document), for a first load in a new tab and
// for a move to it from another page. A move to a page whose code loads on demand (the
// report's charts, the import's readers) is measured the first time in a tab ("first move")
// and again once that code is there ("move"). Medians of several runs.
//
// Goals: a first load under 150 KiB; a move under 20 KiB and its content within 150 ms.
//
// Usage, from the top of the checkout: ZENTALLY_BUILD=build node bench/pages.js [runs]
// Prints a table and its "@row" lines for scripts/bench (bench/timing.h; a seventh field is
// the limit the figure must stay under).
import {guardedPage, launchBrowser} from '../web/test/support/browser.js';
import {admin, completeSetup, signIn} from '../web/test/support/ledger.js';
import {call, dayFromToday, seedReportLedger} from '../web/test/support/report-ledger.js';
import {startServer} from '../web/test/support/server.js';

const runs = Number(process.argv[2] || 5);
const phone = {offline: false, latency: 40, downloadThroughput: 20e6 / 8, uploadThroughput: 10e6 / 8};
const quiet = 500; // ms without a request under way that end a measure

// The pages, each with what shows that its content is there.
const pages = [
  {name: 'dashboard', path: '/', menu: 'Dashboard', shown: '#workspace .card-grid'},
  {name: 'expenses', path: '/expenses', menu: 'Expenses', shown: '#workspace form.filters ~ .table-wrap tbody tr'},
  {
    name: 'report',
    path: '/reports/spending',
    menu: 'Spending timeline',
    shown: '#workspace .report-results canvas',
  },
  {name: 'import', path: '/data/import', menu: 'Import expenses and income', shown: '#workspace .import-choose select'},
];

// A few months of a household: the report ledger and 240 more expenses over 120 days.
async function seed(page) {
  const ledger = await seedReportLedger(page);
  await page.evaluate(
    async ({account, currency, days}) => {
      const token = document.querySelector('meta[name="csrf-token"]').content;
      const names = ['Weekly shop', 'Bakery', 'Fuel', 'Pharmacy', 'Lunch', 'Train ticket', 'Books', 'Cinema'];
      for (let i = 0; i < 240; i += 1) {
        const response = await fetch('/api/v1/expenses', {
          method: 'POST',
          headers: {'Content-Type': 'application/json', 'X-CSRF-Token': token},
          body: JSON.stringify({
            id_account: account,
            id_currency: currency,
            name: names[i % names.length],
            description: i % 3 ? '' : `Receipt ${1000 + i}`,
            amount: 3 + ((i * 37) % 9000) / 100,
            date: days[i % days.length],
          }),
        });
        if (!response.ok) throw new Error(`seeding: ${response.status}`);
      }
    },
    {
      account: ledger.giro.id,
      currency: ledger.eur,
      days: Array.from({length: 120}, (_, day) => dayFromToday(-day)),
    },
  );
  await call(page, 'GET', '/api/v1/auth/me');
}

// Resolves in the page, at the frame after `selector` matches a visible element, to that
// moment (performance.now()); installed before the page or the move starts.
function watchFor(selector) {
  window.benchShown = new Promise((resolve) => {
    const check = () => {
      const element = document.querySelector(selector);
      if (!element || !element.getClientRects().length) return false;
      observer.disconnect();
      requestAnimationFrame(() => resolve(performance.now()));
      return true;
    };
    const observer = new MutationObserver(check);
    observer.observe(document, {subtree: true, childList: true, attributes: true});
    if (document.readyState !== 'loading') check();
  });
}

// Counts the bytes the page receives through `session` from now on.
function meter(session) {
  const started = new Map();
  let bytes = 0;
  let requests = 0;
  let last = Date.now();
  session.on('Network.requestWillBeSent', (event) => {
    if (!event.request.url.startsWith('http')) return;
    started.set(event.requestId, true);
    requests += 1;
    last = Date.now();
  });
  const done = (event) => {
    if (!started.delete(event.requestId)) return;
    bytes += event.encodedDataLength || 0;
    last = Date.now();
  };
  session.on('Network.loadingFinished', done);
  session.on('Network.loadingFailed', done);
  return {
    reset() {
      bytes = 0;
      requests = 0;
    },
    async settled() {
      while (started.size > 0 || Date.now() - last < quiet) await new Promise((resolve) => setTimeout(resolve, 50));
      return {bytes, requests};
    },
  };
}

async function phonePage(browser, state) {
  const context = await browser.newContext({storageState: state, viewport: {width: 390, height: 844}, locale: 'en-US'});
  const page = await context.newPage();
  const session = await context.newCDPSession(page);
  await session.send('Network.enable');
  await session.send('Network.emulateNetworkConditions', phone);
  return {context, page, traffic: meter(session)};
}

async function firstLoad(browser, state, base, spec) {
  const {context, page, traffic} = await phonePage(browser, state);
  await page.addInitScript(watchFor, spec.shown);
  await page.goto(`${base}${spec.path}`);
  const shown = await page.evaluate(() => window.benchShown);
  const {bytes, requests} = await traffic.settled();
  await context.close();
  return {bytes, requests, ms: shown};
}

// A move by the menu link to `spec` on `page`, which shows another page.
async function move(page, traffic, spec) {
  await traffic.settled();
  traffic.reset();
  await page.evaluate(watchFor, spec.shown);
  // The narrow screen keeps the menu folded away; opening it costs no traffic, so the link is
  // followed as it is.
  const escaped = spec.menu.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  const link = page.locator('#sidebar a', {hasText: new RegExp(`^${escaped}$`)});
  const clicked = await link.evaluate((element) => {
    let at = 0;
    element.addEventListener(
      'click',
      () => {
        at = performance.now();
      },
      {once: true, capture: true},
    );
    element.click();
    return at;
  });
  const shown = await page.evaluate(() => window.benchShown);
  const {bytes, requests} = await traffic.settled();
  return {bytes, requests, ms: shown - clicked};
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const server = await startServer();
const browser = await launchBrowser();
const figures = new Map(); // case -> list of {bytes, requests, ms}
const add = (name, measured) => {
  if (!figures.has(name)) figures.set(name, []);
  figures.get(name).push(measured);
};
try {
  const base = server.url;
  const {context, page} = await guardedPage(browser);
  await completeSetup(page, base);
  await signIn(page, base, admin);
  await seed(page);
  const state = await context.storageState();
  await context.close();

  for (let run = 0; run < runs; run += 1) {
    for (const spec of pages) add(`${spec.name}|first load`, await firstLoad(browser, state, base, spec));

    // One tab goes round the pages, each reached from another one.
    const tab = await phonePage(browser, state);
    await tab.page.goto(`${base}/`);
    await tab.page.locator(pages[0].shown).waitFor();
    const [dashboard, expenses, report, importPage] = pages;
    add(`${expenses.name}|move`, await move(tab.page, tab.traffic, expenses));
    add(`${dashboard.name}|move`, await move(tab.page, tab.traffic, dashboard));
    add(`${report.name}|first move`, await move(tab.page, tab.traffic, report));
    await move(tab.page, tab.traffic, dashboard);
    add(`${report.name}|move`, await move(tab.page, tab.traffic, report));
    add(`${importPage.name}|first move`, await move(tab.page, tab.traffic, importPage));
    await move(tab.page, tab.traffic, dashboard);
    add(`${importPage.name}|move`, await move(tab.page, tab.traffic, importPage));
    await tab.context.close();
  }
} finally {
  await browser.close();
  await server.stop();
}

const kib = (bytes) => bytes / 1024;
console.log(
  `Pages on a phone profile (20 Mbit/s down, 10 Mbit/s up, 40 ms latency), medians of ${runs} runs:`,
);
console.log(`${'page'.padEnd(12)} ${'how'.padEnd(12)} ${'KiB'.padStart(8)} ${'requests'.padStart(9)} ${'shown'.padStart(9)}`);
const rows = [];
for (const [key, measured] of figures) {
  const [name, how] = key.split('|');
  const bytes = median(measured.map((m) => m.bytes));
  const requests = median(measured.map((m) => m.requests));
  const ms = median(measured.map((m) => m.ms));
  console.log(
    `${name.padEnd(12)} ${how.padEnd(12)} ${kib(bytes).toFixed(1).padStart(8)} ${String(requests).padStart(9)} ${`${ms.toFixed(0)} ms`.padStart(9)}`,
  );
  const first = how === 'first load';
  // The goals: a first load under 150 KiB; a move under 20 KiB, its content within 150 ms.
  // A first move to a page with code of its own carries that code, which has no goal.
  const byteLimit = first ? 150 : how === 'move' ? 20 : 0;
  const timeLimit = how === 'move' ? 150 : 0;
  rows.push([`phone ${name}: ${how}, received`, kib(bytes), 'KiB', byteLimit]);
  rows.push([`phone ${name}: ${how}, content shown`, ms, 'ms', timeLimit]);
}
for (const [name, value, unit, limit] of rows)
  console.log(['@row', name, value.toFixed(4), '0', unit, '0', '0', String(limit)].join('\t'));
