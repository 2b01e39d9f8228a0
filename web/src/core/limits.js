// Limits the server enforces and the forms check before sending, so a person learns of them
// while typing. The server stays the authority (core/password.h there).
export const shortestPassword = 12;  // bytes of UTF-8

// The most rows one import preview takes (importRowLimit in portability/import.cpp), and
// the largest request body the preview endpoint reads (previewLimit in server/controller.cpp).
// The import page splits a longer file into parts that keep both.
export const importRowLimit = 500;
export const importRequestBytes = 1048576;
