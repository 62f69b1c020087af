#pragma once

#include "KvLib/KvURL.h"

#include <mutex>
#include <string>
#include <vector>

// The HTTP exchanges of one client, each on a worker thread of its own with libcurl's easy interface.
//
// The game's client and the cross-promotion client are two instances, each with its own pending list
// and mutex, so cancelling one never touches the other's exchanges. A worker never touches the scene
// graph: it hands its completion to the main thread, where it runs at the start of the next frame,
// in completion order, and only if the callback's target still exists.
class KvHttpTransport : public engine::Ref {
public:
    // Starts one exchange and returns at once: a GET when postData is empty, otherwise a POST of
    // postData as it is, with a limit of `timeout` seconds for the whole exchange. The completion is
    // then run on its target node with the record as its object; a failed exchange arrives with an
    // empty `data`. Callbacks and object may be null; they are kept until the exchange ends.
    void startAsyncLoad(engine::CallFuncO* completionCallback, engine::CallFuncO* finishCallback,
                        const std::string& url, const std::string& postData, engine::Ref* userObject,
                        int timeout);
    // Runs one exchange (30 s limit, or `timeout` seconds) on a thread of its own and waits for it to
    // end. No callback.
    engine::RefPtr<KvURL> startSyncLoad(const std::string& url, const std::string& postData);
    engine::RefPtr<KvURL> startSyncLoad(const std::string& url, const std::string& postData, int timeout);
    // Every pending exchange stops at its next progress report, logs "Request Aborted" and calls
    // nothing back, even one whose reply has already arrived but has not been delivered yet.
    void cancelAllAsyncLoad();

    // How a callback handed over to the main thread reaches its receiver.
    enum Delivery {
        kDeliveryRan,     // it ran now
        kDeliveryWaiting, // its node is off the stage: it runs as an action of the node once it enters
        kDeliveryDropped, // its target is gone: nothing ran
    };
    // Main thread. Runs the callback (with the object it carries) at once: on its target node while
    // that node is on the stage, and at once for a callback bound to no node. Completions are thus
    // delivered in the order they were handed over, whichever nodes they go to; running them as
    // actions would order them by the nodes' places in the action manager instead.
    static Delivery deliver(engine::CallFunc* callback);

    size_t pendingCount() const;
    // Exchanges of every client whose worker has not ended yet.
    static int runningExchanges();

protected:
    KvHttpTransport();

    // Runs the record on a detached worker. Only pending records can be cancelled.
    void startWorker(engine::RefPtr<KvURL> record, bool pending);
    // Hands `callback` to the main thread, to run on its target node with `object` as its object.
    static void postCompletion(engine::RefPtr<engine::CallFuncO> callback,
                               engine::RefPtr<engine::Ref> object);

private:
    // `generation` is the cancel count when a pending exchange started; a later cancel still stops
    // its delivery on the main thread. Not pending: -1.
    void finish(engine::RefPtr<KvURL> record, int curlResult, long long generation);
    void removePending(KvURL* record);
    bool cancelledSince(long long generation) const;

    mutable std::mutex m_mutex;
    std::vector<KvURL*> m_pending; // not owned: a worker keeps its record until it has taken it out
    long long m_cancelCount = 0;   // guarded by m_mutex
};
