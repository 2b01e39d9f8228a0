#include "storage/indexes.h"

namespace ztl::storage {
namespace {

// Fixed statements: no name or value here comes from outside.
constexpr const char* lookupIndexes[] = {
    // Users and their accounts.
    "ix_ztl_users_role ON ztl_users(id_role)",
    "ix_ztl_banks_country ON ztl_banks(id_country)",
    "ix_ztl_accounts_current_user ON ztl_accounts_current(id_user)",
    "ix_ztl_accounts_current_currency ON ztl_accounts_current(id_currency)",
    "ix_ztl_accounts_current_bank ON ztl_accounts_current(id_bank)",
    "ix_ztl_accounts_savings_user ON ztl_accounts_savings(id_user)",
    "ix_ztl_accounts_savings_currency ON ztl_accounts_savings(id_currency)",
    "ix_ztl_accounts_savings_bank ON ztl_accounts_savings(id_bank)",
    "ix_ztl_accounts_credit_user ON ztl_accounts_credit(id_user)",
    "ix_ztl_accounts_credit_currency ON ztl_accounts_credit(id_currency)",
    "ix_ztl_accounts_credit_bank ON ztl_accounts_credit(id_bank)",
    "ix_ztl_accounts_credit_current ON ztl_accounts_credit(id_current_account)",
    // Entries: by account and date for the listings and the account's own history, by date
    // alone for a period filter over every account, and by their other references.
    "ix_ztl_expenses_account_date ON ztl_expenses(id_account,date)",
    "ix_ztl_expenses_date ON ztl_expenses(date)",
    // The currency index goes on to account and date: without statistics SQLite takes the
    // index with the most equality terms, and the import's duplicate check (account,
    // currency, date, amount, name) would otherwise walk every expense in that currency.
    "ix_ztl_expenses_currency ON ztl_expenses(id_currency,id_account,date)",
    "ix_ztl_expenses_category ON ztl_expenses(id_category)",
    "ix_ztl_expenses_planned_account_date ON ztl_expenses_planned(id_account,date)",
    "ix_ztl_expenses_planned_date ON ztl_expenses_planned(date)",
    "ix_ztl_expenses_planned_currency ON ztl_expenses_planned(id_currency,id_account,date)",
    "ix_ztl_expenses_planned_category ON ztl_expenses_planned(id_category)",
    "ix_ztl_expenses_recurring_account ON ztl_expenses_recurring(id_account)",
    "ix_ztl_expenses_recurring_category ON ztl_expenses_recurring(id_category)",
    "ix_ztl_income_account_date ON ztl_income(id_account,date)",
    "ix_ztl_income_date ON ztl_income(date)",
    "ix_ztl_income_planned_account_date ON ztl_income_planned(id_account,date)",
    "ix_ztl_income_planned_date ON ztl_income_planned(date)",
    "ix_ztl_income_recurring_account ON ztl_income_recurring(id_account)",
    "ix_ztl_transfers_account_date ON ztl_transfers(id_account,date)",
    "ix_ztl_transfers_to_current ON ztl_transfers(id_to_current)",
    "ix_ztl_transfers_to_savings ON ztl_transfers(id_to_savings)",
    "ix_ztl_transfers_to_credit ON ztl_transfers(id_to_credit)",
    "ix_ztl_account_shares_current_user ON ztl_account_shares_current(id_user)",
    "ix_ztl_account_shares_savings_user ON ztl_account_shares_savings(id_user)",
    "ix_ztl_account_shares_credit_user ON ztl_account_shares_credit(id_user)",
    "ix_ztl_budgets_category ON ztl_budgets(id_category,id_currency,date)",
    "ix_ztl_import_rules_category ON ztl_import_rules(id_category)",
    "ix_ztl_debts_account ON ztl_debts(id_account)",
    "ix_ztl_taxes_account ON ztl_taxes(id_account)",
    "ix_ztl_account_history_current_account_date ON ztl_account_history_current(id_account,date)",
    "ix_ztl_account_history_savings_account_date ON ztl_account_history_savings(id_account,date)",
};

}  // namespace

void addLookupIndexes(Repository& repository) {
    for (const char* index : lookupIndexes)
        repository.execute(std::string("CREATE INDEX IF NOT EXISTS ") + index, {});
}

}  // namespace ztl::storage
