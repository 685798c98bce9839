// `vlxfs pack`: a zip of a directory tree that comes out the same, byte for byte,
// every time it is made from the same files.
#ifndef VLXFS_PACK_WRITER_H
#define VLXFS_PACK_WRITER_H

#include <filesystem>
#include <string>

namespace vlxfs {

// Writes every regular file under the directory into the archive, deflated, in
// byte order of the names, with one fixed time. Returns an exit status; on
// failure the reason is in sError.
int WritePack(const std::filesystem::path& archive, const std::filesystem::path& directory,
              std::string& sError);

} // namespace vlxfs

#endif
