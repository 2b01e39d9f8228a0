// One running server and one browser shared by the tests of a file: started before the
// first test, stopped after the last. The returned object is filled in once `before` ran.
import {after, before} from 'node:test';
import {launchBrowser} from './browser.js';
import {startServer} from './server.js';

export function serverAndBrowser() {
  const fixture = {server: null, browser: null};
  before(async () => {
    fixture.server = await startServer();
    fixture.browser = await launchBrowser();
  });
  after(async () => {
    if (fixture.browser) await fixture.browser.close();
    if (fixture.server) await fixture.server.stop();
  });
  return fixture;
}
