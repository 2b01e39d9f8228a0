// The server's catalogue (GET /api/v1/catalogue), read once per tab when the first workspace
// page starts (workspace/start.js): the record types, the limits the forms check before
// sending, and what the export offers. The server owns all of it and still decides every
// request; the pages only read what it answered.
import {ApiError, api} from './api.js';

let current = null;
let failure = null;

// Resolves to the catalogue, or to null when the server did not give it (the failure is
// kept for `catalogue()` to throw); never rejects.
export async function loadCatalogue() {
  try {
    // Read for the tab: leaving the page that asked first must not lose it for the next one.
    useCatalogue(await api('/api/v1/catalogue', {signal: null}));
  } catch (error) {
    current = null;
    failure = error;
  }
  return current;
}

// Takes `answer` as the catalogue without asking the server (the unit tests feed theirs).
export function useCatalogue(answer) {
  current = answer;
  failure = null;
}

// Whether a catalogue is there.
export function catalogueLoaded() {
  return current !== null;
}

// Why there is no catalogue: the ApiError its loading failed with; null while there is one.
export function catalogueFailure() {
  return current ? null : failure || new ApiError(0, 'internal', '');
}

// The catalogue. Without one it throws catalogueFailure(), so that whatever needs it fails as
// a refused read does.
export function catalogue() {
  if (current) return current;
  throw catalogueFailure();
}

// {shortest_password (bytes), import_rows, import_request_bytes, largest_page_size,
// default_page_size, lookup_page_size, last_page, longest_search, largest_amount}.
export function limits() {
  return catalogue().limits;
}
