/*
 * Supplies the expense tests with service-shaped JSON, parsed expenses and a request stack that
 * needs neither a network nor real time. A test patches the members it cares about into one base
 * record and uses the result either as a scripted answer or, after parsing, as a value. The
 * request stack puts the client and the expense requests on top of fakes, so a test triggers a
 * request, inspects the captured exchange and then answers it by hand.
 */
#pragma once

#include "sync/ApiClient.h"
#include "tests/support/FakeHttp.h"
#include "tests/support/FakeScheduler.h"
#include "ui/expense/Expense.h"
#include "ui/expense/ExpenseEditor.h"
#include "ui/expense/ExpenseRequests.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace wrenfold::test {

// A bootstrap with three projects: "p-web" (billable), "p-ops" (non-billable) and "p-old"
// (archived), each with one task type.
inline nlohmann::json expenseBootstrap() {
    const auto task = [](const char* id) { return nlohmann::json{{"taskId", id}, {"billable", true}}; };
    return {{"user", {{"id", "u-1"}}},
            {"workspace", {{"id", "w-1"}, {"name", "Wrenfold"}, {"currency", "EUR"}, {"role", "member"}}},
            {"projects",
             {{{"id", "p-web"},
               {"name", "Website"},
               {"color", "#3b82f6"},
               {"billingType", "hourly"},
               {"tasks", {task("t-dev")}}},
              {{"id", "p-ops"},
               {"name", "Operations"},
               {"color", "#10b981"},
               {"billingType", "non_billable"},
               {"tasks", {task("t-dev")}}},
              {{"id", "p-old"},
               {"name", "Old site"},
               {"color", "#999999"},
               {"billingType", "hourly"},
               {"archived", true},
               {"tasks", {task("t-dev")}}}}},
            {"tasks", {{{"id", "t-dev"}, {"name", "Development"}}}},
            {"recent", nlohmann::json::array()}};
}

// An existing expense as the service lists it.
inline nlohmann::json expenseJson(const nlohmann::json& changes = nlohmann::json::object()) {
    nlohmann::json expense = {{"id", "exp-1"},
                              {"projectId", "p-web"},
                              {"projectName", "Website"},
                              {"projectColor", "#3b82f6"},
                              {"workItemId", nullptr},
                              {"spentDate", "2026-03-02"},
                              {"category", "Travel"},
                              {"notes", "Train to Leeds"},
                              {"amountMinor", 4550},
                              {"currency", "EUR"},
                              {"billable", true},
                              {"invoiced", false},
                              {"receipt", {{"name", "ticket.pdf"}}},
                              {"canEdit", true},
                              {"userName", "Ada Lovelace"}};
    // A merge patch treats null as removal: `{"receipt", nullptr}` erases the receipt member
    // instead of storing a null, and members not named in the changes keep their base values.
    expense.merge_patch(changes);
    return expense;
}

inline Expense expense(const nlohmann::json& changes = nlohmann::json::object()) {
    // The parse result is dereferenced unchecked, so the changes must leave a record that still
    // parses, with its id in place.
    return *expenseFromJson(expenseJson(changes));
}

// The expense requests over scripted HTTP.
struct ExpenseHttp {
    // Members are built in declaration order: `api` needs `http` and `scheduler`, and `requests`
    // needs `api`.
    FakeScheduler scheduler;
    FakeHttp http;
    ApiClient api{http,
                  scheduler,
                  {"https://wrenfold.test", [] { return std::optional<std::string>("tok"); },
                   [] { return std::string("Europe/Berlin"); }}};
    ExpenseRequests requests{api};

    // The form parts of a request, by name.
    static const HttpFormPart* part(const FakeHttp::Exchange& exchange, const std::string& name) {
        // A request without a form and a form without that part both give null. With repeated
        // names the first part wins.
        if (!exchange.request().form) return nullptr;
        for (const auto& p : *exchange.request().form) {
            if (p.name == name) return &p;
        }
        return nullptr;
    }
};

} // namespace wrenfold::test
