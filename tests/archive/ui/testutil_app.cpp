// The archive window tests start their application the way the file
// operation window tests do: the same code, built into this program too.
#include "fileops/ui/testutil_app.cpp"
