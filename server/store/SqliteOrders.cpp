#include "server/store/SqliteTables.h"

namespace slotserver {

std::optional<OrderRow> SqliteOrders::byOrderId(std::string_view orderId) {
    SqliteStatement s(m_db, "SELECT order_id, user_id, bundle_id, product_id, coins, gems, at FROM orders "
                            "WHERE order_id = ?1");
    s.bind(1, orderId);
    if (!s.step())
        return std::nullopt;
    OrderRow r;
    r.orderId = s.text(0);
    r.userId = s.integer(1);
    r.bundleId = s.text(2);
    r.productId = s.text(3);
    r.coins = s.integer(4);
    r.gems = s.integer(5);
    r.at = s.integer(6);
    return r;
}

bool SqliteOrders::add(const OrderRow& row) {
    // A second credit of the same order must not even be attempted: OR IGNORE keeps the transaction
    // sound and the change count says whether this one was first.
    SqliteStatement s(m_db,
                      "INSERT OR IGNORE INTO orders(order_id, user_id, bundle_id, product_id, coins, gems, "
                      "at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    s.bind(1, row.orderId).bind(2, row.userId).bind(3, row.bundleId).bind(4, row.productId);
    s.bind(5, row.coins).bind(6, row.gems).bind(7, row.at);
    return s.run() && sqlite3_changes(m_db.handle()) == 1;
}

} // namespace slotserver
