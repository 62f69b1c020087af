/*
 * Stores the state of play: free spins per user and machine, grids queued for a machine's coming
 * spins, one jackpot per machine, and the history of spins. Absent rows have a meaning here: no
 * free spins, nothing queued, or a jackpot still at its seed. The methods that read a value and
 * those that save it are separate statements, so a caller that reads, changes and saves needs one
 * write transaction around the whole.
 */
#include "server/store/SqliteTables.h"

namespace slotserver {

std::vector<int> SqlitePlay::freeSpins(int64_t userId, int machineCount) {
    // Machines are numbered from 1 and the vector from 0. With machineCount 3 and one stored row
    // of machine 2, count 5, the result is 0, 5, 0.
    std::vector<int> counts(static_cast<size_t>(machineCount), 0);
    SqliteStatement s(m_db, "SELECT machine, count FROM free_spins WHERE user_id = ?1");
    s.bind(1, userId);
    while (s.step()) {
        const int64_t machine = s.integer(0);
        // A row may name a machine beyond machineCount; it is skipped, as it would write outside
        // the vector.
        if (machine >= 1 && machine <= machineCount)
            counts[static_cast<size_t>(machine - 1)] = static_cast<int>(s.integer(1));
    }
    return counts;
}

bool SqlitePlay::setFreeSpins(int64_t userId, int machine, int count) {
    // Zero is stored as no row at all, which freeSpins reads back as 0. Deleting a row that is not
    // there also succeeds.
    if (count <= 0) {
        SqliteStatement s(m_db, "DELETE FROM free_spins WHERE user_id = ?1 AND machine = ?2");
        return s.bind(1, userId).bind(2, machine).run();
    }
    SqliteStatement s(m_db, "INSERT INTO free_spins(user_id, machine, count) VALUES(?1, ?2, ?3) "
                            "ON CONFLICT(user_id, machine) DO UPDATE SET count = excluded.count");
    return s.bind(1, userId).bind(2, machine).bind(3, count).run();
}

std::optional<std::string> SqlitePlay::takeNextSpin(int machine) {
    int64_t id = 0;
    std::string grid;
    {
        // The lowest id is the oldest entry, so a machine's queue is first in, first out. The
        // block copies the grid out and ends the SELECT before the DELETE starts.
        SqliteStatement s(m_db, "SELECT id, grid FROM next_spins WHERE machine = ?1 ORDER BY id LIMIT 1");
        s.bind(1, machine);
        if (!s.step())
            return std::nullopt;
        id = s.integer(0);
        grid = s.text(1);
    }
    SqliteStatement d(m_db, "DELETE FROM next_spins WHERE id = ?1");
    // If the delete fails the grid is not handed out, since it would still be in the queue and be
    // served again.
    if (!d.bind(1, id).run())
        return std::nullopt;
    return grid;
}

bool SqlitePlay::queueNextSpin(int machine, std::string_view grid) {
    SqliteStatement s(m_db, "INSERT INTO next_spins(machine, grid) VALUES(?1, ?2)");
    return s.bind(1, machine).bind(2, grid).run();
}

JackpotRow SqlitePlay::jackpot(int machine, int64_t seed) {
    SqliteStatement s(m_db, "SELECT pot, last_prize, last_win_at FROM jackpots WHERE machine = ?1");
    s.bind(1, machine);
    JackpotRow row;
    row.machine = machine;
    // The seed is only an answer for a machine without a row; nothing is written until
    // saveJackpot. Once a row exists its pot wins and the seed is ignored.
    row.pot = seed;
    if (s.step()) {
        row.pot = s.integer(0);
        row.lastPrize = s.integer(1);
        row.lastWinAt = s.integer(2);
    }
    return row;
}

bool SqlitePlay::saveJackpot(const JackpotRow& row) {
    // Replaces the whole row, the last prize and win time included. A caller that changes only the
    // pot must start from the row jackpot() gave it, or it wipes the other two.
    SqliteStatement s(m_db,
                      "INSERT INTO jackpots(machine, pot, last_prize, last_win_at) VALUES(?1, ?2, ?3, ?4) "
                      "ON CONFLICT(machine) DO UPDATE SET pot = excluded.pot, "
                      "last_prize = excluded.last_prize, last_win_at = excluded.last_win_at");
    return s.bind(1, row.machine).bind(2, row.pot).bind(3, row.lastPrize).bind(4, row.lastWinAt).run();
}

std::vector<JackpotRow> SqlitePlay::jackpots() {
    std::vector<JackpotRow> rows;
    // Lists only machines whose jackpot was saved at least once; one still at its seed does not
    // appear.
    SqliteStatement s(m_db, "SELECT machine, pot, last_prize, last_win_at FROM jackpots ORDER BY machine");
    while (s.step())
        rows.push_back({static_cast<int>(s.integer(0)), s.integer(1), s.integer(2), s.integer(3)});
    return rows;
}

int64_t SqlitePlay::addSpin(const SpinRow& row) {
    SqliteStatement s(m_db, "INSERT INTO spins(user_id, machine, lines, bet, cost, win, grid, free, at) "
                            "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    s.bind(1, row.userId).bind(2, row.machine).bind(3, row.lines).bind(4, row.bet).bind(5, row.cost);
    s.bind(6, row.win).bind(7, row.grid).bind(8, row.free ? 1 : 0).bind(9, row.at);
    return s.run() ? sqlite3_last_insert_rowid(m_db.handle()) : 0;
}

int64_t SqlitePlay::spinCount(int64_t userId) {
    // Schema step 2 dropped the index by user, so this reads through the spins of all users and
    // slows as the history grows.
    SqliteStatement s(m_db, "SELECT count(*) FROM spins WHERE user_id = ?1");
    s.bind(1, userId);
    return s.step() ? s.integer(0) : 0;
}

} // namespace slotserver
