// The lifetime of the page on display, as an AbortSignal: it ends (the signal aborts) when the
// page is left for another one drawn in place, and every request of the page carries it
// (core/api.js takes it unless told otherwise), so that an answer arriving for a page that is
// gone is dropped instead of drawn into, or announced on, the page that followed. A request of
// which only the newest counts (a list sorted again before its rows arrived) ends sooner, when
// the next one is sent: `newestOnly`.
//
// Requests whose answers are kept for the tab (the texts, the signed-in user, the catalogue,
// the currencies) belong to no page and pass `signal: null`.
let current = new AbortController();

// The signal of the page on display.
export function pageSignal() {
  return current.signal;
}

// Ends the page on display and starts the next one's lifetime (workspace/navigation.js, when
// it draws a page in place).
export function startNextPage() {
  current.abort();
  current = new AbortController();
}

// Returns `next()`, which gives a signal for a request that supersedes the one of the
// previous `next()`: that one is aborted. Each signal also ends with the page it was taken on.
export function newestOnly() {
  let controller = null;
  let page = null;
  const end = () => controller.abort();
  return function next() {
    if (controller) {
      controller.abort();
      page.removeEventListener('abort', end);
    }
    controller = new AbortController();
    page = current.signal;
    if (page.aborted) controller.abort();
    else page.addEventListener('abort', end, {once: true});
    return controller.signal;
  };
}
