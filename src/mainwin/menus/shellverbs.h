// The actions a file type offers beside open and print: the subkeys of the
// type's "shell" key in the association table (platform/core/assoc.h).
// Folders use "directory\shell"; a file the type its extension names, else
// the extension's own "shell" key; a file without extension has none.
#pragma once

#include <string>
#include <vector>

struct ShellVerb {
    int index = 0; // position among all subkeys, also those not offered
    std::string verb;
    std::string text; // menu text: the key's value, else the verb
};

// The verbs to offer for an entry (open, print and printto left out, and
// verbs whose key has no value).
std::vector<ShellVerb> ShellVerbsOf(const std::string &name, bool directory);
// The verb at `index` among all subkeys; empty when there is none.
std::string ShellVerbAt(const std::string &name, bool directory, int index);
