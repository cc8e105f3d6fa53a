// A value that calls its subscribers every time it is set (also to the same value).
#pragma once
#include <functional>
#include <utility>
#include <vector>

template <class T>
class NotificationObject {
 public:
  using Handler = std::function<void(const T&)>;

  NotificationObject() = default;
  explicit NotificationObject(T value) { Value(std::move(value)); }
  ~NotificationObject() { Dispose(); }
  NotificationObject(const NotificationObject&) = delete;
  NotificationObject& operator=(const NotificationObject&) = delete;

  const T& Value() const { return data; }
  void Value(T value) {
    data = std::move(value);
    Notice();
  }

  // Calls every subscriber with the current value, in subscription order. A handler
  // that subscribes or unsubscribes others during the call changes the next round only.
  void Notice() {
    if (action.empty()) return;
    auto snapshot = action;
    for (auto& [id, fn] : snapshot)
      if (fn) fn(data);
  }

  // Returns an id for Unsubscribe. A handler subscribed twice runs twice.
  int Subscribe(Handler fn) {
    int id = nextId_++;
    action.emplace_back(id, std::move(fn));
    return id;
  }
  void Unsubscribe(int id) {
    for (auto it = action.begin(); it != action.end(); ++it)
      if (it->first == id) {
        action.erase(it);
        return;
      }
  }
  size_t subscriberCount() const { return action.size(); }
  void Dispose() { action.clear(); }

  T data{};
  std::vector<std::pair<int, Handler>> action;

 private:
  int nextId_ = 1;
};
