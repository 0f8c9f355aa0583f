// What the panel engine asks of connections when a panel goes to a
// connection drive ("n:" followed by the remote directory) or back into one
// from its history. The connection commands (remote/commands) install the
// real implementation at start; without one (tests of the panel engine,
// benchmarks) every slot is free: nothing can be listed or opened, so a
// panel falls back to its last local directory.
#pragma once

#include <string>

class PanelConnections {
  public:
    virtual ~PanelConnections();
    // Reads the remote directory that `path` names into the panel on `side`
    // (mask, caret and top row kept with `keepPos`). False when the slot is
    // not connected or its directory could not be read.
    virtual bool ListConnectionDir(const std::string &path, const std::string &mask, int side,
                                   bool keepPos) {
        return false;
    }
    // A history entry's URL ("ftp://user@host/dir/" or "port://..."):
    // switches an open slot with the same host and user to its directory and
    // lists it into the panel. False when there is no such slot.
    virtual bool ReuseConnectionForUrl(const std::string &url, int side) { return false; }
    // Opens a new connection for the URL (which may begin with a blank, a
    // firewall number and a blank) into the panel; false when none opened.
    virtual bool OpenConnectionUrl(const std::string &url, int side) { return false; }
    // A reread of the panel's remote folder: the next listing comes from the
    // server, not from what was kept of the last one.
    virtual void ForgetListing(int side) {}
};

// nullptr: back to the answers of free slots.
void SetPanelConnections(PanelConnections *connections);
PanelConnections &PanelConnectionsRef();
