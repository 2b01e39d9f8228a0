// Limits the server enforces and the forms check before sending, so a person learns of them
// while typing. The server stays the authority (core/password.h there).
export const shortestPassword = 12;  // bytes of UTF-8
