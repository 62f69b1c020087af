#pragma once

#include "server/router/JsonOut.h"

#include <functional>
#include <string>

namespace slotserver {

// "status" of a reply's "result_packet": 0 is success, every refusal says what was wrong in
// "message". Refusals still answer HTTP 200 and change nothing.
enum Status : int {
    kStatusOk = 0,
    kStatusBadPayload = 1, // missing, not hex, does not decipher, not a form
    kStatusBadFields = 2,  // wrong number of fields, a number that is not one, a forbidden character
    kStatusUnknownUser = 3,
    kStatusUnknownMachine = 4,
    kStatusWrongCheckCode = 5,
    kStatusNotAllowed = 6, // a bet, line count or machine the player's level does not allow
    kStatusNotEnoughCoins = 7,
    kStatusClaimRefused = 8, // a result computed on the device that the service cannot accept
    kStatusUnknownInbox = 9,
    kStatusNotDue = 10,       // the periodic bonus is still counting down
    kStatusUnknownToken = 11, // the social network does not know the access token
    kStatusNothingPending = 12,
    kStatusUnavailable = 13,    // the service could not read or store the change; nothing changed
    kStatusUnknownBundle = 14,  // no products or store build for that bundle id
    kStatusUnknownProduct = 15, // the store does not sell that product for the bundle
    kStatusUnknownGame = 16,    // not a game of the cross-promotion service
    kStatusLimit = 17,          // a gift to that friend was sent today already
    kStatusBadReceipt = 18,     // a purchase log whose receipt is forged, altered or unreadable
};

// One HTTP answer.
struct Reply {
    int httpStatus = 200;
    std::string body;
    std::string contentType = "application/json";
    bool refused = false; // made by refuse(): the request changes nothing

    // {"result_packet":{"status":0,"message":"ok"}, ...members}
    static Reply ok(const std::function<void(JsonOut&)>& members = {});
    // The same with a message of the request's own format ("send_gift_ok?<uid>").
    static Reply ok(const std::string& message, const std::function<void(JsonOut&)>& members);
    static Reply refuse(int status, const std::string& message);
    static Reply plain(std::string text, std::string contentType = "text/plain; charset=utf-8");
    static Reply httpError(int status); // an empty body with that HTTP status
};

} // namespace slotserver
