// cable_bench FOLDER FILE OUT CABLE: downloads FOLDER/FILE to OUT over the
// virtual cable in the file CABLE, from a cable server in a child process
// offering FOLDER as C:. Prints the seconds the download took.
#include "platform/core/drives.h"
#include "platform/core/parport.h"
#include "platform/core/waits.h"
#include "remote/cable/lpttrans.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: cable_bench FOLDER FILE OUT CABLE\n");
        return 2;
    }
    const std::string folder = argv[1], file = argv[2], out = argv[3], cable = argv[4];
    SetWaitHook([] {});
    const pid_t server = fork();
    if (server == 0) {
        SetCablePortOpener([cable](int, int &err) { return OpenVirtualCable(cable, 1, err); });
        TLptTrans t;
        t.hostname = "LPT1";
        t.shares = {CableShare{'C', folder}};
        t.CableServerLoop(0);
        _exit(0);
    }
    SetCablePortOpener([cable](int, int &err) { return OpenVirtualCable(cable, 0, err); });
    TLptTrans client;
    client.hostname = "LPT1";
    client.UnattendedMode = true;
    int rc = 1;
    if (client.Connect() == CONNECT_OK) {
        client.ChangeDir("/C:/");
        const auto t0 = std::chrono::steady_clock::now();
        const TransferResult r = client.GetFile(false, 'I', 0, LinuxToProgram(out), file);
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (r == TRANSFER_DONE) {
            std::printf("%.3f\n", s);
            rc = 0;
        }
    }
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    return rc;
}
