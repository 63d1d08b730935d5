// The reservation columns written over what the client knew, on both engines: the
// rule for taking, clearing and changing a reservation, and two clients taking one row
// at the same moment, each on a connection of its own.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Source/Ledra/repository/files/reservation_row.h"
#include "Source/Ledra/repository/repository_database.h"
#include "qor/vcl/transaction.h"
#include "tests/support/item_rows.h"

namespace {

using namespace qor_test;

// Gives each test one stored item whose reservation columns it sets by plain SQL, so the state
// found by writeReservation does not depend on the code under test.
class ReservationRows : public ItemRows {
protected:
    void SetUp() override
    {
        ItemRows::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be asked for here
        // before the database is used.
        if (IsSkipped())
            return;
        id = store(testLeafKind, "shared.txt")->ID;
    }

    // A reservation as "by/for/on", as reservationOf shows a row.
    static std::string text(const Reservation& r) { return std::to_string(r.by) + "/" + std::to_string(r.forTask) + "/" + bytes(r.on); }

    int id = 0;
};

// writeReservation changes the row only if it still holds what the client knew, and reports the
// row's real holder in found when it does not. One case is wider: a client that believes the row
// free may also take it when the same user holds it on the same computer, compared by case, so
// 1/0/alpha gives way to 1/7/alpha but 1/0/ALPHA stays.
TEST_P(ReservationRows, WrittenOnlyOverWhatTheClientKnew)
{
    // A default Reservation means not reserved and reads "0/0/" as text.
    const Reservation free;
    const Reservation alice{1, 0, "alpha"};
    const Reservation aliceForTask{1, 7, "alpha"};
    const Reservation aliceElsewhere{1, 0, "beta"};
    const Reservation bob{2, 0, "beta"};
    const struct {
        const char* name;
        const char* rowHolds; // an update of the row first; null: as inserted (NULL columns)
        Reservation known;
        Reservation wanted;
        bool written;
        const char* after; // the row afterwards, and what the loser learns
    } cases[] = {
        {"taking a row never reserved", nullptr, free, alice, true, "1/0/alpha"},
        {"taking a free row", "0, 0, ''", free, alice, true, "1/0/alpha"},
        {"taking a row held by the same user on the same computer", "1, 0, 'alpha'", free, aliceForTask, true,
         "1/7/alpha"},
        {"taking a row held by the same user on another computer", "1, 0, 'beta'", free, alice, false, "1/0/beta"},
        {"taking a row held by another user", "2, 0, 'beta'", free, alice, false, "2/0/beta"},
        {"taking a row held on a computer named in another case", "1, 0, 'ALPHA'", free, alice, false, "1/0/ALPHA"},
        {"clearing the reservation the row holds", "1, 0, 'alpha'", alice, free, true, "0/0/"},
        {"clearing after an administrator cleared it", "0, 0, ''", alice, free, false, "0/0/"},
        {"clearing after another user took it", "2, 0, 'beta'", alice, free, false, "2/0/beta"},
        {"clearing after another user took it on the same computer", "2, 0, 'alpha'", alice, free, false,
         "2/0/alpha"},
        {"clearing one made for another task", "1, 7, 'alpha'", alice, free, false, "1/7/alpha"},
        {"clearing one made on another computer", "1, 0, 'beta'", alice, free, false, "1/0/beta"},
        {"handing it over to another user", "1, 0, 'alpha'", alice, bob, true, "2/0/beta"},
        {"handing over one that moved on", "1, 0, 'beta'", alice, bob, false, "1/0/beta"},
        {"changing the task of one held elsewhere", "1, 0, 'beta'", aliceElsewhere, aliceForTask, true, "1/7/alpha"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from NULL columns, so nothing of the case before it is left in the
        // row.
        run("update item_tree set reservedBy = NULL, reservedFor = NULL, reservedOn = NULL where id = " +
            std::to_string(id));
        if (c.rowHolds) {
            const std::string values = c.rowHolds;
            // The case's text is a list of three SQL values, in the order of the columns named on
            // the left.
            run("update item_tree set (reservedBy, reservedFor, reservedOn) = (" + values + ") where id = " +
                std::to_string(id));
        }
        // No row of the table above holds these values, so the last check of the loop can see that
        // a successful write leaves found alone.
        Reservation found{-1, -1, "untouched"};
        EXPECT_EQ(writeReservation(id, c.known, c.wanted, found), c.written);
        EXPECT_EQ(reservationOf(id), c.after);
        EXPECT_EQ(text(found), c.written ? "-1/-1/untouched" : c.after);
    }
}

TEST_P(ReservationRows, ReadingARowThatIsGoneGivesNoReservation)
{
    // The id lies far above the one stored row. A missing row reads like a free one and raises no
    // error.
    EXPECT_EQ(text(readReservation(id + 1000)), "0/0/");
    run("update item_tree set reservedBy = 2, reservedFor = 5, reservedOn = 'beta' where id = " + std::to_string(id));
    EXPECT_EQ(text(readReservation(id)), "2/5/beta");
}

// Two clients, each in a transaction of its own, take the free row at the same moment:
// one holds it, the other learns who does.
TEST_P(ReservationRows, OfTwoClientsTakingAtOnceOneHoldsTheRow)
{
    // Which client comes first is left to the scheduler, so the race is run several times.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // The winner of the round before still holds the row, so it is freed first.
        run("update item_tree set reservedBy = 0, reservedFor = 0, reservedOn = '' where id = " + std::to_string(id));
        // Counts the clients that are ready; each spins until it reads 2, so neither starts while
        // the other thread is still being created.
        std::atomic<int> ready{0};
        // Minus one marks a client that never got an answer. The elements are ints because those
        // of a vector of bool may share a byte, and two threads writing them would race.
        std::vector<int> won(2, -1);
        std::vector<std::string> learnt(2);
        std::vector<std::string> failures(2);
        std::vector<std::thread> clients;
        for (int client = 0; client < 2; ++client) {
            clients.emplace_back([&, client] {
                try {
                    // The clients differ in user and computer, so the rule that lets one user take
                    // a row again on the same computer cannot let both in.
                    const Reservation mine{client + 1, 0, client == 0 ? "alpha" : "beta"};
                    ++ready;
                    while (ready < 2)
                        std::this_thread::yield();
                    // The transaction is opened inside the thread and only after the wait, so both
                    // begin at nearly the same time.
                    qor::vcl::Transaction transaction(repositoryDatabaseName);
                    Reservation found;
                    won[client] = writeReservation(id, Reservation(), mine, found);
                    learnt[client] = text(found);
                    // The loser commits as well: a refused reservation is an answer, not an
                    // exception.
                    transaction.commit();
                } catch (const std::exception& e) {
                    // An exception must not leave the thread's function, as that would end the
                    // program; its text is checked after the join.
                    failures[client] = e.what();
                }
            });
        }
        for (std::thread& client : clients)
            client.join();
        EXPECT_EQ(failures, std::vector<std::string>(2));
        // The sum is 1 only for one winner and one loser. With a client that threw, a win of the
        // other gives 1 - 1 = 0. The check is an ASSERT because the lines below rely on there
        // being a winner.
        ASSERT_EQ(won[0] + won[1], 1) << "exactly one client holds the row";
        const int winner = won[0] ? 0 : 1;
        const std::string holder = winner == 0 ? "1/0/alpha" : "2/0/beta";
        EXPECT_EQ(reservationOf(id), holder);
        // The loser's found must show the row as the winner wrote it, not the free row both
        // clients started from.
        EXPECT_EQ(learnt[1 - winner], holder) << "the other client learns who holds it";
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ReservationRows, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
