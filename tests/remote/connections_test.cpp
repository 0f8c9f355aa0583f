// The slot table: which transports it holds, what it answers for them and
// for free slots, and how it lets them go.
#include "remote/connections.h"
#include "testutil/faketransport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using qvtest::FakeTransport;

// The table lives outside the fixture and outlasts each test, so every test must hand it on empty
// to the next one.
class SlotTable : public ::testing::Test {
  protected:
    // The transports hold the address of alive_, so they have to be gone before the fixture and
    // its counter are destroyed.
    void TearDown() override { CloseAllConnections(); }
    // A transport in `slot`, owned by the table; the pointer stays for inspection.
    FakeTransport *Put(ConnectionSlot slot, const std::string &host, const std::string &user,
                       TransportKind kind = TransportKind::Ftp, const std::string &session = {}) {
        auto t = std::make_unique<FakeTransport>(&alive_);
        t->hostname = host;
        t->username = user;
        // The plain pointer is taken before the move, because t is empty afterwards. It stays
        // valid only while the slot holds the transport.
        FakeTransport *raw = t.get();
        // ASSERT_TRUE cannot stand here: it returns without a value, and this method returns a
        // pointer.
        EXPECT_TRUE(InstallSlotTransport(slot, std::move(t), kind, session));
        return raw;
    }
    // Counts the fake transports that exist, so a test can tell whether the table destroyed one or
    // merely forgot it.
    int alive_ = 0;
};

TEST_F(SlotTable, FreeAndInvalidSlotsGiveNeutralAnswers) {
    EXPECT_EQ(GetOpenConnectionMask(), 0);
    EXPECT_EQ(FindFreeSlot(), 0);
    // 0 and 9 are the ends of the valid range and are free here; -1 and 10 lie just outside it,
    // and 48 far outside.
    for (ConnectionSlot slot : {-1, 0, 9, 10, 48}) {
        EXPECT_EQ(GetSlotTransport(slot), nullptr) << slot;
        EXPECT_FALSE(IsSlotConnected(slot) || IsSlotAborted(slot) || IsSlotCable(slot)) << slot;
        // The joined text is empty only if all five answers are, so one comparison covers them.
        EXPECT_EQ(GetSlotHost(slot) + GetConnectionHost(slot) + GetConnectionUser(slot) +
                      GetConnectionCaption(slot) + GetSlotDir(slot),
                  "")
            << slot;
        // The URL prefix is the one text that is not empty for a free slot: plain FTP is the
        // default.
        EXPECT_EQ(GetConnectionUrlPrefix(slot), "ftp://") << slot;
        EXPECT_EQ(GetConnectionFirewallNr(slot), 0) << slot;
        EXPECT_FALSE(ChangeSlotDir(slot, "/")) << slot;
        // Freeing a slot that is free or out of range must do nothing; the call has no result to
        // check, so it only has to return.
        FreeConnectionSlot(slot);
    }
}

TEST_F(SlotTable, HoldsOneTransportPerSlot) {
    Put(0, "a.example", "anonymous");
    Put(3, "b.example", "me");
    // One bit for each slot in use: slot 0 gives 1 and slot 3 gives 8, together 9.
    EXPECT_EQ(GetOpenConnectionMask(), 0x0009);
    EXPECT_EQ(FindFreeSlot(), 1);
    EXPECT_EQ(alive_, 2);

    // A taken slot and a number outside 0..9 refuse, and the transport offered goes.
    for (ConnectionSlot slot : {3, 10, -1})
        EXPECT_FALSE(InstallSlotTransport(slot, std::make_unique<FakeTransport>(&alive_)));
    // Slot 5 is free, so it is the null transport alone that causes this refusal.
    EXPECT_FALSE(InstallSlotTransport(5, nullptr));
    EXPECT_EQ(alive_, 2);
    // The refused install into slot 3 must not have replaced the transport that was there.
    EXPECT_EQ(GetSlotHost(3), "b.example");

    // Fills the other eight slots, which brings the table to ten transports and leaves no free
    // number.
    for (ConnectionSlot slot = 0; slot < ConnectionSlotCount; ++slot)
        if (slot != 0 && slot != 3)
            Put(slot, "h", "u");
    EXPECT_EQ(FindFreeSlot(), -1);
    FreeConnectionSlot(3);
    // Ten transports less the one in slot 3. The count shows that freeing a slot destroys its
    // transport at once.
    EXPECT_EQ(alive_, 9);
    EXPECT_EQ(FindFreeSlot(), 3);
}

TEST_F(SlotTable, AnswersFromItsTransport) {
    // The capitals check that the anonymous user is recognised in any letter case: the user is
    // then answered as empty and the caption is the host alone.
    FakeTransport *anon = Put(0, "ftp.example.org", "ANONYMOUS");
    FakeTransport *user = Put(1, "files.example.org", "joe");
    FakeTransport *cable = Put(2, "LPT1", "guest", TransportKind::Cable);
    Put(4, "h.example", "joe", TransportKind::HttpProxy, "My site");
    user->FirewallNr = 3;
    // Makes /home/joe the folder this fake can change to; /nowhere is not entered, so the later
    // change to it fails.
    user->dirs["/home/joe"] = {};
    anon->SetConnected(false);
    cable->AbortTransfer();

    EXPECT_FALSE(IsSlotConnected(0));
    EXPECT_TRUE(IsSlotConnected(1));
    EXPECT_TRUE(IsSlotAborted(2));
    EXPECT_FALSE(IsSlotAborted(1));
    EXPECT_TRUE(IsSlotCable(2));
    EXPECT_FALSE(IsSlotCable(4));

    struct Case {
        ConnectionSlot slot;
        const char *user, *prefix, *caption;
    } cases[] = {
        {0, "", "ftp://", "ftp.example.org"},
        {1, "joe", "ftp://", "joe@files.example.org"},
        {2, "guest", "port://", "guest@LPT1"},
        {4, "joe", "ftp://", "My site"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GetConnectionUser(c.slot), c.user) << c.slot;
        EXPECT_EQ(GetConnectionUrlPrefix(c.slot), c.prefix) << c.slot;
        EXPECT_EQ(GetConnectionCaption(c.slot), c.caption) << c.slot;
    }
    EXPECT_EQ(GetConnectionHost(1), "files.example.org");
    EXPECT_EQ(GetConnectionFirewallNr(1), 3);

    EXPECT_EQ(GetSlotDir(1), "/");
    EXPECT_TRUE(ChangeSlotDir(1, "/home/joe"));
    EXPECT_EQ(GetSlotDir(1), "/home/joe");
    EXPECT_FALSE(ChangeSlotDir(1, "/nowhere"));
    // A refused change leaves the folder as it was, not empty and not set to the name asked for.
    EXPECT_EQ(GetSlotDir(1), "/home/joe");
}

TEST_F(SlotTable, ProgramEndDisconnectsAndFreesEverySlot) {
    int disconnects = 0;
    // Both transports add to the same counter, so 2 means that each was asked once or one of them
    // twice; with alive_ at 0 both are also gone.
    Put(0, "a", "u")->disconnects = &disconnects;
    FakeTransport *lost = Put(7, "b", "u");
    lost->disconnects = &disconnects;
    lost->SetConnected(false); // asked all the same; the answer does not matter
    CloseAllConnections();
    EXPECT_EQ(disconnects, 2);
    EXPECT_EQ(alive_, 0);
    EXPECT_EQ(GetOpenConnectionMask(), 0);
}

} // namespace
