#pragma once
// Process-wide services reached through a static accessor.
//
//   class ParameterPool : public korvane::Singleton<ParameterPool> { ... };
//   ParameterPool* pool = ParameterPool::instance();
//
// The object is built on first use and deleted by destroy() at shutdown.
// A call of instance() made from inside T's own construction (directly or
// through another service's constructor) answers null instead of building a
// second object. Once the object exists, instance() is one atomic load and
// takes no lock, so real-time threads may call it. The first construction is
// guarded: two threads asking at the same moment get the same object.

#include <atomic>
#include <mutex>

namespace korvane {

template <class T>
class Singleton {
 public:
  virtual ~Singleton() = default;

  // The object, built with T's default constructor on first use; null while
  // T's constructor runs on the calling thread.
  static T* instance() {
    T* p = instance_.load(std::memory_order_acquire);
    if (p != nullptr) return p;
    return createSlow();
  }

  // Whether the object has been built and not destroyed since.
  static bool exists() { return exists_.load(std::memory_order_acquire); }

  // Deletes the object if there is one; a later instance() builds a fresh one.
  static void destroy() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    T* p = instance_.load(std::memory_order_acquire);
    if (p == nullptr) return;
    delete p;
    instance_.store(nullptr, std::memory_order_release);
    exists_.store(false, std::memory_order_release);
    creating_ = false;
  }

  // Forgets the object without deleting it (for a service that deletes
  // itself, such as one whose thread ends on its own) and returns it.
  static T* release() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    T* p = instance_.exchange(nullptr, std::memory_order_acq_rel);
    exists_.store(false, std::memory_order_release);
    creating_ = false;
    return p;
  }

 protected:
  Singleton() = default;
  Singleton(const Singleton&) = delete;
  Singleton& operator=(const Singleton&) = delete;

 private:
  static T* createSlow() {
    // Recursive: a constructor that reaches back to its own accessor on the
    // same thread gets here again and must see the creating flag, not block.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    T* p = instance_.load(std::memory_order_acquire);
    if (p != nullptr || creating_) return p;
    creating_ = true;
    try {
      p = new T();
    } catch (...) {
      creating_ = false;
      throw;
    }
    instance_.store(p, std::memory_order_release);
    exists_.store(true, std::memory_order_release);
    return p;
  }

  static inline std::atomic<T*> instance_{nullptr};
  static inline std::atomic<bool> exists_{false};
  static inline bool creating_ = false;  // guarded by mutex_
  static inline std::recursive_mutex mutex_;
};

}  // namespace korvane
