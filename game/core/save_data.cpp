/*
 * Keeps string records in an insertion-ordered map and moves them to and from one JSON file.
 * Construction loads the file; later setters and removals change memory only, until Save, Close or
 * the destructor writes the whole map. Numbers are stored as text and parsed again at each read. A
 * file that cannot be read or parsed is moved aside, and if that fails, mustKeepAside_ makes Save
 * retry the move before it may write. The static facade owns a single store, created on demand and
 * dropped by Close or Discard.
 */
#include "game/core/save_data.h"

#include <charconv>
#include <system_error>

#include "engine/core/log.h"
#include "engine/platform/file_util.h"
#include "engine/platform/platform.h"

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Returns a view into the caller's text, so that text must outlive the result. The number getters
// need it because std::from_chars rejects leading blanks and stops at trailing ones.
std::string_view Trim(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}

// Reads an array of strings; false when the member is not that.
bool ReadStringArray(jsonio::Reader& r, std::vector<std::string>& out) {
  // A false return can leave some elements already in out; ParseFile then reports a reason and
  // Load drops the whole wrapper.
  if (r.Peek() != jsonio::Type::Array) return false;
  r.BeginArray();
  while (r.NextElement()) {
    if (r.Peek() != jsonio::Type::String) return false;
    out.emplace_back();
    if (!r.ReadString(out.back())) return false;
  }
  // The loop also ends when the reader hits an error, so only failed() tells a finished array from
  // a broken one.
  return !r.failed();
}

// Parses the file's text into the wrapper; an empty string on success, else the reason.
std::string ParseFile(std::string_view text, Serialization<std::string, std::string>& wrapper) {
  // FileText writes this mark at the start, and it has to go before the JSON reader sees the text.
  if (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  jsonio::Reader r(text);
  if (r.Peek() != jsonio::Type::Object) return "it is not a JSON object";
  bool haveKeys = false, haveValues = false;
  r.BeginObject();
  std::string key;
  while (r.NextMember(key)) {
    // The have flags make the first list win: a second "keys" member falls through to SkipValue
    // instead of appending to the first and shifting the pairing with values.
    if (key == "keys" && !haveKeys) {
      // A reader error means malformed JSON and is passed on; otherwise the JSON was readable but
      // of the wrong type.
      if (!ReadStringArray(r, wrapper.keys)) return r.failed() ? r.error() : "\"keys\" is not a list of texts";
      haveKeys = true;
    } else if (key == "values" && !haveValues) {
      if (!ReadStringArray(r, wrapper.values)) return r.failed() ? r.error() : "\"values\" is not a list of texts";
      haveValues = true;
    } else {
      r.SkipValue();
    }
  }
  if (r.failed()) return r.error();
  if (!r.AtEnd()) return "there is text after the JSON object";
  if (!haveKeys || !haveValues) return "it lacks the \"keys\" and \"values\" lists";
  return {};
}

}  // namespace

SaveData::SaveDataBase::SaveDataBase(std::string p, std::string f) : path(std::move(p)), fileName(std::move(f)) {
  Load();
}

// Destructors are noexcept by default, so an exception escaping from Save would end the program
// through std::terminate.
SaveData::SaveDataBase::~SaveDataBase() {
  if (!saveOnDestroy_) return;
  try {
    Save();
  } catch (...) {
    // Process end: nobody left to tell.
  }
}

void SaveData::SaveDataBase::Load() {
  saveDictionary.Clear();
  const std::string full = FullPath();
  // A missing file is the normal first run: the store stays empty and nothing is logged.
  if (!bw::files::Exists(full)) return;

  std::string text, error;
  Serialization<std::string, std::string> wrapper;
  std::string problem;
  if (!bw::files::ReadWholeFile(full, text, &error)) {
    problem = "cannot be read (" + error + ")";
  } else if (std::string why = ParseFile(text, wrapper); !why.empty()) {
    problem = "is damaged: " + why;
  }
  if (problem.empty()) {
    // Pairs the lists by index. Keys [a, b, a] with values [1, 2, 3] give a=1 and b=2 with one
    // repeat; three keys with two values give two entries.
    int repeats = wrapper.OnAfterDeserialize();
    saveDictionary = std::move(wrapper.target);
    if (repeats > 0)
      bw::Log::Warning("Save file " + full + " lists " + std::to_string(repeats) +
                       " key(s) twice; the first value of each was kept");
    return;
  }
  keptAside_ = bw::files::KeepAside(full);
  if (keptAside_.empty()) {
    // The unreadable file still sits at the save path, so Save has to move it before writing
    // there.
    mustKeepAside_ = true;
    bw::Log::Error("Save file " + full + " " + problem +
                   "; it could not be moved aside and will not be overwritten; starting with an empty store");
  } else {
    bw::Log::Warning("Save file " + full + " " + problem + "; kept it as " + keptAside_ +
                     " and started with an empty store");
  }
}

void SaveData::SaveDataBase::LogUnreadable(const std::string& key, const std::string& error) const {
  bw::Log::Warning("Stored record \"" + key + "\" cannot be read (" + error + "); using defaults");
}

void SaveData::SaveDataBase::keyCheck(const std::string& _key) {
  if (_key.empty()) throw std::invalid_argument("invalid key!!");
}

void SaveData::SaveDataBase::SetString(const std::string& key, std::string value) {
  keyCheck(key);
  saveDictionary.Set(key, std::move(value));
}

std::string SaveData::SaveDataBase::GetString(const std::string& key, const std::string& _default) const {
  keyCheck(key);
  const std::string* v = saveDictionary.Find(key);
  return v ? *v : _default;
}

void SaveData::SaveDataBase::SetInt(const std::string& key, int value) {
  keyCheck(key);
  // The longest int text, "-2147483648", has 11 characters, so 16 bytes suffice and the conversion
  // cannot run out of room. No terminator is written, hence the length taken from r.ptr.
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  saveDictionary.Set(key, std::string(buf, r.ptr));
}

// The default covers an absent key only; stored text that is not a whole int gives 0. " +12 "
// reads as 12, while "12.5" stops at the point and gives 0, as does a number too large for int.
int SaveData::SaveDataBase::GetInt(const std::string& key, int _default) const {
  keyCheck(key);
  const std::string* v = saveDictionary.Find(key);
  if (!v) return _default;
  std::string_view s = Trim(*v);
  // std::from_chars accepts a minus sign but not a plus.
  if (s.starts_with('+')) s.remove_prefix(1);
  int out = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return 0;
  return out;
}

void SaveData::SaveDataBase::SetFloat(const std::string& key, float value) {
  keyCheck(key);
  saveDictionary.Set(key, jsonio::FloatText(value));
}

// Follows the rules of GetInt: _default for an absent key, 0 for text that does not parse to its
// end, so "1.5x" gives 0 and not 1.5.
float SaveData::SaveDataBase::GetFloat(const std::string& key, float _default) const {
  keyCheck(key);
  const std::string* v = saveDictionary.Find(key);
  if (!v) return _default;
  std::string_view s = Trim(*v);
  if (s.starts_with('+')) s.remove_prefix(1);
  float out = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return 0.0f;
  return out;
}

void SaveData::SaveDataBase::Remove(const std::string& key) {
  keyCheck(key);
  saveDictionary.Remove(key);
}

// Unlike the getters, an empty key is answered with false here and does not throw.
bool SaveData::SaveDataBase::ContainsKey(const std::string& _key) const {
  return !_key.empty() && saveDictionary.Contains(_key);
}

// Returns copies in insertion order, so a caller may remove entries while walking the result.
std::vector<std::string> SaveData::SaveDataBase::Keys() const {
  std::vector<std::string> out;
  out.reserve(saveDictionary.size());
  for (auto& e : saveDictionary) out.push_back(e.first);
  return out;
}

void SaveData::SaveDataBase::Clear() { saveDictionary.Clear(); }

// The pointer leads into the map's vector, so adding or removing a key, or clearing the store, can
// leave it dangling.
const std::string* SaveData::SaveDataBase::GetJsonString(const std::string& key) const {
  keyCheck(key);
  return saveDictionary.Find(key);
}

std::string SaveData::SaveDataBase::FileText() const {
  // 24 is the fixed text: 9 characters for the opening up to the first bracket, 12 between the
  // lists and 3 for the end with its line feed. The 2 added per entry allows for one comma in each
  // list.
  size_t size = kBom.size() + 24;
  for (auto& [k, v] : saveDictionary) size += jsonio::QuotedSize(k) + jsonio::QuotedSize(v) + 2;
  std::string out;
  out.reserve(size);
  out += kBom;
  // The map wrapper's JSON, written straight from the map (no copies of the values).
  out += "{\"keys\":[";
  bool first = true;
  for (auto& e : saveDictionary) {
    if (!first) out += ',';
    first = false;
    jsonio::AppendQuoted(out, e.first);
  }
  out += "],\"values\":[";
  first = true;
  // Walks the map in the same order as the keys loop; loading matches keys to values by position
  // alone.
  for (auto& e : saveDictionary) {
    if (!first) out += ',';
    first = false;
    jsonio::AppendQuoted(out, e.second);
  }
  out += "]}\n";
  return out;
}

void SaveData::SaveDataBase::Save() {
  const std::string full = FullPath();
  if (mustKeepAside_) {
    // Never replace the only copy of an unreadable file: move it aside first.
    if (bw::files::Exists(full)) {
      keptAside_ = bw::files::KeepAside(full);
      if (keptAside_.empty())
        throw std::runtime_error("the unreadable save file " + full + " could not be moved aside; not overwriting it");
      bw::Log::Warning("Kept the unreadable save file as " + keptAside_);
    }
    // Reached only once the old file is moved or gone. A failed move throws above with the flag
    // still set, so the next Save tries again.
    mustKeepAside_ = false;
  }
  bw::files::WriteFileAtomic(full, FileText());
}

// --- facade ------------------------------------------------------------------

std::unique_ptr<SaveData::SaveDataBase>& SaveData::instance() {
  static std::unique_ptr<SaveDataBase> db;
  return db;
}

// FullPath joins folder and name without a separator, hence the "/" added here. Company A and
// product B give the file name "A.B.savedata.json".
SaveData::SaveDataBase& SaveData::Savedatabase() {
  auto& db = instance();
  if (!db) {
    std::string path = bw::Platform::persistentDataPath() + "/";
    std::string fileName = bw::Platform::companyName() + "." + bw::Platform::productName() + ".savedata.json";
    db = std::make_unique<SaveDataBase>(std::move(path), std::move(fileName));
  }
  return *db;
}

bool SaveData::IsCreated() { return instance() != nullptr; }

void SaveData::Close() {
  auto& db = instance();
  if (!db) return;
  // Set before Save so that the destructor run by reset() does not write a second time. If Save
  // throws, reset() is not reached and the store stays in memory, so Close can be called again.
  db->DiscardOnDestroy();
  db->Save();
  db.reset();
}

void SaveData::Discard() {
  auto& db = instance();
  if (!db) return;
  // Without this, reset() would run the destructor's save and write the data that is meant to be
  // dropped.
  db->DiscardOnDestroy();
  db.reset();
}
