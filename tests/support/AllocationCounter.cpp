/*
 * Counts heap allocations per thread for tests. beginCounting zeroes a thread-local counter and
 * switches counting on; endCounting switches it off and returns the total. In a normal build,
 * malloc, calloc, realloc, memalign, aligned_alloc and posix_memalign are redefined to count and
 * then forward to glibc's internal functions, and operator new reaches them through std::malloc.
 * Under a sanitizer those C functions are left alone and operator new counts instead. Every
 * operator delete releases with std::free, which matches both paths.
 */
#include "AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <new>

// The sanitizers own malloc, so under one only operator new is counted (GCC and clang say so apart).
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define VOLTBLOOM_SANITIZED_BUILD 1
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer) || __has_feature (memory_sanitizer)
  #define VOLTBLOOM_SANITIZED_BUILD 1
 #endif
#endif

namespace
{
    // Thread-local, so allocations on other threads, such as an audio thread, never add to this
    // thread's count.
    thread_local bool counting = false;
    thread_local std::size_t allocations = 0;

   #if VOLTBLOOM_SANITIZED_BUILD
    // False makes allocate and allocateAligned count for themselves, since the replaced C
    // functions below are not compiled.
    constexpr bool countsMalloc = false;
   #else
    constexpr bool countsMalloc = true;
   #endif

    void noteAllocation() noexcept
    {
        if (counting)
            ++allocations;
    }

    // A zero-byte request becomes one byte so new still returns a usable non-null pointer; failure
    // throws bad_alloc as operator new must.
    void* allocate (std::size_t size)
    {
        if (! countsMalloc)
            noteAllocation();

        if (auto* p = std::malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        if (! countsMalloc)
            noteAllocation();

        const auto align = static_cast<std::size_t> (alignment);
        // Rounds the size up to a multiple of the alignment: with alignment 64, size 0 becomes 64
        // and size 100 becomes 128.
        const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
        if (auto* p = std::aligned_alloc (align, rounded))
            return p;

        throw std::bad_alloc();
    }
}

namespace AllocationCounter
{
    void beginCounting() noexcept
    {
        allocations = 0;
        counting = true;
    }

    std::size_t endCounting() noexcept
    {
        // Counting stops before the total is read; a second beginCounting on the same thread would
        // have zeroed it.
        counting = false;
        return allocations;
    }
}

#if ! VOLTBLOOM_SANITIZED_BUILD
// C code allocates too (FFTW inside JUCE's FFT did, once per transform), so the count is taken
// where every allocation in the process ends up: glibc's allocator, entered through these.
extern "C"
{
    // glibc's own entry points, called directly so forwarding does not re-enter the replacements
    // below.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);

    void* malloc (std::size_t size) { noteAllocation(); return __libc_malloc (size); }
    void* calloc (std::size_t count, std::size_t size) { noteAllocation(); return __libc_calloc (count, size); }
    // Every call counts, whatever realloc then does with the block.
    void* realloc (void* p, std::size_t size) { noteAllocation(); return __libc_realloc (p, size); }
    void* memalign (std::size_t alignment, std::size_t size) { noteAllocation(); return __libc_memalign (alignment, size); }
    void* aligned_alloc (std::size_t alignment, std::size_t size) { noteAllocation(); return __libc_memalign (alignment, size); }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        *result = __libc_memalign (alignment, size);
        // posix_memalign reports failure through its return value rather than errno.
        return *result != nullptr ? 0 : ENOMEM;
    }
}
#endif

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
// The nothrow forms turn allocate's bad_alloc into a null return.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
// std::free releases blocks from both std::malloc and std::aligned_alloc, so one release serves
// every form of new.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
