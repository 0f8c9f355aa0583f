// Shared set-up of the panel engine tests: a private temporary folder (also
// the config, cache and temporary folders), drive D: mapped to a folder in
// it, clean panels and options, and a host that records what the engine asked.
#pragma once

#include "panel/panel.h"
#include "panel/panelhost.h"
#include "panel/panelsettings.h"
#include "platform/core/drives.h"
#include "platform/core/locations.h"
#include "shared/filesys.h"
#include "shared/startenv.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

struct RecordingHost : PanelHost {
    int refills[2] = {0, 0};
    std::vector<unsigned> beeps;
    std::vector<int> driveAnswers; // answers of the drive question, in order
    char chosenLetter = 'c';
    int driveQuestions = 0;
    std::vector<std::string> status;
    bool escDown = false;
    void ListRefilled(int side) override { ++refills[side]; }
    void Beep(unsigned kind) override { beeps.push_back(kind); }
    int ChooseOtherDrive(char &letter) override {
        int a =
            driveQuestions < int(driveAnswers.size()) ? driveAnswers[size_t(driveQuestions)] : 2;
        ++driveQuestions;
        if (a == 1)
            letter = chosenLetter;
        return a;
    }
    bool EscapeDown() override { return escDown; }
    void StatusText(const std::string &text) override { status.push_back(text); }
};

class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = qvtest::MakeTempDir("qv-panel");
        ASSERT_FALSE(root.empty());
        for (const char *d : {"/config", "/d", "/w"})
            ::mkdir((root + d).c_str(), 0700);
        std::ofstream(root + "/config/drives.ini") << "[Drives]\nD=" << root << "/d\n";
        qvtest::UsePrivateFolders(root);
        DeclareWin32Functions();
        MainIniPath = "QORVAN.INI";
        FtpIniPath = "qvx_ftp.ini";
        DefaultRoot = "c:\\";
        StartDirLeft.clear();
        StartDirRight.clear();
        ResetOptions();
        ResetPanels();
        SetPanelHost(&host);
    }
    void TearDown() override {
        SetPanelHost(nullptr);
        ResetPanels();
        qvtest::RemoveTree(root);
    }
    static void ResetOptions() { ResetSettings(); }
    // A folder in the work area (Linux path) and its program form.
    std::string W(const std::string &name = "") const {
        return name.empty() ? root + "/w" : root + "/w/" + name;
    }
    std::string P(const std::string &name = "") const { return LinuxToProgram(W(name)); }
    void Write(const std::string &linuxPath, const std::string &text) {
        std::ofstream(linuxPath, std::ios::binary) << text;
    }
    void Mkdir(const std::string &linuxPath) { ::mkdir(linuxPath.c_str(), 0755); }
    // The names of a panel's list in order.
    static std::vector<std::string> Names(int side) {
        std::vector<std::string> out;
        tfilecollection &c = *Panels[side].collection;
        for (int i = 0; i < c.Count(); ++i)
            out.push_back(c.At(i)->GetNameText());
        return out;
    }
    static int IndexOf(int side, const std::string &name) {
        return Panels[side].collection->FindNameExact(-1, name);
    }

    std::string root;
    RecordingHost host;
};
