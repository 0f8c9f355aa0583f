// The ZIP format's descriptor (archiveformat.h).
#pragma once

#include "archive/archiveformat.h"

const ArchiveFormat &ZipFormat();
