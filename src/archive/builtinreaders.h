// The readers the program registers at start: ZIP, and for the other types
// that detection names but no reader lists yet, a reader that only bids (its
// listings answer LISTING_DAMAGED), so that such files are known archives.
#pragma once

// Registers them once; a type that has a reader already keeps it.
void RegisterBuiltinArchiveReaders();
// Withdraws what RegisterBuiltinArchiveReaders added.
void UnregisterBuiltinArchiveReaders();
