// Debian's Chromium through playwright-core, with a fresh profile and the launch flags the
// project fixes, and a guard that collects every console error, page error and
// Content-Security-Policy violation of a page.
import {readFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import {chromium} from 'playwright-core';

export const chromiumPath = '/usr/bin/chromium';
export const chromiumFlags = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export function launchBrowser() {
  // launch() gives every run a new temporary profile.
  return chromium.launch({executablePath: chromiumPath, args: chromiumFlags, headless: true});
}

// A page in a fresh context whose problems end up in guard.problems. Expected failures
// (a refused sign-in answers 401, and the browser reports the failed load) are allowed
// with guard.allow(pattern) for the rest of the test.
export async function guardedPage(browser, options = {}) {
  const context = await browser.newContext({
    viewport: options.viewport || {width: 1280, height: 900},
    locale: options.locale || 'en-US',
    timezoneId: options.timezoneId || 'UTC',
  });
  const page = await context.newPage();
  const guard = {problems: [], allowed: []};
  guard.allow = (pattern) => guard.allowed.push(pattern);
  const record = (text) => {
    if (!guard.allowed.some((pattern) => pattern.test(text))) guard.problems.push(text);
  };
  await page.exposeBinding('reportPolicyViolation', (source, text) => record(`CSP violation: ${text}`));
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (event) => {
      window.reportPolicyViolation(
        `${event.violatedDirective} ${event.blockedURI} ${event.sourceFile}:${event.lineNumber}`,
      );
    });
  });
  page.on('console', (message) => {
    if (message.type() === 'error') record(`console: ${message.text()} (${message.location().url})`);
  });
  page.on('pageerror', (error) => record(`page error: ${error.message}`));
  page.on('dialog', (dialog) => record(`unexpected native dialog: ${dialog.message()}`));
  return {context, page, guard};
}

const require = createRequire(import.meta.url);
const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

// Runs axe-core on the page (evaluated through the debugging protocol, so the page's
// Content-Security-Policy stays in force) and returns the serious and critical findings.
export async function accessibilityProblems(page) {
  await page.evaluate(axeSource);
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document, {resultTypes: ['violations']});
    return result.violations.map((violation) => ({
      id: violation.id,
      impact: violation.impact,
      help: violation.help,
      targets: violation.nodes.map((node) => node.target.join(' ')).slice(0, 5),
    }));
  });
  return violations.filter((violation) => violation.impact === 'serious' || violation.impact === 'critical');
}
