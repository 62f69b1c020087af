#include "KvLib/KvHttpTransport.h"

#include "KvLib/KvFileName.h"
#include "engine/IntervalActions.h"
#include "engine/Log.h"
#include "engine/MainThread.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <system_error>
#include <thread>

using engine::CallFuncO;
using engine::RefPtr;

namespace {

constexpr long kConnectTimeoutSeconds = 15;
constexpr int kSyncTimeoutSeconds = 30;
// A reply's announced length is only a hint (a server may announce far more than it sends): never
// reserve more than this up front; a body that really is longer still grows as it arrives.
constexpr curl_off_t kMaxReserveDownload = curl_off_t(64) << 20;
constexpr curl_off_t kMaxReserveReply = curl_off_t(1) << 20;

std::atomic<int> g_running{0};
std::atomic<bool> g_shuttingDown{false};

// libcurl's global state: set up with the first client, ended at exit. Exchanges still running at
// exit are asked to stop first; if they do not stop in time the global state is left alone rather
// than pulled from under them.
class CurlGlobal {
public:
    CurlGlobal() {
        // Workers post to the queue until they end, so it must outlive this object: build it first.
        engine::MainThreadQueue::shared().pendingCount();
        m_ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    }
    ~CurlGlobal() {
        g_shuttingDown.store(true);
        for (int i = 0; i < 300 && g_running.load() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (m_ok && g_running.load() == 0)
            curl_global_cleanup();
    }

private:
    bool m_ok = false;
};

struct RunningGuard {
    ~RunningGuard() { g_running.fetch_sub(1); }
};

struct CurlDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};

// What the body callback needs besides the record.
struct Exchange {
    KvURL* record;
    CURL* handle;
    bool sized = false;
};

size_t onBody(char* bytes, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const size_t n = size * count;
    std::vector<uint8_t>& data = ex->record->data;
    try {
        // One allocation for the whole body when its length is announced (room for the final zero
        // included) instead of a reallocation every few chunks.
        if (!ex->sized) {
            ex->sized = true;
            curl_off_t length = -1;
            if (curl_easy_getinfo(ex->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
                length > 0)
                data.reserve(static_cast<size_t>(std::min(
                                 length, ex->record->isDownload ? kMaxReserveDownload : kMaxReserveReply)) +
                             1);
        }
        data.insert(data.end(), bytes, bytes + n);
    } catch (const std::bad_alloc&) {
        return 0; // fails the exchange
    }
    return n;
}

void logAborted() {
    engine::log("KvHttpClient", engine::LogLevel::Info, "Request Aborted");
}

// Main thread. The object is dropped again once the callback has run, so a callback someone keeps
// does not keep the record too.
void dispatch(CallFuncO* callback, engine::Ref* object) {
    callback->setObject(object);
    if (KvHttpTransport::deliver(callback) != KvHttpTransport::kDeliveryWaiting)
        callback->setObject(nullptr);
}

} // namespace

// libcurl's progress report, with the record as its argument. Aborts a cancelled exchange; hands the
// download's progress to its bar on the main thread, once per whole percent (a large download
// reports thousands of times).
struct KvProgress {
    static int report(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
        auto* record = static_cast<KvURL*>(user);
        if (record->isCancelled.load(std::memory_order_relaxed) ||
            g_shuttingDown.load(std::memory_order_relaxed))
            return -1;
        if (total <= 0 || !record->progressBar)
            return 0;
        const float percent =
            static_cast<float>(static_cast<double>(received) / static_cast<double>(total) * 100.0);
        const int whole = static_cast<int>(percent);
        if (whole == record->m_lastPercent)
            return 0;
        record->m_lastPercent = whole;
        engine::MainThreadQueue::shared().post([bar = record->progressBar, percent] {
            if (auto* target = dynamic_cast<engine::ProgressTarget*>(bar.get()))
                target->setPercentage(percent);
        });
        return 0;
    }
};

namespace {

// The exchange itself, on the calling thread. Returns libcurl's result; after a completed exchange the
// HTTP status is in the record.
CURLcode perform(KvURL& record) {
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle)
        return CURLE_FAILED_INIT;
    CURL* h = handle.get();
    Exchange ex{&record, h};

    CURLcode rc = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK)
            rc = curl_easy_setopt(h, option, value);
    };
    set(CURLOPT_TIMEOUT, static_cast<long>(record.timeout));
    set(CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    set(CURLOPT_URL, record.url.c_str());
    if (record.isPost) {
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(record.postData.size()));
        set(CURLOPT_POSTFIELDS, record.postData.c_str());
    }
    set(CURLOPT_FOLLOWLOCATION, 1L);
    // Addresses come from the service's replies: only web addresses are fetched, never local files
    // or other protocols, also after a redirect.
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &KvProgress::report);
    set(CURLOPT_XFERINFODATA, static_cast<void*>(&record));
    set(CURLOPT_WRITEFUNCTION, &onBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&ex));
    set(CURLOPT_NOSIGNAL, 1L);
    if (rc != CURLE_OK)
        return rc;

    rc = curl_easy_perform(h);
    if (rc == CURLE_OK) {
        long status = -1;
        if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK)
            record.responseCode = status;
    }
    return rc;
}

// What the receiver reads after the exchange: a reply body gets a final zero so it reads as text; a
// failed exchange has no data at all. The user object stays in both cases, until the record goes: the
// receiver of a failure reads it too (the placeholder to leave as it is, the button to enable again).
void settle(KvURL& record, bool ok) {
    if (ok) {
        if (!record.isDownload && !record.data.empty())
            record.data.push_back(0);
    } else {
        std::vector<uint8_t>().swap(record.data);
    }
    record.fileName = cacheFileNameForUrl(record.url);
    record.dataLength = static_cast<int>(record.data.size());
}

} // namespace

KvHttpTransport::KvHttpTransport() {
    static CurlGlobal global;
}

int KvHttpTransport::runningExchanges() {
    return g_running.load();
}

size_t KvHttpTransport::pendingCount() const {
    std::lock_guard lock(m_mutex);
    return m_pending.size();
}

void KvHttpTransport::startAsyncLoad(CallFuncO* completionCallback, CallFuncO* finishCallback,
                                     const std::string& url, const std::string& postData,
                                     engine::Ref* userObject, int timeout) {
    auto record = engine::makeRef(new KvURL);
    record->url = url;
    record->postData = postData;
    record->isPost = !postData.empty();
    record->timeout = timeout;
    record->completionCallback = completionCallback;
    record->finishCallback = finishCallback;
    record->userObject = userObject;
    startWorker(std::move(record), true);
}

RefPtr<KvURL> KvHttpTransport::startSyncLoad(const std::string& url, const std::string& postData) {
    return startSyncLoad(url, postData, kSyncTimeoutSeconds);
}

RefPtr<KvURL> KvHttpTransport::startSyncLoad(const std::string& url, const std::string& postData,
                                             int timeout) {
    auto record = engine::makeRef(new KvURL);
    record->url = url;
    record->postData = postData;
    record->isPost = !postData.empty();
    record->timeout = timeout;
    g_running.fetch_add(1);
    try {
        std::thread worker([&record] {
            RunningGuard running;
            CURLcode rc = perform(*record);
            settle(*record, rc == CURLE_OK && record->responseCode == 200);
        });
        worker.join();
    } catch (const std::system_error&) {
        g_running.fetch_sub(1);
        settle(*record, false);
    }
    return record;
}

void KvHttpTransport::cancelAllAsyncLoad() {
    std::lock_guard lock(m_mutex);
    for (KvURL* record : m_pending)
        record->isCancelled.store(true);
    m_pending.clear();
    ++m_cancelCount;
}

bool KvHttpTransport::cancelledSince(long long generation) const {
    std::lock_guard lock(m_mutex);
    return generation >= 0 && m_cancelCount != generation;
}

void KvHttpTransport::removePending(KvURL* record) {
    std::lock_guard lock(m_mutex);
    auto it = std::find(m_pending.begin(), m_pending.end(), record);
    if (it != m_pending.end())
        m_pending.erase(it);
}

void KvHttpTransport::startWorker(RefPtr<KvURL> record, bool pending) {
    long long generation = -1;
    if (pending) {
        std::lock_guard lock(m_mutex);
        m_pending.push_back(record.get());
        generation = m_cancelCount;
    }
    g_running.fetch_add(1);
    try {
        std::thread([this, record, generation]() mutable {
            RunningGuard running;
            const CURLcode rc = perform(*record);
            finish(std::move(record), rc, generation);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the exchange fails as one that could not connect.
        g_running.fetch_sub(1);
        finish(std::move(record), CURLE_FAILED_INIT, generation);
    }
}

void KvHttpTransport::finish(RefPtr<KvURL> record, int curlResult, long long generation) {
    removePending(record.get());
    auto& queue = engine::MainThreadQueue::shared();
    // From here on the record's last reference always travels to the main thread: its user object and
    // callbacks may be nodes, which are only ever freed there.
    if (curlResult == CURLE_ABORTED_BY_CALLBACK) {
        logAborted();
        queue.post([record = std::move(record)] {});
        return;
    }
    settle(*record, curlResult == CURLE_OK && record->responseCode == 200);

    RefPtr<CallFuncO> completion = std::move(record->completionCallback);
    if (completion && record->isDownload) {
        // A download's own completion (write, checksum, unpack) belongs on this worker; it hands its
        // finish callback over by itself.
        completion->setObject(record.get());
        completion->execute();
        completion->setObject(nullptr);
        queue.post([record = std::move(record), completion = std::move(completion)] {});
        return;
    }
    queue.post([this, record = std::move(record), completion = std::move(completion), generation] {
        if (!completion)
            return;
        // Cancelled after its reply arrived: as good as aborted, the receiver asked not to hear of it.
        if (record->isCancelled.load() || cancelledSince(generation)) {
            record->isCancelled.store(true);
            logAborted();
            return;
        }
        dispatch(completion.get(), record.get());
    });
}

KvHttpTransport::Delivery KvHttpTransport::deliver(engine::CallFunc* callback) {
    if (!callback)
        return kDeliveryDropped;
    if (engine::Node* node = callback->getCallbackNode()) {
        if (!node->isRunning()) {
            node->runAction(callback);
            return kDeliveryWaiting;
        }
    } else if (callback->hasCallbackTarget() && !callback->getCallbackTarget()) {
        return kDeliveryDropped;
    }
    return callback->execute() ? kDeliveryRan : kDeliveryDropped;
}

void KvHttpTransport::postCompletion(RefPtr<CallFuncO> callback, RefPtr<engine::Ref> object) {
    if (!callback)
        return;
    engine::MainThreadQueue::shared().post([callback = std::move(callback), object = std::move(object)] {
        dispatch(callback.get(), object.get());
    });
}
