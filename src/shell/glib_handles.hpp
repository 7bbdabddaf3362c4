#pragma once
// Owning handles for GLib-style resources, so every reference taken is dropped exactly once.

#include <memory>

#include <glib-object.h>
#include <glib.h>

namespace korvane::shell {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};

// Holds one reference of a GObject.
template <class T>
using ObjectRef = std::unique_ptr<T, GObjectUnref>;

// Takes a reference of its own (for objects that a call returns "transfer none").
template <class T>
ObjectRef<T> ref_object(T* object) {
    return ObjectRef<T>(object != nullptr ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using CharPtr = std::unique_ptr<char, GFree>;

// For calls that fill a GError**: `ErrorOut error; call(..., error.out()); if (error) ...`.
class ErrorOut {
public:
    GError** out() { return &raw_; }
    explicit operator bool() const { return raw_ != nullptr; }
    const char* message() const { return raw_ != nullptr ? raw_->message : ""; }
    ~ErrorOut() {
        if (raw_ != nullptr) g_error_free(raw_);
    }
    ErrorOut() = default;
    ErrorOut(const ErrorOut&) = delete;
    ErrorOut& operator=(const ErrorOut&) = delete;

private:
    GError* raw_ = nullptr;
};

}  // namespace korvane::shell
