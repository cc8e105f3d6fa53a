// The game's keyed save store: string keys to string values (records as JSON text),
// kept in memory and written as one file in the data folder when asked.
//
//   SaveData::SetClass(SetupData::SAVE_DATA_NAME, SetupData::setupData);
//   SaveData::Save();
//
// The file: UTF-8 with a byte-order mark, one compact JSON line {"keys":[...],"values":[...]}
// and a line feed. It is replaced in one step (temporary file, flushed, renamed), so an
// interrupted save leaves the previous file. A file that exists but cannot be read is
// moved aside (".broken-<time>"), logged, and the store starts empty.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/core/record_json.h"
#include "game/core/serialization.h"

class SaveData {
 public:
  class SaveDataBase {
   public:
    // Sets the folder (with a trailing "/") and the file name, then loads the file.
    SaveDataBase(std::string path, std::string fileName);
    // Saves once more, unless DiscardOnDestroy() was called. Errors are swallowed here.
    ~SaveDataBase();
    SaveDataBase(const SaveDataBase&) = delete;
    SaveDataBase& operator=(const SaveDataBase&) = delete;

    const std::string& Path() const { return path; }
    void SetPath(std::string p) { path = std::move(p); }
    const std::string& FileName() const { return fileName; }
    void SetFileName(std::string f) { fileName = std::move(f); }
    std::string FullPath() const { return path + fileName; }

    template <class T>
    void SetClass(const std::string& key, const T& obj) {
      keyCheck(key);
      saveDictionary.Set(key, jsonio::ToJson(obj));
    }
    // A new record parsed from the stored text, or `_default` when the key is absent or
    // the stored text is not a record (logged).
    template <class T>
    T GetClass(const std::string& key, T _default) const {
      keyCheck(key);
      const std::string* text = saveDictionary.Find(key);
      if (!text) return _default;
      T rec{};
      std::string error;
      if (!jsonio::FromJson(*text, rec, &error)) {
        LogUnreadable(key, error);
        return _default;
      }
      return rec;
    }
    template <class T>
    void SetList(const std::string& key, const std::vector<T>& list) {
      keyCheck(key);
      saveDictionary.Set(key, jsonio::ListToJson(list));
    }
    template <class T>
    std::vector<T> GetList(const std::string& key, std::vector<T> _default) const {
      keyCheck(key);
      const std::string* text = saveDictionary.Find(key);
      if (!text) return _default;
      std::vector<T> list;
      std::string error;
      if (!jsonio::ListFromJson(*text, list, &error)) {
        LogUnreadable(key, error);
        return _default;
      }
      return list;
    }

    void SetString(const std::string& key, std::string value);
    std::string GetString(const std::string& key, const std::string& _default = "") const;
    void SetInt(const std::string& key, int value);
    int GetInt(const std::string& key, int _default = 0) const;
    void SetFloat(const std::string& key, float value);
    float GetFloat(const std::string& key, float _default = 0.0f) const;
    void Remove(const std::string& key);
    bool ContainsKey(const std::string& _key) const;
    std::vector<std::string> Keys() const;
    void Clear();
    // Writes the whole map. Throws std::system_error (or std::runtime_error when an
    // unreadable old file could not be kept aside) and leaves the old file as it was.
    void Save();

    // The stored value, or null when `key` is absent.
    const std::string* GetJsonString(const std::string& key) const;
    // Throws std::invalid_argument("invalid key!!") for an empty key.
    static void keyCheck(const std::string& _key);

    // Where an unreadable file found at load was moved (empty when none was).
    const std::string& keptAsidePath() const { return keptAside_; }
    void DiscardOnDestroy() { saveOnDestroy_ = false; }
    // The file's text for the current map (what Save writes).
    std::string FileText() const;

   private:
    void Load();
    void LogUnreadable(const std::string& key, const std::string& error) const;

    std::string path;
    std::string fileName;
    OrderedMap<std::string, std::string> saveDictionary;
    std::string keptAside_;
    bool mustKeepAside_ = false;  // an unreadable file is still at the save path
    bool saveOnDestroy_ = true;
  };

  // The one store, created (and loaded) on first use.
  static SaveDataBase& Savedatabase();
  static bool IsCreated();
  // Save and drop the store (process end).
  static void Close();
  // Drop the store without saving (tests; a change of data folder).
  static void Discard();

  template <class T>
  static void SetClass(const std::string& key, const T& obj) {
    Savedatabase().SetClass(key, obj);
  }
  template <class T>
  static T GetClass(const std::string& key, T _default) {
    return Savedatabase().GetClass(key, std::move(_default));
  }
  template <class T>
  static void SetList(const std::string& key, const std::vector<T>& list) {
    Savedatabase().SetList(key, list);
  }
  template <class T>
  static std::vector<T> GetList(const std::string& key, std::vector<T> _default) {
    return Savedatabase().GetList(key, std::move(_default));
  }
  static void SetString(const std::string& key, std::string value) { Savedatabase().SetString(key, std::move(value)); }
  static std::string GetString(const std::string& key, const std::string& _default = "") {
    return Savedatabase().GetString(key, _default);
  }
  static void SetInt(const std::string& key, int value) { Savedatabase().SetInt(key, value); }
  static int GetInt(const std::string& key, int _default = 0) { return Savedatabase().GetInt(key, _default); }
  static void SetFloat(const std::string& key, float value) { Savedatabase().SetFloat(key, value); }
  static float GetFloat(const std::string& key, float _default = 0.0f) {
    return Savedatabase().GetFloat(key, _default);
  }
  static void Remove(const std::string& key) { Savedatabase().Remove(key); }
  static bool ContainsKey(const std::string& _key) { return Savedatabase().ContainsKey(_key); }
  static std::vector<std::string> Keys() { return Savedatabase().Keys(); }
  static void Clear() { Savedatabase().Clear(); }
  static void Save() { Savedatabase().Save(); }

 private:
  static std::unique_ptr<SaveDataBase>& instance();
};
