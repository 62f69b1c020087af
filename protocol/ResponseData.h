#pragma once

#include "engine/RefPtr.h"
#include "protocol/Records.h"
#include "protocol/SlotRecords.h"

#include <vector>

namespace engine {
class CallFunc;
}

// One parsed reply of the game service. Owns every record it points to; which members a reply fills
// depends on its parser (protocol/HttpUtil.h). `result` is always present in a parsed reply.
class ResponsePacket : public engine::Ref {
public:
    ResponsePacket();
    // Deep: every record and every list element is copied.
    engine::RefPtr<ResponsePacket> copy() const;

    engine::RefPtr<ResultPacket> result;
    engine::RefPtr<UserPacket> user;
    engine::RefPtr<SlotResultPacket> slotResult;
    engine::RefPtr<EventPacket> event;
    engine::RefPtr<PromotionPacket> promotion;
    engine::RefPtr<LobbyPacket> lobby;
    std::vector<engine::RefPtr<LeaderPacket>> leaders;
    std::vector<engine::RefPtr<ThemePacket>> themes;
    std::vector<engine::RefPtr<InboxPacket>> inbox;
    std::vector<engine::RefPtr<FriendPacket>> friends;
    std::vector<engine::RefPtr<ProductPacket>> products;
    std::vector<char> rawJson; // the whole body with its terminating zero byte (raw parser only)
    bool freeCoinVisible = false;
};

// What a response handler receives.
//
// Ownership. A handler is a call-back-with-object action (engine::CallFuncO); the action retains its
// object. The dispatcher creates the ResponseData with `create()` (the frame's release pool owns that
// first reference) and hands it over with `attachTo(handler)`, which makes the action's reference
// "the handler's reference". Then:
//   - the handler runs and ends with `releaseResponseData(data)`: the packet is dropped at once and
//     the handler's reference is given up by detaching the data from its action. The data stays valid
//     until the handler returns (the action keeps its object alive for the length of the call) and is
//     freed after that, unless someone kept a RefPtr to it;
//   - the handler never runs (its node went away first): the action is destroyed with its object
//     reference, so nothing leaks;
//   - releaseResponseData called again, or on data that was handed over by a direct call rather than
//     through an action, gives up nothing more: no reference is ever released twice.
// Liveness is never decided by reading a reference count: the action is held weakly and asked
// whether it still exists and still carries this data.
class ResponseData : public engine::Ref {
public:
    static ResponseData* create(); // autoreleased

    // Sets this data as the handler's object and records that reference as the handler's.
    void attachTo(engine::CallFunc* handler);

    int requestType = -1;                  // the request recognised from the reply's address; -1 when none
    engine::RefPtr<ResponsePacket> packet; // none when the body was empty or not JSON

private:
    friend void releaseResponseData(ResponseData* data);
    engine::WeakRef<engine::CallFunc> m_carrier;
};

// True only when data and its packet are present and the status of the packet's result is 0.
bool isResponseOK(const ResponseData* data);

// The last step of every response handler, on every path: drops the packet (freed unless someone
// copied a reference to it) and gives up the handler's reference to data, once. Null is ignored.
void releaseResponseData(ResponseData* data);
