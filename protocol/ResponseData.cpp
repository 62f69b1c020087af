#include "protocol/ResponseData.h"

#include "engine/CallFunc.h"

namespace {

template <class T> std::vector<engine::RefPtr<T>> copyList(const std::vector<engine::RefPtr<T>>& from) {
    std::vector<engine::RefPtr<T>> out;
    out.reserve(from.size());
    for (const auto& r : from)
        out.push_back(r ? r->copy() : nullptr);
    return out;
}

template <class T> engine::RefPtr<T> copyOrNone(const engine::RefPtr<T>& r) {
    return r ? r->copy() : nullptr;
}

} // namespace

ResponsePacket::ResponsePacket() : result(engine::makeRef(new ResultPacket)) {}

engine::RefPtr<ResponsePacket> ResponsePacket::copy() const {
    auto p = engine::makeRef(new ResponsePacket);
    p->result = copyOrNone(result);
    p->user = copyOrNone(user);
    p->slotResult = copyOrNone(slotResult);
    p->event = copyOrNone(event);
    p->promotion = copyOrNone(promotion);
    p->lobby = copyOrNone(lobby);
    p->leaders = copyList(leaders);
    p->themes = copyList(themes);
    p->inbox = copyList(inbox);
    p->friends = copyList(friends);
    p->products = copyList(products);
    p->rawJson = rawJson;
    p->freeCoinVisible = freeCoinVisible;
    return p;
}

ResponseData* ResponseData::create() {
    auto* data = new ResponseData;
    data->autorelease();
    return data;
}

void ResponseData::attachTo(engine::CallFunc* handler) {
    if (!handler)
        return;
    handler->setObject(this);
    m_carrier = handler;
}

bool isResponseOK(const ResponseData* data) {
    return data && data->packet && data->packet->result && data->packet->result->status == 0;
}

void releaseResponseData(ResponseData* data) {
    if (!data)
        return;
    data->packet = nullptr;
    engine::CallFunc* carrier = data->m_carrier.get();
    data->m_carrier = nullptr;
    // The action's reference is the handler's only while the action still carries this data; while
    // the handler runs, the action keeps its own hold on the object, so detaching here cannot free
    // data under the caller.
    if (carrier && carrier->getObject() == data)
        carrier->setObject(nullptr);
}
