// The association table: what the program's registry questions about file
// types read. It is the ini file "associations.ini" in the config folder,
// whose sections are key paths below the classes root and whose entries are
// the keys' values ("@" is the unnamed default value):
//
//   [.txt]
//   @=txtfile
//   [txtfile\shell]
//   @=open
//   [txtfile\shell\open\command]
//   @=gedit "%1"
//
// Key paths are compared without regard to case. What the table does not
// hold comes from the freedesktop MIME database: ".ext" has the MIME type
// of that extension as its value, such a type has a "shell" key with "open"
// and "shell\open\command" = xdg-open "%1" (the desktop's own choice).
#pragma once

#include <string>
#include <vector>

// The table's file (Linux path).
std::string AssociationFile();
// True when the key exists (in the table or, by the rule above, the MIME
// database).
bool AssociationKeyExists(const std::string &keyPath);
// The value `name` ("" = the default value) of a key; false when the key or
// the value is missing.
bool AssociationValue(const std::string &keyPath, const std::string &name, std::string &value);
// The names of the direct subkeys of a key, in table order (the MIME
// fallback gives "open" below "shell").
std::vector<std::string> AssociationSubkeys(const std::string &keyPath);

// Writes value `name` ("" = the default value) of a key into the table,
// making the key, so that it reads back exactly as given; false when the
// table could not be written.
bool SetAssociationValue(const std::string &keyPath, const std::string &name,
                         const std::string &value);
// Removes a key of the table with its values (keys below it stay).
bool DeleteAssociationKey(const std::string &keyPath);
// Every key the table itself holds, in table order.
std::vector<std::string> AssociationTableKeys();

// The argument vector that runs `verb` on the document `linuxPath`: the
// command of <type>\shell\<verb>\command split into words (double quotes
// group), each "%1" in a word replaced by the path and the path appended
// when no word held "%1". Empty when the table names no such command (the
// caller then asks xdg-open).
std::vector<std::string> AssociatedCommand(const std::string &linuxPath, const std::string &verb);
