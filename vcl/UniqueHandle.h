// Owning wrappers for Win32 handles: one close function per kind, copy
// deleted, move allowed. NULL-invalid and INVALID_HANDLE_VALUE-invalid kinds
// are distinct types so that a find handle can never be tested against NULL.
#pragma once

#include <windows.h>
#include <winspool.h>

// Traits supplies the handle type, the sentinel value that means "holds nothing", and the function
// that closes a handle.
template <typename Traits>
class UniqueHandle {
public:
    using Handle = typename Traits::Handle;

    UniqueHandle() noexcept : handle_(Traits::Invalid()) {}
    explicit UniqueHandle(Handle handle) noexcept : handle_(handle) {}
    // Destruction releases the handle through Traits::Close unless the wrapper is empty.
    ~UniqueHandle() { reset(); }

    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    // The source is left holding the sentinel, so only the new owner will close the handle.
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        // reset closes whatever this wrapper held before it takes over the other one's handle.
        if (this != &other) reset(other.release());
        return *this;
    }

    Handle get() const noexcept { return handle_; }
    // True whenever the handle differs from this kind's sentinel; a real handle that has already
    // been closed elsewhere still tests true.
    explicit operator bool() const noexcept { return handle_ != Traits::Invalid(); }

    // For out-parameters: closes what is held, then lends the slot.
    Handle* put() noexcept {
        // The held handle is closed first, so a callee that overwrites the slot cannot leak it.
        reset();
        return &handle_;
    }
    // Ownership passes to the caller, who must close the returned handle; the wrapper becomes
    // empty.
    Handle release() noexcept {
        Handle handle = handle_;
        handle_ = Traits::Invalid();
        return handle;
    }
    void reset(Handle handle = Traits::Invalid()) noexcept {
        // Close is never called on the sentinel, so empty wrappers destruct without a call.
        if (handle_ != Traits::Invalid()) Traits::Close(handle_);
        handle_ = handle;
    }

private:
    Handle handle_;
};

struct KernelHandleTraits {
    using Handle = HANDLE;
    static Handle Invalid() noexcept { return nullptr; }
    static void Close(Handle h) noexcept { ::CloseHandle(h); }
};
// FindFirstFile reports failure with INVALID_HANDLE_VALUE rather than NULL, hence this sentinel,
// and FindClose releases a search handle.
struct FindHandleTraits {
    using Handle = HANDLE;
    static Handle Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(Handle h) noexcept { ::FindClose(h); }
};
// CreateFile also fails with INVALID_HANDLE_VALUE, so file handles need their own traits even
// though they close with CloseHandle.
struct FileHandleTraits {
    using Handle = HANDLE;
    static Handle Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(Handle h) noexcept { ::CloseHandle(h); }
};
struct RegKeyTraits {
    using Handle = HKEY;
    static Handle Invalid() noexcept { return nullptr; }
    static void Close(Handle h) noexcept { ::RegCloseKey(h); }
};
struct PrinterHandleTraits {
    using Handle = HANDLE;
    static Handle Invalid() noexcept { return nullptr; }
    static void Close(Handle h) noexcept { ::ClosePrinter(h); }
};
struct GlobalMemoryTraits {
    using Handle = HGLOBAL;
    static Handle Invalid() noexcept { return nullptr; }
    static void Close(Handle h) noexcept { ::GlobalFree(h); }
};
struct GdiObjectTraits {
    using Handle = HGDIOBJ;
    static Handle Invalid() noexcept { return nullptr; }
    static void Close(Handle h) noexcept { ::DeleteObject(h); }
};

using UniqueKernelHandle = UniqueHandle<KernelHandleTraits>;
using UniqueFindHandle = UniqueHandle<FindHandleTraits>;
using UniqueFileHandle = UniqueHandle<FileHandleTraits>;
using UniqueRegKey = UniqueHandle<RegKeyTraits>;
using UniquePrinterHandle = UniqueHandle<PrinterHandleTraits>;
using UniqueGlobalMemory = UniqueHandle<GlobalMemoryTraits>;
using UniqueGdiObject = UniqueHandle<GdiObjectTraits>;
