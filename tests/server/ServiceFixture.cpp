/*
 * Runs the slot service inside the test process on a scratch folder and points the game's
 * configuration at it. The constructor makes the folder, starts the service on the fixture's own
 * clock and opens an admin on the same context. The URL methods join the service's address with
 * the prefixes from that context, and the configuration copy is built from them. Failure to start
 * is stored, not thrown, so a test has to check it before sending requests.
 */
#include "ServiceFixture.h"

#include "protocol/GameConfig.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#ifndef SLOT_SOURCE_DIR
// Without a definition from the build, the paths are relative to the working directory.
#define SLOT_SOURCE_DIR "."
#endif
#ifndef SLOT_RES_DIR
#define SLOT_RES_DIR "build/res"
#endif

namespace testsupport {

namespace {

// mkdtemp replaces the six X characters in place, hence the writable string. The trailing slash
// lets file names be appended directly; an empty result means failure.
std::string makeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "slotservice-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return {};
    return pattern + "/";
}

} // namespace

TestService::TestService() : TestService(Options{}) {}

TestService::TestService(Options options) : m_folder(makeFolder()), m_clock(options.clockStart) {
    slotserver::ServiceOptions o = slotserver::ServiceOptions::defaults();
    o.configPath = GameConfig::defaultPath();
    o.dbPath = dbPath();
    // Port 0 asks the system for a free port, so tests running side by side do not collide.
    o.port = 0;
    o.seed = options.seed;
    o.staticDir = options.staticDir.empty() ? SLOT_RES_DIR : options.staticDir;
    o.cataloguePath = std::string(SLOT_SOURCE_DIR) + "/server/catalogue.json";
    o.socialPath = std::string(SLOT_SOURCE_DIR) + "/server/fixtures/social.json";
    // The service gets a pointer to a member of this fixture, so it must not outlive the fixture.
    o.clock = &m_clock;
    m_service = std::make_unique<slotserver::SlotService>(o);
    // Without a folder, start is not called and sets no error, so the text is supplied below.
    m_started = !m_folder.empty() && m_service->start(&m_error);
    if (m_folder.empty())
        m_error = "cannot make a temporary folder";
    m_admin = std::make_unique<slotserver::Admin>(m_service->context());
}

TestService::~TestService() {
    // The admin works on the service's context and goes first. The folder follows once the service
    // is gone, and the error_code form keeps a failed removal from throwing out of the destructor.
    m_admin.reset();
    m_service.reset();
    if (!m_folder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
}

std::string TestService::gameServiceUrl() const {
    return baseUrl() + m_service->context().gamePrefix;
}

std::string TestService::promotionServiceUrl() const {
    return baseUrl() + m_service->context().promotionPrefix;
}

std::string TestService::storeServiceUrl() const {
    return baseUrl() + m_service->context().storePrefix;
}

// Copies the default configuration, replacing four keys and keeping the rest; the result is empty
// if the default is not a JSON object. A given folder must end in a slash: "/tmp/x/" gives
// "/tmp/x/game.json".
std::string TestService::writeGameConfig(const std::string& folder) const {
    std::ifstream in(GameConfig::defaultPath(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    if (doc.HasParseError() || !doc.IsObject())
        return {};
    // Key and value are copied into the document's allocator, so temporaries may be passed. A
    // missing key is added because rapidjson's operator[] needs an existing member.
    auto put = [&doc](const char* key, const std::string& value) {
        rapidjson::Value v(value.c_str(), static_cast<rapidjson::SizeType>(value.size()), doc.GetAllocator());
        if (doc.HasMember(key))
            doc[key] = v;
        else
            doc.AddMember(rapidjson::Value(key, doc.GetAllocator()), v, doc.GetAllocator());
    };
    put("gameServiceUrl", gameServiceUrl());
    put("promotionServiceUrl", promotionServiceUrl());
    put("storeServiceUrl", storeServiceUrl());
    // Absolute, so the copy finds the social network wherever it is written.
    put("socialFixture", m_service->context().config.socialFixture.empty()
                             ? std::string(SLOT_SOURCE_DIR) + "/server/fixtures/social.json"
                             : m_service->context().config.socialFixture);
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buffer);
    doc.Accept(w);
    const std::string path = (folder.empty() ? m_folder : folder) + "game.json";
    // The temporary stream closes here, so the file is complete before its path is returned for
    // loading.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << buffer.GetString();
    return path;
}

// This replaces the configuration of the whole process, so a test using it has to load the default
// again afterwards, as ServerTest does in TearDown.
bool TestService::useAsGameConfig(std::string* error) const {
    const std::string path = writeGameConfig();
    return !path.empty() && GameConfig::load(path, error);
}

} // namespace testsupport
