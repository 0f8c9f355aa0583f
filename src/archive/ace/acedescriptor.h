// The ACE format's descriptor (archiveformat.h).
#pragma once

#include "archive/archiveformat.h"

const ArchiveFormat &AceFormat();
