// The UC2 format's descriptor (archiveformat.h).
#pragma once

#include "archive/archiveformat.h"

const ArchiveFormat &Uc2Format();
