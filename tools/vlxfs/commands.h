// The commands of vlxfs that look into a configured registry. Each returns an
// exit status.
#ifndef VLXFS_COMMANDS_H
#define VLXFS_COMMANDS_H

#include <cstddef>

#include "json.h"
#include "options.h"
#include "registry.h"

namespace vlxfs {

int RunWhich(CInspectedFileSystem& registry, const SOptions& options);
int RunCat(CInspectedFileSystem& registry, const SOptions& options);
int RunStat(CInspectedFileSystem& registry, const SOptions& options);
int RunList(CInspectedFileSystem& registry, const SOptions& options);
int RunConflicts(CInspectedFileSystem& registry, const SOptions& options);
int RunVerify(CInspectedFileSystem& registry, const SOptions& options);

// Ends a conflicts report, of the registry or of the mounts: closes the array of
// names and prints it as JSON, or prints how many names have more than one source.
int FinishConflicts(CJsonWriter& json, const SOptions& options, std::size_t uConflicts);

} // namespace vlxfs

#endif
