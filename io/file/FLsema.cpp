// A binary semaphore on a mutex and a condition variable: the mutex guards only the "held"
// flag, so the thread that frees the lock need not be the one that took it.
#include "FLsema.h"

#include <cerrno>
#include <new>
#include <pthread.h>

struct FLsema::Sem {
    pthread_mutex_t mutex;
    pthread_cond_t freed;
    bool held;
};

FLsema::FLsema(int count, long) : m_sem(new (std::nothrow) Sem), m_spin(0) {
    if (!m_sem) return;
    pthread_mutex_init(&m_sem->mutex, nullptr);
    pthread_cond_init(&m_sem->freed, nullptr);
    m_sem->held = count == 0;
}

FLsema::~FLsema() {
    if (!m_sem) return;
    unlock();
    pthread_cond_destroy(&m_sem->freed);
    pthread_mutex_destroy(&m_sem->mutex);
    delete m_sem;
}

int FLsema::lock(long) {
    if (!m_sem) return -1;
    pthread_mutex_lock(&m_sem->mutex);
    while (m_sem->held) pthread_cond_wait(&m_sem->freed, &m_sem->mutex);
    m_sem->held = true;
    pthread_mutex_unlock(&m_sem->mutex);
    return 0;
}

int FLsema::trylock() {
    if (!m_sem) return -1;
    pthread_mutex_lock(&m_sem->mutex);
    bool taken = !m_sem->held;
    m_sem->held = true;
    pthread_mutex_unlock(&m_sem->mutex);
    return taken ? 0 : EBUSY;
}

int FLsema::unlock(long) {
    if (!m_sem) return -1;
    pthread_mutex_lock(&m_sem->mutex);
    m_sem->held = false;
    pthread_cond_signal(&m_sem->freed);
    pthread_mutex_unlock(&m_sem->mutex);
    return 0;
}

int FLsema::wake() {
    if (!m_sem) return -1;
    pthread_mutex_lock(&m_sem->mutex);
    m_sem->held = false;
    pthread_mutex_unlock(&m_sem->mutex);
    pthread_cond_signal(&m_sem->freed);
    return 0;
}
