// The roles a user can have, by the number /api/v1/auth/me gives as id_role. The one place
// the pages read a role's number; the server answers the same questions in core/role.h and
// refuses a session whose number names no role, so a page only ever sees 1, 2 or 3.

export const administrator = 1;
export const user = 2;
export const readOnly = 3;

// The role of the signed-in user `me`; `fallback` when the page has no user.
export function roleOf(me, fallback = readOnly) {
  return me ? Number(me.id_role) : fallback;
}

export function isAdministrator(role) {
  return role === administrator;
}

// Whether the role writes records: administrators and users, as the server's rule says
// (which record types it writes, each listing's "writable" tells).
export function mayWrite(role) {
  return role === administrator || role === user;
}

// Whether the role imports files: everyone but the read-only user.
export function mayImport(role) {
  return role !== readOnly;
}

// The ledger's own word for a role, the end of its locale keys ("role_name.read_only");
// null for a number that names no role of this ledger.
export function roleKey(role) {
  if (role === administrator) return 'administrator';
  if (role === user) return 'user';
  if (role === readOnly) return 'read_only';
  return null;
}
