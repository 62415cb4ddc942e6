// The coroutine type of the drive's bus engine: a lazily started task that
// can await other tasks (the awaiting one resumes when the awaited one
// returns). Destroying a suspended task destroys the tasks it awaits, which
// is how ATN throws away whatever the engine was doing.
#pragma once

#include <coroutine>
#include <exception>
#include <type_traits>
#include <utility>

namespace sim::engine {

namespace detail {

struct PromiseBase {
    std::coroutine_handle<> continuation = std::noop_coroutine();

    std::suspend_always initial_suspend() noexcept { return {}; }
    struct Final {
        bool await_ready() noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
            return h.promise().continuation;
        }
        void await_resume() noexcept {}
    };
    Final final_suspend() noexcept { return {}; }
    // The engine throws nothing; an exception here is a bug.
    void unhandled_exception() noexcept { std::terminate(); }
};

template <class T>
struct Promise : PromiseBase {
    T value{};
    void return_value(T v) { value = std::move(v); }
};

template <>
struct Promise<void> : PromiseBase {
    void return_void() {}
};

}  // namespace detail

template <class T = void>
class [[nodiscard]] Task {
  public:
    struct promise_type : detail::Promise<T> {
        Task get_return_object() { return Task(Handle::from_promise(*this)); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { reset(); }

    void reset() {
        if (h_) h_.destroy();
        h_ = {};
    }
    // Runs a root task up to its first suspension.
    void start() { h_.resume(); }
    bool done() const { return !h_ || h_.done(); }

    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> caller) noexcept {
        h_.promise().continuation = caller;
        return h_;
    }
    T await_resume() {
        if constexpr (!std::is_void_v<T>) return std::move(h_.promise().value);
    }

  private:
    explicit Task(Handle h) : h_(h) {}
    Handle h_{};
};

}  // namespace sim::engine
