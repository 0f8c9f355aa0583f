// The LZH format's descriptor (archiveformat.h).
#pragma once

#include "archive/archiveformat.h"

const ArchiveFormat &LzhFormat();
