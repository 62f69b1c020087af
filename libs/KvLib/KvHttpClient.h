#pragma once

#include "KvLib/KvHttpTransport.h"

#include <cstddef>
#include <string>
#include <vector>

// The game's HTTP client: API exchanges, requests the screens address themselves, picture fetches, and
// artwork downloads that are checked by MD5 and unpacked into the writable folder.
class KvHttpClient : public KvHttpTransport {
public:
    static KvHttpClient* sharedInstance();

    // Downloads `url` (180 s limit) into memory, then on the worker writes it to writable path + "data/"
    // under the address's last component, checks its MD5 against `checksum` and unpacks it there. Only
    // an archive that passed its checksum and unpacked calls `finishCallback` back, on the main thread
    // with the record as its object; a failed download calls nothing back. Downloads are not pending:
    // cancelling does not stop them.
    void startAsyncDownloadAndUnzip(engine::CallFuncO* finishCallback, const std::string& url,
                                    engine::Ref* userObject, const std::string& checksum,
                                    engine::Node* progressBar);
    // The same, and a download that fails (exchange, write, checksum or unpacking) runs `failCallback`
    // instead, on the main thread with the record as its object and `downloadError` saying why.
    void startAsyncDownloadAndUnzip(engine::CallFuncO* finishCallback, const std::string& url,
                                    engine::Ref* userObject, const std::string& checksum,
                                    engine::Node* progressBar, engine::CallFuncO* failCallback);

    // 32 lower-case hex characters.
    static std::string getMD5(const void* bytes, size_t n);
    // A download's completion; runs on its worker.
    void writeZipFile(KvURL* record);
    static std::vector<std::string> split(const std::string& text, char separator);

private:
    KvHttpClient() = default;
    // Worker: writes, checks and unpacks the downloaded archive; kDownloadErrorNone when all went well.
    static KvDownloadError saveAndUnpack(KvURL& record);
};
