#pragma once

// The service's lasting state behind one small interface, so that a server database can take
// SQLite's place. A request does all of its reading and writing inside one transaction (StoreTx);
// the SQL lives only in this folder.
//
// Adding an area: declare its interface and rows in a header of its own here, add one accessor to
// StoreTx, implement it in store/Sqlite<Area>.cpp, give SqliteTx one line for it, and put its tables in
// a new step of the schema list (store/SqliteSchema.cpp).

#include "server/store/AccountTable.h"
#include "server/store/ControlTable.h"
#include "server/store/DeviceTable.h"
#include "server/store/InboxTable.h"
#include "server/store/OrderTable.h"
#include "server/store/PlayTable.h"
#include "server/store/RewardTable.h"
#include "server/store/SocialTable.h"

#include <functional>
#include <memory>
#include <string>

namespace slotserver {

// One transaction. A failed statement marks it failed; it is then rolled back whatever the work
// returns, so a half-done change never lands.
class StoreTx {
public:
    virtual ~StoreTx() = default;
    virtual AccountTable& accounts() = 0;
    virtual PlayTable& play() = 0;
    virtual ControlTable& controls() = 0;
    virtual InboxTable& inbox() = 0;
    virtual SocialTable& social() = 0;
    virtual OrderTable& orders() = 0;
    virtual RewardTable& rewards() = 0;
    virtual DeviceTable& devices() = 0;
    virtual bool failed() const = 0;
};

class Store {
public:
    virtual ~Store() = default;

    // Runs `work` as one all-or-nothing change, after every change asked for before it and before any
    // asked for after it, and returns once it is committed: true then, false when it was rolled back
    // (work returned false or a statement failed) or could not be stored. `work` may run on another
    // thread and must not call the store itself.
    virtual bool write(const std::function<bool(StoreTx&)>& work) = 0;
    // A consistent snapshot for reading; false when it could not be read.
    virtual bool read(const std::function<void(StoreTx&)>& work) = 0;
    // Whether the stored data passes the database's own consistency check.
    virtual bool integrityOk() = 0;
};

// Opens (and on first use creates) the database file with its schema at the current version. Null,
// with the reason in *error, when it cannot be opened or was written by a newer schema.
std::unique_ptr<Store> openSqliteStore(const std::string& path, std::string* error);

} // namespace slotserver
