// The formats the program knows (archiveformat.h) and the registration of
// their readers at start.
#pragma once

// Registers the reader of every format once; a type that has a reader
// already keeps it.
void RegisterBuiltinArchiveReaders();
// Withdraws what RegisterBuiltinArchiveReaders added.
void UnregisterBuiltinArchiveReaders();
