#include "server/background_press.hpp"

#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <thread>

#include "platform/thread_priority.hpp"

namespace vorn {
namespace {

constexpr int kPressThreads = 2;

class Press {
 public:
  Press() {
    for (int i = 0; i < kPressThreads; ++i) std::thread([this] { serve(); }).detach();
  }

  void run(const std::function<void()>& work) {
    std::packaged_task<void()> task([&work] { work(); });
    std::future<void> done = task.get_future();
    {
      std::lock_guard guard(lock_);
      queue_.push_back(std::move(task));
    }
    wake_.notify_one();
    done.get();
  }

 private:
  void serve() {
    platform::lower_this_thread_priority();
    for (;;) {
      std::packaged_task<void()> task;
      {
        std::unique_lock guard(lock_);
        wake_.wait(guard, [this] { return !queue_.empty(); });
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      task();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<void()>> queue_;
};

}  // namespace

void run_in_background_press(const std::function<void()>& work) {
  // Never destroyed: its threads run until the program ends.
  static Press* const press = new Press();
  press->run(work);
}

}  // namespace vorn
