// What an external packer is asked to do and the command that does it: the
// job (packer type, action, archive, names, switches), and the argument list
// with its list file. The formats build their lines from a job
// (archiveformat.h); the archive commands run them (commands/packerrun.h).
#pragma once

#include <string>
#include <vector>

enum class PackerAction {
    Add,         // pack files into the archive
    Move,        // pack them and delete the sources
    Extract,     // unpack with the paths stored in the archive
    ExtractFlat, // unpack without paths
    Test,        // test the entries
    Delete,      // delete entries from the archive
};

struct PackerJob {
    int packerType = 0; // PackerType; 6 and 7 count as ZIP
    PackerAction action = PackerAction::Add;
    std::string archive; // absolute Linux path of the archive
    // Packing: the folder the names are relative to (the packer runs there).
    // Unpacking: the target folder. Testing, deleting: unused. Absolute:
    // other runs start in a work folder of their own.
    std::string folder;
    // Packing: "/"-separated names below `folder`. Other actions: entries as
    // the archive lists them ("\"-separated, a directory with a trailing
    // "\"); none for unpacking or testing means the whole archive.
    std::vector<std::string> names;
    bool keepPaths = true; // packing: store the names' folders
    bool recurse = true;   // packing: a folder with everything below it, else its files only
    bool overwrite = false;
    bool hidden = false;               // packing: some names are hidden or system files
    std::string password;              // not empty: handed to the packer through its environment
    bool askPassword = false;          // the packer asks for the password itself
    std::vector<std::string> switches; // typed by the user behind the archive or target
};

struct PackerCommand {
    std::vector<std::string> argv;      // the program, then each argument as it is
    std::string workDir;                // Linux path; empty: a new work folder of its own
    std::vector<std::string> secretEnv; // NAME=value entries for the packer's environment
};

struct PackerLine {
    PackerCommand command;
    std::string listText; // the list file's bytes; empty when the names are arguments
};
