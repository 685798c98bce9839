// Owners of OS resources opened through the platform layer for the span of one call.
#ifndef VLXFILE_PLATFORM_SCOPED_HANDLES_H
#define VLXFILE_PLATFORM_SCOPED_HANDLES_H

#include "platform/platform.h"

namespace vlxfile {

// Owns one platform resource and releases it with Close on destruction.
template <typename T, void (*Close)(T)> class ScopedResource {
public:
    explicit ScopedResource(T value) : m_value(value) {}
    ScopedResource(const ScopedResource&) = delete;
    ScopedResource& operator=(const ScopedResource&) = delete;
    ~ScopedResource()
    {
        if (m_value)
            Close(m_value);
    }
    T Get() const { return m_value; }
    explicit operator bool() const { return m_value != nullptr; }
    // Gives up ownership.
    T Release()
    {
        T value = m_value;
        m_value = nullptr;
        return value;
    }

private:
    T m_value;
};

using ScopedFile = ScopedResource<platform::Handle, platform::CloseFile>;

} // namespace vlxfile

#endif
