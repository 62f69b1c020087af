#include "KvLib/KvPromoHttpClient.h"

KvPromoHttpClient* KvPromoHttpClient::sharedInstance() {
    static KvPromoHttpClient* instance = new KvPromoHttpClient; // lives as long as the process
    return instance;
}
