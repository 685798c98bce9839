// `vlxfs pack`: a zip of a directory tree that comes out the same, byte for byte,
// every time it is made from the same files.
#ifndef VLXFS_PACK_WRITER_H
#define VLXFS_PACK_WRITER_H

#include <filesystem>
#include <string>

namespace vlxfs {

// How `vlxfs pack` compresses its entries.
enum class EPackMethod { kStore, kDeflate, kZstd, kLzma };

struct SPackSettings {
    // Also pack the files that symbolic links outside the tree lead to.
    bool bFollowOutsideLinks{false};
    EPackMethod eMethod{EPackMethod::kDeflate};
    int iLevel{-1}; // the method's level; -1: its default
};

// The method named on the command line (store, deflate, zstd, lzma); false for
// another name.
bool ParsePackMethod(const std::string& sName, EPackMethod& eMethod);
// The levels a method takes; false for store, which has none.
bool PackLevels(EPackMethod eMethod, int& iLowest, int& iHighest);
// Whether this build can write the method (zstd and lzma need their libraries).
bool PackMethodAvailable(EPackMethod eMethod);

// Writes every regular file under the directory into the archive, in byte order
// of the names, with one fixed time: compressed with the settings' method when
// that is smaller, else stored (with store, always stored).
// A symbolic link to a file outside the tree is skipped with a warning unless the
// settings ask for it; names the library would index under one key are written
// with a warning. Returns an exit status; on failure (a tree that cannot be read,
// a name that is not valid UTF-8, an archive that cannot be written) the reason
// is in sError and no archive is left behind.
int WritePack(const std::filesystem::path& archive, const std::filesystem::path& directory,
              const SPackSettings& settings, std::string& sError);

} // namespace vlxfs

#endif
