#pragma once

#include "server/router/Reply.h"
#include "server/service/ServiceContext.h"

#include <functional>
#include <optional>
#include <string>

namespace slotserver {

// Runs a request's work in one write transaction. A refusal rolls everything back; a reply of success
// is sent only once its change is committed, and a change that cannot be stored is answered with
// kStatusUnavailable, so the device never hears of a change that did not happen.
Reply inTransaction(ServiceContext& context, const std::function<Reply(StoreTx&)>& work);

// The refusal for a user id the service does not know.
Reply unknownUser(int64_t userId);

// A small HTML page with that title, for the addresses that stand in for store and social pages.
Reply htmlPage(const std::string& title);

// "12,345,678"
std::string groupedNumber(int64_t n);
// How long ago, for people: "just now", "5 minutes", "3 hours", "2 days".
std::string elapsedText(int64_t seconds);

} // namespace slotserver
