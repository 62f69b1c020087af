#pragma once

#include "KvLib/KvHttpTransport.h"

// The cross-promotion list's HTTP client: the same transport as the game's, as a singleton of its own,
// so that cancelling either client's exchanges never cancels the other's.
class KvPromoHttpClient : public KvHttpTransport {
public:
    static KvPromoHttpClient* sharedInstance();

private:
    KvPromoHttpClient() = default;
};
