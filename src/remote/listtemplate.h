// listtemplate: listings the built-in parsers do not understand. A user's
// server type describes its lines with one or two templates, character by
// character (where the name, size, date and time stand); and a listing that
// comes as an HTML page (an FTP folder seen through a web proxy, or a web
// server's folder index) is read one link per line.
//
// Template letters:
//   n  one character of the name        v  of a VMS name (".DIR", ";1")
//   *  after n/v: the rest of the name up to a blank (to the line's end when
//      the template ends there or goes on with "\"); after a number: its rest
//   D M Y  day, month, year digits      h m s  hour, minute, second digits
//   S  size digits (blanks, "'", ",", "B" ignored; K and M multiply; decimals)
//   TTT  a month name (TTT=<36 letters>: twelve names of the user's own)
//   UUUUU  "hh:mm" (the year guessed) or a year
//   H  "P" here: after noon              p  Unix rights ("drwxr-xr-x")
//   d  directory marker ("d=<char>", or "d"/"D" in the line)
//   x  a blank or tab must stand here    !  skip to the next blank
//   $  skip blanks                       .  the name gets a "."
//   \  continue on the second line       anything else: pass one character
#pragma once

#include "remote/listparse.h"

#include <optional>
#include <string>
#include <string_view>

// Reads `first` (and `second` for a template with "\") by `tpl`. The error
// score: 0 a perfect match; an unreadable number, month or rights field adds
// 1, an unreadable name or a missing blank for "x" makes it 10, an empty
// name adds 10. More than 2 is no entry. `entry.dateTime` is -1 when no
// valid date was read.
int ParseTemplateLine(std::string_view first, std::string_view second, std::string_view tpl,
                      ListingEntry &entry, const ListingToday &today);

// One line of an HTML listing: the entry's name (percent escapes decoded,
// last path part only) and whether it is a folder; the text around the link
// for ParseHtmlEntryDetails. Nothing when the line links to no entry (no
// link, a web link, the current folder or one above it).
std::optional<std::string> ParseHtmlListing(std::string_view line, std::string_view currentPath,
                                            std::string &name, bool &isDirectory);
// Date, size ("12K", "1.5 MB", or the number before a month name) and kind
// ("DIRECTORY", "LINK") from the text around a link.
void ParseHtmlEntryDetails(std::string_view text, int64_t &dateTime, int64_t &size, uint8_t &attr,
                           const ListingToday &today);
