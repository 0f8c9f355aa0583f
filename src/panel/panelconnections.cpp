// The panel engine's link to the connection commands.
#include "panel/panelconnections.h"

PanelConnections::~PanelConnections() = default;

namespace {
PanelConnections gNoConnections;
PanelConnections *gConnections = &gNoConnections;
} // namespace

void SetPanelConnections(PanelConnections *connections) {
    gConnections = connections ? connections : &gNoConnections;
}

PanelConnections &PanelConnectionsRef() {
    return *gConnections;
}
