// Polling assertions. The pages draw after their answers arrive, so a count, a text or an
// attribute read once can see the page half drawn on a loaded machine. These read again
// until the expected state holds or the time is up, and then fail with the last reading.
import assert from 'node:assert/strict';

const patience = 30000;
const pause = 100;

// Calls `read` until `check` accepts its result (does not throw) and returns that result;
// after `patience` milliseconds the last failure of `check` is thrown.
export async function eventually(read, check) {
  const deadline = Date.now() + patience;
  for (;;) {
    const value = await read();
    try {
      check(value);
      return value;
    } catch (error) {
      if (Date.now() >= deadline) throw error;
    }
    await new Promise((resolve) => setTimeout(resolve, pause));
  }
}

export function expectCount(locator, expected, what = String(locator)) {
  return eventually(
    () => locator.count(),
    (count) => assert.equal(count, expected, `number of ${what}`),
  );
}

// The element's text matches `pattern` (a RegExp) or equals it (a string).
export function expectText(locator, pattern, what = String(locator)) {
  return eventually(
    () => locator.textContent(),
    (text) => {
      if (pattern instanceof RegExp) assert.match(text, pattern, `text of ${what}`);
      else assert.equal(text, pattern, `text of ${what}`);
    },
  );
}

export function expectAttribute(locator, name, expected, what = String(locator)) {
  return eventually(
    () => locator.getAttribute(name),
    (value) => assert.equal(value, expected, `${name} of ${what}`),
  );
}

export function expectValue(locator, expected, what = String(locator)) {
  return eventually(
    () => locator.inputValue(),
    (value) => assert.equal(value, expected, `value of ${what}`),
  );
}

export function expectVisible(locator, expected, what = String(locator)) {
  return eventually(
    () => locator.isVisible(),
    (visible) => assert.equal(visible, expected, `visibility of ${what}`),
  );
}

// Waits until the page does not scroll sideways; names what sticks out when it does.
export async function assertFits(page, what) {
  const fits = () => document.documentElement.scrollWidth <= document.documentElement.clientWidth;
  const ok = await page.waitForFunction(fits, null, {timeout: 5000}).then(
    () => true,
    () => false,
  );
  const outside = ok
    ? []
    : await page.evaluate(() =>
        [...document.body.querySelectorAll('*')]
          .filter((element) => element.getBoundingClientRect().right > document.documentElement.clientWidth + 1)
          .map((element) => `${element.tagName.toLowerCase()}.${element.className}`)
          .slice(0, 8),
      );
  assert.ok(ok, `${what} scrolls sideways; outside: ${outside.join(', ')}`);
}
