// The instance the library calls when none is installed: on POSIX the case-blind
// resolution over the system's instance; Windows matches letter case itself.
#include "paths/resolving_os.h"
#include "platform/platform.h"

namespace vlxfile {

#if defined(_WIN32)

platform::Os& platform::Default() { return System(); }

#else

namespace {

// Made on first use and never destroyed: calls made while the process ends (by the
// destructors of a host's own objects) still find it.
paths::ResolvingOs& DefaultResolving()
{
    static paths::ResolvingOs* const pResolving = new paths::ResolvingOs(platform::System());
    return *pResolving;
}

} // namespace

platform::Os& platform::Default() { return DefaultResolving(); }

paths::Resolver& paths::DefaultResolver() { return DefaultResolving().Resolution(); }

#endif

} // namespace vlxfile
