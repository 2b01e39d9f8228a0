-- The ledger's schema in its newest version; the versions and the tables each added are listed in storage/schema_versions.cpp.
--
-- The server runs this whole file into an empty in-memory database at every start and
-- uses the result as the reference: a new ledger is created from it, an existing one is
-- compared with it column by column (name, declared type, NOT NULL, default, key) and
-- foreign key by foreign key, and older ledgers are migrated towards it. Change a table
-- here and every existing ledger stops matching, so a change needs a migration step.
--
-- Rules the server's code relies on:
-- * Declared types are exactly INTEGER, REAL or TEXT. The record layer converts what a
--   client sends by the declared type: INTEGER for ids, points in time and status codes,
--   REAL for amounts, TEXT for everything else.
-- * Points in time are INTEGER seconds since 1970-01-01 UTC and are named date or
--   billing_date, so that every writer range-checks them.
-- * A column named id_* refers to the id of another row and is declared as a foreign
--   key: the record layer and the exports find references only through the declarations.
--   id_account and id_current_account always refer to a current account.
-- * A NOT NULL column must be sent when a record is created, default or not; columns a
--   household can leave empty are nullable.
-- * An account's amount is its balance; NULL means no opening balance has been entered.
--   Postings change it only through the four triggers at the end of this file.
-- * The CREATE TABLE texts of ztl_income and ztl_income_planned keep the fragment
--   ", date INTEGER NOT NULL", and ztl_income the fragment ", description TEXT", written
--   exactly so: the migration from 0.6.1 edits these texts. ztl_income.name stays
--   TEXT NOT NULL without default, since the check of 0.7 ledgers models their income
--   status column on it. Comments never go inside a CREATE statement.
--
-- Deleting: the foreign keys of the record tables use the default action (NO ACTION),
-- so a row that other records still refer to cannot be deleted (the server answers
-- "constraint"): a user deletes an account's income and expenses before the account.
-- The two balance histories are the exception: they cascade (ON DELETE CASCADE) from
-- their account, because a history is a by-product of the account's postings that no
-- user writes or deletes; without the cascade an account whose balance ever changed
-- could never be deleted. The account shares cascade from their account and from their
-- user alike: a share means nothing once either is gone. A restore empties the tables children first and fills them
-- parents first, so a cascade never fires during a restore.

-- Indexes: only ux_ztl_currencies_iso reaches a ledger; a new ledger receives the tables,
-- that index and the triggers, nothing else. UNIQUE constraints inside a table's
-- definition are part of the table and do reach it.

CREATE TABLE ztl_user_roles (
  id INTEGER PRIMARY KEY
, name TEXT NOT NULL
, description TEXT
);

CREATE TABLE ztl_users (
  id INTEGER PRIMARY KEY
, username TEXT NOT NULL UNIQUE
, password TEXT NOT NULL
, displayname TEXT
, firstname TEXT
, lastname TEXT
, is_admin INTEGER DEFAULT 0
, id_role INTEGER NOT NULL REFERENCES ztl_user_roles (id)
);

CREATE TABLE ztl_countries (
  id INTEGER PRIMARY KEY
, name TEXT NOT NULL
, iso TEXT
);

CREATE TABLE ztl_currencies (
  id INTEGER PRIMARY KEY
, name TEXT NOT NULL
, description TEXT
, iso TEXT
);

CREATE UNIQUE INDEX ux_ztl_currencies_iso ON ztl_currencies(iso);

CREATE TABLE ztl_banks (
  id INTEGER PRIMARY KEY
, name TEXT NOT NULL
, bic TEXT
, id_country INTEGER REFERENCES ztl_countries (id)
, description TEXT
);

CREATE TABLE ztl_accounts_current (
  id INTEGER PRIMARY KEY
, id_user INTEGER NOT NULL REFERENCES ztl_users (id)
, id_currency INTEGER NOT NULL REFERENCES ztl_currencies (id)
, id_bank INTEGER REFERENCES ztl_banks (id)
, name TEXT NOT NULL
, number TEXT
, description TEXT
, amount REAL
);

CREATE TABLE ztl_accounts_savings (
  id INTEGER PRIMARY KEY
, id_user INTEGER NOT NULL REFERENCES ztl_users (id)
, id_currency INTEGER NOT NULL REFERENCES ztl_currencies (id)
, id_bank INTEGER REFERENCES ztl_banks (id)
, name TEXT NOT NULL
, number TEXT
, description TEXT
, interest_rate REAL
, amount REAL
);

CREATE TABLE ztl_accounts_credit (
  id INTEGER PRIMARY KEY
, id_user INTEGER NOT NULL REFERENCES ztl_users (id)
, id_currency INTEGER NOT NULL REFERENCES ztl_currencies (id)
, id_bank INTEGER REFERENCES ztl_banks (id)
, id_current_account INTEGER REFERENCES ztl_accounts_current (id)
, name TEXT NOT NULL
, number TEXT
, description TEXT
, credit_limit REAL
, interest_rate REAL
, billing_date INTEGER
, amount REAL
);

CREATE TABLE ztl_expenses_categories (
  id INTEGER PRIMARY KEY
, name TEXT NOT NULL
, description TEXT
);

CREATE TABLE ztl_income (
  id INTEGER PRIMARY KEY
, id_account INTEGER NOT NULL REFERENCES ztl_accounts_current (id)
, name TEXT NOT NULL
, description TEXT
, amount REAL
, date INTEGER NOT NULL
);

CREATE TABLE ztl_income_planned (
  id INTEGER PRIMARY KEY
, id_account INTEGER NOT NULL REFERENCES ztl_accounts_current (id)
, name TEXT NOT NULL
, description TEXT
, amount REAL
, date INTEGER NOT NULL
, status INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE ztl_expenses (
  id INTEGER PRIMARY KEY
, id_account INTEGER NOT NULL REFERENCES ztl_accounts_current (id)
, id_currency INTEGER NOT NULL REFERENCES ztl_currencies (id)
, id_category INTEGER REFERENCES ztl_expenses_categories (id)
, name TEXT NOT NULL
, description TEXT
, amount REAL
, date INTEGER NOT NULL
);

CREATE TABLE ztl_expenses_planned (
  id INTEGER PRIMARY KEY
, id_account INTEGER NOT NULL REFERENCES ztl_accounts_current (id)
, id_currency INTEGER NOT NULL REFERENCES ztl_currencies (id)
, id_category INTEGER REFERENCES ztl_expenses_categories (id)
, name TEXT NOT NULL
, description TEXT
, amount REAL
, date INTEGER NOT NULL
, status INTEGER DEFAULT 0
);

CREATE TABLE ztl_expenses_recurring (
  id INTEGER PRIMARY KEY
, id_account INTEGER NOT NULL REFERENCES ztl_accounts_current (id)
, id_category INTEGER REFERENCES ztl_expenses_categories (id)
, name TEXT NOT NULL
, description TEXT
, amount REAL
, interval_count INTEGER NOT NULL DEFAULT 1 CHECK (interval_count >= 1)
, interval_unit TEXT NOT NULL DEFAULT 'month' CHECK (interval_unit IN ('day', 'week', 'month', 'year'))
, date INTEGER NOT NULL
);

CREATE TABLE ztl_income_recurring (
  id INTEGER PRIMARY KEY
, id_account INTEGER NOT NULL REFERENCES ztl_accounts_current (id)
, name TEXT NOT NULL
, description TEXT
, amount REAL
, interval_count INTEGER NOT NULL DEFAULT 1 CHECK (interval_count >= 1)
, interval_unit TEXT NOT NULL DEFAULT 'month' CHECK (interval_unit IN ('day', 'week', 'month', 'year'))
, date INTEGER NOT NULL
);

-- A transfer moves money between two of the household's accounts in one currency: between
-- the current account id_account and exactly one other account (id_to_current, id_to_savings
-- or id_to_credit), out of id_account with direction 'out', into it with 'in'. Unlike income
-- and expenses it has no posting trigger: the record layer posts it to both balances, takes
-- it back and posts it anew, under the same four rules as the triggers.
CREATE TABLE ztl_transfers (
  id INTEGER PRIMARY KEY
, id_account INTEGER NOT NULL REFERENCES ztl_accounts_current (id)
, id_to_current INTEGER REFERENCES ztl_accounts_current (id)
, id_to_savings INTEGER REFERENCES ztl_accounts_savings (id)
, id_to_credit INTEGER REFERENCES ztl_accounts_credit (id)
, direction TEXT NOT NULL DEFAULT 'out' CHECK (direction IN ('out', 'in'))
, name TEXT NOT NULL
, amount REAL NOT NULL CHECK (amount > 0)
, date INTEGER NOT NULL
, CHECK ((id_to_current IS NOT NULL) + (id_to_savings IS NOT NULL) + (id_to_credit IS NOT NULL) = 1)
, CHECK (id_to_current IS NULL OR id_to_current <> id_account)
);

CREATE TABLE ztl_debts (
  id INTEGER PRIMARY KEY
, id_account INTEGER NOT NULL REFERENCES ztl_accounts_current (id)
, name TEXT NOT NULL
, creditor TEXT
, description TEXT
, amount REAL
, date INTEGER NOT NULL
, billing_date INTEGER
, status INTEGER DEFAULT 0
);

CREATE TABLE ztl_taxes (
  id INTEGER PRIMARY KEY
, id_account INTEGER NOT NULL REFERENCES ztl_accounts_current (id)
, name TEXT NOT NULL
, description TEXT
, period TEXT
, amount REAL
, date INTEGER NOT NULL
, billing_date INTEGER
, status INTEGER DEFAULT 0
);

CREATE TABLE ztl_settings (
  id INTEGER PRIMARY KEY CHECK (id = 1)
, instance_name TEXT
, lang TEXT NOT NULL
, default_currency INTEGER REFERENCES ztl_currencies (id)
, theme TEXT NOT NULL
, db_version TEXT NOT NULL
);

CREATE TABLE ztl_plugins (
  id INTEGER PRIMARY KEY
, name TEXT NOT NULL
, path TEXT NOT NULL UNIQUE
, enabled INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE ztl_account_history_current (
  id INTEGER PRIMARY KEY AUTOINCREMENT
, id_account INTEGER NOT NULL REFERENCES ztl_accounts_current (id) ON DELETE CASCADE
, date INTEGER NOT NULL
, amount REAL
);

CREATE TABLE ztl_account_history_savings (
  id INTEGER PRIMARY KEY AUTOINCREMENT
, id_account INTEGER NOT NULL REFERENCES ztl_accounts_savings (id) ON DELETE CASCADE
, date INTEGER NOT NULL
, amount REAL
);

-- Account shares: an account's owner or an administrator lets another user see the
-- account and everything that hangs off it (may_write 0), or also book on it (may_write
-- 1). One table per account table, so that every share refers to its account by a
-- declared foreign key; the column is id_shared_account because id_account always names a
-- current account. At most one share per account and user.

CREATE TABLE ztl_account_shares_current (
  id INTEGER PRIMARY KEY
, id_shared_account INTEGER NOT NULL REFERENCES ztl_accounts_current (id) ON DELETE CASCADE
, id_user INTEGER NOT NULL REFERENCES ztl_users (id) ON DELETE CASCADE
, may_write INTEGER NOT NULL DEFAULT 0
, UNIQUE (id_shared_account, id_user)
);

CREATE TABLE ztl_account_shares_savings (
  id INTEGER PRIMARY KEY
, id_shared_account INTEGER NOT NULL REFERENCES ztl_accounts_savings (id) ON DELETE CASCADE
, id_user INTEGER NOT NULL REFERENCES ztl_users (id) ON DELETE CASCADE
, may_write INTEGER NOT NULL DEFAULT 0
, UNIQUE (id_shared_account, id_user)
);

CREATE TABLE ztl_account_shares_credit (
  id INTEGER PRIMARY KEY
, id_shared_account INTEGER NOT NULL REFERENCES ztl_accounts_credit (id) ON DELETE CASCADE
, id_user INTEGER NOT NULL REFERENCES ztl_users (id) ON DELETE CASCADE
, may_write INTEGER NOT NULL DEFAULT 0
, UNIQUE (id_shared_account, id_user)
);

-- A user's own language and theme, which the pages follow instead of the ledger's
-- (ztl_settings) for him; NULL in either keeps the ledger's. At most one row per user.

CREATE TABLE ztl_user_preferences (
  id_user INTEGER PRIMARY KEY REFERENCES ztl_users (id) ON DELETE CASCADE
, lang TEXT
, theme TEXT
);

-- Monthly budgets: what the household means to spend on an expense category per month in
-- one currency, from the month that holds `date` on, until a later row of the same category
-- and currency takes over. An amount of NULL ends the budget from its month on. Budgets are
-- the household's, like the categories, and go with their category.

CREATE TABLE ztl_budgets (
  id INTEGER PRIMARY KEY
, id_category INTEGER NOT NULL REFERENCES ztl_expenses_categories (id) ON DELETE CASCADE
, id_currency INTEGER NOT NULL REFERENCES ztl_currencies (id)
, amount REAL CHECK (amount IS NULL OR amount >= 0)
, date INTEGER NOT NULL
);

-- Import rules: an imported expense whose payee contains `payee` (whatever the case of
-- either, as the listings search) gets the category `id_category`. Rules are the
-- household's, like the categories, and go with their category.

CREATE TABLE ztl_import_rules (
  id INTEGER PRIMARY KEY
, payee TEXT NOT NULL
, id_category INTEGER NOT NULL REFERENCES ztl_expenses_categories (id) ON DELETE CASCADE
);

-- The record of every create, change and delete of a booking, account, category, budget and
-- account share: who (the user's id and the name he was shown by, kept as they were when the
-- user is gone), when, the record's type (its catalogue path; an account's shares under that
-- path + "/shares") and id, and the stored row before and after as JSON text (null before a
-- create and after a delete). `reverted_change` is the id of the entry this one put back from
-- the trash or undid. No foreign keys: an entry outlives what it tells of. The records layer
-- keeps the table bounded, oldest first.
CREATE TABLE ztl_changes (
  id INTEGER PRIMARY KEY AUTOINCREMENT
, changed_at INTEGER NOT NULL
, changed_by INTEGER NOT NULL
, changed_by_name TEXT NOT NULL
, record_type TEXT NOT NULL
, record_id INTEGER NOT NULL
, action TEXT NOT NULL CHECK (action IN ('create', 'change', 'delete'))
, before_row TEXT
, after_row TEXT
, reverted_change INTEGER
);

-- Access tokens: what a user's scripts sign in with on the JSON API, in his name and never
-- beyond his role and shares. Only the SHA-256 of the secret is kept (`secret`, 64 hex); the
-- short `prefix` finds the row. `password` is the SHA-256 of the user's stored password when
-- the token was made: a new password, set wherever, ends the token. `may_write` 0 reads
-- only; `accounts_limited` 1 narrows it to its rows in ztl_access_token_accounts (none left:
-- no account at all). Times are UTC seconds; a token past `expires` is refused. A token goes
-- with its user.

CREATE TABLE ztl_access_tokens (
  id INTEGER PRIMARY KEY
, id_user INTEGER NOT NULL REFERENCES ztl_users (id) ON DELETE CASCADE
, name TEXT NOT NULL
, prefix TEXT NOT NULL UNIQUE
, secret TEXT NOT NULL
, password TEXT NOT NULL
, may_write INTEGER NOT NULL DEFAULT 0 CHECK (may_write IN (0, 1))
, created INTEGER NOT NULL
, last_used INTEGER
, expires INTEGER NOT NULL
, accounts_limited INTEGER NOT NULL DEFAULT 0 CHECK (accounts_limited IN (0, 1))
);

-- The accounts a token is limited to, one account per row, which goes with its token and
-- with its account.

CREATE TABLE ztl_access_token_accounts (
  id INTEGER PRIMARY KEY
, id_token INTEGER NOT NULL REFERENCES ztl_access_tokens (id) ON DELETE CASCADE
, id_current INTEGER REFERENCES ztl_accounts_current (id) ON DELETE CASCADE
, id_savings INTEGER REFERENCES ztl_accounts_savings (id) ON DELETE CASCADE
, id_credit INTEGER REFERENCES ztl_accounts_credit (id) ON DELETE CASCADE
, CHECK ((id_current IS NOT NULL) + (id_savings IS NOT NULL) + (id_credit IS NOT NULL) = 1)
);

-- Balance posting. Each posting trigger refuses, in this order: an account without
-- opening balance, (for expenses) a currency other than the account's, a posting whose
-- amount is not a number, and a balance that would not be a finite number. The server
-- maps the four messages to error codes. A posting on an account that does not exist
-- passes the triggers and is refused by its foreign key. Income takes its account's
-- currency. The triggers post when a row is inserted; the record layer takes a posting
-- back, and posts it anew, when an income or expense is deleted or its amount, account
-- or currency changes, under the same four rules.

CREATE TRIGGER ztl_post_income AFTER INSERT ON ztl_income
BEGIN
  SELECT RAISE(ABORT, 'opening_balance_required')
    FROM ztl_accounts_current AS account
   WHERE account.id = NEW.id_account AND account.amount IS NULL;
  SELECT RAISE(ABORT, 'posting_amount_required')
    FROM ztl_accounts_current AS account
   WHERE account.id = NEW.id_account AND typeof(NEW.amount) NOT IN ('integer', 'real');
  SELECT RAISE(ABORT, 'invalid_balance')
    FROM ztl_accounts_current AS account
   WHERE account.id = NEW.id_account
     AND NOT (typeof(account.amount) IN ('integer', 'real')
              AND typeof(account.amount + NEW.amount) IN ('integer', 'real')
              AND abs(account.amount + NEW.amount) <= 1.7976931348623157e308);
  UPDATE ztl_accounts_current SET amount = amount + NEW.amount WHERE id = NEW.id_account;
END;

CREATE TRIGGER ztl_post_expense AFTER INSERT ON ztl_expenses
BEGIN
  SELECT RAISE(ABORT, 'opening_balance_required')
    FROM ztl_accounts_current AS account
   WHERE account.id = NEW.id_account AND account.amount IS NULL;
  SELECT RAISE(ABORT, 'posting_currency_mismatch')
    FROM ztl_accounts_current AS account
   WHERE account.id = NEW.id_account AND account.id_currency IS NOT NEW.id_currency;
  SELECT RAISE(ABORT, 'posting_amount_required')
    FROM ztl_accounts_current AS account
   WHERE account.id = NEW.id_account AND typeof(NEW.amount) NOT IN ('integer', 'real');
  SELECT RAISE(ABORT, 'invalid_balance')
    FROM ztl_accounts_current AS account
   WHERE account.id = NEW.id_account
     AND NOT (typeof(account.amount) IN ('integer', 'real')
              AND typeof(account.amount - NEW.amount) IN ('integer', 'real')
              AND abs(account.amount - NEW.amount) <= 1.7976931348623157e308);
  UPDATE ztl_accounts_current SET amount = amount - NEW.amount WHERE id = NEW.id_account;
END;

-- Balance history: one row per change of a current or savings account's balance, with
-- the time of the change and the new balance. Clearing a balance writes no row.

CREATE TRIGGER ztl_current_balance_history AFTER UPDATE OF amount ON ztl_accounts_current
WHEN NEW.amount IS NOT OLD.amount AND NEW.amount IS NOT NULL
BEGIN
  INSERT INTO ztl_account_history_current (id_account, date, amount)
  VALUES (NEW.id, CAST(strftime('%s', 'now') AS INTEGER), NEW.amount);
END;

CREATE TRIGGER ztl_savings_balance_history AFTER UPDATE OF amount ON ztl_accounts_savings
WHEN NEW.amount IS NOT OLD.amount AND NEW.amount IS NOT NULL
BEGIN
  INSERT INTO ztl_account_history_savings (id_account, date, amount)
  VALUES (NEW.id, CAST(strftime('%s', 'now') AS INTEGER), NEW.amount);
END;

-- Reference data. The three roles: 1 administrator, 2 user, 3 read-only user.

INSERT INTO ztl_user_roles (id, name, description) VALUES
  (1, 'Administrator', 'Sees and changes every record; manages users, settings, backups and plugins'),
  (2, 'User', 'Keeps his own accounts and records; shares categories and banks with everyone'),
  (3, 'Read-only user', 'Sees his own records and changes nothing');

-- Every country of ISO 3166-1 with its alpha-2 code, and every currency in circulation of
-- ISO 4217 with its code. Funds, precious metals, bond-market units, drawing rights and
-- the testing and "no currency" codes are left out, as are codes withdrawn since (HRK,
-- SLL, ANG, ZWL, BGN); their successors are included.

INSERT INTO ztl_countries (id, name, iso) VALUES
  (1, 'Andorra', 'AD'),
  (2, 'United Arab Emirates', 'AE'),
  (3, 'Afghanistan', 'AF'),
  (4, 'Antigua and Barbuda', 'AG'),
  (5, 'Anguilla', 'AI'),
  (6, 'Albania', 'AL'),
  (7, 'Armenia', 'AM'),
  (8, 'Angola', 'AO'),
  (9, 'Antarctica', 'AQ'),
  (10, 'Argentina', 'AR'),
  (11, 'American Samoa', 'AS'),
  (12, 'Austria', 'AT'),
  (13, 'Australia', 'AU'),
  (14, 'Aruba', 'AW'),
  (15, 'Åland Islands', 'AX'),
  (16, 'Azerbaijan', 'AZ'),
  (17, 'Bosnia and Herzegovina', 'BA'),
  (18, 'Barbados', 'BB'),
  (19, 'Bangladesh', 'BD'),
  (20, 'Belgium', 'BE'),
  (21, 'Burkina Faso', 'BF'),
  (22, 'Bulgaria', 'BG'),
  (23, 'Bahrain', 'BH'),
  (24, 'Burundi', 'BI'),
  (25, 'Benin', 'BJ'),
  (26, 'Saint Barthélemy', 'BL'),
  (27, 'Bermuda', 'BM'),
  (28, 'Brunei Darussalam', 'BN'),
  (29, 'Bolivia', 'BO'),
  (30, 'Bonaire, Sint Eustatius and Saba', 'BQ'),
  (31, 'Brazil', 'BR'),
  (32, 'Bahamas', 'BS'),
  (33, 'Bhutan', 'BT'),
  (34, 'Bouvet Island', 'BV'),
  (35, 'Botswana', 'BW'),
  (36, 'Belarus', 'BY'),
  (37, 'Belize', 'BZ'),
  (38, 'Canada', 'CA'),
  (39, 'Cocos (Keeling) Islands', 'CC'),
  (40, 'Congo, The Democratic Republic of the', 'CD'),
  (41, 'Central African Republic', 'CF'),
  (42, 'Congo', 'CG'),
  (43, 'Switzerland', 'CH'),
  (44, 'Côte d''Ivoire', 'CI'),
  (45, 'Cook Islands', 'CK'),
  (46, 'Chile', 'CL'),
  (47, 'Cameroon', 'CM'),
  (48, 'China', 'CN'),
  (49, 'Colombia', 'CO'),
  (50, 'Costa Rica', 'CR'),
  (51, 'Cuba', 'CU'),
  (52, 'Cabo Verde', 'CV'),
  (53, 'Curaçao', 'CW'),
  (54, 'Christmas Island', 'CX'),
  (55, 'Cyprus', 'CY'),
  (56, 'Czechia', 'CZ'),
  (57, 'Germany', 'DE'),
  (58, 'Djibouti', 'DJ'),
  (59, 'Denmark', 'DK'),
  (60, 'Dominica', 'DM'),
  (61, 'Dominican Republic', 'DO'),
  (62, 'Algeria', 'DZ'),
  (63, 'Ecuador', 'EC'),
  (64, 'Estonia', 'EE'),
  (65, 'Egypt', 'EG'),
  (66, 'Western Sahara', 'EH'),
  (67, 'Eritrea', 'ER'),
  (68, 'Spain', 'ES'),
  (69, 'Ethiopia', 'ET'),
  (70, 'Finland', 'FI'),
  (71, 'Fiji', 'FJ'),
  (72, 'Falkland Islands (Malvinas)', 'FK'),
  (73, 'Micronesia, Federated States of', 'FM'),
  (74, 'Faroe Islands', 'FO'),
  (75, 'France', 'FR'),
  (76, 'Gabon', 'GA'),
  (77, 'United Kingdom', 'GB'),
  (78, 'Grenada', 'GD'),
  (79, 'Georgia', 'GE'),
  (80, 'French Guiana', 'GF'),
  (81, 'Guernsey', 'GG'),
  (82, 'Ghana', 'GH'),
  (83, 'Gibraltar', 'GI'),
  (84, 'Greenland', 'GL'),
  (85, 'Gambia', 'GM'),
  (86, 'Guinea', 'GN'),
  (87, 'Guadeloupe', 'GP'),
  (88, 'Equatorial Guinea', 'GQ'),
  (89, 'Greece', 'GR'),
  (90, 'South Georgia and the South Sandwich Islands', 'GS'),
  (91, 'Guatemala', 'GT'),
  (92, 'Guam', 'GU'),
  (93, 'Guinea-Bissau', 'GW'),
  (94, 'Guyana', 'GY'),
  (95, 'Hong Kong', 'HK'),
  (96, 'Heard Island and McDonald Islands', 'HM'),
  (97, 'Honduras', 'HN'),
  (98, 'Croatia', 'HR'),
  (99, 'Haiti', 'HT'),
  (100, 'Hungary', 'HU'),
  (101, 'Indonesia', 'ID'),
  (102, 'Ireland', 'IE'),
  (103, 'Israel', 'IL'),
  (104, 'Isle of Man', 'IM'),
  (105, 'India', 'IN'),
  (106, 'British Indian Ocean Territory', 'IO'),
  (107, 'Iraq', 'IQ'),
  (108, 'Iran', 'IR'),
  (109, 'Iceland', 'IS'),
  (110, 'Italy', 'IT'),
  (111, 'Jersey', 'JE'),
  (112, 'Jamaica', 'JM'),
  (113, 'Jordan', 'JO'),
  (114, 'Japan', 'JP'),
  (115, 'Kenya', 'KE'),
  (116, 'Kyrgyzstan', 'KG'),
  (117, 'Cambodia', 'KH'),
  (118, 'Kiribati', 'KI'),
  (119, 'Comoros', 'KM'),
  (120, 'Saint Kitts and Nevis', 'KN'),
  (121, 'North Korea', 'KP'),
  (122, 'South Korea', 'KR'),
  (123, 'Kuwait', 'KW'),
  (124, 'Cayman Islands', 'KY'),
  (125, 'Kazakhstan', 'KZ'),
  (126, 'Laos', 'LA'),
  (127, 'Lebanon', 'LB'),
  (128, 'Saint Lucia', 'LC'),
  (129, 'Liechtenstein', 'LI'),
  (130, 'Sri Lanka', 'LK'),
  (131, 'Liberia', 'LR'),
  (132, 'Lesotho', 'LS'),
  (133, 'Lithuania', 'LT'),
  (134, 'Luxembourg', 'LU'),
  (135, 'Latvia', 'LV'),
  (136, 'Libya', 'LY'),
  (137, 'Morocco', 'MA'),
  (138, 'Monaco', 'MC'),
  (139, 'Moldova', 'MD'),
  (140, 'Montenegro', 'ME'),
  (141, 'Saint Martin (French part)', 'MF'),
  (142, 'Madagascar', 'MG'),
  (143, 'Marshall Islands', 'MH'),
  (144, 'North Macedonia', 'MK'),
  (145, 'Mali', 'ML'),
  (146, 'Myanmar', 'MM'),
  (147, 'Mongolia', 'MN'),
  (148, 'Macao', 'MO'),
  (149, 'Northern Mariana Islands', 'MP'),
  (150, 'Martinique', 'MQ'),
  (151, 'Mauritania', 'MR'),
  (152, 'Montserrat', 'MS'),
  (153, 'Malta', 'MT'),
  (154, 'Mauritius', 'MU'),
  (155, 'Maldives', 'MV'),
  (156, 'Malawi', 'MW'),
  (157, 'Mexico', 'MX'),
  (158, 'Malaysia', 'MY'),
  (159, 'Mozambique', 'MZ'),
  (160, 'Namibia', 'NA'),
  (161, 'New Caledonia', 'NC'),
  (162, 'Niger', 'NE'),
  (163, 'Norfolk Island', 'NF'),
  (164, 'Nigeria', 'NG'),
  (165, 'Nicaragua', 'NI'),
  (166, 'Netherlands', 'NL'),
  (167, 'Norway', 'NO'),
  (168, 'Nepal', 'NP'),
  (169, 'Nauru', 'NR'),
  (170, 'Niue', 'NU'),
  (171, 'New Zealand', 'NZ'),
  (172, 'Oman', 'OM'),
  (173, 'Panama', 'PA'),
  (174, 'Peru', 'PE'),
  (175, 'French Polynesia', 'PF'),
  (176, 'Papua New Guinea', 'PG'),
  (177, 'Philippines', 'PH'),
  (178, 'Pakistan', 'PK'),
  (179, 'Poland', 'PL'),
  (180, 'Saint Pierre and Miquelon', 'PM'),
  (181, 'Pitcairn', 'PN'),
  (182, 'Puerto Rico', 'PR'),
  (183, 'Palestine, State of', 'PS'),
  (184, 'Portugal', 'PT'),
  (185, 'Palau', 'PW'),
  (186, 'Paraguay', 'PY'),
  (187, 'Qatar', 'QA'),
  (188, 'Réunion', 'RE'),
  (189, 'Romania', 'RO'),
  (190, 'Serbia', 'RS'),
  (191, 'Russian Federation', 'RU'),
  (192, 'Rwanda', 'RW'),
  (193, 'Saudi Arabia', 'SA'),
  (194, 'Solomon Islands', 'SB'),
  (195, 'Seychelles', 'SC'),
  (196, 'Sudan', 'SD'),
  (197, 'Sweden', 'SE'),
  (198, 'Singapore', 'SG'),
  (199, 'Saint Helena, Ascension and Tristan da Cunha', 'SH'),
  (200, 'Slovenia', 'SI'),
  (201, 'Svalbard and Jan Mayen', 'SJ'),
  (202, 'Slovakia', 'SK'),
  (203, 'Sierra Leone', 'SL'),
  (204, 'San Marino', 'SM'),
  (205, 'Senegal', 'SN'),
  (206, 'Somalia', 'SO'),
  (207, 'Suriname', 'SR'),
  (208, 'South Sudan', 'SS'),
  (209, 'Sao Tome and Principe', 'ST'),
  (210, 'El Salvador', 'SV'),
  (211, 'Sint Maarten (Dutch part)', 'SX'),
  (212, 'Syria', 'SY'),
  (213, 'Eswatini', 'SZ'),
  (214, 'Turks and Caicos Islands', 'TC'),
  (215, 'Chad', 'TD'),
  (216, 'French Southern Territories', 'TF'),
  (217, 'Togo', 'TG'),
  (218, 'Thailand', 'TH'),
  (219, 'Tajikistan', 'TJ'),
  (220, 'Tokelau', 'TK'),
  (221, 'Timor-Leste', 'TL'),
  (222, 'Turkmenistan', 'TM'),
  (223, 'Tunisia', 'TN'),
  (224, 'Tonga', 'TO'),
  (225, 'Türkiye', 'TR'),
  (226, 'Trinidad and Tobago', 'TT'),
  (227, 'Tuvalu', 'TV'),
  (228, 'Taiwan', 'TW'),
  (229, 'Tanzania', 'TZ'),
  (230, 'Ukraine', 'UA'),
  (231, 'Uganda', 'UG'),
  (232, 'United States Minor Outlying Islands', 'UM'),
  (233, 'United States', 'US'),
  (234, 'Uruguay', 'UY'),
  (235, 'Uzbekistan', 'UZ'),
  (236, 'Holy See (Vatican City State)', 'VA'),
  (237, 'Saint Vincent and the Grenadines', 'VC'),
  (238, 'Venezuela', 'VE'),
  (239, 'Virgin Islands, British', 'VG'),
  (240, 'Virgin Islands, U.S.', 'VI'),
  (241, 'Vietnam', 'VN'),
  (242, 'Vanuatu', 'VU'),
  (243, 'Wallis and Futuna', 'WF'),
  (244, 'Samoa', 'WS'),
  (245, 'Yemen', 'YE'),
  (246, 'Mayotte', 'YT'),
  (247, 'South Africa', 'ZA'),
  (248, 'Zambia', 'ZM'),
  (249, 'Zimbabwe', 'ZW');

INSERT INTO ztl_currencies (id, name, description, iso) VALUES
  (1, 'UAE Dirham', 'Currency of the United Arab Emirates', 'AED'),
  (2, 'Afghani', 'Currency of Afghanistan', 'AFN'),
  (3, 'Lek', 'Currency of Albania', 'ALL'),
  (4, 'Armenian Dram', 'Currency of Armenia', 'AMD'),
  (5, 'Kwanza', 'Currency of Angola', 'AOA'),
  (6, 'Argentine Peso', 'Currency of Argentina', 'ARS'),
  (7, 'Australian Dollar', 'Currency of Australia', 'AUD'),
  (8, 'Aruban Florin', 'Currency of Aruba', 'AWG'),
  (9, 'Azerbaijan Manat', 'Currency of Azerbaijan', 'AZN'),
  (10, 'Convertible Mark', 'Currency of Bosnia and Herzegovina', 'BAM'),
  (11, 'Barbados Dollar', 'Currency of Barbados', 'BBD'),
  (12, 'Taka', 'Currency of Bangladesh', 'BDT'),
  (13, 'Bahraini Dinar', 'Currency of Bahrain', 'BHD'),
  (14, 'Burundi Franc', 'Currency of Burundi', 'BIF'),
  (15, 'Bermudian Dollar', 'Currency of Bermuda', 'BMD'),
  (16, 'Brunei Dollar', 'Currency of Brunei Darussalam', 'BND'),
  (17, 'Boliviano', 'Currency of Bolivia', 'BOB'),
  (18, 'Brazilian Real', 'Currency of Brazil', 'BRL'),
  (19, 'Bahamian Dollar', 'Currency of the Bahamas', 'BSD'),
  (20, 'Ngultrum', 'Currency of Bhutan', 'BTN'),
  (21, 'Pula', 'Currency of Botswana', 'BWP'),
  (22, 'Belarusian Ruble', 'Currency of Belarus', 'BYN'),
  (23, 'Belize Dollar', 'Currency of Belize', 'BZD'),
  (24, 'Canadian Dollar', 'Currency of Canada', 'CAD'),
  (25, 'Congolese Franc', 'Currency of the Democratic Republic of the Congo', 'CDF'),
  (26, 'Swiss Franc', 'Currency of Switzerland and Liechtenstein', 'CHF'),
  (27, 'Chilean Peso', 'Currency of Chile', 'CLP'),
  (28, 'Yuan Renminbi', 'Currency of China', 'CNY'),
  (29, 'Colombian Peso', 'Currency of Colombia', 'COP'),
  (30, 'Costa Rican Colon', 'Currency of Costa Rica', 'CRC'),
  (31, 'Peso Convertible', 'Convertible peso of Cuba', 'CUC'),
  (32, 'Cuban Peso', 'Currency of Cuba', 'CUP'),
  (33, 'Cabo Verde Escudo', 'Currency of Cabo Verde', 'CVE'),
  (34, 'Czech Koruna', 'Currency of Czechia', 'CZK'),
  (35, 'Djibouti Franc', 'Currency of Djibouti', 'DJF'),
  (36, 'Danish Krone', 'Currency of Denmark', 'DKK'),
  (37, 'Dominican Peso', 'Currency of the Dominican Republic', 'DOP'),
  (38, 'Algerian Dinar', 'Currency of Algeria', 'DZD'),
  (39, 'Egyptian Pound', 'Currency of Egypt', 'EGP'),
  (40, 'Nakfa', 'Currency of Eritrea', 'ERN'),
  (41, 'Ethiopian Birr', 'Currency of Ethiopia', 'ETB'),
  (42, 'Euro', 'Currency of the euro area', 'EUR'),
  (43, 'Fiji Dollar', 'Currency of Fiji', 'FJD'),
  (44, 'Falkland Islands Pound', 'Currency of the Falkland Islands', 'FKP'),
  (45, 'Pound Sterling', 'Currency of the United Kingdom', 'GBP'),
  (46, 'Lari', 'Currency of Georgia', 'GEL'),
  (47, 'Ghana Cedi', 'Currency of Ghana', 'GHS'),
  (48, 'Gibraltar Pound', 'Currency of Gibraltar', 'GIP'),
  (49, 'Dalasi', 'Currency of the Gambia', 'GMD'),
  (50, 'Guinean Franc', 'Currency of Guinea', 'GNF'),
  (51, 'Quetzal', 'Currency of Guatemala', 'GTQ'),
  (52, 'Guyana Dollar', 'Currency of Guyana', 'GYD'),
  (53, 'Hong Kong Dollar', 'Currency of Hong Kong', 'HKD'),
  (54, 'Lempira', 'Currency of Honduras', 'HNL'),
  (55, 'Gourde', 'Currency of Haiti', 'HTG'),
  (56, 'Forint', 'Currency of Hungary', 'HUF'),
  (57, 'Rupiah', 'Currency of Indonesia', 'IDR'),
  (58, 'New Israeli Sheqel', 'Currency of Israel', 'ILS'),
  (59, 'Indian Rupee', 'Currency of India', 'INR'),
  (60, 'Iraqi Dinar', 'Currency of Iraq', 'IQD'),
  (61, 'Iranian Rial', 'Currency of Iran', 'IRR'),
  (62, 'Iceland Krona', 'Currency of Iceland', 'ISK'),
  (63, 'Jamaican Dollar', 'Currency of Jamaica', 'JMD'),
  (64, 'Jordanian Dinar', 'Currency of Jordan', 'JOD'),
  (65, 'Yen', 'Currency of Japan', 'JPY'),
  (66, 'Kenyan Shilling', 'Currency of Kenya', 'KES'),
  (67, 'Som', 'Currency of Kyrgyzstan', 'KGS'),
  (68, 'Riel', 'Currency of Cambodia', 'KHR'),
  (69, 'Comorian Franc', 'Currency of the Comoros', 'KMF'),
  (70, 'North Korean Won', 'Currency of North Korea', 'KPW'),
  (71, 'Won', 'Currency of South Korea', 'KRW'),
  (72, 'Kuwaiti Dinar', 'Currency of Kuwait', 'KWD'),
  (73, 'Cayman Islands Dollar', 'Currency of the Cayman Islands', 'KYD'),
  (74, 'Tenge', 'Currency of Kazakhstan', 'KZT'),
  (75, 'Lao Kip', 'Currency of Laos', 'LAK'),
  (76, 'Lebanese Pound', 'Currency of Lebanon', 'LBP'),
  (77, 'Sri Lanka Rupee', 'Currency of Sri Lanka', 'LKR'),
  (78, 'Liberian Dollar', 'Currency of Liberia', 'LRD'),
  (79, 'Loti', 'Currency of Lesotho', 'LSL'),
  (80, 'Libyan Dinar', 'Currency of Libya', 'LYD'),
  (81, 'Moroccan Dirham', 'Currency of Morocco', 'MAD'),
  (82, 'Moldovan Leu', 'Currency of Moldova', 'MDL'),
  (83, 'Malagasy Ariary', 'Currency of Madagascar', 'MGA'),
  (84, 'Denar', 'Currency of North Macedonia', 'MKD'),
  (85, 'Kyat', 'Currency of Myanmar', 'MMK'),
  (86, 'Tugrik', 'Currency of Mongolia', 'MNT'),
  (87, 'Pataca', 'Currency of Macao', 'MOP'),
  (88, 'Ouguiya', 'Currency of Mauritania', 'MRU'),
  (89, 'Mauritius Rupee', 'Currency of Mauritius', 'MUR'),
  (90, 'Rufiyaa', 'Currency of the Maldives', 'MVR'),
  (91, 'Malawi Kwacha', 'Currency of Malawi', 'MWK'),
  (92, 'Mexican Peso', 'Currency of Mexico', 'MXN'),
  (93, 'Malaysian Ringgit', 'Currency of Malaysia', 'MYR'),
  (94, 'Mozambique Metical', 'Currency of Mozambique', 'MZN'),
  (95, 'Namibia Dollar', 'Currency of Namibia', 'NAD'),
  (96, 'Naira', 'Currency of Nigeria', 'NGN'),
  (97, 'Cordoba Oro', 'Currency of Nicaragua', 'NIO'),
  (98, 'Norwegian Krone', 'Currency of Norway', 'NOK'),
  (99, 'Nepalese Rupee', 'Currency of Nepal', 'NPR'),
  (100, 'New Zealand Dollar', 'Currency of New Zealand', 'NZD'),
  (101, 'Rial Omani', 'Currency of Oman', 'OMR'),
  (102, 'Balboa', 'Currency of Panama', 'PAB'),
  (103, 'Sol', 'Currency of Peru', 'PEN'),
  (104, 'Kina', 'Currency of Papua New Guinea', 'PGK'),
  (105, 'Philippine Peso', 'Currency of the Philippines', 'PHP'),
  (106, 'Pakistan Rupee', 'Currency of Pakistan', 'PKR'),
  (107, 'Zloty', 'Currency of Poland', 'PLN'),
  (108, 'Guarani', 'Currency of Paraguay', 'PYG'),
  (109, 'Qatari Rial', 'Currency of Qatar', 'QAR'),
  (110, 'Romanian Leu', 'Currency of Romania', 'RON'),
  (111, 'Serbian Dinar', 'Currency of Serbia', 'RSD'),
  (112, 'Russian Ruble', 'Currency of the Russian Federation', 'RUB'),
  (113, 'Rwanda Franc', 'Currency of Rwanda', 'RWF'),
  (114, 'Saudi Riyal', 'Currency of Saudi Arabia', 'SAR'),
  (115, 'Solomon Islands Dollar', 'Currency of the Solomon Islands', 'SBD'),
  (116, 'Seychelles Rupee', 'Currency of Seychelles', 'SCR'),
  (117, 'Sudanese Pound', 'Currency of Sudan', 'SDG'),
  (118, 'Swedish Krona', 'Currency of Sweden', 'SEK'),
  (119, 'Singapore Dollar', 'Currency of Singapore', 'SGD'),
  (120, 'Saint Helena Pound', 'Currency of Saint Helena', 'SHP'),
  (121, 'Leone', 'Currency of Sierra Leone', 'SLE'),
  (122, 'Somali Shilling', 'Currency of Somalia', 'SOS'),
  (123, 'Surinam Dollar', 'Currency of Suriname', 'SRD'),
  (124, 'South Sudanese Pound', 'Currency of South Sudan', 'SSP'),
  (125, 'Dobra', 'Currency of Sao Tome and Principe', 'STN'),
  (126, 'El Salvador Colon', 'Currency of El Salvador', 'SVC'),
  (127, 'Syrian Pound', 'Currency of Syria', 'SYP'),
  (128, 'Lilangeni', 'Currency of Eswatini', 'SZL'),
  (129, 'Baht', 'Currency of Thailand', 'THB'),
  (130, 'Somoni', 'Currency of Tajikistan', 'TJS'),
  (131, 'Turkmenistan New Manat', 'Currency of Turkmenistan', 'TMT'),
  (132, 'Tunisian Dinar', 'Currency of Tunisia', 'TND'),
  (133, 'Pa’anga', 'Currency of Tonga', 'TOP'),
  (134, 'Turkish Lira', 'Currency of Türkiye', 'TRY'),
  (135, 'Trinidad and Tobago Dollar', 'Currency of Trinidad and Tobago', 'TTD'),
  (136, 'New Taiwan Dollar', 'Currency of Taiwan', 'TWD'),
  (137, 'Tanzanian Shilling', 'Currency of Tanzania', 'TZS'),
  (138, 'Hryvnia', 'Currency of Ukraine', 'UAH'),
  (139, 'Uganda Shilling', 'Currency of Uganda', 'UGX'),
  (140, 'US Dollar', 'Currency of the United States', 'USD'),
  (141, 'Peso Uruguayo', 'Currency of Uruguay', 'UYU'),
  (142, 'Uzbekistan Sum', 'Currency of Uzbekistan', 'UZS'),
  (143, 'Bolívar Soberano', 'Digital bolívar of Venezuela', 'VED'),
  (144, 'Bolívar Soberano', 'Currency of Venezuela', 'VES'),
  (145, 'Dong', 'Currency of Vietnam', 'VND'),
  (146, 'Vatu', 'Currency of Vanuatu', 'VUV'),
  (147, 'Tala', 'Currency of Samoa', 'WST'),
  (148, 'CFA Franc BEAC', 'Currency of the Central African states (BEAC)', 'XAF'),
  (149, 'East Caribbean Dollar', 'Currency of the Eastern Caribbean states', 'XCD'),
  (150, 'Caribbean Guilder', 'Currency of Curaçao and Sint Maarten', 'XCG'),
  (151, 'CFA Franc BCEAO', 'Currency of the West African states (BCEAO)', 'XOF'),
  (152, 'CFP Franc', 'Currency of the French Pacific territories', 'XPF'),
  (153, 'Yemeni Rial', 'Currency of Yemen', 'YER'),
  (154, 'Rand', 'Currency of South Africa', 'ZAR'),
  (155, 'Zambian Kwacha', 'Currency of Zambia', 'ZMW'),
  (156, 'Zimbabwe Gold', 'Currency of Zimbabwe', 'ZWG');
