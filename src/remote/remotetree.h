// remotetree: what the tree operations of every transport share - the
// sorted name list of the current remote folder, the letter-case check of
// a name against it, and the rule for names that may be used as one path
// component (a listing is the server's word, not ours: a name with a
// separator, "." or "..", or a control character is never followed, made or
// deleted).
#pragma once

#include "remote/ftpproto.h"

#include <optional>
#include <string>
#include <vector>

// Trees deeper than this are not walked further (the rest is reported).
constexpr int kMaxRemoteTreeDepth = 64;

// Non-empty, not "." or "..", without "/", "\" or control characters.
bool IsPlainRemoteName(const std::string &name);
// Logs a listing name that a tree operation leaves alone.
void ReportSkippedName(TProtoFtp &transport, const std::string &name);
// Logs a folder below the depth bound that a tree operation leaves alone.
void ReportTooDeep(TProtoFtp &transport, const std::string &name);

// The names in the current remote folder, sorted (duplicates kept); nothing
// when the read was aborted.
std::optional<std::vector<std::string>> ListRemoteNames(TProtoFtp &transport);

enum RemoteNameMatch { NAME_ABSENT = 0, NAME_PRESENT = 1, NAME_OTHER_CASE = 2 };
// Whether `name` is in the sorted list: with the same letter case, only in
// another case, or not at all.
RemoteNameMatch FindRemoteName(const std::vector<std::string> &list, const std::string &name);

// The question about a name that is in `names` already (kind 3, or 5 for
// another letter case), asked through `asker`'s OnRequeststring: true to
// put the file under `remote` (the answer may have changed it; a changed
// name is checked again), false to leave it out. AF_CANCELLED in
// `autoFlags` ends the whole batch.
bool MayPutAs(TProtoFtp &asker, const std::vector<std::string> &names, std::string &remote,
              uint16_t &autoFlags);

// Goes back to `dir` after a step into a subfolder: to it when absolute,
// else one level up.
bool ReturnToRemoteDir(TProtoFtp &transport, const std::string &dir);
