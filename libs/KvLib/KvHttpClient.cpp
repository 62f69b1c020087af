#include "KvLib/KvHttpClient.h"

#include "KvLib/KvFileName.h"
#include "core/Helpers.h"
#include "engine/FileUtils.h"
#include "engine/MainThread.h"
#include "protocol/md5.h"

#include <cstdio>
#include <memory>

using engine::RefPtr;

namespace {
constexpr int kDownloadTimeoutSeconds = 180;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// False when the file cannot be created or the data does not all reach the disk.
bool writeWholeFile(const std::string& path, const std::vector<uint8_t>& data) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return false;
    if (!data.empty() && std::fwrite(data.data(), 1, data.size(), file.get()) != data.size())
        return false;
    return std::fclose(file.release()) == 0;
}
} // namespace

KvHttpClient* KvHttpClient::sharedInstance() {
    static KvHttpClient* instance = new KvHttpClient; // lives as long as the process
    return instance;
}

void KvHttpClient::startAsyncDownloadAndUnzip(engine::CallFuncO* finishCallback, const std::string& url,
                                              engine::Ref* userObject, const std::string& checksum,
                                              engine::Node* progressBar) {
    startAsyncDownloadAndUnzip(finishCallback, url, userObject, checksum, progressBar, nullptr);
}

void KvHttpClient::startAsyncDownloadAndUnzip(engine::CallFuncO* finishCallback, const std::string& url,
                                              engine::Ref* userObject, const std::string& checksum,
                                              engine::Node* progressBar, engine::CallFuncO* failCallback) {
    auto record = engine::makeRef(new KvURL);
    record->url = url;
    record->isDownload = true;
    record->timeout = kDownloadTimeoutSeconds;
    record->checksum = checksum;
    record->progressBar = progressBar;
    record->saveFolder = engine::FileUtils::shared().getWritablePath() + "data/";
    record->completionCallback = engine::CallFuncO::create(this, &KvHttpClient::writeZipFile);
    record->finishCallback = finishCallback;
    record->failCallback = failCallback;
    record->userObject = userObject;
    startWorker(std::move(record), false);
}

std::string KvHttpClient::getMD5(const void* bytes, size_t n) {
    md5_state_t state;
    md5_byte_t digest[16];
    md5_init(&state);
    md5_append(&state, static_cast<const md5_byte_t*>(bytes), n);
    md5_finish(&state, digest);
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(32);
    for (md5_byte_t b : digest) {
        text.push_back(kHex[b >> 4]);
        text.push_back(kHex[b & 15]);
    }
    return text;
}

void KvHttpClient::writeZipFile(KvURL* record) {
    if (!record)
        return;
    const KvDownloadError error = saveAndUnpack(*record);
    record->downloadError = error;
    // Exactly one of the two callbacks runs; the other is dropped on the main thread too, where
    // everything it may hold is freed.
    RefPtr<engine::CallFuncO> run = std::move(record->finishCallback);
    RefPtr<engine::CallFuncO> drop = std::move(record->failCallback);
    if (error != kDownloadErrorNone)
        std::swap(run, drop);
    if (drop)
        engine::MainThreadQueue::shared().post([drop = std::move(drop)] {});
    postCompletion(std::move(run), RefPtr<engine::Ref>(record));
}

KvDownloadError KvHttpClient::saveAndUnpack(KvURL& record) {
    // An address whose last component cannot name a file inside the folder fails like a lost write.
    if (record.saveFolder.empty() || !isSafeFileName(record.fileName))
        return record.responseCode == 200 ? kDownloadErrorWrite : kDownloadErrorExchange;
    const std::string& folder = record.saveFolder;
    _mkdir(folder);
    const bool written = writeWholeFile(folder + record.fileName, record.data);
    const std::string digest = getMD5(record.data.data(), record.data.size());
    std::vector<uint8_t>().swap(record.data);
    // A failed exchange leaves an empty file behind but never counts as finished, even against the
    // checksum of an empty archive.
    if (record.responseCode != 200)
        return kDownloadErrorExchange;
    if (!written)
        return kDownloadErrorWrite;
    if (digest != record.checksum)
        return kDownloadErrorChecksum;
    // An archive that does not unpack is no new artwork: the caller must not record its version.
    if (!unzip(folder, record.fileName, folder))
        return kDownloadErrorUnpack;
    return kDownloadErrorNone;
}

std::vector<std::string> KvHttpClient::split(const std::string& text, char separator) {
    return ::split(text, separator);
}
