// Runs a function on a thread of a given stack size and waits for it, for the tests of work
// deeper than a thread's stack.
#pragma once

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstddef>

// fn(arg) on a new thread of `stack` bytes of stack, waited for.
inline void onThreadWithStack(size_t stack, void (*fn)(void*), void* arg) {
    struct Start {
        void (*fn)(void*);
        void* arg;
    } start{fn, arg};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack);
    pthread_t t;
    const int made = pthread_create(
        &t, &attr,
        [](void* p) -> void* {
            Start* s = static_cast<Start*>(p);
            s->fn(s->arg);
            return nullptr;
        },
        &start);
    pthread_attr_destroy(&attr);
    ASSERT_EQ(made, 0);
    pthread_join(t, nullptr);
}
