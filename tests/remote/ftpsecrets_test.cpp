// Stored passwords through the desktop's Secret Service: a private message
// bus with gnome-keyring on it (its login keyring unlocked with a known
// password), checked with secret-tool; and no service at all, where a
// password is not stored. libsecret runs in a child process, so the bus it
// connects to lives and dies with the test.
#include "platform/core/secretstore.h"
#include "remote/ftpsessions.h"

#include "testutil/sandbox.h"
#include "testutil/settingsfiles.h"
#include "testutil/waits.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace {

class FtpSecretsTest : public qvtest::SettingsFilesTest {
  protected:
    void SetUp() override {
        SettingsFilesTest::SetUp();
        const char *vars[] = {"DBUS_SESSION_BUS_ADDRESS", "HOME", "XDG_DATA_HOME"};
        env.Clear(vars);
        ::setenv("HOME", (root + "/home").c_str(), 1);
        ::mkdir((root + "/home").c_str(), 0700);
    }
    void TearDown() override {
        for (pid_t pid : {keyringPid, busPid})
            if (pid > 0)
                ::kill(pid, SIGTERM);
        env.Restore();
        SettingsFilesTest::TearDown();
    }
    // A message bus of the test's own with gnome-keyring serving secrets.
    void StartKeyring() {
        const std::string out =
            qvtest::Shell("dbus-daemon --session --fork --print-address=1 --print-pid=1 "
                          "2>/dev/null");
        const size_t nl = out.find('\n');
        ASSERT_NE(nl, std::string::npos) << out;
        bus = out.substr(0, nl);
        busPid = std::atoi(out.c_str() + nl + 1);
        ASSERT_GT(busPid, 0);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
        keyringPid =
            std::atoi(qvtest::Shell("(printf '%s' 'keyring-pw' | gnome-keyring-daemon --foreground "
                                    "--unlock --components=secrets >/dev/null 2>&1 & echo $!)")
                          .c_str());
        ASSERT_GT(keyringPid, 0);
        ASSERT_TRUE(qvtest::WaitUntil([] {
            return qvtest::Shell("dbus-send --session --print-reply --dest=org.freedesktop.DBus "
                                 "/org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner "
                                 "string:org.freedesktop.secrets 2>/dev/null")
                       .find("boolean true") != std::string::npos;
        })) << "gnome-keyring did not come up";
    }
    // Runs `body` in a child process; its exit code (the body's result).
    static int InChild(const std::function<int()> &body) {
        const pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(body());
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
    }
    std::string Lookup(const std::string &ref) {
        return qvtest::Shell("secret-tool lookup application quorvane ref '" + ref +
                             "' 2>/dev/null");
    }
    std::string Get(const std::string &section, const std::string &key) {
        return Crudini(FtpIni(), section, key);
    }
    qvtest::SavedEnv env;
    std::string bus;
    pid_t busPid = 0, keyringPid = 0;
};

TEST_F(FtpSecretsTest, ScrambledFormIsTheExactInverse) {
    const std::string texts[] = {"", "a", "pass word/with:odd@chars%2F", std::string(121, 'x'),
                                 "\xe4\xf6\xfc caf\xc3\xa9"};
    for (const std::string &t : texts) {
        const std::string stored = ScramblePassword(t);
        EXPECT_EQ(UnscramblePassword(stored), t);
        EXPECT_EQ(stored.find(t.empty() ? "\x01" : t), std::string::npos);
        EXPECT_LE(stored.size(), 259u);
    }
    EXPECT_EQ(UnscramblePassword(ScramblePassword(std::string(200, 'y'))), std::string(121, 'y'));
    for (const char *bad : {"0", "zz", "ABC"})
        EXPECT_EQ(UnscramblePassword(bad), "") << bad;
}

TEST_F(FtpSecretsTest, PasswordsGoToTheKeyringAndTheFileKeepsAReference) {
    StartKeyring();
    const int rc = InChild([] {
        StoredSession s;
        s.name = "work";
        s.host = "ftp.example.org";
        s.user = "joe";
        s.password = "pa:ss/w@rd";
        PasswordKept kept = PasswordKept::None;
        if (!WriteSession(s, &kept) || kept != PasswordKept::SecretService)
            return 1;
        StoredSession back;
        if (!ReadSession("work", back) || back.password != "pa:ss/w@rd")
            return 2;
        if (WriteFirewallPassword(2, "fw-secret") != PasswordKept::SecretService ||
            ReadFirewallPassword(2) != "fw-secret")
            return 3;
        if (WriteHttpProxyPassword(1, "proxy-secret") != PasswordKept::SecretService ||
            ReadHttpProxyPassword(1) != "proxy-secret")
            return 4;
        return 0;
    });
    ASSERT_EQ(rc, 0);
    const std::string file = qvtest::ReadFile(FtpIni());
    for (const char *secret : {"pa:ss", "fw-secret", "proxy-secret"})
        EXPECT_EQ(file.find(secret), std::string::npos) << file;
    const std::string ref = Get("work", "PasswordRef");
    EXPECT_TRUE(IsSecretRef(ref)) << ref;
    EXPECT_EQ(Lookup(ref), "pa:ss/w@rd");
    EXPECT_EQ(Lookup(Get("firewall", "PasswordRef2")), "fw-secret");
    EXPECT_EQ(Lookup(Get("firewall", "HttpPassRef")), "proxy-secret");

    // Deleting the session takes its password out of the keyring.
    ASSERT_EQ(InChild([] {
                  AddSessionName("work");
                  return DeleteSession("work") ? 0 : 1;
              }),
              0);
    EXPECT_EQ(Lookup(ref), "");
}

TEST_F(FtpSecretsTest, AnOldScrambledPasswordIsReadAndMovedOnTheNextSave) {
    StartKeyring();
    WriteFtp("[old]\nhost=h\nusername=joe\npassword=" + ScramblePassword("old-pw") +
             "\n[firewall]\nhost=fw\npassword=" + ScramblePassword("old-fw") + "\n");
    ASSERT_EQ(InChild([] {
                  StoredSession s;
                  if (!ReadSession("old", s) || s.password != "old-pw")
                      return 1;
                  if (ReadFirewallPassword(1) != "old-fw")
                      return 2;
                  if (!WriteSession(s))
                      return 3;
                  WriteFirewallPassword(1, ReadFirewallPassword(1));
                  return 0;
              }),
              0);
    const std::string file = qvtest::ReadFile(FtpIni());
    EXPECT_EQ(file.find("password="), std::string::npos) << file;
    EXPECT_EQ(Lookup(Get("old", "PasswordRef")), "old-pw");
    EXPECT_EQ(Lookup(Get("firewall", "PasswordRef")), "old-fw");
}

TEST_F(FtpSecretsTest, WithoutASecretServiceNothingIsStored) {
    // No bus at all: the private runtime folder has none either.
    ASSERT_EQ(InChild([] {
                  StoredSession s;
                  s.name = "nokeyring";
                  s.host = "h";
                  s.user = "joe";
                  s.password = "plain-secret";
                  PasswordKept kept = PasswordKept::None;
                  if (!WriteSession(s, &kept) || kept != PasswordKept::NotStored)
                      return 1;
                  StoredSession back;
                  if (!ReadSession("nokeyring", back) || !back.password.empty())
                      return 2;
                  if (WriteFirewallPassword(1, "fw") != PasswordKept::NotStored)
                      return 3;
                  std::string found;
                  return LookupSecret(NewSecretRef(), found) == SecretStatus::NoService ? 0 : 4;
              }),
              0);
    const std::string file = qvtest::ReadFile(FtpIni());
    EXPECT_EQ(file.find("plain-secret"), std::string::npos);
    EXPECT_EQ(file.find("assword"), std::string::npos) << file;
    EXPECT_EQ(file.find("PasswordRef"), std::string::npos) << file;
}

} // namespace
