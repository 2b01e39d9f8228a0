// Fetching an export file and handing it to the browser's downloads under the server's
// file name.
import {api} from '../core/api.js';

// The file name of a Content-Disposition header (filename*=UTF-8''… before filename="…"),
// cut down to a bare name, or `fallback` when the header names none.
export function attachmentName(header, fallback) {
  const text = String(header || '');
  let name = '';
  const extended = /filename\*\s*=\s*UTF-8''([^;]+)/i.exec(text);
  if (extended) {
    try {
      name = decodeURIComponent(extended[1].trim());
    } catch {
      // Not UTF-8 after all: the plain name, or the fallback, is used.
      name = '';
    }
  }
  if (!name) {
    const quoted = /filename\s*=\s*"((?:[^"\\]|\\.)*)"/i.exec(text);
    const bare = /filename\s*=\s*([^;"\s]+)/i.exec(text);
    name = quoted ? quoted[1].replace(/\\(.)/g, '$1') : bare ? bare[1] : '';
  }
  // Only the last path element: a name never chooses a folder.
  name = name
    .split(/[/\\]/)
    .pop()
    .replace(/[\u0000-\u001f]/g, '')
    .trim();
  return name && name !== '.' && name !== '..' ? name : fallback;
}

// POSTs `body` as JSON with the request-protection token; resolves to {blob, name} or
// throws an ApiError with the server's refusal code. A file asked for is saved even when the
// user has moved on to another page meanwhile: the request belongs to the tab.
export async function fetchExport(path, body, fallbackName) {
  const response = await api(path, {method: 'POST', body, raw: true, signal: null});
  const blob = await response.blob();
  return {blob, name: attachmentName(response.headers.get('Content-Disposition'), fallbackName)};
}

// Saves a blob through a temporary link with the download attribute.
export function saveBlob(blob, name) {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.hidden = true;
  document.body.appendChild(link);
  link.click();
  link.remove();
  // The browser has taken the data once the click was handled.
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}
