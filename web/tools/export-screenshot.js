// Takes the export page's screenshot of docs/screenshots: expenses of a sample ledger with
// the preview, in English at desktop width.
// Usage: ZENTALLY_BUILD=build node web/tools/export-screenshot.js docs/screenshots
import path from 'node:path';
import {guardedPage, launchBrowser} from '../test/support/browser.js';
import {completeSetup, signIn} from '../test/support/ledger.js';
import {seedReportLedger} from '../test/support/report-ledger.js';
import {startServer} from '../test/support/server.js';

const target = path.resolve(process.argv[2] || 'docs/screenshots');

const server = await startServer();
const browser = await launchBrowser();
try {
  const {page, guard} = await guardedPage(browser, {viewport: {width: 1280, height: 820}});
  await completeSetup(page, server.url, {instanceName: 'Our household'});
  await signIn(page, server.url);
  await seedReportLedger(page);
  await page.goto(`${server.url}/data/export`);
  await page.locator('.export-preview-table tbody tr').nth(9).waitFor();
  await page.screenshot({path: path.join(target, 'export.png'), fullPage: true});
  if (guard.problems.length) throw new Error(guard.problems.join('\n'));
  console.log(`Screenshot written to ${target}`);
} finally {
  await browser.close();
  await server.stop();
}
