/*
 * Views `data` as text without copying; a download keeps its last zero.
 */
#include "KvLib/KvURL.h"

std::string_view KvURL::text() const {
    std::string_view body(reinterpret_cast<const char*>(data.data()), data.size());
    if (!isDownload && !body.empty() && body.back() == '\0')
        body.remove_suffix(1);
    return body;
}
