// Speed of the bank-file readers in the browser: a 5,000-line German bank CSV (semicolons,
// decimal commas, DD.MM.YYYY) read by readBankFile in Debian's Chromium, the way the import
// page reads a chosen file. Goal: under a second. Prints the median of five readings.
//
// Run from the top of the checkout: node bench/import_readers.js
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {chromium} from 'playwright-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const work = mkdtempSync(path.join(tmpdir(), 'zentally-bench-'));
try {
  const bundle = path.join(work, 'readers.js');
  // The readers take the money bound from the server's catalogue; the bench has no server, so
  // it feeds a made-up one (a bound far above its amounts), as the unit tests do.
  const entry = path.join(work, 'entry.js');
  writeFileSync(
    entry,
    `import {useCatalogue} from ${JSON.stringify(path.join(root, 'web', 'src', 'core', 'catalogue.js'))};\n` +
      `useCatalogue({limits: {largest_amount: 1e9}});\n` +
      `export {readBankFile} from ${JSON.stringify(path.join(root, 'web', 'src', 'import', 'readers', 'index.js'))};\n`,
  );
  execFileSync(path.join(root, 'node_modules', '.bin', 'esbuild'), [
    entry, '--bundle', '--format=iife', '--global-name=Readers',
    '--minify', '--target=es2020,chrome100', `--outfile=${bundle}`, '--log-level=warning']);
  const browser = await chromium.launch({
    // Playwright gives the browser a fresh profile folder of its own.
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  try {
    const page = await browser.newPage();
    await page.setContent('<p>bench</p>');
    await page.addScriptTag({content: readFileSync(bundle, 'utf8')});
    const figures = await page.evaluate(() => {
      let text = 'Buchungstag;Wertstellung;Auftraggeber / Begünstigter;Verwendungszweck;Betrag;Währung\n';
      for (let line = 0; line < 5000; line += 1) {
        const day = String(1 + (line % 28)).padStart(2, '0');
        text += `${day}.01.2024;${day}.01.2024;Händler ${line};Kartenzahlung ${line} Filiale Mitte;-${1 + (line % 3000)},${String(line % 100).padStart(2, '0')};EUR\n`;
      }
      const bytes = new TextEncoder().encode(text);
      const times = [];
      let rows = 0;
      for (let run = 0; run < 5; run += 1) {
        const start = performance.now();
        rows = Readers.readBankFile(bytes, 'umsatz.csv').rows.length;
        times.push(performance.now() - start);
      }
      times.sort((a, b) => a - b);
      return {rows, median: times[2]};
    });
    console.log(`readBankFile, 5000-line CSV in Chromium: ${figures.rows} rows, median ${figures.median.toFixed(0)} ms (goal: under 1000 ms)`);
  } finally {
    await browser.close();
  }
} finally {
  rmSync(work, {recursive: true, force: true});
}
