// The session dialog tests start their application the way the shared
// widget tests do: the same code, built into this program too.
#include "shared/widgets/testutil_app.cpp"
