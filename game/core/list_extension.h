// Shuffles and list helpers; every draw comes from the engine's one generator.
#pragma once
#include <algorithm>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/random.h"

class ArrayExtension {
 public:
  // Fisher-Yates: every order equally likely. One element draws nothing.
  template <class T>
  static void Shuffle(T* array, size_t count) {
    for (size_t k = count; k-- > 1;) {
      size_t j = static_cast<size_t>(bw::Random::Range(0, static_cast<int>(k + 1)));
      std::swap(array[k], array[j]);
    }
  }
  template <class T, size_t N>
  static void Shuffle(T (&array)[N]) {
    Shuffle(array, N);
  }
  template <class T, size_t E>
  static void Shuffle(std::span<T, E> array) {
    Shuffle(array.data(), array.size());
  }
  // std::array, std::vector and other contiguous containers.
  template <class C>
  static void Shuffle(C& array) requires requires { array.data(); array.size(); } {
    Shuffle(array.data(), array.size());
  }
};

class ListExtension {
 public:
  // The simple swap-with-any shuffle (its orders are not all equally likely); the same list.
  template <class T>
  static std::vector<T>& Shuffle(std::vector<T>& list) {
    const int count = static_cast<int>(list.size());
    for (int index = 0; index < count; ++index) {
      int j = bw::Random::Range(0, count);
      std::swap(list[static_cast<size_t>(index)], list[static_cast<size_t>(j)]);
    }
    return list;
  }

  template <class T>
  static void AddToNotDuplicate(std::vector<T>& list, const T& element) {
    if (std::find(list.begin(), list.end(), element) == list.end()) list.push_back(element);
  }

  // The element at `targetNo`, removed from the list (its first occurrence). Outside the
  // list: the error is logged and std::out_of_range thrown; the list is unchanged.
  template <class T>
  static T GetAndRemove(std::vector<T>& list, int targetNo) {
    if (targetNo < 0 || targetNo >= static_cast<int>(list.size())) {
      bw::Log::Error("リストの範囲を超えています！(ListCount : " + std::to_string(list.size()) +
                     ", No : " + std::to_string(targetNo) + ")");
      throw std::out_of_range("GetAndRemove: index " + std::to_string(targetNo) + " outside a list of " +
                              std::to_string(list.size()));
    }
    T item = list[static_cast<size_t>(targetNo)];
    RemoveFirst(list, item, static_cast<size_t>(targetNo));
    return item;
  }
  template <class T>
  static T Dequeue(std::vector<T>& list) {
    return GetAndRemove(list, 0);
  }
  template <class T>
  static T Pop(std::vector<T>& list) {
    return GetAndRemove(list, static_cast<int>(list.size()) - 1);
  }

  // A uniformly drawn element. An empty list: the error is logged and std::out_of_range thrown.
  template <class T>
  static const T& GetAtRandom(const std::vector<T>& list) {
    if (list.empty()) {
      bw::Log::Error("リストが空です！");
      throw std::out_of_range("GetAtRandom: empty list");
    }
    return list[static_cast<size_t>(bw::Random::Range(0, static_cast<int>(list.size())))];
  }
  template <class T>
  static T GetAndRemoveAtRandom(std::vector<T>& list) {
    if (list.empty()) {
      bw::Log::Error("リストが空です！");
      throw std::out_of_range("GetAndRemoveAtRandom: empty list");
    }
    size_t index = static_cast<size_t>(bw::Random::Range(0, static_cast<int>(list.size())));
    T item = list[index];
    RemoveFirst(list, item, index);
    return item;
  }

 private:
  template <class T>
  static void RemoveFirst(std::vector<T>& list, const T& item, size_t fallbackIndex) {
    if constexpr (std::equality_comparable<T>) {
      auto it = std::find(list.begin(), list.end(), item);
      if (it != list.end()) {
        list.erase(it);
        return;
      }
    }
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(fallbackIndex));
  }
};
