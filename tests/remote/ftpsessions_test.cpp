// Stored sessions, the session list, firewall and server-type sections of
// the FTP settings file, checked with crudini, a reader of its own.
#include "remote/ftpsessions.h"

#include "testutil/sandbox.h"
#include "testutil/settingsfiles.h"

namespace {

class FtpSessionsTest : public qvtest::SettingsFilesTest {
  protected:
    void SetUp() override {
        SettingsFilesTest::SetUp();
        // No message bus: no Secret Service answers.
        const char *bus[] = {"DBUS_SESSION_BUS_ADDRESS"};
        env.Clear(bus);
    }
    void TearDown() override {
        env.Restore();
        SettingsFilesTest::TearDown();
    }
    std::string Get(const std::string &section, const std::string &key) {
        return Crudini(FtpIni(), section, key);
    }
    bool Has(const std::string &section, const std::string &key) {
        int status = 0;
        qvtest::Shell("crudini --get '" + FtpIni() + "' '" + section + "' '" + key +
                          "' >/dev/null 2>&1",
                      &status);
        return status == 0;
    }
    bool HasSection(const std::string &section) {
        int status = 0;
        qvtest::Shell("crudini --get '" + FtpIni() + "' '" + section + "' >/dev/null 2>&1",
                      &status);
        return status == 0;
    }
    StoredSession Make(const std::string &name, const std::string &host) {
        StoredSession s;
        s.name = name;
        s.host = host;
        s.user = "joe";
        return s;
    }
    void AddFour() {
        for (const char *name : {"one", "two", "three", "four"}) {
            ASSERT_TRUE(WriteSession(Make(name, std::string(name) + ".example")));
            AddSessionName(name);
        }
    }
    qvtest::SavedEnv env;
};

TEST_F(FtpSessionsTest, EveryKeyIsWrittenAndReadBack) {
    StoredSession s;
    s.name = "Work [main]=x";
    s.host = "ftp.example.org:2121";
    s.user = "joe";
    s.directory = "/pub/src";
    s.localDir = "c:\\work";
    s.initCommands = "SITE UMASK 022";
    s.hostType = "MVS";
    s.firewall = 2;
    s.passive = true;
    ASSERT_TRUE(WriteSession(s));
    const std::string section = "Work (main)-x";
    EXPECT_EQ(Get(section, "host"), "ftp.example.org:2121");
    EXPECT_EQ(Get(section, "username"), "joe");
    EXPECT_EQ(Get(section, "directory"), "/pub/src");
    EXPECT_EQ(Get(section, "localdir"), "c:\\work");
    EXPECT_EQ(Get(section, "InitCommands"), "SITE UMASK 022");
    EXPECT_EQ(Get(section, "hosttype"), "MVS");
    EXPECT_EQ(Get(section, "firewall"), "2");
    EXPECT_EQ(Get(section, "pasvmode"), "1");
    EXPECT_FALSE(Has(section, "anonymous"));
    EXPECT_FALSE(Has(section, "password"));

    // Values crudini wrote come back.
    CrudiniSet(FtpIni(), section, "directory", "/other");
    StoredSession back;
    ASSERT_TRUE(ReadSession(s.name, back));
    EXPECT_EQ(back.host, s.host);
    EXPECT_EQ(back.user, "joe");
    EXPECT_EQ(back.directory, "/other");
    EXPECT_EQ(back.localDir, s.localDir);
    EXPECT_EQ(back.initCommands, s.initCommands);
    EXPECT_EQ(back.hostType, "MVS");
    EXPECT_EQ(back.firewall, 2);
    EXPECT_TRUE(back.passive);
    EXPECT_FALSE(back.anonymous);

    // Empty texts and switches that are off leave their keys.
    s.directory.clear();
    s.localDir.clear();
    s.initCommands.clear();
    s.hostType.clear();
    s.firewall = 0;
    s.passive = false;
    ASSERT_TRUE(WriteSession(s));
    for (const char *key : {"directory", "localdir", "InitCommands", "hosttype", "firewall"})
        EXPECT_FALSE(Has(section, key)) << key;
    EXPECT_EQ(Get(section, "pasvmode"), "0");
}

TEST_F(FtpSessionsTest, AnonymousSessionsLogOnWithTheStoredAddress) {
    WriteFtp("[General]\ne-mail=me@example.org\n"
             "[a]\nhost=h1\nusername=Anonymous\n"
             "[b]\nhost=h2\nusername=joe\nanonymous=1\n"
             "[c]\nhost=h3\nusername=joe\n"
             "[d]\nhost=h4\nusername=anonymous\nanonymous=0\n"
             "[e]\nusername=joe\n");
    struct {
        const char *name;
        bool found, anonymous;
        const char *password;
    } rows[] = {
        {"a", true, true, "me@example.org"},
        {"b", true, true, "me@example.org"},
        {"c", true, false, ""},
        {"d", true, false, ""},
        {"e", false, false, ""},
        {"General", false, false, ""},
    };
    for (const auto &r : rows) {
        StoredSession s;
        EXPECT_EQ(ReadSession(r.name, s), r.found) << r.name;
        EXPECT_EQ(s.anonymous, r.anonymous) << r.name;
        EXPECT_EQ(s.password, r.password) << r.name;
    }
}

TEST_F(FtpSessionsTest, DeletingSessionTwoOfFourRenumbersTheRest) {
    AddFour();
    ASSERT_EQ(SessionNames(), (std::vector<std::string>{"one", "two", "three", "four"}));
    ASSERT_TRUE(DeleteSession("TWO"));
    EXPECT_EQ(Get("connections", "1"), "one");
    EXPECT_EQ(Get("connections", "2"), "three");
    EXPECT_EQ(Get("connections", "3"), "four");
    EXPECT_FALSE(Has("connections", "4"));
    EXPECT_FALSE(HasSection("two"));
    EXPECT_EQ(Get("three", "host"), "three.example");
    EXPECT_EQ(SessionKeyOf("four"), 3);

    // The only session left going empties the list.
    for (const char *name : {"one", "three", "four"})
        ASSERT_TRUE(DeleteSession(name));
    EXPECT_TRUE(SessionNames().empty());
    EXPECT_EQ(qvtest::Shell("crudini --get '" + FtpIni() + "' connections 2>/dev/null"), "");
    EXPECT_FALSE(HasSection("four"));
}

TEST_F(FtpSessionsTest, NewNamesTakeTheFirstEmptyKeyAndRenamesStayInPlace) {
    AddFour();
    EXPECT_EQ(AddSessionName("five"), 5);
    EXPECT_EQ(Get("connections", "5"), "five");
    // A rename keeps the key and takes the old section away.
    ASSERT_TRUE(WriteSession(Make("deux", "two.example")));
    EXPECT_EQ(RenameSession("two", "deux"), 2);
    EXPECT_EQ(Get("connections", "2"), "deux");
    EXPECT_FALSE(HasSection("two"));
    // Another letter case is the same section: nothing is deleted.
    ASSERT_TRUE(WriteSession(Make("DEUX", "two.example")));
    EXPECT_EQ(RenameSession("deux", "DEUX"), 2);
    EXPECT_TRUE(SessionExists("deux"));
    EXPECT_TRUE(SetDefaultSessionName("three"));
    EXPECT_EQ(Get("connections", "default"), "three");
    EXPECT_EQ(DefaultSessionName(), "three");
}

TEST_F(FtpSessionsTest, ProgramSectionsAreNeverSessionsNorServerTypes) {
    WriteFtp("[General]\ne-mail=a@b\nhost=x\n[firewall]\nhost=proxy\n");
    for (const char *name : {"General", "general", "firewall", "TimeZone", "connections",
                             "OldConnections", "default"}) {
        EXPECT_FALSE(WriteSession(Make(name, "h"))) << name;
        EXPECT_FALSE(WriteServerType({name, "n*", ""})) << name;
        EXPECT_FALSE(SessionExists(name)) << name;
    }
    AddSessionName("General");
    DeleteSession("General");
    EXPECT_EQ(Get("General", "e-mail"), "a@b");
    EXPECT_EQ(Get("firewall", "host"), "proxy");
}

TEST_F(FtpSessionsTest, ServerTypesAreSectionsWithATemplate) {
    ASSERT_TRUE(WriteServerType({"Odd", " nnn SSS", ""}));
    EXPECT_EQ(Get("Odd", "Template1"), "-nnn SSS");
    EXPECT_FALSE(Has("Odd", "Template2"));
    ASSERT_TRUE(WriteServerType({"Two", "n*", "SSS"}));
    ASSERT_TRUE(WriteSession(Make("sess", "h")));
    EXPECT_EQ(ServerTypeNames(), (std::vector<std::string>{"Odd", "Two"}));
    ServerTypeDef def;
    ASSERT_TRUE(ReadServerType("two", def));
    EXPECT_EQ(def.template2, "SSS");
    // A session's section is no server type to write over or delete.
    EXPECT_FALSE(WriteServerType({"sess", "n*", ""}));
    EXPECT_FALSE(DeleteServerType("sess"));
    EXPECT_TRUE(DeleteServerType("Odd"));
    EXPECT_FALSE(HasSection("Odd"));
}

TEST_F(FtpSessionsTest, ImportDeletesOnlyServerTypes) {
    WriteFtp("[General]\ne-mail=a@b\n[default]\npasvmode=1\n[connections]\n1=keep\n"
             "[keep]\nhost=h\n[Old]\nTemplate1=nnn\n[Mine]\nTemplate1=SSS\nTemplate2=n*\n");
    const std::string other = root + "/import.ini";
    qvtest::WriteFile(other, "[General]\nTemplate1=-\n[default]\nTemplate1=-\n"
                             "[connections]\nTemplate1=-\n[keep]\nTemplate1=-\n"
                             "[Old]\nTemplate1=-\n[Mine]\nTemplate1=n* SSS\n"
                             "[New]\nTemplate1=- n*\nTemplate2=dd\n[NoType]\nhost=x\n");
    std::vector<std::string> asked;
    const int found = ImportServerTypes(other, [&](const std::string &name) {
        asked.push_back(name);
        return false;
    });
    EXPECT_EQ(found, 4); // [General]..[connections] are never server types
    EXPECT_EQ(asked, (std::vector<std::string>{"Mine"}));
    EXPECT_EQ(Get("General", "e-mail"), "a@b");
    EXPECT_EQ(Get("default", "pasvmode"), "1");
    EXPECT_EQ(Get("connections", "1"), "keep");
    EXPECT_EQ(Get("keep", "host"), "h");
    EXPECT_FALSE(HasSection("Old"));
    EXPECT_EQ(Get("Mine", "Template1"), "SSS"); // the user said No
    EXPECT_EQ(Get("New", "Template1"), "- n*");
    EXPECT_EQ(Get("New", "Template2"), "dd");
    EXPECT_FALSE(HasSection("NoType"));

    ImportServerTypes(other, [](const std::string &) { return true; });
    EXPECT_EQ(Get("Mine", "Template1"), "n* SSS");
    EXPECT_FALSE(Has("Mine", "Template2"));
}

TEST_F(FtpSessionsTest, QuickConnectHistoryAndDefaults) {
    ASSERT_TRUE(AddQuickConnectHistory("ftp://joe@one.example/pub"));
    ASSERT_TRUE(AddQuickConnectHistory("two.example"));
    EXPECT_EQ(Get("OldConnections", "0"), "two.example");
    EXPECT_EQ(Get("OldConnections", "1"), "ftp://joe@one.example/pub");
    EXPECT_EQ(QuickConnectHistory().size(), 2u);
    ASSERT_TRUE(SetDefaultFirewallNr(3));
    EXPECT_EQ(Get("firewall", "default"), "3");
    EXPECT_EQ(DefaultFirewallNr(), 3);
    ASSERT_TRUE(SetDefaultFirewallNr(0));
    EXPECT_FALSE(Has("firewall", "default"));
    ASSERT_TRUE(SetDefaultPassiveMode(true));
    EXPECT_EQ(Get("default", "pasvmode"), "1");
}

} // namespace
