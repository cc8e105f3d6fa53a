// Small file helpers for the stores that live in the data folder: whole-file reads,
// writes that never leave a half-written file, and keeping a broken file aside.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace bw::files {

// Reads the whole file. False (with a reason in `error`) when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& out, std::string* error = nullptr);

bool Exists(const std::string& path);

// Replaces the file at `path` with `data` as one step: the bytes go to a temporary file
// beside it, which is flushed to the disk and then renamed over `path`. When anything
// fails, the old file is left as it was, the temporary file is removed and
// std::system_error is thrown (its text names the file).
void WriteFileAtomic(const std::string& path, std::string_view data);

// Renames an unreadable file to `path` + ".broken-YYYYMMDD-HHMMSS" (with "-2", "-3", ...
// when that name is taken) so that nothing overwrites it. Returns the new path, or an
// empty string when the file could not be moved.
std::string KeepAside(const std::string& path);

// Test hook: called before each chunk of WriteFileAtomic with the number of bytes already
// written; returning false makes that write fail as a full disk would. Empty = no hook.
void SetWriteFaultHookForTests(std::function<bool(size_t written)> hook);

}  // namespace bw::files
