/*
 * TamrixLock, a lock for plug-ins whose overlapping calls share something: C99 and C++, the same on
 * every platform, and nothing to set up. A static TamrixLock initialised with TAMRIX_LOCK_INIT is
 * ready before the library's first call and takes nothing at load or after: no handle, no TLS slot,
 * no heap, no destructor (an SRW lock on Windows, a statically initialised pthread mutex elsewhere).
 * Windows plug-ins built by the kit have no std::mutex (see the README), so take this one there.
 *
 *   static TamrixLock lock = TAMRIX_LOCK_INIT;
 *   TamrixLockAcquire(&lock);  ...  TamrixLockRelease(&lock);        C or C++
 *   std::lock_guard<TamrixLock> hold(lock);                           C++: lock(), unlock(), try_lock()
 *
 * Not recursive: a thread that holds the lock must not take it again. Any thread may take it; the
 * thread that took it releases it.
 */
#ifndef TAMRIX_PLUGIN_LOCK_H
#define TAMRIX_PLUGIN_LOCK_H

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

typedef struct TamrixLock {
#if defined(_WIN32)
    SRWLOCK srw;
#else
    pthread_mutex_t mutex;
#endif
#ifdef __cplusplus
    void lock();
    void unlock();
    bool try_lock();
#endif
} TamrixLock;

#if defined(_WIN32)
#define TAMRIX_LOCK_INIT \
    { SRWLOCK_INIT }

/* Waits until the lock is free and takes it. */
static inline void TamrixLockAcquire(TamrixLock* lock) {
    AcquireSRWLockExclusive(&lock->srw);
}

/* Takes the lock if it is free: non-zero when taken. */
static inline int TamrixLockTry(TamrixLock* lock) {
    return TryAcquireSRWLockExclusive(&lock->srw) != 0;
}

/* Gives back the lock this thread took. */
static inline void TamrixLockRelease(TamrixLock* lock) {
    ReleaseSRWLockExclusive(&lock->srw);
}
#else
#define TAMRIX_LOCK_INIT \
    { PTHREAD_MUTEX_INITIALIZER }

static inline void TamrixLockAcquire(TamrixLock* lock) {
    pthread_mutex_lock(&lock->mutex);
}

static inline int TamrixLockTry(TamrixLock* lock) {
    return pthread_mutex_trylock(&lock->mutex) == 0;
}

static inline void TamrixLockRelease(TamrixLock* lock) {
    pthread_mutex_unlock(&lock->mutex);
}
#endif

#ifdef __cplusplus
inline void TamrixLock::lock() {
    TamrixLockAcquire(this);
}

inline void TamrixLock::unlock() {
    TamrixLockRelease(this);
}

inline bool TamrixLock::try_lock() {
    return TamrixLockTry(this) != 0;
}
#endif

#endif /* TAMRIX_PLUGIN_LOCK_H */
