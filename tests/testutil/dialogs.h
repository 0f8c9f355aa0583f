// A dialog provider that answers every question with OK and keeps what it
// was asked, for tests of code that asks through the dialog interface.
#pragma once

#include "platform/core/dialogs.h"

#include <vector>

namespace qvtest {

class RecordingProvider : public DialogProvider {
  public:
    int Ask(DialogRequest &req) override {
        asked.push_back(req);
        return IDOK;
    }
    std::vector<DialogRequest> asked;
};

} // namespace qvtest
