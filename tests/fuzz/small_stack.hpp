// Runs a function on a thread with a deliberately small stack, so that any
// recursion that the settings text's bounds let through overflows there at
// once and the sanitizer reports it.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdlib>

namespace vz::fuzz {

constexpr std::size_t kSmallStack = 256 * 1024;  // bytes; `ulimit -s 256`

template <class F>
void on_small_stack(F& f) {
    pthread_attr_t attr;
    pthread_t thread;
    if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, kSmallStack) != 0)
        std::abort();
    const auto run = [](void* p) -> void* {
        (*static_cast<F*>(p))();
        return nullptr;
    };
    if (pthread_create(&thread, &attr, run, &f) != 0 || pthread_join(thread, nullptr) != 0)
        std::abort();
    pthread_attr_destroy(&attr);
}

}  // namespace vz::fuzz
