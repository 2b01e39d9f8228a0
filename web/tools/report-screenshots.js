// Takes the report screenshots of docs/screenshots: the report pages of a sample ledger
// dated around today in the light theme, and the estimates in the dark theme.
// Usage: ZENTALLY_BUILD=build node web/tools/report-screenshots.js docs/screenshots
import path from 'node:path';
import {guardedPage, launchBrowser} from '../test/support/browser.js';
import {completeSetup, signIn} from '../test/support/ledger.js';
import {call, seedReportLedger} from '../test/support/report-ledger.js';
import {startServer} from '../test/support/server.js';

const target = path.resolve(process.argv[2] || 'docs/screenshots');
const pages = [
  'expense-categories',
  'comparison',
  'spending',
  'estimates',
  'balances',
  'net-worth',
  'balance-projection',
  'fund-distribution',
];

async function shoot(page, base, name, file) {
  await page.goto(`${base}/reports/${name}`);
  await page.locator('.report-card canvas').first().waitFor();
  await page.locator('.report-card tbody tr').first().waitFor();
  await page.screenshot({path: path.join(target, file), fullPage: true});
}

const server = await startServer();
const browser = await launchBrowser();
try {
  const {page, guard} = await guardedPage(browser, {viewport: {width: 1280, height: 820}});
  await completeSetup(page, server.url, {instanceName: 'Our household'});
  await signIn(page, server.url);
  await seedReportLedger(page);
  for (const name of pages) await shoot(page, server.url, name, `report-${name}-light.png`);
  await call(page, 'PATCH', '/api/v1/settings', {theme: 'dark'});
  await shoot(page, server.url, 'estimates', 'report-estimates-dark.png');
  if (guard.problems.length) throw new Error(guard.problems.join('\n'));
  console.log(`Screenshots written to ${target}`);
} finally {
  await browser.close();
  await server.stop();
}
