// Drag and drop with a connection panel (offscreen, pyftpdlib on
// 127.0.0.1): a remote file dropped on the local panel is downloaded, a
// local file dropped on the connection panel uploaded, each after its
// question; a drop back into the same connection changes nothing.
#include "dragfixture.h"

#include "panel/panelconnections.h"
#include "remote/commands/connectiondrives.h"
#include "remote/connections.h"
#include "remote/ftppeers.h"
#include "shared/filesys.h"

#include <algorithm>
#include <fstream>

namespace {

// Answers every question with OK and keeps what was asked.
class OkToAll : public DialogProvider {
  public:
    int Ask(DialogRequest &req) override {
        asked.push_back(req);
        return req.kind == DialogKind::ButtonBox ? 2 : IDOK;
    }
    std::vector<DialogRequest> asked;
};

class DragRemote : public DragDrop {
  protected:
    void SetUp() override {
        DragDrop::SetUp();
        InstallConnectionDrives();
        srv_ = root_ / "srv";
        std::filesystem::create_directories(srv_);
        std::ofstream(srv_ / "one.txt") << "one";
        WriteConfig("qvx_ftp.ini", "[General]\r\nConnectRetries=0\r\nWaitDelay=0\r\n");
        server_ = std::make_unique<qvtest::PyFtpServer>(srv_.string(), root_.string());
        ASSERT_GT(server_->Port(), 0);
        SetDialogProvider(&ok_);
    }
    void TearDown() override {
        SetDialogProvider(&dialogs_);
        SetPanelConnections(nullptr);
        CloseAllConnections();
        server_.reset();
        DragDrop::TearDown();
    }
    std::filesystem::path srv_;
    std::unique_ptr<qvtest::PyFtpServer> server_;
    OkToAll ok_;
};

TEST_F(DragRemote, DropsDownloadFromAndUploadToAConnectionPanel) {
    TQORVANMAIN &w = ShowLeft();
    ASSERT_TRUE(
        OpenConnectionUrl(w.Handle(), "ftp://alice:secret@" + server_->Host() + "/", LeftSide));
    ASSERT_TRUE(
        Wait([this] { return IndexOf(LeftSide, "one.txt") < GetPanelItemCount(LeftSide); }));

    auto down = PanelDrag(LeftSide, {"one.txt"});
    EXPECT_TRUE(Drop(w, *down, PanelPoint(w, RightSide)));
    ASSERT_TRUE(Wait([&] { return qvtest::ReadFile((rightDir_ / "one.txt").string()) == "one"; }));
    ASSERT_FALSE(ok_.asked.empty());
    EXPECT_EQ(ok_.asked[0].text, "Download to:");

    ok_.asked.clear();
    auto up = PanelDrag(RightSide, {"c.doc"});
    EXPECT_TRUE(Drop(w, *up, PanelPoint(w, LeftSide)));
    ASSERT_TRUE(Wait([&] { return qvtest::ReadFile((srv_ / "c.doc").string()) == "c"; }));
    ASSERT_FALSE(ok_.asked.empty());
    EXPECT_EQ(ok_.asked[0].text, "Upload as:");
    EXPECT_TRUE(Exists(rightDir_ / "c.doc"));

    // Onto its own panel: nothing is asked, nothing changes.
    ok_.asked.clear();
    auto same = PanelDrag(LeftSide, {"one.txt"});
    Drop(w, *same, PanelPoint(w, LeftSide));
    QApplication::processEvents();
    EXPECT_TRUE(ok_.asked.empty());
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(srv_))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"c.doc", "one.txt"}));
}

} // namespace
