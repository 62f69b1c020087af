// The purchase-log cache the host keeps through the bridge: stored in "pCache" on disk at once, every
// "&" written as ";amp;", and replayed to the game service at the next start.
#include "BridgeFixture.h"

#include "bridge/PaylogCache.h"
#include "bridge/VelLibController.h"
#include "engine/UserDefault.h"

using namespace bridgetest;

namespace {

class Paylog : public BridgeTest {
protected:
    std::string stored() const { return engine::UserDefault::shared().getStringForKey("pCache"); }
    // What the next start would read.
    std::string storedOnDisk() const {
        engine::UserDefault& store = engine::UserDefault::shared();
        store.setFilePath(store.getFilePath());
        return stored();
    }

    VelLibController* bridge = VelLibController::sharedController();
};

TEST_F(Paylog, AmpersandIsStoredEscapedAndReadBackAsItself) {
    hostSavePaylog("order_id=77&receipt=a+b&sig=c");
    EXPECT_EQ(storedOnDisk(), "order_id=77;amp;receipt=a+b;amp;sig=c,");
    EXPECT_EQ(PaylogCache::entries(), std::vector<std::string>{"order_id=77&receipt=a+b&sig=c"});
}

TEST_F(Paylog, RemovingALogRemovesEveryCopyAndNothingElse) {
    struct Case {
        const char* name;
        std::vector<std::string> saved;
        std::string removed;
        std::string left;
    };
    const Case cases[] = {
        {"saved twice, removed once", {"a=1&b=2", "a=1&b=2"}, "a=1&b=2", ""},
        {"others stay in order", {"x=1", "a=1&b=2", "y=2", "a=1&b=2"}, "a=1&b=2", "x=1,y=2,"},
        // A naive text removal of "id=2," would cut the end off "pid=2,".
        {"an entry ending in the same text stays", {"pid=2", "id=2"}, "id=2", "pid=2,"},
        {"an entry starting with the same text stays", {"id=2&x=1", "id=2"}, "id=2", "id=2;amp;x=1,"},
        {"removing what is not there changes nothing", {"x=1"}, "y=1", "x=1,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::UserDefault::shared().setStringForKey("pCache", "");
        for (const auto& log : c.saved)
            hostSavePaylog(log);
        hostRemovePaylog(c.removed);
        EXPECT_EQ(storedOnDisk(), c.left);
    }
}

TEST_F(Paylog, LogThatCannotBeReadBackIsRefused) {
    hostSavePaylog("kept=1");
    for (const std::string log : {"a=1,b=2", ""}) {
        SCOPED_TRACE(log);
        clearLog();
        bridge->savePaylogCache(log);
        EXPECT_EQ(storedOnDisk(), "kept=1,");
        EXPECT_TRUE(logContains("refused a purchase log"));
    }
}

TEST_F(Paylog, BridgeOperationsAndHostCallbacksShareOneCache) {
    bridge->savePaylogCache("n=1&m=2");
    hostSavePaylog("n=3");
    EXPECT_EQ(storedOnDisk(), "n=1;amp;m=2,n=3,");
    hostRemovePaylog("n=1&m=2");
    bridge->removePaylogCache("n=3");
    EXPECT_EQ(storedOnDisk(), "");
}

} // namespace
