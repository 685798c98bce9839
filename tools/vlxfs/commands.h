// The commands of vlxfs that look into a configured registry. Each returns an
// exit status.
#ifndef VLXFS_COMMANDS_H
#define VLXFS_COMMANDS_H

#include "options.h"
#include "registry.h"

namespace vlxfs {

int RunWhich(CInspectedFileSystem& registry, const SOptions& options);
int RunCat(CInspectedFileSystem& registry, const SOptions& options);
int RunStat(CInspectedFileSystem& registry, const SOptions& options);
int RunList(CInspectedFileSystem& registry, const SOptions& options);
int RunConflicts(CInspectedFileSystem& registry, const SOptions& options);
int RunVerify(CInspectedFileSystem& registry, const SOptions& options);

} // namespace vlxfs

#endif
