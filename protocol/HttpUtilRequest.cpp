#include "protocol/HttpUtil.h"

#include "KvLib/KvHttpClient.h"
#include "KvLib/KvURL.h"
#include "engine/CallFunc.h"
#include "engine/Log.h"
#include "engine/MainThread.h"
#include "protocol/GameConfig.h"
#include "protocol/Payloads.h"

namespace {

constexpr int kDefaultTimeoutSeconds = 30;

// The completion of an API exchange: HttpUtil's handler, run on the requesting node (held weakly like
// every call-back target), so that a reply for a screen that has gone runs nothing at all.
class ResponseCallback : public engine::CallFuncO {
public:
    static ResponseCallback* create(engine::Ref* node) {
        auto* a = new ResponseCallback;
        a->bindTarget(node, [](engine::Node*, engine::Ref* record) {
            HttpUtil::SharedUtil()->onHttpResponseCallback(record);
        });
        a->autorelease();
        return a;
    }
};

// Main thread. As the transport delivers, so that handlers hear their replies in the order the
// exchanges completed; a handler that cannot run gives its data up again.
void runHandler(engine::CallFuncO* handler, ResponseData* data) {
    data->attachTo(handler);
    if (KvHttpTransport::deliver(handler) == KvHttpTransport::kDeliveryDropped)
        releaseResponseData(data);
}

} // namespace

HttpUtil* HttpUtil::SharedUtil() {
    static HttpUtil* instance = new HttpUtil; // lives as long as the process
    return instance;
}

void HttpUtil::requestData(engine::CallFuncO* handler, const std::string& payload, int type) {
    requestData(handler, payload, type, kDefaultTimeoutSeconds);
}

namespace {
// A request that is not sent still gets its answer, at the next frame like any other and without a
// packet, so the screen can stop waiting.
void answerUnsent(engine::CallFuncO* handler, int requestType) {
    if (!handler)
        return;
    engine::RefPtr<engine::CallFuncO> keep(handler);
    engine::MainThreadQueue::shared().post([keep, requestType] {
        ResponseData* data = ResponseData::create();
        data->requestType = requestType;
        runHandler(keep.get(), data);
    });
}
} // namespace

void HttpUtil::requestData(engine::CallFuncO* handler, const std::string& payload, int type, int timeout) {
    const RequestInfo* info = requestInfo(type);
    if (!info) {
        engine::log("HttpUtil", engine::LogLevel::Error, "no request of type %d", type);
        answerUnsent(handler, -1);
        return;
    }
    const std::string text = info->enciphered ? Payload::encipher(payload) : payload;
    if (info->enciphered && text.empty()) {
        // Only without a usable cipher key: sending the bare parameter would look like a request
        // with an empty payload to the service.
        engine::log("HttpUtil", engine::LogLevel::Error, "%s not sent: the payload cannot be enciphered",
                    info->path);
        answerUnsent(handler, type);
        return;
    }
    const std::string address = GameConfig::current().gameServiceUrl + info->path;
    const std::string body = info->bodyParameter + text;
    // The completion goes where the handler goes: to its node, or, for a handler bound to no node, at
    // once on the main thread.
    engine::CallFuncO* completion =
        handler && !handler->hasCallbackTarget()
            ? engine::CallFuncO::create(
                  [](engine::Ref* record) { HttpUtil::SharedUtil()->onHttpResponseCallback(record); })
            : ResponseCallback::create(handler ? handler->getCallbackTarget() : nullptr);
    KvHttpClient::sharedInstance()->startAsyncLoad(completion, handler, address, body, nullptr, timeout);
}

void HttpUtil::onHttpResponseCallback(engine::Ref* object) {
    auto* record = dynamic_cast<KvURL*>(object);
    if (!record)
        return;
    ResponseData* data = ResponseData::create();
    data->requestType = requestTypeForAddress(record->url);
    if (data->requestType >= 0 && !record->data.empty()) {
        // Through a copy: the parsers read zero-terminated text whatever the record holds.
        const std::string body(record->text());
        data->packet = parseReply(data->requestType, body.c_str());
    }
    engine::RefPtr<engine::CallFuncO> handler = std::move(record->finishCallback);
    if (handler)
        runHandler(handler.get(), data);
}
