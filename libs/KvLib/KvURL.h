#pragma once

#include "engine/CallFunc.h"
#include "engine/Node.h"
#include "engine/RefPtr.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Why a download did not finish, as its failCallback reads it.
enum KvDownloadError {
    kDownloadErrorNone = 0,
    kDownloadErrorExchange, // transport error or a status other than 200
    kDownloadErrorWrite,    // the archive could not be written (or its address names no file)
    kDownloadErrorChecksum, // the archive's MD5 is not the expected one
    kDownloadErrorUnpack,   // the archive did not unpack
};

// One HTTP exchange of the transport, from its start to the receiver's completion.
//
// The main thread fills a record before its worker starts and reads it again only in the completion,
// so apart from `isCancelled` nothing here is shared between threads at the same time. The last
// reference to a record is always dropped on the main thread: `userObject`, the callbacks and the
// bar may be nodes.
class KvURL : public engine::Ref {
public:
    std::string url;
    std::string postData; // kept only when not empty
    long responseCode = -1;
    int dataLength = 0; // bytes in `data`, the zero added to a reply body included
    std::atomic<bool> isCancelled{false};
    bool isPost = false;
    bool isDownload = false;
    std::string fileName; // last component of `url`; empty when it cannot name a file
    std::string saveFolder;
    std::vector<uint8_t> data; // empty after a failed exchange
    engine::RefPtr<engine::Ref> userObject;
    engine::RefPtr<engine::CallFuncO> completionCallback;
    engine::RefPtr<engine::CallFuncO> finishCallback;
    // Downloads only: run, instead of finishCallback, with the record when the download fails.
    engine::RefPtr<engine::CallFuncO> failCallback;
    KvDownloadError downloadError = kDownloadErrorNone;
    int timeout = 30; // seconds, for the whole exchange
    std::string checksum;
    // Shown, not kept: a bar whose screen has gone simply stops being updated.
    engine::WeakRef<engine::Node> progressBar;

    // The body as text, without the zero the transport appends to a reply.
    std::string_view text() const;

private:
    friend struct KvProgress;
    int m_lastPercent = -1; // worker only: progress is handed over once per whole percent
};
